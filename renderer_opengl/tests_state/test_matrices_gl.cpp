// Matrices on Mesa: the stacks each code selects, the copies the cache
// keeps, view x model, projections built by GL, and points projected to and
// from the window against GLU, all on real numbers.
#include <cmath>
#include <cstring>

#include "state_fixture.h"

namespace {

// Builds the expected record of a call that takes a matrix. The sixteen elements become sixteen
// separate arguments in memory order, so a recorded matrix that was transposed, or differs in a
// single element, does not compare equal.
GLCall withMatrix(const char* name, const float m[16]) {
  GLCall c(name, {});
  for (int i = 0; i < 16; ++i) c.args.push_back(m[i]);
  return c;
}

// A rotation of 30 degrees about z with a translation, and a model matrix
// with a rotation about y, a scale and a translation: nothing symmetric
// that would hide a transposed or swapped product.
const float kView[16] = {0.8660254f, 0.5f, 0, 0, -0.5f, 0.8660254f, 0, 0, 0, 0, 1, 0, 1, -2, -10, 1};
// The columns are (0, 0, -2), (0, 2, 0), (2, 0, 0) and the translation (3, 4, 5). The point (1, 0,
// 0), for example, goes to (3, 4, 3): x feeds only the z row, -2 + 5 = 3.
const float kModel[16] = {0, 0, -2, 0, 0, 2, 0, 0, 2, 0, 0, 0, 3, 4, 5, 1};
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A column-major matrix applied to the point (x, y, z, 1).
std::vector<double> transform(const float m[16], double x, double y, double z) {
  std::vector<double> out(4, 0.0);
  // Element (row, col) sits at m[col * 4 + row], so the translation is m[12] to m[14]. The fourth
  // result is w and nothing is divided by it, which suits the affine view matrices passed in here,
  // where w stays 1.
  for (int row = 0; row < 4; ++row) out[row] = m[row] * x + m[4 + row] * y + m[8 + row] * z + m[12 + row];
  return out;
}

}  // namespace

TEST_F(StateOnMesa, MatrixModesSelectTheirStackAndOthersNothing) {
  // Indexed by the numeric value of the mode: 0 is the projection, 1 to 3 all share the modelview
  // stack and 4 is the texture stack.
  const GLenum stacks[] = {GL_PROJECTION, GL_MODELVIEW, GL_MODELVIEW, GL_MODELVIEW, GL_TEXTURE};
  for (int mode = 0; mode < 5; ++mode) {
    glMatrixMode(GL_COLOR);  // anything else, so that the change shows
    GLCallLog log;
    r->setMatrixMode(static_cast<QN_MATRIX_MODE>(mode));
    EXPECT_EQ(std::vector<GLCall>({call("glMatrixMode", {double(stacks[mode])})}), log.calls()) << mode;
    EXPECT_EQ(GLint(stacks[mode]), integer(GL_MATRIX_MODE));
  }
  // One value past each end of the table. GL must still be on the texture stack that the last pass
  // of the loop selected, and the stack operations below rely on that too.
  GLCallLog log;
  r->setMatrixMode(static_cast<QN_MATRIX_MODE>(5));
  r->setMatrixMode(static_cast<QN_MATRIX_MODE>(-1));
  EXPECT_TRUE(log.calls().empty());
  EXPECT_EQ(GL_TEXTURE, integer(GL_MATRIX_MODE));

  // The plain stack operations act on whatever stack is current.
  r->loadMatrix(kModel);
  // GL multiplies on the right, so the top of the stack becomes kModel x kView, the reverse of the
  // view x model order used in the other tests.
  r->multMatrix(kView);
  EXPECT_TRUE(nearMatrix(matrix(GL_TEXTURE_MATRIX), multiply(kModel, kView), 1e-5f));
  r->loadIdentity();
  EXPECT_TRUE(nearMatrix(matrix(GL_TEXTURE_MATRIX), asVector(kIdentity), 0.0f));
}

