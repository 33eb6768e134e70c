// The engine's mesh record as the renderer draws it, the per-part display-list
// record, and the stand-alone user vertex attribute buffer.
//
// The engine owns the records and their arrays. The renderer writes only the
// buffer-object names, clears the changed marks it uploaded, and remembers the
// last index pointer it drew from.
#pragma once

#include <cstdint>

#include "qnConfig.h"
#include "qnEnums.h"
#include "qnRecordBasics.h"

namespace Quarnel_nsp
{

// Vertex streams of a mesh, numbered as the renderer binds them. Every array
// holds one qnVector4 per vertex.
constexpr int QN_MESH_ATTRIB_POSITION = 0;
constexpr int QN_MESH_ATTRIB_COLOR = 1;
constexpr int QN_MESH_ATTRIB_NORMAL = 2;            // GL reads x, y, z
constexpr int QN_MESH_ATTRIB_TEXCOORD0 = 3;         // texture unit u is QN_MESH_ATTRIB_TEXCOORD0 + u, u = 0..7
constexpr int QN_MESH_ATTRIB_NUM_TEXCOORDS = 8;
constexpr int QN_MESH_ATTRIB_USER0 = 11;            // 11, 12, 13: generic attributes 1, 2, 3 when present
constexpr int QN_MESH_ATTRIB_NUM_USER = 3;
constexpr int QN_MESH_NUM_VERTEX_ATTRIBS = 19;      // 14..18 take buffer space but are never bound
constexpr int QN_MESH_NAME_LENGTH = 128;

// One part of a mesh as a compiled display list.
struct qnMeshPartData
{
    unsigned int m_displayList = 0; // GL display-list name, 0 = none
};

struct QN_API qnMeshData
{
    char m_name[QN_MESH_NAME_LENGTH] = {}; // for messages; may be empty

    // --- geometry -------------------------------------------------------
    int m_numVertices = 0;
    qnVector4* m_pVertexAttribs[QN_MESH_NUM_VERTEX_ATTRIBS] = {};
    int m_numFaces = 0;
    int m_use32BitIndices = 0;             // 1 = 32-bit indices, 0 = 16-bit
    uint16_t* m_pIndices16 = nullptr;      // 3 per face
    uint32_t* m_pIndices32 = nullptr;      // 3 per face

    // --- buffer objects -------------------------------------------------
    unsigned int m_vbo = 0;                                   // GL buffer name, 0 = none
    int m_vertexAttribChanged[QN_MESH_NUM_VERTEX_ATTRIBS] = {}; // 1 = upload attribute i; the engine sets them
    QN_VBO_USAGE m_vboUsage = QN_VBO_USAGE_STATIC;
    unsigned int m_ibo = 0;                                   // GL buffer name, 0 = none
    int m_indicesChanged = 0;                                 // 1 = upload the index array
    QN_VBO_USAGE m_iboUsage = QN_VBO_USAGE_STATIC;

    // --- drawing --------------------------------------------------------
    const uint32_t* m_pLastIndices32 = nullptr; // index pointer of the last client-array draw
    const uint16_t* m_pLastIndices16 = nullptr;
    int m_firstFace = 0;
    int m_lastFace = 0;                         // inclusive
    int m_numDrawInstances = 0;                 // 0 and 1 both draw once, without instancing

    // --- display lists (one record per part) ----------------------------
    qnMeshPartData* m_pParts = nullptr;
    int m_numParts = 0;
    int m_currentPart = 0;

    // --- switches -------------------------------------------------------
    qnBitset32 m_renderVertexAttribStates; // bit i set = stream i is present
    qnBitset32 m_options;                  // bit o set = QN_MESH_DATA_OPTION o on

    int getNumVertices() const { return m_numVertices; }
    int getNumFaces() const { return m_numFaces; }

    // Exactly QN_TRUE when the stream is present; unknown streams are absent.
    QN_BOOLEAN getRenderVertexAttribState(int attrib) const
    {
        return isValidAttrib(attrib) && m_renderVertexAttribStates.test(attrib) ? QN_TRUE : QN_FALSE;
    }

    void setRenderVertexAttribState(int attrib, QN_BOOLEAN present)
    {
        if (isValidAttrib(attrib))
            m_renderVertexAttribStates.set(attrib, present != QN_FALSE);
    }

    QN_BOOLEAN getOptionsState(QN_MESH_DATA_OPTION option) const
    {
        return m_options.test(option) ? QN_TRUE : QN_FALSE;
    }

    void setOptionsState(QN_MESH_DATA_OPTION option, QN_BOOLEAN value)
    {
        m_options.set(option, value != QN_FALSE);
    }

    // The part whose display list is built, called and deleted; null when the
    // mesh has no part records or the current index is outside them.
    qnMeshPartData* getCurrentPart() const
    {
        if (m_pParts == nullptr || m_currentPart < 0 || m_currentPart >= m_numParts)
            return nullptr;
        return &m_pParts[m_currentPart];
    }

    static bool isValidAttrib(int attrib) { return attrib >= 0 && attrib < QN_MESH_NUM_VERTEX_ATTRIBS; }

    // --- buffer layout (engine core) ---------------------------------------
    // The vertex buffer holds one block per present stream, in stream order,
    // without gaps or interleaving; every block is the stream's array as it
    // is (one qnVector4 per vertex). Sizes are in bytes.

    // Bytes of one stream's block: number of vertices x 16.
    int64_t getVertexBlockSize() const;
    int getNumPresentVertexAttribs() const;
    // One block per present stream.
    int64_t getVertexBufferSize() const;
    // Where the block of the stream starts: one block per present stream
    // below it (whether the stream itself is present is not asked).
    int64_t getVertexAttribOffset(int attrib) const;
    // Number of faces x 12 with 32-bit indices (flag 1), x 6 otherwise.
    int64_t getIndexBufferSize() const;

    // --- change marks ----------------------------------------------------
    // The engine sets a mark when it changes an array; the renderer uploads
    // the marked arrays and clears their marks.
    void setVertexAttribChanged(int attrib, QN_BOOLEAN changed);
    QN_BOOLEAN isVertexAttribChanged(int attrib) const;
    void setIndicesChanged(QN_BOOLEAN changed);
    // Marks every present stream and the indices: the next refresh uploads
    // the whole mesh.
    void markAllChanged();
};

// A buffer of one user vertex attribute: count elements of 4 floats.
struct QN_API qnUserVertexAttribData
{
    int m_numElements = 0;
    float* m_pData = nullptr;              // m_numElements * 4 floats
    unsigned int m_vbo = 0;                // GL buffer name, 0 = none
    int m_changed = 0;                     // 1 = upload needed
    QN_VBO_USAGE m_usage = QN_VBO_USAGE_STATIC;

    // Bytes of the buffer: one 16-byte element per entry.
    int64_t getBufferSize() const;
    // After changing the data: the next refresh uploads it.
    void setChanged() { m_changed = 1; }
};

} // namespace Quarnel_nsp
