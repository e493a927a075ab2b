// Scrubbing of crash reports: what could identify the user or expose their
// data (tokens, cookies, e-mail addresses, file paths, links that carry
// tokens or payment pages, transcripts, summaries and prompts) is removed
// before a report leaves the process.
//
// Two layers: scrub_text replaces sensitive words of a text with
// "[redacted]"; the structure scrubbers remove entries whose key names a
// sensitive kind of data and scrub every other text. sentry_before_send is
// the client's before-send filter: it drops every event while reporting is
// off and scrubs the event otherwise.
//
// Guaranteed: pure functions of what they are given; scrubbing twice gives
// what scrubbing once gives ("[redacted]" is not sensitive). Lower-casing is
// ASCII only. Any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "json/value.h"
#include "sentry/protocol.h"

namespace tavro::sentry {

inline constexpr std::string_view kRedacted = "[redacted]";

// Cuts `text` at runs of Unicode white space, replaces each sensitive word
// (is_sensitive_token) with "[redacted]", and joins the words with single
// spaces. Beyond the single words, the value that follows an
// "authorization:" or "cookie:" word (two words when the next is "Bearer",
// "Basic" or "Token") and the value after a JSON key such as
// "\"access_token\":" are replaced too.
std::string scrub_text(std::string_view text);

// One word: sensitive when it holds a sensitive marker ("access_token=",
// "cookie:", …, or its JSON-key form "\"access_token\":"), looks like an
// e-mail address, is a path (from "/", "~/", a drive letter, also inside
// quotes), holds a user folder ("/Users/", "\Users\", "/home/"), or is a web
// link with a link word ("checkout", "payment", "token", "code=").
bool is_sensitive_token(std::string_view word);

// A key whose lower-case copy holds one of the sensitive key words
// ("token", "file", "path", "email", …). The key is not trimmed.
bool is_sensitive_key(std::string_view key);

void scrub_json_value(json::Value& value);
// Removes the entries with sensitive keys; scrubs the other values.
void scrub_json_map(json::Object& map);
void scrub_string_map(StringMap& map);
// Per frame: abs_path cleared; filename, context lines and vars scrubbed.
void scrub_stack_frames(std::optional<Stacktrace>& stacktrace);

// The before-send filter: none (the event is dropped) while `reporting_on`
// is false; otherwise the event with message, log entry, user, request,
// breadcrumbs, exceptions, stack trace, extra and tags scrubbed. Threads,
// contexts, release, environment, platform and id pass unchanged.
std::optional<Event> sentry_before_send(Event event, bool reporting_on);

}  // namespace tavro::sentry
