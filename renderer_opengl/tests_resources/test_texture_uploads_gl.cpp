// Texture image uploads on Mesa: the size the GPU gets, the formats it
// stores, the flags the record keeps, and the exact calls where they matter.
#include <cstring>

#include "resources_fixture.h"

namespace {

// Engine-owned pixels of one value (byte formats), marked as pixel data.
void _fill(qnTextureData* t, unsigned char value) {
  // A fatal ASSERT in a helper returns only from the helper, so a calling test runs on after a
  // failed allocation here with the failure recorded. The array is sized from the record's current
  // width and height, so set those first.
  ASSERT_EQ(QN_RETURN_CODE_OK, t->allocData());
  // Every format but BYTE_RGBA counts as three channels, so the helper fits only the two byte
  // formats.
  const size_t channels = t->m_pixelFormat == QN_PIXEL_FORMAT_BYTE_RGBA ? 4 : 3;
  // Widening the first factor makes the whole product size_t. A 300 x 200 RGB image gives 300 *
  // 200 * 3 = 180000 bytes, with no padding between rows.
  const size_t bytes = size_t(t->m_width) * t->m_height * channels;
  if (t->m_type == QN_TEXTURE_TYPE_CUBE_MAP) {
    // Each face gets its own value, so a face sent from the wrong array can be told apart: a start
    // value of 10 fills the six faces with 10 to 15.
    for (int f = 0; f < QN_CUBE_MAP_FACE_COUNT; ++f)
      std::memset(channels == 4 ? t->m_pCubeDataRGBA[f] : t->m_pCubeDataRGB[f], value + f, bytes);
  } else {
    std::memset(channels == 4 ? t->m_pDataRGBA : t->m_pDataRGB, value, bytes);
  }
}

// A DXT1 record holding a full mipmap chain of a square image, each level's
// blocks filled with its level number.
void _dxt1Chain(qnTextureData* t, unsigned int size, int* levelBytes, int* levels) {
  t->m_pixelFormat = QN_PIXEL_FORMAT_DXT1;
  // The size given to the record's constructor is overwritten here, which is why callers can
  // create it as 0 x 0. m_numMipmaps is left alone, so a test picks the count it wants to claim.
  t->m_width = t->m_height = size;
  int total = 0;
  *levels = 0;
  // The end test sits in the body because the 1 x 1 level must be recorded before the loop stops.
  // Size must be at least 1, as 0 would never reach 1. A size of 256 gives nine levels, and
  // levelBytes needs room for all of them.
  for (unsigned int s = size;; s /= 2) {
    // DXT1 stores whole 4 x 4 blocks of 8 bytes, so each side is rounded up to blocks. Side 256
    // gives 64 * 64 * 8 = 32768 bytes, while sides 4, 2 and 1 each still take one block of 8.
    levelBytes[(*levels)++] = int((s + 3) / 4) * int((s + 3) / 4) * 8;
    total += levelBytes[*levels - 1];
    if (s == 1) break;
  }
  t->m_pCompressedData = static_cast<unsigned char*>(qnKma::heap_alloc(total, "test", __LINE__));
  int position = 0;
  for (int level = 0; level < *levels; ++level) {
    // Levels lie back to back with the largest first, so the offset of a level is the sum of the
    // sizes before it: for 256, level 1 starts at 32768 and level 2 at 40960.
    std::memset(t->m_pCompressedData + position, level, levelBytes[level]);
    position += levelBytes[level];
  }
  // For a 256 image this is 43704 bytes, the exact end of the 1 x 1 level. A test that wants a
  // truncated chain lowers this field afterwards.
  t->m_compressedSize = total;
  t->setState(QN_TEX_DATA_STATE_COMPRESSED, QN_TRUE);
  t->setState(QN_TEX_DATA_STATE_HAS_MIPMAPS, QN_TRUE);
}

}  // namespace

// --- 2D size -------------------------------------------------------------------------

TEST_F(ResourcesOnMesa, NonPowerOfTwoImagesShrinkOnAdaptersOtherThanNvidia) {
  // Width and height are what the 300 x 200 source should become. Other vendors get the largest
  // power of two not above each side, 256 and 128, while NVIDIA keeps 300 x 200.
  struct Case {
    QN_GPU_VENDOR vendor;
    unsigned int width, height;
  } cases[] = {{QN_GPU_VENDOR_OTHER, 256, 128}, {QN_GPU_VENDOR_NVIDIA, 300, 200}};
  for (const Case& c : cases) {
    caps->setGPUVendor(c.vendor);
    OwnedTexture t(QN_TEXTURE_TYPE_2D, QN_PIXEL_FORMAT_BYTE_RGB, 300, 200);
    _fill(&t, 90);
    r->uploadTexture(&t);

    EXPECT_EQ(c.width, t.m_gpuWidth) << "vendor " << c.vendor;
    EXPECT_EQ(c.height, t.m_gpuHeight);
    EXPECT_EQ(c.width, t.m_width) << "the image itself is resized before the upload";
    EXPECT_EQ(GLint(c.width), levelParam(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH));
    EXPECT_EQ(GLint(c.height), levelParam(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT));
    std::vector<unsigned char> texels(size_t(c.width) * c.height * 3);
    // The vector has no room for row padding, so the read-back must pack rows by single bytes
    // whatever alignment the upload left behind.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
    // The source has one value throughout, so scaling cannot change it and a single texel from the
    // middle is enough to show that the pixels arrived.
    EXPECT_EQ(90, texels[texels.size() / 2]);
    EXPECT_EQ(QN_TRUE, t.getState(QN_TEX_DATA_STATE_UPLOADED));
  }
}

