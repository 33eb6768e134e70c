// The renderer as the engine sees it: operations reached through qnRenderer
// in contract order, the engine's own event operations, and the twice-listed
// operations answering alike through both places.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "glx_context.h"
#include "qnPluginLibrary.h"
#include "qnRenderer.h"

using namespace Quarnel_nsp;

namespace {

// Index of a virtual operation in the object's table (Itanium C++ ABI: a
// pointer to a virtual member holds 1 + the byte offset of its slot).
template <class Member>
long _slotOf(Member member) {
  struct Raw {
    uintptr_t pointer;
    ptrdiff_t adjustment;
  } raw;
  static_assert(sizeof(Member) == sizeof(Raw), "Itanium member pointer");
  std::memcpy(&raw, &member, sizeof(raw));
  if ((raw.pointer & 1) == 0) return -1;  // not virtual
  return static_cast<long>((raw.pointer - 1) / sizeof(void*));
}

class RendererPlugin : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(m_library.load("qnRendererOpenGL.qnp"), QN_RETURN_CODE_OK);
    m_renderer = static_cast<qnRenderer*>(m_library.getPlugin());
  }
  qnPluginLibrary m_library;
  qnRenderer* m_renderer = nullptr;
};

}  // namespace

TEST(RendererInterface, OperationsFollowTheContractOrder) {
  // The qnPlugin operations come first: the destructor (two table slots in
  // this ABI), startup, shutdown and the seventeen reserved places.
  EXPECT_EQ(_slotOf(&qnPlugin::startup), 2);
  EXPECT_EQ(_slotOf(&qnPlugin::reservedOp17), 20);
  EXPECT_EQ(_slotOf(&qnRenderer::notifyEvent), 21);
  EXPECT_EQ(_slotOf(&qnRenderer::getEventState), 22);

  // Positions counted from the first renderer operation after getEventState.
  struct Anchor {
    long slot;
    long position;
  };
  const long first = 23;
  const Anchor anchors[] = {
      {_slotOf(&qnRenderer::setInstance), 0},
      {_slotOf(&qnRenderer::renderWindowCreate), 3},
      {_slotOf(&qnRenderer::reservedRenderWindowOp), 8},
      {_slotOf(&qnRenderer::getRenderingState), 18},
      {_slotOf(&qnRenderer::finish), 19},
      {_slotOf(&qnRenderer::finishAlias), 20},
      {_slotOf(&qnRenderer::setCullFace), 21},
      {_slotOf(&qnRenderer::getViewportMatrix), 51},
      {_slotOf(&qnRenderer::emitVertex4fv), 52},
      {_slotOf(&qnRenderer::emitVertex4fvAlias), 53},
      {_slotOf(&qnRenderer::setMultiTexCoord4fvAlias), 60},
      {_slotOf(&qnRenderer::drawMeshVBO), 98},
      {_slotOf(&qnRenderer::updateVBO), 111},
      {_slotOf(&qnRenderer::setUniformMatrix3fv), 151},
      {_slotOf(&qnRenderer::endTimer), 164},
      {_slotOf(&qnRenderer::setActiveTextureUnit), 170},
      {_slotOf(&qnRenderer::getTextureMemorySize), 194},
      {_slotOf(&qnRenderer::setScissor), 228},
  };
  for (const Anchor& anchor : anchors) EXPECT_EQ(anchor.slot - first, anchor.position);
}

