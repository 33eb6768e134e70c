// Draws the demo's ring of spheres straight through X11, GLX and OpenGL and times each frame, as a
// yardstick for the engine's submission modes. Opening a ring creates a window and context, then
// builds the programs, texture, sphere and instance data into one scene, which the timed frames
// read and advance. A frame can be timed only after a successful open. The public calls that issue
// GL commands make the ring's own context current and hand the caller's back, so several rings can
// take turns on one thread. Driver entry points found at run time sit in globals shared by the
// rings.
#define GL_GLEXT_PROTOTYPES 1
#include "raw_gl_ring.h"

#include <FreeImage.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "demo_logic.h"
#include "platform/x11_open_display.h"
#include "ring_maths.h"

namespace ringbench {
namespace {

using demo::qnVector4;
using namespace ringmaths;

#ifndef QN_DEMO_GLSL_DIR
#error "QN_DEMO_GLSL_DIR must name the folder of the demo's complete GLSL texts"
#endif

// --- window and context -----------------------------------------------------------------
struct GlWindow {
  // An X connection of this window's own, not shared with other rings. It is also the sign that
  // there is something to close: close() does nothing while it is null.
  Display* display = nullptr;
  Window window = 0;
  GLXContext context = nullptr;
  Colormap colormap = 0;

  // Works in dependent steps: display, visual, colormap, window, context. A failure returns at
  // once and leaves what was already made in the fields, so the caller has to run close() after a
  // false result too. On success the new context is left current on the calling thread.
  bool open(int x, int y, int width, int height) {
    display = qnOpenDisplay();
    if (!display) {
      std::fprintf(stderr, "raw_gl_baseline: no X display (run under Xvfb, e.g. scripts/with-display.sh)\n");
      return false;
    }
    // GLX_RGBA and GLX_DOUBLEBUFFER are flags that stand alone, while each size name is followed
    // by its minimum value. The list has to end with None.
    int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8,
                        GLX_DEPTH_SIZE, 24, GLX_STENCIL_SIZE, 8, None};
    XVisualInfo* visual = glXChooseVisual(display, DefaultScreen(display), attributes);
    if (!visual) {
      std::fprintf(stderr, "raw_gl_baseline: no double-buffered RGBA visual with depth\n");
      return false;
    }
    const Window root = RootWindow(display, visual->screen);
    // The window may get a visual other than its parent's, and X then refuses it unless it comes
    // with a colormap made for that same visual.
    colormap = XCreateColormap(display, root, visual->visual, AllocNone);
    XSetWindowAttributes swa;
    std::memset(&swa, 0, sizeof(swa));
    swa.colormap = colormap;
    swa.override_redirect = True;  // placed where asked, whatever window manager runs
    window = XCreateWindow(display, root, x, y, width, height, 0, visual->depth, InputOutput, visual->visual,
                           CWColormap | CWOverrideRedirect, &swa);
    XMapWindow(display, window);
    // Waits until the server has handled the requests so far, so the window exists there before a
    // context is bound to it.
    XSync(display, False);
    context = glXCreateContext(display, visual, nullptr, True);
    XFree(visual);
    if (!context || !glXMakeCurrent(display, window, context)) {
      std::fprintf(stderr, "raw_gl_baseline: no GLX context\n");
      return false;
    }
    // Vertical sync off, as the demo has it.
    using SwapMesa = int (*)(unsigned);
    // The swap interval belongs to the current context, so this has to follow glXMakeCurrent. A
    // GLX library without the entry point gives null and the driver's default interval stays.
    if (auto swapMesa = reinterpret_cast<SwapMesa>(glXGetProcAddress(
            reinterpret_cast<const GLubyte*>("glXSwapIntervalMESA"))))
      swapMesa(0);
    return true;
  }
  // Frees in the reverse order of creation, with the display last because the other calls need the
  // connection. Each handle is tested first, so a window whose open() stopped halfway is handled
  // as well.
  void close() {
    if (!display) return;
    // A context that is still current is only marked for destruction by glXDestroyContext, so it
    // is released from the thread first. Another window's current context is left alone.
    if (glXGetCurrentContext() == context) glXMakeCurrent(display, None, nullptr);
    if (context) glXDestroyContext(display, context);
    if (window) XDestroyWindow(display, window);
    if (colormap) XFreeColormap(display, colormap);
    XCloseDisplay(display);
    display = nullptr;
    context = nullptr;
  }
};

// Makes a window's context current for a scope and gives the previous one
// back at its end (nothing to do when it already was current). Without a
// window it only gives the previous context back at the end, for code that
// makes a new context current itself.
class ContextScope {
 public:
  // Records the caller's display, drawables and context before switching. The members are
  // initialised in declaration order, so m_context is already set when m_restore compares against
  // it.
  explicit ContextScope(const GlWindow* w)
      : m_display(glXGetCurrentDisplay()),
        m_draw(glXGetCurrentDrawable()),
        m_read(glXGetCurrentReadDrawable()),
        m_context(glXGetCurrentContext()),
        m_restore(!w || m_context != w->context) {
    if (w && m_restore) glXMakeCurrent(w->display, w->window, w->context);
  }
  ~ContextScope() {
    // When no context was current before, there is nothing to go back to and the window's own
    // context stays current. Draw and read drawables are restored separately because they may
    // differ.
    if (m_restore && m_display && m_context) glXMakeContextCurrent(m_display, m_draw, m_read, m_context);
  }
  // A copy would restore the old context a second time, at a moment when another one may rightly
  // be current.
  ContextScope(const ContextScope&) = delete;
  ContextScope& operator=(const ContextScope&) = delete;

