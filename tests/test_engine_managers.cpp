// The five by-name managers (GPU effects, materials, scenes, textures,
// cameras) keep their objects one way: one table of cases runs over all.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "qnCamera.h"
#include "qnError.h"
#include "qnGpuShader.h"
#include "qnMaterial.h"
#include "qnScene.h"
#include "qnTexture.h"
#include "trace_capture.h"

using namespace Quarnel_nsp;

namespace {

// One row of the table. Objects travel as void* so that five unrelated types fit one struct; a
// pointer that is to be read through nameOf must come from the same row, because the cast back to
// the real type is unchecked.
struct Manager {
  const char* manager;  // as the reports name it
  const char* kind;
  // The plural appears only in the refusal of a destroy; the other reports use the singular.
  const char* kinds;
  // Text only: it is spliced into the expected trace and does not select the function that create
  // calls.
  const char* createMethod;
  const char* destroyMethod;
  std::function<void*(const char*)> create;
  std::function<void*(const char*)> get;
  std::function<QN_RETURN_CODE(void*)> destroy;
  std::function<int()> count;
  std::function<const char*(void*)> nameOf;
};

// Callers spell out both template arguments, since T cannot be deduced from a lambda passed as a
// std::function.
template <class Mgr, class T>
Manager _manager(const char* manager, const char* kind, const char* kinds, const char* createMethod,
                 const char* destroyMethod, Mgr* mgr, std::function<T*(const char*)> create,
                 T* (Mgr::*get)(const char*) const, QN_RETURN_CODE (Mgr::*destroy)(T*), int (Mgr::*count)() const) {
  // The lambdas capture by copy, because they outlive this call's parameters. Casting void* to T*
  // reads nothing, so destroy can be handed a pointer that is no T at all.
  return {manager,
          kind,
          kinds,
          createMethod,
          destroyMethod,
          [=](const char* name) -> void* { return create(name); },
          [=](const char* name) -> void* { return (mgr->*get)(name); },
          [=](void* object) { return (mgr->*destroy)(static_cast<T*>(object)); },
          [=] { return (mgr->*count)(); },
          [](void* object) { return static_cast<T*>(object)->getName(); }};
}

// Each call builds a new table over the same singletons, so whatever one test leaves in a manager
// is still there for the next. The camera row fixes valid projection values, which leaves the name
// as the only input that varies.
std::vector<Manager> _managers() {
  qnGPUShaderMgr* shaders = qnGPUShaderMgr::getInstance();
  qnMaterialMgr* materials = qnMaterialMgr::getInstance();
  qnSceneMgr* scenes = qnSceneMgr::getInstance();
  qnTextureMgr* textures = qnTextureMgr::getInstance();
  qnCameraMgr* cameras = qnCameraMgr::getInstance();
  return {
      _manager<qnGPUShaderMgr, qnGpuShader>(
          "qnGPUShaderMgr", "effect", "effects", "createGPUShader", "killGpuShader", shaders,
          [=](const char* name) { return shaders->createGPUShader(name); }, &qnGPUShaderMgr::getGpuShader,
          &qnGPUShaderMgr::killGpuShader, &qnGPUShaderMgr::getNumGpuShaders),
      _manager<qnMaterialMgr, qnMaterial>(
          "qnMaterialMgr", "material", "materials", "createMaterial", "destroyMaterial", materials,
          [=](const char* name) { return materials->createMaterial(name); },
          static_cast<qnMaterial* (qnMaterialMgr::*)(const char*) const>(&qnMaterialMgr::getMaterial),
          &qnMaterialMgr::destroyMaterial, &qnMaterialMgr::getNumMaterials),
      _manager<qnSceneMgr, qnScene>(
          "qnSceneMgr", "scene", "scenes", "createScene", "destroyScene", scenes,
          [=](const char* name) { return scenes->createScene(name); }, &qnSceneMgr::getScene,
          &qnSceneMgr::destroyScene, &qnSceneMgr::getNumScenes),
      _manager<qnTextureMgr, qnTexture>(
          "qnTextureMgr", "texture", "textures", "createTexture", "destroyTexture", textures,
          [=](const char* name) { return textures->createTexture(name); }, &qnTextureMgr::getTexture,
          &qnTextureMgr::destroyTexture, &qnTextureMgr::getNumTextures),
      _manager<qnCameraMgr, qnCamera>(
          "qnCameraMgr", "camera", "cameras", "createCameraPerspective", "destroyCamera", cameras,
          [=](const char* name) { return cameras->createCameraPerspective(name, 60.0f, 1.0f, 1.0f, 100.0f); },
          &qnCameraMgr::getCamera, &qnCameraMgr::destroyCamera, &qnCameraMgr::getNumCameras),
  };
}

// Returns a std::string so that the text is copied before the local buffer goes away.
std::string _lastError() {
  char description[qnError::DESCRIPTION_SIZE];
  return qnError::getInstance()->getDescription(description, sizeof(description));
}

// The text of %p depends on the C library, null included, so the expected address is printed here
// at run time and not written out as a literal.
std::string _address(const void* p) {
  char text[32];
  std::snprintf(text, sizeof(text), "%p", p);
  return text;
}

}  // namespace

