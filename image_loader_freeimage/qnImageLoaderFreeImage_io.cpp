// Decoding files and memory buffers into 8-bit RGB image records, and writing
// such records to files, through FreeImage. Every FreeImage bitmap and memory
// stream made here is released before the call returns; the only thing that
// outlives a call is the record's pixel block, which belongs to the engine.
#include "qnFreeImage.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qnError.h"
#include "qnImageLoaderFreeImage.h"
#include "qnImageLoaderFreeImage_dxt.h"
#include "qnImageLoaderFreeImage_headers.h"
#include "qnImageLoaderFreeImage_limit.h"
#include "qnImageLoaderFreeImage_messages.h"
#include "qnImageLoaderFreeImage_pixels.h"
#include "qnRecords.h"
#include "qnTraceMgr.h"
#include "qnUtils.h"

namespace {

// Only these exact spellings are taken: "Jpg", "jpeg" or "tiff" are not.
struct ExtensionEntry {
  const char* lower;
  const char* upper;
  FREE_IMAGE_FORMAT format;
};

const ExtensionEntry kExtensions[] = {
    {"tif", "TIF", FIF_TIFF}, {"jpg", "JPG", FIF_JPEG}, {"bmp", "BMP", FIF_BMP}, {"tga", "TGA", FIF_TARGA},
    {"png", "PNG", FIF_PNG},  {"gif", "GIF", FIF_GIF},  {"dds", "DDS", FIF_DDS}, {"psd", "PSD", FIF_PSD},
};

// Threshold that turns a picture into the black-and-white page of a fax TIFF.
const BYTE kFaxThreshold = 180;

// Output names are built in a buffer of this size: the given name is cut to
// leave room for an appended ".jpg" and the terminating NUL.
const size_t kOutputNameSize = 1024;
const int kOutputNameKept = 1019;

FREE_IMAGE_FORMAT _formatFromName(const char* name) {
  const char* extension = qnUtils::GetFilenameExtension(name);
  if (!extension) return FIF_UNKNOWN;
  for (const ExtensionEntry& entry : kExtensions)
    if (std::strcmp(extension, entry.lower) == 0 || std::strcmp(extension, entry.upper) == 0) return entry.format;
  return FIF_UNKNOWN;
}

int _tiffFlags(int option) {
  switch (option) {
    case 6:
      return TIFF_LZW;
    case 7:
      return TIFF_CCITTFAX4;
    default:
      return TIFF_DEFAULT;
  }
}

int _jpegFlags(int option) {
  switch (option) {
    case 1:
      return JPEG_QUALITYSUPERB;
    case 2:
      return JPEG_QUALITYGOOD;
    case 3:
      return JPEG_QUALITYNORMAL;
    case 4:
      return JPEG_QUALITYAVERAGE;
    case 5:
      return JPEG_QUALITYBAD;
    default:
      return JPEG_DEFAULT;
  }
}

unsigned long long _bytesRequired(const qnImageMemoryDescriptor* image) {
  return static_cast<unsigned long long>(image->m_height) *
         static_cast<unsigned long long>(qnUtils::GetTextureBlockSize(image->m_pixelFormat)) *
         static_cast<unsigned long long>(image->m_width);
}

// Owns one FreeImage bitmap for the length of a call.
class BitmapHolder {
 public:
  explicit BitmapHolder(FIBITMAP* bitmap = nullptr) : m_pBitmap(bitmap) {}
  ~BitmapHolder() { reset(nullptr); }
  BitmapHolder(const BitmapHolder&) = delete;
  BitmapHolder& operator=(const BitmapHolder&) = delete;

  FIBITMAP* get() const { return m_pBitmap; }
  void reset(FIBITMAP* bitmap) {
    if (m_pBitmap) FreeImage_Unload(m_pBitmap);
    m_pBitmap = bitmap;
  }

 private:
  FIBITMAP* m_pBitmap;
};

class MemoryStreamHolder {
 public:
  MemoryStreamHolder(const unsigned char* buffer, int size)
      // FreeImage only reads from a stream opened over caller memory, but its
      // signature wants a writable pointer.
      : m_pStream(FreeImage_OpenMemory(const_cast<BYTE*>(buffer), static_cast<DWORD>(size))) {}
  ~MemoryStreamHolder() {
    if (m_pStream) FreeImage_CloseMemory(m_pStream);
  }
  MemoryStreamHolder(const MemoryStreamHolder&) = delete;
  MemoryStreamHolder& operator=(const MemoryStreamHolder&) = delete;

