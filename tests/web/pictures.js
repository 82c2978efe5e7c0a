// Picture comparison of the browser tests: two 8-bit RGB pictures of one size, told apart by
// their mean difference per channel and the share of pixels that differ by more than a given
// step (0: at all).
'use strict';

// The bounds a browser's picture keeps to against the native one: SwiftShader and llvmpipe
// rasterize the same triangles, and differ only on a few edge pixels.
const maxMeanDifference = 0.5; // per channel, in 1/255
const maxDifferingFraction = 0.01;

// { mean, differingFraction, largest, passes } for RGB pictures a and b of width x height; a
// pixel differs where one of its channels differs by more than pixelTolerance.
function comparePictures(a, b, width, height, { pixelTolerance = 0 } = {}) {
  const pixels = width * height;
  if (a.length !== pixels * 3 || b.length !== pixels * 3) {
    throw new Error(`pictures of ${a.length} and ${b.length} bytes, not ${pixels * 3}`);
  }
  let sum = 0;
  let differing = 0;
  let largest = 0;
  for (let p = 0; p < pixels; ++p) {
    let pixelDiffers = false;
    for (let c = 0; c < 3; ++c) {
      const d = Math.abs(a[p * 3 + c] - b[p * 3 + c]);
      sum += d;
      largest = Math.max(largest, d);
      pixelDiffers = pixelDiffers || d > pixelTolerance;
    }
    differing += pixelDiffers ? 1 : 0;
  }
  const mean = sum / (pixels * 3);
  const differingFraction = differing / pixels;
  return {
    mean,
    differingFraction,
    largest,
    passes: mean < maxMeanDifference && differingFraction <= maxDifferingFraction,
  };
}

module.exports = { comparePictures, maxMeanDifference, maxDifferingFraction };

// The pixels of an 8-bit RGB PNG without interlacing (as the offline renderer writes them):
// { width, height, rgb } with rows top first.
function readPngRgb(file) {
  const fs = require('node:fs');
  const zlib = require('node:zlib');
  const bytes = fs.readFileSync(file);
  const signature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  if (!bytes.subarray(0, 8).equals(signature)) {
    throw new Error(`${file} is not a PNG file`);
  }
  let width = 0;
  let height = 0;
  const data = [];
  for (let at = 8; at < bytes.length;) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString('latin1', at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[9] !== 2 || body[12] !== 0) {
        throw new Error(`${file} is not 8-bit RGB without interlacing`);
      }
    } else if (type === 'IDAT') {
      data.push(body);
    }
    at += 12 + length;
  }
  const filtered = zlib.inflateSync(Buffer.concat(data));
  const stride = width * 3;
  const rgb = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = filtered[y * (stride + 1)];
    const line = filtered.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const left = x >= 3 ? rgb[y * stride + x - 3] : 0;
      const up = y > 0 ? rgb[(y - 1) * stride + x] : 0;
      const upLeft = x >= 3 && y > 0 ? rgb[(y - 1) * stride + x - 3] : 0;
      let predictor = 0;
      if (filter === 1) {
        predictor = left;
      } else if (filter === 2) {
        predictor = up;
      } else if (filter === 3) {
        predictor = (left + up) >> 1;
      } else if (filter === 4) {
        const p = left + up - upLeft;
        const pa = Math.abs(p - left);
        const pb = Math.abs(p - up);
        const pc = Math.abs(p - upLeft);
        predictor = pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
      }
      rgb[y * stride + x] = (line[x] + predictor) & 0xff;
    }
  }
  return { width, height, rgb };
}

module.exports.readPngRgb = readPngRgb;
