// qnUtils: small helpers shared by the engine and its plug-ins.
#pragma once

#include "qnConfig.h"
#include "qnEnums.h"

namespace Quarnel_nsp {

class QN_API qnUtils {
 public:
  // 1 when n is a positive power of two, else 0.
  static int IsPowerOf2(int n);
  // The largest power of two not above n (n itself when it is one); 0 for n < 1.
  static int GetNearestSmallerPowerOf2(int n);
  // The text after the last dot of the name, or null when there is none.
  static const char* GetFilenameExtension(const char* name);
  // Bytes of one pixel of the format, or of one 4x4 block for the block-
  // compressed formats (DXT1 8, DXT3, DXT5 and 3Dc 16). The depth format has
  // no pixels on this side (0); values without a meaning of their own count
  // as float RGBA, as the renderer treats them.
  static int GetTextureBlockSize(QN_PIXEL_FORMAT format);
};

}  // namespace Quarnel_nsp
