// Tokenizes the sample story with the Dusk Script grammar and checks, for a
// table of lines, that a piece of each line carries the expected scope.
// Usage: node grammar_test.js <node_modules dir> <grammar> <examples dir>
'use strict';
const fs = require('fs');
const path = require('path');

const [modules, grammarPath, examples] = process.argv.slice(2);
const oniguruma = require(path.join(modules, 'vscode-oniguruma'));
const textmate = require(path.join(modules, 'vscode-textmate'));

// [file, 1-based line, piece of that line, scope the piece's first character has]
const cases = [
  ['01_arrival.ds', 1, '// The Keeper', 'comment.line.double-slash.dusk'],
  ['01_arrival.ds', 2, '@episode', 'keyword.control.directive.dusk'],
  ['01_arrival.ds', 2, 'lighthouse:01', 'entity.name.section.episode.dusk'],
  ['01_arrival.ds', 2, '"Arrival"', 'string.quoted.double.dusk'],
  ['01_arrival.ds', 3, '@bg', 'keyword.control.directive.dusk'],
  ['01_arrival.ds', 4, '&music', 'keyword.control.directive.dusk'],
  ['01_arrival.ds', 5, 'NARRATOR', 'entity.name.tag.speaker.dusk'],
  ['01_arrival.ds', 5, 'The ferry leaves', 'string.unquoted.dialogue.dusk'],
  ['01_arrival.ds', 6, 'Mira', 'entity.name.tag.speaker.dusk'],
  ['01_arrival.ds', 6, 'smile', 'variable.parameter.look.dusk'],
  ['01_arrival.ds', 6, 'You came!', 'string.unquoted.dialogue.dusk'],
  ['01_arrival.ds', 8, '@mira', 'support.variable.character.dusk'],
  ['01_arrival.ds', 11, '@choice', 'keyword.control.directive.dusk'],
  ['01_arrival.ds', 12, 'climb', 'entity.name.function.option.dusk'],
  ['01_arrival.ds', 12, 'brave', 'storage.modifier.mode.dusk'],
  ['01_arrival.ds', 12, '"Take the cliff path"', 'string.quoted.double.dusk'],
  ['01_arrival.ds', 13, 'check', 'keyword.control.directive.dusk'],
  ['01_arrival.ds', 14, 'attr', 'variable.other.property.field.dusk'],
  ['01_arrival.ds', 15, '12', 'constant.numeric.dusk'],
  ['01_arrival.ds', 17, 'check.success', 'meta.condition.dusk'],
  ['01_arrival.ds', 17, 'success', 'constant.language.result.dusk'],
  ['01_arrival.ds', 19, '+2', 'constant.numeric.dusk'],
  ['01_arrival.ds', 34, 'Keeper', 'entity.name.tag.speaker.dusk'],
  ['01_arrival.ds', 34, 'The light failed', 'string.unquoted.dialogue.dusk'],
  ['01_arrival.ds', 37, '1', 'constant.numeric.dusk'],
  ['01_arrival.ds', 39, 'lighthouse:02', 'entity.name.section.target.dusk'],
  ['02_storm.ds', 8, 'TOOK_CLIFF_PATH', 'variable.other.flag.dusk'],
  ['02_storm.ds', 44, 'TRUST', 'meta.condition.dusk'],
  ['02_storm.ds', 44, '>=', 'keyword.operator.comparison.dusk'],
  ['02_storm.ds', 44, '2', 'constant.numeric.dusk'],
  ['02_storm.ds', 44, 'lighthouse:03', 'entity.name.section.target.dusk'],
  ['02_storm.ds', 45, 'bad_ending', 'constant.language.ending.dusk'],
  ['03_letter.ds', 8, '||', 'keyword.operator.logical.dusk'],
  ['03_letter.ds', 8, 'mira', 'variable.other.character.dusk'],
  ['03_letter.ds', 25, 'complete', 'constant.language.ending.dusk'],
];

async function main() {
  const wasm = fs.readFileSync(path.join(modules, 'vscode-oniguruma', 'release', 'onig.wasm'));
  await oniguruma.loadWASM(wasm.buffer.slice(wasm.byteOffset, wasm.byteOffset + wasm.byteLength));
  const registry = new textmate.Registry({
    onigLib: Promise.resolve({
      createOnigScanner: (patterns) => new oniguruma.OnigScanner(patterns),
      createOnigString: (text) => new oniguruma.OnigString(text),
    }),
    loadGrammar: async (scopeName) => {
      if (scopeName !== 'source.dusk') return null;
      return textmate.parseRawGrammar(fs.readFileSync(grammarPath, 'utf8'), grammarPath);
    },
  });
  const grammar = await registry.loadGrammar('source.dusk');
  const tokensByFile = new Map();
  const tokensOf = (file) => {
    if (!tokensByFile.has(file)) {
      const lines = fs.readFileSync(path.join(examples, file), 'utf8').split('\n');
      let stack = textmate.INITIAL;
      const tokens = lines.map((line) => {
        const result = grammar.tokenizeLine(line, stack);
        stack = result.ruleStack;
        return { line, tokens: result.tokens };
      });
      tokensByFile.set(file, tokens);
    }
    return tokensByFile.get(file);
  };
  let failures = 0;
  for (const [file, number, piece, scope] of cases) {
    const { line, tokens } = tokensOf(file)[number - 1];
    const at = line.indexOf(piece);
    if (at < 0) {
      console.log(`${file}:${number}: no ${JSON.stringify(piece)} in ${JSON.stringify(line)}`);
      failures++;
      continue;
    }
    const token = tokens.find((t) => t.startIndex <= at && at < t.endIndex);
    if (!token || !token.scopes.includes(scope)) {
      console.log(`${file}:${number}: ${JSON.stringify(piece)} has ${token ? token.scopes.join(' ') : 'no token'}, not ${scope}`);
      failures++;
    }
  }
  console.log(`${cases.length - failures} of ${cases.length} lines have the expected scopes`);
  process.exit(failures === 0 ? 0 : 1);
}

main().catch((error) => {
  console.log(error.stack || String(error));
  process.exit(1);
});
