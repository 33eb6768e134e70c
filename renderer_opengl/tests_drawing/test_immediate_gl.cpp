// Immediate-mode helpers and display lists on Mesa: the vertices each one
// emits (recorded), what GL holds afterwards, and what stays in the
// render-state cache.
#include <GL/glu.h>

#include "drawing_fixture.h"

namespace {

// Braced arguments must reach double without narrowing: constants such as GL_TRIANGLES convert
// silently, but a runtime value such as a list name has to be cast with double(...) by the caller.
GLCall _call(const char* name, std::initializer_list<double> args) { return GLCall(name, args); }

// Reads glVertex4fv records alone, so shapes sent with glVertex3f or glVertex2i give an empty
// result here; the cube and screen quad tests compare the raw calls instead.
std::vector<Vec4> _vertices(const GLCallLog& log) {
  std::vector<Vec4> out;
  for (const GLCall& call : log.named("glVertex4fv"))
    out.push_back({float(call.args[0]), float(call.args[1]), float(call.args[2]), float(call.args[3])});
  return out;
}

// Triangles GL would rasterise for what the callable draws, counted in feedback mode.
template <typename Draw>
int _feedbackTriangles(Draw draw) {
  // With GL_3D a triangle takes 11 floats (token, corner count, three times x, y, z), so 4096
  // floats hold 372 triangles.
  std::vector<GLfloat> buffer(4096);
  glFeedbackBuffer(GLsizei(buffer.size()), GL_3D, buffer.data());
  glRenderMode(GL_FEEDBACK);
  draw();
  // Leaving feedback mode returns how many floats were written, or a negative number if the buffer
  // overflowed. In that case the loop does not run and the result is 0, which fails a caller that
  // expects triangles.
  const GLint values = glRenderMode(GL_RENDER);
  int triangles = 0;
  for (GLint i = 0; i < values;) {
    const GLint token = GLint(buffer[i++]);
    if (token == GL_POLYGON_TOKEN) {
      // A polygon record carries its own corner count. For a triangle at i = 0 the token is at 0,
      // the count at 1 and the coordinates at 2 to 10, so the next record starts at 11. A polygon
      // clipped to more than three corners is stepped over without being counted.
      const GLint n = GLint(buffer[i++]);
      triangles += n == 3;
      i += 3 * n;
    } else if (token == GL_POINT_TOKEN || token == GL_BITMAP_TOKEN || token == GL_DRAW_PIXEL_TOKEN ||
               token == GL_COPY_PIXEL_TOKEN) {
      // These records hold a single vertex of three floats.
      i += 3;
    } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
      // A line record holds two vertices, 2 * 3 floats.
      i += 6;
    } else {
      i += 1;  // pass-through marker and its value
    }
  }
  return triangles;
}

}  // namespace

