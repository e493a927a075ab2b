#include "updater/bundle_kind.h"

#include <cstddef>

namespace tavro::updater {
namespace {

constexpr std::string_view kMarkerPrefix = "__KARVO_BUNDLE_TYPE_VAR_";
constexpr std::size_t kMarkerLength = 27;

}  // namespace

// Volatile, so that every read goes to the bytes in the file as loaded,
// never to a value the compiler knew; kept even where nothing else seems to
// use it.
[[gnu::used]] volatile char karvo_bundle_type_marker[kMarkerLength + 1] = "__KARVO_BUNDLE_TYPE_VAR_SRC";

std::optional<std::string_view> bundle_kind_name(BundleKind kind) {
  switch (kind) {
    case BundleKind::appimage: return "appimage";
    case BundleKind::deb: return "deb";
    case BundleKind::rpm: return "rpm";
    case BundleKind::msi: return "msi";
    case BundleKind::nsis: return "nsis";
    case BundleKind::none: return std::nullopt;
  }
  return std::nullopt;
}

BundleKind bundle_kind_from_marker(std::string_view marker) {
  if (marker.size() != kMarkerLength || !marker.starts_with(kMarkerPrefix)) return BundleKind::none;
  const std::string_view code = marker.substr(kMarkerPrefix.size());
  if (code == "DEB") return BundleKind::deb;
  if (code == "RPM") return BundleKind::rpm;
  if (code == "APP") return BundleKind::appimage;
  if (code == "MSI") return BundleKind::msi;
  if (code == "NSS") return BundleKind::nsis;
  return BundleKind::none;
}

std::string bundle_marker_text() {
  std::string text;
  for (std::size_t i = 0; i < sizeof karvo_bundle_type_marker; ++i) {
    const char c = karvo_bundle_type_marker[i];
    if (c == '\0') break;
    text += c;
  }
  return text;
}

BundleKind current_bundle_kind() { return bundle_kind_from_marker(bundle_marker_text()); }

}  // namespace tavro::updater
