// The engine services behind the renderer's resource operations, without GL:
// image resizing and storage of the texture record, mipmap, block and memory
// arithmetic, the mesh buffer layout and change marks, and the shader
// record's tables filled by name.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "qnGpuShaderData.h"
#include "qnKma.h"
#include "qnMeshData.h"
#include "qnTextureData.h"

using namespace Quarnel_nsp;

namespace {

// Every test must give back what it took from the engine's allocator.
class RecordTest : public ::testing::Test {
 protected:
  // The count is taken before each test body and compared after it, so blocks already held
  // elsewhere do not matter. A difference in either direction fails, which is why the tests
  // release their storage before they end.
  void SetUp() override { m_liveBefore = qnKma::getLiveBlockCount(); }
  void TearDown() override { EXPECT_EQ(m_liveBefore, qnKma::getLiveBlockCount()) << "qnKma blocks leaked"; }

 private:
  long m_liveBefore = 0;
};

// The record gets a format and a size but no pixel storage; a test that needs pixels calls
// allocData() itself. The type keeps its default, so cube tests set m_type before allocating.
qnTextureData _image(QN_PIXEL_FORMAT format, unsigned int width, unsigned int height) {
  qnTextureData t;
  t.m_pixelFormat = format;
  t.m_width = width;
  t.m_height = height;
  return t;
}

}  // namespace

// --- qnTextureData: storage and resize ---------------------------------------

using TextureDataTest = RecordTest;

TEST_F(TextureDataTest, AllocDataGivesTheFormatsArrayOrOnePerCubeFace) {
  qnTextureData t = _image(QN_PIXEL_FORMAT_BYTE_RGBA, 8, 4);
  ASSERT_EQ(QN_RETURN_CODE_OK, t.allocData());
  EXPECT_NE(nullptr, t.m_pDataRGBA);
  EXPECT_EQ(nullptr, t.m_pDataRGB);
  EXPECT_EQ(QN_TRUE, t.getState(QN_TEX_DATA_STATE_HAS_PIXEL_DATA));
  // The index is the last byte of the image: 8 * 4 pixels of 4 bytes, less one, is 127.
  EXPECT_EQ(0, t.m_pDataRGBA[8 * 4 * 4 - 1]) << "zero-filled, all 128 bytes reachable";
  t.freeData();
  EXPECT_EQ(nullptr, t.m_pDataRGBA);
  EXPECT_EQ(QN_FALSE, t.getState(QN_TEX_DATA_STATE_HAS_PIXEL_DATA));

  qnTextureData cube = _image(QN_PIXEL_FORMAT_FLOAT_RGB, 4, 4);
  cube.m_type = QN_TEXTURE_TYPE_CUBE_MAP;
  ASSERT_EQ(QN_RETURN_CODE_OK, cube.allocData());
  // A cube map keeps its pixels in one array per face, and the single array of the same format
  // stays null.
  for (float* face : cube.m_pCubeDataFloatRGB) EXPECT_NE(nullptr, face);
  EXPECT_EQ(nullptr, cube.m_pDataFloatRGB);
  cube.freeData();

  // Nothing to hold on the CPU side, or nothing to hold it in.
  qnTextureData depth = _image(QN_PIXEL_FORMAT_DEPTH, 4, 4);
  // These three are refused as bad parameters, a different code from the plain error returned when
  // the allocator itself fails.
  EXPECT_EQ(QN_RETURN_CODE_BAD_PARAMETER, depth.allocData());
  qnTextureData dxt = _image(QN_PIXEL_FORMAT_DXT1, 4, 4);
  EXPECT_EQ(QN_RETURN_CODE_BAD_PARAMETER, dxt.allocData());
  qnTextureData empty = _image(QN_PIXEL_FORMAT_BYTE_RGB, 0, 4);
  EXPECT_EQ(QN_RETURN_CODE_BAD_PARAMETER, empty.allocData());
}

