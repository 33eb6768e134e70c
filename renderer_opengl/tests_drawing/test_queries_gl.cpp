// Occlusion and timer queries on Mesa: samples counted over a known quad,
// elapsed GPU time, the renderer's own timer, the full 64-bit result, and
// GPUs without the capabilities.
#include "drawing_fixture.h"

namespace {

// Recorded arguments are doubles, so callers write double(ids[1]): an unsigned variable inside the
// braces would be a narrowing conversion and would not compile.
GLCall _call(const char* name, std::initializer_list<double> args) { return GLCall(name, args); }

// Some GPU work worth timing: many full-window quads.
void _busyWork() {
  // 200 quads of 64 x 64 are 819200 pixels of fill, enough for an elapsed time above zero to be
  // expected.
  for (int i = 0; i < 200; ++i) glRectf(0, 0, 64, 64);
}

}  // namespace

TEST_F(DrawingOnMesa, AnOcclusionQueryCountsTheQuadsPixels) {
  ASSERT_EQ(QN_TRUE, caps->getGPUCap(QN_GPU_CAP_OCCLUSION_QUERY));
  unsigned int ids[2] = {0, 0};
  {
    GLCallLog log;
    r->genQueries(ids, 2);
    // ptrArg() takes the address of the array and not its contents, so the expectation can be
    // built after the names have been filled in.
    EXPECT_EQ(std::vector<GLCall>({_call("glGenQueries", {2, ptrArg(ids)})}), log.calls());
  }
  ASSERT_NE(0u, ids[0]);
  clearToBlack();
  {
    GLCallLog log;
    r->beginOcclusionQuery(ids[1]);
    glRectf(10, 20, 30, 28);  // 20 x 8 pixels
    r->endOcclusionQuery();
    // Only the begin and end pair is expected: the rectangle between them is not among the
    // recorded calls.
    EXPECT_EQ(std::vector<GLCall>({_call("glBeginQuery", {GL_SAMPLES_PASSED, double(ids[1])}),
                                   _call("glEndQuery", {GL_SAMPLES_PASSED})}),
              log.calls());
  }
  // The second argument picks the question: 0 asks for the sample count, 1 whether it is
  // available. Reading the count waits for the GPU, so the availability asked for afterwards must
  // be 1.
  EXPECT_EQ(160u, r->getOcclusionQueryResult(ids[1], 0));
  EXPECT_EQ(1u, r->getOcclusionQueryResult(ids[1], 1)) << "available once read";

  // The depth test hides half of a second quad behind the first one's depth.
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glRectf(0, 0, 10, 64);  // at depth 0.5: the window's left strip is now nearer
  r->beginOcclusionQuery(ids[1]);
  glPushMatrix();
  glTranslatef(0, 0, -0.5f);  // further away than the strip
  // 10 x 4 = 40 pixels, of which x from 5 to 10 lies over the strip and fails GL_LESS; the other 5
  // x 4 = 20 pass.
  glRectf(5, 0, 15, 4);
  glPopMatrix();
  r->endOcclusionQuery();
  // Asking for availability does not wait, so without finishing first the next line could still
  // see 0.
  r->finish(2);
  EXPECT_EQ(1u, r->getOcclusionQueryResult(ids[1], 1));
  EXPECT_EQ(20u, r->getOcclusionQueryResult(ids[1], 0)) << "only the part right of the strip";

  GLCallLog log;
  r->deleteQueries(ids, 2);
  EXPECT_EQ(std::vector<GLCall>({_call("glDeleteQueries", {2, ptrArg(ids)})}), log.calls());
  EXPECT_FALSE(proc<PFNGLISQUERYPROC>("glIsQuery")(ids[0]));
}

TEST_F(DrawingOnMesa, TimerQueriesMeasureGPUTime) {
  ASSERT_EQ(QN_TRUE, caps->getGPUCap(QN_GPU_CAP_TIMER_QUERY));
  unsigned int id = 0;
  r->genQueries(&id, 1);
  {
    GLCallLog log;
    r->beginTimerQuery(id);
    _busyWork();
    r->endTimerQuery();
    EXPECT_EQ(std::vector<GLCall>({_call("glBeginQuery", {GL_TIME_ELAPSED_EXT, double(id)}),
                                   _call("glEndQuery", {GL_TIME_ELAPSED_EXT})}),
              log.calls());
  }
  r->finish(2);
  EXPECT_EQ(1u, r->getTimerQueryResult(id, 1));
  // Opened after the availability question, so the single call counted below is the reading of the
  // result itself.
  GLCallLog log;
  EXPECT_GT(r->getTimerQueryResult(id, 0), 0u);
  EXPECT_EQ(1u, log.named("glGetQueryObjectui64vEXT").size());
  r->deleteQueries(&id, 1);
}

