// The fixed-function setters on Mesa: every engine value through its table
// (with the fallbacks), what the cache keeps, the vendor stencil paths,
// point sprites, and the frame-buffer read-back and texture display on real
// pixels.
#include <cstring>

#include "state_fixture.h"

namespace {

// An engine value and the GL value its table gives, fallbacks included.
struct Mapping {
  // A plain int rather than an engine enum, so a row can also hold values outside the enum, such
  // as -1 or 9, and reach the fallback.
  int engine;
  GLenum gl;
};

// Rows 0 to 7 are the defined values. The rows for 8, 9 and -1 step outside the range on both
// sides and must come out as GL_LESS.
const Mapping kCompareFuncs[] = {{0, GL_NEVER},  {1, GL_LESS},  {2, GL_LEQUAL},   {3, GL_GREATER},
                                 {4, GL_GEQUAL}, {5, GL_EQUAL}, {6, GL_NOTEQUAL}, {7, GL_ALWAYS},
                                 {8, GL_LESS},   {9, GL_LESS},  {-1, GL_LESS}};

}  // namespace

// --- translation tables -----------------------------------------------------------

TEST_F(StateOnMesa, EngineValuesReachGLThroughTheirTables) {
  for (const Mapping& m : kCompareFuncs) {
    SCOPED_TRACE(testing::Message() << "compare function " << m.engine);
    // Built afresh inside the loop, so the comparison below sees this row's calls and none from
    // the row before.
    GLCallLog log;
    r->setDepthFunc(static_cast<QN_COMPARE_FUNC>(m.engine));
    // 0.25 has an exact binary form, so the reference value survives the trip from float to double
    // and can be compared for equality.
    r->setAlphaFunc(static_cast<QN_COMPARE_FUNC>(m.engine), 0.25f);
    EXPECT_EQ(std::vector<GLCall>({call("glDepthFunc", {double(m.gl)}), call("glAlphaFunc", {double(m.gl), 0.25f})}),
              log.calls());
    // The log shows what was sent; this shows what GL accepted. An enum that GL rejects would
    // leave the earlier state in place and fail here.
    EXPECT_EQ(GLint(m.gl), integer(GL_DEPTH_FUNC));
    EXPECT_EQ(GLint(m.gl), integer(GL_ALPHA_TEST_FUNC));
  }
  // The last row passed -1, so a setter that wrote its argument to the cache would leave -1 here
  // instead of the reset's value.
  EXPECT_EQ(QN_COMPARE_FUNC_LESS, cache().m_depthFunc) << "only the reset writes the depth function";
  EXPECT_EQ(QN_COMPARE_FUNC_GREATER, cache().m_alphaFunc) << "only the reset writes the alpha function";

  // The engine's order is not GL's: 3 and 4 are the inverse destination factors, and 5 is the
  // inverse source alpha. Values outside 0 to 7 fall back to GL_ONE.
  const Mapping blendingFactors[] = {{0, GL_ZERO},
                                     {1, GL_ONE},
                                     {2, GL_SRC_ALPHA},
                                     {3, GL_ONE_MINUS_DST_ALPHA},
                                     {4, GL_ONE_MINUS_DST_COLOR},
                                     {5, GL_ONE_MINUS_SRC_ALPHA},
                                     {6, GL_DST_COLOR},
                                     {7, GL_DST_ALPHA},
                                     {8, GL_ONE},
                                     {-3, GL_ONE}};
  for (const Mapping& m : blendingFactors) {
    SCOPED_TRACE(testing::Message() << "blending factor " << m.engine);
    GLCallLog log;
    // The value goes through the source slot first and then the destination slot, with zero in the
    // other, so swapped arguments would show in the log.
    r->setBlendingFactors(static_cast<QN_BLENDING_FACTOR>(m.engine), QN_BLENDING_FACTOR_ZERO);
    r->setBlendingFactors(QN_BLENDING_FACTOR_ZERO, static_cast<QN_BLENDING_FACTOR>(m.engine));
    EXPECT_EQ(std::vector<GLCall>(
                  {call("glBlendFunc", {double(m.gl), GL_ZERO}), call("glBlendFunc", {GL_ZERO, double(m.gl)})}),
              log.calls());
  }
  // The last call passed -3 as the destination factor, so an untouched cache is the one way to
  // still read ONE.
  EXPECT_EQ(QN_BLENDING_FACTOR_ONE, cache().m_dstBlendingFactor) << "only the reset writes the factors";

  // Out-of-range operations, here 8 and -1, fall back to GL_KEEP, which leaves the stencil buffer
  // as it is.
  const Mapping stencilOps[] = {{0, GL_KEEP},   {1, GL_ZERO},      {2, GL_REPLACE},   {3, GL_INCR}, {4, GL_DECR},
                                {5, GL_INVERT}, {6, GL_INCR_WRAP}, {7, GL_DECR_WRAP}, {8, GL_KEEP}, {-1, GL_KEEP}};
  for (const Mapping& m : stencilOps) {
    SCOPED_TRACE(testing::Message() << "stencil operation " << m.engine);
    const QN_STENCIL_OP op = static_cast<QN_STENCIL_OP>(m.engine);
    GLCallLog log;
    // Depth-fail is held at ZERO while the fail and pass operations vary, so a mix-up of the
    // middle argument with its neighbours shows on the rows other than ZERO itself.
    r->setStencilOp(op, QN_STENCIL_OP_ZERO, op);
    EXPECT_EQ(std::vector<GLCall>({call("glStencilOp", {double(m.gl), GL_ZERO, double(m.gl)})}), log.calls());
    EXPECT_EQ(GLint(m.gl), integer(GL_STENCIL_PASS_DEPTH_PASS));
    // Unlike the depth, alpha and blending setters, this one writes the cache, and it stores the
    // engine value before translation: for the row 8 the cache holds 8 although GL got GL_KEEP.
    EXPECT_EQ(op, cache().m_stencilFailOp);
    EXPECT_EQ(QN_STENCIL_OP_ZERO, cache().m_stencilDepthFailOp);
    EXPECT_EQ(op, cache().m_stencilDepthPassOp);
  }

  // Engine 0 is the back face, not the front. Values outside 0 to 2 fall back to GL_FRONT.
  const Mapping faces[] = {{0, GL_BACK}, {1, GL_FRONT_AND_BACK}, {2, GL_FRONT}, {3, GL_FRONT}, {-1, GL_FRONT}};
  for (const Mapping& m : faces) {
    SCOPED_TRACE(testing::Message() << "face " << m.engine);
    GLCallLog log;
    r->setCullFace(static_cast<QN_FACE_TYPE>(m.engine));
    EXPECT_EQ(std::vector<GLCall>({call("glCullFace", {double(m.gl)})}), log.calls());
    EXPECT_EQ(GLint(m.gl), integer(GL_CULL_FACE_MODE));
    EXPECT_EQ(m.engine, cache().m_cullFace) << "the cache keeps the engine's value";
  }

  // Plain ints: only 1 is clockwise; anything non-zero is smooth.
  const Mapping frontFaces[] = {{1, GL_CW}, {0, GL_CCW}, {2, GL_CCW}, {-1, GL_CCW}};
  // The row for 1 runs first, so the row for 0 has to move GL back from GL_CW to GL_CCW.
  for (const Mapping& m : frontFaces) {
    r->setFrontFace(m.engine);
    EXPECT_EQ(GLint(m.gl), integer(GL_FRONT_FACE)) << m.engine;
    EXPECT_EQ(m.engine, cache().m_frontFace);
  }
  const Mapping shadeModels[] = {{0, GL_FLAT}, {1, GL_SMOOTH}, {7, GL_SMOOTH}, {-2, GL_SMOOTH}};
  for (const Mapping& m : shadeModels) {
    r->setShadeModel(m.engine);
    EXPECT_EQ(GLint(m.gl), integer(GL_SHADE_MODEL)) << m.engine;
    // The number is cached as given, not reduced to flat or smooth: 7 stays 7 while GL holds
    // GL_SMOOTH.
    EXPECT_EQ(m.engine, cache().m_shadeModel);
  }
  const Mapping fogModes[] = {{0, GL_LINEAR}, {1, GL_EXP}, {2, GL_EXP2}, {3, GL_LINEAR}, {-1, GL_LINEAR}};
  const float colour[4] = {0.1f, 0.2f, 0.3f, 1.0f};
  for (const Mapping& m : fogModes) {
    // Just the mode changes from row to row. Modes outside 0 to 2 become GL_LINEAR, the same as
    // mode 0.
    r->setFog(m.engine, 1.0f, 2.0f, 0.5f, colour);
    EXPECT_EQ(GLint(m.gl), integer(GL_FOG_MODE)) << m.engine;
  }
  // GL keeps an error flag until it is read, so one check at the end covers the calls of the loops
  // above, out-of-range rows included.
  EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

// Runs a sequence of polygon modes and checks the GL call and both cached faces after each step.
// The rows build on one another: a face that a row does not name must keep the mode of an earlier
// row, so reordering rows changes the expected values.
TEST_F(StateOnMesa, PolygonModesGoToTheNamedFacesAndTheCacheFollows) {
  struct Row {
    QN_POLYGON_MODE mode;
    int face;
    GLCall gl;
    QN_POLYGON_MODE back;  // the cache afterwards
    QN_POLYGON_MODE front;
  };
  const QN_POLYGON_MODE fill = QN_POLYGON_MODE_FILL, line = QN_POLYGON_MODE_LINE, point = QN_POLYGON_MODE_POINT;
  // Tracing the cache as back/front: line/line, then point/line once the back is set, then
  // point/fill once the front is set. The fourth row writes both again, and the fifth changes the
  // back alone.
  const Row rows[] = {
      {line, QN_FACE_TYPE_FRONT_AND_BACK, call("glPolygonMode", {GL_FRONT_AND_BACK, GL_LINE}), line, line},
      {point, QN_FACE_TYPE_BACK, call("glPolygonMode", {GL_BACK, GL_POINT}), point, line},
      {fill, QN_FACE_TYPE_FRONT, call("glPolygonMode", {GL_FRONT, GL_FILL}), point, fill},
      // An unknown face maps to GL_FRONT in GL but the cache records both faces.
      {line, 9, call("glPolygonMode", {GL_FRONT, GL_LINE}), line, line},
      // An unknown mode is filled in GL; the cache keeps the value as given.
      {static_cast<QN_POLYGON_MODE>(7), QN_FACE_TYPE_BACK, call("glPolygonMode", {GL_BACK, GL_FILL}),
       static_cast<QN_POLYGON_MODE>(7), line},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "mode " << row.mode << " face " << row.face);
    GLCallLog log;
    r->setPolygonMode(row.mode, static_cast<QN_FACE_TYPE>(row.face));
    EXPECT_EQ(std::vector<GLCall>({row.gl}), log.calls());
    EXPECT_EQ(row.back, cache().m_backPolygonMode);
    EXPECT_EQ(row.front, cache().m_frontPolygonMode);
  }
  // GL_POLYGON_MODE returns two values, so the array needs two elements. The fourth row left GL's
  // front at GL_LINE and the fifth left its back at GL_FILL.
  GLint modes[2] = {0, 0};
  glGetIntegerv(GL_POLYGON_MODE, modes);  // front, back
  EXPECT_EQ(GL_LINE, modes[0]);
  EXPECT_EQ(GL_FILL, modes[1]);
}

