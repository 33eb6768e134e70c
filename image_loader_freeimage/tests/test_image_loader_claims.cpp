// The loaders' size limit and damage rules: dense valid pictures of every
// format decode (no rule of pixels per byte refuses them), small headers that
// claim huge pictures are refused from the header with the limit's own
// message and code, cut or emptied files are refused rather than filled in,
// and the limit follows QN_IMAGE_MAX_PIXELS.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "claim_fixtures.h"
#include "loader_test_support.h"
#include "qnError.h"
#include "qnKma.h"
#include "trace_capture.h"

using namespace Quarnel_nsp;
using fixtures::Bytes;
using fixtures::Picture;
using loader_test::loader;
using loader_test::matches;
using loader_test::Record;

namespace {

const char* const kMemoryLump = "qnImageLoaderFreeImage::load(): Unable to load image from memory lump - ";

std::string _description() {
  char text[qnError::DESCRIPTION_SIZE];
  return qnError::getInstance()->getDescription(text, sizeof(text));
}

// A flat 8-bit palette bitmap: every index 3, the palette a ramp.
FIBITMAP* _flatIndexed(int width, int height, Picture* expected) {
  FIBITMAP* bitmap = FreeImage_Allocate(width, height, 8);
  RGBQUAD* palette = FreeImage_GetPalette(bitmap);
  for (int i = 0; i < 256; ++i) palette[i] = {static_cast<BYTE>(i), static_cast<BYTE>(255 - i), 77, 0};
  for (int row = 0; row < height; ++row) std::memset(FreeImage_GetScanLine(bitmap, row), 3, width);
  *expected = fixtures::flat(width, height, palette[3].rgbRed, palette[3].rgbGreen, palette[3].rgbBlue);
  return bitmap;
}

class ImageLoaderClaims : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(loader(), nullptr);
    ASSERT_TRUE(m_dir.ok());
    m_blocksBefore = qnKma::getLiveBlockCount();
  }
  void TearDown() override { EXPECT_EQ(qnKma::getLiveBlockCount(), m_blocksBefore); }

  std::string write(const std::string& name, const Bytes& bytes) {
    const std::string path = m_dir.file(name);
    EXPECT_TRUE(fixtures::writeFile(path, bytes));
    return path;
  }

  loader_test::ScratchDir m_dir;
  long m_blocksBefore = 0;
};