TEST_F(ResourcesOnMesa, ImagesAboveTheAdaptersLimitAreScaledDownWithOneWarningPerAxis) {
  // The limit is lowered in the capability record, not in the driver, so any shrinking seen below
  // comes from the renderer and not from GL refusing the size.
  caps->m_maxTextureSize = 2048;  // as an older adapter
  {
    TraceCapture traces;
    // Both sides are already powers of two, so only the limit can change them. No pixels are
    // allocated, which shows that a record without data is resized as well.
    OwnedTexture wide(QN_TEXTURE_TYPE_2D, QN_PIXEL_FORMAT_BYTE_RGBA, 4096, 1024);
    r->uploadTexture(&wide);
    EXPECT_TRUE(
        traces.contains("qnRendererOpenGL::loadTexture2D(): POTD texture width (4096) is too big for your "
                        "OpenGL adapter - Max texture size: 2048 - Quarnel resizes the texture"));
    EXPECT_EQ(1, traces.count(QN_TRACE_LEVEL_WARNING)) << "no height message";
    EXPECT_EQ(2048u, wide.m_width);
    EXPECT_EQ(1024u, wide.m_height);
    EXPECT_EQ(2048, levelParam(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH));
  }
  {
    // The height first goes down to a power of two (2048), then to the limit;
    // the message gives the value before the limit.
    caps->m_maxTextureSize = 1024;
    // A fresh capture for this block keeps the warning of the wide image out of the count below.
    TraceCapture traces;
    OwnedTexture tall(QN_TEXTURE_TYPE_2D, QN_PIXEL_FORMAT_BYTE_RGB, 512, 3000);
    _fill(&tall, 40);
    r->uploadTexture(&tall);
    EXPECT_TRUE(
        traces.contains("qnRendererOpenGL::loadTexture2D(): POTD texture height (2048) is too big for your "
                        "OpenGL adapter - Max texture size: 1024 - Quarnel resizes the texture"));
    EXPECT_EQ(1, traces.count(QN_TRACE_LEVEL_WARNING));
    EXPECT_EQ(1024, levelParam(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT));
    // Both steps end up in the record too: 3000 goes to 2048 and then to 1024, while the width of
    // 512 needs neither step.
    EXPECT_EQ(1024u, tall.m_height);
  }
}

