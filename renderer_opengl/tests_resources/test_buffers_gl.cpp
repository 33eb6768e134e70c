// Vertex and index buffer objects on Mesa: the packed layout, uploads of
// exactly the changed arrays, the user attribute buffer, and the failures.
#include <cstring>

#include "resources_fixture.h"
#include "test_mesh.h"

namespace {

// Asks about whatever buffer is bound to the target. The size starts at -1 so that a query that
// writes nothing is not taken for an empty buffer.
GLint _bufferSize(GLenum target) {
  GLint size = -1;
  ResourcesOnMesa::proc<PFNGLGETBUFFERPARAMETERIVPROC>("glGetBufferParameteriv")(target, GL_BUFFER_SIZE, &size);
  return size;
}

// Offset and length are in bytes, while the result is indexed in floats: 4800 bytes give 1200
// floats.
std::vector<float> _bufferFloats(GLenum target, GLintptr offset, GLsizeiptr bytes) {
  std::vector<float> out(bytes / sizeof(float));
  ResourcesOnMesa::proc<PFNGLGETBUFFERSUBDATAPROC>("glGetBufferSubData")(target, offset, bytes, out.data());
  return out;
}

// Stands in for glGenBuffers and hands out 0, the name GL reserves for "no buffer", which the
// renderer must treat as a failed creation.
void _noName(GLsizei n, GLuint* names) {
  for (GLsizei i = 0; i < n; ++i) names[i] = 0;
}

}  // namespace

TEST_F(ResourcesOnMesa, AVertexBufferPacksThePresentStreamsAtMultiplesOfTheBlockSize) {
  ASSERT_EQ(QN_TRUE, caps->getGPUCap(QN_GPU_CAP_VBO));
  TestMesh mesh(100, {0, 2, 3});
  mesh.markAllChanged();
  mesh.m_vertexAttribChanged[7] = 1;  // an absent stream's mark: left alone

  EXPECT_EQ(QN_RETURN_CODE_OK, r->createVBO(&mesh, 0));
  ASSERT_NE(0u, mesh.m_vbo);
  EXPECT_EQ(1, r->hasVBO(&mesh, 0));
  EXPECT_EQ(static_cast<GLint>(mesh.m_vbo), integer(GL_ARRAY_BUFFER_BINDING)) << "left bound";
  // 3 streams x 100 vertices x 16 bytes; stream 1 is absent and takes no room.
  EXPECT_EQ(4800, _bufferSize(GL_ARRAY_BUFFER));

  GLCallLog log;
  // The expected calls contain no bind: updateVBO() writes to the buffer that is already bound,
  // here the one createVBO() left. A caller that has bound something else since then must bind the
  // mesh first.
  r->updateVBO(&mesh);
  // Offsets follow the order of the present streams and not their numbers: stream 2 is the second
  // block, at 1600, and stream 3 the third, at 3200.
  const std::vector<GLCall> expected = {
      {"glBufferSubData", {GL_ARRAY_BUFFER, 0, 1600, ptrArg(mesh.arrays[0].data())}},
      {"glBufferSubData", {GL_ARRAY_BUFFER, 1600, 1600, ptrArg(mesh.arrays[2].data())}},
      {"glBufferSubData", {GL_ARRAY_BUFFER, 3200, 1600, ptrArg(mesh.arrays[3].data())}},
  };
  EXPECT_EQ(expected, log.calls());
  for (int attrib : {0, 2, 3}) EXPECT_EQ(0, mesh.m_vertexAttribChanged[attrib]);
  EXPECT_EQ(1, mesh.m_vertexAttribChanged[7]);

  // The first component of each vertex is 1000 x stream + vertex, so a value tells where it came
  // from: 3042 is vertex 42 of stream 3. Float 800 is byte 3200, and each vertex takes 4 floats.
  const std::vector<float> contents = _bufferFloats(GL_ARRAY_BUFFER, 0, 4800);
  EXPECT_FLOAT_EQ(99.0f, contents[99 * 4]) << "stream 0, last vertex";
  EXPECT_FLOAT_EQ(2000.0f, contents[400]) << "stream 2 at byte 1600";
  EXPECT_FLOAT_EQ(3042.0f, contents[800 + 42 * 4]) << "stream 3 at byte 3200";

  log.clear();
  r->updateVBO(&mesh);
  EXPECT_TRUE(log.calls().empty()) << "an unchanged mesh uploads nothing";
}

