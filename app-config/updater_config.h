// The updater's configuration in the built-in application context: the
// value under "updater" of the plugin configuration, which the window shell
// hands to the updater component when it sets it up.
#pragma once

#include <string_view>

#include "json/value.h"

namespace tavro::app_config {

// The update-signing public key: the base64 text of a minisign public key
// file (comment line and key). A build setting (TAVRO_UPDATER_PUBKEY);
// without one, the build's own throwaway key pair.
std::string_view updater_pubkey();

// {"dangerousInsecureTransportProtocol": true, "pubkey": <updater_pubkey()>,
//  "windows": {"installMode": "passive"}}
json::Value updater_plugin_config();

}  // namespace tavro::app_config
