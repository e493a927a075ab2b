#include "url/url.h"

#include <limits>

#include "base/utf8.h"
#include "url/percent_encode.h"

namespace tavro::url {
namespace {

constexpr int kEof = -1;

bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
char to_lower(int c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); }

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (to_lower(static_cast<unsigned char>(a[i])) != to_lower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

bool is_single_dot(std::string_view s) { return s == "." || iequals(s, "%2e"); }
bool is_double_dot(std::string_view s) {
  return s == ".." || iequals(s, ".%2e") || iequals(s, "%2e.") || iequals(s, "%2e%2e");
}

bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(static_cast<unsigned char>(s[0])) && (s[1] == ':' || s[1] == '|');
}
bool is_normalized_windows_drive_letter(std::string_view s) { return s.size() == 2 && is_alpha(s[0]) && s[1] == ':'; }
bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char third = s[2];
  return third == '/' || third == '\\' || third == '?' || third == '#';
}

// The parser's input: the text as code points in UTF-8, leading and
// trailing C0 controls and spaces removed, tabs and newlines dropped.
std::string prepare(std::string_view raw) {
  const std::string text = base::utf8_lossy(raw);
  std::size_t begin = 0, end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20) --end;
  std::string out;
  out.reserve(end - begin);
  for (std::size_t i = begin; i < end; ++i) {
    const char c = text[i];
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  }
  return out;
}

enum class State {
  scheme_start, scheme, no_scheme, special_relative_or_authority, path_or_authority, relative, relative_slash,
  special_authority_slashes, special_authority_ignore_slashes, authority, host, port, file, file_slash,
  file_host, path_start, path, opaque_path, query, fragment,
};

}  // namespace

class Parser {
 public:
  Parser(std::string input, const Url* base) : input_(std::move(input)), base_(base) {}

  std::expected<Url, ParseError> run() {
    for (;; ++p_) {
      const int c = at(p_);
      if (auto fault = step(c)) return std::unexpected(*fault);
      if (c == kEof && !again_) break;
      again_ = false;
    }
    url_.serialize();
    return std::move(url_);
  }

 private:
  int at(std::ptrdiff_t i) const {
    return i >= 0 && static_cast<std::size_t>(i) < input_.size() ? static_cast<unsigned char>(input_[i]) : kEof;
  }
  std::string_view remaining() const {
    const auto next = static_cast<std::size_t>(p_ + 1);
    return next <= input_.size() ? std::string_view(input_).substr(next) : std::string_view();
  }
  std::string_view from_pointer() const {
    const auto here = static_cast<std::size_t>(p_);
    return here <= input_.size() ? std::string_view(input_).substr(here) : std::string_view();
  }
  // Makes the loop see the current code point again (the Standard's
  // "decrease pointer by 1"), also at the end of the input.
  void back() {
    --p_;
    again_ = true;
  }
  bool special() const { return is_special_scheme(url_.scheme_); }

  void shorten_path() {
    if (url_.scheme_ == "file" && url_.path_.size() == 1 && is_normalized_windows_drive_letter(url_.path_[0])) return;
    if (!url_.path_.empty()) url_.path_.pop_back();
  }

  void copy_authority_from_base() {
    url_.username_ = base_->username_;
    url_.password_ = base_->password_;
    url_.host_ = base_->host_;
    url_.port_ = base_->port_;
  }

  std::optional<ParseError> step(int c);

  std::string input_;
  const Url* base_;
  Url url_;
  State state_ = State::scheme_start;
  std::string buffer_;
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
  std::ptrdiff_t p_ = 0;
  bool again_ = false;
};

