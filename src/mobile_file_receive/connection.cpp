/*
 * Runs the message loop for one accepted stream. mobile_receive_connection prepares the socket,
 * then calls serve_message until that gives an error, Closed or Stopped; only Finished leads to
 * another round. serve_message reads a 4-byte prefix, then a header of the length the prefix
 * gives, and either answers a probe or passes the stream on to mobile_receive_file_body. These
 * steps share one stream position, so each must take exactly its own bytes before the next one
 * reads.
 */
#include "mobile_file_receive/connection.h"

#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <vector>

#include "base/debug_text.h"
#include "mobile_file_receive/file_body.h"
#include "mobile_file_receive/log_target.h"
#include "mobile_file_receive/stream_io.h"
#include "mobile_file_receive/transfer_message.h"
#include "shell/log.h"

namespace tavro::mobile_file_receive {
namespace {

std::string shown(const std::optional<std::string>& text) { return base::control_escaped(text.value_or("")); }

// Serves the next message: a probe, or a header and its file body.
std::expected<TransferOutcome, std::string> serve_message(ConnectionContext& context) {
  const PhoneWait wait{*context.stop_flag, context.limits.idle_timeout};
  std::array<std::uint8_t, 4> prefix{};
  auto read = read_exact_until_stopped(context.stream, prefix, wait);
  if (!read) return std::unexpected("Failed to read transfer header size: " + read.error());
  // A close while waiting for the prefix is a normal end, so it is an outcome. Once a length has
  // been read, the same close is an error, because a header was promised.
  if (*read == ReadOutcome::Closed) return TransferOutcome::Closed;
  if (*read == ReadOutcome::Stopped) return TransferOutcome::Stopped;

  const auto length = transfer_header_length(prefix);
  // A bad length ends the connection: without it there is no telling where the next message
  // starts.
  if (!length) return std::unexpected(length.error());
  std::vector<std::uint8_t> bytes(*length, 0);
  read = read_exact_until_stopped(context.stream, bytes, wait);
  if (!read) return std::unexpected("Failed to read transfer header: " + read.error());
  if (*read == ReadOutcome::Stopped) return TransferOutcome::Stopped;
  if (*read == ReadOutcome::Closed) return std::unexpected(std::string("Connection closed while reading transfer header"));

  auto message = read_transfer_message(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!message) return std::unexpected(message.error());
  if (std::holds_alternative<TransferProbe>(*message)) {
    auto written = write_all_until_stopped(context.stream, transfer_probe_response(), wait);
    if (!written) return std::unexpected("Failed to write transfer probe response: " + written.error());
    if (*written == WriteOutcome::Stopped) return TransferOutcome::Stopped;
    LOG_INFO(kLogTarget, "[desktop-receive-mobile-file] transfer probe response written");
    // Closed, not Finished, so that the caller's loop ends after the reply and closes the socket.
    return TransferOutcome::Closed;
  }

  auto& accepted = std::get<AcceptedHeader>(*message);
  // A reference into the message, which is moved from when the body is received; read its fields
  // before that call.
  const auto& header = accepted.header;
  LOG_INFO(kLogTarget,
           "[desktop-receive-mobile-file] transfer header parsed title={} fileName={} fileSize={} fileType={} "
           "transferId={} createdAt={}",
           shown(header.title), base::control_escaped(header.file_name), header.file_size, shown(header.file_type),
           shown(header.transfer_id), accepted.created_at ? std::to_string(*accepted.created_at) : "none");
  mobile_receive_counters_update(*context.counters, *context.status, *context.app, CounterChange::ReceivingUp);
  auto body = mobile_receive_file_body(context.stream, context.audio_dir, *context.app, wait,
                                       std::move(accepted.header), accepted.created_at);
  // Failures come back as a value, so this runs for them too. An early return between the two
  // updates would leave the count raised.
  mobile_receive_counters_update(*context.counters, *context.status, *context.app, CounterChange::ReceivingDown);
  return body;
}

}  // namespace

// The context is taken by value, so its shared pointers keep the stop flag, counters and status
// alive while this runs.
void mobile_receive_connection(ConnectionContext context) {
  // Blocking mode comes first because socket time-outs bound only blocking calls. This exit closes
  // the stream itself, as it never gets to the close at the end.
  if (auto blocking = set_blocking(context.stream); !blocking) {
    LOG_WARN(kLogTarget, "[desktop-receive-mobile-file] failed to switch stream to blocking mode: {}", blocking.error());
    close(context.stream);
    return;
  }
  set_socket_timeouts(context.stream, kSocketTimeout);
  LOG_INFO(kLogTarget, "[desktop-receive-mobile-file] connection handler started");
  while (!context.stop_flag->load()) {
    LOG_INFO(kLogTarget, "[desktop-receive-mobile-file] waiting transfer header size");
    auto outcome = serve_message(context);
    if (!outcome) {
      LOG_WARN(kLogTarget, "[desktop-receive-mobile-file] receive failed: {}", base::control_escaped(outcome.error()));
      break;
    }
    if (*outcome == TransferOutcome::Closed) {
      LOG_INFO(kLogTarget, "[desktop-receive-mobile-file] tcp client disconnected.");
      break;
    }
    if (*outcome == TransferOutcome::Stopped) break;
    LOG_INFO(kLogTarget, "[desktop-receive-mobile-file] receive finished, waiting next transfer");
  }
  // Tests the flag and not the last outcome, so a stop that arrives during an error or a close
  // also shuts both directions down. It must come before close, after which the descriptor is no
  // longer ours.
  if (context.stop_flag->load()) shutdown(context.stream, SHUT_RDWR);
  LOG_INFO(kLogTarget, "[desktop-receive-mobile-file] connection handler stopped");
  close(context.stream);
}

}  // namespace tavro::mobile_file_receive
