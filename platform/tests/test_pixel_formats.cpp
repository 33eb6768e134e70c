// Pixel formats: what WGL_ARB_pixel_format says about a format must be what
// a context on it really has; the extension string lists multisampling only
// where formats have samples; scripted drivers replace the list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gl_test_window.h"
#include "platform/scripted_driver.h"

#ifndef GL_SAMPLE_BUFFERS
#define GL_SAMPLE_BUFFERS 0x80A8
#define GL_SAMPLES 0x80A9
#endif

using namespace qnPlatformTest;

namespace {

// The entry point is looked up again on each call, so a change of script between two calls shows
// in the answer. A driver that lacks it gives an empty string, in which listed() finds nothing. A
// context must be current, because wglGetProcAddress depends on one.
std::string extensionString(HDC dc) {
  auto get = reinterpret_cast<PFNWGLGETEXTENSIONSSTRINGARBPROC>(
      wglGetProcAddress("wglGetExtensionsStringARB"));
  return get ? get(dc) : std::string();
}

// Matches whole names only. The search text carries a blank on both sides, and one is put before
// the list so that its first name can match too. In "A_B A_BC ", looking for "A_B" finds the first
// entry, while a list of just "A_BC " gives no match. The last name is found only if the list ends
// with a blank, which the extension string test checks.
bool listed(const std::string& text, const std::string& name) {
  return (" " + text).find(" " + name + " ") != std::string::npos;
}

// A context current on a throw-away window, as the renderer has while it
// queries formats.
struct QueryContext {
  GLWindow w;
  // The checks are EXPECT because gtest's ASSERT macros return from the function and cannot be
  // used in a constructor. A failed window is therefore reported, but the test using this struct
  // still runs on.
  explicit QueryContext(const char* title) {
    EXPECT_TRUE(w.create(title, 8, 8));
    EXPECT_TRUE(w.makeCurrent());
  }
};

// The formats a renderer looking for depth 24 and stencil 8 would take.
std::vector<int> matchingFormats(HDC dc, bool multisampled) {
  std::vector<int> result;
  // The total belongs to the device and not to one format, so format 1 is named here just to fill
  // the parameter. Formats are numbered from 1, which is why the loop includes count itself.
  int count = attrib(dc, 1, WGL_NUMBER_PIXEL_FORMATS_ARB);
  for (int i = 1; i <= count; ++i) {
    // Depth, stencil and colour are compared for equality, not as minimums: a format with 32 depth
    // bits is skipped although it could serve. This keeps both lists to formats that differ in
    // little but their samples.
    if (attrib(dc, i, WGL_SUPPORT_OPENGL_ARB) != 1 || attrib(dc, i, WGL_DRAW_TO_WINDOW_ARB) != 1 ||
        attrib(dc, i, WGL_DOUBLE_BUFFER_ARB) != 1 ||
        attrib(dc, i, WGL_ACCELERATION_ARB) != WGL_FULL_ACCELERATION_ARB ||
        attrib(dc, i, WGL_PIXEL_TYPE_ARB) != WGL_TYPE_RGBA_ARB || attrib(dc, i, WGL_DEPTH_BITS_ARB) != 24 ||
        attrib(dc, i, WGL_STENCIL_BITS_ARB) != 8 || attrib(dc, i, WGL_COLOR_BITS_ARB) != 32) {
      continue;
    }
    // Comparing the two booleans lets one line serve both requests: a format is kept when having
    // sample buffers agrees with what was asked. Results stay in ascending format order, so
    // front() is the lowest number and back() the highest.
    if ((attrib(dc, i, WGL_SAMPLE_BUFFERS_ARB) == 1) == multisampled) result.push_back(i);
  }
  return result;
}

TEST(PixelFormatAttributes, DescribeWhatAContextOnTheFormatHas) {
  // The numbers are collected in an inner scope with its own window, and each format is then tried
  // on a new one. A window's pixel format can be set only once, so the query window could not be
  // switched to the formats under test.
  std::vector<int> formats;
  {
    QueryContext q("AttribQuery");
    // With a null descriptor DescribePixelFormat fills in nothing and just returns the highest
    // format number, which must agree with the ARB count.
    EXPECT_EQ(attrib(q.w.dc, 1, WGL_NUMBER_PIXEL_FORMATS_ARB),
              DescribePixelFormat(q.w.dc, 1, sizeof(PIXELFORMATDESCRIPTOR), nullptr));
    auto regular = matchingFormats(q.w.dc, false);
    auto multi = matchingFormats(q.w.dc, true);
    ASSERT_FALSE(regular.empty());
    // One format without samples is required, but one with samples is optional, as a driver may
    // offer none. The loop below then runs once instead of twice.
    formats.push_back(regular.back());
    if (!multi.empty()) formats.push_back(multi.front());
  }
  for (int format : formats) {
    SCOPED_TRACE(format);
    GLWindow w;
    ASSERT_TRUE(w.create("AttribCheck", 16, 16, format));
    ASSERT_TRUE(w.makeCurrent());
    // Starting from zero means a glGet call that fails leaves 0 behind and not a stray value.
    GLint red = 0, green = 0, blue = 0, alpha = 0, depth = 0, stencil = 0, buffers = 0, samples = 0;
    GLboolean doubleBuffer = GL_FALSE;
    glGetIntegerv(GL_RED_BITS, &red);
    glGetIntegerv(GL_GREEN_BITS, &green);
    glGetIntegerv(GL_BLUE_BITS, &blue);
    glGetIntegerv(GL_ALPHA_BITS, &alpha);
    glGetIntegerv(GL_DEPTH_BITS, &depth);
    glGetIntegerv(GL_STENCIL_BITS, &stencil);
    glGetIntegerv(GL_SAMPLE_BUFFERS, &buffers);
    glGetIntegerv(GL_SAMPLES, &samples);
    glGetBooleanv(GL_DOUBLEBUFFER, &doubleBuffer);
    EXPECT_EQ(attrib(w.dc, format, WGL_RED_BITS_ARB), red);
    EXPECT_EQ(attrib(w.dc, format, WGL_GREEN_BITS_ARB), green);
    EXPECT_EQ(attrib(w.dc, format, WGL_BLUE_BITS_ARB), blue);
    EXPECT_EQ(attrib(w.dc, format, WGL_ALPHA_BITS_ARB), alpha);
    // The colour total includes alpha here: a format with 8 bits in each of four channels must
    // report 32, not 24. matchingFormats() asks for 32 on the same footing.
    EXPECT_EQ(attrib(w.dc, format, WGL_COLOR_BITS_ARB), red + green + blue + alpha);
    EXPECT_EQ(attrib(w.dc, format, WGL_DEPTH_BITS_ARB), depth);
    EXPECT_EQ(attrib(w.dc, format, WGL_STENCIL_BITS_ARB), stencil);
    EXPECT_EQ(attrib(w.dc, format, WGL_SAMPLE_BUFFERS_ARB), buffers);
    EXPECT_EQ(attrib(w.dc, format, WGL_SAMPLES_ARB), samples);
    EXPECT_EQ(attrib(w.dc, format, WGL_DOUBLE_BUFFER_ARB), doubleBuffer ? 1 : 0);
    PIXELFORMATDESCRIPTOR pfd{};
    DescribePixelFormat(w.dc, format, sizeof(pfd), &pfd);
    EXPECT_EQ(pfd.cDepthBits, depth);
    EXPECT_EQ(pfd.cStencilBits, stencil);
    // The red field must lie inside a 32-bit pixel. With 8 red bits at shift 16, for instance, the
    // sum is 24.
    EXPECT_EQ(pfd.cRedShift + pfd.cRedBits <= 32, true);
  }
}

TEST(PixelFormatAttributes, BadQueriesFail) {
  QueryContext q("AttribBad");
  auto get = reinterpret_cast<PFNWGLGETPIXELFORMATATTRIBIVARBPROC>(
      wglGetProcAddress("wglGetPixelFormatAttribivARB"));
  ASSERT_NE(get, nullptr);
  int count = attrib(q.w.dc, 1, WGL_NUMBER_PIXEL_FORMATS_ARB);
  int attribute = WGL_DEPTH_BITS_ARB, value = 0;
  // The two numbers just outside the valid range 1 to count are tried: count + 1 here and 0 below.
  // The attribute is a good one, so only the format number can be the cause of failure.
  EXPECT_FALSE(get(q.w.dc, count + 1, 0, 1, &attribute, &value));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PIXEL_FORMAT));
  EXPECT_FALSE(get(q.w.dc, 0, 0, 1, &attribute, &value));
  attribute = 0x1234;
  EXPECT_FALSE(get(q.w.dc, 1, 0, 1, &attribute, &value));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
  // A valid attribute is put back first. Otherwise the calls below would fail because of the
  // unknown attribute, and would prove nothing about the layer plane, the device handle or the
  // null list.
  attribute = WGL_DEPTH_BITS_ARB;
  EXPECT_FALSE(get(q.w.dc, 1, 1, 1, &attribute, &value));  // no overlay planes
  EXPECT_FALSE(get(reinterpret_cast<HDC>(static_cast<uintptr_t>(8)), 1, 0, 1, &attribute, &value));
  EXPECT_FALSE(get(q.w.dc, 1, 0, 1, nullptr, &value));
  PIXELFORMATDESCRIPTOR pfd{};
  EXPECT_EQ(DescribePixelFormat(q.w.dc, count + 1, sizeof(pfd), &pfd), 0);
  // The third argument is the size of the caller's structure. Ten bytes cannot hold a
  // PIXELFORMATDESCRIPTOR, so the call must return 0.
  EXPECT_EQ(DescribePixelFormat(q.w.dc, 1, 10, &pfd), 0);
  EXPECT_EQ(ChoosePixelFormat(q.w.dc, nullptr), 0);
}

