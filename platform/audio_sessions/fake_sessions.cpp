/*
 * Carries a test's script to the code under test through one Script that a mutex guards. The
 * setters overwrite its next result or a process's path, and a Reader hands out copies made under
 * the lock, so a list already returned does not change with the script.
 */
#include "platform/audio_sessions/fake_sessions.h"

namespace tavro::platform::audio_sessions {

class FakeSessions::Reader : public AudioSessions {
 public:
  explicit Reader(std::shared_ptr<Script> script) : script_(std::move(script)) {}

  std::expected<SessionList, SessionError> list() override {
    base::MutexLock lock(script_->mutex);
    ++script_->readings;
    return script_->next;
  }

  std::optional<std::string> process_path(std::uint32_t pid) override {
    base::MutexLock lock(script_->mutex);
    const auto found = script_->paths.find(pid);
    // None has two sources: a pid that was never set, and one that was set to none.
    return found == script_->paths.end() ? std::nullopt : found->second;
  }

 private:
  std::shared_ptr<Script> script_;
};

void FakeSessions::set_list(SessionList list) {
  base::MutexLock lock(script_->mutex);
  script_->next = std::move(list);
}

void FakeSessions::fail_with(SessionError error) {
  base::MutexLock lock(script_->mutex);
  // Replaces the list, so failures go on until set_list() is called.
  script_->next = std::unexpected(std::move(error));
}

void FakeSessions::set_process_path(std::uint32_t pid, std::optional<std::string> path) {
  base::MutexLock lock(script_->mutex);
  script_->paths[pid] = std::move(path);
}

std::uint64_t FakeSessions::readings() const {
  base::MutexLock lock(script_->mutex);
  return script_->readings;
}

std::unique_ptr<AudioSessions> FakeSessions::reader() { return std::make_unique<Reader>(script_); }

}  // namespace tavro::platform::audio_sessions
