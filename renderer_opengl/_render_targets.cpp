// Render targets over GL_EXT_framebuffer_object: thin, stateless calls. The
// engine's render-target objects own the frame-buffer and render-buffer
// names and decide the order of the calls; the renderer keeps no record of
// them and restores nothing (a bound frame buffer stays bound).
//
// Without QN_GPU_CAP_FBO (QN_GPU_CAP_MRT for the multiple-target calls) an
// operation does nothing and creates answer 0.
#include "_textures.h"
#include "qnTraceMgr.h"

namespace {

// Early revisions of the extension had this status right after the
// missing-attachment one; current headers no longer name it.
constexpr GLenum kFramebufferIncompleteDuplicateAttachment = 0x8CD8;

// setDrawBuffers builds its list in a fixed array of this many entries.
constexpr int kMaxDrawBuffers = 10;

GLenum _attachment(QN_FRAMEBUFFER_ATTACHMENT attachment) {
  switch (attachment) {
    case QN_FRAMEBUFFER_ATTACHMENT_COLOR0:
      return GL_COLOR_ATTACHMENT0_EXT;
    case QN_FRAMEBUFFER_ATTACHMENT_COLOR1:
      return GL_COLOR_ATTACHMENT1_EXT;
    case QN_FRAMEBUFFER_ATTACHMENT_COLOR2:
      return GL_COLOR_ATTACHMENT2_EXT;
    case QN_FRAMEBUFFER_ATTACHMENT_COLOR3:
      return GL_COLOR_ATTACHMENT3_EXT;
    case QN_FRAMEBUFFER_ATTACHMENT_DEPTH:
      return GL_DEPTH_ATTACHMENT_EXT;
    case QN_FRAMEBUFFER_ATTACHMENT_STENCIL:
      return GL_STENCIL_ATTACHMENT_EXT;
    default:
      return GL_NONE;  // 0 and unknown codes; there is no code for the window's buffers
  }
}

// Level 0 of a 2D texture, a rectangle texture or one cube face; false for
// the types that cannot be attached (1D, 3D).
bool _attachmentTarget(const qnTextureData* texture, GLenum* target) {
  switch (texture->m_type) {
    case QN_TEXTURE_TYPE_1D:
    case QN_TEXTURE_TYPE_3D:
      return false;
    case QN_TEXTURE_TYPE_RECTANGLE:
      *target = GL_TEXTURE_RECTANGLE_ARB;
      return true;
    case QN_TEXTURE_TYPE_CUBE_MAP: {
      const int face = texture->m_currentCubeFace;
      *target = (face >= 0 && face < QN_CUBE_MAP_FACE_COUNT) ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : GL_TEXTURE_2D;
      return true;
    }
    default:
      *target = GL_TEXTURE_2D;
      return true;
  }
}

const char* _incompleteCause(GLenum status) {
  switch (status) {
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT:
      return "Cause: GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT";
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT:
      return "Cause: GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT";
    case kFramebufferIncompleteDuplicateAttachment:
      return "Cause: GL_FRAMEBUFFER_INCOMPLETE_DUPLICATE_ATTACHMENT_EXT";
    case GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT:
      return "Cause: GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT";
    case GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT:
      return "Cause: GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT";
    case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER_EXT:
      return "Cause: GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER_EXT";
    case GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER_EXT:
      return "Cause: GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER_EXT";
    case GL_FRAMEBUFFER_UNSUPPORTED_EXT:
      return "Cause: GL_FRAMEBUFFER_UNSUPPORTED_EXT";
    default:
      return "Cause: unknown error";
  }
}

}  // namespace

// --- frame buffers and render buffers -------------------------------------------

unsigned int qnRendererOpenGL::createFrameBuffer() {
  GLuint name = 0;
  if (_canCall(this, QN_GPU_CAP_FBO, m_gl.glGenFramebuffersEXT)) m_gl.glGenFramebuffersEXT(1, &name);
  return name;
}

void qnRendererOpenGL::deleteFrameBuffer(unsigned int frameBuffer) {
  if (_canCall(this, QN_GPU_CAP_FBO, m_gl.glDeleteFramebuffersEXT)) m_gl.glDeleteFramebuffersEXT(1, &frameBuffer);
}

void qnRendererOpenGL::bindFrameBuffer(unsigned int frameBuffer) {
  if (_canCall(this, QN_GPU_CAP_FBO, m_gl.glBindFramebufferEXT))
    m_gl.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, frameBuffer);
}

namespace {
// A new render buffer with storage of the format; the binding goes back to 0.
unsigned int _createRenderBuffer(qnRendererOpenGL* r, GLenum format, int width, int height) {
  const qnGLEntryPoints& gl = r->m_gl;
  if (!_canCall(r, QN_GPU_CAP_FBO, gl.glGenRenderbuffersEXT) || !gl.glBindRenderbufferEXT ||
      !gl.glRenderbufferStorageEXT)
    return 0;
  GLuint name = 0;
  gl.glGenRenderbuffersEXT(1, &name);
  gl.glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, name);
  gl.glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, format, width, height);
  gl.glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, 0);
  return name;
}
}  // namespace

unsigned int qnRendererOpenGL::createDepthRenderBuffer(int width, int height) {
  return _createRenderBuffer(this, GL_DEPTH_COMPONENT, width, height);
}

unsigned int qnRendererOpenGL::createStencilRenderBuffer(int width, int height) {
  return _createRenderBuffer(this, GL_STENCIL_INDEX, width, height);
}

void qnRendererOpenGL::deleteRenderBuffer(unsigned int renderBuffer) {
  if (_canCall(this, QN_GPU_CAP_FBO, m_gl.glDeleteRenderbuffersEXT)) m_gl.glDeleteRenderbuffersEXT(1, &renderBuffer);
}

