// The optional GL and WGL entry points the renderer calls, declared once.
//
// QN_GL_ENTRY_POINTS is the only list: it declares the pointers of
// qnGLEntryPoints, drives their resolution at startup (group by group, in
// the order written here) and feeds the name table that tests and traces
// read. Adding a function means adding one line to it; nothing else can fall
// out of step.
//
// Code calls an entry point through the renderer's table, m_gl.glBindBuffer(...),
// after testing the capability flag that decided its group. A group whose
// flag is set may still hold a null pointer when the driver did not export a
// name, so callers that cannot afford a crash test the pointer too.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include "platform/win32_api.h"

// OpenGL 1.3's fixed-function multitexturing calls: the system headers give
// their prototypes but no pointer types.
typedef void(APIENTRYP QN_PFNGLCLIENTACTIVETEXTUREPROC)(GLenum texture);
// APIENTRYP expands to the platform's GL calling convention plus the pointer star, so it must stay
// in each of these typedefs. On 32-bit Windows the driver's functions are stdcall, and calling one
// through a plain pointer type would leave the stack unbalanced. The QN_ prefix keeps the name
// apart from the PFNGL... types, so a header that does declare those cannot clash with it.
typedef void(APIENTRYP QN_PFNGLMULTITEXCOORD2FPROC)(GLenum target, GLfloat s, GLfloat t);
// All four coordinates are passed by value. As in fixed-function GL, the two-coordinate form above
// is the same as this one with r = 0 and q = 1.
typedef void(APIENTRYP QN_PFNGLMULTITEXCOORD4FPROC)(GLenum target, GLfloat s, GLfloat t, GLfloat r, GLfloat q);
// v must point to four readable floats in the order s, t, r, q. The type cannot express that
// length, so a shorter array compiles and is read past its end.
typedef void(APIENTRYP QN_PFNGLMULTITEXCOORD4FVPROC)(GLenum target, const GLfloat* v);

// Entry-point groups: each is resolved as a whole, under one condition.
#define QN_GL_ENTRY_POINT_GROUPS(GROUP)                                    \
  GROUP(SWAP_CONTROL, "swap control")                                      \
  GROUP(RANGED_DRAWING, "ranged drawing and secondary colour")            \
  GROUP(MULTITEXTURING, "multitexturing")                                  \
  GROUP(BUFFER_OBJECTS, "buffer objects")                                  \
  GROUP(GLSL, "GLSL")                                                      \
  GROUP(TWO_SIDED_STENCIL, "two-sided stencil")                            \
  GROUP(SEPARATE_STENCIL, "separate stencil")                              \
  GROUP(ATI_SEPARATE_STENCIL, "ATI separate stencil")                      \
  GROUP(POINT_PARAMETERS, "point parameters")                              \
  GROUP(FRAMEBUFFER_OBJECTS, "framebuffer objects")                        \
  GROUP(COMPRESSED_TEXTURES, "compressed textures")                        \
  GROUP(INSTANCING, "instancing")                                          \
  GROUP(DRAW_BUFFERS, "draw buffers")                                      \
  GROUP(OCCLUSION_QUERIES, "occlusion queries")                            \
  GROUP(TIMER_QUERIES, "timer queries")

