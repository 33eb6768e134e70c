// GLSL programs on Mesa: compile, attach, link on activation, logs of the
// failures, uniforms and attribute bindings given by name.
#include <cstring>
#include <memory>

#include "resources_fixture.h"

namespace {

// The attribute is passed on to the pixel shader and used there; a linker may drop an unused one,
// and then it would have no location to check.
const char* const kVertex =
    "attribute vec4 tangent;\n"
    "varying vec4 v_tangent;\n"
    "void main() { v_tangent = tangent; gl_Position = ftransform(); }\n";
// Every uniform contributes to the colour for the same reason: one that is optimised away has no
// location, and its value could not be read back.
const char* const kPixel =
    "uniform vec4 tint;\n"
    "uniform float gain;\n"
    "uniform int mode;\n"
    "uniform mat4 warp;\n"
    "varying vec4 v_tangent;\n"
    "void main() { gl_FragColor = (warp * tint) * gain + v_tangent * float(mode); }\n";

// A shader record that gives its sources and logs back to the engine.
struct Shader : qnGpuShaderData {
  // The defaults build a working program; a test that needs a failure passes its own source for
  // one stage.
  explicit Shader(const char* name, const char* vertex = kVertex, const char* pixel = kPixel) {
    setName(name);
    setVertexSource(vertex);
    setPixelSource(pixel);
  }
  ~Shader() { freeMemory(); }
};

std::unique_ptr<Shader> _shader(const char* name, const char* vertex = kVertex, const char* pixel = kPixel) {
  return std::make_unique<Shader>(name, vertex, pixel);
}

}  // namespace

TEST_F(ResourcesOnMesa, AProgramIsBuiltLinkedOnFirstUseAndSwitchedOnlyWhenItChanges) {
  ASSERT_EQ(QN_TRUE, caps->getGPUCap(QN_GPU_CAP_GLSL));
  auto shader = _shader("phong");
  TraceCapture traces;
  // The program comes first, because compiling a shader also attaches it to the program.
  r->createGpuProgram(shader.get());
  ASSERT_NE(0u, shader->m_program);
  EXPECT_EQ(1, r->isGpuProgramValid(shader.get()));
  ASSERT_EQ(QN_RETURN_CODE_OK, r->createGpuVertexShader(shader.get()));
  ASSERT_EQ(QN_RETURN_CODE_OK, r->createGpuPixelShader(shader.get()));
  EXPECT_EQ(1, shader->m_vertexShaderCompiled);
  EXPECT_EQ(1, shader->m_pixelShaderCompiled);
  EXPECT_TRUE(
      traces.contains("qnRendererOpenGL::createGpuVertexShader(): GL2 codepath - Vertex Shader [phong] "
                      "successfully compiled and attached."));
  EXPECT_TRUE(
      traces.contains("qnRendererOpenGL::createGpuPixelShader(): GL2 codepath - Pixel Shader [phong] "
                      "successfully compiled and attached."));
  EXPECT_EQ(0, shader->m_linked) << "linking waits for the first activation";

  // Opened after the build, so the counts below belong to the two activations alone.
  GLCallLog log;
  r->activeGpuShader(shader.get());
  r->activeGpuShader(shader.get());
  EXPECT_EQ(1, shader->m_linked);
  EXPECT_TRUE(
      traces.contains("qnRendererOpenGL::activeGpuShader(): GL2 codepath - Shader program [phong] "
                      "successfully linked."));
  EXPECT_EQ(1u, log.named("glLinkProgram").size());
  // One call for two activations: the second finds the program already current and neither links
  // nor switches.
  EXPECT_EQ(std::vector<GLCall>({{"glUseProgram", {double(shader->m_program)}}}), log.named("glUseProgram"));
  EXPECT_EQ(static_cast<GLint>(shader->m_program), integer(GL_CURRENT_PROGRAM));
  // The cached program must agree with GL's own state, since the cache decides whether a later
  // switch is skipped.
  EXPECT_EQ(shader->m_program, cache().m_currentProgram);

  log.clear();
  r->activeGpuShader(nullptr);
  r->activeGpuShader(nullptr);  // always made, even when nothing is in use
  // Unlike a repeated program, a repeated null is not filtered through the cache, so both calls
  // reach GL.
  EXPECT_EQ(2u, log.named("glUseProgram").size());
  EXPECT_EQ(0, integer(GL_CURRENT_PROGRAM));
  EXPECT_EQ(0u, cache().m_currentProgram);

  // Kept in a local, because destroying the program sets the handle in the record to 0.
  const unsigned int program = shader->m_program;
  r->destroyGpuProgram(shader.get());
  EXPECT_EQ(0u, shader->m_program);
  EXPECT_EQ(0u, shader->m_vertexShader);
  EXPECT_EQ(0u, shader->m_pixelShader);
  EXPECT_EQ(0, shader->m_linked);
  EXPECT_EQ(1, shader->m_vertexShaderCompiled) << "the compiled marks stay";
  // GL deletes a program at once only if it is not in use; the earlier switch to no program is
  // what makes this check hold.
  EXPECT_FALSE(proc<PFNGLISPROGRAMPROC>("glIsProgram")(program));
  EXPECT_TRUE(
      traces.contains("qnRendererOpenGL::destroyGpuProgram(): GL2 codepath - Shader program [phong] "
                      "successfully deleted."));
}

