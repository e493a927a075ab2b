/*
 * Decides by spelling alone whether an id may become part of a path, and words the refusal.
 */
#include "model_download/model_id.h"

#include <algorithm>

#include "base/debug_text.h"
#include "model_download/paths.h"

namespace tavro::model_download {

bool is_valid_model_id(std::string_view id) {
  if (id.empty() || id == "." || id == "..") return false;
  if (id.ends_with(staging_suffix) || id.ends_with(part_suffix)) return false;
  // Explicit ranges do not depend on the locale, and the bytes of a non-ASCII UTF-8 character
  // match none of them.
  return std::ranges::all_of(id, [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.';
  });
}

std::string invalid_model_id_text(std::string_view id) {
  return "Invalid local transcription model id: " + base::shown_text(id);
}

}  // namespace tavro::model_download
