// The receiver's status transitions and its two counters.
//
// Guaranteed: mobile_receive_status_emit is the only way serviceStatus
// changes; it zeroes the counts, stamps updatedAt, logs the new status and
// emits "desktop-receive-mobile-file-status-changed" with it. The status
// lock is held only to change or copy the record, never while logging or
// emitting; the counters lock is released before the status lock is taken.
// A lock left poisoned gives "desktop receive mobile file status lock
// poisoned" where a result is returned and is passed over silently where
// none is (counters, publication).
// Threads: any; the cells lock themselves.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "mobile_file_receive/app_link.h"
#include "mobile_file_receive/service.h"
#include "shell/poison_mutex.h"

namespace tavro::mobile_file_receive {

inline constexpr const char* kStatusChangedEvent = "desktop-receive-mobile-file-status-changed";
inline constexpr const char* kStatusLockPoisoned = "desktop receive mobile file status lock poisoned";

// The phones connected to one runtime and the file bodies being received,
// each saturating at the ends of its range.
struct MobileReceiveCounts {
  std::uint32_t connected_device_count = 0;
  std::uint32_t receiving_count = 0;
};
using MobileReceiveCounters = shell::PoisonMutex<MobileReceiveCounts>;

enum class CounterChange { ConnectedUp, ConnectedDown, ReceivingUp, ReceivingDown };

std::expected<DesktopReceiveMobileFileStatus, std::string> mobile_receive_status_emit(
    StatusCell& status, AppLink& app, DesktopReceiveServiceStatus service_status, std::optional<std::string> last_error);

std::expected<DesktopReceiveMobileFileStatus, std::string> mobile_receive_status_snapshot(StatusCell& status);

// Emits the current status without a log line; nothing on a poisoned lock.
void mobile_receive_status_publish(StatusCell& status, AppLink& app);

// Applies `change`, mirrors the counts into the status (serviceStatus and
// lastError untouched), logs "counters changed …" and publishes.
void mobile_receive_counters_update(MobileReceiveCounters& counters, StatusCell& status, AppLink& app,
                                    CounterChange change);

}  // namespace tavro::mobile_file_receive
