// Texture objects, units, sampling parameters and environment on Mesa: what
// GL holds after each operation, and the calls where the order is fixed.
#include <cstring>

#include "resources_fixture.h"

namespace {

// GL_TEXTURE_GEN_x enables are the only glDisable calls a unit reset makes
// itself; the texturing switches go through the render-state code.
std::vector<GLCall> _unitResetCalls(const GLCallLog& log) {
  // Calls are copied in the order they were made, so the result can be compared with an expected
  // sequence.
  std::vector<GLCall> out;
  for (const GLCall& call : log.calls()) {
    // The name is tested first, so the argument is compared only for glDisable. Other switches,
    // such as the one for 2D texturing, are dropped here.
    const bool texGen =
        call.name == "glDisable" && (call.args[0] == GL_TEXTURE_GEN_S || call.args[0] == GL_TEXTURE_GEN_T ||
                                     call.args[0] == GL_TEXTURE_GEN_R || call.args[0] == GL_TEXTURE_GEN_Q);
    if (texGen || call.name == "glActiveTexture" || call.name == "glTexParameterf" || call.name == "glBindTexture" ||
        call.name == "glTexEnvi")
      out.push_back(call);
  }
  return out;
}

}  // namespace

TEST_F(ResourcesOnMesa, BindTextureCreatesTheNameOnceAndRecordsItForTheActiveUnit) {
  OwnedTexture t(QN_TEXTURE_TYPE_2D, QN_PIXEL_FORMAT_BYTE_RGB, 4, 4);
  // A unit other than 0 shows that the bind is recorded under the active unit and not in a fixed
  // slot.
  r->setActiveTextureUnit(2);
  EXPECT_EQ(GL_TEXTURE2, integer(GL_ACTIVE_TEXTURE));
  EXPECT_EQ(2, cache().m_activeTextureUnit);

  r->bindTexture(&t);
  const GLuint name = t.m_glName;
  ASSERT_NE(0u, name);
  EXPECT_EQ(static_cast<GLint>(name), integer(GL_TEXTURE_BINDING_2D));
  EXPECT_EQ(name, cache().m_textureUnits[2].m_boundTexture);

  {
    GLCallLog log;
    // The second bind repeats glBindTexture even though the texture is already bound there, but it
    // generates no new name.
    r->bindTexture(&t);
    EXPECT_EQ(name, t.m_glName);
    EXPECT_EQ(std::vector<GLCall>({{"glBindTexture", {GL_TEXTURE_2D, double(name)}}}), log.calls());
  }

  r->deleteTexture(&t);
  EXPECT_EQ(0u, t.m_glName);
  EXPECT_FALSE(glIsTexture(name));
  // The cached name is therefore stale after a deletion, and code that reads m_boundTexture cannot
  // take it as proof that the texture still exists.
  EXPECT_EQ(name, cache().m_textureUnits[2].m_boundTexture) << "deletion leaves the cache alone";

  // All the calls below must do nothing in GL: the record's name is already 0, and the others get
  // a null record.
  GLCallLog log;
  r->deleteTexture(&t);  // name 0: nothing to delete
  r->deleteTexture(nullptr);
  r->bindTexture(nullptr);
  r->uploadTexture(nullptr);
  r->updateTextureFiltering(nullptr);
  EXPECT_TRUE(log.calls().empty());
  EXPECT_EQ(0u, r->getTextureMemorySize(nullptr));
}

TEST_F(ResourcesOnMesa, WithoutMultitexturingOnlyUnitZeroExists) {
  caps->setGPUCap(QN_GPU_CAP_MULTITEXTURING, QN_FALSE);
  GLCallLog log;
  // A request for unit 3 falls back to unit 0 in both GL and the cache, so the two stay in step.
  r->setActiveTextureUnit(3);
  EXPECT_EQ(0, cache().m_activeTextureUnit);
  EXPECT_EQ(GL_TEXTURE0, integer(GL_ACTIVE_TEXTURE));

  // An end of -1 means up to the last unit, which is unit 0 itself here. No activation is needed,
  // as there is nothing to switch between.
  r->resetTextureUnits(0, -1);
  EXPECT_TRUE(log.named("glActiveTexture").empty());
  EXPECT_EQ(5u, log.named("glBindTexture").size()) << "one unit, five targets";
}

