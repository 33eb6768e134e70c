// Immediate-mode helpers for debugging views, gizmos, sky boxes and overlays:
// points, lines, boxes, axes, spheres, disks, cubes, quads, a full-viewport
// quad, a mesh drawn vertex by vertex and display lists compiled from a mesh.
//
// These favour simplicity over speed (one GL call per vertex attribute); the
// measured paths are the array and buffer draws of the mesh submission unit.
// Helpers that change line width, textures or lighting for their own look
// wrap themselves in an attribute push/pop, so the caller's state comes back;
// the matrices drawScreenQuad loads and the cached values the renderer's own
// setters write are the exceptions the engine relies on.
#include <cstddef>
#include <cstdint>

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include "qnRendererOpenGL.h"

namespace {

// Targets every texture unit can have enabled, in the order they are reset.
const GLenum kTextureTargets[] = {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_RECTANGLE_ARB,
                                  GL_TEXTURE_CUBE_MAP};

bool _activeTexture(qnRendererOpenGL* r) {
  return r->getHardwareCaps()->getGPUCap(QN_GPU_CAP_MULTITEXTURING) == QN_TRUE && r->m_gl.glActiveTexture;
}

// Untextured drawing inside an attribute push: every unit loses its bindings
// and targets, and unit 0 ends up active. The cache's unit records are left
// alone, since the pop that follows gives GL its units back.
void _resetTexturesForDrawing(qnRendererOpenGL* r) {
  auto resetUnit = [] {
    for (GLenum target : kTextureTargets) glBindTexture(target, 0);
    for (GLenum target : kTextureTargets) glDisable(target);
  };
  if (!_activeTexture(r)) {
    resetUnit();
    return;
  }
  const int units = r->getHardwareCaps()->getNumTextureUnits();
  for (int u = 0; u < units; ++u) {
    r->m_gl.glActiveTexture(GL_TEXTURE0 + u);
    resetUnit();
  }
  r->m_gl.glActiveTexture(GL_TEXTURE0);
}

// Plain lines over the scene: no texturing, lighting or blending, depth
// tested and written, and the renderer's 2-pixel line width.
void _beginWireframe(qnRendererOpenGL* r) {
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  for (GLenum target : kTextureTargets) glDisable(target);
  glDisable(GL_LIGHTING);
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  r->setLineWidth(2.0f);
}

void _colourOrGreen(const float colour[4]) {
  if (colour)
    glColor4fv(colour);
  else
    glColor3f(0.0f, 1.0f, 0.0f);
}

void _cube(float s) {
  static const float kCorners[24][3] = {
      {1, -1, -1},  {1, -1, 1},  {1, 1, 1},  {1, 1, -1},   // +X
      {-1, -1, -1}, {-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1},  // -X
      {-1, 1, -1},  {1, 1, -1},  {1, 1, 1},  {-1, 1, 1},   // +Y
      {-1, -1, -1}, {-1, -1, 1}, {1, -1, 1}, {1, -1, -1},  // -Y
      {-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},  // -Z
      {-1, -1, 1},  {-1, 1, 1},  {1, 1, 1},  {1, -1, 1},   // +Z
  };
  glBegin(GL_QUADS);
  for (const auto& c : kCorners) glVertex3f(c[0] * s, c[1] * s, c[2] * s);
  glEnd();
}

// The arrays a mesh is drawn from vertex by vertex. The colour, normal and
// first texture-coordinate arrays are used whatever the mesh's attribute
// flags say; one the mesh does not hold is simply not sent.
struct MeshVertices {
  const qnVector4* positions;
  const qnVector4* colours;
  const qnVector4* normals;
  const qnVector4* texCoords;
  int count;

  explicit MeshVertices(const qnMeshData* mesh)
      : positions(mesh->m_pVertexAttribs[QN_MESH_ATTRIB_POSITION]),
        colours(mesh->m_pVertexAttribs[QN_MESH_ATTRIB_COLOR]),
        normals(mesh->m_pVertexAttribs[QN_MESH_ATTRIB_NORMAL]),
        texCoords(mesh->m_pVertexAttribs[QN_MESH_ATTRIB_TEXCOORD0]),
        count(mesh->m_numVertices) {}

