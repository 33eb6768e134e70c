// Opening the X display, riding out a busy server.
//
// Under some kernels (the gVisor sandbox our CI machines run in, for one) a
// connect() to an X server whose listen queue is momentarily full fails at
// once with EAGAIN, or the new connection is reset (ECONNRESET) before the
// server's reply, instead of waiting for the server to accept, and Xlib
// gives up. Seen as one XOpenDisplay in ten failing on a loaded machine. A
// few short retries on exactly those errors make it as dependable as a plain
// Linux kernel; any other failure (no DISPLAY, no server) returns at once.
#pragma once

#include <X11/Xlib.h>
#include <cerrno>
#include <chrono>
#include <thread>

inline Display* qnOpenDisplay(const char* name = nullptr) {
  for (int attempt = 0;; ++attempt) {
    errno = 0;
    if (Display* dpy = XOpenDisplay(name)) return dpy;
    const bool busy = errno == EAGAIN || errno == ECONNRESET || errno == EINTR;
    if (!busy || attempt == 100) return nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}