TEST_F(ResourcesOnMesa, ResettingAllUnitsUnbindsEachAndLeavesTheLastActive) {
  const int units = r->getNumTextureUnits();
  // The test fills units 0 to 3, so fewer would make the loops below reach units that do not
  // exist.
  ASSERT_GE(units, 4);
  OwnedTexture textures[4] = {{QN_TEXTURE_TYPE_2D, QN_PIXEL_FORMAT_BYTE_RGB, 4, 4},
                              {QN_TEXTURE_TYPE_2D, QN_PIXEL_FORMAT_BYTE_RGB, 4, 4},
                              {QN_TEXTURE_TYPE_2D, QN_PIXEL_FORMAT_BYTE_RGB, 4, 4},
                              {QN_TEXTURE_TYPE_CUBE_MAP, QN_PIXEL_FORMAT_BYTE_RGB, 4, 4}};
  // Each unit gets a texture with raised anisotropy. The last one is a cube map, so the reset must
  // clear more than the 2D target.
  for (int u = 0; u < 4; ++u) {
    r->setActiveTextureUnit(u);
    textures[u].m_anisotropy = 8.0f;
    r->bindTexture(&textures[u]);
    r->updateTextureAnisotropy(&textures[u]);
  }

  GLCallLog log;
  r->resetTextureUnits(0, -1);
  EXPECT_EQ(GL_TEXTURE0 + units - 1, integer(GL_ACTIVE_TEXTURE));
  EXPECT_EQ(units - 1, cache().m_activeTextureUnit);
  const std::vector<GLCall> activations = log.named("glActiveTexture");
  // The size is checked first because the next loop indexes the list. One activation per unit in
  // rising order also explains why the last unit stays active.
  ASSERT_EQ(static_cast<size_t>(units), activations.size());
  for (int u = 0; u < units; ++u) EXPECT_EQ(GL_TEXTURE0 + u, activations[u].args[0]);
  for (int u = 0; u < 4; ++u) {
    // The direct GL call goes around the renderer, so its cached active unit no longer matches GL
    // from here on. Only GL queries and cache reads by index follow.
    glActiveTexture(GL_TEXTURE0 + u);
    EXPECT_EQ(0, integer(GL_TEXTURE_BINDING_2D)) << "unit " << u;
    EXPECT_EQ(0, integer(GL_TEXTURE_BINDING_CUBE_MAP)) << "unit " << u;
    // The lambda is called on the spot because glGetTexEnviv answers through a pointer and
    // EXPECT_EQ needs a value.
    EXPECT_EQ(GL_MODULATE, [] {
      GLint m = 0;
      glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &m);
      return m;
    }());
    EXPECT_EQ(0u, cache().m_textureUnits[u].m_boundTexture);
  }
  // The textures that were bound there lost their anisotropy.
  glActiveTexture(GL_TEXTURE0);
  for (int u = 0; u < 4; ++u) {
    const GLenum target = u == 3 ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    // Anisotropy belongs to the texture object and not to the unit, so each texture can be bound
    // again on unit 0 and asked there.
    glBindTexture(target, textures[u].m_glName);
    GLfloat anisotropy = 0;
    glGetTexParameterfv(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
    EXPECT_FLOAT_EQ(1.0f, anisotropy) << "texture of unit " << u;
  }
}

