// Engine services that need no GL: generated geometry, bounds and culling
// of scene objects, object states and spin, materials and their ordering,
// texture images, the GPU database, and the engine's start-up and shutdown
// without a renderer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "Quarnel.h"
// The scripted driver (display devices a test chooses) is the Linux port's;
// on Windows the real devices answer, and the test that needs it says so.
#ifndef _WIN32
#include "platform/scripted_driver.h"
#endif
#include "qnCamera.h"
#include "qnHardwareCaps.h"
#include "qnKma.h"
#include "qnMaterial.h"
#include "qnMesh.h"
#include "qnScene.h"
#include "qnSkybox.h"
#include "qnTexture.h"
#include "qnVectorOps.h"
#include "trace_capture.h"

using namespace Quarnel_nsp;

namespace {

// `index` counts entries of the index buffer, not vertices: the vertex number is first looked up
// in whichever of the 16-bit or 32-bit arrays the mesh uses. Nothing is range-checked here, so a
// caller must have checked the entry against the vertex count first.
qnVector4 _position(qnMeshData* data, int index) {
  const int vertex = data->m_use32BitIndices ? static_cast<int>(data->m_pIndices32[index])
                                             : static_cast<int>(data->m_pIndices16[index]);
  return data->m_pVertexAttribs[QN_MESH_ATTRIB_POSITION][vertex];
}

// Every face's normal (by its winding) points away from `inside`, and every
// index names a vertex of the mesh.
void _expectOutwardFaces(qnMeshData* data, const qnVector4& inside, const qnVector4* fixedNormal) {
  for (int face = 0; face < data->getNumFaces(); ++face) {
    for (int k = 0; k < 3; ++k) {
      const int index = data->m_use32BitIndices ? static_cast<int>(data->m_pIndices32[3 * face + k])
                                                : static_cast<int>(data->m_pIndices16[3 * face + k]);
      // All three corners are checked before _position() follows them, since a wrong index would
      // read past the position array. A failing ASSERT leaves only this helper, and the calling
      // test goes on.
      ASSERT_LT(index, data->getNumVertices());
    }
    const qnVector4 a = _position(data, 3 * face), b = _position(data, 3 * face + 1), c = _position(data, 3 * face + 2);
    // The cross product of the two edges leaving `a` follows the winding: swapping `b` and `c`
    // flips its sign. Its length is twice the triangle's area, so zero length means that corners
    // coincide or lie on one line.
    const qnVector4 n = cross3(b - a, c - a);
    ASSERT_GT(length3(n), 0.0f) << "degenerate face " << face;
    // For a closed convex shape the direction from an interior point to the face's centroid serves
    // as "outwards". That fails for a flat sheet, whose centroids lie in its own plane, so such a
    // mesh passes a fixed direction instead.
    const qnVector4 out = fixedNormal ? *fixedNormal : (a + b + c) * (1.0f / 3.0f) - inside;
    EXPECT_GT(dot3(n, out), 0.0f) << "face " << face << " turns inwards";
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Geometry

TEST(EngineMesh, SphereCountsFollowSlicesAndStacks) {
  // The expected numbers follow from the grid: (slices + 1) x (stacks + 1) vertices and 2 x slices
  // x (stacks - 1) faces, because the two pole rows give one triangle per slice instead of two.
  // For 30 x 30 that is 31 x 31 = 961 vertices and 2 x 30 x 29 = 1740 faces.
  struct Case {
    int slices, stacks, vertices, faces;
  } cases[] = {
      {4, 2, 15, 8},        // an octahedron: 5 x 3 vertices (seam and poles repeated)
      {30, 30, 961, 1740},  // the planet
      {20, 20, 441, 760},   // the reference ring element
      {3, 3, 16, 12},
  };
  for (const Case& c : cases) {
    qnMesh mesh("sphere");
    ASSERT_EQ(mesh.buildSphere(2.0f, c.slices, c.stacks), QN_RETURN_CODE_OK);
    EXPECT_EQ(mesh.getMeshData()->getNumVertices(), c.vertices) << c.slices << "x" << c.stacks;
    EXPECT_EQ(mesh.getMeshData()->getNumFaces(), c.faces) << c.slices << "x" << c.stacks;
  }
}

TEST(EngineMesh, OctahedronSphereHasItsCornersOnTheAxes) {
  qnMesh mesh("octahedron");
  ASSERT_EQ(mesh.buildSphere(2.0f, 4, 2), QN_RETURN_CODE_OK);
  qnMeshData* data = mesh.getMeshData();
  const qnVector4* p = data->m_pVertexAttribs[QN_MESH_ATTRIB_POSITION];
  // Row 0 is the north pole, row 1 the equator starting at +z and turning toward +x.
  const float expected[][3] = {{0, 2, 0}, {0, 0, 2}, {2, 0, 0}, {0, 0, -2}, {-2, 0, 0}, {0, 0, 2}};
  // With 4 slices a row holds 5 vertices, so row 1 is vertices 5 to 9. Vertex 9 repeats the
  // position of vertex 5 to close the seam, which lets the two carry different texture
  // coordinates.
  const int vertices[] = {0, 5, 6, 7, 8, 9};
  for (int k = 0; k < 6; ++k) {
    EXPECT_NEAR(p[vertices[k]].m_x, expected[k][0], 1e-5f) << "vertex " << vertices[k];
    EXPECT_NEAR(p[vertices[k]].m_y, expected[k][1], 1e-5f) << "vertex " << vertices[k];
    EXPECT_NEAR(p[vertices[k]].m_z, expected[k][2], 1e-5f) << "vertex " << vertices[k];
  }
  // Vertex 14 is the last one of the 3 rows of 5.
  EXPECT_NEAR(p[14].m_y, -2.0f, 1e-6f);  // south pole
  // Normals are the unit directions of the positions; texture v runs 1 at the north pole to 0 at the south.
  EXPECT_NEAR(data->m_pVertexAttribs[QN_MESH_ATTRIB_NORMAL][6].m_x, 1.0f, 1e-6f);
  EXPECT_FLOAT_EQ(data->m_pVertexAttribs[QN_MESH_ATTRIB_TEXCOORD0][0].m_y, 1.0f);
  EXPECT_FLOAT_EQ(data->m_pVertexAttribs[QN_MESH_ATTRIB_TEXCOORD0][14].m_y, 0.0f);
  // Vertex 7 is two slices into the equator row of four, so u = 2 / 4 = 0.5.
  EXPECT_FLOAT_EQ(data->m_pVertexAttribs[QN_MESH_ATTRIB_TEXCOORD0][7].m_x, 0.5f);
  _expectOutwardFaces(data, qnVector4(0, 0, 0, 1), nullptr);
}

TEST(EngineMesh, FinerSphereFacesAllPointOutwards) {
  qnMesh mesh("sphere");
  ASSERT_EQ(mesh.buildSphere(50.0f, 30, 30), QN_RETURN_CODE_OK);
  _expectOutwardFaces(mesh.getMeshData(), qnVector4(0, 0, 0, 1), nullptr);
}

TEST(EngineMesh, PlaneCountsCornersAndWinding) {
  qnMesh mesh("MeshPlane");
  ASSERT_EQ(mesh.buildPlane(300.0f, 300.0f, 4, 4), QN_RETURN_CODE_OK);
  qnMeshData* data = mesh.getMeshData();
  // Four segments each way need 5 x 5 = 25 vertices, and 4 x 4 cells of two triangles give 32
  // faces.
  EXPECT_EQ(data->getNumVertices(), 25);
  EXPECT_EQ(data->getNumFaces(), 32);
  const qnVector4* p = data->m_pVertexAttribs[QN_MESH_ATTRIB_POSITION];
  EXPECT_FLOAT_EQ(p[0].m_x, -150.0f);
  EXPECT_FLOAT_EQ(p[0].m_z, -150.0f);
  EXPECT_FLOAT_EQ(p[24].m_x, 150.0f);
  EXPECT_FLOAT_EQ(p[24].m_z, 150.0f);
  // The middle of the 5 x 5 grid is row 2, column 2: 2 x 5 + 2 = 12.
  EXPECT_FLOAT_EQ(p[12].m_x, 0.0f);  // centre vertex
  // The plane is open and has no inside, so its faces are compared with +y, and the `inside` point
  // passed below goes unused.
  const qnVector4 up(0, 1, 0, 0);
  _expectOutwardFaces(data, qnVector4(0, 0, 0, 1), &up);
}

TEST(EngineMesh, BadShapesAreRefusedAndKeepTheGeometry) {
  qnMesh mesh("m");
  // A 1 x 1 plane has two faces. That count is checked again after the refused builds, so a build
  // that threw the old geometry away before checking its parameters would show up.
  ASSERT_EQ(mesh.buildPlane(1.0f, 1.0f, 1, 1), QN_RETURN_CODE_OK);
  TraceCapture traces;
  EXPECT_EQ(mesh.buildSphere(0.0f, 10, 10), QN_RETURN_CODE_BAD_PARAMETER);
  // Each of these calls breaks one limit only: three slices are the fewest that enclose a volume,
  // and two stacks the fewest that leave a ring between the poles.
  EXPECT_EQ(mesh.buildSphere(1.0f, 2, 10), QN_RETURN_CODE_BAD_PARAMETER);
  EXPECT_EQ(mesh.buildSphere(1.0f, 10, 1), QN_RETURN_CODE_BAD_PARAMETER);
  // NaN compares false with every number, so a plain "radius <= 0" test would let it through.
  EXPECT_EQ(mesh.buildSphere(NAN, 10, 10), QN_RETURN_CODE_BAD_PARAMETER);
  EXPECT_EQ(mesh.buildPlane(-1.0f, 1.0f, 1, 1), QN_RETURN_CODE_BAD_PARAMETER);
  EXPECT_EQ(mesh.buildPlane(1.0f, 1.0f, 0, 1), QN_RETURN_CODE_BAD_PARAMETER);
  EXPECT_EQ(mesh.getMeshData()->getNumFaces(), 2);
  EXPECT_TRUE(traces.contains("qnMesh::buildSphere(): [m] radius 0, 10 slices, 10 stacks make no sphere."));
}

TEST(EngineMesh, BuiltMeshesCarryFiveStreamsAndStreamsSwitchOff) {
  qnMesh mesh("SphereSat");
  ASSERT_EQ(mesh.buildSphere(1.1f, 20, 20), QN_RETURN_CODE_OK);
  qnMeshData* data = mesh.getMeshData();
  for (int stream : {0, 1, 2, 3, 4}) EXPECT_EQ(data->getRenderVertexAttribState(stream), QN_TRUE) << stream;
  EXPECT_EQ(data->getRenderVertexAttribState(5), QN_FALSE);
  // The stream is marked as changed although nothing has touched it since the build.
  EXPECT_EQ(data->isVertexAttribChanged(4), QN_TRUE);  // the build marks everything for upload

  mesh.setRenderVertexAttribState(4, QN_FALSE, 0);
  EXPECT_EQ(data->getRenderVertexAttribState(4), QN_FALSE);
  EXPECT_NE(data->m_pVertexAttribs[4], nullptr);  // kept: 0 asks not to free it
  // The stream is already off at this point. The call still releases the array, because its last
  // argument asks for that.
  mesh.setRenderVertexAttribState(4, QN_FALSE, 1);
  EXPECT_EQ(data->m_pVertexAttribs[4], nullptr);

  TraceCapture traces;
  // Both calls must be refused with a warning each: one would leave the mesh without positions,
  // the other would switch on stream 4, whose array was freed above.
  mesh.setRenderVertexAttribState(0, QN_FALSE, 0);  // positions stay
  mesh.setRenderVertexAttribState(4, QN_TRUE, 0);   // no array left to feed
  EXPECT_EQ(data->getRenderVertexAttribState(0), QN_TRUE);
  EXPECT_EQ(data->getRenderVertexAttribState(4), QN_FALSE);
  EXPECT_EQ(traces.count(QN_TRACE_LEVEL_WARNING), 2);
}

TEST(EngineMesh, VertexColourFillsEveryVertexAndMarksTheStream) {
  qnMesh mesh("m");
  ASSERT_EQ(mesh.buildPlane(2.0f, 2.0f, 2, 2), QN_RETURN_CODE_OK);
  qnMeshData* data = mesh.getMeshData();
  // The build leaves every stream marked, so the mark is cleared first. Otherwise the last check
  // would pass even if setVerticesColor() marked nothing.
  data->setVertexAttribChanged(QN_MESH_ATTRIB_COLOR, QN_FALSE);
  mesh.setVerticesColor(0.4f, 0.4f, 0.6f, 1.0f);
  // Blue is the component compared because its 0.6 differs from the 0.4 of red and green, so a
  // mix-up of components would be noticed.
  for (int v = 0; v < data->getNumVertices(); ++v) EXPECT_FLOAT_EQ(data->m_pVertexAttribs[1][v].m_z, 0.6f);
  EXPECT_EQ(data->isVertexAttribChanged(QN_MESH_ATTRIB_COLOR), QN_TRUE);
}

TEST(EngineMesh, PrepareRenderRestoresOneInstanceAndTheWholeMesh) {
  qnMesh mesh("m");
  ASSERT_EQ(mesh.buildPlane(2.0f, 2.0f, 2, 2), QN_RETURN_CODE_OK);
  qnMeshData* data = mesh.getMeshData();
  // The fields are written directly because setNumDrawInstances() refuses more than one instance
  // without a renderer. This stands for the state an earlier instanced or partial draw may leave
  // behind.
  data->m_numDrawInstances = 400;
  data->m_firstFace = 3;
  data->setOptionsState(QN_MESH_DATA_OPTION_ENGINE_10, QN_TRUE);
  mesh.prepareRender(0);
  EXPECT_EQ(data->m_numDrawInstances, 1);
  EXPECT_EQ(data->m_firstFace, 0);
  // The face range is inclusive: a 2 x 2 plane has 8 faces, so the last one is 7.
  EXPECT_EQ(data->m_lastFace, 7);
  EXPECT_EQ(data->m_vboUsage, QN_VBO_USAGE_STATIC);
  // The buffer usage is chosen anew on each prepareRender(): static while the option is set,
  // dynamic once it is cleared. Changing the option alone is not checked to have an effect before
  // that call.
  data->setOptionsState(QN_MESH_DATA_OPTION_ENGINE_10, QN_FALSE);
  mesh.prepareRender(0);
  EXPECT_EQ(data->m_vboUsage, QN_VBO_USAGE_DYNAMIC);

  // Without a renderer that can instance, more than one instance is refused.
  TraceCapture traces;
  mesh.setNumDrawInstances(2);
  EXPECT_EQ(data->m_numDrawInstances, 1);
  // Zero instances is no valid count either, and the mesh stays at the one instance
  // prepareRender() restored.
  mesh.setNumDrawInstances(0);
  EXPECT_EQ(data->m_numDrawInstances, 1);
}

// ---------------------------------------------------------------------------
// Placement, bounds, culling, states

TEST(EngineSceneObject, WorldBoundsFollowTheTripodAndTheMargin) {
  qnMesh mesh("MeshPlane");
  qnBoundingBox box;
  // The result is false while there is no geometry to bound, so a caller must test it before using
  // the box.
  EXPECT_FALSE(mesh.getWorldBoundingBox(&box));  // nothing built yet
  ASSERT_EQ(mesh.buildPlane(300.0f, 100.0f, 4, 4), QN_RETURN_CODE_OK);
  mesh.getTripod()->setPosition(10.0f, 20.0f, 30.0f);
  ASSERT_TRUE(mesh.getWorldBoundingBox(&box));
  EXPECT_FLOAT_EQ(box.m_center.m_x, 10.0f);
  EXPECT_FLOAT_EQ(box.m_center.m_y, 20.0f);
  EXPECT_FLOAT_EQ(box.m_size.m_x, 300.0f);
  // A flat plane gives a box without thickness. An extent of zero is a valid result, not a sign of
  // failure.
  EXPECT_FLOAT_EQ(box.m_size.m_y, 0.0f);
  EXPECT_FLOAT_EQ(box.m_size.m_z, 100.0f);

  // Pitched by 90 degrees the x-z plane stands in x-y: its depth now spans y.
  mesh.getTripod()->pitch(90.0f, QN_TRANSFORM_SPACE_LOCAL);
  ASSERT_TRUE(mesh.getWorldBoundingBox(&box));
  // The rotation goes through float sines and cosines, where the cosine of 90 degrees is not
  // exactly zero, hence a tolerance where the unrotated box was compared closely.
  EXPECT_NEAR(box.m_size.m_x, 300.0f, 1e-3f);
  EXPECT_NEAR(box.m_size.m_y, 100.0f, 1e-3f);
  EXPECT_NEAR(box.m_size.m_z, 0.0f, 1e-3f);

  mesh.setBoundsMargin(0.1f, 0);  // 10 % of the size on each side
  ASSERT_TRUE(mesh.getWorldBoundingBox(&box));
  // The margin counts on both sides: 300 + 2 x 0.1 x 300 = 360.
  EXPECT_NEAR(box.m_size.m_x, 360.0f, 1e-3f);
  mesh.setBoundsMargin(5.0f, 1);  // 5 units on each side
  ASSERT_TRUE(mesh.getWorldBoundingBox(&box));
  // The new margin replaces the relative one instead of adding to it: 300 + 2 x 5 = 310. An
  // absolute margin also thickens a flat side, 0 + 2 x 5 = 10 in z, which a relative one cannot
  // do.
  EXPECT_NEAR(box.m_size.m_x, 310.0f, 1e-3f);
  EXPECT_NEAR(box.m_size.m_z, 10.0f, 1e-3f);
}

TEST(EngineSceneObject, FrustumTestUsesTheObjectsWorldBounds) {
  qnCamera camera("c");  // at the origin looking down -z, near 1, far 1000
  camera.setProjPerspParams(60.0f, 1.0f, 1.0f, 1000.0f);
  qnMesh element("SphereSat");
  ASSERT_EQ(element.buildSphere(1.1f, 8, 8), QN_RETURN_CODE_OK);
  // Two cases separate a test of the extent from a test of the centre. At x = 58.5 the centre lies
  // outside the 57.7 edge, but the sphere's left side is at 58.5 - 1.1 = 57.4. At z = -0.5 the
  // centre is in front of the near plane at -1, but the sphere reaches to -1.6.
  struct Case {
    float x, y, z;
    QN_BOOLEAN inside;
  } cases[] = {
      {0, 0, -100, QN_TRUE},      // straight ahead
      {0, 0, 100, QN_FALSE},      // behind
      {0, 0, -2000, QN_FALSE},    // beyond the far plane
      {200, 0, -100, QN_FALSE},   // far to the right of a 60 degree view
      {58.5f, 0, -100, QN_TRUE},  // tan 30 x 100 = 57.7: the sphere still touches the edge
      {0, 0, -0.5f, QN_TRUE},     // reaches past the near plane
  };
  for (const Case& c : cases) {
    element.getTripod()->setPosition(c.x, c.y, c.z);
    element.update(0.0f);
    EXPECT_EQ(camera.isObjectInFrustum(&element), c.inside) << c.x << ", " << c.y << ", " << c.z;
  }
}

TEST(EngineSceneObject, AutoSpinTurnsOnlyWhileItsStateIsSet) {
  qnMesh planet("Sphere");
  // The angles are degrees per second: 5 about y over an update of 2 seconds gives 10 degrees.
  // Setting them does not start the spin, so the first update must leave the matrix alone.
  planet.setAutoSpinAngles(0.0f, 5.0f, 0.0f);
  planet.update(2.0f);
  EXPECT_FLOAT_EQ(planet.getTripod()->getAbsoluteTransform()[0], 1.0f);

  planet.setObjectState(QN_OBJECT_STATE_AUTO_SPIN, QN_TRUE);
  planet.update(2.0f);  // 10 degrees about y
  const float* m = planet.getTripod()->getAbsoluteTransform();
  EXPECT_NEAR(m[0], std::cos(10.0f * 3.14159265f / 180.0f), 1e-5f);
  // Element 8 starts the third column of a column-major matrix. For a rotation about y it holds
  // +sin, so this check also fixes the direction of the turn.
  EXPECT_NEAR(m[8], std::sin(10.0f * 3.14159265f / 180.0f), 1e-5f);
  // A step of zero seconds adds no angle: the spin depends on the elapsed time and not on the
  // number of updates.
  planet.update(0.0f);
  EXPECT_NEAR(planet.getTripod()->getAbsoluteTransform()[8], std::sin(10.0f * 3.14159265f / 180.0f), 1e-5f);
}

TEST(EngineSceneObject, ObjectStatesKnownAndUnknown) {
  qnMesh mesh("m");
  for (int state : {5, 9, 18, 19, 22}) {
    EXPECT_EQ(mesh.getObjectState(state), QN_FALSE) << state;
    mesh.setObjectState(state, QN_TRUE);
    EXPECT_EQ(mesh.getObjectState(state), QN_TRUE) << state;
  }
  TraceCapture traces;
  // State 7 lies between the known numbers 5 and 9, so a mere range check would accept it. The
  // other two lie below and above the known ones.
  mesh.setObjectState(7, QN_TRUE);
  mesh.setObjectState(-1, QN_TRUE);
  mesh.setObjectState(1000, QN_TRUE);
  EXPECT_EQ(mesh.getObjectState(7), QN_FALSE);
  EXPECT_EQ(mesh.getObjectState(1000), QN_FALSE);
  EXPECT_TRUE(traces.contains("qnSceneObject::setObjectState(): [m] unknown object state 7."));

  qnScene scene("s");
  scene.setObjectState(QN_OBJECT_STATE_CLEAR_COLOR_BUFFER, QN_TRUE);
  // The state is set by its name and read back as 50, which pins the constant's value.
  EXPECT_EQ(scene.getObjectState(50), QN_TRUE);
  // Which states are known depends on the class: the mesh above accepts 5, the scene does not.
  scene.setObjectState(5, QN_TRUE);
  EXPECT_EQ(scene.getObjectState(5), QN_FALSE);
}

TEST(EngineScene, CamerasObjectsAndTheActiveCamera) {
  qnScene scene("Main_Scene");
  qnCamera first("a"), second("b");
  EXPECT_EQ(scene.getActiveCamera(), nullptr);
  scene.addObject(&first);
  scene.addObject(&second);
  EXPECT_EQ(scene.getActiveCamera(), &first);  // the first camera added
  scene.setActiveCamera(&second);
  EXPECT_EQ(scene.getActiveCamera(), &second);
  qnCamera stranger("c");
  TraceCapture traces;
  // A camera that was never added to this scene cannot become active, and the refused call leaves
  // the earlier choice in place.
  scene.setActiveCamera(&stranger);
  EXPECT_EQ(scene.getActiveCamera(), &second);
  scene.removeObject(&second);
  // Removing the active camera leaves the scene without one. The first camera is still there but
  // is not promoted, so the caller must choose again.
  EXPECT_EQ(scene.getActiveCamera(), nullptr);

  qnMesh mesh("m");
  scene.addObject(&mesh);
  scene.addObject(&mesh);
  // Adding the same mesh twice leaves one entry. The first camera, still in the scene, is not part
  // of this count.
  EXPECT_EQ(scene.getNumObjects(), 1);
  EXPECT_EQ(mesh.getScene(), &scene);
  scene.addObject(static_cast<qnSceneObject*>(nullptr));
  EXPECT_EQ(scene.getNumObjects(), 1);
  scene.removeObject(&mesh);
  EXPECT_EQ(mesh.getScene(), nullptr);

  // Without a renderer the frame calls do nothing and crash nothing.
  scene.beginRender(&first);
  scene.endRender(QN_TRUE);
  mesh.render(0.1f);
}

// ---------------------------------------------------------------------------
// Materials

TEST(EngineMaterial, RenderStateSettersWriteTheMaterialsOwnContext) {
  qnMaterial material("plane_mat");
  qnMaterialRenderState* ctx = material.getRendererCtx();
  // Fresh: GL's defaults, plus depth-tested (state 8).
  EXPECT_EQ(ctx->getRenderingState(QN_RENDERER_STATE_ENGINE_8), QN_TRUE);
  EXPECT_EQ(ctx->m_frontPolygonMode, QN_POLYGON_MODE_FILL);
  ctx->setPolygonMode(QN_POLYGON_MODE_LINE, QN_FACE_TYPE_FRONT);
  EXPECT_EQ(ctx->m_frontPolygonMode, QN_POLYGON_MODE_LINE);
  // Front and back keep separate modes, so a change to the front face must not reach the back one.
  EXPECT_EQ(ctx->m_backPolygonMode, QN_POLYGON_MODE_FILL);
  ctx->setPolygonMode(QN_POLYGON_MODE_POINT, QN_FACE_TYPE_FRONT_AND_BACK);
  EXPECT_EQ(ctx->m_backPolygonMode, QN_POLYGON_MODE_POINT);
  ctx->setBlendingFactors(static_cast<QN_BLENDING_FACTOR>(8), QN_BLENDING_FACTOR_ONE);
  // The first argument is the source factor and the second the destination. The setter stores the
  // number as given, here 8.
  EXPECT_EQ(ctx->m_srcBlendingFactor, 8);
  EXPECT_EQ(ctx->m_dstBlendingFactor, QN_BLENDING_FACTOR_ONE);

  material.setAmbient(0.4f, 0.4f, 0.4f, 1.0f);
  material.setShininess(120.0f);
  EXPECT_FLOAT_EQ(material.getMaterialData()->m_params[QN_MATERIAL_PARAM_AMBIENT].m_x, 0.4f);
  // Shininess is a single number but is kept in a vector like the colours, in its x component.
  EXPECT_FLOAT_EQ(material.getMaterialData()->m_params[QN_MATERIAL_PARAM_SHININESS].m_x, 120.0f);
  EXPECT_FLOAT_EQ(material.getMaterialData()->m_params[QN_MATERIAL_PARAM_DIFFUSE].m_x, 0.8f);  // GL default kept
}

TEST(EngineMaterial, TexturesTakeTheFirstFreeUnitAndRefuseOverflow) {
  qnMaterial material("m");
  qnTexture a("a"), b("b");
  // A unit of -1 asks for the first free one, and the result is the unit actually taken, or -1 on
  // refusal.
  EXPECT_EQ(material.addTexture(&a, -1), 0);
  EXPECT_EQ(material.addTexture(&b, -1), 1);
  EXPECT_EQ(material.addTexture(&a, 5), 5);
  // The count is of occupied units, here 0, 1 and 5, and not the highest unit plus one. It also
  // shows that one texture may sit in two units.
  EXPECT_EQ(material.getNumTextures(), 3);
  TraceCapture traces;
  EXPECT_EQ(material.addTexture(nullptr, -1), -1);
  EXPECT_EQ(material.addTexture(&a, qnMaterial::MAX_TEXTURES), -1);
  // Filling every unit also replaces what units 0, 1 and 5 held, which is allowed without a
  // warning. The three warnings counted below come from the null texture, the unit past the end
  // and the full material.
  for (int unit = 0; unit < qnMaterial::MAX_TEXTURES; ++unit) material.addTexture(&a, unit);
  EXPECT_EQ(material.addTexture(&b, -1), -1);
  EXPECT_EQ(traces.count(QN_TRACE_LEVEL_WARNING), 3);
}

TEST(EngineMaterial, ClassifyPutsBlendedMaterialsLastAndFaceRangesNeedThem) {
  qnMaterialMgr* materials = qnMaterialMgr::getInstance();
  qnMaterial* plane = materials->createMaterial("plane_mat");
  qnMaterial* planet = materials->createMaterial("planet_mat");
  qnMaterial* sat = materials->createMaterial("sat_mat");
  ASSERT_TRUE(plane && planet && sat);
  EXPECT_EQ(materials->createMaterial("sat_mat"), nullptr);  // names are unique
  plane->getRendererCtx()->setRenderingState(QN_RENDERER_STATE_BLENDING, QN_TRUE);
  // The result is the number of transparent materials, one here, not the two opaque ones.
  EXPECT_EQ(materials->classifyMaterials(), 1);
  // The opaque materials keep their order of creation while the blended one, created first, moves
  // to the end. A material's index can therefore change with each classification.
  EXPECT_EQ(materials->getMaterial(0), planet);
  EXPECT_EQ(materials->getMaterial(1), sat);
  EXPECT_EQ(materials->getMaterial(2), plane);
  EXPECT_TRUE(plane->isTransparent());
  EXPECT_FALSE(sat->isTransparent());

  qnMesh mesh("Sphere");
  ASSERT_EQ(mesh.buildSphere(50.0f, 30, 30), QN_RETURN_CODE_OK);
  // Face ranges are inclusive: the sphere has 1740 faces, so 1739 is the last valid index and 1740
  // is refused below.
  const int last = mesh.getMeshData()->getNumFaces() - 1;
  TraceCapture traces;
  EXPECT_EQ(mesh.assignMaterialToFaces("planet_mat", 0, last), QN_RETURN_CODE_OK);
  EXPECT_EQ(mesh.assignMaterialToFaces("planet_mat", 0, last + 1), QN_RETURN_CODE_BAD_PARAMETER);
  EXPECT_EQ(mesh.assignMaterialToFaces("planet_mat", 5, 4), QN_RETURN_CODE_BAD_PARAMETER);
  EXPECT_EQ(mesh.assignMaterialToFaces("no_such_mat", 0, 1), QN_RETURN_CODE_BAD_PARAMETER);
  // Only the first of the four calls was valid; a refused one leaves no partial range behind.
  EXPECT_EQ(mesh.getNumMaterialRanges(), 1);
  mesh.clearAllMaterials();
  EXPECT_EQ(mesh.getNumMaterialRanges(), 0);
  // The manager is shared by the whole process, and its names are unique, so materials left here
  // would make a later test's createMaterial() with the same name return null.
  materials->destroyAllMaterials();
}

// ---------------------------------------------------------------------------
// Texture images

TEST(EngineTexture, PixelFormatChangesKeepThePixels) {
  const long before = qnKma::getLiveBlockCount();
  {
    // The texture lives in an inner scope so that it is destroyed before the live blocks are
    // counted again at the end.
    qnTexture texture("t");
    qnTextureData* data = texture.getTextureData();
    data->m_width = 2;
    data->m_height = 1;
    data->m_pixelFormat = QN_PIXEL_FORMAT_BYTE_RGB;
    // allocData() takes its size from the fields set above: 2 x 1 pixels of 3 bytes, which are the
    // 6 bytes copied in below.
    ASSERT_EQ(data->allocData(), QN_RETURN_CODE_OK);
    const unsigned char rgb[6] = {10, 20, 30, 40, 50, 60};
    std::memcpy(data->m_pDataRGB, rgb, sizeof(rgb));

    // The conversion adds an alpha of 255, so every pixel stays opaque, and moves the image from
    // the RGB pointer to the RGBA one. A pointer taken before the call must not be used after it.
    ASSERT_EQ(texture.changePixelFormat(QN_PIXEL_FORMAT_BYTE_RGBA), QN_RETURN_CODE_OK);
    EXPECT_EQ(data->m_pixelFormat, QN_PIXEL_FORMAT_BYTE_RGBA);
    EXPECT_EQ(data->m_pDataRGB, nullptr);
    const unsigned char rgba[8] = {10, 20, 30, 255, 40, 50, 60, 255};
    EXPECT_EQ(std::memcmp(data->m_pDataRGBA, rgba, sizeof(rgba)), 0);
    EXPECT_EQ(qnKma::getLiveBlockCount(), before + 1);  // the RGB block went back

    ASSERT_EQ(texture.changePixelFormat(QN_PIXEL_FORMAT_BYTE_RGB), QN_RETURN_CODE_OK);
    EXPECT_EQ(std::memcmp(data->m_pDataRGB, rgb, sizeof(rgb)), 0);

    TraceCapture traces;
    // A compressed format is refused before anything changes, so the texture keeps its format.
    EXPECT_EQ(texture.changePixelFormat(QN_PIXEL_FORMAT_DXT1), QN_RETURN_CODE_BAD_PARAMETER);
    EXPECT_EQ(data->m_pixelFormat, QN_PIXEL_FORMAT_BYTE_RGB);

    texture.setAnisotropy(0.0f);
    EXPECT_FLOAT_EQ(data->m_anisotropy, 1.0f);
    // Without a renderer there is no upload, and no crash.
    EXPECT_EQ(texture.upload(0), QN_RETURN_CODE_ERROR);
  }
  EXPECT_EQ(qnKma::getLiveBlockCount(), before);
}

// ---------------------------------------------------------------------------
// GPU database

TEST(EngineGpuDatabase, RendererStringsFindTheLongestKnownName) {
  // The match ignores case and may start anywhere in the text, as the "NVIDIA" prefix and the
  // lower-case row show. Among several matching names the longest wins: "GeForce 6800" is also
  // contained in the third text but must lose to "GeForce 6800 GT".
  struct Case {
    const char* renderer;
    const char* name;  // null: unknown
    int level;
  } cases[] = {
      {"GeForce 8800 GTX/PCI/SSE2", "GeForce 8800 GTX", 400},
      {"NVIDIA GeForce 7900 GTX/PCIe/SSE2", "GeForce 7900 GTX", 300},
      {"geforce 6800 gt/agp", "GeForce 6800 GT", 300},   // not the plain "GeForce 6800"
      {"GeForce GTX 285/PCI/SSE2", "GeForce GTX", 400},  // known by family only
      {"ATI Radeon HD 4870", "Radeon HD 4870", 400},
      {"llvmpipe (LLVM 15.0.6, 256 bits)", nullptr, -1},
      {"", nullptr, -1},
      {nullptr, nullptr, -1},
  };
  for (const Case& c : cases) {
    const int index = qnHardwareCaps::GPU_DB_GetIndexFromRendererString(c.renderer);
    if (!c.name) {
      EXPECT_EQ(index, -1) << (c.renderer ? c.renderer : "(null)");
    } else {
      ASSERT_NE(index, -1) << c.renderer;
      EXPECT_STREQ(qnHardwareCaps::GPU_DB_GetName(index), c.name);
    }
    // An index of -1 is accepted and gives level -1, so a failed lookup can be passed straight on.
    EXPECT_EQ(qnHardwareCaps::GPU_DB_Getlevel(index), c.level) << (c.renderer ? c.renderer : "(null)");
  }
  // The number of entries is the first index past the end of the table.
  EXPECT_EQ(qnHardwareCaps::GPU_DB_Getlevel(qnHardwareCaps::GPU_DB_GetNumEntries()), -1);
}

TEST(EngineGpuDatabase, DeviceIdComesFromThePrimaryDisplayDevice) {
#ifdef _WIN32
  GTEST_SKIP() << "scripting the display devices is a feature of the Linux port's driver; Windows lists the real ones";
#else
  // The record is cleared first, so the fields not set here read as zero, and snprintf() cuts an
  // id that is too long for the field.
  auto device = [](const char* id, DWORD flags) {
    DISPLAY_DEVICEA d;
    std::memset(&d, 0, sizeof(d));
    d.cb = sizeof(d);
    d.StateFlags = flags;
    std::snprintf(d.DeviceID, sizeof(d.DeviceID), "%s", id);
    return d;
  };
  // The secondary device is listed first in every row, so code that took the first device instead
  // of the primary one would report the wrong ids. In the last row the primary has no PCI id, and
  // the result is 0 and 0 rather than the secondary's ids.
  struct Case {
    const char* secondaryId;
    const char* primaryId;
    uint32_t vendor, deviceId;
    const char* name;
  } cases[] = {
      {"PCI\\VEN_1002&DEV_9440", "PCI\\VEN_10DE&DEV_0191&SUBSYS_00000000", 0x10DE, 0x0191, "GeForce 8800 GTX"},
      {"PCI\\VEN_10DE&DEV_0191", "PCI\\VEN_10DE&DEV_0290", 0x10DE, 0x0290, "GeForce 7900 GTX"},
      {"PCI\\VEN_10DE&DEV_0191", "PCI\\VEN_10DE&DEV_7777", 0x10DE, 0x7777, nullptr},  // unknown model
      {"PCI\\VEN_10DE&DEV_0191", "ROOT\\DISPLAY\\0000", 0, 0, nullptr},               // no PCI adapter
  };
  for (const Case& c : cases) {
    qnScriptedDriver::setDisplayDevices({device(c.secondaryId, 0), device(c.primaryId, DISPLAY_DEVICE_PRIMARY_DEVICE)});
    // Each case needs a fresh object, because the ids are read only on the first lookup and would
    // otherwise be those of the previous row.
    qnHardwareCaps caps;
    const int index = caps.GPU_DB_GetIndexFromDeviceID();  // reads the ids itself the first time
    EXPECT_EQ(caps.getPCIVendorID(), c.vendor) << c.primaryId;
    EXPECT_EQ(caps.getPCIDeviceID(), c.deviceId) << c.primaryId;
    if (c.name) {
      ASSERT_NE(index, -1) << c.primaryId;
      EXPECT_STREQ(qnHardwareCaps::GPU_DB_GetName(index), c.name);
    } else {
      EXPECT_EQ(index, -1) << c.primaryId;
    }
  }
  // The scripted devices are global to the driver and would otherwise still be answering in later
  // tests.
  qnScriptedDriver::reset();
#endif
}

// ---------------------------------------------------------------------------
// The engine without a renderer

TEST(EngineQuarnel, StartupWithoutRendererAndShutdownGiveEverythingBack) {
  const long before = qnKma::getLiveBlockCount();
  Quarnel* engine = Quarnel::getInstance();
  ASSERT_EQ(engine->startup("./"), QN_RETURN_CODE_OK);
  EXPECT_NE(engine->getImageLoader(), nullptr);
  // A relative path gets the directory given to startup() put in front; an absolute one passes
  // unchanged.
  EXPECT_EQ(engine->resolvePath("data/rock.jpg"), "./data/rock.jpg");
  EXPECT_EQ(engine->resolvePath("/abs/rock.jpg"), "/abs/rock.jpg");

  TraceCapture traces;
  EXPECT_EQ(engine->createRenderWindow(), nullptr);  // no renderer yet
  EXPECT_EQ(engine->startupRenderer(), QN_RETURN_CODE_ERROR);
  EXPECT_EQ(engine->initializeRenderer(static_cast<QN_RENDERER_TYPE>(7)), QN_RENDERER_NONE);

  // A missing image gives a trace and no texture, not a crash.
  EXPECT_EQ(qnTextureMgr::getInstance()->createTexture2D("data/no_such_file.jpg"), nullptr);
  EXPECT_TRUE(traces.contains("qnTextureMgr::createTexture2D(): [data/no_such_file.jpg] no texture created."));
  // The failed load must not leave an empty entry in the manager either.
  EXPECT_EQ(qnTextureMgr::getInstance()->getNumTextures(), 0);

  // The mesh, the skybox, the scene and the camera are never deleted here: shutdown() has to
  // release them, and the block count after it proves that it did.
  qnMesh* mesh = engine->createMesh("Sphere");
  ASSERT_NE(mesh, nullptr);
  ASSERT_EQ(mesh->buildSphere(50.0f, 30, 30), QN_RETURN_CODE_OK);
  qnSkybox* sky = engine->createSkybox("sky");
  ASSERT_NE(sky, nullptr);
  EXPECT_EQ(sky->loadFace("data/skybox/none.jpg", QN_CUBE_MAP_FACE_POSITIVE_X), QN_RETURN_CODE_ERROR);
  // The six cube faces are numbered 0 to 5, so 6 is the first invalid one.
  EXPECT_EQ(sky->getTexCoords(static_cast<QN_CUBE_MAP_FACE>(6)), nullptr);
  EXPECT_EQ(engine->createGrid(""), nullptr);
  qnScene* scene = qnSceneMgr::getInstance()->createScene("Main_Scene");
  ASSERT_NE(scene, nullptr);
  scene->addObject(mesh);
  qnCamera* camera = qnCameraMgr::getInstance()->createCameraPerspective("Main_Camera", 60.0f, 1.0f, 1.0f, 2000.0f);
  scene->addObject(camera);
  // This shows that the objects really hold counted memory; without it the comparison after the
  // shutdown could pass trivially.
  EXPECT_GT(qnKma::getLiveBlockCount(), before);

  EXPECT_EQ(engine->shutdown(), QN_RETURN_CODE_OK);
  EXPECT_EQ(qnKma::getLiveBlockCount(), before);
  // The managers can still be asked after the shutdown and must then be empty.
  EXPECT_EQ(qnSceneMgr::getInstance()->getNumScenes(), 0);
  EXPECT_EQ(qnCameraMgr::getInstance()->getNumCameras(), 0);
  EXPECT_EQ(engine->getImageLoader(), nullptr);
}
