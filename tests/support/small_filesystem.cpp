#include "tests/support/small_filesystem.h"

#include <sched.h>
#include <sys/mount.h>

#include <string>
#include <thread>

namespace tavro::testing_support {

bool with_small_filesystem(const std::filesystem::path& folder, std::uint64_t bytes, const std::function<void()>& f) {
  bool mounted = false;
  std::thread runner([&] {
    // The thread's own mount namespace, whose mounts do not reach back to
    // the one it came from.
    if (::unshare(CLONE_NEWNS) != 0) return;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return;
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    if (::mount("tavro-test", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) return;
    mounted = true;
    f();
  });
  runner.join();
  return mounted;
}

}  // namespace tavro::testing_support
