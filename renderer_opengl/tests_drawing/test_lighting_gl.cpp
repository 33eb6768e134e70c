// Lights and materials on Mesa: what reaches GL (recorded, and read back
// with glGetLight / glGetMaterial and through GLSL's built-in state), what
// the render-state cache keeps, and what the cache comparison skips.
#include <cstring>

#include "drawing_fixture.h"

namespace {

// A light whose every parameter is distinct, on GL light 2.
qnLightData _light(int type) {
  // Callers vary only the type here and change the index or single parameters afterwards. The
  // scalar parameters carry their value in x and zeros elsewhere, so a copy of the whole vector
  // can be told from a write of x alone.
  qnLightData light;
  // The helpers below name GL_LIGHT2, and the tests read back light 2 and gl_LightSource[2], so
  // this index has to change together with them.
  light.m_lightIndex = 2;
  light.m_lightType = type;
  light.m_params[QN_LIGHT_PARAM_AMBIENT].set(0.1f, 0.2f, 0.3f, 1.0f);
  light.m_params[QN_LIGHT_PARAM_DIFFUSE].set(0.4f, 0.5f, 0.6f, 1.0f);
  light.m_params[QN_LIGHT_PARAM_SPECULAR].set(0.7f, 0.8f, 0.9f, 1.0f);
  light.m_params[QN_LIGHT_PARAM_POSITION].set(4.0f, 5.0f, 6.0f, 1.0f);
  // A w of 0 marks a direction in GL's terms. A directional light sends this vector as
  // GL_POSITION, while a spot light sends only its first three components as GL_SPOT_DIRECTION.
  light.m_params[QN_LIGHT_PARAM_DIRECTION].set(0.0f, 1.0f, 0.0f, 0.0f);
  light.m_params[QN_LIGHT_PARAM_CONSTANT_ATTENUATION].set(0.5f, 0, 0, 0);
  light.m_params[QN_LIGHT_PARAM_LINEAR_ATTENUATION].set(0.25f, 0, 0, 0);
  light.m_params[QN_LIGHT_PARAM_QUADRATIC_ATTENUATION].set(0.125f, 0, 0, 0);
  light.m_params[QN_LIGHT_PARAM_SPOT_CUTOFF].set(45.0f, 0, 0, 0);
  light.m_params[QN_LIGHT_PARAM_SPOT_EXPONENT].set(8.0f, 0, 0, 0);
  return light;
}

// The recorded argument list is flat: light, parameter name, then the values. The length of v
// therefore matters: GL_SPOT_DIRECTION is expected with three values, the colours and GL_POSITION
// with four.
GLCall _lightfv(GLenum pname, std::initializer_list<double> v) {
  GLCall call("glLightfv", {GL_LIGHT2, double(pname)});
  call.args.insert(call.args.end(), v);
  return call;
}

// Scalars go through glLightf with a single value, so a renderer that sent them through glLightfv
// would not match, even though GL would end up in the same state.
GLCall _lightf(GLenum pname, float x) { return GLCall("glLightf", {GL_LIGHT2, double(pname), x}); }

GLCall _materialfv(GLenum face, GLenum pname, const float v[4]) {
  return GLCall("glMaterialfv", {double(face), double(pname), v[0], v[1], v[2], v[3]});
}

// Unmistakable values for the cache, so a test sees which entries were written.
void _fillLightCache(qnRendererCtx& ctx, float value) {
  // All four components of every parameter of every light are overwritten, including those that a
  // given light type never sends, so an untouched entry still reads as the fill value.
  for (qnLightState& light : ctx.m_lights)
    for (qnVector4& p : light.m_params) p.set(value, value, value, value);
}

}  // namespace