  FIMEMORY* get() const { return m_pStream; }

 private:
  FIMEMORY* m_pStream;
};

// What the pixel copy reads from: the decoded bitmap itself when it is 24-bit
// or palette-indexed 8-bit, otherwise FreeImage's 24-bit conversion of it
// (which drops alpha, expands 1- and 4-bit palettes and unpacks 16-bit 555
// and 565 pixels, and, for the memory loader, narrows 16-bit channels). Null
// when FreeImage cannot convert the bitmap.
FIBITMAP* _rgbSource(FIBITMAP* bitmap, BitmapHolder& converted) {
  if (FreeImage_GetImageType(bitmap) == FIT_BITMAP) {
    const unsigned bpp = FreeImage_GetBPP(bitmap);
    if (bpp == 24) return bitmap;
    if (bpp == 8 && FreeImage_GetPalette(bitmap)) return bitmap;
  }
  converted.reset(FreeImage_ConvertTo24Bits(bitmap));
  FIBITMAP* result = converted.get();
  if (!result || FreeImage_GetImageType(result) != FIT_BITMAP || FreeImage_GetBPP(result) != 24) return nullptr;
  return result;
}

// Writes the source's pixels into the record's block as packed RGB rows,
// bottom row first as FreeImage keeps them.
void _copyPixels(FIBITMAP* source, qnImageMemoryDescriptor* image) {
  const unsigned width = static_cast<unsigned>(image->m_width);
  const unsigned height = static_cast<unsigned>(image->m_height);
  const size_t rowBytes = static_cast<size_t>(width) * 3;
  if (FreeImage_GetBPP(source) == 8) {
    const RGBQUAD* palette = FreeImage_GetPalette(source);
    const unsigned colours = FreeImage_GetColorsUsed(source);
    for (unsigned row = 0; row < height; ++row)
      qnImageLoaderPixels::expandPaletteRow(FreeImage_GetScanLine(source, static_cast<int>(row)), palette, colours,
                                            image->m_pData + row * rowBytes, width);
    return;
  }
  for (unsigned row = 0; row < height; ++row)
    qnImageLoaderPixels::freeImageRowToRgb(FreeImage_GetScanLine(source, static_cast<int>(row)),
                                           image->m_pData + row * rowBytes, width);
}

// The file's size and its first bytes (all of them when the format's checks
// need them); false when it cannot be read, which FreeImage then reports as
// it would any unreadable file.
bool _readForScreening(const char* fileName, FREE_IMAGE_FORMAT format, std::vector<unsigned char>& bytes,
                       uint64_t& size) {
  FILE* file = std::fopen(fileName, "rb");
  if (!file) return false;
  bool ok = std::fseek(file, 0, SEEK_END) == 0;
  const long end = ok ? std::ftell(file) : -1;
  ok = end >= 0 && std::fseek(file, 0, SEEK_SET) == 0;
  if (ok) {
    size = static_cast<uint64_t>(end);
    bytes.resize(qnImageLoaderGuard::needsWholeInput(format)
                     ? static_cast<size_t>(end)
                     : std::min<size_t>(qnImageLoaderGuard::kFileHeadBytes, static_cast<size_t>(end)));
    ok = std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
  }
  std::fclose(file);
  return ok;
}

// Takes the size from a bitmap FreeImage loaded without pixels.
void _sizeFromHeader(FIBITMAP* header, qnImageLoaderGuard::Screening& screening) {
  if (!header) return;
  screening.sized = true;
  screening.width = FreeImage_GetWidth(header);
  screening.height = FreeImage_GetHeight(header);
}

// The file loader's answer to a picture above the size limit (code 6).
QN_RETURN_CODE _refuseTooLarge(const char* fileName, unsigned width, unsigned height, unsigned long long limit) {
  qnTraceMgr::getInstance()->logTrace(QN_TRACE_LEVEL_WARNING,
                                      "qnImageLoaderFreeImage::load(): Unable to load the file [%s] - %u x %u pixels "
                                      "is larger than the limit of %llu pixels.",
                                      fileName, width, height, limit);
  qnError* error = qnError::getInstance();
  error->setCode(6);
  error->setDescription(
      "qnImageLoaderFreeImage: Unable to load the file [%s] - %u x %u pixels is larger than the limit of %llu pixels.",
      fileName, width, height, limit);
  return QN_RETURN_CODE_ERROR;
}

void _traceMemoryTooLarge(unsigned width, unsigned height, unsigned long long limit) {
  qnTraceMgr::getInstance()->logTrace(QN_TRACE_LEVEL_WARNING,
                                      "qnImageLoaderFreeImage::load(): Unable to load image from memory lump - %u x %u "
                                      "pixels is larger than the limit of %llu pixels.",
                                      width, height, limit);
}

// A decode during which a codec reported damage (see
// qnImageLoaderFreeImage_messages.cpp) has failed: its picture is not whole.
FIBITMAP* _decodeWatched(FIBITMAP* (*decode)(FREE_IMAGE_FORMAT, const void*), FREE_IMAGE_FORMAT format,
                         const void* source, std::string& damage) {
  qnImageLoaderMessages::DecodeWatch watch;
  FIBITMAP* bitmap = decode(format, source);
  if (watch.damaged()) {
    if (bitmap) FreeImage_Unload(bitmap);
    damage = watch.message();
    return nullptr;
  }
  return bitmap;
}

FIBITMAP* _loadFile(FREE_IMAGE_FORMAT format, const void* fileName) {
  return FreeImage_Load(format, static_cast<const char*>(fileName), 0);
}

FIBITMAP* _loadMemory(FREE_IMAGE_FORMAT format, const void* stream) {
  return FreeImage_LoadFromMemory(format, static_cast<FIMEMORY*>(const_cast<void*>(stream)), 0);
}

}  // namespace

