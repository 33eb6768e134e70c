#include "qnImageLoaderFreeImage_headers.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qnImageLoaderFreeImage_limit.h"
#include "qnImageLoaderFreeImage_reader.h"

namespace qnImageLoaderGuard {
namespace {

// JNG pictures hold another picture; one inside another is the most any
// valid file has.
const int kMaxNesting = 2;

Screening _damaged() {
  Screening result;
  result.damaged = true;
  return result;
}

Screening _sized(uint64_t width, uint64_t height) {
  if (width > UINT32_MAX || height > UINT32_MAX) return _damaged();
  Screening result;
  result.sized = true;
  result.width = static_cast<unsigned>(width);
  result.height = static_cast<unsigned>(height);
  return result;
}

// Of two sizes that FreeImage both allocates, the one to hold against the
// limit: a side past the longest allowed first, else the most pixels.
Screening _larger(const Screening& a, const Screening& b) {
  if (!a.sized) return b;
  if (!b.sized) return a;
  const unsigned long long sideA = a.width > a.height ? a.width : a.height;
  const unsigned long long sideB = b.width > b.height ? b.width : b.height;
  if ((sideA > qnImageLoaderLimit::kMaxSide) != (sideB > qnImageLoaderLimit::kMaxSide))
    return sideA > sideB ? a : b;
  return static_cast<unsigned long long>(a.width) * a.height >= static_cast<unsigned long long>(b.width) * b.height
             ? a
             : b;
}

uint64_t _be(const unsigned char* p, int bytes) {
  uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value = value << 8 | p[i];
  return value;
}

uint64_t _le(const unsigned char* p, int bytes) {
  uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | p[i];
  return value;
}

bool _isJpegFrame(unsigned marker) {
  // SOF0-SOF15 without DHT (C4), JPG (C8) and DAC (CC).
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// A Huffman-coded DCT frame (SOF0, SOF1, SOF2) codes the DC coefficient of
// every 8 x 8 block with at least one bit, in the first scan of each
// component: a file smaller than that cannot hold the picture. Arithmetic
// coding has no such bound.
bool _jpegTooShort(unsigned marker, const unsigned char* frame, size_t length, size_t fileSize) {
  if (marker != 0xC0 && marker != 0xC1 && marker != 0xC2) return false;
  const uint64_t height = _be(frame + 3, 2), width = _be(frame + 5, 2);
  const unsigned components = frame[7];
  if (length < 8 + 3u * components) return false;  // libjpeg refuses it itself
  unsigned maxH = 1, maxV = 1;
  for (unsigned c = 0; c < components; ++c) {
    maxH = std::max(maxH, static_cast<unsigned>(frame[9 + 3 * c] >> 4));
    maxV = std::max(maxV, static_cast<unsigned>(frame[9 + 3 * c] & 15));
  }
  uint64_t blocks = 0;
  for (unsigned c = 0; c < components; ++c) {
    const uint64_t h = frame[9 + 3 * c] >> 4u, v = frame[9 + 3 * c] & 15u;
    blocks += ((width * h + maxH - 1) / maxH + 7) / 8 * (((height * v + maxV - 1) / maxV + 7) / 8);
  }
  return (blocks + 7) / 8 > fileSize;
}

// libjpeg reports "Premature end of JPEG file" and fills the rest with grey
// when the data ends before an end-of-image marker; an end-of-image marker
// ends the picture wherever it stands. So a picture is whole only when one
// follows its first scan. Entropy-coded data stuffs every 0xFF byte with a
// zero, and restart markers are 0xFFD0 to 0xFFD7: 0xFFD9 appears nowhere but
// as the marker.
bool _jpegEndsAfterAScan(const unsigned char* data, size_t size, size_t from) {
  bool scanned = false;
  for (size_t at = from; at + 1 < size; ++at) {
    const void* marker = std::memchr(data + at, 0xFF, size - 1 - at);
    if (!marker) return false;
    at = static_cast<size_t>(static_cast<const unsigned char*>(marker) - data);
    if (data[at + 1] == 0xDA) scanned = true;
    if (data[at + 1] == 0xD9 && scanned) return true;
  }
  return false;
}

// --- TIFF --------------------------------------------------------------------

// The fields of one directory that the checks use.
struct TiffDirectory {
  bool ok = false;
  uint64_t width = 0, height = 0;
  uint64_t rowsPerStrip = UINT32_MAX;
  uint64_t tileWidth = 0, tileHeight = 0;
  uint64_t samples = 1, planar = 1, compression = 1, bitsPerSample = 1;
  bool exif = false;
  uint64_t firstSubDirectory = 0;
  uint64_t jpegAt = 0, jpegBytes = 0;  // an Exif thumbnail
  uint64_t next = 0;
  // Strip or tile offsets and byte counts: type, count, where the values are.
  struct Array {
    bool present = false;
    unsigned type = 0;
    uint64_t count = 0, at = 0;
  } offsets, byteCounts;
};

class TiffFile {
 public:
  TiffFile(const unsigned char* data, size_t size) : m_data(data), m_size(size) {}

  bool open(uint64_t& first) {
    if (m_size < 8) return false;
    if (m_data[0] == 'I' && m_data[1] == 'I') m_little = true;
    else if (m_data[0] == 'M' && m_data[1] == 'M') m_little = false;
    else return false;
    const uint64_t version = number(2, 2);
    if (version == 43) {
      m_big = true;
      return m_size >= 16 && (first = number(8, 8), true);
    }
    if (version != 42) return false;
    first = number(4, 4);
    return true;
  }

  bool has(uint64_t at, uint64_t bytes) const { return at <= m_size && bytes <= m_size - at; }
  uint64_t number(uint64_t at, int bytes) const {
    if (!has(at, static_cast<uint64_t>(bytes))) return 0;
    return m_little ? _le(m_data + at, bytes) : _be(m_data + at, bytes);
  }
  static int typeSize(unsigned type) {
    switch (type) {
      case 1: case 2: case 6: case 7: return 1;
      case 3: case 8: return 2;
      case 4: case 9: case 11: case 13: return 4;
      case 16: case 17: case 18: return 8;
      default: return 0;
    }
  }
  // Element `index` of an integer array.
  uint64_t element(const TiffDirectory::Array& array, uint64_t index) const {
    return number(array.at + index * typeSize(array.type), typeSize(array.type));
  }

  TiffDirectory directory(uint64_t at) const {
    TiffDirectory d;
    const int countBytes = m_big ? 8 : 2, entryBytes = m_big ? 20 : 12, inlineBytes = m_big ? 8 : 4;
    if (at == 0 || !has(at, countBytes)) return d;
    const uint64_t entries = number(at, countBytes);
    if (!has(at + countBytes, entries * entryBytes + (m_big ? 8 : 4))) return d;
    for (uint64_t i = 0; i < entries; ++i) {
      const uint64_t entry = at + countBytes + i * entryBytes;
      const unsigned tag = static_cast<unsigned>(number(entry, 2));
      TiffDirectory::Array value;
      value.type = static_cast<unsigned>(number(entry + 2, 2));
      value.count = number(entry + 4, m_big ? 8 : 4);
      const int size = typeSize(value.type);
      if (size == 0 || value.count == 0) continue;
      const uint64_t valueField = entry + 4 + (m_big ? 8 : 4);
      if (value.count > m_size / size + 1) return d;  // more values than the file has bytes
      value.at = value.count * size <= static_cast<uint64_t>(inlineBytes) ? valueField
                                                                          : number(valueField, inlineBytes);
      value.present = has(value.at, value.count * size);
      if (!value.present) return d;
      const uint64_t first = element(value, 0);
      switch (tag) {
        case 256: d.width = first; break;
        case 257: d.height = first; break;
        case 258: d.bitsPerSample = first; break;
        case 259: d.compression = first; break;
        case 273: case 324: d.offsets = value; break;
        case 277: d.samples = first; break;
        case 278: d.rowsPerStrip = first; break;
        case 279: case 325: d.byteCounts = value; break;
        case 284: d.planar = first; break;
        case 322: d.tileWidth = first; break;
        case 323: d.tileHeight = first; break;
        case 330: d.firstSubDirectory = first; break;
        case 513: d.jpegAt = first; break;
        case 514: d.jpegBytes = first; break;
        case 34665: d.exif = true; break;
        default: break;
      }
    }
    d.next = number(at + countBytes + entries * entryBytes, m_big ? 8 : 4);
    d.ok = true;
    return d;
  }

  uint64_t size() const { return m_size; }

 private:
  const unsigned char* m_data;
  uint64_t m_size;
  bool m_little = true;
  bool m_big = false;
};

// Strips or tiles missing from the file, or uncompressed ones too short
// for their rows. libtiff would report them; FreeImage does not hear it.
bool _tiffDataMissing(const TiffFile& tiff, const TiffDirectory& d) {
  if (d.width == 0 || d.height == 0) return false;  // FreeImage refuses it itself
  const bool tiled = d.tileWidth > 0 && d.tileHeight > 0;
  const uint64_t bitsPerPixel = d.bitsPerSample * (d.planar == 2 ? 1 : d.samples);
  uint64_t pieces, rows, rowBytes;
  if (tiled) {
    pieces = ((d.width + d.tileWidth - 1) / d.tileWidth) * ((d.height + d.tileHeight - 1) / d.tileHeight);
    rows = d.tileHeight;
    rowBytes = (d.tileWidth * bitsPerPixel + 7) / 8;
  } else {
    rows = d.rowsPerStrip == 0 || d.rowsPerStrip > d.height ? d.height : d.rowsPerStrip;
    pieces = (d.height + rows - 1) / rows;
    rowBytes = (d.width * bitsPerPixel + 7) / 8;
  }
  if (d.planar == 2) pieces *= d.samples;
  if (!d.offsets.present || d.offsets.count < pieces) return true;
  const uint64_t piecesPerPlane = d.planar == 2 && d.samples ? pieces / d.samples : pieces;
  for (uint64_t i = 0; i < pieces; ++i) {
    const uint64_t offset = tiff.element(d.offsets, i);
    if (!d.byteCounts.present) {
      if (offset > tiff.size()) return true;
      continue;
    }
    if (d.byteCounts.count < pieces) return true;
    const uint64_t bytes = tiff.element(d.byteCounts, i);
    if (bytes == 0 || !tiff.has(offset, bytes)) return true;
    if (d.compression == 1) {
      // The last strip of a plane holds only the rows that are left.
      const uint64_t inPlane = i % piecesPerPlane;
      const uint64_t pieceRows = !tiled && inPlane == piecesPerPlane - 1 ? d.height - inPlane * rows : rows;
      if (bytes < pieceRows * rowBytes) return true;
    }
  }
  return false;
}

// --- IFF -----------------------------------------------------------------------

// Walks one row of ByteRun1 data the way FreeImage unpacks it: true when the
// row's packets lie in the data. `crossingIsDamage`: a run past the row's
// end is refused (FreeImage's PBM unpacking would write past the row).
bool _iffRow(Reader& body, uint64_t rowBytes, bool crossingIsDamage) {
  uint64_t x = 0;
  while (x < rowBytes) {
    const unsigned header = body.byte();
    if (!body.ok()) return false;
    uint64_t produced = 0;
    if (header < 128) {
      produced = header + 1u;
      const uint64_t read = produced < rowBytes - x ? produced : rowBytes - x;
      if (!body.skip(crossingIsDamage ? produced : read)) return false;
    } else if (header > 128) {
      produced = 257u - header;
      if (!body.skip(1)) return false;
    }
    if (crossingIsDamage && x + produced > rowBytes) return false;
    x += produced;
  }
  return true;
}

}  // namespace

bool needsWholeInput(FREE_IMAGE_FORMAT format) {
  return format == FIF_PSD || format == FIF_GIF || format == FIF_DDS || format == FIF_TARGA || format == FIF_JPEG ||
         format == FIF_TIFF;
}

bool sizedByHeaderRead(FREE_IMAGE_FORMAT format) {
  switch (format) {
    case FIF_PBM:
    case FIF_PGM:
    case FIF_PPM:
    case FIF_XPM:
    case FIF_HDR:
    case FIF_PFM:
    case FIF_RAW:
      return true;
    default:
      return false;
  }
}

bool tooShortForSize(FREE_IMAGE_FORMAT format, const unsigned char* data, uint64_t size, unsigned width,
                     unsigned height) {
  const uint64_t w = width, h = height;
  if (format == FIF_PFM) return size < w * h * (data[1] == 'F' ? 3 : 1) * 4;  // raw floats
  if (format == FIF_HDR) {
    // Run-length rows (4 bytes, then per channel runs of at most 127
    // pixels in 2 bytes) for widths 8 to 32767; else, or when the first row
    // does not start as one, 4 bytes a pixel.
    const uint64_t flat = 4 * w;
    uint64_t row = flat;
    if (w >= 8 && w <= 0x7FFF) row = std::min(flat, 4 + 4 * 2 * ((w + 126) / 127));
    return size < h * row;
  }
  return false;
}

namespace {

// The JPEG thumbnails FreeImage decodes along with a JPEG: a JFIF
// extension's (APP0 "JFXX", type 0x10) and an Exif block's (APP1, the
// JPEG of its second directory).
const unsigned char* _jpegThumbnail(unsigned marker, const unsigned char* segment, size_t length, size_t& size) {
  if (marker == 0xE0 && length >= 6 && std::memcmp(segment, "JFXX", 5) == 0 && segment[5] == 0x10) {
    size = length - 6;
    return segment + 6;
  }
  if (marker != 0xE1 || length < 6 || std::memcmp(segment, "Exif\0\0", 6) != 0) return nullptr;
  TiffFile exif(segment + 6, length - 6);
  uint64_t first = 0;
  if (!exif.open(first)) return nullptr;
  const TiffDirectory main = exif.directory(first);
  const TiffDirectory thumbnail = main.ok ? exif.directory(main.next) : TiffDirectory();
  if (!thumbnail.ok || thumbnail.jpegAt == 0 || thumbnail.jpegBytes == 0 ||
      !exif.has(thumbnail.jpegAt, thumbnail.jpegBytes))
    return nullptr;
  size = static_cast<size_t>(thumbnail.jpegBytes);
  return segment + 6 + thumbnail.jpegAt;
}

Screening _screenJpeg(const unsigned char* data, size_t size, int depth) {
  Screening thumbnails;
  size_t at = 2;  // after the start-of-image marker
  while (at + 1 < size) {
    // Bytes before a marker are skipped as libjpeg skips them.
    if (data[at] != 0xFF) {
      ++at;
      continue;
    }
    const unsigned marker = data[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    at += 2;
    if (marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
    if (marker == 0xD9 || marker == 0xDA) return _damaged();  // the end, or scan data, before any frame
    if (at + 2 > size) break;
    const uint64_t length = _be(data + at, 2);
    if (length < 2 || length > size - at) return _damaged();
    if (_isJpegFrame(marker)) {
      if (length < 8) break;
      Screening result = _sized(_be(data + at + 5, 2), _be(data + at + 3, 2));
      result.damaged = _jpegTooShort(marker, data + at, static_cast<size_t>(length), size) ||
                       !_jpegEndsAfterAScan(data, size, at);
      return result.damaged ? result : _larger(result, thumbnails);
    }
    size_t thumbnailSize = 0;
    const unsigned char* thumbnail =
        _jpegThumbnail(marker, data + at + 2, static_cast<size_t>(length - 2), thumbnailSize);
    if (thumbnail) {
      // A thumbnail FreeImage could not take whole would refuse the file.
      if (depth >= kMaxNesting || thumbnailSize < 2 || thumbnail[0] != 0xFF || thumbnail[1] != 0xD8) return _damaged();
      const Screening inner = _screenJpeg(thumbnail, thumbnailSize, depth + 1);
      if (inner.damaged) return inner;
      thumbnails = _larger(thumbnails, inner);
    }
    at += static_cast<size_t>(length);
  }
  return _damaged();
}

}  // namespace

Screening screenJpeg(const unsigned char* data, size_t size) { return _screenJpeg(data, size, 0); }

Screening screenPng(const unsigned char* data, size_t size) {
  if (size < 8 + 8 + 8 || std::memcmp(data + 12, "IHDR", 4) != 0) return _damaged();
  return _sized(_be(data + 16, 4), _be(data + 20, 4));
}

Screening screenTiff(const unsigned char* data, size_t size) {
  TiffFile tiff(data, size);
  uint64_t first = 0;
  if (!tiff.open(first)) return _damaged();
  const TiffDirectory main = tiff.directory(first);
  if (!main.ok) return _damaged();
  Screening result = _sized(main.width, main.height);
  // The thumbnail FreeImage decodes as well (FreeImage_SetThumbnail).
  uint64_t thumbnailAt = main.exif ? main.next : 0;
  if (thumbnailAt == 0) thumbnailAt = main.firstSubDirectory;
  if (thumbnailAt != 0) {
    const TiffDirectory thumbnail = tiff.directory(thumbnailAt);
    if (thumbnail.ok) result = _larger(result, _sized(thumbnail.width, thumbnail.height));
  }
  if (!result.damaged) result.damaged = _tiffDataMissing(tiff, main);
  return result;
}

Screening screenMng(const unsigned char* data, size_t size, int depth) {
  Reader chunks(data, size);
  chunks.skip(8);  // signature
  Screening header;
  std::vector<unsigned char> jpeg;
  while (chunks.ok() && chunks.left() >= 8) {
    const uint64_t length = chunks.bigEndian(4);
    char type[5] = {0};
    std::memcpy(type, chunks.here(), 4);
    chunks.skip(4);
    const unsigned char* body = chunks.here();
    if (!chunks.skip(length) || !chunks.skip(4)) break;  // data and CRC
    if (std::strcmp(type, "IHDR") == 0) {
      // A PNG: FreeImage decodes it and stops.
      return length >= 8 ? _sized(_be(body, 4), _be(body + 4, 4)) : _damaged();
    }
    if (std::strcmp(type, "JHDR") == 0) {
      if (length < 8) return _damaged();
      header = _sized(_be(body, 4), _be(body + 4, 4));  // the size of the alpha plane's PNG
    } else if (std::strcmp(type, "JDAT") == 0) {
      jpeg.insert(jpeg.end(), body, body + length);
    } else if (std::strcmp(type, "IEND") == 0 && header.sized) {
      if (jpeg.empty()) return header;  // nothing for FreeImage to decode
      if (depth >= kMaxNesting) return _damaged();
      FIMEMORY* stream = FreeImage_OpenMemory(jpeg.data(), static_cast<DWORD>(jpeg.size()));
      const FREE_IMAGE_FORMAT inner = stream ? FreeImage_GetFileTypeFromMemory(stream, 0) : FIF_UNKNOWN;
      if (stream) FreeImage_CloseMemory(stream);
      if (inner == FIF_UNKNOWN) return header;  // FreeImage decodes nothing
      Screening picture = inner == FIF_JNG || inner == FIF_MNG
                              ? screenMng(jpeg.data(), jpeg.size(), depth + 1)
                              : screen(inner, jpeg.data(), jpeg.size(), jpeg.size());
      if (picture.damaged || !picture.sized) return _damaged();
      return _larger(header, picture);
    }
  }
  return _damaged();
}

Screening screenIff(const unsigned char* data, size_t size) {
  Reader iff(data, size);
  if (size < 12 || std::memcmp(data, "FORM", 4) != 0) return _damaged();
  const bool packedBitmap = std::memcmp(data + 8, "PBM ", 4) == 0;
  iff.skip(12);
  Screening result;
  uint64_t width = 0, height = 0, planes = 0, compression = 0;
  while (iff.ok() && iff.left() >= 8) {
    char type[5] = {0};
    std::memcpy(type, iff.here(), 4);
    iff.skip(4);
    const uint64_t length = iff.bigEndian(4);
    const unsigned char* body = iff.here();
    if (std::strcmp(type, "BMHD") == 0) {
      if (length < 20 || iff.left() < 20) return _damaged();
      width = _be(body, 2);
      height = _be(body + 2, 2);
      planes = body[8] + (body[9] & 1u);
      compression = body[10];
      // Every bitmap header makes FreeImage allocate a picture.
      result = _larger(result, _sized(width, height));
    } else if (std::strcmp(type, "BODY") == 0) {
      if (!result.sized || (planes > 8 && planes != 24)) return result;  // FreeImage refuses it itself
      // FreeImage reads the body to the end of the file, not of the chunk.
      Reader rows(body, iff.left());
      const uint64_t depth = planes > 8 ? 24 : 8;
      const uint64_t pbmLine = ((width * depth + 7) / 8 + 1) & ~uint64_t(1);
      const uint64_t planeBytes = ((width + 15) & ~uint64_t(15)) / 8;
      for (uint64_t row = 0; row < height && !result.damaged; ++row) {
        if (packedBitmap)
          result.damaged = compression == 1 ? !_iffRow(rows, pbmLine, true) : !rows.skip(pbmLine);
        else
          result.damaged = compression ? !_iffRow(rows, planeBytes * planes, false) : !rows.skip(planeBytes * planes);
      }
      return result;
    }
    iff.skip(length + (length & 1));
  }
  return _damaged();  // no body: FreeImage would read past the end
}

Screening screenJ2k(const unsigned char* data, size_t size) {
  if (size < 42 || _be(data, 2) != 0xFF4F || _be(data + 2, 2) != 0xFF51) return _damaged();
  const uint64_t right = _be(data + 8, 4), bottom = _be(data + 12, 4);
  const uint64_t left = _be(data + 16, 4), top = _be(data + 20, 4);
  const uint64_t components = _be(data + 40, 2);
  if (right <= left || bottom <= top || components == 0 || components > 4) return _damaged();
  return _sized(right - left, bottom - top);
}

Screening screenJp2(const unsigned char* data, size_t size) {
  Reader boxes(data, size);
  Screening header;
  while (boxes.ok() && boxes.left() >= 8) {
    const size_t start = boxes.position();
    uint64_t length = boxes.bigEndian(4);
    char type[5] = {0};
    std::memcpy(type, boxes.here(), 4);
    boxes.skip(4);
    size_t headerBytes = 8;
    if (length == 1) {
      length = boxes.bigEndian(8);
      headerBytes = 16;
    } else if (length == 0) {
      length = size - start;
    }
    if (!boxes.ok() || length < headerBytes || length - headerBytes > boxes.left()) return _damaged();
    const unsigned char* body = boxes.here();
    const size_t bodySize = static_cast<size_t>(length - headerBytes);
    if (std::strcmp(type, "jp2h") == 0) {
      // The image header box comes first in the header box.
      if (bodySize >= 8 + 14 && std::memcmp(body + 4, "ihdr", 4) == 0)
        header = _sized(_be(body + 12, 4), _be(body + 8, 4));
    } else if (std::strcmp(type, "jp2c") == 0) {
      const Screening stream = screenJ2k(body, bodySize);
      return stream.damaged ? stream : _larger(header, stream);
    }
    boxes.skip(bodySize);
  }
  return _damaged();
}

Screening screenWebp(const unsigned char* data, size_t size) {
  if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WEBP", 4) != 0) return _damaged();
  Screening canvas;
  size_t at = 12;
  while (at + 8 <= size) {
    const char* type = reinterpret_cast<const char*>(data + at);
    const uint64_t length = _le(data + at + 4, 4);
    const unsigned char* body = data + at + 8;
    if (length > size - at - 8) return _damaged();
    if (std::memcmp(type, "VP8X", 4) == 0 && length >= 10) {
      canvas = _sized(_le(body + 4, 3) + 1, _le(body + 7, 3) + 1);
    } else if (std::memcmp(type, "ANMF", 4) == 0 && length >= 16) {
      // The first frame: FreeImage decodes it alone.
      at = static_cast<size_t>(body - data) + 16;
      continue;
    } else if (std::memcmp(type, "VP8 ", 4) == 0) {
      if (length < 10 || body[3] != 0x9D || body[4] != 0x01 || body[5] != 0x2A) return _damaged();
      return _larger(canvas, _sized(_le(body + 6, 2) & 0x3FFF, _le(body + 8, 2) & 0x3FFF));
    } else if (std::memcmp(type, "VP8L", 4) == 0) {
      if (length < 5 || body[0] != 0x2F) return _damaged();
      const uint64_t bits = _le(body + 1, 4);
      return _larger(canvas, _sized((bits & 0x3FFF) + 1, (bits >> 14 & 0x3FFF) + 1));
    }
    at += 8 + static_cast<size_t>(length + (length & 1));
  }
  return _damaged();
}

Screening screenExr(const unsigned char* data, size_t size) {
  Reader exr(data, size);
  if (size < 8 || _le(data, 4) != 20000630) return _damaged();
  exr.skip(8);
  Screening result = _damaged();
  uint64_t compression = 0, tileWidth = 0, tileHeight = 0;
  const bool tiled = (data[5] & 0x02) != 0, deep = (data[5] & 0x08) != 0;
  auto text = [&exr]() {
    const char* start = reinterpret_cast<const char*>(exr.here());
    while (exr.ok() && exr.byte() != 0) {
    }
    return start;
  };
  while (exr.ok()) {
    const char* name = text();
    if (!exr.ok() || *name == '\0') break;  // the end of the first header
    const char* type = text();
    const uint64_t length = exr.littleEndian16() | static_cast<uint64_t>(exr.littleEndian16()) << 16;
    const unsigned char* value = exr.here();
    if (!exr.skip(length)) return _damaged();
    if (std::strcmp(name, "compression") == 0 && length == 1) {
      compression = value[0];
    } else if (std::strcmp(name, "tiles") == 0 && length >= 8) {
      tileWidth = _le(value, 4);
      tileHeight = _le(value + 4, 4);
    } else if (std::strcmp(name, "dataWindow") == 0 && std::strcmp(type, "box2i") == 0 && length == 16) {
      const int64_t xMin = static_cast<int32_t>(_le(value, 4)), yMin = static_cast<int32_t>(_le(value + 4, 4));
      const int64_t xMax = static_cast<int32_t>(_le(value + 8, 4)), yMax = static_cast<int32_t>(_le(value + 12, 4));
      if (xMax < xMin || yMax < yMin) return _damaged();
      result = _sized(static_cast<uint64_t>(xMax - xMin + 1), static_cast<uint64_t>(yMax - yMin + 1));
    } else if (std::strcmp(name, "channels") == 0) {
      for (uint64_t i = 0; i < length; ++i)
        if (value[i] == '%') return _damaged();
    }
  }
  // Every chunk (lines, by compression, or tiles) has its 8-byte place in the
  // offset table after the header.
  if (result.sized && !deep) {
    static const uint64_t kLinesPerChunk[] = {1, 1, 1, 16, 32, 16, 32, 32, 32, 256};
    uint64_t chunks = 0;
    if (tiled && tileWidth && tileHeight)
      chunks = ((result.width + tileWidth - 1) / tileWidth) * ((result.height + tileHeight - 1) / tileHeight);
    else if (!tiled && compression < sizeof(kLinesPerChunk) / sizeof(kLinesPerChunk[0]))
      chunks = (result.height + kLinesPerChunk[compression] - 1) / kLinesPerChunk[compression];
    result.damaged = chunks > (size - exr.position()) / 8;
  }
  return result;
}

Screening screenJxr(const unsigned char* data, size_t size) {
  if (size < 8 || data[0] != 'I' || data[1] != 'I' || data[2] != 0xBC) return _damaged();
  const uint64_t directory = _le(data + 4, 4);
  if (directory > size || size - directory < 2) return _damaged();
  const uint64_t entries = _le(data + directory, 2);
  if ((size - directory - 2) / 12 < entries) return _damaged();
  uint64_t width = 0, height = 0, stream = 0;
  for (uint64_t i = 0; i < entries; ++i) {
    const unsigned char* entry = data + directory + 2 + 12 * i;
    const uint64_t tag = _le(entry, 2), type = _le(entry + 2, 2);
    const uint64_t value = type == 3 ? _le(entry + 8, 2) : _le(entry + 8, 4);
    if (tag == 0xBC80) width = value;
    if (tag == 0xBC81) height = value;
    if (tag == 0xBCC0) stream = value;
  }
  // The code stream's own header: "WMPHOTO", flags, then the size less one
  // in 16 bits (short header) or 32.
  if (stream > size || size - stream < 20 || std::memcmp(data + stream, "WMPHOTO", 7) != 0) return _damaged();
  const unsigned char* header = data + stream;
  const bool shortHeader = (header[10] & 0x80) != 0;
  const uint64_t streamWidth = shortHeader ? _be(header + 12, 2) + 1 : _be(header + 12, 4) + 1;
  const uint64_t streamHeight = shortHeader ? _be(header + 14, 2) + 1 : _be(header + 16, 4) + 1;
  return _larger(_sized(width, height), _sized(streamWidth, streamHeight));
}

Screening screenCut(const unsigned char* data, size_t size) {
  if (size < 6) return _damaged();
  return _sized(_le(data, 2), _le(data + 2, 2));
}

Screening screenXbm(const unsigned char* data, size_t size) {
  // FreeImage takes "#define <name>_width <n>" and "..._height <n>" lines
  // up to the array's declaration.
  long long width = -1, height = -1;
  size_t at = 0;
  while (at < size) {
    size_t end = at;
    while (end < size && data[end] != '\n') ++end;
    const std::string line(reinterpret_cast<const char*>(data + at), end - at);
    at = end + 1;
    if (line.compare(0, 6, "static") == 0) break;
    if (line.compare(0, 7, "#define") != 0) continue;
    size_t p = 7;
    while (p < line.size() && std::isspace(static_cast<unsigned char>(line[p]))) ++p;
    const size_t nameStart = p;
    while (p < line.size() && !std::isspace(static_cast<unsigned char>(line[p]))) ++p;
    const std::string name = line.substr(nameStart, p - nameStart);
    const char* number = line.c_str() + p;
    char* numberEnd = nullptr;
    const long long value = std::strtoll(number, &numberEnd, 10);
    if (name.empty() || numberEnd == number) continue;
    const size_t underscore = name.rfind('_');
    const std::string suffix = underscore == std::string::npos ? name : name.substr(underscore + 1);
    if (suffix == "width") width = value;
    if (suffix == "height") height = value;
  }
  if (width < 0 || height < 0) return _damaged();
  return _sized(static_cast<uint64_t>(width), static_cast<uint64_t>(height));
}

Screening screen(FREE_IMAGE_FORMAT format, const unsigned char* data, size_t available, uint64_t size) {
  if (!headerIsWhole(format, data, available, size)) return _damaged();
  switch (format) {
    case FIF_BMP:
      return screenBmp(data, available, size);
    case FIF_ICO:
      return screenIco(data, available);
    case FIF_JPEG:
      return screenJpeg(data, available);
    case FIF_JNG:
    case FIF_MNG:
      return screenMng(data, available, 0);
    case FIF_KOALA:
      return _sized(320, 200);  // the Commodore 64's fixed screen
    case FIF_LBM:
      return screenIff(data, available);
    case FIF_PBM:  // FreeImage's detection names every PNM file PBM
    case FIF_PBMRAW:
    case FIF_PGM:
    case FIF_PGMRAW:
    case FIF_PPM:
    case FIF_PPMRAW:
      return screenPnm(data, available);  // unsized for the text forms
    case FIF_PCX:
      return screenPcx(data, available);
    case FIF_PNG:
      return screenPng(data, available);
    case FIF_RAS:
      return screenRas(data, available);
    case FIF_TARGA:
      return screenTga(data, available, size);
    case FIF_TIFF:
      return screenTiff(data, available);
    case FIF_PSD:
      return screenPsd(data, available);
    case FIF_CUT:
      return screenCut(data, available);
    case FIF_XBM:
      return screenXbm(data, available);
    case FIF_DDS:
      return screenDds(data, available);
    case FIF_GIF:
      return screenGif(data, available);
    case FIF_SGI:
      return screenSgi(data, available);
    case FIF_EXR:
      return screenExr(data, available);
    case FIF_J2K:
      return screenJ2k(data, available);
    case FIF_JP2:
      return screenJp2(data, available);
    case FIF_WEBP:
      return screenWebp(data, available);
    case FIF_JXR:
      return screenJxr(data, available);
    default:
      if (sizedByHeaderRead(format)) return Screening();
      // PICT (its size sits in drawing opcodes FreeImage reads one by
      // one, and it may hold a JPEG) and formats FreeImage cannot detect.
      Screening unmeasurable;
      unmeasurable.unmeasurable = true;
      return unmeasurable;
  }
}

}  // namespace qnImageLoaderGuard