// Compares setPointSize, which returns early when the new size equals the cached one, with setters
// that call GL on repeated values too.
TEST_F(StateOnMesa, OnlyThePointSizeSkipsARedundantCall) {
  GLCallLog log;
  r->setPointSize(1.0f);  // the reset's size
  EXPECT_TRUE(log.calls().empty()) << listing(log.calls());
  // The first call differs from the cached 1 and goes through, updating the cache to 3. The second
  // then matches it and is dropped, leaving one logged call.
  r->setPointSize(3.0f);
  r->setPointSize(3.0f);
  EXPECT_EQ(std::vector<GLCall>({call("glPointSize", {3})}), log.calls());
  EXPECT_FLOAT_EQ(3.0f, floatState(GL_POINT_SIZE));

  // A NaN never equals the cache, not even a cached NaN.
  log.clear();
  // NaN compares unequal to itself, so the equality test cannot skip the second call even though
  // the first one stored NaN in the cache.
  r->setPointSize(NAN);
  r->setPointSize(NAN);
  EXPECT_EQ(2u, log.named("glPointSize").size());
  EXPECT_TRUE(std::isnan(cache().m_pointSize));

  // The other cached setters call GL every time.
  log.clear();
  r->setLineWidth(2.0f);
  r->setLineWidth(2.0f);
  r->setLineStipple(3, 0x0F0F);
  r->setLineStipple(3, 0x0F0F);
  r->setCullFace(QN_FACE_TYPE_BACK);
  EXPECT_EQ(std::vector<GLCall>({call("glLineWidth", {2}), call("glLineWidth", {2}), call("glLineStipple", {3, 0x0F0F}),
                                 call("glLineStipple", {3, 0x0F0F}), call("glCullFace", {GL_BACK})}),
            log.calls());
  EXPECT_EQ(2.0f, cache().m_lineWidth);
  EXPECT_EQ(3, cache().m_lineStippleFactor);
  EXPECT_EQ(0x0F0F, cache().m_lineStipplePattern);
  EXPECT_EQ(0x0F0F, integer(GL_LINE_STIPPLE_PATTERN));
  EXPECT_EQ(3, integer(GL_LINE_STIPPLE_REPEAT));
}