QN_RETURN_CODE qnImageLoaderFreeImage::load(qnImageMemoryDescriptor* image, const unsigned char* buffer, int size) {
  if (!image || !buffer || size < 1) return QN_RETURN_CODE_BAD_PARAMETER;
  qnTraceMgr* trace = qnTraceMgr::getInstance();

  if (static_cast<size_t>(size) < qnImageLoaderGuard::kMinimumBytes) {
    trace->logTrace(QN_TRACE_LEVEL_WARNING,
                    "qnImageLoaderFreeImage::load(): Unable to load image from memory lump - Unknown format.");
    return QN_RETURN_CODE_ERROR;
  }
  MemoryStreamHolder stream(buffer, size);
  if (!stream.get()) {
    trace->logTrace(QN_TRACE_LEVEL_ERROR,
                    "qnImageLoaderFreeImage::load(): Unable to open a memory stream over the memory lump.");
    return QN_RETURN_CODE_ERROR;
  }
  // The format comes from the data alone; an empty, cut or foreign buffer is
  // stopped here or by the decoder, before anything asks for its size.
  const FREE_IMAGE_FORMAT format = FreeImage_GetFileTypeFromMemory(stream.get(), 0);
  if (format == FIF_UNKNOWN) {
    trace->logTrace(QN_TRACE_LEVEL_WARNING,
                    "qnImageLoaderFreeImage::load(): Unable to load image from memory lump - Unknown format.");
    return QN_RETURN_CODE_ERROR;
  }
  // The picture's size is read before anything is decoded, so that a
  // header asking for gigabytes is refused before FreeImage allocates them.
  const unsigned long long limit = qnImageLoaderLimit::maxPixels();
  qnImageLoaderGuard::Screening screening =
      qnImageLoaderGuard::screen(format, buffer, static_cast<size_t>(size), static_cast<uint64_t>(size));
  if (screening.unmeasurable) {
    trace->logTrace(QN_TRACE_LEVEL_WARNING,
                    "qnImageLoaderFreeImage::load(): Unable to load image from memory lump - the size of a %s picture "
                    "cannot be read before it is decoded.",
                    FreeImage_GetFormatFromFIF(format));
    return QN_RETURN_CODE_ERROR;
  }
  if (!screening.damaged && !screening.sized && qnImageLoaderGuard::sizedByHeaderRead(format)) {
    BitmapHolder header(FreeImage_LoadFromMemory(format, stream.get(), FIF_LOAD_NOPIXELS));
    _sizeFromHeader(header.get(), screening);
    FreeImage_SeekMemory(stream.get(), 0, SEEK_SET);
    screening.damaged = screening.sized && qnImageLoaderGuard::tooShortForSize(format, buffer, static_cast<uint64_t>(size),
                                                                               screening.width, screening.height);
  }
  if (screening.sized && qnImageLoaderLimit::exceeds(screening.width, screening.height, limit)) {
    _traceMemoryTooLarge(screening.width, screening.height, limit);
    return QN_RETURN_CODE_ERROR;
  }
  std::string damage;
  BitmapHolder bitmap(screening.damaged || !screening.sized ? nullptr
                      : format == FIF_DDS && qnImageLoaderDxt::isDxt(buffer, static_cast<size_t>(size))
                          ? qnImageLoaderDxt::decode(buffer, static_cast<size_t>(size))
                          : _decodeWatched(_loadMemory, format, stream.get(), damage));
  if (!damage.empty()) {
    trace->logTrace(QN_TRACE_LEVEL_WARNING,
                    "qnImageLoaderFreeImage::load(): Unable to load image from memory lump - the image data is "
                    "damaged: %s",
                    damage.c_str());
    return QN_RETURN_CODE_ERROR;
  }
  if (!bitmap.get()) {
    trace->logTrace(QN_TRACE_LEVEL_WARNING,
                    "qnImageLoaderFreeImage::load(): Unable to load image from memory lump - the image could not be "
                    "decoded.");
    return QN_RETURN_CODE_ERROR;
  }
  // What FreeImage made is held against the limit too, should a reader
  // allocate other than its header said.
  if (qnImageLoaderLimit::exceeds(FreeImage_GetWidth(bitmap.get()), FreeImage_GetHeight(bitmap.get()), limit)) {
    _traceMemoryTooLarge(FreeImage_GetWidth(bitmap.get()), FreeImage_GetHeight(bitmap.get()), limit);
    return QN_RETURN_CODE_ERROR;
  }
  // No image-type test here: whatever FreeImage can turn into 24-bit RGB
  // (16-bit channels included) loads, anything else (float pixels) fails
  // before a pixel block is asked for.
  BitmapHolder converted;
  FIBITMAP* source = _rgbSource(bitmap.get(), converted);
  if (!source) {
    trace->logTrace(QN_TRACE_LEVEL_WARNING,
                    "qnImageLoaderFreeImage::load(): Unable to convert image from memory lump to 24-bit RGB.");
    return QN_RETURN_CODE_ERROR;
  }

  image->m_width = static_cast<int>(FreeImage_GetWidth(bitmap.get()));
  image->m_height = static_cast<int>(FreeImage_GetHeight(bitmap.get()));
  image->m_pixelFormat = QN_PIXEL_FORMAT_BYTE_RGB;
  image->allocData();
  if (!image->m_pData) {
    trace->logTrace(QN_TRACE_LEVEL_ERROR,
                    "qnImageLoaderFreeImage::load(): Memory allocation error - Memory required:[%llu bytes] to load "
                    "image from memory lump.",
                    _bytesRequired(image));
    return QN_RETURN_CODE_ERROR;
  }

  _copyPixels(source, image);
  trace->logTrace(QN_TRACE_LEVEL_DEBUG, "qnImageLoaderFreeImage::load(): loading image from memory buffer ok.");
  return QN_RETURN_CODE_OK;
}