TEST_F(TextureDataTest, AllocDataFailureLeavesTheRecordAsItWas) {
  qnTextureData cube = _image(QN_PIXEL_FORMAT_BYTE_RGB, 2, 2);
  cube.m_type = QN_TEXTURE_TYPE_CUBE_MAP;
  // Three allocations succeed and the next one fails, so faces 0 to 2 are already held when the
  // error occurs. They must be given back and their pointers cleared, or the checks below and the
  // block count in TearDown would fail.
  qnKma::setFailAfter(3);  // the fourth face cannot be had
  EXPECT_EQ(QN_RETURN_CODE_ERROR, cube.allocData());
  // A value of -1 turns the forced failure off again. It has to be reset before other code
  // allocates, since the setting is not tied to this record.
  qnKma::setFailAfter(-1);
  for (unsigned char* face : cube.m_pCubeDataRGB) EXPECT_EQ(nullptr, face);
  EXPECT_EQ(QN_FALSE, cube.getState(QN_TEX_DATA_STATE_HAS_PIXEL_DATA));
}

TEST_F(TextureDataTest, BilinearResizeInterpolatesBetweenPixelCentres) {
  // One row 0, 255 doubled: the outer pixels clamp to the edge values, the
  // inner ones sit a quarter and three quarters of the way.
  qnTextureData t = _image(QN_PIXEL_FORMAT_BYTE_RGB, 2, 1);
  ASSERT_EQ(QN_RETURN_CODE_OK, t.allocData());
  const unsigned char row[] = {0, 10, 200, 255, 110, 100};
  std::memcpy(t.m_pDataRGB, row, sizeof(row));

  // Output pixel i samples the source at (i + 0.5) * 2 / 4 - 0.5, that is at -0.25, 0.25, 0.75 and
  // 1.25. The first and last clamp to the edge pixels. The first channel of the inner ones is 255
  // * 0.25 = 63.75, rounded to 64, and 255 * 0.75 = 191.25, rounded to 191.
  ASSERT_EQ(QN_RETURN_CODE_OK, t.resize(4, 1, QN_IMAGE_RESIZE_METHOD_BILINEAR));
  EXPECT_EQ(4u, t.m_width);
  EXPECT_EQ(1u, t.m_height);
  const unsigned char expected[] = {0, 10, 200, 64, 35, 175, 191, 85, 125, 255, 110, 100};
  // The three channels have different slopes, two rising and one falling, so swapped channels
  // would show up as well as wrong weights.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(expected[i], t.m_pDataRGB[i]) << "byte " << i;
  t.freeData();
}

TEST_F(TextureDataTest, HalvingAveragesEachTwoByTwoSquare) {
  // Float RGBA 4x2 → 2x1: each output pixel is the mean of a 2x2 square.
  qnTextureData t = _image(QN_PIXEL_FORMAT_FLOAT_RGBA, 4, 2);
  ASSERT_EQ(QN_RETURN_CODE_OK, t.allocData());
  const float red[8] = {0, 4, 8, 12, 2, 6, 10, 14};  // channel 0 of each pixel, rows in order
  // Only red varies while the other channels are 1, so a value leaking from one channel into
  // another would change a mean.
  for (int p = 0; p < 8; ++p)
    for (int c = 0; c < 4; ++c) t.m_pDataFloatRGBA[p * 4 + c] = c == 0 ? red[p] : 1.0f;

  // At exactly half size each sample point falls on the corner shared by four pixels, so the
  // bilinear weights are all a quarter. The reds come out as 12 / 4 = 3 and 44 / 4 = 11.
  ASSERT_EQ(QN_RETURN_CODE_OK, t.resize(2, 1, QN_IMAGE_RESIZE_METHOD_BILINEAR));
  EXPECT_FLOAT_EQ((0 + 4 + 2 + 6) / 4.0f, t.m_pDataFloatRGBA[0]);
  EXPECT_FLOAT_EQ((8 + 12 + 10 + 14) / 4.0f, t.m_pDataFloatRGBA[4]);
  // Index 7 is the alpha of the second output pixel, the last value of the image.
  EXPECT_FLOAT_EQ(1.0f, t.m_pDataFloatRGBA[7]);
  t.freeData();
}