// Records the immediate draw first, then requires the display list to be compiled from exactly the
// same calls, and finally follows the list through replay, deletion and use after deletion.
TEST_F(DrawingOnMesa, AMeshDrawnImmediatelyAndItsDisplayListEmitTheSameFaces) {
  TestMesh mesh(8, {0, 1, 2, 3}, 6);
  // The face range is inclusive at both ends: 2 to 4 gives three faces and nine vertices. Face 2
  // starts at index 3 * 2 = 6, and its third corner, 8, wraps to 0.
  mesh.m_firstFace = 2;
  mesh.m_lastFace = 4;
  mesh.addParts(2);
  // Choosing the second record rather than the first lets the test notice a list stored in the
  // wrong part.
  mesh.m_currentPart = 1;
  // Faces 2, 3, 4 are vertices 6, 7, 0 / 1, 2, 3 / 4, 5, 6 (the faces wrap over 8 vertices).
  const int expectedVertices[9] = {6, 7, 0, 1, 2, 3, 4, 5, 6};

  // Kept outside the block because the log ends with it, while the recorded calls are needed again
  // as the expected body of the display list.
  std::vector<GLCall> immediate;
  {
    GLCallLog log;
    r->drawMeshImmediate(&mesh);
    immediate = log.calls();
    ASSERT_EQ(9u, _vertices(log).size());
    for (int i = 0; i < 9; ++i) EXPECT_EQ(float(expectedVertices[i]), _vertices(log)[i][0]);
  }
  // glBegin and glEnd, plus colour, normal, texture coordinate and position for each of nine
  // vertices: 38 calls.
  ASSERT_EQ(2u + 9u * 4u, immediate.size());
  // The offsets tell the arrays apart: vertex 6 has colour 1006, normal 2006, texture coordinate
  // 3006 and position 6, so a value read from the wrong array or vertex shows up. The position
  // comes last because glVertex is what emits the vertex with the current attributes.
  const float v = 6;  // the first vertex: colour, normal, first texture coordinate, position
  const std::vector<GLCall> first = {
      _call("glBegin", {GL_TRIANGLES}),
      _call("glColor4fv", {1000 + v, 1000 + v, 1000 + v, 1000 + v}),
      _call("glNormal3fv", {2000 + v, 2000 + v, 2000 + v}),
      _call("glTexCoord2fv", {3000 + v, 3000 + v}),
      _call("glVertex4fv", {v, v, v, v}),
  };
  EXPECT_EQ(first, std::vector<GLCall>(immediate.begin(), immediate.begin() + 5));
  EXPECT_EQ(_call("glEnd", {}), immediate.back());

  {
    GLCallLog log;
    r->buildMeshDisplayList(&mesh);
    const GLuint list = mesh.parts[1].m_displayList;
    ASSERT_NE(0u, list);
    EXPECT_EQ(0u, mesh.parts[0].m_displayList) << "only the current part";
    // GL_COMPILE records without drawing, so the build itself puts nothing on screen. The 38
    // immediate calls must sit between glNewList and glEndList with nothing added, 41 calls in
    // all.
    std::vector<GLCall> expected = {_call("glGenLists", {1}), _call("glNewList", {double(list), GL_COMPILE})};
    expected.insert(expected.end(), immediate.begin(), immediate.end());
    expected.push_back(_call("glEndList", {}));
    EXPECT_EQ(expected, log.calls());
  }
  const GLuint list = mesh.parts[1].m_displayList;
  EXPECT_TRUE(glIsList(list));

  {
    GLCallLog log;
    r->callMeshDisplayList(&mesh);
    EXPECT_EQ(std::vector<GLCall>({_call("glCallList", {double(list)})}), log.calls()) << "one call replays it";
  }

  {
    GLCallLog log;
    r->deleteMeshDisplayList(&mesh);
    EXPECT_EQ(std::vector<GLCall>({_call("glDeleteLists", {double(list), 1})}), log.calls());
  }
  // Deletion has to zero the stored name as well as free the list; the calls below depend on that
  // 0 to know there is nothing to delete or replay.
  EXPECT_EQ(0u, mesh.parts[1].m_displayList);
  EXPECT_FALSE(glIsList(list));
  GLCallLog log;
  r->deleteMeshDisplayList(&mesh);
  r->callMeshDisplayList(&mesh);
  EXPECT_TRUE(log.calls().empty());
}

TEST_F(DrawingOnMesa, ADisplayListDrawsWhatTheMeshDrew) {
  // Array 0 holds the positions and is the sole array supplied, so the mesh brings no colour of
  // its own and is drawn in GL's current colour.
  TestMesh mesh(4, {0}, 2);
  mesh.arrays[0][0] = qnVector4(8, 16, 0, 1);
  mesh.arrays[0][1] = qnVector4(40, 16, 0, 1);
  mesh.arrays[0][2] = qnVector4(40, 32, 0, 1);
  mesh.arrays[0][3] = qnVector4(8, 32, 0, 1);
  const uint16_t faces[6] = {0, 1, 2, 0, 2, 3};
  // Replaces the mesh's default indices with two triangles that share the diagonal from corner 0
  // to corner 2 and together fill the rectangle.
  std::copy(faces, faces + 6, mesh.indices16.begin());
  mesh.addParts(1);
  // Feedback mode counts triangles without touching the framebuffer, so this check does not
  // disturb the pixel count further down.
  EXPECT_EQ(2, _feedbackTriangles([&] { r->drawMeshImmediate(&mesh); }));
  r->buildMeshDisplayList(&mesh);
  EXPECT_EQ(2, _feedbackTriangles([&] { r->callMeshDisplayList(&mesh); }));
  // The current colour must be non-black here, or the rectangle would be drawn yet not counted by
  // litPixels.
  glColor3f(1, 1, 1);
  clearToBlack();
  r->callMeshDisplayList(&mesh);
  // The fixture's projection maps one unit to one pixel, so x from 8 to 40 and y from 16 to 32
  // light 512 pixels. Pixels on the shared diagonal are counted once.
  EXPECT_EQ(32 * 16, litPixels());
  r->deleteMeshDisplayList(&mesh);
}

