#include "shell_stub.h"

#include <cstdarg>
#include <cstdio>

#include "demo_shell.h"

std::vector<std::string> g_errorBoxes;

void showErrorBox(const char* format, ...) {
  char text[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  g_errorBoxes.push_back(text);
  // A run with no one to close a box still says why it stopped.
  std::fprintf(stderr, "showErrorBox: %s\n", text);
}
