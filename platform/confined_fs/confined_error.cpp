/*
 * Turns a ConfinedError into a std::error_code: make_error_code pairs the enumerator's number with
 * one shared category, whose message() maps the number back to a text.
 */
#include "platform/confined_fs/confined_error.h"

#include <string>

namespace tavro::platform {
namespace {

class Category : public std::error_category {
 public:
  const char* name() const noexcept override { return "confined_fs"; }
  std::string message(int value) const override {
    switch (static_cast<ConfinedError>(value)) {
      case ConfinedError::outside_root:
        return "path leads outside the allowed folder";
      case ConfinedError::not_regular_file:
        return "not a regular file";
      case ConfinedError::link_at_last_part:
        return "the path ends in a symbolic link";
    }
    // Reached by a number without an enumerator, such as 0.
    return "unknown confined_fs error " + std::to_string(value);
  }
};

}  // namespace

const std::error_category& confined_error_category() {
  // Error categories compare by address, so every code must refer to this single object.
  static const Category category;
  return category;
}

std::error_code make_error_code(ConfinedError error) {
  return {static_cast<int>(error), confined_error_category()};
}

}  // namespace tavro::platform
