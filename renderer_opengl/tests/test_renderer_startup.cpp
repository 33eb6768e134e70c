// The renderer plug-in on this machine's real driver (Mesa under Xvfb):
// render windows through their whole life, the capability probe of startup
// and what shutdown gives back, and the small device operations.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "qnError.h"
#include "qnKma.h"
#include "qnPluginLibrary.h"
#include "qnRendererOpenGL.h"
#include "renderer_test_window.h"
#include "trace_capture.h"
#include "wine_check.h"

namespace {

// A line holding the part twice still counts once, because the comparison with npos adds 0 or 1
// per line. The count lets a test tell one report from two, which contains() cannot.
int _countContaining(const TraceCapture& traces, const std::string& part) {
  int n = 0;
  for (const TraceCapture::Line& line : traces.lines) n += line.text.find(part) != std::string::npos;
  return n;
}

// Casts the node data to a C string, so it suits only lists whose nodes hold non-null, terminated
// strings. It counts the matches and does not stop at the first, so a name entered twice gives 2.
int _listed(const qnLinkedList& list, const char* name) {
  int n = 0;
  for (const qnLinkedListNode* node = list.getHead(); node; node = node->m_pNext)
    n += std::strcmp(static_cast<const char*>(node->m_pData), name) == 0;
  return n;
}

int _countLevel(const TraceCapture& traces, int level) { return traces.count(level); }

// The std::string is built while the local buffer still exists, so the caller gets its own copy
// and not a pointer into this frame.
std::string _errorDescription() {
  char text[qnError::DESCRIPTION_SIZE];
  return qnError::getInstance()->getDescription(text, sizeof(text));
}

// GoogleTest builds a new fixture for each test, so the context record and the window start fresh.
// SetUp() loads the plug-in and only describes the window; a test that needs a context calls
// createWindow() or renderWindowCreate() itself.
class RendererOnMesa : public ::testing::Test {
 protected:
  // A failed ASSERT here keeps the test body from running, but TearDown() still follows. The
  // members therefore need values that TearDown() can judge, which is why m_renderer starts as
  // null.
  void SetUp() override {
    ASSERT_EQ(m_library.load("qnRendererOpenGL.qnp"), QN_RETURN_CODE_OK);
    m_renderer = static_cast<qnRenderer*>(m_library.getPlugin());
    // Names the same object as m_renderer, seen through its concrete class. The cast is unchecked
    // and holds only while the loaded plug-in's object really is a qnRendererOpenGL.
    m_state = static_cast<qnRendererOpenGL*>(m_renderer);
    ASSERT_NE(m_window.handle(), nullptr) << "no X display (run under scripts/with-display.sh)";
    // Fills in the record without creating a context. The multisample test relies on this: it
    // describes the record again with another level before creating the window.
    rendererTest::describe(&m_ctx, m_window.handle());
  }

  // Also runs after a failed load, hence the null check. shutdown() comes first, while the context
  // that startup() worked on still exists. Some tests have already done one or both of these
  // calls, so both have to bear repetition; their results are not looked at.
  void TearDown() override {
    if (m_renderer) {
      m_renderer->shutdown();
      m_renderer->renderWindowDestroy(&m_ctx);
    }
  }

  // A created and current plain window, ready for startup.
  void createWindow() {
    // ASSERT needs a function that returns void, and on failure it leaves this helper, not the
    // test that called it.
    ASSERT_EQ(m_renderer->renderWindowCreate(&m_ctx), QN_RETURN_CODE_OK);
  }

  // Declared first and so destroyed last: members go in reverse order, and the window and the
  // context record are gone before the library object.
  qnPluginLibrary m_library;
  // Operations go through the engine's interface (the plug-in's own symbols
  // are hidden); the renderer's state is read through its class.
  qnRenderer* m_renderer = nullptr;
  qnRendererOpenGL* m_state = nullptr;
  rendererTest::Window m_window;
  qnRenderWindowCtx m_ctx;
};

}  // namespace