TEST_F(StateOnMesa, SetMatrixLoadsOrMultipliesAndCachesWhatItWasGiven) {
  float projection[16];
  // Built before the log is opened, because building a projection makes GL calls of its own that
  // would otherwise land in the expected sequence.
  r->buildPerspectiveMatrix(projection, 50.0f, 1.5f, 0.5f, 80.0f);
  const float texture[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, 0.5f, 0.25f, 0, 1};

  GLCallLog log;
  r->setMatrix(QN_MATRIX_TYPE_PROJECTION, projection);
  r->setMatrix(QN_MATRIX_TYPE_VIEW, kView);
  r->setMatrix(QN_MATRIX_TYPE_MODEL, kModel);
  r->setMatrix(QN_MATRIX_TYPE_MODELVIEW_TRANSPOSE, kIdentity);  // not a matrix one can set
  r->setMatrix(QN_MATRIX_TYPE_TEXTURE, texture);
  // Values outside the enum on both sides must be dropped without even a matrix mode change, like
  // the transpose type above.
  r->setMatrix(static_cast<QN_MATRIX_TYPE>(6), kIdentity);
  r->setMatrix(static_cast<QN_MATRIX_TYPE>(-1), kIdentity);
  // Four accepted matrices give eight calls, a mode selection before each. Only the model is
  // multiplied, onto whatever the modelview stack holds, so the view has to be set first: a second
  // model set without a new view would pile up on the first.
  EXPECT_EQ(std::vector<GLCall>({call("glMatrixMode", {GL_PROJECTION}), withMatrix("glLoadMatrixf", projection),
                                 call("glMatrixMode", {GL_MODELVIEW}), withMatrix("glLoadMatrixf", kView),
                                 call("glMatrixMode", {GL_MODELVIEW}), withMatrix("glMultMatrixf", kModel),
                                 call("glMatrixMode", {GL_TEXTURE}), withMatrix("glLoadMatrixf", texture)}),
            log.calls())
      << listing(log.calls());

  // The model goes on top of the view in GL; the cache keeps each as given.
  const std::vector<float> viewModel = multiply(kView, kModel);
  // GL's product and the one computed here may round differently, hence the tolerance. The cached
  // copies below are compared exactly, since they must be the very values handed in.
  EXPECT_TRUE(nearMatrix(matrix(GL_MODELVIEW_MATRIX), viewModel, 1e-5f));
  EXPECT_EQ(asVector(projection), asVector(cache().m_projectionMatrix));
  EXPECT_EQ(asVector(kView), asVector(cache().m_viewMatrix));
  EXPECT_EQ(asVector(kModel), asVector(cache().m_modelMatrix));
  EXPECT_EQ(asVector(texture), asVector(cache().m_textureMatrix));
  EXPECT_EQ(asVector(kIdentity), asVector(cache().m_modelViewMatrix)) << "MODELVIEW was never set";

  // Reading back: view and model from the cache, even after GL's modelview moved on.
  glMatrixMode(GL_MODELVIEW);
  // Wiping GL's modelview means the view and model read next can only come from the cache.
  glLoadIdentity();
  float out[16];
  r->getMatrix(QN_MATRIX_TYPE_VIEW, out);
  EXPECT_EQ(asVector(kView), asVector(out));
  r->getMatrix(QN_MATRIX_TYPE_MODEL, out);
  EXPECT_EQ(asVector(kModel), asVector(out));
  r->getMatrix(QN_MATRIX_TYPE_PROJECTION, out);
  EXPECT_TRUE(nearMatrix(asVector(out), asVector(projection), 0.0f));
  r->getMatrix(QN_MATRIX_TYPE_TEXTURE, out);
  EXPECT_TRUE(nearMatrix(asVector(out), asVector(texture), 0.0f));

  // Modelview and its transpose from GL.
  r->setMatrix(QN_MATRIX_TYPE_MODELVIEW, kModel);
  EXPECT_EQ(asVector(kModel), asVector(cache().m_modelViewMatrix));
  r->getMatrix(QN_MATRIX_TYPE_MODELVIEW, out);
  EXPECT_EQ(asVector(kModel), asVector(out));
  r->getMatrix(QN_MATRIX_TYPE_MODELVIEW_TRANSPOSE, out);
  // The transpose swaps row and column: the x translation kModel[12] (column 3, row 0) must come
  // out at out[3].
  for (int col = 0; col < 4; ++col)
    for (int row = 0; row < 4; ++row) EXPECT_EQ(kModel[col * 4 + row], out[row * 4 + col]);

  // Filled with a known matrix first, so that a write by the unknown type would show.
  float untouched[16];
  std::memcpy(untouched, kIdentity, sizeof(untouched));
  r->getMatrix(static_cast<QN_MATRIX_TYPE>(6), untouched);
  EXPECT_EQ(asVector(kIdentity), asVector(untouched));
}

