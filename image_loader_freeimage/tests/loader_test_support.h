// What the image-loader tests share: the plug-in loaded the way the engine
// loads it, a scratch folder, and record helpers.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "image_fixtures.h"
#include "qnImageLoader.h"
#include "qnPluginLibrary.h"
#include "qnRecords.h"
#include "scratch_dir.h"

namespace loader_test {

// A fresh folder under the system's temporary folder, removed with its
// contents at the end.
class ScratchDir {
 public:
  ScratchDir() : m_path(qn_test::makeScratchDir("qnImageLoaderTest.")) {}
  ~ScratchDir() {
    std::error_code ignored;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  bool ok() const { return !m_path.empty(); }
  std::string file(const std::string& name) const { return m_path + "/" + name; }
  const std::string& path() const { return m_path; }

 private:
  std::string m_path;
};

// The plug-in object, from the library opened once per test program and
// kept open until exit; null when the library could not be loaded.
inline Quarnel_nsp::qnImageLoader* loader() {
  static Quarnel_nsp::qnPluginLibrary* library = [] {
    auto* opened = new Quarnel_nsp::qnPluginLibrary();
    opened->load("qnImageLoaderFreeImage.qnp");
    return opened;
  }();
  return static_cast<Quarnel_nsp::qnImageLoader*>(library->getPlugin());
}

// A record that gives its pixel block back when the test ends.
struct Record : Quarnel_nsp::qnImageMemoryDescriptor {
  Record() = default;
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;
  ~Record() { freeData(); }
};

// A record holding a copy of the picture's pixels.
inline void fill(Record& record, const fixtures::Picture& picture) {
  record.m_pixelFormat = QN_PIXEL_FORMAT_BYTE_RGB;
  record.m_width = picture.width;
  record.m_height = picture.height;
  record.allocData();
  if (record.m_pData) std::memcpy(record.m_pData, picture.rgb.data(), picture.rgb.size());
}

// Compares the record with the picture, allowing `tolerance` per channel;
// names the first pixel that differs.
inline ::testing::AssertionResult matches(const Quarnel_nsp::qnImageMemoryDescriptor& record,
                                          const fixtures::Picture& expected, int tolerance) {
  if (record.m_width != expected.width || record.m_height != expected.height)
    return ::testing::AssertionFailure() << "size " << record.m_width << "x" << record.m_height << ", expected "
                                         << expected.width << "x" << expected.height;
  if (record.m_pixelFormat != QN_PIXEL_FORMAT_BYTE_RGB)
    return ::testing::AssertionFailure() << "pixel format " << record.m_pixelFormat;
  if (!record.m_pData) return ::testing::AssertionFailure() << "no pixel block";
  for (int row = 0; row < expected.height; ++row)
    for (int x = 0; x < expected.width; ++x)
      for (int c = 0; c < 3; ++c) {
        const int got = record.m_pData[(static_cast<size_t>(row) * expected.width + x) * 3 + c];
        const int want = expected.at(x, row)[c];
        if (got - want > tolerance || want - got > tolerance)
          return ::testing::AssertionFailure() << "pixel (" << x << ", row " << row << ") channel "
                                               << "RGB"[c] << " is " << got << ", expected " << want;
      }
  return ::testing::AssertionSuccess();
}

}  // namespace loader_test
