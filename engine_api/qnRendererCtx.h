// The render-state cache: what the renderer last told GL, per render window.
//
// Every render window carries one of these, and so does every material (its
// groups are applied to GL on demand). The renderer writes the fields as it
// switches state and skips GL calls whose value the cache already holds, so
// the fields must say what GL holds. A fresh context therefore describes a
// fresh GL context (GL's initial values), until the renderer's reset writes
// the engine's defaults; a material that sets nothing applies GL's defaults
// rather than zeros such as a line width of 0 or point-mode polygons.
#pragma once

#include <cstdint>

#include "qnConfig.h"
#include "qnEnums.h"
#include "qnRecordBasics.h"

namespace Quarnel_nsp
{

// The cache mirrors at most this many texture units and GL lights; the
// renderer clamps its loops to them when the driver reports more.
constexpr int QN_RENDERER_CTX_MAX_TEXTURE_UNITS = 8;
constexpr int QN_RENDERER_CTX_MAX_LIGHTS = 32;

// What one texture unit has bound and enabled.
struct qnTextureUnitState
{
    unsigned int m_boundTexture = 0;                     // GL texture name, 0 = none
    QN_TEXTURE_TYPE m_targetKind = QN_TEXTURE_TYPE_NONE; // target last enabled on the unit
    int m_enabled = 0;                                   // 1 while texturing is enabled on the unit
};

// Parameters last sent for one GL light, indexed by QN_LIGHT_PARAM (scalars in x).
struct qnLightState
{
    int m_engineFlags = 0; // engine-side; the renderer leaves it alone
    qnVector4 m_params[QN_LIGHT_PARAM_COUNT];
};

// One material parameter as last sent for each face (shininess in x).
struct qnMaterialFaceParam
{
    qnVector4 m_back;
    qnVector4 m_front;
};

struct qnRendererCtx
{
    // --- switches -------------------------------------------------------
    // One flag per QN_RENDERER_STATE value, indexed by the value (slot 0 unused).
    QN_BOOLEAN m_renderingStates[QN_RENDERER_STATE_COUNT];

    // --- raster ---------------------------------------------------------
    float m_currentColor[4];             // RGBA given to glColor4fv by the reset
    int m_shadeModel;                    // non-zero smooth, 0 flat
    QN_POLYGON_MODE m_backPolygonMode;
    QN_POLYGON_MODE m_frontPolygonMode;
    QN_FACE_TYPE m_cullFace;
    int m_frontFace;                     // 1 clockwise, anything else counter-clockwise
    float m_polygonOffset[4];            // factor, units, then two engine-side values
    float m_lineWidth;
    float m_pointSize;
    int m_lineStippleFactor;
    uint16_t m_lineStipplePattern;

    // --- depth and stencil ----------------------------------------------
    QN_COMPARE_FUNC m_depthFunc;
    QN_COMPARE_FUNC m_stencilFunc;
    int m_stencilRef;
    uint32_t m_stencilMask;              // shared by the stencil function and setStencilMask
    QN_STENCIL_OP m_stencilFailOp;
    QN_STENCIL_OP m_stencilDepthFailOp;
    QN_STENCIL_OP m_stencilDepthPassOp;
    QN_FACE_TYPE m_stencilFace;          // face of the last separate stencil operation
    int m_stencilEngineValues[6];        // engine-side; the reset clears them

    // --- blending and alpha test ----------------------------------------
    QN_BLENDING_FACTOR m_srcBlendingFactor;
    QN_BLENDING_FACTOR m_dstBlendingFactor;
    QN_COMPARE_FUNC m_alphaFunc;
    float m_alphaRef;

    // --- texture units --------------------------------------------------
    qnTextureUnitState m_textureUnits[QN_RENDERER_CTX_MAX_TEXTURE_UNITS];
    int m_activeTextureUnit;

    // --- lighting -------------------------------------------------------
    float m_lightModelAmbient[4];
    qnLightState m_lights[QN_RENDERER_CTX_MAX_LIGHTS];
    qnMaterialFaceParam m_materialParams[QN_MATERIAL_PARAM_COUNT];

    // --- matrices and viewport (column-major, as GL takes them) ---------
    float m_projectionMatrix[16];
    float m_viewMatrix[16];
    float m_modelMatrix[16];
    float m_modelViewMatrix[16];
    float m_textureMatrix[16];
    qnViewport m_viewport;               // m_maxZ is the far value of the pixel projection

    // --- shaders --------------------------------------------------------
    unsigned int m_currentProgram;       // GL program in use, 0 = fixed function

    qnRendererCtx() { setInitialGLState(); }

    // Unknown states (0, above 42) read as false and are never written, so a
    // bad value from the engine cannot corrupt a neighbouring field.
    QN_BOOLEAN getRenderingState(QN_RENDERER_STATE state) const
    {
        return isValidState(state) ? m_renderingStates[state] : QN_FALSE;
    }

    void setRenderingState(QN_RENDERER_STATE state, QN_BOOLEAN value)
    {
        if (isValidState(state))
            m_renderingStates[state] = value;
    }

    static bool isValidState(QN_RENDERER_STATE state)
    {
        return state > 0 && state < QN_RENDERER_STATE_COUNT;
    }