// Both offset functions send their two values straight to GL, factor first and units second. The
// later call decides GL's state.
TEST_F(StateOnMesa, PolygonOffsetReachesGLButNotTheCache) {
  GLCallLog log;
  r->setPolygonOffset(2.0f, 3.0f);
  r->applyPolygonOffset(-1.0f, -4.0f);
  EXPECT_EQ(std::vector<GLCall>({call("glPolygonOffset", {2, 3}), call("glPolygonOffset", {-1, -4})}), log.calls());
  EXPECT_FLOAT_EQ(-1.0f, floatState(GL_POLYGON_OFFSET_FACTOR));
  EXPECT_FLOAT_EQ(-4.0f, floatState(GL_POLYGON_OFFSET_UNITS));
  // The factors passed were 2 and -1, so a cache that followed either call would no longer read 1.
  EXPECT_EQ(1.0f, cache().m_polygonOffset[0]);
}

// --- stencil ---------------------------------------------------------------------------

TEST_F(StateOnMesa, StencilFunctionUsesAtiSeparateStencilForBothFacesWhereFound) {
  // An ASSERT, not an EXPECT: without this capability the setter takes the other path and the
  // checks that follow would mean nothing.
  ASSERT_EQ(QN_TRUE, caps->getGPUCap(QN_GPU_CAP_ATI_SEPARATE_STENCIL)) << "Mesa offers GL_ATI_separate_stencil";
  ASSERT_NE(nullptr, m_renderer->m_gl.glStencilFuncSeparateATI);
  {
    GLCallLog log;
    r->setStencilFunc(QN_COMPARE_FUNC_EQUAL, 3, 0x0Fu);
    EXPECT_EQ(std::vector<GLCall>({call("glStencilFuncSeparateATI", {GL_EQUAL, GL_EQUAL, 3, 0x0F})}), log.calls());
  }
  // GL holds the front and back functions separately. Reading both shows that the single ATI call
  // set the two faces.
  EXPECT_EQ(GL_EQUAL, integer(GL_STENCIL_FUNC));
  EXPECT_EQ(GL_EQUAL, integer(GL_STENCIL_BACK_FUNC));
  EXPECT_EQ(3, integer(GL_STENCIL_BACK_REF));
  EXPECT_EQ(QN_COMPARE_FUNC_EQUAL, cache().m_stencilFunc);
  EXPECT_EQ(3, cache().m_stencilRef);
  EXPECT_EQ(0x0Fu, cache().m_stencilMask);

  // Just the capability is cleared and the function pointer stays loaded, so the switch to plain
  // glStencilFunc shows that the capability makes the choice.
  caps->setGPUCap(QN_GPU_CAP_ATI_SEPARATE_STENCIL, QN_FALSE);
  {
    GLCallLog log;
    // 12 is outside the compare table, so GL receives GL_LESS, while the cache keeps 12.
    r->setStencilFunc(static_cast<QN_COMPARE_FUNC>(12), 1, 0xFFu);
    EXPECT_EQ(std::vector<GLCall>({call("glStencilFunc", {GL_LESS, 1, 0xFF})}), log.calls());
  }
  EXPECT_EQ(12, cache().m_stencilFunc);

  // The write mask shares the cache field of the function's mask.
  GLCallLog log;
  // GL has separate masks for comparing and for writing. In the cache, the value from
  // setStencilFunc, 0x0F in the first call, gives way to 0x3.
  r->setStencilMask(0x3u);
  EXPECT_EQ(std::vector<GLCall>({call("glStencilMask", {3})}), log.calls());
  EXPECT_EQ(0x3u, cache().m_stencilMask);
  EXPECT_EQ(3, integer(GL_STENCIL_WRITEMASK));
}