TEST_F(TextureDataTest, ResizeScalesEveryCubeFaceAndStorageOnlyImagesChangeOnlyTheirSize) {
  qnTextureData cube = _image(QN_PIXEL_FORMAT_BYTE_RGBA, 3, 3);
  cube.m_type = QN_TEXTURE_TYPE_CUBE_MAP;
  ASSERT_EQ(QN_RETURN_CODE_OK, cube.allocData());
  // Each face is filled with its own flat value, 0, 40, 80 and so on. Interpolating a constant
  // gives the same constant, so after the uneven step from 3 to 2 a wrong byte means a face was
  // skipped or mixed up with another.
  for (int f = 0; f < QN_CUBE_MAP_FACE_COUNT; ++f) std::memset(cube.m_pCubeDataRGBA[f], 40 * f, 3 * 3 * 4);
  ASSERT_EQ(QN_RETURN_CODE_OK, cube.resize(2, 2, QN_IMAGE_RESIZE_METHOD_BILINEAR));
  for (int f = 0; f < QN_CUBE_MAP_FACE_COUNT; ++f)
    for (int i = 0; i < 2 * 2 * 4; ++i) ASSERT_EQ(40 * f, cube.m_pCubeDataRGBA[f][i]) << "face " << f;
  cube.freeData();

  // This record never had allocData() called. The resize must succeed, take over the new size and
  // still leave the pixel pointer null.
  qnTextureData target = _image(QN_PIXEL_FORMAT_BYTE_RGB, 300, 200);
  EXPECT_EQ(QN_RETURN_CODE_OK, target.resize(256, 128, QN_IMAGE_RESIZE_METHOD_BILINEAR));
  EXPECT_EQ(256u, target.m_width);
  EXPECT_EQ(128u, target.m_height);
  EXPECT_EQ(nullptr, target.m_pDataRGB);
}

