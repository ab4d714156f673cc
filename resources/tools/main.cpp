// qzrc SCRIPT OUTPUT.cpp: compiles a resource script into the C++ source of a
// resource library. Errors are reported as SCRIPT:LINE: message.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "qzrc.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: qzrc SCRIPT OUTPUT.cpp\n";
    return 2;
  }
  std::string script = argv[1], output = argv[2];
  std::ifstream in(script, std::ios::binary);
  if (!in) {
    std::cerr << script << ": cannot read\n";
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::string dir = script.find('/') == std::string::npos ? "." : script.substr(0, script.rfind('/'));
  std::vector<qzrc::Resource> resources;
  qzrc::Error error;
  if (!qzrc::Compile(text.str(), dir, resources, error)) {
    std::cerr << script << ":" << error.line << ": " << error.message << "\n";
    return 1;
  }
  std::string name = script.substr(script.rfind('/') + 1);
  std::string tmp = output + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << qzrc::EmitLibrarySource(resources, name);
    if (!out) {
      std::cerr << output << ": cannot write\n";
      return 1;
    }
  }
  if (std::rename(tmp.c_str(), output.c_str()) != 0) {
    std::cerr << output << ": cannot write\n";
    return 1;
  }
  return 0;
}
