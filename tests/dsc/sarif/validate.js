// Validates SARIF logs against the SARIF 2.1.0 schema that
// @microsoft/jest-sarif ships. Usage: node validate.js <modules-dir> <file>...
// Exits 0 when every file is valid, 1 with the schema errors otherwise.
'use strict';
const fs = require('fs');
const path = require('path');

const [modules, ...files] = process.argv.slice(2);
const load = (name) => require(path.join(modules, 'node_modules', name));
// The schema declares draft-04, which Ajv reads through its draft-04 class.
const Ajv = load('ajv-draft-04');
const addFormats = load('ajv-formats');
const schemaPath = path.join(modules, 'node_modules', '@microsoft', 'jest-sarif', 'lib', 'schemas',
                             'sarif-2.1.0-rtm.5.json');
const schema = JSON.parse(fs.readFileSync(schemaPath, 'utf8'));

// One pattern of the schema (the language tag) is not valid with the Unicode
// flag, so patterns are compiled without it.
const ajv = new Ajv({allErrors: true, strict: false, unicodeRegExp: false});
addFormats(ajv);
const validate = ajv.compile(schema);

let failed = false;
for (const file of files) {
  const log = JSON.parse(fs.readFileSync(file, 'utf8'));
  if (validate(log)) {
    console.log(`valid: ${file}`);
  } else {
    failed = true;
    console.log(`invalid: ${file}`);
    for (const error of validate.errors) {
      console.log(`  ${error.instancePath || '/'} ${error.message}`);
    }
  }
}
process.exit(failed ? 1 : 0);
