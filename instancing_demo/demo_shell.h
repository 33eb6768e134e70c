// What the application shell offers the demo object: the one error box every
// user-visible failure goes through, and the frame rate the shell counts on
// the render thread.
#pragma once

#include <atomic>

// Formats with printf rules and shows the text in a modal box captioned
// "Quarnel Demo Error".
void showErrorBox(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Frames counted in the last full second of rendering; 0 until the first
// second has passed. Written by the render thread, read by anyone.
extern std::atomic<int> framesPerSecond;
