// Engine enumerations shared by the engine core, the plug-ins and the demo.
//
// Every value here crosses the plug-in boundary as a 32-bit int, so the
// numbers are fixed and must never be renumbered. Each enumeration is pinned
// to `int`: callers legitimately pass values outside the named ones (a
// blending factor of 8, a filtering mode of 7, a state of 14) and the
// renderer's tables map those to fall-backs; with an unpinned enumeration such
// values would be outside its range.
//
// A few names have no counterpart in the engine's published list; each of
// those is marked where it stands.
#pragma once

// Result of engine and plug-in operations that can fail.
enum QN_RETURN_CODE : int
{
    QN_RETURN_CODE_OK                       = 0,
    QN_RETURN_CODE_ERROR                    = 1,
    QN_RETURN_CODE_BAD_PARAMETER            = 2,
    QN_RETURN_CODE_BAD_DEVICE_CONTEXT       = 9,
    QN_RETURN_CODE_BAD_PIXEL_FORMAT         = 10,
    QN_RETURN_CODE_SET_PIXEL_FORMAT_FAILED  = 11,
    QN_RETURN_CODE_RENDERING_CONTEXT_FAILED = 12,
    QN_RETURN_CODE_INVALID_RENDER_WINDOW    = 15,
    QN_RETURN_CODE_VBO_NOT_SUPPORTED        = 17,
    QN_RETURN_CODE_VBO_CREATION_FAILED      = 18,
    QN_RETURN_CODE_IBO_CREATION_FAILED      = 19
};

// Engine truth value. Tests compare with QN_TRUE exactly: a stored 2 is not true.
// (Named QN_FALSE / QN_TRUE so they never collide with the platform's FALSE / TRUE macros.)
enum QN_BOOLEAN : int
{
    QN_FALSE = 0,
    QN_TRUE  = 1
};

// Engine events whose state the renderer base keeps per event.
enum QN_EVENT : int
{
    QN_EVENT_RENDERER_STARTED = 52
};

// Renderer kinds the engine can initialise.
enum QN_RENDERER_TYPE : int
{
    QN_RENDERER_NONE   = 0, // value not fixed by the engine: the answer when no renderer could be made
    QN_RENDERER_OPENGL = 1
};

// Kind of plug-in, stored in the plug-in identity block.
enum QN_PLUGIN_TYPE : int
{
    QN_PLUGIN_TYPE_RENDERER     = 1,
    QN_PLUGIN_TYPE_IMAGE_LOADER = 2
};

// Severity of a trace line; the trace manager's level filters them.
enum QN_TRACE_LEVEL : int
{
    QN_TRACE_LEVEL_ERROR   = 1,
    QN_TRACE_LEVEL_WARNING = 2,
    QN_TRACE_LEVEL_INFO    = 4,
    QN_TRACE_LEVEL_DEBUG   = 8
};

// Options the engine answers through qnRenderer::getOption.
enum QN_RENDERER_OPTION : int
{
    QN_RENDERER_OPTION_VALIDATE_RENDER_WINDOW = 0
};

// Capability flags decided once by the renderer's startup (values 0, 1, 4, 12 and 16 are engine-side).
enum QN_GPU_CAP : int
{
    QN_GPU_CAP_ANISOTROPIC_FILTERING   = 2,
    QN_GPU_CAP_SEPARATE_SPECULAR_COLOR = 3,
    QN_GPU_CAP_MULTITEXTURING          = 5,
    QN_GPU_CAP_CUBE_MAPPING            = 6,
    QN_GPU_CAP_DOT3_BUMP               = 7,
    QN_GPU_CAP_STENCIL_TWO_SIDE        = 8,
    QN_GPU_CAP_DEPTH_CLAMP             = 9,
    QN_GPU_CAP_TEXTURE_COMPRESSION     = 10,
    QN_GPU_CAP_S3TC                    = 11,
    QN_GPU_CAP_HW_MIPMAP_GENERATION    = 13,
    QN_GPU_CAP_STENCIL_WRAP            = 14,
    QN_GPU_CAP_NPOT_TEXTURES           = 15,
    QN_GPU_CAP_OPENGL_1_5              = 17,
    QN_GPU_CAP_OCCLUSION_QUERY         = 18,
    QN_GPU_CAP_VBO                     = 19,
    QN_GPU_CAP_FBO                     = 20,
    QN_GPU_CAP_TEXTURE_RECTANGLE       = 21,
    QN_GPU_CAP_FLOAT_TEXTURES          = 22,
    QN_GPU_CAP_OPENGL_2                = 23,
    QN_GPU_CAP_POINT_SPRITE            = 24,
    QN_GPU_CAP_GLSL                    = 25,
    QN_GPU_CAP_PBO                     = 26,
    QN_GPU_CAP_MRT                     = 27,
    QN_GPU_CAP_TIMER_QUERY             = 28,
    QN_GPU_CAP_GEOMETRY_INSTANCING     = 29,
    QN_GPU_CAP_ATI_SEPARATE_STENCIL    = 30,
    QN_GPU_CAP_ATI_3DC                 = 31,
    QN_GPU_CAP_MULTISAMPLE             = 32,
    QN_GPU_CAP_COUNT                   = 33 // one past the last flag: sizes the flag set, not a flag
};