 private:
  Display* m_display;
  GLXDrawable m_draw;
  GLXDrawable m_read;
  GLXContext m_context;
  bool m_restore;
};

// --- GLSL -----------------------------------------------------------------------------------
bool _readFile(const std::string& path, std::string* text) {
  std::ifstream in(path);
  // Only a file that cannot be opened counts as failure; an empty one gives true and an empty
  // text.
  if (!in) return false;
  std::stringstream buffer;
  buffer << in.rdbuf();
  *text = buffer.str();
  return true;
}

// Compiles one shader in the current context and returns its name, or 0 after printing the
// driver's log. GL never hands out 0 as a shader name, so callers can test the result directly.
// `name` serves the message alone.
GLuint _compile(GLenum kind, const std::string& text, const std::string& name) {
  const GLuint shader = glCreateShader(kind);
  const char* source = text.c_str();
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048] = "";
    glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
    std::fprintf(stderr, "raw_gl_baseline: %s does not compile: %s\n", name.c_str(), log);
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

// A linked program with the uniform locations found at link time. A location of -1 means the
// program has no such active uniform, and the drawing code skips the upload. The floor's program
// reads position and rotation as attributes, so those two stay -1 there.
struct Effect {
  GLuint program = 0;
  GLint view = -1, position = -1, rotation = -1;
};

// Attribute slots of the floor's per-instance position and rotation (clear
// of slot 0, which stands for gl_Vertex on some drivers).
constexpr GLuint FLOOR_POSITION_ATTRIB = 6;
// Has to match the name bound in _buildEffect and the array set up in the FLOOR_MODE branch of
// _drawRing, as does the position slot above.
constexpr GLuint FLOOR_ROTATION_ATTRIB = 7;

// The floor's vertex program is the demo's hardware-instancing one (Effect_GI)
// with its two uniform arrays read as instanced attributes instead, so the
// GPU does exactly the same work per vertex. False when the demo's source no
// longer has the lines this relies on.
bool _floorVertexText(std::string* text) {
  // Each pair is the exact source text and its replacement. Spaces count, so even a reformatted
  // shader line makes the search fail. Both declarations and the call have to change together,
  // since a plain vec4 attribute cannot be indexed by gl_InstanceID.
  const char* const swaps[][2] = {
      {"uniform vec4 position[NUM_INSTANCES];", "attribute vec4 position;"},
      {"uniform vec4 rotation[NUM_INSTANCES];", "attribute vec4 rotation;"},
      {"placeInstance(rotation[gl_InstanceID], position[gl_InstanceID]);", "placeInstance(rotation, position);"}};
  for (const auto& swap : swaps) {
    const size_t at = text->find(swap[0]);
    if (at == std::string::npos) {
      std::fprintf(stderr, "raw_gl_baseline: effect_gi_1003.vert.glsl has no \"%s\"; no floor program\n", swap[0]);
      return false;
    }
    // Replaces the first occurrence only. After a later failure the text is left partly changed,
    // which does no harm because _buildEffect works on its own copy and gives up.
    text->replace(at, std::strlen(swap[0]), swap[1]);
  }
  return true;
}

// `floor`: the vertex file made into the floor's program (see _floorVertexText).
bool _buildEffect(const char* vertexFile, Effect* effect, const qnVector4* lightPositions,
                  const qnVector4* lightDiffuse, bool floor = false) {
  const std::string dir = QN_DEMO_GLSL_DIR;
  std::string vertexText, pixelText;
  if (!_readFile(dir + "/" + vertexFile, &vertexText) || !_readFile(dir + "/lighting_1000.frag.glsl", &pixelText)) {
    std::fprintf(stderr, "raw_gl_baseline: cannot read the GLSL sources in %s\n", dir.c_str());
    return false;
  }
  if (floor && !_floorVertexText(&vertexText)) return false;
  const GLuint vs = _compile(GL_VERTEX_SHADER, vertexText, vertexFile);
  const GLuint fs = _compile(GL_FRAGMENT_SHADER, pixelText, "lighting_1000.frag.glsl");
  if (!vs || !fs) return false;
  effect->program = glCreateProgram();
  glAttachShader(effect->program, vs);
  glAttachShader(effect->program, fs);
  // Attribute locations take effect at link time, so they are bound before glLinkProgram.
  if (floor) {
    glBindAttribLocation(effect->program, FLOOR_POSITION_ATTRIB, "position");
    glBindAttribLocation(effect->program, FLOOR_ROTATION_ATTRIB, "rotation");
  }
  glLinkProgram(effect->program);
  // An attached shader is only flagged here and lives on until its program is deleted, so deleting
  // the program later frees everything.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(effect->program, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048] = "";
    glGetProgramInfoLog(effect->program, sizeof(log), nullptr, log);
    std::fprintf(stderr, "raw_gl_baseline: %s does not link: %s\n", vertexFile, log);
    return false;
  }
  // glUniform calls act on the program in use, so it is made current for the values that stay the
  // same in every frame: the lights and the texture unit.
  glUseProgram(effect->program);
  effect->view = glGetUniformLocation(effect->program, "ViewMat4x4");
  effect->position = glGetUniformLocation(effect->program, "position");
  effect->rotation = glGetUniformLocation(effect->program, "rotation");
  // Uploads two vec4 values from one pointer, which relies on qnVector4 being four floats with no
  // padding between array elements.
  glUniform4fv(glGetUniformLocation(effect->program, "light_position"), 2, lightPositions[0].ptr());
  glUniform4fv(glGetUniformLocation(effect->program, "light_diffuse"), 2, lightDiffuse[0].ptr());
  glUniform1i(glGetUniformLocation(effect->program, "colorMap"), 0);
  glUseProgram(0);
  return true;
}

