// qnRendererOpenGL: the engine's renderer on OpenGL 2.0 over WGL. One object
// per process, made by createPlugin and driven by the engine through the
// qnRenderer operations; each role lives in its own source unit.
#pragma once

#include "qnRenderer.h"

// The renderer is written against the engine's names throughout.
using namespace Quarnel_nsp;

class qnRendererOpenGL final : public qnRenderer {
 public:
  qnRendererOpenGL();
  ~qnRendererOpenGL() override;

  QN_RETURN_CODE startup() override;
  QN_RETURN_CODE shutdown() override;

#define QN_OVERRIDE_OP(result, name, params) result name params override;
#define QN_OVERRIDE_ALIAS(result, name, first, params, args) \
  result name params override { return first args; }
  QN_RENDERER_OPERATIONS(QN_OVERRIDE_OP, QN_OVERRIDE_ALIAS)
#undef QN_OVERRIDE_OP
#undef QN_OVERRIDE_ALIAS
};

// The renderer's report and warning lines: "qnRendererOpenGL INFO: %s" and
// "qnRendererOpenGL *** WARNING ***: %s" around a printf-style message.
void _logInfo(const char* format, ...) __attribute__((format(printf, 1, 2)));
void _logWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
