// A mesh whose arrays live in the test, for the renderer's buffer and drawing
// tests. Vertex v of stream k holds (k * 1000 + v) in every component, so a
// read-back names the stream and the vertex it came from (a test may set the
// positions it draws); faces index the vertices in order, wrapping around.
// Every present stream and the indices are marked changed, as the engine
// leaves a mesh it has just built.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "qnMeshData.h"

struct TestMesh : qnMeshData {
  std::vector<qnVector4> arrays[QN_MESH_NUM_VERTEX_ATTRIBS];
  std::vector<uint16_t> indices16;
  std::vector<uint32_t> indices32;
  std::vector<qnMeshPartData> parts;

  TestMesh(int vertices, std::initializer_list<int> present, int faces = 0) {
    m_numVertices = vertices;
    for (int attrib : present) {
      arrays[attrib].resize(vertices);
      for (int v = 0; v < vertices; ++v) {
        const float value = float(attrib * 1000 + v);
        arrays[attrib][v] = qnVector4(value, value, value, value);
      }
      m_pVertexAttribs[attrib] = arrays[attrib].data();
      setRenderVertexAttribState(attrib, QN_TRUE);
    }
    m_numFaces = faces;
    for (int i = 0; i < faces * 3; ++i) {
      indices16.push_back(uint16_t(i % vertices));
      indices32.push_back(uint32_t(i % vertices));
    }
    m_pIndices16 = indices16.data();
    m_pIndices32 = indices32.data();
    if (faces > 0) {
      m_firstFace = 0;
      m_lastFace = faces - 1;
    }
    markAllChanged();
  }

  void addParts(int count) {
    parts.assign(count, qnMeshPartData());
    m_pParts = parts.data();
    m_numParts = count;
  }
};
