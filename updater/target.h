// Target selection: which package of a release fits this system. The
// target names are the operating system and architecture texts joined by
// "-", tried after the same with the installer kind's name; an explicit
// target of the updater replaces the whole search. Names are matched with
// the release's keys byte for byte.
// Pure but for the debug log; any thread.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "updater/builder.h"
#include "updater/bundle_kind.h"
#include "updater/errors.h"
#include "updater/release.h"

namespace tavro::updater {

// The operating-system text of target names and of "{{target}}": this
// program runs on Linux, so it never picks a Windows package.
inline constexpr std::string_view kTargetOs = "linux";

// The chosen package, read from the release without copying.
struct ReleasePackage {
  const url::Url& url;
  const std::string& signature;
};

// A Dynamic release gives its one package for any name; a Static one the
// entry under `target`, or PlatformNotFound with the name.
std::expected<std::reference_wrapper<const url::Url>, UpdaterError> release_download_url(const RemoteRelease& release,
                                                                                           std::string_view target);
std::expected<std::reference_wrapper<const std::string>, UpdaterError> release_signature(const RemoteRelease& release,
                                                                                           std::string_view target);

// With an explicit target: that entry or its error, without a log line.
// Otherwise "<os>-<arch>-<kind>" (when the kind is not none), then
// "<os>-<arch>", each announced at debug level ("Searching for updater
// target '<name>' in release data"); the first the release holds is the
// answer, else FallbackPlatformsNotFound with all the names in order.
std::expected<ReleasePackage, UpdaterError> find_release_platform(const Updater& updater, const RemoteRelease& release,
                                                                  BundleKind kind);

}  // namespace tavro::updater
