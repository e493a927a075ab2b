// "desktop-receive-mobile-file-received": the event that tells the pages of
// one stored file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tavro::mobile_file_receive {

inline constexpr const char* kFileReceivedEvent = "desktop-receive-mobile-file-received";

struct MobileFileReceivedEvent {
  std::optional<std::uint64_t> created_at;
  std::optional<double> duration;
  std::string file_name;  // as the phone sent it
  std::uint64_t received_at = 0;
  std::uint64_t size = 0;
  std::optional<std::string> title;  // trimmed; none when blank
  std::string url;
};

// Keys createdAt, duration, fileName, receivedAt, size, title, url, in this
// order; null for the optional ones that are absent. Pure.
std::string write_mobile_file_received_event(const MobileFileReceivedEvent& event);

}  // namespace tavro::mobile_file_receive
