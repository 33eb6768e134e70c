// Operations whose behaviour is built in later steps. Each does nothing (and
// reports failure where it has a result code) until its own unit replaces it.
#include "qnRendererOpenGL.h"
#include "qnTraceMgr.h"

