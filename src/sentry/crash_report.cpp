/*
 * Turns the text of a crash report into an event and a session, in one pass over the lines
 * followed by a build step. Lines before "frames" become key=value fields and lines after it are
 * kept raw, so the order of the fields does not matter. A wrong first line, or an event id or
 * signal that is missing or does not parse, rejects the report, while other fields fall back or
 * stay empty. The frame lines are views into the caller's text, which must outlive the parse.
 */
#include "sentry/crash_report.h"

#include <signal.h>

#include <charconv>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "sentry/native_context.h"

namespace tavro::sentry {
namespace {

struct SignalName {
  int number;
  std::string_view name;
  std::string_view description;
};

// A signal without a row here is still reported, with the type "signal" and the text "Fatal
// signal".
constexpr SignalName kSignalNames[] = {
    {SIGSEGV, "SIGSEGV", "Segmentation fault"}, {SIGBUS, "SIGBUS", "Bus error"},
    {SIGILL, "SIGILL", "Illegal instruction"},  {SIGFPE, "SIGFPE", "Floating-point exception"},
    {SIGABRT, "SIGABRT", "Aborted"},            {SIGTRAP, "SIGTRAP", "Trace/breakpoint trap"},
};

// Accepts only text that is used up completely: "0x4010" gives 16400, while "", "-2", "12ab" and a
// value beyond 64 bits give none. Callers choose their own fallback.
std::optional<std::uint64_t> number(std::string_view text) {
  int base = 10;
  if (text.starts_with("0x")) {
    text.remove_prefix(2);
    base = 16;
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (error != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// One line of backtrace_symbols_fd: "module(symbol+0x1f) [0x7f…]",
// "module(+0x1f) [0x…]" or "[0x…]".
std::optional<Frame> frame_of_line(std::string_view line) {
  const auto open = line.rfind('[');
  const auto close = line.rfind(']');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
  const auto address = number(line.substr(open + 1, close - open - 1));
  if (!address) return std::nullopt;
  std::string_view head = line.substr(0, open);
  while (head.ends_with(' ')) head.remove_suffix(1);
  std::string_view module = head, symbol;
  // Searching from the right splits "/opt/a(b)/app(main+0x5)" into "/opt/a(b)/app" and "main+0x5".
  // A bare "[0x1]" leaves module and symbol empty.
  if (const auto paren = head.rfind('('); paren != std::string_view::npos && head.ends_with(')')) {
    module = head.substr(0, paren);
    symbol = head.substr(paren + 1, head.size() - paren - 2);
    // Drops the offset: "main+0x5" becomes "main", and "+0x3c050" becomes an empty symbol.
    if (const auto plus = symbol.rfind('+'); plus != std::string_view::npos) symbol = symbol.substr(0, plus);
  }
  return native_frame(*address, module, symbol);
}

}  // namespace

std::optional<CrashReport> parse_crash_report(std::string_view text) {
  std::map<std::string, std::string, std::less<>> fields;
  std::vector<std::string_view> frame_lines;
  bool in_frames = false;
  bool first = true;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (first) {
      if (line != "tavro-crash 1") return std::nullopt;
      first = false;
    } else if (in_frames) {
      frame_lines.push_back(line);
    } else if (line == "frames") {
      in_frames = true;
    } else if (const auto eq = line.find('='); eq != std::string_view::npos) {
      // Splits at the first '=', so a value may contain others; emplace keeps the first value when
      // a key is repeated.
      fields.emplace(std::string(line.substr(0, eq)), std::string(line.substr(eq + 1)));
    }
  }
  auto field = [&](std::string_view key) -> std::string {
    const auto it = fields.find(key);
    return it == fields.end() ? std::string() : it->second;
  };
  const auto event_id = Uuid::parse(field("event_id"));
  const auto signal = number(field("signal"));
  if (first || !event_id || !signal) return std::nullopt;
  const std::uint64_t time = number(field("time")).value_or(0);
  const std::uint64_t address = number(field("address")).value_or(0);
  const std::uint64_t ip = number(field("ip")).value_or(0);

  CrashReport report;
  Event& event = report.event;
  event.event_id = *event_id;
  event.timestamp_millis = time;
  event.level = Level::fatal;
  event.platform = "native";
  event.release = field("release");
  event.environment = field("environment");
  event.debug_images.emplace();

  std::string_view name = "signal", description = "Fatal signal";
  for (const auto& known : kSignalNames) {
    if (static_cast<std::uint64_t>(known.number) == *signal) {
      name = known.name;
      description = known.description;
    }
  }
  Exception exception;
  exception.type = std::string(name);
  std::ostringstream value;
  value << description;
  // Only these two signals show the address in their text, as in "Bus error at 0x10".
  if (*signal == static_cast<std::uint64_t>(SIGSEGV) || *signal == static_cast<std::uint64_t>(SIGBUS))
    value << " at 0x" << std::hex << address;
  exception.value = value.str();
  Mechanism mechanism;
  mechanism.type = "signalhandler";
  mechanism.handled = false;
  json::Object signal_meta;
  signal_meta.insert_or_assign("number", json::Value(*signal));
  signal_meta.insert_or_assign("code", json::Value(number(field("code")).value_or(0)));
  signal_meta.insert_or_assign("name", json::Value(std::string(name)));
  mechanism.meta.insert_or_assign("signal", json::Value(std::move(signal_meta)));
  exception.mechanism = std::move(mechanism);

  // The handler's own frames come first; the stack proper starts at the
  // faulting instruction.
  std::vector<Frame> innermost_first;
  for (auto line : frame_lines)
    if (auto frame = frame_of_line(line)) innermost_first.push_back(std::move(*frame));
  // Without an ip, or when no frame matches it, start stays 0 and the handler's frames are kept
  // too.
  std::size_t start = 0;
  for (std::size_t i = 0; i < innermost_first.size(); ++i) {
    if (ip != 0 && innermost_first[i].instruction_addr == ip) {
      start = i;
      break;
    }
  }
  // A crash that the handler could not unwind (its stack walk faulted)
  // is reported without a stack rather than with an empty one.
  if (!innermost_first.empty()) {
    Stacktrace trace;
    // Stored outermost first: with five frames and the faulting one at index 2, this pushes
    // indices 4, 3 and 2.
    for (std::size_t i = innermost_first.size(); i > start; --i) trace.frames.push_back(innermost_first[i - 1]);
    exception.stacktrace = std::move(trace);
  }
  event.exceptions.push_back(std::move(exception));

  Thread thread;
  thread.id = number(field("thread"));
  thread.crashed = true;
  thread.current = true;
  event.threads.push_back(std::move(thread));

  Session& session = report.session;
  session.sid = Uuid::parse(field("session")).value_or(Uuid::random());
  // Only an explicit "0" clears init; a missing field counts as the session's first update.
  session.init = field("session_init") != "0";
  // Without a readable start time the session starts at the moment of the crash.
  session.started_millis = number(field("session_started")).value_or(time);
  session.timestamp_millis = time;
  session.status = SessionStatus::crashed;
  session.errors = 1;
  session.release = field("release");
  session.environment = field("environment");
  return report;
}

std::optional<CrashReport> read_crash_report(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  // The temporary string lives until the parse returns, as the parser's views need. An empty file
  // gives empty text, which is rejected.
  return parse_crash_report(text.str());
}

}  // namespace tavro::sentry
