// What the codecs under FreeImage say while a picture decodes.
//
// Some codecs meet damaged data, say so, and carry on: libjpeg fills the
// rest of a cut picture with grey and warns "Premature end of JPEG file",
// openjpeg decodes what a cut code stream holds. FreeImage passes these
// messages to the one output-message handler of the process and returns the
// bitmap as if nothing happened. The plug-in installs that handler while it
// is loaded and records, per thread and per decode, whether a message meant
// that the picture is incomplete or wrong; such a decode is a failed one.
//
// The rule (which messages mean damage) is in qnImageLoaderFreeImage_messages.cpp.
#pragma once

#include "qnFreeImage.h"

#include <string>

namespace qnImageLoaderMessages {

// Installs the handler when the first loader object is made and removes it
// when the last one goes, so that FreeImage never calls into an unloaded
// plug-in. FreeImage keeps one handler for the process: while the plug-in is
// loaded it is this one (there is nothing to chain to).
void attach();
void detach();

// True when `message`, reported by FreeImage's reader of `format` (or a
// reader it called), says the picture being decoded is incomplete or wrong.
// `message` is read up to its NUL or its 512th byte, FreeImage's buffer size.
bool meansDamage(FREE_IMAGE_FORMAT format, const char* message);

// Records damage reported on this thread for as long as it lives.
class DecodeWatch {
 public:
  DecodeWatch();
  ~DecodeWatch();
  DecodeWatch(const DecodeWatch&) = delete;
  DecodeWatch& operator=(const DecodeWatch&) = delete;

  bool damaged() const { return m_damaged; }
  // The first message that meant damage.
  const std::string& message() const { return m_message; }

  void record(const char* message);

 private:
  DecodeWatch* m_pOuter;  // a decode FreeImage starts from inside another
  bool m_damaged;
  std::string m_message;
};

}  // namespace qnImageLoaderMessages
