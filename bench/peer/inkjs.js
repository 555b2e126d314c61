// Compiles an ink file with inkjs and plays it through, always taking the
// first choice, for as many seconds as asked; prints the compile time in
// seconds (the median of the given repeats) and the choices made per second.
//
//   node inkjs.js <ink-file> <repeats> <play-seconds>
'use strict';
const fs = require('fs');
const { Compiler, Story } = require('inkjs/full');

const [file, repeats, seconds] = [process.argv[2], Number(process.argv[3]), Number(process.argv[4])];
const source = fs.readFileSync(file, 'utf8');
const times = [];
let json = null;
for (let i = 0; i < repeats; ++i) {
  const start = process.hrtime.bigint();
  const story = new Compiler(source).Compile();
  json = story.ToJson();
  times.push(Number(process.hrtime.bigint() - start) / 1e9);
}
times.sort((a, b) => a - b);

let choices = 0;
const start = process.hrtime.bigint();
let elapsed = 0;
while (elapsed < seconds) {
  const story = new Story(json);
  for (;;) {
    while (story.canContinue) story.Continue();
    if (story.currentChoices.length === 0) break;
    story.ChooseChoiceIndex(0);
    ++choices;
  }
  elapsed = Number(process.hrtime.bigint() - start) / 1e9;
}
console.log(`${times[Math.floor(times.length / 2)].toFixed(6)} ${(choices / elapsed).toFixed(0)}`);
