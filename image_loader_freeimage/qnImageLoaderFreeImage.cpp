// The image-loader object: factory, identity, startup and shutdown.
#include "qnImageLoaderFreeImage.h"

#include "qnFreeImage.h"

#include "qnImageLoaderFreeImage_messages.h"
#include "qnPluginExport.h"
#include "qnPluginFrame.h"
#include "qnTraceMgr.h"

namespace {
const char* const kUnitTag = "qnImageLoaderFreeImage";
}

extern "C" QN_PLUGIN_EXPORT qnPlugin* createPlugin() {
  return qnPluginFrame::createGuarded<qnImageLoaderFreeImage>(kUnitTag, __LINE__);
}

qnImageLoaderFreeImage::qnImageLoaderFreeImage() {
  static const qnPluginFrame::Identity identity = {QN_PLUGIN_TYPE_IMAGE_LOADER,
                                                   "qnImageLoaderFreeImage",
                                                   "Quarnel FreeImage Image Loader Plugin",
                                                   "BUILD_DATE: [%s] - BUILD_TIME: [%s]",
                                                   1,
                                                   0,
                                                   0};
  qnPluginFrame::fillIdentity(this, identity, __DATE__, __TIME__);
  // A FreeImage linked statically (the Windows build) has no library
  // constructor to fill its format table; the calls are counted, so a
  // shared FreeImage that did it already takes them as well.
  FreeImage_Initialise(FALSE);
  qnImageLoaderMessages::attach();
}

qnImageLoaderFreeImage::~qnImageLoaderFreeImage() {
  qnImageLoaderMessages::detach();
  FreeImage_DeInitialise();
}

QN_RETURN_CODE qnImageLoaderFreeImage::startup() {
  _logInfo("%s", FreeImage_GetVersion());
  _logInfo("startup() ok.");
  return QN_RETURN_CODE_OK;
}

QN_RETURN_CODE qnImageLoaderFreeImage::shutdown() {
  _logInfo("shutdown() ok.");
  return QN_RETURN_CODE_OK;
}

void _logInfo(const char* format, ...) {
  va_list args;
  va_start(args, format);
  qnPluginFrame::logV(QN_TRACE_LEVEL_INFO, "qnImageLoaderFreeImage INFO: %s", format, args);
  va_end(args);
}