TEST_F(DrawingOnMesa, ApplyLightSendsWhatEachKindOfLightUses) {
  // The type passed here has no effect on the test: only the parameter values are read from this
  // sample, and _light gives them alike to every type.
  const qnLightData sample = _light(0);
  const GLCall ambient = _lightfv(GL_AMBIENT, {0.1f, 0.2f, 0.3f, 1.0f});
  const GLCall diffuse = _lightfv(GL_DIFFUSE, {0.4f, 0.5f, 0.6f, 1.0f});
  const GLCall specular = _lightfv(GL_SPECULAR, {0.7f, 0.8f, 0.9f, 1.0f});
  const GLCall constant = _lightf(GL_CONSTANT_ATTENUATION, 0.5f);
  const GLCall linear = _lightf(GL_LINEAR_ATTENUATION, 0.25f);
  const GLCall quadratic = _lightf(GL_QUADRATIC_ATTENUATION, 0.125f);
  const GLCall spotDirection = _lightfv(GL_SPOT_DIRECTION, {0.0f, 1.0f, 0.0f});
  const GLCall spotExponent = _lightf(GL_SPOT_EXPONENT, 8.0f);
  const GLCall position = _lightfv(GL_POSITION, {4.0f, 5.0f, 6.0f, 1.0f});
  const GLCall cutoff = _lightf(GL_SPOT_CUTOFF, 45.0f);

  // The expected calls are compared as a whole vector, so their order counts as well as their
  // arguments. The position is kept separately because it is also checked in GL and in the cache.
  struct Case {
    const char* name;
    int type;
    std::vector<GLCall> expected;
    Vec4 position;
  };
  // The first three calls and the final cutoff are common to all rows. What varies is the middle:
  // attenuation for everything but type 1, spot direction and exponent for type 2 alone, and which
  // vector serves as position.
  const Case cases[] = {
      {"directional: direction as position with w 0, no attenuation or spot direction, still the cutoff",
       1,
       {ambient, diffuse, specular, _lightfv(GL_POSITION, {0.0f, 1.0f, 0.0f, 0.0f}), cutoff},
       {0, 1, 0, 0}},
      {"point: attenuations and its own position, no spot direction or exponent",
       0,
       {ambient, diffuse, specular, constant, linear, quadratic, position, cutoff},
       {4, 5, 6, 1}},
      {"any other type is a point light",
       7,
       {ambient, diffuse, specular, constant, linear, quadratic, position, cutoff},
       {4, 5, 6, 1}},
      {"spot",
       2,
       {ambient, diffuse, specular, constant, linear, quadratic, spotDirection, spotExponent, position, cutoff},
       {4, 5, 6, 1}},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Refilled for every case, because otherwise an entry written by the previous light type could
    // pass for one written by this type. No parameter in _light has the value -5.
    _fillLightCache(cache(), -5.0f);
    qnLightData light = _light(c.type);
    {
      GLCallLog log;
      r->applyLight(&light);
      // Comparing the complete log also proves what is absent, such as a glEnable or a spot
      // exponent for a point light.
      EXPECT_EQ(c.expected, log.calls());
    }
    // GL holds it (modelview is the identity, so the position comes back as sent) ...
    EXPECT_EQ(c.position, lightParam(2, GL_POSITION));
    // Reading back from GL shows that the driver accepted the values, which the recorded call
    // alone does not prove.
    EXPECT_EQ(vec(sample.m_params[QN_LIGHT_PARAM_DIFFUSE]), lightParam(2, GL_DIFFUSE));
    EXPECT_EQ(45.0f, lightParam(2, GL_SPOT_CUTOFF)[0]);
    EXPECT_FALSE(glIsEnabled(GL_LIGHT2)) << "applying does not enable";
    // ... and so does light 2's cache record, for what was sent only.
    const qnLightState& cached = cache().m_lights[2];
    // For a directional light this is the direction vector (0, 1, 0, 0): the cache keeps what was
    // sent as GL_POSITION, not the light's own position (4, 5, 6, 1).
    EXPECT_EQ(c.position, vec(cached.m_params[QN_LIGHT_PARAM_POSITION]));
    EXPECT_EQ(vec(sample.m_params[QN_LIGHT_PARAM_SPECULAR]), vec(cached.m_params[QN_LIGHT_PARAM_SPECULAR]));
    EXPECT_EQ(45.0f, cached.m_params[QN_LIGHT_PARAM_SPOT_CUTOFF].m_x);
    EXPECT_EQ(-5.0f, cached.m_params[QN_LIGHT_PARAM_SPOT_CUTOFF].m_y) << "scalars fill x only";
    const bool attenuated = c.type != 1;
    // Type 1 sends no attenuation, so its entry keeps the fill value. Type 7 counts as attenuated
    // because it is handled as a point light.
    EXPECT_EQ(attenuated ? 0.25f : -5.0f, cached.m_params[QN_LIGHT_PARAM_LINEAR_ATTENUATION].m_x);
    // Only a spot light writes the direction entry. A directional light's direction goes into the
    // position entry instead, and its direction entry stays at -5 in all four components.
    const Vec4 direction = c.type == 2 ? Vec4{0, 1, 0, 0} : Vec4{-5, -5, -5, -5};
    EXPECT_EQ(direction, vec(cached.m_params[QN_LIGHT_PARAM_DIRECTION]));
    EXPECT_EQ(-5.0f, cache().m_lights[1].m_params[QN_LIGHT_PARAM_DIFFUSE].m_x) << "other lights untouched";
  }
}