// Follows one window from creation to destruction, comparing the renderer's own record with what
// WGL and OpenGL say, so that a wrong record cannot confirm itself.
TEST_F(RendererOnMesa, WindowIsCreatedMadeCurrentSwappedAndDestroyed) {
  TraceCapture traces;
  createWindow();
  EXPECT_EQ(m_ctx.isValid(), QN_TRUE);
  EXPECT_EQ(m_ctx.m_hDCWnd, m_window.handle());
  ASSERT_NE(m_ctx.m_hDC, nullptr);
  ASSERT_NE(m_ctx.m_hGLRC, nullptr);
  EXPECT_EQ(wglGetCurrentContext(), m_ctx.m_hGLRC);
  EXPECT_EQ(m_state->m_pCurrentRenderWindow, &m_ctx);
  // The renderer keeps two pointers into one record: the window and the renderer context embedded
  // in it. They have to be set and cleared together, as the checks after the destroy show.
  EXPECT_EQ(m_state->m_pCurrentRendererCtx, &m_ctx.m_rendererCtx);
  // The expected text stops at "0x" because the handle printed after it differs from run to run.
  EXPECT_TRUE(traces.contains("qnRendererOpenGL::_renderWindowCreate_Simple_win32(): rendering context successfully "
                              "created - WRC=0x"));

  // The context really draws: the back buffer holds the clear colour.
  glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  // The pixel starts as all zeros, so the red check alone would pass even if nothing were read.
  // Green proves the drawing: the clear value 1.0 comes back as 255 in an unsigned byte.
  unsigned char pixel[4] = {0, 0, 0, 0};
  glReadBuffer(GL_BACK);
  glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  EXPECT_EQ(pixel[0], 0);
  EXPECT_EQ(pixel[1], 255);
  // Swapping comes after the read, since the contents of the back buffer are undefined once it has
  // been presented.
  EXPECT_NE(m_renderer->renderWindowSwapBuffers(&m_ctx), 0);

  EXPECT_EQ(m_renderer->renderWindowDestroy(&m_ctx), QN_RETURN_CODE_OK);
  EXPECT_EQ(m_ctx.m_hGLRC, nullptr);
  EXPECT_EQ(m_ctx.m_hDC, nullptr);
  EXPECT_EQ(m_state->m_pCurrentRenderWindow, nullptr);
  EXPECT_EQ(m_state->m_pCurrentRendererCtx, nullptr);
  EXPECT_EQ(wglGetCurrentContext(), nullptr);
  EXPECT_EQ(m_renderer->renderWindowSwapBuffers(&m_ctx), 0) << "no device context left to present";
}

// The error object is shared through getInstance(), so it is cleared first; otherwise a code left
// by earlier work would be taken for one of these calls. The code must still be 0 after all five.
TEST_F(RendererOnMesa, NullRecordsAreRefusedWithoutAnError) {
  qnError::getInstance()->clear();
  EXPECT_EQ(m_renderer->renderWindowCreate(nullptr), QN_RETURN_CODE_ERROR);
  EXPECT_EQ(m_renderer->renderWindowDestroy(nullptr), QN_RETURN_CODE_ERROR);
  EXPECT_EQ(m_renderer->renderWindowSwapBuffers(nullptr), 0);
  m_renderer->renderWindowShareCtx(nullptr, &m_ctx);
  m_renderer->renderWindowShareCtx(&m_ctx, nullptr);
  EXPECT_EQ(qnError::getInstance()->getCode(), 0);
}

TEST_F(RendererOnMesa, AWindowThatIsGoneFailsOnBothPathsAndStaysInvalid) {
  // The inner scope ends the window's life while this variable keeps the old handle value: not
  // null, but no longer naming a window.
  HWND gone = nullptr;
  {
    rendererTest::Window window;
    gone = window.handle();
  }
  // One dead handle gives two different failures, depending on the path: level 0 goes through
  // plain creation and ends with code 3, level -1 goes through multisampled creation and ends with
  // code 4.
  const struct {
    int fsaaLevel;
    QN_RETURN_CODE result;
    int code;
    const char* description;
  } cases[] = {
      {0, QN_RETURN_CODE_BAD_DEVICE_CONTEXT, 3,
       "qnRendererOpenGL: bad device context -  rendering context creation failed."},
      {-1, QN_RETURN_CODE_RENDERING_CONTEXT_FAILED, 4,
       "qnRendererOpenGL: could not create rendering context with Anti-Aliasing."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fsaaLevel);
    // A new record for each case, so the second path cannot inherit handles or validity from the
    // first.
    qnRenderWindowCtx ctx;
    rendererTest::describe(&ctx, gone, c.fsaaLevel);
    TraceCapture traces;
    EXPECT_EQ(m_renderer->renderWindowCreate(&ctx), c.result);
    EXPECT_EQ(ctx.isValid(), QN_FALSE);
    EXPECT_EQ(ctx.m_hGLRC, nullptr);
    EXPECT_EQ(qnError::getInstance()->getCode(), c.code);
    EXPECT_EQ(_errorDescription(), c.description);
    EXPECT_EQ(m_state->m_pCurrentRenderWindow, nullptr);
    // Destroying a record whose creation failed counts as success, so callers can clean up without
    // tracking how far creation got.
    EXPECT_EQ(m_renderer->renderWindowDestroy(&ctx), QN_RETURN_CODE_OK);
  }
}

