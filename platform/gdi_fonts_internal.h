// What the font units of the platform layer share: the record of a font
// made by CreateFontA, the lock over the font tables, and the checks and the
// character-code mapping both display-list builders use. gdi_fonts.cpp owns
// the fonts (fontconfig matching, FreeType faces, selection into device
// contexts); wgl_font_bitmaps.cpp and wgl_font_outlines.cpp compile their
// glyphs into display lists. Only those units include this.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <mutex>
#include <string>

#include "platform/win32_api.h"

namespace qnPlatformInternal __attribute__((visibility("hidden"))) {

// The size a font gets when it asks for height 0.
const int kDefaultCellHeight = 16;

struct FontRecord {
  HFONT handle = nullptr;
  bool stock = false;
  // What CreateFontA was given.
  int height = 0;
  int width = 0;
  int escapement = 0;
  int orientation = 0;
  int weight = 0;
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
  DWORD charSet = ANSI_CHARSET;
  DWORD quality = DEFAULT_QUALITY;
  DWORD pitchAndFamily = DEFAULT_PITCH;
  std::string faceName;
  // What fontconfig chose for it.
  std::string file;
  int faceIndex = 0;
  bool embolden = false;   // fontconfig synthesises a bold the face lacks
  bool hasMatrix = false;  // ... and an oblique, as a shear
  FT_Matrix matrix{0x10000, 0, 0, 0x10000};
  FT_Face face = nullptr;
};

// Guards the font tables, the selections and every FreeType face. Font work
// never waits on the window tables except for the short look-up that
// validates a device context (always taken second).
std::mutex& fontLock();
typedef std::lock_guard<std::mutex> FontGuard;

// The font of a handle; null when it is none. Caller holds fontLock().
FontRecord* findFont(HGDIOBJ h);
// The font selected into hdc (the stock font when none was); null, with the
// error set, for a bad context. Caller holds fontLock().
FontRecord* selectedFont(HDC hdc);

// The face's glyph for a character code of the "A" calls (Windows-1252, or
// the symbol page of a SYMBOL_CHARSET font); 0, the face's missing-glyph
// shape, when it has none.
FT_UInt glyphIndexOf(const FontRecord& f, DWORD code);

// What the display-list builders check before compiling: a current context,
// lists that exist and no list being compiled (readyToCompile), character
// codes within Unicode (validRange). False with the error set and a trace
// naming the call.
bool readyToCompile(const char* call, DWORD count, DWORD listBase);
bool validRange(const char* call, DWORD first, DWORD count);

}  // namespace qnPlatformInternal
