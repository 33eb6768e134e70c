// Mesh submission on Mesa: the arrays each family binds (recorded, and read
// back from GL), the one draw call per draw, where the indices start, the
// unbind, pixels actually drawn, and a per-draw path that does nothing but
// the draw.
#include "drawing_fixture.h"

namespace {

// Expected calls hold every argument as a double, so enums, counts, pointers and offsets can all
// be compared in one list.
GLCall _call(const char* name, std::initializer_list<double> args) { return GLCall(name, args); }

// With a buffer bound, GL takes a byte offset in the pointer argument. This puts such an offset in
// the same form that ptrArg gives a client address.
double _offset(intptr_t bytes) { return static_cast<double>(bytes); }

// The mixed layout: colours, no normals, texture coordinates on unit 0 only,
// user attribute 12.
TestMesh _mixedMesh() { return TestMesh(4, {0, 1, 3, 12}, 2); }

// A white rectangle of 32 x 16 window pixels from (8, 16): two triangles.
struct QuadMesh : TestMesh {
  // Four vertices with streams 0 (positions) and 1 (colours), and two faces. The flag decides only
  // which index width is drawn, not the geometry.
  explicit QuadMesh(bool wide) : TestMesh(4, {0, 1}, 2) {
    arrays[0][0] = qnVector4(8, 16, 0, 1);
    arrays[0][1] = qnVector4(40, 16, 0, 1);
    arrays[0][2] = qnVector4(40, 32, 0, 1);
    arrays[0][3] = qnVector4(8, 32, 0, 1);
    // White on the cleared black, so every pixel the mesh covers counts as lit.
    for (qnVector4& c : arrays[1]) c = qnVector4(1, 1, 1, 1);
    // The faces share the diagonal from vertex 0 to vertex 2. The first lies below it and the
    // second above, so together they cover each pixel once.
    const int faces[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; ++i) {
      // Both index arrays get the same faces, so the 16-bit and 32-bit cases must draw the same
      // pixels.
      indices16[i] = uint16_t(faces[i]);
      indices32[i] = uint32_t(faces[i]);
    }
    m_use32BitIndices = wide ? 1 : 0;
  }
};
// 512 pixels for the whole rectangle, and 256 for either of its triangles.
constexpr int kQuadPixels = 32 * 16;

void* _pointer(GLenum pname) {
  // For a client array GL returns the address it was given. For a stream in a buffer object it
  // returns the byte offset, so offset 0 reads back as null.
  void* p = nullptr;
  glGetPointerv(pname, &p);
  return p;
}

}  // namespace

TEST_F(DrawingOnMesa, ClientArraysBindTheMixedLayoutAndUnbindToUnitZero) {
  TestMesh mesh = _mixedMesh();
  // The expected addresses are those of the mesh's own arrays: client arrays are not copied, so
  // the mesh has to outlive the binding.
  auto arg = [&](int k) { return ptrArg(mesh.arrays[k].data()); };
  {
    GLCallLog log;
    r->bindMeshArrays(&mesh);
    // Each pointer is set before its array is enabled. User stream 12 lands on generic index 1
    // because it is the first user stream present, not because of its own number.
    const std::vector<GLCall> expected = {
        _call("glVertexPointer", {4, GL_FLOAT, 0, arg(0)}),
        _call("glEnableClientState", {GL_VERTEX_ARRAY}),
        _call("glColorPointer", {4, GL_FLOAT, 0, arg(1)}),
        _call("glEnableClientState", {GL_COLOR_ARRAY}),
        _call("glClientActiveTexture", {GL_TEXTURE0}),
        _call("glTexCoordPointer", {4, GL_FLOAT, 0, arg(3)}),
        _call("glEnableClientState", {GL_TEXTURE_COORD_ARRAY}),
        _call("glVertexAttribPointer", {1, 4, GL_FLOAT, GL_FALSE, 0, arg(12)}),
        _call("glEnableVertexAttribArray", {1}),
    };
    EXPECT_EQ(expected, log.calls());
  }
  EXPECT_TRUE(glIsEnabled(GL_COLOR_ARRAY));
  // The mesh has no normals, and the array must not be enabled: GL would otherwise read normals
  // through whatever pointer was set before.
  EXPECT_FALSE(glIsEnabled(GL_NORMAL_ARRAY));
  EXPECT_EQ(mesh.arrays[1].data(), _pointer(GL_COLOR_ARRAY_POINTER));
  EXPECT_EQ(mesh.arrays[3].data(), _pointer(GL_TEXTURE_COORD_ARRAY_POINTER));

  {
    GLCallLog log;
    r->unbindMeshArrays(&mesh);
    // Unit 0 is selected twice: once to disable its coordinates, and once more as the closing step
    // that leaves unit 0 selected whatever the mesh had.
    const std::vector<GLCall> expected = {
        _call("glDisableClientState", {GL_VERTEX_ARRAY}), _call("glDisableClientState", {GL_COLOR_ARRAY}),
        _call("glClientActiveTexture", {GL_TEXTURE0}),    _call("glDisableClientState", {GL_TEXTURE_COORD_ARRAY}),
        _call("glClientActiveTexture", {GL_TEXTURE0}),    _call("glDisableVertexAttribArray", {1}),
    };
    EXPECT_EQ(expected, log.calls());
  }
  EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
  EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
}