TEST_F(RendererOnMesa, StartupReportsTheTrueCapabilitiesAndShutdownGivesEverythingBack) {
  createWindow();
  // Taken after the window exists, so the balance checked after shutdown() covers what startup()
  // allocates and not the window's own blocks.
  const long blocksBefore = qnKma::getLiveBlockCount();
  TraceCapture traces;
  ASSERT_EQ(m_renderer->startup(), QN_RETURN_CODE_OK);
  EXPECT_EQ(m_renderer->getEventState(QN_EVENT_RENDERER_STARTED), QN_TRUE);
  const qnHardwareCaps& caps = *m_renderer->getHardwareCaps();

  // Version: this driver is of the 4.x generation and is recorded as such.
  int major = 0;
  int minor = 0;
  // Reads only the leading numbers of the driver's string: one beginning "4.5 (Compatibility
  // Profile)" gives major 4 and minor 5. The float version expected below is then 4 + 5 / 10 =
  // 4.5.
  ASSERT_EQ(std::sscanf(reinterpret_cast<const char*>(glGetString(GL_VERSION)), "%d.%d", &major, &minor), 2);
  ASSERT_GE(major, 4) << "this test expects Mesa's compatibility profile";
  EXPECT_EQ(caps.getOpenGLMajorVersion(), major);
  EXPECT_EQ(caps.getOpenGLMinorVersion(), minor);
  EXPECT_FLOAT_EQ(caps.getOpenGLVersion(), static_cast<float>(major) + static_cast<float>(minor) / 10.0f);
  EXPECT_STREQ(caps.getOpenGLVersionStr(), reinterpret_cast<const char*>(glGetString(GL_VERSION)));
  char versionLine[128];
  std::snprintf(versionLine, sizeof(versionLine), "qnRendererOpenGL INFO: OpenGL version %d.%d detected.", major,
                minor);
  EXPECT_TRUE(traces.contains(versionLine));
  EXPECT_STREQ(caps.getRendererStr(), reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
  EXPECT_EQ(caps.getGPUVendor(), QN_GPU_VENDOR_OTHER);

  // The paths the demo needs are open on this driver, with their entry points.
  for (QN_GPU_CAP cap : {QN_GPU_CAP_OPENGL_2, QN_GPU_CAP_GLSL, QN_GPU_CAP_VBO, QN_GPU_CAP_FBO,
                         QN_GPU_CAP_GEOMETRY_INSTANCING, QN_GPU_CAP_MULTITEXTURING, QN_GPU_CAP_MRT,
                         QN_GPU_CAP_OCCLUSION_QUERY, QN_GPU_CAP_TIMER_QUERY, QN_GPU_CAP_NPOT_TEXTURES})
    EXPECT_EQ(caps.getGPUCap(cap), QN_TRUE) << "capability " << cap;
  // Groups that must be complete here. Entry points of other groups are not examined, so a driver
  // may leave those unresolved without failing the test.
  const QN_GL_GROUP openGroups[] = {QN_GL_GROUP_RANGED_DRAWING,      QN_GL_GROUP_MULTITEXTURING,
                                    QN_GL_GROUP_BUFFER_OBJECTS,      QN_GL_GROUP_GLSL,
                                    QN_GL_GROUP_SEPARATE_STENCIL,    QN_GL_GROUP_POINT_PARAMETERS,
                                    QN_GL_GROUP_FRAMEBUFFER_OBJECTS, QN_GL_GROUP_COMPRESSED_TEXTURES,
                                    QN_GL_GROUP_INSTANCING,          QN_GL_GROUP_DRAW_BUFFERS,
                                    QN_GL_GROUP_OCCLUSION_QUERIES,   QN_GL_GROUP_TIMER_QUERIES};
  for (const qnGLEntryPointInfo& entry : kGLEntryPointInfo)
    for (QN_GL_GROUP group : openGroups)
      if (entry.group == group) {
        // The table row only describes an entry point; the pointer itself lives in the renderer's
        // m_gl, which is why that is passed in. Printing the name tells which function is missing.
        EXPECT_TRUE(entry.isResolved(m_state->m_gl)) << entry.name;
      }
  EXPECT_TRUE(traces.contains("qnRendererOpenGL INFO: GLSL GL2 codepath supported. Entry points initialized."));
  EXPECT_TRUE(traces.contains("qnRendererOpenGL INFO: G80 GPU and up: geometry instancing supported - functions "
                              "initialized."));
  // The expected line is put together from the driver's own string, so the test does not depend on
  // one GLSL version.
  EXPECT_TRUE(traces.contains(std::string("qnRendererOpenGL INFO: OpenGL Shading Language (GLSL) ") +
                              reinterpret_cast<const char*>(glGetString(GL_SHADING_LANGUAGE_VERSION)) +
                              " supported"));

  // Limits come from the driver; shader hardware is used through 8 units.
  GLint value = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &value);
  EXPECT_EQ(caps.getMaxTextureSize(), value);
  glGetIntegerv(GL_MAX_LIGHTS, &value);
  EXPECT_EQ(caps.getMaxLights(), value);
  EXPECT_EQ(caps.getNumTextureUnits(), 8);
  // llvmpipe's anisotropic sampler stalls on steep triangles: its textures go without.
  const std::string rendererName = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  // rfind with start position 0 can match only at the beginning, which makes this a prefix test:
  // "llvmpipe (LLVM ...)" matches, a name with the word further on does not.
  if (rendererName.rfind("llvmpipe", 0) == 0) {
    EXPECT_FLOAT_EQ(caps.getMaxAnisotropy(), 1.0f);
    EXPECT_TRUE(traces.contains("qnRendererOpenGL INFO: llvmpipe: anisotropic filtering limited to 1.0, the "
                                "software sampler stalls on steep triangles."));
  } else {
    EXPECT_GT(caps.getMaxAnisotropy(), 1.0f);
  }

  // What startup owns now exists.
  EXPECT_NE(m_state->m_pLightTable, nullptr);
  EXPECT_NE(m_state->m_pQuadric1, nullptr);
  EXPECT_NE(m_state->m_pQuadric2, nullptr);
  // A lower bound and not an exact number, because the extension list differs between drivers.
  EXPECT_GT(m_state->m_extensionList.getNumNodes(), 50);
  EXPECT_GT(qnKma::getLiveBlockCount(), blocksBefore);

  EXPECT_EQ(m_renderer->shutdown(), QN_RETURN_CODE_OK);
  // Equality, not just a decrease: one block kept by shutdown() would show as a difference of 1.
  EXPECT_EQ(qnKma::getLiveBlockCount(), blocksBefore);
  EXPECT_EQ(m_renderer->getEventState(QN_EVENT_RENDERER_STARTED), QN_FALSE);
  EXPECT_EQ(m_state->m_pLightTable, nullptr);
  EXPECT_EQ(m_state->m_pQuadric1, nullptr);
  EXPECT_EQ(m_state->m_pQuadric2, nullptr);
  EXPECT_EQ(m_state->m_extensionList.getNumNodes(), 0);
  // Entry points and the capability record outlive shutdown.
  EXPECT_NE(m_state->m_gl.glCreateProgram, nullptr);
  // caps was taken before shutdown() and is read again here, so the record must stay in place and
  // keep its values.
  EXPECT_EQ(caps.getGPUCap(QN_GPU_CAP_GLSL), QN_TRUE);
}