TEST(PixelFormatAttributes, ChoosePixelFormatArbHonoursExactAndMinimumAttributes) {
  QueryContext q("ChooseArb");
  auto choose = reinterpret_cast<PFNWGLCHOOSEPIXELFORMATARBPROC>(
      wglGetProcAddress("wglChoosePixelFormatARB"));
  ASSERT_NE(choose, nullptr);
  // The list is made of attribute and value pairs and ends at the single 0. The first three must
  // match exactly, while depth and stencil are lower limits: a format with 24 depth bits satisfies
  // the request for 16.
  const int wanted[] = {WGL_DRAW_TO_WINDOW_ARB, 1, WGL_SUPPORT_OPENGL_ARB, 1,
                        WGL_DOUBLE_BUFFER_ARB,  1, WGL_DEPTH_BITS_ARB,     16,
                        WGL_STENCIL_BITS_ARB,   8, 0};
  int formats[64];
  UINT found = 0;
  // The 64 is the room in the array. The loop and the formats[found - 1] lookup below rely on
  // found staying within it, and on found being at least 1, hence the ASSERT that follows.
  ASSERT_TRUE(choose(q.w.dc, wanted, nullptr, 64, formats, &found));
  ASSERT_GT(found, 0u);
  for (UINT i = 0; i < found; ++i) {
    EXPECT_EQ(attrib(q.w.dc, formats[i], WGL_DOUBLE_BUFFER_ARB), 1);
    EXPECT_GE(attrib(q.w.dc, formats[i], WGL_DEPTH_BITS_ARB), 16);
    EXPECT_GE(attrib(q.w.dc, formats[i], WGL_STENCIL_BITS_ARB), 8);
  }
  // The closest comes first: no more depth than the best candidate needs.
  EXPECT_LE(attrib(q.w.dc, formats[0], WGL_DEPTH_BITS_ARB), attrib(q.w.dc, formats[found - 1], WGL_DEPTH_BITS_ARB));
  // One unknown attribute must make the whole call fail. It may not be skipped as if the remaining
  // list were acceptable.
  const int unknown[] = {0x7777, 1, 0};
  EXPECT_FALSE(choose(q.w.dc, unknown, nullptr, 64, formats, &found));
}

