/*
 * Starts programs with posix_spawn and turns failures into the system's error text. The three
 * starters share argument_vector and a list of file actions that the child carries out in order
 * before exec; they differ in what they do with the standard streams and in who waits. run_process
 * connects two pipes, lets collect drain them to their end and only then reaps the child, whose
 * raw wait status exit_status_text can put into words.
 */
#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

#include "base/os_error.h"

extern char** environ;

namespace tavro::platform {
namespace {

// Both ends close on exec; the child gets its end through dup2.
struct Pipe {
  // -1 means not open or already closed; the destructor relies on it to close each end at most
  // once.
  int read = -1;
  int write = -1;
  // Returns 0 or the errno value. A failure leaves both ends at -1.
  int open() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
    read = fds[0];
    write = fds[1];
    return 0;
  }
  ~Pipe() {
    if (read >= 0) ::close(read);
    if (write >= 0) ::close(write);
  }
};

// The argv of a child: the program, then the arguments, then nullptr. The
// pointers point into `text`, which must outlive them.
std::vector<char*> argument_vector(std::vector<std::string>& text, std::string program,
                                   const std::vector<std::string>& arguments) {
  text.clear();
  text.push_back(std::move(program));
  text.insert(text.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // Pointers are taken only once `text` is complete: a later push_back could move the strings and
  // leave them dangling. The program "ls" with the argument "-l" gives {"ls", "-l", nullptr}.
  for (auto& a : text) argv.push_back(a.data());
  argv.push_back(nullptr);
  return argv;
}

// Reads both pipes until both are at their end.
void collect(int out_fd, int err_fd, std::string& out, std::string& err) {
  // Both pipes are watched together. Reading one to its end first could deadlock, with the child
  // blocked on the other, full pipe.
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  int open = 2;
  char buffer[16384];
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (int i = 0; i < 2; ++i) {
      // poll skips a negative descriptor, so a finished pipe stays quiet. Any event leads to a
      // read, since a hang-up can come without POLLIN and read then returns what is left or 0.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        // End of file and a lasting read error both finish this pipe; an interrupted read is tried
        // again in the next round.
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

}  // namespace

std::expected<ProcessResult, std::string> run_process(const std::filesystem::path& program,
                                                      const std::vector<std::string>& arguments, int handed) {
  Pipe out, err;
  if (int error = out.open(); error != 0) return std::unexpected(base::os_error_text(error));
  if (int error = err.open(); error != 0) return std::unexpected(base::os_error_text(error));

  std::vector<std::string> argv_text;
  std::vector<char*> argv = argument_vector(argv_text, program.string(), arguments);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // The copies made by dup2 lack close-on-exec, so they survive the exec while the pipe ends they
  // came from do not.
  posix_spawn_file_actions_adddup2(&actions, out.write, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err.write, STDERR_FILENO);
  // After the standard ones, whose sources may have held number 3; glibc
  // clears close-on-exec also when `handed` already is 3.
  if (handed >= 0) posix_spawn_file_actions_adddup2(&actions, handed, kHandedDescriptor);
  // Sockets and files of ours that lack close-on-exec stay ours.
  posix_spawn_file_actions_addclosefrom_np(&actions, handed >= 0 ? kHandedDescriptor + 1 : STDERR_FILENO + 1);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number instead of setting errno. The Pipe destructors close all
  // four ends on this path.
  if (spawned != 0) return std::unexpected(base::os_error_text(spawned));

  ::close(out.write);
  out.write = -1;
  ::close(err.write);
  err.write = -1;
  ProcessResult result;
  // End of file comes only when every copy of a write end is closed, hence the closing of ours
  // above. A grandchild that keeps an output open also keeps this call waiting, even after the
  // child has ended.
  collect(out.read, err.read, result.standard_output, result.standard_error);
  // Reaping after the reading is deliberate: a child with much output cannot end until its pipes
  // are drained.
  while (::waitpid(pid, &result.wait_status, 0) < 0 && errno == EINTR) {
  }
  return result;
}

std::expected<void, std::string> start_detached(const std::string& program,
                                                const std::vector<std::string>& arguments) {
  std::vector<std::string> argv_text;
  std::vector<char*> argv = argument_vector(argv_text, program, arguments);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  pid_t pid = -1;
  // glibc's posix_spawnp reports a failed exec (a program not found) here.
  const int spawned = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return std::unexpected(base::os_error_text(spawned));
  try {
    // The pid is captured by value because this function returns while the thread still waits.
    std::thread([pid] {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // No thread for the wait: the child runs all the same and stays a
    // zombie entry until the program ends.
  }
  return {};
}

std::expected<void, std::string> start_in_new_session(const std::filesystem::path& program,
                                                      const std::vector<std::string>& arguments) {
  std::vector<std::string> argv_text;
  std::vector<char*> argv = argument_vector(argv_text, program.string(), arguments);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // The child calls setsid before the exec, so the program is a session leader from its first
  // instruction.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return std::unexpected(base::os_error_text(spawned));
  return {};
}

// A wait status of 0x0300 has exit code 3 in its second byte and gives "exit code: 3"; signal 11
// gives "signal: 11 (SIGSEGV)". A signal without an abbreviation, such as a real-time one, is
// given by number alone.
std::string exit_status_text(int wait_status) {
  if (WIFSIGNALED(wait_status)) {
    const int signal = WTERMSIG(wait_status);
    const char* name = ::sigabbrev_np(signal);
    return "signal: " + std::to_string(signal) + (name ? std::string(" (SIG") + name + ")" : std::string());
  }
  return "exit code: " + std::to_string(WEXITSTATUS(wait_status));
}

}  // namespace tavro::platform
