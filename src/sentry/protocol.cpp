#include "sentry/protocol.h"

#include <sys/random.h>

#include <cstdio>
#include <ctime>
#include <random>

#include "base/hex.h"
#include "json/writer.h"

namespace tavro::sentry {
namespace {

std::string hex_address(std::uint64_t address) {
  char text[2 + 16 + 1];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(address));
  return text;
}

double unix_seconds(std::uint64_t millis) { return static_cast<double>(millis) / 1000.0; }

void optional_string(json::Writer& w, std::string_view key, const std::optional<std::string>& value) {
  if (!value) return;
  w.key(key);
  w.string(*value);
}

void optional_unsigned(json::Writer& w, std::string_view key, const std::optional<std::uint64_t>& value) {
  if (!value) return;
  w.key(key);
  w.integer(*value);
}

void object(json::Writer& w, std::string_view key, const json::Object& members) {
  w.key(key);
  w.value(json::Value(members));
}

void string_map(json::Writer& w, std::string_view key, const StringMap& map) {
  w.key(key);
  w.begin_object();
  for (const auto& [k, v] : map) {
    w.key(k);
    w.string(v);
  }
  w.end_object();
}

void string_list(json::Writer& w, std::string_view key, const std::vector<std::string>& lines) {
  w.key(key);
  w.begin_array();
  for (const auto& line : lines) w.string(line);
  w.end_array();
}

void write_frame(json::Writer& w, const Frame& f) {
  w.begin_object();
  optional_string(w, "function", f.function);
  optional_string(w, "symbol", f.symbol);
  optional_string(w, "module", f.module);
  optional_string(w, "package", f.package);
  optional_string(w, "filename", f.filename);
  optional_string(w, "abs_path", f.abs_path);
  optional_unsigned(w, "lineno", f.lineno);
  optional_unsigned(w, "colno", f.colno);
  optional_string(w, "context_line", f.context_line);
  if (!f.pre_context.empty()) string_list(w, "pre_context", f.pre_context);
  if (!f.post_context.empty()) string_list(w, "post_context", f.post_context);
  if (!f.vars.empty()) object(w, "vars", f.vars);
  if (f.instruction_addr) {
    w.key("instruction_addr");
    w.string(hex_address(*f.instruction_addr));
  }
  if (f.in_app) {
    w.key("in_app");
    w.boolean(*f.in_app);
  }
  w.end_object();
}

void write_stacktrace(json::Writer& w, std::string_view key, const Stacktrace& s) {
  w.key(key);
  w.begin_object();
  w.key("frames");
  w.begin_array();
  for (const auto& frame : s.frames) write_frame(w, frame);
  w.end_array();
  if (!s.registers.empty()) {
    w.key("registers");
    w.begin_object();
    for (const auto& [name, value] : s.registers) {
      w.key(name);
      w.string(hex_address(value));
    }
    w.end_object();
  }
  w.end_object();
}

void write_exception(json::Writer& w, const Exception& e) {
  w.begin_object();
  w.key("type");
  w.string(e.type);
  optional_string(w, "value", e.value);
  optional_string(w, "module", e.module);
  if (e.stacktrace) write_stacktrace(w, "stacktrace", *e.stacktrace);
  if (e.raw_stacktrace) write_stacktrace(w, "raw_stacktrace", *e.raw_stacktrace);
  if (e.mechanism) {
    w.key("mechanism");
    w.begin_object();
    w.key("type");
    w.string(e.mechanism->type);
    if (e.mechanism->handled) {
      w.key("handled");
      w.boolean(*e.mechanism->handled);
    }
    if (!e.mechanism->meta.empty()) object(w, "meta", e.mechanism->meta);
    w.end_object();
  }
  w.end_object();
}

void write_breadcrumb(json::Writer& w, const Breadcrumb& b) {
  w.begin_object();
  w.key("timestamp");
  w.number(unix_seconds(b.timestamp_millis));
  w.key("type");
  w.string(b.type);
  w.key("category");
  w.string(b.category);
  optional_string(w, "message", b.message);
  w.key("level");
  w.string(level_name(b.level));
  if (!b.data.empty()) object(w, "data", b.data);
  w.end_object();
}

void write_user(json::Writer& w, const User& u) {
  w.key("user");
  w.begin_object();
  optional_string(w, "id", u.id);
  optional_string(w, "email", u.email);
  optional_string(w, "username", u.username);
  optional_string(w, "ip_address", u.ip_address);
  for (const auto& member : u.other) {
    if (member.key == "id" || member.key == "email" || member.key == "username" || member.key == "ip_address") continue;
    w.key(member.key);
    w.value(member.value);
  }
  w.end_object();
}

void write_request(json::Writer& w, const Request& r) {
  w.key("request");
  w.begin_object();
  optional_string(w, "url", r.url);
  optional_string(w, "method", r.method);
  optional_string(w, "data", r.data);
  optional_string(w, "query_string", r.query_string);
  optional_string(w, "cookies", r.cookies);
  if (!r.headers.empty()) string_map(w, "headers", r.headers);
  if (!r.env.empty()) string_map(w, "env", r.env);
  w.end_object();
}

void write_thread(json::Writer& w, const Thread& t) {
  w.begin_object();
  optional_unsigned(w, "id", t.id);
  optional_string(w, "name", t.name);
  w.key("crashed");
  w.boolean(t.crashed);
  w.key("current");
  w.boolean(t.current);
  if (t.stacktrace) write_stacktrace(w, "stacktrace", *t.stacktrace);
  w.end_object();
}

void write_debug_images(json::Writer& w, const std::vector<DebugImage>& images) {
  w.key("debug_meta");
  w.begin_object();
  w.key("images");
  w.begin_array();
  for (const auto& image : images) {
    w.begin_object();
    w.key("type");
    w.string("elf");
    w.key("code_file");
    w.string(image.code_file);
    if (!image.code_id.empty()) {
      w.key("code_id");
      w.string(image.code_id);
      w.key("debug_id");
      w.string(image.debug_id);
    }
    w.key("image_addr");
    w.string(hex_address(image.image_addr));
    w.key("image_size");
    w.integer(image.image_size);
    w.end_object();
  }
  w.end_array();
  w.end_object();
}

std::string_view session_status_name(SessionStatus status) {
  switch (status) {
    case SessionStatus::ok: return "ok";
    case SessionStatus::exited: return "exited";
    case SessionStatus::crashed: return "crashed";
  }
  return "ok";
}

}  // namespace