TEST_F(TextureDataTest, NearestResizePicksSourcePixels) {
  qnTextureData t = _image(QN_PIXEL_FORMAT_BYTE_RGB, 2, 2);
  ASSERT_EQ(QN_RETURN_CODE_OK, t.allocData());
  // Pixel p gets 50 * (p + 1) in all three bytes, so the source is 50, 100 above 150, 200 and
  // checking the first byte of each output pixel is enough.
  for (int p = 0; p < 4; ++p) std::memset(t.m_pDataRGB + p * 3, 50 * (p + 1), 3);
  ASSERT_EQ(QN_RETURN_CODE_OK, t.resize(4, 4, QN_IMAGE_RESIZE_METHOD_NEAREST));
  // Doubling repeats each source pixel in a 2 by 2 square: columns 0 and 1 come from source column
  // 0, columns 2 and 3 from source column 1, and the rows likewise.
  const int expected[4][4] = {{50, 50, 100, 100}, {50, 50, 100, 100}, {150, 150, 200, 200}, {150, 150, 200, 200}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(expected[y][x], t.m_pDataRGB[(y * 4 + x) * 3]) << x << "," << y;
  t.freeData();
}

TEST_F(TextureDataTest, ResizeRefusesWhatItCannotDoAndKeepsTheImage) {
  qnTextureData t = _image(QN_PIXEL_FORMAT_BYTE_RGB, 4, 4);
  ASSERT_EQ(QN_RETURN_CODE_OK, t.allocData());
  // The address is kept to show later that the refused calls left the original buffer in place and
  // did not swap it for a copy.
  unsigned char* before = t.m_pDataRGB;
  EXPECT_EQ(QN_RETURN_CODE_BAD_PARAMETER, t.resize(0, 4, QN_IMAGE_RESIZE_METHOD_BILINEAR));
  EXPECT_EQ(QN_RETURN_CODE_BAD_PARAMETER, t.resize(2, 2, static_cast<QN_IMAGE_RESIZE_METHOD>(7)));
  // With 0 the very next allocation fails. For the image to survive, resize() must get its new
  // buffer before it lets go of the old one, and change the size only after that.
  qnKma::setFailAfter(0);
  EXPECT_EQ(QN_RETURN_CODE_ERROR, t.resize(2, 2, QN_IMAGE_RESIZE_METHOD_BILINEAR));
  qnKma::setFailAfter(-1);
  EXPECT_EQ(before, t.m_pDataRGB);
  EXPECT_EQ(4u, t.m_width);
  // The compressed state alone is enough for a refusal, even though plain pixels are present and
  // the size and method are valid.
  t.setState(QN_TEX_DATA_STATE_COMPRESSED, QN_TRUE);
  EXPECT_EQ(QN_RETURN_CODE_BAD_PARAMETER, t.resize(2, 2, QN_IMAGE_RESIZE_METHOD_BILINEAR));
  t.freeData();
}

TEST_F(TextureDataTest, FreeDataKeepsTheCompressedImageAndFreeMemoryReleasesIt) {
  qnTextureData t = _image(QN_PIXEL_FORMAT_DXT1, 8, 8);
  // The blocks come from qnKma because the record gives them back there, which the fixture's count
  // confirms. The size fits the format: 8 by 8 pixels are four 4 by 4 blocks of 8 bytes, 32 in
  // all.
  t.m_pCompressedData = static_cast<unsigned char*>(qnKma::heap_alloc(32, "test", __LINE__));
  t.m_compressedSize = 32;
  t.m_pCubeCompressedData[2] = static_cast<unsigned char*>(qnKma::heap_alloc(32, "test", __LINE__));
  t.m_cubeCompressedSizes[2] = 32;
  t.freeData();
  // freeData() releases compressed cube faces together with their sizes, but leaves the single
  // compressed image, which needs freeMemory().
  EXPECT_EQ(nullptr, t.m_pCubeCompressedData[2]);
  EXPECT_EQ(0, t.m_cubeCompressedSizes[2]);
  EXPECT_NE(nullptr, t.m_pCompressedData);
  t.freeMemory();
  EXPECT_EQ(nullptr, t.m_pCompressedData);
  EXPECT_EQ(0, t.m_compressedSize);
}

// --- qnTextureData: mipmaps, blocks, memory ---------------------------------

TEST(TextureDataArithmetic, MaxNumMipmapsIsTheNumberOfTheLastLevel) {
  // The result counts the halvings of the larger side down to 1, so level 0 is not included. For
  // 300 by 200 the widths run 300, 150, 75, 37, 18, 9, 4, 2, 1, which is 8 steps. An empty image
  // gives 0, the same as 1 by 1.
  struct Case {
    unsigned int width, height, levels;
  } cases[] = {{256, 256, 8}, {256, 1, 8}, {1, 512, 9}, {300, 200, 8}, {1, 1, 0}, {0, 0, 0}, {2, 1, 1}};
  for (const Case& c : cases)
    EXPECT_EQ(c.levels, _image(QN_PIXEL_FORMAT_BYTE_RGB, c.width, c.height).getMaxNumMipmaps())
        << c.width << "x" << c.height;
}

TEST(TextureDataArithmetic, BlockSizeOfEachFormat) {
  // For the compressed formats the size is that of one 4 by 4 block, for the others that of one
  // pixel: three 4-byte floats make the 12 of FLOAT_RGB.
  struct Case {
    QN_PIXEL_FORMAT format;
    int bytes;
  } cases[] = {{QN_PIXEL_FORMAT_DXT1, 8},       {QN_PIXEL_FORMAT_DXT3, 16},      {QN_PIXEL_FORMAT_DXT5, 16},
               {QN_PIXEL_FORMAT_ATI_3DC, 16},   {QN_PIXEL_FORMAT_BYTE_RGB, 3},   {QN_PIXEL_FORMAT_BYTE_RGBA, 4},
               {QN_PIXEL_FORMAT_FLOAT_RGB, 12}, {QN_PIXEL_FORMAT_FLOAT_RGBA, 16}};
  for (const Case& c : cases) EXPECT_EQ(c.bytes, _image(c.format, 4, 4).getBlockSize()) << c.format;
}

TEST(TextureDataArithmetic, GpuMemoryFollowsWhatWasUploaded) {
  // The mipmaps column counts levels beyond level 0, so a 4 by 4 image with 2 has 16 + 4 + 1
  // pixels, and asking for 9 adds nothing past 1 by 1. In the DXT1 chain, level 0 is 64 * 64
  // blocks of 8 bytes, 32768, and the levels of 4, 2 and 1 pixels each still take one whole block,
  // hence the three trailing eights.
  struct Case {
    const char* what;
    QN_TEXTURE_TYPE type;
    QN_PIXEL_FORMAT format;
    int floatFormat;
    unsigned int gpuWidth, gpuHeight, mipmaps, bytes;
  } cases[] = {
      {"not uploaded", QN_TEXTURE_TYPE_2D, QN_PIXEL_FORMAT_BYTE_RGB, 0, 0, 0, 0, 0},
      {"byte RGB", QN_TEXTURE_TYPE_2D, QN_PIXEL_FORMAT_BYTE_RGB, 0, 256, 128, 0, 256 * 128 * 3},
      {"byte RGBA with a full chain", QN_TEXTURE_TYPE_2D, QN_PIXEL_FORMAT_BYTE_RGBA, 0, 4, 4, 2, (16 + 4 + 1) * 4},
      {"chain longer than the image allows", QN_TEXTURE_TYPE_2D, QN_PIXEL_FORMAT_BYTE_RGBA, 0, 4, 4, 9,
       (16 + 4 + 1) * 4},
      {"DXT1 chain of 256", QN_TEXTURE_TYPE_2D, QN_PIXEL_FORMAT_DXT1, 0, 256, 256, 8,
       32768 + 8192 + 2048 + 512 + 128 + 32 + 8 + 8 + 8},
      {"DXT5 level 0", QN_TEXTURE_TYPE_2D, QN_PIXEL_FORMAT_DXT5, 0, 64, 64, 0, 64 * 64},
      {"half-float RGBA", QN_TEXTURE_TYPE_2D, QN_PIXEL_FORMAT_FLOAT_RGBA, 2, 16, 16, 0, 16 * 16 * 8},
      {"cube of byte RGBA keeps no alpha", QN_TEXTURE_TYPE_CUBE_MAP, QN_PIXEL_FORMAT_BYTE_RGBA, 0, 32, 32, 0,
       6 * 32 * 32 * 3},
      {"1D", QN_TEXTURE_TYPE_1D, QN_PIXEL_FORMAT_BYTE_RGB, 0, 64, 0, 0, 64 * 3},
  };
  for (const Case& c : cases) {
    qnTextureData t;
    // Float format 2 counts 2 bytes per channel, so RGBA takes 8 per pixel. The 1D case has a GPU
    // height of 0 and is still counted as one row.
    t.m_type = c.type;
    t.m_pixelFormat = c.format;
    t.m_floatFormat = c.floatFormat;
    // Only the uploaded size is filled in and m_width and m_height are left alone, so the result
    // has to come from the GPU-side fields. Zero there means nothing is held.
    t.m_gpuWidth = c.gpuWidth;
    t.m_gpuHeight = c.gpuHeight;
    t.m_numMipmaps = c.mipmaps;
    EXPECT_EQ(c.bytes, t.getRendererMemorySizeOccupation()) << c.what;
  }
}

// --- qnMeshData / qnUserVertexAttribData -------------------------------------

TEST(MeshData, VertexBufferPacksPresentStreamsInOrder) {
  qnMeshData mesh;
  mesh.m_numVertices = 100;
  // Each vertex takes 16 bytes in a stream, so 100 vertices make a block of 1600. An offset is the
  // number of present streams before the asked one times the block size: stream 2 has only stream
  // 0 before it and starts at 1600, because the absent stream 1 takes no room.
  for (int attrib : {0, 2, 3}) mesh.setRenderVertexAttribState(attrib, QN_TRUE);
  EXPECT_EQ(1600, mesh.getVertexBlockSize());
  EXPECT_EQ(3, mesh.getNumPresentVertexAttribs());
  EXPECT_EQ(4800, mesh.getVertexBufferSize());
  EXPECT_EQ(0, mesh.getVertexAttribOffset(0));
  EXPECT_EQ(1600, mesh.getVertexAttribOffset(2));
  EXPECT_EQ(3200, mesh.getVertexAttribOffset(3));
  EXPECT_EQ(4800, mesh.getVertexAttribOffset(18)) << "an absent stream starts where the next block would";

  // A face has three indices: 10 * 3 * 2 bytes is 60, and 4-byte indices double it to 120.
  mesh.m_numFaces = 10;
  EXPECT_EQ(60, mesh.getIndexBufferSize());
  mesh.m_use32BitIndices = 1;
  EXPECT_EQ(120, mesh.getIndexBufferSize());

  // A user attribute also takes 16 bytes per element, so 7 elements need 112.
  qnUserVertexAttribData user;
  user.m_numElements = 7;
  EXPECT_EQ(112, user.getBufferSize());
}

TEST(MeshData, MarkAllChangedMarksPresentStreamsAndIndicesOnly) {
  qnMeshData mesh;
  mesh.setRenderVertexAttribState(0, QN_TRUE);
  mesh.setRenderVertexAttribState(5, QN_TRUE);
  mesh.markAllChanged();
  // The loop covers every stream, so marks set on absent ones would be caught too. The index data
  // has its own mark, checked after it.
  for (int i = 0; i < QN_MESH_NUM_VERTEX_ATTRIBS; ++i)
    EXPECT_EQ(i == 0 || i == 5 ? QN_TRUE : QN_FALSE, mesh.isVertexAttribChanged(i)) << i;
  EXPECT_EQ(1, mesh.m_indicesChanged);

  mesh.setVertexAttribChanged(5, QN_FALSE);
  // The setter ignores indices on both sides of the range, and the getter answers QN_FALSE for 19
  // instead of reading outside the marks.
  mesh.setVertexAttribChanged(19, QN_TRUE);  // outside: ignored
  mesh.setVertexAttribChanged(-1, QN_TRUE);
  EXPECT_EQ(QN_FALSE, mesh.isVertexAttribChanged(5));
  EXPECT_EQ(QN_FALSE, mesh.isVertexAttribChanged(19));
  mesh.setIndicesChanged(QN_FALSE);
  EXPECT_EQ(0, mesh.m_indicesChanged);
}

// --- qnGpuShaderData -------------------------------------------------------

using GpuShaderDataTest = RecordTest;

TEST_F(GpuShaderDataTest, UniformsAreFoundByNameUpdatedInPlaceAndMarkedPending) {
  auto* shader = new qnGpuShaderData();
  EXPECT_TRUE(shader->setUniformVec3("lightDir", 1.0f, 2.0f, 3.0f));
  EXPECT_TRUE(shader->setUniformInt("diffuseMap", 0));
  ASSERT_EQ(2, shader->m_numUniforms);

  qnGpuShaderUniform* light = shader->findUniform("lightDir");
  // The pointer leads into the record's own table, not to a copy, so the later checks can read
  // updates of the same name through it.
  ASSERT_EQ(&shader->m_uniforms[0], light);
  EXPECT_EQ(QN_UNIFORM_TYPE_VEC3, light->m_type);
  EXPECT_EQ(1, light->m_pending);
  EXPECT_FLOAT_EQ(3.0f, light->m_f[2]);

  // Clearing the mark by hand puts the entry in the state of a value already dealt with, so the
  // next set must raise it again.
  light->m_pending = 0;
  // Setting a known name with another type changes the entry's type too, here from VEC3 to VEC4,
  // instead of adding a second entry.
  EXPECT_TRUE(shader->setUniformVec4("lightDir", 4.0f, 5.0f, 6.0f, 7.0f));
  EXPECT_EQ(2, shader->m_numUniforms) << "the same name reuses its entry";
  EXPECT_EQ(QN_UNIFORM_TYPE_VEC4, light->m_type);
  EXPECT_EQ(1, light->m_pending);
  EXPECT_FLOAT_EQ(7.0f, light->m_f[3]);

  float m4[16];
  // Each element equals its index, so finding 15 in the last place shows that the copy reached the
  // end of the matrix.
  for (int i = 0; i < 16; ++i) m4[i] = static_cast<float>(i);
  EXPECT_TRUE(shader->setUniformMat4("mvp", m4));
  EXPECT_FLOAT_EQ(15.0f, shader->findUniform("mvp")->m_mat4[15]);
  EXPECT_EQ(QN_UNIFORM_TYPE_MAT4, shader->findUniform("mvp")->m_type);
  EXPECT_EQ(nullptr, shader->findUniform("missing"));
  delete shader;
}

TEST_F(GpuShaderDataTest, NamesThatCannotBeHeldWholeAndAFullTableAreRefused) {
  auto* shader = new qnGpuShaderData();
  // The name length includes the terminating zero, so the longest name that fits is one character
  // shorter. One more is refused outright, not cut, since a cut name could match another uniform.
  const std::string longest(QN_GPU_SHADER_UNIFORM_NAME_LENGTH - 1, 'u');
  const std::string tooLong(QN_GPU_SHADER_UNIFORM_NAME_LENGTH, 'u');
  EXPECT_TRUE(shader->setUniformFloat(longest.c_str(), 1.0f));
  EXPECT_FALSE(shader->setUniformFloat(tooLong.c_str(), 1.0f));
  EXPECT_FALSE(shader->setUniformFloat("", 1.0f));
  EXPECT_FALSE(shader->setUniformFloat(nullptr, 1.0f));
  // A null matrix must be refused before an entry is made for its name; the count of 1 below
  // covers this and the bad names.
  EXPECT_FALSE(shader->setUniformMat3("m", nullptr));
  EXPECT_EQ(1, shader->m_numUniforms);

  // The loop starts at 1 because the longest name already holds one entry, so it fills the table
  // exactly to its limit.
  for (int i = 1; i < QN_GPU_SHADER_MAX_UNIFORMS; ++i)
    ASSERT_TRUE(shader->setUniformInt(("u" + std::to_string(i)).c_str(), i));
  EXPECT_FALSE(shader->setUniformInt("oneTooMany", 0));
  // The lookup by name has to come before the check for a full table, otherwise this update would
  // be refused.
  EXPECT_TRUE(shader->setUniformInt("u7", 70)) << "a known name still updates in a full table";
  EXPECT_EQ(QN_GPU_SHADER_MAX_UNIFORMS, shader->m_numUniforms);
  delete shader;
}

TEST_F(GpuShaderDataTest, AttributeBindingsByNameMarkTheTablePending) {
  auto* shader = new qnGpuShaderData();
  EXPECT_TRUE(shader->setAttribLocation("tangent", 1));
  EXPECT_TRUE(shader->setAttribLocation("binormal", 2));
  // One mark covers the whole table here, unlike the uniforms with a mark per entry. It is cleared
  // so that the rebinding below has to set it again.
  shader->m_attribsPending = 0;
  // The known name moves from index 1 to 6 in its existing entry, so the count stays at 2.
  EXPECT_TRUE(shader->setAttribLocation("tangent", 6));
  EXPECT_EQ(2, shader->m_numAttribs);
  EXPECT_EQ(6, shader->findAttrib("tangent")->m_index);
  EXPECT_EQ(1, shader->m_attribsPending);
  // A name of the full length leaves no room for the terminating zero and is refused, as with
  // uniform names.
  EXPECT_FALSE(shader->setAttribLocation(std::string(QN_GPU_SHADER_ATTRIB_NAME_LENGTH, 'a').c_str(), 3));
  delete shader;
}

TEST_F(GpuShaderDataTest, SourcesAndLogsAreOwnedCopiesGivenBackByFreeMemory) {
  auto* shader = new qnGpuShaderData();
  std::string source = "void main() { gl_Position = ftransform(); }";
  ASSERT_TRUE(shader->setVertexSource(source.c_str()));
  // Changing the caller's string after the call shows that the record holds its own copy.
  source[0] = 'X';
  EXPECT_STREQ("void main() { gl_Position = ftransform(); }", shader->m_pVertexSource);
  ASSERT_TRUE(shader->setVertexSource("void main() {}"));  // replaces, releasing the first copy
  ASSERT_TRUE(shader->setPixelSource("void main() { gl_FragColor = vec4(1.0); }"));

  // The next allocation fails, so the replacement must be copied before the old source is
  // released; otherwise the record would be left with no pixel source.
  qnKma::setFailAfter(0);
  EXPECT_FALSE(shader->setPixelSource("void main() {}"));
  qnKma::setFailAfter(-1);
  EXPECT_STREQ("void main() { gl_FragColor = vec4(1.0); }", shader->m_pPixelSource);

  // Without a log the getter returns an empty string, not null, so callers can print it directly.
  EXPECT_STREQ("", shader->getProgramLog());
  // The log is placed by hand, taken from qnKma so that freeMemory() can give it back to the same
  // allocator. Its 8 bytes are enough for the five letters and the terminating zero.
  shader->m_pProgramLog = static_cast<char*>(qnKma::heap_alloc(8, "_gpu_shader", __LINE__));
  shader->m_programLogSize = 8;
  std::strcpy(shader->m_pProgramLog, "error");
  EXPECT_STREQ("error", shader->getProgramLog());

  shader->setName("phong");
  EXPECT_STREQ("phong", shader->m_name);
  // One call has to release both sources and the log and clear their pointers; a forgotten block
  // would also show up in the fixture's count.
  shader->freeMemory();
  EXPECT_EQ(nullptr, shader->m_pVertexSource);
  EXPECT_EQ(nullptr, shader->m_pPixelSource);
  EXPECT_EQ(nullptr, shader->m_pProgramLog);
  EXPECT_EQ(0, shader->m_programLogSize);
  delete shader;
}
