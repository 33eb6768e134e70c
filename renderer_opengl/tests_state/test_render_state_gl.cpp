// The render-state cache on Mesa: the switches (guarded, gated, per texture
// unit, ignored), the reset's exact calls and what it leaves in GL and the
// cache, and the application of a material's groups.
#include <cstring>

#include "state_fixture.h"

namespace {

// Every call the reset makes, in order, for a driver with these capabilities.
std::vector<GLCall> expectedResetCalls(const qnHardwareCaps& caps, bool swapControl) {
  // The list is built from the same capability flags the reset looks at, so a test can clear a
  // flag and get the matching shorter sequence.
  auto has = [&caps](QN_GPU_CAP cap) { return caps.getGPUCap(cap) == QN_TRUE; };
  std::vector<GLCall> c;
  auto add = [&c](const char* name, std::initializer_list<double> args) { c.push_back(GLCall(name, args)); };

  add("glEnable", {GL_CULL_FACE});
  add("glCullFace", {GL_BACK});
  add("glPolygonMode", {GL_FRONT_AND_BACK, GL_FILL});
  add("glShadeModel", {GL_SMOOTH});
  add("glFrontFace", {GL_CCW});
  add("glDisable", {GL_SCISSOR_TEST});
  add("glDisable", {GL_POLYGON_OFFSET_POINT});
  add("glDisable", {GL_POLYGON_OFFSET_LINE});
  add("glDisable", {GL_POLYGON_OFFSET_FILL});
  add("glPolygonOffset", {1, 1});
  add("glLineWidth", {1});
  add("glPointSize", {1});
  add("glColor4fv", {1, 1, 1, 1});
  add("glDisable", {GL_LINE_STIPPLE});
  add("glLineStipple", {1, 0xAAAA});
  add("glEnable", {GL_DEPTH_TEST});
  add("glDepthMask", {GL_TRUE});
  add("glDepthFunc", {GL_LESS});
  // A missing capability removes just this one line; the calls around it keep their order. The
  // same holds for the other conditional lines below.
  if (has(QN_GPU_CAP_DEPTH_CLAMP)) add("glDisable", {GL_DEPTH_CLAMP_NV});
  add("glDisable", {GL_STENCIL_TEST});
  add("glStencilMask", {0xFF});
  // The comparison mask has all 32 bits set, while the write mask above it is 0xFF. They are
  // separate GL states, and the cache check further down expects the 32-bit value in
  // m_stencilMask.
  add("glStencilFunc", {GL_ALWAYS, 0, 0xFFFFFFFFu});
  if (has(QN_GPU_CAP_STENCIL_TWO_SIDE)) add("glDisable", {GL_STENCIL_TEST_TWO_SIDE_EXT});
  add("glStencilOp", {GL_KEEP, GL_KEEP, GL_KEEP});
  add("glDisable", {GL_BLEND});
  add("glBlendFunc", {GL_ONE, GL_ONE});
  add("glDisable", {GL_LIGHTING});
  add("glLightModeli", {GL_LIGHT_MODEL_TWO_SIDE, 0});
  add("glLightModeli", {GL_LIGHT_MODEL_LOCAL_VIEWER, 1});
  add("glLightModelfv", {GL_LIGHT_MODEL_AMBIENT, 0.2f, 0.2f, 0.2f, 1.0f});
  add("glLightModeli", {GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR});
  // Eleven calls for each light the driver reports, 88 with eight lights. GL numbers its lights
  // consecutively, so GL_LIGHT0 + i names light i.
  for (int i = 0; i < caps.getMaxLights(); ++i) {
    const double light = GL_LIGHT0 + i;
    add("glDisable", {light});
    add("glLightfv", {light, GL_AMBIENT, 0.2f, 0.2f, 0.2f, 1.0f});
    add("glLightfv", {light, GL_DIFFUSE, 0.8f, 0.8f, 0.8f, 1.0f});
    add("glLightfv", {light, GL_SPECULAR, 0.6f, 0.6f, 0.6f, 1.0f});
    add("glLightf", {light, GL_CONSTANT_ATTENUATION, 1});
    add("glLightf", {light, GL_LINEAR_ATTENUATION, 0});
    add("glLightf", {light, GL_QUADRATIC_ATTENUATION, 0});
    add("glLightfv", {light, GL_SPOT_DIRECTION, 0, 0, -1});
    // The last component 0 makes this a directional light shining from positive z. GL transforms
    // the position by the modelview current at the time of the call, and the reset loads none
    // beforehand, so the stored direction depends on the matrix in force.
    add("glLightfv", {light, GL_POSITION, 0, 0, 100, 0});
    // 180 is GL's special value for a light without a cone, so the spot direction and exponent
    // have no effect until a cutoff is set.
    add("glLightf", {light, GL_SPOT_CUTOFF, 180});
    add("glLightf", {light, GL_SPOT_EXPONENT, 0});
  }
  add("glDisable", {GL_COLOR_MATERIAL});
  // Back comes before front for each parameter, and both faces are done before the next parameter
  // starts. The order matters here because the recorded sequence is compared call by call.
  for (GLenum face : {GL_BACK, GL_FRONT}) add("glMaterialfv", {double(face), GL_AMBIENT, 0.6f, 0.6f, 0.6f, 1.0f});
  for (GLenum face : {GL_BACK, GL_FRONT}) add("glMaterialfv", {double(face), GL_DIFFUSE, 0.8f, 0.8f, 0.8f, 1.0f});
  for (GLenum face : {GL_BACK, GL_FRONT}) add("glMaterialfv", {double(face), GL_SPECULAR, 0.4f, 0.4f, 0.4f, 1.0f});
  for (GLenum face : {GL_BACK, GL_FRONT}) add("glMaterialfv", {double(face), GL_EMISSION, 0, 0, 0, 1});
  for (GLenum face : {GL_BACK, GL_FRONT}) add("glMaterialf", {double(face), GL_SHININESS, 24});
  // The mode is selected once for the whole loop: each texture unit has its own texture matrix,
  // and glLoadIdentity clears the one of the active unit. Leaving the loop without the return to
  // unit 0 and the modelview would redirect later texture and matrix calls.
  add("glMatrixMode", {GL_TEXTURE});
  for (int u = 0; u < caps.getNumTextureUnits(); ++u) {
    add("glActiveTexture", {double(GL_TEXTURE0 + u)});
    add("glLoadIdentity", {});
    add("glTexEnvi", {GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE});
    for (GLenum gen : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q})
      add("glDisable", {double(gen)});
    for (GLenum target : {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_CUBE_MAP, GL_TEXTURE_3D})
      add("glDisable", {double(target)});
    // With rectangle textures each unit takes twelve calls: the selection, the matrix, the
    // environment mode, four generators and five targets.
    if (has(QN_GPU_CAP_TEXTURE_RECTANGLE)) add("glDisable", {GL_TEXTURE_RECTANGLE_ARB});
  }
  add("glActiveTexture", {GL_TEXTURE0});
  add("glMatrixMode", {GL_MODELVIEW});
  for (int n = 0; n < 6; ++n) add("glDisable", {double(GL_CLIP_PLANE0 + n)});
  add("glColorMask", {1, 1, 1, 1});
  add("glDisable", {GL_FOG});
  add("glDisable", {GL_ALPHA_TEST});
  add("glAlphaFunc", {GL_GREATER, 0.5f});
  // Depends on whether the entry point was found, not on a capability flag, so the caller passes
  // it in.
  if (swapControl) add("wglSwapIntervalEXT", {1});
  if (has(QN_GPU_CAP_POINT_SPRITE)) add("glDisable", {GL_POINT_SPRITE});
  add("glHint", {GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST});
  add("glDisable", {GL_NORMALIZE});
  add("glDisable", {GL_DITHER});
  if (has(QN_GPU_CAP_MULTISAMPLE)) add("glDisable", {GL_MULTISAMPLE});
  add("glPixelStorei", {GL_PACK_ALIGNMENT, 4});
  add("glPixelStorei", {GL_PACK_ROW_LENGTH, 0});
  add("glPixelStorei", {GL_PACK_SKIP_ROWS, 0});
  add("glPixelStorei", {GL_PACK_SKIP_PIXELS, 0});
  add("glDisable", {GL_LOGIC_OP});
  return c;
}