// A face with an index past the vertex arrays is left out whole; the faces
// after it keep their own corners, in the draw and in the display list.
TEST_F(DrawingOnMesa, AFaceWithAnIndexPastTheVerticesIsLeftOutWhole) {
  TestMesh mesh(6, {0}, 3);
  // The bad index sits in the middle of the second face, after a valid corner. Dropping just that
  // corner would leave eight vertices, and GL would group them as 3, 4, 3 and lose the last face;
  // dropping the whole face leaves 0, 1, 2 and 3, 4, 5.
  const uint16_t faces[9] = {0, 1, 2, 3, 99, 4, 3, 4, 5};
  std::copy(faces, faces + 9, mesh.indices16.begin());
  mesh.addParts(1);
  const std::vector<Vec4> expected = {{0, 0, 0, 0}, {1, 1, 1, 1}, {2, 2, 2, 2},
                                      {3, 3, 3, 3}, {4, 4, 4, 4}, {5, 5, 5, 5}};
  {
    GLCallLog log;
    r->drawMeshImmediate(&mesh);
    EXPECT_EQ(expected, _vertices(log));
  }
  GLCallLog log;
  r->buildMeshDisplayList(&mesh);
  EXPECT_EQ(expected, _vertices(log));
  r->deleteMeshDisplayList(&mesh);
}

TEST_F(DrawingOnMesa, DisplayListsNeedARecordToLiveIn) {
  TestMesh mesh(4, {0, 1, 2, 3}, 2);
  // One log spans every step, so a single GL call from any of them fails the test. That includes
  // glGenLists: without a record, the new list's name would have nowhere to be kept and the list
  // could not be deleted later.
  GLCallLog log;
  r->callMeshDisplayList(&mesh);   // before any build
  r->buildMeshDisplayList(&mesh);  // no records
  r->deleteMeshDisplayList(&mesh);
  mesh.addParts(1);
  r->callMeshDisplayList(&mesh);  // a record, but no list yet
  mesh.m_currentPart = 4;         // beyond the records
  r->buildMeshDisplayList(&mesh);
  EXPECT_TRUE(log.calls().empty());
}

TEST_F(DrawingOnMesa, TheFirstTriangleUsesVerticesZeroToTwo) {
  // Array 2, the normals, is absent, so the expected calls go from colour straight to texture
  // coordinate.
  TestMesh mesh(4, {0, 1, 3}, 2);
  GLCallLog log;
  r->drawMeshFirstTriangle(&mesh);
  std::vector<GLCall> expected = {_call("glBegin", {GL_TRIANGLES})};
  for (float v = 0; v < 3; ++v) {
    expected.push_back(_call("glColor4fv", {1000 + v, 1000 + v, 1000 + v, 1000 + v}));
    expected.push_back(_call("glTexCoord2fv", {3000 + v, 3000 + v}));
    expected.push_back(_call("glVertex4fv", {v, v, v, v}));
  }
  expected.push_back(_call("glEnd", {}));
  EXPECT_EQ(expected, log.calls());
}

TEST_F(DrawingOnMesa, ABoundingBoxIsTwelveEdgesInAWireframeState) {
  r->resetRenderingStates();
  // Set directly in GL, behind the renderer's back, so that GL's own width (5) can be told from
  // the width the renderer sets and caches (2).
  glLineWidth(5.0f);
  qnBoundingBox box;
  box.m_center = qnVector4(0, 0, 0, 1);
  // Half of each size is added to and taken from the centre, giving corners at ±1, ±2 and ±3.
  // Three different sizes make a swapped axis visible.
  box.m_size = qnVector4(2, 4, 6, 1);
  {
    GLCallLog log;
    r->drawBoundingBox(&box, nullptr);
    const std::vector<Vec4> vertices = _vertices(log);
    ASSERT_EQ(24u, vertices.size());
    const Vec4 c0 = {-1, -2, -3, 1}, c1 = {-1, 2, -3, 1}, c2 = {1, 2, -3, 1}, c3 = {1, -2, -3, 1}, c4 = {1, 2, 3, 1},
               c5 = {-1, 2, 3, 1}, c6 = {-1, -2, 3, 1}, c7 = {1, -2, 3, 1};
    // First the four edges at z = -3, then the four that join the two ends, then the four at z =
    // 3. The order and direction of each edge are part of the comparison.
    const std::vector<Vec4> edges = {c0, c1, c1, c2, c2, c3, c3, c0, c2, c4, c3, c7,
                                     c0, c6, c1, c5, c5, c6, c4, c5, c7, c4, c7, c6};
    EXPECT_EQ(edges, vertices);
    EXPECT_EQ(std::vector<GLCall>({_call("glColor3f", {0, 1, 0})}), log.named("glColor3f")) << "green by default";
    EXPECT_EQ(std::vector<GLCall>({_call("glBegin", {GL_LINES})}), log.named("glBegin"));
    // glPushAttrib has to come first: the pop can restore only what was saved before the changes
    // that follow it.
    const std::vector<GLCall> setup = {
        _call("glPushAttrib", {double(GL_ALL_ATTRIB_BITS)}),
        _call("glDisable", {GL_TEXTURE_1D}),
        _call("glDisable", {GL_TEXTURE_2D}),
        _call("glDisable", {GL_TEXTURE_3D}),
        _call("glDisable", {GL_TEXTURE_RECTANGLE_ARB}),
        _call("glDisable", {GL_TEXTURE_CUBE_MAP}),
        _call("glDisable", {GL_LIGHTING}),
        _call("glDisable", {GL_BLEND}),
        _call("glEnable", {GL_DEPTH_TEST}),
        _call("glDepthMask", {GL_TRUE}),
        _call("glLineWidth", {2}),
    };
    EXPECT_EQ(setup, std::vector<GLCall>(log.calls().begin(), log.calls().begin() + setup.size()));
    EXPECT_EQ(_call("glPopAttrib", {}), log.calls().back());
  }
  // The attribute stack covers GL state but not the renderer's cache, so after this call the two
  // disagree: 2 in the cache, 5 in GL.
  EXPECT_EQ(2.0f, cache().m_lineWidth) << "the cached width is the renderer's setter's";
  EXPECT_EQ(5.0f, floats(GL_LINE_WIDTH)[0]) << "GL has its own back after the pop";

  const float red[4] = {1, 0, 0, 1};
  GLCallLog log;
  r->drawBoundingBox(&box, red);
  EXPECT_EQ(std::vector<GLCall>({_call("glColor4fv", {1, 0, 0, 1})}), log.named("glColor4fv"));
  EXPECT_TRUE(log.named("glColor3f").empty());
}

