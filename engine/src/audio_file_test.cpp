/*
 * Checks the audio file reader on files made for each test in a temporary folder. The sox program,
 * which must be installed, writes tones and sweeps; wave_claiming and ramp_pcm build bytes by hand
 * where a test needs an exact header or known samples, and the recorder's own header writer
 * supplies the RF64 form. Tests of lengths, samples and error codes read a whole file through
 * read_audio_file. Those about starting inside a file, a second reader or a huge file drive
 * AudioFileReader directly, with start_at, where used, before the first read.
 */
#include "audio_file.h"
#include "resampler.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "audio/wav.h"
#include "fixtures.h"
#include "vantor_abi.h"

namespace vantor {
namespace {

using testing::TempDir;

// Appends the lowest byte first, as RIFF stores numbers: 16000 is 0x3E80 and becomes 80 3E 00 00.
void put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void put16(std::string& out, std::uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}

// A mono 16-bit PCM WAVE file that claims `rate`, with `frames` frames of silence.
std::string wave_claiming(std::uint32_t rate, std::uint32_t frames) {
  std::string w = "RIFF";
  // The RIFF size leaves out its own first 8 bytes, so the 44-byte header counts for 36. With
  // 200000 frames it says 400036.
  put32(w, 36 + frames * 2);
  w += "WAVEfmt ";
  put32(w, 16);
  put16(w, 1);  // PCM
  put16(w, 1);  // mono
  put32(w, rate);
  // Bytes per second at 2 bytes a frame. For a claimed rate of 0xFFFFFFFF this wraps to
  // 0xFFFFFFFE, which is well defined for unsigned numbers.
  put32(w, rate * 2);
  put16(w, 2);
  put16(w, 16);
  w += "data";
  // The data size is the header's last field, so with 0 frames the string ends in it. The data
  // size test relies on that to put another size there.
  put32(w, frames * 2);
  w.append(frames * 2, '\0');
  return w;
}

TEST(AudioFile, ReadsAndConvertsWaveEncodings) {
  TempDir dir;
  struct Case {
    std::vector<std::string> format;
    std::size_t expected_samples;
  } cases[] = {
      {{"-r", "16000", "-c", "1", "-b", "16"}, 8000},
      {{"-r", "44100", "-c", "2", "-b", "16"}, 8000},
      {{"-r", "48000", "-c", "1", "-e", "floating-point", "-b", "32"}, 8000},
      {{"-r", "8000", "-c", "1", "-b", "24"}, 7998},
  };
  for (const auto& c : cases) {
    const auto file = dir / "a.wav";
    std::vector<std::string> argv = {"sox", "-n"};
    argv.insert(argv.end(), c.format.begin(), c.format.end());
    argv.insert(argv.end(), {file.string(), "synth", "0.5", "sine", "440", "vol", "0.5"});
    ASSERT_EQ(testing::run_command(argv), 0);
    auto samples = read_audio_file(file);
    ASSERT_TRUE(samples.has_value()) << c.format[1];
    // Half a second is 8000 samples at 16 kHz. The 2 samples of slack allow for rounding at the
    // ends; the rate, different in each case, names the one that failed.
    EXPECT_NEAR(static_cast<double>(samples->size()), static_cast<double>(c.expected_samples), 2.0) << c.format[1];
    float peak = 0;
    // The tone has amplitude 0.5 in each channel, so the peak shows both the scaling of each
    // sample format and the mixing: adding the stereo channels instead of averaging them would
    // give about 1.0.
    for (float s : *samples) peak = std::max(peak, std::abs(s));
    EXPECT_NEAR(peak, 0.5f, 0.02f);
  }
}

TEST(AudioFile, AReaderStartedInsideTheFileGivesTheSamplesOfAWholeRead) {
  TempDir dir;
  const auto file = dir / "a.wav";
  for (const char* rate : {"16000", "44100"}) {
    ASSERT_EQ(testing::run_command({"sox", "-n", "-r", rate, "-c", "2", "-b", "16", file.string(), "synth", "3", "sine",
                                    "300-3000", "vol", "0.5"}),
              0);
    const auto whole = read_audio_file(file);
    ASSERT_TRUE(whole.has_value());
    // The starts cover the beginning, 10 ms in, an odd sample just past one second, exactly the
    // end and a point beyond it. The last two must give no samples and no error.
    for (std::uint64_t start : {std::uint64_t{0}, std::uint64_t{160}, std::uint64_t{16001}, std::uint64_t{whole->size()},
                                std::uint64_t{whole->size() + 5000}}) {
      auto reader = AudioFileReader::open(file);
      ASSERT_TRUE(reader.has_value());
      reader->start_at(start);
      std::vector<float> out;
      for (;;) {
        auto more = reader->read(out);
        ASSERT_TRUE(more.has_value());
        if (!*more) break;
      }
      // Clamped because an iterator past the end is undefined. If the whole is 48000 samples, a
      // start of 53000 becomes 48000 and the expected vector is empty.
      const auto from = static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(start, whole->size()));
      // Compared exactly, not nearly: workers that share out a file must give the very floats a
      // single reader would.
      EXPECT_EQ(out, std::vector<float>(whole->begin() + from, whole->end())) << rate << "/" << start;
    }
  }
}

// The samples `reader` gives from `start` on, read to the end.
std::vector<float> read_from(AudioFileReader& reader, std::uint64_t start) {
  reader.start_at(start);
  std::vector<float> out;
  for (;;) {
    auto more = reader.read(out);
    // EXPECT and not ASSERT, since ASSERT needs a function that returns void. On an error the next
    // line ends the loop and returns what was read so far.
    EXPECT_TRUE(more.has_value());
    if (!more || !*more) return out;
  }
}

TEST(AudioFile, AnotherReaderReadsTheFileTheFirstOpenedWhateverItsPathNamesNow) {
  namespace fs = std::filesystem;
  TempDir dir;
  // The two kept files are written once and stay as they are. The cases rename or remove the
  // working copies, so make() restores both before each case.
  const auto file = dir / "a.wav", other = dir / "b.wav", kept = dir / "kept.wav", kept_other = dir / "kept-b.wav";
  ASSERT_EQ(testing::run_command({"sox", "-n", "-r", "16000", "-b", "16", kept.string(), "synth", "3", "sine", "300-3000"}), 0);
  ASSERT_EQ(testing::run_command({"sox", "-n", "-r", "8000", "-b", "16", kept_other.string(), "synth", "1", "sine", "500"}), 0);
  auto make = [&] {
    fs::copy_file(kept, file, fs::copy_options::overwrite_existing);
    fs::copy_file(kept_other, other, fs::copy_options::overwrite_existing);
  };
  const auto whole = read_audio_file(kept);
  ASSERT_TRUE(whole.has_value());
  const struct {
    const char* what;
    void (*change)(const fs::path& file, const fs::path& other);
  } cases[] = {
      {"unchanged", [](const fs::path&, const fs::path&) {}},
      {"renamed over", [](const fs::path& file, const fs::path& other) { fs::rename(other, file); }},
      {"removed", [](const fs::path& file, const fs::path&) { fs::remove(file); }},
  };
  for (const auto& c : cases) {
    make();
    auto first = AudioFileReader::open(file);
    ASSERT_TRUE(first.has_value()) << c.what;
    c.change(file, other);
    auto second = first->another();
    ASSERT_TRUE(second.has_value()) << c.what;
    // Opening the path again would fail once it is removed, and after the rename would find one
    // second of audio in place of three, so the length already tells the files apart.
    EXPECT_EQ(second->engine_samples(), whole->size()) << c.what;
    // Both at once, the first from the start and the other from inside, as
    // the workers of one run read.
    std::vector<float> from_inside;
    std::thread inside([&] { from_inside = read_from(*second, 16000); });
    // EXPECT matters here: an ASSERT would return while the thread is still joinable, and
    // destroying such a thread ends the process. The vector it fills is looked at only after the
    // join.
    EXPECT_EQ(read_from(*first, 0), *whole) << c.what;
    inside.join();
    EXPECT_EQ(from_inside, std::vector<float>(whole->begin() + 16000, whole->end())) << c.what;
  }
}

TEST(AudioFile, FailuresAreResultCodes) {
  TempDir dir;
  EXPECT_EQ(read_audio_file(dir / "missing.wav").error(), VANTOR_READ_AUDIO);
  testing::write_text(dir / "text.wav", "this is not audio at all");
  EXPECT_EQ(read_audio_file(dir / "text.wav").error(), VANTOR_INVALID_AUDIO_FORMAT);
  // A proper WAVE file, but 8-bit samples are not among the supported encodings, so the format
  // code is expected.
  ASSERT_EQ(testing::run_command({"sox", "-n", "-r", "16000", "-c", "1", "-b", "8", (dir / "u8.wav").string(),
                                  "synth", "0.1", "sine", "440"}), 0);
  EXPECT_EQ(read_audio_file(dir / "u8.wav").error(), VANTOR_INVALID_AUDIO_FORMAT);
  // Trimming to zero length leaves a valid header with no samples after it, which has a code of
  // its own, apart from a bad format.
  ASSERT_EQ(testing::run_command({"sox", "-n", "-r", "16000", "-c", "1", "-b", "16", (dir / "empty.wav").string(),
                                  "trim", "0", "0"}), 0);
  EXPECT_EQ(read_audio_file(dir / "empty.wav").error(), VANTOR_INVALID_AUDIO);
}

TEST(AudioFile, RatesOutsideTheSupportedRangeAreRefusedBeforeConverting) {
  TempDir dir;
  struct Case {
    std::uint32_t rate;
    bool accepted;
  } cases[] = {
      {1, false},  // 200 000 frames would ask for 12.8 GB at 16 kHz
      {7999, false}, {8000, true}, {16000, true}, {384000, true}, {384001, false}, {0xFFFFFFFF, false},
  };
  for (const auto& c : cases) {
    // The same 400000 bytes of silence go under each claimed rate, so the claim alone decides. The
    // cases sit on both sides of each limit: 7999 and 8000, 384000 and 384001.
    testing::write_text(dir / "claim.wav", wave_claiming(c.rate, 200000));
    const auto read = read_audio_file(dir / "claim.wav");
    EXPECT_EQ(read.has_value(), c.accepted) << c.rate;
    if (!c.accepted) EXPECT_EQ(read.error(), VANTOR_INVALID_AUDIO_FORMAT) << c.rate;
    else EXPECT_EQ(read->size(), engine_rate_length(200000, static_cast<int>(c.rate))) << c.rate;
  }
}

TEST(AudioFile, OnlyRegularFilesAreRead) {
  TempDir dir;
  // A plain open of a pipe for reading waits until someone opens it for writing. Nobody does here,
  // so a reader that opened it that way would hang the test instead of failing it.
  ASSERT_EQ(::mkfifo((dir / "pipe.wav").c_str(), 0600), 0);
  struct Case {
    const char* what;
    std::filesystem::path path;
  } cases[] = {
      {"endless device", "/dev/zero"},
      {"named pipe without a writer", dir / "pipe.wav"},
      {"folder", dir.path()},
  };
  for (const auto& c : cases) {
    const auto read = read_audio_file(c.path);
    ASSERT_FALSE(read.has_value()) << c.what;
    EXPECT_EQ(read.error(), VANTOR_READ_AUDIO) << c.what;
  }
}

// 16-bit samples of a ramp that climbs by `step` and wraps, as little-endian bytes.
std::string ramp_pcm(std::size_t samples, int step) {
  std::string out;
  // The subtraction is done in size_t and wraps below zero; the cast to 16 bits brings back the
  // signed value. With step 7 the samples run -10000, -9993 and so on, staying within -10000 to
  // 9999.
  for (std::size_t i = 0; i < samples; ++i) put16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>((i * step) % 20000 - 10000)));
  return out;
}

