// The renderer against drivers and systems this machine does not have: the
// platform's scripted driver stands in for other GL strings and limits,
// pixel-format lists, registries and system versions, while contexts still
// run on the real driver. The renderer's units are built into this program,
// so a test can also drive a single probing helper.
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/scripted_driver.h"
#include "qnError.h"
#include "qnKma.h"
#include "qnRendererOpenGL.h"
#include "renderer_test_window.h"
#include "trace_capture.h"

// Runs a qnRendererOpenGL against scripted driver strings, limits, pixel formats, registry keys
// and system versions, and checks what it leaves in its capability record, window records, lists
// and trace lines. A test first scripts the driver, then creates a window, starts the renderer up,
// reads the results and shuts it down, often several times on the same window. The script is
// shared by the whole program and stays in force until it is replaced or reset, so the fixture
// resets it before and after every test. The inspector runs the graphics-controller probe on its
// own, without a full startup.
struct qnRendererOpenGLInspector {
  static void detectGraphicsController(qnRendererOpenGL& renderer) { renderer._detectGraphicsController(); }
};

namespace {

using qnScriptedDriver::PixelFormat;
using qnScriptedDriver::RegistryValue;

// The frame in front of each report line. _reportLines strips it and _reported adds it, so the
// expected texts in the tests are written without it.
const char* const kInfo = "qnRendererOpenGL INFO: ";

// The report lines that begin with one of the prefixes, in order, without
// the INFO frame.
std::vector<std::string> _reportLines(const TraceCapture& traces, const std::vector<std::string>& prefixes) {
  std::vector<std::string> result;
  for (const TraceCapture::Line& line : traces.lines) {
    // rfind with position 0 can only match at the start of the line, so this is a "begins with"
    // test. Lines from other levels or sources are passed over.
    if (line.text.rfind(kInfo, 0) != 0) continue;
    const std::string text = line.text.substr(std::strlen(kInfo));
    for (const std::string& prefix : prefixes)
      if (text.rfind(prefix, 0) == 0) {
        result.push_back(text);
        // Stops at the first matching prefix, so a line that fits two prefixes is still listed
        // once and the result can be compared with an exact list.
        break;
      }
  }
  return result;
}

// Compares the whole line, frame included. A line that merely contains the text does not count, so
// punctuation and the final full stop matter in the expected texts.
bool _reported(const TraceCapture& traces, const std::string& text) {
  for (const TraceCapture::Line& line : traces.lines)
    if (line.text == kInfo + text) return true;
  return false;
}

// Counts the nodes whose text equals the name exactly, case included; each comparison adds 0 or 1.
// It reads every node's data as a C string, so it suits the extension list but not the multisample
// format list.
int _listed(const qnLinkedList& list, const char* name) {
  int n = 0;
  for (const qnLinkedListNode* node = list.getHead(); node; node = node->m_pNext)
    n += std::strcmp(static_cast<const char*>(node->m_pData), name) == 0;
  return n;
}

// A renderer with a current plain window, on a driver the test scripts.
class ScriptedRenderer : public ::testing::Test {
 protected:
  // The renderer is built last, when the script is already in its quiet starting state. The tests
  // add their own strings, formats and keys afterwards, before the window or the startup that is
  // to see them.
  void SetUp() override {
    qnScriptedDriver::reset();
    // No registry and no display devices unless a test gives them, so the
    // controller probe stays quiet.
    qnScriptedDriver::clearRegistry();
    qnScriptedDriver::setDisplayDevices({});
    m_renderer.reset(new qnRendererOpenGL());
  }

  // The order matters: the renderer shuts down while its windows still exist, then releases each
  // render window, and only then do the renderer, the records and the system windows go. The
  // script is reset last, so the renderer is taken down under the same driver it ran on. It also
  // runs after tests that never called startup or have already called shutdown.
  void TearDown() override {
    if (m_renderer) {
      m_renderer->shutdown();
      for (auto& ctx : m_contexts) m_renderer->renderWindowDestroy(ctx.get());
    }
    m_renderer.reset();
    m_contexts.clear();
    m_windows.clear();
    qnScriptedDriver::reset();
  }

  // A new render window of the renderer; null when creation failed.
  qnRenderWindowCtx* createWindow(int fsaaLevel = 0) {
    // Window and record are stored before creation is tried, so TearDown also cleans up after a
    // failed creation. Holding them by unique_ptr keeps a record's address fixed when the vector
    // grows, which matters because the renderer keeps a pointer to the current one.
    m_windows.emplace_back(new rendererTest::Window());
    m_contexts.emplace_back(new qnRenderWindowCtx());
    qnRenderWindowCtx* ctx = m_contexts.back().get();
    rendererTest::describe(ctx, m_windows.back()->handle(), fsaaLevel);
    return m_renderer->renderWindowCreate(ctx) == QN_RETURN_CODE_OK ? ctx : nullptr;
  }

  // Scripts the driver's strings; the renderer text stays a fixed name.
  static void scriptStrings(const std::string& version, const std::string& extensions,
                            const std::string& vendor = "Scripted Vendor") {
    // All four strings are replaced together, so nothing is left of an earlier case. Call it
    // before the startup that is to read them; a test that wants another renderer text sets it
    // after this call.
    qnScriptedDriver::setGLString(GL_VERSION, version);
    qnScriptedDriver::setGLString(GL_EXTENSIONS, extensions);
    qnScriptedDriver::setGLString(GL_VENDOR, vendor);
    qnScriptedDriver::setGLString(GL_RENDERER, "Scripted Renderer");
  }

  const qnHardwareCaps& caps() const { return *m_renderer->getHardwareCaps(); }

  // TearDown empties these three by hand in the order they depend on each other, so the order of
  // declaration does not decide how they are destroyed.
  std::unique_ptr<qnRendererOpenGL> m_renderer;
  std::vector<std::unique_ptr<rendererTest::Window>> m_windows;
  std::vector<std::unique_ptr<qnRenderWindowCtx>> m_contexts;
};

}  // namespace

// --- version, vendor and extension list -------------------------------------------

