// Whether a Windows test program runs under Wine (and which), for the few
// assertions where Wine is known to answer differently from Windows: such a
// test checks what Windows does, and under Wine skips that check saying why.
#pragma once

#include "platform/win32_api.h"

namespace qn_test {

// Wine's version text, or null on Windows itself and on Linux (where no
// ntdll.dll is loaded).
inline const char* wineVersion() {
  typedef const char*(CDECL * WineGetVersionFn)(void);
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  const auto get = ntdll ? reinterpret_cast<WineGetVersionFn>(GetProcAddress(ntdll, "wine_get_version")) : nullptr;
  return get ? get() : nullptr;
}

}  // namespace qn_test