// The per-object path: the cached view, the model on top, nothing else.
TEST_F(StateOnMesa, LoadModelMatrixDrawsViewTimesModelWithThreeCalls) {
  r->setViewMatrix(kView);
  EXPECT_EQ(asVector(kView), asVector(cache().m_viewMatrix));
  glMatrixMode(GL_PROJECTION);  // the call selects the modelview itself

  GLCallLog log;
  // The view is loaded afresh before the model is multiplied on, so models do not accumulate from
  // one object to the next and nothing has to be pushed or popped in between.
  r->loadModelMatrix(kModel);
  EXPECT_EQ(std::vector<GLCall>({call("glMatrixMode", {GL_MODELVIEW}), withMatrix("glLoadMatrixf", kView),
                                 withMatrix("glMultMatrixf", kModel)}),
            log.calls());
  EXPECT_TRUE(nearMatrix(matrix(GL_MODELVIEW_MATRIX), multiply(kView, kModel), 1e-5f));
  // The model's origin ends up where the view puts the model's translation.
  const std::vector<double> origin = transform(kView, 3, 4, 5);
  // The model sends its origin to (3, 4, 5), and the view sends that to about (1.598, 2.964, -5).
  // That point is the last column of the product, elements 12 to 14.
  const std::vector<float> mv = matrix(GL_MODELVIEW_MATRIX);
  EXPECT_NEAR(origin[0], mv[12], 1e-5);
  EXPECT_NEAR(origin[1], mv[13], 1e-5);
  EXPECT_NEAR(origin[2], mv[14], 1e-5);

  log.clear();
  r->loadViewMatrix();
  EXPECT_EQ(std::vector<GLCall>({call("glMatrixMode", {GL_MODELVIEW}), withMatrix("glLoadMatrixf", kView)}),
            log.calls());
  EXPECT_TRUE(nearMatrix(matrix(GL_MODELVIEW_MATRIX), asVector(kView), 0.0f));
}

TEST_F(StateOnMesa, LookAtCachesTheViewThatPutsTheEyeAtTheOriginLookingDownMinusZ) {
  const float eye[3] = {3, 4, 5}, centre[3] = {1, -1, 2}, up[3] = {0, 1, 0};
  r->lookAt(eye, centre, up);
  // Points into the live cache, so the comparisons further down read whatever is cached at that
  // moment.
  const float* view = cache().m_viewMatrix;
  EXPECT_TRUE(nearMatrix(matrix(GL_MODELVIEW_MATRIX), asVector(view), 0.0f));
  const std::vector<double> e = transform(view, eye[0], eye[1], eye[2]);
  EXPECT_NEAR(0.0, e[0], 1e-5);
  EXPECT_NEAR(0.0, e[1], 1e-5);
  EXPECT_NEAR(0.0, e[2], 1e-5);
  const std::vector<double> c = transform(view, centre[0], centre[1], centre[2]);
  // The centre lies (-2, -5, -3) away from the eye, a distance of sqrt(38), about 6.164. A view
  // without scale must put it exactly that far down the negative z axis.
  const double distance = std::sqrt(4.0 + 25.0 + 9.0);
  EXPECT_NEAR(0.0, c[0], 1e-5);
  EXPECT_NEAR(0.0, c[1], 1e-5);
  EXPECT_NEAR(-distance, c[2], 1e-5);
  // Up stays up: a point above the eye lands at positive y.
  EXPECT_GT(transform(view, eye[0], eye[1] + 1, eye[2])[1], 0.0);

  // loadModelMatrix uses the view lookAt cached.
  r->loadModelMatrix(kIdentity);
  EXPECT_TRUE(nearMatrix(matrix(GL_MODELVIEW_MATRIX), asVector(view), 0.0f));
}