// The anisotropy the renderer gives a texture that asks for `wanted`: capped
// at the driver's maximum, and none on llvmpipe, whose anisotropic sampler
// stalls for seconds on nearly edge-on triangles.
float _anisotropy(float wanted) {
  // llvmpipe is recognised by the first eight characters of the renderer string, because the rest
  // of that string varies. An isotropic filter, 1.0, is the result there whatever was asked for.
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  if (renderer && std::strncmp(renderer, "llvmpipe", 8) == 0) return 1.0f;
  GLfloat maximum = 1.0f;
  glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maximum);
  return std::min(wanted, maximum);
}

// The ring element's texture, from the file the demo's material reads.
GLuint _loadTexture(const char* path) {
  // The file type is detected from the file's content instead of its extension. The result is a
  // texture name in the current context, or 0 when the picture cannot be loaded or converted.
  FIBITMAP* image = FreeImage_Load(FreeImage_GetFileType(path, 0), path, 0);
  if (!image) {
    std::fprintf(stderr, "raw_gl_baseline: cannot load %s (built with the demo's data)\n", path);
    return 0;
  }
  // As the demo prepares it: four channels, mipmaps generated on upload,
  // trilinear filtering with 4x anisotropy, repeating.
  FIBITMAP* rgba = FreeImage_ConvertTo32Bits(image);
  FreeImage_Unload(image);
  if (!rgba) {
    std::fprintf(stderr, "raw_gl_baseline: cannot convert %s to 32 bits\n", path);
    return 0;
  }
  const int w = static_cast<int>(FreeImage_GetWidth(rgba)), h = static_cast<int>(FreeImage_GetHeight(rgba));
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // Has to be set before glTexImage2D: with this flag the upload of level 0 is what makes the
  // driver build the smaller levels. Without them the trilinear minification filter below would
  // find an incomplete texture.
  glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 1000);
  // FreeImage keeps 32-bit pixels in blue, green, red, alpha order on little-endian machines,
  // hence GL_BGRA. Its rows start at the bottom of the picture, as GL expects, so no flip is
  // needed.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, FreeImage_GetBits(rgba));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, _anisotropy(4.0f));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  FreeImage_Unload(rgba);
  return texture;
}

// --- the ring element -----------------------------------------------------------------------
// The demo's sphere: the same vertex grid and faces; positions, colours,
// normals and texture coordinates in separate four-float arrays in one
// buffer, in that order, and 16-bit indices, as the renderer lays it out.
struct Element {
  GLuint vbo = 0, ibo = 0;
  int vertices = 0, faces = 0;
  // Byte offsets into vbo. Positions start at 0 and need no field.
  GLsizeiptr colorOffset = 0, normalOffset = 0, texOffset = 0;
  Box bounds;  // for culling
};

