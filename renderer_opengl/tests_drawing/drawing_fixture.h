// A started renderer on Mesa (the resource tests' fixture: plug-in loaded by
// name, a 64 x 64 render window current, startup done, entry points
// recording) plus what the drawing tests read back: lights, materials,
// pixels; TestMesh (test_mesh.h) is the mesh whose arrays the test owns.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "resources_fixture.h"
#include "test_mesh.h"

using Vec4 = std::array<float, 4>;

class DrawingOnMesa : public ResourcesOnMesa {
 protected:
  static constexpr int kSize = 64;  // the test window's client area

  void SetUp() override {
    ResourcesOnMesa::SetUp();
    if (HasFatalFailure()) return;
    // Pixels map 1:1 to window coordinates; the renderer's own matrices
    // are not involved.
    glViewport(0, 0, kSize, kSize);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kSize, 0, kSize, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDrawBuffer(GL_BACK);
    glReadBuffer(GL_BACK);
  }

  void TearDown() override {
    // Shutdown deletes the renderer's query with its entry point: no stubs then.
    m_renderer->m_gl = m_savedEntryPoints.value_or(m_renderer->m_gl);
    ResourcesOnMesa::TearDown();
  }

  // Tests that swap an entry point for a stand-in keep the real table here.
  void replaceEntryPoints(const qnGLEntryPoints& table) {
    if (!m_savedEntryPoints) m_savedEntryPoints = m_renderer->m_gl;
    m_renderer->m_gl = table;
  }

  // Capability flags a test turns off come back before shutdown.
  struct CapOverride {
    qnHardwareCaps* caps;
    QN_GPU_CAP cap;
    QN_BOOLEAN saved;
    CapOverride(qnHardwareCaps* c, QN_GPU_CAP which, QN_BOOLEAN value) : caps(c), cap(which) {
      saved = caps->getGPUCap(cap);
      caps->setGPUCap(cap, value);
    }
    ~CapOverride() { caps->setGPUCap(cap, saved); }
  };

  static Vec4 lightParam(int light, GLenum pname) {
    Vec4 v = {-9, -9, -9, -9};
    glGetLightfv(GL_LIGHT0 + light, pname, v.data());
    return v;
  }

  static Vec4 materialParam(GLenum face, GLenum pname) {
    Vec4 v = {-9, -9, -9, -9};
    glGetMaterialfv(face, pname, v.data());
    return v;
  }

  static Vec4 floats(GLenum pname) {
    Vec4 v = {-9, -9, -9, -9};
    glGetFloatv(pname, v.data());
    return v;
  }

  static Vec4 vec(const qnVector4& v) { return {v.m_x, v.m_y, v.m_z, v.m_w}; }

  // Pixels of the back buffer that are not black.
  static int litPixels() {
    std::vector<unsigned char> rgba(kSize * kSize * 4);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    int lit = 0;
    for (int i = 0; i < kSize * kSize; ++i) lit += (rgba[4 * i] | rgba[4 * i + 1] | rgba[4 * i + 2]) != 0;
    return lit;
  }

  static std::array<int, 3> pixel(int x, int y) {
    unsigned char rgba[4] = {0, 0, 0, 0};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return {rgba[0], rgba[1], rgba[2]};
  }

  static void clearToBlack() {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }

 private:
  std::optional<qnGLEntryPoints> m_savedEntryPoints;
};