// Who made the OpenGL driver, classified from GL_VENDOR.
enum QN_GPU_VENDOR : int
{
    QN_GPU_VENDOR_NONE   = 0,
    QN_GPU_VENDOR_NVIDIA = 1,
    QN_GPU_VENDOR_ATI    = 2,
    QN_GPU_VENDOR_OTHER  = 3
};

// Render-state switches mirrored in the render-state cache (0 and above 42 mean nothing).
enum QN_RENDERER_STATE : int
{
    QN_RENDERER_STATE_VSYNC               = 1,
    QN_RENDERER_STATE_LIGHTING            = 2,
    QN_RENDERER_STATE_TWO_SIDED_LIGHTING  = 3,
    QN_RENDERER_STATE_LOCAL_VIEWER        = 4,
    QN_RENDERER_STATE_SEPARATE_SPECULAR   = 5,
    QN_RENDERER_STATE_NORMALIZE           = 6,
    QN_RENDERER_STATE_COLOR_MATERIAL      = 7,
    QN_RENDERER_STATE_ENGINE_8            = 8,  // name not fixed by the engine: engine-side switch, set on materials
    QN_RENDERER_STATE_TEXTURE_1D          = 9,
    QN_RENDERER_STATE_TEXTURE_2D          = 10,
    QN_RENDERER_STATE_TEXTURE_RECTANGLE   = 11,
    QN_RENDERER_STATE_TEXTURE_3D          = 12,
    QN_RENDERER_STATE_TEXTURE_CUBE_MAP    = 13,
    QN_RENDERER_STATE_ENGINE_14           = 14, // name not fixed by the engine: when set, applying the context resets the texture units
    QN_RENDERER_STATE_ENGINE_15           = 15, // name not fixed by the engine: engine-side switch, cleared by the reset
    QN_RENDERER_STATE_SHADOW_COMPARE      = 16,
    QN_RENDERER_STATE_CULL_FACE           = 17,
    QN_RENDERER_STATE_DEPTH_TEST          = 18,
    QN_RENDERER_STATE_DEPTH_WRITE         = 19,
    QN_RENDERER_STATE_DEPTH_CLAMP         = 20,
    QN_RENDERER_STATE_BLENDING            = 21,
    QN_RENDERER_STATE_STENCIL_TEST        = 22,
    QN_RENDERER_STATE_STENCIL_WRITE       = 23,
    QN_RENDERER_STATE_TWO_SIDED_STENCIL   = 24,
    QN_RENDERER_STATE_COLOR_WRITE         = 25,
    QN_RENDERER_STATE_COLOR_WRITE_RED     = 26,
    QN_RENDERER_STATE_COLOR_WRITE_GREEN   = 27,
    QN_RENDERER_STATE_COLOR_WRITE_BLUE    = 28,
    QN_RENDERER_STATE_COLOR_WRITE_ALPHA   = 29,
    QN_RENDERER_STATE_POLYGON_OFFSET_FILL = 30,
    QN_RENDERER_STATE_SCISSOR_TEST        = 31,
    QN_RENDERER_STATE_CLIP_PLANE0         = 32,
    QN_RENDERER_STATE_CLIP_PLANE1         = 33,
    QN_RENDERER_STATE_CLIP_PLANE2         = 34,
    QN_RENDERER_STATE_CLIP_PLANE3         = 35,
    QN_RENDERER_STATE_CLIP_PLANE4         = 36,
    QN_RENDERER_STATE_CLIP_PLANE5         = 37,
    QN_RENDERER_STATE_FOG                 = 38,
    QN_RENDERER_STATE_ALPHA_TEST          = 39,
    QN_RENDERER_STATE_MULTISAMPLE         = 40,
    QN_RENDERER_STATE_POINT_SPRITE        = 41,
    QN_RENDERER_STATE_LINE_STIPPLE        = 42,
    QN_RENDERER_STATE_COUNT               = 43 // one past the last state: sizes the cache's flag table, not a state
};