TEST_F(ResourcesOnMesa, OneChangedStreamUploadsOnlyItsBlock) {
  TestMesh mesh(100, {0, 2, 3});
  r->createVBO(&mesh, 0);
  mesh.arrays[3][0] = qnVector4(-1, -1, -1, -1);
  mesh.setVertexAttribChanged(3, QN_TRUE);
  // Marked but not asked for: the call below names stream 3, so stream 0 must be neither uploaded
  // nor unmarked.
  mesh.m_vertexAttribChanged[0] = 1;

  GLCallLog log;
  r->updateVBOAttrib(&mesh, 3);
  EXPECT_EQ(std::vector<GLCall>({{"glBufferSubData", {GL_ARRAY_BUFFER, 3200, 1600, ptrArg(mesh.arrays[3].data())}}}),
            log.calls());
  EXPECT_EQ(0, mesh.m_vertexAttribChanged[3]);
  EXPECT_EQ(1, mesh.m_vertexAttribChanged[0]) << "other marks stay";
  // 16 bytes are one vertex, the one changed above.
  EXPECT_FLOAT_EQ(-1.0f, _bufferFloats(GL_ARRAY_BUFFER, 3200, 16)[0]);

  log.clear();
  // Three calls that must not reach GL: a stream without a mark, an index out of range and a null
  // mesh.
  r->updateVBOAttrib(&mesh, 3);   // mark cleared
  r->updateVBOAttrib(&mesh, 19);  // no such stream
  r->updateVBOAttrib(nullptr, 0);
  EXPECT_TRUE(log.calls().empty());
}

TEST_F(ResourcesOnMesa, CreatingAgainKeepsTheBufferAndDoesNotBindIt) {
  TestMesh mesh(10, {0});
  ASSERT_EQ(QN_RETURN_CODE_OK, r->createVBO(&mesh, 0));
  const unsigned int vbo = mesh.m_vbo;
  // Unbound first, so that a bind made by the second createVBO() would show in the binding checked
  // at the end.
  r->bindVBO(nullptr, 0);
  GLCallLog log;
  EXPECT_EQ(QN_RETURN_CODE_OK, r->createVBO(&mesh, 0));
  EXPECT_EQ(vbo, mesh.m_vbo);
  EXPECT_TRUE(log.calls().empty());
  EXPECT_EQ(0, integer(GL_ARRAY_BUFFER_BINDING));
}

TEST_F(ResourcesOnMesa, UsageHintsMapToGlAndUnknownOnesAllocateNothing) {
  struct Case {
    int usage;
    GLint glUsage;  // 0: no storage
  } cases[] = {{QN_VBO_USAGE_STATIC, GL_STATIC_DRAW},
               {QN_VBO_USAGE_DYNAMIC, GL_DYNAMIC_DRAW},
               {QN_VBO_USAGE_STREAM, GL_STREAM_DRAW},
               {3, 0}};
  const auto getParameter = proc<PFNGLGETBUFFERPARAMETERIVPROC>("glGetBufferParameteriv");
  for (const Case& c : cases) {
    TestMesh mesh(10, {0, 1});
    mesh.m_vboUsage = static_cast<QN_VBO_USAGE>(c.usage);
    TraceCapture traces;
    GLCallLog log;
    // An unknown usage is not an error: the mesh still gets a buffer name and the success message,
    // but glBufferData is not called and the size stays 0.
    EXPECT_EQ(QN_RETURN_CODE_OK, r->createVBO(&mesh, 0));
    EXPECT_NE(0u, mesh.m_vbo);
    EXPECT_TRUE(traces.contains("qnRendererOpenGL::createVBO(): VBO successfully created."));
    EXPECT_EQ(c.glUsage ? 1u : 0u, log.named("glBufferData").size()) << "usage " << c.usage;
    // 2 streams x 10 vertices x 16 bytes = 320.
    EXPECT_EQ(c.glUsage ? 320 : 0, _bufferSize(GL_ARRAY_BUFFER)) << "usage " << c.usage;
    if (c.glUsage) {
      GLint usage = 0;
      getParameter(GL_ARRAY_BUFFER, GL_BUFFER_USAGE, &usage);
      EXPECT_EQ(c.glUsage, usage);
    }
    // Each case has its own mesh, so its buffer is given back before the record goes out of scope.
    r->destroyVBO(&mesh, 0);
  }
}