// Stands in for the swap-control entry point where the driver has none.
BOOL WINAPI _recordSwapInterval(int interval) {
  // Goes into the same log as the GL calls, so the place of the swap interval within a sequence is
  // checked too.
  recordGLCall(GLCall("wglSwapIntervalEXT", {double(interval)}));
  return TRUE;
}

// The calls written out one per line, so a failing sequence shows where it goes astray.
}  // namespace

// --- switches ----------------------------------------------------------------------

struct SwitchRow {
  QN_RENDERER_STATE state;
  // True when the cached flag is consulted first and a switch to the value it already holds makes
  // no call. The others call GL on each request and then store the flag.
  bool guarded;
  GLCall on;
  GLCall off;
  GLenum readBack;  // glIsEnabled after switching on; 0 for states that are no enable
};

TEST_F(StateOnMesa, EachSwitchMakesItsCallAndOnlyTheGuardedOnesSkipARedundantOne) {
  for (QN_GPU_CAP cap :
       {QN_GPU_CAP_DEPTH_CLAMP, QN_GPU_CAP_STENCIL_TWO_SIDE, QN_GPU_CAP_MULTISAMPLE, QN_GPU_CAP_POINT_SPRITE})
    caps->setGPUCap(cap, QN_TRUE);  // all present on Mesa; the multisample flag depends on the window

  // Most rows are plain enables. The exceptions set a light-model value, a write mask or, for the
  // shadow comparison, a parameter of the texture bound to GL_TEXTURE_2D; those have 0 as the last
  // field because glIsEnabled cannot answer for them.
  std::vector<SwitchRow> rows = {
      {QN_RENDERER_STATE_LIGHTING, true, call("glEnable", {GL_LIGHTING}), call("glDisable", {GL_LIGHTING}),
       GL_LIGHTING},
      {QN_RENDERER_STATE_TWO_SIDED_LIGHTING, true, call("glLightModeli", {GL_LIGHT_MODEL_TWO_SIDE, 1}),
       call("glLightModeli", {GL_LIGHT_MODEL_TWO_SIDE, 0}), 0},
      {QN_RENDERER_STATE_LOCAL_VIEWER, true, call("glLightModeli", {GL_LIGHT_MODEL_LOCAL_VIEWER, 1}),
       call("glLightModeli", {GL_LIGHT_MODEL_LOCAL_VIEWER, 0}), 0},
      {QN_RENDERER_STATE_SEPARATE_SPECULAR, true,
       call("glLightModeli", {GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR}),
       call("glLightModeli", {GL_LIGHT_MODEL_COLOR_CONTROL, GL_SINGLE_COLOR}), 0},
      {QN_RENDERER_STATE_NORMALIZE, true, call("glEnable", {GL_NORMALIZE}), call("glDisable", {GL_NORMALIZE}),
       GL_NORMALIZE},
      {QN_RENDERER_STATE_COLOR_MATERIAL, true, call("glEnable", {GL_COLOR_MATERIAL}),
       call("glDisable", {GL_COLOR_MATERIAL}), GL_COLOR_MATERIAL},
      {QN_RENDERER_STATE_SHADOW_COMPARE, false,
       call("glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_R_TO_TEXTURE}),
       call("glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_NONE}), 0},
      {QN_RENDERER_STATE_CULL_FACE, true, call("glEnable", {GL_CULL_FACE}), call("glDisable", {GL_CULL_FACE}),
       GL_CULL_FACE},
      {QN_RENDERER_STATE_DEPTH_TEST, false, call("glEnable", {GL_DEPTH_TEST}), call("glDisable", {GL_DEPTH_TEST}),
       GL_DEPTH_TEST},
      {QN_RENDERER_STATE_DEPTH_WRITE, false, call("glDepthMask", {GL_TRUE}), call("glDepthMask", {GL_FALSE}), 0},
      {QN_RENDERER_STATE_DEPTH_CLAMP, false, call("glEnable", {GL_DEPTH_CLAMP_NV}),
       call("glDisable", {GL_DEPTH_CLAMP_NV}), GL_DEPTH_CLAMP_NV},
      {QN_RENDERER_STATE_BLENDING, true, call("glEnable", {GL_BLEND}), call("glDisable", {GL_BLEND}), GL_BLEND},
      {QN_RENDERER_STATE_STENCIL_TEST, false, call("glEnable", {GL_STENCIL_TEST}), call("glDisable", {GL_STENCIL_TEST}),
       GL_STENCIL_TEST},
      {QN_RENDERER_STATE_STENCIL_WRITE, false, call("glStencilMask", {0xFF}), call("glStencilMask", {0}), 0},
      {QN_RENDERER_STATE_TWO_SIDED_STENCIL, false, call("glEnable", {GL_STENCIL_TEST_TWO_SIDE_EXT}),
       call("glDisable", {GL_STENCIL_TEST_TWO_SIDE_EXT}), GL_STENCIL_TEST_TWO_SIDE_EXT},
      {QN_RENDERER_STATE_COLOR_WRITE, false, call("glColorMask", {1, 1, 1, 1}), call("glColorMask", {0, 0, 0, 0}), 0},
      {QN_RENDERER_STATE_POLYGON_OFFSET_FILL, false, call("glEnable", {GL_POLYGON_OFFSET_FILL}),
       call("glDisable", {GL_POLYGON_OFFSET_FILL}), GL_POLYGON_OFFSET_FILL},
      {QN_RENDERER_STATE_SCISSOR_TEST, true, call("glEnable", {GL_SCISSOR_TEST}), call("glDisable", {GL_SCISSOR_TEST}),
       GL_SCISSOR_TEST},
      {QN_RENDERER_STATE_FOG, true, call("glEnable", {GL_FOG}), call("glDisable", {GL_FOG}), GL_FOG},
      {QN_RENDERER_STATE_ALPHA_TEST, true, call("glEnable", {GL_ALPHA_TEST}), call("glDisable", {GL_ALPHA_TEST}),
       GL_ALPHA_TEST},
      {QN_RENDERER_STATE_MULTISAMPLE, false, call("glEnable", {GL_MULTISAMPLE}), call("glDisable", {GL_MULTISAMPLE}),
       GL_MULTISAMPLE},
      {QN_RENDERER_STATE_POINT_SPRITE, false, call("glEnable", {GL_POINT_SPRITE}), call("glDisable", {GL_POINT_SPRITE}),
       GL_POINT_SPRITE},
      {QN_RENDERER_STATE_LINE_STIPPLE, true, call("glEnable", {GL_LINE_STIPPLE}), call("glDisable", {GL_LINE_STIPPLE}),
       GL_LINE_STIPPLE},
  };
  // The clip plane numbers run consecutively both in the state enum and in GL, so one offset
  // serves for both.
  for (int n = 0; n < 6; ++n) {
    const double plane = GL_CLIP_PLANE0 + n;
    rows.push_back({static_cast<QN_RENDERER_STATE>(QN_RENDERER_STATE_CLIP_PLANE0 + n), false, call("glEnable", {plane}),
                    call("glDisable", {plane}), GLenum(plane)});
  }

  for (const SwitchRow& row : rows) {
    SCOPED_TRACE(testing::Message() << "state " << row.state);
    // Only the cached flag is cleared, so the first enable counts as a change even for states the
    // reset left on. Culling, for instance, is still on in GL, yet the enable must call, because
    // the guard looks at the cache and not at GL.
    cache().setRenderingState(row.state, QN_FALSE);
    GLCallLog log;
    r->enableRenderingState(row.state);
    if (row.readBack) {
      EXPECT_TRUE(enabled(row.readBack));
    }
    // The redundant request. It separates the two kinds of switch: a guarded one adds nothing
    // here, an unguarded one repeats its call.
    r->enableRenderingState(row.state);
    EXPECT_EQ(QN_TRUE, r->getRenderingState(row.state));
    r->disableRenderingState(row.state);
    if (row.readBack) {
      EXPECT_FALSE(enabled(row.readBack));
    }
    r->disableRenderingState(row.state);
    EXPECT_EQ(QN_FALSE, r->getRenderingState(row.state));

    // Two enables and two disables were requested. A guarded state shows one call of each, an
    // unguarded one all four.
    const std::vector<GLCall> expected =
        row.guarded ? std::vector<GLCall>{row.on, row.off} : std::vector<GLCall>{row.on, row.on, row.off, row.off};
    EXPECT_EQ(expected, log.calls());
  }
  // No call in the table raised a GL error, which also shows that the driver accepts the switches
  // whose capabilities were forced on above.
  EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

// A guarded flag holding neither false nor exactly true is taken as "on"
// by enable and as "not on" by disable: neither calls GL.
TEST_F(StateOnMesa, AGuardedFlagThatIsNeitherFalseNorTrueBlocksBothSides) {
  // Enable skips on any value but false and disable acts only on exactly true, so 2 satisfies
  // neither condition and stays in the cache.
  cache().setRenderingState(QN_RENDERER_STATE_LIGHTING, static_cast<QN_BOOLEAN>(2));
  GLCallLog log;
  r->enableRenderingState(QN_RENDERER_STATE_LIGHTING);
  r->disableRenderingState(QN_RENDERER_STATE_LIGHTING);
  EXPECT_TRUE(log.calls().empty()) << listing(log.calls());
  EXPECT_EQ(2, r->getRenderingState(QN_RENDERER_STATE_LIGHTING));
}

TEST_F(StateOnMesa, AGatedStateWithoutItsCapabilityTouchesNeitherGLNorTheFlag) {
  const QN_RENDERER_STATE gated[] = {QN_RENDERER_STATE_DEPTH_CLAMP, QN_RENDERER_STATE_TWO_SIDED_STENCIL,
                                     QN_RENDERER_STATE_MULTISAMPLE, QN_RENDERER_STATE_POINT_SPRITE};
  for (QN_GPU_CAP cap :
       {QN_GPU_CAP_DEPTH_CLAMP, QN_GPU_CAP_STENCIL_TWO_SIDE, QN_GPU_CAP_MULTISAMPLE, QN_GPU_CAP_POINT_SPRITE})
    caps->setGPUCap(cap, QN_FALSE);
  // The flags start at false so that an enable which stored its flag despite the missing
  // capability would be seen.
  for (QN_RENDERER_STATE state : gated) cache().setRenderingState(state, QN_FALSE);
  // Vertical sync is gated by this pointer, not by a capability flag. With it null, enabling must
  // neither call through it nor record the state as on.
  m_renderer->m_gl.wglSwapIntervalEXT = nullptr;
  cache().setRenderingState(QN_RENDERER_STATE_VSYNC, QN_FALSE);

  GLCallLog log;
  for (QN_RENDERER_STATE state : gated) {
    r->enableRenderingState(state);
    EXPECT_EQ(QN_FALSE, r->getRenderingState(state)) << state;
  }
  r->enableRenderingState(QN_RENDERER_STATE_VSYNC);
  EXPECT_EQ(QN_FALSE, r->getRenderingState(QN_RENDERER_STATE_VSYNC));
  EXPECT_TRUE(log.calls().empty()) << listing(log.calls());
  EXPECT_FALSE(enabled(GL_DEPTH_CLAMP_NV));
}

TEST_F(StateOnMesa, VsyncSetsTheSwapIntervalEveryTimeWhereTheDriverHasIt) {
  m_renderer->m_gl.wglSwapIntervalEXT = &_recordSwapInterval;
  GLCallLog log;
  // Enabled twice on purpose: the interval is set both times, so this switch is not guarded. On
  // asks for an interval of 1, off for 0.
  r->enableRenderingState(QN_RENDERER_STATE_VSYNC);
  r->enableRenderingState(QN_RENDERER_STATE_VSYNC);
  EXPECT_EQ(QN_TRUE, r->getRenderingState(QN_RENDERER_STATE_VSYNC));
  r->disableRenderingState(QN_RENDERER_STATE_VSYNC);
  EXPECT_EQ(QN_FALSE, r->getRenderingState(QN_RENDERER_STATE_VSYNC));
  EXPECT_EQ(std::vector<GLCall>(
                {call("wglSwapIntervalEXT", {1}), call("wglSwapIntervalEXT", {1}), call("wglSwapIntervalEXT", {0})}),
            log.calls());
}

// Texturing is recorded per unit (the active one), not in the state flags;
// switching off keeps the kind the unit last had.
TEST_F(StateOnMesa, TextureTargetSwitchesRecordOnTheActiveUnit) {
  struct Row {
    QN_RENDERER_STATE state;
    GLenum target;
    QN_TEXTURE_TYPE kind;
  };
  const Row rows[] = {{QN_RENDERER_STATE_TEXTURE_1D, GL_TEXTURE_1D, QN_TEXTURE_TYPE_1D},
                      {QN_RENDERER_STATE_TEXTURE_2D, GL_TEXTURE_2D, QN_TEXTURE_TYPE_2D},
                      {QN_RENDERER_STATE_TEXTURE_RECTANGLE, GL_TEXTURE_RECTANGLE_ARB, QN_TEXTURE_TYPE_RECTANGLE},
                      {QN_RENDERER_STATE_TEXTURE_3D, GL_TEXTURE_3D, QN_TEXTURE_TYPE_3D},
                      {QN_RENDERER_STATE_TEXTURE_CUBE_MAP, GL_TEXTURE_CUBE_MAP, QN_TEXTURE_TYPE_CUBE_MAP}};
  // A unit other than 0, so that a switch recorded on the default unit by mistake shows up in the
  // last check of the test.
  r->setActiveTextureUnit(3);
  const qnTextureUnitState& unit3 = cache().m_textureUnits[3];
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "state " << row.state);
    // The flag is set to the opposite of the switch about to be made: false before enabling and
    // true before disabling further down. A switch that wrote the state flag would therefore be
    // noticed in both directions.
    cache().setRenderingState(row.state, QN_FALSE);
    GLCallLog log;
    r->enableRenderingState(row.state);
    r->enableRenderingState(row.state);
    // Two enables give two calls: the texture targets are not guarded, although the unit already
    // records the target as enabled.
    EXPECT_EQ(std::vector<GLCall>({call("glEnable", {double(row.target)}), call("glEnable", {double(row.target)})}),
              log.calls());
    EXPECT_TRUE(enabled(row.target));
    EXPECT_EQ(1, unit3.m_enabled);
    EXPECT_EQ(row.kind, unit3.m_targetKind);
    EXPECT_EQ(QN_FALSE, r->getRenderingState(row.state)) << "the state flag is not the unit's";

    cache().setRenderingState(row.state, QN_TRUE);
    log.clear();
    r->disableRenderingState(row.state);
    EXPECT_EQ(std::vector<GLCall>({call("glDisable", {double(row.target)})}), log.calls());
    EXPECT_FALSE(enabled(row.target));
    EXPECT_EQ(0, unit3.m_enabled);
    // After a disable the kind alone does not tell whether texturing is on; m_enabled has to be
    // read with it. The full reset, by contrast, puts the kind back to none.
    EXPECT_EQ(row.kind, unit3.m_targetKind);
    EXPECT_EQ(QN_TRUE, r->getRenderingState(row.state));
  }
  EXPECT_EQ(0, cache().m_textureUnits[0].m_enabled) << "other units are untouched";
}

TEST_F(StateOnMesa, StatesWithoutASwitchAreIgnoredWithoutTouchingTheCache) {
  // A mix of values outside the enum and values within it that have no switch of their own. Both
  // enable and disable must fall through without effect.
  const int ignored[] = {-1, 0, 8, 14, 15, 26, 27, 28, 29, 43, 1000};
  std::vector<unsigned char> before(sizeof(qnRendererCtx));
  // The whole cache is copied byte for byte, so a write to any field is caught, not just one to
  // the state flags.
  std::memcpy(before.data(), &cache(), before.size());
  GLCallLog log;
  for (int value : ignored) {
    const QN_RENDERER_STATE state = static_cast<QN_RENDERER_STATE>(value);
    r->enableRenderingState(state);
    r->disableRenderingState(state);
  }
  EXPECT_TRUE(log.calls().empty()) << listing(log.calls());
  EXPECT_EQ(0, std::memcmp(before.data(), &cache(), before.size()));
  // Reading a state outside the range gives false instead of failing.
  EXPECT_EQ(QN_FALSE, r->getRenderingState(static_cast<QN_RENDERER_STATE>(43)));
  EXPECT_EQ(QN_FALSE, r->getRenderingState(static_cast<QN_RENDERER_STATE>(-1)));
  // This state has a stored flag although no switch changes it; the reset writes it, and the
  // texture group of applyRendererCtx reads it.
  EXPECT_EQ(QN_TRUE, r->getRenderingState(QN_RENDERER_STATE_ENGINE_14)) << "as the reset left it";
}

// --- reset -------------------------------------------------------------------------

TEST_F(StateOnMesa, ResetMakesExactlyTheDefaultCallsInOrder) {
  caps->setGPUCap(QN_GPU_CAP_MULTISAMPLE, QN_TRUE);  // GL has the switch whatever the window's format
  // Puts the recorder in place of the driver's function, so the swap interval is expected in the
  // sequence whether or not the driver offers it.
  m_renderer->m_gl.wglSwapIntervalEXT = &_recordSwapInterval;
  // The counts set how often the light and texture unit loops of the expected list run. Asserting
  // them keeps the sequence at a known length, since the list itself is derived from the same
  // capabilities.
  ASSERT_EQ(8, caps->getMaxLights());
  ASSERT_EQ(8, caps->getNumTextureUnits());

  GLCallLog log;
  // SetUp has already reset once, so GL and the cache hold the defaults at this point. The full
  // sequence is still expected: the reset does not skip calls that the guarded switches would find
  // redundant.
  r->resetRenderingStates();
  const std::vector<GLCall> expected = expectedResetCalls(*caps, true);
  EXPECT_EQ(expected, log.calls()) << "expected:\n" << listing(expected) << "made:\n" << listing(log.calls());
}

// Without a capability only its GL call goes; the flag is still written,
// except multisampling's, which exists only where the capability does.
TEST_F(StateOnMesa, ResetWithoutOptionalCapabilitiesSkipsOnlyTheirCalls) {
  for (QN_GPU_CAP cap : {QN_GPU_CAP_DEPTH_CLAMP, QN_GPU_CAP_STENCIL_TWO_SIDE, QN_GPU_CAP_POINT_SPRITE,
                         QN_GPU_CAP_MULTISAMPLE, QN_GPU_CAP_TEXTURE_RECTANGLE})
    caps->setGPUCap(cap, QN_FALSE);
  m_renderer->m_gl.wglSwapIntervalEXT = nullptr;
  // The opposite of what the reset stores, so that a written flag can be told from an untouched
  // one. Three of them must turn false, while the multisample flag must keep its true.
  for (QN_RENDERER_STATE state : {QN_RENDERER_STATE_DEPTH_CLAMP, QN_RENDERER_STATE_TWO_SIDED_STENCIL,
                                  QN_RENDERER_STATE_POINT_SPRITE, QN_RENDERER_STATE_MULTISAMPLE})
    cache().setRenderingState(state, QN_TRUE);
  cache().setRenderingState(QN_RENDERER_STATE_VSYNC, QN_FALSE);

  GLCallLog log;
  r->resetRenderingStates();
  // Without the entry point the swap interval call is missing from the list, yet the vsync flag
  // below turns true all the same. That differs from enableRenderingState, which leaves the flag
  // alone in that case.
  const std::vector<GLCall> expected = expectedResetCalls(*caps, false);
  EXPECT_EQ(expected, log.calls()) << "expected:\n" << listing(expected) << "made:\n" << listing(log.calls());
  EXPECT_EQ(QN_FALSE, r->getRenderingState(QN_RENDERER_STATE_DEPTH_CLAMP));
  EXPECT_EQ(QN_FALSE, r->getRenderingState(QN_RENDERER_STATE_TWO_SIDED_STENCIL));
  EXPECT_EQ(QN_FALSE, r->getRenderingState(QN_RENDERER_STATE_POINT_SPRITE));
  EXPECT_EQ(QN_TRUE, r->getRenderingState(QN_RENDERER_STATE_MULTISAMPLE));
  EXPECT_EQ(QN_TRUE, r->getRenderingState(QN_RENDERER_STATE_VSYNC));
}

TEST_F(StateOnMesa, ResetLeavesGLAndTheCacheAtTheDefaults) {
  // Put GL and the cache somewhere else first, and mark what the reset must not touch.
  r->enableRenderingState(QN_RENDERER_STATE_BLENDING);
  r->enableRenderingState(QN_RENDERER_STATE_LIGHTING);
  r->setBlendingFactors(QN_BLENDING_FACTOR_SRC_ALPHA, QN_BLENDING_FACTOR_ZERO);
  r->setCullFace(QN_FACE_TYPE_FRONT);
  r->disableRenderingState(QN_RENDERER_STATE_COLOR_WRITE);
  r->setActiveTextureUnit(2);
  // Leaves texturing on and unit 2 active, so the reset has to visit each unit and then return to
  // unit 0 to pass the checks below.
  r->enableRenderingState(QN_RENDERER_STATE_TEXTURE_2D);
  cache().m_stencilFace = QN_FACE_TYPE_BACK;
  // The reset covers only the lights the driver reports, 0 to 7 here. The cache has room for more,
  // and index 8 is the first that must keep its values.
  cache().m_lights[8].m_params[QN_LIGHT_PARAM_DIFFUSE].set(9, 9, 9, 9);
  // Unlike the marks around it, this value is one the reset has to clear; it is expected to be 0
  // afterwards.
  cache().m_stencilEngineValues[5] = 7;
  const float view[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1};
  std::memcpy(cache().m_viewMatrix, view, sizeof(view));

  r->resetRenderingStates();
  // Read before the many queries below, so an error found here belongs to the calls made up to the
  // end of the reset.
  EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());

  // GL.
  EXPECT_TRUE(enabled(GL_CULL_FACE));
  EXPECT_TRUE(enabled(GL_DEPTH_TEST));
  for (GLenum off : {GL_BLEND, GL_LIGHTING, GL_SCISSOR_TEST, GL_FOG, GL_ALPHA_TEST, GL_LINE_STIPPLE, GL_STENCIL_TEST,
                     GL_LIGHT0, GL_LIGHT7, GL_NORMALIZE, GL_DITHER, GL_COLOR_MATERIAL, GL_CLIP_PLANE5})
    EXPECT_FALSE(enabled(off)) << std::hex << off;
  EXPECT_EQ(GL_BACK, integer(GL_CULL_FACE_MODE));
  EXPECT_EQ(GL_ONE, integer(GL_BLEND_SRC));
  EXPECT_EQ(GL_ONE, integer(GL_BLEND_DST));
  EXPECT_EQ(GL_GREATER, integer(GL_ALPHA_TEST_FUNC));
  EXPECT_FLOAT_EQ(0.5f, floatState(GL_ALPHA_TEST_REF));
  GLboolean mask[4] = {GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE};
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  EXPECT_TRUE(mask[0] && mask[1] && mask[2] && mask[3]);
  EXPECT_EQ(GL_LESS, integer(GL_DEPTH_FUNC));
  EXPECT_EQ(0xAAAA, integer(GL_LINE_STIPPLE_PATTERN));
  EXPECT_EQ(4, integer(GL_PACK_ALIGNMENT));
  EXPECT_EQ(GL_MODELVIEW, integer(GL_MATRIX_MODE));
  EXPECT_EQ(GL_TEXTURE0, integer(GL_ACTIVE_TEXTURE));
  // The enable of a texture target belongs to the active unit, so unit 2 must be selected for the
  // query. Unit 0 is selected again right after, because this goes past the cache, which still
  // says 0.
  glActiveTexture(GL_TEXTURE2);
  EXPECT_FALSE(enabled(GL_TEXTURE_2D));
  glActiveTexture(GL_TEXTURE0);
  GLfloat v[4] = {};
  glGetLightfv(GL_LIGHT7, GL_SPECULAR, v);
  EXPECT_FLOAT_EQ(0.6f, v[0]);
  glGetLightfv(GL_LIGHT7, GL_POSITION, v);  // the modelview is the identity here
  EXPECT_FLOAT_EQ(100.0f, v[2]);
  // A w of 0 confirms that the light is directional; GL returns the position as it was transformed
  // when set.
  EXPECT_FLOAT_EQ(0.0f, v[3]);
  glGetMaterialfv(GL_BACK, GL_AMBIENT, v);
  EXPECT_FLOAT_EQ(0.6f, v[0]);
  glGetMaterialfv(GL_FRONT, GL_SHININESS, v);
  EXPECT_FLOAT_EQ(24.0f, v[0]);
  glGetFloatv(GL_LIGHT_MODEL_AMBIENT, v);
  EXPECT_FLOAT_EQ(0.2f, v[0]);
  EXPECT_EQ(GL_SEPARATE_SPECULAR_COLOR, integer(GL_LIGHT_MODEL_COLOR_CONTROL));
  EXPECT_EQ(GL_TRUE, integer(GL_LIGHT_MODEL_LOCAL_VIEWER));

  // The cache.
  const qnRendererCtx& c = cache();
  struct Flag {
    QN_RENDERER_STATE state;
    QN_BOOLEAN value;
  };
  // Includes flags that no GL call of the reset corresponds to, the two engine states and the
  // separate alpha write flag, which therefore can be checked only in the cache.
  const Flag flags[] = {
      {QN_RENDERER_STATE_CULL_FACE, QN_TRUE},         {QN_RENDERER_STATE_SCISSOR_TEST, QN_FALSE},
      {QN_RENDERER_STATE_DEPTH_TEST, QN_TRUE},        {QN_RENDERER_STATE_DEPTH_WRITE, QN_TRUE},
      {QN_RENDERER_STATE_STENCIL_WRITE, QN_TRUE},     {QN_RENDERER_STATE_BLENDING, QN_FALSE},
      {QN_RENDERER_STATE_LIGHTING, QN_FALSE},         {QN_RENDERER_STATE_LOCAL_VIEWER, QN_TRUE},
      {QN_RENDERER_STATE_SEPARATE_SPECULAR, QN_TRUE}, {QN_RENDERER_STATE_ENGINE_14, QN_TRUE},
      {QN_RENDERER_STATE_ENGINE_15, QN_FALSE},        {QN_RENDERER_STATE_COLOR_WRITE, QN_TRUE},
      {QN_RENDERER_STATE_COLOR_WRITE_ALPHA, QN_TRUE}, {QN_RENDERER_STATE_CLIP_PLANE3, QN_FALSE},
      {QN_RENDERER_STATE_ALPHA_TEST, QN_FALSE},       {QN_RENDERER_STATE_VSYNC, QN_TRUE},
  };
  for (const Flag& f : flags) EXPECT_EQ(f.value, c.getRenderingState(f.state)) << "state " << f.state;
  EXPECT_EQ(QN_FACE_TYPE_BACK, c.m_cullFace);
  EXPECT_EQ(QN_BLENDING_FACTOR_ONE, c.m_srcBlendingFactor);
  EXPECT_EQ(QN_BLENDING_FACTOR_ONE, c.m_dstBlendingFactor);
  EXPECT_EQ(QN_COMPARE_FUNC_GREATER, c.m_alphaFunc);
  EXPECT_EQ(0.5f, c.m_alphaRef);
  EXPECT_EQ(QN_COMPARE_FUNC_LESS, c.m_depthFunc);
  EXPECT_EQ(0xFFFFFFFFu, c.m_stencilMask);
  EXPECT_EQ(0xAAAA, c.m_lineStipplePattern);
  EXPECT_EQ(1.0f, c.m_polygonOffset[0]);
  // glPolygonOffset takes two values, both 1 after the reset. The cache keeps a third element,
  // which the reset sets to 0.
  EXPECT_EQ(0.0f, c.m_polygonOffset[2]);
  EXPECT_EQ(0, c.m_stencilEngineValues[5]);
  EXPECT_EQ(0.8f, c.m_lights[7].m_params[QN_LIGHT_PARAM_DIFFUSE].m_x);
  EXPECT_EQ(100.0f, c.m_lights[0].m_params[QN_LIGHT_PARAM_POSITION].m_z);
  // Parameters with a single value, such as the cutoff here and the shininess below, are stored in
  // the x component of the same kind of vector the colours use.
  EXPECT_EQ(180.0f, c.m_lights[3].m_params[QN_LIGHT_PARAM_SPOT_CUTOFF].m_x);
  EXPECT_EQ(24.0f, c.m_materialParams[QN_MATERIAL_PARAM_SHININESS].m_back.m_x);
  EXPECT_EQ(0.4f, c.m_materialParams[QN_MATERIAL_PARAM_SPECULAR].m_front.m_y);
  EXPECT_EQ(0, c.m_activeTextureUnit);
  EXPECT_EQ(0, c.m_textureUnits[2].m_enabled);
  // Disabling a target keeps its kind, so this shows that the reset clears the unit's record
  // itself and does more than switch the target off.
  EXPECT_EQ(QN_TEXTURE_TYPE_NONE, c.m_textureUnits[2].m_targetKind);
  // Left alone: the stencil face, lights the driver does not have, the matrices.
  EXPECT_EQ(QN_FACE_TYPE_BACK, c.m_stencilFace);
  EXPECT_EQ(9.0f, c.m_lights[8].m_params[QN_LIGHT_PARAM_DIFFUSE].m_x);
  EXPECT_EQ(0, std::memcmp(view, c.m_viewMatrix, sizeof(view)));
}

TEST_F(StateOnMesa, WithoutACurrentWindowTheCacheOperationsDoNothing) {
  // The cache belongs to the current render window. With none current there is nothing to read or
  // update, so each operation has to return before it reaches GL.
  withoutCurrentWindow([this] {
    qnRendererCtx material;
    material.setRenderingState(QN_RENDERER_STATE_LIGHTING, QN_TRUE);
    const float model[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    qnViewport viewport;
    // Six distinct values, so that the width of 3 checked below shows the caller's viewport was
    // left as it was.
    viewport.set(1, 2, 3, 4, 5, 6);
    GLCallLog log;
    r->resetRenderingStates();
    r->enableRenderingState(QN_RENDERER_STATE_LIGHTING);
    r->disableRenderingState(QN_RENDERER_STATE_DEPTH_TEST);
    // Every bit except bit 0, which on its own would make the call do nothing. That way the
    // missing window is the only reason for the empty log.
    r->applyRendererCtx(&material, qnBitset32(0xFFFFFFFEu));
    r->loadViewMatrix();
    r->loadModelMatrix(model);
    r->setPixelProjection();
    r->getViewport(&viewport);
    EXPECT_TRUE(log.calls().empty()) << listing(log.calls());
    // The reset in SetUp left culling on, but without a window there is no cache to ask and the
    // answer is false.
    EXPECT_EQ(QN_FALSE, r->getRenderingState(QN_RENDERER_STATE_CULL_FACE));
    EXPECT_EQ(3, viewport.m_width);
  });
  EXPECT_EQ(QN_TRUE, r->getRenderingState(QN_RENDERER_STATE_CULL_FACE)) << "the window's cache is back";
}

// --- applying a material's groups ----------------------------------------------------

namespace {

qnBitset32 bits(std::initializer_list<int> list) {
  qnBitset32 mask;
  // Each number is the index of a group's bit, so bits({0, 4}) gives 0x11 and bits({12}) gives
  // 0x1000.
  for (int bit : list) mask.set(bit);
  return mask;
}

}  // namespace

TEST_F(StateOnMesa, ApplyingAContextSwitchesOnlyWhatDiffersThenCallsTheGroupSetters) {
  qnRendererCtx material;  // GL's initial state, the defaults of a fresh material
  material.setRenderingState(QN_RENDERER_STATE_LIGHTING, QN_TRUE);
  material.setRenderingState(QN_RENDERER_STATE_TWO_SIDED_LIGHTING, QN_TRUE);
  material.setRenderingState(QN_RENDERER_STATE_LOCAL_VIEWER, QN_TRUE);  // as after the reset
  // Culling is switched off, yet the face to cull is still sent to GL: the setters of a group run
  // whether or not its switch is on.
  material.setRenderingState(QN_RENDERER_STATE_CULL_FACE, QN_FALSE);
  material.setRenderingState(QN_RENDERER_STATE_BLENDING, QN_TRUE);
  material.setRenderingState(QN_RENDERER_STATE_ALPHA_TEST, QN_TRUE);
  material.m_frontPolygonMode = QN_POLYGON_MODE_LINE;
  material.m_backPolygonMode = QN_POLYGON_MODE_POINT;
  material.m_shadeModel = 0;
  material.m_cullFace = QN_FACE_TYPE_FRONT;
  material.m_pointSize = 4.0f;
  material.m_lineWidth = 2.0f;
  material.m_srcBlendingFactor = QN_BLENDING_FACTOR_SRC_ALPHA;
  material.m_dstBlendingFactor = QN_BLENDING_FACTOR_ONE_MINUS_SRC_ALPHA;
  material.m_alphaFunc = QN_COMPARE_FUNC_GEQUAL;
  material.m_alphaRef = 0.25f;
  // Group 12 is in the mask but contributes no call, because the context does not have
  // QN_RENDERER_STATE_ENGINE_14 set. The order of the numbers has no meaning; the mask is a set of
  // bits, and the sequence below is fixed by applyRendererCtx.
  const qnBitset32 everyGroup = bits({1, 3, 4, 6, 7, 10, 11, 12});

  GLCallLog log;
  r->applyRendererCtx(&material, everyGroup);
  EXPECT_EQ(std::vector<GLCall>({
                call("glEnable", {GL_LIGHTING}),
                call("glLightModeli", {GL_LIGHT_MODEL_TWO_SIDE, 1}),
                call("glPolygonMode", {GL_FRONT, GL_LINE}),
                call("glPolygonMode", {GL_BACK, GL_POINT}),
                call("glShadeModel", {GL_FLAT}),
                call("glDisable", {GL_CULL_FACE}),
                call("glCullFace", {GL_FRONT}),
                call("glPointSize", {4}),
                call("glLineWidth", {2}),
                call("glEnable", {GL_BLEND}),
                call("glBlendFunc", {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}),
                call("glEnable", {GL_ALPHA_TEST}),
                call("glAlphaFunc", {GL_GEQUAL, 0.25f}),
            }),
            log.calls())
      << listing(log.calls());
  const qnRendererCtx& c = cache();
  // The switches go through the cache, so the flags now match the material. That agreement is what
  // makes the second application shorter.
  for (QN_RENDERER_STATE s : {QN_RENDERER_STATE_LIGHTING, QN_RENDERER_STATE_TWO_SIDED_LIGHTING,
                              QN_RENDERER_STATE_CULL_FACE, QN_RENDERER_STATE_BLENDING, QN_RENDERER_STATE_ALPHA_TEST})
    EXPECT_EQ(material.getRenderingState(s), c.getRenderingState(s)) << "state " << s;
  EXPECT_EQ(QN_POLYGON_MODE_LINE, c.m_frontPolygonMode);
  EXPECT_EQ(QN_POLYGON_MODE_POINT, c.m_backPolygonMode);
  EXPECT_EQ(QN_FACE_TYPE_FRONT, c.m_cullFace);
  EXPECT_EQ(4.0f, c.m_pointSize);

  // The same material again: every switch already agrees, only the
  // unconditional setters reach GL (and the point size is cached).
  log.clear();
  r->applyRendererCtx(&material, everyGroup);
  // Seven of the thirteen calls remain. The five switches are skipped since their flags agree, and
  // glPointSize is skipped since 4 is already the cached size; line width, shade model and the
  // rest are sent each time.
  EXPECT_EQ(std::vector<GLCall>({
                call("glPolygonMode", {GL_FRONT, GL_LINE}),
                call("glPolygonMode", {GL_BACK, GL_POINT}),
                call("glShadeModel", {GL_FLAT}),
                call("glCullFace", {GL_FRONT}),
                call("glLineWidth", {2}),
                call("glBlendFunc", {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}),
                call("glAlphaFunc", {GL_GEQUAL, 0.25f}),
            }),
            log.calls())
      << listing(log.calls());
}

TEST_F(StateOnMesa, ApplyingAContextUnderBitZeroOrWithoutGroupsDoesNothing) {
  qnRendererCtx material;
  // Both flags are set so that the lighting and texture groups would have something to do if
  // either were reached.
  material.setRenderingState(QN_RENDERER_STATE_LIGHTING, QN_TRUE);
  material.setRenderingState(QN_RENDERER_STATE_ENGINE_14, QN_TRUE);
  GLCallLog log;
  // Bit 0 overrides the other bits: group 4 is requested as well, yet lighting is not touched. The
  // mask with all bits set contains bit 0 and is dropped for the same reason.
  r->applyRendererCtx(&material, bits({0, 4}));
  r->applyRendererCtx(&material, qnBitset32(0xFFFFFFFFu));
  r->applyRendererCtx(&material, bits({2, 5, 8, 9, 13, 31}));  // bits without a group
  r->applyRendererCtx(nullptr, bits({4}));
  EXPECT_TRUE(log.calls().empty()) << listing(log.calls());
  EXPECT_EQ(QN_FALSE, r->getRenderingState(QN_RENDERER_STATE_LIGHTING));
}

TEST_F(StateOnMesa, AnUnlitContextSwitchesLightingOffAndLeavesTheLightModelAlone) {
  r->enableRenderingState(QN_RENDERER_STATE_LIGHTING);
  qnRendererCtx unlit;
  unlit.setRenderingState(QN_RENDERER_STATE_LIGHTING, QN_FALSE);
  // All three differ from what the reset left in the cache, so any of them applied to an unlit
  // context would show as an extra call.
  unlit.setRenderingState(QN_RENDERER_STATE_TWO_SIDED_LIGHTING, QN_TRUE);
  unlit.setRenderingState(QN_RENDERER_STATE_LOCAL_VIEWER, QN_FALSE);
  unlit.setRenderingState(QN_RENDERER_STATE_NORMALIZE, QN_TRUE);
  GLCallLog log;
  r->applyRendererCtx(&unlit, bits({4}));
  EXPECT_EQ(std::vector<GLCall>({call("glDisable", {GL_LIGHTING})}), log.calls()) << listing(log.calls());
  EXPECT_EQ(QN_FALSE, r->getRenderingState(QN_RENDERER_STATE_TWO_SIDED_LIGHTING));
  EXPECT_EQ(QN_TRUE, r->getRenderingState(QN_RENDERER_STATE_LOCAL_VIEWER));

  // Lit, the three light-model switches follow the material where they differ.
  unlit.setRenderingState(QN_RENDERER_STATE_LIGHTING, QN_TRUE);
  log.clear();
  // The same context with only lighting changed. The three settings held back before are now
  // applied, after lighting itself has been enabled.
  r->applyRendererCtx(&unlit, bits({4}));
  EXPECT_EQ(
      std::vector<GLCall>({call("glEnable", {GL_LIGHTING}), call("glLightModeli", {GL_LIGHT_MODEL_TWO_SIDE, 1}),
                           call("glLightModeli", {GL_LIGHT_MODEL_LOCAL_VIEWER, 0}), call("glEnable", {GL_NORMALIZE})}),
      log.calls())
      << listing(log.calls());
}

TEST_F(StateOnMesa, TheTextureGroupResetsEveryUnitOnlyWhenTheContextAsksForIt) {
  qnRendererCtx material;
  material.setRenderingState(QN_RENDERER_STATE_ENGINE_14, QN_FALSE);
  GLCallLog log;
  // The bit in the mask is not enough: with the context's flag false the group makes no call at
  // all.
  r->applyRendererCtx(&material, bits({12}));
  EXPECT_TRUE(log.calls().empty()) << listing(log.calls());

  r->setActiveTextureUnit(1);
  // Gives the group something to clear on a unit other than 0.
  r->enableRenderingState(QN_RENDERER_STATE_TEXTURE_2D);
  material.setRenderingState(QN_RENDERER_STATE_ENGINE_14, QN_TRUE);
  log.clear();
  r->applyRendererCtx(&material, bits({12}));
  // Exactly one selection for each unit. The full reset makes one more to return to unit 0; this
  // group does not, so the test selects unit 1 itself before it asks GL.
  EXPECT_EQ(size_t(caps->getNumTextureUnits()), log.named("glActiveTexture").size());
  EXPECT_EQ(0, cache().m_textureUnits[1].m_enabled);
  glActiveTexture(GL_TEXTURE1);
  EXPECT_FALSE(enabled(GL_TEXTURE_2D));
}
