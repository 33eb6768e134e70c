// Startup probes the driver once: version, vendor, extensions, limits and
// every capability flag, resolves the optional entry points group by group,
// and writes the capability report. From then on the other units test the
// flags and never ask the driver again. Shutdown gives back what startup and
// the render-window code took; entry points and the capability record stay,
// a new startup refills them.
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <cstring>

#include "qnError.h"
#include "qnKma.h"
#include "qnRendererOpenGL.h"
#include "qnTraceMgr.h"

namespace {

// This tag goes with __LINE__ into every qnKma call below that allocates memory or announces a
// free, so both sides of an allocation name this unit.
const char* const kUnitTag = "_startup_shutdown";

qnTraceMgr* _trace() { return qnTraceMgr::getInstance(); }

// Drivers leave the value untouched for a name they do not know; the caller's
// field then keeps 0 rather than stack garbage.
int _getInteger(GLenum name) {
  // Four slots because some names write more than one value: GL_MAX_VIEWPORT_DIMS stores a width
  // and a height. With a single int the second value would land on the stack beside it. Only the
  // first value is returned.
  GLint values[4] = {0, 0, 0, 0};
  glGetIntegerv(name, values);
  return values[0];
}

// The caller picks the result for a name the driver does not know: startup passes 1.0 for the
// anisotropy limit and 0.0 for the point size.
float _getFloat(GLenum name, float otherwise) {
  GLfloat values[4] = {otherwise, otherwise, otherwise, otherwise};
  glGetFloatv(name, values);
  return values[0];
}

}  // namespace

