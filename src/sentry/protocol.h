// The records of the Sentry protocol that this client sends: events with
// their breadcrumbs, exceptions, stack traces and threads, and sessions; and
// their JSON payloads.
//
// Guaranteed: write_event and write_session give one compact JSON object in
// which a field that is none is left out. Pure functions, any thread.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"

namespace tavro::sentry {

// An event or session id: 16 random bytes (a version-4 UUID).
struct Uuid {
  std::array<std::uint8_t, 16> bytes{};

  static Uuid random();
  bool is_nil() const;
  // 32 lower-case hex digits, the protocol's form of an event id.
  std::string simple() const;
  // 8-4-4-4-12 lower-case hex digits (36 characters), as the logs show it.
  std::string hyphenated() const;
  // Reads either form back; none for anything else.
  static std::optional<Uuid> parse(std::string_view text);

  friend bool operator==(const Uuid&, const Uuid&) = default;
};

enum class Level { debug, info, warning, error, fatal };
std::string_view level_name(Level level);

// Text keys and text values, in key order.
using StringMap = std::map<std::string, std::string>;

struct Frame {
  std::optional<std::string> function;
  std::optional<std::string> symbol;
  std::optional<std::string> module;
  std::optional<std::string> package;
  std::optional<std::string> filename;
  std::optional<std::string> abs_path;
  std::optional<std::uint64_t> lineno;
  std::optional<std::uint64_t> colno;
  std::optional<std::string> context_line;
  std::vector<std::string> pre_context;
  std::vector<std::string> post_context;
  json::Object vars;
  std::optional<std::uint64_t> instruction_addr;
  std::optional<bool> in_app;

  friend bool operator==(const Frame&, const Frame&) = default;
};

// Frames from the outermost call to the innermost (the protocol's order).
struct Stacktrace {
  std::vector<Frame> frames;
  std::map<std::string, std::uint64_t> registers;

  friend bool operator==(const Stacktrace&, const Stacktrace&) = default;
};

struct Mechanism {
  std::string type;
  std::optional<bool> handled;
  json::Object meta;

  friend bool operator==(const Mechanism&, const Mechanism&) = default;
};

struct Exception {
  std::string type;
  std::optional<std::string> value;
  std::optional<std::string> module;
  std::optional<Stacktrace> stacktrace;
  std::optional<Stacktrace> raw_stacktrace;
  std::optional<Mechanism> mechanism;

  friend bool operator==(const Exception&, const Exception&) = default;
};

struct Breadcrumb {
  std::uint64_t timestamp_millis = 0;
  std::string type = "default";
  std::string category;
  std::optional<std::string> message;
  Level level = Level::info;
  json::Object data;

  friend bool operator==(const Breadcrumb&, const Breadcrumb&) = default;
};

struct User {
  std::optional<std::string> id;
  std::optional<std::string> email;
  std::optional<std::string> username;
  std::optional<std::string> ip_address;
  // The free-form fields, written beside the named ones.
  json::Object other;

  friend bool operator==(const User&, const User&) = default;
};

struct Request {
  std::optional<std::string> url;
  std::optional<std::string> method;
  std::optional<std::string> data;
  std::optional<std::string> query_string;
  std::optional<std::string> cookies;
  StringMap headers;
  StringMap env;

  friend bool operator==(const Request&, const Request&) = default;
};

struct LogEntry {
  std::string message;
  std::vector<json::Value> params;

  friend bool operator==(const LogEntry&, const LogEntry&) = default;
};

struct Thread {
  std::optional<std::uint64_t> id;
  std::optional<std::string> name;
  bool crashed = false;
  bool current = false;
  std::optional<Stacktrace> stacktrace;

  friend bool operator==(const Thread&, const Thread&) = default;
};

// A loaded ELF module as the event's debug_meta lists it.
struct DebugImage {
  std::string code_file;
  std::string code_id;   // the GNU build id, hex
  std::string debug_id;  // the build id's first 16 bytes as a GUID
  std::uint64_t image_addr = 0;
  std::uint64_t image_size = 0;

  friend bool operator==(const DebugImage&, const DebugImage&) = default;
};

struct Event {
  Uuid event_id;
  std::uint64_t timestamp_millis = 0;
  Level level = Level::error;
  std::string platform = "native";
  std::optional<std::string> message;
  std::optional<LogEntry> logentry;
  std::optional<std::string> release;
  std::optional<std::string> environment;
  std::optional<User> user;
  std::optional<Request> request;
  std::vector<Breadcrumb> breadcrumbs;
  std::vector<Exception> exceptions;
  std::optional<Stacktrace> stacktrace;
  std::vector<Thread> threads;
  json::Object extra;
  StringMap tags;
  json::Object contexts;
  // None: the client adds the modules loaded now. Empty: no module list.
  std::optional<std::vector<DebugImage>> debug_images;

  friend bool operator==(const Event&, const Event&) = default;
};

enum class SessionStatus { ok, exited, crashed };

// Release health of one run of the program.
struct Session {
  Uuid sid;
  bool init = true;  // the first update of this session
  std::uint64_t started_millis = 0;
  std::uint64_t timestamp_millis = 0;
  SessionStatus status = SessionStatus::ok;
  std::uint64_t errors = 0;
  std::string release;
  std::string environment;
};

// The SDK name that events carry.
inline constexpr std::string_view kSdkName = "tavro.native";
inline constexpr std::string_view kSdkVersion = "0.1.0";

std::string write_event(const Event& event);
std::string write_session(const Session& session);

// "2001-09-09T01:46:40.500Z".
std::string rfc3339_millis(std::uint64_t unix_millis);

}  // namespace tavro::sentry
