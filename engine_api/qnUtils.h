// qnUtils: small helpers shared by the engine and its plug-ins.
#pragma once

#include "qnConfig.h"

namespace Quarnel_nsp {

class QN_API qnUtils {
 public:
  // 1 when n is a positive power of two, else 0.
  static int IsPowerOf2(int n);
  // The largest power of two not above n (n itself when it is one); 0 for n < 1.
  static int GetNearestSmallerPowerOf2(int n);
  // The text after the last dot of the name, or null when there is none.
  static const char* GetFilenameExtension(const char* name);
};

}  // namespace Quarnel_nsp