// Builds a grid of (slices + 1) by (stacks + 1) vertices and two triangles per cell, except in the
// rows at the poles, which have one. With 3 slices and 3 stacks that makes 16 vertices and 3 + 6 +
// 3 = 12 faces. Both counts have to be at least 1, since they are divisors. Indices are 16 bits
// wide, so the grid may hold at most 65536 vertices.
Element _buildSphere(float radius, int slices, int stacks) {
  const float pi = 3.14159265358979f;
  const int columns = slices + 1;
  Element e;
  e.vertices = columns * (stacks + 1);
  e.faces = 2 * slices * (stacks - 1);
  std::vector<float> pos, col, nrm, tex;
  for (int i = 0; i <= stacks; ++i) {
    const float phi = pi * i / stacks;
    // The poles get exact values. With a rounded pi, sin(pi) is not quite zero, and the vertices
    // of the last row would not meet in one point.
    const float sinPhi = (i == 0 || i == stacks) ? 0.0f : std::sin(phi);
    const float cosPhi = i == 0 ? 1.0f : (i == stacks ? -1.0f : std::cos(phi));
    for (int j = 0; j <= slices; ++j) {
      // The last column wraps to angle 0, so its positions equal the first column's bit for bit
      // and the seam has no crack. It is still a separate vertex, because its texture coordinate
      // is 1 where the first column has 0.
      const float theta = 2.0f * pi * static_cast<float>(j % slices) / slices;
      const float n[3] = {sinPhi * std::sin(theta), cosPhi, sinPhi * std::cos(theta)};
      pos.insert(pos.end(), {radius * n[0], radius * n[1], radius * n[2], 1.0f});
      col.insert(col.end(), {1.0f, 1.0f, 0.0f, 1.0f});
      nrm.insert(nrm.end(), {n[0], n[1], n[2], 0.0f});
      tex.insert(tex.end(), {static_cast<float>(j) / slices, 1.0f - static_cast<float>(i) / stacks, 0.0f, 1.0f});
    }
  }
  std::vector<GLushort> indices;
  for (int i = 0; i < stacks; ++i)
    for (int j = 0; j < slices; ++j) {
      // The corners of one grid cell: a and d lie on the upper row, b and c on the lower one, with
      // c and d one column further on.
      const GLushort a = i * columns + j, b = (i + 1) * columns + j, c = (i + 1) * columns + j + 1,
                     d = i * columns + j + 1;
      // In the last row b and c both lie on the pole, so this triangle would have no area. In the
      // first row the same holds for a and d in the triangle below.
      if (i != stacks - 1) indices.insert(indices.end(), {a, b, c});
      if (i != 0) indices.insert(indices.end(), {a, c, d});
    }
  // The box is taken from the real vertices, not from the radius, because a coarse sphere is not
  // symmetric on each axis. With 3 slices, for instance, z reaches further forwards than backwards
  // and the centre is not 0.
  for (int axis = 0; axis < 3; ++axis) {
    float lo = pos[axis], hi = pos[axis];
    for (size_t v = 4; v < pos.size(); v += 4) {
      lo = std::min(lo, pos[v + axis]);
      hi = std::max(hi, pos[v + axis]);
    }
    e.bounds.centre[axis] = 0.5f * (lo + hi);
    // The factor widens the half size by a fifth. On y a radius of 1.1 spans -1.1 to 1.1, so the
    // half size becomes 1.1 * 1.2 = 1.32.
    e.bounds.half[axis] = 0.5f * (hi - lo) * 1.2f;
  }
  const GLsizeiptr bytes = static_cast<GLsizeiptr>(pos.size() * sizeof(float));
  e.colorOffset = bytes;
  e.normalOffset = 2 * bytes;
  e.texOffset = 3 * bytes;
  glGenBuffers(1, &e.vbo);
  glBindBuffer(GL_ARRAY_BUFFER, e.vbo);
  // Reserves room for the four arrays without filling it; the calls below copy each one to its
  // offset. They can share one size because every attribute has four floats per vertex.
  glBufferData(GL_ARRAY_BUFFER, 4 * bytes, nullptr, GL_STATIC_DRAW);
  glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, pos.data());
  glBufferSubData(GL_ARRAY_BUFFER, e.colorOffset, bytes, col.data());
  glBufferSubData(GL_ARRAY_BUFFER, e.normalOffset, bytes, nrm.data());
  glBufferSubData(GL_ARRAY_BUFFER, e.texOffset, bytes, tex.data());
  glGenBuffers(1, &e.ibo);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, e.ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(GLushort)), indices.data(),
               GL_STATIC_DRAW);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  return e;
}

// The ring material's render state and texture, then the element's arrays.
void _bindElement(const Element& e, GLuint texture) {
  // Sets the whole state on every call, even where nothing has changed, so this cost is part of
  // each ring frame.
  glPolygonMode(GL_FRONT, GL_FILL);
  glPolygonMode(GL_BACK, GL_FILL);
  glShadeModel(GL_SMOOTH);
  glCullFace(GL_BACK);
  glLineWidth(1.0f);
  glBlendFunc(GL_ONE, GL_ZERO);
  glAlphaFunc(GL_ALWAYS, 0.0f);
  glEnable(GL_DEPTH_TEST);
  glActiveTexture(GL_TEXTURE0);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, texture);
  glBindBuffer(GL_ARRAY_BUFFER, e.vbo);
  // With a buffer bound, the pointer arguments are byte offsets into it. Each pointer call
  // remembers the buffer bound at that moment, so the floor can later bind another one without
  // disturbing these arrays.
  glVertexPointer(4, GL_FLOAT, 0, nullptr);
  glEnableClientState(GL_VERTEX_ARRAY);
  glColorPointer(4, GL_FLOAT, 0, reinterpret_cast<const void*>(e.colorOffset));
  glEnableClientState(GL_COLOR_ARRAY);
  // glNormalPointer reads three floats, but the array holds four per normal, so the stride has to
  // skip the fourth.
  glNormalPointer(GL_FLOAT, 4 * sizeof(float), reinterpret_cast<const void*>(e.normalOffset));
  glEnableClientState(GL_NORMAL_ARRAY);
  glClientActiveTexture(GL_TEXTURE0);
  glTexCoordPointer(4, GL_FLOAT, 0, reinterpret_cast<const void*>(e.texOffset));
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  // Stays bound during the draws, whose null index pointer means offset 0 in this buffer.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, e.ibo);
}

