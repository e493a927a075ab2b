// Reads texts (one per line, "x" followed by the text's bytes in hex) and prints for
// each, on its own line, 1 when JSON.parse accepts the text and 0 when it throws.
// The bytes are decoded as UTF-8 first, as a page would receive them.
'use strict';
const fs = require('fs');

const lines = fs.readFileSync(process.argv[2], 'latin1').split('\n');
const verdicts = [];
for (const line of lines) {
  if (!line.startsWith('x')) continue;
  const text = Buffer.from(line.slice(1), 'hex').toString('utf8');
  try {
    JSON.parse(text);
    verdicts.push('1');
  } catch (e) {
    verdicts.push('0');
  }
}
process.stdout.write(verdicts.join('\n') + '\n');
