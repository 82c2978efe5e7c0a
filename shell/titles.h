// The titles of the show's window and the captions of its boxes: what a person and the
// end-to-end tests see the show by.
#pragma once

// The show window's title at the start, and in the other mode after an F1.
inline constexpr const char* firstTitle = "...";
inline constexpr const char* toggledTitle = "Ludro's First Polygon Tutorial";
// The start question's box.
inline constexpr const char* startCaption = "Start FullScreen?";
// The question that offers a window when the fullscreen mode is refused.
inline constexpr const char* fallbackCaption = "Ludro GL";
// The boxes that report a failure to open the window, and to release it.
inline constexpr const char* errorCaption = "ERROR";
inline constexpr const char* shutdownCaption = "SHUTDOWN ERROR";