TEST_F(ResourcesOnMesa, ResettingAUnitFollowsTheFixedOrder) {
  ASSERT_GE(r->getNumTextureUnits(), 4);
  r->setActiveTextureUnit(1);
  OwnedTexture kept(QN_TEXTURE_TYPE_2D, QN_PIXEL_FORMAT_BYTE_RGB, 4, 4);
  // Unit 1 lies just below the range to be reset, so a start that is off by one would unbind this
  // texture.
  r->bindTexture(&kept);

  GLCallLog log;
  r->resetTextureUnits(2, 99);  // end beyond the units: up to the last one
  std::vector<GLCall> expected;
  for (int u = 2; u < r->getNumTextureUnits(); ++u) {
    expected.push_back({"glActiveTexture", {double(GL_TEXTURE0 + u)}});
    // Anisotropy goes back to 1 before the unbind on each target. The other way round, the setting
    // would go to GL's default texture 0 and the bound texture would keep its old value.
    for (GLenum target : {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP}) {
      expected.push_back({"glTexParameterf", {double(target), GL_TEXTURE_MAX_ANISOTROPY_EXT, 1.0}});
      expected.push_back({"glBindTexture", {double(target), 0}});
    }
    for (GLenum texGen : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q})
      expected.push_back({"glDisable", {double(texGen)}});
    expected.push_back({"glTexEnvi", {GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE}});
  }
  // The log is filtered first, since the reset also switches texturing through the render-state
  // code, whose calls are not part of this order.
  EXPECT_EQ(expected, _unitResetCalls(log));

  glActiveTexture(GL_TEXTURE1);
  EXPECT_EQ(static_cast<GLint>(kept.m_glName), integer(GL_TEXTURE_BINDING_2D)) << "unit 1 is not reset";
  EXPECT_EQ(kept.m_glName, cache().m_textureUnits[1].m_boundTexture);
}

TEST_F(ResourcesOnMesa, FilteringFollowsTheModeAndWhetherThereAreMipmaps) {
  // The mipmap count selects between two sets. With mipmaps the minifying filter is a mipmap one
  // and the range is open to 1000; without them it is a plain filter and the range ends at level
  // 0.
  struct Case {
    int mode;
    unsigned int mipmaps;
    GLint mag, min, maxLevel;
  } cases[] = {
      {QN_TFM_NEAREST, 8, GL_NEAREST, GL_NEAREST_MIPMAP_NEAREST, 1000},
      {QN_TFM_BILINEAR, 8, GL_LINEAR, GL_NEAREST_MIPMAP_LINEAR, 1000},
      {QN_TFM_TRILINEAR, 8, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR, 1000},
      {7, 8, GL_LINEAR, GL_NEAREST_MIPMAP_LINEAR, 1000},  // unknown modes filter as bilinear
      {QN_TFM_NEAREST, 0, GL_NEAREST, GL_NEAREST, 0},
      {QN_TFM_TRILINEAR, 0, GL_LINEAR, GL_LINEAR, 0},
      {7, 0, GL_LINEAR, GL_LINEAR, 0},
  };
  for (const Case& c : cases) {
    OwnedTexture t(QN_TEXTURE_TYPE_2D, QN_PIXEL_FORMAT_BYTE_RGB, 4, 4);
    t.m_filteringMode = static_cast<QN_TFM>(c.mode);
    t.m_numMipmaps = c.mipmaps;
    r->bindTexture(&t);
    r->updateTextureFiltering(&t);
    EXPECT_EQ(c.mag, texParam(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER)) << "mode " << c.mode << ", " << c.mipmaps;
    EXPECT_EQ(c.min, texParam(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER)) << "mode " << c.mode << ", " << c.mipmaps;
    // A maximum level of 0 keeps a texture with only its base image complete, whatever filter is
    // set on it.
    EXPECT_EQ(c.maxLevel, texParam(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL)) << "mode " << c.mode << ", " << c.mipmaps;
    EXPECT_EQ(0, texParam(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL));
    r->deleteTexture(&t);
  }
}

TEST_F(ResourcesOnMesa, AnisotropyIsCappedAtTheAdaptersMaximum) {
  ASSERT_EQ(QN_TRUE, caps->getGPUCap(QN_GPU_CAP_ANISOTROPIC_FILTERING));
  // The limit comes from the capability record, so lowering it there tests the cap on any driver
  // that offers at least 4.
  caps->m_maxAnisotropy = 4.0f;  // as an adapter that offers less than this one
  // Each pair holds the value asked for and the one expected, which is the smaller of the request
  // and 4: 16 becomes 4, 2 stays 2, and 4 sits exactly on the limit.
  for (const auto& c : {std::pair<float, float>{16.0f, 4.0f}, {2.0f, 2.0f}, {4.0f, 4.0f}}) {
    OwnedTexture t(QN_TEXTURE_TYPE_2D, QN_PIXEL_FORMAT_BYTE_RGB, 4, 4);
    t.m_anisotropy = c.first;
    r->bindTexture(&t);
    r->updateTextureAnisotropy(&t);
    GLfloat anisotropy = 0;
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
    EXPECT_FLOAT_EQ(c.second, anisotropy) << "asked " << c.first;
  }
}