// One capture spans the whole test, so the counts below are running totals over all the calls and
// not figures for a single call.
TEST_F(RendererOnMesa, StartupTwiceReportsOnceAndShutdownTwiceReleasesOnce) {
  createWindow();
  const long blocksBefore = qnKma::getLiveBlockCount();
  TraceCapture traces;
  ASSERT_EQ(m_renderer->startup(), QN_RETURN_CODE_OK);
  // Measured, not written down, since the length of the report depends on the driver. With 60
  // lines after the first startup, the repeated call must leave 60 and the real restart must bring
  // 120.
  const int reportLines = _countLevel(traces, QN_TRACE_LEVEL_INFO);
  const long blocksStarted = qnKma::getLiveBlockCount();
  EXPECT_GT(reportLines, 40);
  EXPECT_EQ(m_renderer->startup(), QN_RETURN_CODE_OK);
  EXPECT_EQ(_countLevel(traces, QN_TRACE_LEVEL_INFO), reportLines);
  EXPECT_EQ(_countContaining(traces, "qnRendererOpenGL::startup(): in progress..."), 1);
  // The repeated call must not allocate either; a second set of objects would raise the count
  // here.
  EXPECT_EQ(qnKma::getLiveBlockCount(), blocksStarted);

  EXPECT_EQ(m_renderer->shutdown(), QN_RETURN_CODE_OK);
  EXPECT_EQ(m_renderer->shutdown(), QN_RETURN_CODE_OK);
  EXPECT_EQ(_countContaining(traces, "qnRendererOpenGL::shutdown(): done."), 1);
  EXPECT_EQ(qnKma::getLiveBlockCount(), blocksBefore);

  // A new startup probes everything again and makes its objects anew.
  ASSERT_EQ(m_renderer->startup(), QN_RETURN_CODE_OK);
  // Exactly double also means that the shutdowns in between add no line at INFO level. A new INFO
  // trace in shutdown() would break this check.
  EXPECT_EQ(_countLevel(traces, QN_TRACE_LEVEL_INFO), 2 * reportLines);
  EXPECT_NE(m_state->m_pQuadric1, nullptr);
  EXPECT_EQ(qnKma::getLiveBlockCount(), blocksStarted);
  EXPECT_EQ(m_renderer->shutdown(), QN_RETURN_CODE_OK);
  EXPECT_EQ(qnKma::getLiveBlockCount(), blocksBefore);
}