TEST_F(DrawingOnMesa, LightsOutsideTheDriversRangeAreLeftAlone) {
  const int count = caps->getMaxLights();
  // GL guarantees at least eight lights. A smaller number would mean that the limit was not read
  // properly, and the index equal to count below would no longer test the upper edge.
  ASSERT_GE(count, 8);
  _fillLightCache(cache(), -5.0f);
  // A full copy taken before any call, so that one comparison at the end covers all the rejected
  // indices and the null calls together.
  const qnRendererCtx before = cache();
  // Valid indices run from 0 to count - 1, so -1 and count are the nearest invalid values on
  // either side.
  for (int index : {-1, count, 1000}) {
    SCOPED_TRACE(index);
    qnLightData light = _light(0);
    light.m_lightIndex = index;
    // Enabling writes 1 and disabling writes 0, so 7 survives only if neither touches the record.
    light.m_enabled = 7;
    GLCallLog log;
    r->applyLight(&light);
    r->enableLight(&light);
    r->disableLight(&light);
    EXPECT_TRUE(log.calls().empty());
    // A successful disable would set the index to -1. For a rejected light the caller's index has
    // to stay as it was.
    EXPECT_EQ(index, light.m_lightIndex);
    EXPECT_EQ(7, light.m_enabled);
  }
  GLCallLog log;
  r->applyLight(nullptr);
  r->enableLight(nullptr);
  r->disableLight(nullptr);
  EXPECT_TRUE(log.calls().empty());
  // Compares every light's cached state byte for byte with the copy, so a write to any light's
  // entry shows, not just one to the index under test.
  EXPECT_EQ(0, std::memcmp(&before.m_lights, &cache().m_lights, sizeof(before.m_lights)));
}

TEST_F(DrawingOnMesa, DisablingALightGivesItsIndexBack) {
  qnLightData light = _light(0);
  light.m_lightIndex = 3;
  {
    GLCallLog log;
    r->enableLight(&light);
    // Enabling sends the one glEnable and none of the parameters. They need an applyLight call of
    // their own, just as applying does not enable.
    EXPECT_EQ(std::vector<GLCall>({{"glEnable", {GL_LIGHT3}}}), log.calls());
  }
  EXPECT_TRUE(glIsEnabled(GL_LIGHT3));
  EXPECT_EQ(1, light.m_enabled);
  // The renderer's own mark for light 3. disableAllLights works from this table rather than from
  // the light records, so enabling and disabling must keep it in step with GL.
  EXPECT_EQ(1, m_renderer->m_pLightTable[3]);

  {
    GLCallLog log;
    r->disableLight(&light);
    EXPECT_EQ(std::vector<GLCall>({{"glDisable", {GL_LIGHT3}}}), log.calls());
  }
  EXPECT_FALSE(glIsEnabled(GL_LIGHT3));
  // The record loses its index, so it must be given a new one before it can be enabled again. The
  // enable further down meets -1 and is turned away like any other index out of range.
  EXPECT_EQ(-1, light.m_lightIndex);
  EXPECT_EQ(0, light.m_enabled);
  EXPECT_EQ(0, m_renderer->m_pLightTable[3]);

  GLCallLog log;
  r->enableLight(&light);
  EXPECT_TRUE(log.calls().empty()) << "the record no longer names a GL light";
  EXPECT_FALSE(glIsEnabled(GL_LIGHT3));
}