// Source and destination factors of the blend function (8 and above act as ONE).
enum QN_BLENDING_FACTOR : int
{
    QN_BLENDING_FACTOR_ZERO                = 0,
    QN_BLENDING_FACTOR_ONE                 = 1,
    QN_BLENDING_FACTOR_SRC_ALPHA           = 2,
    QN_BLENDING_FACTOR_ONE_MINUS_DST_ALPHA = 3,
    QN_BLENDING_FACTOR_ONE_MINUS_DST_COLOR = 4,
    QN_BLENDING_FACTOR_ONE_MINUS_SRC_ALPHA = 5,
    QN_BLENDING_FACTOR_DST_COLOR           = 6,
    QN_BLENDING_FACTOR_DST_ALPHA           = 7
};

// Which polygon faces a cull, polygon-mode, stencil or material setting addresses.
enum QN_FACE_TYPE : int
{
    QN_FACE_TYPE_BACK           = 0,
    QN_FACE_TYPE_FRONT_AND_BACK = 1,
    QN_FACE_TYPE_FRONT          = 2
};

// Rasterisation of polygons: points, outlines or filled.
enum QN_POLYGON_MODE : int
{
    QN_POLYGON_MODE_POINT = 0,
    QN_POLYGON_MODE_LINE  = 1,
    QN_POLYGON_MODE_FILL  = 2
};

// Comparison of the depth, alpha and stencil tests.
enum QN_COMPARE_FUNC : int
{
    QN_COMPARE_FUNC_NEVER    = 0,
    QN_COMPARE_FUNC_LESS     = 1,
    QN_COMPARE_FUNC_LEQUAL   = 2,
    QN_COMPARE_FUNC_GREATER  = 3,
    QN_COMPARE_FUNC_GEQUAL   = 4,
    QN_COMPARE_FUNC_EQUAL    = 5,
    QN_COMPARE_FUNC_NOTEQUAL = 6,
    QN_COMPARE_FUNC_ALWAYS   = 7
};

// What the stencil test does to the stencil value on fail, depth-fail and depth-pass.
enum QN_STENCIL_OP : int
{
    QN_STENCIL_OP_KEEP      = 0,
    QN_STENCIL_OP_ZERO      = 1,
    QN_STENCIL_OP_REPLACE   = 2,
    QN_STENCIL_OP_INCR      = 3,
    QN_STENCIL_OP_DECR      = 4,
    QN_STENCIL_OP_INVERT    = 5,
    QN_STENCIL_OP_INCR_WRAP = 6,
    QN_STENCIL_OP_DECR_WRAP = 7
};

// Matrix stack selected by setMatrixMode (texture is 4 here, 5 in QN_MATRIX_TYPE).
enum QN_MATRIX_MODE : int
{
    QN_MATRIX_MODE_PROJECTION = 0,
    QN_MATRIX_MODE_VIEW       = 1,
    QN_MATRIX_MODE_MODEL      = 2,
    QN_MATRIX_MODE_MODELVIEW  = 3,
    QN_MATRIX_MODE_TEXTURE    = 4
};

// Matrix addressed by setMatrix / getMatrix.
enum QN_MATRIX_TYPE : int
{
    QN_MATRIX_TYPE_PROJECTION          = 0,
    QN_MATRIX_TYPE_VIEW                = 1,
    QN_MATRIX_TYPE_MODEL               = 2,
    QN_MATRIX_TYPE_MODELVIEW           = 3,
    QN_MATRIX_TYPE_MODELVIEW_TRANSPOSE = 4,
    QN_MATRIX_TYPE_TEXTURE             = 5
};

// Parameters of a light; qnLightData::getParam answers each as a 4-float vector (8..11 are engine-side).
enum QN_LIGHT_PARAM : int
{
    QN_LIGHT_PARAM_POSITION              = 0,
    QN_LIGHT_PARAM_AMBIENT               = 1,
    QN_LIGHT_PARAM_DIFFUSE               = 2,
    QN_LIGHT_PARAM_SPECULAR              = 3,
    QN_LIGHT_PARAM_DIRECTION             = 4,
    QN_LIGHT_PARAM_CONSTANT_ATTENUATION  = 5,
    QN_LIGHT_PARAM_LINEAR_ATTENUATION    = 6,
    QN_LIGHT_PARAM_QUADRATIC_ATTENUATION = 7,
    QN_LIGHT_PARAM_SPOT_CUTOFF           = 12,
    QN_LIGHT_PARAM_SPOT_EXPONENT         = 13,
    QN_LIGHT_PARAM_COUNT                 = 14 // one past the last parameter: sizes the parameter tables
};

