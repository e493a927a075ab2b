/*
 * Answers pages' questions about the platform, its version and the user's locale. Each answer is
 * worked out anew from the environment, /etc/os-release or uname, with nothing cached between
 * calls.
 */
#include "shell/services/os.h"

#include <sys/utsname.h>

#include <cstdlib>
#include <fstream>

#include "shell/plugin_call.h"

namespace shell {

std::optional<std::string> locale_tag(std::string_view locale) {
  // Cuts the encoding and the modifier: "sr_RS@latin" becomes "sr_RS" and then "sr-RS", while
  // "C.UTF-8" becomes "C" and gives none.
  locale = locale.substr(0, locale.find_first_of(".@"));
  if (locale.empty() || locale == "C" || locale == "POSIX") return std::nullopt;
  std::string out(locale);
  for (char& c : out)
    if (c == '_') c = '-';
  return out;
}

namespace {

std::string os_version() {
  std::ifstream in("/etc/os-release");
  std::string line;
  while (std::getline(in, line)) {
    if (!line.starts_with("VERSION_ID=")) continue;
    // 11 is the length of "VERSION_ID=". A value of "12" in quotes has size 4 and loses its first
    // and last character; the size check keeps a lone quote from counting as a pair.
    std::string value = line.substr(11);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    if (!value.empty()) return value;
  }
  utsname names{};
  return ::uname(&names) == 0 ? std::string(names.release) : std::string();
}

Json user_locale() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    // An empty variable counts as unset. The first one with a value decides, even if it names no
    // language: LC_ALL=C with LANG=de_DE gives null.
    if (!value || !*value) continue;
    auto tag = locale_tag(value);
    return tag ? Json(*tag) : Json(nullptr);
  }
  return Json(nullptr);
}

class OsService : public Service {
 public:
  std::string_view name() const override { return "os"; }
  std::expected<void, std::string> init(AppHandle&) override { return {}; }
  bool call(PluginCall& call) override {
    const std::string& op = call.operation;
    if (op == "platform" || op == "os_type") call.resolve("linux");
    else if (op == "version") call.resolve(os_version());
    else if (op == "locale") call.resolve(user_locale());
    else return false;
    return true;
  }
};

}  // namespace

std::unique_ptr<Service> make_os_service() { return std::make_unique<OsService>(); }

}  // namespace shell