TEST_F(ResourcesOnMesa, AShaderThatFailsToCompileReportsTheDriversLog) {
  // The undeclared name is chosen to turn up in the driver's message, whatever the rest of its
  // wording.
  auto shader = _shader("broken", kVertex, "void main() { gl_FragColor = undeclared; }\n");
  r->createGpuProgram(shader.get());
  // The vertex stage compiles, so the failure below belongs to the pixel stage alone.
  ASSERT_EQ(QN_RETURN_CODE_OK, r->createGpuVertexShader(shader.get()));
  TraceCapture traces;
  GLCallLog log;
  EXPECT_EQ(QN_RETURN_CODE_ERROR, r->createGpuPixelShader(shader.get()));
  EXPECT_EQ(0, shader->m_pixelShaderCompiled);
  EXPECT_NE(0u, shader->m_pixelShader) << "the object stays in the record";
  // A failed compile stops before the attach, so the program is not given a broken shader.
  EXPECT_TRUE(log.named("glAttachShader").empty()) << "nothing attached";

  ASSERT_NE(nullptr, shader->m_pPixelLog);
  // A size of 1 would be an empty text with just its terminating zero.
  EXPECT_GT(shader->m_pixelLogSize, 1);
  EXPECT_NE(nullptr, std::strstr(shader->getPixelLog(), "undeclared"));
  ASSERT_EQ(1, traces.count(QN_TRACE_LEVEL_WARNING));
  EXPECT_TRUE(traces.contains(std::string("qnRendererOpenGL::_printGpuPixelShaderInfoLog(): [broken] - ") +
                              shader->getPixelLog()));

  // A second failure replaces the log buffer rather than adding one.
  const long blocks = qnKma::getLiveBlockCount();
  // The record already holds a log at this point; if it were not freed before the new one is
  // allocated, the count of live blocks would go up by one.
  EXPECT_EQ(QN_RETURN_CODE_ERROR, r->createGpuPixelShader(shader.get()));
  EXPECT_EQ(blocks, qnKma::getLiveBlockCount());
}

TEST_F(ResourcesOnMesa, AFailedLinkIsRetriedAndReportedAtEveryActivation) {
  // Compiles, but a program without a main cannot link.
  auto shader = _shader("headless", "void notMain() {}\n", "void main() { gl_FragColor = vec4(1.0); }\n");
  r->createGpuProgram(shader.get());
  // Compiling one stage does not ask for a main, so this succeeds and the fault appears only at
  // the link.
  ASSERT_EQ(QN_RETURN_CODE_OK, r->createGpuVertexShader(shader.get()));
  ASSERT_EQ(QN_RETURN_CODE_OK, r->createGpuPixelShader(shader.get()));
  auto good = _shader("good");
  r->createGpuProgram(good.get());
  r->createGpuVertexShader(good.get());
  r->createGpuPixelShader(good.get());
  // A working program is put in use first, so the test can tell "left as it was" from "nothing in
  // use".
  r->activeGpuShader(good.get());

  TraceCapture traces;
  GLCallLog log;
  r->activeGpuShader(shader.get());
  r->activeGpuShader(shader.get());
  // The linked mark stays 0 after a failure, so each activation tries again: two activations, two
  // links and two warnings.
  EXPECT_EQ(2u, log.named("glLinkProgram").size());
  EXPECT_EQ(2, traces.count(QN_TRACE_LEVEL_WARNING));
  EXPECT_TRUE(traces.contains("qnRendererOpenGL::_printGpuProgramInfoLog(): [headless] - "));
  EXPECT_EQ(0, shader->m_linked);
  EXPECT_NE(nullptr, shader->m_pProgramLog);
  // A program that did not link is not passed to glUseProgram, which would be an error in GL.
  EXPECT_TRUE(log.named("glUseProgram").empty());
  EXPECT_EQ(static_cast<GLint>(good->m_program), integer(GL_CURRENT_PROGRAM)) << "the previous program stays in use";
  r->activeGpuShader(nullptr);
}