TEST_F(ScriptedRenderer, AnisotropyIsTheDriversMaximumExceptOnLlvmpipe) {
  // The window comes first because glGetFloatv below needs a current context.
  ASSERT_NE(createWindow(), nullptr);
  GLfloat driverMaximum = 0.0f;
  glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &driverMaximum);
  // The limit is only visible on a driver that offers more than 1.0. With a maximum of 1.0 the
  // limited and the unlimited rows would expect the same value.
  ASSERT_GT(driverMaximum, 1.0f);
  const char* limited =
      "llvmpipe: anisotropic filtering limited to 1.0, the software sampler stalls on steep triangles.";
  struct Case {
    const char* renderer;
    const char* extensions;
    float maximum;
    bool limitedLine;
  };
  // The limit depends on the renderer text and the extension together. Without the extension,
  // llvmpipe also ends at 1.0, but there was nothing to limit and so no line is reported. The
  // softpipe row shows that another software renderer keeps the driver's maximum.
  const Case cases[] = {
      {"Scripted Renderer", "GL_EXT_texture_filter_anisotropic ", driverMaximum, false},
      {"llvmpipe (LLVM 15.0.6, 256 bits)", "GL_EXT_texture_filter_anisotropic ", 1.0f, true},
      {"llvmpipe (LLVM 15.0.6, 256 bits)", "GL_ARB_multitexture ", 1.0f, false},
      {"softpipe", "GL_EXT_texture_filter_anisotropic ", driverMaximum, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.renderer) + " / " + c.extensions);
    scriptStrings("4.5 (Compatibility Profile) Mesa 22.3.6", c.extensions);
    // Must follow scriptStrings, which sets the renderer text to its fixed name.
    qnScriptedDriver::setGLString(GL_RENDERER, c.renderer);
    TraceCapture traces;
    ASSERT_EQ(m_renderer->startup(), QN_RETURN_CODE_OK);
    EXPECT_FLOAT_EQ(caps().getMaxAnisotropy(), c.maximum);
    EXPECT_EQ(_reported(traces, limited), c.limitedLine);
    m_renderer->shutdown();
  }
}

TEST_F(ScriptedRenderer, VersionTextsGiveVersionNumbersFlagsAndTheirReportLine) {
  struct Case {
    const char* text;
    int major, minor;
    float number;
    QN_BOOLEAN openGL2;
    const char* line;
  };
  // The number is checked apart from major and minor, as it is not always their combination: 3.3
  // is expected as 3.0 and 1.0 as 1.1. The report line always names the parsed pair. The OpenGL 2
  // flag and the wording of the line both change between 1.5 and 2.0.
  const Case cases[] = {
      {"2.1.2 NVIDIA 169.21", 2, 1, 2.1f, QN_TRUE, "OpenGL version 2.1 detected."},
      {"1.5.0", 1, 5, 1.5f, QN_FALSE,
       "OpenGL 1.5 detected. Quarnel engine requires an OpenGL 2.0 or higher compliant graphics controller."},
      {"2.0.3 Build 7.14", 2, 0, 2.0f, QN_TRUE, "OpenGL version 2.0 detected."},
      {"3.3.0 Mesa", 3, 3, 3.0f, QN_TRUE, "OpenGL version 3.3 detected."},
      {"4.6.0 NVIDIA 535.54", 4, 6, 4.6f, QN_TRUE, "OpenGL version 4.6 detected."},
      {"1.0", 1, 0, 1.1f, QN_FALSE,
       "OpenGL 1.0 detected. Quarnel engine requires an OpenGL 2.0 or higher compliant graphics controller."},
  };
  ASSERT_NE(createWindow(), nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    scriptStrings(c.text, "GL_ARB_multitexture ");
    TraceCapture traces;
    ASSERT_EQ(m_renderer->startup(), QN_RETURN_CODE_OK);
    EXPECT_STREQ(caps().getOpenGLVersionStr(), c.text);
    EXPECT_EQ(caps().getOpenGLMajorVersion(), c.major);
    EXPECT_EQ(caps().getOpenGLMinorVersion(), c.minor);
    EXPECT_FLOAT_EQ(caps().getOpenGLVersion(), c.number);
    EXPECT_EQ(caps().getGPUCap(QN_GPU_CAP_OPENGL_2), c.openGL2);
    EXPECT_TRUE(_reported(traces, c.line));
    m_renderer->shutdown();
  }

  // A text that does not start with two numbers is not kept.
  scriptStrings("OpenGL ES-CM 1.1", "");
  TraceCapture traces;
  // Startup still succeeds. The last case left major version 1 behind, so the 0 and the empty text
  // below show that the record was emptied and not just left alone. With version 0, buffer objects
  // are not offered either.
  ASSERT_EQ(m_renderer->startup(), QN_RETURN_CODE_OK);
  EXPECT_TRUE(traces.contains("qnRendererOpenGL::_detectOpenGLAPIVersion(): OpenGL version string malformed!"));
  EXPECT_STREQ(caps().getOpenGLVersionStr(), "");
  EXPECT_EQ(caps().getOpenGLMajorVersion(), 0);
  EXPECT_EQ(caps().getGPUCap(QN_GPU_CAP_VBO), QN_FALSE);
}

TEST_F(ScriptedRenderer, AnOpenGL15DriverGetsBufferObjectsButNoShaders) {
  ASSERT_NE(createWindow(), nullptr);
  scriptStrings("1.5.0", "GL_ARB_texture_non_power_of_two ");
  TraceCapture traces;
  ASSERT_EQ(m_renderer->startup(), QN_RETURN_CODE_OK);
  EXPECT_EQ(caps().getGPUCap(QN_GPU_CAP_NPOT_TEXTURES), QN_FALSE) << "the extension alone is not enough";
  // The scripted list names no buffer-object extension, so this capability has to come from the
  // version number 1.5.
  EXPECT_EQ(caps().getGPUCap(QN_GPU_CAP_VBO), QN_TRUE);
  EXPECT_EQ(caps().getGPUCap(QN_GPU_CAP_OPENGL_1_5), QN_TRUE);
  EXPECT_EQ(caps().getGPUCap(QN_GPU_CAP_GLSL), QN_FALSE);
  // Walks the renderer's own table of entry points, so a function added to either group is checked
  // without changing the test. Entries of other groups are ignored.
  for (const qnGLEntryPointInfo& entry : kGLEntryPointInfo) {
    if (entry.group == QN_GL_GROUP_GLSL) {
      EXPECT_FALSE(entry.isResolved(m_renderer->m_gl)) << entry.name;
    }
    if (entry.group == QN_GL_GROUP_BUFFER_OBJECTS) {
      EXPECT_TRUE(entry.isResolved(m_renderer->m_gl)) << entry.name;
    }
  }
  EXPECT_TRUE(_reported(traces, "GLSL GL2 codepath NOT supported."));
  EXPECT_TRUE(_reported(traces, "Vertex Buffer Object supported - init entry points ok."));
}