std::string header_bytes(const std::vector<std::uint8_t>& header) { return std::string(header.begin(), header.end()); }

TEST(AudioFile, RecordingsInTheRecordersRf64FormReadAsTheirRiffForm) {
  TempDir dir;
  for (const std::uint16_t channels : {1, 2}) {
    const tavro::audio::WavSpec spec{channels, 16000};
    // Counts samples over all channels, not frames: 16000 for mono and 32000 for stereo. Either is
    // one second, so both must come out as 16000 engine samples.
    const std::size_t count = 16000u * channels;  // one second
    const std::string pcm = ramp_pcm(count, 7);
    testing::write_text(dir / "riff.wav", header_bytes(tavro::audio::wav_header(spec, count, tavro::audio::WavContainer::riff)) + pcm);
    testing::write_text(dir / "rf64.wav", header_bytes(tavro::audio::wav_header(spec, count, tavro::audio::WavContainer::rf64)) + pcm);
    const auto riff = read_audio_file(dir / "riff.wav"), rf64 = read_audio_file(dir / "rf64.wav");
    ASSERT_TRUE(riff.has_value()) << channels;
    ASSERT_TRUE(rf64.has_value()) << channels;
    EXPECT_EQ(riff->size(), 16000u) << channels;
    EXPECT_EQ(*rf64, *riff) << channels;
  }
}