TEST_F(DrawingOnMesa, DisableAllLightsTurnsOffOnlyTheLightsTheRendererEnabled) {
  qnLightData one = _light(0), five = _light(0);
  one.m_lightIndex = 1;
  five.m_lightIndex = 5;
  r->enableLight(&one);
  r->enableLight(&five);
  // Enabled directly in GL, past the renderer, so the table has no mark for it. It must survive
  // the call below.
  glEnable(GL_LIGHT4);  // someone else's

  {
    GLCallLog log;
    r->disableAllLights();
    // One glDisable for each marked light, 1 and then 5, and none for the unmarked ones.
    EXPECT_EQ(std::vector<GLCall>({{"glDisable", {GL_LIGHT1}}, {"glDisable", {GL_LIGHT5}}}), log.calls());
  }
  EXPECT_FALSE(glIsEnabled(GL_LIGHT1));
  EXPECT_FALSE(glIsEnabled(GL_LIGHT5));
  EXPECT_TRUE(glIsEnabled(GL_LIGHT4));
  EXPECT_EQ(1, one.m_lightIndex) << "records are not changed";
  // disableLight would have reset the index to -1 and the flag to 0. disableAllLights gets no
  // records, so a caller's record still says enabled while the GL light is off.
  EXPECT_EQ(1, one.m_enabled);

  GLCallLog log;
  r->disableAllLights();
  EXPECT_TRUE(log.calls().empty()) << "the table is clear now";
}

TEST_F(DrawingOnMesa, LightModelAmbientReachesGLWithoutTheCache) {
  // Copied by value before the call, so the check below compares the cache's old contents with its
  // new ones.
  const Vec4 cached = {cache().m_lightModelAmbient[0], cache().m_lightModelAmbient[1], cache().m_lightModelAmbient[2],
                       cache().m_lightModelAmbient[3]};
  {
    GLCallLog log;
    r->setLightModelAmbient(0.3f, 0.4f, 0.5f, 0.6f);
    EXPECT_EQ(std::vector<GLCall>({{"glLightModelfv", {GL_LIGHT_MODEL_AMBIENT, 0.3f, 0.4f, 0.5f, 0.6f}}}), log.calls());
  }
  // GL holds the new colour while the cache, checked next, keeps the old one, so the cached
  // ambient cannot be used to tell what GL currently has.
  EXPECT_EQ((Vec4{0.3f, 0.4f, 0.5f, 0.6f}), floats(GL_LIGHT_MODEL_AMBIENT));
  EXPECT_EQ(cached, (Vec4{cache().m_lightModelAmbient[0], cache().m_lightModelAmbient[1],
                          cache().m_lightModelAmbient[2], cache().m_lightModelAmbient[3]}));
  GLCallLog log;
  r->setLightModelAmbientv(nullptr);
  EXPECT_TRUE(log.calls().empty());
}

TEST_F(DrawingOnMesa, ApplyMaterialSendsBothFacesAndLeavesTheCache) {
  qnMaterialData material;
  material.m_params[QN_MATERIAL_PARAM_AMBIENT].set(0.1f, 0.2f, 0.3f, 0.4f);
  material.m_params[QN_MATERIAL_PARAM_DIFFUSE].set(0.5f, 0.6f, 0.7f, 0.8f);
  material.m_params[QN_MATERIAL_PARAM_SPECULAR].set(0.9f, 0.8f, 0.7f, 0.6f);
  material.m_params[QN_MATERIAL_PARAM_EMISSION].set(0.3f, 0.2f, 0.1f, 1.0f);
  // Only x is the shininess. The 99s would show up in the recorded call if another component were
  // sent.
  material.m_params[QN_MATERIAL_PARAM_SHININESS].set(12.0f, 99.0f, 99.0f, 99.0f);
  const qnRendererCtx before = cache();
  {
    GLCallLog log;
    r->applyMaterial(&material);
    // The order is part of the check: emission goes out before specular, and shininess comes last
    // as a scalar call.
    const std::vector<GLCall> expected = {
        _materialfv(GL_FRONT_AND_BACK, GL_AMBIENT, material.m_params[QN_MATERIAL_PARAM_AMBIENT].ptr()),
        _materialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, material.m_params[QN_MATERIAL_PARAM_DIFFUSE].ptr()),
        _materialfv(GL_FRONT_AND_BACK, GL_EMISSION, material.m_params[QN_MATERIAL_PARAM_EMISSION].ptr()),
        _materialfv(GL_FRONT_AND_BACK, GL_SPECULAR, material.m_params[QN_MATERIAL_PARAM_SPECULAR].ptr()),
        {"glMaterialf", {GL_FRONT_AND_BACK, GL_SHININESS, 12.0f}},
    };
    EXPECT_EQ(expected, log.calls());
  }
  // glGetMaterial answers for one face at a time, so the single GL_FRONT_AND_BACK call has to be
  // confirmed for each.
  for (GLenum face : {GL_FRONT, GL_BACK}) {
    EXPECT_EQ((Vec4{0.5f, 0.6f, 0.7f, 0.8f}), materialParam(face, GL_DIFFUSE));
    EXPECT_EQ(12.0f, materialParam(face, GL_SHININESS)[0]);
  }
  // Since the cache is left as it was, the setters tested below go on comparing with the values
  // from before this call and not with what GL now holds.
  EXPECT_EQ(0, std::memcmp(&before.m_materialParams, &cache().m_materialParams, sizeof(before.m_materialParams)));
  GLCallLog log;
  r->applyMaterial(nullptr);
  EXPECT_TRUE(log.calls().empty());
}

