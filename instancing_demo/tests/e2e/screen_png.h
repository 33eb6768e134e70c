// A rectangle of what the X screen shows, saved as a PNG file through
// FreeImage. Read from the root window, so that child windows with visuals of
// their own (GL surfaces) show as they are on the screen.
#pragma once

#include <X11/Xlib.h>

#include <string>

// Saves the rectangle (x, y, width, height) of the screen to path. On failure
// returns false with the reason in *error.
bool qnSaveScreenPng(Display* dpy, int x, int y, int width, int height, const char* path, std::string* error);