std::optional<ParseError> Parser::step(int c) {
  switch (state_) {
    case State::scheme_start:
      if (is_alpha(c)) {
        buffer_ += to_lower(c);
        state_ = State::scheme;
      } else {
        state_ = State::no_scheme;
        back();
      }
      return std::nullopt;

    case State::scheme:
      if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
        buffer_ += to_lower(c);
      } else if (c == ':') {
        url_.scheme_ = std::move(buffer_);
        buffer_.clear();
        if (url_.scheme_ == "file") {
          state_ = State::file;
        } else if (special() && base_ && base_->scheme_ == url_.scheme_) {
          state_ = State::special_relative_or_authority;
        } else if (special()) {
          state_ = State::special_authority_slashes;
        } else if (remaining().starts_with('/')) {
          state_ = State::path_or_authority;
          ++p_;
        } else {
          url_.opaque_path_ = std::string();
          state_ = State::opaque_path;
        }
      } else {
        buffer_.clear();
        state_ = State::no_scheme;
        p_ = -1;
        again_ = true;
      }
      return std::nullopt;

    case State::no_scheme:
      if (!base_) return ParseError::relative_url_without_base;
      if (base_->has_opaque_path() && c != '#') return ParseError::relative_url_with_opaque_base;
      if (base_->has_opaque_path()) {
        url_.scheme_ = base_->scheme_;
        url_.opaque_path_ = base_->opaque_path_;
        url_.query_ = base_->query_;
        url_.fragment_ = std::string();
        state_ = State::fragment;
      } else if (base_->scheme_ != "file") {
        state_ = State::relative;
        back();
      } else {
        state_ = State::file;
        back();
      }
      return std::nullopt;

    case State::special_relative_or_authority:
      if (c == '/' && remaining().starts_with('/')) {
        state_ = State::special_authority_ignore_slashes;
        ++p_;
      } else {
        state_ = State::relative;
        back();
      }
      return std::nullopt;

    case State::path_or_authority:
      if (c == '/') {
        state_ = State::authority;
      } else {
        state_ = State::path;
        back();
      }
      return std::nullopt;

    case State::relative:
      url_.scheme_ = base_->scheme_;
      if (c == '/' || (special() && c == '\\')) {
        state_ = State::relative_slash;
      } else {
        copy_authority_from_base();
        url_.path_ = base_->path_;
        url_.query_ = base_->query_;
        if (c == '?') {
          url_.query_ = std::string();
          state_ = State::query;
        } else if (c == '#') {
          url_.fragment_ = std::string();
          state_ = State::fragment;
        } else if (c != kEof) {
          url_.query_.reset();
          shorten_path();
          state_ = State::path;
          back();
        }
      }
      return std::nullopt;

    case State::relative_slash:
      if (special() && (c == '/' || c == '\\')) {
        state_ = State::special_authority_ignore_slashes;
      } else if (c == '/') {
        state_ = State::authority;
      } else {
        copy_authority_from_base();
        state_ = State::path;
        back();
      }
      return std::nullopt;

    case State::special_authority_slashes:
      if (c == '/' && remaining().starts_with('/')) {
        state_ = State::special_authority_ignore_slashes;
        ++p_;
      } else {
        state_ = State::special_authority_ignore_slashes;
        back();
      }
      return std::nullopt;

    case State::special_authority_ignore_slashes:
      if (c != '/' && c != '\\') {
        state_ = State::authority;
        back();
      }
      return std::nullopt;

    case State::authority:
      if (c == '@') {
        if (at_sign_seen_) buffer_.insert(0, "%40");
        at_sign_seen_ = true;
        for (unsigned char b : buffer_) {
          if (b == ':' && !password_token_seen_) {
            password_token_seen_ = true;
            continue;
          }
          append_percent_encoded(password_token_seen_ ? url_.password_ : url_.username_, b, EncodeSet::userinfo);
        }
        buffer_.clear();
      } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
        if (at_sign_seen_ && buffer_.empty()) return ParseError::empty_host;
        p_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
        again_ = true;
        buffer_.clear();
        state_ = State::host;
      } else {
        buffer_ += static_cast<char>(c);
      }
      return std::nullopt;

    case State::host:
      if (c == ':' && !inside_brackets_) {
        if (buffer_.empty()) return ParseError::empty_host;
        auto host = parse_host(buffer_, !special());
        if (!host) return host.error();
        url_.host_ = std::move(*host);
        buffer_.clear();
        state_ = State::port;
      } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
        back();
        if (special() && buffer_.empty()) return ParseError::empty_host;
        auto host = parse_host(buffer_, !special());
        if (!host) return host.error();
        url_.host_ = std::move(*host);
        buffer_.clear();
        state_ = State::path_start;
      } else {
        if (c == '[') inside_brackets_ = true;
        if (c == ']') inside_brackets_ = false;
        buffer_ += static_cast<char>(c);
      }
      return std::nullopt;

    case State::port:
      if (is_digit(c)) {
        buffer_ += static_cast<char>(c);
      } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
        if (!buffer_.empty()) {
          std::uint32_t port = 0;
          for (char d : buffer_) {
            port = port * 10 + static_cast<std::uint32_t>(d - '0');
            if (port > 0xFFFF) return ParseError::invalid_port;
          }
          if (default_port(url_.scheme_) == port) {
            url_.port_.reset();
          } else {
            url_.port_ = static_cast<std::uint16_t>(port);
          }
          buffer_.clear();
        }
        state_ = State::path_start;
        back();
      } else {
        return ParseError::invalid_port;
      }
      return std::nullopt;

    case State::file:
      url_.scheme_ = "file";
      url_.host_ = Domain{};
      if (c == '/' || c == '\\') {
        state_ = State::file_slash;
      } else if (base_ && base_->scheme_ == "file") {
        url_.host_ = base_->host_;
        url_.path_ = base_->path_;
        url_.query_ = base_->query_;
        if (c == '?') {
          url_.query_ = std::string();
          state_ = State::query;
        } else if (c == '#') {
          url_.fragment_ = std::string();
          state_ = State::fragment;
        } else if (c != kEof) {
          url_.query_.reset();
          if (!starts_with_windows_drive_letter(from_pointer())) {
            shorten_path();
          } else {
            url_.path_.clear();
          }
          state_ = State::path;
          back();
        }
      } else {
        state_ = State::path;
        back();
      }
      return std::nullopt;

    case State::file_slash:
      if (c == '/' || c == '\\') {
        state_ = State::file_host;
      } else {
        if (base_ && base_->scheme_ == "file") {
          url_.host_ = base_->host_;
          if (!starts_with_windows_drive_letter(from_pointer()) && !base_->path_.empty() &&
              is_normalized_windows_drive_letter(base_->path_[0])) {
            url_.path_.push_back(base_->path_[0]);
          }
        }
        state_ = State::path;
        back();
      }
      return std::nullopt;

    case State::file_host:
      if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
        back();
        if (is_windows_drive_letter(buffer_)) {
          // The drive letter is kept in the buffer for the path state.
          state_ = State::path;
        } else if (buffer_.empty()) {
          url_.host_ = Domain{};
          state_ = State::path_start;
        } else {
          auto host = parse_host(buffer_, false);
          if (!host) return host.error();
          if (const auto* domain = std::get_if<Domain>(&*host); domain && domain->ascii == "localhost") {
            host = Domain{};
          }
          url_.host_ = std::move(*host);
          buffer_.clear();
          state_ = State::path_start;
        }
      } else {
        buffer_ += static_cast<char>(c);
      }
      return std::nullopt;

    case State::path_start:
      if (special()) {
        state_ = State::path;
        if (c != '/' && c != '\\') back();
      } else if (c == '?') {
        url_.query_ = std::string();
        state_ = State::query;
      } else if (c == '#') {
        url_.fragment_ = std::string();
        state_ = State::fragment;
      } else if (c != kEof) {
        state_ = State::path;
        if (c != '/') back();
      }
      return std::nullopt;

    case State::path: {
      const bool slash = c == '/' || (special() && c == '\\');
      if (c == kEof || slash || c == '?' || c == '#') {
        if (is_double_dot(buffer_)) {
          shorten_path();
          if (!slash) url_.path_.emplace_back();
        } else if (is_single_dot(buffer_) && !slash) {
          url_.path_.emplace_back();
        } else if (!is_single_dot(buffer_)) {
          if (url_.scheme_ == "file" && url_.path_.empty() && is_windows_drive_letter(buffer_)) buffer_[1] = ':';
          url_.path_.push_back(std::move(buffer_));
        }
        buffer_.clear();
        if (c == '?') {
          url_.query_ = std::string();
          state_ = State::query;
        }
        if (c == '#') {
          url_.fragment_ = std::string();
          state_ = State::fragment;
        }
      } else {
        append_percent_encoded(buffer_, static_cast<unsigned char>(c), EncodeSet::path);
      }
      return std::nullopt;
    }

    case State::opaque_path:
      if (c == '?') {
        url_.query_ = std::string();
        state_ = State::query;
      } else if (c == '#') {
        url_.fragment_ = std::string();
        state_ = State::fragment;
      } else if (c != kEof) {
        append_percent_encoded(*url_.opaque_path_, static_cast<unsigned char>(c), EncodeSet::c0_control);
      }
      return std::nullopt;

    case State::query:
      if (c == '#' || c == kEof) {
        append_percent_encoded(*url_.query_, buffer_, special() ? EncodeSet::special_query : EncodeSet::query);
        buffer_.clear();
        if (c == '#') {
          url_.fragment_ = std::string();
          state_ = State::fragment;
        }
      } else {
        buffer_ += static_cast<char>(c);
      }
      return std::nullopt;

    case State::fragment:
      if (c != kEof) append_percent_encoded(*url_.fragment_, static_cast<unsigned char>(c), EncodeSet::fragment);
      return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::uint16_t> default_port(std::string_view scheme) noexcept {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool is_special_scheme(std::string_view scheme) noexcept {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

std::expected<Url, ParseError> Url::parse(std::string_view input) {
  if (input.size() > std::numeric_limits<std::uint32_t>::max()) return std::unexpected(ParseError::overflow);
  return Parser(prepare(input), nullptr).run();
}

std::expected<Url, ParseError> Url::parse(std::string_view input, const Url& base) {
  if (input.size() > std::numeric_limits<std::uint32_t>::max()) return std::unexpected(ParseError::overflow);
  return Parser(prepare(input), &base).run();
}

std::string Url::host_text() const { return host_ ? serialize_host(*host_) : std::string(); }

std::optional<std::uint16_t> Url::port_or_known_default() const noexcept {
  return port_ ? port_ : default_port(scheme_);
}

std::string Url::path() const {
  if (opaque_path_) return *opaque_path_;
  std::string out;
  for (const auto& segment : path_) {
    out += '/';
    out += segment;
  }
  return out;
}

bool Url::is_special() const noexcept { return is_special_scheme(scheme_); }

void Url::serialize() {
  std::string out = scheme_;
  out += ':';
  if (host_) {
    out += "//";
    if (!username_.empty() || !password_.empty()) {
      out += username_;
      if (!password_.empty()) {
        out += ':';
        out += password_;
      }
      out += '@';
    }
    out += serialize_host(*host_);
    if (port_) {
      out += ':';
      out += std::to_string(*port_);
    }
  } else if (!opaque_path_ && path_.size() > 1 && path_[0].empty()) {
    out += "/.";
  }
  out += path();
  if (query_) {
    out += '?';
    out += *query_;
  }
  if (fragment_) {
    out += '#';
    out += *fragment_;
  }
  href_ = std::move(out);
}

Url Url::with_empty_path() const {
  Url copy = *this;
  if (copy.opaque_path_) {
    copy.opaque_path_ = std::string();
  } else if (copy.is_special()) {
    copy.path_ = {std::string()};
  } else {
    copy.path_.clear();
  }
  copy.query_.reset();
  copy.fragment_.reset();
  copy.serialize();
  return copy;
}

std::string Url::redacted_href() const {
  if (username_.empty() && password_.empty()) return href_;
  Url copy = *this;
  copy.username_ = "***";
  copy.password_.clear();
  copy.serialize();
  return copy.href_;
}

}  // namespace tavro::url
