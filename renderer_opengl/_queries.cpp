// Occlusion queries (samples passed) and timer queries (elapsed GPU time) on
// query names the caller owns, plus a begin/end pair that times a stretch of
// GPU work with one query the renderer owns.
//
// Each operation is one GL call behind the capability startup decided; a GPU
// without it gets no call at all (and results of 0), since the entry points
// were never loaded there.
#include <chrono>

#include <GL/gl.h>
#include <GL/glext.h>

#include "qnRendererOpenGL.h"
#include "qnTraceMgr.h"

namespace {

bool _occlusionQueries(qnRendererOpenGL* r) {
  const qnGLEntryPoints& gl = r->m_gl;
  return r->getHardwareCaps()->getGPUCap(QN_GPU_CAP_OCCLUSION_QUERY) == QN_TRUE && gl.glGenQueries &&
         gl.glDeleteQueries && gl.glBeginQuery && gl.glEndQuery && gl.glGetQueryObjectuiv;
}

// Timer queries run on the occlusion-query entry points, plus the 64-bit result.
bool _timerQueries(qnRendererOpenGL* r) {
  return r->getHardwareCaps()->getGPUCap(QN_GPU_CAP_TIMER_QUERY) == QN_TRUE && _occlusionQueries(r) &&
         r->m_gl.glGetQueryObjectui64vEXT;
}

// How long endTimer spins on the availability flag before it leaves the wait
// to the driver. A query that was begun completes, and the driver's own wait
// for the result then blocks until it has; one that never was (endTimer
// without beginTimer) would otherwise keep the render thread spinning forever.
constexpr std::chrono::milliseconds kTimerSpinLimit(1000);

}  // namespace

// --- query objects ---------------------------------------------------------------

void qnRendererOpenGL::genQueries(unsigned int* ids, int count) {
  if (ids && count > 0 && _occlusionQueries(this)) m_gl.glGenQueries(count, ids);
}

void qnRendererOpenGL::deleteQueries(unsigned int* ids, int count) {
  if (ids && count > 0 && _occlusionQueries(this)) m_gl.glDeleteQueries(count, ids);
}

// --- occlusion -------------------------------------------------------------------

void qnRendererOpenGL::beginOcclusionQuery(unsigned int id) {
  if (_occlusionQueries(this)) m_gl.glBeginQuery(GL_SAMPLES_PASSED, id);
}

void qnRendererOpenGL::endOcclusionQuery() {
  if (_occlusionQueries(this)) m_gl.glEndQuery(GL_SAMPLES_PASSED);
}

// With a non-zero flag: 1 once the result can be read without waiting, else
// 0. With 0: the samples that passed, waiting for the GPU if need be.
unsigned int qnRendererOpenGL::getOcclusionQueryResult(unsigned int id, int availability) {
  GLuint result = 0;
  if (_occlusionQueries(this))
    m_gl.glGetQueryObjectuiv(id, availability != 0 ? GL_QUERY_RESULT_AVAILABLE : GL_QUERY_RESULT, &result);
  return result;
}

// --- timer -----------------------------------------------------------------------

void qnRendererOpenGL::beginTimerQuery(unsigned int id) {
  if (_timerQueries(this)) m_gl.glBeginQuery(GL_TIME_ELAPSED_EXT, id);
}

void qnRendererOpenGL::endTimerQuery() {
  if (_timerQueries(this)) m_gl.glEndQuery(GL_TIME_ELAPSED_EXT);
}

// Nanoseconds need all 64 bits: 2^32 ns is barely more than 4 seconds.
uint64_t qnRendererOpenGL::getTimerQueryResult(unsigned int id, int availability) {
  if (!_timerQueries(this)) return 0;
  if (availability != 0) {
    GLuint available = 0;
    m_gl.glGetQueryObjectuiv(id, GL_QUERY_RESULT_AVAILABLE, &available);
    return available;
  }
  GLuint64EXT elapsed = 0;
  m_gl.glGetQueryObjectui64vEXT(id, GL_QUERY_RESULT, &elapsed);
  return elapsed;
}

// The renderer's own query is made on first use; shutdown deletes it.
void qnRendererOpenGL::beginTimer() {
  if (!_timerQueries(this)) return;
  if (m_queryObject == 0) this->genQueries(&m_queryObject, 1);
  this->beginTimerQuery(m_queryObject);
}

// Blocks the render thread until the GPU has finished the timed work, by
// spinning on the availability flag (no sleep: the point is to measure).
uint64_t qnRendererOpenGL::endTimer() {
  if (!_timerQueries(this) || m_queryObject == 0) return 0;
  this->endTimerQuery();
  const auto giveUp = std::chrono::steady_clock::now() + kTimerSpinLimit;
  while (this->getTimerQueryResult(m_queryObject, 1) == 0) {
    if (std::chrono::steady_clock::now() >= giveUp) {
      qnTraceMgr::getInstance()->logTrace(QN_TRACE_LEVEL_WARNING,
                                          "qnRendererOpenGL::endTimer(): timer result still not available after %d ms.",
                                          static_cast<int>(kTimerSpinLimit.count()));
      break;
    }
  }
  return this->getTimerQueryResult(m_queryObject, 0);
}