TEST_F(ScriptedRenderer, VendorIsClassifiedOnceAndKeptOnASecondRun) {
  struct Case {
    const char* vendor;
    QN_GPU_VENDOR expected;
  };
  // The match is case-sensitive: "nvidia ati" is neither vendor, and the "ati" inside
  // "Corporation" does not turn NVIDIA into ATI. When both names occur, as in "NVIDIA via ATI",
  // NVIDIA is expected.
  const Case cases[] = {{"ATI Technologies Inc.", QN_GPU_VENDOR_ATI},
                        {"NVIDIA Corporation", QN_GPU_VENDOR_NVIDIA},
                        {"Mesa/X.org", QN_GPU_VENDOR_OTHER},
                        {"nvidia ati", QN_GPU_VENDOR_OTHER},
                        {"NVIDIA via ATI", QN_GPU_VENDOR_NVIDIA}};
  ASSERT_NE(createWindow(), nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vendor);
    // Clears the class found by the previous case. Without it every case after the first would
    // keep ATI, as the second half of this test shows.
    m_renderer->getHardwareCaps()->init();
    scriptStrings("2.1.2", "", c.vendor);
    TraceCapture traces;
    qnRendererOpenGLInspector::detectGraphicsController(*m_renderer);
    EXPECT_EQ(caps().getGPUVendor(), c.expected);
    EXPECT_STREQ(caps().getVendorStr(), c.vendor);
    EXPECT_STREQ(caps().getRendererStr(), "Scripted Renderer");
    EXPECT_TRUE(_reported(traces, "Renderer: Scripted Renderer"));
    // The fixture gives no display devices and an empty registry, so the probe finds no driver
    // version and the placeholder text stays.
    EXPECT_STREQ(caps().getDriverVersionStr(), "Unknown version");
  }

  m_renderer->getHardwareCaps()->init();
  scriptStrings("2.1.2", "", "ATI Technologies Inc.");
  // Two probes with no init between them: the first sets the class to ATI, and the second meets a
  // class already set and changes only the text.
  qnRendererOpenGLInspector::detectGraphicsController(*m_renderer);
  scriptStrings("2.1.2", "", "NVIDIA Corporation");
  qnRendererOpenGLInspector::detectGraphicsController(*m_renderer);
  EXPECT_EQ(caps().getGPUVendor(), QN_GPU_VENDOR_ATI);
  EXPECT_STREQ(caps().getVendorStr(), "NVIDIA Corporation") << "the text follows the driver, the class does not";
}

TEST_F(ScriptedRenderer, ExtensionListHoldsWholeNamesOnce) {
  // A multisampled window resolves the WGL extension string, so startup
  // lists the WGL names as well.
  qnScriptedDriver::setPixelFormats({PixelFormat(), [] {
                                       // A default format changed to four samples. It is the only
                                       // multisampled one, so the search started by level -1
                                       // leaves a format list of exactly one entry, which the
                                       // block count at the end relies on.
                                       PixelFormat f;
                                       f.samples = 4;
                                       return f;
                                     }()});
  ASSERT_NE(createWindow(-1), nullptr);
  // A driver that also names a WGL extension in its GL string, has a double
  // blank, and no blank after its last name.
  scriptStrings("2.1.2", "GL_ARB_texture_float WGL_ARB_pixel_format  GL_EXT_framebuffer_object");
  // Taken while the format list is already alive, but before startup builds the extension list.
  const long blocksBefore = qnKma::getLiveBlockCount();
  ASSERT_EQ(m_renderer->startup(), QN_RETURN_CODE_OK);

  const qnLinkedList& list = m_renderer->m_extensionList;
  EXPECT_EQ(_listed(list, "GL_ARB_texture_float"), 1);
  EXPECT_EQ(_listed(list, "GL_EXT_framebuffer_object"), 1);
  // This name is in the scripted GL string and among the WGL names too, so a count of 1 shows that
  // a name found twice is stored once. WGL_ARB_multisample below comes from the WGL names alone.
  EXPECT_EQ(_listed(list, "WGL_ARB_pixel_format"), 1);
  EXPECT_EQ(_listed(list, "WGL_ARB_multisample"), 1);
  EXPECT_EQ(_listed(list, ""), 1) << "two blanks in a row end an empty name";
  // Lookup takes whole names with their exact case. "GL_ARB_texture" is only the beginning of a
  // listed name and the lower-case spelling differs, so neither is found.
  EXPECT_EQ(m_renderer->_isExtensionSupported("GL_ARB_texture_float"), QN_TRUE);
  EXPECT_EQ(m_renderer->_isExtensionSupported("GL_ARB_texture"), QN_FALSE);
  EXPECT_EQ(m_renderer->_isExtensionSupported("gl_arb_texture_float"), QN_FALSE);
  EXPECT_EQ(caps().getGPUCap(QN_GPU_CAP_FLOAT_TEXTURES), QN_TRUE);
  // The framebuffer extension is the last name and has no blank after it; the capability shows
  // that the end of the string closes a name as well.
  EXPECT_EQ(caps().getGPUCap(QN_GPU_CAP_FBO), QN_TRUE);

  m_renderer->shutdown();
  EXPECT_EQ(m_renderer->_isExtensionSupported("GL_ARB_texture_float"), QN_FALSE);
  // The extension list came after the count was taken and is gone again, which brings the count
  // back to blocksBefore. The one entry of the format list accounts for the two blocks below that.
  EXPECT_EQ(qnKma::getLiveBlockCount(), blocksBefore - 2) << "the multisample format list (one entry) went as well";
}

// --- limits and capability rules ------------------------------------------------------

TEST_F(ScriptedRenderer, TextureUnitsAreReportedAsFoundAndRecordedForShaderHardware) {
  ASSERT_NE(createWindow(), nullptr);
  scriptStrings("2.1.2", "GL_ARB_texture_env_combine GL_ARB_texture_env_dot3 ");
  qnScriptedDriver::setGLIntegers(GL_MAX_TEXTURE_UNITS_ARB, {4});
  qnScriptedDriver::setGLIntegers(GL_MAX_TEXTURE_IMAGE_UNITS, {16});
  TraceCapture traces;
  ASSERT_EQ(m_renderer->startup(), QN_RETURN_CODE_OK);
  // The two lines give the driver's own values, 4 and 16, while the record below holds 8: with 16
  // samplers the recorded count is raised. In the second run, 2 units and 4 samplers leave the
  // count at 2.
  EXPECT_TRUE(_reported(traces, "Number of ARB texture units: 4"));
  EXPECT_TRUE(_reported(traces, "Number of pixel shader texture samplers: 16"));
  EXPECT_EQ(caps().getNumTextureUnits(), 8);
  EXPECT_EQ(caps().getGPUCap(QN_GPU_CAP_DOT3_BUMP), QN_TRUE) << "8 units by the time the rule is tested";
  m_renderer->shutdown();

  // Two fixed-function units and few samplers: no DOT3 bump mapping.
  qnScriptedDriver::setGLIntegers(GL_MAX_TEXTURE_UNITS_ARB, {2});
  // The extension string is unchanged and still names combine and dot3, so only the lower unit
  // count can deny the capability this time.
  qnScriptedDriver::setGLIntegers(GL_MAX_TEXTURE_IMAGE_UNITS, {4});
  ASSERT_EQ(m_renderer->startup(), QN_RETURN_CODE_OK);
  EXPECT_EQ(caps().getNumTextureUnits(), 2);
  EXPECT_EQ(caps().getGPUCap(QN_GPU_CAP_DOT3_BUMP), QN_FALSE);
  EXPECT_TRUE(_reported(traces, "DOT3 Bump NOT supported."));
}