// Walks the three paths of setStencilOpSeparate by switching off one capability at a time: EXT
// first, then ATI, then neither, where both GL and the cache must stay as they were.
TEST_F(StateOnMesa, SeparateStencilOperationsPreferEXTThenATIThenDoNothing) {
  ASSERT_NE(nullptr, m_renderer->m_gl.glActiveStencilFaceEXT);
  ASSERT_NE(nullptr, m_renderer->m_gl.glStencilOpSeparateATI);
  // Starts the cached face at a value that none of the calls below passes, so the first check of
  // m_stencilFace proves a write.
  cache().m_stencilFace = QN_FACE_TYPE_FRONT_AND_BACK;

  GLCallLog log;
  r->setStencilOpSeparate(QN_FACE_TYPE_BACK, QN_STENCIL_OP_ZERO, QN_STENCIL_OP_INCR, QN_STENCIL_OP_REPLACE);
  // The EXT path takes two calls in a fixed order: the active face is selected first, because
  // glStencilOp then applies to that face.
  EXPECT_EQ(std::vector<GLCall>(
                {call("glActiveStencilFaceEXT", {GL_BACK}), call("glStencilOp", {GL_ZERO, GL_INCR, GL_REPLACE})}),
            log.calls());
  EXPECT_EQ(QN_FACE_TYPE_BACK, cache().m_stencilFace);
  EXPECT_EQ(QN_STENCIL_OP_INCR, cache().m_stencilDepthFailOp);
  // The active face is lasting GL state and also picks which face the stencil queries read.
  // Without going back to the front, the GL_STENCIL_FAIL query below would read the back face.
  m_renderer->m_gl.glActiveStencilFaceEXT(GL_FRONT);

  caps->setGPUCap(QN_GPU_CAP_STENCIL_TWO_SIDE, QN_FALSE);
  log.clear();
  // The ATI path names the face in the call itself, so a single call is enough and the active face
  // is not involved.
  r->setStencilOpSeparate(QN_FACE_TYPE_FRONT, QN_STENCIL_OP_INVERT, QN_STENCIL_OP_DECR, QN_STENCIL_OP_KEEP);
  EXPECT_EQ(std::vector<GLCall>({call("glStencilOpSeparateATI", {GL_FRONT, GL_INVERT, GL_DECR, GL_KEEP})}),
            log.calls());
  EXPECT_EQ(GL_INVERT, integer(GL_STENCIL_FAIL));
  EXPECT_EQ(QN_FACE_TYPE_FRONT, cache().m_stencilFace);
  EXPECT_EQ(QN_STENCIL_OP_INVERT, cache().m_stencilFailOp);
  EXPECT_EQ(QN_STENCIL_OP_KEEP, cache().m_stencilDepthPassOp);

  caps->setGPUCap(QN_GPU_CAP_ATI_SEPARATE_STENCIL, QN_FALSE);
  log.clear();
  // The face and the operations differ from those of the previous call, so any write to the cache
  // would show in the checks below.
  r->setStencilOpSeparate(QN_FACE_TYPE_BACK, QN_STENCIL_OP_ZERO, QN_STENCIL_OP_ZERO, QN_STENCIL_OP_ZERO);
  EXPECT_TRUE(log.calls().empty()) << listing(log.calls());
  EXPECT_EQ(QN_FACE_TYPE_FRONT, cache().m_stencilFace);
  EXPECT_EQ(QN_STENCIL_OP_INVERT, cache().m_stencilFailOp);
  EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

// --- clearing, viewport, scissor ---------------------------------------------------------

TEST_F(StateOnMesa, ViewportIsCachedAndReportedWithTheDefaultDepthRange) {
  // A far value other than 1 lets the test tell the cached depth range from the one that
  // getViewport reports.
  cache().m_viewport.m_maxZ = 50.0f;  // the engine's own far value
  GLCallLog log;
  r->setViewport(0, 0, 1280, 1024);
  EXPECT_EQ(std::vector<GLCall>({call("glViewport", {0, 0, 1280, 1024})}), log.calls());
  qnViewport v;
  r->getViewport(&v);
  EXPECT_EQ(0, v.m_x);
  EXPECT_EQ(0, v.m_y);
  EXPECT_EQ(1280, v.m_width);
  EXPECT_EQ(1024, v.m_height);
  // The range comes back as 0 to 1 although the cache holds 50, so callers cannot read the
  // engine's far value through getViewport.
  EXPECT_EQ(0.0f, v.m_minZ);
  EXPECT_EQ(1.0f, v.m_maxZ);
  EXPECT_EQ(50.0f, cache().m_viewport.m_maxZ) << "setViewport leaves the far value alone";
  // A null target must be tolerated; the test just needs the call to return.
  r->getViewport(nullptr);

  // The image size comes from GL's viewport: BGR rows padded to 4 bytes.
  struct Size {
    int width, height, bytes;
  };
  // A row takes width * 3 bytes, rounded up to a multiple of 4. For 5 x 2 that is 15, padded to
  // 16, times 2 rows: 32. For 4 x 3 the 12 bytes need no padding, giving 36. An empty viewport
  // gives 0.
  for (const Size& s : {Size{5, 2, 32}, Size{4, 3, 36}, Size{1, 1, 4}, Size{0, 0, 0}, Size{64, 64, 12288}}) {
    // Set directly in GL, behind the renderer's back: the cache still says 1280 x 1024, so a size
    // taken from it would fail. The origin 7, 9 must not matter.
    glViewport(7, 9, s.width, s.height);
    int size = -1, width = -1, height = -1;
    r->getFrameBufferImageSize(&size, &width, &height);
    EXPECT_EQ(s.width, width);
    EXPECT_EQ(s.height, height);
    EXPECT_EQ(s.bytes, size) << s.width << " x " << s.height;
  }
  // The viewport is still the loop's last one, 64 x 64, so the size is 192 * 64 = 12288. The width
  // and height pointers are optional.
  int size = 0;
  r->getFrameBufferImageSize(&size, nullptr, nullptr);
  EXPECT_EQ(12288, size);
}

TEST_F(StateOnMesa, ClearingAndScissorMakeTheirCallsAndReachThePixels) {
  GLCallLog log;
  r->setClearColor(0.0f, 1.0f, 0.0f, 1.0f);
  r->clearColorBuffer();
  // Sets the value that the next depth clear writes, so it has to come before
  // clearDepthStencilBuffers.
  r->setClearDepth(0.5f);
  r->clearDepthStencilBuffers();
  // Comes after the clears, and the log shows that it sets the rectangle without enabling the
  // scissor test.
  r->setScissor(1, 2, 3, 4);
  EXPECT_EQ(
      std::vector<GLCall>({call("glClearColor", {0, 1, 0, 1}), call("glClear", {GL_COLOR_BUFFER_BIT}),
                           call("glClearDepth", {0.5}), call("glClear", {GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT}),
                           call("glScissor", {1, 2, 3, 4})}),
      log.calls());
  GLubyte pixel[4] = {};
  glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  EXPECT_EQ(0, pixel[0]);
  EXPECT_EQ(255, pixel[1]);
  GLfloat depth = 0.0f;
  glReadPixels(10, 10, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
  // Compared with a tolerance because a normalised integer depth buffer cannot hold 0.5 exactly.
  EXPECT_NEAR(0.5f, depth, 1e-6);
  GLint box[4] = {};
  glGetIntegerv(GL_SCISSOR_BOX, box);
  EXPECT_EQ(3, box[2]);
}

TEST_F(StateOnMesa, ReadFrameBufferReadsBGRRowsFromTheWindowOrigin) {
  glClearColor(1.0f, 0.0f, 0.0f, 1.0f);  // red everywhere
  glClear(GL_COLOR_BUFFER_BIT);
  // glClear respects the scissor box, so the second clear paints just the pixels (0, 0) and (1, 0)
  // blue. The two colours then reveal both the row order and the channel order.
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 0, 2, 1);  // and blue in the bottom-left two pixels
  glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  glViewport(20, 30, 5, 2);  // the origin does not move the read

  int size = 0;
  r->getFrameBufferImageSize(&size, nullptr, nullptr);
  ASSERT_EQ(32, size);
  // Eight spare bytes beyond the image and a fill of 0xCD make stray writes visible, both in the
  // row padding and past the end.
  std::vector<unsigned char> image(size + 8, 0xCD);
  GLCallLog log;
  r->readFrameBuffer(image.data());
  EXPECT_EQ(std::vector<GLCall>({call("glPixelStorei", {GL_UNPACK_ALIGNMENT, 1}), call("glReadBuffer", {GL_BACK}),
                                 call("glReadPixels", {0, 0, 5, 2, GL_BGR, GL_UNSIGNED_BYTE, ptrArg(image.data())}),
                                 call("glFlush", {})}),
            log.calls());
  EXPECT_EQ(1, integer(GL_UNPACK_ALIGNMENT)) << "left so";

  auto pixel = [&image](int x, int y) {
    // The stride is 16: five pixels of 3 bytes plus one byte of padding. Pixel (4, 1) therefore
    // starts at byte 16 + 12 = 28.
    const unsigned char* p = &image[y * 16 + x * 3];
    return std::vector<int>{p[0], p[1], p[2]};
  };
  EXPECT_EQ(std::vector<int>({255, 0, 0}), pixel(0, 0)) << "blue, as B, G, R";
  EXPECT_EQ(std::vector<int>({255, 0, 0}), pixel(1, 0));
  EXPECT_EQ(std::vector<int>({0, 0, 255}), pixel(2, 0)) << "red";
  EXPECT_EQ(std::vector<int>({0, 0, 255}), pixel(4, 1));
  // Byte 15 is the padding after the first row's last pixel, which ends at byte 14. Byte 32 is the
  // first one past the second row.
  EXPECT_EQ(0xCD, image[15]) << "row padding is not written";
  EXPECT_EQ(0xCD, image[32]) << "nothing beyond the image";

  log.clear();
  r->readFrameBuffer(nullptr);
  EXPECT_TRUE(log.calls().empty());
}

// Draws a green texture over one quarter of a red 64 x 64 viewport, then checks pixels on both
// sides of the edge and the state left behind.
TEST_F(StateOnMesa, FullScreenTextureCoversTheRectangleAndGivesBackTheState) {
  const GLubyte green[4 * 4] = {0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255};
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  // The default minifying filter expects mipmaps. With just level 0 loaded the texture would be
  // incomplete and would not be sampled.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, green);
  // Unbound again, so the green pixels can appear only if drawFullScreenTexture binds the texture
  // itself.
  glBindTexture(GL_TEXTURE_2D, 0);
  OwnedTexture texture(QN_TEXTURE_TYPE_2D, QN_PIXEL_FORMAT_BYTE_RGBA, 2, 2);
  texture.m_glName = name;

  r->setViewport(0, 0, 64, 64);
  glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // Switched on before the draw so that the check below can tell whether lighting comes back.
  r->enableRenderingState(QN_RENDERER_STATE_LIGHTING);
  const int rect[4] = {0, 0, 32, 32};
  r->drawFullScreenTexture(&texture, rect);

  // The rectangle covers 0 to 32 on both axes, so (16, 16) lies inside it and must be green, and
  // (48, 48) lies outside and must stay red.
  GLubyte inside[4] = {}, outside[4] = {};
  glReadPixels(16, 16, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, inside);
  glReadPixels(48, 48, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, outside);
  EXPECT_EQ(0, inside[0]);
  EXPECT_EQ(255, inside[1]);
  EXPECT_EQ(255, outside[0]);
  EXPECT_EQ(0, outside[1]);
  // The attribute stack gives the state back; the loaded matrices stay.
  EXPECT_TRUE(enabled(GL_DEPTH_TEST));
  EXPECT_TRUE(enabled(GL_LIGHTING));
  EXPECT_FALSE(enabled(GL_TEXTURE_2D));
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(64, viewport[2]);
  // In GL's column order the -1 is the z scale: x and y pass through unchanged and z changes sign.
  const float ortho2D[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};  // z from -1 to 1, flipped
  EXPECT_TRUE(nearMatrix(matrix(GL_PROJECTION_MATRIX), asVector(ortho2D), 1e-6f));
  EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());

  GLCallLog log;
  // Either null argument alone is enough to make the call return before it touches GL.
  r->drawFullScreenTexture(nullptr, rect);
  r->drawFullScreenTexture(&texture, nullptr);
  EXPECT_TRUE(log.calls().empty());
  glDeleteTextures(1, &name);
  // The name was deleted just above, so the wrapper must not go on holding it.
  texture.m_glName = 0;
}