TEST_F(ResourcesOnMesa, WrappingSetsEachCoordinateExceptDefaultOnes) {
  OwnedTexture t(QN_TEXTURE_TYPE_2D, QN_PIXEL_FORMAT_BYTE_RGB, 4, 4);
  r->bindTexture(&t);
  // GL starts with GL_REPEAT, so a different value is needed to tell a coordinate that was skipped
  // from one that was set to the default.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);

  t.m_wrapModes[0] = QN_TEX_WRAP_MODE_DEFAULT;
  t.m_wrapModes[1] = QN_TEX_WRAP_MODE_MIRRORED_REPEAT;
  t.m_wrapModes[2] = static_cast<QN_TEX_WRAP_MODE>(7);  // clamps, as every mode above 3
  r->updateTextureWrapping(&t);
  EXPECT_EQ(GL_CLAMP_TO_EDGE, texParam(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S)) << "left as it was";
  EXPECT_EQ(GL_MIRRORED_REPEAT, texParam(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T));
  EXPECT_EQ(GL_CLAMP_TO_EDGE, texParam(GL_TEXTURE_2D, GL_TEXTURE_WRAP_R));

  // The entries stand for S, T and R in that order. This round sets the two coordinates that can
  // show a change and leaves R out, so R must keep the clamp from the first round.
  t.m_wrapModes[0] = QN_TEX_WRAP_MODE_REPEAT;
  t.m_wrapModes[1] = QN_TEX_WRAP_MODE_CLAMP_TO_EDGE;
  t.m_wrapModes[2] = QN_TEX_WRAP_MODE_DEFAULT;
  r->updateTextureWrapping(&t);
  EXPECT_EQ(GL_REPEAT, texParam(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S));
  EXPECT_EQ(GL_CLAMP_TO_EDGE, texParam(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T));
  EXPECT_EQ(GL_CLAMP_TO_EDGE, texParam(GL_TEXTURE_2D, GL_TEXTURE_WRAP_R));
}

