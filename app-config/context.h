// The built-in application context: identity, the declared window, the
// service settings (deep-link schemes, the updater's), the local-file scope,
// the window permission sets and the embedded front end. Fixed at build
// time; nothing is read from a file.
#pragma once

#include "shell/context.h"

namespace tavro::app_config {

// The front end compiled into the program (generated at build time).
shell::EmbeddedAssetTable embedded_asset_table();

// Builds the complete context around the asset table. Runs on the context
// thread at start-up; has no error result.
shell::Context run_generated_context(shell::EmbeddedAssetTable assets);

// The "updater" entry of the service settings: plain-HTTP endpoints
// admitted (the updater itself still holds them to loopback hosts), the
// Windows installer's passive mode, and "pubkey" when the build was given
// one (TAVRO_UPDATER_PUBKEY).
nlohmann::ordered_json updater_settings();

}  // namespace tavro::app_config
