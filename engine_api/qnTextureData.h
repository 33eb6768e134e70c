// The engine's texture record: the CPU-side image, how it is to be sampled,
// and what the renderer made of it on the GPU.
//
// The engine owns the record and its pixel arrays; the renderer reads the
// image and settings and writes back the GL name, the GPU size, the mipmap
// count and, when it asks the driver to compress, the pixel format.
#pragma once

#include "qnConfig.h"
#include "qnEnums.h"
#include "qnRecordBasics.h"

namespace Quarnel_nsp
{

constexpr int QN_TEXTURE_NAME_LENGTH = 256;

struct QN_API qnTextureData
{
    char m_name[QN_TEXTURE_NAME_LENGTH] = {};                // for messages only

    // --- image ----------------------------------------------------------
    QN_PIXEL_FORMAT m_pixelFormat = QN_PIXEL_FORMAT_BYTE_RGB;
    int m_floatFormat = 0;                                   // selects the internal format of float and some byte images
    unsigned int m_width = 0;
    unsigned int m_height = 0;
    int m_subImageOffsetX = 0;                               // placement of sub-image updates, in texels
    int m_subImageOffsetY = 0;

    // --- what the GPU got -----------------------------------------------
    unsigned int m_gpuWidth = 0;
    unsigned int m_gpuHeight = 0;
    unsigned int m_glName = 0;                               // GL texture object, 0 = none yet
    unsigned int m_numMipmaps = 0;                           // levels below level 0 (the number of the last
                                                             // level): 8 for a full 256 x 256 chain; 0 = none

    // --- sampling settings ----------------------------------------------
    QN_TEXTURE_TYPE m_type = QN_TEXTURE_TYPE_2D;
    float m_envColor[4] = {};                                // GL_TEXTURE_ENV_COLOR for the blend and constant modes
    float m_texGenPlanes[4][4] = {};                         // plane equations for S, T, R, Q
    float m_anisotropy = 1.0f;                               // requested maximum anisotropy
    QN_TEX_WRAP_MODE m_wrapModes[3] = {};                    // S, T, R
    QN_TEXGEN_MODE m_texGenModes[4] = {};                    // S, T, R, Q
    QN_TFM m_filteringMode = QN_TFM_BILINEAR;
    QN_TEX_ENV_MODE m_envMode = QN_TEX_ENV_MODE_MODULATE;

    // --- pixels (one array per pixel format; only the format's one is used) ---
    unsigned char* m_pDataRGB = nullptr;                     // 3 bytes per pixel, rows packed
    unsigned char* m_pDataRGBA = nullptr;                    // 4 bytes per pixel
    float* m_pDataFloatRGBA = nullptr;                       // 4 floats per pixel
    float* m_pDataFloatRGB = nullptr;                        // 3 floats per pixel
    unsigned char* m_pCompressedData = nullptr;              // compressed blocks, all levels one after another
    int m_compressedSize = 0;                                // bytes of level 0; with a mipmap chain
                                                             // (QN_TEX_DATA_STATE_HAS_MIPMAPS) bytes of the whole chain

    // Cube maps: one of each per face, in QN_CUBE_MAP_FACE order.
    unsigned char* m_pCubeDataRGB[QN_CUBE_MAP_FACE_COUNT] = {};
    unsigned char* m_pCubeDataRGBA[QN_CUBE_MAP_FACE_COUNT] = {};
    float* m_pCubeDataFloatRGBA[QN_CUBE_MAP_FACE_COUNT] = {};
    float* m_pCubeDataFloatRGB[QN_CUBE_MAP_FACE_COUNT] = {};
    unsigned char* m_pCubeCompressedData[QN_CUBE_MAP_FACE_COUNT] = {};
    int m_cubeCompressedSizes[QN_CUBE_MAP_FACE_COUNT] = {};
    QN_CUBE_MAP_FACE m_currentCubeFace = QN_CUBE_MAP_FACE_POSITIVE_X; // face addressed by copies, face updates and attachments

    // --- state flags (QN_TEX_DATA_STATE) --------------------------------
    qnBitset32 m_states;

    QN_BOOLEAN getState(QN_TEX_DATA_STATE state) const
    {
        return m_states.test(state) ? QN_TRUE : QN_FALSE;
    }

    // Any non-FALSE value sets the flag, so getState answers exactly QN_TRUE afterwards.
    void setState(QN_TEX_DATA_STATE state, QN_BOOLEAN value)
    {
        m_states.set(state, value != QN_FALSE);
    }

    // --- services of the engine core --------------------------------------
    // Every pixel array of the record is a qnKma block owned by the record:
    // the services below allocate and release them, and nothing else should.

    // Allocates zero-filled pixels for the record's pixel format and size:
    // the 2D array, or one array per face for a cube map. Any array of that
    // kind the record held is released first. Sets
    // QN_TEX_DATA_STATE_HAS_PIXEL_DATA. QN_RETURN_CODE_BAD_PARAMETER for an
    // empty size or a format without CPU-side pixels (depth, compressed),
    // QN_RETURN_CODE_ERROR when the allocator has nothing left.
    QN_RETURN_CODE allocData();

    // Scales the CPU-side image to width x height: every uncompressed pixel
    // array the record holds (the 2D arrays and each face's) is resampled,
    // then the size fields change. A record without pixels only changes its
    // size. Method QN_IMAGE_RESIZE_METHOD_BILINEAR (1) interpolates between
    // the four nearest source pixels, QN_IMAGE_RESIZE_METHOD_NEAREST (0) picks
    // the nearest one. Compressed images cannot be resampled and are refused,
    // as are empty sizes and unknown methods (QN_RETURN_CODE_BAD_PARAMETER);
    // a failed allocation leaves the record as it was (QN_RETURN_CODE_ERROR).
    QN_RETURN_CODE resize(unsigned int width, unsigned int height, QN_IMAGE_RESIZE_METHOD method);

    // The number of the last level of a full mipmap chain for the image
    // size: floor(log2(max(width, height))), 0 for a 1 x 1 or empty image.
    unsigned int getMaxNumMipmaps() const;

    // Bytes of one 4 x 4 block for the block-compressed formats (DXT1 8,
    // DXT3, DXT5 and 3Dc 16); for the other formats the bytes of one pixel.
    int getBlockSize() const;

    // Releases what the plain and cube uploads read: the four uncompressed
    // arrays and every per-face array, compressed faces included (their
    // sizes go to 0). Clears QN_TEX_DATA_STATE_HAS_PIXEL_DATA.
    void freeData();

    // Releases every CPU-side block: what freeData releases plus the
    // compressed image (its size goes to 0).
    void freeMemory();

    // Bytes the uploaded texture takes on the GPU, by what the renderer gave
    // GL: the GPU size, the stored format (the compressed one once the driver
    // compressed it), every mipmap level and the six faces of a cube map.
    // 0 before an upload has set a GPU size.
    unsigned int getRendererMemorySizeOccupation() const;
};

static_assert(QN_TEX_DATA_STATE_COUNT <= 32, "texture state flags must fit qnBitset32");

} // namespace Quarnel_nsp