TEST_F(ScriptedRenderer, MultipleRenderTargetsNeedMoreThanOneDrawBufferAndTheEntryPoint) {
  struct Case {
    int drawBuffers;
    bool hideDrawBuffers;
    QN_BOOLEAN mrt;
  };
  // One draw buffer is too few even with the entry point present, and four are not enough when
  // glDrawBuffers cannot be found. Only the middle case has both.
  const Case cases[] = {{1, false, QN_FALSE}, {4, false, QN_TRUE}, {4, true, QN_FALSE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drawBuffers);
    // Starts each case on a fresh renderer and a reset script, since a hidden entry point would
    // otherwise stay hidden for later cases. The framework's own TearDown then cleans up after the
    // last one.
    TearDown();
    SetUp();
    // Has to come before startup, which is when the renderer resolves its optional entry points.
    if (c.hideDrawBuffers) qnScriptedDriver::hideProc("glDrawBuffers");
    ASSERT_NE(createWindow(), nullptr);
    scriptStrings("2.1.2", "GL_ARB_draw_buffers ");
    qnScriptedDriver::setGLIntegers(GL_MAX_DRAW_BUFFERS_ARB, {c.drawBuffers});
    TraceCapture traces;
    ASSERT_EQ(m_renderer->startup(), QN_RETURN_CODE_OK);
    EXPECT_EQ(caps().getGPUCap(QN_GPU_CAP_MRT), c.mrt);
    // The driver's count is recorded even when multiple render targets are refused, so it must not
    // be read as a sign that they can be used.
    EXPECT_EQ(caps().getMaxDrawBuffers(), c.drawBuffers);
    EXPECT_TRUE(_reported(traces, c.mrt == QN_TRUE ? "Multiple render targets supported"
                                                   : "Multiple render targets supported NOT supported"));
  }
}

TEST_F(ScriptedRenderer, TimerQueriesNeedOcclusionQueries) {
  ASSERT_NE(createWindow(), nullptr);
  scriptStrings("2.1.2", "GL_EXT_timer_query ");
  TraceCapture traces;
  ASSERT_EQ(m_renderer->startup(), QN_RETURN_CODE_OK);
  // The version is 2.1, yet occlusion queries are off, because their extension is not named. Timer
  // queries fall with them although their own extension is there, and their entry point stays
  // null.
  EXPECT_EQ(caps().getGPUCap(QN_GPU_CAP_OCCLUSION_QUERY), QN_FALSE);
  EXPECT_EQ(caps().getGPUCap(QN_GPU_CAP_TIMER_QUERY), QN_FALSE);
  EXPECT_EQ(m_renderer->m_gl.glGetQueryObjecti64vEXT, nullptr);
  EXPECT_TRUE(_reported(traces, "Timer Query NOT supported"));
  m_renderer->shutdown();

  scriptStrings("2.1.2", "GL_EXT_timer_query GL_ARB_occlusion_query ");
  ASSERT_EQ(m_renderer->startup(), QN_RETURN_CODE_OK);
  EXPECT_EQ(caps().getGPUCap(QN_GPU_CAP_TIMER_QUERY), QN_TRUE);
  EXPECT_NE(m_renderer->m_gl.glGetQueryObjecti64vEXT, nullptr);
}

TEST_F(ScriptedRenderer, TextureBufferSizeIsReportedInWholeMegaTexels) {
  ASSERT_NE(createWindow(), nullptr);
  scriptStrings("2.1.2", "GL_EXT_texture_buffer_object ");
  // A mega-texel is 1048576 texels and the division drops the rest: 128 * 1048576 gives 128, while
  // 1048575, one texel short of the first whole one, gives 0.
  const struct {
    int texels;
    const char* line;
  } cases[] = {{128 * 1048576, "G80 GPU and up: MAX_TEXTURE_BUFFER_SIZE: 128 Mb"},
               {1048575, "G80 GPU and up: MAX_TEXTURE_BUFFER_SIZE: 0 Mb"}};
  for (const auto& c : cases) {
    qnScriptedDriver::setGLIntegers(GL_MAX_TEXTURE_BUFFER_SIZE_EXT, {c.texels});
    TraceCapture traces;
    ASSERT_EQ(m_renderer->startup(), QN_RETURN_CODE_OK);
    EXPECT_TRUE(_reported(traces, c.line)) << c.line;
    m_renderer->shutdown();
  }
}

// --- multisampled windows ------------------------------------------------------------

namespace {

// The defaults match what describe asks for a window, 24 bits of depth, together with full
// acceleration. A test passes other values to make a format that does not fit.
PixelFormat _format(int samples, int depthBits = 24, int acceleration = WGL_FULL_ACCELERATION_ARB) {
  PixelFormat f;
  f.samples = samples;
  f.depthBits = depthBits;
  f.acceleration = acceleration;
  return f;
}

// Formats 2, 3 and 4 bring 2, 4 and 8 samples; 5 repeats 8; 6 is the last
// plain one; 7 and 8 do not match the window (depth, acceleration).
std::vector<PixelFormat> _multisampleDriver() {
  // Formats are numbered from 1, so the first entry is format 1. The last two offer 16 samples,
  // the highest count of all; a search that skipped the depth or the acceleration check would pick
  // one of them instead of format 4.
  return {_format(0),  _format(2), _format(4),      _format(8),
          _format(8),  _format(0), _format(16, 16), _format(16, 24, WGL_NO_ACCELERATION_ARB)};
}

}  // namespace