TEST_F(DrawingOnMesa, SpheresAndDisksUseTheirOwnQuadrics) {
  {
    GLCallLog log;
    r->drawSphere(2.5f, 12, nullptr);
    EXPECT_EQ(std::vector<GLCall>({_call("glColor3f", {1, 1, 0})}), log.named("glColor3f")) << "yellow by default";
    // The single detail value, 12, serves as both slices and stacks.
    EXPECT_EQ(std::vector<GLCall>({_call("gluSphere", {ptrArg(m_renderer->m_pQuadric2), 2.5, 12, 12})}),
              log.named("gluSphere"));
  }
  // glColor3f sets alpha to 1, hence the fourth component.
  EXPECT_EQ((Vec4{1, 1, 0, 1}), floats(GL_CURRENT_COLOR));

  const float blue[4] = {0, 0, 1, 1};
  {
    GLCallLog log;
    // The renderer takes the outer radius first, while gluDisk takes the inner one first, so 3 and
    // 1 appear swapped in the expected call.
    r->drawDisk(3.0f, 1.0f, 16, 2, blue);
    const std::vector<GLCall> expected = {
        _call("glColor4fv", {0, 0, 1, 1}),
        _call("gluQuadricDrawStyle", {ptrArg(m_renderer->m_pQuadric1), GLU_FILL}),
        _call("gluDisk", {ptrArg(m_renderer->m_pQuadric1), 1.0, 3.0, 16, 2}),
    };
    EXPECT_EQ(expected, std::vector<GLCall>(log.calls().begin(), log.calls().begin() + 3));
  }

  // Gives the polygon mode a known value before the draw, so that finding GL_FILL afterwards
  // proves the wireframe mode was undone.
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  GLCallLog log;
  r->drawWireSphere(1.0f, nullptr);
  EXPECT_EQ(std::vector<GLCall>({_call("gluSphere", {ptrArg(m_renderer->m_pQuadric2), 1.0, 8, 8})}),
            log.named("gluSphere"));
  EXPECT_EQ(std::vector<GLCall>({_call("glPolygonMode", {GL_FRONT_AND_BACK, GL_LINE})}), log.named("glPolygonMode"));
  EXPECT_EQ(_call("glColor3f", {0, 1, 0}), log.named("glColor3f").front());
  // GL_POLYGON_MODE returns two values, front and back, so the array needs room for both.
  GLint modes[2] = {0, 0};
  glGetIntegerv(GL_POLYGON_MODE, modes);
  EXPECT_EQ(GL_FILL, modes[0]) << "restored by the pop";
}

