/*
 * Turns shortcut text such as "Ctrl+Shift+R" into a set of modifier bits and one X keysym name.
 * The parser cuts the text at plus signs from left to right, trims each part and looks it up first
 * among the modifier names, then as a key. Key names go through a few pattern rules and then a
 * table, so different spellings of one key end as the same keysym string. The first part that does
 * not fit ends the parse with an error text. Nothing is shared between calls except constant
 * tables.
 */
#include "platform/accelerator.h"

#include <optional>
#include <utility>

#include <fmt/format.h>

#include "base/debug_text.h"

namespace tavro::platform {
namespace {

using base::shown_text;

// Changes ASCII letters only, whatever the locale; other bytes, including those of UTF-8 text,
// pass through and must match exactly.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// Strips the space character only, so a tab stays in the part and makes the lookup fail. The
// result is a view into the caller's text, empty when the part was all spaces.
std::string_view trim_spaces(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

struct Name {
  std::string_view name;
  unsigned modifier;
};
// Names are compared whole, so the order of entries is free: "cmd" cannot match the start of
// "cmdorctrl", which maps to a different bit.
constexpr Name kModifiers[] = {
    {"shift", kShift},
    {"control", kControl},
    {"ctrl", kControl},
    {"alt", kAlt},
    {"option", kAlt},
    {"super", kSuper},
    {"meta", kSuper},
    {"command", kSuper},
    {"cmd", kSuper},
    {"commandorcontrol", kControl},
    {"commandorctrl", kControl},
    {"cmdorctrl", kControl},
    {"cmdorcontrol", kControl},
};

// The name is matched in any letter case, but the keysym is handed on exactly as spelled here, and
// X keysym names are case-sensitive.
struct Key {
  std::string_view name;
  std::string_view keysym;
};
// Named keys and punctuation, by name and by character.
constexpr Key kKeys[] = {
    {"space", "space"},         {"enter", "Return"},          {"return", "Return"},
    {"tab", "Tab"},             {"backspace", "BackSpace"},   {"escape", "Escape"},
    {"esc", "Escape"},          {"delete", "Delete"},         {"del", "Delete"},
    {"insert", "Insert"},       {"home", "Home"},             {"end", "End"},
    {"pageup", "Prior"},        {"pagedown", "Next"},         {"up", "Up"},
    {"down", "Down"},           {"left", "Left"},             {"right", "Right"},
    {"arrowup", "Up"},          {"arrowdown", "Down"},        {"arrowleft", "Left"},
    {"arrowright", "Right"},    {"printscreen", "Print"},     {"capslock", "Caps_Lock"},
    {"numlock", "Num_Lock"},    {"scrolllock", "Scroll_Lock"}, {"pause", "Pause"},
    {"minus", "minus"},         {"-", "minus"},               {"equal", "equal"},
    {"=", "equal"},             {"plus", "plus"},             {"comma", "comma"},
    {",", "comma"},             {"period", "period"},         {".", "period"},
    {"slash", "slash"},         {"/", "slash"},               {"backslash", "backslash"},
    {"\\", "backslash"},        {"semicolon", "semicolon"},   {";", "semicolon"},
    {"quote", "apostrophe"},    {"'", "apostrophe"},          {"backquote", "grave"},
    {"`", "grave"},             {"bracketleft", "bracketleft"}, {"[", "bracketleft"},
    {"bracketright", "bracketright"}, {"]", "bracketright"},  {"numpad0", "KP_0"},
    {"numpad1", "KP_1"},        {"numpad2", "KP_2"},          {"numpad3", "KP_3"},
    {"numpad4", "KP_4"},        {"numpad5", "KP_5"},          {"numpad6", "KP_6"},
    {"numpad7", "KP_7"},        {"numpad8", "KP_8"},          {"numpad9", "KP_9"},
    {"num0", "KP_0"},           {"num1", "KP_1"},             {"num2", "KP_2"},
    {"num3", "KP_3"},           {"num4", "KP_4"},             {"num5", "KP_5"},
    {"num6", "KP_6"},           {"num7", "KP_7"},             {"num8", "KP_8"},
    {"num9", "KP_9"},           {"numpadadd", "KP_Add"},      {"numadd", "KP_Add"},
    {"numpadsubtract", "KP_Subtract"}, {"numsubtract", "KP_Subtract"},
    {"numpadmultiply", "KP_Multiply"}, {"nummultiply", "KP_Multiply"},
    {"numpaddivide", "KP_Divide"}, {"numdivide", "KP_Divide"},
    {"numpaddecimal", "KP_Decimal"}, {"numdecimal", "KP_Decimal"},
    {"numpadenter", "KP_Enter"}, {"numenter", "KP_Enter"},    {"audiovolumeup", "XF86AudioRaiseVolume"},
    {"audiovolumedown", "XF86AudioLowerVolume"}, {"audiovolumemute", "XF86AudioMute"},
    {"mediaplaypause", "XF86AudioPlay"}, {"mediastop", "XF86AudioStop"},
    {"mediatracknext", "XF86AudioNext"}, {"mediatrackprevious", "XF86AudioPrev"},
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return lower(c) >= 'a' && lower(c) <= 'z'; }

// Tries letters, digits and function keys by pattern before the table, and gives nullopt for an
// unknown name. Letters come out lower-case, so "R", "r" and "KeyR" all give "r".
std::optional<std::string> key_keysym(std::string_view part) {
  if (part.size() == 1 && is_letter(part[0])) return std::string(1, lower(part[0]));
  if (part.size() == 1 && is_digit(part[0])) return std::string(part);
  if (part.size() == 4 && same_name(part.substr(0, 3), "key") && is_letter(part[3]))
    return std::string(1, lower(part[3]));
  if (part.size() == 6 && same_name(part.substr(0, 5), "digit") && is_digit(part[5])) return std::string(1, part[5]);
  if ((part.size() == 2 || part.size() == 3) && lower(part[0]) == 'f' && is_digit(part[1]) &&
      (part.size() == 2 || is_digit(part[2]))) {
    // The number is rebuilt from its digits, so "F05" gives 5 and the keysym "F5", while "F0" and
    // "F25" are refused.
    const int n = part.size() == 2 ? part[1] - '0' : (part[1] - '0') * 10 + (part[2] - '0');
    if (n >= 1 && n <= 24) return fmt::format("F{}", n);
    return std::nullopt;
  }
  for (const Key& key : kKeys)
    if (same_name(part, key.name)) return std::string(key.keysym);
  return std::nullopt;
}

}  // namespace

std::expected<Accelerator, std::string> parse_accelerator(std::string_view text) {
  Accelerator accelerator;
  std::optional<std::string> key;
  std::size_t start = 0;
  for (;;) {
    std::size_t plus = text.find('+', start);
    // "Ctrl++" names the plus key: a '+' right after a separator that ends
    // the text is the key itself.
    if (plus != std::string_view::npos && plus + 1 == text.size() && plus == start && plus > 0) plus = std::string_view::npos;
    const std::string_view part = trim_spaces(text.substr(start, plus == std::string_view::npos ? text.npos : plus - start));
    // Also catches empty text and a trailing separator: after "Ctrl+" the start equals the text's
    // size, for which substr gives an empty view.
    if (part.empty()) return std::unexpected(fmt::format("accelerator \"{}\" has an empty part", shown_text(text)));
    bool is_modifier = false;
    if (!key) {
      for (const Name& m : kModifiers) {
        if (same_name(part, m.name)) {
          // Bits are OR-ed, so order and repeats do not matter: "Ctrl+Control+A" equals "Ctrl+A".
          accelerator.modifiers |= m.modifier;
          is_modifier = true;
          break;
        }
      }
    }
    if (key) {
      for (const Name& m : kModifiers)
        if (same_name(part, m.name))
          return std::unexpected(fmt::format("accelerator \"{}\": the modifier \"{}\" comes after the key", shown_text(text), shown_text(part)));
    }
    if (!is_modifier) {
      // Checked before the lookup, so any further part that is no modifier gives this error, even
      // an unknown name.
      if (key) return std::unexpected(fmt::format("accelerator \"{}\" names more than one key", shown_text(text)));
      // The table has no "+" entry, so the part left whole by the rule above is mapped here.
      auto keysym = part == "+" ? std::optional<std::string>("plus") : key_keysym(part);
      if (!keysym) return std::unexpected(fmt::format("accelerator \"{}\": \"{}\" is not a key", shown_text(text), shown_text(part)));
      key = std::move(*keysym);
    }
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  // Reached when every part was a modifier, as in "Ctrl+Shift".
  if (!key) return std::unexpected(fmt::format("accelerator \"{}\" has no key", shown_text(text)));
  accelerator.keysym = std::move(*key);
  return accelerator;
}

}  // namespace tavro::platform