TEST_F(DrawingOnMesa, MaterialColourSettersSendOnlyWhatTheCacheDoesNotHold) {
  struct Setter {
    const char* name;
    // The four colour setters share this signature, so one loop body can test them all. Shininess
    // takes a single float and has its own test.
    void (qnRenderer::*set)(const float*, QN_FACE_TYPE);
    QN_MATERIAL_PARAM param;
    GLenum pname;
  };
  const Setter setters[] = {
      {"ambient", &qnRenderer::setMaterialAmbient, QN_MATERIAL_PARAM_AMBIENT, GL_AMBIENT},
      {"diffuse", &qnRenderer::setMaterialDiffuse, QN_MATERIAL_PARAM_DIFFUSE, GL_DIFFUSE},
      {"specular", &qnRenderer::setMaterialSpecular, QN_MATERIAL_PARAM_SPECULAR, GL_SPECULAR},
      {"emission", &qnRenderer::setMaterialEmission, QN_MATERIAL_PARAM_EMISSION, GL_EMISSION},
  };
  const float v[4] = {0.5f, 0.6f, 0.7f, 0.8f};
  // Differs from v in alpha alone, while other, below, differs in red alone: the first must be
  // skipped and the second sent.
  const float alphaOnly[4] = {0.5f, 0.6f, 0.7f, 0.1f};
  const float other[4] = {0.9f, 0.6f, 0.7f, 0.8f};

  for (const Setter& s : setters) {
    SCOPED_TRACE(s.name);
    // A reference into the live cache, so each check further down sees what the setter has just
    // stored.
    qnMaterialFaceParam& cached = cache().m_materialParams[s.param];
    // Front and back start out different from each other and from v. The first call must then be
    // sent, and a write to the wrong face would show.
    cached.m_back.set(0.1f, 0.1f, 0.1f, 1.0f);
    cached.m_front.set(0.2f, 0.2f, 0.2f, 1.0f);
    // Each call gets a fresh log. The lambda returns its own copy of the recorded calls, so the
    // result outlives the log.
    auto set = [&](const float* colour, QN_FACE_TYPE face) {
      GLCallLog log;
      (r->*s.set)(colour, face);
      return log.calls();
    };

    EXPECT_EQ(std::vector<GLCall>({_materialfv(GL_FRONT, s.pname, v)}), set(v, QN_FACE_TYPE_FRONT));
    EXPECT_EQ((Vec4{0.5f, 0.6f, 0.7f, 0.8f}), materialParam(GL_FRONT, s.pname));
    EXPECT_EQ((Vec4{0.5f, 0.6f, 0.7f, 0.8f}), vec(cached.m_front));
    EXPECT_EQ((Vec4{0.1f, 0.1f, 0.1f, 1.0f}), vec(cached.m_back));

    EXPECT_TRUE(set(v, QN_FACE_TYPE_FRONT).empty()) << "same colour again";
    EXPECT_TRUE(set(alphaOnly, QN_FACE_TYPE_FRONT).empty()) << "alpha is not compared";
    // A skipped call writes nothing: the alpha of 0.8 from the earlier send stays in place and 0.1
    // reaches neither GL nor the cache.
    EXPECT_EQ(0.8f, cached.m_front.m_w) << "and the cached alpha stays";

    // Equal to the front but not the back: one call for both faces.
    EXPECT_EQ(std::vector<GLCall>({_materialfv(GL_FRONT_AND_BACK, s.pname, v)}), set(v, QN_FACE_TYPE_FRONT_AND_BACK));
    EXPECT_EQ((Vec4{0.5f, 0.6f, 0.7f, 0.8f}), vec(cached.m_back));
    EXPECT_EQ((Vec4{0.5f, 0.6f, 0.7f, 0.8f}), materialParam(GL_BACK, s.pname));
    EXPECT_TRUE(set(v, QN_FACE_TYPE_FRONT_AND_BACK).empty());
    // The call for both faces stored the colour in the back entry too, so asking for the back
    // alone finds it already there.
    EXPECT_TRUE(set(v, QN_FACE_TYPE_BACK).empty());

    // A red of 0.9 against the cached 0.5 is enough to send the whole colour, and only the back
    // may change.
    EXPECT_EQ(std::vector<GLCall>({_materialfv(GL_BACK, s.pname, other)}), set(other, QN_FACE_TYPE_BACK));
    EXPECT_EQ((Vec4{0.9f, 0.6f, 0.7f, 0.8f}), vec(cached.m_back));
    EXPECT_EQ((Vec4{0.5f, 0.6f, 0.7f, 0.8f}), vec(cached.m_front));
    EXPECT_EQ((Vec4{0.5f, 0.6f, 0.7f, 0.8f}), materialParam(GL_FRONT, s.pname));

    // At this point the back holds this colour but the front does not (0.9 against 0.5 in red), so
    // a face value of 3 that was treated as the front would send a call.
    EXPECT_TRUE(set(other, static_cast<QN_FACE_TYPE>(3)).empty()) << "unknown face";
    EXPECT_TRUE(set(nullptr, QN_FACE_TYPE_FRONT).empty());
  }
}