TEST_F(StateOnMesa, BuiltProjectionsAreGLsAndStayLoaded) {
  glMatrixMode(GL_MODELVIEW);
  float perspective[16];
  GLCallLog log;
  r->buildPerspectiveMatrix(perspective, 60.0f, 4.0f / 3.0f, 1.0f, 100.0f);
  // Only these four functions are compared; the call that multiplies the projection in is left out
  // of the filter. The matrix mode belongs to the attributes that are pushed, while the matrix
  // stacks do not, which is why the mode comes back and the projection stays.
  EXPECT_EQ(std::vector<GLCall>({call("glPushAttrib", {0x000FFFFF}), call("glMatrixMode", {GL_PROJECTION}),
                                 call("glLoadIdentity", {}), call("glPopAttrib", {})}),
            only(log, {"glPushAttrib", "glMatrixMode", "glLoadIdentity", "glPopAttrib"}));
  // The cotangent of half the 60 degree angle, about 1.732. Divided by the aspect 4/3 it gives
  // 1.299 for x; the depth terms are -(100 + 1) / (100 - 1) and -2 * 100 * 1 / (100 - 1).
  const double f = 1.0 / std::tan(M_PI / 6.0);
  float expected[16] = {};
  expected[0] = static_cast<float>(f / (4.0 / 3.0));
  expected[5] = static_cast<float>(f);
  expected[10] = -101.0f / 99.0f;
  expected[11] = -1.0f;
  expected[14] = -200.0f / 99.0f;
  EXPECT_TRUE(nearMatrix(asVector(perspective), asVector(expected), 1e-5f));
  EXPECT_EQ(GL_MODELVIEW, integer(GL_MATRIX_MODE)) << "the attribute stack gives the mode back";
  EXPECT_EQ(asVector(perspective), matrix(GL_PROJECTION_MATRIX)) << "but not the matrix";

  float ortho[16];
  r->buildOrthoMatrix(ortho, -2.0f, 2.0f, -1.0f, 3.0f, 0.5f, 10.5f);
  // Width and height are both 4, so the scales are 2 / 4 = 0.5. Depth spans 10, giving -2 / 10 =
  // -0.2, and the offsets are -(3 - 1) / 4 = -0.5 and -(10.5 + 0.5) / 10 = -1.1.
  const float expectedOrtho[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, -0.2f, 0, 0, -0.5f, -1.1f, 1};
  EXPECT_TRUE(nearMatrix(asVector(ortho), asVector(expectedOrtho), 1e-6f));
  EXPECT_EQ(asVector(ortho), matrix(GL_PROJECTION_MATRIX));

  log.clear();
  r->setOrthoProjection(-2.0f, 2.0f, -1.0f, 3.0f, 0.5f, 10.5f);
  // Unlike the builders this does not bring back the earlier mode: it ends on the modelview and
  // clears it, so a view loaded before the call is gone and must be loaded again.
  EXPECT_EQ(std::vector<GLCall>({call("glMatrixMode", {GL_PROJECTION}), call("glLoadIdentity", {}),
                                 call("glOrtho", {-2, 2, -1, 3, 0.5, 10.5}), call("glMatrixMode", {GL_MODELVIEW}),
                                 call("glLoadIdentity", {})}),
            log.calls());
  EXPECT_TRUE(nearMatrix(matrix(GL_PROJECTION_MATRIX), asVector(expectedOrtho), 1e-6f));
  EXPECT_TRUE(nearMatrix(matrix(GL_MODELVIEW_MATRIX), asVector(kIdentity), 0.0f));
  EXPECT_EQ(asVector(kIdentity), asVector(cache().m_projectionMatrix)) << "no cache";
}

// Whole pixels from the viewport's centre, out to the engine's far value.
TEST_F(StateOnMesa, PixelProjectionHalvesTheCachedViewportInWholePixels) {
  // Odd sizes show the integer halving: 1023 / 2 is 511 and 767 / 2 is 383. The far value is then
  // written straight into the cached viewport, so the 100 in glOrtho can only come from there.
  r->setViewport(0, 0, 1023, 767);
  cache().m_viewport.m_maxZ = 100.0f;
  GLCallLog log;
  r->setPixelProjection();
  EXPECT_EQ(std::vector<GLCall>({call("glMatrixMode", {GL_PROJECTION}), call("glLoadIdentity", {}),
                                 call("glOrtho", {-511, 511, -383, 383, -1, 100}), call("glMatrixMode", {GL_MODELVIEW}),
                                 call("glLoadIdentity", {})}),
            log.calls());
  // One unit is one pixel: x = 511 is the right edge in clip space.
  EXPECT_NEAR(1.0 / 511.0, matrix(GL_PROJECTION_MATRIX)[0], 1e-7);
}

