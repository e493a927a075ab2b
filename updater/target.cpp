/*
 * Chooses which package of a release an updater should download and gives out its URL and
 * signature. Both accessors go through the same lookup, platform_for, so they agree on the entry
 * for a given target. find_release_platform calls them for the one target the updater names or,
 * without one, for a short list tried in order.
 */
#include "updater/target.h"

#include <fmt/format.h>

#include <vector>

#include "shell/log.h"
#include "updater/log_target.h"

namespace tavro::updater {
namespace {

// A dynamic release answers for whatever target is asked, and the name is not looked at. On
// success the pointer is never null and points into `release`, so it is valid only while that
// release lives unchanged; the references the accessors return have the same limit.
std::expected<const ReleaseManifestPlatform*, UpdaterError> platform_for(const RemoteRelease& release,
                                                                        std::string_view target) {
  if (const auto* dynamic = std::get_if<DynamicRelease>(&release.data)) return &dynamic->platform;
  const auto& platforms = std::get<StaticRelease>(release.data).platforms;
  auto it = platforms.find(std::string(target));
  if (it == platforms.end()) return std::unexpected(UpdaterError::platform_not_found(std::string(target)));
  return &it->second;
}

}  // namespace

std::expected<std::reference_wrapper<const url::Url>, UpdaterError> release_download_url(const RemoteRelease& release,
                                                                                           std::string_view target) {
  auto platform = platform_for(release, target);
  if (!platform) return std::unexpected(std::move(platform.error()));
  return std::cref((*platform)->url);
}

std::expected<std::reference_wrapper<const std::string>, UpdaterError> release_signature(const RemoteRelease& release,
                                                                                           std::string_view target) {
  auto platform = platform_for(release, target);
  if (!platform) return std::unexpected(std::move(platform.error()));
  return std::cref((*platform)->signature);
}

std::expected<ReleasePackage, UpdaterError> find_release_platform(const Updater& updater, const RemoteRelease& release,
                                                                  BundleKind kind) {
  // A target set on the updater gets no fallback: if it is absent, the error names that target
  // alone.
  if (updater.target) {
    auto url = release_download_url(release, *updater.target);
    if (!url) return std::unexpected(std::move(url.error()));
    auto signature = release_signature(release, *updater.target);
    if (!signature) return std::unexpected(std::move(signature.error()));
    return ReleasePackage{url->get(), signature->get()};
  }
  // The more specific name goes first so that it wins when both exist. A kind without a name
  // leaves only the general one, the system and the architecture.
  std::vector<std::string> targets;
  if (auto name = bundle_kind_name(kind)) targets.push_back(fmt::format("{}-{}-{}", kTargetOs, updater.arch, *name));
  targets.push_back(fmt::format("{}-{}", kTargetOs, updater.arch));
  for (const std::string& target : targets) {
    LOG_DEBUG(kLogTarget, "Searching for updater target '{}' in release data", target);
    auto url = release_download_url(release, target);
    auto signature = release_signature(release, target);
    // A missing entry only moves the loop on to the next name; its error is dropped, and the final
    // one gets the whole list tried.
    if (url && signature) return ReleasePackage{url->get(), signature->get()};
  }
  return std::unexpected(UpdaterError::fallback_platforms_not_found(targets));
}

}  // namespace tavro::updater