TEST_F(DrawingOnMesa, CubesAreSixQuadsOfPositionsOnly) {
  // drawCube takes half the edge length: 1.5 puts corners at ±1.5, an edge of 3. The fixed cube
  // has corners at ±500 whatever its argument, which is why 123 appears nowhere in the expected
  // calls.
  for (float s : {1.5f, 500.0f}) {
    SCOPED_TRACE(s);
    GLCallLog log;
    if (s == 500.0f)
      r->drawFixedCube(123);
    else
      r->drawCube(s);
    // Face by face: +X, -X, +Y, -Y, -Z, +Z.
    const float corners[24][3] = {
        {s, -s, -s},  {s, -s, s},  {s, s, s},  {s, s, -s},  {-s, -s, -s}, {-s, s, -s}, {-s, s, s}, {-s, -s, s},
        {-s, s, -s},  {s, s, -s},  {s, s, s},  {-s, s, s},  {-s, -s, -s}, {-s, -s, s}, {s, -s, s}, {s, -s, -s},
        {-s, -s, -s}, {s, -s, -s}, {s, s, -s}, {-s, s, -s}, {-s, -s, s},  {-s, s, s},  {s, s, s},  {s, -s, s},
    };
    std::vector<GLCall> expected;
    for (const auto& c : corners) expected.push_back(_call("glVertex3f", {c[0], c[1], c[2]}));
    // Corner order sets the winding: each face runs counter-clockwise as seen from inside the
    // cube. Reordering corners would change which side face culling removes.
    EXPECT_EQ(expected, log.named("glVertex3f"));
    // 24 corners plus glBegin and glEnd.
    EXPECT_EQ(26u, log.calls().size()) << "no colour, normal or texture coordinate";
    EXPECT_EQ(std::vector<GLCall>({_call("glBegin", {GL_QUADS})}), log.named("glBegin"));
  }
}

TEST_F(DrawingOnMesa, PointsAndPointClouds) {
  const float pos[4] = {1, 2, 3, 1}, colour[4] = {0.5f, 0.25f, 1, 1};
  // Taken before the draw, to show later that GL's point size changes to 7 while the cached one
  // stays as it was.
  const float size = cache().m_pointSize;
  {
    GLCallLog log;
    r->drawSizedPoint(pos, colour, 7.0f);
    const std::vector<GLCall> expected = {
        _call("glPointSize", {7}),
        _call("glBegin", {GL_POINTS}),
        _call("glColor4fv", {0.5f, 0.25f, 1, 1}),
        _call("glVertex4fv", {1, 2, 3, 1}),
        _call("glEnd", {}),
    };
    EXPECT_EQ(expected, log.calls());
  }
  EXPECT_EQ(7.0f, floats(GL_POINT_SIZE)[0]);
  EXPECT_EQ(size, cache().m_pointSize) << "the cache is not written";

  const float positions[4 * 3] = {8, 8, 0, 1, 20, 20, 0, 1, 30, 30, 0, 1};
  const float tex1[4 * 3] = {};
  {
    GLCallLog log;
    // The 2 is the number of points and the final 1 the first point, so points 1 and 2 of the
    // three are drawn; the 99 reaches no GL call. The texture array goes to unit 1, and the null
    // arrays produce no calls.
    r->drawPointCloud(positions, nullptr, nullptr, nullptr, tex1, 2, 99, 1);
    const std::vector<GLCall> expected = {
        _call("glVertexPointer", {4, GL_FLOAT, 0, ptrArg(positions)}),
        _call("glEnableClientState", {GL_VERTEX_ARRAY}),
        _call("glClientActiveTexture", {GL_TEXTURE1}),
        _call("glTexCoordPointer", {4, GL_FLOAT, 0, ptrArg(tex1)}),
        _call("glEnableClientState", {GL_TEXTURE_COORD_ARRAY}),
        _call("glDrawArrays", {GL_POINTS, 1, 2}),
        _call("glClientActiveTexture", {GL_TEXTURE1}),
        _call("glDisableClientState", {GL_TEXTURE_COORD_ARRAY}),
        _call("glDisableClientState", {GL_VERTEX_ARRAY}),
    };
    EXPECT_EQ(expected, log.calls());
  }
  EXPECT_EQ(GL_TEXTURE1, integer(GL_CLIENT_ACTIVE_TEXTURE)) << "left on unit 1";

  // Undoes the size of 7 left by drawSizedPoint, so that each of the three well-separated points
  // lights one pixel.
  glPointSize(1.0f);
  glColor3f(1, 1, 1);
  clearToBlack();
  r->drawPointArray(positions, 3);
  EXPECT_EQ(3, litPixels());
  EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
}