TEST_F(ResourcesOnMesa, IndexBuffersHoldTheIndexArrayOfTheMeshsWidth) {
  for (int wide : {0, 1}) {
    TestMesh mesh(8, {0}, 10);
    mesh.m_use32BitIndices = wide;
    std::strcpy(mesh.m_name, "ring");
    TraceCapture traces;
    ASSERT_EQ(QN_RETURN_CODE_OK, r->createIBO(&mesh));
    EXPECT_EQ(1, r->hasIBO(&mesh));
    EXPECT_TRUE(traces.contains("qnRendererOpenGL::createIBO(): IBO successfully created for mesh ring"));
    // Both widths hold 30 indices, three for each of the 10 given to the mesh: 30 x 2 = 60 bytes
    // or 30 x 4 = 120.
    EXPECT_EQ(wide ? 120 : 60, _bufferSize(GL_ELEMENT_ARRAY_BUFFER));

    // The upload depends on this mark, which updateIBO() clears; the second update below therefore
    // sends nothing.
    mesh.setIndicesChanged(QN_TRUE);
    r->updateIBO(&mesh);
    EXPECT_EQ(0, mesh.m_indicesChanged);
    std::vector<unsigned char> contents(wide ? 120 : 60);
    proc<PFNGLGETBUFFERSUBDATAPROC>("glGetBufferSubData")(GL_ELEMENT_ARRAY_BUFFER, 0, contents.size(), contents.data());
    const void* source = wide ? static_cast<const void*>(mesh.indices32.data()) : mesh.indices16.data();
    // Compared byte for byte with the array of the chosen width, so an upload from the other array
    // would show.
    EXPECT_EQ(0, std::memcmp(source, contents.data(), contents.size()));

    GLCallLog log;
    r->updateIBO(&mesh);  // not marked
    EXPECT_TRUE(log.calls().empty());
    r->destroyIBO(&mesh);
    EXPECT_EQ(0u, mesh.m_ibo);
    EXPECT_EQ(0, r->hasIBO(&mesh));
  }
}

TEST_F(ResourcesOnMesa, MessagesNameTheMeshOnlyWhenItHasAName) {
  TestMesh named(4, {0});
  std::strcpy(named.m_name, "planet");
  TestMesh anonymous(4, {0});
  TraceCapture traces;
  r->createVBO(&named, 0);
  r->createVBO(&anonymous, 0);
  r->destroyVBO(&named, 0);
  r->destroyVBO(&anonymous, 0);
  const std::vector<std::string> expected = {
      "qnRendererOpenGL::createVBO(): VBO successfully created for mesh planet",
      "qnRendererOpenGL::createVBO(): VBO successfully created.",
      "qnRendererOpenGL::destroyVBO(): VBO successfully destroyed for mesh planet",
      "qnRendererOpenGL::destroyVBO(): VBO successfully destroyed.",
  };
  // Has to stop the test on failure, since the loop indexes the captured lines by the expected
  // count.
  ASSERT_EQ(expected.size(), traces.lines.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(QN_TRACE_LEVEL_DEBUG, traces.lines[i].level);
    // Searched for as a part of the line, so text around the message does not matter; the order of
    // the four messages does.
    EXPECT_NE(std::string::npos, traces.lines[i].text.find(expected[i])) << traces.lines[i].text;
  }
}

TEST_F(ResourcesOnMesa, BindingANullMeshUnbindsAndAMeshWithoutBufferChangesNothing) {
  TestMesh with(4, {0}, 2), without(4, {0});
  r->createVBO(&with, 0);
  r->createIBO(&with);
  GLCallLog log;
  // A mesh without a buffer is not the same as a null mesh: it makes no GL call, so the buffers of
  // the other mesh stay bound. Drawing code cannot rely on this call to unbind.
  r->bindVBO(&without, 0);
  r->bindIBO(&without);
  EXPECT_TRUE(log.calls().empty());
  EXPECT_EQ(static_cast<GLint>(with.m_vbo), integer(GL_ARRAY_BUFFER_BINDING));
  r->bindVBO(nullptr, 0);
  r->bindIBO(nullptr);
  EXPECT_EQ(0, integer(GL_ARRAY_BUFFER_BINDING));
  EXPECT_EQ(0, integer(GL_ELEMENT_ARRAY_BUFFER_BINDING));
  r->bindVBO(&with, 0);
  r->bindIBO(&with);
  EXPECT_EQ(static_cast<GLint>(with.m_vbo), integer(GL_ARRAY_BUFFER_BINDING));
  EXPECT_EQ(static_cast<GLint>(with.m_ibo), integer(GL_ELEMENT_ARRAY_BUFFER_BINDING));
  // The queries accept null and answer 0.
  EXPECT_EQ(0, r->hasVBO(nullptr, 0));
  EXPECT_EQ(0, r->hasIBO(nullptr));
}

