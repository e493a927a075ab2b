// Single instance: the first process of this user holds a lock file and
// listens on a Unix socket in a private folder ($XDG_RUNTIME_DIR/<id>, mode
// 0700); a later launch finds the lock taken and hands its arguments and
// working folder over through the socket instead of running.
//
// Guaranteed: the folder is used only when it is a real folder (not a
// link) owned by this user with no rights for group or others; it is made
// so when missing. The first instance takes a hand-over only from a peer of
// its own user id (SO_PEERCRED), reads at most kMaxHandoverBytes, gives
// each peer kPeerTimeout for its whole hand-over from its connect, however
// it trickles, and serves up to kMostPeers side by side, so no peer holds up
// the one behind it; it answers each hand-over it took with one byte, which
// is what a later launch waits for. A refused or broken hand-over is
// reported to the handler as an error text and changes nothing else.
// Thread rule: claim_single_instance may be called from any thread; the
// handler runs on the listener's own thread, one hand-over at a time.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tavro::platform {

struct Handover {
  std::vector<std::string> args;  // the later launch's command line, argv[0] first
  std::string cwd;                // its working folder

  friend bool operator==(const Handover&, const Handover&) = default;
};

inline constexpr std::size_t kMaxHandoverBytes = 1 << 20;
inline constexpr std::chrono::milliseconds kPeerTimeout{2000};
inline constexpr std::size_t kMostPeers = 8;
// How long a later launch waits for the answer: longer than the first
// instance may spend on the peers it serves before a later one's turn.
inline constexpr std::chrono::milliseconds kAnswerTimeout{5000};

// The wire form: the working folder, then each argument, each ended by a
// NUL byte. decode_handover fails on bytes that are not that form.
std::string encode_handover(const Handover& handover);
std::expected<Handover, std::string> decode_handover(std::string_view bytes);

// The listening side of the first instance; destroying it stops the
// listener thread, removes the socket and lets the lock go.
class InstanceListener {
 public:
  virtual ~InstanceListener() = default;
};

// What a launch found: `listener` set when this process is the first; else
// its hand-over was taken by the instance that runs.
struct InstanceClaim {
  std::unique_ptr<InstanceListener> listener;
};

using HandoverHandler = std::function<void(std::expected<Handover, std::string>)>;

// The face that the single-instance service uses; the fake in
// platform/testing stands in for it in tests.
using ClaimSingleInstance =
    std::function<std::expected<InstanceClaim, std::string>(const Handover& mine, HandoverHandler on_handover)>;

// The real face over the folder `dir`.
ClaimSingleInstance unix_socket_single_instance(std::filesystem::path dir);

// The folder for the identifier `id`: $XDG_RUNTIME_DIR/<id>, or, without a
// runtime folder, /tmp/<id>-<uid> (checked as strictly).
std::filesystem::path single_instance_dir(std::string_view id);

// This process's command line (argv[0] first) and working folder, read
// from /proc/self: what a second launch hands over.
Handover this_process_handover();

}  // namespace tavro::platform
