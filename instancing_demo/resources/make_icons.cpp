// Writes the demo's icons as .ico files for the Windows resource script:
//
//   make_icons <output folder>
//
// <output>/demo_107.ico holds the 32 x 32 and 16 x 16 images of icon 107,
// <output>/demo_108.ico the 16 x 16 image of icon 108. Each image is a
// 32-bit bitmap with alpha and the 1-bit mask older systems draw with.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "demo_icon.h"

namespace {

void _put16(std::vector<unsigned char>& out, uint32_t v) {
  out.push_back(static_cast<unsigned char>(v & 0xff));
  out.push_back(static_cast<unsigned char>((v >> 8) & 0xff));
}

void _put32(std::vector<unsigned char>& out, uint32_t v) {
  _put16(out, v & 0xffff);
  _put16(out, v >> 16);
}

// BITMAPINFOHEADER (height counts colour and mask), colour rows bottom up
// as BGRA, then the mask rows padded to 32 bits (set = transparent).
std::vector<unsigned char> _iconImage(int size) {
  std::vector<uint32_t> pixels(static_cast<size_t>(size) * size);
  demo::drawIcon(pixels.data(), size);
  const int maskStride = ((size + 31) / 32) * 4;
  std::vector<unsigned char> out;
  _put32(out, 40);
  _put32(out, static_cast<uint32_t>(size));
  _put32(out, static_cast<uint32_t>(size * 2));
  _put16(out, 1);
  _put16(out, 32);
  _put32(out, 0);
  _put32(out, static_cast<uint32_t>(size * size * 4 + maskStride * size));
  for (int i = 0; i < 4; ++i) _put32(out, 0);
  for (int y = size - 1; y >= 0; --y) {
    for (int x = 0; x < size; ++x) {
      const uint32_t argb = pixels[static_cast<size_t>(y) * size + x];
      out.push_back(static_cast<unsigned char>(argb & 0xff));
      out.push_back(static_cast<unsigned char>((argb >> 8) & 0xff));
      out.push_back(static_cast<unsigned char>((argb >> 16) & 0xff));
      out.push_back(static_cast<unsigned char>(argb >> 24));
    }
  }
  for (int y = size - 1; y >= 0; --y) {
    std::vector<unsigned char> row(static_cast<size_t>(maskStride), 0);
    for (int x = 0; x < size; ++x) {
      if ((pixels[static_cast<size_t>(y) * size + x] >> 24) == 0) row[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

bool _writeIcon(const std::string& path, const std::vector<int>& sizes) {
  std::vector<std::vector<unsigned char>> images;
  for (int size : sizes) images.push_back(_iconImage(size));
  std::vector<unsigned char> out;
  _put16(out, 0);
  _put16(out, 1);
  _put16(out, static_cast<uint32_t>(images.size()));
  uint32_t offset = static_cast<uint32_t>(6 + 16 * images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    out.push_back(static_cast<unsigned char>(sizes[i] >= 256 ? 0 : sizes[i]));
    out.push_back(static_cast<unsigned char>(sizes[i] >= 256 ? 0 : sizes[i]));
    out.push_back(0);
    out.push_back(0);
    _put16(out, 1);
    _put16(out, 32);
    _put32(out, static_cast<uint32_t>(images[i].size()));
    _put32(out, offset);
    offset += static_cast<uint32_t>(images[i].size());
  }
  for (const auto& image : images) out.insert(out.end(), image.begin(), image.end());
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  file.close();
  if (!file) {
    std::fprintf(stderr, "make_icons: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_icons <output folder>\n");
    return 1;
  }
  const std::string folder = argv[1];
  return _writeIcon(folder + "/demo_107.ico", {32, 16}) && _writeIcon(folder + "/demo_108.ico", {16}) ? 0 : 1;
}
