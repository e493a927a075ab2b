/*
 * Pins the exact JSON text of the records by comparing whole strings, so a renamed key, a changed
 * order or stray white space fails. The first tests cover the three record writers; the last
 * covers the session event, whose writer comes from session_event.h. Inputs are filled in by
 * position, so the values must follow the order in which the structs declare their fields.
 */
#include "meeting_monitor/payloads.h"

#include <gtest/gtest.h>

#include "meeting_monitor/session_event.h"

namespace tavro::meeting_monitor {
namespace {

TEST(MeetingMonitorPayloads, StatusKeysInOrderWithNullForNoError) {
  EXPECT_EQ(write_status_payload({std::nullopt, "linux", MeetingMonitorStatus::Stopped, 1700000000123}),
            R"({"error":null,"platform":"linux","status":"stopped","updatedAt":1700000000123})");
  // With an error set, its text appears quoted where the case above has null.
  EXPECT_EQ(write_status_payload({"meeting monitor thread panicked", "linux", MeetingMonitorStatus::Failed, 5}),
            R"({"error":"meeting monitor thread panicked","platform":"linux","status":"failed","updatedAt":5})");
}

TEST(MeetingMonitorPayloads, EveryStatusHasItsText) {
  const std::pair<MeetingMonitorStatus, const char*> cases[] = {
      {MeetingMonitorStatus::Unsupported, "unsupported"}, {MeetingMonitorStatus::Stopped, "stopped"},
      {MeetingMonitorStatus::Starting, "starting"},       {MeetingMonitorStatus::Started, "started"},
      {MeetingMonitorStatus::Failed, "failed"}};
  // Only the status varies between rows; the time of 0 must still be written, as 0.
  for (const auto& [status, text] : cases)
    EXPECT_EQ(write_status_payload({std::nullopt, "linux", status, 0}),
              std::string(R"({"error":null,"platform":"linux","status":")") + text + R"(","updatedAt":0})");
}

TEST(MeetingMonitorPayloads, PermissionAuditWithAndWithoutItems) {
  // No items give an empty array, not null or a missing key.
  EXPECT_EQ(write_permission_audit({{}, "linux", 42}), R"({"items":[],"platform":"linux","updatedAt":42})");
  // The kinds go out as given, while not_required becomes notRequired; two items also show the
  // comma between them.
  EXPECT_EQ(write_permission_audit({{{"microphone", true, MeetingMonitorPermissionStatus::granted},
                                     {"systemAudio", false, MeetingMonitorPermissionStatus::not_required}},
                                    "linux",
                                    7}),
            R"({"items":[{"kind":"microphone","required":true,"status":"granted"},)"
            R"({"kind":"systemAudio","required":false,"status":"notRequired"}],"platform":"linux","updatedAt":7})");
}

TEST(MeetingMonitorPayloads, InstalledApplicationsAreIdTexts) {
  EXPECT_EQ(write_installed_applications({{MeetingApplicationId::zoom, MeetingApplicationId::lark}, "linux", 9}),
            R"({"applicationIds":["zoom","lark"],"platform":"linux","updatedAt":9})");
  // With no ids the key stays and holds an empty array.
  EXPECT_EQ(write_installed_applications({{}, "linux", 9}), R"({"applicationIds":[],"platform":"linux","updatedAt":9})");
}

TEST(MeetingSessionEventPayload, KeysInOrderAndThePathAsAString) {
  EXPECT_EQ(write_meeting_session_event({MeetingApplicationId::voov, "VooV Meeting", 1700000000999, 4312,
                                         "/opt/wemeet/bin/wemeetapp", "sink-input-7"}),
            R"({"appId":"voov","appName":"VooV Meeting","occurredAt":1700000000999,"pid":4312,)"
            R"("processPath":"/opt/wemeet/bin/wemeetapp","sessionId":"sink-input-7"})");
  // Without a path the key stays and holds null; "2:0" shows that a session id need not look like
  // sink-input-7.
  EXPECT_EQ(write_meeting_session_event({MeetingApplicationId::zoom, "Zoom", 1, 2, std::nullopt, "2:0"}),
            R"({"appId":"zoom","appName":"Zoom","occurredAt":1,"pid":2,"processPath":null,"sessionId":"2:0"})");
}

}  // namespace
}  // namespace tavro::meeting_monitor
