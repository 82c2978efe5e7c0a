// What the browser tests know of the show's page as a viewer sees it: the start question and
// the fallback's texts, the answers' ids on the message box's buttons, the window's titles, the
// picture's size (CSS pixels), and the level (0 to 255) above which a channel is lit.
'use strict';

module.exports = {
  startCaption: 'Start FullScreen?',
  startText: 'Would You Like To Run In Fullscreen Mode?',
  fallbackCaption: 'Ludro GL',
  fallbackText:
    'The Requested Fullscreen Mode Is Not Supported By\nYour Video Card. Use Windowed Mode Instead?',
  // The window's title until the first toggle of fullscreen, and after it.
  firstTitle: '...',
  toggledTitle: "Ludro's First Polygon Tutorial",
  idOk: 1,
  idYes: 6,
  idNo: 7,
  showWidth: 800,
  showHeight: 600,
  // Below it is the black of the background, and its dithering.
  litLevel: 24,
};