TEST_F(ResourcesOnMesa, EnvironmentModesSetTheirCombinerAndNothingElse) {
  // What a mode does not set keeps these values.
  const GLint kJunkSource = GL_PRIMARY_COLOR, kJunkOperand = GL_ONE_MINUS_SRC_ALPHA, kJunkCombine = GL_DOT3_RGB;
  const GLenum sources[3] = {GL_SOURCE0_RGB, GL_SOURCE1_RGB, GL_SOURCE2_RGB};
  const GLenum operands[3] = {GL_OPERAND0_RGB, GL_OPERAND1_RGB, GL_OPERAND2_RGB};
  // Modes 0, 9 and 20 all modulate. Modes 5 and 15 use a fixed GL function and leave the combiner
  // alone. GL_INTERPOLATE gives a * c + b * (1 - c), so mode 14 with a constant of 0.25 mixes a
  // quarter of the texture with three quarters of the previous colour. The last field tells
  // whether the mode loads the environment colour.
  struct Case {
    int mode;
    GLint envMode, combine;
    GLint src[3], op[3];
    bool colour;
  } cases[] = {
      {0,
       GL_COMBINE,
       GL_MODULATE,
       {GL_PREVIOUS, GL_TEXTURE, kJunkSource},
       {GL_SRC_COLOR, GL_SRC_COLOR, kJunkOperand},
       false},
      {9,
       GL_COMBINE,
       GL_MODULATE,
       {GL_PREVIOUS, GL_TEXTURE, kJunkSource},
       {GL_SRC_COLOR, GL_SRC_COLOR, kJunkOperand},
       false},
      {20,
       GL_COMBINE,
       GL_MODULATE,
       {GL_PREVIOUS, GL_TEXTURE, kJunkSource},
       {GL_SRC_COLOR, GL_SRC_COLOR, kJunkOperand},
       false},
      {1,
       GL_COMBINE,
       GL_REPLACE,
       {GL_TEXTURE, kJunkSource, kJunkSource},
       {GL_SRC_COLOR, kJunkOperand, kJunkOperand},
       false},
      {2,
       GL_COMBINE,
       GL_ADD,
       {GL_PREVIOUS, GL_TEXTURE, kJunkSource},
       {GL_SRC_COLOR, GL_SRC_COLOR, kJunkOperand},
       false},
      {3,
       GL_COMBINE,
       GL_ADD_SIGNED,
       {GL_PREVIOUS, GL_TEXTURE, kJunkSource},
       {GL_SRC_COLOR, GL_SRC_COLOR, kJunkOperand},
       false},
      {4,
       GL_COMBINE,
       GL_SUBTRACT,
       {GL_PREVIOUS, GL_TEXTURE, kJunkSource},
       {GL_SRC_COLOR, GL_SRC_COLOR, kJunkOperand},
       false},
      {5,
       GL_BLEND,
       kJunkCombine,
       {kJunkSource, kJunkSource, kJunkSource},
       {kJunkOperand, kJunkOperand, kJunkOperand},
       true},
      {13,
       GL_COMBINE,
       GL_INTERPOLATE,
       {GL_PREVIOUS, GL_TEXTURE, GL_TEXTURE},
       {GL_SRC_COLOR, GL_SRC_COLOR, GL_SRC_ALPHA},
       false},
      {14,
       GL_COMBINE,
       GL_INTERPOLATE,
       {GL_TEXTURE, GL_PREVIOUS, GL_CONSTANT},
       {GL_SRC_COLOR, GL_SRC_COLOR, GL_SRC_COLOR},
       true},
      {15,
       GL_DECAL,
       kJunkCombine,
       {kJunkSource, kJunkSource, kJunkSource},
       {kJunkOperand, kJunkOperand, kJunkOperand},
       false},
  };
  OwnedTexture t(QN_TEXTURE_TYPE_2D, QN_PIXEL_FORMAT_BYTE_RGB, 4, 4);
  // The four values differ, and none is 0, so a loaded colour cannot be mistaken for the cleared
  // one.
  const float colour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  std::memcpy(t.m_envColor, colour, sizeof(colour));
  auto envi = [](GLenum pname) {
    GLint value = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, pname, &value);
    return value;
  };
  for (const Case& c : cases) {
    // The environment belongs to the texture unit, not to the texture, so the settings of one case
    // would carry over into the next. GL_ADD is an environment mode that no case expects.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_ADD);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, kJunkCombine);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_ADD);
    for (int i = 0; i < 3; ++i) {
      glTexEnvi(GL_TEXTURE_ENV, sources[i], kJunkSource);
      glTexEnvi(GL_TEXTURE_ENV, operands[i], kJunkOperand);
    }
    const float black[4] = {0, 0, 0, 0};
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, black);

    t.m_envMode = static_cast<QN_TEX_ENV_MODE>(c.mode);
    r->updateTextureEnvironment(&t);
    EXPECT_EQ(c.envMode, envi(GL_TEXTURE_ENV_MODE)) << "mode " << c.mode;
    EXPECT_EQ(c.combine, envi(GL_COMBINE_RGB)) << "mode " << c.mode;
    EXPECT_EQ(GL_ADD, envi(GL_COMBINE_ALPHA)) << "mode " << c.mode << ": the alpha combiner is never set";
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(c.src[i], envi(sources[i])) << "mode " << c.mode << " source " << i;
      EXPECT_EQ(c.op[i], envi(operands[i])) << "mode " << c.mode << " operand " << i;
    }
    GLfloat got[4];
    glGetTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, got);
    // One channel is enough: green is 0.5 when the record's colour was loaded and 0 when the
    // cleared one is still there.
    EXPECT_FLOAT_EQ(c.colour ? colour[1] : 0.0f, got[1]) << "mode " << c.mode;
  }
}

TEST_F(ResourcesOnMesa, InterpolateConstantSetsTheColourBeforeTheCombiner) {
  OwnedTexture t(QN_TEXTURE_TYPE_2D, QN_PIXEL_FORMAT_BYTE_RGB, 4, 4);
  t.m_envMode = QN_TEX_ENV_MODE_INTERPOLATE_CONSTANT;
  GLCallLog log;
  r->updateTextureEnvironment(&t);
  // One call for the colour, two for the mode and the combine function, and a source and an
  // operand for each of three arguments make 1 + 2 + 6 = 9.
  ASSERT_EQ(9u, log.calls().size());
  EXPECT_EQ("glTexEnvfv", log.calls()[0].name);
  EXPECT_EQ(GLCall("glTexEnvi", {GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE}), log.calls()[1]);
  EXPECT_EQ(GLCall("glTexEnvi", {GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_INTERPOLATE}), log.calls()[2]);
}