// Pictures of one colour compress to a few hundred bytes for millions of
// pixels; all are valid and decode to what was drawn.
TEST_F(ImageLoaderClaims, DenseValidPicturesOfEveryFormatDecode) {
  const int side = 2048;
  const Picture flat = fixtures::flat(side, side, 200, 40, 90);
  Picture indexed, rle, frame;
  FIBITMAP* palette = _flatIndexed(side, side, &indexed);
  const Bytes gif = fixtures::encodeAndUnload(palette, FIF_GIF);
  Bytes smallFrame = fixtures::encodeAndUnload(_flatIndexed(10, 10, &frame), FIF_GIF);
  fixtures::putLe16(smallFrame, 6, 3000);  // the logical screen: 3000 x 3000
  fixtures::putLe16(smallFrame, 8, 3000);
  struct Case {
    const char* name;  // a name with an extension of the file loader's table is loaded from a file too
    Bytes bytes;
    const Picture* expected;
    int tolerance;
  };
  const Case cases[] = {
      {"flat.png", fixtures::encodeAndUnload(fixtures::toBitmap24(flat), FIF_PNG), &flat, 0},
      {"flat.jpg", fixtures::encodeAndUnload(fixtures::toBitmap24(flat), FIF_JPEG, JPEG_QUALITYSUPERB), &flat, 3},
      {"progressive.jpg",
       fixtures::encodeAndUnload(fixtures::toBitmap24(flat), FIF_JPEG, JPEG_QUALITYSUPERB | JPEG_PROGRESSIVE), &flat,
       3},
      {"arithmetic.jpg", fixtures::encodeArithmeticJpeg(flat, false), &flat, 3},
      {"arithmetic-progressive.jpg", fixtures::encodeArithmeticJpeg(flat, true), &flat, 3},
      {"flat.gif", gif, &indexed, 0},
      {"small-frame.gif", smallFrame, &frame, 0},
      {"rle8-delta.bmp", fixtures::rle8BmpWithDelta(side, side, &rle), &rle, 0},
      {"flat.tif", fixtures::encodeAndUnload(fixtures::toBitmap24(flat), FIF_TIFF, TIFF_LZW), &flat, 0},
      {"lossless.webp", fixtures::encodeAndUnload(fixtures::toBitmap24(flat), FIF_WEBP, WEBP_LOSSLESS), &flat, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool webp = std::string(c.name).find(".webp") != std::string::npos;
    if (webp && !FreeImage_FIFSupportsWriting(FIF_WEBP)) {
      // The Windows build's FreeImage is made without libwebp.
      std::printf("%s: not checked, this FreeImage has no WebP codec\n", c.name);
      continue;
    }
    ASSERT_FALSE(c.bytes.empty()) << "the picture could not be written";
    {
      Record record;
      ASSERT_EQ(loader()->load(&record, c.bytes.data(), static_cast<int>(c.bytes.size())), QN_RETURN_CODE_OK);
      EXPECT_TRUE(matches(record, *c.expected, c.tolerance));
    }
    if (webp) continue;
    const std::string path = write(c.name, c.bytes);
    Record record;
    ASSERT_EQ(loader()->load(&record, path.c_str()), QN_RETURN_CODE_OK);
    EXPECT_TRUE(matches(record, *c.expected, c.tolerance));
  }
}

// A few hundred bytes claiming gigabytes: refused from the header, with the
// limit's message (and, from a file, code 6), before any decode.
TEST_F(ImageLoaderClaims, HugeClaimsAreRefusedFromTheirHeader) {
  const Picture picture = fixtures::gradient(64, 48);
  Bytes png = fixtures::encodeAndUnload(fixtures::toBitmap24(picture), FIF_PNG);
  fixtures::putBe32(png, 16, 40000);
  fixtures::putBe32(png, 20, 40000);
  Bytes bmp = fixtures::encodeAndUnload(fixtures::toBitmap24(picture), FIF_BMP);
  fixtures::put32(bmp, 18, 40000);
  fixtures::put32(bmp, 22, 40000);
  Picture unused;
  Bytes gif = fixtures::encodeAndUnload(fixtures::paletteBitmap(64, 48, 8, &unused), FIF_GIF);
  const size_t descriptor = fixtures::gifImageDescriptor(gif);
  fixtures::putLe16(gif, descriptor + 5, 40000);
  fixtures::putLe16(gif, descriptor + 7, 40000);
  const size_t padding = 70000;
  struct Case {
    const char* name;  // loaded from a file too when its extension is in the file loader's table
    Bytes bytes;
    unsigned width, height;
  };
  const Case cases[] = {
      {"progressive.jpg",
       fixtures::withJpegFrameSize(
           fixtures::encodeAndUnload(fixtures::toBitmap24(picture), FIF_JPEG, JPEG_PROGRESSIVE), 40000, 40000),
       40000, 40000},
      {"arithmetic.jpg", fixtures::withJpegFrameSize(fixtures::encodeArithmeticJpeg(picture, true), 40000, 40000),
       40000, 40000},
      {"thumbnail.jpg",
       fixtures::withJfxxThumbnail(fixtures::encodeAndUnload(fixtures::toBitmap24(picture), FIF_JPEG),
                                   fixtures::withJpegFrameSize(fixtures::encodeAndUnload(fixtures::toBitmap24(picture),
                                                                                         FIF_JPEG, JPEG_PROGRESSIVE),
                                                               40000, 40000)),
       40000, 40000},
      {"header.png", png, 40000, 40000},
      {"strip.tif", fixtures::greyTiff(40000, 40000, 40000, 0), 40000, 40000},
      {"frame.gif", gif, 40000, 40000},
      {"header.bmp", bmp, 40000, 40000},
      {"long-side.tif", fixtures::greyTiff(20000000, 1, 1, 0), 20000000, 1},  // past 1 << 24
      {"iff", fixtures::iffClaim(40000, 40000, padding), 40000, 40000},
      {"mng", fixtures::mngClaim(40000, 40000, padding), 40000, 40000},
      {"j2k", fixtures::j2kClaim(40000, 40000, padding), 40000, 40000},
      {"exr", fixtures::exrClaim(40000, 40000, padding), 40000, 40000},
      {"hdr", fixtures::textClaim("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 40000 +X 40000\n", padding), 40000,
       40000},
      {"pfm", fixtures::textClaim("PF\n40000 40000\n-1.0\n", padding), 40000, 40000},
      {"xpm", fixtures::textClaim("/* XPM */\nstatic char *x[] = {\n\"40000 40000 1 1\",\n\"a c #FF0000\",\n", padding), 40000, 40000},
      {"webp",
       fixtures::withWebpLosslessSize(
           fixtures::encodeAndUnload(fixtures::toBitmap24(picture), FIF_WEBP, WEBP_LOSSLESS), 16384, 16384),
       16384, 16384},
  };
  // The Windows build's FreeImage is made without OpenEXR, OpenJPEG and
  // libwebp: there these headers are unknown to it, and refused as such.
  const std::pair<const char*, FREE_IMAGE_FORMAT> optional[] = {{"exr", FIF_EXR}, {"j2k", FIF_J2K}, {"webp", FIF_WEBP}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string size = std::to_string(c.width) + " x " + std::to_string(c.height) +
                       " pixels is larger than the limit of 178956970 pixels.";
    for (const auto& format : optional)
      if (std::string(c.name) == format.first && !FreeImage_FIFSupportsReading(format.second)) {
        std::printf("%s: this FreeImage has no codec for it\n", c.name);
        size = "Unknown format.";
      }
    if (c.bytes.empty()) continue;  // the WebP header needs FreeImage's WebP writer
    {
      TraceCapture traces;
      Record record;
      EXPECT_EQ(loader()->load(&record, c.bytes.data(), static_cast<int>(c.bytes.size())), QN_RETURN_CODE_ERROR);
      EXPECT_EQ(record.m_pData, nullptr);
      ASSERT_EQ(traces.lines.size(), 1u);
      EXPECT_EQ(traces.lines[0].level, QN_TRACE_LEVEL_WARNING);
      EXPECT_EQ(traces.lines[0].text, kMemoryLump + size);
    }
    if (std::string(c.name).find('.') == std::string::npos) continue;
    const std::string path = write(c.name, c.bytes);
    qnError::getInstance()->clear();
    TraceCapture traces;
    Record record;
    EXPECT_EQ(loader()->load(&record, path.c_str()), QN_RETURN_CODE_ERROR);
    EXPECT_EQ(record.m_pData, nullptr);
    EXPECT_EQ(qnError::getInstance()->getCode(), 6);
    EXPECT_EQ(_description(), "qnImageLoaderFreeImage: Unable to load the file [" + path + "] - " + size);
    ASSERT_EQ(traces.lines.size(), 1u);
    EXPECT_EQ(traces.lines[0].level, QN_TRACE_LEVEL_WARNING);
    EXPECT_EQ(traces.lines[0].text, "qnImageLoaderFreeImage::load(): Unable to load the file [" + path + "] - " + size);
  }
}

// Files whose data ends early are refused: FreeImage alone would hand back
// the picture with its missing part grey, black or repeated.
TEST_F(ImageLoaderClaims, CutAndEmptiedFilesAreRefused) {
  const Picture picture = fixtures::gradient(256, 192);
  const Bytes jpeg = fixtures::encodeAndUnload(fixtures::toBitmap24(picture), FIF_JPEG, JPEG_QUALITYSUPERB);
  Picture unused;
  const Bytes gif = fixtures::encodeAndUnload(fixtures::paletteBitmap(256, 192, 8, &unused), FIF_GIF);
  const std::string undecodable = "the image could not be decoded.";
  const Bytes half(jpeg.begin(), jpeg.begin() + static_cast<long>(jpeg.size() / 2));
  Bytes halfClosed = half;
  halfClosed.push_back(0xFF);
  halfClosed.push_back(0xD9);
  struct Case {
    const char* name;  // loaded from a file too when its extension is in the file loader's table
    Bytes bytes;
    std::string says;  // the memory loader's trace after its common beginning; the file loader's follows it
  };
  const Case cases[] = {
      // Cut: no end-of-image marker follows the scan.
      {"half.jpg", half, undecodable},
      // Cut and closed: only libjpeg finds out, while decoding.
      {"half-closed.jpg", halfClosed, "the image data is damaged: Corrupt JPEG data: premature end of data segment"},
      {"later-strips-missing.tif", fixtures::greyTiff(64, 64, 8, 4), undecodable},
      {"lzw-cut.gif", fixtures::gifWithLzwCut(gif), undecodable},
      {"iff with a 4-byte body", fixtures::iffClaim(100, 100, 4), undecodable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      TraceCapture traces;
      Record record;
      EXPECT_EQ(loader()->load(&record, c.bytes.data(), static_cast<int>(c.bytes.size())), QN_RETURN_CODE_ERROR);
      EXPECT_EQ(record.m_pData, nullptr);
      ASSERT_EQ(traces.lines.size(), 1u);
      EXPECT_EQ(traces.lines[0].text, kMemoryLump + c.says);
    }
    if (std::string(c.name).find('.') == std::string::npos) continue;
    const std::string path = write(c.name, c.bytes);
    qnError::getInstance()->clear();
    TraceCapture traces;
    Record record;
    EXPECT_EQ(loader()->load(&record, path.c_str()), QN_RETURN_CODE_ERROR);
    EXPECT_EQ(record.m_pData, nullptr);
    EXPECT_EQ(qnError::getInstance()->getCode(), 3);
    EXPECT_EQ(_description(), "qnImageLoaderFreeImage: Unable to load the file [" + path + "] - format not supported.");
    ASSERT_EQ(traces.lines.size(), 1u);
    const std::string why = c.says == undecodable ? "format not supported." : c.says;
    EXPECT_EQ(traces.lines[0].text, "qnImageLoaderFreeImage::load(): Unable to load the file [" + path + "] - " + why);
  }
  // The same files whole decode.
  Picture strips;
  const Bytes tiff = fixtures::greyTiff(64, 64, 8, 8, &strips);
  Record record;
  ASSERT_EQ(loader()->load(&record, tiff.data(), static_cast<int>(tiff.size())), QN_RETURN_CODE_OK);
  EXPECT_TRUE(matches(record, strips, 0));
}

// A codec's warning about something other than the pixels does not refuse
// the picture: here libjpeg's "unknown JFIF revision number".
TEST_F(ImageLoaderClaims, HarmlessCodecWarningsDoNotRefuseAPicture) {
  const Picture picture = fixtures::gradient(64, 48);
  Bytes jpeg = fixtures::encodeAndUnload(fixtures::toBitmap24(picture), FIF_JPEG, JPEG_QUALITYSUPERB);
  ASSERT_EQ(std::memcmp(&jpeg[6], "JFIF", 4), 0);
  jpeg[11] = 2;  // major version
  Record record;
  ASSERT_EQ(loader()->load(&record, jpeg.data(), static_cast<int>(jpeg.size())), QN_RETURN_CODE_OK);
  EXPECT_TRUE(matches(record, picture, 24));
}

// QN_IMAGE_MAX_PIXELS sets the limit at each load; a picture at the limit
// loads, one pixel row over it is refused with code 6; a value that is not a
// positive integer is reported and the default applies.
TEST_F(ImageLoaderClaims, TheLimitFollowsQnImageMaxPixels) {
  static char limit[] = "QN_IMAGE_MAX_PIXELS=1000";
  static char notANumber[] = "QN_IMAGE_MAX_PIXELS=12abc";
  static char defaultLimit[] = "QN_IMAGE_MAX_PIXELS=178956970";
  const std::string atLimit = write("at.png", fixtures::encodeAndUnload(
                                                  fixtures::toBitmap24(fixtures::gradient(40, 25)), FIF_PNG));
  const std::string over = write("over.png", fixtures::encodeAndUnload(
                                                 fixtures::toBitmap24(fixtures::gradient(40, 26)), FIF_PNG));
  ASSERT_EQ(putenv(limit), 0);
  {
    Record record;
    EXPECT_EQ(loader()->load(&record, atLimit.c_str()), QN_RETURN_CODE_OK);
  }
  {
    qnError::getInstance()->clear();
    TraceCapture traces;
    Record record;
    EXPECT_EQ(loader()->load(&record, over.c_str()), QN_RETURN_CODE_ERROR);
    EXPECT_EQ(qnError::getInstance()->getCode(), 6);
    EXPECT_EQ(_description(), "qnImageLoaderFreeImage: Unable to load the file [" + over +
                                  "] - 40 x 26 pixels is larger than the limit of 1000 pixels.");
    const Bytes bytes = fixtures::readFile(over);
    EXPECT_EQ(loader()->load(&record, bytes.data(), static_cast<int>(bytes.size())), QN_RETURN_CODE_ERROR);
    ASSERT_EQ(traces.lines.size(), 2u);
    EXPECT_EQ(traces.lines[1].text, kMemoryLump + std::string("40 x 26 pixels is larger than the limit of 1000 pixels."));
  }
  ASSERT_EQ(putenv(notANumber), 0);
  {
    TraceCapture traces;
    Record record;
    EXPECT_EQ(loader()->load(&record, over.c_str()), QN_RETURN_CODE_OK);
    ASSERT_EQ(traces.lines.size(), 2u);
    EXPECT_EQ(traces.lines[0].level, QN_TRACE_LEVEL_WARNING);
    EXPECT_EQ(traces.lines[0].text,
              "qnImageLoaderFreeImage::load(): QN_IMAGE_MAX_PIXELS=[12abc] is not a positive integer; the limit stays "
              "at 178956970 pixels.");
  }
  ASSERT_EQ(putenv(defaultLimit), 0);
}

}  // namespace
