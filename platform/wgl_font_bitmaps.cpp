// wglUseFontBitmapsA over FreeType: each glyph of the font selected into the
// device context is rendered as a 1-bit bitmap and compiled into a display
// list holding one glBitmap call, which draws it and moves the raster
// position by the glyph's advance. The fonts themselves are gdi_fonts.cpp's.
#include <GL/gl.h>
#include <GL/glx.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/gdi_fonts_internal.h"
#include "platform/platform_internal.h"

namespace qnPlatformInternal {

namespace {

// Largest em, in pixels, a bitmap font is rendered at: far beyond any text,
// and well inside what FreeType and glBitmap take.
const double kMaxPixelSize = 4096.0;

// glBitmap reads client memory with the unpack state in force, or from a
// bound pixel-unpack buffer: both are set to plain memory while lists compile.
class BitmapUnpackScope {
 public:
  BitmapUnpackScope() {
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
    glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    GLint buffer = 0;
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &buffer);
    if (buffer != 0) {
      m_bindBuffer = reinterpret_cast<BindBuffer>(glXGetProcAddress(reinterpret_cast<const GLubyte*>("glBindBuffer")));
      if (m_bindBuffer) {
        m_buffer = static_cast<GLuint>(buffer);
        m_bindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
      }
    }
  }
  ~BitmapUnpackScope() {
    if (m_buffer) m_bindBuffer(GL_PIXEL_UNPACK_BUFFER, m_buffer);
    glPopClientAttrib();
  }
  BitmapUnpackScope(const BitmapUnpackScope&) = delete;
  BitmapUnpackScope& operator=(const BitmapUnpackScope&) = delete;

 private:
  typedef void (*BindBuffer)(GLenum, GLuint);
  BindBuffer m_bindBuffer = nullptr;
  GLuint m_buffer = 0;
};

bool setPixelSize(const FontRecord& f) {
  FT_Face face = f.face;
  if (!FT_IS_SCALABLE(face)) return face->num_fixed_sizes > 0 && FT_Select_Size(face, 0) == 0;
  const double unitsPerEm = face->units_per_EM;
  double em = 0.0;
  if (f.height < 0) {
    em = -static_cast<double>(f.height);
  } else {
    // A cell height covers the ascent and descent Windows uses for the face.
    const int cell = f.height > 0 ? f.height : kDefaultCellHeight;
    double ascent = face->ascender, descent = -face->descender;
    const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
      ascent = os2->usWinAscent;
      descent = os2->usWinDescent;
    }
    em = ascent + descent > 0 ? cell * unitsPerEm / (ascent + descent) : cell;
  }
  double emWide = em;
  if (f.width > 0) {
    // The width asked for is the face's average character width.
    const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 && os2->version != 0xFFFF && os2->xAvgCharWidth > 0) emWide = f.width * unitsPerEm / os2->xAvgCharWidth;
  }
  if (em > kMaxPixelSize || emWide > kMaxPixelSize) return false;
  FT_Size_RequestRec request;
  request.type = FT_SIZE_REQUEST_TYPE_NOMINAL;
  request.width = std::max<FT_Long>(64, std::lround(emWide * 64.0));
  request.height = std::max<FT_Long>(64, std::lround(em * 64.0));
  request.horiResolution = 0;
  request.vertResolution = 0;
  return FT_Request_Size(face, &request) == 0;
}

// One glyph as glBitmap takes it: rows bottom-up, one bit a pixel, MSB first.
struct GlyphBitmap {
  int width = 0, height = 0;
  float xorig = 0.0f, yorig = 0.0f;
  float xmove = 0.0f, ymove = 0.0f;
  std::vector<GLubyte> bits;
};

