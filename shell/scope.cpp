/*
 * Decides whether a path or URL fits a pattern, with glob_match as the wildcard step for both. A
 * path pattern is split once into literal base levels and wildcard tail levels; matching splits
 * the candidate the same way, compares the base level by level and leaves the rest to match_tail.
 * Candidates must pass through canonical_path or canonical_parent_path first, because matching
 * itself never touches the disk. URLs take a parallel way: split_url cuts both pattern and
 * candidate into the same parts, which are then compared pair by pair.
 */
#include "shell/scope.h"

#include <algorithm>
#include <cctype>
#include <system_error>

namespace shell {
namespace fs = std::filesystem;

// Walks both texts once and remembers only the latest "*". On a mismatch that star takes one more
// character and matching resumes after it. "*.wav" against "a.w.wav" first tries the dot at index
// 1, fails at the next dot, and succeeds from index 3, the star having taken "a.w". An empty
// pattern matches only empty text.
bool glob_match(std::string_view pattern, std::string_view text) {
  std::size_t p = 0, t = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      // The star starts out matching nothing; `resume` marks where its run would grow from.
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Text is used up here; only stars, which can match nothing, may be left in the pattern.
  return p == pattern.size();
}

// A known variable whose folder isn't set gives an empty path, not nullopt, so callers have to
// check for both.
std::optional<fs::path> PathVariables::folder(std::string_view variable) const {
  const std::pair<std::string_view, const fs::path*> table[] = {
      {"$APPDATA", &app_data}, {"$APPLOCALDATA", &app_local_data}, {"$APPCONFIG", &app_config},
      {"$APPCACHE", &app_cache}, {"$APPLOG", &app_log},          {"$HOME", &home},
      {"$DESKTOP", &desktop},  {"$DOCUMENT", &document},         {"$DOWNLOAD", &download},
      {"$AUDIO", &audio},      {"$VIDEO", &video},               {"$RESOURCE", &resource},
  };
  for (const auto& [name, folder] : table)
    if (name == variable) return *folder;
  return std::nullopt;
}

// The returned view points at static text and stays valid for the whole run. Names are compared
// exactly, case included.
std::optional<std::string_view> variable_for_base_dir(std::string_view name) {
  static constexpr std::pair<std::string_view, std::string_view> kNames[] = {
      {"AppData", "$APPDATA"},   {"AppLocalData", "$APPLOCALDATA"}, {"AppConfig", "$APPCONFIG"},
      {"AppCache", "$APPCACHE"}, {"AppLog", "$APPLOG"},             {"Home", "$HOME"},
      {"Desktop", "$DESKTOP"},   {"Document", "$DOCUMENT"},         {"Download", "$DOWNLOAD"},
      {"Audio", "$AUDIO"},       {"Video", "$VIDEO"},               {"Resource", "$RESOURCE"},
  };
  for (const auto& [page_name, variable] : kNames)
    if (page_name == name) return variable;
  return std::nullopt;
}

std::expected<fs::path, std::string> canonical_path(const fs::path& path) {
  if (path.empty() || !path.is_absolute()) return std::unexpected("not an absolute path: " + path.string());
  std::error_code ec;
  fs::path out = fs::weakly_canonical(path, ec);
  if (ec) return std::unexpected(path.string() + ": " + ec.message());
  out = out.lexically_normal();
  // "/a/b/" and "/a/b" are one path.
  if (out.has_relative_path() && !out.has_filename()) out = out.parent_path();
  return out;
}

std::expected<fs::path, std::string> canonical_parent_path(const fs::path& path) {
  if (path.empty() || !path.is_absolute()) return std::unexpected("not an absolute path: " + path.string());
  fs::path normal = path.lexically_normal();
  if (normal.has_relative_path() && !normal.has_filename()) normal = normal.parent_path();
  // The root has no last component to set apart.
  if (!normal.has_relative_path()) return normal;
  // ".." last would name the grandparent: resolve the whole path then.
  if (normal.filename() == "..") return canonical_path(normal);
  auto parent = canonical_path(normal.parent_path());
  if (!parent) return parent;
  return *parent / normal.filename();
}

namespace {

// The path's components without the root: "/srv/app" gives {"srv", "app"}, and "/" gives none.
std::vector<std::string> levels(const fs::path& path) {
  std::vector<std::string> out;
  for (const auto& part : path.relative_path()) {
    if (!part.empty()) out.push_back(part.string());
  }
  return out;
}

std::vector<std::string> split_levels(std::string_view rest) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t end = rest.find('/', start);
    if (end == std::string_view::npos) end = rest.size();
    if (end > start) out.emplace_back(rest.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// Matches the tail levels from i on against the path levels from j on; both must end together.
bool match_tail(const std::vector<std::string>& tail, std::size_t i, const std::vector<std::string>& path,
                std::size_t j) {
  if (i == tail.size()) return j == path.size();
  if (tail[i] == "**") {
    // A trailing "**" is everything below the folder, never the folder.
    if (i + 1 == tail.size()) return path.size() > j;
    // A "**" with levels after it may stand for no level at all, so k starts at j. For {"**",
    // "*.wav"} and a/b/c.wav below the base, k passes "a" and "b" and succeeds at "c.wav"; a.wav
    // directly below the base succeeds at once.
    for (std::size_t k = j; k <= path.size(); ++k)
      if (match_tail(tail, i + 1, path, k)) return true;
    return false;
  }
  return j < path.size() && glob_match(tail[i], path[j]) && match_tail(tail, i + 1, path, j + 1);
}

}  // namespace

std::expected<PathPattern, std::string> PathPattern::resolve(std::string_view pattern,
                                                             const PathVariables& variables) {
  if (!pattern.starts_with('$')) return std::unexpected("path pattern without a base folder: " + std::string(pattern));
  const std::size_t slash = pattern.find('/');
  const std::string_view variable = pattern.substr(0, slash);
  auto folder = variables.folder(variable);
  if (!folder) return std::unexpected("unknown path variable " + std::string(variable));
  if (folder->empty()) return std::unexpected("no folder for " + std::string(variable));
  auto canonical = canonical_path(*folder);
  if (!canonical) return std::unexpected(canonical.error());
  PathPattern out;
  out.base_ = levels(*canonical);
  // "$APPDATA" and "$APPDATA/" both leave the tail empty, which admits the folder alone.
  if (slash != std::string_view::npos) out.tail_ = split_levels(pattern.substr(slash + 1));
  out.text_ = std::string(pattern);
  return out;
}

// The path's own characters go into base_, which is compared by equality, so a "*" in a real file
// name isn't taken as a wildcard.
PathPattern PathPattern::literal(const fs::path& canonical, bool recursive) {
  PathPattern out;
  out.base_ = levels(canonical);
  if (recursive) out.tail_ = {"**"};
  // Needed for the recursive form, whose trailing "**" doesn't match the folder itself.
  out.admits_base_ = true;
  out.text_ = canonical.string() + (recursive ? "/**" : "");
  return out;
}

PathPattern PathPattern::entries_of(const fs::path& canonical) {
  PathPattern out;
  out.base_ = levels(canonical);
  // One "*" level demands exactly one more component, so neither the folder nor deeper paths
  // match.
  out.tail_ = {"*"};
  out.text_ = canonical.string() + "/*";
  return out;
}

fs::path PathPattern::folder() const {
  fs::path out = "/";
  for (const auto& level : base_) out /= level;
  return out;
}

bool PathPattern::matches(const fs::path& canonical) const {
  if (!canonical.is_absolute()) return false;
  const std::vector<std::string> path = levels(canonical);
  // Whole levels are compared, not text prefixes: /srv/homework isn't below /srv/home.
  if (path.size() < base_.size() || !std::equal(base_.begin(), base_.end(), path.begin())) return false;
  if (admits_base_ && path.size() == base_.size()) return true;
  return match_tail(tail_, 0, path, base_.size());
}

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char is required, as std::tolower is undefined for negative values other
  // than EOF.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// `rest` keeps its leading "/", "?" or "#" after an authority; without one it's everything after
// the scheme's colon.
struct UrlParts {
  std::string scheme;
  bool has_authority = false;
  std::string host;
  std::string port;
  std::string rest;
};

// Splits patterns and URLs alike, so "*" may stand in the host, port or rest, but not in the
// scheme. Nothing is returned when there's no colon or the scheme is malformed.
std::optional<UrlParts> split_url(std::string_view url) {
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  UrlParts out;
  out.scheme = lower(url.substr(0, colon));
  if (!std::isalpha(static_cast<unsigned char>(out.scheme[0]))) return std::nullopt;
  for (char c : out.scheme)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return std::nullopt;
  std::string_view after = url.substr(colon + 1);
  if (!after.starts_with("//")) {
    out.rest = std::string(after);
    return out;
  }
  out.has_authority = true;
  after.remove_prefix(2);
  const std::size_t end = after.find_first_of("/?#");
  std::string_view authority = after.substr(0, end);
  out.rest = end == std::string_view::npos ? "" : std::string(after.substr(end));
  // User information is dropped, so "user@host" is matched as "host"; the last "@" counts.
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  // A bracketed IPv6 host has colons of its own, so the port is looked for only after "]".
  // "[::1]:443" gives host "[::1]" and port "443".
  if (authority.starts_with('[')) {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    out.host = lower(authority.substr(0, close + 1));
    std::string_view tail = authority.substr(close + 1);
    if (!tail.empty() && tail.front() != ':') return std::nullopt;
    if (!tail.empty()) out.port = std::string(tail.substr(1));
  } else {
    const std::size_t port = authority.rfind(':');
    out.host = lower(authority.substr(0, port));
    if (port != std::string_view::npos) out.port = std::string(authority.substr(port + 1));
  }
  return out;
}

}  // namespace

UrlPattern::UrlPattern(std::string_view pattern) {
  auto parts = split_url(pattern);
  if (!parts) {
    // An empty scheme_ marks this case for matches(), as a successful split always has a scheme.
    whole_ = std::string(pattern);
    return;
  }
  scheme_ = parts->scheme;
  has_authority_ = parts->has_authority;
  host_ = parts->host;
  port_ = parts->port;
  rest_ = parts->rest;
}

bool UrlPattern::matches(std::string_view url) const {
  if (scheme_.empty()) return glob_match(whole_, url);
  auto parts = split_url(url);
  if (!parts || parts->scheme != scheme_) return false;
  // For schemes such as "mailto:", everything after the first colon is compared as one text.
  if (!has_authority_) return rest_.empty() || glob_match(rest_, url.substr(url.find(':') + 1));
  if (!parts->has_authority || parts->host.empty()) return false;
  if (!glob_match(host_, parts->host)) return false;
  // A port pattern of "*" also matches a URL that names no port, since "*" matches the empty text.
  if (!port_.empty() && !glob_match(port_, parts->port)) return false;
  return rest_.empty() || glob_match(rest_, parts->rest);
}

}  // namespace shell
