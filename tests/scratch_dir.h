// A fresh, uniquely named folder under the system's temporary folder, for
// tests on either platform (std::filesystem rather than mkdtemp).
#pragma once

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace qn_test {

inline std::string makeScratchDir(const char* prefix) {
  std::random_device seed;
  std::mt19937_64 random(seed());
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path candidate = base / (prefix + std::to_string(random() % 100000000000ull));
    std::error_code error;
    if (std::filesystem::create_directory(candidate, error)) return candidate.generic_string();
  }
  return std::string();
}

}  // namespace qn_test
