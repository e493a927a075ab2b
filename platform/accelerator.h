// Accelerators: the text form of a keyboard shortcut that the pages send
// ("CommandOrControl+Shift+R": modifier names, then one key name, joined by
// plus signs) read into modifiers and an X keysym name.
//
// Syntax: names are matched without regard to case, parts are trimmed of
// ASCII spaces. Modifiers: "Shift"; "Control", "Ctrl"; "Alt", "Option";
// "Super", "Meta", "Command", "Cmd" (the logo key); "CommandOrControl",
// "CommandOrCtrl", "CmdOrCtrl", "CmdOrControl" (Control here). Keys: a letter
// or digit, "KeyA" to "KeyZ", "Digit0" to "Digit9", "F1" to "F24", the
// named keys of the table in accelerator.cpp (Space, Enter, Tab, arrows,
// Numpad0, ...) and the punctuation keys by name or by their character.
//
// Guaranteed: two texts that name the same modifiers and key give equal
// accelerators. Pure; any thread.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace tavro::platform {

enum Modifier : unsigned {
  kShift = 1u << 0,
  kControl = 1u << 1,
  kAlt = 1u << 2,
  kSuper = 1u << 3,
};

struct Accelerator {
  unsigned modifiers = 0;  // Modifier bits
  std::string keysym;      // the X keysym name of the key: "r", "F5", "space"

  friend bool operator==(const Accelerator&, const Accelerator&) = default;
  friend auto operator<=>(const Accelerator&, const Accelerator&) = default;
};

// Reads `text`. Errors name the accelerator:
//   accelerator "<text>" has an empty part
//   accelerator "<text>" has no key
//   accelerator "<text>" names more than one key
//   accelerator "<text>": the modifier "<part>" comes after the key
//   accelerator "<text>": "<part>" is not a key
std::expected<Accelerator, std::string> parse_accelerator(std::string_view text);

}  // namespace tavro::platform
