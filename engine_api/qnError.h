// qnError: the engine's last error, a code and a description that starts
// with the name of the class that failed.
#pragma once

#include "qnConfig.h"

namespace Quarnel_nsp {

class QN_API qnError {
 public:
  enum { DESCRIPTION_SIZE = 1024 };

  static qnError* getInstance();

  void setCode(int code);
  // printf-style; a text longer than the record holds is cut.
  void setDescription(const char* format, ...) __attribute__((format(printf, 2, 3)));

  int getCode() const;
  // Copies the description into `out` (always terminated) and returns `out`.
  const char* getDescription(char* out, int outSize) const;

  // Code 0 and an empty description.
  void clear();

 private:
  qnError();
  qnError(const qnError&) = delete;
  qnError& operator=(const qnError&) = delete;
};

}  // namespace Quarnel_nsp
