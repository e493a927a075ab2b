/*
 * Sorts a navigation by its URL text alone, testing the app's origin first, then the two blank
 * documents, then web addresses, and refusing the rest.
 */
#include "shell/navigation_policy.h"

namespace shell {
namespace {

// The URL up to its query or fragment.
std::string_view without_query(std::string_view url) { return url.substr(0, url.find_first_of("?#")); }

// Only `text` is folded to lower case, so `prefix` must be given in lower case.
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

NavigationVerdict navigation_verdict(std::string_view url, std::string_view app_origin) {
  // Every URL starts with the empty text, so an empty origin must not count as a match.
  if (!app_origin.empty() && url.starts_with(app_origin)) return NavigationVerdict::load;
  const std::string_view document = without_query(url);
  if (document == "about:blank" || document == "about:srcdoc") return NavigationVerdict::load;
  if (starts_with_ignoring_case(url, "http://") || starts_with_ignoring_case(url, "https://"))
    return NavigationVerdict::open_outside;
  return NavigationVerdict::refuse;
}

}  // namespace shell