TEST_F(DrawingOnMesa, TheRenderersOwnTimerIsMadeOnFirstUse) {
  // Zero means that no query has been made yet; this must hold before beginTimer() or the test
  // would not show the creation.
  ASSERT_EQ(0u, m_renderer->m_queryObject);
  r->beginTimer();
  const unsigned int own = m_renderer->m_queryObject;
  EXPECT_NE(0u, own);
  _busyWork();
  const uint64_t first = r->endTimer();
  EXPECT_GT(first, 0u);

  GLCallLog log;
  r->beginTimer();
  _busyWork();
  EXPECT_GT(r->endTimer(), 0u);
  EXPECT_EQ(own, m_renderer->m_queryObject) << "the same query again";
  EXPECT_TRUE(log.named("glGenQueries").empty());
  // The result pointer belongs to endTimer() and is unknown here, so it is copied from the
  // recorded call; the comparison really checks the function, the query and GL_QUERY_RESULT.
  EXPECT_EQ(_call("glGetQueryObjectui64vEXT", {double(own), GL_QUERY_RESULT, log.calls().back().args[2]}),
            log.calls().back())
      << "the result is read after the availability";

  r->shutdown();
  EXPECT_EQ(0u, m_renderer->m_queryObject) << "shutdown deletes it";
  EXPECT_FALSE(proc<PFNGLISQUERYPROC>("glIsQuery")(own));
}

TEST_F(DrawingOnMesa, TimerResultsKeepAllSixtyFourBits) {
  qnGLEntryPoints table = m_renderer->m_gl;
  // 5000000000 is above the 32-bit limit of 4294967295; cut to 32 bits it would come back as
  // 705032704. The stub answers for any id, so query 1 need not exist.
  table.glGetQueryObjectui64vEXT = [](GLuint, GLenum, GLuint64* result) { *result = 5000000000ull; };
  replaceEntryPoints(table);
  EXPECT_EQ(5000000000ull, r->getTimerQueryResult(1, 0)) << "a 5-second query";
}

TEST_F(DrawingOnMesa, EndingATimerThatNeverBeganGivesUpInsteadOfSpinning) {
  unsigned int id = 0;
  r->genQueries(&id, 1);  // a name, but no query has run on it
  // Planted by hand, because beginTimer() would start a query and its result would then arrive.
  m_renderer->m_queryObject = id;
  TraceCapture trace;
  EXPECT_EQ(0u, r->endTimer());
  EXPECT_TRUE(trace.contains("qnRendererOpenGL::endTimer(): timer result still not available"));
}

TEST_F(DrawingOnMesa, WithoutQueryCapabilitiesNothingReachesGL) {
  unsigned int id = 0;
  // Generated while the capabilities are still on, so the calls below are given a real name to
  // ignore.
  r->genQueries(&id, 1);
  CapOverride noTimer(caps, QN_GPU_CAP_TIMER_QUERY, QN_FALSE);
  {
    GLCallLog log;
    r->beginTimerQuery(id);
    r->endTimerQuery();
    EXPECT_EQ(0u, r->getTimerQueryResult(id, 0));
    r->beginTimer();
    EXPECT_EQ(0u, r->endTimer());
    EXPECT_TRUE(log.calls().empty());
    EXPECT_EQ(0u, m_renderer->m_queryObject);
  }
  CapOverride noOcclusion(caps, QN_GPU_CAP_OCCLUSION_QUERY, QN_FALSE);
  unsigned int more[2] = {0, 0};
  GLCallLog log;
  // Tried only with both capabilities off; the array must then keep its zeros.
  r->genQueries(more, 2);
  r->beginOcclusionQuery(id);
  r->endOcclusionQuery();
  EXPECT_EQ(0u, r->getOcclusionQueryResult(id, 0));
  r->deleteQueries(&id, 1);
  r->genQueries(nullptr, 3);
  EXPECT_TRUE(log.calls().empty());
  EXPECT_EQ(0u, more[0]);
}
