/*
 * Holds the reply writers to their exact output, because key order, nulls and number layout are
 * all part of the reply format. Records are built in place, passed to a writer and compared with
 * the complete expected text; the test of times that are not finite looks for a fragment instead.
 * Members that a test leaves out keep their defaults, and these show up in the expected text too.
 */
#include "records/replies.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tavro::records {
namespace {

TEST(VantorStreamResult, WritesEveryKeyInOrderCompact) {
  EXPECT_EQ(write_vantor_stream_result({.text = "hello", .is_final = false, .is_endpoint = true, .segment_id = 3}),
            R"({"text":"hello","json":null,"isFinal":false,"isEndpoint":true,"segmentId":3})");
  // The detail is itself JSON, so its quotes must come out escaped inside one string. The negative
  // segment number shows that the sign is kept.
  EXPECT_EQ(write_vantor_stream_result({.json = R"({"a":1})", .is_final = true, .segment_id = -1}),
            R"({"text":null,"json":"{\"a\":1}","isFinal":true,"isEndpoint":false,"segmentId":-1})");
}

TEST(VantorStreamResult, TextsAreEscapedOnlyWhereJsonNeeds) {
  EXPECT_EQ(write_vantor_stream_result({.text = "\"\\\n\t\x01\xC3\xA9"}),
            "{\"text\":\"\\\"\\\\\\n\\t\\u0001\xC3\xA9\",\"json\":null,\"isFinal\":false,\"isEndpoint\":false,"
            "\"segmentId\":0}");
}

TEST(VantorProcessResult, SuccessAndFailureForms) {
  EXPECT_EQ(write_vantor_process_result({.success = true, .data = "[]"}),
            R"({"success":true,"data":"[]","diarization":null,"error":null,"errorCode":null})");
  // A failure fills in the message and the code name, yet the two result keys stay in place as
  // null.
  EXPECT_EQ(write_vantor_process_result({.success = false, .error = "model missing", .error_code = "invalidModel"}),
            R"({"success":false,"data":null,"diarization":null,"error":"model missing","errorCode":"invalidModel"})");
}

TEST(VantorStreamBufferInfo, WritesSignsFullCountersAndFloatLayout) {
  // The extremes reveal a wrong integer type: the largest u64 would turn into -1 if it were
  // handled as signed, and the smallest i64 needs its sign and all 19 digits. The other numbers
  // differ from each other, so two swapped members would show.
  const VantorStreamBufferInfo info{.enabled = true,
                                    .capacity_ms = 2000,
                                    .queued_audio_ms = -1,
                                    .pending_audio_ms = 3,
                                    .high_watermark_ms = 4,
                                    .oldest_pending_age_ms = std::numeric_limits<std::int64_t>::min(),
                                    .max_pending_age_ms = 6,
                                    .worker_busy = false,
                                    .accept_waiters = 7,
                                    .accepted_samples = std::numeric_limits<std::uint64_t>::max(),
                                    .processed_samples = 8,
                                    .result_sequence = 9,
                                    .accept_block_count = 10,
                                    .accept_blocked_ms = 0.0,
                                    .processing_ms = 12.5,
                                    .last_error = -5};
  // Zero must appear as 0.0 and not as 0, which keeps a floating-point field recognisable even
  // when its value is whole.
  EXPECT_EQ(write_vantor_stream_buffer_info(info),
            R"({"enabled":true,"capacityMs":2000,"queuedAudioMs":-1,"pendingAudioMs":3,"highWatermarkMs":4,)"
            R"("oldestPendingAgeMs":-9223372036854775808,"maxPendingAgeMs":6,"workerBusy":false,"acceptWaiters":7,)"
            R"("acceptedSamples":18446744073709551615,"processedSamples":8,"resultSequence":9,"acceptBlockCount":10,)"
            R"("acceptBlockedMs":0.0,"processingMs":12.5,"lastError":-5})");
}

TEST(VantorStreamBufferInfo, NotFiniteTimesAreNull) {
  const std::string text = write_vantor_stream_buffer_info(
      {.accept_blocked_ms = std::nan(""), .processing_ms = std::numeric_limits<double>::infinity()});
  // Searches for both keys as one piece, which also proves that they are neighbours and that
  // another key follows. The full text is printed if the search fails.
  EXPECT_NE(text.find(R"("acceptBlockedMs":null,"processingMs":null,)"), std::string::npos) << text;
}

TEST(TranscriptionRuntimeResources, WritesTheFiveTextsInOrder) {
  // The members are given by position, and all five are strings, so reordering them in the struct
  // would still compile. The differing values make such a change fail here.
  EXPECT_EQ(write_transcription_runtime_resources({"/opt/t/runtime-models", "/opt/t/runtime-models/v.bin", "s", "e",
                                                   "/opt/t/runtime-models/punct/model.int8.onnx"}),
            R"({"runtimeModelsDir":"/opt/t/runtime-models","vadModelPath":"/opt/t/runtime-models/v.bin",)"
            R"("segmentationModelPath":"s","embeddingModelPath":"e",)"
            R"("punctuationModelPath":"/opt/t/runtime-models/punct/model.int8.onnx"})");
}

TEST(GoogleOAuthLoopbackStart, WritesBothTexts) {
  EXPECT_EQ(write_google_oauth_loopback_start({"http://127.0.0.1:53124", "google-oauth-4242-1700000000000000000"}),
            R"({"redirectUri":"http://127.0.0.1:53124","requestId":"google-oauth-4242-1700000000000000000"})");
}

TEST(NetworkConnectivityResult, WithoutProbes) {
  // `online` is left out and stays false, and the untouched list is written as [].
  EXPECT_EQ(write_network_connectivity_result({.checked_at = 1700000000123, .error = "no connectivity probes provided"}),
            R"({"online":false,"checkedAt":1700000000123,"successfulProbe":null,"attempted":[],)"
            R"("error":"no connectivity probes provided"})");
}

TEST(NetworkConnectivityResult, OnlineWithAttemptsInOrderAndWideTime) {
  // The cast comes before the shift because shifting a plain int by 64 is undefined. The result,
  // 18446744073709551616, is one more than a 64-bit counter can hold.
  const unsigned __int128 beyond_64_bits = static_cast<unsigned __int128>(1) << 64;
  EXPECT_EQ(write_network_connectivity_result({.online = true,
                                               .checked_at = beyond_64_bits,
                                               .successful_probe = "example.test:443",
                                               .attempted = {"http:https://example.test/", "example.test:443"}}),
            R"({"online":true,"checkedAt":18446744073709551616,"successfulProbe":"example.test:443",)"
            R"("attempted":["http:https://example.test/","example.test:443"],"error":null})");
}

TEST(TranscodeAudioResult, TargetPathAsSentThenTheSize) {
  // The C++ literal holds a single backslash, and the two in the raw expected text are its JSON
  // escape. The double slash stays as it is, which shows that the path is not tidied up.
  EXPECT_EQ(write_transcode_audio_result({"audio\\transcoded//a.wav", 18446744073709551615ull}),
            R"({"targetPath":"audio\\transcoded//a.wav","bytes":18446744073709551615})");
}

}  // namespace
}  // namespace tavro::records