TEST_F(DrawingOnMesa, LineArraysStepOverTheEngineDataAndRestoreTheirState) {
  r->resetRenderingStates();
  const float cachedWidth = cache().m_lineWidth;
  qnLineVertex lines[2];
  lines[0].m_position = qnVector4(0, 0, 0, 1);
  lines[1].m_position = qnVector4(1, 1, 0, 1);
  {
    GLCallLog log;
    r->drawLineArray(lines, 2, nullptr, 0, 3.0f);
    // Position and colour take 16 bytes each, but the stride is 48, so 16 bytes of other data in
    // every vertex are stepped over.
    EXPECT_EQ(std::vector<GLCall>({_call("glVertexPointer", {4, GL_FLOAT, 48, ptrArg(&lines[0].m_position)})}),
              log.named("glVertexPointer"));
    EXPECT_EQ(std::vector<GLCall>({_call("glColorPointer", {4, GL_FLOAT, 48, ptrArg(&lines[0].m_color)})}),
              log.named("glColorPointer"));
    EXPECT_EQ(std::vector<GLCall>({_call("glLineWidth", {3})}), log.named("glLineWidth"));
    EXPECT_EQ(std::vector<GLCall>({_call("glDrawArrays", {GL_LINES, 0, 2})}), log.named("glDrawArrays"));

    // Every unit is stripped of its textures, then unit 0 is active again.
    const int units = caps->getNumTextureUnits();
    const std::vector<GLCall> active = log.named("glActiveTexture");
    ASSERT_EQ(size_t(units + 1), active.size());
    // The units are visited in ascending order, with one more activation at the end. With 8 units
    // there are 9 activations: index 7 is the last unit and index 8 is unit 0 again.
    EXPECT_EQ(_call("glActiveTexture", {double(GL_TEXTURE0 + units - 1)}), active[units - 1]);
    EXPECT_EQ(_call("glActiveTexture", {GL_TEXTURE0}), active.back());
    const std::vector<GLCall> unitReset = {
        _call("glBindTexture", {GL_TEXTURE_1D, 0}),
        _call("glBindTexture", {GL_TEXTURE_2D, 0}),
        _call("glBindTexture", {GL_TEXTURE_3D, 0}),
        _call("glBindTexture", {GL_TEXTURE_RECTANGLE_ARB, 0}),
        _call("glBindTexture", {GL_TEXTURE_CUBE_MAP, 0}),
        _call("glDisable", {GL_TEXTURE_1D}),
        _call("glDisable", {GL_TEXTURE_2D}),
        _call("glDisable", {GL_TEXTURE_3D}),
        _call("glDisable", {GL_TEXTURE_RECTANGLE_ARB}),
        _call("glDisable", {GL_TEXTURE_CUBE_MAP}),
    };
    // Skips the first two calls, then compares the ten that reset the first unit: five unbinds and
    // five disables.
    EXPECT_EQ(unitReset, std::vector<GLCall>(log.calls().begin() + 2, log.calls().begin() + 12));
    EXPECT_EQ(_call("glPopAttrib", {}), log.calls().back());
  }
  // Unlike drawBoundingBox, this draw leaves the cached width alone, so cache and GL still agree
  // once the pop has restored GL.
  EXPECT_EQ(cachedWidth, cache().m_lineWidth);
  EXPECT_EQ(cachedWidth, floats(GL_LINE_WIDTH)[0]);
  EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));

  const float green[4] = {0, 1, 0, 1};
  GLCallLog log;
  // A colour passed in replaces the per-vertex colours: one glColor4fv and no colour array.
  r->drawLineArray(lines, 2, green, 0, 1.0f);
  EXPECT_TRUE(log.named("glColorPointer").empty());
  EXPECT_EQ(std::vector<GLCall>({_call("glColor4fv", {0, 1, 0, 1})}), log.named("glColor4fv"));
}

