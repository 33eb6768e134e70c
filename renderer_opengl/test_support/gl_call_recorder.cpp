#include "gl_call_recorder.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <type_traits>

namespace {

// Guards g_recording and g_calls where calls are added and where a log starts, clears or ends. It
// is not recursive, so no function may hold it while calling another that records.
std::mutex g_mutex;
// Off until a GLCallLog is constructed, so GL calls made outside a log's lifetime are dropped.
bool g_recording = false;
std::vector<GLCall> g_calls;

// Brings every argument to double so that one list type can hold enums, integers, floats and
// addresses. 32-bit integers survive this exactly; 64-bit ones only up to 2^53.
template <typename T>
double _arg(T value) {
  // The choice must be made at compile time, because a static_cast from a pointer to double does
  // not compile. Only the address goes to ptrArg, so a string argument is not logged as text.
  if constexpr (std::is_pointer_v<T>)
    return ptrArg(reinterpret_cast<const void*>(value));
  else
    return static_cast<double>(value);
}

// The single way into the list, shared by the exported functions, the table wrappers and
// recordGLCall.
void _push(GLCall call) {
  // The lock is released on return, before the caller goes on to the real function. That matters
  // for GLU: gluSphere calls GL functions that are themselves recorded, and they would deadlock on
  // a lock still held by the outer call.
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_recording) g_calls.push_back(std::move(call));
}

// Callers run this ahead of the real function, so an output array is logged by address before the
// driver has written to it, and a GLU call stands ahead of the GL calls it makes.
template <typename... A>
void _record(const char* name, A... args) {
  _push(GLCall(name, {_arg(args)...}));
}

// The leading scalar arguments, then count values read from the array.
template <typename T, typename... A>
void _recordArray(const char* name, const T* values, int count, A... leading) {
  // The leading arguments go in first to keep the logged order fixed. For glDrawBuffers with two
  // targets the entry holds 2, then the two targets.
  GLCall call(name, {_arg(leading)...});
  // A null array or a count of zero or less leaves just the leading arguments.
  for (int i = 0; i < count && values; ++i) call.args.push_back(static_cast<double>(values[i]));
  _push(std::move(call));
}

// How many values the vector forms read for a parameter.
int _lightValues(GLenum pname) { return pname == GL_SPOT_DIRECTION ? 3 : 4; }
// Shininess is a single float, so reading four values would run past the end of a one-float
// argument.
int _materialValues(GLenum pname) { return pname == GL_SHININESS ? 1 : (pname == GL_COLOR_INDEXES ? 3 : 4); }
// The ambient colour has four components; any other parameter is taken as a single value.
int _lightModelValues(GLenum pname) { return pname == GL_LIGHT_MODEL_AMBIENT ? 4 : 1; }
// Same rule as for the light model: four components for the fog colour, one value otherwise.
int _fogValues(GLenum pname) { return pname == GL_FOG_COLOR ? 4 : 1; }

// The library's own definition of a function this program overrides.
template <typename F>
F _real(const char* name) {
  // RTLD_NEXT looks only in the libraries that come after this object in the search order. A
  // default lookup could return the override itself, which would then call itself without end.
  void* symbol = dlsym(RTLD_NEXT, name);
  // Stops with the function's name here, since the caller would otherwise jump through a null
  // pointer.
  if (!symbol) {
    std::fprintf(stderr, "gl_call_recorder: no library defines %s\n", name);
    std::abort();
  }
  return reinterpret_cast<F>(symbol);
}

// One trampoline per wrapped table entry: records, then calls what startup resolved.
template <int Id, typename R, typename... A>
struct Trampoline {
  // Static, because a GL entry point is a plain function pointer with no room for context. Each
  // instantiation of the template therefore has its own target and name.
  static inline R (*real)(A...) = nullptr;
  static inline const char* name = nullptr;
  static R call(A... args) {
    _record(name, args...);
    // Returning the call's result works for void functions too, so one template serves both
    // glUseProgram and glCreateShader.
    return real(args...);
  }
};

