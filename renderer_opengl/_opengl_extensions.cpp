// What the driver is: OpenGL version, vendor, the extension registry and the
// WGL entry points of the multisampling path. Startup asks these once and
// every other unit reads the answers from the capability record and the
// extension list; nothing here decides what the renderer will use.
#include <cstdio>
#include <cstring>

#include <GL/gl.h>

#include "qnKma.h"
#include "qnRendererOpenGL.h"
#include "qnTraceMgr.h"

namespace {

const char* const kUnitTag = "_opengl_extensions";

// An entry holds one name of at most 127 characters and its NUL.
constexpr size_t kExtensionEntrySize = 128;

qnTraceMgr* _trace() { return qnTraceMgr::getInstance(); }

// A qnKma copy of a driver text, so that scanning may write into it.
char* _copyText(const char* text, int line) {
  if (!text) return nullptr;
  const size_t length = std::strlen(text);
  char* copy = static_cast<char*>(qnKma::heap_alloc(length + 1, kUnitTag, line));
  if (copy) std::memcpy(copy, text, length + 1);
  return copy;
}

void _freeBlock(void* block, int line) {
  qnKma::_set_next_free(kUnitTag, line);
  qnKma::heap_free(block);
}

// Drivers from the 4.x generation on would read as 1.1 in the table of
// known versions; they are recorded as what they say they are.
float _versionNumberOf(const char* text, int major, int minor) {
  if (major >= 4) {
    float divisor = 10.0f;
    for (int rest = minor; rest >= 10; rest /= 10) divisor *= 10.0f;
    return static_cast<float>(major) + static_cast<float>(minor) / divisor;
  }
  const char c1 = text[0];
  const char c2 = c1 ? text[1] : '\0';
  const char c3 = c2 ? text[2] : '\0';
  if (c2 != '.') return 1.1f;
  if (c1 == '1') {
    switch (c3) {
      case '2': return 1.2f;
      case '3': return 1.3f;
      case '4': return 1.4f;
      case '5': return 1.5f;
      default: return 1.1f;
    }
  }
  if (c1 == '2') {
    if (c3 == '0') return 2.0f;
    if (c3 >= '1') return 2.1f;
    return 1.1f;
  }
  if (c1 == '3' && c3 >= '0') return 3.0f;
  return 1.1f;
}

}  // namespace

QN_BOOLEAN qnRendererOpenGL::_isOpenGLVersionSupported(int major, int minor) const {
  return m_hardwareCaps.isOpenGLVersionSupported(major, minor);
}

void qnRendererOpenGL::_detectOpenGLAPIVersion() {
  const char* text = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  if (!text) {
    _trace()->logTrace(QN_TRACE_LEVEL_WARNING, "qnRendererOpenGL::_detectOpenGLAPIVersion(): Invalid string version!");
    return;
  }
  m_hardwareCaps.setOpenGLVersionStr(text);
  m_hardwareCaps.setOpenGLVersion(1.1f);

  int major = 0;
  int minor = 0;
  const int read = std::sscanf(text, "%d.%d", &major, &minor);
  // A half-read text still leaves behind what could be read.
  m_hardwareCaps.setOpenGLVersionNumbers(read >= 1 ? major : m_hardwareCaps.getOpenGLMajorVersion(),
                                         read >= 2 ? minor : m_hardwareCaps.getOpenGLMinorVersion());
  if (read != 2) {
    _trace()->logTrace(QN_TRACE_LEVEL_WARNING,
                       "qnRendererOpenGL::_detectOpenGLAPIVersion(): OpenGL version string malformed!");
    m_hardwareCaps.setOpenGLVersionStr(nullptr);
    return;
  }

  // Old hardware is reported, not refused: refusing is the application's call.
  if (_isOpenGLVersionSupported(2, 0) == QN_TRUE)
    _logInfo("OpenGL version %d.%d detected.", major, minor);
  else
    _logInfo("OpenGL %d.%d detected. Quarnel engine requires an OpenGL 2.0 or higher compliant graphics controller.",
             major, minor);

  m_hardwareCaps.setGPUCap(QN_GPU_CAP_OPENGL_2, major >= 2 ? QN_TRUE : QN_FALSE);
  m_hardwareCaps.setOpenGLVersion(_versionNumberOf(text, major, minor));
}

