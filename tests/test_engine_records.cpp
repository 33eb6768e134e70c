// Engine records: the bounds of their flag sets and parameter tables, and the
// starting values the renderer relies on.
#include <gtest/gtest.h>

#include <string>

#include "engine_api/qnRecords.h"

using namespace Quarnel_nsp;

// Sets the two end bits of the 32 first, so that a write with a bad index would show up as a
// change in a known pattern.
TEST(EngineRecords, Bitset32KeepsEveryBitApartAndIgnoresBitsOutside)
{
    qnBitset32 bits;
    bits.set(0);
    bits.set(31);
    EXPECT_TRUE(bits.test(0));
    EXPECT_TRUE(bits.test(31));
    EXPECT_FALSE(bits.test(30));
    // Bit 0 gives 0x1 and bit 31 gives 0x80000000, together 0x80000001.
    EXPECT_EQ(0x80000001u, bits.getBits());

    // An index wrapped to its low five bits would turn 33 into bit 1 and 1000 into bit 8, both
    // visible in getBits(). 32 and -1 would land on bits 0 and 31, which are already set, so only
    // test() can expose those two.
    for (int outside : {-1, 32, 33, 1000})
    {
        bits.set(outside);
        EXPECT_FALSE(bits.test(outside)) << "bit " << outside;
    }
    EXPECT_EQ(0x80000001u, bits.getBits());

    bits.clear(31);
    EXPECT_EQ(0x1u, bits.getBits());
}

TEST(EngineRecords, RendererCtxStateFlagsStayInsideTheirTable)
{
    qnRendererCtx ctx;
    ctx.setRenderingState(QN_RENDERER_STATE_LINE_STIPPLE, QN_TRUE);
    EXPECT_EQ(QN_TRUE, ctx.getRenderingState(QN_RENDERER_STATE_LINE_STIPPLE));

    // Values the renderer ignores must neither be stored nor spill into the
    // fields that follow the flag table.
    const float colourBefore = ctx.m_currentColor[0];
    // State 0 is refused like the negative and too large ones, so usable states start above it
    // although the table has a slot 0.
    for (int state : {0, -3, static_cast<int>(QN_RENDERER_STATE_COUNT), 100})
    {
        ctx.setRenderingState(static_cast<QN_RENDERER_STATE>(state), QN_TRUE);
        EXPECT_EQ(QN_FALSE, ctx.getRenderingState(static_cast<QN_RENDERER_STATE>(state))) << "state " << state;
    }
    EXPECT_EQ(colourBefore, ctx.m_currentColor[0]);
    // Reads the slot directly, because getRenderingState(0) answers QN_FALSE whether or not
    // something was stored there.
    EXPECT_EQ(QN_FALSE, ctx.m_renderingStates[0]);
}