TEST_F(DrawingOnMesa, LinesStripsAndAxes) {
  qnLineData line;
  // The setters take three components; the fourth, w or alpha, is expected to be 1 in the calls
  // below.
  line.setVertexPosition(0, 1, 2, 3);
  line.setVertexPosition(1, 4, 5, 6);
  line.setVertexColor(0, 1, 0, 0);
  line.setVertexColor(1, 0, 0, 1);
  {
    GLCallLog log;
    r->drawLine(&line);
    const std::vector<GLCall> expected = {
        _call("glBegin", {GL_LINES}),      _call("glColor4fv", {1, 0, 0, 1}),  _call("glVertex4fv", {1, 2, 3, 1}),
        _call("glColor4fv", {0, 0, 1, 1}), _call("glVertex4fv", {4, 5, 6, 1}), _call("glEnd", {}),
    };
    EXPECT_EQ(expected, log.calls());
  }
  {
    const float points[8] = {0, 0, 0, 1, 5, 5, 0, 1}, white[4] = {1, 1, 1, 1};
    GLCallLog log;
    r->drawLineStrip(2, points, white);
    const std::vector<GLCall> expected = {
        _call("glColor4fv", {1, 1, 1, 1}),
        _call("glBegin", {GL_LINE_STRIP}),
        _call("glVertex4fv", {0, 0, 0, 1}),
        _call("glVertex4fv", {5, 5, 0, 1}),
        _call("glEnd", {}),
    };
    EXPECT_EQ(expected, log.calls());
  }
  r->resetRenderingStates();
  const float cachedWidth = cache().m_lineWidth;
  GLCallLog log;
  r->drawAxes(2, 3, 4);
  EXPECT_EQ((std::vector<Vec4>{{0, 0, 0, 1}, {2, 0, 0, 1}, {0, 0, 0, 1}, {0, 3, 0, 1}, {0, 0, 0, 1}, {0, 0, 4, 1}}),
            _vertices(log));
  const std::vector<GLCall> colours = log.named("glColor4fv");
  // One colour for each end of three axes. Odd indices are the far ends, checked as red for x,
  // green for y and blue for z.
  ASSERT_EQ(6u, colours.size());
  EXPECT_EQ(_call("glColor4fv", {1, 0, 0, 1}), colours[1]);
  EXPECT_EQ(_call("glColor4fv", {0, 1, 0, 1}), colours[3]);
  EXPECT_EQ(_call("glColor4fv", {0, 0, 1, 1}), colours[5]);
  EXPECT_EQ(std::vector<GLCall>({_call("glDepthMask", {GL_FALSE})}), log.named("glDepthMask"));
  EXPECT_EQ(std::vector<GLCall>({_call("glLineWidth", {2})}), log.named("glLineWidth"));
  EXPECT_EQ(cachedWidth, cache().m_lineWidth);
  EXPECT_EQ(_call("glPopAttrib", {}), log.calls().back());
  // Starts as GL_FALSE so that a query that wrote nothing could not pass for a restored depth
  // mask.
  GLboolean depthMask = GL_FALSE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
  EXPECT_EQ(GL_TRUE, depthMask);
}

TEST_F(DrawingOnMesa, QuadsGiveEveryCornerItsAttributes) {
  qnTexturedQuad quad;
  // Each value names its source: position x and blue hold the corner, a texture coordinate holds
  // unit and corner. The 7s fill the components that must not be sent.
  for (int i = 0; i < 4; ++i) {
    quad.m_positions[i] = qnVector4(float(i), 0, 0, 1);
    quad.m_colors[i] = qnVector4(0, 0, float(i), 1);
    for (int u = 0; u < QN_RENDERER_CTX_MAX_TEXTURE_UNITS; ++u)
      quad.m_texCoords[u][i] = qnVector4(float(u), float(i), 7, 7);
  }
  const int units = caps->getNumTextureUnits();
  {
    GLCallLog log;
    r->drawTexturedQuad(&quad);
    const std::vector<GLCall> texCoords = log.named("glMultiTexCoord2f");
    ASSERT_EQ(size_t(4 * units), texCoords.size());
    // Corner 2 starts at 2 * units and its last unit is units - 1 further on. With 8 units that is
    // index 23, holding unit 7 and the pair (7, 2).
    EXPECT_EQ(_call("glMultiTexCoord2f", {double(GL_TEXTURE0 + units - 1), double(units - 1), 2}),
              texCoords[2 * units + units - 1]);
    const std::vector<GLCall> corner0 = {_call("glBegin", {GL_TRIANGLE_STRIP}),
                                         _call("glMultiTexCoord2f", {GL_TEXTURE0, 0, 0})};
    EXPECT_EQ(corner0, std::vector<GLCall>(log.calls().begin(), log.calls().begin() + 2));
    // Call 0 is glBegin and calls 1 to units are the texture coordinates, so the colour follows at
    // 1 + units and the position, which emits the corner, comes last.
    EXPECT_EQ(_call("glColor4fv", {0, 0, 0, 1}), log.calls()[1 + units]);
    EXPECT_EQ(_call("glVertex4fv", {0, 0, 0, 1}), log.calls()[2 + units]);
  }
  {
    // Without multitexturing the quad falls back to glTexCoord2f with unit 0's coordinates. The
    // flag returns to its saved value at the end of this block.
    CapOverride single(caps, QN_GPU_CAP_MULTITEXTURING, QN_FALSE);
    GLCallLog log;
    r->drawTexturedQuad(&quad);
    EXPECT_TRUE(log.named("glMultiTexCoord2f").empty());
    EXPECT_EQ(std::vector<GLCall>({_call("glTexCoord2f", {0, 0}), _call("glTexCoord2f", {0, 1}),
                                   _call("glTexCoord2f", {0, 2}), _call("glTexCoord2f", {0, 3})}),
              log.named("glTexCoord2f"));
  }

  const float positions[4][4] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {1, 1, 0, 1}};
  const float colours[4][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}};
  const float texCoords[4][4] = {{0, 0, 9, 9}, {1, 0, 9, 9}, {0, 1, 9, 9}, {1, 1, 9, 9}};
  GLCallLog log;
  r->drawQuad(positions, colours, texCoords);
  const std::vector<GLCall> corner3 = {_call("glColor4fv", {1, 1, 1, 1}), _call("glTexCoord2f", {1, 1}),
                                       _call("glVertex4fv", {1, 1, 0, 1}), _call("glEnd", {})};
  // glBegin, three calls for each of four corners, and glEnd. Corner 3 therefore starts at 1 + 3 *
  // 3 = 10.
  ASSERT_EQ(14u, log.calls().size());
  EXPECT_EQ(corner3, std::vector<GLCall>(log.calls().begin() + 10, log.calls().end()));
}

