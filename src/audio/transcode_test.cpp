/*
 * Checks the ffmpeg conversion at three levels: the argument list and the temporary name as plain
 * values, whole conversions with the real ffmpeg, and whole conversions with a shell script in
 * ffmpeg's place. The fixture gives each test a fresh data folder with a real m4a under
 * audio/imports, and requests name paths relative to that data folder. Scripts make failures and
 * mid-run interference repeatable, because they control the exit status, the error output and what
 * happens to the temporary file before it is written. Parameterized suites plant links before or
 * during a run, then check both the outcome and that a folder beside the data folder kept its
 * contents.
 */
#include "audio/transcode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "audio/testing/wav_probe.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace tavro::audio {
namespace {

using records::AudioTargetFormat;
using records::TranscodeAudioInput;
using testing_support::read_text;
using testing_support::TempDir;
using testing_support::write_text;

// The whole vector is compared, so order counts: the rate and channel options stand after the
// input, where ffmpeg applies them to the output, and the output path comes last.
TEST(FfmpegArguments, AWavRequestAtSixteenKilohertzMono) {
  TranscodeAudioInput input{.channels = 1, .sample_rate = 16000, .target_format = AudioTargetFormat::wav};
  EXPECT_EQ(ffmpeg_arguments(input, "/d/audio/a.m4a", "/d/audio/t/a.wav.tmp"),
            (std::vector<std::string>{"-hide_banner", "-loglevel", "error", "-y", "-i", "/d/audio/a.m4a", "-vn",
                                      "-acodec", "pcm_s16le", "-ar", "16000", "-ac", "1", "-f", "wav",
                                      "/d/audio/t/a.wav.tmp"}));
}

// With rate and channels unset, the -ar and -ac pairs are left out altogether, so ffmpeg settles
// both from the source.
TEST(FfmpegArguments, AnMp3RequestWithoutRateOrChannels) {
  TranscodeAudioInput input{.target_format = AudioTargetFormat::mp3};
  EXPECT_EQ(ffmpeg_arguments(input, "/d/audio/a.wav", "/d/audio/a.mp3.tmp"),
            (std::vector<std::string>{"-hide_banner", "-loglevel", "error", "-y", "-i", "/d/audio/a.wav", "-vn",
                                      "-codec:a", "libmp3lame", "-b:a", "128k", "-f", "mp3", "/d/audio/a.mp3.tmp"}));
}

TEST(TranscodeTemporaryPath, FollowsTheTargetFormatNotTheTargetsExtension) {
  EXPECT_EQ(transcode_temporary_path("/a/clip", AudioTargetFormat::wav), "/a/clip.wav.tmp");
  // A leading dot starts a hidden name and not an extension, so nothing is replaced and ".wav.tmp"
  // is appended.
  EXPECT_EQ(transcode_temporary_path("/a/.hidden", AudioTargetFormat::wav), "/a/.hidden.wav.tmp");
  // The requested format decides: "x.m4a" turned into MP3 loses ".m4a" and gains ".mp3.tmp".
  EXPECT_EQ(transcode_temporary_path("/a/x.m4a", AudioTargetFormat::mp3), "/a/x.mp3.tmp");
  // Only the last extension is replaced, so "x.y.wav" keeps its ".y".
  EXPECT_EQ(transcode_temporary_path("/a/x.y.wav", AudioTargetFormat::wav), "/a/x.y.wav.tmp");
}

// GoogleTest builds a new fixture object for each test, so the tone is generated and encoded anew
// every time and no test sees another's files. The sox and ffmpeg programs must be available.
class TranscodeTest : public testing::Test {
 protected:
  TranscodeTest() {
    // Only "imports" is made here. Other target folders are left to the conversion, which lets
    // tests tell whether it created them.
    std::filesystem::create_directories(data_ / "audio" / "imports");
    // A two-second stereo tone at 44.1 kHz as AAC in an m4a, made by ffmpeg.
    const auto wav = data_ / "tone.wav";
    // EXPECT is used because ASSERT returns from the function, which a constructor does not allow.
    // If a tool fails, the test is marked failed but its body still runs.
    EXPECT_EQ(testing_support::run_command({"sox", "-n", "-r", "44100", "-c", "2", wav.string(), "synth", "2", "sine",
                                            "440"}),
              0);
    EXPECT_EQ(testing_support::run_command({TAVRO_FFMPEG, "-hide_banner", "-loglevel", "error", "-i", wav.string(),
                                            "-c:a", "aac", (data_ / "audio" / "imports" / "a.m4a").string()}),
              0);
  }
  // A fake ffmpeg: a shell script with `body`.
  std::filesystem::path fake_ffmpeg(const std::string& body) const {
    // The script has one fixed path, so a second call within a test overwrites the first script.
    const auto path = data_ / "fake-ffmpeg";
    write_text(path, "#!/bin/sh\n" + body);
    // The script is started directly through its "#!" line, so it needs the execute permission.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
  }
  // The default target is spelled with backslashes while the source uses forward slashes, so one
  // request exercises both separators.
  TranscodeAudioInput wav_request(std::string target = "audio\\transcoded\\a.wav") const {
    return TranscodeAudioInput{.channels = 1,
                               .sample_rate = 16000,
                               .source_path = "audio/imports/a.m4a",
                               .target_path = std::move(target),
                               .target_format = AudioTargetFormat::wav};
  }