TEST_F(DrawingOnMesa, GenericIndicesCountThePresentUserStreamsAndTheLastTextureUnitStaysSelected) {
  TestMesh mesh(4, {0, 2, 5, 12, 13}, 2);  // normals, unit 2's coordinates, user 12 and 13
  {
    GLCallLog log;
    r->bindMeshArrays(&mesh);
    // Normals are the only stream with a stride. glNormalPointer reads three floats, while the
    // mesh stores four per vertex, so the step must be 16 bytes. The others read all four floats
    // and are tightly packed at stride 0.
    const std::vector<GLCall> expected = {
        _call("glVertexPointer", {4, GL_FLOAT, 0, ptrArg(mesh.arrays[0].data())}),
        _call("glEnableClientState", {GL_VERTEX_ARRAY}),
        _call("glNormalPointer", {GL_FLOAT, 16, ptrArg(mesh.arrays[2].data())}),
        _call("glEnableClientState", {GL_NORMAL_ARRAY}),
        _call("glClientActiveTexture", {GL_TEXTURE2}),
        _call("glTexCoordPointer", {4, GL_FLOAT, 0, ptrArg(mesh.arrays[5].data())}),
        _call("glEnableClientState", {GL_TEXTURE_COORD_ARRAY}),
        _call("glVertexAttribPointer", {1, 4, GL_FLOAT, GL_FALSE, 0, ptrArg(mesh.arrays[12].data())}),
        _call("glEnableVertexAttribArray", {1}),
        _call("glVertexAttribPointer", {2, 4, GL_FLOAT, GL_FALSE, 0, ptrArg(mesh.arrays[13].data())}),
        _call("glEnableVertexAttribArray", {2}),
    };
    EXPECT_EQ(expected, log.calls());
  }
  // Binding does not go back to unit 0 by itself. Until the unbind, further client texture calls
  // would act on unit 2.
  EXPECT_EQ(GL_TEXTURE2, integer(GL_CLIENT_ACTIVE_TEXTURE));

  GLCallLog log;
  r->unbindMeshArrays(&mesh);
  // The unbind has to count the user streams just as the bind did, so that 12 and 13 map to
  // generic indices 1 and 2 again.
  EXPECT_EQ(std::vector<GLCall>({_call("glDisableVertexAttribArray", {1}), _call("glDisableVertexAttribArray", {2})}),
            log.named("glDisableVertexAttribArray"));
  EXPECT_EQ(GL_TEXTURE0, integer(GL_CLIENT_ACTIVE_TEXTURE));
}

TEST_F(DrawingOnMesa, UnbindSelectsClientUnitZeroEvenWithoutTextureCoordinates) {
  TestMesh mesh(4, {0}, 2);
  r->bindMeshArrays(&mesh);
  // Moves the selection away from unit 0 by hand, since this mesh never selects a unit while
  // binding. Without it the final check would prove nothing.
  proc<void (*)(GLenum)>("glClientActiveTexture")(GL_TEXTURE3);
  GLCallLog log;
  r->unbindMeshArrays(&mesh);
  EXPECT_EQ(std::vector<GLCall>(
                {_call("glDisableClientState", {GL_VERTEX_ARRAY}), _call("glClientActiveTexture", {GL_TEXTURE0})}),
            log.calls());
  EXPECT_EQ(GL_TEXTURE0, integer(GL_CLIENT_ACTIVE_TEXTURE));
}