TEST(EngineRecords, FreshRendererCtxDescribesAFreshGLContext)
{
    // A material that sets nothing must apply GL's defaults, not zeros: a
    // zero line width is a GL error and zero polygon modes draw points.
    const qnRendererCtx ctx;
    EXPECT_EQ(QN_POLYGON_MODE_FILL, ctx.m_frontPolygonMode);
    EXPECT_EQ(QN_POLYGON_MODE_FILL, ctx.m_backPolygonMode);
    EXPECT_FLOAT_EQ(1.0f, ctx.m_lineWidth);
    EXPECT_FLOAT_EQ(1.0f, ctx.m_pointSize);
    EXPECT_EQ(QN_BLENDING_FACTOR_ONE, ctx.m_srcBlendingFactor);
    EXPECT_EQ(QN_BLENDING_FACTOR_ZERO, ctx.m_dstBlendingFactor);
    EXPECT_EQ(QN_COMPARE_FUNC_ALWAYS, ctx.m_alphaFunc);
    EXPECT_EQ(QN_COMPARE_FUNC_LESS, ctx.m_depthFunc);
    EXPECT_EQ(0xFFFFFFFFu, ctx.m_stencilMask);
    EXPECT_EQ(QN_FALSE, ctx.getRenderingState(QN_RENDERER_STATE_LIGHTING));
    EXPECT_EQ(QN_FALSE, ctx.getRenderingState(QN_RENDERER_STATE_CULL_FACE));
    // The write masks start switched on, unlike lighting and culling: a context with depth writes
    // off would leave the depth buffer unchanged.
    EXPECT_EQ(QN_TRUE, ctx.getRenderingState(QN_RENDERER_STATE_DEPTH_WRITE));
    EXPECT_EQ(QN_TRUE, ctx.getRenderingState(QN_RENDERER_STATE_COLOR_WRITE_ALPHA));
    // Samples of an identity matrix: 0 and 15 lie on the diagonal, and 12 is the x translation in
    // GL's column order.
    EXPECT_FLOAT_EQ(1.0f, ctx.m_viewMatrix[0]);
    EXPECT_FLOAT_EQ(1.0f, ctx.m_viewMatrix[15]);
    EXPECT_FLOAT_EQ(0.0f, ctx.m_viewMatrix[12]);
    // A cutoff of 180 degrees is GL's value for a light without a cone. Looking at light 5 shows
    // that the defaults reach past the first light.
    EXPECT_FLOAT_EQ(180.0f, ctx.m_lights[5].m_params[QN_LIGHT_PARAM_SPOT_CUTOFF].m_x);
}

TEST(EngineRecords, TextureAndMeshSwitchesAnswerExactlyTrue)
{
    // The renderer compares with QN_TRUE exactly, so any non-FALSE value
    // handed to a setter must read back as QN_TRUE.
    qnTextureData texture;
    // The 7 must come back as QN_TRUE, and the neighbouring face's flag must stay off.
    texture.setState(QN_TEX_DATA_STATE_FACE_5_UPLOADED, static_cast<QN_BOOLEAN>(7));
    EXPECT_EQ(QN_TRUE, texture.getState(QN_TEX_DATA_STATE_FACE_5_UPLOADED));
    EXPECT_EQ(QN_FALSE, texture.getState(QN_TEX_DATA_STATE_FACE_4_UPLOADED));
    texture.setState(QN_TEX_DATA_STATE_FACE_5_UPLOADED, QN_FALSE);
    EXPECT_EQ(QN_FALSE, texture.getState(QN_TEX_DATA_STATE_FACE_5_UPLOADED));

    qnMeshData mesh;
    mesh.setRenderVertexAttribState(QN_MESH_ATTRIB_USER0 + 1, static_cast<QN_BOOLEAN>(2));
    mesh.setOptionsState(QN_MESH_DATA_OPTION_USE_DRAW_ELEMENTS, QN_TRUE);
    // The literal 12 is the same stream as QN_MESH_ATTRIB_USER0 + 1 above, which fixes USER0 at
    // 11. Renumbering the attributes breaks this check.
    EXPECT_EQ(QN_TRUE, mesh.getRenderVertexAttribState(12));
    EXPECT_EQ(QN_FALSE, mesh.getRenderVertexAttribState(11));
    EXPECT_EQ(QN_TRUE, mesh.getOptionsState(QN_MESH_DATA_OPTION_USE_DRAW_ELEMENTS));
    EXPECT_EQ(QN_FALSE, mesh.getOptionsState(QN_MESH_DATA_OPTION_ENGINE_10));

    // Streams past the 19 the mesh has do not exist, even though the bit set could hold them.
    mesh.setRenderVertexAttribState(QN_MESH_NUM_VERTEX_ATTRIBS, QN_TRUE);
    EXPECT_EQ(QN_FALSE, mesh.getRenderVertexAttribState(QN_MESH_NUM_VERTEX_ATTRIBS));
    EXPECT_EQ(QN_FALSE, mesh.getRenderVertexAttribState(-1));
}