  TempDir data_;
};

// The source is stereo at 44.1 kHz, so a mono result at 16 kHz proves that both options took
// effect.
TEST_F(TranscodeTest, AnM4aBecomesASixteenKilohertzMonoPcmWav) {
  auto result = ffmpeg_transcode_task(data_.path(), wav_request(), TAVRO_FFMPEG);
  ASSERT_TRUE(result.has_value()) << result.error();
  const auto target = data_ / "audio" / "transcoded" / "a.wav";
  EXPECT_EQ(result->target_path, "audio\\transcoded\\a.wav") << "as the caller sent it";
  EXPECT_EQ(result->bytes, std::filesystem::file_size(target));
  auto view = testing_support::ffprobe_view(target);
  ASSERT_TRUE(view.has_value());
  EXPECT_EQ(view->codec, "pcm_s16le");
  EXPECT_EQ(view->format, "wav");
  EXPECT_EQ(view->sample_rate, 16000u);
  EXPECT_EQ(view->channels, 1);
  // AAC codes audio in whole blocks, so the decoded length need not be exactly two seconds.
  EXPECT_NEAR(view->duration_seconds, 2.0, 0.1);
  // ffmpeg went back to write the sizes into the header: the file it was
  // handed open could be sought.
  const auto bytes = testing_support::read_bytes(target);
  // The next check reads bytes 4 to 7, so a shorter file must end the test here.
  ASSERT_GE(bytes.size(), 8u);
  // Bytes 4 to 7 hold the RIFF size, lowest byte first, which counts everything after the first 8
  // bytes. The top byte is made unsigned before the shift by 24, so that a set high bit stays out
  // of an int's sign.
  EXPECT_EQ(bytes[4] | bytes[5] << 8 | bytes[6] << 16 | static_cast<std::uint32_t>(bytes[7]) << 24, bytes.size() - 8);
  EXPECT_FALSE(std::filesystem::exists(data_ / "audio" / "transcoded" / "a.wav.tmp"));
  // Inside the raw string each doubled backslash is two real characters, which is how JSON escapes
  // the single one in the path.
  EXPECT_EQ(records::write_transcode_audio_result(*result),
            R"({"targetPath":"audio\\transcoded\\a.wav","bytes":)" + std::to_string(result->bytes) + "}");
}

TEST_F(TranscodeTest, TheMp3CaseGivesMp3AndReplacesAnExistingTarget) {
  // The old target is not audio at all, so a probe that finds MP3 can only be looking at the new
  // file.
  write_text(data_ / "audio" / "imports" / "a.mp3", "old");
  TranscodeAudioInput input{.source_path = "audio/imports/a.m4a",
                            .target_path = "audio/imports/a.mp3",
                            .target_format = AudioTargetFormat::mp3};
  auto result = ffmpeg_transcode_task(data_.path(), input, TAVRO_FFMPEG);
  ASSERT_TRUE(result.has_value()) << result.error();
  auto view = testing_support::ffprobe_view(data_ / "audio" / "imports" / "a.mp3");
  ASSERT_TRUE(view.has_value());
  EXPECT_EQ(view->codec, "mp3");
  EXPECT_EQ(view->format, "mp3");
  // No channel count was asked for, so the stereo of the source carries over.
  EXPECT_EQ(view->channels, 2);
  EXPECT_EQ(result->bytes, std::filesystem::file_size(data_ / "audio" / "imports" / "a.mp3"));
}

TEST_F(TranscodeTest, TheFakeSeesExactlyTheArgumentsAndAnEmptyInput) {
  const auto args_file = data_ / "args";
  // The script writes its arguments one per line and then copies its standard input until that
  // ends. For the last argument, "$#" expands first: with the 16 arguments here, eval runs
  // last=${16}, which is the output path.
  const auto ffmpeg = fake_ffmpeg("for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + args_file.string() +
                                  "'\ncat > '" + (data_ / "stdin").string() +
                                  "'\neval last=\\${$#}\nprintf 'RIFF' > \"$last\"\n");
  // The target has no extension, so this also shows that the finished file gets exactly the name
  // asked for, without ".wav".
  auto result = ffmpeg_transcode_task(data_.path(), wav_request("audio/t/clip"), ffmpeg);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result->bytes, 4u);
  const auto source = (data_ / "audio/imports/a.m4a").string();
  // The temporary file, created here, reaches ffmpeg open.
  EXPECT_EQ(read_text(args_file), "-hide_banner\n-loglevel\nerror\n-y\n-i\n" + source +
                                      "\n-vn\n-acodec\npcm_s16le\n-ar\n16000\n-ac\n1\n-f\nwav\n/dev/fd/3\n");
  EXPECT_EQ(read_text(data_ / "stdin"), "");
  EXPECT_EQ(read_text(data_ / "audio/t/clip"), "RIFF");
}