TEST_F(RendererOnMesa, StartupRefusesAnInvalidCurrentWindowWhenAskedToCheck) {
  createWindow();
  m_renderer->setOption(QN_RENDERER_OPTION_VALIDATE_RENDER_WINDOW, QN_TRUE);
  // Changes the mark on the record, not the context itself: validate() below is enough for
  // startup() to succeed without creating the window again.
  m_ctx.invalidate();
  TraceCapture traces;
  EXPECT_EQ(m_renderer->startup(), QN_RETURN_CODE_INVALID_RENDER_WINDOW);
  EXPECT_EQ(m_renderer->getEventState(QN_EVENT_RENDERER_STARTED), QN_FALSE);
  // The refusal is reported in two places, the error object and the trace, and their texts start
  // with different prefixes, so both are checked.
  EXPECT_EQ(qnError::getInstance()->getCode(), 2);
  EXPECT_EQ(_errorDescription(),
            "qnRendererOpenGL: please, create a valid render window context before call renderer startup().");
  EXPECT_TRUE(traces.contains("qnRendererOpenGL::startup(): please, create a valid render window context before call "
                              "renderer startup()."));
  // The check has to come before startup() announces its work, so a refused call leaves no sign of
  // having begun.
  EXPECT_FALSE(traces.contains("in progress"));

  m_ctx.validate();
  EXPECT_EQ(m_renderer->startup(), QN_RETURN_CODE_OK);
}