// Undoes the array and buffer bindings of _bindElement, so nothing outside the ring reads from the
// element's buffers. Material state and texture stay as they are.
void _releaseElement() {
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glClientActiveTexture(GL_TEXTURE0);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// --- one configuration ------------------------------------------------------------------
struct Scene {
  // Borrowed, not copied: the caller's Options have to outlive the open ring, since each frame
  // reads the window size and time step from here.
  const ringbench::Options* options;
  bool lean = false;
  Element element;
  GLuint texture = 0;
  Effect effect7, effect7v2, pseudo, gi, giV2, floor;
  GLuint floorInstances = 0;  // the floor's buffer: every position, then every rotation
  GLuint timerQuery = 0;      // 0 when the driver has no elapsed-time query
  // Carries on from frame to frame. Every ring frame, untimed warm-up ones included, advances it
  // by one step.
  demo::RingData ring;
  Mat4 projection, view;
  Frustum frustum;
};

// Entry points past what libGL exports are looked up once, as any GL
// program has to: instanced drawing, attribute divisors, 64-bit query results.
using DrawInstanced = void (*)(GLenum, GLsizei, GLenum, const void*, GLsizei);
using AttribDivisor = void (*)(GLuint, GLuint);
using QueryResult64 = void (*)(GLuint, GLenum, GLuint64*);
// These three are looked up again by each open() and shared by every ring of the process.
DrawInstanced g_drawInstanced = nullptr;
AttribDivisor g_attribDivisor = nullptr;
QueryResult64 g_queryResult64 = nullptr;

// Tries the names in order and returns the first one found, or null. The caller names the function
// type, which has to match the real signature because the cast checks nothing.
template <typename Function>
Function _resolve(std::initializer_list<const char*> names) {
  for (const char* name : names)
    if (auto found = glXGetProcAddress(reinterpret_cast<const GLubyte*>(name)))
      return reinterpret_cast<Function>(found);
  return nullptr;
}

// Goes through the indexed extension list of the current context and compares whole names, so a
// longer name that merely starts the same is not taken for a match.
bool _hasExtension(const char* name) {
  GLint count = 0;
  glGetIntegerv(GL_NUM_EXTENSIONS, &count);
  for (GLint i = 0; i < count; ++i)
    if (std::strcmp(reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, i)), name) == 0) return true;
  return false;
}

bool _resolveEntryPoints() {
  g_drawInstanced = _resolve<DrawInstanced>(
      {"glDrawElementsInstancedEXT", "glDrawElementsInstancedARB", "glDrawElementsInstanced"});
  g_attribDivisor = _resolve<AttribDivisor>({"glVertexAttribDivisorARB", "glVertexAttribDivisor"});
  const bool timer = _hasExtension("GL_EXT_timer_query") || _hasExtension("GL_ARB_timer_query");
  // glXGetProcAddress may return a pointer even for a function the driver lacks, so the extension
  // list decides whether timer queries are used. A null result here means frames without a GPU
  // time.
  g_queryResult64 = timer ? _resolve<QueryResult64>({"glGetQueryObjectui64vEXT", "glGetQueryObjectui64v"}) : nullptr;
  if (!g_drawInstanced) std::fprintf(stderr, "raw_gl_baseline: the driver has no instanced drawing\n");
  // Only instanced drawing is required for open() to succeed. Without attribute divisors the floor
  // is left out, and without timer queries the GPU time is.
  return g_drawInstanced != nullptr;
}

void _draw(const Scene& s, int instances) {
  // Three indices per face; the sphere with 12 faces draws 36.
  const GLsizei count = 3 * s.element.faces;
  // A single instance takes the ordinary draw call. That covers the one-by-one modes and also a
  // last batch with just one instance left.
  if (instances > 1)
    g_drawInstanced(GL_TRIANGLES, count, GL_UNSIGNED_SHORT, nullptr, instances);
  else
    glDrawRangeElements(GL_TRIANGLES, 0, s.element.vertices - 1, count, GL_UNSIGNED_SHORT, nullptr);
}

// A uniform's location: asked anew each time as the renderer does, or the
// one found at link time with --lean.
GLint _location(const Scene& s, GLuint program, const char* name, GLint linked) {
  return s.lean ? linked : glGetUniformLocation(program, name);
}

// The modelview of one instance.
void _loadModel(const Scene& s, const Mat4& model) {
  if (s.lean) {
    // Lean mode does the multiplication here and makes one GL call per instance instead of three.
    // It relies on GL_MODELVIEW being the current matrix mode already, which _drawRing sees to
    // before its loop.
    glLoadMatrixf(multiply(s.view, model).m);
    return;
  }
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(s.view.m);
  glMultMatrixf(model.m);
}

// Makes the program current before the upload, since glUniformMatrix4fv writes to the program in
// use. The matrix goes up untransposed, in the same layout that glLoadMatrixf takes.
void _useEffect(const Scene& s, const Effect& e) {
  glUseProgram(e.program);
  const GLint view = _location(s, e.program, "ViewMat4x4", e.view);
  if (view >= 0) glUniformMatrix4fv(view, 1, GL_FALSE, s.view.m);
}