struct FailingFfmpeg {
  const char* name;
  std::string body;
  std::string error;
};

// Combines the fixture's prepared folders with one table row per test.
class TranscodeFailure : public TranscodeTest, public testing::WithParamInterface<FailingFfmpeg> {};

// Each failure keeps the old target as it was and leaves no temporary file
// behind where the conversion removes it.
TEST_P(TranscodeFailure, GivesItsTextAndKeepsTheOldTarget) {
  // The old target is put in place before the run, so the test can tell a kept file from a
  // replaced one.
  std::filesystem::create_directories(data_ / "audio" / "transcoded");
  write_text(data_ / "audio" / "transcoded" / "a.wav", "previous");
  auto result = ffmpeg_transcode_task(data_.path(), wav_request(), fake_ffmpeg(GetParam().body));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), GetParam().error);
  EXPECT_EQ(read_text(data_ / "audio" / "transcoded" / "a.wav"), "previous");
  EXPECT_FALSE(std::filesystem::exists(data_ / "audio" / "transcoded" / "a.wav.tmp"));
}

// When the script fails, the error carries its trimmed error output, or the exit code or signal
// when there is none. The byte written as octal 377 cannot occur in UTF-8 and comes back as
// U+FFFD, the bytes EF BF BD. A script that writes nothing still meets the "empty" error, because
// the temporary file exists before it starts. In the last row the script deletes the name and then
// writes one byte through the open descriptor, so the file is not empty but has no name left to
// rename.
INSTANTIATE_TEST_SUITE_P(
    Fakes, TranscodeFailure,
    testing::Values(
        FailingFfmpeg{"exit_code_without_text", "exit 1\n", "Audio transcode failed: exit code: 1"},
        FailingFfmpeg{"one_message_line_among_blanks", "printf '  \\n\\t Invalid data found \\r\\n\\n' >&2\nexit 2\n",
                      "Audio transcode failed: Invalid data found"},
        FailingFfmpeg{"invalid_utf8_in_its_text", "printf 'bad \\377 byte' >&2\nexit 1\n",
                      "Audio transcode failed: bad \xEF\xBF\xBD byte"},
        FailingFfmpeg{"ended_by_a_signal", "kill -SEGV $$\n", "Audio transcode failed: signal: 11 (SIGSEGV)"},
        FailingFfmpeg{"partial_output_then_failure", "eval last=\\${$#}\nprintf 'half' > \"$last\"\nexit 1\n",
                      "Audio transcode failed: exit code: 1"},
        FailingFfmpeg{"an_empty_file", "eval last=\\${$#}\n: > \"$last\"\n", "Converted audio is empty"},
        FailingFfmpeg{"nothing_written", "exit 0\n", "Converted audio is empty"},
        FailingFfmpeg{"its_temporary_removed", "rm \"$(readlink /proc/$$/fd/3)\"\neval last=\\${$#}\nprintf 'x' > \"$last\"\n",
                      "Failed to move converted audio into cache: File exists (os error 17)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TranscodeTest, AStaleTemporaryFileIsRemovedBeforeTheRun) {
  std::filesystem::create_directories(data_ / "audio" / "transcoded");
  write_text(data_ / "audio" / "transcoded" / "a.wav.tmp", "stale");
  // The script exits with 9 if the file it was handed already has content, so success means that
  // the "stale" text was gone before the run.
  const auto ffmpeg = fake_ffmpeg("eval last=\\${$#}\n[ -s \"$last\" ] && exit 9\nprintf 'new' > \"$last\"\n");
  auto result = ffmpeg_transcode_task(data_.path(), wav_request(), ffmpeg);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(read_text(data_ / "audio" / "transcoded" / "a.wav"), "new");
}

// Pins the order of steps: the target's folders are made before the source is looked for, so they
// remain after this failure.
TEST_F(TranscodeTest, AMissingSourceIsNamedAsSentAfterTheTargetFolderWasMade) {
  auto input = wav_request("audio/made/here/a.wav");
  // The backslashes must come back unchanged in the error, which quotes the request and not the
  // resolved path.
  input.source_path = "audio\\imports\\none.m4a";
  auto result = ffmpeg_transcode_task(data_.path(), input, TAVRO_FFMPEG);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Source audio does not exist: audio\\imports\\none.m4a");
  EXPECT_TRUE(std::filesystem::is_directory(data_ / "audio" / "made" / "here"));
}

TEST_F(TranscodeTest, BadPathsAreRefusedBeforeAnythingIsMade) {
  auto input = wav_request("audio/../escape.wav");
  EXPECT_EQ(ffmpeg_transcode_task(data_.path(), input, TAVRO_FFMPEG).error(),
            "Invalid AppData audio path: audio/../escape.wav");
  // Here the target is valid and only the source is bad. The target folder must still be absent at
  // the end, so both paths are checked before any folder is made.
  input = wav_request();
  input.source_path = "/etc/passwd";
  EXPECT_EQ(ffmpeg_transcode_task(data_.path(), input, TAVRO_FFMPEG).error(),
            "Invalid AppData audio path: /etc/passwd");
  EXPECT_FALSE(std::filesystem::exists(data_ / "audio" / "transcoded"));
}

// Links in the audio folder, planted or not, and what a conversion through
// them may touch: never a file outside the audio folder.
struct TranscodeLinkCase {
  const char* name;
  // Makes links under `audio` (the audio folder, which holds
  // imports/a.m4a) to `outside`, a folder beside the data folder that holds
  // "precious.txt" and "secret.m4a".
  void (*plant)(const std::filesystem::path& audio, const std::filesystem::path& outside);
  std::string source;
  std::string target;
  // Where the converted file lands, below the audio folder; none: refused
  // with this error.
  std::optional<std::string> written;
  // Compared only when `written` is empty; rows that succeed leave it blank.
  std::string error;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name. Without it, a
// struct it cannot print is shown as raw bytes.
void PrintTo(const TranscodeLinkCase& c, std::ostream* os) { *os << c.name; }

// A folder beside the data folder, which no conversion may touch.
class TranscodeBesideAnOutsideFolder : public TranscodeTest {
 protected:
  // The base constructor has already made a.m4a, so it can be copied here. The copy is real audio,
  // so a source link that was followed would convert successfully, and the test would notice.
  TranscodeBesideAnOutsideFolder() {
    write_text(outside_ / "precious.txt", "precious");
    std::filesystem::copy_file(data_ / "audio" / "imports" / "a.m4a", outside_ / "secret.m4a");
  }
  // Compares the complete list of names, so a stray target or temporary file written here fails
  // the check as well as a changed "precious.txt".
  void expect_outside_untouched() const {
    std::vector<std::string> outside_names;
    for (const auto& entry : std::filesystem::directory_iterator(outside_.path()))
      outside_names.push_back(entry.path().filename());
    // Directory iteration has no defined order, so the names are sorted before they are compared.
    std::ranges::sort(outside_names);
    EXPECT_EQ(outside_names, (std::vector<std::string>{"precious.txt", "secret.m4a"}));
    EXPECT_EQ(read_text(outside_ / "precious.txt"), "precious");
  }
  TempDir outside_;
};

class TranscodeThroughLinks : public TranscodeBesideAnOutsideFolder,
                              public testing::WithParamInterface<TranscodeLinkCase> {};

TEST_P(TranscodeThroughLinks, ReachNothingOutsideTheAudioFolder) {
  const auto& c = GetParam();
  // The links must exist before the conversion starts, because this suite covers what it finds
  // when it resolves the paths.
  c.plant(data_ / "audio", outside_.path());
  TranscodeAudioInput input{.channels = 1,
                            .sample_rate = 16000,
                            .source_path = c.source,
                            .target_path = c.target,
                            .target_format = AudioTargetFormat::wav};
  auto result = ffmpeg_transcode_task(data_.path(), input, TAVRO_FFMPEG);
  if (c.written) {
    ASSERT_TRUE(result.has_value()) << result.error();
    auto view = testing_support::ffprobe_view(data_ / "audio" / *c.written);
    ASSERT_TRUE(view.has_value());
    EXPECT_EQ(view->codec, "pcm_s16le");
  } else {
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), c.error);
  }
  expect_outside_untouched();
}

// Shared by the rows where "audio/linked" leads out of the audio folder.
void link_out(const std::filesystem::path& audio, const std::filesystem::path& outside) {
  std::filesystem::create_directory_symlink(outside, audio / "linked");
}

// The refused rows reach outside through the target's folder, through a folder still to be made
// below the link, and through the source. The other two must succeed, which shows that links are
// not refused wholesale.
INSTANTIATE_TEST_SUITE_P(
    Links, TranscodeThroughLinks,
    testing::Values(
        TranscodeLinkCase{"a_target_in_a_linked_folder_leading_out", link_out, "audio/imports/a.m4a",
                          "audio/linked/a.wav", std::nullopt, "Invalid AppData audio path: audio/linked/a.wav"},
        TranscodeLinkCase{"a_target_folder_to_make_below_a_link_leading_out", link_out, "audio/imports/a.m4a",
                          "audio\\linked\\made\\a.wav", std::nullopt,
                          "Invalid AppData audio path: audio\\linked\\made\\a.wav"},
        TranscodeLinkCase{"a_source_in_a_linked_folder_leading_out", link_out, "audio/linked/secret.m4a",
                          "audio/t/a.wav", std::nullopt, "Invalid AppData audio path: audio/linked/secret.m4a"},
        TranscodeLinkCase{"a_planted_temporary_link",
                          [](const auto& audio, const auto& outside) {
                            std::filesystem::create_directory(audio / "t");
                            // This is the temporary name that the target "t/a.wav" yields. The
                            // conversion must remove the link itself; writing through it would
                            // overwrite "precious.txt".
                            std::filesystem::create_symlink(outside / "precious.txt", audio / "t" / "a.wav.tmp");
                          },
                          "audio/imports/a.m4a", "audio/t/a.wav", "t/a.wav", ""},
        TranscodeLinkCase{"a_linked_folder_that_stays_inside",
                          [](const auto& audio, const auto&) {
                            // The link's text is relative, so it resolves from the audio folder
                            // and stays inside. A target of "audio/alias/b.wav" therefore lands at
                            // "imports/b.wav".
                            std::filesystem::create_directory_symlink("imports", audio / "alias");
                          },
                          "audio/alias/a.m4a", "audio/alias/b.wav", "imports/b.wav", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// What ffmpeg meets at the temporary's place once it runs, planted after
// the stale name was removed and the file made: its writes still reach only
// that file, and nothing outside the audio folder is touched.
struct PlantedDuringTheRun {
  const char* name;
  // Shell lines run before the fake writes its output; $t is the
  // temporary's path, `outside` the folder beside the data folder.
  std::string (*plant)(const std::filesystem::path& outside);
  // Where the converted file lands, below the audio folder; none: refused
  // with this error and the old target kept.
  std::optional<std::string> written;
  std::string error;
};

void PrintTo(const PlantedDuringTheRun& c, std::ostream* os) { *os << c.name; }

// Uses the outside folder's checks with a table of shell lines that interfere while the script
// runs.
class TranscodeWithPlantsDuringTheRun : public TranscodeBesideAnOutsideFolder,
                                        public testing::WithParamInterface<PlantedDuringTheRun> {};

TEST_P(TranscodeWithPlantsDuringTheRun, LeadNoWriteOutsideTheAudioFolder) {
  const auto& c = GetParam();
  std::filesystem::create_directories(data_ / "audio" / "t");
  write_text(data_ / "audio" / "t" / "a.wav", "previous");
  // The script is told only "/dev/fd/3", so it learns the temporary's real path from the
  // descriptor's link under /proc. The planted lines run next and the output is written last, so
  // the write happens after the names have changed.
  const auto ffmpeg = fake_ffmpeg("t=$(readlink /proc/$$/fd/3)\n" + c.plant(outside_.path()) +
                                  "eval last=\\${$#}\nprintf 'converted' > \"$last\"\n");
  auto result = ffmpeg_transcode_task(data_.path(), wav_request("audio/t/a.wav"), ffmpeg);
  if (c.written) {
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(read_text(data_ / "audio" / *c.written), "converted");
  } else {
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), c.error);
    // The old target must survive a refused move, as it does after a failed run.
    EXPECT_EQ(read_text(data_ / "audio" / "t" / "a.wav"), "previous");
  }
  expect_outside_untouched();
}

// The rows separate the file's name from its folder's name. Replacing the temporary's name makes
// the move fail, while moving the folder away does not, because the result follows the folder
// itself and not its old path.
INSTANTIATE_TEST_SUITE_P(
    Plants, TranscodeWithPlantsDuringTheRun,
    testing::Values(
        PlantedDuringTheRun{"a_link_at_the_temporarys_name",
                            [](const std::filesystem::path& outside) {
                              // The output still goes to the file that lost its name, so the link
                              // is never written through, and the move is refused because the name
                              // now belongs to something else.
                              return "rm \"$t\"\nln -s '" + (outside / "precious.txt").string() + "' \"$t\"\n";
                            },
                            std::nullopt, "Failed to move converted audio into cache: File exists (os error 17)"},
        PlantedDuringTheRun{"the_folder_swapped_for_a_link_leading_out",
                            [](const std::filesystem::path& outside) {
                              // The folder "t" becomes "t.away" and a link leading out takes its
                              // place. The converted file must appear in "t.away", over the old
                              // target that moved along with it.
                              return "d=$(dirname \"$t\")\nmv \"$d\" \"$d.away\"\nln -s '" + outside.string() +
                                     "' \"$d\"\n";
                            },
                            "t.away/a.wav", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TranscodeTest, AnFfmpegThatIsNotThereFailsToRunWithTheSystemsText) {
  // Nothing creates this path in the fresh data folder, so the start itself fails with error 2,
  // before there is any exit status to report.
  auto result = ffmpeg_transcode_task(data_.path(), wav_request(), data_ / "src" / "plugins" / "ffmpeg" / "ffmpeg");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Failed to run ffmpeg: No such file or directory (os error 2)");
}

TEST_F(TranscodeTest, ATargetFolderThatCannotBeMadeIsReported) {
  // An ordinary file takes the place of a parent folder, so making the target's folder fails with
  // error 20.
  write_text(data_ / "audio" / "blocked", "a file where a folder should be");
  auto result = ffmpeg_transcode_task(data_.path(), wav_request("audio/blocked/a.wav"), TAVRO_FFMPEG);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Failed to create target dir: Not a directory (os error 20)");
}

}  // namespace
}  // namespace tavro::audio
