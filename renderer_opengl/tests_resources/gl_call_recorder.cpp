/*
 * Records the name and arguments of OpenGL calls while a GLCallLog is alive, and passes each call
 * on to the driver. Calls arrive by two routes: wrapEntryPoints() replaces the pointers in a table
 * that has already been resolved, and the exported OpenGL 1.1 functions take the place of the
 * driver's, which they find through dlsym. Both routes append to one global list, guarded together
 * with its on/off flag by a mutex. A log clears that list when it is made and again when it ends,
 * so two logs alive at once would disturb each other.
 */
#include "gl_call_recorder.h"

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <type_traits>

namespace {

std::mutex g_mutex;
bool g_recording = false;
std::vector<GLCall> g_calls;

// Pointers are recorded by address and numbers by value; a double holds a 32-bit integer or float
// exactly. The branch has to be "if constexpr", since a cast from pointer to double does not
// compile.
template <typename T>
double _arg(T value) {
  if constexpr (std::is_pointer_v<T>)
    return ptrArg(reinterpret_cast<const void*>(value));
  else
    return static_cast<double>(value);
}

template <typename... A>
void _record(const char* name, A... args) {
  // The lock is released when this function returns, before the driver is called. The mutex is not
  // recursive, so holding it longer would deadlock if the driver itself called one of the exported
  // functions.
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_recording) g_calls.push_back(GLCall(name, {_arg(args)...}));
}

// The driver's own definition of a function this program overrides.
template <typename F>
F _real(const char* name) {
  // RTLD_NEXT searches the libraries after this one; an ordinary lookup could find the override
  // itself, which would then call itself without end.
  void* symbol = dlsym(RTLD_NEXT, name);
  if (!symbol) {
    std::fprintf(stderr, "gl_call_recorder: the driver has no %s\n", name);
    std::abort();
  }
  return reinterpret_cast<F>(symbol);
}

// One trampoline per wrapped table entry: records, then calls what startup resolved.
template <int Id, typename R, typename... A>
struct Trampoline {
  // A plain function pointer carries no state, so the original is kept in statics. Id gives each
  // entry its own set, even where signatures agree, as for glAttachShader and glDetachShader.
  static inline R (*real)(A...) = nullptr;
  static inline const char* name = nullptr;
  static R call(A... args) {
    _record(name, args...);
    return real(args...);
  }
};

template <int Id, typename R, typename... A>
void _wrap(R (*&slot)(A...), const char* name) {
  using T = Trampoline<Id, R, A...>;
  // An empty slot stays empty, so a missing function still looks missing. A slot already wrapped
  // is skipped, or the trampoline would become its own original and recurse forever.
  if (!slot || slot == &T::call) return;
  T::real = slot;
  T::name = name;
  slot = &T::call;
}

PFNGLDRAWBUFFERSPROC g_realDrawBuffers = nullptr;

void _drawBuffers(GLsizei n, const GLenum* list) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_recording) {
      GLCall call("glDrawBuffers", {static_cast<double>(n)});
      // The count comes first, then the entries: n = 2 gives three arguments. With a null list
      // only the count is recorded.
      for (GLsizei i = 0; i < n && list; ++i) call.args.push_back(list[i]);
      g_calls.push_back(call);
    }
  }
  g_realDrawBuffers(n, list);
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const GLCall& call) {
  out << call.name << "(";
  for (size_t i = 0; i < call.args.size(); ++i) {
    const double a = call.args[i];
    if (i) out << ", ";
    // Whole numbers from 256 up are printed in hex because most GL enums lie there: GL_TEXTURE_2D
    // shows as 0xDE1. Sizes and offsets are caught too, so 1600 shows as 0x640.
    if (a == static_cast<double>(static_cast<long long>(a)) && a >= 256) {
      char hex[32];
      std::snprintf(hex, sizeof(hex), "0x%llX", static_cast<long long>(a));
      out << hex;
    } else {
      out << a;
    }
  }
  return out << ")";
}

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