  void emit(int v) const {
    if (colours) glColor4fv(colours[v].ptr());
    if (normals) glNormal3fv(normals[v].ptr());
    if (texCoords) glTexCoord2fv(texCoords[v].ptr());
    glVertex4fv(positions[v].ptr());
  }
};

// The mesh's faces from first to last, inclusive, as one GL_TRIANGLES batch.
// Faces beyond the index array are not read. A face with an index beyond the
// vertex arrays is left out whole: GL_TRIANGLES takes every three vertices
// as a triangle, so one vertex less would shift every later triangle of the
// batch (or of the display list) onto the wrong corners.
void _emitMeshFaces(const qnMeshData* mesh) {
  const MeshVertices vertices(mesh);
  const bool wide = mesh->m_use32BitIndices != 0;
  if (!vertices.positions || (wide ? !mesh->m_pIndices32 : !mesh->m_pIndices16)) return;
  const int first = mesh->m_firstFace < 0 ? 0 : mesh->m_firstFace;
  const int last = mesh->m_lastFace < mesh->m_numFaces ? mesh->m_lastFace : mesh->m_numFaces - 1;
  const uint32_t count = static_cast<uint32_t>(vertices.count);
  glBegin(GL_TRIANGLES);
  for (int f = first; f <= last; ++f) {
    uint32_t corners[3];
    for (int corner = 0; corner < 3; ++corner)
      corners[corner] = wide ? mesh->m_pIndices32[3 * f + corner] : mesh->m_pIndices16[3 * f + corner];
    if (corners[0] >= count || corners[1] >= count || corners[2] >= count) continue;
    for (uint32_t v : corners) vertices.emit(static_cast<int>(v));
  }
  glEnd();
}

}  // namespace

// --- points ------------------------------------------------------------------------

void qnRendererOpenGL::drawPoint(const float pos[4]) {
  if (!pos) return;
  glBegin(GL_POINTS);
  glVertex4fv(pos);
  glEnd();
}

void qnRendererOpenGL::drawColoredPoint(const float pos[4], const float colour[4]) {
  if (!pos) return;
  glBegin(GL_POINTS);
  if (colour) glColor4fv(colour);
  glVertex4fv(pos);
  glEnd();
}

// The size stays in GL after the call, and the cached point size does not
// learn of it: the next setPointSize with the cached value is skipped.
void qnRendererOpenGL::drawSizedPoint(const float pos[4], const float colour[4], float size) {
  if (!pos) return;
  glPointSize(size);
  drawColoredPoint(pos, colour);
}

void qnRendererOpenGL::drawPointArray(const float* positions, int count) {
  if (!positions) return;
  glVertexPointer(4, GL_FLOAT, 0, positions);
  glEnableClientState(GL_VERTEX_ARRAY);
  glDrawArrays(GL_POINTS, 0, count);
  glDisableClientState(GL_VERTEX_ARRAY);
}

// Unit 1's coordinates leave client unit 1 selected. Without multitexturing
// only unit 0's coordinates exist.
void qnRendererOpenGL::drawPointCloud(const float* positions, const float* colours, const float* normals,
                                      const float* texCoords0, const float* texCoords1, int count, int /*unused*/,
                                      int first) {
  if (!positions) return;
  const bool multitexturing =
      m_hardwareCaps.getGPUCap(QN_GPU_CAP_MULTITEXTURING) == QN_TRUE && m_gl.glClientActiveTexture;
  if (!multitexturing) texCoords1 = nullptr;
  auto selectClientUnit = [this, multitexturing](int unit) {
    if (multitexturing) m_gl.glClientActiveTexture(GL_TEXTURE0 + unit);
  };

  glVertexPointer(4, GL_FLOAT, 0, positions);
  glEnableClientState(GL_VERTEX_ARRAY);
  if (colours) {
    glColorPointer(4, GL_FLOAT, 0, colours);
    glEnableClientState(GL_COLOR_ARRAY);
  }
  if (normals) {
    glNormalPointer(GL_FLOAT, 16, normals);
    glEnableClientState(GL_NORMAL_ARRAY);
  }
  if (texCoords0) {
    selectClientUnit(0);
    glTexCoordPointer(4, GL_FLOAT, 0, texCoords0);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  }
  if (texCoords1) {
    selectClientUnit(1);
    glTexCoordPointer(4, GL_FLOAT, 0, texCoords1);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  }
  glDrawArrays(GL_POINTS, first, count);
  if (colours) glDisableClientState(GL_COLOR_ARRAY);
  if (normals) glDisableClientState(GL_NORMAL_ARRAY);
  if (texCoords0) {
    selectClientUnit(0);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  }
  if (texCoords1) {
    selectClientUnit(1);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  }
  glDisableClientState(GL_VERTEX_ARRAY);
}

// --- lines -------------------------------------------------------------------------

void qnRendererOpenGL::drawLine(qnLineData* line) {
  if (!line) return;
  glBegin(GL_LINES);
  glColor4fv(line->m_colors[0].ptr());
  glVertex4fv(line->m_positions[0].ptr());
  glColor4fv(line->m_colors[1].ptr());
  glVertex4fv(line->m_positions[1].ptr());
  glEnd();
}

void qnRendererOpenGL::drawLineStrip(int count, const float* points, const float colour[4]) {
  if (!points) return;
  if (colour) glColor4fv(colour);
  glBegin(GL_LINE_STRIP);
  for (int i = 0; i < count; ++i) glVertex4fv(points + 4 * i);
  glEnd();
}

