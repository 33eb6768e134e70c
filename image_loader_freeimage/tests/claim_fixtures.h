// Pictures that test the loaders' size limit and damage rules: dense but
// valid pictures that a rule of pixels per byte refused, small headers that
// claim huge pictures, and files cut or emptied after their header. Drawn and
// encoded here (FreeImage's writers, libjpeg for arithmetic coding, or bytes
// written by hand where no writer makes the case).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "image_fixtures.h"

#include <jpeglib.h>

namespace fixtures {

using Bytes = std::vector<unsigned char>;

inline void putBe16(Bytes& b, size_t at, uint32_t v) {
  b[at] = static_cast<unsigned char>(v >> 8);
  b[at + 1] = static_cast<unsigned char>(v);
}
inline void putBe32(Bytes& b, size_t at, uint32_t v) {
  putBe16(b, at, v >> 16);
  putBe16(b, at + 2, v & 0xFFFF);
}
inline void putLe16(Bytes& b, size_t at, uint32_t v) {
  b[at] = static_cast<unsigned char>(v);
  b[at + 1] = static_cast<unsigned char>(v >> 8);
}
inline void appendBe32(Bytes& b, uint32_t v) {
  b.resize(b.size() + 4);
  putBe32(b, b.size() - 4, v);
}
inline void appendLe32(Bytes& b, uint32_t v) {
  b.resize(b.size() + 4);
  put32(b, b.size() - 4, v);
}
inline void appendText(Bytes& b, const std::string& text) { b.insert(b.end(), text.begin(), text.end()); }

// A picture of one colour.
inline Picture flat(int width, int height, unsigned char r, unsigned char g, unsigned char b) {
  Picture picture = makePicture(width, height);
  for (size_t i = 0; i < picture.rgb.size(); i += 3) {
    picture.rgb[i] = r;
    picture.rgb[i + 1] = g;
    picture.rgb[i + 2] = b;
  }
  return picture;
}

// The picture as a JPEG with arithmetic coding (FreeImage's writer has
// none), baseline or progressive, full-resolution colour (no subsampling).
inline Bytes encodeArithmeticJpeg(const Picture& picture, bool progressive) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr error;
  cinfo.err = jpeg_std_error(&error);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  jpeg_mem_dest(&cinfo, &out, &outSize);
  cinfo.image_width = static_cast<JDIMENSION>(picture.width);
  cinfo.image_height = static_cast<JDIMENSION>(picture.height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 95, TRUE);
  for (int c = 0; c < 3; ++c) cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
  cinfo.arith_code = TRUE;
  if (progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  // The record keeps the bottom row first; JPEG the top row first.
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(picture.at(0, picture.height - 1 - static_cast<int>(cinfo.next_scanline)));
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  Bytes bytes(out, out + outSize);
  std::free(out);
  return bytes;
}

// The first JPEG frame header's (SOFn) size fields set to width x height.
inline Bytes withJpegFrameSize(Bytes jpeg, uint32_t width, uint32_t height) {
  for (size_t at = 2; at + 9 < jpeg.size(); ++at)
    if (jpeg[at] == 0xFF && jpeg[at + 1] >= 0xC0 && jpeg[at + 1] <= 0xCF && jpeg[at + 1] != 0xC4 &&
        jpeg[at + 1] != 0xC8 && jpeg[at + 1] != 0xCC) {
      putBe16(jpeg, at + 5, height);
      putBe16(jpeg, at + 7, width);
      break;
    }
  return jpeg;
}

// The JPEG with `thumbnail` (a JPEG) as its JFIF extension thumbnail (APP0
// "JFXX", type 0x10), right after the start-of-image marker.
inline Bytes withJfxxThumbnail(const Bytes& jpeg, const Bytes& thumbnail) {
  Bytes segment = {0xFF, 0xE0, 0, 0, 'J', 'F', 'X', 'X', 0, 0x10};
  segment.insert(segment.end(), thumbnail.begin(), thumbnail.end());
  putBe16(segment, 2, static_cast<uint32_t>(segment.size() - 2));
  Bytes out(jpeg.begin(), jpeg.begin() + 2);
  out.insert(out.end(), segment.begin(), segment.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

// A BMP of width x height 8-bit palette pixels, run-length coded (RLE8):
// a delta escape to (16, 16), a run of four pixels of colour 1, the end of
// the picture. Every pixel not written keeps colour 0. `expected` receives
// the picture.
inline Bytes rle8BmpWithDelta(int width, int height, Picture* expected) {
  const unsigned char palette[2][3] = {{40, 90, 200}, {250, 120, 10}};  // red, green, blue
  const Bytes codes = {0x00, 0x02, 16, 16, 0x04, 0x01, 0x00, 0x01};
  Bytes bmp(14 + 40 + 2 * 4, 0);
  bmp[0] = 'B', bmp[1] = 'M';
  put32(bmp, 10, static_cast<uint32_t>(bmp.size()));
  put32(bmp, 14, 40);
  put32(bmp, 18, static_cast<uint32_t>(width));
  put32(bmp, 22, static_cast<uint32_t>(height));
  putLe16(bmp, 26, 1);
  putLe16(bmp, 28, 8);
  put32(bmp, 30, 1);  // BI_RLE8
  put32(bmp, 34, static_cast<uint32_t>(codes.size()));
  put32(bmp, 46, 2);  // colours used
  for (int i = 0; i < 2; ++i) {
    bmp[54 + 4 * i] = palette[i][2];
    bmp[54 + 4 * i + 1] = palette[i][1];
    bmp[54 + 4 * i + 2] = palette[i][0];
  }
  bmp.insert(bmp.end(), codes.begin(), codes.end());
  put32(bmp, 2, static_cast<uint32_t>(bmp.size()));
  *expected = flat(width, height, palette[0][0], palette[0][1], palette[0][2]);
  for (int x = 16; x < 20; ++x) std::memcpy(expected->at(x, 16), palette[1], 3);
  return bmp;
}

// Where a GIF's first image descriptor (0x2C) starts.
inline size_t gifImageDescriptor(const Bytes& gif) {
  size_t at = 13;
  if (gif[10] & 0x80) at += 3u << ((gif[10] & 7) + 1);
  while (at < gif.size() && gif[at] == 0x21) {
    at += 2;
    while (at < gif.size() && gif[at] != 0) at += gif[at] + 1u;
    ++at;
  }
  return at;
}

// The GIF with its first image's LZW data cut after its first sub-block,
// the chain and the file closed properly, so that only the data is short.
inline Bytes gifWithLzwCut(const Bytes& gif) {
  size_t at = gifImageDescriptor(gif);
  const unsigned flags = gif[at + 9];
  at += 10;
  if (flags & 0x80) at += 3u << ((flags & 7) + 1);
  ++at;  // LZW minimum code size
  Bytes cut(gif.begin(), gif.begin() + static_cast<long>(at + 1 + gif[at]));
  cut.push_back(0x00);
  cut.push_back(0x3B);
  return cut;
}

// A little-endian TIFF of 8-bit grey pixels, uncompressed, in strips of
// `rowsPerStrip` rows; row r holds the value r * 7 (mod 256). Only the first
// `stripsWritten` strips' data is in the file; the directory lists them all.
inline Bytes greyTiff(uint32_t width, uint32_t height, uint32_t rowsPerStrip, uint32_t stripsWritten,
                      Picture* expected = nullptr) {
  const uint32_t strips = (height + rowsPerStrip - 1) / rowsPerStrip;
  Bytes tiff = {'I', 'I', 42, 0, 8, 0, 0, 0};
  struct Entry {
    uint16_t tag, type;
    uint32_t count, value;
  };
  // One strip's offset and byte count sit in the directory; more go after it.
  const uint32_t arrays = 8 + 2 + 9 * 12 + 4;
  const uint32_t data = strips == 1 ? arrays : arrays + 8 * strips;
  auto stripBytes = [&](uint32_t s) { return width * std::min(rowsPerStrip, height - s * rowsPerStrip); };
  const Entry entries[] = {
      {256, 4, 1, width},       {257, 4, 1, height},
      {258, 3, 1, 8},           {259, 3, 1, 1},
      {262, 3, 1, 1},           {273, 4, strips, strips == 1 ? data : arrays},
      {277, 3, 1, 1},           {278, 4, 1, rowsPerStrip},
      {279, 4, strips, strips == 1 ? stripBytes(0) : arrays + 4 * strips},
  };
  tiff.push_back(9);
  tiff.push_back(0);
  for (const Entry& e : entries) {
    tiff.push_back(static_cast<unsigned char>(e.tag));
    tiff.push_back(static_cast<unsigned char>(e.tag >> 8));
    tiff.push_back(static_cast<unsigned char>(e.type));
    tiff.push_back(0);
    appendLe32(tiff, e.count);
    appendLe32(tiff, e.value);
  }
  appendLe32(tiff, 0);  // no next directory
  if (strips > 1) {
    uint32_t offset = data;
    for (uint32_t s = 0; s < strips; ++s) {
      appendLe32(tiff, offset);
      offset += stripBytes(s);
    }
    for (uint32_t s = 0; s < strips; ++s) appendLe32(tiff, stripBytes(s));
  }
  for (uint32_t row = 0; row < std::min(height, stripsWritten * rowsPerStrip); ++row)
    tiff.insert(tiff.end(), width, static_cast<unsigned char>(row * 7));
  if (expected) {
    *expected = makePicture(static_cast<int>(width), static_cast<int>(height));
    for (uint32_t top = 0; top < height; ++top)
      for (uint32_t x = 0; x < width; ++x)
        std::memset(expected->at(static_cast<int>(x), static_cast<int>(height - 1 - top)),
                    static_cast<unsigned char>(top * 7), 3);
  }
  return tiff;
}

// Headers of formats only the memory loader meets, each claiming
// width x height and followed by `padding` zero bytes.
inline Bytes iffClaim(uint32_t width, uint32_t height, size_t padding) {
  Bytes iff = {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'I', 'L', 'B', 'M', 'B', 'M', 'H', 'D', 0, 0, 0, 20};
  iff.resize(iff.size() + 20, 0);
  putBe16(iff, 20, width);
  putBe16(iff, 22, height);
  iff[28] = 8;  // planes
  iff[30] = 1;  // ByteRun1
  appendText(iff, "BODY");
  appendBe32(iff, static_cast<uint32_t>(padding));
  iff.resize(iff.size() + padding, 0);
  putBe32(iff, 4, static_cast<uint32_t>(iff.size() - 8));
  return iff;
}

inline Bytes pngChunk(const char* type, const Bytes& body) {
  Bytes chunk;
  appendBe32(chunk, static_cast<uint32_t>(body.size()));
  appendText(chunk, type);
  chunk.insert(chunk.end(), body.begin(), body.end());
  appendBe32(chunk, 0);  // CRC: never reached
  return chunk;
}

inline Bytes mngClaim(uint32_t width, uint32_t height, size_t padding) {
  Bytes mng = {0x8A, 'M', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes mhdr(28, 0);
  putBe32(mhdr, 0, width);
  putBe32(mhdr, 4, height);
  Bytes ihdr(13, 0);
  putBe32(ihdr, 0, width);
  putBe32(ihdr, 4, height);
  ihdr[8] = 8, ihdr[9] = 2;  // 8-bit RGB
  for (const Bytes& chunk : {pngChunk("MHDR", mhdr), pngChunk("IHDR", ihdr), pngChunk("IDAT", Bytes(padding, 0)),
                             pngChunk("IEND", {}), pngChunk("MEND", {})})
    mng.insert(mng.end(), chunk.begin(), chunk.end());
  return mng;
}

inline Bytes j2kClaim(uint32_t width, uint32_t height, size_t padding) {
  Bytes j2k = {0xFF, 0x4F, 0xFF, 0x51};
  j2k.resize(4 + 2 + 36 + 2 + 3, 0);
  putBe16(j2k, 4, 2 + 36 + 2 + 3 + 2);  // Lsiz (with one component)
  putBe32(j2k, 8, width);
  putBe32(j2k, 12, height);
  putBe32(j2k, 24, width);  // one tile
  putBe32(j2k, 28, height);
  putBe16(j2k, 40, 1);
  j2k[42] = 7, j2k[43] = 1, j2k[44] = 1;  // 8-bit samples, no subsampling
  j2k.resize(j2k.size() + padding, 0);
  return j2k;
}

inline Bytes exrClaim(uint32_t width, uint32_t height, size_t padding) {
  Bytes exr = {0x76, 0x2F, 0x31, 0x01, 2, 0, 0, 0};
  auto attribute = [&](const char* name, const char* type, const Bytes& value) {
    exr.insert(exr.end(), name, name + std::strlen(name) + 1);
    exr.insert(exr.end(), type, type + std::strlen(type) + 1);
    appendLe32(exr, static_cast<uint32_t>(value.size()));
    exr.insert(exr.end(), value.begin(), value.end());
  };
  Bytes channels;
  for (const char* name : {"B", "G", "R"}) {
    channels.insert(channels.end(), name, name + 2);
    appendLe32(channels, 1);  // half
    appendLe32(channels, 0);
    appendLe32(channels, 1);
    appendLe32(channels, 1);
  }
  channels.push_back(0);
  Bytes window(16, 0);
  put32(window, 8, width - 1);
  put32(window, 12, height - 1);
  Bytes aspect(4, 0);
  put32(aspect, 0, 0x3F800000);  // 1.0f
  attribute("channels", "chlist", channels);
  attribute("compression", "compression", {0});
  attribute("dataWindow", "box2i", window);
  attribute("displayWindow", "box2i", window);
  attribute("lineOrder", "lineOrder", {0});
  attribute("pixelAspectRatio", "float", aspect);
  attribute("screenWindowCenter", "v2f", Bytes(8, 0));
  attribute("screenWindowWidth", "float", aspect);
  exr.push_back(0);
  exr.resize(exr.size() + padding, 0);
  return exr;
}

inline Bytes textClaim(const std::string& header, size_t padding) {
  Bytes bytes(header.begin(), header.end());
  bytes.resize(bytes.size() + padding, 0);
  return bytes;
}

// A lossless WebP's size fields (14 bits each, less one) set.
inline Bytes withWebpLosslessSize(Bytes webp, uint32_t width, uint32_t height) {
  for (size_t at = 12; at + 13 <= webp.size(); ++at)
    if (std::memcmp(&webp[at], "VP8L", 4) == 0) {
      const uint32_t bits = webp[at + 9] | webp[at + 10] << 8 | webp[at + 11] << 16 |
                            static_cast<uint32_t>(webp[at + 12]) << 24;
      const uint32_t sized = (bits & 0xF0000000u) | ((height - 1) & 0x3FFF) << 14 | ((width - 1) & 0x3FFF);
      put32(webp, at + 9, sized);
      break;
    }
  return webp;
}

}  // namespace fixtures
