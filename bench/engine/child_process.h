#pragma once
// A program the benchmark starts and reads back: its standard output, how it
// ended and its peak resident memory. A run measured in a process of its
// own has a peak of its own.
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace wer {

// The running benchmark's own program, to start again with other arguments.
std::filesystem::path this_program();

class ChildProcess {
 public:
  // Starts argv[0] (a path) with the arguments after it; throws
  // std::runtime_error when it cannot.
  explicit ChildProcess(std::vector<std::string> argv);
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  struct Ended {
    std::string out;     // its standard output
    bool ok = false;     // it exited with 0
    long peak_kib = 0;   // its peak resident memory
  };
  // Reads its output to the end and waits for it.
  Ended wait();

 private:
  pid_t pid_ = 0;
  int out_ = -1;
};

}  // namespace wer
