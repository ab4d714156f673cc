// Helpers shared by the kernel tests.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "win32.h"

namespace kt {

// A fresh, empty directory below the test's scratch folder.
inline std::string scratchDir(const std::string& name) {
  const char* base = std::getenv("QZ_TEST_TMP");
  std::filesystem::path p = base && base[0] ? base : std::filesystem::temp_directory_path() / "qz-kernel-test";
  p /= name;
  std::filesystem::remove_all(p);
  std::filesystem::create_directories(p);
  return p.string();
}

}  // namespace kt
