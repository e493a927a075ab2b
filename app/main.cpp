// The program's entry point: it calls run. A fatal error of the main thread
// arrives here, is reported on standard error and ends the process with 101.
#include <cstdio>

#include "base/fatal.h"
#include "startup/run.h"

int main(int argc, char** argv) {
  try {
    tavro::startup::run(argc, argv);
  } catch (const tavro::base::FatalError& e) {
    std::fprintf(stderr, "thread 'main' panicked at %s:%u:%u:\n%s\n", e.where.file_name(), e.where.line(),
                 e.where.column(), e.message.c_str());
    return tavro::base::kFatalExitStatus;
  }
}