// Without multitexturing only unit 0's coordinates are bound, on the one
// client unit there is; unit 1's block still counts in the buffer layout.
TEST_F(DrawingOnMesa, ASingleUnitDriverBindsUnitZerosCoordinatesOnly) {
  CapOverride single(caps, QN_GPU_CAP_MULTITEXTURING, QN_FALSE);
  // B is 4 vertices * 4 floats * 4 bytes = 64. The blocks follow in stream order: positions at 0,
  // unit 0 at 64, unit 1 at 128, user stream 11 at 192.
  TestMesh mesh(4, {0, 3, 4, 11}, 2);  // B = 64
  {
    GLCallLog log;
    r->bindMeshVBO(&mesh);
    EXPECT_TRUE(log.named("glClientActiveTexture").empty());
    // Exactly one coordinate pointer is expected. Unit 1's block at 128 is in the buffer but no
    // pointer is set to it.
    EXPECT_EQ(std::vector<GLCall>({_call("glTexCoordPointer", {4, GL_FLOAT, 0, _offset(64)})}),
              log.named("glTexCoordPointer"));
    // 192 is 3B. Leaving unit 1 out of the layout as well as the binding would give 128, and the
    // generic attribute would read texture coordinates.
    EXPECT_EQ(std::vector<GLCall>({_call("glVertexAttribPointer", {1, 4, GL_FLOAT, GL_FALSE, 0, _offset(192)})}),
              log.named("glVertexAttribPointer"));
  }
  GLCallLog log;
  r->unbindMeshVBO(&mesh);
  EXPECT_TRUE(log.named("glClientActiveTexture").empty());
  EXPECT_EQ(2u, log.named("glDisableClientState").size()) << "positions and unit 0's coordinates";
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
  r->destroyVBO(&mesh, 0);
}

TEST_F(DrawingOnMesa, EachDrawIsOneCallChosenByInstancesAndOption) {
  // Without instancing the rows with two or more instances could not expect the instanced call, so
  // the test stops here.
  ASSERT_EQ(QN_TRUE, caps->getGPUCap(QN_GPU_CAP_GEOMETRY_INSTANCING));
  struct Case {
    int instances;
    bool drawElementsOption;
    const char* call;  // the one draw call expected
  };
  // Instancing starts at 2: counts of 0 and 1 both mean a plain draw. The draw-elements option
  // matters only for those, and with 3 instances it changes nothing.
  const Case cases[] = {
      {0, false, "glDrawRangeElements"},
      {1, false, "glDrawRangeElements"},
      {2, false, "glDrawElementsInstancedEXT"},
      {5, false, "glDrawElementsInstancedEXT"},
      {0, true, "glDrawElements"},
      {1, true, "glDrawElements"},
      {3, true, "glDrawElementsInstancedEXT"},
  };
  for (bool buffered : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(buffered ? "buffer objects, " : "client arrays, ") + std::to_string(c.instances) +
                   " instances" + (c.drawElementsOption ? ", draw-elements option" : ""));
      TestMesh mesh(6, {0}, 4);
      // The face range includes both ends, so faces 1 to 2 are two faces, or 6 indices, starting
      // at index 3.
      mesh.m_firstFace = 1;
      mesh.m_lastFace = 2;
      mesh.m_numDrawInstances = c.instances;
      mesh.setOptionsState(QN_MESH_DATA_OPTION_USE_DRAW_ELEMENTS, c.drawElementsOption ? QN_TRUE : QN_FALSE);
      if (buffered) {
        r->bindMeshVBO(&mesh);
        r->bindMeshIBO(&mesh);
      } else {
        r->bindMeshArrays(&mesh);
      }
      // Three 16-bit indices are 6 bytes. The buffer draw gets that as an offset, the client draw
      // as the address of the fourth index.
      const double indices = buffered ? _offset(6) : ptrArg(mesh.indices16.data() + 3);
      std::vector<GLCall> expected;
      // The range call also names the lowest and highest vertex, 0 and 5 here: the whole mesh of 6
      // vertices, not just those the two faces use.
      if (std::string(c.call) == "glDrawRangeElements")
        expected = {_call(c.call, {GL_TRIANGLES, 0, 5, 6, GL_UNSIGNED_SHORT, indices})};
      else if (std::string(c.call) == "glDrawElements")
        expected = {_call(c.call, {GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, indices})};
      else
        expected = {_call(c.call, {GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, indices, double(c.instances)})};
      {
        // Opened after binding, so the whole log must consist of the draw call alone.
        GLCallLog log;
        if (buffered)
          r->drawMeshTrianglesVBO(&mesh);
        else
          r->drawMeshTriangles(&mesh);
        EXPECT_EQ(expected, log.calls());
      }
      if (buffered) {
        r->unbindMeshIBO(&mesh);
        r->unbindMeshVBO(&mesh);
        // Each pass has a mesh of its own, so its buffer objects are deleted before the mesh that
        // holds their names goes away.
        r->destroyVBO(&mesh, 0);
        r->destroyIBO(&mesh);
      } else {
        r->unbindMeshArrays(&mesh);
      }
    }
  }
}

