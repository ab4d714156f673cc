// The resource compiler: turns a resource script into resources (type, name,
// bytes) and those into the C++ source of a resource library.
#pragma once

#include <string>
#include <vector>

#include "wintypes.h"

namespace qzrc {

struct Resource {
  std::string typeName;  // empty when the type is an integer
  WORD typeId = 0;
  std::string name;      // empty when the name is an integer
  WORD id = 0;
  std::vector<BYTE> data;
  int line = 0;          // where the script defines it
};

struct Error {
  int line = 0;
  std::string message;
};

// Compiles a whole script. Files named in the script are read relative to
// baseDir (paths that leave it are refused). Stops at the first error.
bool Compile(const std::string& script, const std::string& baseDir, std::vector<Resource>& out, Error& error);

// C++ source of a resource library exporting the directory of `resources`.
std::string EmitLibrarySource(const std::vector<Resource>& resources, const std::string& scriptName);

}  // namespace qzrc
