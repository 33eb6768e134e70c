// The Windows build of FreeImage and its codec libraries
// (scripts/windows-thirdparty/build-freeimage.sh), where it differs from
// Debian's own and the loader's tests do not reach: the formats left out of
// it keep their ids but read and write nothing, Debian's BMP header check is
// in it, and libtiff has its JPEG and Deflate codecs. Built for Windows only:
// on Linux, Debian's FreeImage has every format.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "image_fixtures.h"

namespace {

FIBITMAP* _decode(std::vector<unsigned char>& bytes, FREE_IMAGE_FORMAT format) {
  FIMEMORY* stream = FreeImage_OpenMemory(bytes.data(), static_cast<DWORD>(bytes.size()));
  FIBITMAP* bitmap = FreeImage_LoadFromMemory(format, stream, 0);
  FreeImage_CloseMemory(stream);
  return bitmap;
}

// Largest difference of any channel between two bitmaps of one size and depth.
int _largestDifference(FIBITMAP* a, FIBITMAP* b) {
  const unsigned width = FreeImage_GetWidth(a), height = FreeImage_GetHeight(a), bytes = FreeImage_GetBPP(a) / 8;
  int largest = 0;
  for (unsigned row = 0; row < height; ++row) {
    const BYTE* p = FreeImage_GetScanLine(a, static_cast<int>(row));
    const BYTE* q = FreeImage_GetScanLine(b, static_cast<int>(row));
    for (unsigned i = 0; i < width * bytes; ++i) largest = std::max(largest, std::abs(p[i] - q[i]));
  }
  return largest;
}

TEST(FreeImageWindowsBuild, LeftOutFormatsKeepTheirIdsButReadAndWriteNothing) {
  // Ids are positions in the registration order: the formats after the
  // left-out ones must still sit where FreeImage.h says.
  EXPECT_EQ(FreeImage_GetFIFCount(), 37);
  EXPECT_STREQ(FreeImage_GetFormatFromFIF(FIF_PFM), "PFM");
  EXPECT_STREQ(FreeImage_GetFormatFromFIF(FIF_PICT), "PICT");
  EXPECT_EQ(FreeImage_GetFIFFromFilename("x.pfm"), FIF_PFM);
  EXPECT_EQ(FreeImage_GetFIFFromFilename("x.exr"), FIF_EXR);

  std::vector<unsigned char> png =
      fixtures::encodeAndUnload(fixtures::toBitmap24(fixtures::gradient(8, 8)), FIF_PNG);
  for (FREE_IMAGE_FORMAT format : {FIF_EXR, FIF_J2K, FIF_JP2, FIF_RAW, FIF_WEBP, FIF_JXR}) {
    SCOPED_TRACE(FreeImage_GetFormatFromFIF(format));
    EXPECT_FALSE(FreeImage_FIFSupportsReading(format));
    EXPECT_FALSE(FreeImage_FIFSupportsWriting(format));
    EXPECT_EQ(_decode(png, format), nullptr);
    EXPECT_TRUE(fixtures::encodeAndUnload(fixtures::toBitmap24(fixtures::gradient(8, 8)), format).empty());
  }
  for (FREE_IMAGE_FORMAT format : {FIF_PNG, FIF_JPEG, FIF_BMP, FIF_TARGA, FIF_TIFF, FIF_GIF, FIF_DDS, FIF_PSD})
    EXPECT_TRUE(FreeImage_FIFSupportsReading(format)) << FreeImage_GetFormatFromFIF(format);
}

TEST(FreeImageWindowsBuild, BmpWithAV5HeaderIsRefused) {
  // A 2 x 2 24-bit BMP whose info header is the 124-byte V5 kind, which
  // Debian's patches refuse (only the 40-byte header is read).
  std::vector<unsigned char> bmp(14 + 124 + 2 * 8, 0);
  bmp[0] = 'B';
  bmp[1] = 'M';
  fixtures::put32(bmp, 2, static_cast<uint32_t>(bmp.size()));
  fixtures::put32(bmp, 10, 14 + 124);
  fixtures::put32(bmp, 14, 124);
  fixtures::put32(bmp, 18, 2);
  fixtures::put32(bmp, 22, 2);
  fixtures::put32(bmp, 26, 1 | (24 << 16));  // one plane, 24 bits a pixel
  fixtures::put32(bmp, 34, 2 * 8);           // BI_RGB, two rows of 6 bytes padded to 8
  for (size_t i = 14 + 124; i < bmp.size(); ++i) bmp[i] = 0x80;

  FIMEMORY* stream = FreeImage_OpenMemory(bmp.data(), static_cast<DWORD>(bmp.size()));
  EXPECT_EQ(FreeImage_GetFileTypeFromMemory(stream, 0), FIF_BMP);
  FreeImage_CloseMemory(stream);
  FIBITMAP* bitmap = _decode(bmp, FIF_BMP);
  EXPECT_EQ(bitmap, nullptr);
  if (bitmap) FreeImage_Unload(bitmap);
}

TEST(FreeImageWindowsBuild, TiffCarriesItsJpegAndDeflateCodecs) {
  const fixtures::Picture picture = fixtures::gradient(37, 23);
  struct Case {
    const char* name;
    FIBITMAP* bitmap;
    int flags;
    int tolerance;
  } cases[] = {{"JPEG in TIFF", fixtures::toBitmap24(picture), TIFF_JPEG, 8},
               {"Deflate, with alpha", fixtures::toBitmap32(picture), TIFF_ADOBE_DEFLATE, 0}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<unsigned char> bytes = fixtures::encode(c.bitmap, FIF_TIFF, c.flags);
    ASSERT_FALSE(bytes.empty()) << "libtiff has no such codec";
    FIBITMAP* back = _decode(bytes, FIF_TIFF);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(FreeImage_GetBPP(back), FreeImage_GetBPP(c.bitmap));
    EXPECT_LE(_largestDifference(back, c.bitmap), c.tolerance);
    FreeImage_Unload(back);
    FreeImage_Unload(c.bitmap);
  }
}

}  // namespace
