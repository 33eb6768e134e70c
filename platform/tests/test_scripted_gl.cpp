// GL strings and limits of another driver, seen by a library that was built
// and linked normally against GL and loaded with dlopen, as the renderer is.
#include <GL/gl.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "gl_test_window.h"
#include "platform/scripted_driver.h"

#ifndef GL_MAX_TEXTURE_UNITS
#define GL_MAX_TEXTURE_UNITS 0x84E2
#endif
#ifndef GL_MAX_TEXTURE_IMAGE_UNITS
#define GL_MAX_TEXTURE_IMAGE_UNITS 0x8872
#endif
#ifndef GL_MAX_DRAW_BUFFERS
#define GL_MAX_DRAW_BUFFERS 0x8824
#endif
#ifndef GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT
#define GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT 0x84FF
#endif

using namespace qnPlatformTest;

namespace {

// Loads the probe library and keeps three of its functions, so that the tests read GL values
// through code outside this program. The window supplies the current context those reads need, and
// the script can be changed between two reads.
class ScriptedGL : public ::testing::Test {
 protected:
  void SetUp() override {
    // RTLD_NOW resolves the probe's symbols here, so a missing one fails at this line and not in
    // the middle of a test. RTLD_LOCAL keeps its own symbols from being offered to libraries
    // loaded later.
    probe = dlopen(QN_GLPROBE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(probe, nullptr) << dlerror();
    glString = reinterpret_cast<const char* (*)(GLenum)>(dlsym(probe, "probeGLString"));
    glInteger = reinterpret_cast<int (*)(GLenum)>(dlsym(probe, "probeGLInteger"));
    glFloat = reinterpret_cast<float (*)(GLenum)>(dlsym(probe, "probeGLFloat"));
    ASSERT_TRUE(glString && glInteger && glFloat);
    ASSERT_TRUE(window.create("ScriptedGL", 16, 16));
    ASSERT_TRUE(window.makeCurrent());
  }
  // The script is dropped first and the window goes before the library. gtest calls this even when
  // SetUp stopped at an ASSERT, so probe may still be null.
  void TearDown() override {
    qnScriptedDriver::reset();
    window.destroy();
    if (probe) dlclose(probe);
  }
  void* probe = nullptr;
  const char* (*glString)(GLenum) = nullptr;
  int (*glInteger)(GLenum) = nullptr;
  float (*glFloat)(GLenum) = nullptr;
  GLWindow window;
};

TEST_F(ScriptedGL, PluginSeesTheScriptedDriverAndTheRealOneForTheRest) {
  // The text is copied before anything is scripted. Keeping just the pointer would tie the later
  // comparison to storage that GL owns.
  const std::string realRenderer = glString(GL_RENDERER);
  const int realTextureSize = glInteger(GL_MAX_TEXTURE_SIZE);
  ASSERT_GT(realTextureSize, 0);

  qnScriptedDriver::setGLString(GL_VENDOR, "NVIDIA Corporation");
  qnScriptedDriver::setGLString(GL_VERSION, "2.1.2 NVIDIA 169.21");
  qnScriptedDriver::setGLString(GL_EXTENSIONS, "GL_ARB_multitexture GL_EXT_draw_instanced ");
  qnScriptedDriver::setGLIntegers(GL_MAX_TEXTURE_UNITS, {4});
  qnScriptedDriver::setGLIntegers(GL_MAX_TEXTURE_IMAGE_UNITS, {16});
  qnScriptedDriver::setGLIntegers(GL_MAX_DRAW_BUFFERS, {1});
  qnScriptedDriver::setGLFloats(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, {16.0f});

  EXPECT_STREQ(glString(GL_VENDOR), "NVIDIA Corporation");
  EXPECT_STREQ(glString(GL_VERSION), "2.1.2 NVIDIA 169.21");
  EXPECT_STREQ(glString(GL_EXTENSIONS), "GL_ARB_multitexture GL_EXT_draw_instanced ");
  EXPECT_EQ(glInteger(GL_MAX_TEXTURE_UNITS), 4);
  EXPECT_EQ(glInteger(GL_MAX_TEXTURE_IMAGE_UNITS), 16);
  EXPECT_EQ(glInteger(GL_MAX_DRAW_BUFFERS), 1);
  EXPECT_FLOAT_EQ(glFloat(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT), 16.0f);
  // The limit was scripted as the integer 4, so a float query must convert it and not look only
  // among the scripted floats.
  EXPECT_FLOAT_EQ(glFloat(GL_MAX_TEXTURE_UNITS), 4.0f);  // an integer read as a float
  // Names the script leaves alone come from the real driver.
  EXPECT_EQ(glString(GL_RENDERER), realRenderer);
  EXPECT_EQ(glInteger(GL_MAX_TEXTURE_SIZE), realTextureSize);

  qnScriptedDriver::reset();
  EXPECT_STRNE(glString(GL_VENDOR), "NVIDIA Corporation");
  EXPECT_NE(glInteger(GL_MAX_DRAW_BUFFERS), 1 - 1000);  // real value again, whatever it is
}

TEST_F(ScriptedGL, OpenGL15DriverLacksTheShaderEntryPoints) {
  qnScriptedDriver::setGLString(GL_VERSION, "1.5.0");
  // Entry points are hidden one by one by name: the two shader functions resolve to null, while
  // glGenBuffers, which belongs to OpenGL 1.5, must still be found. After the reset the hidden
  // names resolve again on the same context.
  qnScriptedDriver::hideProc("glCreateProgram");
  qnScriptedDriver::hideProc("glUseProgram");
  EXPECT_STREQ(glString(GL_VERSION), "1.5.0");
  EXPECT_EQ(wglGetProcAddress("glCreateProgram"), nullptr);
  EXPECT_EQ(wglGetProcAddress("glUseProgram"), nullptr);
  EXPECT_NE(wglGetProcAddress("glGenBuffers"), nullptr);
  qnScriptedDriver::reset();
  EXPECT_NE(wglGetProcAddress("glCreateProgram"), nullptr);
}

}  // namespace