TEST_F(ScriptedRenderer, HighestLevelTakesTheFirstFormatOfTheHighestCount) {
  qnScriptedDriver::setPixelFormats(_multisampleDriver());
  TraceCapture traces;
  qnRenderWindowCtx* ctx = createWindow(-1);
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(ctx->m_fsaaLevel, 8);
  EXPECT_EQ(ctx->m_pixelFormat, 4);
  EXPECT_EQ(ctx->m_maxSamples, 8);
  // The record says what the search chose, while this asks the device context what was really set.
  // Both must name format 4, the first of the two with 8 samples.
  EXPECT_EQ(GetPixelFormat(ctx->m_hDC), 4);
  EXPECT_EQ(caps().getGPUCap(QN_GPU_CAP_MULTISAMPLE), QN_TRUE);
  // One node for each distinct count, 2, 4 and 8. The second format with 8 samples, the plain ones
  // and the two that do not fit add none.
  EXPECT_EQ(m_renderer->m_multisampleFormatList.getNumNodes(), 3);
  EXPECT_TRUE(traces.contains("qnRendererOpenGL::_renderWindowFindBestPF_win32(): OpenGL FSAA samples supported: 2X"));
  EXPECT_TRUE(traces.contains("qnRendererOpenGL::_renderWindowFindBestPF_win32(): set to the max ARB samples: 8 - "
                              "pixel format: 4"));
  EXPECT_TRUE(traces.contains("qnRendererOpenGL::_renderWindowFindBestPF_win32(): 8 pixel format found. Max ARB "
                              "samples supported: 8"));
  EXPECT_TRUE(traces.contains("qnRendererOpenGL::_renderWindowCreate_FSAA_win32(): multisampled pixel format set."));
  // A new window starts with multisampling off, and its cache says so.
  EXPECT_FALSE(glIsEnabled(GL_MULTISAMPLE));
  EXPECT_EQ(ctx->m_rendererCtx.getRenderingState(QN_RENDERER_STATE_MULTISAMPLE), QN_FALSE);
  EXPECT_EQ(m_renderer->m_pCurrentRenderWindow, ctx);
}

TEST_F(ScriptedRenderer, LaterWindowsFindTheirLevelInTheFirstSearchsList) {
  qnScriptedDriver::setPixelFormats(_multisampleDriver());
  // This first multisampled window runs the search and fills the list. Without it the next window
  // would do the searching itself and the test would show nothing about reuse.
  ASSERT_NE(createWindow(-1), nullptr);

  TraceCapture traces;
  qnRenderWindowCtx* second = createWindow(4);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->m_fsaaLevel, 4);
  EXPECT_EQ(second->m_pixelFormat, 3);
  EXPECT_EQ(GetPixelFormat(second->m_hDC), 3);
  EXPECT_EQ(second->m_maxSamples, 0) << "only the first search writes the highest count";
  EXPECT_TRUE(traces.contains("qnRendererOpenGL::_renderWindowFindBestPF_win32(): Init 4X FSAA ok"));
  EXPECT_EQ(m_renderer->m_multisampleFormatList.getNumNodes(), 3);

  // A count nobody offers: the highest level is recorded, and the window
  // gets the system's choice for its descriptor (the first plain format)
  // rather than format 0.
  qnRenderWindowCtx* third = createWindow(16);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(third->m_fsaaLevel, 8);
  // Record and device context differ here: 0 says that no format was taken from the list, while
  // the device context carries format 1, the one the system chose.
  EXPECT_EQ(third->m_pixelFormat, 0);
  EXPECT_EQ(GetPixelFormat(third->m_hDC), 1);
  EXPECT_TRUE(traces.contains("qnRendererOpenGL::_renderWindowFindBestPF_win32(): 16X FSAA not supported - init to "
                              "8X ok"));
  EXPECT_TRUE(traces.contains("Switch to old fashioned way..."));
}

TEST_F(ScriptedRenderer, WithoutMultisampledFormatsTheLastPlainFormatIsSet) {
  // Formats 2 and 4 have 16 bits of depth where the window asks for 24. The last one that fits is
  // therefore 3, which is neither the first nor the last of the list.
  qnScriptedDriver::setPixelFormats({_format(0), _format(0, 16), _format(0), _format(0, 16)});
  TraceCapture traces;
  qnRenderWindowCtx* ctx = createWindow(-1);
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(ctx->m_fsaaLevel, 0);
  EXPECT_EQ(GetPixelFormat(ctx->m_hDC), 3);
  EXPECT_EQ(caps().getGPUCap(QN_GPU_CAP_MULTISAMPLE), QN_FALSE);
  EXPECT_EQ(m_renderer->m_multisampleFormatList.getNumNodes(), 0);
  EXPECT_TRUE(traces.contains("qnRendererOpenGL::_renderWindowCreate_FSAA_win32(): multisampled pixel format not "
                              "found. Set a regular pixel format."));
}

TEST_F(ScriptedRenderer, WithoutTheAttributeEntryPointTheSystemChooses) {
  // The false withholds the attribute entry point. The multisampled formats are still there, but
  // the renderer has no means of asking for their sample counts, so the list stays empty.
  qnScriptedDriver::setPixelFormats(_multisampleDriver(), false);
  TraceCapture traces;
  qnRenderWindowCtx* ctx = createWindow(-1);
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(m_renderer->m_wglGetPixelFormatAttribivARB, nullptr);
  EXPECT_TRUE(traces.contains("qnRendererOpenGL::_initWGLExtensions(): wglGetPixelFormatAttribivARB NOT found."));
  EXPECT_TRUE(traces.contains("qnRendererOpenGL::_renderWindowFindBestPF_win32(): use the old fashioned way to get a "
                              "pixel format."));
  EXPECT_EQ(m_renderer->m_multisampleFormatList.getNumNodes(), 0);
  EXPECT_EQ(ctx->m_maxSamples, 0);
  // Only that some format was set is checked, because the choice is the system's.
  EXPECT_GT(GetPixelFormat(ctx->m_hDC), 0);
}

TEST_F(ScriptedRenderer, LevelZeroNeverTouchesTheWGLExtensions) {
  qnScriptedDriver::setPixelFormats(_multisampleDriver());
  // Set by hand beforehand, so that the check at the end can tell a flag left alone from one that
  // was cleared or never written.
  m_renderer->getHardwareCaps()->setGPUCap(QN_GPU_CAP_MULTISAMPLE, QN_TRUE);
  TraceCapture traces;
  ASSERT_NE(createWindow(0), nullptr);
  EXPECT_EQ(m_renderer->m_wglGetExtensionsStringARB, nullptr);
  EXPECT_FALSE(traces.contains("_initWGLExtensions"));
  EXPECT_EQ(caps().getGPUCap(QN_GPU_CAP_MULTISAMPLE), QN_TRUE);
}

