// Damaged input of every format the loaders meet, through both loaders: cut
// short at a table of lengths and with bytes flipped at a table of places.
// Whatever FreeImage makes of it, a call either loads a whole picture or
// fails with 1 and no block; nothing crashes and nothing is left allocated.
// CTest also runs this program under valgrind, which sees FreeImage's own
// reads and leaks as well.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "image_fixtures.h"
#include "loader_test_support.h"
#include "qnKma.h"
#include "qnTraceMgr.h"

using namespace Quarnel_nsp;
using fixtures::Sample;
using loader_test::loader;
using loader_test::Record;

namespace {

struct Damaged {
  std::string what;
  std::vector<unsigned char> bytes;
};

// Cuts: inside the signature, inside the header, and through the pixel data.
std::vector<Damaged> _cuts(const std::vector<unsigned char>& bytes) {
  const size_t n = bytes.size();
  std::set<size_t> lengths = {1, 2, 4, 8, 12, 16, 24, 32, 54, 64, 128, 256, n / 4, n / 2, 3 * n / 4, n - 16, n - 1};
  std::vector<Damaged> out;
  for (size_t length : lengths)
    if (length > 0 && length < n)
      out.push_back(
          {"cut at " + std::to_string(length), std::vector<unsigned char>(bytes.begin(), bytes.begin() + length)});
  return out;
}

// Flips: every byte of the first 32 (magic numbers, sizes, depths, offsets)
// inverted in turn, a run set to 0xFF where header fields of the common
// formats sit, and bytes spread over the data.
std::vector<Damaged> _flips(const std::vector<unsigned char>& bytes) {
  const size_t n = bytes.size();
  std::vector<Damaged> out;
  for (size_t at = 0; at < 32 && at < n; ++at) {
    std::vector<unsigned char> copy = bytes;
    copy[at] ^= 0xFF;
    out.push_back({"byte " + std::to_string(at) + " inverted", copy});
  }
  for (size_t at = 8; at + 4 <= n && at <= 36; at += 4) {
    std::vector<unsigned char> copy = bytes;
    for (size_t i = at; i < at + 4; ++i) copy[i] = 0xFF;
    out.push_back({"bytes " + std::to_string(at) + "-" + std::to_string(at + 3) + " set to 0xFF", copy});
  }
  for (size_t k = 1; k < 8; ++k) {
    std::vector<unsigned char> copy = bytes;
    const size_t at = n * k / 8;
    copy[at] ^= 0x5A;
    if (at + 1 < n) copy[at + 1] ^= 0xA5;
    out.push_back({"data at " + std::to_string(at) + " flipped", copy});
  }
  return out;
}

std::string _extension(const std::string& name) { return name.substr(name.rfind('.')); }

// The samples: one per format and pixel layout, plus the non-standard types.
std::vector<Sample> _samples() {
  const int size = 64;
  std::vector<Sample> samples;
  std::set<std::vector<unsigned char>> seen;
  for (Sample& sample : fixtures::standardSamples(size, size))
    if (seen.insert(sample.bytes).second) samples.push_back(std::move(sample));
  const fixtures::Picture picture = fixtures::gradient(size, size);
  samples.push_back({"rgb16.png", fixtures::encodeAndUnload(fixtures::bitmapRgb16(picture), FIF_PNG), picture, 0});
  samples.push_back(
      {"float.tif", fixtures::encodeAndUnload(fixtures::rampOfType(FIT_FLOAT, size, size), FIF_TIFF), picture, 0});
  samples.push_back(
      {"lzw.tif", fixtures::encodeAndUnload(fixtures::toBitmap24(picture), FIF_TIFF, TIFF_LZW), picture, 0});
  return samples;
}

// One call's outcome must be whole: a loaded picture with its block, or a
// failure without one.
void _expectWholeOutcome(QN_RETURN_CODE result, const Record& record) {
  if (result == QN_RETURN_CODE_OK) {
    EXPECT_NE(record.m_pData, nullptr);
    EXPECT_GT(record.m_width, 0);
    EXPECT_GT(record.m_height, 0);
    EXPECT_EQ(record.m_pixelFormat, QN_PIXEL_FORMAT_BYTE_RGB);
  } else {
    EXPECT_EQ(result, QN_RETURN_CODE_ERROR);
    EXPECT_EQ(record.m_pData, nullptr);
  }
}

TEST(ImageLoaderDamagedInput, EveryFormatCutAndFlippedLoadsWholeOrFailsCleanly) {
  ASSERT_NE(loader(), nullptr);
  loader_test::ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  // The failures are expected by the hundred; keep them off the console.
  qnTraceMgr::getInstance()->setEchoToStderr(false);
  const long blocksBefore = qnKma::getLiveBlockCount();
  int loaded = 0, failed = 0;
  for (const Sample& sample : _samples()) {
    ASSERT_FALSE(sample.bytes.empty()) << sample.name;
    std::vector<Damaged> damaged = _cuts(sample.bytes);
    for (Damaged& flipped : _flips(sample.bytes)) damaged.push_back(std::move(flipped));
    const std::string path = dir.file("damaged" + _extension(sample.name));
    for (const Damaged& d : damaged) {
      SCOPED_TRACE(sample.name + ", " + d.what);
      {
        Record record;
        const QN_RETURN_CODE result = loader()->load(&record, d.bytes.data(), static_cast<int>(d.bytes.size()));
        _expectWholeOutcome(result, record);
        (result == QN_RETURN_CODE_OK ? loaded : failed)++;
      }
      {
        ASSERT_TRUE(fixtures::writeFile(path, d.bytes));
        Record record;
        const QN_RETURN_CODE result = loader()->load(&record, path.c_str());
        _expectWholeOutcome(result, record);
        (result == QN_RETURN_CODE_OK ? loaded : failed)++;
      }
    }
  }
  qnTraceMgr::getInstance()->setEchoToStderr(true);
  EXPECT_EQ(qnKma::getLiveBlockCount(), blocksBefore);
  // Both outcomes occur: damage in pixel data often still decodes.
  EXPECT_GT(loaded, 0);
  EXPECT_GT(failed, 0);
  std::printf("damaged inputs: %d loaded, %d refused\n", loaded, failed);
}

}  // namespace