TEST_F(ResourcesOnMesa, AFailedCreationLeavesNoBufferAndNothingIsWrittenForTheMesh) {
  TestMesh other(4, {0});
  r->createVBO(&other, 0);  // bound: a refresh of the failed mesh must not write here
  m_renderer->m_gl.glGenBuffers = &_noName;

  TestMesh mesh(4, {0}, 2);
  std::strcpy(mesh.m_name, "rock");
  mesh.markAllChanged();
  TraceCapture traces;
  GLCallLog log;
  EXPECT_EQ(QN_RETURN_CODE_VBO_CREATION_FAILED, r->createVBO(&mesh, 0));
  EXPECT_EQ(QN_RETURN_CODE_IBO_CREATION_FAILED, r->createIBO(&mesh));
  // With the name emptied, the same failures must give the messages that end in an exclamation
  // mark.
  mesh.m_name[0] = '\0';
  EXPECT_EQ(QN_RETURN_CODE_VBO_CREATION_FAILED, r->createVBO(&mesh, 0));
  EXPECT_EQ(QN_RETURN_CODE_IBO_CREATION_FAILED, r->createIBO(&mesh));
  qnUserVertexAttribData user;
  EXPECT_EQ(QN_RETURN_CODE_VBO_CREATION_FAILED, r->userVertexAttrib_createVB(&user));
  EXPECT_TRUE(traces.contains("qnRendererOpenGL::createVBO(): failed to create VBO for mesh rock"));
  EXPECT_TRUE(traces.contains("qnRendererOpenGL::createIBO(): failed to create IBO for mesh rock"));
  EXPECT_TRUE(traces.contains("qnRendererOpenGL::createVBO(): failed to create VBO!"));
  EXPECT_TRUE(traces.contains("qnRendererOpenGL::createIBO(): failed to create IBO!"));
  EXPECT_TRUE(traces.contains("qnRendererOpenGL::userVertexAttrib_createVB(): failed to create VBO!"));
  // Two failures with a name, two without and one for the user attributes.
  EXPECT_EQ(5, traces.count(QN_TRACE_LEVEL_WARNING));

  // The other mesh's buffer is still bound here. Updates write to the bound buffer, so without a
  // check of the mesh's own handle they would overwrite that mesh's vertices.
  r->updateVBO(&mesh);
  r->updateVBOAttrib(&mesh, 0);
  r->updateIBO(&mesh);
  EXPECT_TRUE(log.calls().empty()) << "nothing bound, nothing written";
  // If a skipped update cleared the marks, the data would not be sent once a buffer existed.
  EXPECT_EQ(1, mesh.m_vertexAttribChanged[0]) << "the marks wait for a buffer";
  EXPECT_EQ(1, mesh.m_indicesChanged);
}

TEST_F(ResourcesOnMesa, WithoutBufferObjectsCreatesAreRefusedAndTheRestDoesNothing) {
  caps->setGPUCap(QN_GPU_CAP_VBO, QN_FALSE);
  TestMesh mesh(4, {0}, 2);
  // Not a name from GL: it only makes the record look as if it had a buffer.
  mesh.m_vbo = 77;  // what the record says is still reported
  qnUserVertexAttribData user;
  GLCallLog log;
  EXPECT_EQ(QN_RETURN_CODE_ERROR, r->createVBO(nullptr, 0));
  EXPECT_EQ(QN_RETURN_CODE_VBO_NOT_SUPPORTED, r->createIBO(&mesh));
  EXPECT_EQ(QN_RETURN_CODE_VBO_NOT_SUPPORTED, r->userVertexAttrib_createVB(&user));
  // hasVBO() goes by the handle in the record and does not ask for the capability.
  EXPECT_EQ(1, r->hasVBO(&mesh, 0));
  r->bindVBO(nullptr, 0);
  r->updateVBO(&mesh);
  r->destroyVBO(&mesh, 0);
  // The handle is kept, because destroyVBO() does nothing at all without the capability, not even
  // reset the record.
  EXPECT_EQ(77u, mesh.m_vbo);
  EXPECT_TRUE(log.calls().empty());
}

