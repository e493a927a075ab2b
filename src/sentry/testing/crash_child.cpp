// A program that starts the crash-report client as start-up does (its
// settings from sentry_runtime_config, so TAVRO_SENTRY_DSN and
// XDG_CACHE_HOME apply), switches reporting on or leaves it off, and then
// ends with a real segmentation fault: a store through a null pointer, or
// a call to the bad code address 0x10.
// Usage: sentry_crash_child on|off [store|jump]
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "sentry/client.h"

// Exported (the program is linked with its symbols), so the report can
// name the faulting frame. Not instrumented by UBSan, which would stop the
// child at the store before the fault the test is about.
extern "C" __attribute__((noinline, no_sanitize("undefined"))) void tavro_crash_child_fault() {
  // Read through a volatile so the compiler cannot see the null pointer
  // and put a trap instruction in place of the fault.
  volatile std::uintptr_t address = 0;
  *reinterpret_cast<volatile int*>(address) = 1;
}

// A call through a dangling function pointer: the fault is at the code
// address itself, where no function and no unwind information is.
extern "C" __attribute__((noinline, no_sanitize("undefined"))) void tavro_crash_child_jump() {
  using Function = void (*)();
  volatile std::uintptr_t address = 0x10;
  reinterpret_cast<Function>(address)();
}

// Under AddressSanitizer the fault must reach the crash-report client's
// handler, not the sanitizer's own, which would end the child with an abort.
extern "C" const char* __asan_default_options() { return "handle_segv=0:handle_sigbus=0:handle_sigfpe=0"; }

int main(int argc, char** argv) {
  const std::string_view fault = argc == 3 ? std::string_view(argv[2]) : "store";
  if ((argc != 2 && argc != 3) || (fault != "store" && fault != "jump")) {
    std::fputs("usage: sentry_crash_child on|off [store|jump]\n", stderr);
    return 2;
  }
  auto runtime = tavro::sentry::sentry_runtime_init(tavro::sentry::sentry_runtime_config());
  if (!runtime) {
    std::fprintf(stderr, "%s\n", runtime.error().debug().c_str());
    return 2;
  }
  if (std::string_view(argv[1]) == "on") tavro::sentry::set_sentry_enabled(*runtime, true);
  if (fault == "jump") {
    tavro_crash_child_jump();
  } else {
    tavro_crash_child_fault();
  }
  return 3;
}
