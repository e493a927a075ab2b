/*
 * Prepares an endpoint's JSON document and turns it into a RemoteRelease. resolve_release_urls
 * rewrites the download addresses in place, and read_remote_release builds the typed release; the
 * latter is given no endpoint, so relative addresses have to be resolved before it runs. The
 * debug_text functions write a release as one line of text.
 */
#include "updater/release.h"

#include <algorithm>
#include <vector>

#include "base/debug_text.h"

namespace tavro::updater {
namespace {

std::expected<void, UpdaterError> resolve_release_url(json::Value& value, const url::Url& endpoint) {
  // A value that is no object, or has no text under url, counts as success and stays as it is;
  // this step only resolves and does not validate the document.
  if (!value.is_object()) return {};
  json::Value* field = value.as_object().find("url");
  if (!field || !field->is_string()) return {};
  auto absolute = url::Url::parse(field->as_string());
  // Only a missing base leads to a second try; other parse errors are returned at once.
  if (!absolute && absolute.error() == url::ParseError::relative_url_without_base) {
    // With the endpoint's path emptied, files/a.zip resolves from the root of the host and not
    // from the endpoint's own directory.
    absolute = url::Url::parse(field->as_string(), endpoint.with_empty_path());
  }
  if (!absolute) return std::unexpected(UpdaterError::invalid_url(absolute.error()));
  *field = json::Value(absolute->href());
  return {};
}

std::string optional_text(const std::optional<std::string>& text) {
  return text ? "Some(" + base::debug_quoted(*text) + ")" : "None";
}

}  // namespace

// Stops at the first address that fails; those before it are already rewritten by then, so a
// failure can leave the document partly changed.
std::expected<void, UpdaterError> resolve_release_urls(json::Value& document, const url::Url& endpoint) {
  if (auto top = resolve_release_url(document, endpoint); !top) return top;
  if (!document.is_object()) return {};
  json::Value* platforms = document.as_object().find("platforms");
  if (!platforms || !platforms->is_object()) return {};
  std::vector<std::string> targets;
  for (const auto& member : platforms->as_object()) targets.push_back(member.key.str());
  for (const std::string& target : targets) {
    // The lookup cannot miss: the names were taken from this same object, and resolving changes an
    // entry's url field but no name in platforms.
    if (auto entry = resolve_release_url(*platforms->as_object().find(target), endpoint); !entry) return entry;
  }
  return {};
}

std::expected<RemoteRelease, std::string> read_remote_release(const json::Value& document) {
  auto inner = records::read_inner_remote_release(document);
  if (!inner) return std::unexpected(std::move(inner.error()));
  RemoteRelease release;
  release.version = std::move(inner->version);
  release.notes = std::move(inner->notes);
  if (inner->pub_date) {
    auto date = date_time::parse_rfc3339(*inner->pub_date);
    // A missing date is fine, but one that is present and malformed fails the whole release.
    if (!date) return std::unexpected("invalid value for `pub_date`: " + date.error());
    release.pub_date = *date;
  }
  // Platforms win: a top-level url or signature beside them is neither required nor used.
  if (inner->platforms) {
    release.data = StaticRelease{std::move(*inner->platforms)};
    return release;
  }
  if (!inner->url) return std::unexpected(std::string("the `url` field was not set on the updater response"));
  if (!inner->signature) return std::unexpected(std::string("the `signature` field was not set on the updater response"));
  release.data = DynamicRelease{ReleaseManifestPlatform{std::move(*inner->url), std::move(*inner->signature)}};
  return release;
}

bool versions_differ(const semver::Version& current, const RemoteRelease& release) {
  return semver::versions_differ(current, release.version);
}

std::string debug_text(const ReleaseManifestPlatform& platform) {
  return "ReleaseManifestPlatform { url: " + base::debug_quoted(platform.url.href()) +
         ", signature: " + base::debug_quoted(platform.signature) + " }";
}

std::string debug_text(const RemoteRelease& release) {
  std::string data;
  if (const auto* dynamic = std::get_if<DynamicRelease>(&release.data)) {
    data = "Dynamic(" + debug_text(dynamic->platform) + ")";
  } else {
    const auto& platforms = std::get<StaticRelease>(release.data).platforms;
    std::vector<const std::string*> targets;
    for (const auto& entry : platforms) targets.push_back(&entry.first);
    // Sorted by name, so the text does not depend on the map's own order; the pointers refer to
    // the map's keys and spare copies.
    std::ranges::sort(targets, [](const std::string* a, const std::string* b) { return *a < *b; });
    data = "Static { platforms: {";
    for (std::size_t i = 0; i < targets.size(); ++i) {
      data += i == 0 ? "" : ", ";
      data += base::debug_quoted(*targets[i]) + ": " + debug_text(platforms.at(*targets[i]));
    }
    data += "} }";
  }
  const std::string date = release.pub_date ? "Some(" + date_time::format_plain(*release.pub_date) + ")" : "None";
  return "RemoteRelease { version: " + semver::to_string(release.version) + ", notes: " + optional_text(release.notes) +
         ", pub_date: " + date + ", data: " + data + " }";
}

}  // namespace tavro::updater