TEST(EngineManagers, CreateGetAndDestroyByName) {
  for (const Manager& m : _managers()) {
    SCOPED_TRACE(m.manager);
    const std::string prefix = std::string(m.manager) + "::";
    // The manager may already hold objects, so counts are compared with this start value and not
    // with zero.
    const int before = m.count();
    TraceCapture traces;
    void* object = m.create("one");
    // An ASSERT leaves the whole test, remaining managers included; going on would read the name
    // through a null pointer.
    ASSERT_NE(object, nullptr);
    EXPECT_STREQ(m.nameOf(object), "one");
    EXPECT_EQ(m.get("one"), object);
    EXPECT_EQ(m.count(), before + 1);
    // For the scene row this expects "qnSceneMgr::createScene(): scene [one] created."
    EXPECT_TRUE(traces.contains(prefix + m.createMethod + "(): " + m.kind + " [one] created."));
    EXPECT_EQ(traces.count(QN_TRACE_LEVEL_WARNING), 0);

    EXPECT_EQ(m.destroy(object), QN_RETURN_CODE_OK);
    EXPECT_TRUE(traces.contains(prefix + m.destroyMethod + "(): " + m.kind + " [one] destroyed."));
    // From here on the object is checked by name only, as its pointer no longer refers to a live
    // object.
    EXPECT_EQ(m.get("one"), nullptr);
    EXPECT_EQ(m.count(), before);
    void* again = m.create("one");
    EXPECT_NE(again, nullptr) << "the name is free again";
    EXPECT_EQ(m.destroy(again), QN_RETURN_CODE_OK);
  }
}

TEST(EngineManagers, RefusedNamesSetTheLastErrorAndKeepNothing) {
  struct Case {
    const char* name;
    const char* shown;
    const char* why;
  } cases[] = {
      {"taken", "taken", "already exists."},
      {"", "", "needs a name."},
      {nullptr, "(null)", "needs a name."},
  };
  for (const Manager& m : _managers()) {
    SCOPED_TRACE(m.manager);
    void* taken = m.create("taken");
    ASSERT_NE(taken, nullptr);
    // Counted after "taken" was made, so a refusal must leave exactly this number.
    const int before = m.count();
    for (const Case& c : cases) {
      SCOPED_TRACE(c.shown);
      // A new capture and a cleared error for each case, so that the single warning and the code
      // belong to this refusal alone.
      TraceCapture traces;
      qnError::getInstance()->clear();
      EXPECT_EQ(m.create(c.name), nullptr);
      EXPECT_EQ(m.count(), before);
      EXPECT_EQ(traces.count(QN_TRACE_LEVEL_WARNING), 1);
      EXPECT_TRUE(traces.contains(std::string(m.manager) + "::" + m.createMethod + "(): " + m.kind + " [" + c.shown +
                                  "] " + c.why));
      EXPECT_EQ(qnError::getInstance()->getCode(), QN_RETURN_CODE_BAD_PARAMETER);
      // The last error leaves out the method that the trace names: "qnTextureMgr: texture [taken]
      // already exists."
      EXPECT_EQ(_lastError(), std::string(m.manager) + ": " + m.kind + " [" + c.shown + "] " + c.why);
    }
    EXPECT_EQ(m.get("taken"), taken) << "the first of that name is untouched";
    EXPECT_EQ(m.destroy(taken), QN_RETURN_CODE_OK);
  }
}

TEST(EngineManagers, LookUpsOfUnknownNamesSayNothing) {
  for (const Manager& m : _managers()) {
    SCOPED_TRACE(m.manager);
    TraceCapture traces;
    // Cleared first, so the OK code at the end shows that none of the three look-ups set an error.
    qnError::getInstance()->clear();
    EXPECT_EQ(m.get("nobody"), nullptr);
    EXPECT_EQ(m.get(""), nullptr);
    EXPECT_EQ(m.get(nullptr), nullptr);
    EXPECT_TRUE(traces.lines.empty());
    EXPECT_EQ(qnError::getInstance()->getCode(), QN_RETURN_CODE_OK);
  }
}

// Null, foreign and already destroyed objects: refused by their address
// alone (the sanitizer run would see a read of the freed or foreign one).
TEST(EngineManagers, DestroyRefusesWhatTheManagerDoesNotHold) {
  int notAnObject = 0;
  for (const Manager& m : _managers()) {
    SCOPED_TRACE(m.manager);
    // Made and destroyed before the loop, with no create in between: a new object could be given
    // the same address, and destroying the stale pointer would then succeed.
    void* gone = m.create("gone");
    ASSERT_NE(gone, nullptr);
    ASSERT_EQ(m.destroy(gone), QN_RETURN_CODE_OK);
    const int before = m.count();
    for (void* object : {static_cast<void*>(nullptr), static_cast<void*>(&notAnObject), gone}) {
      TraceCapture traces;
      qnError::getInstance()->clear();
      EXPECT_EQ(m.destroy(object), QN_RETURN_CODE_BAD_PARAMETER);
      // Built from the pointer's value alone; the trace and the last error must both end in this
      // same sentence.
      const std::string why = _address(object) + " is not one of this manager's " + m.kinds + ".";
      EXPECT_TRUE(traces.contains(std::string(m.manager) + "::" + m.destroyMethod + "(): " + why));
      EXPECT_EQ(traces.count(QN_TRACE_LEVEL_WARNING), 1);
      EXPECT_EQ(qnError::getInstance()->getCode(), QN_RETURN_CODE_BAD_PARAMETER);
      EXPECT_EQ(_lastError(), std::string(m.manager) + ": " + why);
      EXPECT_EQ(m.count(), before);
    }
  }
}