TEST(EngineRecords, MeshCurrentPartOnlyWithinItsRecords)
{
    qnMeshData mesh;
    // A fresh mesh has no part records, so there is no current part to hand out.
    EXPECT_EQ(nullptr, mesh.getCurrentPart());

    qnMeshPartData parts[2];
    mesh.m_pParts = parts;
    mesh.m_numParts = 2;
    mesh.m_currentPart = 1;
    EXPECT_EQ(&parts[1], mesh.getCurrentPart());
    // With two records the valid indices are 0 and 1, so an index equal to the count is already
    // outside.
    mesh.m_currentPart = 2;
    EXPECT_EQ(nullptr, mesh.getCurrentPart());
    mesh.m_currentPart = -1;
    EXPECT_EQ(nullptr, mesh.getCurrentPart());
}

TEST(EngineRecords, LightAndMaterialParamsAnswerOnlyTheirOwnTables)
{
    qnLightData light;
    EXPECT_EQ(&light.m_params[QN_LIGHT_PARAM_SPOT_EXPONENT], light.getParam(QN_LIGHT_PARAM_SPOT_EXPONENT));
    EXPECT_NE(nullptr, light.getParam(static_cast<QN_LIGHT_PARAM>(9))); // engine-side parameter
    // The count itself is the first value past the table, so it gets null and not a pointer to
    // whatever follows.
    EXPECT_EQ(nullptr, light.getParam(QN_LIGHT_PARAM_COUNT));
    EXPECT_EQ(nullptr, light.getParam(static_cast<QN_LIGHT_PARAM>(-1)));
    EXPECT_EQ(-1, light.m_lightIndex); // a fresh light owns no GL light

    qnMaterialData material;
    EXPECT_FLOAT_EQ(0.8f, material.getParam(QN_MATERIAL_PARAM_DIFFUSE)->m_y);
    EXPECT_EQ(nullptr, material.getParam(QN_MATERIAL_PARAM_COUNT));
}

TEST(EngineRecords, FontTextIsFormattedAndCutToItsBuffer)
{
    qnFont font;
    font.setText("Instancing Test | FPS: %d", 61);
    EXPECT_STREQ("Instancing Test | FPS: 61", font.m_text);
    // The length counts characters without the terminator: 23 up to and including the space after
    // "FPS:", plus 2 digits.
    EXPECT_EQ(25, font.m_length);

    const std::string longText(400, 'a');
    font.setText("%s", longText.c_str());
    // m_length must be what was kept, not the 400 characters the formatting asked for; 255
    // characters and the terminator take 256 bytes.
    EXPECT_EQ(255, font.m_length);
    EXPECT_EQ(std::string(255, 'a'), font.m_text);

    // A null format empties the text instead of leaving the previous 255 characters in place.
    font.setText(nullptr);
    EXPECT_EQ(0, font.m_length);
    EXPECT_STREQ("", font.m_text);

    // Alpha gets an unusual value first, to show that the three-component setColor() leaves it
    // alone.
    font.m_color.m_w = 0.25f;
    font.setColor(1.0f, 0.7f, 0.2f);
    EXPECT_FLOAT_EQ(0.7f, font.m_color.m_y);
    EXPECT_FLOAT_EQ(0.25f, font.m_color.m_w);

    // Face names have a shorter limit than the text: 127 characters plus the terminator.
    font.setFaceName(std::string(200, 'v').c_str());
    EXPECT_EQ(std::string(127, 'v'), font.m_faceName);
}

TEST(EngineRecords, RenderWindowValidation)
{
    qnRenderWindowCtx window;
    // A new window context is invalid until validate() is called, and invalidate() takes it back
    // to that state.
    EXPECT_EQ(QN_FALSE, window.isValid());
    window.validate();
    EXPECT_EQ(QN_TRUE, window.isValid());
    window.invalidate();
    EXPECT_EQ(QN_FALSE, window.isValid());
}