// X(group, pointer type, exact exported name), in resolution order.
#define QN_GL_ENTRY_POINTS(X)                                                          \
  X(SWAP_CONTROL, PFNWGLSWAPINTERVALEXTPROC, wglSwapIntervalEXT)                       \
                                                                                       \
  X(RANGED_DRAWING, PFNGLDRAWRANGEELEMENTSPROC, glDrawRangeElements)                   \
  X(RANGED_DRAWING, PFNGLSECONDARYCOLOR3FPROC, glSecondaryColor3f)                     \
  X(RANGED_DRAWING, PFNGLSECONDARYCOLOR3FVPROC, glSecondaryColor3fv)                   \
                                                                                       \
  X(MULTITEXTURING, PFNGLACTIVETEXTUREPROC, glActiveTexture)                           \
  X(MULTITEXTURING, QN_PFNGLCLIENTACTIVETEXTUREPROC, glClientActiveTexture)            \
  X(MULTITEXTURING, QN_PFNGLMULTITEXCOORD2FPROC, glMultiTexCoord2f)                    \
  X(MULTITEXTURING, QN_PFNGLMULTITEXCOORD4FPROC, glMultiTexCoord4f)                    \
  X(MULTITEXTURING, QN_PFNGLMULTITEXCOORD4FVPROC, glMultiTexCoord4fv)                  \
                                                                                       \
  X(BUFFER_OBJECTS, PFNGLGENBUFFERSPROC, glGenBuffers)                                 \
  X(BUFFER_OBJECTS, PFNGLBINDBUFFERPROC, glBindBuffer)                                 \
  X(BUFFER_OBJECTS, PFNGLBUFFERDATAPROC, glBufferData)                                 \
  X(BUFFER_OBJECTS, PFNGLBUFFERSUBDATAPROC, glBufferSubData)                           \
  X(BUFFER_OBJECTS, PFNGLDELETEBUFFERSPROC, glDeleteBuffers)                           \
  X(BUFFER_OBJECTS, PFNGLMAPBUFFERPROC, glMapBuffer)                                   \
  X(BUFFER_OBJECTS, PFNGLUNMAPBUFFERPROC, glUnmapBuffer)                               \
  X(BUFFER_OBJECTS, PFNGLGETBUFFERPARAMETERIVPROC, glGetBufferParameteriv)             \
                                                                                       \
  X(GLSL, PFNGLCREATEPROGRAMPROC, glCreateProgram)                                     \
  X(GLSL, PFNGLDELETEPROGRAMPROC, glDeleteProgram)                                     \
  X(GLSL, PFNGLCREATESHADERPROC, glCreateShader)                                       \
  X(GLSL, PFNGLDELETESHADERPROC, glDeleteShader)                                       \
  X(GLSL, PFNGLATTACHSHADERPROC, glAttachShader)                                       \
  X(GLSL, PFNGLDETACHSHADERPROC, glDetachShader)                                       \
  X(GLSL, PFNGLSHADERSOURCEPROC, glShaderSource)                                       \
  X(GLSL, PFNGLCOMPILESHADERPROC, glCompileShader)                                     \
  X(GLSL, PFNGLLINKPROGRAMPROC, glLinkProgram)                                         \
  X(GLSL, PFNGLUSEPROGRAMPROC, glUseProgram)                                           \
  X(GLSL, PFNGLGETPROGRAMIVPROC, glGetProgramiv)                                       \
  X(GLSL, PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog)                             \
  X(GLSL, PFNGLGETSHADERIVPROC, glGetShaderiv)                                         \
  X(GLSL, PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog)                               \
  X(GLSL, PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation)                           \
  X(GLSL, PFNGLUNIFORM1FPROC, glUniform1f)                                             \
  X(GLSL, PFNGLUNIFORM2FPROC, glUniform2f)                                             \
  X(GLSL, PFNGLUNIFORM3FPROC, glUniform3f)                                             \
  X(GLSL, PFNGLUNIFORM4FPROC, glUniform4f)                                             \
  X(GLSL, PFNGLUNIFORM1IPROC, glUniform1i)                                             \
  X(GLSL, PFNGLUNIFORM2IPROC, glUniform2i)                                             \
  X(GLSL, PFNGLUNIFORM3IPROC, glUniform3i)                                             \
  X(GLSL, PFNGLUNIFORM4IPROC, glUniform4i)                                             \
  X(GLSL, PFNGLUNIFORM1FVPROC, glUniform1fv)                                           \
  X(GLSL, PFNGLUNIFORM2FVPROC, glUniform2fv)                                           \
  X(GLSL, PFNGLUNIFORM3FVPROC, glUniform3fv)                                           \
  X(GLSL, PFNGLUNIFORM4FVPROC, glUniform4fv)                                           \
  X(GLSL, PFNGLUNIFORM1IVPROC, glUniform1iv)                                           \
  X(GLSL, PFNGLUNIFORM2IVPROC, glUniform2iv)                                           \
  X(GLSL, PFNGLUNIFORM3IVPROC, glUniform3iv)                                           \
  X(GLSL, PFNGLUNIFORM4IVPROC, glUniform4iv)                                           \
  X(GLSL, PFNGLUNIFORMMATRIX2FVPROC, glUniformMatrix2fv)                               \
  X(GLSL, PFNGLUNIFORMMATRIX3FVPROC, glUniformMatrix3fv)                               \
  X(GLSL, PFNGLUNIFORMMATRIX4FVPROC, glUniformMatrix4fv)                               \
  X(GLSL, PFNGLBINDATTRIBLOCATIONPROC, glBindAttribLocation)                           \
  X(GLSL, PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer)                         \
  X(GLSL, PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray)                 \
  X(GLSL, PFNGLDISABLEVERTEXATTRIBARRAYPROC, glDisableVertexAttribArray)               \
  X(GLSL, PFNGLISPROGRAMPROC, glIsProgram)                                             \
                                                                                       \
  X(TWO_SIDED_STENCIL, PFNGLACTIVESTENCILFACEEXTPROC, glActiveStencilFaceEXT)          \
                                                                                       \
  X(SEPARATE_STENCIL, PFNGLSTENCILOPSEPARATEPROC, glStencilOpSeparate)                 \
  X(SEPARATE_STENCIL, PFNGLSTENCILFUNCSEPARATEPROC, glStencilFuncSeparate)             \
  X(SEPARATE_STENCIL, PFNGLSTENCILMASKSEPARATEPROC, glStencilMaskSeparate)             \
                                                                                       \
  X(ATI_SEPARATE_STENCIL, PFNGLSTENCILOPSEPARATEATIPROC, glStencilOpSeparateATI)       \
  X(ATI_SEPARATE_STENCIL, PFNGLSTENCILFUNCSEPARATEATIPROC, glStencilFuncSeparateATI)   \
                                                                                       \
  X(POINT_PARAMETERS, PFNGLPOINTPARAMETERFPROC, glPointParameterf)                     \
  X(POINT_PARAMETERS, PFNGLPOINTPARAMETERFVPROC, glPointParameterfv)                   \
                                                                                       \
  X(FRAMEBUFFER_OBJECTS, PFNGLGENFRAMEBUFFERSEXTPROC, glGenFramebuffersEXT)            \
  X(FRAMEBUFFER_OBJECTS, PFNGLDELETEFRAMEBUFFERSEXTPROC, glDeleteFramebuffersEXT)      \
  X(FRAMEBUFFER_OBJECTS, PFNGLBINDFRAMEBUFFEREXTPROC, glBindFramebufferEXT)            \
  X(FRAMEBUFFER_OBJECTS, PFNGLFRAMEBUFFERTEXTURE2DEXTPROC, glFramebufferTexture2DEXT)  \
  X(FRAMEBUFFER_OBJECTS, PFNGLBINDRENDERBUFFEREXTPROC, glBindRenderbufferEXT)          \
  X(FRAMEBUFFER_OBJECTS, PFNGLDELETERENDERBUFFERSEXTPROC, glDeleteRenderbuffersEXT)    \
  X(FRAMEBUFFER_OBJECTS, PFNGLGENRENDERBUFFERSEXTPROC, glGenRenderbuffersEXT)          \
  X(FRAMEBUFFER_OBJECTS, PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC, glCheckFramebufferStatusEXT) \
  X(FRAMEBUFFER_OBJECTS, PFNGLRENDERBUFFERSTORAGEEXTPROC, glRenderbufferStorageEXT)    \
  X(FRAMEBUFFER_OBJECTS, PFNGLFRAMEBUFFERRENDERBUFFEREXTPROC, glFramebufferRenderbufferEXT) \
                                                                                       \
  X(COMPRESSED_TEXTURES, PFNGLCOMPRESSEDTEXIMAGE2DPROC, glCompressedTexImage2D)        \
  X(COMPRESSED_TEXTURES, PFNGLCOMPRESSEDTEXSUBIMAGE2DPROC, glCompressedTexSubImage2D)  \
  X(COMPRESSED_TEXTURES, PFNGLGETCOMPRESSEDTEXIMAGEPROC, glGetCompressedTexImage)      \
                                                                                       \
  X(INSTANCING, PFNGLDRAWELEMENTSINSTANCEDEXTPROC, glDrawElementsInstancedEXT)         \
                                                                                       \
  X(DRAW_BUFFERS, PFNGLDRAWBUFFERSPROC, glDrawBuffers)                                 \
                                                                                       \
  X(OCCLUSION_QUERIES, PFNGLGENQUERIESPROC, glGenQueries)                              \
  X(OCCLUSION_QUERIES, PFNGLDELETEQUERIESPROC, glDeleteQueries)                        \
  X(OCCLUSION_QUERIES, PFNGLISQUERYPROC, glIsQuery)                                    \
  X(OCCLUSION_QUERIES, PFNGLBEGINQUERYPROC, glBeginQuery)                              \
  X(OCCLUSION_QUERIES, PFNGLENDQUERYPROC, glEndQuery)                                  \
  X(OCCLUSION_QUERIES, PFNGLGETQUERYIVPROC, glGetQueryiv)                              \
  X(OCCLUSION_QUERIES, PFNGLGETQUERYOBJECTIVPROC, glGetQueryObjectiv)                  \
  X(OCCLUSION_QUERIES, PFNGLGETQUERYOBJECTUIVPROC, glGetQueryObjectuiv)                \
                                                                                       \
  X(TIMER_QUERIES, PFNGLGETQUERYOBJECTI64VEXTPROC, glGetQueryObjecti64vEXT)            \
  X(TIMER_QUERIES, PFNGLGETQUERYOBJECTUI64VEXTPROC, glGetQueryObjectui64vEXT)

