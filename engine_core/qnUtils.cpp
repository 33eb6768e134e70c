#include "qnUtils.h"

#include <cstring>

namespace Quarnel_nsp {

int qnUtils::IsPowerOf2(int n) { return (n > 0 && (n & (n - 1)) == 0) ? 1 : 0; }

int qnUtils::GetNearestSmallerPowerOf2(int n) {
  if (n < 1) return 0;
  unsigned int power = 1;
  while (power <= static_cast<unsigned int>(n) / 2) power <<= 1;
  return static_cast<int>(power);
}

const char* qnUtils::GetFilenameExtension(const char* name) {
  if (!name) return nullptr;
  // Only the last path component counts: "maps.v2/readme" has no extension.
  const char* base = std::strrchr(name, '/');
  base = base ? base + 1 : name;
  const char* dot = std::strrchr(base, '.');
  return dot ? dot + 1 : nullptr;
}

}  // namespace Quarnel_nsp