TEST_F(ResourcesOnMesa, GenerationEnablesEachCoordinateWithItsModeAndPlane) {
  OwnedTexture t(QN_TEXTURE_TYPE_2D, QN_PIXEL_FORMAT_BYTE_RGB, 4, 4);
  // Q starts enabled, so finding it off later shows that an unknown mode actively disables the
  // coordinate.
  glEnable(GL_TEXTURE_GEN_Q);
  t.m_texGenModes[0] = QN_TEXGEN_MODE_SPHERE_MAP;
  t.m_texGenModes[1] = QN_TEXGEN_MODE_OBJECT_LINEAR;
  t.m_texGenModes[2] = QN_TEXGEN_MODE_EYE_LINEAR;
  t.m_texGenModes[3] = static_cast<QN_TEXGEN_MODE>(9);  // as none
  const float objectPlane[4] = {1, 2, 3, 4}, eyePlane[4] = {0, 0, 1, 0};
  // Planes are stored by coordinate, as the modes are: index 1 goes with T and index 2 with R.
  // Only the linear modes read them.
  std::memcpy(t.m_texGenPlanes[1], objectPlane, sizeof(objectPlane));
  std::memcpy(t.m_texGenPlanes[2], eyePlane, sizeof(eyePlane));
  r->updateTextureGeneration(&t);

  auto mode = [](GLenum coord) {
    GLint value = 0;
    glGetTexGeniv(coord, GL_TEXTURE_GEN_MODE, &value);
    return value;
  };
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_S));
  EXPECT_EQ(GL_SPHERE_MAP, mode(GL_S));
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_T));
  EXPECT_EQ(GL_OBJECT_LINEAR, mode(GL_T));
  GLfloat plane[4];
  glGetTexGenfv(GL_T, GL_OBJECT_PLANE, plane);
  EXPECT_FLOAT_EQ(4.0f, plane[3]);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_R));
  EXPECT_EQ(GL_EYE_LINEAR, mode(GL_R));
  // GL transforms an eye plane by the inverse of the modelview matrix when it is set. The value
  // comes back unchanged only because that matrix is the identity here.
  glGetTexGenfv(GL_R, GL_EYE_PLANE, plane);
  EXPECT_FLOAT_EQ(1.0f, plane[2]);
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_Q));

  // S was enabled by the first call, so this round checks the step from on to off, while T and R
  // change mode and stay on.
  t.m_texGenModes[0] = QN_TEXGEN_MODE_NONE;
  t.m_texGenModes[1] = QN_TEXGEN_MODE_REFLECTION_MAP;
  t.m_texGenModes[2] = QN_TEXGEN_MODE_NORMAL_MAP;
  r->updateTextureGeneration(&t);
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
  EXPECT_EQ(GL_REFLECTION_MAP, mode(GL_T));
  EXPECT_EQ(GL_NORMAL_MAP, mode(GL_R));
}