TEST_F(DrawingOnMesa, TheFirstFaceSetsWhereTheIndicesStart) {
  for (bool wide : {false, true}) {
    SCOPED_TRACE(wide ? "32-bit indices" : "16-bit indices");
    const GLenum type = wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    TestMesh mesh(30, {0}, 20);
    mesh.m_use32BitIndices = wide ? 1 : 0;
    mesh.m_firstFace = 10;
    // With the last face equal to the first the count is (10 - 10 + 1) * 3 = 3. An exclusive end
    // would draw nothing.
    mesh.m_lastFace = 10;  // exactly one face: 3 indices
    mesh.setOptionsState(QN_MESH_DATA_OPTION_USE_DRAW_ELEMENTS, QN_TRUE);

    r->bindMeshArrays(&mesh);
    {
      GLCallLog log;
      r->drawMeshTriangles(&mesh);
      // Face 10 starts at index 10 * 3 = 30 in either width. Adding to a typed pointer turns that
      // into the right number of bytes.
      const double start = wide ? ptrArg(mesh.indices32.data() + 30) : ptrArg(mesh.indices16.data() + 30);
      EXPECT_EQ(std::vector<GLCall>({_call("glDrawElements", {GL_TRIANGLES, 3, double(type), start})}), log.calls());
    }
    r->unbindMeshArrays(&mesh);
    if (wide) {
      // A client draw leaves the address of its first index in the mesh, in the field for the
      // width used, and the other field stays null.
      EXPECT_EQ(mesh.indices32.data() + 30, mesh.m_pLastIndices32);
      EXPECT_EQ(nullptr, mesh.m_pLastIndices16);
    } else {
      EXPECT_EQ(mesh.indices16.data() + 30, mesh.m_pLastIndices16);
      EXPECT_EQ(nullptr, mesh.m_pLastIndices32);
    }

    // A second mesh is needed because the client draw has already written a start pointer into the
    // first, which would spoil the null checks below.
    TestMesh buffered(30, {0}, 20);
    buffered.m_use32BitIndices = wide ? 1 : 0;
    buffered.m_firstFace = 10;
    buffered.m_lastFace = 10;
    buffered.setOptionsState(QN_MESH_DATA_OPTION_USE_DRAW_ELEMENTS, QN_TRUE);
    r->bindMeshVBO(&buffered);
    r->bindMeshIBO(&buffered);
    {
      GLCallLog log;
      r->drawMeshTrianglesVBO(&buffered);
      // The byte offset depends on the index width: 30 * 4 = 120 for 32-bit and 30 * 2 = 60 for
      // 16-bit.
      EXPECT_EQ(
          std::vector<GLCall>({_call("glDrawElements", {GL_TRIANGLES, 3, double(type), _offset(wide ? 120 : 60)})}),
          log.calls());
    }
    EXPECT_EQ(nullptr, buffered.m_pLastIndices16) << "the buffer draw writes nothing into the mesh";
    EXPECT_EQ(nullptr, buffered.m_pLastIndices32);
    r->unbindMeshIBO(&buffered);
    r->unbindMeshVBO(&buffered);
    r->destroyVBO(&buffered, 0);
    r->destroyIBO(&buffered);
  }
}

