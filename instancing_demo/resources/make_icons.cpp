// Writes the demo's icons as .ico files for the Windows resource script:
//
//   make_icons <output folder>
//
// <output>/demo_107.ico holds the 32 x 32 and 16 x 16 images of icon 107,
// <output>/demo_108.ico the 16 x 16 image of icon 108 (icon_file.h).
#include <cstdio>
#include <string>

#include "icon_file.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_icons <output folder>\n");
    return 1;
  }
  const std::string folder = argv[1];
  FreeImage_Initialise(FALSE);
  const bool ok = demo::writeIconFile(folder + "/demo_107.ico", {32, 16}) &&
                  demo::writeIconFile(folder + "/demo_108.ico", {16});
  FreeImage_DeInitialise();
  return ok ? 0 : 1;
}