Uuid Uuid::random() {
  Uuid id;
  std::size_t filled = 0;
  while (filled < id.bytes.size()) {
    const ssize_t got = ::getrandom(id.bytes.data() + filled, id.bytes.size() - filled, 0);
    if (got <= 0) break;
    filled += static_cast<std::size_t>(got);
  }
  if (filled < id.bytes.size()) {
    // No system randomness (a very old kernel): an id need only be unique.
    std::random_device device;
    for (auto& b : id.bytes) b = static_cast<std::uint8_t>(device());
  }
  id.bytes[6] = static_cast<std::uint8_t>((id.bytes[6] & 0x0F) | 0x40);
  id.bytes[8] = static_cast<std::uint8_t>((id.bytes[8] & 0x3F) | 0x80);
  return id;
}

bool Uuid::is_nil() const {
  for (auto b : bytes)
    if (b != 0) return false;
  return true;
}

std::string Uuid::simple() const { return base::lower_hex(bytes); }

std::string Uuid::hyphenated() const {
  const std::string s = simple();
  return s.substr(0, 8) + '-' + s.substr(8, 4) + '-' + s.substr(12, 4) + '-' + s.substr(16, 4) + '-' + s.substr(20);
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
  std::string digits;
  if (text.size() == 36) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      const bool dash_place = i == 8 || i == 13 || i == 18 || i == 23;
      if (dash_place != (text[i] == '-')) return std::nullopt;
      if (!dash_place) digits += text[i];
    }
  } else if (text.size() == 32) {
    digits = text;
  } else {
    return std::nullopt;
  }
  const auto decoded = base::decode_hex(digits);
  if (!decoded) return std::nullopt;
  Uuid id;
  std::copy(decoded->begin(), decoded->end(), id.bytes.begin());
  return id;
}

