// The test pages' GL context: a WebGL 1 context on the page's canvas set up as the desktop's
// offscreen one is (no multisampling, a depth buffer), its picture kept for reading back.
#pragma once

// Creates the context and makes it current; false when the page has none to give.
bool makeReadbackContext();