// The ring in one mode; returns the draws it made.
int _drawRing(Scene& s, int mode) {
  demo::RingData& ring = s.ring;
  const int n = ring.count;
  const float t = s.options->seconds;
  qnVector4 q;
  int calls = 0;
  // Part of the measured ring time, together with the release at the end. Each mode therefore pays
  // for the state setup once per frame.
  _bindElement(s.element, s.texture);
  switch (mode) {
    case 0:
    case 1: {
      glUseProgram(s.effect7.program);
      if (s.lean) glMatrixMode(GL_MODELVIEW);
      for (int i = 0; i < n; ++i) {
        // The step comes before the culling test, so instances out of view keep turning and the
        // ring is in the same state whichever mode drew it. The GPU copies are not refreshed,
        // because this path goes through a matrix.
        demo::stepInstance(&ring, i, t, false, &q);
        const Mat4 model = instanceMatrix(q, ring.basePositions[i]);
        // The test is the only difference between modes 0 and 1, so their draw counts differ by
        // the number of instances culled.
        if (mode == 0 && !boxInFrustum(s.frustum, s.element.bounds, model)) continue;
        _loadModel(s, model);
        _draw(s, 1);
        ++calls;
      }
      break;
    }
    case 2: {
      const Effect& e = s.effect7v2;
      _useEffect(s, e);
      for (int i = 0; i < n; ++i) {
        demo::stepInstance(&ring, i, t, true, &q);
        const qnVector4& base = ring.basePositions[i];
        const GLint position = _location(s, e.program, "position", e.position);
        if (position >= 0) glUniform4f(position, base.m_x, base.m_y, base.m_z, 1.0f);
        const GLint rotation = _location(s, e.program, "rotation", e.rotation);
        if (rotation >= 0) glUniform4f(rotation, q.m_x, q.m_y, q.m_z, q.m_w);
        _draw(s, 1);
      }
      calls = n;
      break;
    }
    case 3: {
      _useEffect(s, s.pseudo);
      for (int i = 0; i < n; ++i) {
        // No quaternion is asked for: the shader input comes from the ring's GPU copies, which
        // this call refreshes.
        demo::stepInstance(&ring, i, t, true, nullptr);
        // No arrays are enabled on texture units 1 and 2, so these current values hold for every
        // vertex of the following draw. That passes per-instance data without any uniform update.
        glMultiTexCoord4fv(GL_TEXTURE1, ring.gpuPositions[i].ptr());
        glMultiTexCoord4fv(GL_TEXTURE2, ring.gpuRotations[i].ptr());
        _draw(s, 1);
      }
      calls = n;
      break;
    }
    case 4:
    case 5: {
      const Effect& e = mode == 4 ? s.gi : s.giV2;
      const int batch = mode == 4 ? demo::GI_UNIFORM_BATCH : demo::GI_ATTRIB_BATCH;
      _useEffect(s, e);
      for (int start = 0; start < n; start += batch) {
        // The last batch may be short: 5 instances in batches of 2 are drawn as 2, 2 and 1, which
        // makes three calls.
        const int count = std::min(batch, n - start);
        // The whole batch is stepped before anything is uploaded, because one call sends the
        // values of all its instances.
        for (int i = start; i < start + count; ++i) demo::stepInstance(&ring, i, t, true, nullptr);
        if (mode == 4) {
          const GLint position = _location(s, e.program, "position", e.position);
          // Sends `count` consecutive vectors, starting at the batch's first instance, to the
          // start of the shader's array. gl_InstanceID begins at 0 in each draw, so every batch
          // fills the array from its first element.
          if (position >= 0) glUniform4fv(position, count, ring.gpuPositions[start].ptr());
          const GLint rotation = _location(s, e.program, "rotation", e.rotation);
          if (rotation >= 0) glUniform4fv(rotation, count, ring.gpuRotations[start].ptr());
        } else {
          // Units 1 and 2 carry the first instance and units 3 and 4 the second. When the batch
          // has just one, it is repeated, which keeps the index inside the ring's arrays.
          const int second = count > 1 ? start + 1 : start;
          glMultiTexCoord4fv(GL_TEXTURE1, ring.gpuPositions[start].ptr());
          glMultiTexCoord4fv(GL_TEXTURE2, ring.gpuRotations[start].ptr());
          glMultiTexCoord4fv(GL_TEXTURE3, ring.gpuPositions[second].ptr());
          glMultiTexCoord4fv(GL_TEXTURE4, ring.gpuRotations[second].ptr());
        }
        _draw(s, count);
        ++calls;
      }
      break;
    }
    case FLOOR_MODE: {
      // The uploads below copy the arrays as a whole, so every instance has to be stepped first.
      for (int i = 0; i < n; ++i) demo::stepInstance(&ring, i, t, true, nullptr);
      _useEffect(s, s.floor);
      // Size of one of the two blocks and also the offset of the second. With 10,000 instances of
      // four 4-byte floats, rotations start at byte 160,000.
      const GLsizeiptr bytes = static_cast<GLsizeiptr>(n) * static_cast<GLsizeiptr>(sizeof(qnVector4));
      glBindBuffer(GL_ARRAY_BUFFER, s.floorInstances);
      // A fresh store each frame, so the upload never waits for the last
      // frame's draw to let go of the old one.
      glBufferData(GL_ARRAY_BUFFER, 2 * bytes, nullptr, GL_STREAM_DRAW);
      glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, ring.gpuPositions.data());
      glBufferSubData(GL_ARRAY_BUFFER, bytes, bytes, ring.gpuRotations.data());
      glVertexAttribPointer(FLOOR_POSITION_ATTRIB, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
      glVertexAttribPointer(FLOOR_ROTATION_ATTRIB, 4, GL_FLOAT, GL_FALSE, 0, reinterpret_cast<const void*>(bytes));
      for (GLuint attrib : {FLOOR_POSITION_ATTRIB, FLOOR_ROTATION_ATTRIB}) {
        glEnableVertexAttribArray(attrib);
        // A divisor of 1 moves the attribute on once per instance instead of once per vertex.
        g_attribDivisor(attrib, 1);
      }
      _draw(s, n);
      for (GLuint attrib : {FLOOR_POSITION_ATTRIB, FLOOR_ROTATION_ATTRIB}) {
        // Divisor and array enable are context state that outlasts the program, so both are put
        // back. An array left enabled would be fetched by the draws of other modes too.
        g_attribDivisor(attrib, 0);
        glDisableVertexAttribArray(attrib);
      }
      calls = 1;
      break;
    }
    default:
      break;
  }
  // Also reached for an unknown mode, which binds and releases the element and reports 0 draws.
  _releaseElement();
  glUseProgram(0);
  return calls;
}