// Fills the m_gl pointers of one group. The list macro expands to one if block per entry point,
// and only the blocks of the requested group do any work. A name the driver does not export leaves
// a null pointer and a debug trace, not an error, so a set capability flag alone does not prove
// that a pointer can be called.
void qnRendererOpenGL::_resolveGLEntryPoints(QN_GL_GROUP group) {
// The name serves both as the m_gl member and, through #name, as the string looked up in the
// driver, so the two must be spelled the same. The group argument is pasted onto QN_GL_GROUP_,
// which means each list entry has to use the suffix of an existing group.
#define QN_GL_RESOLVE_ENTRY_POINT(g, type, name)                                                               \
  if (group == QN_GL_GROUP_##g) {                                                                              \
    m_gl.name = qnGetProcAddress<type>(#name);                                              \
    if (!m_gl.name)                                                                                            \
      _trace()->logTrace(QN_TRACE_LEVEL_DEBUG, "qnRendererOpenGL::startup(): %s entry point %s not exported.", \
                         kGLGroupLabel[group], #name);                                                         \
  }
  QN_GL_ENTRY_POINTS(QN_GL_RESOLVE_ENTRY_POINT)
#undef QN_GL_RESOLVE_ENTRY_POINT
}

// The only failure is a current window that does not validate; a missing feature just leaves its
// flag off and startup still returns OK. The extension list and the version are gathered ahead of
// every extension and version test, and new probes belong after them.
QN_RETURN_CODE qnRendererOpenGL::startup() {
  // A second call without a shutdown in between returns OK at once and leaves the record, the
  // entry points and the light table as they are.
  if (getEventState(QN_EVENT_RENDERER_STARTED) == QN_TRUE) return QN_RETURN_CODE_OK;

  // The check needs both the option and a current window. With no current window startup goes on,
  // and queries that get no answer yield their fallback values. The early return comes before the
  // record is reset, so a refused startup changes no capability.
  if (getOption(QN_RENDERER_OPTION_VALIDATE_RENDER_WINDOW) == QN_TRUE && m_pCurrentRenderWindow &&
      m_pCurrentRenderWindow->isValid() != QN_TRUE) {
    _trace()->logTrace(QN_TRACE_LEVEL_WARNING,
                       "qnRendererOpenGL::startup(): please, create a valid render window context before call "
                       "renderer startup().");
    qnError::getInstance()->setCode(2);
    qnError::getInstance()->setDescription(
        "qnRendererOpenGL: please, create a valid render window context before call renderer startup().");
    return QN_RETURN_CODE_INVALID_RENDER_WINDOW;
  }

  _trace()->logTrace(QN_TRACE_LEVEL_DEBUG, "qnRendererOpenGL::startup(): in progress...");
  qnHardwareCaps& caps = m_hardwareCaps;
  // The multisample capability is decided by the window code, which runs
  // before startup; the reset of the record must not forget it.
  const QN_BOOLEAN multisample = caps.getGPUCap(QN_GPU_CAP_MULTISAMPLE);
  // Several flags below are only ever set to QN_TRUE, among them DOT3 bump, texture rectangle,
  // float textures, instancing and timer query. They depend on this reset; without it a later
  // startup on a lesser driver would keep them on.
  caps.init();
  caps.setGPUCap(QN_GPU_CAP_MULTISAMPLE, multisample);

  _buildOpenGLExtensionsList(&m_extensionList);
  _detectOpenGLAPIVersion();
  _detectGraphicsController();
  caps.NVIDIA_ControlPanelData_Read();

  // This group is resolved without any capability test, as is the ranged drawing group further
  // down. No flag is set for either, so the pointer itself is the only thing a caller can test.
  _resolveGLEntryPoints(QN_GL_GROUP_SWAP_CONTROL);

  caps.m_maxElementsVertices = _getInteger(GL_MAX_ELEMENTS_VERTICES);
  _logInfo("Vertex Array max vertices: %d", caps.m_maxElementsVertices);
  caps.m_maxElementsIndices = _getInteger(GL_MAX_ELEMENTS_INDICES);
  _logInfo("Vertex Array max indices: %d", caps.m_maxElementsIndices);

  _resolveGLEntryPoints(QN_GL_GROUP_RANGED_DRAWING);

  // Of the two dimensions GL reports, only the first, the maximum width, is kept.
  caps.m_maxViewportSize = _getInteger(GL_MAX_VIEWPORT_DIMS);
  _logInfo("Max Viewport Size: %d", caps.m_maxViewportSize);

  caps.setGPUCap(QN_GPU_CAP_MULTITEXTURING, _isOpenGLVersionSupported(1, 3));

  // Before OpenGL 1.2 the count is taken as 1 without asking. The value logged here is the
  // fixed-function one and may be raised below.
  caps.m_numTextureUnits = _isOpenGLVersionSupported(1, 2) == QN_TRUE ? _getInteger(GL_MAX_TEXTURE_UNITS_ARB) : 1;
  _logInfo("Number of ARB texture units: %d", caps.m_numTextureUnits);

  caps.m_maxTextureSize = _getInteger(GL_MAX_TEXTURE_SIZE);
  _logInfo("Max texture 2D size: %dx%d pixels", caps.m_maxTextureSize, caps.m_maxTextureSize);

  caps.m_numVertexShaderTextureSamplers = _getInteger(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS);
  _logInfo("Number of vertex shader texture samplers: %d", caps.m_numVertexShaderTextureSamplers);
  // This count also decides the texture units: with 4 fixed-function units and 16 samplers
  // m_numTextureUnits ends at 8, while with 4 samplers it stays at 4.
  caps.m_numPixelShaderTextureSamplers = _getInteger(GL_MAX_TEXTURE_IMAGE_UNITS);
  _logInfo("Number of pixel shader texture samplers: %d", caps.m_numPixelShaderTextureSamplers);
  // Shader-capable hardware is used through 8 units, whatever the
  // fixed-function pipeline reports.
  if (caps.m_numPixelShaderTextureSamplers >= 8) caps.m_numTextureUnits = 8;

  if (caps.getGPUCap(QN_GPU_CAP_MULTITEXTURING) == QN_TRUE) {
    _resolveGLEntryPoints(QN_GL_GROUP_MULTITEXTURING);
    _logInfo("Multitexturing supported - OpenGL >= 1.3");
  } else {
    _logInfo("Multitexturing NOT supported.");
  }

  caps.setGPUCap(QN_GPU_CAP_ANISOTROPIC_FILTERING, _isExtensionSupported("GL_EXT_texture_filter_anisotropic"));
  if (caps.getGPUCap(QN_GPU_CAP_ANISOTROPIC_FILTERING) == QN_TRUE) {
    // 1.0 is GL's value for no anisotropy, so a driver that gives no answer ends up with plain
    // filtering instead of an invalid 0.
    caps.m_maxAnisotropy = _getFloat(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, 1.0f);
    _logInfo("texture_filter_anisotropic supported - max anisotropic value: %.2f", caps.m_maxAnisotropy);
    // Mesa's llvmpipe offers anisotropic filtering, but its sampler can
    // spend seconds, at times minutes, on one frame once some textured
    // triangle is seen nearly edge-on (the instancing ring hits this within
    // a second of animation). Its textures are filtered without anisotropy.
    if (caps.m_maxAnisotropy > 1.0f && std::strncmp(caps.getRendererStr(), "llvmpipe", 8) == 0) {
      // Only the limit drops; the capability flag stays QN_TRUE. Code that sets anisotropy
      // therefore has to respect m_maxAnisotropy and not just the flag. The test compares the
      // first 8 characters because the renderer string goes on after the name.
      caps.m_maxAnisotropy = 1.0f;
      _logInfo("llvmpipe: anisotropic filtering limited to 1.0, the software sampler stalls on steep triangles.");
    }
  } else {
    _logInfo("texture_filter_anisotropic NOT supported - max anisotropic value: 1.0");
    // The limit is valid in this branch too, so it can be used as an upper bound without testing
    // the flag first.
    caps.m_maxAnisotropy = 1.0f;
  }

  caps.setGPUCap(QN_GPU_CAP_HW_MIPMAP_GENERATION, _isOpenGLVersionSupported(1, 4));
  _logInfo(caps.getGPUCap(QN_GPU_CAP_HW_MIPMAP_GENERATION) == QN_TRUE ? "Hardware generation of mipmaps supported."
                                                                      : "Hardware generation of mipmaps NOT supported.");

  caps.setGPUCap(QN_GPU_CAP_CUBE_MAPPING, _isOpenGLVersionSupported(1, 3));
  _logInfo(caps.getGPUCap(QN_GPU_CAP_CUBE_MAPPING) == QN_TRUE ? "Cube mapping supported." : "Cube mapping NOT supported.");

  // The unit count tested here is the one already raised for shader hardware. A driver with 2
  // fixed-function units and 16 samplers counts as 8 and passes, while 2 units with 4 samplers
  // fails even if both extensions exist.
  if (_isExtensionSupported("GL_ARB_texture_env_combine") == QN_TRUE &&
      _isExtensionSupported("GL_ARB_texture_env_dot3") == QN_TRUE && caps.m_numTextureUnits >= 3)
    caps.setGPUCap(QN_GPU_CAP_DOT3_BUMP, QN_TRUE);
  _logInfo(caps.getGPUCap(QN_GPU_CAP_DOT3_BUMP) == QN_TRUE ? "DOT3 Bump mapping supported." : "DOT3 Bump NOT supported.");

  caps.setGPUCap(QN_GPU_CAP_SEPARATE_SPECULAR_COLOR, _isExtensionSupported("GL_EXT_separate_specular_color"));
  // Unlike most probes this one changes GL state. Specular light is added after texturing, so
  // highlights are not darkened by the texture, and the local viewer computes them from the real
  // direction to the eye.
  if (caps.getGPUCap(QN_GPU_CAP_SEPARATE_SPECULAR_COLOR) == QN_TRUE) {
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);
    _logInfo("Separate specular color supported.");
  } else {
    _logInfo("Separate specular color NOT supported.");
  }

  // Both NV limits are asked without testing for an extension. A 0 in the record means that the
  // driver did not know the name.
  caps.m_maxShininess = 0;
  caps.m_maxShininess = _getInteger(GL_MAX_SHININESS_NV);
  _logInfo("MAX_SHININESS_NV = %d", caps.m_maxShininess);
  caps.m_maxSpotExponent = 0;
  caps.m_maxSpotExponent = _getInteger(GL_MAX_SPOT_EXPONENT_NV);
  _logInfo("MAX_SPOT_EXPONENT_NV = %d", caps.m_maxSpotExponent);

  caps.setGPUCap(QN_GPU_CAP_VBO, _isOpenGLVersionSupported(1, 5));
  if (caps.getGPUCap(QN_GPU_CAP_VBO) == QN_TRUE) {
    _resolveGLEntryPoints(QN_GL_GROUP_BUFFER_OBJECTS);
    _logInfo("Vertex Buffer Object supported - init entry points ok.");
  } else {
    _logInfo("Vertex Buffer Object NOT supported.");
  }

  // The GLSL flag needs 2.0, while the 1.5 flag repeats the test made for vertex buffers, so those
  // two always agree after startup.
  caps.setGPUCap(QN_GPU_CAP_GLSL, _isOpenGLVersionSupported(2, 0));
  caps.setGPUCap(QN_GPU_CAP_OPENGL_1_5, _isOpenGLVersionSupported(1, 5));

  if (caps.getGPUCap(QN_GPU_CAP_GLSL) == QN_TRUE) {
    _resolveGLEntryPoints(QN_GL_GROUP_GLSL);
    // These limits count single floats, not vectors: 1024 components hold 256 vec4 values. Without
    // OpenGL 2.0 the fields keep what the reset left in them.
    caps.m_maxVertexUniformComponents = _getInteger(GL_MAX_VERTEX_UNIFORM_COMPONENTS);
    _logInfo("MAX_VERTEX_UNIFORM_COMPONANTS = %d", caps.m_maxVertexUniformComponents);
    caps.m_maxFragmentUniformComponents = _getInteger(GL_MAX_FRAGMENT_UNIFORM_COMPONENTS);
    _logInfo("MAX_FRAGMENT_UNIFORM_COMPONENTS = %d", caps.m_maxFragmentUniformComponents);
    // Asked without testing for geometry shaders; 0 is the result where the driver has none.
    caps.m_maxGeometryUniformComponents = _getInteger(GL_MAX_GEOMETRY_UNIFORM_COMPONENTS_EXT);
    _logInfo("MAX_GEOMETRY_UNIFORM_COMPONENTS = %d", caps.m_maxGeometryUniformComponents);
    caps.m_maxVaryingFloats = _getInteger(GL_MAX_VARYING_FLOATS);
    _logInfo("MAX_VARYING_FLOATS = %d", caps.m_maxVaryingFloats);
    caps.m_maxVertexAttribs = _getInteger(GL_MAX_VERTEX_ATTRIBS);
    _logInfo("MAX_VERTEX_ATTRIBS = %d", caps.m_maxVertexAttribs);
    _logInfo("GLSL GL2 codepath supported. Entry points initialized.");
  } else {
    _logInfo("GLSL GL2 codepath NOT supported.");
  }

  // The query runs whatever the GLSL flag says, since glGetString returns null when it has no
  // answer. A null string and a failed allocation both end in the "could not fetch" branch.
  const char* glslVersion = reinterpret_cast<const char*>(glGetString(GL_SHADING_LANGUAGE_VERSION));
  const size_t glslLength = glslVersion ? std::strlen(glslVersion) : 0;
  // The extra byte holds the terminator: "1.20" has 4 characters and takes 5 bytes. The memcpy
  // below copies the same length + 1.
  char* glslCopy = glslVersion ? static_cast<char*>(qnKma::heap_alloc(glslLength + 1, kUnitTag, __LINE__)) : nullptr;
  if (glslCopy) {
    std::memcpy(glslCopy, glslVersion, glslLength + 1);
    caps.setGLSLVersionStr(glslCopy);
    _logInfo("OpenGL Shading Language (GLSL) %s supported - very very good! welcome to the amazing world of real time "
             "shaders!",
             caps.getGLSLVersionStr());
    // Each heap_free in this unit is preceded by this call, which gives the tag and line for the
    // free that follows. Keep the two together, with no other free in between.
    qnKma::_set_next_free(kUnitTag, __LINE__);
    qnKma::heap_free(glslCopy);
  } else {
    _logInfo("Could not fetch GLSL version!");
  }

  caps.setGPUCap(QN_GPU_CAP_STENCIL_WRAP, _isExtensionSupported("GL_EXT_stencil_wrap"));

  caps.setGPUCap(QN_GPU_CAP_STENCIL_TWO_SIDE, _isExtensionSupported("GL_EXT_stencil_two_side"));
  if (caps.getGPUCap(QN_GPU_CAP_STENCIL_TWO_SIDE) == QN_TRUE) {
    _resolveGLEntryPoints(QN_GL_GROUP_TWO_SIDED_STENCIL);
    _logInfo("Stencil Two Sides supported.");
  } else {
    _logInfo("Stencil Two Sides NOT supported.");
  }

  // No capability flag goes with the OpenGL 2.0 separate stencil functions, so users of this group
  // have only the pointers to test.
  if (_isOpenGLVersionSupported(2, 0) == QN_TRUE) _resolveGLEntryPoints(QN_GL_GROUP_SEPARATE_STENCIL);

  // setStencilFunc uses the ATI call whenever this flag and the pointer are there.
  // setStencilOpSeparate prefers the EXT two-sided path and takes the ATI one second.
  caps.setGPUCap(QN_GPU_CAP_ATI_SEPARATE_STENCIL, _isExtensionSupported("GL_ATI_separate_stencil"));
  if (caps.getGPUCap(QN_GPU_CAP_ATI_SEPARATE_STENCIL) == QN_TRUE) {
    _resolveGLEntryPoints(QN_GL_GROUP_ATI_SEPARATE_STENCIL);
    _logInfo("ATI separate stencil supported.");
  } else {
    _logInfo("ATI separate stencil NOT supported.");
  }

  // Depth clamping is switched with glEnable and needs no entry point, so the flag is all there is
  // to record.
  caps.setGPUCap(QN_GPU_CAP_DEPTH_CLAMP, _isExtensionSupported("GL_NV_depth_clamp"));
  _logInfo(caps.getGPUCap(QN_GPU_CAP_DEPTH_CLAMP) == QN_TRUE ? "Depth Clamping supported." : "Depth Clamping NOT supported.");

  caps.setGPUCap(QN_GPU_CAP_POINT_SPRITE, _isOpenGLVersionSupported(2, 0));
  if (caps.getGPUCap(QN_GPU_CAP_POINT_SPRITE) == QN_TRUE) {
    _resolveGLEntryPoints(QN_GL_GROUP_POINT_PARAMETERS);
    // This reads the current upper clamp of the point size, which by default is the largest size
    // the driver supports. Writing the same value back below keeps it stable, so another startup
    // in the same context reads the same number.
    caps.m_maxPointSize = _getFloat(GL_POINT_SIZE_MAX_ARB, 0.0f);
    _logInfo("point_sprite supported - point_sprite max size = %f.", caps.m_maxPointSize);
    // The flag comes from the version alone, so the pointer is tested before the call. The sprite
    // functions also require glPointParameterfv and do nothing without it.
    if (m_gl.glPointParameterf) {
      m_gl.glPointParameterf(GL_POINT_SIZE_MIN_ARB, 1.0f);
      m_gl.glPointParameterf(GL_POINT_SIZE_MAX_ARB, caps.m_maxPointSize);
    }
  } else {
    _logInfo("point_sprite NOT supported");
  }

  // Pixel buffers resolve nothing of their own: they use the buffer object functions, already
  // fetched because a 2.0 driver also passes the 1.5 test.
  caps.setGPUCap(QN_GPU_CAP_PBO, _isOpenGLVersionSupported(2, 0));
  _logInfo(caps.getGPUCap(QN_GPU_CAP_PBO) == QN_TRUE ? "Pixel Buffer Object (PBO) supported"
                                                     : "Pixel Buffer Object (PBO) NOT supported");

  caps.setGPUCap(QN_GPU_CAP_FBO, _isExtensionSupported("GL_EXT_framebuffer_object"));
  if (caps.getGPUCap(QN_GPU_CAP_FBO) == QN_TRUE) {
    _resolveGLEntryPoints(QN_GL_GROUP_FRAMEBUFFER_OBJECTS);
    _logInfo("Frame Buffer Object (FBO) supported");
  } else {
    _logInfo("Frame Buffer Object (FBO) NOT supported");
  }

  caps.setGPUCap(QN_GPU_CAP_TEXTURE_COMPRESSION, _isOpenGLVersionSupported(1, 3));
  if (caps.getGPUCap(QN_GPU_CAP_TEXTURE_COMPRESSION) == QN_TRUE) {
    _resolveGLEntryPoints(QN_GL_GROUP_COMPRESSED_TEXTURES);
    _logInfo("Texture Compression supported");
  } else {
    _logInfo("Texture Compression NOT supported");
  }

  // S3TC and 3Dc only tell which formats the driver takes. Uploading such data still needs the
  // entry points of the compressed texture group above, which has its own flag.
  caps.setGPUCap(QN_GPU_CAP_S3TC, _isExtensionSupported("GL_EXT_texture_compression_s3tc"));
  _logInfo(caps.getGPUCap(QN_GPU_CAP_S3TC) == QN_TRUE ? "S3TC Texture Compression supported"
                                                      : "S3TC Texture Compression NOT supported");

  caps.setGPUCap(QN_GPU_CAP_ATI_3DC, _isExtensionSupported("GL_ATI_texture_compression_3dc"));
  _logInfo(caps.getGPUCap(QN_GPU_CAP_ATI_3DC) == QN_TRUE ? "ATI 3Dc Texture Compression supported"
                                                         : "ATI 3Dc Texture Compression NOT supported");

  caps.setGPUCap(QN_GPU_CAP_NPOT_TEXTURES, _isOpenGLVersionSupported(2, 0));
  _logInfo(caps.getGPUCap(QN_GPU_CAP_NPOT_TEXTURES) == QN_TRUE
               ? "Regular non-power of two (NPOT) textures supported"
               : "Regular non-power of two (NPOT) textures NOT supported");

  // The three names stand for the same feature and share their enum values, so any one of them is
  // enough and a single limit query serves them all.
  if (_isExtensionSupported("GL_NV_texture_rectangle") == QN_TRUE ||
      _isExtensionSupported("GL_ARB_texture_rectangle") == QN_TRUE ||
      _isExtensionSupported("GL_EXT_texture_rectangle") == QN_TRUE)
    caps.setGPUCap(QN_GPU_CAP_TEXTURE_RECTANGLE, QN_TRUE);
  if (caps.getGPUCap(QN_GPU_CAP_TEXTURE_RECTANGLE) == QN_TRUE) {
    _logInfo("Texture Rectangles supported");
    caps.m_maxRectangleTextureSize = _getInteger(GL_MAX_RECTANGLE_TEXTURE_SIZE_ARB);
    _logInfo("Max texture rectangle size: %dx%d pixels", caps.m_maxRectangleTextureSize,
             caps.m_maxRectangleTextureSize);
  } else {
    _logInfo("Texture Rectangles NOT supported");
  }

  static const char* const kFloatTextureExtensions[] = {"GL_ARB_texture_float", "GL_ATI_texture_float",
                                                        "GL_NV_float_buffer"};
  // The loop does not stop at the first match, so that the report names each float extension
  // present; one match is enough to set the flag.
  for (const char* name : kFloatTextureExtensions) {
    if (_isExtensionSupported(name) != QN_TRUE) continue;
    caps.setGPUCap(QN_GPU_CAP_FLOAT_TEXTURES, QN_TRUE);
    _logInfo("%s supported", name);
  }
  _logInfo(caps.getGPUCap(QN_GPU_CAP_FLOAT_TEXTURES) == QN_TRUE ? "Floating Point Textures supported"
                                                                : "Floating Point Textures NOT supported");

  // The limits in this and the following blocks are read only when their extension is present.
  // Otherwise the fields keep their reset value.
  if (_isExtensionSupported("GL_EXT_bindable_uniform") == QN_TRUE) {
    caps.m_maxVertexBindableUniforms = _getInteger(GL_MAX_VERTEX_BINDABLE_UNIFORMS_EXT);
    _logInfo("G80 GPU and up: MAX_VERTEX_BINDABLE_UNIFORMS: %d", caps.m_maxVertexBindableUniforms);
    caps.m_maxFragmentBindableUniforms = _getInteger(GL_MAX_FRAGMENT_BINDABLE_UNIFORMS_EXT);
    _logInfo("G80 GPU and up: MAX_FRAGMENT_BINDABLE_UNIFORMS: %d", caps.m_maxFragmentBindableUniforms);
    caps.m_maxGeometryBindableUniforms = _getInteger(GL_MAX_GEOMETRY_BINDABLE_UNIFORMS_EXT);
    _logInfo("G80 GPU and up: MAX_GEOMETRY_BINDABLE_UNIFORMS: %d", caps.m_maxGeometryBindableUniforms);
    caps.m_maxBindableUniformSize = _getInteger(GL_MAX_BINDABLE_UNIFORM_SIZE_EXT);
    _logInfo("G80 GPU and up: MAX_BINDABLE_UNIFORM_SIZE: %d", caps.m_maxBindableUniformSize);
  }
  if (_isExtensionSupported("GL_EXT_geometry_shader4") == QN_TRUE) {
    caps.m_maxGeometryTextureImageUnits = _getInteger(GL_MAX_GEOMETRY_TEXTURE_IMAGE_UNITS_EXT);
    _logInfo("G80 GPU and up: MAX_GEOMETRY_TEXTURE_IMAGE_UNITS: %d", caps.m_maxGeometryTextureImageUnits);
    caps.m_maxGeometryOutputVertices = _getInteger(GL_MAX_GEOMETRY_OUTPUT_VERTICES_EXT);
    _logInfo("G80 GPU and up: MAX_GEOMETRY_OUTPUT_VERTICES: %d", caps.m_maxGeometryOutputVertices);
  }
  if (_isExtensionSupported("GL_NV_gpu_program4") == QN_TRUE) {
    // The minimum offset is normally negative, -8 for example, so it has to stay a signed value.
    caps.m_minProgramTexelOffset = _getInteger(GL_MIN_PROGRAM_TEXEL_OFFSET_NV);
    _logInfo("G80 GPU and up: MIN_PROGRAM_TEXEL_OFFSET: %d", caps.m_minProgramTexelOffset);
    caps.m_maxProgramTexelOffset = _getInteger(GL_MAX_PROGRAM_TEXEL_OFFSET_NV);
    _logInfo("G80 GPU and up: MAX_PROGRAM_TEXEL_OFFSET: %d", caps.m_maxProgramTexelOffset);
  }
  if (_isExtensionSupported("GL_EXT_texture_array") == QN_TRUE) {
    caps.m_maxArrayTextureLayers = _getInteger(GL_MAX_ARRAY_TEXTURE_LAYERS_EXT);
    _logInfo("G80 GPU and up: MAX_ARRAY_TEXTURE_LAYERS: %d", caps.m_maxArrayTextureLayers);
  }
  if (_isExtensionSupported("GL_EXT_texture_buffer_object") == QN_TRUE) {
    caps.m_maxTextureBufferSize = _getInteger(GL_MAX_TEXTURE_BUFFER_SIZE_EXT);
    // Only the log line divides; the record keeps the raw number. 134217728 is printed as 128, and
    // anything below 1048576 is printed as 0.
    _logInfo("G80 GPU and up: MAX_TEXTURE_BUFFER_SIZE: %d Mb", caps.m_maxTextureBufferSize / 1048576);
  }

  if (_isExtensionSupported("GL_EXT_draw_instanced") == QN_TRUE) {
    caps.setGPUCap(QN_GPU_CAP_GEOMETRY_INSTANCING, QN_TRUE);
    _resolveGLEntryPoints(QN_GL_GROUP_INSTANCING);
    _logInfo("G80 GPU and up: geometry instancing supported - functions initialized.");
  }

  caps.m_maxDrawBuffers = _getInteger(GL_MAX_DRAW_BUFFERS_ARB);
  _logInfo("Multiple render targets: Max draw buffers: %d", caps.m_maxDrawBuffers);
  // Resolved before the test because the test needs the pointer. Multiple render targets require
  // the extension, more than one draw buffer and an exported glDrawBuffers: a limit of 8 with a
  // null pointer still turns the flag off.
  _resolveGLEntryPoints(QN_GL_GROUP_DRAW_BUFFERS);
  if (_isExtensionSupported("GL_ARB_draw_buffers") == QN_TRUE && caps.m_maxDrawBuffers > 1 && m_gl.glDrawBuffers) {
    _logInfo("Multiple render targets supported");
    _logInfo("Max draw buffers: %d", caps.m_maxDrawBuffers);
    caps.setGPUCap(QN_GPU_CAP_MRT, QN_TRUE);
  } else {
    _logInfo("Multiple render targets supported NOT supported");
    caps.setGPUCap(QN_GPU_CAP_MRT, QN_FALSE);
  }

  // A snapshot for the frame buffer bound at this moment, 0 when it is not multisampled.
  // getNumSamples asks GL afresh instead of reading this field.
  caps.m_numSamples = 0;
  caps.m_numSamples = _getInteger(GL_SAMPLES);
  _logInfo("Current MSAA: %dX", caps.m_numSamples);

  caps.setGPUCap(QN_GPU_CAP_OCCLUSION_QUERY, _isExtensionSupported("GL_ARB_occlusion_query"));
  if (caps.getGPUCap(QN_GPU_CAP_OCCLUSION_QUERY) == QN_TRUE) {
    _resolveGLEntryPoints(QN_GL_GROUP_OCCLUSION_QUERIES);
    _logInfo("Occlusion Queries supported - OpenGL >= 1.5");
  } else {
    _logInfo("Occlusion Queries NOT supported.");
  }
  // GL never hands out 0 as a query name, so 0 means that no query exists and shutdown has nothing
  // to delete.
  m_queryObject = 0;

  // Timer queries are begun, ended and read through the same query functions as occlusion queries,
  // so both extensions are required; the timer group only adds to the occlusion group resolved
  // above.
  if (_isExtensionSupported("GL_ARB_occlusion_query") == QN_TRUE &&
      _isExtensionSupported("GL_EXT_timer_query") == QN_TRUE)
    caps.setGPUCap(QN_GPU_CAP_TIMER_QUERY, QN_TRUE);
  if (caps.getGPUCap(QN_GPU_CAP_TIMER_QUERY) == QN_TRUE) {
    _resolveGLEntryPoints(QN_GL_GROUP_TIMER_QUERIES);
    _logInfo("Timer Query supported");
  } else {
    _logInfo("Timer Query NOT supported");
  }

  // The limit sizes the light table: 8 lights with 4-byte ints take 32 bytes. Shutdown frees the
  // table and clears the pointer, so the next startup sizes it for the new driver.
  caps.m_maxLights = _getInteger(GL_MAX_LIGHTS);
  // Without a context there are no lights to track, and no table to make.
  if (!m_pLightTable && caps.m_maxLights > 0)
    m_pLightTable = static_cast<int*>(
        qnKma::heap_alloc(static_cast<size_t>(caps.m_maxLights) * sizeof(int), kUnitTag, __LINE__));
  _logInfo("%d dynamic lights supported.", caps.m_maxLights);

  m_pCurrentMaterial = nullptr;
  m_pCurrentLight = nullptr;

  // The quadrics are created only where the pointer is null, so existing ones are not leaked.
  // gluNewQuadric returns null when memory runs out, and startup still succeeds then.
  if (!m_pQuadric1) m_pQuadric1 = gluNewQuadric();
  if (!m_pQuadric2) m_pQuadric2 = gluNewQuadric();

  _trace()->logTrace(QN_TRACE_LEVEL_DEBUG, "qnRendererOpenGL::startup(): done.");
  // Raised last, once the record, the entry points and the tables are complete. Until then
  // shutdown treats the renderer as not started and frees nothing.
  notifyEvent(QN_EVENT_RENDERER_STARTED, QN_TRUE);
  return QN_RETURN_CODE_OK;
}

// Calling this before startup or twice in a row is harmless and returns OK. The query object
// belongs to GL, so the context should still be current here.
QN_RETURN_CODE qnRendererOpenGL::shutdown() {
  if (getEventState(QN_EVENT_RENDERER_STARTED) != QN_TRUE) return QN_RETURN_CODE_OK;

  if (m_queryObject != 0) {
    deleteQueries(&m_queryObject, 1);
    m_queryObject = 0;
  }

  if (m_pQuadric1) gluDeleteQuadric(m_pQuadric1);
  if (m_pQuadric2) gluDeleteQuadric(m_pQuadric2);
  // Startup creates a quadric only for a null pointer, so these must be cleared or a restart would
  // go on using deleted objects.
  m_pQuadric1 = nullptr;
  m_pQuadric2 = nullptr;

  if (m_pLightTable) {
    qnKma::_set_next_free(kUnitTag, __LINE__);
    qnKma::heap_free(m_pLightTable);
    m_pLightTable = nullptr;
  }

  _freeOpenGLExtensionsList(&m_extensionList);
  m_extensionList.clear();

  // The payloads are freed while the nodes still exist, because clear() afterwards would lose the
  // only pointers reached here. Freeing m_pData leaves the node itself intact, so stepping to
  // m_pNext still works. Startup does not refill this list.
  for (qnLinkedListNode* node = m_multisampleFormatList.getHead(); node; node = node->m_pNext) {
    qnKma::_set_next_free(kUnitTag, __LINE__);
    qnKma::heap_free(node->m_pData);
  }
  m_multisampleFormatList.clear();

  // With the state back to QN_FALSE the next startup runs the whole probe again.
  notifyEvent(QN_EVENT_RENDERER_STARTED, QN_FALSE);
  _trace()->logTrace(QN_TRACE_LEVEL_DEBUG, "qnRendererOpenGL::shutdown(): done.");
  return QN_RETURN_CODE_OK;
}