void qnRendererOpenGL::bindRenderBuffer(unsigned int renderBuffer) {
  if (_canCall(this, QN_GPU_CAP_FBO, m_gl.glBindRenderbufferEXT))
    m_gl.glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, renderBuffer);
}

// --- attachments ------------------------------------------------------------------

// Every colour attachment loses whatever texture kind it held: rectangle, 2D
// and each cube face are cleared in turn. Depth and stencil stay.
void qnRendererOpenGL::detachFrameBufferTextures() {
  if (!_canCall(this, QN_GPU_CAP_FBO, m_gl.glFramebufferTexture2DEXT)) return;
  const GLenum attachments[] = {GL_COLOR_ATTACHMENT0_EXT, GL_COLOR_ATTACHMENT1_EXT, GL_COLOR_ATTACHMENT2_EXT,
                                GL_COLOR_ATTACHMENT3_EXT};
  for (GLenum attachment : attachments) {
    m_gl.glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, attachment, GL_TEXTURE_RECTANGLE_ARB, 0, 0);
    m_gl.glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, attachment, GL_TEXTURE_2D, 0, 0);
    for (int face = 0; face < QN_CUBE_MAP_FACE_COUNT; ++face)
      m_gl.glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, attachment, GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, 0);
  }
}

void qnRendererOpenGL::attachFrameBufferTexture(qnTextureData* texture, QN_FRAMEBUFFER_ATTACHMENT attachment) {
  if (!texture || !_canCall(this, QN_GPU_CAP_FBO, m_gl.glFramebufferTexture2DEXT)) return;
  GLenum target;
  if (!_attachmentTarget(texture, &target)) return;
  const GLenum point = _attachment(attachment);
  m_gl.glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, point, target, texture->m_glName, 0);
  // A depth or stencil texture on its own is a depth-only target (shadow
  // maps): without colour buffers the frame buffer would be incomplete.
  if (point == GL_DEPTH_ATTACHMENT_EXT || point == GL_STENCIL_ATTACHMENT_EXT) {
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
  }
}

void qnRendererOpenGL::attachDepthRenderBuffer(unsigned int renderBuffer) {
  if (_canCall(this, QN_GPU_CAP_FBO, m_gl.glFramebufferRenderbufferEXT))
    m_gl.glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, renderBuffer);
}

void qnRendererOpenGL::attachStencilRenderBuffer(unsigned int renderBuffer) {
  if (_canCall(this, QN_GPU_CAP_FBO, m_gl.glFramebufferRenderbufferEXT))
    m_gl.glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, renderBuffer);
}

void qnRendererOpenGL::setDrawBuffer(QN_FRAMEBUFFER_ATTACHMENT attachment) {
  if (m_hardwareCaps.getGPUCap(QN_GPU_CAP_FBO) == QN_TRUE) glDrawBuffer(_attachment(attachment));
}

void qnRendererOpenGL::setReadBuffer(QN_FRAMEBUFFER_ATTACHMENT attachment) {
  if (m_hardwareCaps.getGPUCap(QN_GPU_CAP_FBO) == QN_TRUE) glReadBuffer(_attachment(attachment));
}

// --- multiple render targets ---------------------------------------------------------

void qnRendererOpenGL::attachFrameBufferTextureMRT(qnTextureData* texture, QN_FRAMEBUFFER_ATTACHMENT attachment) {
  if (!texture || texture->m_type != QN_TEXTURE_TYPE_2D) return;
  if (!_canCall(this, QN_GPU_CAP_MRT, m_gl.glFramebufferTexture2DEXT)) return;
  m_gl.glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, _attachment(attachment), GL_TEXTURE_2D, texture->m_glName, 0);
}

// More buffers than the list holds are refused as a whole rather than cut:
// a shader would write its extra outputs nowhere without a sign.
void qnRendererOpenGL::setDrawBuffers(int count, const QN_FRAMEBUFFER_ATTACHMENT* attachments) {
  if (!_canCall(this, QN_GPU_CAP_MRT, m_gl.glDrawBuffers)) return;
  if (count < 0 || count > kMaxDrawBuffers) {
    qnTraceMgr::getInstance()->logTrace(
        QN_TRACE_LEVEL_WARNING,
        "qnRendererOpenGL::setDrawBuffers(): %d draw buffers refused - from 0 to %d can be set.", count,
        kMaxDrawBuffers);
    return;
  }
  if (count > 0 && !attachments) {
    qnTraceMgr::getInstance()->logTrace(QN_TRACE_LEVEL_WARNING,
                                        "qnRendererOpenGL::setDrawBuffers(): no draw buffer list given.");
    return;
  }
  GLenum list[kMaxDrawBuffers];
  for (GLenum& entry : list) entry = GL_NONE;
  for (int i = 0; i < count; ++i) list[i] = _attachment(attachments[i]);
  m_gl.glDrawBuffers(count, list);
}

// --- completeness ----------------------------------------------------------------------

QN_RETURN_CODE qnRendererOpenGL::checkFrameBufferStatus() {
  if (!_canCall(this, QN_GPU_CAP_FBO, m_gl.glCheckFramebufferStatusEXT)) return QN_RETURN_CODE_ERROR;
  const GLenum status = m_gl.glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
  if (status == GL_FRAMEBUFFER_COMPLETE_EXT) return QN_RETURN_CODE_OK;
  _logWarning("Framebuffer incomplete");
  _logWarning("%s", _incompleteCause(status));
  return QN_RETURN_CODE_ERROR;
}