// --- fog, clip planes, synchronisation -------------------------------------------------------

TEST_F(StateOnMesa, FogSendsItsParametersInOrder) {
  const float colour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  GLCallLog log;
  // The start, end and density are sent whatever the mode is, although GL_EXP2 uses just the
  // density. The log shows the density going out before the start and end, unlike the argument
  // order.
  r->setFog(2, 10.0f, 100.0f, 0.5f, colour);
  EXPECT_EQ(std::vector<GLCall>({call("glFogi", {GL_FOG_MODE, GL_EXP2}),
                                 call("glFogfv", {GL_FOG_COLOR, 0.25f, 0.5f, 0.75f, 1.0f}),
                                 call("glFogf", {GL_FOG_DENSITY, 0.5f}), call("glFogf", {GL_FOG_START, 10}),
                                 call("glFogf", {GL_FOG_END, 100}), call("glHint", {GL_FOG_HINT, GL_NICEST})}),
            log.calls());
  EXPECT_FLOAT_EQ(100.0f, floatState(GL_FOG_END));

  log.clear();
  // With a null colour glFogfv is left out, so GL still holds the 0.5 green from the first call.
  r->setFog(0, 1.0f, 2.0f, 1.0f, nullptr);  // keeps the colour it has
  EXPECT_TRUE(log.named("glFogfv").empty());
  GLfloat kept[4] = {};
  glGetFloatv(GL_FOG_COLOR, kept);
  EXPECT_FLOAT_EQ(0.5f, kept[1]);
}