TEST_F(RendererPlugin, BaseViewReachesTheRendererAndEventsStayTheEngines) {
  EXPECT_EQ(m_renderer->getRendererType(), QN_RENDERER_OPENGL);
  const char* name = m_renderer->getRendererTypeName();
  EXPECT_STREQ(name, "QN_RENDERER_OPENGL");
  EXPECT_EQ(m_renderer->getRendererTypeName(), name) << "the same static text on every call";

  EXPECT_EQ(qnRenderer::getInstance(), nullptr);
  m_renderer->setInstance();
  EXPECT_EQ(qnRenderer::getInstance(), m_renderer);

  EXPECT_EQ(m_renderer->getEventState(QN_EVENT_RENDERER_STARTED), QN_FALSE);
  m_renderer->notifyEvent(QN_EVENT_RENDERER_STARTED, QN_TRUE);
  EXPECT_EQ(m_renderer->getEventState(QN_EVENT_RENDERER_STARTED), QN_TRUE);
  m_renderer->notifyEvent(QN_EVENT_RENDERER_STARTED, QN_FALSE);
  EXPECT_EQ(m_renderer->getEventState(QN_EVENT_RENDERER_STARTED), QN_FALSE);

  m_library.unload();
  EXPECT_EQ(qnRenderer::getInstance(), nullptr) << "a deleted renderer is no longer the instance";
}

TEST_F(RendererPlugin, TwiceListedOperationsAnswerAlikeThroughBothPlaces) {
  GlxContext gl;
  REQUIRE_GL(gl);

  typedef void (qnRenderer::*Vec4Op)(const float*);
  const Vec4Op colour[2] = {&qnRenderer::setColor4fv, &qnRenderer::setColor4fvAlias};
  const float colours[2][4] = {{0.25f, 0.5f, 0.75f, 1.0f}, {1.0f, 0.0f, 0.5f, 0.25f}};
  // Each operation is taken out of its array before the call: GCC 12 with
  // -fsanitize=bounds evaluates the index of "(object->*array[i])(...)" into
  // a temporary on one branch of the virtual/non-virtual test and reads it
  // on the other, uninitialised ("index 1590400201 out of bounds", then a
  // crash); the plain build is right either way.
  for (int place = 0; place < 2; ++place) {
    glColor4f(0, 0, 0, 0);
    const Vec4Op op = colour[place];
    (m_renderer->*op)(colours[place]);
    float current[4];
    glGetFloatv(GL_CURRENT_COLOR, current);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(current[i], colours[place][i]) << "place " << place;
  }

  typedef void (qnRenderer::*Vec3Op)(const float*);
  const Vec3Op normal[2] = {&qnRenderer::setNormal3fv, &qnRenderer::setNormal3fvAlias};
  const float normals[2][3] = {{0.0f, 1.0f, 0.0f}, {0.6f, 0.0f, 0.8f}};
  for (int place = 0; place < 2; ++place) {
    const Vec3Op op = normal[place];
    (m_renderer->*op)(normals[place]);
    float current[3];
    glGetFloatv(GL_CURRENT_NORMAL, current);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(current[i], normals[place][i]) << "place " << place;
  }

  // Vertices go through feedback mode: each place must emit one point.
  const Vec4Op vertex[2] = {&qnRenderer::emitVertex4fv, &qnRenderer::emitVertex4fvAlias};
  const float points[2][4] = {{0.5f, -0.5f, 0.0f, 1.0f}, {-0.25f, 0.25f, 0.0f, 1.0f}};
  GLfloat feedback[16] = {};
  glFeedbackBuffer(16, GL_2D, feedback);
  glRenderMode(GL_FEEDBACK);
  glBegin(GL_POINTS);
  for (int place = 0; place < 2; ++place) {
    const Vec4Op op = vertex[place];
    (m_renderer->*op)(points[place]);
  }
  glEnd();
  ASSERT_EQ(glRenderMode(GL_RENDER), 6) << "two point tokens of x and y";
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  for (int place = 0; place < 2; ++place) {
    EXPECT_EQ(feedback[place * 3], GL_POINT_TOKEN);
    EXPECT_FLOAT_EQ(feedback[place * 3 + 1], (points[place][0] + 1) * 0.5f * viewport[2]);
    EXPECT_FLOAT_EQ(feedback[place * 3 + 2], (points[place][1] + 1) * 0.5f * viewport[3]);
  }

  typedef void (qnRenderer::*FinishOp)(int);
  const FinishOp finish[2] = {&qnRenderer::finish, &qnRenderer::finishAlias};
  for (FinishOp op : finish) {
    (m_renderer->*op)(2);
    (m_renderer->*op)(1);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