// This is the live list and not a copy: later calls are added to it, and clear() or the end of the
// log empties it.
const std::vector<GLCall>& GLCallLog::calls() const { return g_calls; }

// Returns copies, which stay valid after the log is cleared.
std::vector<GLCall> GLCallLog::named(const std::string& name) const {
  std::vector<GLCall> out;
  for (const GLCall& call : g_calls)
    if (call.name == name) out.push_back(call);
  return out;
}

void GLCallLog::clear() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_calls.clear();
}

void wrapEntryPoints(qnGLEntryPoints* t) {
// __COUNTER__ grows with each use, which gives every wrapped entry a different Id.
#define QN_WRAP(name) _wrap<__COUNTER__>(t->name, #name)
  QN_WRAP(glActiveTexture);
  QN_WRAP(glMultiTexCoord4fv);
  QN_WRAP(glGenBuffers);
  QN_WRAP(glBindBuffer);
  QN_WRAP(glBufferData);
  QN_WRAP(glBufferSubData);
  QN_WRAP(glDeleteBuffers);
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
  QN_WRAP(glUniformMatrix4fv);
  QN_WRAP(glGenFramebuffersEXT);
  QN_WRAP(glBindFramebufferEXT);
  QN_WRAP(glFramebufferTexture2DEXT);
  QN_WRAP(glFramebufferRenderbufferEXT);
  QN_WRAP(glGenRenderbuffersEXT);
  QN_WRAP(glBindRenderbufferEXT);
  QN_WRAP(glRenderbufferStorageEXT);
  QN_WRAP(glCompressedTexImage2D);
#undef QN_WRAP
  // glDrawBuffers takes its list by pointer: the entries themselves are recorded.
  if (t->glDrawBuffers && t->glDrawBuffers != &_drawBuffers) {
    // Kept before the slot is overwritten, since _drawBuffers() forwards through it.
    g_realDrawBuffers = t->glDrawBuffers;
    t->glDrawBuffers = &_drawBuffers;
  }
}

// --- OpenGL 1.1, defined here and exported (see CMakeLists.txt) ---------------

#define QN_INTERPOSE(name, params, ...)                       \
  extern "C" void name params {                               \
    static const auto real = _real<decltype(&::name)>(#name); \
    _record(#name, __VA_ARGS__);                              \
    real(__VA_ARGS__);                                        \
  }

// Each line gives the name, the parameters and the arguments to record and forward. The driver's
// function is looked up on the first call and then kept in a static. The macro suits only
// functions that return void.
QN_INTERPOSE(glGenTextures, (GLsizei n, GLuint* textures), n, textures)
QN_INTERPOSE(glBindTexture, (GLenum target, GLuint texture), target, texture)
QN_INTERPOSE(glDeleteTextures, (GLsizei n, const GLuint* textures), n, textures)
QN_INTERPOSE(glTexParameteri, (GLenum target, GLenum pname, GLint param), target, pname, param)
QN_INTERPOSE(glTexParameterf, (GLenum target, GLenum pname, GLfloat param), target, pname, param)
QN_INTERPOSE(glTexEnvi, (GLenum target, GLenum pname, GLint param), target, pname, param)
QN_INTERPOSE(glTexEnvfv, (GLenum target, GLenum pname, const GLfloat* params), target, pname, params)
QN_INTERPOSE(glTexGeni, (GLenum coord, GLenum pname, GLint param), coord, pname, param)
QN_INTERPOSE(glTexGenfv, (GLenum coord, GLenum pname, const GLfloat* params), coord, pname, params)
QN_INTERPOSE(glEnable, (GLenum cap), cap)
QN_INTERPOSE(glDisable, (GLenum cap), cap)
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
QN_INTERPOSE(glDrawBuffer, (GLenum mode), mode)
QN_INTERPOSE(glReadBuffer, (GLenum mode), mode)

#undef QN_INTERPOSE
