#include "qnImageLoaderFreeImage_guard.h"

#include "qnImageLoaderFreeImage_headers.h"
#include "qnImageLoaderFreeImage_reader.h"

#include <cctype>
#include <cstdint>
#include <cstring>

namespace qnImageLoaderGuard {
namespace {

unsigned _littleEndian16(const unsigned char* p) { return p[0] | p[1] << 8; }

uint64_t _bigEndian(const unsigned char* p, int bytes) {
  uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value = value << 8 | p[i];
  return value;
}

Screening _damaged() {
  Screening result;
  result.damaged = true;
  return result;
}

Screening _sized(uint64_t width, uint64_t height) {
  Screening result;
  if (width > UINT32_MAX || height > UINT32_MAX) return _damaged();
  result.sized = true;
  result.width = static_cast<unsigned>(width);
  result.height = static_cast<unsigned>(height);
  return result;
}

uint32_t _littleEndian32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// True when the PackBits stream of `packedSize` bytes unpacks to exactly
// `rowSize` bytes and its last packet ends at the stream's end.
bool _packBitsRowIsExact(const unsigned char* packed, size_t packedSize, uint64_t rowSize) {
  size_t in = 0;
  uint64_t out = 0;
  while (in < packedSize) {
    const unsigned header = packed[in++];
    if (header < 128) {
      const size_t literal = header + 1;
      if (literal > packedSize - in) return false;
      in += literal;
      out += literal;
    } else if (header > 128) {
      if (in >= packedSize) return false;
      ++in;
      out += 257 - header;
    }
    if (out > rowSize) return false;
  }
  return out == rowSize;
}

// The resources FreeImage reads with a fixed layout, and the data size that
// layout takes. A block of another size would leave FreeImage's reading out
// of step with the section, and the sections after it misplaced.
struct FixedResource {
  unsigned id;
  uint64_t size;
};
const FixedResource kFixedResources[] = {
    {1000, 10}, {1005, 16}, {1007, 14}, {1034, 2}, {1037, 4}, {1046, 2}, {1047, 2},
};
// Thumbnails start with a 28-byte header of their own.
const uint64_t kThumbnailHeader = 28;

// Resource blocks must tile their section: "8BIM", id, name padded to an
// even length with its length byte, data size, data padded to even.
bool _resourcesTile(const unsigned char* section, size_t length) {
  Reader blocks(section, length);
  while (blocks.ok() && blocks.left() > 0) {
    if (blocks.left() < 4 || std::memcmp(blocks.here(), "8BIM", 4) != 0) return false;
    blocks.skip(4);
    const uint64_t id = blocks.bigEndian(2);
    const unsigned nameLength = blocks.byte();
    blocks.skip(nameLength + ((nameLength + 1) % 2));
    const uint64_t dataLength = blocks.bigEndian(4);
    const uint64_t padded = dataLength + (dataLength % 2);
    if (padded > 0) {
      for (const FixedResource& fixed : kFixedResources)
        if (id == fixed.id && padded != fixed.size) return false;
      if ((id == 1033 || id == 1036) && padded < kThumbnailHeader) return false;
    }
    blocks.skip(padded);
  }
  return blocks.ok();
}

// The number of pixels a GIF image's LZW data gives, counted up to
// `wanted`, without keeping them: the codes' string lengths are enough. The
// data are sized sub-blocks from the cursor on. The count stops at the end
// code, at the end of the data, and at a code no decoder can resolve.
uint64_t _lzwPixels(Reader& blocks, unsigned minimumCodeSize, uint64_t wanted) {
  if (minimumCodeSize < 1 || minimumCodeSize > 11) return 0;
  const unsigned clear = 1u << minimumCodeSize, end = clear + 1;
  static thread_local uint16_t lengths[4096];
  for (unsigned code = 0; code < clear; ++code) lengths[code] = 1;
  unsigned next = end + 1, width = minimumCodeSize + 1;
  int previous = -1;
  uint64_t pixels = 0;
  uint32_t bits = 0;
  unsigned bitCount = 0;
  unsigned blockLeft = blocks.byte();
  while (blocks.ok() && pixels < wanted) {
    while (bitCount < width) {
      if (blockLeft == 0) {
        blockLeft = blocks.byte();
        if (!blocks.ok() || blockLeft == 0) return pixels;  // the data ended
        continue;
      }
      bits |= static_cast<uint32_t>(blocks.byte()) << bitCount;
      bitCount += 8;
      --blockLeft;
    }
    const unsigned code = bits & ((1u << width) - 1);
    bits >>= width;
    bitCount -= width;
    if (code == clear) {
      next = end + 1;
      width = minimumCodeSize + 1;
      previous = -1;
      continue;
    }
    if (code == end) break;
    unsigned length;
    if (previous < 0) {
      if (code > clear) return pixels;
      length = 1;
    } else if (code < next) {
      length = lengths[code];
    } else if (code == next) {
      length = lengths[previous] + 1u;
    } else {
      return pixels;
    }
    pixels += length;
    if (previous >= 0 && next < 4096) {
      lengths[next] = static_cast<uint16_t>(lengths[previous] + 1u < 4096u ? lengths[previous] + 1u : 4096u);
      if (++next == (1u << width) && width < 12) ++width;
    }
    previous = static_cast<int>(code);
  }
  return pixels;
}

}  // namespace

bool headerIsWhole(FREE_IMAGE_FORMAT format, const unsigned char* head, size_t headSize, uint64_t size) {
  if (size < kMinimumBytes) return false;
  switch (format) {
    case FIF_PNG:
      return size >= 8 + 25;
    case FIF_TARGA:
      return size >= 18;
    case FIF_BMP:
      return size >= 14 + 12 && headSize >= 14 && size >= _littleEndian32(head + 10);
    default:
      return true;
  }
}

Screening screenPsd(const unsigned char* data, size_t size) {
  Screening result;
  Reader psd(data, size);
  if (size < 4 || std::memcmp(data, "8BPS", 4) != 0) {
    result.damaged = true;
    return result;
  }
  psd.skip(4);
  const uint64_t version = psd.bigEndian(2);
  psd.skip(6);
  const uint64_t channels = psd.bigEndian(2);
  const uint64_t height = psd.bigEndian(4);
  const uint64_t width = psd.bigEndian(4);
  const uint64_t depth = psd.bigEndian(2);
  psd.skip(2);  // colour mode: the reader refuses the ones it does not know by itself
  const bool big = version == 2;
  const uint64_t maxSide = big ? 300000 : 30000;
  if (!psd.ok() || (version != 1 && version != 2) || channels < 1 || channels > 56 || width < 1 || height < 1 ||
      width > maxSide || height > maxSide || (depth != 1 && depth != 8 && depth != 16 && depth != 32)) {
    result.damaged = true;
    return result;
  }
  result.sized = true;
  result.width = static_cast<unsigned>(width);
  result.height = static_cast<unsigned>(height);

  psd.skip(psd.bigEndian(4));  // colour mode data
  const uint64_t resourcesLength = psd.bigEndian(4);
  const unsigned char* resources = psd.here();
  if (!psd.skip(resourcesLength) || !_resourcesTile(resources, static_cast<size_t>(resourcesLength))) {
    result.damaged = true;
    return result;
  }
  psd.skip(psd.bigEndian(big ? 8 : 4));  // layer and mask information

  const uint64_t compression = psd.bigEndian(2);
  const uint64_t rowSize = depth == 1 ? (width + 7) / 8 : width * (depth / 8);
  const uint64_t rows = channels * height;
  if (!psd.ok()) {
    result.damaged = true;
  } else if (compression == 0) {
    result.damaged = rowSize * rows > psd.left();
  } else if (compression == 1) {
    const int countBytes = big ? 4 : 2;
    if (rows * countBytes > psd.left()) {
      result.damaged = true;
      return result;
    }
    Reader counts(psd.here(), static_cast<size_t>(rows * countBytes));
    psd.skip(rows * countBytes);
    for (uint64_t row = 0; row < rows && !result.damaged; ++row) {
      const uint64_t packedSize = counts.bigEndian(countBytes);
      const unsigned char* packed = psd.here();
      result.damaged = !psd.skip(packedSize) || !_packBitsRowIsExact(packed, static_cast<size_t>(packedSize), rowSize);
    }
  } else {
    // Deflate-compressed data: FreeImage's reader does not take it.
    result.damaged = true;
  }
  return result;
}

Screening screenGif(const unsigned char* data, size_t size) {
  Reader gif(data, size);
  gif.skip(10);  // "GIF87a" or "GIF89a", the logical screen's width and height
  const unsigned flags = gif.byte();
  gif.skip(2);
  if (flags & 0x80) gif.skip(3u << ((flags & 7) + 1));  // global colour table
  // Extensions (comments, graphic control, application blocks) come before
  // the first image descriptor; each is a chain of sized sub-blocks.
  unsigned introducer = gif.byte();
  while (gif.ok() && introducer == 0x21) {
    gif.skip(1);
    for (unsigned length = gif.byte(); gif.ok() && length != 0; length = gif.byte()) gif.skip(length);
    introducer = gif.byte();
  }
  if (!gif.ok() || introducer != 0x2C) return _damaged();
  gif.skip(4);  // left, top
  const unsigned width = gif.littleEndian16();
  const unsigned height = gif.littleEndian16();
  const unsigned imageFlags = gif.byte();
  if (imageFlags & 0x80) gif.skip(3u << ((imageFlags & 7) + 1));  // local colour table
  const unsigned minimumCodeSize = gif.byte();
  if (!gif.ok()) return _damaged();
  Screening result = _sized(width, height);
  result.damaged = _lzwPixels(gif, minimumCodeSize, static_cast<uint64_t>(width) * height) <
                   static_cast<uint64_t>(width) * height;
  return result;
}

Screening screenDds(const unsigned char* data, size_t size) {
  Screening result;
  if (size < 20) {
    result.damaged = true;
    return result;
  }
  result.sized = true;
  result.height = _littleEndian32(data + 12);
  result.width = _littleEndian32(data + 16);
  if (size < kDdsHeaderBytes) {
    result.damaged = true;
    return result;
  }
  const uint64_t surface = ddsSurfaceBytes(data, result.width, result.height);
  result.damaged = surface > size - kDdsHeaderBytes;
  return result;
}

uint64_t ddsSurfaceBytes(const unsigned char* header, unsigned width, unsigned height) {
  const uint64_t pixels = static_cast<uint64_t>(width) * height;
  const uint32_t formatFlags = _littleEndian32(header + 80);
  if (formatFlags & 0x4) {  // a four-character code names a compressed format
    const uint64_t blocks = ((static_cast<uint64_t>(width) + 3) / 4) * ((static_cast<uint64_t>(height) + 3) / 4);
    if (std::memcmp(header + 84, "DXT1", 4) == 0) return blocks * 8;
    if (std::memcmp(header + 84, "DXT3", 4) == 0 || std::memcmp(header + 84, "DXT5", 4) == 0) return blocks * 16;
    return UINT64_MAX;
  }
  // Other pixel sizes describe no surface FreeImage reads: it makes a blank
  // 8-bit picture of the announced size out of them.
  const uint32_t bitsPerPixel = _littleEndian32(header + 88);
  if (bitsPerPixel != 8 && bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32) return UINT64_MAX;
  return pixels * (bitsPerPixel / 8);
}

Screening screenTga(const unsigned char* data, size_t available, uint64_t size) {
  Screening result;
  if (available < kTgaHeaderBytes) {
    result.damaged = true;
    return result;
  }
  const unsigned idLength = data[0];
  const unsigned mapType = data[1];
  const unsigned imageType = data[2];
  const unsigned mapFirst = data[3] | data[4] << 8;
  const unsigned mapLength = data[5] | data[6] << 8;
  const unsigned mapEntryBits = data[7];
  // FreeImage fills the 256-entry palette of an 8-bit picture from the
  // colour map's first index on, whatever the map type or the image type
  // says: a map that does not fit makes it write past the palette.
  const bool mapped = imageType == 1 || imageType == 9;
  const bool entriesKnown = mapEntryBits == 15 || mapEntryBits == 16 || mapEntryBits == 24 || mapEntryBits == 32;
  const bool mapFits = mapLength == 0 || (entriesKnown && (data[16] > 8 || mapFirst + mapLength <= 256));
  if (mapType > 1 || !mapFits || (mapped && (mapType != 1 || data[16] != 8 || mapLength == 0))) return _damaged();
  result.sized = true;
  result.width = data[12] | data[13] << 8;
  result.height = data[14] | data[15] << 8;
  const uint64_t bytesPerPixel = (data[16] + 7u) / 8u;
  const uint64_t pixels = static_cast<uint64_t>(result.width) * result.height;
  const uint64_t start =
      kTgaHeaderBytes + idLength + (mapType == 1 ? static_cast<uint64_t>(mapLength) * ((mapEntryBits + 7) / 8) : 0);
  if (start > size) {  // the identification text or the colour map is cut
    result.damaged = true;
    return result;
  }
  if (bytesPerPixel == 0) return result;  // a depth FreeImage refuses itself
  const uint64_t dataBytes = size - start;
  switch (imageType) {
    case 1:
    case 2:
    case 3:  // uncompressed colour-mapped, true-colour, grey
      result.damaged = pixels * bytesPerPixel > dataBytes;
      break;
    case 9:
    case 10:
    case 11: {  // run-length encoded: one byte counts 1 to 128 pixels
      const uint64_t fewestPackets = (pixels + 127) / 128;
      if (fewestPackets * (1 + bytesPerPixel) > dataBytes) {
        result.damaged = true;
      } else if (size == available) {
        Reader packets(data + start, static_cast<size_t>(dataBytes));
        uint64_t covered = 0;
        while (covered < pixels && packets.ok()) {
          const unsigned header = packets.byte();
          const unsigned count = (header & 0x7F) + 1;
          packets.skip(header & 0x80 ? bytesPerPixel : count * bytesPerPixel);
          covered += count;
        }
        result.damaged = !packets.ok();
      }
      break;
    }
    default:
      break;  // no image data, or a type FreeImage refuses itself
  }
  return result;
}

Screening screenBmp(const unsigned char* head, size_t headSize, uint64_t size) {
  Screening result;
  if (headSize < 26) {
    result.damaged = true;
    return result;
  }
  const uint32_t pixelsAt = _littleEndian32(head + 10);
  const uint32_t infoSize = _littleEndian32(head + 14);
  uint64_t width = 0, height = 0;
  unsigned bitsPerPixel = 0, compression = 0;
  if (infoSize == 12) {  // the old OS/2 header: 16-bit sizes, never compressed
    width = head[18] | head[19] << 8;
    height = head[20] | head[21] << 8;
    bitsPerPixel = head[24] | head[25] << 8;
  } else {
    if (headSize < 34) {
      result.damaged = true;
      return result;
    }
    const int32_t signedWidth = static_cast<int32_t>(_littleEndian32(head + 18));
    const int32_t signedHeight = static_cast<int32_t>(_littleEndian32(head + 22));
    if (signedWidth < 0) return result;  // FreeImage refuses it itself
    width = static_cast<uint64_t>(signedWidth);
    height = signedHeight < 0 ? 0 - static_cast<uint64_t>(static_cast<int64_t>(signedHeight))
                              : static_cast<uint64_t>(signedHeight);
    bitsPerPixel = head[28] | head[29] << 8;
    compression = _littleEndian32(head + 30);
  }
  if (width > UINT32_MAX || height > UINT32_MAX) {
    result.damaged = true;
    return result;
  }
  result.sized = true;
  result.width = static_cast<unsigned>(width);
  result.height = static_cast<unsigned>(height);
  // Uncompressed rows (plain or with colour masks) are padded to 4 bytes.
  const bool uncompressed = compression == 0 || compression == 3 || compression == 6;
  if (!uncompressed || bitsPerPixel == 0 || width == 0 || height == 0) return result;
  const uint64_t rowBits = width * bitsPerPixel;
  const uint64_t paddedRow = (rowBits + 31) / 32 * 4;
  const uint64_t end = pixelsAt + paddedRow * (height - 1) + (rowBits + 7) / 8;
  result.damaged = end > size;
  return result;
}

Screening screenPnm(const unsigned char* data, size_t size) {
  // The text forms are parsed number by number; FreeImage checks them itself.
  if (size < 2 || data[0] != 'P' || data[1] < '4' || data[1] > '6') return Screening();
  const bool bilevel = data[1] == '4';
  uint64_t values[3] = {0, 0, 0};  // width, height, largest sample (none in P4)
  size_t at = 2;
  for (int i = 0; i < (bilevel ? 2 : 3); ++i) {
    while (at < size && (std::isspace(data[at]) || data[at] == '#'))
      if (data[at++] == '#')
        while (at < size && data[at] != '\n' && data[at] != '\r') ++at;
    if (at >= size || !std::isdigit(data[at])) return _damaged();
    while (at < size && std::isdigit(data[at]) && values[i] <= UINT32_MAX)
      values[i] = values[i] * 10 + (data[at++] - '0');
  }
  ++at;  // the one blank before the rows
  Screening result = _sized(values[0], values[1]);
  if (result.damaged) return result;
  const uint64_t sampleBytes = values[2] > 255 ? 2 : 1;
  const uint64_t row = bilevel ? (values[0] + 7) / 8 : values[0] * (data[1] == '6' ? 3 : 1) * sampleBytes;
  result.damaged = at > size || row * values[1] > size - at;
  return result;
}

Screening screenPcx(const unsigned char* data, size_t size) {
  const size_t kHeader = 128;
  if (size < kHeader) return _damaged();
  const unsigned left = _littleEndian16(data + 4), bottom = _littleEndian16(data + 6);
  const unsigned right = _littleEndian16(data + 8), top = _littleEndian16(data + 10);
  if (right < left || top < bottom) return Screening();  // FreeImage refuses it itself
  Screening result = _sized(right - left + 1, top - bottom + 1);
  const uint64_t decoded = static_cast<uint64_t>(data[65]) * _littleEndian16(data + 66) * result.height;
  result.damaged = (decoded + 62) / 63 * 2 > size - kHeader;
  return result;
}

Screening screenRas(const unsigned char* data, size_t size) {
  const size_t kHeader = 32;
  if (size < kHeader) return _damaged();
  const uint64_t width = _bigEndian(data + 4, 4), height = _bigEndian(data + 8, 4);
  const uint64_t depth = _bigEndian(data + 12, 4), type = _bigEndian(data + 20, 4);
  const uint64_t start = kHeader + _bigEndian(data + 28, 4);  // after the colour map
  Screening result = _sized(width, height);
  if (depth != 1 && depth != 8 && depth != 24 && depth != 32) return Screening();  // FreeImage refuses it itself
  const uint64_t bytes = (width * depth + 15) / 16 * 2 * height;                   // rows padded to 16 bits
  const uint64_t needed = type == 2 ? (bytes + 255) / 256 * 3 : bytes;
  result.damaged = start > size || needed > size - start;
  return result;
}

Screening screenSgi(const unsigned char* data, size_t size) {
  const size_t kHeader = 512;
  if (size < kHeader) return _damaged();
  const unsigned storage = data[2], bytesPerChannel = data[3];
  const uint64_t dimension = _bigEndian(data + 4, 2);
  const uint64_t width = _bigEndian(data + 6, 2);
  const uint64_t height = dimension < 2 ? 1 : _bigEndian(data + 8, 2);
  const uint64_t channels = dimension < 3 ? 1 : _bigEndian(data + 10, 2);
  Screening result = _sized(width, height);
  const uint64_t rows = height * channels;
  if (storage == 0) {
    result.damaged = width * rows * bytesPerChannel > size - kHeader;
  } else if (storage == 1) {
    // A table of row starts, then one of row lengths.
    if (rows * 8 > size - kHeader) return _damaged();
    for (uint64_t row = 0; row < rows && !result.damaged; ++row) {
      const uint64_t start = _bigEndian(data + kHeader + 4 * row, 4);
      const uint64_t length = _bigEndian(data + kHeader + 4 * (rows + row), 4);
      result.damaged = start > size || length > size - start;
    }
  }
  return result;
}

Screening screenIco(const unsigned char* data, size_t size) {
  const size_t kHeader = 6, kEntry = 16, kInfo = 40;
  if (size < kHeader + kEntry) return _damaged();
  const uint64_t count = _littleEndian16(data + 4);
  if (count == 0 || kHeader + kEntry * count > size) return _damaged();
  const unsigned char* entry = data + kHeader;
  const uint64_t offset = _littleEndian32(entry + 12);
  if (offset > size || size - offset < kInfo) return _damaged();
  const unsigned char* image = data + offset;
  if (std::memcmp(image, "\x89PNG", 4) == 0) return screenPng(image, size - offset);  // FreeImage decodes the PNG
  const int32_t width = static_cast<int32_t>(_littleEndian32(image + 4));
  const int32_t doubledHeight = static_cast<int32_t>(_littleEndian32(image + 8));
  const unsigned bits = _littleEndian16(image + 14);
  if (_littleEndian32(image) != kInfo || width <= 0 || doubledHeight <= 0 || doubledHeight % 2 != 0 ||
      _littleEndian32(image + 16) != 0 ||
      (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32))
    return _damaged();
  Screening result = _sized(static_cast<uint64_t>(width), static_cast<uint64_t>(doubledHeight / 2));
  const uint64_t coloursUsed = _littleEndian32(image + 32);
  const uint64_t palette = bits <= 8 ? (coloursUsed ? coloursUsed : 1u << bits) * 4 : 0;
  const uint64_t colourRow = (static_cast<uint64_t>(width) * bits + 31) / 32 * 4;
  const uint64_t maskRow = (static_cast<uint64_t>(width) + 31) / 32 * 4;
  result.damaged = kInfo + palette + (colourRow + maskRow) * result.height > size - offset;
  return result;
}

}  // namespace qnImageLoaderGuard