TEST_F(DrawingOnMesa, ShininessAfterTheResetComparesWithTheResetValue) {
  // The reset has to come first, because the skipped calls below depend on the cache holding its
  // shininess.
  r->resetRenderingStates();
  const qnMaterialFaceParam& cached = cache().m_materialParams[QN_MATERIAL_PARAM_SHININESS];
  ASSERT_EQ(24.0f, cached.m_front.m_x) << "the reset's shininess";
  auto set = [&](float s, QN_FACE_TYPE face) {
    GLCallLog log;
    r->setMaterialShininess(s, face);
    return log.calls();
  };
  // 24 equals the cached value, so nothing is sent for the front, nor for both faces in the next
  // line.
  EXPECT_TRUE(set(24.0f, QN_FACE_TYPE_FRONT).empty());
  EXPECT_TRUE(set(24.0f, QN_FACE_TYPE_FRONT_AND_BACK).empty());
  // Afterwards the back holds 30 and the front 24, which sets up the mixed state for the next
  // call.
  EXPECT_EQ(std::vector<GLCall>({{"glMaterialf", {GL_BACK, GL_SHININESS, 30.0f}}}), set(30.0f, QN_FACE_TYPE_BACK));
  EXPECT_EQ(24.0f, cached.m_front.m_x);
  // The front differs, so a single call goes out for both faces although the back already has 30.
  EXPECT_EQ(std::vector<GLCall>({{"glMaterialf", {GL_FRONT_AND_BACK, GL_SHININESS, 30.0f}}}),
            set(30.0f, QN_FACE_TYPE_FRONT_AND_BACK));
  EXPECT_EQ(30.0f, cached.m_front.m_x);
  EXPECT_EQ(30.0f, materialParam(GL_FRONT, GL_SHININESS)[0]);
  EXPECT_EQ(std::vector<GLCall>({{"glMaterialf", {GL_FRONT, GL_SHININESS, 2.0f}}}), set(2.0f, QN_FACE_TYPE_FRONT));
  // 50 differs from both cached values, 2 in front and 30 at the back, so only the unknown face
  // can be the reason that nothing is sent.
  EXPECT_TRUE(set(50.0f, static_cast<QN_FACE_TYPE>(-1)).empty());
}

