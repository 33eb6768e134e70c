// DXT block checks for the Windows build of libsquish, run by freeimage_smoke.
#pragma once

#include <string>

namespace qn_smoke {

using CheckFn = void (*)(bool ok, const std::string& what);

// Compresses and decompresses DXT1/DXT3/DXT5 blocks and decodes a block
// written by hand, reporting each result through check.
void checkSquish(CheckFn check);

}  // namespace qn_smoke
