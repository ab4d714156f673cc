// The last decoded block, kept for the tests.
#include <cstring>
#include <mutex>
#include <new>
#include <optional>

#include "block.h"

#include "desctext.h"

namespace qzsellng {
namespace {
std::mutex& lock() {
  static std::mutex m;
  return m;
}
std::optional<DecodedBlock>& last() {
  static std::optional<DecodedBlock> b;
  return b;
}
}  // namespace

void RecordBlock(DecodedBlock block) {
  std::lock_guard<std::mutex> g(lock());
  last() = std::move(block);
}

bool LastBlock(DecodedBlock* out) {
  std::lock_guard<std::mutex> g(lock());
  if (!out || !last()) return false;
  try {
    *out = *last();
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

std::string OneLine(const char* text) {
  std::string s = text ? text : "";
  for (char& c : s)
    if (c == '\n' || c == '\r') c = ' ';
  return s;
}

void CopyCut(const std::string& text, LPSTR buffer, INT size) {
  size_t n = text.size() < size_t(size) ? text.size() : size_t(size) - 1;
  if (n < text.size())
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

const char* VerbWord(LONG verb) { return verb >= 0 && verb < 4 ? kVerbWords[verb] : nullptr; }

void ResetForTests() {
  std::lock_guard<std::mutex> g(lock());
  last().reset();
}

}  // namespace qzsellng