TEST_F(ResourcesOnMesa, PendingUniformsAreSentByNameToTheProgramInUse) {
  auto shader = _shader("uniforms");
  r->createGpuProgram(shader.get());
  r->createGpuVertexShader(shader.get());
  r->createGpuPixelShader(shader.get());
  // Uniform values go to the program in use, so the activation, and with it the link, must come
  // before the update.
  r->activeGpuShader(shader.get());

  float warp[16] = {};
  // Values 1 to 16 are all different, so an element in the wrong place can be recognised.
  for (int i = 0; i < 16; ++i) warp[i] = static_cast<float>(i + 1);
  shader->setUniformVec4("tint", 0.1f, 0.2f, 0.3f, 0.4f);
  shader->setUniformFloat("gain", 2.5f);
  shader->setUniformInt("mode", 3);
  shader->setUniformMat4("warp", warp);
  shader->setUniformFloat("missing", 1.0f);  // not in the program
  shader->setUniformFloat("gain", 3.5f);     // same entry, new value
  // Six calls but five entries, since the second "gain" reuses the first one's. They keep the
  // order in which they were added, which makes "missing" entry 4.
  ASSERT_EQ(5, shader->m_numUniforms);
  shader->m_uniforms[4].m_type = static_cast<QN_UNIFORM_TYPE>(5);  // a type that sends nothing

  GLCallLog log;
  r->updateGpuShaderUniforms(shader.get());
  // The mark is cleared for each entry, also for the name the program lacks and the type that
  // sends nothing; otherwise those would be looked up again at every update.
  for (int i = 0; i < shader->m_numUniforms; ++i) EXPECT_EQ(0, shader->m_uniforms[i].m_pending) << i;
  EXPECT_EQ(5u, log.named("glGetUniformLocation").size()) << "looked up anew, one per pending entry";

  const auto getUniformfv = proc<PFNGLGETUNIFORMFVPROC>("glGetUniformfv");
  const auto getUniformiv = proc<PFNGLGETUNIFORMIVPROC>("glGetUniformiv");
  const auto location = proc<PFNGLGETUNIFORMLOCATIONPROC>("glGetUniformLocation");
  GLfloat values[16];
  getUniformfv(shader->m_program, location(shader->m_program, "tint"), values);
  EXPECT_FLOAT_EQ(0.3f, values[2]);
  getUniformfv(shader->m_program, location(shader->m_program, "gain"), values);
  EXPECT_FLOAT_EQ(3.5f, values[0]);
  GLint mode = 0;
  getUniformiv(shader->m_program, location(shader->m_program, "mode"), &mode);
  EXPECT_EQ(3, mode);
  getUniformfv(shader->m_program, location(shader->m_program, "warp"), values);
  // Element 1 of the source is 2; a transposed upload would put element 4, which is 5, in its
  // place.
  EXPECT_FLOAT_EQ(2.0f, values[1]) << "sent untransposed";

  // Nothing pending: nothing looked up.
  log.clear();
  r->updateGpuShaderUniforms(shader.get());
  EXPECT_TRUE(log.calls().empty());

  // The direct setters act on the program in use.
  r->setUniform4f(shader->m_program, "tint", 1, 2, 3, 4);
  r->setUniformMatrix4fv(shader->m_program, "warp", warp);
  // Neither an unknown name nor a null one leads to a glUniform1f call.
  r->setUniform1f(shader->m_program, "nothere", 1.0f);
  r->setUniform1f(shader->m_program, nullptr, 1.0f);
  // The arguments are the location, a count of one matrix, no transposition and the caller's own
  // array.
  EXPECT_EQ(GLCall("glUniformMatrix4fv", {double(location(shader->m_program, "warp")), 1, GL_FALSE, ptrArg(warp)}),
            log.named("glUniformMatrix4fv").at(0));
  EXPECT_EQ(1u, log.named("glUniform4f").size());
  EXPECT_TRUE(log.named("glUniform1f").empty());
  getUniformfv(shader->m_program, location(shader->m_program, "tint"), values);
  // The fourth component was 0.4 from the pending update, so 4 shows that the direct setter
  // replaced it.
  EXPECT_FLOAT_EQ(4.0f, values[3]);
  r->activeGpuShader(nullptr);
}

