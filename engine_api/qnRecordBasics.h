// Small value records every other engine record is built from: a 4-float
// vector, a viewport rectangle and a 32-bit flag set.
#pragma once

#include <cstdint>

#include "qnConfig.h"

namespace Quarnel_nsp
{

// Positions, directions, colours and texture coordinates all travel as four
// floats. A default vector is the homogeneous origin (w = 1), so a point built
// from a default vector and three set components is a proper point, not one
// at infinity.
struct qnVector4
{
    float m_x = 0.0f;
    float m_y = 0.0f;
    float m_z = 0.0f;
    float m_w = 1.0f;

    qnVector4() = default;
    qnVector4(float x, float y, float z, float w) : m_x(x), m_y(y), m_z(z), m_w(w) {}

    void set(float x, float y, float z, float w)
    {
        m_x = x;
        m_y = y;
        m_z = z;
        m_w = w;
    }

    // The four floats in order, as GL's ...4fv calls take them.
    float* ptr() { return &m_x; }
    const float* ptr() const { return &m_x; }
};
static_assert(sizeof(qnVector4) == 16, "qnVector4 is passed to GL as four packed floats");

// Viewport rectangle in window pixels plus its depth range.
struct qnViewport
{
    int m_x = 0;
    int m_y = 0;
    int m_width = 0;
    int m_height = 0;
    float m_minZ = 0.0f;
    float m_maxZ = 1.0f;

    void set(int x, int y, int width, int height, float minZ, float maxZ)
    {
        m_x = x;
        m_y = y;
        m_width = width;
        m_height = height;
        m_minZ = minZ;
        m_maxZ = maxZ;
    }
};

// 32 independent flags in one word; crosses the renderer interface by value.
// Bits outside 0..31 are never set and always read as clear, so a bad index
// cannot touch a neighbouring flag.
struct qnBitset32
{
    uint32_t m_bits = 0;

    qnBitset32() = default;
    explicit qnBitset32(uint32_t bits) : m_bits(bits) {}

    bool test(int bit) const
    {
        return isValidBit(bit) && (m_bits & (1u << bit)) != 0;
    }

    void set(int bit, bool value = true)
    {
        if (!isValidBit(bit))
            return;
        if (value)
            m_bits |= (1u << bit);
        else
            m_bits &= ~(1u << bit);
    }

    void clear(int bit) { set(bit, false); }
    void clearAll() { m_bits = 0; }

    uint32_t getBits() const { return m_bits; }
    void setBits(uint32_t bits) { m_bits = bits; }

    static bool isValidBit(int bit) { return bit >= 0 && bit < 32; }
};
static_assert(sizeof(qnBitset32) == 4, "qnBitset32 crosses the renderer interface as one 32-bit value");

} // namespace Quarnel_nsp
