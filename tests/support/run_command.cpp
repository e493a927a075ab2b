/*
 * Runs child processes with fork and exec. run_command throws the output away, run_program
 * collects both output streams through one pipe, and run_filter uses two pipes, feeding one while
 * reading the other. Captured output is read before waitpid, because a child stuck on a full pipe
 * would not exit. When exec fails, the child ends with status 127.
 */
#include "tests/support/run_command.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace tavro::testing_support {

int run_command(const std::vector<std::string>& argv) {
  // The pointers borrow argv's strings, and exec needs the closing null.
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    const int devnull = ::open("/dev/null", O_WRONLY);
    ::dup2(devnull, STDOUT_FILENO);
    ::dup2(devnull, STDERR_FILENO);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) < 0 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

ProgramEnd run_program(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env) {
  // Everything the child needs is built before the fork: a threaded parent
  // may not allocate in the child.
  std::vector<std::string> env_texts;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    // The part before '=' is compared: an extra "PATH=/x" drops an inherited "PATH=/usr/bin", so
    // the two do not both reach the child.
    const std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const auto& extra : extra_env) replaced |= extra.substr(0, extra.find('=')) == name;
    if (!replaced) env_texts.push_back(entry);
  }
  env_texts.insert(env_texts.end(), extra_env.begin(), extra_env.end());
  std::vector<char*> envp;
  for (auto& e : env_texts) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> arg_texts = argv;
  std::vector<char*> args;
  for (auto& a : arg_texts) args.push_back(a.data());
  args.push_back(nullptr);

  ProgramEnd end;
  int out[2];
  // O_CLOEXEC closes the original descriptors at exec; the copies that dup2 makes on the standard
  // numbers lack the flag and stay open.
  if (::pipe2(out, O_CLOEXEC) != 0) return end;
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(out[0]);
    ::close(out[1]);
    return end;
  }
  if (pid == 0) {
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(out[1], STDERR_FILENO);
    ::execvpe(args[0], args.data(), envp.data());
    ::_exit(127);
  }
  ::close(out[1]);
  char chunk[4096];
  ssize_t got;
  // read returns 0 once no write end is left open, which is why the parent has closed its own copy
  // first. A read interrupted by a signal is repeated.
  while ((got = ::read(out[0], chunk, sizeof chunk)) != 0) {
    if (got < 0) {
      if (errno == EINTR) continue;
      break;
    }
    end.output.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(out[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // An exit with 3 gives exit_status 3 and signal 0, while death by SIGSEGV leaves exit_status at
  // -1 and sets signal.
  if (WIFEXITED(status)) end.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
  return end;
}

std::optional<std::string> run_filter(const std::vector<std::string>& argv, const std::string& input) {
  int to_child[2], from_child[2];
  if (::pipe2(to_child, O_CLOEXEC) != 0) return std::nullopt;
  if (::pipe2(from_child, O_CLOEXEC) != 0) {
    ::close(to_child[0]);
    ::close(to_child[1]);
    return std::nullopt;
  }
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(to_child[0], STDIN_FILENO);
    ::dup2(from_child[1], STDOUT_FILENO);
    const int devnull = ::open("/dev/null", O_WRONLY);
    ::dup2(devnull, STDERR_FILENO);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(to_child[0]);
  ::close(from_child[1]);
  if (pid < 0) {
    ::close(to_child[1]);
    ::close(from_child[0]);
    return std::nullopt;
  }
  // Fed from a thread of its own so that a tool that writes before it has
  // read everything cannot block on a full pipe.
  std::thread feeder([fd = to_child[1], &input] {
    // A tool that stops reading early gives EPIPE here, not SIGPIPE.
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    // The mask belongs to this thread, so the rest of the process keeps its SIGPIPE handling.
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
    std::size_t done = 0;
    while (done < input.size()) {
      const ssize_t n = ::write(fd, input.data() + done, input.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::close(fd);
  });
  std::string output;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(from_child[0], buffer, sizeof buffer);
    if (n <= 0) break;
    output.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(from_child[0]);
  // The feeder uses the caller's input by reference, so it must finish before this function
  // returns.
  feeder.join();
  int status = 0;
  if (::waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return output;
}

// A death by signal shows up as status -1, since the signal number is not passed on.
CommandOutput run_command_output(const std::vector<std::string>& argv) {
  const ProgramEnd end = run_program(argv);
  return {end.exit_status, end.output};
}

}  // namespace tavro::testing_support