TEST_F(DrawingOnMesa, ABufferObjectHoldsTheMixedLayoutAtMultiplesOfTheBlockSize) {
  TestMesh mesh = _mixedMesh();  // 4 vertices: B = 64 bytes
  {
    GLCallLog log;
    r->bindMeshVBO(&mesh);
    // One upload for each of the four streams. The index buffer is not made until bindMeshIBO runs
    // further down.
    EXPECT_EQ(4u, log.named("glBufferSubData").size()) << "created and filled on first use";
  }
  ASSERT_NE(0u, mesh.m_vbo);
  // Positions are at offset 0, which GL reports as a null pointer. The nonzero buffer name checked
  // above shows that this is an offset and not a missing array.
  EXPECT_EQ(nullptr, _pointer(GL_VERTEX_ARRAY_POINTER));
  // Streams the mesh lacks take no space: with no normals, the texture coordinates come straight
  // after the colours, at 128.
  EXPECT_EQ(reinterpret_cast<void*>(64), _pointer(GL_COLOR_ARRAY_POINTER));
  EXPECT_EQ(reinterpret_cast<void*>(128), _pointer(GL_TEXTURE_COORD_ARRAY_POINTER));
  void* generic = nullptr;
  proc<PFNGLGETVERTEXATTRIBPOINTERVPROC>("glGetVertexAttribPointerv")(1, GL_VERTEX_ATTRIB_ARRAY_POINTER, &generic);
  EXPECT_EQ(reinterpret_cast<void*>(192), generic) << "user attribute 12 at 3B, generic index 1";
  GLint source = 0;
  // GL remembers for each generic attribute which buffer was bound when its pointer was set, so
  // this proves that the offset refers to the mesh's own buffer.
  proc<PFNGLGETVERTEXATTRIBIVPROC>("glGetVertexAttribiv")(1, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &source);
  EXPECT_EQ(GLint(mesh.m_vbo), source);
  // Creates and fills the index buffer ahead of time, so that the draw recorded below has nothing
  // left to upload.
  r->bindMeshIBO(&mesh);
  r->unbindMeshIBO(&mesh);
  r->unbindMeshVBO(&mesh);

  // Drawn again with nothing changed: bound, pointed, drawn, unbound; no upload.
  GLCallLog log;
  r->drawMeshVBO(&mesh);
  // The complete sequence of one draw: vertex buffer, pointers, index buffer, draw, then the index
  // buffer is released first and the vertex buffer last, after its arrays are disabled.
  const std::vector<GLCall> expected = {
      _call("glBindBuffer", {GL_ARRAY_BUFFER, double(mesh.m_vbo)}),
      _call("glVertexPointer", {4, GL_FLOAT, 0, _offset(0)}),
      _call("glEnableClientState", {GL_VERTEX_ARRAY}),
      _call("glColorPointer", {4, GL_FLOAT, 0, _offset(64)}),
      _call("glEnableClientState", {GL_COLOR_ARRAY}),
      _call("glClientActiveTexture", {GL_TEXTURE0}),
      _call("glTexCoordPointer", {4, GL_FLOAT, 0, _offset(128)}),
      _call("glEnableClientState", {GL_TEXTURE_COORD_ARRAY}),
      _call("glVertexAttribPointer", {1, 4, GL_FLOAT, GL_FALSE, 0, _offset(192)}),
      _call("glEnableVertexAttribArray", {1}),
      _call("glBindBuffer", {GL_ELEMENT_ARRAY_BUFFER, double(mesh.m_ibo)}),
      _call("glDrawRangeElements", {GL_TRIANGLES, 0, 3, 6, GL_UNSIGNED_SHORT, _offset(0)}),
      _call("glBindBuffer", {GL_ELEMENT_ARRAY_BUFFER, 0}),
      _call("glDisableClientState", {GL_VERTEX_ARRAY}),
      _call("glDisableClientState", {GL_COLOR_ARRAY}),
      _call("glClientActiveTexture", {GL_TEXTURE0}),
      _call("glDisableClientState", {GL_TEXTURE_COORD_ARRAY}),
      _call("glClientActiveTexture", {GL_TEXTURE0}),
      _call("glDisableVertexAttribArray", {1}),
      _call("glBindBuffer", {GL_ARRAY_BUFFER, 0}),
  };
  EXPECT_EQ(expected, log.calls());
  // Both bindings have to return to 0, since GL would take a later client-array pointer as an
  // offset into a buffer that was still bound.
  EXPECT_EQ(0, integer(GL_ARRAY_BUFFER_BINDING));
  EXPECT_EQ(0, integer(GL_ELEMENT_ARRAY_BUFFER_BINDING));
  EXPECT_EQ(GL_TEXTURE0, integer(GL_CLIENT_ACTIVE_TEXTURE));
  r->destroyVBO(&mesh, 0);
  r->destroyIBO(&mesh);
}

