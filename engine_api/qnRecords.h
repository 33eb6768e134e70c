// Every engine record the plug-ins read and write.
//
// Records cross the plug-in boundary by pointer and stay owned by the engine;
// the plug-ins write GL names, chosen formats, cache values and decoded pixels
// into them. They hold data and small data-only helpers; anything that needs
// an engine service (allocation, resizing, GPU look-ups) is the engine's.
#pragma once

// The Win32 handle and GDI font types the records carry.
#include "platform/win32_record_types.h"

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "qnConfig.h"
#include "qnEnums.h"
#include "qnRecordBasics.h"
#include "qnRendererCtx.h"
#include "qnTextureData.h"
#include "qnMeshData.h"
#include "qnGpuShaderData.h"

namespace Quarnel_nsp
{

// ---------------------------------------------------------------------------
// Render window: what the engine asks for, and the live context made from it.
struct qnRenderWindowCtx
{
    int m_width = 0;
    int m_height = 0;
    int m_bitsPerPixel = 0;
    int m_depthBits = 0;
    int m_stencilBits = 0;
    int m_fsaaLevel = 0;           // 0 none, -1 highest available, n > 0 n samples; the search writes back its choice
    int m_pixelFormat = 0;         // multisampled pixel format the search chose
    int m_maxSamples = 0;          // highest sample count found by the renderer's first search
    HWND m_hWnd = nullptr;         // the window, given by the engine
    HWND m_hDCWnd = nullptr;       // the window whose device context is held, to release it
    HDC m_hDC = nullptr;
    HGLRC m_hGLRC = nullptr;
    qnRendererCtx m_rendererCtx;   // render-state cache used while this window is current
    int m_valid = 0;               // set by validate after a successful creation

    void validate() { m_valid = 1; }
    void invalidate() { m_valid = 0; }
    QN_BOOLEAN isValid() const { return m_valid != 0 ? QN_TRUE : QN_FALSE; }
};

// ---------------------------------------------------------------------------
// Lights and materials expose their values as 4-float parameters.

// Kinds of light as the renderer tells them apart; any other value is a point light.
constexpr int QN_LIGHT_TYPE_DIRECTIONAL = 1;
constexpr int QN_LIGHT_TYPE_SPOT = 2;

struct qnLightData
{
    int m_lightIndex = -1;         // GL light number, -1 = no GL light
    int m_enabled = 0;
    int m_lightType = 0;           // 1 directional, 2 spot, anything else point
    qnVector4 m_params[QN_LIGHT_PARAM_COUNT];

    qnLightData()
    {
        // A fresh light is a white point light at the origin, as GL's light 0.
        m_params[QN_LIGHT_PARAM_POSITION].set(0.0f, 0.0f, 0.0f, 1.0f);
        m_params[QN_LIGHT_PARAM_AMBIENT].set(0.0f, 0.0f, 0.0f, 1.0f);
        m_params[QN_LIGHT_PARAM_DIFFUSE].set(1.0f, 1.0f, 1.0f, 1.0f);
        m_params[QN_LIGHT_PARAM_SPECULAR].set(1.0f, 1.0f, 1.0f, 1.0f);
        m_params[QN_LIGHT_PARAM_DIRECTION].set(0.0f, 0.0f, -1.0f, 0.0f);
        m_params[QN_LIGHT_PARAM_CONSTANT_ATTENUATION].set(1.0f, 0.0f, 0.0f, 0.0f);
        m_params[QN_LIGHT_PARAM_LINEAR_ATTENUATION].set(0.0f, 0.0f, 0.0f, 0.0f);
        m_params[QN_LIGHT_PARAM_QUADRATIC_ATTENUATION].set(0.0f, 0.0f, 0.0f, 0.0f);
        m_params[QN_LIGHT_PARAM_SPOT_CUTOFF].set(180.0f, 0.0f, 0.0f, 0.0f);
        m_params[QN_LIGHT_PARAM_SPOT_EXPONENT].set(0.0f, 0.0f, 0.0f, 0.0f);
    }

    // Null for a parameter the light does not have.
    qnVector4* getParam(QN_LIGHT_PARAM param)
    {
        return (param >= 0 && param < QN_LIGHT_PARAM_COUNT) ? &m_params[param] : nullptr;
    }
    const qnVector4* getParam(QN_LIGHT_PARAM param) const
    {
        return (param >= 0 && param < QN_LIGHT_PARAM_COUNT) ? &m_params[param] : nullptr;
    }
};

struct qnMaterialData
{
    qnVector4 m_params[QN_MATERIAL_PARAM_COUNT];

    qnMaterialData()
    {
        // GL's default material.
        m_params[QN_MATERIAL_PARAM_AMBIENT].set(0.2f, 0.2f, 0.2f, 1.0f);
        m_params[QN_MATERIAL_PARAM_DIFFUSE].set(0.8f, 0.8f, 0.8f, 1.0f);
        m_params[QN_MATERIAL_PARAM_SPECULAR].set(0.0f, 0.0f, 0.0f, 1.0f);
        m_params[QN_MATERIAL_PARAM_EMISSION].set(0.0f, 0.0f, 0.0f, 1.0f);
        m_params[QN_MATERIAL_PARAM_SHININESS].set(0.0f, 0.0f, 0.0f, 0.0f);
    }

    // Null for a parameter the material does not have.
    qnVector4* getParam(QN_MATERIAL_PARAM param)
    {
        return (param >= 0 && param < QN_MATERIAL_PARAM_COUNT) ? &m_params[param] : nullptr;
    }
    const qnVector4* getParam(QN_MATERIAL_PARAM param) const
    {
        return (param >= 0 && param < QN_MATERIAL_PARAM_COUNT) ? &m_params[param] : nullptr;
    }
};

// ---------------------------------------------------------------------------
// Records of the immediate-mode helpers.

// A coloured line segment: both positions, then both colours.
struct qnLineData
{
    qnVector4 m_positions[2];
    qnVector4 m_colors[2];

