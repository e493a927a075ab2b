// Scopes: which paths and URLs a service admits for a page's call.
//
// Path patterns begin with a base-folder variable ("$APPDATA/**",
// "$DOWNLOAD/**", "$RESOURCE") that PathVariables replaces by its folder.
// After the variable, "*" matches within one path level and "**" across
// levels; a trailing "/**" matches every path below the folder, not the
// folder itself (the scopes list the folder on its own where they admit it).
// Paths are matched only in canonical form: absolute, no "." or "..", every
// symbolic link resolved (see canonical_path); the folders the variables
// stand for are made canonical the same way, so a home folder reached
// through a link still matches.
//
// URL patterns ("http://*:*", "https://*", "mailto:*") match the scheme
// exactly (lower case), then host, port and the rest with "*" wildcards; a
// pattern without a scheme ("*") is a wildcard over the whole URL.
//
// Thread rule: PathPattern, UrlPattern and PathVariables are values, safe to
// share once built. (The pages' file scope over them: shell/fs_scope.h.)
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>


namespace shell {

// "*" matches any run of characters (none included), everything else itself.
bool glob_match(std::string_view pattern, std::string_view text);

// The folders the path variables stand for. A variable whose folder is not
// known (empty) resolves to nothing.
struct PathVariables {
  std::filesystem::path app_data;        // $APPDATA
  std::filesystem::path app_local_data;  // $APPLOCALDATA
  std::filesystem::path app_config;      // $APPCONFIG
  std::filesystem::path app_cache;       // $APPCACHE
  std::filesystem::path app_log;         // $APPLOG
  std::filesystem::path home;            // $HOME
  std::filesystem::path desktop;         // $DESKTOP
  std::filesystem::path document;        // $DOCUMENT
  std::filesystem::path download;        // $DOWNLOAD
  std::filesystem::path audio;           // $AUDIO
  std::filesystem::path video;           // $VIDEO
  std::filesystem::path resource;        // $RESOURCE

  // The folder of "$NAME", or nothing for an unknown variable.
  std::optional<std::filesystem::path> folder(std::string_view variable) const;
};

// The path variable ("$APPDATA") that a page's base-folder name ("AppData")
// stands for: AppData, AppLocalData, AppConfig, AppCache, AppLog, Home,
// Desktop, Document, Download, Audio, Video, Resource. Nothing for another
// name.
std::optional<std::string_view> variable_for_base_dir(std::string_view name);

// `path` made absolute and canonical: symbolic links of the part that
// exists are resolved, "." and ".." removed; the part that does not exist
// yet is kept as written after that. Fails for an empty or relative path.
std::expected<std::filesystem::path, std::string> canonical_path(const std::filesystem::path& path);
// The same, except that a last component that is a symbolic link stays a
// link (for operations on the link itself, such as removing it).
std::expected<std::filesystem::path, std::string> canonical_parent_path(const std::filesystem::path& path);

class PathPattern {
 public:
  // "$VAR/rest" with the variable replaced; fails (with the reason) for a
  // pattern without a known variable or with an empty folder.
  static std::expected<PathPattern, std::string> resolve(std::string_view pattern, const PathVariables& variables);
  // A canonical path: admits exactly it, and with `recursive` everything
  // below it as well.
  static PathPattern literal(const std::filesystem::path& canonical, bool recursive);
  // A canonical folder's direct entries.
  static PathPattern entries_of(const std::filesystem::path& canonical);

  // `canonical` as canonical_path gives it.
  bool matches(const std::filesystem::path& canonical) const;
  const std::string& text() const { return text_; }
  // The folder the pattern's literal levels name: every path it admits is
  // that folder or lies below it.
  std::filesystem::path folder() const;

 private:
  std::vector<std::string> base_;  // literal levels of the folder
  std::vector<std::string> tail_;  // levels with wildcards
  bool admits_base_ = false;       // a recursive grant admits its folder too
  std::string text_;
};

class UrlPattern {
 public:
  explicit UrlPattern(std::string_view pattern);
  bool matches(std::string_view url) const;

 private:
  std::string scheme_;
  bool has_authority_ = false;
  std::string host_;
  std::string port_;  // empty: any
  std::string rest_;  // empty: any
  std::string whole_;  // a pattern without a scheme
};

}  // namespace shell