TEST_F(ResourcesOnMesa, AttributeBindingsByNameTakeEffectAtTheNextLink) {
  auto shader = _shader("attribs");
  r->createGpuProgram(shader.get());
  r->createGpuVertexShader(shader.get());
  r->createGpuPixelShader(shader.get());
  // Only noted in the record; GL hears of it in the update below.
  shader->setAttribLocation("tangent", 5);

  GLCallLog log;
  r->updateGpuShaderAttribLocations(shader.get());
  EXPECT_EQ(0, shader->m_attribsPending);
  EXPECT_EQ(1u, log.named("glBindAttribLocation").size());
  r->updateGpuShaderAttribLocations(shader.get());  // nothing pending
  EXPECT_EQ(1u, log.named("glBindAttribLocation").size());
  // The first activation links the program. The update has to come before it, since GL applies
  // attribute bindings only when linking.
  r->activeGpuShader(shader.get());
  const auto getAttribLocation = proc<PFNGLGETATTRIBLOCATIONPROC>("glGetAttribLocation");
  EXPECT_EQ(5, getAttribLocation(shader->m_program, "tangent"));

  // The direct form refuses index 0 (and below) and a missing name.
  log.clear();
  r->bindGpuShaderAttribLocation(shader->m_program, "tangent", 0);
  r->bindGpuShaderAttribLocation(shader->m_program, nullptr, 2);
  EXPECT_TRUE(log.calls().empty());
  r->bindGpuShaderAttribLocation(shader->m_program, "tangent", 2);
  ASSERT_EQ(1u, log.calls().size());
  EXPECT_EQ("glBindAttribLocation", log.calls()[0].name);
  // The arguments are program, index and name, so position 1 is the index.
  EXPECT_EQ(2, log.calls()[0].args[1]);
  r->activeGpuShader(nullptr);
}

TEST_F(ResourcesOnMesa, DestroyingAProgramDestroysOnlyTheShadersItHas) {
  auto shader = _shader("vertexOnly");
  TraceCapture traces;
  r->destroyGpuProgram(shader.get());  // program 0: nothing
  EXPECT_TRUE(traces.lines.empty());

  r->createGpuProgram(shader.get());
  r->createGpuVertexShader(shader.get());
  // Read before the destroy resets the record, to ask GL about the object afterwards.
  const unsigned int vertex = shader->m_vertexShader;
  r->destroyGpuProgram(shader.get());
  EXPECT_TRUE(
      traces.contains("qnRendererOpenGL::destroyGpuVertexShader(): GL2 codepath - Vertex Shader [vertexOnly] "
                      "successfully detached and deleted."));
  // The pixel shader was not created, so its handle is 0 and its destroy step is skipped without a
  // message.
  EXPECT_FALSE(traces.contains("destroyGpuPixelShader"));
  EXPECT_TRUE(
      traces.contains("qnRendererOpenGL::destroyGpuProgram(): GL2 codepath - Shader program [vertexOnly] "
                      "successfully deleted."));
  // A deleted shader lives on while it is attached, so this also shows that it was detached.
  EXPECT_FALSE(proc<PFNGLISSHADERPROC>("glIsShader")(vertex));
}

TEST_F(ResourcesOnMesa, ASecondCompileReplacesTheShaderHandle) {
  auto shader = _shader("twice");
  r->createGpuProgram(shader.get());
  r->createGpuVertexShader(shader.get());
  const unsigned int first = shader->m_vertexShader;
  // No destroy in between: a new object is compiled and attached, and its handle overwrites the
  // first.
  r->createGpuVertexShader(shader.get());
  EXPECT_NE(first, shader->m_vertexShader);
  GLint attached = 0;
  // Asked of GL, since the record has room for just one vertex shader handle and cannot show the
  // count.
  proc<PFNGLGETPROGRAMIVPROC>("glGetProgramiv")(shader->m_program, GL_ATTACHED_SHADERS, &attached);
  EXPECT_EQ(2, attached) << "both objects are attached; the first is no longer kept";
}

TEST_F(ResourcesOnMesa, WithoutGlslEveryShaderOperationDoesNothing) {
  caps->setGPUCap(QN_GPU_CAP_GLSL, QN_FALSE);
  auto shader = _shader("none");
  GLCallLog log;
  r->createGpuProgram(shader.get());
  EXPECT_EQ(0u, shader->m_program);
  EXPECT_EQ(QN_RETURN_CODE_ERROR, r->createGpuVertexShader(shader.get()));
  EXPECT_EQ(QN_RETURN_CODE_ERROR, r->createGpuPixelShader(shader.get()));
  EXPECT_EQ(0, r->isGpuProgramValid(shader.get()));
  r->activeGpuShader(shader.get());
  r->activeGpuShader(nullptr);
  // Program 1 and "x" need not exist, because the missing capability stops the call before any
  // lookup.
  r->setUniform1i(1, "x", 1);
  EXPECT_TRUE(log.calls().empty());
}