TEST_F(ResourcesOnMesa, CompressedReadBackAnswersOnlyForCompressedLevels) {
  OwnedTexture plain(QN_TEXTURE_TYPE_2D, QN_PIXEL_FORMAT_BYTE_RGBA, 8, 8);
  r->uploadTexture(&plain);
  unsigned char buffer[64];
  // A known pattern makes any write to the buffer visible, since a return of 0 alone would not
  // show that nothing was copied.
  std::memset(buffer, 0xAB, sizeof(buffer));
  EXPECT_EQ(0, r->getCompressedTextureImage(&plain, buffer, 0, QN_CUBE_MAP_FACE_POSITIVE_X));
  EXPECT_EQ(0xAB, buffer[0]) << "nothing copied";

  OwnedTexture dxt(QN_TEXTURE_TYPE_2D, QN_PIXEL_FORMAT_DXT1, 8, 8);
  dxt.m_compressedSize = 32;  // 2 x 2 blocks of 8 bytes
  dxt.m_pCompressedData = static_cast<unsigned char*>(qnKma::heap_alloc(32, "test", __LINE__));
  // The largest value is 31 * 7 = 217, so none wraps and all 32 bytes differ. Blocks that were
  // swapped or shifted would fail the comparison.
  for (int i = 0; i < 32; ++i) dxt.m_pCompressedData[i] = static_cast<unsigned char>(i * 7);
  dxt.setState(QN_TEX_DATA_STATE_COMPRESSED, QN_TRUE);
  r->bindTexture(&dxt);
  r->loadCompressedTexture2D(&dxt);
  ASSERT_EQ(QN_TRUE, dxt.getState(QN_TEX_DATA_STATE_UPLOADED));

  // A null buffer asks for the size alone, so a caller can allocate before the second call.
  EXPECT_EQ(32, r->getCompressedTextureImage(&dxt, nullptr, 0, QN_CUBE_MAP_FACE_POSITIVE_X)) << "size only";
  EXPECT_EQ(32, r->getCompressedTextureImage(&dxt, buffer, 0, QN_CUBE_MAP_FACE_POSITIVE_X));
  EXPECT_EQ(0, std::memcmp(buffer, dxt.m_pCompressedData, 32));

  OwnedTexture oneD(QN_TEXTURE_TYPE_1D, QN_PIXEL_FORMAT_BYTE_RGB, 8, 1);
  EXPECT_EQ(0, r->getCompressedTextureImage(&oneD, buffer, 0, QN_CUBE_MAP_FACE_POSITIVE_X));
  // A name of 0 shows that the type is checked before the bind, since binding would have created
  // one.
  EXPECT_EQ(0u, oneD.m_glName) << "other types are not even bound";
}

TEST_F(ResourcesOnMesa, ShadowCompareSwitchesTheBoundDepthTexture) {
  OwnedTexture depth(QN_TEXTURE_TYPE_2D, QN_PIXEL_FORMAT_DEPTH, 16, 16);
  // The upload leaves the depth texture bound, and the compare calls below act on that binding
  // because they take no record.
  r->uploadTexture(&depth);
  r->enableShadowCompare(0);
  EXPECT_EQ(GL_COMPARE_R_TO_TEXTURE, texParam(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE));
  EXPECT_EQ(GL_LEQUAL, texParam(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC));
  EXPECT_EQ(GL_INTENSITY, texParam(GL_TEXTURE_2D, GL_DEPTH_TEXTURE_MODE));
  r->disableShadowCompare(0);
  EXPECT_EQ(GL_NONE, texParam(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE));
  // The cached state must follow GL, so the switch has to go through the renderer and not through
  // glTexParameteri alone.
  EXPECT_EQ(QN_FALSE, cache().getRenderingState(QN_RENDERER_STATE_SHADOW_COMPARE));
}

TEST_F(ResourcesOnMesa, FrameBufferCopiesLandInLevelZeroOfTheBoundTexture) {
  OwnedTexture t(QN_TEXTURE_TYPE_2D, QN_PIXEL_FORMAT_BYTE_RGBA, 16, 16);
  r->uploadTexture(&t);  // storage only
  // Green differs from red and blue, so a wrong channel order would show in the first two bytes
  // read back.
  glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  r->copyFrameBufferToTexture(&t);
  std::vector<unsigned char> texels(16 * 16 * 4);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  EXPECT_EQ(0, texels[0]);
  EXPECT_EQ(255, texels[1]);
  // The buffer has 1024 bytes, so index 1021 is the green of the last texel. Together with the
  // first texel it shows that the copy covers the whole 16 x 16 image.
  EXPECT_EQ(255, texels[16 * 16 * 4 - 3]);

  OwnedTexture cube(QN_TEXTURE_TYPE_CUBE_MAP, QN_PIXEL_FORMAT_BYTE_RGB, 8, 8);
  r->uploadTexture(&cube);
  cube.m_currentCubeFace = QN_CUBE_MAP_FACE_NEGATIVE_Y;
  GLCallLog log;
  r->copyFrameBufferToTexture(&cube);
  // The current face selects the target, and both the texture offset and the frame buffer origin
  // are 0. No bind is logged, so the texture must already be bound, as it is after the upload.
  EXPECT_EQ(std::vector<GLCall>({{"glCopyTexSubImage2D", {GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, 0, 0, 0, 0, 0, 8, 8}}}),
            log.calls());
}
