#include "qnImageLoaderFreeImage_messages.h"

#include <cstring>
#include <mutex>

namespace qnImageLoaderMessages {
namespace {

// FreeImage formats every message into a buffer of this size, which it may
// fill without a terminating NUL.
const size_t kMessageSize = 512;

std::mutex g_attachMutex;
int g_attached = 0;
thread_local DecodeWatch* t_pWatch = nullptr;

bool _startsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

bool _contains(const char* text, const char* part) {
  const size_t length = std::strlen(part);
  for (size_t at = 0; at + length <= kMessageSize && text[at]; ++at)
    if (std::strncmp(text + at, part, length) == 0) return true;
  return false;
}

void _onMessage(FREE_IMAGE_FORMAT format, const char* message) {
  if (t_pWatch && message && meansDamage(format, message)) t_pWatch->record(message);
}

}  // namespace

// The rule. Most readers under FreeImage report a failure by returning no
// bitmap; their messages then change nothing. What matters are the messages
// of decoders that go on after damage and hand back a picture:
//
// - libjpeg (JPEG, and the JPEG inside JNG, MNG and PICT files) warns and
//   goes on. Its data-corruption warnings (jerror.h) mean blocks are missing
//   or wrong: "Premature end of JPEG file" (the rest is filled with grey),
//   "Corrupt JPEG data: premature end of data segment", "...: bad Huffman
//   code", "...: bad arithmetic code", "...: found marker ... instead of RST",
//   "...: N extraneous bytes before marker" (bytes the decoder could not
//   place), and "Inconsistent progression sequence". Damage, all of them,
//   except "Corrupt JPEG data: bad ICC marker", which concerns the colour
//   profile only. Harmless: "Warning: unknown JFIF revision number",
//   "Unknown Adobe color transform code", "Invalid SOS parameters for
//   sequential JPEG" (fields the decoder ignores) and "Unsupported marker
//   type" (an error FreeImage makes non-fatal; the marker is skipped).
//   libjpeg passes on only the first warning of a decode, so a picture whose
//   first warning is one of these harmless ones and whose data is cut later
//   is not seen here.
// - openjpeg (J2K, JP2) decodes a cut code stream partly. FreeImage prefixes
//   its errors with "Error:", which are damage, and its warnings with
//   "Warning:"; of those, a stream that ends early ("Stream too short",
//   "Stream does not end with EOC", "truncated", "Not enough data") is
//   damage, the rest (unknown boxes or markers) are not.
// - libpng's warnings are switched off by FreeImage, and every libpng error
//   ends the decode without a bitmap. libtiff's messages never reach
//   FreeImage (the library keeps its own handlers); FreeImage checks the
//   result of every strip and tile read. GIF and IFF readers say nothing
//   when their data runs out; the loaders check those files' data
//   themselves (qnImageLoaderFreeImage_guard).
// - Messages of FreeImage's own metadata readers (Exif, IPTC, TIFF tags) are
//   about metadata, never pixels: not damage.
bool meansDamage(FREE_IMAGE_FORMAT format, const char* message) {
  if (_startsWith(message, "Corrupt JPEG data")) return !_startsWith(message, "Corrupt JPEG data: bad ICC marker");
  if (_startsWith(message, "Premature end of JPEG file")) return true;
  if (_startsWith(message, "Inconsistent progression sequence")) return true;
  if (format == FIF_J2K || format == FIF_JP2) {
    if (_startsWith(message, "Error:")) return true;
    return _contains(message, "Stream too short") || _contains(message, "does not end with EOC") ||
           _contains(message, "truncated") || _contains(message, "Not enough data");
  }
  return false;
}

void attach() {
  std::lock_guard<std::mutex> lock(g_attachMutex);
  if (g_attached++ == 0) FreeImage_SetOutputMessage(_onMessage);
}

void detach() {
  std::lock_guard<std::mutex> lock(g_attachMutex);
  if (g_attached > 0 && --g_attached == 0) FreeImage_SetOutputMessage(nullptr);
}

DecodeWatch::DecodeWatch() : m_pOuter(t_pWatch), m_damaged(false) { t_pWatch = this; }

DecodeWatch::~DecodeWatch() { t_pWatch = m_pOuter; }

void DecodeWatch::record(const char* message) {
  if (m_damaged) return;
  m_damaged = true;
  size_t length = 0;
  while (length < kMessageSize && message[length]) ++length;
  m_message.assign(message, length);
  while (!m_message.empty() && (m_message.back() == '\n' || m_message.back() == '\r')) m_message.pop_back();
}

}  // namespace qnImageLoaderMessages
