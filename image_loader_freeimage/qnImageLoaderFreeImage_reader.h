// A bounds-checked cursor over encoded bytes, shared by the checks that
// read headers before FreeImage decodes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qnImageLoaderGuard {

// A bounds-checked cursor over the bytes: every read past the end fails and
// leaves the cursor failed, so a chain of reads needs one test at the end.
class Reader {
 public:
  Reader(const unsigned char* data, size_t size) : m_data(data), m_size(size), m_at(0), m_ok(true) {}

  bool ok() const { return m_ok; }
  size_t position() const { return m_at; }
  size_t left() const { return m_ok ? m_size - m_at : 0; }
  const unsigned char* here() const { return m_data + m_at; }

  bool skip(uint64_t count) {
    if (!m_ok || count > m_size - m_at) return m_ok = false;
    m_at += static_cast<size_t>(count);
    return true;
  }
  uint64_t bigEndian(int bytes) {
    if (!m_ok || static_cast<size_t>(bytes) > m_size - m_at) {
      m_ok = false;
      return 0;
    }
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value = value << 8 | m_data[m_at++];
    return value;
  }
  unsigned littleEndian16() {
    if (!m_ok || m_size - m_at < 2) {
      m_ok = false;
      return 0;
    }
    const unsigned value = m_data[m_at] | m_data[m_at + 1] << 8;
    m_at += 2;
    return value;
  }
  unsigned byte() {
    if (!m_ok || m_at >= m_size) {
      m_ok = false;
      return 0;
    }
    return m_data[m_at++];
  }

 private:
  const unsigned char* m_data;
  size_t m_size;
  size_t m_at;
  bool m_ok;
};

}  // namespace qnImageLoaderGuard
