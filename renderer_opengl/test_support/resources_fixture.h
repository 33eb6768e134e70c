// A started renderer on this machine's driver (Mesa under Xvfb), as the
// engine has it before it asks for resources: the plug-in loaded by name, a
// render window created and current, startup done. Its optional entry points
// record their calls (gl_call_recorder.h).
//
// Operations are called through the engine's interface, as the engine does;
// the plug-in object's own members are only read (state, entry points).
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gl_call_recorder.h"
#include "qnKma.h"
#include "qnPluginLibrary.h"
#include "qnRendererOpenGL.h"
#include "renderer_test_window.h"
#include "trace_capture.h"

class ResourcesOnMesa : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(QN_RETURN_CODE_OK, m_library.load("qnRendererOpenGL.qnp"));
    r = static_cast<qnRenderer*>(m_library.getPlugin());
    m_renderer = static_cast<qnRendererOpenGL*>(r);
    ASSERT_NE(nullptr, m_window.handle()) << "no X display (run under scripts/with-display.sh)";
    rendererTest::describe(&m_ctx, m_window.handle());
    ASSERT_EQ(QN_RETURN_CODE_OK, r->renderWindowCreate(&m_ctx));
    ASSERT_EQ(QN_RETURN_CODE_OK, r->startup());
    wrapEntryPoints(&m_renderer->m_gl);
    caps = r->getHardwareCaps();
  }

  void TearDown() override {
    if (!r) return;
    r->shutdown();
    r->renderWindowDestroy(&m_ctx);
  }

  // The render-state cache of the current window.
  qnRendererCtx& cache() { return m_ctx.m_rendererCtx; }

 public:
  // An entry point of the driver, for reading back what the renderer set up.
  template <typename F>
  static F proc(const char* name) {
    return reinterpret_cast<F>(wglGetProcAddress(name));
  }

  static GLint texParam(GLenum target, GLenum pname) {
    GLint value = 0;
    glGetTexParameteriv(target, pname, &value);
    return value;
  }

  static GLint levelParam(GLenum target, GLint level, GLenum pname) {
    GLint value = 0;
    glGetTexLevelParameteriv(target, level, pname, &value);
    return value;
  }

  static GLint integer(GLenum pname) {
    GLint value = 0;
    glGetIntegerv(pname, &value);
    return value;
  }

 protected:
  qnRenderer* r = nullptr;                 // what the engine holds
  qnRendererOpenGL* m_renderer = nullptr;  // the same object, for its members
  qnHardwareCaps* caps = nullptr;

 private:
  qnPluginLibrary m_library;
  rendererTest::Window m_window;
  qnRenderWindowCtx m_ctx;
};

// A texture record whose pixel arrays are the engine's and released with it.
struct OwnedTexture : qnTextureData {
  OwnedTexture(QN_TEXTURE_TYPE type, QN_PIXEL_FORMAT format, unsigned int width, unsigned int height) {
    m_type = type;
    m_pixelFormat = format;
    m_width = width;
    m_height = height;
  }
  ~OwnedTexture() { freeMemory(); }
  OwnedTexture(const OwnedTexture&) = delete;
  OwnedTexture& operator=(const OwnedTexture&) = delete;
};
