// Render targets on Mesa: frame buffers that are complete and render into
// their textures, the attachment and buffer tables, and the diagnostics of
// an incomplete frame buffer.
#include "resources_fixture.h"

namespace {

// The attachment state of the bound frame buffer.
GLint _attachment(GLenum attachment, GLenum pname) {
  // The entry point is looked up by name once, on the first call, and kept for later ones, so the
  // first call has to come while a GL context is current.
  static const auto get = ResourcesOnMesa::proc<PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVEXTPROC>(
      "glGetFramebufferAttachmentParameterivEXT");
  // A GL query that fails with an error writes nothing, so the result then stays 0, which is also
  // the value of GL_NONE.
  GLint value = 0;
  get(GL_FRAMEBUFFER_EXT, attachment, pname, &value);
  return value;
}

}  // namespace

TEST_F(ResourcesOnMesa, AFrameBufferWithATextureAndADepthBufferIsCompleteAndRendersIntoTheTexture) {
  ASSERT_EQ(QN_TRUE, caps->getGPUCap(QN_GPU_CAP_FBO));
  OwnedTexture colour(QN_TEXTURE_TYPE_2D, QN_PIXEL_FORMAT_BYTE_RGBA, 32, 32);
  r->uploadTexture(&colour);  // storage only
  r->updateTextureFiltering(&colour);

  const unsigned int fbo = r->createFrameBuffer();
  ASSERT_NE(0u, fbo);
  r->bindFrameBuffer(fbo);
  r->attachFrameBufferTexture(&colour, QN_FRAMEBUFFER_ATTACHMENT_COLOR0);
  // With this extension all attached images must have the same size, so the depth buffer repeats
  // the texture's 32 by 32. A different size would make the status check below fail.
  const unsigned int depth = r->createDepthRenderBuffer(32, 32);
  ASSERT_NE(0u, depth);
  EXPECT_EQ(0, integer(GL_RENDERBUFFER_BINDING_EXT)) << "the render buffer binding goes back to 0";
  r->attachDepthRenderBuffer(depth);
  // A draw or read buffer that names an attachment without an image makes the frame buffer
  // incomplete, so both are pointed at the one colour attachment before the status is checked.
  r->setDrawBuffer(QN_FRAMEBUFFER_ATTACHMENT_COLOR0);
  r->setReadBuffer(QN_FRAMEBUFFER_ATTACHMENT_COLOR0);
  {
    // The capture lives only in this block, so it holds just the traces of the status check: a
    // complete frame buffer must be reported without a line.
    TraceCapture traces;
    EXPECT_EQ(QN_RETURN_CODE_OK, r->checkFrameBufferStatus());
    EXPECT_TRUE(traces.lines.empty());
  }
  EXPECT_EQ(GL_RENDERBUFFER_EXT, _attachment(GL_DEPTH_ATTACHMENT_EXT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE_EXT));
  // GL_DEPTH_BITS describes the frame buffer bound at the moment, so a value above 0 shows that
  // the attached render buffer really got depth storage.
  EXPECT_GT(
      [] {
        GLint bits = 0;
        glGetIntegerv(GL_DEPTH_BITS, &bits);
        return bits;
      }(),
      0);

  // Red background, then a green quad in front of a blue one drawn later
  // behind it: the depth buffer keeps the green.
  glViewport(0, 0, 32, 32);
  // With both matrices at identity the vertex positions are already clip coordinates: x from -1 to
  // 0 covers columns 0 to 15. Depth z = 0.0 becomes 0.5 in the buffer and z = 0.5 becomes 0.75.
  // Under GL_LESS the first quad passes (0.5 < 1.0) and the second fails (0.75 is not below 0.5).
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // With texturing on, the quad colours would be combined with whatever texture is bound, and the
  // exact 255 and 0 checks would no longer hold.
  glDisable(GL_TEXTURE_2D);
  glClearColor(1, 0, 0, 1);
  glClearDepth(1.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  auto quad = [](float x0, float x1, float z, float red, float green, float blue) {
    glColor3f(red, green, blue);
    glBegin(GL_QUADS);
    glVertex3f(x0, -1, z);
    glVertex3f(x1, -1, z);
    glVertex3f(x1, 1, z);
    glVertex3f(x0, 1, z);
    glEnd();
  };
  quad(-1, 0, 0.0f, 0, 1, 0);  // left half, near
  quad(-1, 0, 0.5f, 0, 0, 1);  // left half, farther: hidden
  glDisable(GL_DEPTH_TEST);
  glFinish();

  r->bindFrameBuffer(0);
  r->bindTexture(&colour);
  std::vector<unsigned char> texels(32 * 32 * 4);
  // A row takes 32 * 4 = 128 bytes, a multiple of the default pack alignment of 4, so the rows
  // arrive without padding and fill the 4096 bytes exactly.
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  // Texel (4, 16) starts at (16 * 32 + 4) * 4 = 2064, so its green is byte 2065. Columns 4 and 28
  // lie well inside the left and right halves, away from the edge at column 16.
  auto at = [&](int x, int y, int c) { return texels[(y * 32 + x) * 4 + c]; };
  EXPECT_EQ(255, at(4, 16, 1)) << "green in the left half";
  EXPECT_EQ(0, at(4, 16, 2)) << "the farther quad is hidden";
  EXPECT_EQ(255, at(28, 16, 0)) << "red background on the right";

  r->deleteRenderBuffer(depth);
  r->deleteFrameBuffer(fbo);
  // GL answers true only for names of existing objects, so these two queries show that the deletes
  // reached GL. They come last because both names are invalid from here on.
  EXPECT_FALSE(proc<PFNGLISFRAMEBUFFEREXTPROC>("glIsFramebufferEXT")(fbo));
  EXPECT_FALSE(proc<PFNGLISRENDERBUFFEREXTPROC>("glIsRenderbufferEXT")(depth));
}

TEST_F(ResourcesOnMesa, ADepthTextureAloneMakesADepthOnlyTarget) {
  OwnedTexture shadow(QN_TEXTURE_TYPE_2D, QN_PIXEL_FORMAT_DEPTH, 32, 32);
  r->uploadTexture(&shadow);
  OwnedTexture colour(QN_TEXTURE_TYPE_2D, QN_PIXEL_FORMAT_BYTE_RGBA, 32, 32);
  r->uploadTexture(&colour);

  const unsigned int fbo = r->createFrameBuffer();
  r->bindFrameBuffer(fbo);
  r->attachFrameBufferTexture(&colour, QN_FRAMEBUFFER_ATTACHMENT_COLOR0);
  // A new frame buffer object starts with colour attachment 0 as its draw buffer, so this value is
  // the untouched default.
  EXPECT_EQ(GL_COLOR_ATTACHMENT0_EXT, integer(GL_DRAW_BUFFER)) << "a colour attachment leaves the buffers alone";

  // Draw and read buffer settings belong to each frame buffer object, so a second one starts from
  // the defaults again and the change seen below can only come from attaching the depth texture.
  const unsigned int depthOnly = r->createFrameBuffer();
  r->bindFrameBuffer(depthOnly);
  r->attachFrameBufferTexture(&shadow, QN_FRAMEBUFFER_ATTACHMENT_DEPTH);
  // With no colour image, the default draw and read buffers would name an empty attachment and
  // make the target incomplete. The test sets neither itself: attaching the depth texture has to
  // switch both to GL_NONE.
  EXPECT_EQ(GL_NONE, integer(GL_DRAW_BUFFER));
  EXPECT_EQ(GL_NONE, integer(GL_READ_BUFFER));
  EXPECT_EQ(static_cast<GLint>(shadow.m_glName),
            _attachment(GL_DEPTH_ATTACHMENT_EXT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME_EXT));
  EXPECT_EQ(QN_RETURN_CODE_OK, r->checkFrameBufferStatus());
  r->bindFrameBuffer(0);
}

TEST_F(ResourcesOnMesa, AttachmentTargetsFollowTheTextureTypeAndCubeFace) {
  OwnedTexture cube(QN_TEXTURE_TYPE_CUBE_MAP, QN_PIXEL_FORMAT_BYTE_RGBA, 16, 16);
  r->uploadTexture(&cube);
  OwnedTexture oneD(QN_TEXTURE_TYPE_1D, QN_PIXEL_FORMAT_BYTE_RGBA, 16, 1);
  r->uploadTexture(&oneD);
  OwnedTexture rect(QN_TEXTURE_TYPE_RECTANGLE, QN_PIXEL_FORMAT_BYTE_RGBA, 20, 10);
  r->uploadTexture(&rect);
  r->bindFrameBuffer(r->createFrameBuffer());

  // The face is taken from the texture record at the time of the attach call, not from a
  // parameter, so it must be set first.
  cube.m_currentCubeFace = QN_CUBE_MAP_FACE_POSITIVE_Y;
  r->attachFrameBufferTexture(&cube, QN_FRAMEBUFFER_ATTACHMENT_COLOR1);
  EXPECT_EQ(GL_TEXTURE_CUBE_MAP_POSITIVE_Y,
            _attachment(GL_COLOR_ATTACHMENT1_EXT, GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_CUBE_MAP_FACE_EXT));

  // The log starts here, so the attachment made above is not part of the comparison.
  GLCallLog log;
  // A face value outside the table still leads to a GL call, with GL_TEXTURE_2D as the target.
  cube.m_currentCubeFace = static_cast<QN_CUBE_MAP_FACE>(7);
  r->attachFrameBufferTexture(&cube, QN_FRAMEBUFFER_ATTACHMENT_COLOR2);
  r->attachFrameBufferTexture(&oneD, QN_FRAMEBUFFER_ATTACHMENT_COLOR0);  // not attachable
  // An unknown attachment code is passed on as GL_NONE instead of being skipped.
  r->attachFrameBufferTexture(&rect, static_cast<QN_FRAMEBUFFER_ATTACHMENT>(9));
  r->attachFrameBufferTextureMRT(&rect, QN_FRAMEBUFFER_ATTACHMENT_COLOR3);  // 2D only
  // Four attach calls leave two entries: the 1D texture and the rectangle texture on the MRT path
  // are dropped before they reach GL.
  const std::vector<GLCall> expected = {
      {"glFramebufferTexture2DEXT",
       {GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT2_EXT, GL_TEXTURE_2D, double(cube.m_glName), 0}},
      {"glFramebufferTexture2DEXT", {GL_FRAMEBUFFER_EXT, GL_NONE, GL_TEXTURE_RECTANGLE_ARB, double(rect.m_glName), 0}},
  };
  EXPECT_EQ(expected, log.calls());
  r->bindFrameBuffer(0);
}

TEST_F(ResourcesOnMesa, DrawAndReadBuffersMapTheAttachmentCodes) {
  ASSERT_EQ(QN_TRUE, caps->getGPUCap(QN_GPU_CAP_MRT));
  OwnedTexture targets[2] = {{QN_TEXTURE_TYPE_2D, QN_PIXEL_FORMAT_BYTE_RGBA, 16, 16},
                             {QN_TEXTURE_TYPE_2D, QN_PIXEL_FORMAT_BYTE_RGBA, 16, 16}};
  for (OwnedTexture& t : targets) r->uploadTexture(&t);
  r->bindFrameBuffer(r->createFrameBuffer());
  r->attachFrameBufferTextureMRT(&targets[0], QN_FRAMEBUFFER_ATTACHMENT_COLOR0);
  r->attachFrameBufferTextureMRT(&targets[1], QN_FRAMEBUFFER_ATTACHMENT_COLOR1);

  GLCallLog log;
  const QN_FRAMEBUFFER_ATTACHMENT both[2] = {QN_FRAMEBUFFER_ATTACHMENT_COLOR0, QN_FRAMEBUFFER_ATTACHMENT_COLOR1};
  r->setDrawBuffers(2, both);
  // The log records the count followed by the entries of the list, so both the number and the
  // mapped codes are compared.
  EXPECT_EQ(std::vector<GLCall>({{"glDrawBuffers", {2, GL_COLOR_ATTACHMENT0_EXT, GL_COLOR_ATTACHMENT1_EXT}}}),
            log.calls());
  // GL_DRAW_BUFFER1 is the second output slot. Reading it back shows that GL took over the whole
  // list and not just its first entry.
  EXPECT_EQ(GL_COLOR_ATTACHMENT1_EXT, integer(GL_DRAW_BUFFER1));
  EXPECT_EQ(QN_RETURN_CODE_OK, r->checkFrameBufferStatus());

  log.clear();
  // NONE and an unknown code both end as GL_NONE, hence the two equal entries expected below.
  r->setDrawBuffer(QN_FRAMEBUFFER_ATTACHMENT_NONE);
  r->setDrawBuffer(static_cast<QN_FRAMEBUFFER_ATTACHMENT>(9));
  r->setReadBuffer(QN_FRAMEBUFFER_ATTACHMENT_COLOR1);
  EXPECT_EQ(
      std::vector<GLCall>(
          {{"glDrawBuffer", {GL_NONE}}, {"glDrawBuffer", {GL_NONE}}, {"glReadBuffer", {GL_COLOR_ATTACHMENT1_EXT}}}),
      log.calls());

  // More than the ten-entry list holds is refused as a whole; a count
  // without its list is refused for what it is.
  log.clear();
  TraceCapture traces;
  // Eleven is the first count past the limit. The array really has that many entries, so the
  // refusal rests on the count alone.
  QN_FRAMEBUFFER_ATTACHMENT eleven[11] = {};
  r->setDrawBuffers(11, eleven);
  r->setDrawBuffers(2, nullptr);
  EXPECT_TRUE(log.calls().empty());
  // This must be an ASSERT: the checks below index the lines and would read past the end if fewer
  // had been traced.
  ASSERT_EQ(2u, traces.lines.size());
  EXPECT_EQ(QN_TRACE_LEVEL_WARNING, traces.lines[0].level);
  EXPECT_EQ("qnRendererOpenGL::setDrawBuffers(): 11 draw buffers refused - from 0 to 10 can be set.",
            traces.lines[0].text);
  EXPECT_EQ(QN_TRACE_LEVEL_WARNING, traces.lines[1].level);
  EXPECT_EQ("qnRendererOpenGL::setDrawBuffers(): no draw buffer list given.", traces.lines[1].text);
  r->bindFrameBuffer(0);
}

TEST_F(ResourcesOnMesa, AnIncompleteFrameBufferIsReportedWithItsCause) {
  r->bindFrameBuffer(r->createFrameBuffer());  // nothing attached
  TraceCapture traces;
  // One failed check writes two lines, first the fact and then the cause. They are searched for a
  // part of the text, so other words around it do not matter.
  EXPECT_EQ(QN_RETURN_CODE_ERROR, r->checkFrameBufferStatus());
  ASSERT_EQ(2u, traces.lines.size());
  EXPECT_EQ(QN_TRACE_LEVEL_WARNING, traces.lines[0].level);
  EXPECT_NE(std::string::npos, traces.lines[0].text.find("qnRendererOpenGL *** WARNING ***: Framebuffer incomplete"));
  EXPECT_NE(std::string::npos,
            traces.lines[1].text.find(
                "qnRendererOpenGL *** WARNING ***: Cause: GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT"));
  r->bindFrameBuffer(0);
}

TEST_F(ResourcesOnMesa, DetachingClearsEveryTextureKindOfTheFourColourAttachments) {
  OwnedTexture colour(QN_TEXTURE_TYPE_2D, QN_PIXEL_FORMAT_BYTE_RGBA, 16, 16);
  r->uploadTexture(&colour);
  r->bindFrameBuffer(r->createFrameBuffer());
  r->attachFrameBufferTexture(&colour, QN_FRAMEBUFFER_ATTACHMENT_COLOR0);
  GLCallLog log;
  r->detachFrameBufferTextures();
  const std::vector<GLCall> calls = log.named("glFramebufferTexture2DEXT");
  // Four attachments times eight texture targets give 32 calls. The first and last entries pin
  // both ends of the order, from the rectangle target on attachment 0 to the last cube face on
  // attachment 3.
  ASSERT_EQ(32u, calls.size());
  EXPECT_EQ(GLCall("glFramebufferTexture2DEXT",
                   {GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_RECTANGLE_ARB, 0, 0}),
            calls[0]);
  EXPECT_EQ(GLCall("glFramebufferTexture2DEXT",
                   {GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT3_EXT, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, 0, 0}),
            calls[31]);
  // Attaching texture name 0 detaches what was there, so GL itself must now report no object,
  // besides the calls being in the log.
  EXPECT_EQ(GL_NONE, _attachment(GL_COLOR_ATTACHMENT0_EXT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE_EXT));
  r->bindFrameBuffer(0);
}

TEST_F(ResourcesOnMesa, WithoutFrameBufferObjectsNothingHappens) {
  // The capabilities are switched off after the renderer exists, so each operation below has to
  // look at them when it is called.
  caps->setGPUCap(QN_GPU_CAP_FBO, QN_FALSE);
  caps->setGPUCap(QN_GPU_CAP_MRT, QN_FALSE);
  TraceCapture traces;
  GLCallLog log;
  EXPECT_EQ(0u, r->createFrameBuffer());
  EXPECT_EQ(0u, r->createDepthRenderBuffer(16, 16));
  EXPECT_EQ(0u, r->createStencilRenderBuffer(16, 16));
  r->bindFrameBuffer(1);
  r->setDrawBuffer(QN_FRAMEBUFFER_ATTACHMENT_COLOR0);
  r->detachFrameBufferTextures();
  const QN_FRAMEBUFFER_ATTACHMENT one = QN_FRAMEBUFFER_ATTACHMENT_COLOR0;
  r->setDrawBuffers(1, &one);
  // The status is an error here, yet nothing is traced: the missing capability is answered by the
  // return value alone, unlike an incomplete frame buffer.
  EXPECT_EQ(QN_RETURN_CODE_ERROR, r->checkFrameBufferStatus());
  EXPECT_TRUE(log.calls().empty());
  EXPECT_TRUE(traces.lines.empty());
}
