/*
 * Runs a program with its standard output on a pipe and reports that output, its success and its
 * peak memory. The constructor spawns the child and keeps only the pipe's read end. wait() then
 * drains the pipe, closes it and reaps the child, so it is called once per object.
 */
#include "child_process.h"

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

extern char** environ;

namespace wer {

std::filesystem::path this_program() { return std::filesystem::read_symlink("/proc/self/exe"); }

ChildProcess::ChildProcess(std::vector<std::string> argv) {
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  const int spawned = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (spawned != 0) {
    ::close(fds[0]);
    throw std::runtime_error("cannot start " + argv[0]);
  }
  out_ = fds[0];
}

ChildProcess::Ended ChildProcess::wait() {
  Ended ended;
  char buf[4096];
  // Reading comes before wait4: a child with more output than the pipe holds would block and never
  // exit.
  for (ssize_t n; (n = ::read(out_, buf, sizeof buf)) > 0;) ended.out.append(buf, static_cast<std::size_t>(n));
  ::close(out_);
  int status = 0;
  rusage usage{};
  ::wait4(pid_, &status, 0, &usage);
  ended.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  ended.peak_kib = usage.ru_maxrss;
  return ended;
}

}  // namespace wer
