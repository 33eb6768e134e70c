// The demo's .ico files as make_icons writes them (icon_file.h), read back
// through FreeImage: the images in the order of their sizes, 32 bits with the
// icon's own colours and alpha, and a clear failure where nothing can be
// written.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "icon_file.h"
#include "scratch_dir.h"

namespace {

// A static FreeImage (the Windows build) has no library constructor.
struct FreeImageSession : ::testing::Environment {
  void SetUp() override { FreeImage_Initialise(FALSE); }
  void TearDown() override { FreeImage_DeInitialise(); }
};
// Registered during static initialisation, so FreeImage is set up before the first test runs.
// GoogleTest owns the environment and deletes it.
const auto* const g_session = ::testing::AddGlobalTestEnvironment(new FreeImageSession);

class DemoIcons : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = qn_test::makeScratchDir("qn_demo_icons_");
    // A fatal failure here skips the test body, which would otherwise build its paths from an
    // empty folder name.
    ASSERT_FALSE(m_dir.empty());
  }
  void TearDown() override {
    std::error_code error;
    // The overload with an error code reports a failed removal there instead of throwing, so
    // clean-up can't fail a test.
    std::filesystem::remove_all(m_dir, error);
  }
  std::string m_dir;
};

TEST_F(DemoIcons, EachSizeIsAnImageWithTheIconsColoursAndAlpha) {
  const std::string path = m_dir + "/demo_107.ico";
  ASSERT_TRUE(demo::writeIconFile(path, {32, 16}));
  ASSERT_EQ(FIF_ICO, FreeImage_GetFileType(path.c_str(), 0));
  // The flags open an existing file, read-only, with the page cache in memory.
  FIMULTIBITMAP* icon = FreeImage_OpenMultiBitmap(FIF_ICO, path.c_str(), FALSE, TRUE, TRUE);
  ASSERT_NE(nullptr, icon);
  ASSERT_EQ(2, FreeImage_GetPageCount(icon));
  const int sizes[] = {32, 16};
  for (int page = 0; page < 2; ++page) {
    const int size = sizes[page];
    SCOPED_TRACE(size);
    FIBITMAP* image = FreeImage_LockPage(icon, page);
    ASSERT_NE(nullptr, image);
    EXPECT_EQ(static_cast<unsigned>(size), FreeImage_GetWidth(image));
    EXPECT_EQ(static_cast<unsigned>(size), FreeImage_GetHeight(image));
    ASSERT_EQ(32u, FreeImage_GetBPP(image));
    std::vector<uint32_t> expected(static_cast<size_t>(size) * size);
    demo::drawIcon(expected.data(), size);
    int wrong = 0, clear = 0, opaque = 0;
    for (int y = 0; y < size; ++y) {
      const BYTE* line = FreeImage_GetScanLine(image, size - 1 - y);
      for (int x = 0; x < size; ++x) {
        const BYTE* p = line + 4 * x;
        // The FI_RGBA offsets follow the platform's channel order. Alpha is widened before its
        // shift because a BYTE promotes to int, and 255 << 24 doesn't fit a signed int.
        const uint32_t argb = static_cast<uint32_t>(p[FI_RGBA_ALPHA]) << 24 | p[FI_RGBA_RED] << 16 |
                              p[FI_RGBA_GREEN] << 8 | p[FI_RGBA_BLUE];
        // Mismatches are counted rather than asserted, so a bad image gives one failure instead of
        // up to 1024.
        wrong += argb != expected[static_cast<size_t>(y) * size + x];
        clear += p[FI_RGBA_ALPHA] == 0;
        opaque += p[FI_RGBA_ALPHA] == 255;
      }
    }
    EXPECT_EQ(0, wrong) << "pixels unlike the drawn icon";
    EXPECT_GT(clear, 0) << "the corners are transparent";
    EXPECT_GT(opaque, 0) << "the planet is opaque";
    // FALSE marks the page as unchanged. Each locked page is released before the file is closed.
    FreeImage_UnlockPage(icon, image, FALSE);
  }
  FreeImage_CloseMultiBitmap(icon);
}

TEST_F(DemoIcons, WritingAgainReplacesTheFile) {
  const std::string path = m_dir + "/demo_108.ico";
  ASSERT_TRUE(demo::writeIconFile(path, {32, 16}));
  // The second list is shorter, so an image left from the first write would show in the page
  // count.
  ASSERT_TRUE(demo::writeIconFile(path, {16}));
  FIMULTIBITMAP* icon = FreeImage_OpenMultiBitmap(FIF_ICO, path.c_str(), FALSE, TRUE, TRUE);
  ASSERT_NE(nullptr, icon);
  EXPECT_EQ(1, FreeImage_GetPageCount(icon)) << "the images of the earlier file are gone";
  FreeImage_CloseMultiBitmap(icon);
}

TEST_F(DemoIcons, AFolderThatDoesNotExistFailsAndLeavesNothing) {
  const std::string path = m_dir + "/missing/demo_107.ico";
  testing::internal::CaptureStderr();
  EXPECT_FALSE(demo::writeIconFile(path, {32, 16}));
  // Fetching the text also ends the capture begun above.
  EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("demo_107.ico"));
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