// Parameters of a material; qnMaterialData::getParam answers each as a 4-float vector (4..6 are engine-side).
enum QN_MATERIAL_PARAM : int
{
    QN_MATERIAL_PARAM_AMBIENT   = 0,
    QN_MATERIAL_PARAM_DIFFUSE   = 1,
    QN_MATERIAL_PARAM_SPECULAR  = 2,
    QN_MATERIAL_PARAM_EMISSION  = 3,
    QN_MATERIAL_PARAM_SHININESS = 7,
    QN_MATERIAL_PARAM_COUNT     = 8 // one past the last parameter: sizes the parameter tables
};

// Kind of texture; selects the GL target (unknown kinds act as 2D).
enum QN_TEXTURE_TYPE : int
{
    QN_TEXTURE_TYPE_NONE      = 0, // name not fixed by the engine: what a reset texture unit records as its target kind
    QN_TEXTURE_TYPE_1D        = 1,
    QN_TEXTURE_TYPE_2D        = 2,
    QN_TEXTURE_TYPE_3D        = 3,
    QN_TEXTURE_TYPE_RECTANGLE = 4,
    QN_TEXTURE_TYPE_CUBE_MAP  = 5
};

// Texture filtering mode (unknown modes act as bilinear).
enum QN_TFM : int
{
    QN_TFM_NEAREST   = 0,
    QN_TFM_BILINEAR  = 1,
    QN_TFM_TRILINEAR = 2
};

// Wrapping per texture coordinate (3 and above clamp to edge; 0 leaves GL's setting alone).
enum QN_TEX_WRAP_MODE : int
{
    QN_TEX_WRAP_MODE_DEFAULT         = 0,
    QN_TEX_WRAP_MODE_REPEAT          = 1,
    QN_TEX_WRAP_MODE_MIRRORED_REPEAT = 2,
    QN_TEX_WRAP_MODE_CLAMP_TO_EDGE   = 3
};

// Texture coordinate generation per coordinate S, T, R, Q.
enum QN_TEXGEN_MODE : int
{
    QN_TEXGEN_MODE_NONE           = 0,
    QN_TEXGEN_MODE_SPHERE_MAP     = 1,
    QN_TEXGEN_MODE_REFLECTION_MAP = 2,
    QN_TEXGEN_MODE_NORMAL_MAP     = 3,
    QN_TEXGEN_MODE_OBJECT_LINEAR  = 4,
    QN_TEXGEN_MODE_EYE_LINEAR     = 5
};

// Texture environment (combiner) of a texture unit (6..12 and above 15 act as modulate).
enum QN_TEX_ENV_MODE : int
{
    QN_TEX_ENV_MODE_MODULATE                  = 0,
    QN_TEX_ENV_MODE_REPLACE                   = 1,
    QN_TEX_ENV_MODE_ADD                       = 2,
    QN_TEX_ENV_MODE_ADD_SIGNED                = 3,
    QN_TEX_ENV_MODE_SUBTRACT                  = 4,
    QN_TEX_ENV_MODE_BLEND                     = 5,
    QN_TEX_ENV_MODE_INTERPOLATE_TEXTURE_ALPHA = 13,
    QN_TEX_ENV_MODE_INTERPOLATE_CONSTANT      = 14,
    QN_TEX_ENV_MODE_DECAL                     = 15
};

// Layout of a CPU-side image (1, 5 and 7 are engine-side and upload like float RGBA).
enum QN_PIXEL_FORMAT : int
{
    QN_PIXEL_FORMAT_BYTE_RGB   = 0,
    QN_PIXEL_FORMAT_BYTE_RGBA  = 2,
    QN_PIXEL_FORMAT_FLOAT_RGBA = 3,
    QN_PIXEL_FORMAT_FLOAT_RGB  = 4,
    QN_PIXEL_FORMAT_DEPTH      = 6,
    QN_PIXEL_FORMAT_DXT1       = 8,
    QN_PIXEL_FORMAT_DXT3       = 9,
    QN_PIXEL_FORMAT_DXT5       = 10,
    QN_PIXEL_FORMAT_ATI_3DC    = 11
};

