// Writes one story twice: as a directory of Dusk Script episode files and as
// one ink file, with the same text, the same choices and the same routing.
// Each episode has narration, a line of dialogue, a two-way choice whose
// options each add a line, and a route to the next episode; the last ends.
//
//   node generate.js <episodes> <dusk-directory> <ink-file>
'use strict';
const fs = require('fs');
const path = require('path');

const [episodes, duskDirectory, inkFile] = [Number(process.argv[2]), process.argv[3], process.argv[4]];
if (!(episodes > 0) || !duskDirectory || !inkFile) {
  console.error('usage: node generate.js <episodes> <dusk-directory> <ink-file>');
  process.exit(1);
}
fs.mkdirSync(duskDirectory, { recursive: true });

const lines = [
  'The ferry leaves you on a pier that smells of salt and tar.',
  'Gulls circle the lamp room as the light comes on.',
  'Somewhere below, the sea keeps its slow count.',
];
const number = (n) => String(n).padStart(5, '0');
let ink = '-> ep' + number(1) + '\n';
for (let n = 1; n <= episodes; ++n) {
  const last = n === episodes;
  let dusk = `@episode peer:${number(n)} "Episode ${n}" {\n`;
  ink += `=== ep${number(n)} ===\n`;
  for (const line of lines) {
    dusk += `  NARRATOR: ${line}\n`;
    ink += `${line}\n`;
  }
  dusk += '  Mira: You came. I was starting to think the letter never reached you.\n';
  ink += 'Mira: You came. I was starting to think the letter never reached you.\n';
  dusk += '  @choice {\n';
  dusk += '    @option left safe "Take the cliff path" {\n      NARRATOR: You climb.\n    }\n';
  dusk += '    @option right safe "Follow the road" {\n      NARRATOR: You walk.\n    }\n';
  dusk += '  }\n';
  ink += '* [Take the cliff path] You climb.\n* [Follow the road] You walk.\n';
  dusk += last ? '  @gate {\n    @end complete\n  }\n}\n' : `  @gate {\n    @next peer:${number(n + 1)}\n  }\n}\n`;
  ink += last ? '- -> END\n' : `- -> ep${number(n + 1)}\n`;
  fs.writeFileSync(path.join(duskDirectory, `${number(n)}.ds`), dusk);
}
fs.writeFileSync(inkFile, ink);