// Id keeps entries of the same signature apart. glGenBuffers and glGenQueries both take a count
// and a GLuint array; without differing Ids they would share one Trampoline, and the one wrapped
// last would receive the calls of both.
template <int Id, typename R, typename... A>
void _wrap(R (*&slot)(A...), const char* name) {
  using T = Trampoline<Id, R, A...>;
  // A null slot stays null, so the renderer's own tests for a missing entry point still hold. A
  // slot that is already wrapped is left alone: saving the wrapper as its own target would make it
  // call itself forever.
  if (!slot || slot == &T::call) return;
  T::real = slot;
  T::name = name;
  slot = &T::call;
}

// Entry points whose argument is an array: the entries are recorded, not the address.
PFNGLDRAWBUFFERSPROC g_realDrawBuffers = nullptr;
// Has the exact signature of the table entry, because its address is stored in the slot.
void _drawBuffers(GLsizei n, const GLenum* list) {
  // n is passed twice: once as the number of entries to read, once as the leading argument to log.
  _recordArray("glDrawBuffers", list, n, n);
  g_realDrawBuffers(n, list);
}

// Holds the driver's function once _wrapArray has run; the wrapper is reachable only through the
// slot, so it is not called before that.
PFNGLPOINTPARAMETERFVPROC g_realPointParameterfv = nullptr;
void _pointParameterfv(GLenum pname, const GLfloat* params) {
  // Distance attenuation takes three coefficients, the other parameters one value.
  _recordArray("glPointParameterfv", params, pname == GL_POINT_DISTANCE_ATTENUATION ? 3 : 1, pname);
  g_realPointParameterfv(pname, params);
}

// Does for the hand-written wrappers what _wrap does for the generated ones, with the same two
// early exits. The target is saved before the slot is overwritten, or it would be lost.
template <typename F>
void _wrapArray(F& slot, F wrapper, F& real) {
  if (!slot || slot == wrapper) return;
  real = slot;
  slot = wrapper;
}

}  // namespace

// Prints a call much as it would look in source, for example glBindTexture(0xDE1, 5), or glEnd()
// when there are no arguments.
std::ostream& operator<<(std::ostream& out, const GLCall& call) {
  out << call.name << "(";
  for (size_t i = 0; i < call.args.size(); ++i) {
    const double a = call.args[i];
    if (i) out << ", ";
    // Whole numbers from 256 up are shown in hex, the form in which GL headers list their enums:
    // 3553 (GL_TEXTURE_2D) becomes 0xDE1, while 255, 0.5 and negative values stay as they are. The
    // test sees only the value, so a width of 512 also appears as 0x200.
    if (a == static_cast<double>(static_cast<long long>(a)) && a >= 256) {
      // Enough for the prefix, the 16 digits a 64-bit value can need and the terminator, 19
      // characters in all.
      char hex[32];
      std::snprintf(hex, sizeof(hex), "0x%llX", static_cast<long long>(a));
      out << hex;
    } else {
      out << a;
    }
  }
  return out << ")";
}

// Starts from an empty list. The list and the switch are shared by the whole process, so use one
// log at a time: a second one discards what the first has collected, and its end stops recording
// for both.
GLCallLog::GLCallLog() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_calls.clear();
  g_recording = true;
}

GLCallLog::~GLCallLog() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_recording = false;
  g_calls.clear();
}

// Refers to the live list, not a snapshot: later GL calls extend it, and clear() or the end of the
// log empties it.
const std::vector<GLCall>& GLCallLog::calls() const { return g_calls; }

// Returns copies in call order, which stay valid after clear(). The name must match exactly; no
// match gives an empty vector.
std::vector<GLCall> GLCallLog::named(const std::string& name) const {
  std::vector<GLCall> out;
  for (const GLCall& call : g_calls)
    if (call.name == name) out.push_back(call);
  return out;
}

// Leaves recording on, so a test can drop the calls of its set-up and look only at those that
// follow.
void GLCallLog::clear() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_calls.clear();
}

// Lets code outside this unit add an entry of its own; like any other call, it is dropped while no
// log is active.
void recordGLCall(const GLCall& call) { _push(call); }

