// Writes the sample images that freeimage_smoke.cpp reads through the
// Windows build of FreeImage. Built for Linux against Debian's own FreeImage,
// so the files come from an independent build of the codecs; DDS (which
// FreeImage cannot write) and a BMP with a V5 header are written byte by byte.
//
//   freeimage_smoke_images <output folder>
#include <FreeImage.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "freeimage_smoke_pattern.h"

namespace {

std::string g_dir;

bool _save(FIBITMAP* dib, FREE_IMAGE_FORMAT fif, const char* name, int flags = 0) {
  const std::string path = g_dir + "/" + name;
  const bool ok = dib && FreeImage_Save(fif, dib, path.c_str(), flags);
  if (!ok) std::fprintf(stderr, "freeimage_smoke_images: cannot write %s\n", path.c_str());
  return ok;
}

FIBITMAP* _pattern(int bpp) {
  FIBITMAP* dib = FreeImage_Allocate(qn_smoke::kWidth, qn_smoke::kHeight, bpp);
  for (int y = 0; y < qn_smoke::kHeight; ++y) {
    // FreeImage stores rows bottom-up; the pattern is defined top-down.
    BYTE* row = FreeImage_GetScanLine(dib, qn_smoke::kHeight - 1 - y);
    for (int x = 0; x < qn_smoke::kWidth; ++x) {
      const qn_smoke::Rgba p = qn_smoke::pixel(x, y);
      BYTE* px = row + x * (bpp / 8);
      px[FI_RGBA_RED] = p.r;
      px[FI_RGBA_GREEN] = p.g;
      px[FI_RGBA_BLUE] = p.b;
      if (bpp == 32) px[FI_RGBA_ALPHA] = p.a;
    }
  }
  return dib;
}

FIBITMAP* _indexed() {
  FIBITMAP* dib = FreeImage_Allocate(qn_smoke::kWidth, qn_smoke::kHeight, 8);
  RGBQUAD* pal = FreeImage_GetPalette(dib);
  for (int i = 0; i < 256; ++i) {
    const qn_smoke::Rgba c = qn_smoke::paletteEntry(i);
    pal[i].rgbRed = c.r;
    pal[i].rgbGreen = c.g;
    pal[i].rgbBlue = c.b;
  }
  for (int y = 0; y < qn_smoke::kHeight; ++y) {
    BYTE* row = FreeImage_GetScanLine(dib, qn_smoke::kHeight - 1 - y);
    for (int x = 0; x < qn_smoke::kWidth; ++x) row[x] = qn_smoke::index(x, y);
  }
  return dib;
}

void _put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(v & 0xff);
  b.push_back((v >> 8) & 0xff);
}
void _put32(std::vector<uint8_t>& b, uint32_t v) {
  _put16(b, v & 0xffff);
  _put16(b, v >> 16);
}

bool _writeBytes(const char* name, const std::vector<uint8_t>& bytes) {
  const std::string path = g_dir + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  const bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (f) std::fclose(f);
  if (!ok) std::fprintf(stderr, "freeimage_smoke_images: cannot write %s\n", path.c_str());
  return ok;
}

// DXT1, 8x8: two blocks per row; see qn_smoke::ddsExpected for the decoding.
bool _writeDds() {
  std::vector<uint8_t> b = {'D', 'D', 'S', ' '};
  _put32(b, 124);                                 // header size
  _put32(b, 0x1 | 0x2 | 0x4 | 0x1000 | 0x80000);  // caps, height, width, pixel format, linear size
  _put32(b, qn_smoke::kDdsSize);                  // height
  _put32(b, qn_smoke::kDdsSize);                  // width
  _put32(b, 4 * 8);                               // linear size: 4 blocks of 8 bytes
  _put32(b, 0);                                   // depth
  _put32(b, 0);                                   // mipmap count
  for (int i = 0; i < 11; ++i) _put32(b, 0);      // reserved
  _put32(b, 32);                                  // pixel format size
  _put32(b, 0x4);                                 // DDPF_FOURCC
  b.insert(b.end(), {'D', 'X', 'T', '1'});
  for (int i = 0; i < 5; ++i) _put32(b, 0);  // bit count and masks
  _put32(b, 0x1000);                         // DDSCAPS_TEXTURE
  for (int i = 0; i < 4; ++i) _put32(b, 0);  // caps2..4, reserved
  for (int block = 0; block < 4; ++block) {
    _put16(b, qn_smoke::kDdsColor0[block]);
    _put16(b, qn_smoke::kDdsColor1[block]);
    _put32(b, qn_smoke::kDdsIndices);
  }
  return _writeBytes("dxt1.dds", b);
}

// A 2x2 24-bit BMP whose info header is the 124-byte V5 kind, which Debian's
// FreeImage refuses (only the 40-byte header is accepted).
bool _writeBmpV5() {
  std::vector<uint8_t> b = {'B', 'M'};
  const uint32_t pixels = 2 * 8;  // two rows of 6 bytes padded to 8
  _put32(b, 14 + 124 + pixels);
  _put32(b, 0);
  _put32(b, 14 + 124);
  _put32(b, 124);
  _put32(b, 2);
  _put32(b, 2);
  _put16(b, 1);
  _put16(b, 24);
  _put32(b, 0);  // BI_RGB
  _put32(b, pixels);
  while (b.size() < 14 + 124) b.push_back(0);
  for (uint32_t i = 0; i < pixels; ++i) b.push_back(0x80);
  return _writeBytes("v5header.bmp", b);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: freeimage_smoke_images <output folder>\n");
    return 2;
  }
  g_dir = argv[1];
  FIBITMAP* rgb = _pattern(24);
  FIBITMAP* rgba = _pattern(32);
  FIBITMAP* indexed = _indexed();
  bool ok = _save(rgb, FIF_PNG, "rgb.png") && _save(rgba, FIF_PNG, "rgba.png") &&
            _save(rgb, FIF_JPEG, "rgb.jpg", JPEG_QUALITYSUPERB) && _save(rgb, FIF_BMP, "rgb.bmp") &&
            _save(indexed, FIF_BMP, "indexed.bmp") && _save(rgba, FIF_TARGA, "rgba.tga") &&
            _save(rgba, FIF_TARGA, "rgba_rle.tga", TARGA_SAVE_RLE) && _save(rgb, FIF_TIFF, "lzw.tif", TIFF_LZW) &&
            _save(rgba, FIF_TIFF, "deflate.tif", TIFF_ADOBE_DEFLATE) && _save(rgb, FIF_TIFF, "jpeg.tif", TIFF_JPEG) &&
            _save(indexed, FIF_GIF, "indexed.gif") && _writeDds() && _writeBmpV5();
  FreeImage_Unload(rgb);
  FreeImage_Unload(rgba);
  FreeImage_Unload(indexed);
  return ok ? 0 : 1;
}