TEST_F(RendererOnMesa, StartupWithoutAContextCarriesOnWithNothingFound) {
  // No current window passes the check, and no context means no strings.
  m_renderer->setOption(QN_RENDERER_OPTION_VALIDATE_RENDER_WINDOW, QN_TRUE);
  // This test never calls createWindow(); making null current ensures that no context is left for
  // the driver queries to answer from.
  m_renderer->renderWindowMakeCurrent(nullptr);
  const long blocksBefore = qnKma::getLiveBlockCount();
  TraceCapture traces;
  ASSERT_EQ(m_renderer->startup(), QN_RETURN_CODE_OK);
  EXPECT_TRUE(traces.contains("qnRendererOpenGL::_detectOpenGLAPIVersion(): Invalid string version!"));
  EXPECT_TRUE(traces.contains("qnRendererOpenGL::_buildOpenGLExtensionsList(): could not fetch GL extension list!!!"));
  EXPECT_TRUE(traces.contains("qnRendererOpenGL INFO: Could not fetch GLSL version!"));
  const qnHardwareCaps& caps = *m_renderer->getHardwareCaps();
  EXPECT_EQ(caps.getGPUCap(QN_GPU_CAP_GLSL), QN_FALSE);
  EXPECT_EQ(caps.getGPUCap(QN_GPU_CAP_VBO), QN_FALSE);
  // With nothing found the entry point stays null, in step with the VBO capability above being
  // false.
  EXPECT_EQ(m_state->m_gl.glGenBuffers, nullptr);
  EXPECT_EQ(m_state->m_extensionList.getNumNodes(), 0);
  EXPECT_EQ(m_renderer->shutdown(), QN_RETURN_CODE_OK);
  // The balance must hold for a startup that found nothing as well as for a full one.
  EXPECT_EQ(qnKma::getLiveBlockCount(), blocksBefore);
}

TEST_F(RendererOnMesa, GLErrorsAreReportedOneAtATime) {
  createWindow();
  // glGetError() hands out one recorded error per call, so it is repeated until none is left. An
  // error remaining from window creation would otherwise be reported as one of this test's own.
  while (glGetError() != GL_NO_ERROR) {
  }
  TraceCapture traces;
  m_renderer->checkGLError();
  EXPECT_EQ(_countLevel(traces, QN_TRACE_LEVEL_ERROR), 0);

  // An unknown value makes glEnable() record GL_INVALID_ENUM and change nothing else, so exactly
  // one error waits for the next check.
  glEnable(0x1234);  // not a capability
  m_renderer->checkGLError();
  ASSERT_EQ(_countLevel(traces, QN_TRACE_LEVEL_ERROR), 1);
  EXPECT_EQ(traces.lines.back().text, "OpenGL error has occured: [invalid enumerant]");
  m_renderer->checkGLError();
  EXPECT_EQ(_countLevel(traces, QN_TRACE_LEVEL_ERROR), 1) << "the error was taken off the queue";
}

TEST_F(RendererOnMesa, AllAttributesArePushedAndPopped) {
  createWindow();
  GLint depth = -1;
  // Starting from -1 keeps a query that writes nothing from passing as an empty stack.
  glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depth);
  ASSERT_EQ(depth, 0);
  glLineWidth(1.0f);
  glEnable(GL_BLEND);

  m_renderer->pushAllAttributes();
  glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depth);
  EXPECT_EQ(depth, 1);
  // Both values are changed away from what was pushed, width 1 to 3 and blending on to off, so
  // finding the old ones afterwards proves that the pop restored them.
  glLineWidth(3.0f);
  glDisable(GL_BLEND);
  m_renderer->popAllAttributes();

  glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depth);
  EXPECT_EQ(depth, 0);
  GLfloat width = 0.0f;
  glGetFloatv(GL_LINE_WIDTH, &width);
  EXPECT_FLOAT_EQ(width, 1.0f);
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  // A pop without a matching push would leave GL_STACK_UNDERFLOW here, even if the values happened
  // to look right.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RendererOnMesa, SharedContextsSeeOneDisplayListSpace) {
  createWindow();
  rendererTest::Window otherWindow;
  qnRenderWindowCtx other;
  rendererTest::describe(&other, otherWindow.handle());
  ASSERT_EQ(m_renderer->renderWindowCreate(&other), QN_RETURN_CODE_OK);

  // Cleared just before the call, so that a code found below can only come from the sharing.
  qnError::getInstance()->clear();
  TraceCapture traces;
  m_renderer->renderWindowShareCtx(&m_ctx, &other);
  // Both conditions are needed: under Wine a successful share still goes through all the checks
  // below, and a refusal on Windows counts as a failure.
  if (qn_test::wineVersion() && qnError::getInstance()->getCode() != 0) {
    // GTEST_SKIP returns at once and TearDown() knows only m_ctx, so the second window has to be
    // destroyed by hand first.
    m_renderer->renderWindowDestroy(&other);
    GTEST_SKIP() << "Wine " << qn_test::wineVersion()
                 << " refuses wglShareLists once the second context has been current; Windows shares while that "
                    "context holds no display lists of its own";
  }
  EXPECT_EQ(qnError::getInstance()->getCode(), 0);
  EXPECT_EQ(_countLevel(traces, QN_TRACE_LEVEL_WARNING), 0);

  ASSERT_NE(m_renderer->renderWindowMakeCurrent(&m_ctx), 0);
  // Made while the first context is current and looked up from the second; the name can be found
  // there only if both use the same list space.
  const GLuint list = glGenLists(1);
  glNewList(list, GL_COMPILE);
  glEndList();
  ASSERT_NE(m_renderer->renderWindowMakeCurrent(&other), 0);
  EXPECT_TRUE(glIsList(list));

  // Destroying a window that is not current leaves the renderer's current one.
  EXPECT_EQ(m_renderer->renderWindowDestroy(&m_ctx), QN_RETURN_CODE_OK);
  // Destroying m_ctx must not clear the current pointers unconditionally: they name the other
  // window, which is still in use. Only destroying that one sets them to null.
  EXPECT_EQ(m_state->m_pCurrentRenderWindow, &other);
  EXPECT_EQ(m_state->m_pCurrentRendererCtx, &other.m_rendererCtx);
  EXPECT_EQ(m_renderer->renderWindowDestroy(&other), QN_RETURN_CODE_OK);
  EXPECT_EQ(m_state->m_pCurrentRenderWindow, nullptr);
  EXPECT_EQ(m_state->m_pCurrentRendererCtx, nullptr);
}