std::string_view level_name(Level level) {
  switch (level) {
    case Level::debug: return "debug";
    case Level::info: return "info";
    case Level::warning: return "warning";
    case Level::error: return "error";
    case Level::fatal: return "fatal";
  }
  return "error";
}

std::string rfc3339_millis(std::uint64_t unix_millis) {
  const auto seconds = static_cast<std::time_t>(unix_millis / 1000);
  std::tm parts{};
  ::gmtime_r(&seconds, &parts);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03uZ", parts.tm_year + 1900, parts.tm_mon + 1,
                parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, static_cast<unsigned>(unix_millis % 1000));
  return text;
}

std::string write_event(const Event& e) {
  json::Writer w;
  w.begin_object();
  w.key("event_id");
  w.string(e.event_id.simple());
  w.key("timestamp");
  w.number(unix_seconds(e.timestamp_millis));
  w.key("level");
  w.string(level_name(e.level));
  w.key("platform");
  w.string(e.platform);
  optional_string(w, "message", e.message);
  if (e.logentry) {
    w.key("logentry");
    w.begin_object();
    w.key("message");
    w.string(e.logentry->message);
    if (!e.logentry->params.empty()) {
      w.key("params");
      w.value(json::Value(json::Array(e.logentry->params)));
    }
    w.end_object();
  }
  optional_string(w, "release", e.release);
  optional_string(w, "environment", e.environment);
  if (e.user) write_user(w, *e.user);
  if (e.request) write_request(w, *e.request);
  if (!e.breadcrumbs.empty()) {
    w.key("breadcrumbs");
    w.begin_object();
    w.key("values");
    w.begin_array();
    for (const auto& crumb : e.breadcrumbs) write_breadcrumb(w, crumb);
    w.end_array();
    w.end_object();
  }
  if (!e.exceptions.empty()) {
    w.key("exception");
    w.begin_object();
    w.key("values");
    w.begin_array();
    for (const auto& exception : e.exceptions) write_exception(w, exception);
    w.end_array();
    w.end_object();
  }
  if (e.stacktrace) write_stacktrace(w, "stacktrace", *e.stacktrace);
  if (!e.threads.empty()) {
    w.key("threads");
    w.begin_object();
    w.key("values");
    w.begin_array();
    for (const auto& thread : e.threads) write_thread(w, thread);
    w.end_array();
    w.end_object();
  }
  if (!e.extra.empty()) object(w, "extra", e.extra);
  if (!e.tags.empty()) string_map(w, "tags", e.tags);
  if (!e.contexts.empty()) object(w, "contexts", e.contexts);
  if (e.debug_images && !e.debug_images->empty()) write_debug_images(w, *e.debug_images);
  w.key("sdk");
  w.begin_object();
  w.key("name");
  w.string(kSdkName);
  w.key("version");
  w.string(kSdkVersion);
  w.end_object();
  w.end_object();
  return w.take();
}

std::string write_session(const Session& s) {
  json::Writer w;
  w.begin_object();
  w.key("sid");
  w.string(s.sid.hyphenated());
  w.key("init");
  w.boolean(s.init);
  w.key("started");
  w.string(rfc3339_millis(s.started_millis));
  w.key("timestamp");
  w.string(rfc3339_millis(s.timestamp_millis));
  w.key("status");
  w.string(session_status_name(s.status));
  w.key("errors");
  w.integer(s.errors);
  w.key("duration");
  w.number(s.timestamp_millis >= s.started_millis ? unix_seconds(s.timestamp_millis - s.started_millis) : 0.0);
  w.key("attrs");
  w.begin_object();
  w.key("release");
  w.string(s.release);
  w.key("environment");
  w.string(s.environment);
  w.end_object();
  w.end_object();
  return w.take();
}

}  // namespace tavro::sentry