// May be run again on the same table: wrapped slots are skipped, and slots that have been resolved
// afresh are wrapped with their new target.
void wrapEntryPoints(qnGLEntryPoints* t) {
// __COUNTER__ gives a new Id at each use in the source, not at each run, so a repeated call meets
// the same Trampoline for each entry and recognises its own wrapper.
#define QN_WRAP(name) _wrap<__COUNTER__>(t->name, #name)
  // Multitexturing.
  QN_WRAP(glActiveTexture);
  QN_WRAP(glClientActiveTexture);
  QN_WRAP(glMultiTexCoord2f);
  // Logs the unit and the address of the coordinates, not the four values, unlike the exported
  // glVertex4fv further down.
  QN_WRAP(glMultiTexCoord4fv);
  // Buffers, vertex attributes and draws.
  QN_WRAP(glGenBuffers);
  QN_WRAP(glBindBuffer);
  QN_WRAP(glBufferData);
  QN_WRAP(glBufferSubData);
  QN_WRAP(glDeleteBuffers);
  QN_WRAP(glVertexAttribPointer);
  QN_WRAP(glEnableVertexAttribArray);
  QN_WRAP(glDisableVertexAttribArray);
  QN_WRAP(glDrawRangeElements);
  QN_WRAP(glDrawElementsInstancedEXT);
  // Shaders.
  QN_WRAP(glCreateShader);
  QN_WRAP(glAttachShader);
  QN_WRAP(glDetachShader);
  QN_WRAP(glDeleteShader);
  QN_WRAP(glLinkProgram);
  QN_WRAP(glUseProgram);
  QN_WRAP(glDeleteProgram);
  QN_WRAP(glBindAttribLocation);
  QN_WRAP(glGetUniformLocation);
  QN_WRAP(glUniform1f);
  QN_WRAP(glUniform4f);
  QN_WRAP(glUniform1i);
  // The matrix is logged as an address; the location, count and transpose flag are logged as
  // numbers.
  QN_WRAP(glUniformMatrix4fv);
  // Framebuffers and textures.
  QN_WRAP(glGenFramebuffersEXT);
  QN_WRAP(glBindFramebufferEXT);
  QN_WRAP(glFramebufferTexture2DEXT);
  QN_WRAP(glFramebufferRenderbufferEXT);
  QN_WRAP(glGenRenderbuffersEXT);
  QN_WRAP(glBindRenderbufferEXT);
  QN_WRAP(glRenderbufferStorageEXT);
  QN_WRAP(glCompressedTexImage2D);
  // Queries.
  QN_WRAP(glGenQueries);
  QN_WRAP(glDeleteQueries);
  QN_WRAP(glBeginQuery);
  QN_WRAP(glEndQuery);
  // The result is written by the driver after the entry is made, so the log shows that a query was
  // read but not its value.
  QN_WRAP(glGetQueryObjectuiv);
  QN_WRAP(glGetQueryObjectui64vEXT);
  // Swap control, separate stencil, point parameters.
  QN_WRAP(wglSwapIntervalEXT);
  QN_WRAP(glStencilFuncSeparateATI);
  QN_WRAP(glStencilOpSeparateATI);
  QN_WRAP(glActiveStencilFaceEXT);
  QN_WRAP(glPointParameterf);
#undef QN_WRAP
  // These two take arrays whose contents matter to a test; the general wrapper would log only
  // their addresses.
  _wrapArray<PFNGLDRAWBUFFERSPROC>(t->glDrawBuffers, &_drawBuffers, g_realDrawBuffers);
  _wrapArray<PFNGLPOINTPARAMETERFVPROC>(t->glPointParameterfv, &_pointParameterfv, g_realPointParameterfv);
}

// --- OpenGL 1.1 and GLU, defined here and exported (see CMakeLists.txt) -------
//
// CMakeLists.txt exports every function whose definition starts a line with
// QN_INTERPOSE... or extern "C": keep to that form, or the plug-in binds to the
// driver's definition and its calls go unrecorded.