    // The values a newly created GL context starts with.
    void setInitialGLState()
    {
        for (QN_BOOLEAN& flag : m_renderingStates)
            flag = QN_FALSE;
        // Write masks and multisampling start enabled in GL; everything else starts off.
        m_renderingStates[QN_RENDERER_STATE_DEPTH_WRITE] = QN_TRUE;
        m_renderingStates[QN_RENDERER_STATE_STENCIL_WRITE] = QN_TRUE;
        m_renderingStates[QN_RENDERER_STATE_COLOR_WRITE] = QN_TRUE;
        m_renderingStates[QN_RENDERER_STATE_COLOR_WRITE_RED] = QN_TRUE;
        m_renderingStates[QN_RENDERER_STATE_COLOR_WRITE_GREEN] = QN_TRUE;
        m_renderingStates[QN_RENDERER_STATE_COLOR_WRITE_BLUE] = QN_TRUE;
        m_renderingStates[QN_RENDERER_STATE_COLOR_WRITE_ALPHA] = QN_TRUE;
        m_renderingStates[QN_RENDERER_STATE_MULTISAMPLE] = QN_TRUE;

        setFloats(m_currentColor, 1.0f, 1.0f, 1.0f, 1.0f);
        m_shadeModel = 1;
        m_backPolygonMode = QN_POLYGON_MODE_FILL;
        m_frontPolygonMode = QN_POLYGON_MODE_FILL;
        m_cullFace = QN_FACE_TYPE_BACK;
        m_frontFace = 0;
        setFloats(m_polygonOffset, 0.0f, 0.0f, 0.0f, 0.0f);
        m_lineWidth = 1.0f;
        m_pointSize = 1.0f;
        m_lineStippleFactor = 1;
        m_lineStipplePattern = 0xFFFF;

        m_depthFunc = QN_COMPARE_FUNC_LESS;
        m_stencilFunc = QN_COMPARE_FUNC_ALWAYS;
        m_stencilRef = 0;
        m_stencilMask = 0xFFFFFFFFu;
        m_stencilFailOp = QN_STENCIL_OP_KEEP;
        m_stencilDepthFailOp = QN_STENCIL_OP_KEEP;
        m_stencilDepthPassOp = QN_STENCIL_OP_KEEP;
        m_stencilFace = QN_FACE_TYPE_FRONT;
        for (int& value : m_stencilEngineValues)
            value = 0;

        m_srcBlendingFactor = QN_BLENDING_FACTOR_ONE;
        m_dstBlendingFactor = QN_BLENDING_FACTOR_ZERO;
        m_alphaFunc = QN_COMPARE_FUNC_ALWAYS;
        m_alphaRef = 0.0f;

        for (qnTextureUnitState& unit : m_textureUnits)
            unit = qnTextureUnitState();
        m_activeTextureUnit = 0;

        setFloats(m_lightModelAmbient, 0.2f, 0.2f, 0.2f, 1.0f);
        for (int i = 0; i < QN_RENDERER_CTX_MAX_LIGHTS; ++i)
        {
            qnLightState& light = m_lights[i];
            light = qnLightState();
            // Only light 0 starts white; the others start black.
            const float c = (i == 0) ? 1.0f : 0.0f;
            light.m_params[QN_LIGHT_PARAM_POSITION].set(0.0f, 0.0f, 1.0f, 0.0f);
            light.m_params[QN_LIGHT_PARAM_AMBIENT].set(0.0f, 0.0f, 0.0f, 1.0f);
            light.m_params[QN_LIGHT_PARAM_DIFFUSE].set(c, c, c, 1.0f);
            light.m_params[QN_LIGHT_PARAM_SPECULAR].set(c, c, c, 1.0f);
            light.m_params[QN_LIGHT_PARAM_DIRECTION].set(0.0f, 0.0f, -1.0f, 0.0f);
            light.m_params[QN_LIGHT_PARAM_CONSTANT_ATTENUATION].set(1.0f, 0.0f, 0.0f, 0.0f);
            light.m_params[QN_LIGHT_PARAM_LINEAR_ATTENUATION].set(0.0f, 0.0f, 0.0f, 0.0f);
            light.m_params[QN_LIGHT_PARAM_QUADRATIC_ATTENUATION].set(0.0f, 0.0f, 0.0f, 0.0f);
            light.m_params[QN_LIGHT_PARAM_SPOT_CUTOFF].set(180.0f, 0.0f, 0.0f, 0.0f);
            light.m_params[QN_LIGHT_PARAM_SPOT_EXPONENT].set(0.0f, 0.0f, 0.0f, 0.0f);
        }
        setMaterialBothFaces(QN_MATERIAL_PARAM_AMBIENT, qnVector4(0.2f, 0.2f, 0.2f, 1.0f));
        setMaterialBothFaces(QN_MATERIAL_PARAM_DIFFUSE, qnVector4(0.8f, 0.8f, 0.8f, 1.0f));
        setMaterialBothFaces(QN_MATERIAL_PARAM_SPECULAR, qnVector4(0.0f, 0.0f, 0.0f, 1.0f));
        setMaterialBothFaces(QN_MATERIAL_PARAM_EMISSION, qnVector4(0.0f, 0.0f, 0.0f, 1.0f));
        setMaterialBothFaces(QN_MATERIAL_PARAM_SHININESS, qnVector4(0.0f, 0.0f, 0.0f, 0.0f));

        setIdentity(m_projectionMatrix);
        setIdentity(m_viewMatrix);
        setIdentity(m_modelMatrix);
        setIdentity(m_modelViewMatrix);
        setIdentity(m_textureMatrix);
        m_viewport = qnViewport();

        m_currentProgram = 0;
    }

private:
    static void setFloats(float* dst, float a, float b, float c, float d)
    {
        dst[0] = a;
        dst[1] = b;
        dst[2] = c;
        dst[3] = d;
    }

    static void setIdentity(float* m)
    {
        for (int i = 0; i < 16; ++i)
            m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    }

    void setMaterialBothFaces(QN_MATERIAL_PARAM param, const qnVector4& value)
    {
        m_materialParams[param].m_back = value;
        m_materialParams[param].m_front = value;
    }
};

} // namespace Quarnel_nsp