TEST_F(StateOnMesa, ResetTextureMatrixCachesTheIdentityAndReturnsToTheModelview) {
  // GL's texture matrix, the cached copy and the current mode all start out different from what
  // the reset leaves, so each of its effects can be seen.
  glMatrixMode(GL_TEXTURE);
  glLoadMatrixf(kModel);
  glMatrixMode(GL_PROJECTION);
  std::memcpy(cache().m_textureMatrix, kModel, sizeof(kModel));
  GLCallLog log;
  r->resetTextureMatrix();
  EXPECT_EQ(std::vector<GLCall>(
                {call("glMatrixMode", {GL_TEXTURE}), call("glLoadIdentity", {}), call("glMatrixMode", {GL_MODELVIEW})}),
            log.calls());
  EXPECT_EQ(asVector(kIdentity), matrix(GL_TEXTURE_MATRIX));
  EXPECT_EQ(asVector(kIdentity), asVector(cache().m_textureMatrix));
  EXPECT_EQ(GL_MODELVIEW, integer(GL_MATRIX_MODE));
}

// project and unproject against GLU's own answer for GL's current matrices,
// and against each other.
TEST_F(StateOnMesa, PointsProjectAndUnprojectAsGLUDoes) {
  r->setViewport(0, 0, 640, 480);
  float projection[16];
  // Leaves the projection loaded in GL, and lookAt below loads the modelview. The matrices read
  // back for GLU are therefore the ones project and unproject work with.
  r->buildPerspectiveMatrix(projection, 45.0f, 640.0f / 480.0f, 1.0f, 50.0f);
  const float eye[3] = {1, 2, 10}, centre[3] = {0, 0, 0}, up[3] = {0, 1, 0};
  r->lookAt(eye, centre, up);

  GLint viewport[4];
  GLdouble modelview[16], proj[16];
  glGetIntegerv(GL_VIEWPORT, viewport);
  glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
  glGetDoublev(GL_PROJECTION_MATRIX, proj);

  const float p[3] = {0.5f, -0.25f, 1.5f};
  GLdouble gx, gy, gz;
  ASSERT_EQ(GL_TRUE, gluProject(p[0], p[1], p[2], modelview, proj, viewport, &gx, &gy, &gz));
  float window[4] = {};
  r->project(p, window);
  EXPECT_FLOAT_EQ(float(gx), window[0]);
  EXPECT_FLOAT_EQ(float(gy), window[1]);
  EXPECT_FLOAT_EQ(float(gz), window[2]);
  EXPECT_EQ(1.0f, window[3]);
  EXPECT_GT(window[0], 0.0f);
  EXPECT_LT(window[0], 640.0f);
  float wx = 0, wy = 0;
  r->projectXY(p[0], p[1], p[2], &wx, &wy);
  EXPECT_EQ(window[0], wx);
  EXPECT_EQ(window[1], wy);

  // Back from the window: the point on the near plane, on the ray from the
  // eye through p.
  const float w[2] = {window[0], window[1]};
  float object[4] = {};
  // Only x and y go in, with no depth. The result has to agree with GLU at window depth 0, which
  // is the near plane.
  r->unproject(w, object);
  GLdouble ox, oy, oz;
  ASSERT_EQ(GL_TRUE, gluUnProject(w[0], w[1], 0.0, modelview, proj, viewport, &ox, &oy, &oz));
  EXPECT_FLOAT_EQ(float(ox), object[0]);
  EXPECT_FLOAT_EQ(float(oy), object[1]);
  EXPECT_FLOAT_EQ(float(oz), object[2]);
  EXPECT_EQ(1.0f, object[3]);
  const double toNear[3] = {object[0] - eye[0], object[1] - eye[1], object[2] - eye[2]};
  const double toP[3] = {p[0] - eye[0], p[1] - eye[1], p[2] - eye[2]};
  // The cross product of eye-to-result and eye-to-p is zero when both lie on one line. The near
  // plane is 1 ahead of the eye, and a point off the axis is a little farther, hence the bounds on
  // the distance.
  const double cross[3] = {toNear[1] * toP[2] - toNear[2] * toP[1], toNear[2] * toP[0] - toNear[0] * toP[2],
                           toNear[0] * toP[1] - toNear[1] * toP[0]};
  EXPECT_NEAR(0.0, std::sqrt(cross[0] * cross[0] + cross[1] * cross[1] + cross[2] * cross[2]), 1e-4);
  const double nearDistance = std::sqrt(toNear[0] * toNear[0] + toNear[1] * toNear[1] + toNear[2] * toNear[2]);
  EXPECT_GT(nearDistance, 1.0 - 1e-4) << "on the near plane, at least the near distance away";
  EXPECT_LT(nearDistance, 1.1);

  float x = 0, y = 0, z = 0;
  r->unprojectXY(w[0], w[1], &x, &y, &z);
  EXPECT_EQ(object[0], x);
  EXPECT_EQ(object[1], y);
  EXPECT_EQ(object[2], z);
}