TEST_F(RendererOnMesa, RefusedSharingIsTracedAndRecorded) {
  createWindow();
  rendererTest::Window otherWindow;
  qnRenderWindowCtx other;
  rendererTest::describe(&other, otherWindow.handle());
  ASSERT_EQ(m_renderer->renderWindowCreate(&other), QN_RETURN_CODE_OK);
  // Two populated name spaces cannot be merged.
  glNewList(glGenLists(1), GL_COMPILE);
  // The list belongs to the second context, which its creation has just left current.
  glEndList();

  TraceCapture traces;
  m_renderer->renderWindowShareCtx(&m_ctx, &other);
  ASSERT_EQ(_countLevel(traces, QN_TRACE_LEVEL_WARNING), 1);
  // Only the beginning is compared, because the handle values that follow change with each run.
  // The whole line is printed on failure.
  EXPECT_EQ(traces.lines.back().text.rfind("qnRendererOpenGL::_renderWindowShareCtx_win32(): sharing rendering "
                                           "context failed - WRC1=0x",
                                           0),
            0u)
      << traces.lines.back().text;
  EXPECT_NE(qnError::getInstance()->getCode(), 0);
  EXPECT_EQ(_errorDescription().rfind("qnRendererOpenGL: sharing rendering context failed - WRC1=0x", 0), 0u);
  // The second record is local to this test, and TearDown() destroys only m_ctx.
  m_renderer->renderWindowDestroy(&other);
}