TEST_F(ResourcesOnMesa, TheUserAttributeBufferHoldsItsElementsVerbatim) {
  std::vector<float> data(6 * 4);
  for (size_t i = 0; i < data.size(); ++i) data[i] = float(i);
  qnUserVertexAttribData user;
  user.m_numElements = 6;
  user.m_pData = data.data();
  user.m_usage = QN_VBO_USAGE_DYNAMIC;
  // Before creation the handle is 0, and a null record is accepted as well.
  EXPECT_EQ(0, r->userVertexAttrib_hasVB(&user));
  EXPECT_EQ(0, r->userVertexAttrib_hasVB(nullptr));
  TraceCapture traces;
  ASSERT_EQ(QN_RETURN_CODE_OK, r->userVertexAttrib_createVB(&user));
  EXPECT_EQ(1, r->userVertexAttrib_hasVB(&user));
  // 6 elements x 4 floats x 4 bytes = 96.
  EXPECT_EQ(96, _bufferSize(GL_ARRAY_BUFFER));

  user.setChanged();
  // Bound before the update, in the order the mesh buffers need too.
  r->userVertexAttrib_bindVB(&user);
  r->userVertexAttrib_updateVB(&user);
  EXPECT_EQ(0, user.m_changed);
  // Float 23 is the last of the 24 and holds its own index, so the upload reached the end of the
  // buffer.
  EXPECT_FLOAT_EQ(23.0f, _bufferFloats(GL_ARRAY_BUFFER, 0, 96)[23]);

  r->userVertexAttrib_bindVB(nullptr);
  EXPECT_EQ(0, integer(GL_ARRAY_BUFFER_BINDING));
  r->userVertexAttrib_destroyVB(&user);
  EXPECT_EQ(0u, user.m_vbo);
  EXPECT_TRUE(traces.contains("qnRendererOpenGL::userVertexAttrib_createVB(): VBO successfully created."));
  EXPECT_TRUE(traces.contains("qnRendererOpenGL::userVertexAttrib_destroyVB(): VBO successfully destroyed."));
}

TEST_F(ResourcesOnMesa, ImmediateTexCoordsReachTheirUnitAndUnitZeroWithoutMultitexturing) {
  const float coords[4] = {0.5f, 0.25f, 0.125f, 1.0f};
  r->setMultiTexCoord4fv(coords, 2);
  // GL_CURRENT_TEXTURE_COORDS is read for the active unit, so the unit has to be selected before
  // each read.
  glActiveTexture(GL_TEXTURE2);
  GLfloat current[4] = {};
  glGetFloatv(GL_CURRENT_TEXTURE_COORDS, current);
  EXPECT_FLOAT_EQ(0.25f, current[1]);

  caps->setGPUCap(QN_GPU_CAP_MULTITEXTURING, QN_FALSE);
  const float other[4] = {0.75f, 0.75f, 0.75f, 1.0f};
  // Without multitexturing unit 0 is still served, while any other unit asked for below is
  // dropped.
  r->setMultiTexCoord4fv(other, 0);
  r->setMultiTexCoord4fv(coords, 3);  // no such unit there: nothing
  glActiveTexture(GL_TEXTURE0);
  glGetFloatv(GL_CURRENT_TEXTURE_COORDS, current);
  EXPECT_FLOAT_EQ(0.75f, current[0]);
  glActiveTexture(GL_TEXTURE3);
  glGetFloatv(GL_CURRENT_TEXTURE_COORDS, current);
  // 0 is the value GL starts with; had the call for unit 3 gone through, 0.5 would be read here.
  EXPECT_FLOAT_EQ(0.0f, current[0]);

  r->setSecondaryColor3f(0.5f, 0.0f, 1.0f);
  glGetFloatv(GL_CURRENT_SECONDARY_COLOR, current);
  // Blue is checked because its starting value is 0, so the 1.0 can only come from the call above.
  EXPECT_FLOAT_EQ(1.0f, current[2]);
}