TEST_F(ScriptedRenderer, ShutdownFreesTheFormatListAndTheNextWindowRebuildsIt) {
  qnScriptedDriver::setPixelFormats(_multisampleDriver());
  // A plain window first: the baseline then includes whatever the first window allocates, but no
  // format list.
  ASSERT_NE(createWindow(), nullptr);
  const long blocksBefore = qnKma::getLiveBlockCount();
  ASSERT_NE(createWindow(-1), nullptr);
  ASSERT_EQ(m_renderer->startup(), QN_RETURN_CODE_OK);
  m_renderer->shutdown();
  // Both windows are still open here. The count returns to the baseline because shutdown releases
  // the format list of the second window as well as what startup allocated.
  EXPECT_EQ(qnKma::getLiveBlockCount(), blocksBefore);
  EXPECT_EQ(m_renderer->m_multisampleFormatList.getNumNodes(), 0);

  qnRenderWindowCtx* next = createWindow(2);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->m_maxSamples, 8) << "the first search after shutdown records the counts again";
  // Level 2 takes format 2 from the rebuilt list, while the highest count recorded is still 8: the
  // search goes through all formats and not only up to the level asked for.
  EXPECT_EQ(next->m_pixelFormat, 2);
  EXPECT_EQ(m_renderer->m_multisampleFormatList.getNumNodes(), 3);
}

// The simple path's failures, each where a driver can fail it: a driver with
// no format for the window, one whose format cannot be set, one that refuses
// a context. The record keeps what was obtained and is not valid.
TEST_F(ScriptedRenderer, SimplePathFailuresGiveTheirResultCodeAndDescription) {
  // The rows follow the steps of creation: choose a format, set it, create the context. Only the
  // last row has a format on the device context, because the refusal comes after it was set.
  const struct {
    const char* driver;
    std::vector<PixelFormat> formats;
    unsigned int refusals;
    QN_RETURN_CODE result;
    const char* description;
    bool formatSet;
  } cases[] = {
      {"no formats", {}, qnScriptedDriver::REFUSE_NOTHING, QN_RETURN_CODE_BAD_PIXEL_FORMAT,
       "qnRendererOpenGL: bad pixel format -  rendering context creation failed.", false},
      {"format refused", {PixelFormat()}, qnScriptedDriver::REFUSE_SET_PIXEL_FORMAT,
       QN_RETURN_CODE_SET_PIXEL_FORMAT_FAILED,
       "qnRendererOpenGL: could not set pixel format -  rendering context creation failed.", false},
      {"context refused", {PixelFormat()}, qnScriptedDriver::REFUSE_CREATE_CONTEXT,
       QN_RETURN_CODE_RENDERING_CONTEXT_FAILED, "qnRendererOpenGL: could not create rendering context.", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.driver);
    qnScriptedDriver::setPixelFormats(c.formats);
    qnScriptedDriver::setRefusals(c.refusals);
    // A window and record of the test's own instead of createWindow, which returns null on failure
    // and so would hide the half-filled record that is checked here.
    rendererTest::Window window;
    qnRenderWindowCtx ctx;
    rendererTest::describe(&ctx, window.handle());
    // The error object is shared by the whole program. Clearing it keeps the code and text of the
    // previous case from passing for this one's.
    qnError::getInstance()->clear();
    TraceCapture traces;
    EXPECT_EQ(m_renderer->renderWindowCreate(&ctx), c.result);
    // The error code is the same in all three cases; the return code and the description tell them
    // apart.
    EXPECT_EQ(qnError::getInstance()->getCode(), 3);
    char text[qnError::DESCRIPTION_SIZE];
    EXPECT_STREQ(qnError::getInstance()->getDescription(text, sizeof(text)), c.description);
    EXPECT_EQ(ctx.isValid(), QN_FALSE);
    EXPECT_NE(ctx.m_hDC, nullptr) << "the device context stays in the record";
    EXPECT_EQ(ctx.m_hGLRC, nullptr);
    EXPECT_EQ(GetPixelFormat(ctx.m_hDC) != 0, c.formatSet);
    EXPECT_EQ(m_renderer->m_pCurrentRenderWindow, nullptr);
    EXPECT_FALSE(traces.contains("rendering context successfully created"));
    // Destroying must also work on a record that never became valid: it releases the device
    // context that the failed creation left there.
    EXPECT_EQ(m_renderer->renderWindowDestroy(&ctx), QN_RETURN_CODE_OK);
    EXPECT_EQ(ctx.m_hDC, nullptr);
  }
}

// --- graphics-controller data from the registry ---------------------------------------

namespace {

const char* const kAdapterGuid = "5B9D1C1A-0E2D-4F3A-9C11-3A7F0B6E1D20";
// The adapter key as a display device names it, and as the video device map
// leads to it.
const std::string kDeviceAdapterKey =
    std::string("HKLM\\System\\CurrentControlSet\\Control\\Video\\{") + kAdapterGuid + "}\\0000";
const std::string kMapAdapterKey = std::string("HKLM\\SYSTEM\\ControlSet001\\Control\\Video\\{") + kAdapterGuid + "}\\0000";
// Ends three digits into the four-digit subkey name. The tests append the last one, so kClassKey +
// "2" is the subkey 0002.
const std::string kClassKey = "HKLM\\SYSTEM\\ControlSet001\\Control\\Class\\{4D36E968-E325-11CE-BFC1-08002BE10318}\\000";

// The record is zeroed first and at most one byte less than the field is copied, so the device key
// always ends in a zero, even when a longer one is cut.
DISPLAY_DEVICEA _device(bool primary, const std::string& key) {
  DISPLAY_DEVICEA d;
  std::memset(&d, 0, sizeof(d));
  d.cb = sizeof(d);
  std::strcpy(d.DeviceName, "\\\\.\\DISPLAY1");
  std::strcpy(d.DeviceString, "Scripted Adapter");
  d.StateFlags = primary ? DISPLAY_DEVICE_PRIMARY_DEVICE : 0;
  std::strncpy(d.DeviceKey, key.c_str(), sizeof(d.DeviceKey) - 1);
  return d;
}

// The device key as Windows writes it: the registry path from "System" on
// follows a machine prefix.
std::string _deviceKeyOf(const char* guid) {
  // From "System" on, this path must agree with kDeviceAdapterKey, which has HKLM in place of the
  // prefix. If the two drift apart, the probe finds no adapter key.
  return std::string("\\Registry\\Machine\\System\\CurrentControlSet\\Control\\Video\\{") + guid + "}\\0000";
}

// The description says "Pro" while the adapter string says "Series", so a mix-up of the two values
// shows in the report. The parameter names the OpenGL driver, which decides whether the
// display-device route accepts the key.
std::vector<RegistryValue> _adapterValues(const char* openGLDriver) {
  return {RegistryValue::text("Device Description", "Radeon X1950 Pro"),
          RegistryValue::text("Catalyst_Version", "8.2"),
          RegistryValue::text("ReleaseVersion", "8.451.0.0"),
          RegistryValue::utf16("HardwareInformation.AdapterString", "Radeon X1950 Series"),
          RegistryValue::utf16("HardwareInformation.BiosString", "BK-ATI VER010.061.000.003"),
          RegistryValue::utf16("HardwareInformation.ChipType", "ATI Radeon Graphics Processor (0x7280)"),
          RegistryValue::utf16("HardwareInformation.DacType", "Internal DAC(400MHz)"),
          RegistryValue::dword("HardwareInformation.MemorySize", 256u * 1048576u),
          RegistryValue::dword("OGL_DefaultSwapInterval", 0),
          RegistryValue::text("DriverVersion", "6.14.10.6764"),
          RegistryValue::text("DriverDesc", "Radeon X1950 Series"),
          RegistryValue::text("DriverDate", "1-22-2008"),
          RegistryValue::text("OpenGLDriverName", openGLDriver)};
}

// Prefixes, not whole lines: "Video Adapter" also takes in the BIOS, chip and DAC lines, and
// "Video Driver" the version, description and date.
const std::vector<std::string> kRegistryLines = {
    "Video Device Description", "Catalyst", "Video Adapter", "Video Memory", "Video Driver", "OGL_DefaultSwapInterval"};

}  // namespace

