// Commands that are in the table before their bodies exist. Each obtains its
// arguments exactly as its real handler will (the same keys, kinds, records
// and state, in the same order), so the pages meet the same argument errors
// now and later; then it fails with "<name> is not available yet".
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "bridge/call.h"
#include "sentry/client.h"

namespace tavro::bridge {

// A key fixed in a type, so that an argument list can be written as types.
template <std::size_t N>
struct Key {
  constexpr Key(const char (&text)[N]) { std::copy_n(text, N, chars); }
  constexpr std::string_view view() const { return {chars, N - 1}; }
  char chars[N];
};

// The argument steps. Each obtain() gives nothing or the argument error.
namespace arg {

// "app": the application handle; cannot fail.
struct App {
  static std::expected<void, std::string> obtain(Call&) { return {}; }
};

// The outcome of an argument step without its value.
template <class Got>
std::expected<void, std::string> only_outcome(Got got) {
  if (!got) return std::unexpected(std::move(got.error()));
  return {};
}

// A JSON string under `K`.
template <Key K>
struct Text {
  static std::expected<void, std::string> obtain(Call& call) {
    return only_outcome(call.value<std::string>(K.view()));
  }
};

// A JSON string under `K` that may be missing or null.
template <Key K>
struct OptionalText {
  static std::expected<void, std::string> obtain(Call& call) {
    return only_outcome(call.optional_text(K.view()));
  }
};

// An input record under `K`, read by the value reader `Read`.
template <Key K, auto Read>
struct Input {
  static std::expected<void, std::string> obtain(Call& call) {
    return only_outcome(call.input(K.view(), Read));
  }
};

// The managed state object of type T, named `K` in a failed look-up.
template <Key K, class T>
struct State {
  static std::expected<void, std::string> obtain(Call& call) {
    return only_outcome(call.state<T>(K.view()));
  }
};

using Sentry = State<"sentryRuntime", sentry::SentryRuntime>;

}  // namespace arg

// Whether a failure after the arguments is handed to the crash-report client.
enum class Reported { yes, no };

// "<name> is not available yet".
std::string not_available_text(std::string_view command);

// The handler of a command whose body is not there yet: obtains `Args` in
// order (the first failure is the reply), then fails with
// not_available_text, handed to the crash-report client first when the
// command reports its failures (such commands take `arg::Sentry`).
template <Reported R, class... Args>
void not_available_yet(Call& call) {
  using Step = std::expected<void, std::string> (*)(Call&);
  constexpr std::array<Step, sizeof...(Args)> steps{&Args::obtain...};
  for (const Step step : steps) {
    if (auto obtained = step(call); !obtained) return call.reject(obtained.error());
  }
  const std::string error = not_available_text(call.command());
  if constexpr (R == Reported::yes) {
    auto runtime = call.state<sentry::SentryRuntime>("sentryRuntime");
    if (runtime) sentry::sentry_command_error_queue(runtime->get(), call.command(), error);
  }
  call.reject(error);
}

}  // namespace tavro::bridge
