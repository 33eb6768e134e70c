// qnRendererOpenGL: the engine's renderer on OpenGL 2.0 over WGL. One object
// per process, made by createPlugin and driven by the engine through the
// qnRenderer operations; each role lives in its own source unit.
#pragma once

#include "_gl_entry_points.h"
#include "platform/win32_api.h"
#include "qnLinkedList.h"
#include "qnRenderer.h"

// GLU's quadric object; only the GLU-using units need its header.
struct GLUquadric;

// The renderer is written against the engine's names throughout.
using namespace Quarnel_nsp;

class qnRendererOpenGL final : public qnRenderer {
 public:
  qnRendererOpenGL();
  ~qnRendererOpenGL() override;

  QN_RETURN_CODE startup() override;
  QN_RETURN_CODE shutdown() override;

#define QN_OVERRIDE_OP(result, name, params) result name params override;
#define QN_OVERRIDE_ALIAS(result, name, first, params, args) \
  result name params override { return first args; }
  QN_RENDERER_OPERATIONS(QN_OVERRIDE_OP, QN_OVERRIDE_ALIAS)
#undef QN_OVERRIDE_OP
#undef QN_OVERRIDE_ALIAS

  // --- renderer state ----------------------------------------------------
  // Shared by every unit of the renderer; the constructor gives each member
  // its not-started value, startup and the render-window code fill them.

  // The render window whose context is current, and the render-state cache
  // inside it; both null when none is.
  qnRenderWindowCtx* m_pCurrentRenderWindow;
  qnRendererCtx* m_pCurrentRendererCtx;

  // Names of the GL (and WGL_ARB) extensions, one 128-byte qnKma block each.
  qnLinkedList m_extensionList;
  // {pixel format, samples} of every multisampled format found by the first
  // multisampled window, in ascending sample count; kept until shutdown.
  struct MultisampleFormat {
    int m_pixelFormat;
    int m_samples;
  };
  qnLinkedList m_multisampleFormatList;

  // WGL entry points of the multisampling path, resolved by the first
  // multisampled window and kept for the life of the object.
  PFNWGLGETEXTENSIONSSTRINGARBPROC m_wglGetExtensionsStringARB;
  PFNWGLCHOOSEPIXELFORMATARBPROC m_wglChoosePixelFormatARB;
  PFNWGLGETPIXELFORMATATTRIBIVARBPROC m_wglGetPixelFormatAttribivARB;

  // Optional GL entry points, resolved by group at startup.
  qnGLEntryPoints m_gl;

  // One flag per GL light, 1 while this renderer has the light enabled.
  int* m_pLightTable;
  GLUquadric* m_pQuadric1;  // disks
  GLUquadric* m_pQuadric2;  // spheres
  unsigned int m_queryObject;
  qnMaterialData* m_pCurrentMaterial;
  qnLightData* m_pCurrentLight;

  // --- capability helpers --------------------------------------------------
  QN_BOOLEAN _isExtensionSupported(const char* name) const;
  QN_BOOLEAN _isOpenGLVersionSupported(int major, int minor) const;

 private:
  // White-box tests drive the probing helpers one by one.
  friend struct qnRendererOpenGLInspector;

  // Version, vendor and extensions.
  void _detectOpenGLAPIVersion();
  void _detectGraphicsController();
  void _buildOpenGLExtensionsList(qnLinkedList* list);
  void _scanExtensionNames(qnLinkedList* list, char* names, bool skipKnown);
  void _initWGLExtensions(qnRenderWindowCtx* ctx);
  void _freeOpenGLExtensionsList(qnLinkedList* list);

  // Startup.
  void _resolveGLEntryPoints(QN_GL_GROUP group);

  // Graphics-controller data from the system registry.
  void _initGraphicsControllerData();
  void _initGraphicsControllerData_v6();

  // Render windows.
  QN_RETURN_CODE _renderWindowCreate_win32(qnRenderWindowCtx* ctx);
  QN_RETURN_CODE _renderWindowCreate_Simple_win32(qnRenderWindowCtx* ctx);
  QN_RETURN_CODE _renderWindowCreate_FSAA_win32(qnRenderWindowCtx* ctx);
  void _renderWindowFindBestPF_win32(qnRenderWindowCtx* ctx, int* regular, int* best);
  int _renderWindowMakeCurrent_win32(qnRenderWindowCtx* ctx);
  QN_RETURN_CODE _renderWindowDestroy_win32(qnRenderWindowCtx* ctx);
  void _renderWindowShareCtx_win32(qnRenderWindowCtx* ctx1, qnRenderWindowCtx* ctx2);

  // GPU shaders: the driver's info logs into the record, then the trace.
  void _printGpuProgramInfoLog(qnGpuShaderData* shader);
  void _printGpuVertexShaderInfoLog(qnGpuShaderData* shader);
  void _printGpuPixelShaderInfoLog(qnGpuShaderData* shader);
};

// The renderer's report and warning lines: "qnRendererOpenGL INFO: %s" and
// "qnRendererOpenGL *** WARNING ***: %s" around a printf-style message.
void _logInfo(const char* format, ...) __attribute__((format(printf, 1, 2)));
void _logWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