TEST_F(ScriptedRenderer, DisplayDeviceVariantReportsTheAdapterAndDriverInOrder) {
  ASSERT_NE(createWindow(), nullptr);
  // Major version 6 sends the probe through the display devices; the tests for older systems
  // script 5.1 instead.
  qnScriptedDriver::setSystemVersion(6, 0, 6001);
  // The first device is not the primary one and its key is not in the scripted registry. The
  // values can only be found by passing over it to the second.
  qnScriptedDriver::setDisplayDevices({_device(false, _deviceKeyOf("00000000-0000-0000-0000-000000000000")),
                                       _device(true, _deviceKeyOf(kAdapterGuid))});
  // The driver name has to be a library that loads on this machine, because this route takes a key
  // only if its OpenGL driver can be loaded.
  qnScriptedDriver::setRegistryKey(kDeviceAdapterKey, _adapterValues("libGL.so.1"));

  // The same registry serves both vendors, and only ATI gets the two Catalyst lines. The swap
  // interval is in the key too, but this route does not report it. As NVIDIA runs second, the
  // class found for ATI must not outlive shutdown and the next startup.
  const struct {
    const char* vendor;
    std::vector<std::string> lines;
  } cases[] = {
      {"ATI Technologies Inc.",
       {"Video Device Description: [Radeon X1950 Pro]", "Catalyst Drivers Version: [8.2]",
        "Catalyst Release Version: [8.451.0.0]", "Video Adapter: [Radeon X1950 Series]",
        "Video Adapter Bios: [BK-ATI VER010.061.000.003]",
        "Video Adapter Chip Type: [ATI Radeon Graphics Processor (0x7280)]",
        "Video Adapter DAC Type: [Internal DAC(400MHz)]", "Video Memory Size Detected: 256 Mb.",
        "Video Driver Version: [6.14.10.6764]", "Video Driver Description: [Radeon X1950 Series]",
        "Video Driver Date: [1-22-2008]"}},
      {"NVIDIA Corporation",
       {"Video Device Description: [Radeon X1950 Pro]", "Video Adapter: [Radeon X1950 Series]",
        "Video Adapter Bios: [BK-ATI VER010.061.000.003]",
        "Video Adapter Chip Type: [ATI Radeon Graphics Processor (0x7280)]",
        "Video Adapter DAC Type: [Internal DAC(400MHz)]", "Video Memory Size Detected: 256 Mb.",
        "Video Driver Version: [6.14.10.6764]", "Video Driver Description: [Radeon X1950 Series]",
        "Video Driver Date: [1-22-2008]"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.vendor);
    scriptStrings("2.1.2", "", c.vendor);
    TraceCapture traces;
    ASSERT_EQ(m_renderer->startup(), QN_RETURN_CODE_OK);
    EXPECT_EQ(_reportLines(traces, kRegistryLines), c.lines);
    EXPECT_STREQ(caps().getAdapterStr(), "Radeon X1950 Series");
    // The record holds bytes while the report line holds megabytes: 268435456 / 1048576 = 256.
    EXPECT_EQ(caps().getVideoMemorySize(), 256u * 1048576u);
    EXPECT_STREQ(caps().getDriverVersionStr(), "6.14.10.6764");
    EXPECT_STREQ(caps().getDriverDateStr(), "1-22-2008");
    m_renderer->shutdown();
  }
}

TEST_F(ScriptedRenderer, DisplayDeviceVariantTakesTheFirstKeyWithALoadableDriver) {
  ASSERT_NE(createWindow(), nullptr);
  qnScriptedDriver::setSystemVersion(6, 1, 7600);
  qnScriptedDriver::setDisplayDevices({_device(true, _deviceKeyOf(kAdapterGuid))});
  qnScriptedDriver::setRegistryKey(kDeviceAdapterKey, _adapterValues("no_such_opengl_driver.so"));
  std::vector<RegistryValue> classValues = {RegistryValue::text("OpenGLDriverName", "libGL.so.1"),
                                            RegistryValue::text("Device Description", "From the class key"),
                                            RegistryValue::text("DriverVersion", "7.15.11.7693")};
  // The search has to get past a driver that does not load in 0000 and a missing key 0001 before
  // it reaches 0002.
  qnScriptedDriver::setRegistryKey(kClassKey + "0", {RegistryValue::text("OpenGLDriverName", "missing.so")});
  qnScriptedDriver::setRegistryKey(kClassKey + "2", classValues);
  scriptStrings("2.1.2", "", "NVIDIA Corporation");
  TraceCapture traces;
  ASSERT_EQ(m_renderer->startup(), QN_RETURN_CODE_OK);
  // Everything comes from the class key. Its two reportable values give two lines, and none of the
  // many values of the rejected adapter key are mixed in.
  EXPECT_EQ(_reportLines(traces, kRegistryLines),
            (std::vector<std::string>{"Video Device Description: [From the class key]",
                                      "Video Driver Version: [7.15.11.7693]"}));

  // No device key naming the registry: nothing is read at all.
  m_renderer->shutdown();
  // The registry keys stay as they were; only the device no longer leads to them.
  qnScriptedDriver::setDisplayDevices({_device(true, "\\Registry\\Machine\\Software\\Elsewhere")});
  // A capture of its own, since the first one is still alive and already holds registry lines.
  TraceCapture quiet;
  ASSERT_EQ(m_renderer->startup(), QN_RETURN_CODE_OK);
  EXPECT_TRUE(_reportLines(quiet, kRegistryLines).empty());
  EXPECT_STREQ(caps().getDriverVersionStr(), "Unknown version");
}

TEST_F(ScriptedRenderer, OlderSystemsStoreTheDriverOfTheVendorsClassKeyWithoutReportingIt) {
  ASSERT_NE(createWindow(), nullptr);
  qnScriptedDriver::setSystemVersion(5, 1, 2600);
  qnScriptedDriver::setDisplayDevices({_device(true, _deviceKeyOf(kAdapterGuid))});
  // On this route the adapter is reported although "unused" names no library that could be loaded.
  qnScriptedDriver::setRegistryKey(kDeviceAdapterKey, _adapterValues("unused"));
  qnScriptedDriver::setRegistryKey(kClassKey + "0", {RegistryValue::text("ProviderName", "ATI Technologies Inc."),
                                                     RegistryValue::text("DriverVersion", "6.14.10.6764")});
  // The vendor text is "NVIDIA Corporation" and the provider only "NVIDIA", so the key is found
  // without the two texts being equal. The ATI key before it must be passed over.
  qnScriptedDriver::setRegistryKey(kClassKey + "1", {RegistryValue::text("ProviderName", "NVIDIA"),
                                                     RegistryValue::text("DriverVersion", "6.14.11.6921"),
                                                     RegistryValue::text("DriverDesc", "NVIDIA GeForce 8800 GTX"),
                                                     RegistryValue::text("DriverDate", "11-2-2007")});
  scriptStrings("2.1.2", "", "NVIDIA Corporation");
  TraceCapture traces;
  ASSERT_EQ(m_renderer->startup(), QN_RETURN_CODE_OK);
  // The driver lines are absent although the record below holds version, description and date. The
  // swap interval appears here, unlike on the display-device route.
  EXPECT_EQ(_reportLines(traces, kRegistryLines),
            (std::vector<std::string>{"Video Device Description: [Radeon X1950 Pro]",
                                      "Video Adapter: [Radeon X1950 Series]",
                                      "Video Adapter Bios: [BK-ATI VER010.061.000.003]",
                                      "Video Adapter Chip Type: [ATI Radeon Graphics Processor (0x7280)]",
                                      "Video Adapter DAC Type: [Internal DAC(400MHz)]",
                                      "Video Memory Size Detected: 256 Mb.", "OGL_DefaultSwapInterval: 0."}));
  EXPECT_STREQ(caps().getDriverVersionStr(), "6.14.11.6921");
  EXPECT_STREQ(caps().getDriverDescStr(), "NVIDIA GeForce 8800 GTX");
  EXPECT_STREQ(caps().getDriverDateStr(), "11-2-2007");
  m_renderer->shutdown();

  // No provider of the vendor: the version of the last class key opened.
  qnScriptedDriver::setRegistryKey(kClassKey + "1", {RegistryValue::text("ProviderName", "S3 Graphics"),
                                                     RegistryValue::text("DriverVersion", "5.12.1.2")});
  // Now neither provider fits. Key 0001 is the last one that opens, so its version is taken, and
  // the description from the previous startup must be gone.
  ASSERT_EQ(m_renderer->startup(), QN_RETURN_CODE_OK);
  EXPECT_STREQ(caps().getDriverVersionStr(), "5.12.1.2");
  EXPECT_STREQ(caps().getDriverDescStr(), "");
}

TEST_F(ScriptedRenderer, OlderSystemsFindTheAdapterThroughTheVideoDeviceMap) {
  ASSERT_NE(createWindow(), nullptr);
  qnScriptedDriver::setSystemVersion(5, 1, 2600);
  // The fixture leaves the display devices empty, so the device map is the only way to the
  // adapter. The map names CurrentControlSet while this key lies under ControlSet001; the
  // identifier between the braces links the two.
  qnScriptedDriver::setRegistryKey(kMapAdapterKey, _adapterValues("unused"));
  qnScriptedDriver::setRegistryKey(kClassKey + "0", {RegistryValue::text("ProviderName", "NVIDIA"),
                                                     RegistryValue::text("DriverVersion", "6.14.11.6921")});
  scriptStrings("2.1.2", "", "NVIDIA Corporation");

  const std::string goodMap =
      std::string("\\Registry\\Machine\\System\\CurrentControlSet\\Control\\Video\\{") + kAdapterGuid + "}\\0000";
  // The failing rows have no braces at all (#1), a closing brace before the opening one (#2), and
  // 300 characters between the braces, far more than the 36 of an identifier (#2).
  const struct {
    std::string map;
    const char* abort;  // null: the adapter is read
  } cases[] = {{goodMap, nullptr},
               {"\\Registry\\Machine\\System\\CurrentControlSet\\Control\\Video\\0000", "Abort detection #1."},
               {"\\Registry\\Machine\\System\\Video\\}0000{0000", "Abort detection #2."},
               {"\\Registry\\Machine\\System\\Video\\{" + std::string(300, 'A') + "}", "Abort detection #2."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.map);
    qnScriptedDriver::setRegistryKey("HKLM\\HARDWARE\\DEVICEMAP\\VIDEO",
                                     {RegistryValue::text("\\Device\\Video0", c.map)});
    TraceCapture traces;
    // Startup succeeds even when the probe gives up: missing adapter data is logged as an error
    // but does not stop the renderer.
    ASSERT_EQ(m_renderer->startup(), QN_RETURN_CODE_OK);
    if (c.abort) {
      ASSERT_EQ(traces.count(QN_TRACE_LEVEL_ERROR), 1);
      EXPECT_TRUE(traces.contains(std::string("qnRendererOpenGL::_initGraphicsControllerData(): a serious error has "
                                              "been encountered. ") +
                                  c.abort));
      EXPECT_TRUE(_reportLines(traces, kRegistryLines).empty());
      EXPECT_STREQ(caps().getDriverVersionStr(), "Unknown version") << "the probe ends before the driver keys";
    } else {
      EXPECT_EQ(traces.count(QN_TRACE_LEVEL_ERROR), 0);
      EXPECT_TRUE(_reported(traces, "Video Device Description: [Radeon X1950 Pro]"));
      // The adapter key has 6.14.10.6764 as its driver version, so this value shows that the
      // version was taken from the vendor's class key.
      EXPECT_STREQ(caps().getDriverVersionStr(), "6.14.11.6921");
    }
    m_renderer->shutdown();
  }
}