// The width is GL's only for the duration of the push; the cache keeps its own.
void qnRendererOpenGL::drawLineArray(const void* vertices, int count, const float colour[4], int first, float width) {
  if (!vertices) return;
  constexpr GLsizei kStride = sizeof(qnLineVertex);
  const char* records = static_cast<const char*>(vertices);
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  _resetTexturesForDrawing(this);
  glDisable(GL_LIGHTING);
  glDisable(GL_BLEND);
  glLineWidth(width);
  glVertexPointer(4, GL_FLOAT, kStride, records + offsetof(qnLineVertex, m_position));
  glEnableClientState(GL_VERTEX_ARRAY);
  if (colour) {
    glColor4fv(colour);
  } else {
    glColorPointer(4, GL_FLOAT, kStride, records + offsetof(qnLineVertex, m_color));
    glEnableClientState(GL_COLOR_ARRAY);
  }
  glDrawArrays(GL_LINES, first, count);
  if (!colour) glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  glPopAttrib();
}

// --- shapes ------------------------------------------------------------------------

// The cached line width becomes 2 through the renderer's setter and stays so
// after the pop, though GL gets its old width back.
void qnRendererOpenGL::drawBoundingBox(const qnBoundingBox* box, const float colour[4]) {
  if (!box) return;
  _beginWireframe(this);

  const qnVector4& centre = box->m_center;
  const float hx = box->m_size.m_x / 2.0f, hy = box->m_size.m_y / 2.0f, hz = box->m_size.m_z / 2.0f;
  const float lo[3] = {centre.m_x - hx, centre.m_y - hy, centre.m_z - hz};
  const float hi[3] = {centre.m_x + hx, centre.m_y + hy, centre.m_z + hz};
  auto corner = [](float x, float y, float z) {
    qnVector4 c;  // w stays 1: a point
    c.m_x = x;
    c.m_y = y;
    c.m_z = z;
    return c;
  };
  const qnVector4 c[8] = {
      corner(lo[0], lo[1], lo[2]), corner(lo[0], hi[1], lo[2]), corner(hi[0], hi[1], lo[2]),
      corner(hi[0], lo[1], lo[2]), corner(hi[0], hi[1], hi[2]), corner(lo[0], hi[1], hi[2]),
      corner(lo[0], lo[1], hi[2]), corner(hi[0], lo[1], hi[2]),
  };
  static const int kEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {2, 4}, {3, 7},
                                    {0, 6}, {1, 5}, {5, 6}, {4, 5}, {7, 4}, {7, 6}};

  _colourOrGreen(colour);
  glBegin(GL_LINES);
  for (const auto& edge : kEdges) {
    glVertex4fv(c[edge[0]].ptr());
    glVertex4fv(c[edge[1]].ptr());
  }
  glEnd();
  glPopAttrib();
}

void qnRendererOpenGL::drawWireSphere(float radius, const float colour[4]) {
  _beginWireframe(this);
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  _colourOrGreen(colour);
  if (m_pQuadric2) gluSphere(m_pQuadric2, radius, 8, 8);
  glPopAttrib();
}

void qnRendererOpenGL::drawDisk(float outerRadius, float innerRadius, int slices, int loops, const float colour[4]) {
  if (colour) glColor4fv(colour);
  if (!m_pQuadric1) return;
  gluQuadricDrawStyle(m_pQuadric1, GLU_FILL);
  gluDisk(m_pQuadric1, innerRadius, outerRadius, slices, loops);
}

void qnRendererOpenGL::drawSphere(float radius, int segments, const float colour[4]) {
  if (colour)
    glColor4fv(colour);
  else
    glColor3f(1.0f, 1.0f, 0.0f);
  if (m_pQuadric2) gluSphere(m_pQuadric2, radius, segments, segments);
}

// Only positions: the caller's current colour, normal and texture coordinate
// apply to every corner.
void qnRendererOpenGL::drawCube(float halfSize) { _cube(halfSize); }

void qnRendererOpenGL::drawFixedCube(int /*unused*/) { _cube(500.0f); }

void qnRendererOpenGL::drawAxes(float x, float y, float z) {
  qnLineData axis;
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  _resetTexturesForDrawing(this);
  glDisable(GL_LIGHTING);
  glDisable(GL_BLEND);
  glDepthMask(GL_FALSE);
  glLineWidth(2.0f);
  const float ends[3][3] = {{x, 0, 0}, {0, y, 0}, {0, 0, z}};
  for (int a = 0; a < 3; ++a) {
    const float r = a == 0 ? 1.0f : 0.0f, g = a == 1 ? 1.0f : 0.0f, b = a == 2 ? 1.0f : 0.0f;
    axis.setVertexPosition(0, 0.0f, 0.0f, 0.0f, 1.0f);
    axis.setVertexPosition(1, ends[a][0], ends[a][1], ends[a][2], 1.0f);
    axis.setVertexColor(0, r, g, b, 1.0f);
    axis.setVertexColor(1, r, g, b, 1.0f);
    this->drawLine(&axis);
  }
  glPopAttrib();
}