void qnRendererOpenGL::_detectGraphicsController() {
  const char* vendor = reinterpret_cast<const char*>(glGetString(GL_VENDOR));
  if (vendor) m_hardwareCaps.setVendorStr(vendor);

  // The first classification sticks: later probes of the same record keep it.
  if (vendor && m_hardwareCaps.getGPUVendor() == QN_GPU_VENDOR_NONE) {
    const char* recorded = m_hardwareCaps.getVendorStr();
    QN_GPU_VENDOR kind = QN_GPU_VENDOR_OTHER;
    if (std::strstr(recorded, "NVIDIA"))
      kind = QN_GPU_VENDOR_NVIDIA;
    else if (std::strstr(recorded, "ATI"))
      kind = QN_GPU_VENDOR_ATI;
    m_hardwareCaps.setGPUVendor(kind);
  }

  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  if (renderer) {
    m_hardwareCaps.setRendererStr(renderer);
    _logInfo("Renderer: %s", m_hardwareCaps.getRendererStr());
  }

  m_hardwareCaps.setDriverVersionStr("Unknown version");
  m_hardwareCaps.m_videoMemorySize = 0;

  OSVERSIONINFOA version;
  std::memset(&version, 0, sizeof(version));
  version.dwOSVersionInfoSize = sizeof(version);
  if (!GetVersionExA(&version) || version.dwPlatformId != VER_PLATFORM_WIN32_NT) return;
  if (version.dwMajorVersion >= 6)
    _initGraphicsControllerData_v6();
  else
    _initGraphicsControllerData();
}

// Every blank ends a name (two blanks in a row give an empty one). A name
// after the last blank is taken as well: not every driver ends its string
// with a blank.
void qnRendererOpenGL::_scanExtensionNames(qnLinkedList* list, char* names, bool skipKnown) {
  char* start = names;
  for (char* p = names;; ++p) {
    const bool end = (*p == '\0');
    if (!end && *p != ' ') continue;
    if (end && p == start) break;
    if (!end) *p = '\n';

    char* entry = static_cast<char*>(qnKma::heap_alloc(kExtensionEntrySize, kUnitTag, __LINE__));
    if (!entry) {
      _trace()->logTrace(QN_TRACE_LEVEL_WARNING,
                         "qnRendererOpenGL::_buildOpenGLExtensionsList(): out of memory, the extension list is incomplete.");
      return;
    }
    size_t length = static_cast<size_t>(p - start);
    if (length > kExtensionEntrySize - 1) length = kExtensionEntrySize - 1;
    std::memcpy(entry, start, length);
    entry[length] = '\0';

    if ((skipKnown && _isExtensionSupported(entry) == QN_TRUE) || !list->insert(entry)) _freeBlock(entry, __LINE__);

    if (end) break;
    start = p + 1;
  }
}

void qnRendererOpenGL::_buildOpenGLExtensionsList(qnLinkedList* list) {
  if (!list) return;
  char* names = _copyText(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)), __LINE__);
  if (!names) {
    _trace()->logTrace(QN_TRACE_LEVEL_DEBUG,
                       "qnRendererOpenGL::_buildOpenGLExtensionsList(): could not fetch GL extension list!!!");
    return;
  }
  _trace()->logTrace(QN_TRACE_LEVEL_DEBUG, "qnRendererOpenGL::_buildOpenGLExtensionsList(): GL extensions: [%s]", names);
  _scanExtensionNames(list, names, false);
  _freeBlock(names, __LINE__);

  // The WGL names can only be asked of a window's device context.
  if (!m_pCurrentRenderWindow || !m_pCurrentRenderWindow->m_hDC || !m_wglGetExtensionsStringARB) return;
  char* wglNames = _copyText(m_wglGetExtensionsStringARB(m_pCurrentRenderWindow->m_hDC), __LINE__);
  if (!wglNames) {
    _trace()->logTrace(QN_TRACE_LEVEL_DEBUG,
                       "qnRendererOpenGL::_buildOpenGLExtensionsList(): could not fetch WGL_arb extensions.");
    return;
  }
  _trace()->logTrace(QN_TRACE_LEVEL_DEBUG, "qnRendererOpenGL::_buildOpenGLExtensionsList(): WGL_arb extensions: [%s]",
                     wglNames);
  _scanExtensionNames(list, wglNames, true);
  _freeBlock(wglNames, __LINE__);
}