TEST(WglExtensionString, ListsMultisampleOnlyWhenAFormatHasSamples) {
  QueryContext q("ExtString");
  std::string text = extensionString(q.w.dc);
  EXPECT_TRUE(listed(text, "WGL_ARB_extensions_string"));
  EXPECT_TRUE(listed(text, "WGL_ARB_pixel_format"));
  // This has to be an ASSERT placed before the next check, because calling back() on an empty
  // string is undefined.
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), ' ');  // every name ends with a blank, as drivers write it
  bool anySamples = false;
  int count = attrib(q.w.dc, 1, WGL_NUMBER_PIXEL_FORMATS_ARB);
  for (int i = 1; i <= count && !anySamples; ++i) anySamples = attrib(q.w.dc, i, WGL_SAMPLE_BUFFERS_ARB) == 1;
  // Equality tests both directions: listing the extension with no multisampled format fails, and
  // so does leaving it out when one exists.
  EXPECT_EQ(listed(text, "WGL_ARB_multisample"), anySamples);
}

// ---- scripted drivers ---------------------------------------------------------

class ScriptedFormats : public ::testing::Test {
 protected:
  // The script is process-wide state, so it must be dropped after each test. gtest runs TearDown
  // even when an ASSERT ended the test body early, which keeps one test's formats out of the next.
  void TearDown() override { qnScriptedDriver::reset(); }
  static qnScriptedDriver::PixelFormat format(int samples, int depth = 24, int stencil = 8) {
    qnScriptedDriver::PixelFormat f;
    f.depthBits = depth;
    f.stencilBits = stencil;
    f.samples = samples;
    return f;
  }
};

