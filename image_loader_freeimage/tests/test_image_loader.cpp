// The image-loader plug-in as the engine drives it: files and memory buffers
// of every format it knows decode into RGB records, its refusals carry their
// codes and traces, and records go back to files under the names and with the
// flags the option table gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "image_fixtures.h"
#include "loader_test_support.h"
#include "qnError.h"
#include "qnImageLoaderFreeImage_pixels.h"
#include "qnKma.h"
#include "qnUtils.h"
#include "trace_capture.h"

using namespace Quarnel_nsp;
using fixtures::Picture;
using fixtures::Sample;
using loader_test::loader;
using loader_test::matches;
using loader_test::Record;
using loader_test::ScratchDir;

namespace {

// Odd sizes: 37 pixels make a 111-byte RGB row against FreeImage's 112-byte
// scan line, so a copy that mixes up the two shows.
const int kWidth = 37;
// Differs from the width, so a loader that swaps the two fails in matches(). Together they give 37
// * 23 * 3 = 2553 pixel bytes, the figure the allocation-failure test expects in its messages.
const int kHeight = 23;

// Asks qnError for the description left by the last failure. The text goes through a stack buffer,
// and the return value copies it before that buffer disappears.
std::string _description() {
  char text[qnError::DESCRIPTION_SIZE];
  return qnError::getInstance()->getDescription(text, sizeof(text));
}

bool _exists(const std::string& path) { return std::filesystem::exists(path); }

// A value of `tag` in the first directory of a little-endian TIFF file, or -1.
long _tiffTag(const std::vector<unsigned char>& file, int tag) {
  // Reads past the end give -1 instead of touching memory outside the vector. No real tag equals
  // -1, so a cut file simply finds nothing.
  auto u16 = [&](size_t at) { return at + 2 <= file.size() ? file[at] | file[at + 1] << 8 : -1; };
  // The top byte is widened to unsigned long before the shift, because shifting a byte of 0x80 or
  // more left by 24 would overflow an int.
  auto u32 = [&](size_t at) {
    return at + 4 <= file.size() ? static_cast<long>(file[at] | file[at + 1] << 8 | file[at + 2] << 16 |
                                                     static_cast<unsigned long>(file[at + 3]) << 24)
                                 : -1L;
  };
  // Bytes 0 and 1 give the byte order, and "II" is the little-endian one that both lambdas assume.
  // The 8-byte minimum also guarantees that the directory offset at byte 4 can be read.
  if (file.size() < 8 || file[0] != 'I' || file[1] != 'I') return -1;
  const long directory = u32(4);
  // An offset outside the file makes this -1, and then the loop below does not run.
  const int entries = u16(static_cast<size_t>(directory));
  for (int i = 0; i < entries; ++i) {
    // A directory is a 2-byte entry count followed by 12-byte entries: tag, type, count, then
    // value or offset. With the directory at 8, entry 1 starts at 8 + 2 + 12 = 22.
    const size_t entry = static_cast<size_t>(directory) + 2 + 12 * static_cast<size_t>(i);
    if (u16(entry) != tag) continue;
    // SHORT or LONG; values that do not fit the entry's 4 bytes sit at an offset.
    const bool isShort = u16(entry + 2) == 3;
    const long count = u32(entry + 4);
    // An RGB file stores its bits per sample as three SHORTs, 6 bytes, so entry + 8 holds an
    // offset to them. A compression tag is one SHORT, 2 bytes, and sits at entry + 8 itself.
    const size_t at = count * (isShort ? 2 : 4) > 4 ? static_cast<size_t>(u32(entry + 8)) : entry + 8;
    // Gives the first value of the list, so bits per sample of 8, 8, 8 come back as 8.
    return isShort ? u16(at) : u32(at);
  }
  return -1;
}

// A memory load that fails with its one warning and leaves the record as it was.
void _expectMemoryRefusal(const std::vector<unsigned char>& bytes, const std::string& says) {
  // Must exist before the load so that it captures the load's traces. Being local, it starts with
  // no lines from earlier cases.
  TraceCapture traces;
  Record record;
  EXPECT_EQ(loader()->load(&record, bytes.data(), static_cast<int>(bytes.size())), QN_RETURN_CODE_ERROR);
  EXPECT_EQ(record.m_pData, nullptr);
  EXPECT_EQ(record.m_width, 0);
  // Guards the indexing of lines[0] below. A failing ASSERT returns from this helper alone, so the
  // calling test carries on with its next check.
  ASSERT_EQ(traces.lines.size(), 1u);
  EXPECT_EQ(traces.lines[0].level, QN_TRACE_LEVEL_WARNING);
  EXPECT_EQ(traces.lines[0].text, "qnImageLoaderFreeImage::load(): Unable to load image from memory lump - " + says);
}

// A Windows icon's directory announcing 43 images, then zeros to 141 bytes.
std::vector<unsigned char> _iconOf43Entries() {
  std::vector<unsigned char> icon(141, 0);
  // Byte 2 is the icon type and byte 4 the entry count, 0x2B = 43. A directory of that length
  // needs 6 + 43 * 16 = 694 bytes, far more than the 141 here. The first entry starts at byte 6:
  // byte 8 is its colour count, and byte 15 makes its data size 4 * 256 = 1024.
  icon[2] = 1, icon[4] = 0x2B, icon[8] = 2, icon[15] = 4;
  return icon;
}

// Gives each test its own scratch folder and checks that the test leaves as many live pixel blocks
// as it found. Records are locals of the test body, so their destructors have run by the time
// TearDown counts. A test that keeps a block elsewhere must free it itself.
class ImageLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The plug-in is opened by the first call to loader() in the program. A fatal failure here
    // keeps the test body from running, so the bodies can use the pointer unchecked.
    ASSERT_NE(loader(), nullptr) << "qnImageLoaderFreeImage.qnp did not load";
    ASSERT_TRUE(m_dir.ok());
    // Counted after loader() has run, so that blocks allocated while the plug-in loads belong to
    // the baseline and not to the test.
    m_blocksBefore = qnKma::getLiveBlockCount();
  }
  void TearDown() override {
    // The forced allocation failure is a process-wide setting. Resetting it here keeps it from
    // reaching the next test if this one leaves early.
    qnKma::setFailAfter(-1);
    EXPECT_EQ(qnKma::getLiveBlockCount(), m_blocksBefore) << "every pixel block was given back";
  }

  // Stores the sample under its own name, whose extension the file loader goes by. It uses EXPECT
  // because ASSERT cannot be used in a function that returns a value; the path comes back even
  // when writing failed.
  std::string write(const Sample& sample) {
    const std::string path = m_dir.file(sample.name);
    EXPECT_TRUE(fixtures::writeFile(path, sample.bytes)) << path;
    return path;
  }

  // GoogleTest builds a new fixture object for each test, so the folder starts empty. Tests can
  // reuse file names, and the checks that no file was written mean something.
  ScratchDir m_dir;
  long m_blocksBefore = 0;
};

using ImageLoaderFile = ImageLoaderTest;
using ImageLoaderMemory = ImageLoaderTest;
using ImageLoaderSave = ImageLoaderTest;

// Runs the samples through the path overload, where the file name's extension picks the format.
// The trace list and the record are created anew per sample, which makes "exactly one trace" a
// statement about a single load and frees the pixels before the next one.
TEST_F(ImageLoaderFile, EveryFormatAndDepthLoadsAsRgb) {
  for (const Sample& sample : fixtures::standardSamples(kWidth, kHeight)) {
    SCOPED_TRACE(sample.name);
    ASSERT_FALSE(sample.bytes.empty()) << "FreeImage could not write the sample";
    const std::string path = write(sample);
    TraceCapture traces;
    Record record;
    ASSERT_EQ(loader()->load(&record, path.c_str()), QN_RETURN_CODE_OK);
    // The tolerance travels with the sample, since a lossy format cannot return the exact pixels
    // while a lossless one must.
    EXPECT_TRUE(matches(record, sample.expected, sample.tolerance));
    ASSERT_EQ(traces.lines.size(), 1u);
    EXPECT_EQ(traces.lines[0].level, QN_TRACE_LEVEL_DEBUG);
    EXPECT_EQ(traces.lines[0].text, "qnImageLoaderFreeImage::load(): loading [" + path + "] ok.");
  }
}

