// Reads cases (one per line: "x", the input's bytes in hex, then " " and the
// base's bytes in hex or "-" for none) and prints for each, on its own line,
// "+" and the href's bytes in hex when `new URL` accepts it, "!" when it
// throws. Bytes are decoded as UTF-8 first, as a page would receive them.
'use strict';
const fs = require('fs');

const text = (hex) => Buffer.from(hex, 'hex').toString('utf8');
const out = [];
for (const line of fs.readFileSync(process.argv[2], 'latin1').split('\n')) {
  if (!line.startsWith('x')) continue;
  const [input, base] = line.slice(1).split(' ');
  try {
    const url = base === '-' ? new URL(text(input)) : new URL(text(input), text(base));
    out.push('+' + Buffer.from(url.href, 'utf8').toString('hex'));
  } catch (e) {
    out.push('!');
  }
}
process.stdout.write(out.join('\n') + '\n');