#define QN_INTERPOSE(name, params, ...)                       \
  extern "C" void name params {                               \
    static const auto real = _real<decltype(&::name)>(#name); \
    _record(#name, __VA_ARGS__);                              \
    real(__VA_ARGS__);                                        \
  }
// Needs its own macro because an empty argument list in QN_INTERPOSE would leave a trailing comma
// in the _record call.
#define QN_INTERPOSE_VOID(name)                               \
  extern "C" void name() {                                    \
    static const auto real = _real<decltype(&::name)>(#name); \
    _record(#name);                                           \
    real();                                                   \
  }
// The array's length follows from the call's other arguments.
#define QN_INTERPOSE_ARRAY(name, params, array, count, ...)   \
  extern "C" void name params {                               \
    static const auto real = _real<decltype(&::name)>(#name); \
    _recordArray(#name, array, count, __VA_ARGS__);           \
    real(__VA_ARGS__, array);                                 \
  }
// A vector as the only argument.
#define QN_INTERPOSE_VECTOR(name, type, count)                \
  extern "C" void name(const type* v) {                       \
    static const auto real = _real<decltype(&::name)>(#name); \
    _recordArray(#name, v, count);                            \
    real(v);                                                  \
  }

// Textures.
QN_INTERPOSE(glGenTextures, (GLsizei n, GLuint* textures), n, textures)
QN_INTERPOSE(glBindTexture, (GLenum target, GLuint texture), target, texture)
QN_INTERPOSE(glDeleteTextures, (GLsizei n, const GLuint* textures), n, textures)
QN_INTERPOSE(glTexParameteri, (GLenum target, GLenum pname, GLint param), target, pname, param)
QN_INTERPOSE(glTexParameterf, (GLenum target, GLenum pname, GLfloat param), target, pname, param)
QN_INTERPOSE(glTexEnvi, (GLenum target, GLenum pname, GLint param), target, pname, param)
QN_INTERPOSE(glTexEnvf, (GLenum target, GLenum pname, GLfloat param), target, pname, param)
QN_INTERPOSE(glTexEnvfv, (GLenum target, GLenum pname, const GLfloat* params), target, pname, params)
QN_INTERPOSE(glTexGeni, (GLenum coord, GLenum pname, GLint param), coord, pname, param)
QN_INTERPOSE(glTexGenfv, (GLenum coord, GLenum pname, const GLfloat* params), coord, pname, params)
QN_INTERPOSE(glPixelStorei, (GLenum pname, GLint param), pname, param)
QN_INTERPOSE(glHint, (GLenum target, GLenum mode), target, mode)
QN_INTERPOSE(glTexImage1D,
             (GLenum target, GLint level, GLint internalFormat, GLsizei width, GLint border, GLenum format, GLenum type,
              const GLvoid* pixels),
             target, level, internalFormat, width, border, format, type, pixels)
QN_INTERPOSE(glTexImage2D,
             (GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border,
              GLenum format, GLenum type, const GLvoid* pixels),
             target, level, internalFormat, width, height, border, format, type, pixels)
QN_INTERPOSE(glTexSubImage1D,
             (GLenum target, GLint level, GLint xoffset, GLsizei width, GLenum format, GLenum type,
              const GLvoid* pixels),
             target, level, xoffset, width, format, type, pixels)
QN_INTERPOSE(glTexSubImage2D,
             (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height, GLenum format,
              GLenum type, const GLvoid* pixels),
             target, level, xoffset, yoffset, width, height, format, type, pixels)
QN_INTERPOSE(glCopyTexSubImage2D,
             (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y, GLsizei width,
              GLsizei height),
             target, level, xoffset, yoffset, x, y, width, height)

// Switches and rasterizer.
QN_INTERPOSE(glEnable, (GLenum cap), cap)
QN_INTERPOSE(glDisable, (GLenum cap), cap)
QN_INTERPOSE(glCullFace, (GLenum mode), mode)
QN_INTERPOSE(glPolygonMode, (GLenum face, GLenum mode), face, mode)
QN_INTERPOSE(glShadeModel, (GLenum mode), mode)
QN_INTERPOSE(glFrontFace, (GLenum mode), mode)
QN_INTERPOSE(glPolygonOffset, (GLfloat factor, GLfloat units), factor, units)
QN_INTERPOSE(glLineWidth, (GLfloat width), width)
QN_INTERPOSE(glPointSize, (GLfloat size), size)
QN_INTERPOSE(glLineStipple, (GLint factor, GLushort pattern), factor, pattern)

// Depth, stencil, blending, masks.
QN_INTERPOSE(glDepthMask, (GLboolean flag), flag)
QN_INTERPOSE(glDepthFunc, (GLenum func), func)
QN_INTERPOSE(glStencilMask, (GLuint mask), mask)
QN_INTERPOSE(glStencilFunc, (GLenum func, GLint ref, GLuint mask), func, ref, mask)
QN_INTERPOSE(glStencilOp, (GLenum fail, GLenum zfail, GLenum zpass), fail, zfail, zpass)
QN_INTERPOSE(glBlendFunc, (GLenum sfactor, GLenum dfactor), sfactor, dfactor)
QN_INTERPOSE(glColorMask, (GLboolean r, GLboolean g, GLboolean b, GLboolean a), r, g, b, a)
QN_INTERPOSE(glAlphaFunc, (GLenum func, GLclampf ref), func, ref)

// Lighting and material.
QN_INTERPOSE(glLightModeli, (GLenum pname, GLint param), pname, param)
QN_INTERPOSE_ARRAY(glLightModelfv, (GLenum pname, const GLfloat* params), params, _lightModelValues(pname), pname)
QN_INTERPOSE_ARRAY(glLightfv, (GLenum light, GLenum pname, const GLfloat* params), params, _lightValues(pname), light,
                   pname)
QN_INTERPOSE(glLightf, (GLenum light, GLenum pname, GLfloat param), light, pname, param)
QN_INTERPOSE_ARRAY(glMaterialfv, (GLenum face, GLenum pname, const GLfloat* params), params, _materialValues(pname),
                   face, pname)
QN_INTERPOSE(glMaterialf, (GLenum face, GLenum pname, GLfloat param), face, pname, param)

// Fog and clip planes.
QN_INTERPOSE(glFogi, (GLenum pname, GLint param), pname, param)
QN_INTERPOSE(glFogf, (GLenum pname, GLfloat param), pname, param)
QN_INTERPOSE_ARRAY(glFogfv, (GLenum pname, const GLfloat* params), params, _fogValues(pname), pname)
QN_INTERPOSE_ARRAY(glClipPlane, (GLenum plane, const GLdouble* equation), equation, 4, plane)

// Matrices.
QN_INTERPOSE(glMatrixMode, (GLenum mode), mode)
QN_INTERPOSE_VOID(glLoadIdentity)
QN_INTERPOSE(glOrtho, (GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f), l, r, b, t, n, f)
QN_INTERPOSE_VECTOR(glLoadMatrixf, GLfloat, 16)
QN_INTERPOSE_VECTOR(glMultMatrixf, GLfloat, 16)

// Frame buffer, viewport and synchronisation.
QN_INTERPOSE(glDrawBuffer, (GLenum mode), mode)
QN_INTERPOSE(glReadBuffer, (GLenum mode), mode)
QN_INTERPOSE(glClearColor, (GLclampf r, GLclampf g, GLclampf b, GLclampf a), r, g, b, a)
QN_INTERPOSE(glClear, (GLbitfield mask), mask)
QN_INTERPOSE(glClearDepth, (GLclampd depth), depth)
QN_INTERPOSE(glViewport, (GLint x, GLint y, GLsizei width, GLsizei height), x, y, width, height)
QN_INTERPOSE(glScissor, (GLint x, GLint y, GLsizei width, GLsizei height), x, y, width, height)
QN_INTERPOSE(glReadPixels,
             (GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, GLvoid* pixels), x, y, width,
             height, format, type, pixels)
QN_INTERPOSE(glPushAttrib, (GLbitfield mask), mask)
QN_INTERPOSE_VOID(glPopAttrib)
QN_INTERPOSE_VOID(glFinish)
QN_INTERPOSE_VOID(glFlush)

// Vertex arrays and draws.
QN_INTERPOSE(glVertexPointer, (GLint size, GLenum type, GLsizei stride, const GLvoid* p), size, type, stride, p)
QN_INTERPOSE(glColorPointer, (GLint size, GLenum type, GLsizei stride, const GLvoid* p), size, type, stride, p)
QN_INTERPOSE(glNormalPointer, (GLenum type, GLsizei stride, const GLvoid* p), type, stride, p)
QN_INTERPOSE(glTexCoordPointer, (GLint size, GLenum type, GLsizei stride, const GLvoid* p), size, type, stride, p)
QN_INTERPOSE(glEnableClientState, (GLenum array), array)
QN_INTERPOSE(glDisableClientState, (GLenum array), array)
QN_INTERPOSE(glDrawElements, (GLenum mode, GLsizei count, GLenum type, const GLvoid* indices), mode, count, type,
             indices)
QN_INTERPOSE(glDrawArrays, (GLenum mode, GLint first, GLsizei count), mode, first, count)

// Immediate mode.
QN_INTERPOSE(glBegin, (GLenum mode), mode)
QN_INTERPOSE_VOID(glEnd)
QN_INTERPOSE_VECTOR(glVertex4fv, GLfloat, 4)
QN_INTERPOSE_VECTOR(glColor4fv, GLfloat, 4)
QN_INTERPOSE_VECTOR(glNormal3fv, GLfloat, 3)
QN_INTERPOSE_VECTOR(glTexCoord2fv, GLfloat, 2)
QN_INTERPOSE(glVertex3f, (GLfloat x, GLfloat y, GLfloat z), x, y, z)
QN_INTERPOSE(glVertex2i, (GLint x, GLint y), x, y)
QN_INTERPOSE(glColor3f, (GLfloat r, GLfloat g, GLfloat b), r, g, b)
QN_INTERPOSE(glColor4f, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), r, g, b, a)
QN_INTERPOSE(glTexCoord2f, (GLfloat s, GLfloat t), s, t)
QN_INTERPOSE(glTexCoord2i, (GLint s, GLint t), s, t)

// The draw paths must not ask for errors: any call shows in the log.
extern "C" GLenum glGetError() {
  // Written out by hand because the macros above produce only void functions, and the error code
  // must get back to the caller. The lookup runs once, on the first call.
  static const auto real = _real<decltype(&::glGetError)>("glGetError");
  _record("glGetError");
  return real();
}

// Display lists.
extern "C" GLuint glGenLists(GLsizei range) {
  // Also by hand for its return value: the caller needs the first list name the driver hands out.
  // Only the requested range is logged, not that name.
  static const auto real = _real<decltype(&::glGenLists)>("glGenLists");
  _record("glGenLists", range);
  return real(range);
}
QN_INTERPOSE(glNewList, (GLuint list, GLenum mode), list, mode)
QN_INTERPOSE_VOID(glEndList)
QN_INTERPOSE(glCallList, (GLuint list), list)
QN_INTERPOSE(glDeleteLists, (GLuint list, GLsizei range), list, range)

// GLU shapes (their own GL calls are recorded as well, where defined above).
QN_INTERPOSE(gluQuadricDrawStyle, (GLUquadric * quad, GLenum draw), quad, draw)
QN_INTERPOSE(gluSphere, (GLUquadric * quad, GLdouble radius, GLint slices, GLint stacks), quad, radius, slices, stacks)
QN_INTERPOSE(gluDisk, (GLUquadric * quad, GLdouble inner, GLdouble outer, GLint slices, GLint loops), quad, inner,
             outer, slices, loops)

#undef QN_INTERPOSE
#undef QN_INTERPOSE_VOID
#undef QN_INTERPOSE_ARRAY
#undef QN_INTERPOSE_VECTOR
