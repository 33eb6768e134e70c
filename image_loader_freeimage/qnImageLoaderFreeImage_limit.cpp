/*
 * Turns an environment variable's text into the loaders' pixel limit, using the default unless it
 * is a plain positive decimal.
 */
#include "qnImageLoaderFreeImage_limit.h"

#include <cerrno>
#include <cstdlib>

#include "qnTraceMgr.h"

using namespace Quarnel_nsp;

namespace qnImageLoaderLimit {

unsigned long long maxPixels() {
  const char* text = std::getenv("QN_IMAGE_MAX_PIXELS");
  if (!text) return kDefaultMaxPixels;
  // Digits only: strtoull alone would take "-5", " 7" or "12abc".
  bool digits = *text != '\0';
  for (const char* c = text; *c; ++c) digits = digits && *c >= '0' && *c <= '9';
  // strtoull sets errno on overflow but never clears it, so a stale ERANGE would reject a good
  // value.
  errno = 0;
  const unsigned long long value = digits ? std::strtoull(text, nullptr, 10) : 0;
  // A limit of 0 would refuse every picture that has pixels.
  if (!digits || errno == ERANGE || value == 0) {
    qnTraceMgr::getInstance()->logTrace(
        QN_TRACE_LEVEL_WARNING,
        "qnImageLoaderFreeImage::load(): QN_IMAGE_MAX_PIXELS=[%s] is not a positive integer; the limit stays at "
        "%llu pixels.",
        text, kDefaultMaxPixels);
    return kDefaultMaxPixels;
  }
  return value;
}

}  // namespace qnImageLoaderLimit