TEST(AudioFile, AnRf64RecordingOverFourGibibytesIsReadInBlocks) {
  TempDir dir;
  // Five GiB of 48 kHz stereo (about 7.5 hours), sparse: only the header and
  // the first second hold data.
  const tavro::audio::WavSpec spec{2, 48000};
  // The 64-bit operand keeps the shift from overflowing: 5368709120 bytes, more than a 32-bit size
  // can hold. At 2 bytes a sample and 2 channels that is 1342177280 frames.
  const std::uint64_t data_bytes = std::uint64_t{5} << 30;
  const auto header = tavro::audio::wav_header(spec, data_bytes / 2);
  // No container was asked for, so this makes sure the header writer chose RF64 by the size alone;
  // otherwise the test would not cover the 64-bit path.
  ASSERT_EQ(std::string(header.begin(), header.begin() + 4), "RF64");
  testing::write_text(dir / "long.wav", header_bytes(header) + ramp_pcm(96000, 13));
  // Growing the file this way leaves a hole that reads as zeros, so the silence takes next to no
  // disk space.
  ASSERT_EQ(::truncate((dir / "long.wav").c_str(), static_cast<off_t>(header.size() + data_bytes)), 0);
  auto reader = AudioFileReader::open(dir / "long.wav");
  ASSERT_TRUE(reader.has_value());
  EXPECT_EQ(reader->layout().frames, data_bytes / 4);
  EXPECT_EQ(reader->engine_samples(), engine_rate_length(data_bytes / 4, 48000));
  std::vector<float> samples;
  // Only four blocks of about half a second are read. The whole file would become some 447 million
  // floats.
  for (int block = 0; block < 4; ++block) ASSERT_EQ(reader->read(samples), true);
  // Two seconds in, a block at a time: the ramp first, then the silence after it.
  EXPECT_NEAR(static_cast<double>(samples.size()), 32000, 100);
  // The ramp's 96000 samples are one second of stereo, or 16000 engine samples. Sample 8000 lies
  // in its middle, and 24000 lies half a second into the hole, well away from the resampler's
  // blending at the edge.
  EXPECT_GT(std::abs(samples[8000]), 0.0f);
  EXPECT_EQ(samples[24000], 0.0f);
}