// A fragment shader reads what the renderer sent through GLSL's built-in
// uniforms: front diffuse red, back ambient green, light 2's diffuse blue.
TEST_F(DrawingOnMesa, ShadersSeeTheLightsAndMaterialsTheRendererSent) {
  ASSERT_EQ(QN_TRUE, caps->getGPUCap(QN_GPU_CAP_GLSL));
  // ftransform applies the fixed-function matrices, so the rectangle drawn below lands where it
  // would without a shader.
  const char* vertexSource = "void main() { gl_Position = ftransform(); }";
  const char* fragmentSource =
      "void main() { gl_FragColor = vec4(gl_FrontMaterial.diffuse.r, gl_BackMaterial.ambient.g,"
      " gl_LightSource[2].diffuse.b, 1.0); }";
  auto createShader = proc<PFNGLCREATESHADERPROC>("glCreateShader");
  auto shaderSource = proc<PFNGLSHADERSOURCEPROC>("glShaderSource");
  auto compileShader = proc<PFNGLCOMPILESHADERPROC>("glCompileShader");
  auto createProgram = proc<PFNGLCREATEPROGRAMPROC>("glCreateProgram");
  auto attachShader = proc<PFNGLATTACHSHADERPROC>("glAttachShader");
  auto linkProgram = proc<PFNGLLINKPROGRAMPROC>("glLinkProgram");
  auto getProgramiv = proc<PFNGLGETPROGRAMIVPROC>("glGetProgramiv");
  auto useProgram = proc<PFNGLUSEPROGRAMPROC>("glUseProgram");
  auto deleteProgram = proc<PFNGLDELETEPROGRAMPROC>("glDeleteProgram");
  auto deleteShader = proc<PFNGLDELETESHADERPROC>("glDeleteShader");
  const GLuint program = createProgram();
  GLuint shaders[2];
  const GLenum types[2] = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER};
  const char* sources[2] = {vertexSource, fragmentSource};
  for (int i = 0; i < 2; ++i) {
    shaders[i] = createShader(types[i]);
    // A null length array tells GL that the source string ends at its terminating zero.
    shaderSource(shaders[i], 1, &sources[i], nullptr);
    compileShader(shaders[i]);
    attachShader(program, shaders[i]);
  }
  linkProgram(program);
  GLint linked = 0;
  // The link status is the only one checked, since a shader that failed to compile also makes the
  // link fail.
  getProgramiv(program, GL_LINK_STATUS, &linked);
  ASSERT_EQ(GL_TRUE, linked);

  // Each colour is nonzero only in the channel the shader reads, and the three values differ, so a
  // swapped face, parameter or light changes the pixel.
  const float frontDiffuse[4] = {0.25f, 0, 0, 1};
  const float backAmbient[4] = {0, 0.5f, 0, 1};
  r->setMaterialDiffuse(frontDiffuse, QN_FACE_TYPE_FRONT);
  r->setMaterialAmbient(backAmbient, QN_FACE_TYPE_BACK);
  qnLightData light = _light(0);
  light.m_params[QN_LIGHT_PARAM_DIFFUSE].set(0, 0, 0.75f, 1);
  // The light is applied but never enabled here: GLSL's built-in light state carries the
  // parameters either way.
  r->applyLight(&light);

  clearToBlack();
  useProgram(program);
  glRectf(0, 0, kSize, kSize);
  useProgram(0);
  const std::array<int, 3> rgb = pixel(kSize / 2, kSize / 2);
  // On an 8-bit target 0.25 * 255 = 63.75 gives 64, 0.5 * 255 = 127.5 may round to 127 or 128, and
  // 0.75 * 255 = 191.25 gives 191. The tolerance of 1 allows for the rounding.
  EXPECT_NEAR(64, rgb[0], 1);
  EXPECT_NEAR(128, rgb[1], 1);
  EXPECT_NEAR(191, rgb[2], 1);

  // Deleting the program detaches its shaders, so the deletes that follow free them at once. The
  // program is no longer in use by then either, which would have put off its own deletion.
  deleteProgram(program);
  for (GLuint shader : shaders) deleteShader(shader);
}