bool renderBitmap(const FontRecord& f, DWORD code, GlyphBitmap* out) {
  FT_Face face = f.face;
  FT_GlyphSlot slot = face->glyph;
  if (FT_Load_Glyph(face, glyphIndexOf(f, code), FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO) != 0) return false;
  if (f.embolden && slot->format == FT_GLYPH_FORMAT_OUTLINE) FT_GlyphSlot_Embolden(slot);
  if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) return false;

  const FT_Bitmap& bitmap = slot->bitmap;
  out->xmove = static_cast<float>((slot->advance.x + 32) >> 6);
  out->ymove = static_cast<float>((slot->advance.y + 32) >> 6);
  const int width = static_cast<int>(bitmap.width), height = static_cast<int>(bitmap.rows);
  if (width == 0 || height == 0 || !bitmap.buffer) {
    // A blank glyph still has to move the raster position, and a bitmap of
    // no pixels in a display list may not (it is dropped as empty): one
    // clear pixel carries the advance instead.
    out->width = out->height = 1;
    out->bits.assign(1, 0);
    return true;
  }
  const int stride = (width + 7) / 8;
  out->width = width;
  out->height = height;
  out->xorig = static_cast<float>(-slot->bitmap_left);
  out->yorig = static_cast<float>(height - slot->bitmap_top);
  out->bits.assign(static_cast<size_t>(stride) * height, 0);
  for (int row = 0; row < height; ++row) {
    const unsigned char* src = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
    GLubyte* dst = &out->bits[static_cast<size_t>(height - 1 - row) * stride];
    if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
      std::memcpy(dst, src, static_cast<size_t>(stride));
      continue;
    }
    // Strikes of bitmap-only faces may be grey or colour: half coverage is ink.
    for (int x = 0; x < width; ++x) {
      unsigned value = 0;
      if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY)
        value = src[x];
      else if (bitmap.pixel_mode == FT_PIXEL_MODE_BGRA)
        value = src[x * 4 + 3];
      if (value >= 128) dst[x / 8] |= static_cast<GLubyte>(0x80 >> (x % 8));
    }
  }
  return true;
}

}  // namespace

}  // namespace qnPlatformInternal

using namespace qnPlatformInternal;

BOOL WINAPI wglUseFontBitmapsA(HDC hdc, DWORD first, DWORD count, DWORD listBase) {
  static const char* const kCall = "wglUseFontBitmapsA";
  FontGuard guard(fontLock());
  FontRecord* font = selectedFont(hdc);
  if (!font) {
    trace(QN_PLATFORM_TRACE_WARNING, "qnPlatform: %s: %p is not a device context.", kCall, static_cast<void*>(hdc));
    return FALSE;
  }
  if (!validRange(kCall, first, count) || !readyToCompile(kCall, count, listBase)) return FALSE;
  if (count == 0) return TRUE;
  if (!setPixelSize(*font)) {
    trace(QN_PLATFORM_TRACE_WARNING, "qnPlatform: %s: \"%s\" cannot be scaled to height %d.", kCall, font->file.c_str(),
          font->height);
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  FT_Set_Transform(font->face, font->hasMatrix ? &font->matrix : nullptr, nullptr);

  int failures = 0;
  {
    BitmapUnpackScope unpack;
    GlyphBitmap glyph;
    for (DWORD i = 0; i < count; ++i) {
      if (!renderBitmap(*font, first + i, &glyph)) {
        // The list still exists, and still takes its place in a string.
        ++failures;
        glyph = GlyphBitmap();
        glyph.width = glyph.height = 1;
        glyph.bits.assign(1, 0);
      }
      glNewList(listBase + i, GL_COMPILE);
      glBitmap(glyph.width, glyph.height, glyph.xorig, glyph.yorig, glyph.xmove, glyph.ymove, glyph.bits.data());
      glEndList();
    }
  }
  FT_Set_Transform(font->face, nullptr, nullptr);
  if (failures > 0) {
    trace(QN_PLATFORM_TRACE_WARNING, "qnPlatform: %s: FreeType could not render %d of %u glyphs of \"%s\".", kCall,
          failures, count, font->file.c_str());
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  return TRUE;
}
