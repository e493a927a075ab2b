// The application context: the built-in configuration that the shell is built
// from. Its content is the application's (see app-config/); the shell only
// reads it.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/acl.h"
#include "shell/window.h"

namespace shell {

// One embedded front-end file: its URL path ("/index.html") and its bytes as
// one Brotli stream.
struct EmbeddedAsset {
  std::string_view path;
  std::span<const std::uint8_t> brotli;
};

// The front-end build output compiled into the program. `entries` is sorted
// by path (byte order) so lookups are a binary search.
struct EmbeddedAssetTable {
  std::span<const EmbeddedAsset> entries;
  // "'sha256-<base64>'" for every ".js" entry, in the order of the paths.
  std::span<const std::string_view> script_hashes;
  // Inline-script hashes per HTML page; empty for this front end.
  std::span<const std::pair<std::string_view, std::span<const std::string_view>>> page_hashes;

  // The entry with exactly this key, or nullptr.
  const EmbeddedAsset* find(std::string_view path) const;
};

struct Context {
  std::string identifier;      // "com.brantoric.tavrodesktop"
  std::string product_name;    // "Tavro"
  std::string version;         // "1.0.58"
  std::string package_name;    // "tavrodesktop"
  std::vector<WindowSpec> windows;  // created when the event loop is ready
  std::vector<std::string> deep_link_schemes;
  // The settings of the services that take any, by service name
  // ("deep-link", "updater"); a service without an entry runs with its
  // defaults.
  std::map<std::string, nlohmann::ordered_json, std::less<>> service_settings;
  // The files pages may load through the local-file scheme: path patterns
  // as the file scope has them ("$APPDATA/**").
  std::vector<std::string> asset_scope;
  // The window permission sets of the pages' service operations.
  ResolvedAcl acl;
  std::span<const std::uint8_t> default_window_icon;  // PNG bytes; may be empty
  EmbeddedAssetTable assets;
};

}  // namespace shell
