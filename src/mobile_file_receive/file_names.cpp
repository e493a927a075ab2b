/*
 * Builds file names as plain text, without looking at the file system, so avoiding clashes is left
 * to the caller. A prefix and a sanitised name are joined by received_file_name, and the temporary
 * and numbered names are derived from such a result by splitting it at the last dot.
 */
#include "mobile_file_receive/file_names.h"

#include "base/utf8.h"
#include "base/white_space.h"
#include "shell/asset_protocol.h"

namespace tavro::mobile_file_receive {

std::string sanitize_transfer_name(std::string_view text) {
  std::string out(base::trim_unicode_white_space(text));
  // Going byte by byte cannot damage a UTF-8 character, because the bytes of a multi-byte one are
  // 0x80 or above and match no case.
  for (char& c : out) {
    switch (c) {
      case '\0': case '"': case '*': case '/': case ':': case '<': case '>': case '?': case '\\': case '|':
        c = '_';
        break;
      default: break;
    }
  }
  if (out.empty()) return "mobile-transfer-file";
  return out;
}

std::string transfer_file_prefix(const std::optional<std::string>& transfer_id, std::uint64_t now_millis) {
  if (transfer_id && !base::is_blank_text(*transfer_id)) return sanitize_transfer_name(*transfer_id);
  return std::to_string(now_millis);
}

std::string received_file_name(std::string_view prefix, std::string_view file_name) {
  std::string out(prefix);
  out += '-';
  out += sanitize_transfer_name(file_name);
  return out;
}

std::optional<std::string_view> file_name_extension(std::string_view name) {
  const auto dot = name.rfind('.');
  // A name that ends in a dot has an empty extension, which is not the same as none.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

std::string temporary_file_name(std::string_view final_name) {
  const auto extension = file_name_extension(final_name);
  // The extra 1 is the dot: "t42-voice.m4a" has 13 characters, and 13 - 3 - 1 leaves the 9 of
  // "t42-voice".
  std::string out(extension ? final_name.substr(0, final_name.size() - extension->size() - 1) : final_name);
  out += '.';
  out += extension ? *extension : std::string_view("tmp");
  out += ".part";
  return out;
}

std::string numbered_file_name(std::string_view final_name, unsigned n) {
  const auto extension = file_name_extension(final_name);
  const std::string_view stem = extension ? final_name.substr(0, final_name.size() - extension->size() - 1) : final_name;
  std::string out(stem);
  out += '-';
  out += std::to_string(n);
  // Tests for presence, not for text, so "t42-end." keeps its dot and becomes "t42-end-2.".
  if (extension) {
    out += '.';
    out += *extension;
  }
  return out;
}

std::string received_file_asset_url(const std::filesystem::path& path) {
  std::string text = base::utf8_lossy(path.native());
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
  return shell::asset_url(text);
}

}  // namespace tavro::mobile_file_receive