TEST_F(ResourcesOnMesa, RowAlignmentFollowsTheGpuWidth) {
  caps->setGPUVendor(QN_GPU_VENDOR_NVIDIA);  // widths reach GL as they are
  // The alignment is the largest of 4, 2 and 1 that divides the width: 302 takes 2, 301 takes 1
  // and 300 takes 4. A divisor of the width also divides the bytes of a row, whatever the number
  // of channels.
  for (const auto& c : {std::pair<unsigned int, GLint>{302, 2}, {301, 1}, {300, 4}}) {
    OwnedTexture t(QN_TEXTURE_TYPE_2D, QN_PIXEL_FORMAT_BYTE_RGB, c.first, 3);
    _fill(&t, 7);
    // Starting from a value the upload should not leave behind makes the check for 1 below prove
    // that the upload set it.
    glPixelStorei(GL_PACK_ALIGNMENT, 8);
    r->uploadTexture(&t);
    EXPECT_EQ(c.second, integer(GL_UNPACK_ALIGNMENT)) << "width " << c.first;
    EXPECT_EQ(1, integer(GL_PACK_ALIGNMENT)) << "pixel data sets byte packing";
    // Tightly packed rows arrive intact: the last texel of the last row.
    std::vector<unsigned char> texels(size_t(c.first) * 3 * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
    // The last texel is the one that shows a wrong alignment. Rows of 903 bytes (width 301) read
    // as 904 would start the third row 2 bytes late, and its end would come from beyond the array.
    EXPECT_EQ(7, texels.back()) << "width " << c.first;
  }
}

TEST_F(ResourcesOnMesa, A2DUploadMakesItsCallsInTheFixedOrderAndOnlyOnce) {
  caps->setGPUVendor(QN_GPU_VENDOR_NVIDIA);
  OwnedTexture t(QN_TEXTURE_TYPE_2D, QN_PIXEL_FORMAT_BYTE_RGB, 300, 2);
  _fill(&t, 1);
  // loadTexture2D is called directly here and does not create a GL name itself, so the texture
  // must be bound first. Binding before the log opens also keeps that call out of the expected
  // list.
  r->bindTexture(&t);
  const void* pixels = t.m_pDataRGB;
  {
    GLCallLog log;
    r->loadTexture2D(&t);
    // The whole list is compared, so an added, dropped or moved call fails. Unpacking goes to 1
    // with the pixel data and then to 4 because 300 divides by 4. With no mipmaps, generation is
    // off and the level range is 0 to 0. The internal format 3 is GL's old component count for
    // RGB.
    const std::vector<GLCall> expected = {
        {"glPixelStorei", {GL_UNPACK_ALIGNMENT, 1}},
        {"glPixelStorei", {GL_PACK_ALIGNMENT, 1}},
        {"glTexParameteri", {GL_TEXTURE_2D, GL_GENERATE_MIPMAP, 0}},
        {"glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0}},
        {"glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0}},
        {"glPixelStorei", {GL_UNPACK_ALIGNMENT, 4}},
        {"glTexImage2D", {GL_TEXTURE_2D, 0, 3, 300, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, ptrArg(pixels)}},
    };
    EXPECT_EQ(expected, log.calls());
  }
  // The first log ended with its scope, so this one holds only what the repeated calls send. Both
  // the direct load and the general upload are tried, and other calls such as a bind would be
  // allowed.
  GLCallLog log;
  r->loadTexture2D(&t);
  r->uploadTexture(&t);
  EXPECT_TRUE(log.named("glTexImage2D").empty()) << "an uploaded texture is not uploaded again";
}

TEST_F(ResourcesOnMesa, UploadsRefuseRecordsTheyCannotTake) {
  // Byte pixels with the compressed flag set: the flag alone has to stop the uncompressed path,
  // since this record gets a name below and its type is right.
  OwnedTexture compressed(QN_TEXTURE_TYPE_2D, QN_PIXEL_FORMAT_BYTE_RGB, 4, 4);
  compressed.setState(QN_TEX_DATA_STATE_COMPRESSED, QN_TRUE);
  OwnedTexture unnamed(QN_TEXTURE_TYPE_2D, QN_PIXEL_FORMAT_BYTE_RGB, 4, 4);  // no GL name yet
  OwnedTexture cube(QN_TEXTURE_TYPE_CUBE_MAP, QN_PIXEL_FORMAT_BYTE_RGB, 4, 4);
  r->bindTexture(&compressed);
  r->bindTexture(&cube);
  // The log opens after the binds, so any call in it comes from a refused upload. The unnamed
  // record is deliberately not bound, while the cube has a name and can be refused only for its
  // type.
  GLCallLog log;
  r->loadTexture2D(&compressed);
  r->loadTexture2D(&unnamed);
  r->loadTexture2D(&cube);  // not its target
  r->loadTexture1D(&cube);
  r->loadTextureRect2D(&cube);
  r->loadCompressedTexture2D(&unnamed);  // not compressed
  r->loadTexture2D(nullptr);
  r->loadCompressedTextureCubeMap(nullptr);
  r->updateTexture2D(nullptr);
  EXPECT_TRUE(log.calls().empty());
  // A refusal must not mark the record as uploaded, or a later valid upload would be skipped.
  EXPECT_EQ(QN_FALSE, compressed.getState(QN_TEX_DATA_STATE_UPLOADED));
}

// --- formats --------------------------------------------------------------------------

TEST_F(ResourcesOnMesa, CompressOnUploadTurnsTheTextureIntoAnS3tcOne) {
  // Without S3TC the compressed cases below could not hold, so the test stops here and does not
  // report a series of misleading mismatches.
  ASSERT_EQ(QN_TRUE, caps->getGPUCap(QN_GPU_CAP_S3TC));
  // The record's floatFormat decides for float RGBA images: 0 compresses to DXT5, 3 to DXT1
  // without alpha, and 1 keeps 32-bit floats. DXT1 has two GL enums, and byte RGB is expected with
  // the RGBA one while float RGB takes the RGB one.
  struct Case {
    QN_PIXEL_FORMAT format;
    int floatFormat;
    GLint internalFormat;
    QN_PIXEL_FORMAT stored;
    bool compressed;
  } cases[] = {
      {QN_PIXEL_FORMAT_BYTE_RGBA, 0, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, QN_PIXEL_FORMAT_DXT5, true},
      {QN_PIXEL_FORMAT_BYTE_RGB, 0, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, QN_PIXEL_FORMAT_DXT1, true},
      {QN_PIXEL_FORMAT_FLOAT_RGBA, 3, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, QN_PIXEL_FORMAT_DXT1, true},
      {QN_PIXEL_FORMAT_FLOAT_RGBA, 0, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, QN_PIXEL_FORMAT_DXT5, true},
      {QN_PIXEL_FORMAT_FLOAT_RGB, 0, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, QN_PIXEL_FORMAT_DXT1, true},
      {QN_PIXEL_FORMAT_FLOAT_RGBA, 1, GL_RGBA32F_ARB, QN_PIXEL_FORMAT_FLOAT_RGBA, false},  // real float data stays
  };
  for (const Case& c : cases) {
    OwnedTexture t(QN_TEXTURE_TYPE_2D, c.format, 16, 16);
    t.m_floatFormat = c.floatFormat;
    t.setState(QN_TEX_DATA_STATE_COMPRESS_ON_UPLOAD, QN_TRUE);
    // One log for each case, so the number of glHint calls belongs to this upload alone.
    GLCallLog log;
    r->uploadTexture(&t);
    EXPECT_EQ(c.internalFormat, levelParam(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT)) << "format " << c.format;
    // The record's format is rewritten to what the GPU now stores, so code that reads
    // m_pixelFormat after an upload no longer sees the source format.
    EXPECT_EQ(c.stored, t.m_pixelFormat) << "format " << c.format;
    EXPECT_EQ(c.compressed ? QN_TRUE : QN_FALSE, t.getState(QN_TEX_DATA_STATE_COMPRESSED));
    // The quality hint goes out once when the upload compresses and not at all when float data
    // stays as it is.
    EXPECT_EQ(c.compressed ? 1u : 0u, log.named("glHint").size());
    if (c.compressed) {
      EXPECT_EQ(GLCall("glHint", {GL_TEXTURE_COMPRESSION_HINT_ARB, GL_NICEST}), log.named("glHint")[0]);
    }
  }
}

TEST_F(ResourcesOnMesa, DepthTexturesGetStorageOnlyEvenWithPixelDataFlagged) {
  OwnedTexture depth(QN_TEXTURE_TYPE_2D, QN_PIXEL_FORMAT_DEPTH, 64, 64);
  // The flag claims pixels although no array was allocated, so an upload that trusted it would
  // have nothing valid to pass.
  depth.setState(QN_TEX_DATA_STATE_HAS_PIXEL_DATA, QN_TRUE);
  depth.setState(QN_TEX_DATA_STATE_COMPRESS_ON_UPLOAD, QN_TRUE);  // never for depth
  GLCallLog log;
  r->uploadTexture(&depth);
  const std::vector<GLCall> uploads = log.named("glTexImage2D");
  ASSERT_EQ(1u, uploads.size());
  // The final 0 is a null pixel pointer, which makes GL reserve storage without reading memory.
  // The internal format stays plain depth in spite of the compression request.
  EXPECT_EQ(GLCall("glTexImage2D",
                   {GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, 64, 64, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE, 0}),
            uploads[0]);
  // GL_DEPTH_COMPONENT names no bit count and the driver picks one, so the test asks only for more
  // than zero.
  EXPECT_GT(levelParam(GL_TEXTURE_2D, 0, GL_TEXTURE_DEPTH_SIZE), 0);
  EXPECT_EQ(QN_FALSE, depth.getState(QN_TEX_DATA_STATE_COMPRESSED));
}

TEST_F(ResourcesOnMesa, GeneratedMipmapsGiveAFullChain) {
  OwnedTexture t(QN_TEXTURE_TYPE_2D, QN_PIXEL_FORMAT_BYTE_RGBA, 64, 16);
  _fill(&t, 200);
  t.setState(QN_TEX_DATA_STATE_GENERATE_MIPMAPS, QN_TRUE);
  t.setState(QN_TEX_DATA_STATE_FREE_DATA_AFTER_UPLOAD, QN_TRUE);
  r->uploadTexture(&t);
  // The count leaves out the base image: 64 halves six times to reach 1, so levels 0 to 6 exist.
  // The longer side decides, as 16 alone would reach 1 after four.
  EXPECT_EQ(6u, t.m_numMipmaps);
  EXPECT_EQ(1, texParam(GL_TEXTURE_2D, GL_GENERATE_MIPMAP));
  // 1000 is GL's default maximum level, meaning that the range is left open to the whole chain.
  EXPECT_EQ(1000, texParam(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL));
  EXPECT_EQ(1, levelParam(GL_TEXTURE_2D, 6, GL_TEXTURE_WIDTH));
  unsigned char last[4] = {};
  // Four bytes are enough because level 6 is a single RGBA texel: 64 >> 6 is 1, and the height
  // stays at 1 once it gets there.
  glGetTexImage(GL_TEXTURE_2D, 6, GL_RGBA, GL_UNSIGNED_BYTE, last);
  EXPECT_EQ(200, last[0]) << "levels built by the GPU from the image";
  EXPECT_EQ(nullptr, t.m_pDataRGBA) << "the CPU copy went after the upload";
  EXPECT_EQ(QN_FALSE, t.getState(QN_TEX_DATA_STATE_HAS_PIXEL_DATA));
}

// --- 1D ------------------------------------------------------------------------------------

TEST_F(ResourcesOnMesa, OneDimensionalUploadsCanBeRepeated) {
  OwnedTexture t(QN_TEXTURE_TYPE_1D, QN_PIXEL_FORMAT_BYTE_RGB, 301, 1);
  _fill(&t, 33);
  t.m_numMipmaps = 20;  // more than the width allows: cut to the image's chain
  t.setState(QN_TEX_DATA_STATE_COMPRESS_ON_UPLOAD, QN_TRUE);
  r->uploadTexture(&t);
  // 301 halves to 150, 75, 37, 18, 9, 4, 2 and 1, which makes eight levels below the base.
  EXPECT_EQ(8u, t.m_numMipmaps);
  EXPECT_EQ(7, texParam(GL_TEXTURE_1D, GL_TEXTURE_MAX_LEVEL));
  EXPECT_EQ(1, integer(GL_UNPACK_ALIGNMENT));
  EXPECT_EQ(301, levelParam(GL_TEXTURE_1D, 0, GL_TEXTURE_WIDTH));
  // The 1D path leaves this flag off, unlike the 2D path, and that is what lets the same record be
  // sent again below.
  EXPECT_EQ(QN_FALSE, t.getState(QN_TEX_DATA_STATE_UPLOADED));
  EXPECT_EQ(QN_TRUE, t.getState(QN_TEX_DATA_STATE_COMPRESSED)) << "flagged, though nothing is compressed";

  // The flag it just set now refuses it; an engine that clears it uploads again.
  t.setState(QN_TEX_DATA_STATE_COMPRESSED, QN_FALSE);
  GLCallLog log;
  r->loadTexture1D(&t);
  EXPECT_EQ(1u, log.named("glTexImage1D").size());
}

// --- cube maps ---------------------------------------------------------------------------------

TEST_F(ResourcesOnMesa, CubeMapsUploadEachFaceFromItsOwnArray) {
  OwnedTexture cube(QN_TEXTURE_TYPE_CUBE_MAP, QN_PIXEL_FORMAT_BYTE_RGB, 16, 16);
  _fill(&cube, 10);
  cube.setState(QN_TEX_DATA_STATE_COMPRESS_ON_UPLOAD, QN_TRUE);
  const void* faces[QN_CUBE_MAP_FACE_COUNT];
  // The addresses are taken before the upload, so the log can be compared with the arrays the
  // faces had at that time.
  for (int f = 0; f < QN_CUBE_MAP_FACE_COUNT; ++f) faces[f] = cube.m_pCubeDataRGB[f];
  GLCallLog log;
  r->uploadTexture(&cube);

  const std::vector<GLCall> uploads = log.named("glTexImage2D");
  // The count is fatal because the loop below indexes uploads by face.
  ASSERT_EQ(6u, uploads.size());
  for (int f = 0; f < QN_CUBE_MAP_FACE_COUNT; ++f) {
    // The six GL face targets are consecutive values, so adding the index gives the target, and
    // the engine's faces must keep GL's order. The compressed internal format has to appear on all
    // six, not just on the first.
    EXPECT_EQ(GLCall("glTexImage2D", {double(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f), 0, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT,
                                      16, 16, 0, GL_RGB, GL_UNSIGNED_BYTE, ptrArg(faces[f])}),
              uploads[f]);
    EXPECT_EQ(GL_COMPRESSED_RGBA_S3TC_DXT1_EXT,
              levelParam(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, 0, GL_TEXTURE_INTERNAL_FORMAT));
    // The per-face flags are consecutive as well, hence the sum and the cast. The flag for the
    // whole texture is checked after the loop.
    EXPECT_EQ(QN_TRUE, cube.getState(static_cast<QN_TEX_DATA_STATE>(QN_TEX_DATA_STATE_FACE_0_UPLOADED + f)));
  }
  EXPECT_EQ(1u, log.named("glHint").size()) << "the compression is decided once";
  EXPECT_EQ(QN_PIXEL_FORMAT_DXT1, cube.m_pixelFormat);
  EXPECT_EQ(QN_TRUE, cube.getState(QN_TEX_DATA_STATE_UPLOADED));
  EXPECT_TRUE(log.named("glTexParameteri").empty()) << "no mipmap settings for cube maps";
}

TEST_F(ResourcesOnMesa, CompressedCubeMapsTakeDxt1Only) {
  unsigned char block[8] = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0};
  OwnedTexture cube(QN_TEXTURE_TYPE_CUBE_MAP, QN_PIXEL_FORMAT_DXT5, 4, 4);
  cube.setState(QN_TEX_DATA_STATE_COMPRESSED, QN_TRUE);
  // The cube needs a GL name before the direct call, so that a missing name is not the reason for
  // the refusal.
  r->bindTexture(&cube);
  GLCallLog log;
  r->loadCompressedTextureCubeMap(&cube);
  EXPECT_TRUE(log.calls().empty());

  cube.m_pixelFormat = QN_PIXEL_FORMAT_DXT1;
  for (int f = 0; f < QN_CUBE_MAP_FACE_COUNT; ++f) {
    // Each face gets its own heap block because the upload releases the six pointers one by one.
    // The 8 bytes are one DXT1 block, which covers a whole 4 x 4 face.
    cube.m_pCubeCompressedData[f] = static_cast<unsigned char*>(qnKma::heap_alloc(8, "test", __LINE__));
    std::memcpy(cube.m_pCubeCompressedData[f], block, 8);
    cube.m_cubeCompressedSizes[f] = 8;
  }
  cube.setState(QN_TEX_DATA_STATE_FREE_DATA_AFTER_UPLOAD, QN_TRUE);
  r->loadCompressedTextureCubeMap(&cube);
  // The same log was empty after the refused call, so all six uploads belong to the DXT1 attempt.
  EXPECT_EQ(6u, log.named("glCompressedTexImage2D").size());
  for (int f = 0; f < QN_CUBE_MAP_FACE_COUNT; ++f) {
    EXPECT_EQ(8, levelParam(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, 0, GL_TEXTURE_COMPRESSED_IMAGE_SIZE));
    EXPECT_EQ(nullptr, cube.m_pCubeCompressedData[f]) << "released after the upload";
  }
  EXPECT_EQ(QN_TRUE, cube.getState(QN_TEX_DATA_STATE_UPLOADED));
}

// --- compressed 2D ---------------------------------------------------------------------------

TEST_F(ResourcesOnMesa, Dxt1MipmapChainIsReadLevelAfterLevel) {
  OwnedTexture t(QN_TEXTURE_TYPE_2D, QN_PIXEL_FORMAT_DXT1, 0, 0);
  int levelBytes[16], levels = 0;
  _dxt1Chain(&t, 256, levelBytes, &levels);
  ASSERT_EQ(9, levels);
  // The count names the levels below the base, so 8 stands for nine images in all.
  t.m_numMipmaps = 8;
  const unsigned char* data = t.m_pCompressedData;
  r->bindTexture(&t);
  GLCallLog log;
  r->loadCompressedTexture2D(&t);

  // Each size is a quarter of the one before until a level fits in one block. From side 4 on it
  // stays at 8, so dividing by four all the way down would give wrong offsets.
  const int expectedBytes[9] = {32768, 8192, 2048, 512, 128, 32, 8, 8, 8};
  const std::vector<GLCall> uploads = log.named("glCompressedTexImage2D");
  ASSERT_EQ(9u, uploads.size());
  size_t position = 0;
  for (int level = 0; level < 9; ++level) {
    const double side = 256 >> level;
    // The pointer of each call must be the start of the data plus all earlier sizes, which shows
    // that the levels are read one after another without gaps.
    EXPECT_EQ(GLCall("glCompressedTexImage2D", {GL_TEXTURE_2D, double(level), GL_COMPRESSED_RGB_S3TC_DXT1_EXT, side,
                                                side, 0, double(expectedBytes[level]), ptrArg(data + position)}),
              uploads[level]);
    EXPECT_EQ(expectedBytes[level], levelParam(GL_TEXTURE_2D, level, GL_TEXTURE_COMPRESSED_IMAGE_SIZE));
    position += expectedBytes[level];
  }
  EXPECT_EQ(1000, texParam(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL));
  EXPECT_EQ(QN_TRUE, t.getState(QN_TEX_DATA_STATE_UPLOADED));
}

TEST_F(ResourcesOnMesa, TheCompressedChainStaysInsideItsDataWhateverTheCountSays) {
  // Sent is the number of images that reach GL, base included. A count of 3 sends four images and
  // ends at level 3, while a count of 8 with data for three sends three, ends at level 2 and
  // warns.
  struct Case {
    const char* what;
    unsigned int count;
    int dataLevels;  // levels the record's data really holds
    size_t sent;
    GLint maxLevel;
    bool warned;
  } cases[] = {
      {"count as a number of levels, chain complete", 9, 9, 9, 1000, false},
      {"count far beyond the chain", 30, 9, 9, 1000, false},
      {"count below the chain", 3, 9, 4, 3, false},
      {"data shorter than the count", 8, 3, 3, 2, true},
  };
  for (const Case& c : cases) {
    OwnedTexture t(QN_TEXTURE_TYPE_2D, QN_PIXEL_FORMAT_DXT1, 0, 0);
    int levelBytes[16], levels = 0;
    _dxt1Chain(&t, 256, levelBytes, &levels);
    // Only the declared size shrinks; the buffer still holds all nine levels. With three levels it
    // is 32768 + 8192 + 2048 = 43008, so level 3 would start exactly at the end.
    t.m_compressedSize = 0;
    for (int level = 0; level < c.dataLevels; ++level) t.m_compressedSize += levelBytes[level];
    t.m_numMipmaps = c.count;
    r->bindTexture(&t);
    TraceCapture traces;
    GLCallLog log;
    r->loadCompressedTexture2D(&t);
    EXPECT_EQ(c.sent, log.named("glCompressedTexImage2D").size()) << c.what;
    // The level range has to end at the last image sent. GL treats a texture whose range reaches
    // missing levels as incomplete when it is sampled with a mipmap filter.
    EXPECT_EQ(c.maxLevel, texParam(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL)) << c.what;
    EXPECT_EQ(c.warned, traces.contains("lies beyond the compressed data")) << c.what;
    r->deleteTexture(&t);
  }
}

TEST_F(ResourcesOnMesa, OversizedCompressedImagesAreRefused) {
  // Half the side of the base image, so level 0 is already too big even though the smaller levels
  // would fit.
  caps->m_maxTextureSize = 128;
  OwnedTexture t(QN_TEXTURE_TYPE_2D, QN_PIXEL_FORMAT_DXT1, 0, 0);
  int levelBytes[16], levels = 0;
  _dxt1Chain(&t, 256, levelBytes, &levels);
  std::strcpy(t.m_name, "terrain");
  r->bindTexture(&t);
  TraceCapture traces;
  GLCallLog log;
  r->loadCompressedTexture2D(&t);
  EXPECT_TRUE(
      traces.contains("qnRendererOpenGL::loadCompressedTexture2D(): [terrain] compressed texture loading "
                      "failed. Texture dimensions are too big for your OpenGL adapter."));
  // The refusal comes before any GL call, so no pixel store setting or texture parameter changes
  // either.
  EXPECT_TRUE(log.calls().empty());
  EXPECT_EQ(QN_FALSE, t.getState(QN_TEX_DATA_STATE_UPLOADED));
  EXPECT_EQ(256u, t.m_width) << "compressed images are not resized";
}

// --- sub-images ------------------------------------------------------------------------------

TEST_F(ResourcesOnMesa, SubImagesLandAtTheRecordsColumnAndRowOffsets) {
  caps->setGPUVendor(QN_GPU_VENDOR_NVIDIA);
  OwnedTexture t(QN_TEXTURE_TYPE_2D, QN_PIXEL_FORMAT_BYTE_RGBA, 8, 8);
  _fill(&t, 0);
  r->uploadTexture(&t);

  // The engine now holds a 2 x 2 patch to place at column 5, row 1.
  t.m_width = t.m_height = 2;
  // The old 8 x 8 pixels go before the fill allocates again, and the new size is already set, so
  // the new array holds just 2 * 2 * 4 = 16 bytes.
  t.freeData();
  _fill(&t, 255);
  t.m_subImageOffsetX = 5;
  t.m_subImageOffsetY = 1;
  r->updateTexture2D(&t);
  std::vector<unsigned char> texels(8 * 8 * 4);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  // Returns the red byte of a texel; (5, 1) is at (1 * 8 + 5) * 4 = 52.
  auto at = [&](int x, int y) { return texels[(y * 8 + x) * 4]; };
  EXPECT_EQ(255, at(5, 1));
  // The opposite corner of the patch, since 5 + 1 and 1 + 1 are its last column and row. Swapped
  // offsets would have put the patch at (1, 5).
  EXPECT_EQ(255, at(6, 2));
  EXPECT_EQ(0, at(1, 5)) << "not transposed";
  EXPECT_EQ(0, at(4, 1));

  // The cube-face update reads the fields in the same order.
  OwnedTexture cube(QN_TEXTURE_TYPE_CUBE_MAP, QN_PIXEL_FORMAT_BYTE_RGB, 8, 8);
  // No pixels exist yet, so this reserves storage only, and the later fill needs no freeData
  // first.
  r->uploadTexture(&cube);
  cube.m_width = cube.m_height = 2;
  _fill(&cube, 100);
  cube.m_currentCubeFace = QN_CUBE_MAP_FACE_POSITIVE_Z;
  cube.m_subImageOffsetX = 5;
  cube.m_subImageOffsetY = 1;
  GLCallLog log;
  r->updateTextureCubeMapFace(&cube);
  // One call and nothing else: the face update does not bind, so it writes to the cube that the
  // upload left bound. Positive Z is face 4, which selects both the target and the array.
  EXPECT_EQ(std::vector<GLCall>({{"glTexSubImage2D",
                                  {GL_TEXTURE_CUBE_MAP_POSITIVE_Z, 0, 5, 1, 2, 2, GL_RGB, GL_UNSIGNED_BYTE,
                                   ptrArg(cube.m_pCubeDataRGB[4])}}}),
            log.calls());
}

TEST_F(ResourcesOnMesa, UpdatesWithoutPixelsOrOfCompressedTexturesSendNothing) {
  OwnedTexture t(QN_TEXTURE_TYPE_2D, QN_PIXEL_FORMAT_BYTE_RGB, 4, 4);
  r->uploadTexture(&t);
  GLCallLog log;
  r->updateTexture2D(&t);  // no pixel array
  EXPECT_TRUE(log.calls().empty());
  // The record turns compressed after its upload, so the update must go by its present state and
  // not by what was sent earlier.
  t.m_pixelFormat = QN_PIXEL_FORMAT_DXT5;
  t.setState(QN_TEX_DATA_STATE_COMPRESSED, QN_TRUE);
  r->updateTexture2D(&t);
  r->updateTextureCubeMapFace(&t);
  r->updateTextureRectFloatRGB(4, 4, nullptr);
  EXPECT_TRUE(log.calls().empty());
}

// --- rectangle textures ----------------------------------------------------------------------

TEST_F(ResourcesOnMesa, RectangleImagesKeepTheirSizeUpToTheRectangleLimit) {
  ASSERT_EQ(QN_TRUE, caps->getGPUCap(QN_GPU_CAP_TEXTURE_RECTANGLE));
  // This limit is separate from m_maxTextureSize, and the rectangle path has to use this one.
  caps->m_maxRectangleTextureSize = 256;
  TraceCapture traces;
  OwnedTexture t(QN_TEXTURE_TYPE_RECTANGLE, QN_PIXEL_FORMAT_FLOAT_RGBA, 300, 100);
  t.m_floatFormat = 1;
  r->uploadTexture(&t);
  EXPECT_TRUE(
      traces.contains("qnRendererOpenGL::loadTextureRect2D(): texture width (300) is too big for your OpenGL "
                      "adapter - Max texture size: 256 - Quarnel resizes the texture"));
  EXPECT_EQ(256, levelParam(GL_TEXTURE_RECTANGLE_ARB, 0, GL_TEXTURE_WIDTH));
  EXPECT_EQ(100, levelParam(GL_TEXTURE_RECTANGLE_ARB, 0, GL_TEXTURE_HEIGHT)) << "no power-of-two step";
  EXPECT_EQ(GL_RGBA32F_ARB, levelParam(GL_TEXTURE_RECTANGLE_ARB, 0, GL_TEXTURE_INTERNAL_FORMAT));

  // Values for a 4 x 4 patch of RGBA floats. The update takes no record, so it works on the
  // rectangle texture that the upload left bound.
  std::vector<float> rgba(4 * 4 * 4, 0.5f);
  r->updateTextureRectFloatRGBA(4, 4, rgba.data());
  std::vector<float> back(256 * 100 * 4);
  glGetTexImage(GL_TEXTURE_RECTANGLE_ARB, 0, GL_RGBA, GL_FLOAT, back.data());
  EXPECT_FLOAT_EQ(0.5f, back[0]);
  // Element 16 is the red of texel 4 in the first row, the first one to the right of the patch.
  EXPECT_FLOAT_EQ(0.0f, back[4 * 4]) << "only the 4 x 4 corner";
}

TEST_F(ResourcesOnMesa, RectangleUploadWithoutRectangleTexturesIsRefusedWithAWarning) {
  // The driver may well support rectangles; the renderer has to go by its capability record.
  caps->setGPUCap(QN_GPU_CAP_TEXTURE_RECTANGLE, QN_FALSE);
  OwnedTexture t(QN_TEXTURE_TYPE_RECTANGLE, QN_PIXEL_FORMAT_BYTE_RGB, 30, 10);
  std::strcpy(t.m_name, "overlay");
  TraceCapture traces;
  GLCallLog log;
  r->uploadTexture(&t);
  EXPECT_TRUE(
      traces.contains("qnRendererOpenGL::loadTextureRect2D(): [overlay] rectangle textures are not supported "
                      "by your OpenGL adapter - texture not uploaded."));
  // Only the image call is ruled out, so binding the texture before the refusal is allowed.
  EXPECT_TRUE(log.named("glTexImage2D").empty());
  EXPECT_EQ(QN_FALSE, t.getState(QN_TEX_DATA_STATE_UPLOADED));
}