    // Vertices other than 0 and 1 are ignored.
    void setVertexPosition(int vertex, const qnVector4& position)
    {
        if (vertex == 0 || vertex == 1)
            m_positions[vertex] = position;
    }
    void setVertexPosition(int vertex, float x, float y, float z, float w = 1.0f)
    {
        setVertexPosition(vertex, qnVector4(x, y, z, w));
    }
    void setVertexColor(int vertex, const qnVector4& color)
    {
        if (vertex == 0 || vertex == 1)
            m_colors[vertex] = color;
    }
    void setVertexColor(int vertex, float r, float g, float b, float a = 1.0f)
    {
        setVertexColor(vertex, qnVector4(r, g, b, a));
    }
};

// One vertex of a line array (48 bytes): position at byte 0, colour at byte 32.
struct qnLineVertex
{
    qnVector4 m_position;
    qnVector4 m_engineData; // engine-side; the renderer steps over it
    qnVector4 m_color;
};
static_assert(sizeof(qnLineVertex) == 48 && offsetof(qnLineVertex, m_color) == 32,
              "line arrays are drawn with a 48-byte stride and the colour at byte 32");

// An axis-aligned box: its centre and its full size (x, y, z of each are read).
struct qnBoundingBox
{
    qnVector4 m_center;
    qnVector4 m_size;
};
static_assert(offsetof(qnBoundingBox, m_size) == 16, "the box size follows the centre directly");

// A quad drawn as a triangle strip, with texture coordinates for every unit.
struct qnTexturedQuad
{
    qnVector4 m_positions[4];
    qnVector4 m_colors[4];
    qnVector4 m_texCoords[QN_RENDERER_CTX_MAX_TEXTURE_UNITS][4]; // per unit, the 4 corners (s, t read)
};
static_assert(sizeof(qnVector4[4]) == 64, "the quad's per-unit blocks are 64 bytes apart");

// ---------------------------------------------------------------------------
// Text: a GDI font turned into glyph display lists, plus what to draw with it.

constexpr int QN_FONT_FACE_NAME_LENGTH = 128;
constexpr int QN_FONT_TEXT_LENGTH = 256;
constexpr int QN_FONT_NUM_LISTS = 256;

struct qnFont
{
    unsigned int m_listBase = 0;                       // first of QN_FONT_NUM_LISTS display lists
    char m_faceName[QN_FONT_FACE_NAME_LENGTH] = {};
    int m_height = 0;                                  // character height in pixels
    char m_text[QN_FONT_TEXT_LENGTH] = {};
    int m_length = 0;                                  // characters of m_text to draw
    int m_x = 0;                                       // from the viewport's left edge, pixels
    int m_y = 0;                                       // from the viewport's top edge, pixels
    int m_engineData[2] = {};                          // engine-side; the renderer steps over them
    qnVector4 m_position3D;                            // raster position in 3D mode (w not read)
    qnVector4 m_color = qnVector4(1.0f, 1.0f, 1.0f, 1.0f);
    int m_3DFlag = 0;                                  // non-zero: bitmap text at m_position3D
    int m_outlineFlag = 0;                             // non-zero: polygon glyphs
    HFONT m_hFont = nullptr;
    HGDIOBJ m_hPrevObject = nullptr;                   // what the device context had selected before
    GLYPHMETRICSFLOAT m_glyphMetrics[QN_FONT_NUM_LISTS] = {};

    // Formats the text to draw; an over-long result is cut to fit.
    [[gnu::format(printf, 2, 3)]] void setText(const char* format, ...)
    {
        if (format == nullptr)
        {
            m_text[0] = '\0';
            m_length = 0;
            return;
        }
        va_list args;
        va_start(args, format);
        const int written = std::vsnprintf(m_text, sizeof(m_text), format, args);
        va_end(args);
        if (written < 0)
            m_text[0] = '\0';
        m_length = static_cast<int>(std::strlen(m_text));
    }

    // Keeps at most QN_FONT_FACE_NAME_LENGTH - 1 characters; null clears the name.
    void setFaceName(const char* faceName)
    {
        std::memset(m_faceName, 0, sizeof(m_faceName));
        if (faceName != nullptr)
            std::strncpy(m_faceName, faceName, sizeof(m_faceName) - 1);
    }

    void setPosition(int x, int y)
    {
        m_x = x;
        m_y = y;
    }

    // Alpha stays as it is.
    void setColor(float r, float g, float b)
    {
        m_color.m_x = r;
        m_color.m_y = g;
        m_color.m_z = b;
    }
};

// ---------------------------------------------------------------------------
// Image exchanged with the image loader: the engine allocates the pixel block
// (qnImageMemoryDescriptor::allocData), the loader writes size and pixels.
struct QN_API qnImageMemoryDescriptor
{
    unsigned char* m_pData = nullptr;             // height rows of width pixels, rows packed
    QN_PIXEL_FORMAT m_pixelFormat = QN_PIXEL_FORMAT_BYTE_RGB;
    int m_width = 0;
    int m_height = 0;

    // A zero-filled qnKma block for width x height pixels of the record's
    // format (4x4 blocks for the compressed formats) in m_pData, after giving
    // back any block the record held; m_pData stays null when the size is
    // empty or the allocator has nothing. The record does not free its block
    // on destruction: whoever filled it calls freeData.
    void allocData();
    void freeData();
};

} // namespace Quarnel_nsp