QN_BOOLEAN qnRendererOpenGL::_isExtensionSupported(const char* name) const {
  if (!name) return QN_FALSE;
  for (const qnLinkedListNode* node = m_extensionList.getHead(); node; node = node->m_pNext) {
    const char* entry = static_cast<const char*>(node->m_pData);
    if (entry && std::strncmp(entry, name, kExtensionEntrySize - 1) == 0) return QN_TRUE;
  }
  return QN_FALSE;
}

void qnRendererOpenGL::_initWGLExtensions(qnRenderWindowCtx* ctx) {
  const HDC dc = ctx ? ctx->m_hDC : nullptr;

  if (!m_wglGetExtensionsStringARB)
    m_wglGetExtensionsStringARB =
        qnGetProcAddress<PFNWGLGETEXTENSIONSSTRINGARBPROC>("wglGetExtensionsStringARB");
  const char* wglExtensions = nullptr;
  if (m_wglGetExtensionsStringARB) {
    _trace()->logTrace(QN_TRACE_LEVEL_DEBUG, "qnRendererOpenGL::_initWGLExtensions(): wglGetExtensionsStringARB found.");
    wglExtensions = m_wglGetExtensionsStringARB(dc);
  } else {
    _trace()->logTrace(QN_TRACE_LEVEL_DEBUG,
                       "qnRendererOpenGL::_initWGLExtensions(): wglGetExtensionsStringARB NOT found.");
  }

  if (!m_wglChoosePixelFormatARB)
    m_wglChoosePixelFormatARB =
        qnGetProcAddress<PFNWGLCHOOSEPIXELFORMATARBPROC>("wglChoosePixelFormatARB");
  _trace()->logTrace(QN_TRACE_LEVEL_DEBUG, m_wglChoosePixelFormatARB
                                               ? "qnRendererOpenGL::_initWGLExtensions(): wglChoosePixelFormatARB found."
                                               : "qnRendererOpenGL::_initWGLExtensions(): wglChoosePixelFormatARB NOT found.");

  if (wglExtensions) {
    _trace()->logTrace(QN_TRACE_LEVEL_DEBUG, "qnRendererOpenGL::_initWGLExtensions(): wgl extensions: [%s].",
                       wglExtensions);
    // A plain substring test: any name that merely contains it counts too.
    m_hardwareCaps.setGPUCap(QN_GPU_CAP_MULTISAMPLE,
                             std::strstr(wglExtensions, "WGL_ARB_multisample") ? QN_TRUE : QN_FALSE);
    _trace()->logTrace(QN_TRACE_LEVEL_DEBUG,
                       m_hardwareCaps.getGPUCap(QN_GPU_CAP_MULTISAMPLE) == QN_TRUE
                           ? "qnRendererOpenGL::_initWGLExtensions(): WGL_ARB_multisample supported."
                           : "qnRendererOpenGL::_initWGLExtensions(): WGL_ARB_multisample NOT supported.");
  } else {
    _trace()->logTrace(QN_TRACE_LEVEL_DEBUG, "qnRendererOpenGL::_initWGLExtensions(): could not list wgl extensions!");
  }

  if (!m_wglGetPixelFormatAttribivARB)
    m_wglGetPixelFormatAttribivARB =
        qnGetProcAddress<PFNWGLGETPIXELFORMATATTRIBIVARBPROC>("wglGetPixelFormatAttribivARB");
  _trace()->logTrace(QN_TRACE_LEVEL_DEBUG,
                     m_wglGetPixelFormatAttribivARB
                         ? "qnRendererOpenGL::_initWGLExtensions(): wglGetPixelFormatAttribivARB found."
                         : "qnRendererOpenGL::_initWGLExtensions(): wglGetPixelFormatAttribivARB NOT found.");
}

void qnRendererOpenGL::_freeOpenGLExtensionsList(qnLinkedList* list) {
  if (!list) return;
  for (qnLinkedListNode* node = list->getHead(); node; node = node->m_pNext) _freeBlock(node->m_pData, __LINE__);
  list->eraseList();
}
