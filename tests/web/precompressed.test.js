// The page's precompressed copies: beside the page and the program in the built site, a
// gzip and a brotli copy of each, and every copy there decompresses to its original as it is
// now (a copy left from an earlier build would be served in place of the new file).
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const test = require('node:test');
const zlib = require('node:zlib');
const { siteDir } = require('./harness');

const compressed = ['index.html', 'lanternfall.js', 'lanternfall.wasm'];
const decoders = { '.gz': zlib.gunzipSync, '.br': zlib.brotliDecompressSync };

function filesBelow(dir) {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const full = path.join(dir, entry.name);
    return entry.isDirectory() ? filesBelow(full) : [full];
  });
}

test('each precompressed copy in the site decompresses to its original', () => {
  const copies = filesBelow(siteDir).filter((file) => decoders[path.extname(file)]);
  for (const name of compressed) {
    for (const extension of Object.keys(decoders)) {
      assert.ok(copies.includes(path.join(siteDir, name + extension)), `${name}${extension}`);
    }
  }
  for (const copy of copies) {
    const extension = path.extname(copy);
    const original = copy.slice(0, -extension.length);
    assert.ok(fs.existsSync(original), `${path.relative(siteDir, copy)} has its original`);
    const decoded = decoders[extension](fs.readFileSync(copy));
    assert.ok(decoded.equals(fs.readFileSync(original)),
      `${path.relative(siteDir, copy)} decompresses to ${path.relative(siteDir, original)}`);
    assert.ok(fs.statSync(copy).size < fs.statSync(original).size,
      `${path.relative(siteDir, copy)} is smaller than its original`);
  }
});