// The demo's ring-only frame: finish the last one, clear depth and stencil,
// camera, clear colour, the planet effect's view matrix, the ring, back to
// the bare view, flush and swap.
FrameSample _timedFrame(GlWindow& w, Scene& s, int mode) {
  FrameSample sample;
  const auto start = std::chrono::steady_clock::now();
  // Inside the timed span: anything still queued from before the frame is waited for here and
  // counted in the frame.
  glFinish();
  glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  glViewport(0, 0, s.options->width, s.options->height);
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(s.projection.m);
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(s.view.m);
  glClearColor(0.5f, 0.5f, 0.7f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  // Uploads the view matrix and drops the program again, so this cost falls on frames without a
  // ring as well.
  _useEffect(s, s.effect7);
  glUseProgram(0);
  // A negative mode means the frame without the ring: no draws, no query, and the ring is not
  // stepped.
  const bool timed = mode >= 0 && s.timerQuery;
  if (mode >= 0) {
    // The CPU clock encloses the query calls, so their small cost counts towards the ring's CPU
    // time.
    const double cpuStart = threadCpuMs();
    if (timed) glBeginQuery(GL_TIME_ELAPSED, s.timerQuery);
    sample.calls = _drawRing(s, mode);
    if (timed) glEndQuery(GL_TIME_ELAPSED);
    sample.ringCpuMs = threadCpuMs() - cpuStart;
  }
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(s.view.m);
  glFlush();
  glXSwapBuffers(w.display, w.window);
  // Waits for the GPU so that its work falls inside the wall-clock time. It also means the query
  // result is ready when it is read below.
  glFinish();
  const auto end = std::chrono::steady_clock::now();
  sample.ms = std::chrono::duration<double, std::milli>(end - start).count();
  if (timed) {
    GLuint64 ns = 0;
    // Read after the end time was taken, so fetching the result is not part of the frame. The
    // value is in nanoseconds: 2,500,000 becomes 2.5 ms.
    g_queryResult64(s.timerQuery, GL_QUERY_RESULT, &ns);
    sample.ringGpuMs = static_cast<double>(ns) * 1e-6;
  }
  return sample;
}

}  // namespace

// Everything that belongs to one open ring. close() replaces it as a whole, so no value from an
// earlier configuration can reach the next one.
struct RawGlRing::State {
  GlWindow window;
  Scene scene;
  std::string renderer;
  bool built = false;
};

RawGlRing::RawGlRing() : m_state(new State) {}

RawGlRing::~RawGlRing() { close(); }

