// What the application shell offers the demo object: the one error box every
// user-visible failure goes through. (The frame rate the shell measures
// reaches the object through InstancingDemo::setFramesPerSecond.)
#pragma once

// Formats with printf rules and shows the text in a modal box captioned
// "Quarnel Demo Error".
void showErrorBox(const char* format, ...) __attribute__((format(printf, 1, 2)));
