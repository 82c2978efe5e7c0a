// The values the browser tests share with the show's code, read from scripts/names.sh
// (one NAME=VALUE a line), the one file that writes them down for the scripts.
'use strict';

const fs = require('node:fs');
const path = require('node:path');

const names = {};
const text = fs.readFileSync(path.join(__dirname, '../../scripts/names.sh'), 'utf8');
for (const line of text.split('\n')) {
  const m = /^([A-Za-z][A-Za-z0-9]*)=(?:"([^"$\\`]*)"|([^\s"'$\\`]*))$/.exec(line);
  if (m) {
    names[m[1]] = m[2] !== undefined ? m[2] : m[3];
  }
}
names.mixingRateHz = Number(names.mixingRateHz);
names.cardFiles = names.cardFiles.split(' ');
// Every data file: the track, then the cards.
names.dataFiles = [names.trackFile, ...names.cardFiles];

module.exports = names;