TEST_F(StateOnMesa, ClipPlanesTakeTheirEquationOrZeros) {
  const float plane[4] = {1.0f, -2.0f, 0.5f, 4.0f};
  GLCallLog log;
  // A null plane is sent as four zeros instead of being skipped, so whatever equation the plane
  // had is replaced.
  r->setClipPlane(2, nullptr);
  r->setClipPlane(1, plane);
  EXPECT_EQ(std::vector<GLCall>({call("glClipPlane", {GL_CLIP_PLANE2, 0, 0, 0, 0}),
                                 call("glClipPlane", {GL_CLIP_PLANE1, 1, -2, 0.5, 4})}),
            log.calls());
  GLdouble equation[4] = {9, 9, 9, 9};
  glGetClipPlane(GL_CLIP_PLANE1, equation);  // eye coordinates; the modelview is the identity
  EXPECT_DOUBLE_EQ(-2.0, equation[1]);
  EXPECT_DOUBLE_EQ(4.0, equation[3]);
  // The buffer still holds plane 1's equation, whose first value is 1, so reading 0 here proves
  // that plane 2 was queried and zeroed.
  glGetClipPlane(GL_CLIP_PLANE2, equation);
  EXPECT_DOUBLE_EQ(0.0, equation[0]);
}

// finish reaches glFinish for the argument 2 and does nothing for 1, 0 and -2, while flush has no
// such condition.
TEST_F(StateOnMesa, OnlyFinishTwoDrainsThePipeline) {
  GLCallLog log;
  r->finish(1);
  r->finish(0);
  r->finish(-2);
  EXPECT_TRUE(log.calls().empty());
  r->finish(2);
  r->flush();
  EXPECT_EQ(std::vector<GLCall>({call("glFinish", {}), call("glFlush", {})}), log.calls());
}

