// Test pictures made on the spot: each one is drawn here, encoded with
// FreeImage (or, for DDS, written byte by byte) and paired with the RGB rows
// the image loader must produce from it. No image comes from anywhere else.
#pragma once

#include "qnFreeImage.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace fixtures {

// The tests' own FreeImage encodes the pictures. Linked statically (the
// Windows build) it has no library constructor to fill its format table.
struct FreeImageSession {
  FreeImageSession() { FreeImage_Initialise(FALSE); }
  ~FreeImageSession() { FreeImage_DeInitialise(); }
};
inline const FreeImageSession g_freeImageSession;

// Packed RGB rows, bottom row first, as the loader fills a record.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;

  unsigned char* at(int x, int row) { return &rgb[(static_cast<size_t>(row) * width + x) * 3]; }
  const unsigned char* at(int x, int row) const { return &rgb[(static_cast<size_t>(row) * width + x) * 3]; }
};

inline Picture makePicture(int width, int height) {
  Picture picture;
  picture.width = width;
  picture.height = height;
  picture.rgb.assign(static_cast<size_t>(width) * height * 3, 0);
  return picture;
}

// Red rises to the right, green upwards, blue falls along the diagonal: smooth
// enough for JPEG, and a swapped channel, a flipped picture or a wrong row
// pitch shows on nearly every pixel.
inline Picture gradient(int width, int height) {
  Picture picture = makePicture(width, height);
  for (int row = 0; row < height; ++row)
    for (int x = 0; x < width; ++x) {
      unsigned char* p = picture.at(x, row);
      p[0] = static_cast<unsigned char>(x * 255 / (width > 1 ? width - 1 : 1));
      p[1] = static_cast<unsigned char>(row * 255 / (height > 1 ? height - 1 : 1));
      p[2] = static_cast<unsigned char>(255 - (x + row) * 200 / (width + height));
    }
  return picture;
}

inline FIBITMAP* toBitmap24(const Picture& picture) {
  FIBITMAP* bitmap = FreeImage_Allocate(picture.width, picture.height, 24);
  for (int row = 0; row < picture.height; ++row) {
    BYTE* line = FreeImage_GetScanLine(bitmap, row);
    for (int x = 0; x < picture.width; ++x) {
      const unsigned char* p = picture.at(x, row);
      line[3 * x + FI_RGBA_RED] = p[0];
      line[3 * x + FI_RGBA_GREEN] = p[1];
      line[3 * x + FI_RGBA_BLUE] = p[2];
    }
  }
  return bitmap;
}

// The same colours with an alpha channel that varies, so that an alpha byte
// read as a colour would show.
inline FIBITMAP* toBitmap32(const Picture& picture) {
  FIBITMAP* bitmap = FreeImage_Allocate(picture.width, picture.height, 32);
  for (int row = 0; row < picture.height; ++row) {
    BYTE* line = FreeImage_GetScanLine(bitmap, row);
    for (int x = 0; x < picture.width; ++x) {
      const unsigned char* p = picture.at(x, row);
      line[4 * x + FI_RGBA_RED] = p[0];
      line[4 * x + FI_RGBA_GREEN] = p[1];
      line[4 * x + FI_RGBA_BLUE] = p[2];
      line[4 * x + FI_RGBA_ALPHA] = static_cast<BYTE>(17 + 13 * x + row);
    }
  }
  return bitmap;
}