// State flags of a texture record, read and written through qnTextureData::getState / setState.
enum QN_TEX_DATA_STATE : int
{
    QN_TEX_DATA_STATE_UPLOADED                = 0,
    QN_TEX_DATA_STATE_FREE_DATA_AFTER_UPLOAD  = 1,
    QN_TEX_DATA_STATE_HAS_PIXEL_DATA          = 2,
    QN_TEX_DATA_STATE_COMPRESSED              = 5,
    QN_TEX_DATA_STATE_COMPRESS_ON_UPLOAD      = 6,
    QN_TEX_DATA_STATE_HAS_MIPMAPS             = 7,
    QN_TEX_DATA_STATE_GENERATE_MIPMAPS        = 8,
    QN_TEX_DATA_STATE_FACE_0_UPLOADED         = 9,
    QN_TEX_DATA_STATE_FACE_1_UPLOADED         = 10,
    QN_TEX_DATA_STATE_FACE_2_UPLOADED         = 11,
    QN_TEX_DATA_STATE_FACE_3_UPLOADED         = 12,
    QN_TEX_DATA_STATE_FACE_4_UPLOADED         = 13,
    QN_TEX_DATA_STATE_FACE_5_UPLOADED         = 14,
    QN_TEX_DATA_STATE_COUNT                   = 15 // one past the last flag: not a flag
};

// Faces of a cube map; face f is GL_TEXTURE_CUBE_MAP_POSITIVE_X + f.
enum QN_CUBE_MAP_FACE : int
{
    QN_CUBE_MAP_FACE_POSITIVE_X = 0,
    QN_CUBE_MAP_FACE_NEGATIVE_X = 1,
    QN_CUBE_MAP_FACE_POSITIVE_Y = 2,
    QN_CUBE_MAP_FACE_NEGATIVE_Y = 3,
    QN_CUBE_MAP_FACE_POSITIVE_Z = 4,
    QN_CUBE_MAP_FACE_NEGATIVE_Z = 5,
    QN_CUBE_MAP_FACE_COUNT      = 6 // one past the last face: sizes the per-face arrays
};

// How qnTextureData::resize scales an image; the renderer only ever asks for 1.
enum QN_IMAGE_RESIZE_METHOD : int
{
    QN_IMAGE_RESIZE_METHOD_NEAREST  = 0, // value not fixed by the engine
    QN_IMAGE_RESIZE_METHOD_BILINEAR = 1  // name not fixed by the engine
};

// Frame-buffer attachment point, or draw / read buffer (unknown codes act as NONE).
enum QN_FRAMEBUFFER_ATTACHMENT : int
{
    QN_FRAMEBUFFER_ATTACHMENT_NONE    = 0,
    QN_FRAMEBUFFER_ATTACHMENT_COLOR0  = 1,
    QN_FRAMEBUFFER_ATTACHMENT_COLOR1  = 2,
    QN_FRAMEBUFFER_ATTACHMENT_COLOR2  = 3,
    QN_FRAMEBUFFER_ATTACHMENT_COLOR3  = 4,
    QN_FRAMEBUFFER_ATTACHMENT_DEPTH   = 5,
    QN_FRAMEBUFFER_ATTACHMENT_STENCIL = 6
};

// Type of a pending shader uniform entry (4..7, 12..15 and above 17 are never sent).
enum QN_UNIFORM_TYPE : int
{
    QN_UNIFORM_TYPE_FLOAT = 0,
    QN_UNIFORM_TYPE_VEC2  = 1,
    QN_UNIFORM_TYPE_VEC3  = 2,
    QN_UNIFORM_TYPE_VEC4  = 3,
    QN_UNIFORM_TYPE_INT   = 8,
    QN_UNIFORM_TYPE_IVEC2 = 9,
    QN_UNIFORM_TYPE_IVEC3 = 10,
    QN_UNIFORM_TYPE_IVEC4 = 11,
    QN_UNIFORM_TYPE_MAT3  = 16,
    QN_UNIFORM_TYPE_MAT4  = 17
};

// Usage hint of a vertex or index buffer object (other values allocate no storage).
enum QN_VBO_USAGE : int
{
    QN_VBO_USAGE_STATIC  = 0,
    QN_VBO_USAGE_DYNAMIC = 1,
    QN_VBO_USAGE_STREAM  = 2
};

// Option switches of a mesh record, read through qnMeshData::getOptionsState.
enum QN_MESH_DATA_OPTION : int
{
    QN_MESH_DATA_OPTION_USE_DRAW_ELEMENTS = 9,
    QN_MESH_DATA_OPTION_ENGINE_10         = 10 // name not fixed by the engine: engine-side option the demo switches on
};

// The boundary passes every enumeration as a 32-bit int.
static_assert(sizeof(QN_RETURN_CODE) == 4 && sizeof(QN_BOOLEAN) == 4 && sizeof(QN_GPU_CAP) == 4 &&
              sizeof(QN_RENDERER_STATE) == 4 && sizeof(QN_PIXEL_FORMAT) == 4,
              "engine enumerations must be 32 bits wide");
