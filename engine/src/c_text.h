#pragma once
// Texts handed across the C interface: allocated with malloc so that the
// matching free entry point can release them.
#include <cstdlib>
#include <cstring>
#include <string>

namespace vantor {

// A NUL-terminated copy of text, or null when memory runs out.
inline char* copy_c_text(const std::string& text) {
  char* p = static_cast<char*>(std::malloc(text.size() + 1));
  if (p != nullptr) std::memcpy(p, text.c_str(), text.size() + 1);
  return p;
}

}  // namespace vantor