TEST_F(StateOnMesa, TheWindowCentreUnprojectsOntoTheNearPlaneStraightAhead) {
  r->setViewport(0, 0, 640, 480);
  float projection[16];
  r->buildPerspectiveMatrix(projection, 60.0f, 640.0f / 480.0f, 2.0f, 100.0f);
  r->setViewMatrix(kIdentity);
  float x = 9, y = 9, z = 9;
  r->unprojectXY(320.0f, 240.0f, &x, &y, &z);
  EXPECT_NEAR(0.0f, x, 1e-5);
  EXPECT_NEAR(0.0f, y, 1e-5);
  EXPECT_NEAR(-2.0f, z, 1e-5);

  // The matrices are GL's, not the cache's.
  glMatrixMode(GL_MODELVIEW);
  // The modelview now lowers z by 3. The near-plane point is still at -2 in eye space, so in
  // object space it is at -2 + 3 = 1.
  glTranslatef(0.0f, 0.0f, -3.0f);
  r->unprojectXY(320.0f, 240.0f, &x, &y, &z);
  EXPECT_NEAR(1.0f, z, 1e-5);
}

TEST_F(StateOnMesa, ViewportMatrixMirrorsClipSpaceOntoTheViewport) {
  glViewport(10, 20, 640, 480);
  float out[16];
  EXPECT_EQ(out, r->getViewportMatrix(out));
  // Half the size scales and half the size offsets, with x and y negated: clip x = 1 lands at 0
  // and x = -1 at 640. The viewport's origin (10, 20) does not enter the matrix.
  const float expected[16] = {-320, 0, 0, 0, 0, -240, 0, 0, 0, 0, 1, 0, 320, 240, 0, 1};
  EXPECT_EQ(asVector(expected), asVector(out));
  EXPECT_EQ(nullptr, r->getViewportMatrix(nullptr));
}

TEST_F(StateOnMesa, MissingMatricesOrPointsAreIgnored) {
  float out[16] = {};
  GLCallLog log;
  r->loadMatrix(nullptr);
  r->multMatrix(nullptr);
  r->setMatrix(QN_MATRIX_TYPE_VIEW, nullptr);
  r->getMatrix(QN_MATRIX_TYPE_PROJECTION, nullptr);
  r->setViewMatrix(nullptr);
  r->loadModelMatrix(nullptr);
  r->lookAt(nullptr, nullptr, nullptr);
  r->buildPerspectiveMatrix(nullptr, 60.0f, 1.0f, 1.0f, 10.0f);
  r->buildOrthoMatrix(nullptr, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f);
  r->project(nullptr, out);
  r->unproject(nullptr, out);
  EXPECT_TRUE(log.calls().empty()) << listing(log.calls());
  // Called after the log was checked: with valid coordinates but nowhere to put the result, these
  // two only have to return.
  r->projectXY(1.0f, 2.0f, 3.0f, nullptr, nullptr);
  r->unprojectXY(1.0f, 2.0f, nullptr, nullptr, nullptr);
  EXPECT_EQ(asVector(kIdentity), asVector(cache().m_viewMatrix));
}