QN_RETURN_CODE qnImageLoaderFreeImage::load(qnImageMemoryDescriptor* image, const char* fileName) {
  if (!image || !fileName || !*fileName) return QN_RETURN_CODE_BAD_PARAMETER;
  qnTraceMgr* trace = qnTraceMgr::getInstance();
  qnError* error = qnError::getInstance();

  const FREE_IMAGE_FORMAT format = _formatFromName(fileName);
  if (format == FIF_UNKNOWN) {
    trace->logTrace(QN_TRACE_LEVEL_WARNING,
                    "qnImageLoaderFreeImage::load(): Unable to load the file [%s] - Unknown format.", fileName);
    error->setCode(2);
    error->setDescription("qnImageLoaderFreeImage: Unable to load the file [%s] - Unknown format.", fileName);
    return QN_RETURN_CODE_ERROR;
  }

  // As in the memory loader, the size comes first; a file that its format's
  // own rules show damaged is treated as one FreeImage cannot load.
  const unsigned long long limit = qnImageLoaderLimit::maxPixels();
  qnImageLoaderGuard::Screening screening;
  screening.damaged = true;  // an unreadable file is not decoded
  std::vector<unsigned char> bytes;
  uint64_t fileSize = 0;
  if (_readForScreening(fileName, format, bytes, fileSize))
    screening = qnImageLoaderGuard::screen(format, bytes.data(), bytes.size(), fileSize);
  if (screening.sized && qnImageLoaderLimit::exceeds(screening.width, screening.height, limit))
    return _refuseTooLarge(fileName, screening.width, screening.height, limit);

  std::string damage;
  BitmapHolder bitmap(screening.damaged || !screening.sized ? nullptr
                      : format == FIF_DDS && qnImageLoaderDxt::isDxt(bytes.data(), bytes.size())
                          ? qnImageLoaderDxt::decode(bytes.data(), bytes.size())
                          : _decodeWatched(_loadFile, format, fileName, damage));
  if (!bitmap.get()) {
    if (damage.empty())
      trace->logTrace(QN_TRACE_LEVEL_WARNING,
                      "qnImageLoaderFreeImage::load(): Unable to load the file [%s] - format not supported.", fileName);
    else
      trace->logTrace(QN_TRACE_LEVEL_WARNING,
                      "qnImageLoaderFreeImage::load(): Unable to load the file [%s] - the image data is damaged: %s",
                      fileName, damage.c_str());
    error->setCode(3);
    error->setDescription("qnImageLoaderFreeImage: Unable to load the file [%s] - format not supported.", fileName);
    return QN_RETURN_CODE_ERROR;
  }

  if (FreeImage_GetImageType(bitmap.get()) != FIT_BITMAP) {
    trace->logTrace(QN_TRACE_LEVEL_WARNING, "qnImageLoaderFreeImage::load(): Not a valid image file: [%s]", fileName);
    error->setCode(4);
    error->setDescription("qnImageLoaderFreeImage::load(): Not a valid image file: [%s]", fileName);
    return QN_RETURN_CODE_ERROR;
  }

  // What FreeImage made is held against the limit too, should a reader
  // allocate other than its header said.
  if (qnImageLoaderLimit::exceeds(FreeImage_GetWidth(bitmap.get()), FreeImage_GetHeight(bitmap.get()), limit))
    return _refuseTooLarge(fileName, FreeImage_GetWidth(bitmap.get()), FreeImage_GetHeight(bitmap.get()), limit);

  // A standard bitmap of a depth the copy cannot read (4 or 16 bits) goes
  // through FreeImage's conversion; should that fail, the load fails rather
  // than hand back a block nobody wrote.
  BitmapHolder converted;
  FIBITMAP* source = _rgbSource(bitmap.get(), converted);
  if (!source) {
    trace->logTrace(QN_TRACE_LEVEL_WARNING, "qnImageLoaderFreeImage::load(): Unable to convert [%s] to 24-bit RGB.",
                    fileName);
    error->setCode(4);
    error->setDescription("qnImageLoaderFreeImage::load(): Unable to convert [%s] to 24-bit RGB.", fileName);
    return QN_RETURN_CODE_ERROR;
  }

  image->m_width = static_cast<int>(FreeImage_GetWidth(bitmap.get()));
  image->m_height = static_cast<int>(FreeImage_GetHeight(bitmap.get()));
  image->m_pixelFormat = QN_PIXEL_FORMAT_BYTE_RGB;
  image->allocData();
  if (!image->m_pData) {
    const unsigned long long required = _bytesRequired(image);
    trace->logTrace(QN_TRACE_LEVEL_ERROR,
                    "qnImageLoaderFreeImage::load(): Memory allocation error - Memory required:[%llu bytes] to load "
                    "[%s].",
                    required, fileName);
    error->setCode(5);
    error->setDescription(
        "qnImageLoaderFreeImage::load(): Memory allocation error - Memory required:[%llu bytes] to load [%s].",
        required, fileName);
    return QN_RETURN_CODE_ERROR;
  }

  _copyPixels(source, image);
  trace->logTrace(QN_TRACE_LEVEL_DEBUG, "qnImageLoaderFreeImage::load(): loading [%s] ok.", fileName);
  return QN_RETURN_CODE_OK;
}

