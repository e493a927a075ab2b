// Test helper: a small real file system (a tmpfs of a chosen size) mounted
// on a folder and seen by one thread only, so that a test can meet a full
// disk without touching the machine's own file systems.
//
// Guaranteed: the mount lives in a mount namespace of the thread's own,
// which goes, mount and all, when the thread ends; other threads and
// processes see the folder as it was. Needs root (CAP_SYS_ADMIN).
// Threads: blocks the calling thread until `f` has returned on the new one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

namespace tavro::testing_support {

// Runs `f` on a new thread that sees a tmpfs of `bytes` bytes mounted on
// `folder` (which must exist), and waits for it. False when the mount
// could not be made (not root, say); `f` has not run then.
bool with_small_filesystem(const std::filesystem::path& folder, std::uint64_t bytes, const std::function<void()>& f);

}  // namespace tavro::testing_support
