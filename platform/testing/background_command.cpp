/*
 * Starts a child process with posix_spawnp and later collects its exit status with waitpid. A
 * failed spawn leaves pid_ at -1, and running(), wait() and the destructor then return without
 * touching a process. They also share reaped_: once running() or wait() has collected the child,
 * its pid may pass to another process, so it must not be waited for or signalled again.
 */
#include "platform/testing/background_command.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

extern char** environ;

namespace tavro::platform::testing {

BackgroundCommand::BackgroundCommand(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env,
                                     const std::filesystem::path& log) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    bool replaced = false;
    // Names are compared up to and including the '=': "HOME=/a" and "HOME=/b" both give "HOME=",
    // so the inherited entry is dropped and the extra one is added below.
    for (const auto& extra : extra_env)
      replaced = replaced || entry.substr(0, entry.find('=') + 1) == extra.substr(0, extra.find('=') + 1);
    if (!replaced) env_text.push_back(entry);
  }
  for (const auto& extra : extra_env) env_text.push_back(extra);
  std::vector<char*> env;
  // Pointers are taken only once env_text is complete, as further growth could move the strings.
  for (auto& e : env_text) env.push_back(e.data());
  env.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  const std::string out = log.empty() ? std::string("/dev/null") : log.string();
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  // File actions run in order, so descriptor 2 duplicates the log already opened on 1.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data()) == 0) pid_ = pid;
  posix_spawn_file_actions_destroy(&actions);
}

bool BackgroundCommand::running() {
  if (pid_ <= 0 || reaped_) return false;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) == pid_) reaped_ = true;
  return !reaped_;
}

int BackgroundCommand::wait() {
  if (pid_ <= 0 || reaped_) return -1;
  int status = 0;
  if (::waitpid(pid_, &status, 0) != pid_) return -1;
  reaped_ = true;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

BackgroundCommand::~BackgroundCommand() {
  if (pid_ <= 0 || reaped_) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
}

}  // namespace tavro::platform::testing