// Same samples as the file test, but this overload receives no name, so the format has to be
// recognised from the bytes alone. That is why its success trace names no file.
TEST_F(ImageLoaderMemory, EveryFormatAndDepthLoadsAsRgb) {
  for (const Sample& sample : fixtures::standardSamples(kWidth, kHeight)) {
    SCOPED_TRACE(sample.name);
    ASSERT_FALSE(sample.bytes.empty());
    TraceCapture traces;
    Record record;
    ASSERT_EQ(loader()->load(&record, sample.bytes.data(), static_cast<int>(sample.bytes.size())), QN_RETURN_CODE_OK);
    EXPECT_TRUE(matches(record, sample.expected, sample.tolerance));
    ASSERT_EQ(traces.lines.size(), 1u);
    EXPECT_EQ(traces.lines[0].level, QN_TRACE_LEVEL_DEBUG);
    EXPECT_EQ(traces.lines[0].text, "qnImageLoaderFreeImage::load(): loading image from memory buffer ok.");
  }
}

TEST_F(ImageLoaderFile, RefusalsSetTheirCodeDescriptionAndTrace) {
  const Picture picture = fixtures::gradient(kWidth, kHeight);
  const std::vector<unsigned char> jpeg = fixtures::encodeAndUnload(fixtures::toBitmap24(picture), FIF_JPEG);
  const std::vector<unsigned char> png = fixtures::encodeAndUnload(fixtures::toBitmap24(picture), FIF_PNG);
  struct Case {
    const char* name;
    std::vector<unsigned char> bytes;  // empty: no file is written
    int code;
  };
  // Code 2 means the name's extension is not accepted, even over valid bytes: "Jpg" fails here
  // while "JPG" is accepted in the save tests. Code 3 means the extension is known but the file is
  // absent or does not decode as that format. Code 4 means it decoded into a pixel type the file
  // loader does not take. In cut.png the signature (8), chunk head (8) and header data (13) end at
  // byte 29, so 30 bytes cut into the checksum.
  const Case cases[] = {
      {"photo.Jpg", jpeg, 2},
      {"photo.jpeg", jpeg, 2},
      {"photo", jpeg, 2},
      {"photo.", jpeg, 2},
      {"photo.tiff", fixtures::encodeAndUnload(fixtures::toBitmap24(picture), FIF_TIFF), 2},
      {"missing.png", {}, 3},
      {"jpeg-inside.png", jpeg, 3},
      {"cut.png", std::vector<unsigned char>(png.begin(), png.begin() + 30), 3},
      {"rgb16.png", fixtures::encodeAndUnload(fixtures::bitmapRgb16(picture), FIF_PNG), 4},
      {"grey16.png", fixtures::encodeAndUnload(fixtures::rampOfType(FIT_UINT16, kWidth, kHeight), FIF_PNG), 4},
      {"float.tif", fixtures::encodeAndUnload(fixtures::rampOfType(FIT_FLOAT, kWidth, kHeight), FIF_TIFF), 4},
      {"rgbf.tif", fixtures::encodeAndUnload(fixtures::rampOfType(FIT_RGBF, kWidth, kHeight), FIF_TIFF), 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = m_dir.file(c.name);
    // For missing.png nothing is written, so the loader is given a path that does not exist.
    if (!c.bytes.empty()) {
      ASSERT_TRUE(fixtures::writeFile(path, c.bytes));
    }
    // The trace and the stored description are separate texts. For codes 2 and 3 only the trace
    // has "::load()" in its prefix; for code 4 the two are identical.
    std::string expectedTrace, expectedDescription;
    if (c.code == 2) {
      expectedTrace = "qnImageLoaderFreeImage::load(): Unable to load the file [" + path + "] - Unknown format.";
      expectedDescription = "qnImageLoaderFreeImage: Unable to load the file [" + path + "] - Unknown format.";
    } else if (c.code == 3) {
      expectedTrace = "qnImageLoaderFreeImage::load(): Unable to load the file [" + path + "] - format not supported.";
      expectedDescription = "qnImageLoaderFreeImage: Unable to load the file [" + path + "] - format not supported.";
    } else {
      expectedTrace = expectedDescription = "qnImageLoaderFreeImage::load(): Not a valid image file: [" + path + "]";
    }

    // Without this, a code left by the previous case could satisfy the check when the loader sets
    // none, as neighbouring cases share codes.
    qnError::getInstance()->clear();
    TraceCapture traces;
    Record record;
    EXPECT_EQ(loader()->load(&record, path.c_str()), QN_RETURN_CODE_ERROR);
    EXPECT_EQ(qnError::getInstance()->getCode(), c.code);
    EXPECT_EQ(_description(), expectedDescription);
    ASSERT_EQ(traces.lines.size(), 1u);
    EXPECT_EQ(traces.lines[0].level, QN_TRACE_LEVEL_WARNING);
    EXPECT_EQ(traces.lines[0].text, expectedTrace);
    EXPECT_EQ(record.m_pData, nullptr);
    EXPECT_EQ(record.m_width, 0) << "a refused file leaves the record alone";
  }
}

// The two overloads differ on 16-bit RGB: the memory loader converts it to 8 bits, while the file
// loader refuses the same picture with code 4. The 16-bit grey and floating-point types are
// refused by both.
TEST_F(ImageLoaderMemory, SixteenBitChannelsConvertAndOtherTypesFail) {
  const Picture picture = fixtures::gradient(kWidth, kHeight);
  {
    SCOPED_TRACE("rgb16.png");
    const std::vector<unsigned char> rgb16 = fixtures::encodeAndUnload(fixtures::bitmapRgb16(picture), FIF_PNG);
    Record record;
    ASSERT_EQ(loader()->load(&record, rgb16.data(), static_cast<int>(rgb16.size())), QN_RETURN_CODE_OK);
    // Tolerance 0 demands that reducing 16 bits to 8 gives back the exact channel values of the
    // source picture.
    EXPECT_TRUE(matches(record, picture, 0));
  }
  struct Case {
    const char* what;
    std::vector<unsigned char> bytes;
  };
  const Case refused[] = {
      {"grey16.png", fixtures::encodeAndUnload(fixtures::rampOfType(FIT_UINT16, kWidth, kHeight), FIF_PNG)},
      {"float.tif", fixtures::encodeAndUnload(fixtures::rampOfType(FIT_FLOAT, kWidth, kHeight), FIF_TIFF)},
      {"rgbf.tif", fixtures::encodeAndUnload(fixtures::rampOfType(FIT_RGBF, kWidth, kHeight), FIF_TIFF)},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    // 77 is none of the codes 2 to 6 that the file loader sets in these tests, so it serves as a
    // marker: if the memory loader set or cleared the error, the check at the end of the loop
    // would no longer find it.
    qnError::getInstance()->setCode(77);
    TraceCapture traces;
    Record record;
    EXPECT_EQ(loader()->load(&record, c.bytes.data(), static_cast<int>(c.bytes.size())), QN_RETURN_CODE_ERROR);
    EXPECT_EQ(record.m_pData, nullptr) << "no block is handed out for pixels nobody writes";
    ASSERT_EQ(traces.lines.size(), 1u);
    EXPECT_EQ(traces.lines[0].level, QN_TRACE_LEVEL_WARNING);
    EXPECT_EQ(traces.lines[0].text,
              "qnImageLoaderFreeImage::load(): Unable to convert image from memory lump to 24-bit RGB.");
    EXPECT_EQ(qnError::getInstance()->getCode(), 77) << "the memory loader leaves the last error alone";
  }
}

// Separates two refusals. "Unknown format" is for bytes that match no signature; "could not be
// decoded" is for a recognised format whose contents are damaged. The PNG cases sit on the border:
// 7 bytes of its 8-byte signature are unknown, all 8 are undecodable.
TEST_F(ImageLoaderMemory, UndecodableBuffersFailWithATrace) {
  const Picture picture = fixtures::gradient(kWidth, kHeight);
  const std::vector<unsigned char> png = fixtures::encodeAndUnload(fixtures::toBitmap24(picture), FIF_PNG);
  const std::vector<unsigned char> jpeg = fixtures::encodeAndUnload(fixtures::toBitmap24(picture), FIF_JPEG);
  // bitmap565() also hands back the picture it drew, which is not needed here because the file is
  // cut before its pixels.
  Picture unused;
  const std::vector<unsigned char> bmp565 =
      fixtures::encodeAndUnload(fixtures::bitmap565(kWidth, kHeight, &unused), FIF_BMP);
  const std::vector<unsigned char> psd = fixtures::encodePsd(picture, true, false);
  // The first row-length entry one byte longer, so that the row's packets
  // run into the next row. It follows the 26-byte header, the empty colour
  // data, the resources, the layer section and the compression word.
  std::vector<unsigned char> psdLongRow = psd;
  // PSD numbers are big-endian. The first byte is widened before the shift so that it cannot run
  // into an int's sign bit.
  auto be32At = [&](size_t at) {
    return static_cast<size_t>(psd[at]) << 24 | psd[at + 1] << 16 | psd[at + 2] << 8 | psd[at + 3];
  };
  // Skips the 26-byte header, the 4-byte length of the empty colour data, and the resources with
  // their own length field at byte 30. With empty resources this is 34.
  const size_t layers = 26 + 4 + 4 + be32At(30);
  // Skips the layer section with its 4-byte length and then the 2-byte compression word. If both
  // sections are empty, the row-length table starts at 34 + 4 + 2 = 40.
  const size_t firstRowLength = layers + 4 + be32At(layers) + 2;
  // Checks the low byte of the compression word: 1 means PackBits rows. It also confirms the
  // offset sums above, because a wrong position would make the next line damage some other field.
  ASSERT_EQ(psd[firstRowLength - 1], 1) << "packed rows";
  // Changes the low byte of a 16-bit big-endian length. A packed row of 37 bytes is far too short
  // for the increment to carry into the high byte.
  psdLongRow[firstRowLength + 1]++;
  const std::string text = "just some text, not a picture";
  // The length must not exceed the vector's size, as nothing here checks it.
  auto prefix = [](const std::vector<unsigned char>& bytes, size_t length) {
    return std::vector<unsigned char>(bytes.begin(), bytes.begin() + length);
  };
  struct Case {
    const char* what;
    std::vector<unsigned char> bytes;
    const char* says;
  };
  const char* const unknown = "Unknown format.";
  const char* const undecodable = "the image could not be decoded.";
  // Most cuts are placed by the format's layout. At 20 bytes the PNG has its signature, the chunk
  // head and the width, but no height. The BMP's two headers end at 14 + 40 = 54 and its three
  // 4-byte masks at 66, so 60 bytes stop inside the second mask.
  const Case cases[] = {
      {"one zero byte", {0}, unknown},
      {"seven bytes of a png", prefix(png, 7), unknown},
      {"text", std::vector<unsigned char>(text.begin(), text.end()), unknown},
      {"png signature only", prefix(png, 8), undecodable},
      {"png cut in its header chunk", prefix(png, 20), undecodable},
      {"jpeg cut in its header", prefix(jpeg, 16), undecodable},
      {"bmp cut before its colour masks end", prefix(bmp565, 60), undecodable},
      {"psd cut in its packed rows", prefix(psd, psd.size() / 2), undecodable},
      {"psd row running into the next", psdLongRow, undecodable},
      // Palette indices whose colour map starts at index 0xA7D0 and is not
      // even marked present: FreeImage wrote its palette entries past the end.
      {"tga colour map past its palette",
       {0x09, 0x00, 0x09, 0xD0, 0xA7, 0x50, 0x58, 0x4E, 0xFF, 0xFF, 0xFF, 0x10, 0x02, 0x00, 0x11, 0x00, 0x08,
        0x53, 0x00, 0x00, 0x91, 0x00, 0x00, 0xFF, 0x01, 0x00, 0x00, 0x00, 0xB9, 0xC7, 0x2F, 0x2A, 0x53, 0x00},
       undecodable},
      // Grey levels with no colour map, whose map fields still claim one of
      // 65535 entries from index 0xA7D0: the same write past the palette.
      {"tga grey levels with a map past the palette",
       {0x09, 0x00, 0x0B, 0xD0, 0xA7, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x10, 0x01, 0x00, 0x03, 0x01, 0x08,
        0x53, 0x00, 0x00, 0x0D, 0x0D, 0x0D, 0x0D, 0xAC, 0x0D, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xFB, 0x03},
       undecodable},
      // An icon directory of 43 entries in 141 bytes: FreeImage copied past its bitmap.
      {"icon directory longer than the file", _iconOf43Entries(), undecodable},
      // 247 x 262397 pixels in 50 bytes: FreeImage made a blank picture of it.
      {"icon far denser than any coding",
       {0x00, 0x00, 0x01, 0x00, 0x00, 0x38, 0x40, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x09, 0xFF, 0xFF, 0xFF, 0xFB,
        0x01, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x40, 0x00, 0x01, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x01, 0x00, 0x7F, 0x1E, 0x01, 0xE5, 0x0F, 0x90, 0x00, 0x00},
       undecodable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qnError::getInstance()->setCode(77);
    _expectMemoryRefusal(c.bytes, c.says);
    EXPECT_EQ(qnError::getInstance()->getCode(), 77);
  }
}

// Headers that announce 20000 x 20000 pixels over a few bytes of data: both
// loaders refuse them from the header, before FreeImage allocates anything.
TEST_F(ImageLoaderTest, PicturesAboveTheSizeLimitAreRefusedFromTheirHeader) {
  const Picture picture = fixtures::gradient(kWidth, kHeight);
  // 20000 * 20000 is 400,000,000 pixels, more than double the limit of 178,956,970. The side still
  // fits the 16-bit size fields of Targa and JPEG, so one value serves all five headers.
  const uint32_t side = 20000;
  // 20000 is 0x4E20, so this writes 0x20 then 0x4E, while be16 below writes 0x4E then 0x20. Which
  // one applies depends on the format's byte order.
  auto le16 = [](std::vector<unsigned char>& b, size_t at, uint32_t v) {
    b[at] = static_cast<unsigned char>(v);
    b[at + 1] = static_cast<unsigned char>(v >> 8);
  };
  auto be16 = [](std::vector<unsigned char>& b, size_t at, uint32_t v) {
    b[at] = static_cast<unsigned char>(v >> 8);
    b[at + 1] = static_cast<unsigned char>(v);
  };
  auto be32 = [&](std::vector<unsigned char>& b, size_t at, uint32_t v) {
    be16(b, at, v >> 16);
    be16(b, at + 2, v & 0xFFFF);
  };
  std::vector<unsigned char> bmp = fixtures::encodeAndUnload(fixtures::toBitmap24(picture), FIF_BMP);
  // The info header follows the 14-byte file header, and its own first 4 bytes are its size. Width
  // is therefore at 18 and height at 22.
  fixtures::put32(bmp, 18, side);
  fixtures::put32(bmp, 22, side);
  std::vector<unsigned char> tga = fixtures::encodeAndUnload(fixtures::toBitmap24(picture), FIF_TARGA);
  le16(tga, 12, side);
  le16(tga, 14, side);
  std::vector<unsigned char> jpeg = fixtures::encodeAndUnload(fixtures::toBitmap24(picture), FIF_JPEG);
  // Starts after the 2-byte start-of-image marker. The size is not at a fixed offset, since the
  // segments before the frame header vary in length. After the marker come a 2-byte length and 1
  // byte of precision, which puts height at +5 and width at +7. The bound keeps the last byte
  // written, at + 8, inside the vector.
  for (size_t at = 2; at + 9 < jpeg.size(); ++at)
    if (jpeg[at] == 0xFF && jpeg[at + 1] == 0xC0) {  // start of frame: height, then width
      be16(jpeg, at + 5, side);
      be16(jpeg, at + 7, side);
      break;
    }
  std::vector<unsigned char> dds = fixtures::encodeDds24(picture);
  // DDS stores height before width, after the 4-byte magic, the header size and the flags.
  fixtures::put32(dds, 12, side);
  fixtures::put32(dds, 16, side);
  std::vector<unsigned char> psd = fixtures::encodePsd(picture, true, false);
  // PSD also stores height first, at 4 + 2 + 6 + 2 = 14, after the signature, version, reserved
  // bytes and channel count.
  be32(psd, 14, side);
  be32(psd, 18, side);
  // Holds pointers, so the vectors patched above have to outlive the table.
  struct Case {
    const char* name;
    const std::vector<unsigned char>* bytes;
  };
  // GIF and the other formats: test_image_loader_claims.cpp.
  const Case cases[] = {{"huge.bmp", &bmp}, {"huge.tga", &tga}, {"huge.jpg", &jpeg},
                        {"huge.dds", &dds}, {"huge.psd", &psd}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      TraceCapture traces;
      Record record;
      EXPECT_EQ(loader()->load(&record, c.bytes->data(), static_cast<int>(c.bytes->size())), QN_RETURN_CODE_ERROR);
      EXPECT_EQ(record.m_pData, nullptr);
      ASSERT_EQ(traces.lines.size(), 1u);
      EXPECT_EQ(traces.lines[0].level, QN_TRACE_LEVEL_WARNING);
      EXPECT_EQ(traces.lines[0].text,
                "qnImageLoaderFreeImage::load(): Unable to load image from memory lump - 20000 x 20000 pixels is "
                "larger than the limit of 178956970 pixels.");
    }
    {
      // The expected picture and tolerance stay empty because write() uses just the name and the
      // bytes. The name must carry the right extension, or the load would fail with code 2 before
      // the size is looked at.
      const std::string path = write(Sample{c.name, *c.bytes, {}, 0});
      qnError::getInstance()->clear();
      TraceCapture traces;
      Record record;
      EXPECT_EQ(loader()->load(&record, path.c_str()), QN_RETURN_CODE_ERROR);
      EXPECT_EQ(record.m_pData, nullptr);
      // The trace and the description share this text and differ in the prefix alone.
      const std::string text =
          "Unable to load the file [" + path + "] - 20000 x 20000 pixels is larger than the limit of 178956970 pixels.";
      // The size limit has a code of its own, 6, distinct from the 3 given for damaged files.
      EXPECT_EQ(qnError::getInstance()->getCode(), 6);
      EXPECT_EQ(_description(), "qnImageLoaderFreeImage: " + text);
      ASSERT_EQ(traces.lines.size(), 1u);
      EXPECT_EQ(traces.lines[0].level, QN_TRACE_LEVEL_WARNING);
      EXPECT_EQ(traces.lines[0].text, "qnImageLoaderFreeImage::load(): " + text);
    }
  }
}

// Files far shorter than the pixels their header announces are damaged:
// both loaders refuse them before FreeImage allocates the picture (it would
// fill what is missing with zeros and report success).
TEST_F(ImageLoaderTest, PicturesWhosePixelsAreNotInTheFileAreRefused) {
  const Picture picture = fixtures::gradient(kWidth, kHeight);
  auto prefix = [](const std::vector<unsigned char>& bytes, size_t length) {
    return std::vector<unsigned char>(bytes.begin(), bytes.begin() + length);
  };
  // A Targa header alone announcing 4137 x 30924 true-colour pixels.
  std::vector<unsigned char> headerOnly(18, 0);
  // Type 2 is uncompressed true colour, and the 24 in byte 16 is its bits per pixel. The size,
  // 4137 * 30924 = 127,932,588 pixels, is below the limit of 178,956,970, so the refusal has to
  // come from the missing data and not from the size check.
  headerOnly[2] = 2;
  headerOnly[12] = 4137 & 0xFF;
  headerOnly[13] = 4137 >> 8;
  headerOnly[14] = 30924 & 0xFF;
  headerOnly[15] = 30924 >> 8;
  headerOnly[16] = 24;
  const std::vector<unsigned char> tga = fixtures::encodeAndUnload(fixtures::toBitmap24(picture), FIF_TARGA);
  // Counts from the front: the 18-byte header, the identification field whose length is in byte 0,
  // then 2553 pixel bytes. Cutting at this position minus one removes the last byte of the last
  // pixel, whatever follows the pixels in the file.
  const size_t tgaPixels = 18 + tga[0] + static_cast<size_t>(kWidth) * kHeight * 3;
  std::vector<unsigned char> rleHeaderOnly = headerOnly;
  // Type 10 is the run-length coded form of type 2. At 4 bytes a packet, the 4000 bytes hold 1000
  // packets. Even if they were runs of the maximum 128 pixels, they would cover just 128,000 of
  // the 127,932,588 announced.
  rleHeaderOnly[2] = 10;
  rleHeaderOnly.resize(18 + 4000, 0);  // 4000 bytes of literal one-pixel packets: too few
  const std::vector<unsigned char> rle =
      fixtures::encodeAndUnload(fixtures::toBitmap24(picture), FIF_TARGA, TARGA_SAVE_RLE);
  const std::vector<unsigned char> bmp = fixtures::encodeAndUnload(fixtures::toBitmap24(picture), FIF_BMP);
  // BMP rows are padded to a multiple of 4 bytes: (111 + 3) / 4 * 4 = 112, which leaves one
  // padding byte per row.
  const size_t bmpRow = (kWidth * 3 + 3) / 4 * 4;
  Picture decoded;
  const std::vector<unsigned char> dxt5 = fixtures::encodeDxt(5, kWidth, kHeight, &decoded);
  // No bits per pixel: FreeImage makes a blank picture of the announced size.
  std::vector<unsigned char> noPixelSize = fixtures::encodeDds24(picture);
  // Byte 88 is the bit count in the DDS pixel format. The pixel data stays complete, so this case
  // is refused for its header and not for its length.
  fixtures::put32(noPixelSize, 88, 0);
  std::vector<unsigned char> unknownCode = dxt5;  // a compression FreeImage reads as blank 8-bit pixels
  // Overwrites the four-character code at byte 84 of the copy. Exactly 4 bytes are copied, leaving
  // out the literal's terminating zero, which would spill into the next field.
  std::memcpy(&unknownCode[84], "ATI2", 4);
  struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
  };
  // Lossless cuts are as small as the format allows: one byte for Targa, and one 16-byte tile for
  // DXT5. The DDS header alone is 4 + 124 = 128 bytes.
  const Case cases[] = {
      {"header-only.tga", headerOnly},
      {"one-pixel-short.tga", prefix(tga, tgaPixels - 1)},
      {"few-packets.tga", rleHeaderOnly},
      {"cut-packets.tga", prefix(rle, rle.size() / 2)},
      {"two-rows-short.bmp", prefix(bmp, bmp.size() - 2 * bmpRow)},
      {"header-only.dds", prefix(fixtures::encodeDds24(picture), 128)},
      {"no-pixel-size.dds", noPixelSize},
      {"unknown-code.dds", unknownCode},
      {"one-block-short.dds", prefix(dxt5, dxt5.size() - 16)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The two loaders word this refusal differently. The memory loader says the image could not be
    // decoded; the file loader gives its general "format not supported" with code 3.
    _expectMemoryRefusal(c.bytes, "the image could not be decoded.");
    {
      const std::string path = write(Sample{c.name, c.bytes, {}, 0});
      qnError::getInstance()->clear();
      TraceCapture traces;
      Record record;
      EXPECT_EQ(loader()->load(&record, path.c_str()), QN_RETURN_CODE_ERROR);
      EXPECT_EQ(record.m_pData, nullptr);
      EXPECT_EQ(qnError::getInstance()->getCode(), 3);
      ASSERT_EQ(traces.lines.size(), 1u);
      EXPECT_EQ(traces.lines[0].text,
                "qnImageLoaderFreeImage::load(): Unable to load the file [" + path + "] - format not supported.");
    }
  }
  // Formats only the memory loader meets: whole, they load; cut, they are
  // refused. Headers written here for 5 x 3 pixels.
  const std::vector<unsigned char> ppm = fixtures::encodeAndUnload(fixtures::toBitmap24(picture), FIF_PPMRAW);
  std::vector<unsigned char> pcx(128, 0);
  // PCX stores the last column and row, not the size: 4 and 2 mean 5 x 3. Byte 65 is the number of
  // planes and byte 66 the bytes per plane row, 5 rounded up to the even 6.
  pcx[0] = 10, pcx[1] = 5, pcx[2] = 1, pcx[3] = 8, pcx[8] = 4, pcx[10] = 2, pcx[65] = 3, pcx[66] = 6;
  pcx.resize(128 + 3 * 3 * 6, 0x20);  // literal bytes below 0xC0: 3 rows of 3 planes of 6 bytes
  // Sun raster fields are big-endian 32-bit numbers: magic, width 5, height 3, depth 24, data
  // length 48, then type 1, with no colour map. The length 48 matches the three 16-byte rows
  // appended below.
  std::vector<unsigned char> ras = {0x59, 0xA6, 0x6A, 0x95, 0, 0, 0, 5, 0, 0, 0, 3, 0, 0, 0, 24,
                                    0,    0,    0,    48,   0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
  ras.resize(32 + 3 * 16, 0x40);  // 15 bytes a row, padded to 16
  std::vector<unsigned char> sgi(512, 0);
  // SGI fields are big-endian 16-bit numbers, so the small values go into the odd bytes: 3
  // dimensions of 5, 3 and 3 channels. Byte 2 stays 0 for uncompressed data, which gives the 5 * 3
  // * 3 = 45 bytes appended below without padding.
  sgi[0] = 0x01, sgi[1] = 0xDA, sgi[3] = 1, sgi[5] = 3, sgi[7] = 5, sgi[9] = 3, sgi[11] = 3;
  sgi.resize(512 + 5 * 3 * 3, 0x60);
  // Two palette indices and their colour map of 24-bit entries.
  const std::vector<unsigned char> mappedTga = {0, 1, 1, 0, 0, 2, 0, 24,  0, 0,   0, 0, 2,
                                                0, 1, 0, 8, 0, 0, 0, 255, 0, 255, 0, 0, 1};
  // The colour-mapped Targa is 18 header bytes, two 3-byte palette entries and two index bytes, 26
  // in all.
  const Case memoryOnly[] = {
      {"ppm", ppm}, {"pcx", pcx}, {"ras", ras}, {"sgi", sgi}, {"colour-mapped tga", mappedTga},
  };
  for (const Case& c : memoryOnly) {
    SCOPED_TRACE(c.name);
    {
      Record record;
      // Proves that the whole sample is accepted, so that the refusal below can be put down to the
      // cut. The pixels themselves are not compared.
      EXPECT_EQ(loader()->load(&record, c.bytes.data(), static_cast<int>(c.bytes.size())), QN_RETURN_CODE_OK);
    }
    // Drops the last third. The mapped Targa goes from 26 to 18 bytes, the bare header; the raster
    // from 80 to 54, leaving 22 of its 48 pixel bytes. The signature at the front survives, hence
    // "could not be decoded" and not "Unknown format".
    _expectMemoryRefusal(prefix(c.bytes, c.bytes.size() - c.bytes.size() / 3), "the image could not be decoded.");
  }

  // Only the padding of the last row missing: every pixel is there.
  Record record;
  // Removes 112 - 111 = 1 byte. This is the counterpart of the refusals above: a length check that
  // demanded the full padded row would wrongly reject this file.
  const std::vector<unsigned char> unpadded = prefix(bmp, bmp.size() - (bmpRow - kWidth * 3));
  ASSERT_EQ(loader()->load(&record, unpadded.data(), static_cast<int>(unpadded.size())), QN_RETURN_CODE_OK);
  EXPECT_TRUE(matches(record, picture, 0));
}

// DXT surfaces decode as the format defines them whatever their size: the
// fixtures' own decoder gives the expected pixels, and where FreeImage
// decodes right (DXT1 in whole 4 x 4 tiles) FreeImage agrees with it.
TEST_F(ImageLoaderMemory, DxtSurfacesDecodeAsTheFormatDefinesThemAtEverySize) {
  // Mixes sizes below one tile, sizes with partly used tiles at the edges and whole-tile sizes. 13
  // x 6, for example, takes 4 x 2 tiles, of which the last column uses one pixel in four across.
  const int sizes[][2] = {{1, 1}, {4, 4}, {3, 5}, {8, 12}, {13, 6}, {16, 16}};
  for (int kind : {1, 3, 5}) {
    for (const auto& size : sizes) {
      const int width = size[0], height = size[1];
      SCOPED_TRACE("DXT" + std::to_string(kind) + ", " + std::to_string(width) + " x " + std::to_string(height));
      Picture expected;
      std::vector<unsigned char> dds = fixtures::encodeDxt(kind, width, height, &expected);
      Record record;
      ASSERT_EQ(loader()->load(&record, dds.data(), static_cast<int>(dds.size())), QN_RETURN_CODE_OK);
      // One step per channel is allowed for different rounding of the interpolated colours.
      EXPECT_TRUE(matches(record, expected, 1));
      // The cross-check with FreeImage runs for DXT1 at 4 x 4, 8 x 12 and 16 x 16; the remaining
      // combinations stop here.
      if (kind != 1 || width % 4 != 0 || height % 4 != 0) continue;
      FIMEMORY* stream = FreeImage_OpenMemory(dds.data(), static_cast<DWORD>(dds.size()));
      FIBITMAP* bitmap = FreeImage_LoadFromMemory(FIF_DDS, stream, 0);
      ASSERT_NE(bitmap, nullptr);
      // The row converter reads 3 bytes a pixel, so the decoded bitmap is brought to 24 bits
      // first. The result is a separate bitmap, and both are unloaded below.
      FIBITMAP* rgb = FreeImage_ConvertTo24Bits(bitmap);
      Record byFreeImage;
      // Format and size have to be set before allocData(), which computes the block's size from
      // them.
      byFreeImage.m_pixelFormat = QN_PIXEL_FORMAT_BYTE_RGB;
      byFreeImage.m_width = width;
      byFreeImage.m_height = height;
      byFreeImage.allocData();
      for (int row = 0; row < height; ++row)
        qnImageLoaderPixels::freeImageRowToRgb(FreeImage_GetScanLine(rgb, row),
                                               byFreeImage.m_pData + static_cast<size_t>(row) * width * 3, width);
      EXPECT_TRUE(matches(byFreeImage, expected, 1)) << "FreeImage's own decode";
      FreeImage_Unload(rgb);
      FreeImage_Unload(bitmap);
      FreeImage_CloseMemory(stream);
    }
  }
}

// Bad arguments are the caller's mistake and are reported through the return code alone. One trace
// list and one marker code cover the whole sequence, so a single trace or error set by one of the
// ten calls fails the test.
TEST_F(ImageLoaderTest, MissingArgumentsReturnBadParameterSilently) {
  const unsigned char byte = 0;
  Record record;
  TraceCapture traces;
  qnError::getInstance()->setCode(77);
  EXPECT_EQ(loader()->load(nullptr, &byte, 1), QN_RETURN_CODE_BAD_PARAMETER);
  // The cast spells out the pointer type, so it is clear which overload is being tested.
  EXPECT_EQ(loader()->load(&record, static_cast<const unsigned char*>(nullptr), 1), QN_RETURN_CODE_BAD_PARAMETER);
  EXPECT_EQ(loader()->load(&record, &byte, 0), QN_RETURN_CODE_BAD_PARAMETER);
  EXPECT_EQ(loader()->load(&record, &byte, -5), QN_RETURN_CODE_BAD_PARAMETER);
  EXPECT_EQ(loader()->load(nullptr, "a.png"), QN_RETURN_CODE_BAD_PARAMETER);
  EXPECT_EQ(loader()->load(&record, static_cast<const char*>(nullptr)), QN_RETURN_CODE_BAD_PARAMETER);
  EXPECT_EQ(loader()->load(&record, ""), QN_RETURN_CODE_BAD_PARAMETER);
  EXPECT_EQ(loader()->save(nullptr, "a.png", 0), QN_RETURN_CODE_BAD_PARAMETER);
  // The record is empty here as well, yet the result is BAD_PARAMETER and not the ERROR with a
  // trace that an empty record gets with a usable name. The name is therefore checked before the
  // pixels.
  EXPECT_EQ(loader()->save(&record, nullptr, 0), QN_RETURN_CODE_BAD_PARAMETER);
  EXPECT_EQ(loader()->save(&record, "", 0), QN_RETURN_CODE_BAD_PARAMETER);
  EXPECT_TRUE(traces.lines.empty());
  EXPECT_EQ(qnError::getInstance()->getCode(), 77);
}

TEST_F(ImageLoaderTest, AllocationFailureReportsTheBytesRequired) {
  const Sample sample{"rgb24.png",
                      fixtures::encodeAndUnload(fixtures::toBitmap24(fixtures::gradient(kWidth, kHeight)), FIF_PNG),
                      {},
                      0};
  const std::string path = write(sample);
  // 37 * 23 * 3 = 2553, the size of the RGB block that the loader asks for.
  const std::string bytes = std::to_string(kWidth * kHeight * 3);
  {
    qnError::getInstance()->clear();
    TraceCapture traces;
    Record record;
    // Makes the next qnKma allocation fail. It is armed just before the call and switched off
    // right after it, so that the failure hits the loader's pixel block and nothing else.
    qnKma::setFailAfter(0);
    EXPECT_EQ(loader()->load(&record, path.c_str()), QN_RETURN_CODE_ERROR);
    qnKma::setFailAfter(-1);
    const std::string text = "qnImageLoaderFreeImage::load(): Memory allocation error - Memory required:[" + bytes +
                             " bytes] to load [" + path + "].";
    EXPECT_EQ(qnError::getInstance()->getCode(), 5);
    EXPECT_EQ(_description(), text);
    ASSERT_EQ(traces.lines.size(), 1u);
    EXPECT_EQ(traces.lines[0].level, QN_TRACE_LEVEL_ERROR);
    EXPECT_EQ(traces.lines[0].text, text);
    EXPECT_EQ(record.m_pData, nullptr);
    // The size is filled in before the block is requested. After this failure the record has a
    // size but no pixels, unlike the other refusals, which leave the width at 0. Callers have to
    // go by the return code or m_pData, not by the size.
    EXPECT_EQ(record.m_width, kWidth) << "the record keeps the size it was given";
    EXPECT_EQ(record.m_height, kHeight);
  }
  {
    // As with the other refusals, the memory overload reports the failure by trace and return code
    // and leaves the error code as it was.
    qnError::getInstance()->setCode(77);
    TraceCapture traces;
    Record record;
    qnKma::setFailAfter(0);
    EXPECT_EQ(loader()->load(&record, sample.bytes.data(), static_cast<int>(sample.bytes.size())),
              QN_RETURN_CODE_ERROR);
    qnKma::setFailAfter(-1);
    ASSERT_EQ(traces.lines.size(), 1u);
    EXPECT_EQ(traces.lines[0].level, QN_TRACE_LEVEL_ERROR);
    EXPECT_EQ(traces.lines[0].text, "qnImageLoaderFreeImage::load(): Memory allocation error - Memory required:[" +
                                        bytes + " bytes] to load image from memory lump.");
    EXPECT_EQ(record.m_pData, nullptr);
    EXPECT_EQ(qnError::getInstance()->getCode(), 77);
  }
}

TEST_F(ImageLoaderSave, ColoursSurviveARoundTrip) {
  const Picture picture = fixtures::gradient(kWidth, kHeight);
  struct Case {
    const char* name;
    int tolerance;
  };
  // JPEG is the one lossy format in the list and gets a wide tolerance; the others must return the
  // exact pixels.
  const Case cases[] = {{"round.png", 0}, {"round.bmp", 0}, {"round.tga", 0},
                        {"round.tif", 0}, {"round.psd", 0}, {"round.jpg", 24}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = m_dir.file(c.name);
    Record original;
    loader_test::fill(original, picture);
    TraceCapture traces;
    ASSERT_EQ(loader()->save(&original, path.c_str(), 0), QN_RETURN_CODE_OK);
    ASSERT_EQ(traces.lines.size(), 1u);
    EXPECT_EQ(traces.lines[0].level, QN_TRACE_LEVEL_DEBUG);
    EXPECT_EQ(traces.lines[0].text, "qnImageLoaderFreeImage::save(): saving [" + path + "] ok.");

    // The file itself holds the colours (checked without the loader, whose
    // own swap would hide a swap made by save).
    FIBITMAP* written = FreeImage_Load(FreeImage_GetFileType(path.c_str()), path.c_str());
    ASSERT_NE(written, nullptr);
    RGBQUAD colour;
    // Looks at the last pixel of the bottom line, which is row 0 in FreeImage and in the picture
    // alike. Red and blue are enough, as swapping them leaves green where it is.
    ASSERT_TRUE(FreeImage_GetPixelColor(written, kWidth - 1, 0, &colour));
    EXPECT_NEAR(colour.rgbRed, picture.at(kWidth - 1, 0)[0], c.tolerance);
    EXPECT_NEAR(colour.rgbBlue, picture.at(kWidth - 1, 0)[2], c.tolerance);
    FreeImage_Unload(written);

    Record reloaded;
    ASSERT_EQ(loader()->load(&reloaded, path.c_str()), QN_RETURN_CODE_OK);
    EXPECT_TRUE(matches(reloaded, picture, c.tolerance));
  }
}

// Covers a name without extension, an unknown one and the mixed-case "Jpg". In these cases ".jpg"
// is added to the full name and nothing is written under the name as given.
TEST_F(ImageLoaderSave, UnknownOrMissingExtensionWritesASuperbJpegWithJpgAppended) {
  Record record;
  loader_test::fill(record, fixtures::gradient(kWidth, kHeight));
  // Option 1 under an accepted extension gives the reference file for the byte comparison below.
  ASSERT_EQ(loader()->save(&record, m_dir.file("superb.jpg").c_str(), 1), QN_RETURN_CODE_OK);
  const std::vector<unsigned char> superb = fixtures::readFile(m_dir.file("superb.jpg"));
  // Distinct stems: on a case-insensitive file system "shot.Jpg" would be
  // the "shot.jpg" written for "shot".
  const char* names[] = {"shot", "view.xyz", "frame.Jpg"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const std::string path = m_dir.file(name);
    TraceCapture traces;
    // Option 6 would give FreeImage's default quality under a real ".jpg" name, so a match with
    // the superb file shows that the fallback overrides the option.
    ASSERT_EQ(loader()->save(&record, path.c_str(), 6), QN_RETURN_CODE_OK) << "the option does not matter then";
    EXPECT_FALSE(_exists(path));
    ASSERT_TRUE(_exists(path + ".jpg"));
    EXPECT_EQ(FreeImage_GetFileType((path + ".jpg").c_str()), FIF_JPEG);
    EXPECT_EQ(fixtures::readFile(path + ".jpg"), superb) << "written at superb quality";
    ASSERT_EQ(traces.lines.size(), 1u);
    EXPECT_EQ(traces.lines[0].text, "qnImageLoaderFreeImage::save(): saving [" + path + ".jpg] ok.");
  }
}

TEST_F(ImageLoaderSave, JpegQualityFollowsTheOption) {
  Record record;
  loader_test::fill(record, fixtures::gradient(96, 64));
  // Saves under one name per option, so repeated calls overwrite the same file. The upper-case
  // "JPG" is accepted as it stands; were it not, ".jpg" would be appended and the file read back
  // here would not exist.
  auto bytesFor = [&](int option) {
    const std::string path = m_dir.file("quality" + std::to_string(option) + ".JPG");
    EXPECT_EQ(loader()->save(&record, path.c_str(), option), QN_RETURN_CODE_OK);
    return fixtures::readFile(path);
  };
  // Superb to bad: each step down gives a smaller file.
  for (int option = 1; option < 5; ++option) EXPECT_GT(bytesFor(option).size(), bytesFor(option + 1).size()) << option;
  // 6, 7 and any other value take FreeImage's default, which is not one of the five.
  FIBITMAP* bitmap = fixtures::toBitmap24(fixtures::gradient(96, 64));
  const std::vector<unsigned char> freeImageDefault = fixtures::encodeAndUnload(bitmap, FIF_JPEG, JPEG_DEFAULT);
  // Comparing whole files shows that the loader passes FreeImage the same pixels and the same
  // flag, not merely a similar quality.
  for (int option : {0, 6, 7, 42, -1}) EXPECT_EQ(bytesFor(option), freeImageDefault) << option;
}

TEST_F(ImageLoaderSave, TiffOptionsPickTheCompressionAndOption7ThresholdsAt180) {
  // Grey columns around the threshold, then a pure red and a pure white one.
  const unsigned char columns[][3] = {{0, 0, 0},       {179, 179, 179}, {180, 180, 180},
                                      {181, 181, 181}, {255, 0, 0},     {255, 255, 255}};
  const int width = 6, height = 4;
  Picture picture = fixtures::makePicture(width, height);
  for (int row = 0; row < height; ++row)
    for (int x = 0; x < width; ++x) std::memcpy(picture.at(x, row), columns[x], 3);
  Record record;
  loader_test::fill(record, picture);

  const std::string page = m_dir.file("page.tif");
  // Option 7 turns the picture into black and white before writing it, for which the group 4 fax
  // coding is made.
  ASSERT_EQ(loader()->save(&record, page.c_str(), 7), QN_RETURN_CODE_OK);
  const std::vector<unsigned char> file = fixtures::readFile(page);
  EXPECT_EQ(_tiffTag(file, 258), 1) << "one bit per sample";
  EXPECT_EQ(_tiffTag(file, 259), 4) << "CCITT group 4 fax compression";
  Record fax;
  ASSERT_EQ(loader()->load(&fax, page.c_str()), QN_RETURN_CODE_OK);
  // A grey of 180 already counts as white and 179 as black. Pure red becomes black because its
  // grey value is far below 180, although its red channel is 255.
  const int expectedWhite[] = {0, 0, 1, 1, 0, 1};
  for (int x = 0; x < width; ++x)
    for (int row = 0; row < height; ++row)
      for (int c = 0; c < 3; ++c)
        EXPECT_EQ(fax.m_pData[(row * width + x) * 3 + c], expectedWhite[x] ? 255 : 0) << "column " << x;

  const std::string lzw = m_dir.file("lzw.TIF");
  ASSERT_EQ(loader()->save(&record, lzw.c_str(), 6), QN_RETURN_CODE_OK);
  EXPECT_EQ(_tiffTag(fixtures::readFile(lzw), 259), 5) << "LZW";
  // These values have no meaning of their own for TIFF, so they must give the file that FreeImage
  // writes by default, byte for byte.
  for (int option : {1, 5, 8}) {
    const std::string plain = m_dir.file("plain" + std::to_string(option) + ".tif");
    ASSERT_EQ(loader()->save(&record, plain.c_str(), option), QN_RETURN_CODE_OK);
    const std::vector<unsigned char> written = fixtures::readFile(plain);
    // The tag holds three values, one per channel, and _tiffTag returns the first.
    EXPECT_EQ(_tiffTag(written, 258), 8) << "stays RGB at 8 bits per sample";
    EXPECT_EQ(written, fixtures::encodeAndUnload(fixtures::toBitmap24(picture), FIF_TIFF, TIFF_DEFAULT));
  }
}

TEST_F(ImageLoaderSave, RefusalsWriteNothing) {
  // Given a size and a real block, so that the pixel format is the one thing wrong with this
  // record.
  Record rgba;
  rgba.m_pixelFormat = QN_PIXEL_FORMAT_BYTE_RGBA;
  rgba.m_width = 4;
  rgba.m_height = 4;
  rgba.allocData();
  Record empty;
  Record rgb;
  loader_test::fill(rgb, fixtures::gradient(8, 8));
  struct Case {
    Record* record;
    const char* name;
    const char* says;  // the trace after the file name is cut out
  };
  // The GIF and DDS cases have a valid record and a known extension; the refusal comes from
  // FreeImage, which writes no 24-bit GIF and has no DDS writer. The percent sign marks where the
  // path goes.
  const Case cases[] = {
      {&rgba, "rgba.png",
       "qnImageLoaderFreeImage::save(): Pixel format must be QN_PIXEL_FORMAT_BYTE_RGB. Unable to save [%]."},
      {&empty, "empty.png", "qnImageLoaderFreeImage::save(): The image has no pixels. Unable to save [%]."},
      {&rgb, "rgb.gif", "qnImageLoaderFreeImage::save(): saving [%] failed."},
      {&rgb, "rgb.dds", "qnImageLoaderFreeImage::save(): saving [%] failed."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = m_dir.file(c.name);
    std::string expected = c.says;
    expected.replace(expected.find('%'), 1, path);
    TraceCapture traces;
    EXPECT_EQ(loader()->save(c.record, path.c_str(), 0), QN_RETURN_CODE_ERROR);
    // A refused save must not leave an empty or partial file behind.
    EXPECT_FALSE(_exists(path));
    ASSERT_EQ(traces.lines.size(), 1u);
    EXPECT_EQ(traces.lines[0].level, QN_TRACE_LEVEL_WARNING);
    EXPECT_EQ(traces.lines[0].text, expected);
  }
}

TEST_F(ImageLoaderSave, LongNamesAreCutTo1019CharactersBeforeJpgIsAppended) {
  // Folders of up to 200 characters until the path is 850 to 900 long, then a
  // 200-character file name: the cut falls inside the file name.
  std::string folder = m_dir.path();
  // Adds one folder per pass, since create_directory makes a single level. From a 40-character
  // path the lengths run 241, 442, 643, 844 and then 900. The subtraction cannot wrap: the loop
  // runs below 850, so at least 50 characters remain.
  while (folder.size() < 850) {
    folder += "/" + std::string(std::min<size_t>(200, 900 - folder.size() - 1), 'd');
    ASSERT_TRUE(std::filesystem::create_directory(folder));
  }
  const std::string base = folder + "/" + std::string(200, 'f');
  // Makes sure that the full name with ".jpg" would exceed 1024 characters, or the cut would not
  // be exercised. The path so far is 1051 to 1101 long.
  ASSERT_GT(base.size() + 4, 1024u);
  Record record;
  loader_test::fill(record, fixtures::gradient(8, 8));

  TraceCapture traces;
  ASSERT_EQ(loader()->save(&record, base.c_str(), 0), QN_RETURN_CODE_OK);
  // 1019 characters, 4 for ".jpg" and a terminating zero add up to 1024. The folder part ends at
  // 901 at the latest, so the cut leaves the folders intact.
  const std::string written = base.substr(0, 1019) + ".jpg";
  EXPECT_TRUE(_exists(written));
  EXPECT_EQ(FreeImage_GetFileType(written.c_str()), FIF_JPEG);
  ASSERT_EQ(traces.lines.size(), 1u);
  EXPECT_EQ(traces.lines[0].text, "qnImageLoaderFreeImage::save(): saving [" + written + "] ok.");

  // With a known extension the cut name is written as it is, in the format of
  // the extension the full name had.
  const std::string png = base + ".png";
  ASSERT_EQ(loader()->save(&record, png.c_str(), 0), QN_RETURN_CODE_OK);
  // The first 1019 characters contain no extension, so the PNG content proves that the format was
  // chosen from the full name before the cut. The earlier JPEG ends in ".jpg" and is a different
  // file.
  EXPECT_EQ(FreeImage_GetFileType(png.substr(0, 1019).c_str()), FIF_PNG);
}

// The row converters over every width around the vector step, with guard
// bytes after each row: a pixel off or a byte past the row fails.
TEST(ImageLoaderPixels, RowConvertersHandleEveryWidthAndStayInTheirRow) {
  // Starts at 0, where no pixel may be written and the guard bytes alone are checked.
  for (unsigned width = 0; width <= 40; ++width) {
    SCOPED_TRACE(width);
    std::vector<unsigned char> source(3 * width + 16);
    // Steps of 7 modulo 256 do not repeat within the 136 bytes used at most, so a value copied
    // from a wrong position cannot match by chance.
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<unsigned char>(i * 7 + 1);
    // Both converters are held to the same expectation, because exchanging the first and third
    // byte of a pixel is its own inverse.
    for (int direction = 0; direction < 2; ++direction) {
      std::vector<unsigned char> destination(3 * width + 16, 0xEE);
      if (direction == 0)
        qnImageLoaderPixels::freeImageRowToRgb(source.data(), destination.data(), width);
      else
        qnImageLoaderPixels::rgbRowToFreeImage(source.data(), destination.data(), width);
      for (unsigned x = 0; x < width; ++x) {
        EXPECT_EQ(destination[3 * x + 0], source[3 * x + 2]) << x;
        EXPECT_EQ(destination[3 * x + 1], source[3 * x + 1]) << x;
        EXPECT_EQ(destination[3 * x + 2], source[3 * x + 0]) << x;
      }
      for (size_t i = 3 * width; i < destination.size(); ++i)
        EXPECT_EQ(destination[i], 0xEE) << "past the row at " << i;
    }
  }
}

TEST(ImageLoaderPixels, PaletteIndicesPastAShortPaletteGiveBlack) {
  const RGBQUAD palette[2] = {{10, 20, 30, 0}, {40, 50, 60, 0}};  // blue, green, red, reserved
  const BYTE indices[4] = {1, 0, 2, 255};
  unsigned char rgb[12];
  // The third argument is the number of palette entries. Index 1 gives red 60, green 50, blue 40;
  // indices 2 and 255 lie past the two entries and must come out as 0, 0, 0 without the palette
  // being read there.
  qnImageLoaderPixels::expandPaletteRow(indices, palette, 2, rgb, 4);
  const unsigned char expected[12] = {60, 50, 40, 30, 20, 10, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(rgb, expected, sizeof(rgb)), 0);
}

TEST(ImageMemoryDescriptor, AllocDataSizesTheBlockByFormatAndGivesItBack) {
  struct Case {
    QN_PIXEL_FORMAT format;
    int blockSize;
    size_t bytes;  // for a 5 x 3 record
  };
  // Plain formats need width * height * block size, so RGB takes 5 * 3 * 3 = 45. The DXT and 3DC
  // formats count 4 x 4 tiles, rounded up: 5 x 3 pixels make 2 x 1 tiles. Depth has block size 0
  // and gets no block, and the unlisted value 1 is sized like 16 bytes a pixel.
  const Case cases[] = {
      {QN_PIXEL_FORMAT_BYTE_RGB, 3, 45},
      {QN_PIXEL_FORMAT_BYTE_RGBA, 4, 60},
      {QN_PIXEL_FORMAT_FLOAT_RGBA, 16, 240},
      {QN_PIXEL_FORMAT_FLOAT_RGB, 12, 180},
      {QN_PIXEL_FORMAT_DEPTH, 0, 0},
      {QN_PIXEL_FORMAT_DXT1, 8, 2 * 1 * 8},
      {QN_PIXEL_FORMAT_DXT3, 16, 2 * 1 * 16},
      {QN_PIXEL_FORMAT_DXT5, 16, 2 * 1 * 16},
      {QN_PIXEL_FORMAT_ATI_3DC, 16, 2 * 1 * 16},
      {static_cast<QN_PIXEL_FORMAT>(1), 16, 240},
  };
  const long blocks = qnKma::getLiveBlockCount();
  const size_t liveBytes = qnKma::getLiveByteCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(qnUtils::GetTextureBlockSize(c.format), c.blockSize);
    // A plain descriptor and not the Record helper, so that freeing is done by the explicit
    // freeData() call whose effect is checked.
    qnImageMemoryDescriptor record;
    record.m_pixelFormat = c.format;
    record.m_width = 5;
    record.m_height = 3;
    record.allocData();
    record.allocData();  // a second call replaces the block
    EXPECT_EQ(qnKma::getLiveByteCount() - liveBytes, c.bytes);
    // One live block after two allocData() calls shows that the second call freed the first block
    // instead of leaking it.
    EXPECT_EQ(qnKma::getLiveBlockCount() - blocks, c.bytes ? 1 : 0);
    if (c.bytes) {
      ASSERT_NE(record.m_pData, nullptr);
      for (size_t i = 0; i < c.bytes; ++i) ASSERT_EQ(record.m_pData[i], 0) << "zero-filled";
    } else {
      EXPECT_EQ(record.m_pData, nullptr);
    }
    // Also runs for the depth format, where m_pData is null, so freeing an empty record has to be
    // harmless.
    record.freeData();
    EXPECT_EQ(record.m_pData, nullptr);
    EXPECT_EQ(qnKma::getLiveBlockCount(), blocks);
  }
  // A size with one zero side has no pixels, and allocData() must leave the pointer null. No block
  // exists then, which is why nothing is freed afterwards.
  qnImageMemoryDescriptor empty;
  empty.m_width = 0;
  empty.m_height = 7;
  empty.allocData();
  EXPECT_EQ(empty.m_pData, nullptr);
}

}  // namespace
