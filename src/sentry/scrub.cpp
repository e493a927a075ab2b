/*
 * Walks an event field by field from sentry_before_send: text goes to scrub_text, keyed data to
 * scrub_json_map or scrub_string_map, which test the key before they look at the value.
 * scrub_json_value and scrub_json_map call each other to reach nested JSON. Within a text,
 * words_of cuts the words, is_sensitive_token judges one word, and value_after_marker tells the
 * loop in scrub_text how far the value of a marker runs into the next words. That FollowingValue
 * is the one piece of state carried from word to word; nothing outlives a call.
 */
#include "sentry/scrub.h"

#include <array>
#include <utility>
#include <vector>

#include "base/utf8.h"
#include "base/white_space.h"

namespace tavro::sentry {
namespace {

// Markers that name a secret or the user's content; the value follows them.
constexpr std::array<std::string_view, 10> kTokenMarkers = {
    "access_token=", "refresh_token=", "id_token=",   "authorization:", "cookie:",
    "checkout_url=", "payment_url=",   "prompt=",     "transcript=",    "summary=",
};

// The same names as JSON keys: "\"access_token\":".
constexpr std::array<std::string_view, 10> kJsonKeyMarkers = {
    "\"access_token\":", "\"refresh_token\":", "\"id_token\":", "\"authorization\":", "\"cookie\":",
    "\"checkout_url\":", "\"payment_url\":",   "\"prompt\":",   "\"transcript\":",    "\"summary\":",
};

// Matched anywhere inside the lower-cased key, so the short words reach far: "accessToken" becomes
// "accesstoken", which lacks "access_token" but holds "token", and "profile" is caught by "file".
// A word added here removes whole entries from reports, not just their text.
constexpr std::array<std::string_view, 21> kSensitiveKeyWords = {
    "access_token", "refresh_token", "id_token", "authorization", "cookie",        "email",   "phone",
    "password",     "secret",        "token",    "checkout",      "payment",       "transcript", "transcription",
    "summary",      "prompt",        "audio",    "file",          "path",          "database", "plugin",
};

constexpr std::array<std::string_view, 4> kLinkWords = {"checkout", "payment", "token", "code="};

// Case as written: a user folder on macOS, Windows and Linux.
constexpr std::array<std::string_view, 3> kUserFolderMarkers = {"/Users/", "\\Users\\", "/home/"};

// Authorization schemes after which the credential is the next word.
constexpr std::array<std::string_view, 3> kAuthSchemes = {"bearer", "basic", "token"};

bool is_quote(char c) { return c == '"' || c == '\'' || c == '`'; }

// Changes only A to Z, byte for byte, so the copy is as long as the text and the bytes of
// multi-byte UTF-8 characters stay intact.
std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

template <std::size_t N>
bool contains_any(std::string_view text, const std::array<std::string_view, N>& parts) {
  for (auto part : parts)
    if (contains(text, part)) return true;
  return false;
}

std::string_view without_leading_quotes(std::string_view word) {
  while (!word.empty() && is_quote(word.front())) word.remove_prefix(1);
  return word;
}

bool looks_like_email(std::string_view word) {
  const auto at = word.find('@');
  if (at == std::string_view::npos || at == 0) return false;
  if (word.find('.', at + 1) == std::string_view::npos) return false;
  return word.back() != '.';
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool looks_like_path(std::string_view word) {
  if (word.starts_with('/')) return true;
  if (word.size() >= 2 && word.starts_with("~/")) return true;
  // The size test comes first because word[1] and word[2] are read after it; "C:" alone is
  // therefore no path.
  return word.size() >= 3 && is_ascii_letter(word[0]) && word[1] == ':' && (word[2] == '\\' || word[2] == '/');
}

bool is_auth_scheme(std::string_view word) {
  const std::string lower = ascii_lower(without_leading_quotes(word));
  for (auto scheme : kAuthSchemes)
    if (lower == scheme) return true;
  return false;
}

// What of the following words is the value of a marker in `word`.
struct FollowingValue {
  int words = 0;                  // this many words
  bool scheme_may_follow = false;  // one more when the first is a scheme
  char until_quote = 0;            // every word up to the one closing this quote
};

// The end of the last marker in the lower-case word, or npos.
std::size_t end_of_last_marker(std::string_view lower) {
  // rfind gives the last place of each marker, and the one that starts furthest right wins, since
  // what follows the word belongs to it. In "prompt=1;summary=" that is "summary=", which ends the
  // word, so its value is the next word.
  std::size_t best_start = std::string_view::npos, best_end = std::string_view::npos;
  auto consider = [&](std::string_view marker) {
    const auto at = lower.rfind(marker);
    if (at == std::string_view::npos) return;
    if (best_start == std::string_view::npos || at > best_start) {
      best_start = at;
      best_end = at + marker.size();
    }
  };
  for (auto marker : kTokenMarkers) consider(marker);
  for (auto marker : kJsonKeyMarkers) consider(marker);
  return best_end;
}

// Tells how much of the value lies beyond this word. "cookie:" ends at its marker, so the next
// word is the value, or the next two if the first is a scheme. "authorization:bearer" already
// holds the scheme and leaves one word. "cookie:a=1" holds its value, and a word without a marker,
// such as an address, has none.
FollowingValue value_after_marker(std::string_view word) {
  const std::string lower = ascii_lower(word);
  const std::size_t end = end_of_last_marker(lower);
  if (end == std::string_view::npos) return {};
  const std::string_view rest = std::string_view(lower).substr(end);
  if (rest.empty()) return {.words = 1, .scheme_may_follow = true};
  // Tested before the scheme, because is_auth_scheme skips leading quotes: a rest of "bearer with
  // an open quote before it must run to the closing quote, not stop after one word.
  if (is_quote(rest.front())) {
    // A quoted value that does not close in this word goes on to its quote.
    if (rest.find(rest.front(), 1) == std::string_view::npos) return {.until_quote = rest.front()};
    return {};
  }
  if (is_auth_scheme(rest)) return {.words = 1};
  return {};
}

// Splits at runs of Unicode white space; bytes that are not well-formed
// UTF-8 are never white space.
std::vector<std::string_view> words_of(std::string_view text) {
  // The words are views into the text, which must outlive them.
  std::vector<std::string_view> words;
  std::size_t start = std::string_view::npos;
  std::size_t at = 0;
  while (at < text.size()) {
    const auto decoded = base::decode_utf8_at(text, at);
    // A byte that does not decode counts as one byte of a word, so the scan moves on and a blank
    // right after it still cuts.
    const std::size_t length = decoded ? decoded->length : 1;
    if (decoded && base::is_unicode_white_space(decoded->value)) {
      if (start != std::string_view::npos) words.push_back(text.substr(start, at - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = at;
    }
    at += length;
  }
  if (start != std::string_view::npos) words.push_back(text.substr(start));
  return words;
}

void scrub_optional_text(std::optional<std::string>& text) {
  if (text) *text = scrub_text(*text);
}

}  // namespace

bool is_sensitive_token(std::string_view raw) {
  const std::string_view word = base::trim_unicode_white_space(raw);
  const std::string lower = ascii_lower(word);
  if (contains_any(lower, kTokenMarkers) || contains_any(lower, kJsonKeyMarkers)) return true;
  if (looks_like_email(word)) return true;
  if (looks_like_path(word) || looks_like_path(without_leading_quotes(word))) return true;
  // Uses the word as written: the user folder markers hold capitals that a lower-cased copy could
  // never match.
  if (contains_any(word, kUserFolderMarkers)) return true;
  if ((contains(lower, "http://") || contains(lower, "https://")) && contains_any(lower, kLinkWords)) return true;
  return false;
}

bool is_sensitive_key(std::string_view key) { return contains_any(ascii_lower(key), kSensitiveKeyWords); }

std::string scrub_text(std::string_view text) {
  std::string out;
  FollowingValue pending;
  for (const std::string_view word : words_of(text)) {
    // Words are never empty, so an empty result means that this is the first word and needs no
    // space before it.
    if (!out.empty()) out += ' ';
    // The word with the closing quote is replaced whole, including anything behind the quote; if
    // no quote comes, the rest of the text is replaced.
    if (pending.until_quote != 0) {
      out += kRedacted;
      if (contains(word, std::string_view(&pending.until_quote, 1))) pending = {};
      continue;
    }
    if (pending.words > 0) {
      out += kRedacted;
      const bool scheme = pending.scheme_may_follow && is_auth_scheme(word);
      // A scheme does not use up the count. For "Authorization: Bearer abc123 rest" the count
      // stays 1 after "Bearer" and falls to 0 after "abc123", so "rest" is kept. Clearing the flag
      // allows one scheme at most.
      pending.words -= scheme ? 0 : 1;
      pending.scheme_may_follow = false;
      const std::string_view unquoted = word.substr(word.empty() || !is_quote(word.front()) ? 0 : 1);
      // A value that opens a quote without closing it replaces the word count by a run to that
      // quote. After a "prompt" key, the value "write a summary" in quotes loses all three words
      // this way.
      if (!word.empty() && is_quote(word.front()) && unquoted.find(word.front()) == std::string_view::npos) {
        pending = {.until_quote = word.front()};
      }
      continue;
    }
    if (is_sensitive_token(word)) {
      out += kRedacted;
      pending = value_after_marker(word);
    } else {
      out += word;
    }
  }
  return out;
}

// Strings are rewritten, arrays keep their length and objects may lose entries; the other types
// hold no text and stay as they are.
void scrub_json_value(json::Value& value) {
  switch (value.type()) {
    case json::Value::Type::string: value = json::Value(scrub_text(value.as_string())); break;
    case json::Value::Type::array:
      for (auto& element : value.as_array()) scrub_json_value(element);
      break;
    case json::Value::Type::object: scrub_json_map(value.as_object()); break;
    default: break;
  }
}

void scrub_json_map(json::Object& map) {
  std::vector<json::Member> kept;
  kept.reserve(map.size());
  for (const auto& member : map) {
    // Drops the value with its key, however deeply nested, without looking into it.
    if (is_sensitive_key(member.key)) continue;
    json::Member copy = member;
    scrub_json_value(copy.value);
    kept.push_back(std::move(copy));
  }
  map = json::Object::from_members(std::move(kept));
}

void scrub_string_map(StringMap& map) {
  // erase returns the next entry, so only the branch that keeps an entry steps forward.
  for (auto it = map.begin(); it != map.end();) {
    if (is_sensitive_key(it->first)) {
      it = map.erase(it);
    } else {
      it->second = scrub_text(it->second);
      ++it;
    }
  }
}

void scrub_stack_frames(std::optional<Stacktrace>& stacktrace) {
  if (!stacktrace) return;
  for (Frame& frame : stacktrace->frames) {
    frame.abs_path.reset();
    scrub_optional_text(frame.filename);
    scrub_optional_text(frame.context_line);
    for (auto& line : frame.pre_context) line = scrub_text(line);
    for (auto& line : frame.post_context) line = scrub_text(line);
    scrub_json_map(frame.vars);
  }
}

// Works on its own copy of the event, so the caller's stays unchanged. Fields that are sensitive
// as a whole, such as the request's URL and cookies, are cleared instead of scrubbed word by word.
// A new text field in Event passes unscrubbed until it is added here.
std::optional<Event> sentry_before_send(Event event, bool reporting_on) {
  if (!reporting_on) return std::nullopt;
  scrub_optional_text(event.message);
  if (event.logentry) {
    event.logentry->message = scrub_text(event.logentry->message);
    for (auto& param : event.logentry->params) scrub_json_value(param);
  }
  if (event.user) {
    event.user->email.reset();
    event.user->username.reset();
    event.user->ip_address.reset();
    scrub_json_map(event.user->other);
  }
  if (event.request) {
    event.request->url.reset();
    event.request->query_string.reset();
    event.request->cookies.reset();
    scrub_optional_text(event.request->data);
    scrub_string_map(event.request->headers);
    scrub_string_map(event.request->env);
  }
  for (auto& crumb : event.breadcrumbs) {
    scrub_optional_text(crumb.message);
    scrub_json_map(crumb.data);
  }
  for (auto& exception : event.exceptions) {
    scrub_optional_text(exception.value);
    scrub_stack_frames(exception.stacktrace);
    scrub_stack_frames(exception.raw_stacktrace);
  }
  scrub_stack_frames(event.stacktrace);
  scrub_json_map(event.extra);
  scrub_string_map(event.tags);
  return event;
}

}  // namespace tavro::sentry
