/*
 * Copies the pacat binary into the object's own temporary folder and runs the copy through the
 * server's start(), which inserts the server address right after argv[0].
 */
#include "platform/testing/named_pacat.h"

namespace tavro::platform::testing {

NamedPacat::NamedPacat(const PulseServer& server, const std::string& name, Mode mode,
                       std::vector<std::string> extra) {
  path_ = dir_ / name;
  std::filesystem::copy_file("/usr/bin/pacat", path_);
  std::vector<std::string> argv{path_.string()};
  if (mode == Mode::playback) {
    argv.insert(argv.end(), {"--playback", "--raw"});
  } else {
    argv.insert(argv.end(), {"--record", "--raw"});
  }
  argv.insert(argv.end(), extra.begin(), extra.end());
  argv.push_back(mode == Mode::playback ? "/dev/zero" : "/dev/null");
  process_ = server.start(argv);
  // Kept apart from process_, so pid() still answers after stop() has destroyed it.
  pid_ = process_->pid();
}

NamedPacat::~NamedPacat() = default;

}  // namespace tavro::platform::testing