TEST_F(ScriptedFormats, AnswerAsScriptedAndStillDraw) {
  struct Case {
    const char* name;
    std::vector<qnScriptedDriver::PixelFormat> formats;
    bool multisample;
  };
  const Case cases[] = {
      {"2-4-8 samples", {format(0), format(2), format(4), format(4), format(8), format(8), format(0, 16, 0)}, true},
      {"no samples", {format(0, 16, 0), format(0), format(0, 24, 0)}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The list is set before the window exists, so that choosing the window's format and making
    // its context already go through the scripted formats.
    qnScriptedDriver::setPixelFormats(c.formats);
    QueryContext q("Scripted");
    const int count = static_cast<int>(c.formats.size());
    ASSERT_EQ(attrib(q.w.dc, 1, WGL_NUMBER_PIXEL_FORMATS_ARB), count);
    EXPECT_EQ(DescribePixelFormat(q.w.dc, 1, sizeof(PIXELFORMATDESCRIPTOR), nullptr), count);
    for (int i = 1; i <= count; ++i) {
      // Format numbers start at 1 and vector positions at 0, so format i is entry i - 1.
      const auto& f = c.formats[static_cast<size_t>(i - 1)];
      EXPECT_EQ(attrib(q.w.dc, i, WGL_SAMPLE_BUFFERS_ARB), f.samples ? 1 : 0);
      EXPECT_EQ(attrib(q.w.dc, i, WGL_SAMPLES_ARB), f.samples);
      EXPECT_EQ(attrib(q.w.dc, i, WGL_DEPTH_BITS_ARB), f.depthBits);
      EXPECT_EQ(attrib(q.w.dc, i, WGL_STENCIL_BITS_ARB), f.stencilBits);
      EXPECT_EQ(attrib(q.w.dc, i, WGL_COLOR_BITS_ARB), 32);
      EXPECT_EQ(attrib(q.w.dc, i, WGL_ACCELERATION_ARB), WGL_FULL_ACCELERATION_ARB);
    }
    EXPECT_EQ(listed(extensionString(q.w.dc), "WGL_ARB_multisample"), c.multisample);
    // ChoosePixelFormat never hands out a multisampled format.
    PIXELFORMATDESCRIPTOR pfd = rendererDescriptor();
    // In the first case only format 1 has 24 depth bits and no samples. In the second, formats 2
    // and 3 both have them, so the checks look at the attributes of the choice and not at its
    // number.
    int chosen = ChoosePixelFormat(q.w.dc, &pfd);
    ASSERT_GT(chosen, 0);
    EXPECT_EQ(attrib(q.w.dc, chosen, WGL_SAMPLE_BUFFERS_ARB), 0);
    EXPECT_EQ(attrib(q.w.dc, chosen, WGL_DEPTH_BITS_ARB), 24);
    // Every scripted format is backed by a real one: a window can use it.
    GLWindow w;
    // The last format of each list is used: number 7 with 16 depth bits in the first case, number
    // 3 with 24 in the second. Neither has samples.
    ASSERT_TRUE(w.create("ScriptedDraw", 16, 16, count));
    ASSERT_TRUE(w.makeCurrent());
    glClearColor(1.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // Full red and green without blue reads back as 0xFFFF00, so the clear really reached the
    // window's pixels.
    EXPECT_EQ(pixelAt(3, 3), 0xFFFF00u);
  }
}

TEST_F(ScriptedFormats, WithoutTheAttributeEntryPoints) {
  // The false takes away the two ARB entry points while the formats stay. Format 1 has no samples
  // and fits the descriptor, so the plain ChoosePixelFormat below must still return 1.
  qnScriptedDriver::setPixelFormats({format(0), format(4)}, false);
  QueryContext q("NoAttrib");
  EXPECT_EQ(wglGetProcAddress("wglGetPixelFormatAttribivARB"), nullptr);
  EXPECT_EQ(wglGetProcAddress("wglChoosePixelFormatARB"), nullptr);
  std::string text = extensionString(q.w.dc);
  EXPECT_FALSE(listed(text, "WGL_ARB_pixel_format"));
  EXPECT_TRUE(listed(text, "WGL_ARB_extensions_string"));
  PIXELFORMATDESCRIPTOR pfd = rendererDescriptor();
  EXPECT_EQ(ChoosePixelFormat(q.w.dc, &pfd), 1);

  // This switch acts at once, on the context that is already current. It comes last because
  // extensionString() would return an empty text afterwards.
  qnScriptedDriver::setExtensionsStringAvailable(false);
  EXPECT_EQ(wglGetProcAddress("wglGetExtensionsStringARB"), nullptr);
}

TEST_F(ScriptedFormats, EmptyListLeavesNothingToChoose) {
  qnScriptedDriver::setPixelFormats({});
  // A plain window is made here instead of a QueryContext, since making a context needs a pixel
  // format and the list has none.
  HWND hwnd = createTestWindow("EmptyList", 8, 8);
  HDC dc = GetDC(hwnd);
  PIXELFORMATDESCRIPTOR pfd = rendererDescriptor();
  EXPECT_EQ(ChoosePixelFormat(dc, &pfd), 0);
  EXPECT_EQ(DescribePixelFormat(dc, 1, sizeof(pfd), nullptr), 0);
  EXPECT_FALSE(SetPixelFormat(dc, 1, &pfd));
  DestroyWindow(hwnd);
}

TEST_F(ScriptedFormats, ScriptedSwapControlKeepsTheInterval) {
  qnScriptedDriver::setSwapControl(true);
  QueryContext q("ScriptedSwap");
  EXPECT_TRUE(listed(extensionString(q.w.dc), "WGL_EXT_swap_control"));
  auto set = reinterpret_cast<PFNWGLSWAPINTERVALEXTPROC>(wglGetProcAddress("wglSwapIntervalEXT"));
  auto get = reinterpret_cast<PFNWGLGETSWAPINTERVALEXTPROC>(wglGetProcAddress("wglGetSwapIntervalEXT"));
  ASSERT_NE(set, nullptr);
  ASSERT_NE(get, nullptr);
  EXPECT_TRUE(set(0));
  EXPECT_EQ(get(), 0);
  // Switching the script off affects later lookups and the extension string without a new context.
  // The pointers fetched above are not called again after this.
  qnScriptedDriver::setSwapControl(false);
  EXPECT_EQ(wglGetProcAddress("wglSwapIntervalEXT"), nullptr);
  EXPECT_FALSE(listed(extensionString(q.w.dc), "WGL_EXT_swap_control"));
}

}  // namespace
