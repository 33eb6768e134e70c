// A started renderer on Mesa whose render state was reset, as the engine has
// it right after bring-up, with every call the render-state code makes
// recorded (gl_call_recorder.h).
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "resources_fixture.h"

class StateOnMesa : public ResourcesOnMesa {
 protected:
  void SetUp() override {
    ResourcesOnMesa::SetUp();
    if (HasFatalFailure()) return;
    r->resetRenderingStates();
  }

  // Runs the body with no render window current, then makes the fixture's
  // window current again.
  template <typename Body>
  void withoutCurrentWindow(Body body) {
    qnRenderWindowCtx* window = m_renderer->m_pCurrentRenderWindow;
    r->renderWindowMakeCurrent(nullptr);
    body();
    r->renderWindowMakeCurrent(window);
  }

  // The recorded calls of the given functions only, in order.
  static std::vector<GLCall> only(const GLCallLog& log, const std::vector<std::string>& names) {
    std::vector<GLCall> out;
    for (const GLCall& call : log.calls())
      for (const std::string& name : names)
        if (call.name == name) out.push_back(call);
    return out;
  }

  static bool enabled(GLenum cap) { return glIsEnabled(cap) == GL_TRUE; }

  static float floatState(GLenum pname) {
    GLfloat values[16] = {};
    glGetFloatv(pname, values);
    return values[0];
  }

  static std::vector<float> matrix(GLenum pname) {
    std::vector<float> m(16, 0.0f);
    glGetFloatv(pname, m.data());
    return m;
  }
};

inline GLCall call(const char* name, std::initializer_list<double> args) { return GLCall(name, args); }

// The calls written out one per line, so a failing sequence shows where it goes astray.
inline std::string listing(const std::vector<GLCall>& calls) {
  std::ostringstream out;
  for (const GLCall& c : calls) out << c << "\n";
  return out.str();
}

// Column-major product a x b, as GL multiplies.
inline std::vector<float> multiply(const float a[16], const float b[16]) {
  std::vector<float> out(16, 0.0f);
  for (int col = 0; col < 4; ++col)
    for (int row = 0; row < 4; ++row) {
      double sum = 0.0;
      for (int k = 0; k < 4; ++k) sum += double(a[k * 4 + row]) * double(b[col * 4 + k]);
      out[col * 4 + row] = static_cast<float>(sum);
    }
  return out;
}

inline std::vector<float> asVector(const float m[16]) { return std::vector<float>(m, m + 16); }

// Element by element within the tolerance, naming the first that is not.
inline ::testing::AssertionResult nearMatrix(const std::vector<float>& actual, const std::vector<float>& expected,
                                             float tolerance) {
  for (size_t i = 0; i < 16; ++i)
    if (std::fabs(actual[i] - expected[i]) > tolerance)
      return ::testing::AssertionFailure() << "element " << i << " is " << actual[i] << ", expected " << expected[i];
  return ::testing::AssertionSuccess();
}
