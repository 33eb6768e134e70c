// The TIFF plug-in only needs the 16-bit float type to widen half-float
// samples to float; OpenEXR is not part of the Windows build, so this header
// stands in for Imath's with exactly that much.
#ifndef QN_FREEIMAGE_WIN_HALF_H
#define QN_FREEIMAGE_WIN_HALF_H

#include <cstring>

class half {
 public:
  half() : m_bits(0) {}

  void setBits(unsigned short bits) { m_bits = bits; }
  unsigned short bits() const { return m_bits; }

  // IEEE 754 binary16 to binary32: exact for every value, including
  // subnormals, infinities and NaNs (payload kept).
  operator float() const {
    const unsigned sign = (m_bits & 0x8000u) << 16;
    unsigned exponent = (m_bits >> 10) & 0x1fu;
    unsigned mantissa = m_bits & 0x3ffu;
    unsigned out;
    if (exponent == 0x1fu) {
      out = sign | 0x7f800000u | (mantissa << 13);
    } else if (exponent != 0) {
      out = sign | ((exponent + 112u) << 23) | (mantissa << 13);
    } else if (mantissa == 0) {
      out = sign;
    } else {
      // Subnormal: shift the mantissa up until its leading 1 is implicit.
      exponent = 113u;
      while ((mantissa & 0x400u) == 0) {
        mantissa <<= 1;
        --exponent;
      }
      out = sign | (exponent << 23) | ((mantissa & 0x3ffu) << 13);
    }
    float f;
    std::memcpy(&f, &out, sizeof f);
    return f;
  }

 private:
  unsigned short m_bits;
};

#endif