// wglGetProcAddress answers a generic function pointer; the detour through
// void(*)() is the documented way to change its type without a warning.
template <class Function>
inline Function qnGetProcAddress(const char* name) {
  // The name must be the exact, case-sensitive export, and a GL context must be current on the
  // calling thread, because WGL looks names up in the current context's driver. A null answer
  // stays null through both casts, which is what the later pointer tests rely on. The casts also
  // switch off type checking: Function has to be the pointer type that belongs to this name, and a
  // mismatched pair in the list would compile and only go wrong when called.
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(wglGetProcAddress(name)));
}

// Values count up from 0 in the order of the group list, so SWAP_CONTROL is 0, BUFFER_OBJECTS is 3
// and TIMER_QUERIES is 14. QN_GL_GROUP_COUNT comes after the last of them and is therefore 15: it
// is the number of groups and not a group itself. Inserting a group in the middle renumbers those
// behind it, so the numbers should not be stored or written out by hand.
enum QN_GL_GROUP : int {
// The group word is pasted onto the prefix and the label is dropped, so GROUP(GLSL, "GLSL")
// becomes the enumerator QN_GL_GROUP_GLSL. The comma belongs to the macro because the list puts
// nothing between its entries, and it also separates the last group from the count that follows.
#define QN_GL_GROUP_ENUMERATOR(group, label) QN_GL_GROUP_##group,
  // The list receives the macro's name and applies it to each of its rows. The helper macro must
  // be defined at this point, and it is undefined right afterwards so that it does not leak into
  // files that include this header.
  QN_GL_ENTRY_POINT_GROUPS(QN_GL_GROUP_ENUMERATOR)
#undef QN_GL_GROUP_ENUMERATOR
      QN_GL_GROUP_COUNT
};