TEST_F(DrawingOnMesa, BothFamiliesDrawTheMeshPixels) {
  struct Case {
    const char* name;
    bool buffered;
    bool wide;
    // A value of 1 skips indices 0, 1, 2 and leaves only the face 0, 2, 3, half of the rectangle.
    int firstFace;
    int pixels;
  };
  const Case cases[] = {
      {"client arrays, 16-bit", false, false, 0, kQuadPixels},
      {"client arrays, 32-bit", false, true, 0, kQuadPixels},
      {"buffer objects, 16-bit", true, false, 0, kQuadPixels},
      {"buffer objects, 32-bit", true, true, 0, kQuadPixels},
      {"client arrays, second face only", false, false, 1, kQuadPixels / 2},
      {"buffer objects, second face only", true, true, 1, kQuadPixels / 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QuadMesh mesh(c.wide);
    mesh.m_firstFace = c.firstFace;
    clearToBlack();
    if (c.buffered)
      r->drawMeshVBO(&mesh);
    else
      r->drawMesh(&mesh);
    EXPECT_EQ(c.pixels, litPixels());
    // At x = 10 the diagonal runs at about y = 17, so y = 30 is well above it, in the second face.
    // The pixel is therefore lit in every case, including those that skip the first face.
    EXPECT_EQ((std::array<int, 3>{255, 255, 255}), pixel(10, 30)) << "inside the second face";
    r->destroyVBO(&mesh, 0);
    r->destroyIBO(&mesh);
  }
}

// Every instance rasterises the same rectangle; the samples they pass add up.
TEST_F(DrawingOnMesa, OneInstancedDrawDrawsEveryInstance) {
  ASSERT_EQ(QN_TRUE, caps->getGPUCap(QN_GPU_CAP_OCCLUSION_QUERY));
  auto genQueries = proc<PFNGLGENQUERIESPROC>("glGenQueries");
  auto beginQuery = proc<PFNGLBEGINQUERYPROC>("glBeginQuery");
  auto endQuery = proc<PFNGLENDQUERYPROC>("glEndQuery");
  auto queryResult = proc<PFNGLGETQUERYOBJECTUIVPROC>("glGetQueryObjectuiv");
  auto deleteQueries = proc<PFNGLDELETEQUERIESPROC>("glDeleteQueries");
  GLuint query = 0;
  genQueries(1, &query);
  // All instances lie at the same depth. With the default less-than test only the first would
  // pass, and the count would come out at 512.
  glDisable(GL_DEPTH_TEST);
  for (bool buffered : {false, true}) {
    SCOPED_TRACE(buffered ? "buffer objects" : "client arrays");
    QuadMesh mesh(false);
    mesh.m_numDrawInstances = 3;
    GLCallLog log;
    beginQuery(GL_SAMPLES_PASSED, query);
    if (buffered)
      r->drawMeshVBO(&mesh);
    else
      r->drawMesh(&mesh);
    endQuery(GL_SAMPLES_PASSED);
    GLuint samples = 0;
    // Asking for GL_QUERY_RESULT waits until the count is ready, so no polling is needed.
    queryResult(query, GL_QUERY_RESULT, &samples);
    // 3 * 512 = 1536 samples. Counting lit pixels could not show this, because the instances cover
    // each other and would light 512 however many were drawn.
    EXPECT_EQ(GLuint(3 * kQuadPixels), samples);
    EXPECT_EQ(1u, log.named("glDrawElementsInstancedEXT").size());
    r->destroyVBO(&mesh, 0);
    r->destroyIBO(&mesh);
  }
  deleteQueries(1, &query);
}

TEST_F(DrawingOnMesa, WithoutBufferObjectsTheBufferFamilyDoesNothing) {
  // Set before the first call, so every step of the buffer family sees a driver without buffer
  // objects.
  CapOverride noVBO(caps, QN_GPU_CAP_VBO, QN_FALSE);
  TestMesh mesh = _mixedMesh();
  GLCallLog log;
  r->bindMeshVBO(&mesh);
  r->bindMeshIBO(&mesh);
  r->drawMeshTrianglesVBO(&mesh);
  r->unbindMeshIBO(&mesh);
  r->unbindMeshVBO(&mesh);
  // The combined call does not fall back to client arrays either: nothing at all is sent.
  r->drawMeshVBO(&mesh);
  EXPECT_TRUE(log.calls().empty());
  EXPECT_EQ(0u, mesh.m_vbo);
  EXPECT_EQ(0u, mesh.m_ibo);
}

TEST_F(DrawingOnMesa, AMeshWhoseBuffersCouldNotBeMadeIsNotDrawn) {
  qnGLEntryPoints table = m_renderer->m_gl;
  // Stands in for a driver that hands out no names. A buffer name of 0 means no buffer in GL, so
  // the renderer must take it as a failure.
  table.glGenBuffers = [](GLsizei n, GLuint* names) {
    for (GLsizei i = 0; i < n; ++i) names[i] = 0;
  };
  replaceEntryPoints(table);
  QuadMesh mesh(false);
  clearToBlack();
  GLCallLog log;
  r->drawMeshVBO(&mesh);
  // With no buffer bound GL would take the offsets 0, 64 and so on as addresses in client memory,
  // so not even the pointers may be set.
  EXPECT_TRUE(log.named("glVertexPointer").empty()) << "no offsets into client memory";
  EXPECT_TRUE(log.named("glDrawRangeElements").empty());
  EXPECT_EQ(0, litPixels());
}

// Only the vertex buffer fails: the arrays still enabled belong to another
// mesh, and drawing with this mesh's index buffer would read them.
TEST_F(DrawingOnMesa, AMeshWithoutItsVertexBufferIsNotDrawnWithAnotherMeshsArrays) {
  // A lambda stored as a plain function pointer can capture nothing, so the real function and the
  // counter have to be static. They are assigned below rather than initialised, so that a repeated
  // run starts afresh.
  static PFNGLGENBUFFERSPROC realGenBuffers;
  static int calls;
  realGenBuffers = m_renderer->m_gl.glGenBuffers;
  calls = 0;
  qnGLEntryPoints table = m_renderer->m_gl;
  table.glGenBuffers = [](GLsizei n, GLuint* names) {
    // Only the first request fails. This relies on drawMeshVBO making the vertex buffer before the
    // index buffer, which the two name checks below confirm.
    if (calls++ == 0) {
      for (GLsizei i = 0; i < n; ++i) names[i] = 0;  // the vertex buffer
    } else {
      realGenBuffers(n, names);
    }
  };
  replaceEntryPoints(table);
  QuadMesh other(false);
  QuadMesh mesh(false);
  // Left bound on purpose: its arrays stay enabled with valid pointers, so a draw that went ahead
  // would light the rectangle.
  r->bindMeshArrays(&other);
  clearToBlack();
  GLCallLog log;
  r->drawMeshVBO(&mesh);
  EXPECT_EQ(0u, mesh.m_vbo);
  EXPECT_NE(0u, mesh.m_ibo) << "the index buffer was made";
  // A valid index buffer is not enough to draw: without its own vertex buffer the mesh must be
  // skipped.
  EXPECT_TRUE(log.named("glDrawRangeElements").empty());
  EXPECT_EQ(0, litPixels());
  r->unbindMeshArrays(&other);
  // Only the index buffer was created for this mesh, so it is the only one to delete.
  r->destroyIBO(&mesh);
}

TEST_F(DrawingOnMesa, MissingMeshDataDrawsNothingAndDoesNotCrash) {
  GLCallLog log;
  // Binding, drawing and unbinding are each called alone as well as through the combined draws, so
  // each must check for null itself and not rely on its caller.
  for (auto op : {&qnRenderer::bindMeshArrays, &qnRenderer::drawMeshTriangles, &qnRenderer::unbindMeshArrays,
                  &qnRenderer::drawMesh, &qnRenderer::bindMeshVBO, &qnRenderer::bindMeshIBO,
                  &qnRenderer::drawMeshTrianglesVBO, &qnRenderer::unbindMeshVBO, &qnRenderer::drawMeshVBO})
    (r->*op)(nullptr);
  EXPECT_TRUE(log.calls().empty());

  // No index array: no draw. A stream marked present without its array is
  // not bound, and the next stream keeps its generic index.
  TestMesh mesh(4, {0, 11, 12}, 2);
  mesh.m_pIndices16 = nullptr;
  // The stream is still marked present, so it uses up generic index 1 although nothing is bound
  // there. Stream 12 therefore gets index 2, whereas in the mixed mesh, which has no stream 11, it
  // gets 1.
  mesh.m_pVertexAttribs[11] = nullptr;
  log.clear();
  r->drawMesh(&mesh);
  EXPECT_TRUE(log.named("glDrawRangeElements").empty());
  EXPECT_EQ(std::vector<GLCall>(
                {_call("glVertexAttribPointer", {2, 4, GL_FLOAT, GL_FALSE, 0, ptrArg(mesh.arrays[12].data())})}),
            log.named("glVertexAttribPointer"));
}

// The measured path: once bound, a draw is the draw call and nothing else;
// no trace, no allocation, no error query.
TEST_F(DrawingOnMesa, ADrawIsOnlyItsDrawCall) {
  for (bool buffered : {false, true}) {
    SCOPED_TRACE(buffered ? "buffer objects" : "client arrays");
    TestMesh mesh(24, {0, 1, 2, 3, 11}, 12);
    // The two passes also cover two kinds of draw: 4 instances give the instanced call, and 0
    // gives the range call.
    mesh.m_numDrawInstances = buffered ? 4 : 0;
    if (buffered) {
      r->bindMeshVBO(&mesh);
      r->bindMeshIBO(&mesh);
    } else {
      r->bindMeshArrays(&mesh);
    }
    // Taken once the mesh is bound, so buffers and other set-up are not counted, only what the
    // draws leave behind.
    const long blocks = qnKma::getLiveBlockCount();
    TraceCapture trace;
    GLCallLog log;
    for (int i = 0; i < 100; ++i) {
      if (buffered)
        r->drawMeshTrianglesVBO(&mesh);
      else
        r->drawMeshTriangles(&mesh);
    }
    EXPECT_EQ(100u, log.calls().size());
    // With 100 calls in all and 100 of them draws, there is no room for any other GL call in the
    // loop.
    EXPECT_EQ(100u, log.named(buffered ? "glDrawElementsInstancedEXT" : "glDrawRangeElements").size());
    EXPECT_TRUE(trace.lines.empty());
    // An equal count means that a hundred draws left no additional block alive.
    EXPECT_EQ(blocks, qnKma::getLiveBlockCount());

    // Binding the unchanged mesh again uploads nothing.
    log.clear();
    if (buffered) {
      r->bindMeshVBO(&mesh);
      r->bindMeshIBO(&mesh);
      // The mesh has not changed since it was first bound, so its existing buffers are bound again
      // without new names or data.
      EXPECT_TRUE(log.named("glBufferSubData").empty());
      EXPECT_TRUE(log.named("glGenBuffers").empty());
      r->unbindMeshIBO(&mesh);
      r->unbindMeshVBO(&mesh);
      r->destroyVBO(&mesh, 0);
      r->destroyIBO(&mesh);
    } else {
      r->unbindMeshArrays(&mesh);
    }
    // The log was cleared after the draws, so this covers binding again and unbinding. The total
    // of 100 above already rules out error queries in the draws.
    EXPECT_TRUE(log.named("glGetError").empty());
  }
}
