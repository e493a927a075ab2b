// The installer kind of the running executable. A marker in the program's
// data, "__KARVO_BUNDLE_TYPE_VAR_" and a code of three letters, is read each
// time the kind is needed, so a packaging step may patch the code in the
// built file. This program is built from source, not delivered by an
// installer: its marker holds "SRC", a code of no kind.
// Pure but for reading the marker; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavro::updater {

enum class BundleKind { appimage, deb, rpm, msi, nsis, none };

// "appimage", "deb", "rpm", "msi", "nsis"; none for BundleKind::none.
std::optional<std::string_view> bundle_kind_name(BundleKind kind);

// The kind a marker text names: the codes "DEB", "RPM", "APP", "MSI" and
// "NSS"; any other code, or a text that is not 27 characters of the marker's
// form, is none.
BundleKind bundle_kind_from_marker(std::string_view marker);

// The marker's text as the executable holds it now.
std::string bundle_marker_text();

// The running executable's kind, read from its marker.
BundleKind current_bundle_kind();

}  // namespace tavro::updater