TEST_F(RendererOnMesa, MultisampledWindowTakesTheHighestLevelOnOffer) {
  // Replaces the description from SetUp() before anything is created; level -1 asks for the
  // highest level the driver offers.
  rendererTest::describe(&m_ctx, m_window.handle(), -1);
  TraceCapture traces;
  ASSERT_EQ(m_renderer->renderWindowCreate(&m_ctx), QN_RETURN_CODE_OK);
  EXPECT_TRUE(traces.contains("qnRendererOpenGL::_renderWindowCreate_FSAA_win32(): try to initialize a multisampled "
                              "window."));
  // Fatal because the pointer is called two lines further on.
  ASSERT_NE(m_state->m_wglGetExtensionsStringARB, nullptr);
  ASSERT_NE(m_state->m_wglGetPixelFormatAttribivARB, nullptr);
  // The extension string decides what to expect, so the test holds with and without multisampling
  // support.
  const bool offered = std::strstr(m_state->m_wglGetExtensionsStringARB(m_ctx.m_hDC), "WGL_ARB_multisample");
  const qnHardwareCaps& caps = *m_renderer->getHardwareCaps();
  EXPECT_EQ(caps.getGPUCap(QN_GPU_CAP_MULTISAMPLE), offered ? QN_TRUE : QN_FALSE);

  // The level written back is what the context really has.
  GLint samples = -1;
  glGetIntegerv(GL_SAMPLES, &samples);
  // The level is both request and answer: -1 goes in, and a context with 4 samples must bring back
  // 4. Without multisampling both fields must be 0, as GL_SAMPLES reports.
  EXPECT_EQ(m_ctx.m_fsaaLevel, samples);
  EXPECT_EQ(m_ctx.m_maxSamples, samples);
  if (offered) {
    EXPECT_GT(samples, 0);
    // OpenGL has GL_MULTISAMPLE enabled by default, so finding it off shows that the renderer
    // disabled it. Its recorded state must say the same, or later state changes would start from a
    // wrong value.
    EXPECT_FALSE(glIsEnabled(GL_MULTISAMPLE)) << "a new window starts with multisampling off";
    EXPECT_EQ(m_ctx.m_rendererCtx.getRenderingState(QN_RENDERER_STATE_MULTISAMPLE), QN_FALSE);
  }

  // With the WGL entry point at hand, startup lists the WGL names too, and
  // the multisample decision of the window survives the probe.
  ASSERT_EQ(m_renderer->startup(), QN_RETURN_CODE_OK);
  EXPECT_TRUE(traces.contains("qnRendererOpenGL::_buildOpenGLExtensionsList(): WGL_arb extensions: ["));
  // Exactly one entry: the name must be present and must not be listed twice.
  EXPECT_EQ(_listed(m_state->m_extensionList, "WGL_ARB_pixel_format"), 1);
  EXPECT_EQ(caps.getGPUCap(QN_GPU_CAP_MULTISAMPLE), offered ? QN_TRUE : QN_FALSE);
  char msaaLine[64];
  std::snprintf(msaaLine, sizeof(msaaLine), "qnRendererOpenGL INFO: Current MSAA: %dX", samples);
  EXPECT_TRUE(traces.contains(msaaLine));
}

// Each glyph list of a bitmap font draws its glyph and moves the raster
// position on by the glyph's advance, a blank's included: text keeps its
// word spacing.
TEST_F(RendererOnMesa, BitmapGlyphListsMoveOnByTheirAdvanceBlanksIncluded) {
  createWindow();
  qnFont font;
  std::snprintf(font.m_faceName, sizeof(font.m_faceName), "%s", "Arial");
  font.m_height = 16;
  ASSERT_EQ(m_renderer->createFont(&font), QN_RETURN_CODE_OK);
  // Returns how many pixels one glyph list moves the raster position to the right, by reading its
  // window x before and after the call. A start at x = 10 and an end at x = 22 give 12.
  auto advance = [&](unsigned char code) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // With both matrices at identity this point lies on the left edge at mid-height. That is still
    // inside the view volume, so the raster position is valid; an invalid one would not be moved
    // by the glyph.
    glRasterPos2f(-1.0f, 0.0f);
    GLfloat before[4], after[4];
    glGetFloatv(GL_CURRENT_RASTER_POSITION, before);
    // Lists are numbered by character code from the font's base: 'H' is base + 72 and the blank is
    // base + 32.
    glCallList(font.m_listBase + code);
    glGetFloatv(GL_CURRENT_RASTER_POSITION, after);
    return after[0] - before[0];
  };
  const float letter = advance('H');
  const float blank = advance(' ');
  // Destroyed before the checks, so the font is given back on the skip path too.
  m_renderer->destroyFont(&font);

  EXPECT_GT(letter, 0.0f);
  // Skips only for an advance of exactly zero under Wine. The letter has been checked by then, so
  // a font that does not move at all still fails.
  if (blank == 0.0f && qn_test::wineVersion()) {
    GTEST_SKIP() << "Wine " << qn_test::wineVersion()
                 << " builds the blank's bitmap list with no advance (Windows moves on by the blank's width, as GDI "
                    "reports it); the letter moved on by "
                 << letter << " pixels";
  }
  EXPECT_GT(blank, 0.0f) << "a blank moves the pen on";
  // Guards against a blank that moves on by a full capital's width, which a check for more than
  // zero would let through.
  EXPECT_LT(blank, letter) << "by less than a capital H";
}