// --- quads -------------------------------------------------------------------------

void qnRendererOpenGL::drawQuad(const float positions[4][4], const float colours[4][4], const float texCoords[4][4]) {
  if (!positions || !colours || !texCoords) return;
  glBegin(GL_TRIANGLE_STRIP);
  for (int i = 0; i < 4; ++i) {
    glColor4fv(colours[i]);
    glTexCoord2f(texCoords[i][0], texCoords[i][1]);
    glVertex4fv(positions[i]);
  }
  glEnd();
}

// Every unit gets its own coordinates where the driver has several; the
// record holds blocks for the units the cache mirrors, no more.
void qnRendererOpenGL::drawTexturedQuad(const qnTexturedQuad* quad) {
  if (!quad) return;
  const bool multitexturing = _activeTexture(this) && m_gl.glMultiTexCoord2f;
  int units = m_hardwareCaps.getNumTextureUnits();
  if (units > QN_RENDERER_CTX_MAX_TEXTURE_UNITS) units = QN_RENDERER_CTX_MAX_TEXTURE_UNITS;
  glBegin(GL_TRIANGLE_STRIP);
  for (int i = 0; i < 4; ++i) {
    if (multitexturing) {
      for (int u = 0; u < units; ++u)
        m_gl.glMultiTexCoord2f(GL_TEXTURE0 + u, quad->m_texCoords[u][i].m_x, quad->m_texCoords[u][i].m_y);
    } else {
      glTexCoord2f(quad->m_texCoords[0][i].m_x, quad->m_texCoords[0][i].m_y);
    }
    glColor4fv(quad->m_colors[i].ptr());
    glVertex4fv(quad->m_positions[i].ptr());
  }
  glEnd();
}

// A unit square over the whole viewport, for full-screen passes with the
// caller's textures and shader. The pop does not give back the matrices
// loaded here; it does give GL its culling back, while the cache's culling
// flag stays off (the engine relies on both).
void qnRendererOpenGL::drawScreenQuad(int width, int height) {
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0.0, 1.0, 0.0, 1.0, -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  this->disableRenderingState(QN_RENDERER_STATE_CULL_FACE);
  glColor4f(1.0f, 1.0f, 1.0f, 0.0f);
  static const GLint kCorners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  glBegin(GL_QUADS);
  for (const auto& c : kCorners) {
    glTexCoord2i(c[0], c[1]);
    glVertex2i(c[0], c[1]);
  }
  glEnd();
  glPopAttrib();
}

// --- meshes ------------------------------------------------------------------------

void qnRendererOpenGL::drawMeshFirstTriangle(qnMeshData* mesh) {
  if (!mesh) return;
  const MeshVertices vertices(mesh);
  if (!vertices.positions || vertices.count < 3) return;
  glBegin(GL_TRIANGLES);
  for (int v = 0; v < 3; ++v) {
    if (vertices.colours) glColor4fv(vertices.colours[v].ptr());
    if (vertices.texCoords) glTexCoord2fv(vertices.texCoords[v].ptr());
    glVertex4fv(vertices.positions[v].ptr());
  }
  glEnd();
}

void qnRendererOpenGL::drawMeshImmediate(qnMeshData* mesh) {
  if (mesh) _emitMeshFaces(mesh);
}

// A list built again replaces the part's name without deleting the old list:
// the engine deletes before it rebuilds.
void qnRendererOpenGL::buildMeshDisplayList(qnMeshData* mesh) {
  qnMeshPartData* part = mesh ? mesh->getCurrentPart() : nullptr;
  if (!part) return;
  part->m_displayList = glGenLists(1);
  if (part->m_displayList == 0) return;
  glNewList(part->m_displayList, GL_COMPILE);
  _emitMeshFaces(mesh);
  glEndList();
}

void qnRendererOpenGL::deleteMeshDisplayList(qnMeshData* mesh) {
  qnMeshPartData* part = mesh ? mesh->getCurrentPart() : nullptr;
  if (!part || part->m_displayList == 0) return;
  glDeleteLists(part->m_displayList, 1);
  part->m_displayList = 0;
}

void qnRendererOpenGL::callMeshDisplayList(qnMeshData* mesh) {
  const qnMeshPartData* part = mesh ? mesh->getCurrentPart() : nullptr;
  if (part && part->m_displayList != 0) glCallList(part->m_displayList);
}
