/*
 * Runs both textual path rules over tables of named cases, with "/data/app" as the application
 * data folder. Accepted relative paths are compared with the exact joined text, recording paths
 * only for acceptance, and refusals in both tables must repeat the input after the fixed message.
 * Nothing is opened, so the folders need not exist.
 */
#include "audio/audio_path.h"

#include <gtest/gtest.h>

#include <optional>

namespace tavro::audio {
namespace {

struct PathCase {
  // Becomes part of the test's name, so it must be unique in its table and hold only letters,
  // digits and underscores.
  const char* name;
  // A std::string rather than a C string, so that a case can carry a NUL byte.
  std::string text;
  std::optional<std::string> joined;  // none: rejected
};

class AudioPathRule : public testing::TestWithParam<PathCase> {};

TEST_P(AudioPathRule, AcceptsOnlyPathsInsideTheAudioFolder) {
  const auto& c = GetParam();
  auto path = app_data_audio_path("/data/app", c.text);
  if (c.joined) {
    // ASSERT ends the test here, before the value of a refused path is read.
    ASSERT_TRUE(path.has_value()) << path.error();
    // Compared as text, since comparing paths would treat "audio//imports" and "audio/imports" as
    // equal.
    EXPECT_EQ(path->string(), *c.joined);
  } else {
    ASSERT_FALSE(path.has_value()) << path->string();
    EXPECT_EQ(path.error(), "Invalid AppData audio path: " + c.text);
  }
}

// The NUL case gives its length, 16, because without it the string would end at "audio/a", which
// the rule accepts. "audio" alone and a trailing separator pass, as this rule does not ask for a
// file name.
INSTANTIATE_TEST_SUITE_P(
    Paths, AudioPathRule,
    testing::Values(PathCase{"slashes", "audio/imports/a.m4a", "/data/app/audio/imports/a.m4a"},
                    PathCase{"backslashes", "audio\\imports\\a.m4a", "/data/app/audio/imports/a.m4a"},
                    PathCase{"doubled_and_dot", "audio//imports/./a.m4a", "/data/app/audio//imports/./a.m4a"},
                    PathCase{"the_folder_itself", "audio", "/data/app/audio"},
                    PathCase{"trailing_separator", "audio/transcoded/", "/data/app/audio/transcoded/"},
                    PathCase{"other_case", "Audio/a.m4a", std::nullopt},
                    PathCase{"leading_dot", "./audio/a.m4a", std::nullopt},
                    PathCase{"parent", "audio/../a.m4a", std::nullopt},
                    PathCase{"parent_at_the_end", "audio/x/..", std::nullopt},
                    PathCase{"parent_with_backslash", "audio\\..\\a.m4a", std::nullopt},
                    PathCase{"rooted", "/audio/a.m4a", std::nullopt},
                    PathCase{"rooted_backslash", "\\audio\\a.m4a", std::nullopt},
                    PathCase{"drive", "C:\\audio\\a.m4a", std::nullopt},
                    PathCase{"drive_relative", "C:audio", std::nullopt},
                    PathCase{"network", "\\\\server\\share\\audio\\a.m4a", std::nullopt},
                    PathCase{"other_folder", "imports/a.m4a", std::nullopt},
                    PathCase{"empty", "", std::nullopt},
                    PathCase{"nul_byte", std::string("audio/a\0/../../x", 16), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

struct RecordingPathCase {
  const char* name;
  std::string path;
  // Only the verdict is tested: the normalised path returned on success is not compared.
  bool accepted;
};

class RecordingFilePath : public testing::TestWithParam<RecordingPathCase> {};

TEST_P(RecordingFilePath, IsAnAbsolutePathBelowTheAudioFolder) {
  const auto& c = GetParam();
  auto path = recording_file_path("/data/app", c.path);
  EXPECT_EQ(path.has_value(), c.accepted) << (path ? path->string() : path.error());
  if (!c.accepted) {
    EXPECT_EQ(path.error(), "Invalid AppData audio path: " + c.path);
  }
}

// Unlike the relative rule, this one refuses the folder itself, with or without a trailing
// separator. "back_in_through_a_parent" would end inside the folder yet is refused for its "..".
// The NUL case states its 22 bytes so that the text is not cut to "/data/app/audio/a", which would
// pass.
INSTANTIATE_TEST_SUITE_P(
    Paths, RecordingFilePath,
    testing::Values(RecordingPathCase{"in_the_folder", "/data/app/audio/rec.wav", true},
                    RecordingPathCase{"below_the_folder", "/data/app/audio/2024/rec.wav", true},
                    RecordingPathCase{"with_a_dot_part", "/data/app/audio/./rec.wav", true},
                    RecordingPathCase{"doubled_separator", "/data/app//audio//rec.wav", true},
                    RecordingPathCase{"the_folder_itself", "/data/app/audio", false},
                    RecordingPathCase{"the_folder_with_a_separator", "/data/app/audio/", false},
                    RecordingPathCase{"beside_the_folder", "/data/app/rec.wav", false},
                    RecordingPathCase{"a_folder_with_a_longer_name", "/data/app/audiobook/rec.wav", false},
                    RecordingPathCase{"out_through_a_parent", "/data/app/audio/../rec.wav", false},
                    RecordingPathCase{"back_in_through_a_parent", "/data/app/audio/x/../rec.wav", false},
                    RecordingPathCase{"elsewhere", "/tmp/rec.wav", false},
                    RecordingPathCase{"relative", "audio/rec.wav", false},
                    RecordingPathCase{"empty", "", false},
                    RecordingPathCase{"nul_byte", std::string("/data/app/audio/a\0.wav", 22), false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavro::audio