TEST_F(DrawingOnMesa, AScreenQuadCoversTheViewportAndLeavesCullingOff) {
  r->resetRenderingStates();
  // Culling must be on in the cache beforehand, or finding it off after the draw would prove
  // nothing.
  ASSERT_EQ(QN_TRUE, r->getRenderingState(QN_RENDERER_STATE_CULL_FACE));
  // A viewport of 8 x 8 pixels could light at most 64 of them, so a full window afterwards shows
  // that the draw set its own viewport.
  glViewport(4, 4, 8, 8);
  clearToBlack();
  {
    GLCallLog log;
    r->drawScreenQuad(kSize, kSize);
    const std::vector<GLCall> quad = {
        _call("glColor4f", {1, 1, 1, 0}),
        _call("glBegin", {GL_QUADS}),
        _call("glTexCoord2i", {0, 0}),
        _call("glVertex2i", {0, 0}),
        _call("glTexCoord2i", {0, 1}),
        _call("glVertex2i", {0, 1}),
        _call("glTexCoord2i", {1, 1}),
        _call("glVertex2i", {1, 1}),
        _call("glTexCoord2i", {1, 0}),
        _call("glVertex2i", {1, 0}),
        _call("glEnd", {}),
        _call("glPopAttrib", {}),
    };
    ASSERT_GE(log.calls().size(), quad.size());
    // Compares the last twelve calls and leaves the state setup before them open. The quad's alpha
    // of 0 does not affect litPixels, which looks at red, green and blue.
    EXPECT_EQ(quad, std::vector<GLCall>(log.calls().end() - quad.size(), log.calls().end()));
    EXPECT_EQ(std::vector<GLCall>({_call("glOrtho", {0, 1, 0, 1, -1, 1})}), log.named("glOrtho"));
  }
  EXPECT_EQ(kSize * kSize, litPixels());
  EXPECT_EQ(QN_FALSE, r->getRenderingState(QN_RENDERER_STATE_CULL_FACE));
  EXPECT_TRUE(glIsEnabled(GL_CULL_FACE)) << "GL gets its culling back with the pop, the cache does not";
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(4, viewport[0]) << "the viewport comes back with the pop";
  float projection[16];
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  // An orthographic matrix starts with 2 / (right - left): 2 for the quad's 0 to 1 range, against
  // 2 / 64 for the fixture's. glPopAttrib does not restore matrices, so later drawing in the same
  // context uses the quad's projection.
  EXPECT_EQ(2.0f, projection[0]) << "the orthographic projection stays";
}

TEST_F(DrawingOnMesa, MissingInputsDrawNothing) {
  TestMesh empty(4, {}, 2);  // no arrays at all
  // Covers the whole test, so even a lone state change such as glPointSize counts as a failure.
  // Several calls pass a non-zero count with null data, which shows that the pointer is checked
  // and not just the count.
  GLCallLog log;
  r->drawPoint(nullptr);
  r->drawColoredPoint(nullptr, nullptr);
  r->drawSizedPoint(nullptr, nullptr, 3.0f);
  r->drawPointArray(nullptr, 10);
  r->drawPointCloud(nullptr, nullptr, nullptr, nullptr, nullptr, 10, 0, 0);
  r->drawLine(nullptr);
  r->drawLineArray(nullptr, 10, nullptr, 0, 1.0f);
  r->drawLineStrip(3, nullptr, nullptr);
  r->drawBoundingBox(nullptr, nullptr);
  r->drawQuad(nullptr, nullptr, nullptr);
  r->drawTexturedQuad(nullptr);
  // Each mesh entry point gets both a null mesh and one that has faces but no vertex arrays.
  for (auto op : {&qnRenderer::drawMeshFirstTriangle, &qnRenderer::drawMeshImmediate, &qnRenderer::buildMeshDisplayList,
                  &qnRenderer::deleteMeshDisplayList, &qnRenderer::callMeshDisplayList}) {
    (r->*op)(nullptr);
    (r->*op)(&empty);
  }
  EXPECT_TRUE(log.calls().empty());
}