// Closes any earlier ring, then builds a new one. After a false result the partly built objects
// stay until close(), the next open() or the destructor frees them. The caller's context is
// current again on return in either case.
bool RawGlRing::open(const Configuration& config, const Options& options, bool lean, int x, int y) {
  close();
  const ContextScope restore(nullptr);  // the new window's context becomes current below
  GlWindow& w = m_state->window;
  if (!w.open(x, y, options.width, options.height)) return false;
  const GLubyte* name = glGetString(GL_RENDERER);
  m_state->renderer = name ? reinterpret_cast<const char*>(name) : "?";
  Scene& s = m_state->scene;
  s.options = &options;
  s.lean = lean;
  // The demo's two lights.
  const qnVector4 lightPositions[2] = {qnVector4(-460.0f, 100.0f, -460.0f, 1.0f),
                                       qnVector4(460.0f, 100.0f, 460.0f, 1.0f)};
  const qnVector4 lightDiffuse[2] = {qnVector4(0.6f, 0.6f, 0.9f, 1.0f), qnVector4(0.9f, 0.6f, 0.6f, 1.0f)};
  // The chain stops at the first effect that fails. These five programs are required, unlike the
  // floor's, which is tried separately below.
  const bool built = _buildEffect("effect7_1001.vert.glsl", &s.effect7, lightPositions, lightDiffuse) &&
                     _buildEffect("effect7v2_1002.vert.glsl", &s.effect7v2, lightPositions, lightDiffuse) &&
                     _buildEffect("pseudo_instancing_1005.vert.glsl", &s.pseudo, lightPositions, lightDiffuse) &&
                     _buildEffect("effect_gi_1003.vert.glsl", &s.gi, lightPositions, lightDiffuse) &&
                     _buildEffect("effect_gi_v2_1004.vert.glsl", &s.giV2, lightPositions, lightDiffuse);
  // The entry points are looked up only once the programs are built, and the texture is loaded
  // only if instanced drawing is there. A texture of 0 thus stands for any of these failures.
  s.texture = built && _resolveEntryPoints() ? _loadTexture("data/rock029.jpg") : 0;
  m_state->built = true;  // from here on close() has GL objects to give back
  if (!built || !s.texture) return false;
  // Optional: if the divisor or the program is missing, floorInstances stays 0, hasFloor() reports
  // that, and open() still succeeds.
  if (g_attribDivisor &&
      _buildEffect("effect_gi_1003.vert.glsl", &s.floor, lightPositions, lightDiffuse, /*floor=*/true))
    glGenBuffers(1, &s.floorInstances);
  if (g_queryResult64 && ringGpuTimeMeasurable(m_state->renderer.c_str(), options.width, options.height))
    glGenQueries(1, &s.timerQuery);
  // One number serves as both slices and stacks.
  s.element = _buildSphere(1.1f, config.subdivisions, config.subdivisions);
  s.ring.resize(config.instances);
  // A fresh generator for each open, so the layout does not depend on rings opened earlier in the
  // process.
  demo::RingRandom random;
  demo::generateRing(&s.ring, &random);

  // The demo's start view: the orbit camera 20 degrees above the ring plane.
  const qnVector4 origin(0.0f, 0.0f, 0.0f, 1.0f);
  const qnVector4 eye = demo::orbitPosition(qnVector4(0.0f, 50.0f, 180.0f, 1.0f), origin, 20.0f, 90.0f);
  s.projection = perspective(70.0f, demo::resizeAspect(options.width, options.height), 1.0f, 5000.0f);
  s.view = lookAt(eye, origin);
  // Taken from projection times view, so the planes are in world space and _drawRing can test each
  // instance with its model matrix alone.
  s.frustum = frustumPlanes(multiply(s.projection, s.view));
  glViewport(0, 0, options.width, options.height);
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(s.projection.m);
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(s.view.m);
  // Which faces are dropped is set by glCullFace in _bindElement; culling itself is switched on
  // just once, here.
  glEnable(GL_CULL_FACE);
  // The rest of the state the renderer leaves for the ring: its reset turns
  // dithering off and the ring material is lit (GL_LIGHTING on; the effects
  // light it themselves). Mesa tracks both on every matrix and draw, so the
  // baseline has them too: the same driver work, only our CPU work apart.
  glDisable(GL_DITHER);
  glEnable(GL_LIGHTING);
  // The ring material's colours (the shaders read gl_FrontMaterial).
  const float ambient[4] = {0.4f, 0.4f, 0.4f, 1.0f}, diffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f};
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, diffuse);
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 120.0f);
  return true;
}

// Harmless on a ring that was never opened or is already closed, because the display is null then.
// Afterwards the object can be opened again.
void RawGlRing::close() {
  GlWindow& w = m_state->window;
  if (!w.display) return;
  if (m_state->built && w.context) {
    // GL names belong to a context, so this ring's own has to be current while they are deleted;
    // otherwise another window's objects with the same numbers would go. The scope ends before
    // w.close(), while the context still exists.
    const ContextScope scope(&w);
    Scene& s = m_state->scene;
    for (const Effect* e : {&s.effect7, &s.effect7v2, &s.pseudo, &s.gi, &s.giV2, &s.floor})
      if (e->program) glDeleteProgram(e->program);
    if (s.floorInstances) glDeleteBuffers(1, &s.floorInstances);
    if (s.timerQuery) glDeleteQueries(1, &s.timerQuery);
    if (s.element.vbo) glDeleteBuffers(1, &s.element.vbo);
    if (s.element.ibo) glDeleteBuffers(1, &s.element.ibo);
    if (s.texture) glDeleteTextures(1, &s.texture);
  }
  w.close();
  m_state.reset(new State);
}

FrameSample RawGlRing::timedFrame(int mode) {
  // The context switch happens before _timedFrame starts its clock and the switch back after it
  // has stopped, so neither is in the figures.
  const ContextScope scope(&m_state->window);
  return _timedFrame(m_state->window, m_state->scene, mode);
}

bool RawGlRing::hasFloor() const { return m_state->scene.floorInstances != 0; }

bool RawGlRing::snapshot(const Options& options, const char* program, const Row& row) {
  // saveSnapshot runs with this ring's context current, not the caller's.
  const ContextScope scope(&m_state->window);
  return saveSnapshot(options, program, row);
}

// Zero until open() has built the sphere, and zero again after close().
int RawGlRing::elementFaces() const { return m_state->scene.element.faces; }
int RawGlRing::elementVertices() const { return m_state->scene.element.vertices; }
// Refers to a string inside the state that close() and open() replace, so a caller that needs the
// name longer has to copy it.
const std::string& RawGlRing::rendererName() const { return m_state->renderer; }

unsigned RawGlRing::glError() {
  const ContextScope scope(&m_state->window);
  // GL keeps an error flag until it is read, so one call after the last frame also reports an
  // error from an earlier one. Reading clears the flag, so keep the value instead of asking twice.
  return glGetError();
}

}  // namespace ringbench