TEST(AudioFile, TheDataSizeBoundsTheSamplesUnlessAWriterLeftItUnset) {
  TempDir dir;
  const std::string pcm = ramp_pcm(16000, 3);
  struct Case {
    const char* what;
    std::uint32_t data_size;
    std::size_t expected;
  } cases[] = {
      {"as written", 32000, 16000},
      {"half of it said", 16000, 8000},
      {"more said than there is", 64000, 16000},
      {"left unset", 0xFFFFFFFF, 16000},
  };
  for (const auto& c : cases) {
    std::string file = wave_claiming(16000, 0);
    // Drops the data size of 0 that ends the header, so that the case's own size takes its place.
    // The RIFF size stays 36 in every case, so the expected counts hold only if the reader goes by
    // the data chunk.
    file.resize(file.size() - 4);
    put32(file, c.data_size);
    testing::write_text(dir / "sized.wav", file + pcm);
    const auto read = read_audio_file(dir / "sized.wav");
    ASSERT_TRUE(read.has_value()) << c.what;
    EXPECT_EQ(read->size(), c.expected) << c.what;
  }
  // An RF64 file without its sizes is no WAVE file.
  std::string rf64 = wave_claiming(16000, 16);
  rf64.replace(0, 4, "RF64");
  testing::write_text(dir / "no-ds64.wav", rf64);
  EXPECT_EQ(read_audio_file(dir / "no-ds64.wav").error(), VANTOR_INVALID_AUDIO_FORMAT);
}

}  // namespace
}  // namespace vantor
