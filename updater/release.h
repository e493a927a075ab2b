// The release an update endpoint offers: the manifest's package URLs made
// absolute against the endpoint, the manifest read into RemoteRelease, its
// debug text, and the version rule that admits downgrades.
// Pure; any thread.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>

#include "date_time/offset_date_time.h"
#include "json/value.h"
#include "records/updater_records.h"
#include "semver/version.h"
#include "updater/errors.h"
#include "url/url.h"

namespace tavro::updater {

using records::ReleaseManifestPlatform;

// One package for every target.
struct DynamicRelease {
  ReleaseManifestPlatform platform;
};
// A package per target name; the map's order means nothing.
struct StaticRelease {
  std::unordered_map<std::string, ReleaseManifestPlatform> platforms;
};
using RemoteReleaseData = std::variant<DynamicRelease, StaticRelease>;

struct RemoteRelease {
  semver::Version version;
  std::optional<std::string> notes;
  std::optional<date_time::OffsetDateTime> pub_date;  // with the offset it came with
  RemoteReleaseData data;
};

// Rewrites the "url" of the document, and of each "platforms" entry in
// ascending byte order of the target names, as an absolute URL in its
// normalised form. A relative reference resolves against the endpoint's
// origin: the endpoint with an empty path and no query or fragment, so a
// folder in the endpoint's path never takes part. Values that are no
// object, or whose "url" is no string, are left alone. The first URL that
// does not parse is an InvalidUrl error.
std::expected<void, UpdaterError> resolve_release_urls(json::Value& document, const url::Url& endpoint);

// Reads the document as InnerRemoteRelease, then its pub_date as RFC 3339
// ("invalid value for `pub_date`: " and the reason), then requires "url"
// and "signature" when there is no "platforms" (which, when present, drops
// them unchecked). The reason is one line.
std::expected<RemoteRelease, std::string> read_remote_release(const json::Value& document);

// True when the release's version differs from `current` in any part,
// build metadata included: the rule that admits downgrades.
bool versions_differ(const semver::Version& current, const RemoteRelease& release);

// "RemoteRelease { version: 1.2.3, notes: Some(\"…\"), pub_date: None, data:
// Dynamic(ReleaseManifestPlatform { url: \"…\", signature: \"…\" }) }"; a
// Static release lists its targets in byte order.
std::string debug_text(const RemoteRelease& release);
std::string debug_text(const ReleaseManifestPlatform& platform);

}  // namespace tavro::updater