// A palette bitmap of 1, 4 or 8 bits whose index at (x, row) is
// (x + 3 * row) modulo the palette size; `expected` receives its colours.
inline FIBITMAP* paletteBitmap(int width, int height, int bpp, Picture* expected) {
  FIBITMAP* bitmap = FreeImage_Allocate(width, height, bpp);
  const int colours = 1 << bpp;
  RGBQUAD* palette = FreeImage_GetPalette(bitmap);
  for (int i = 0; i < colours; ++i) {
    // Colours far from grey, so that no writer takes the palette for a grey ramp.
    palette[i].rgbRed = static_cast<BYTE>(250 - i * 37 % 240);
    palette[i].rgbGreen = static_cast<BYTE>(10 + i * 91 % 200);
    palette[i].rgbBlue = static_cast<BYTE>(30 + i * 53 % 220);
    palette[i].rgbReserved = 0;
  }
  *expected = makePicture(width, height);
  for (int row = 0; row < height; ++row) {
    BYTE* line = FreeImage_GetScanLine(bitmap, row);
    for (int x = 0; x < width; ++x) {
      const int index = (x + 3 * row) % colours;
      if (bpp == 8) line[x] = static_cast<BYTE>(index);
      if (bpp == 4) line[x / 2] |= static_cast<BYTE>(x % 2 == 0 ? index << 4 : index);
      if (bpp == 1 && index) line[x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
      unsigned char* p = expected->at(x, row);
      p[0] = palette[index].rgbRed;
      p[1] = palette[index].rgbGreen;
      p[2] = palette[index].rgbBlue;
    }
  }
  return bitmap;
}

// 16-bit 5-6-5 pixels drawn from black, white and the three primaries, the
// colours whose 8-bit value any correct widening reproduces exactly.
inline FIBITMAP* bitmap565(int width, int height, Picture* expected) {
  static const unsigned char kColours[5][3] = {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  FIBITMAP* bitmap = FreeImage_Allocate(width, height, 16, FI16_565_RED_MASK, FI16_565_GREEN_MASK, FI16_565_BLUE_MASK);
  *expected = makePicture(width, height);
  for (int row = 0; row < height; ++row) {
    WORD* line = reinterpret_cast<WORD*>(FreeImage_GetScanLine(bitmap, row));
    for (int x = 0; x < width; ++x) {
      const unsigned char* c = kColours[(x + row) % 5];
      line[x] = static_cast<WORD>(((c[0] >> 3) << FI16_565_RED_SHIFT) | ((c[1] >> 2) << FI16_565_GREEN_SHIFT) |
                                  ((c[2] >> 3) << FI16_565_BLUE_SHIFT));
      std::memcpy(expected->at(x, row), c, 3);
    }
  }
  return bitmap;
}

// 16 bits per channel; each 8-bit value v of the picture is stored as v * 257
// so that narrowing gives v back.
inline FIBITMAP* bitmapRgb16(const Picture& picture) {
  FIBITMAP* bitmap = FreeImage_AllocateT(FIT_RGB16, picture.width, picture.height);
  for (int row = 0; row < picture.height; ++row) {
    FIRGB16* line = reinterpret_cast<FIRGB16*>(FreeImage_GetScanLine(bitmap, row));
    for (int x = 0; x < picture.width; ++x) {
      const unsigned char* p = picture.at(x, row);
      line[x].red = static_cast<WORD>(p[0] * 257);
      line[x].green = static_cast<WORD>(p[1] * 257);
      line[x].blue = static_cast<WORD>(p[2] * 257);
    }
  }
  return bitmap;
}

// A non-standard image type filled with a ramp (FIT_UINT16, FIT_FLOAT, FIT_RGBF).
inline FIBITMAP* rampOfType(FREE_IMAGE_TYPE type, int width, int height) {
  FIBITMAP* bitmap = FreeImage_AllocateT(type, width, height);
  for (int row = 0; row < height; ++row) {
    BYTE* line = FreeImage_GetScanLine(bitmap, row);
    for (int x = 0; x < width; ++x) {
      const float value = static_cast<float>(x + row) / static_cast<float>(width + height);
      if (type == FIT_UINT16) reinterpret_cast<WORD*>(line)[x] = static_cast<WORD>(value * 65535.0f);
      if (type == FIT_FLOAT) reinterpret_cast<float*>(line)[x] = value;
      if (type == FIT_RGBF) reinterpret_cast<FIRGBF*>(line)[x] = {value, 1.0f - value, 0.5f};
    }
  }
  return bitmap;
}

inline std::vector<unsigned char> encode(FIBITMAP* bitmap, FREE_IMAGE_FORMAT format, int flags = 0) {
  std::vector<unsigned char> bytes;
  FIMEMORY* stream = FreeImage_OpenMemory();
  if (FreeImage_SaveToMemory(format, bitmap, stream, flags)) {
    BYTE* data = nullptr;
    DWORD size = 0;
    FreeImage_AcquireMemory(stream, &data, &size);
    bytes.assign(data, data + size);
  }
  FreeImage_CloseMemory(stream);
  return bytes;
}

// Encodes and releases the bitmap.
inline std::vector<unsigned char> encodeAndUnload(FIBITMAP* bitmap, FREE_IMAGE_FORMAT format, int flags = 0) {
  std::vector<unsigned char> bytes = encode(bitmap, format, flags);
  FreeImage_Unload(bitmap);
  return bytes;
}

inline void put32(std::vector<unsigned char>& out, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

// An uncompressed 24-bit DDS file (FreeImage reads DDS but cannot write it).
// DDS keeps the top row first and each pixel as blue, green, red.
inline std::vector<unsigned char> encodeDds24(const Picture& picture) {
  const size_t pitch = static_cast<size_t>(picture.width) * 3;
  std::vector<unsigned char> out(128 + pitch * picture.height, 0);
  std::memcpy(&out[0], "DDS ", 4);
  put32(out, 4, 124);                             // header size
  put32(out, 8, 0x1 | 0x2 | 0x4 | 0x8 | 0x1000);  // caps, height, width, pitch, pixel format
  put32(out, 12, static_cast<uint32_t>(picture.height));
  put32(out, 16, static_cast<uint32_t>(picture.width));
  put32(out, 20, static_cast<uint32_t>(pitch));
  put32(out, 76, 32);           // pixel format size
  put32(out, 80, 0x40);         // uncompressed RGB
  put32(out, 88, 24);           // bits per pixel
  put32(out, 92, 0x00FF0000);   // red mask
  put32(out, 96, 0x0000FF00);   // green mask
  put32(out, 100, 0x000000FF);  // blue mask
  put32(out, 108, 0x1000);      // a texture
  for (int top = 0; top < picture.height; ++top) {
    const int row = picture.height - 1 - top;
    for (int x = 0; x < picture.width; ++x) {
      const unsigned char* p = picture.at(x, row);
      unsigned char* d = &out[128 + top * pitch + 3 * static_cast<size_t>(x)];
      d[0] = p[2];
      d[1] = p[1];
      d[2] = p[0];
    }
  }
  return out;
}

// A DXT-compressed DDS file (FreeImage cannot write one) of random blocks,
// and in `expected` the picture that the format's definition gives for it,
// decoded here on its own terms. `kind` is 1, 3 or 5. Colours are 5-6-5
// endpoints widened by repeating their top bits; each pixel picks one of
// four colours by a 2-bit index. A DXT1 block whose first endpoint is not
// above the second has three colours and black; DXT3 and DXT5 blocks always
// have four, two thirds of the way between the endpoints (the interpolated
// colours may differ by one between decoders that round differently).
// About half the blocks have their first endpoint below the second. The
// blocks cover the picture in whole 4 x 4 tiles, top row first; pixels of
// the edge tiles beyond the picture are not part of it.
inline std::vector<unsigned char> encodeDxt(int kind, int width, int height, Picture* expected) {
  const int across = (width + 3) / 4, down = (height + 3) / 4;
  const size_t blockBytes = kind == 1 ? 8 : 16;
  std::vector<unsigned char> out(128 + blockBytes * across * down, 0);
  std::memcpy(&out[0], "DDS ", 4);
  put32(out, 4, 124);
  put32(out, 8, 0x1 | 0x2 | 0x4 | 0x1000 | 0x80000);  // caps, height, width, pixel format, linear size
  put32(out, 12, static_cast<uint32_t>(height));
  put32(out, 16, static_cast<uint32_t>(width));
  put32(out, 20, static_cast<uint32_t>(blockBytes * across * down));
  put32(out, 76, 32);
  put32(out, 80, 0x4);  // a four-character code follows
  std::memcpy(&out[84], kind == 1 ? "DXT1" : kind == 3 ? "DXT3" : "DXT5", 4);
  put32(out, 108, 0x1000);
  *expected = makePicture(width, height);

  uint32_t state = 0x9E3779B9u * static_cast<uint32_t>(kind) + static_cast<uint32_t>(width * 131 + height);
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  };
  auto widen = [](uint32_t c565, int channel) {
    const int r = c565 >> 11 & 31, g = c565 >> 5 & 63, b = c565 & 31;
    return channel == 0 ? (r << 3 | r >> 2) : channel == 1 ? (g << 2 | g >> 4) : (b << 3 | b >> 2);
  };
  unsigned char* block = &out[128];
  for (int by = 0; by < down; ++by)
    for (int bx = 0; bx < across; ++bx, block += blockBytes) {
      unsigned char* colourBlock = block + (kind == 1 ? 0 : 8);
      if (kind != 1)
        for (int i = 0; i < 8; ++i) block[i] = static_cast<unsigned char>(next());  // alpha: not shown
      const uint32_t c0 = next() & 0xFFFF, c1 = next() & 0xFFFF, indices = next();
      colourBlock[0] = static_cast<unsigned char>(c0);
      colourBlock[1] = static_cast<unsigned char>(c0 >> 8);
      colourBlock[2] = static_cast<unsigned char>(c1);
      colourBlock[3] = static_cast<unsigned char>(c1 >> 8);
      for (int i = 0; i < 4; ++i) colourBlock[4 + i] = static_cast<unsigned char>(indices >> (8 * i));
      const bool fourColours = kind != 1 || c0 > c1;
      int palette[4][3];
      for (int c = 0; c < 3; ++c) {
        const int a = widen(c0, c), b = widen(c1, c);
        palette[0][c] = a;
        palette[1][c] = b;
        palette[2][c] = fourColours ? (2 * a + b) / 3 : (a + b) / 2;
        palette[3][c] = fourColours ? (a + 2 * b) / 3 : 0;
      }
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
          const int px = 4 * bx + x, top = 4 * by + y;
          if (px >= width || top >= height) continue;
          const int index = indices >> (2 * (4 * y + x)) & 3;
          for (int c = 0; c < 3; ++c)
            expected->at(px, height - 1 - top)[c] = static_cast<unsigned char>(palette[index][c]);
        }
    }
  return out;
}

// PackBits: runs of three or more equal bytes become repeat packets, the
// rest literal packets, none longer than 128 bytes.
inline std::vector<unsigned char> packBits(const unsigned char* bytes, size_t count) {
  std::vector<unsigned char> out;
  size_t at = 0;
  while (at < count) {
    size_t run = 1;
    while (at + run < count && run < 128 && bytes[at + run] == bytes[at]) ++run;
    if (run >= 3) {
      out.push_back(static_cast<unsigned char>(257 - run));
      out.push_back(bytes[at]);
      at += run;
      continue;
    }
    size_t literal = 0;
    while (at + literal < count && literal < 128 &&
           !(at + literal + 2 < count && bytes[at + literal] == bytes[at + literal + 1] &&
             bytes[at + literal] == bytes[at + literal + 2]))
      ++literal;
    out.push_back(static_cast<unsigned char>(literal - 1));
    out.insert(out.end(), bytes + at, bytes + at + literal);
    at += literal;
  }
  return out;
}

// A Photoshop RGB file with no resources and no layers: planes of red, green
// and blue, top row first, raw or packed row by row. `large` writes the
// large-document variant (version 2: 8-byte layer length, 4-byte row lengths).
// Written here because FreeImage's own PSD writer leaks a block per file.
inline std::vector<unsigned char> encodePsd(const Picture& picture, bool packed, bool large) {
  std::vector<unsigned char> out;
  auto be = [&](uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
  };
  out.insert(out.end(), {'8', 'B', 'P', 'S'});
  be(large ? 2 : 1, 2);
  be(0, 6);
  be(3, 2);  // channels
  be(static_cast<uint64_t>(picture.height), 4);
  be(static_cast<uint64_t>(picture.width), 4);
  be(8, 2);              // bits per channel
  be(3, 2);              // RGB
  be(0, 4);              // colour mode data
  be(0, 4);              // resources
  be(0, large ? 8 : 4);  // layers and masks
  be(packed ? 1 : 0, 2);
  std::vector<std::vector<unsigned char>> rows;
  for (int channel = 0; channel < 3; ++channel)
    for (int top = 0; top < picture.height; ++top) {
      std::vector<unsigned char> row(static_cast<size_t>(picture.width));
      for (int x = 0; x < picture.width; ++x) row[x] = picture.at(x, picture.height - 1 - top)[channel];
      rows.push_back(packed ? packBits(row.data(), row.size()) : row);
    }
  if (packed)
    for (const std::vector<unsigned char>& row : rows) be(row.size(), large ? 4 : 2);
  for (const std::vector<unsigned char>& row : rows) out.insert(out.end(), row.begin(), row.end());
  return out;
}

inline bool writeFile(const std::string& path, const std::vector<unsigned char>& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

inline std::vector<unsigned char> readFile(const std::string& path) {
  std::vector<unsigned char> bytes;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return bytes;
  unsigned char chunk[65536];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
  std::fclose(file);
  return bytes;
}

// One encoded test picture and what loading it must give.
struct Sample {
  std::string name;                  // file name to write it under
  std::vector<unsigned char> bytes;  // the encoded file
  Picture expected;                  // RGB rows the loader must produce
  int tolerance;                     // largest difference allowed per channel (0: lossless)
};

// One sample per format and per pixel layout the loaders convert. All are
// standard bitmaps that must load from a file and from memory alike.
inline std::vector<Sample> standardSamples(int width, int height) {
  const Picture picture = gradient(width, height);
  std::vector<Sample> samples;
  auto add24 = [&](const char* name, FREE_IMAGE_FORMAT format, int flags, int tolerance) {
    samples.push_back({name, encodeAndUnload(toBitmap24(picture), format, flags), picture, tolerance});
  };
  // JPEG's halved chroma resolution costs up to about 15 on the blue ramp.
  add24("photo.jpg", FIF_JPEG, JPEG_QUALITYSUPERB, 24);
  add24("photo.JPG", FIF_JPEG, JPEG_QUALITYSUPERB, 24);
  add24("rgb24.png", FIF_PNG, 0, 0);
  add24("rgb24.PNG", FIF_PNG, 0, 0);
  add24("rgb24.bmp", FIF_BMP, 0, 0);
  add24("rgb24.tga", FIF_TARGA, 0, 0);
  add24("rgb24.tif", FIF_TIFF, 0, 0);
  samples.push_back({"rgb24.psd", encodePsd(picture, true, false), picture, 0});
  samples.push_back({"raw.psd", encodePsd(picture, false, false), picture, 0});
  samples.push_back({"large.psd", encodePsd(picture, true, true), picture, 0});
  samples.push_back({"rgb24.dds", encodeDds24(picture), picture, 0});
  for (int kind : {1, 3, 5}) {
    Picture decoded;
    std::vector<unsigned char> dds = encodeDxt(kind, width, height, &decoded);
    samples.push_back({"dxt" + std::to_string(kind) + ".dds", std::move(dds), decoded, 1});
  }
  samples.push_back({"rgba32.png", encodeAndUnload(toBitmap32(picture), FIF_PNG), picture, 0});
  samples.push_back({"rgba32.tga", encodeAndUnload(toBitmap32(picture), FIF_TARGA), picture, 0});

  Picture expected;
  FIBITMAP* indexed = paletteBitmap(width, height, 8, &expected);
  samples.push_back({"index8.gif", encode(indexed, FIF_GIF), expected, 0});
  samples.push_back({"index8.png", encode(indexed, FIF_PNG), expected, 0});
  samples.push_back({"index8.bmp", encodeAndUnload(indexed, FIF_BMP), expected, 0});
  FIBITMAP* bilevel = paletteBitmap(width, height, 1, &expected);
  samples.push_back({"index1.png", encode(bilevel, FIF_PNG), expected, 0});
  samples.push_back({"index1.bmp", encodeAndUnload(bilevel, FIF_BMP), expected, 0});
  samples.push_back({"index4.bmp", encodeAndUnload(paletteBitmap(width, height, 4, &expected), FIF_BMP), expected, 0});
  samples.push_back({"rgb565.bmp", encodeAndUnload(bitmap565(width, height, &expected), FIF_BMP), expected, 0});
  return samples;
}

}  // namespace fixtures
