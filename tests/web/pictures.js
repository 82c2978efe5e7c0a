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