// --- points ------------------------------------------------------------------------------

TEST_F(StateOnMesa, PointSpritesUseTheLargestSizeAndLeaveTheCacheAlone) {
  ASSERT_EQ(QN_TRUE, caps->getGPUCap(QN_GPU_CAP_POINT_SPRITE));
  const double maxSize = caps->getMaxPointSize();
  // The maximum must exceed 1 so that the size sent to GL can be told apart from the cached size
  // of 1, which has to survive.
  ASSERT_GT(maxSize, 1.0);
  GLCallLog log;
  // The argument picks the texture unit, here GL_TEXTURE1. The unit must be made active before
  // glTexEnvf, because coordinate replacement is set per texture unit.
  r->beginPointSprites(1);
  EXPECT_EQ(std::vector<GLCall>(
                {call("glPointSize", {maxSize}), call("glPointParameterf", {GL_POINT_SIZE_MIN, 1}),
                 call("glPointParameterf", {GL_POINT_SIZE_MAX, maxSize}),
                 call("glPointParameterf", {GL_POINT_FADE_THRESHOLD_SIZE, 2}), call("glActiveTexture", {GL_TEXTURE1}),
                 call("glTexEnvf", {GL_POINT_SPRITE, GL_COORD_REPLACE, 1}), call("glEnable", {GL_POINT_SPRITE}),
                 call("glEnable", {GL_VERTEX_PROGRAM_POINT_SIZE})}),
            log.calls())
      << listing(log.calls());
  EXPECT_EQ(1.0f, cache().m_pointSize);
  // The active unit is the exception to the untouched cache: it follows the change to unit 1.
  EXPECT_EQ(1, cache().m_activeTextureUnit);
  // The sprite switch goes to GL without being recorded, so the renderer's own state still reports
  // it as off while GL has it on.
  EXPECT_EQ(QN_FALSE, r->getRenderingState(QN_RENDERER_STATE_POINT_SPRITE));
  GLint replace = 0;
  glGetTexEnviv(GL_POINT_SPRITE, GL_COORD_REPLACE, &replace);
  EXPECT_EQ(GL_TRUE, replace);

  log.clear();
  // Undoes the two enables in reverse order. The log holds no call that restores the point size,
  // the point parameters or the active unit.
  r->endPointSprites();
  r->setPointDistanceAttenuation(1.0f, 0.5f, 0.25f);
  EXPECT_EQ(
      std::vector<GLCall>({call("glDisable", {GL_VERTEX_PROGRAM_POINT_SIZE}), call("glDisable", {GL_POINT_SPRITE}),
                           call("glPointParameterfv", {GL_POINT_DISTANCE_ATTENUATION, 1, 0.5f, 0.25f})}),
      log.calls());
  EXPECT_FALSE(enabled(GL_POINT_SPRITE));
  GLfloat attenuation[3] = {};
  glGetFloatv(GL_POINT_DISTANCE_ATTENUATION, attenuation);
  EXPECT_FLOAT_EQ(0.25f, attenuation[2]);

  // Without point sprites there are no point parameters: both do nothing.
  caps->setGPUCap(QN_GPU_CAP_POINT_SPRITE, QN_FALSE);
  log.clear();
  r->beginPointSprites(0);
  r->setPointDistanceAttenuation(1.0f, 0.0f, 0.0f);
  EXPECT_TRUE(log.calls().empty()) << listing(log.calls());
}
