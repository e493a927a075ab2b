// The update check: asks the updater's endpoints in turn for a release
// manifest, reads the first usable answer and decides whether its release
// is an update for the running program.
//
// Guaranteed: each endpoint gets a new HTTP client; no request goes to a
// URL that is not secure (config.h), redirects included. Only a successful
// answer's body is read, and at most kMaxManifestBytes of it: past that the
// check ends with "update response is larger than <n> bytes". Nothing is
// written to disk and no state is kept between calls. Log records go to
// "karvo_plugin_updater::updater", URLs with their user info as "***".
// Threads: blocks the calling thread on the network (run it on the
// blocking pool); any number of checks may run at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>

#include "updater/builder.h"
#include "updater/bundle_kind.h"
#include "updater/errors.h"
#include "updater/update.h"

namespace tavro::updater {

inline constexpr std::string_view kUserAgent = "karvo-plugin-updater/2.10.1";

// The largest release manifest a check reads; a longer body ends the check.
inline constexpr std::uint64_t kMaxManifestBytes = std::uint64_t{16} << 20;
// How much of the manifest and of the release read from it a debug line
// shows.
inline constexpr std::size_t kLoggedManifestBytes = 4096;

// Where the check learns the executable's installer kind (asked once for
// the endpoint's "{{bundle_type}}" and once for the target lookup).
using BundleKindSource = std::function<BundleKind()>;

// The found update, none when the release is no update (or an endpoint
// answered 204), or the error that ended the check.
std::expected<std::optional<Update>, UpdaterError> updater_check_request(
    const Updater& updater, const BundleKindSource& bundle_kind = current_bundle_kind);

// The endpoint text with its placeholders filled: "{{current_version}}"
// (percent-encoded: controls, "+" and non-ASCII bytes), "{{target}}",
// "{{arch}}" and "{{bundle_type}}" ("unknown" for no kind), each looked for
// percent-encoded (as a parsed path holds braces) and plain.
std::string fill_placeholders(std::string_view endpoint, const Updater& updater, BundleKind kind);

}  // namespace tavro::updater