// Every pointer starts null: a default-constructed table is the not-started
// state, and assigning one resets all of them at once.
struct qnGLEntryPoints {
// The group is ignored here; only the type and name are used. X(BUFFER_OBJECTS,
// PFNGLBINDBUFFERPROC, glBindBuffer) turns into the member PFNGLBINDBUFFERPROC glBindBuffer =
// nullptr, which is why calls read like ordinary GL calls behind m_gl. Since the exported name is
// also the member name, listing a function twice, even under two groups, fails to compile as a
// repeated member.
#define QN_GL_DECLARE_ENTRY_POINT(group, type, name) type name = nullptr;
  // Members lie in list order and each expansion brings its own semicolon, so none follows here.
  // Adding or moving a row changes the size or layout of the struct, and everything that includes
  // this header has to be rebuilt together.
  QN_GL_ENTRY_POINTS(QN_GL_DECLARE_ENTRY_POINT)
#undef QN_GL_DECLARE_ENTRY_POINT
};

// One row per entry point, in table order, so traces and tests can walk the
// table by name without knowing the member list.
struct qnGLEntryPointInfo {
  // Also the index of this row's text in kGLGroupLabel, so a trace can name the group of an entry
  // point without a lookup.
  QN_GL_GROUP group;
  // The exported name as a string literal, so it lives as long as the program and nobody frees it.
  // It is spelled exactly as the member and as the driver's export.
  const char* name;
  // A function is used instead of a member pointer because the members have different types, and
  // no single member-pointer type could cover them. It holds no state and reads the table it is
  // given at the moment of the call, so one row serves any number of tables and gives a new answer
  // after the table is filled or reset.
  bool (*isResolved)(const qnGLEntryPoints& table);
};

// The array takes its length from the list, so walk it with a range-based for instead of a fixed
// count. Row 0 is wglSwapIntervalEXT, and glBindBuffer is row 10, after one swap-control, three
// ranged-drawing and five multitexturing rows and glGenBuffers. Each lambda captures nothing,
// which is what allows it to convert to the plain function pointer in the row and be part of a
// constant. Being inline, the array is a single object shared by the files that include this
// header.
inline constexpr qnGLEntryPointInfo kGLEntryPointInfo[] = {
#define QN_GL_ENTRY_POINT_INFO(group, type, name) \
  {QN_GL_GROUP_##group, #name, [](const qnGLEntryPoints& table) { return table.name != nullptr; }},
    QN_GL_ENTRY_POINTS(QN_GL_ENTRY_POINT_INFO)
#undef QN_GL_ENTRY_POINT_INFO
};

// Indexed by QN_GL_GROUP: the enumerators and these labels come from the same list, so their order
// always agrees, and kGLGroupLabel[QN_GL_GROUP_BUFFER_OBJECTS] is element 3, "buffer objects".
// QN_GL_GROUP_COUNT is one past the end and must not be used as an index.
inline constexpr const char* kGLGroupLabel[QN_GL_GROUP_COUNT] = {
#define QN_GL_GROUP_LABEL(group, label) label,
    QN_GL_ENTRY_POINT_GROUPS(QN_GL_GROUP_LABEL)
#undef QN_GL_GROUP_LABEL
};