QN_RETURN_CODE qnImageLoaderFreeImage::save(qnImageMemoryDescriptor* image, const char* fileName, int option) {
  if (!fileName || !image || !*fileName) return QN_RETURN_CODE_BAD_PARAMETER;
  qnTraceMgr* trace = qnTraceMgr::getInstance();

  if (image->m_pixelFormat != QN_PIXEL_FORMAT_BYTE_RGB) {
    trace->logTrace(
        QN_TRACE_LEVEL_WARNING,
        "qnImageLoaderFreeImage::save(): Pixel format must be QN_PIXEL_FORMAT_BYTE_RGB. Unable to save [%s].",
        fileName);
    return QN_RETURN_CODE_ERROR;
  }
  if (!image->m_pData || image->m_width < 1 || image->m_height < 1) {
    trace->logTrace(QN_TRACE_LEVEL_WARNING,
                    "qnImageLoaderFreeImage::save(): The image has no pixels. Unable to save [%s].", fileName);
    return QN_RETURN_CODE_ERROR;
  }

  const unsigned width = static_cast<unsigned>(image->m_width);
  const unsigned height = static_cast<unsigned>(image->m_height);
  BitmapHolder bitmap(FreeImage_Allocate(image->m_width, image->m_height, 24, 0, 0, 0));
  if (!bitmap.get()) {
    trace->logTrace(QN_TRACE_LEVEL_ERROR,
                    "qnImageLoaderFreeImage::save(): Unable to allocate a %ux%u bitmap. Unable to save [%s].", width,
                    height, fileName);
    return QN_RETURN_CODE_ERROR;
  }
  // The loaders hand out red, green, blue; FreeImage keeps blue, green, red.
  // Swapping back here is what lets a loaded picture be saved unchanged.
  const size_t rowBytes = static_cast<size_t>(width) * 3;
  for (unsigned row = 0; row < height; ++row)
    qnImageLoaderPixels::rgbRowToFreeImage(image->m_pData + row * rowBytes,
                                           FreeImage_GetScanLine(bitmap.get(), static_cast<int>(row)), width);

  FREE_IMAGE_FORMAT format = _formatFromName(fileName);
  int flags = 0;
  if (format == FIF_TIFF) flags = _tiffFlags(option);
  if (format == FIF_JPEG) flags = _jpegFlags(option);

  BitmapHolder thresholded;
  FIBITMAP* toSave = bitmap.get();
  if (format == FIF_TIFF && option == 7) {
    thresholded.reset(FreeImage_Threshold(bitmap.get(), kFaxThreshold));
    if (!thresholded.get()) {
      trace->logTrace(QN_TRACE_LEVEL_WARNING,
                      "qnImageLoaderFreeImage::save(): Unable to reduce the image to 1 bit. Unable to save [%s].",
                      fileName);
      return QN_RETURN_CODE_ERROR;
    }
    toSave = thresholded.get();
  }

  char outputName[kOutputNameSize];
  const bool appendJpg = format == FIF_UNKNOWN;
  if (appendJpg) {
    format = FIF_JPEG;
    flags = JPEG_QUALITYSUPERB;
  }
  std::snprintf(outputName, sizeof(outputName), "%.*s%s", kOutputNameKept, fileName, appendJpg ? ".jpg" : "");

  // FreeImage opens (and so creates) the file before its writer finds out
  // that it cannot write this format or depth; asking first leaves no empty
  // file behind for a GIF or DDS name.
  const bool writable =
      FreeImage_FIFSupportsWriting(format) && FreeImage_FIFSupportsExportBPP(format, FreeImage_GetBPP(toSave));
  if (!writable || !FreeImage_Save(format, toSave, outputName, flags)) {
    trace->logTrace(QN_TRACE_LEVEL_WARNING, "qnImageLoaderFreeImage::save(): saving [%s] failed.", outputName);
    return QN_RETURN_CODE_ERROR;
  }
  trace->logTrace(QN_TRACE_LEVEL_DEBUG, "qnImageLoaderFreeImage::save(): saving [%s] ok.", outputName);
  return QN_RETURN_CODE_OK;
}
