/*
 * Checks the conversion of float samples to 16-bit PCM, the WAV headers put before them, and the
 * saving of whole files. The header layout tests work in memory, so sizes beyond 4 GiB need no
 * such file on disk. The file tests work in a TempDir of their own and look at what the folder
 * holds after a save succeeds or fails. Two tests also hand a file to ffprobe_view and soxi_view,
 * and fail when either gives no result.
 */
#include "audio/wav.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cmath>
#include <limits>

#include "audio/capture_callback.h"
#include "audio/testing/wav_probe.h"
#include "audio/wav_output.h"
#include "tests/support/temp_dir.h"

namespace tavro::audio {
namespace {

using testing_support::parse_wav;
using testing_support::read_bytes;
using testing_support::TempDir;

// The names in `folder`, sorted.
std::vector<std::string> entries(const std::filesystem::path& folder) {
  // directory_iterator gives no fixed order; the sort lets tests compare the list with a literal.
  // Subfolders are listed too.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::ranges::sort(names);
  return names;
}

struct SampleCase {
  const char* name;
  float in;
  std::int16_t out;
};

class Pcm16Conversion : public testing::TestWithParam<SampleCase> {};

TEST_P(Pcm16Conversion, ScalesBy32767ClampsAndTruncates) {
  EXPECT_EQ(pcm16_from_float(GetParam().in), GetParam().out);
}

// Scaling by 32767 puts -1.0 at -32767, so -32768 needs an input below -1.0: -1.5 scales to
// -49150.5 and is clamped. Truncation shows in 0.5, which gives 16383.5 and then 16383, and in
// -0.49999, about -16383.17, where rounding down would give -16384.
INSTANTIATE_TEST_SUITE_P(
    Samples, Pcm16Conversion,
    testing::Values(SampleCase{"one", 1.0f, 32767}, SampleCase{"minus_one", -1.0f, -32767},
                    SampleCase{"half", 0.5f, 16383}, SampleCase{"above_range", 1.5f, 32767},
                    SampleCase{"below_range", -1.5f, -32768}, SampleCase{"not_a_number", std::nanf(""), 0},
                    SampleCase{"infinity", std::numeric_limits<float>::infinity(), 32767},
                    SampleCase{"minus_infinity", -std::numeric_limits<float>::infinity(), -32768},
                    SampleCase{"truncated_toward_zero", -0.49999f, -16383}, SampleCase{"zero", 0.0f, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Pcm16Conversion, ASixteenBitCaptureComesBackUnchanged) {
  // The counter is an int because a 16-bit one could not pass 32767 and the loop would never end.
  for (int x = -32768; x <= 32767; ++x) {
    ASSERT_EQ(pcm16_from_float(float_from_i16(static_cast<std::int16_t>(x))), x) << x;
  }
}

// header_size counts the bytes before the first sample. The extensible form (tag 0xFFFE) is 24
// bytes longer than the plain one (tag 1), which has no mask field, so 0 is expected there.
struct HeaderCase {
  const char* name;
  std::uint16_t channels;
  std::size_t header_size;
  std::uint16_t format_tag;
  std::uint32_t channel_mask;
};

class WavHeaderLayout : public testing::TestWithParam<HeaderCase> {};

TEST_P(WavHeaderLayout, HasTheFmtChunkOfItsChannelCount) {
  const auto& c = GetParam();
  const WavSpec spec{c.channels, 44100};
  const std::vector<float> samples(c.channels * 3u, 0.25f);
  auto bytes = write_wav_bytes(spec, samples);
  ASSERT_TRUE(bytes.has_value()) << bytes.error();
  ASSERT_EQ(bytes->size(), c.header_size + samples.size() * 2);
  auto wav = parse_wav(*bytes);
  ASSERT_TRUE(wav.has_value());
  EXPECT_EQ(wav->riff_tag, "RIFF");
  EXPECT_EQ(wav->header_size, c.header_size);
  // The RIFF size leaves out the tag and the size field itself: stereo has 44 + 12 = 56 bytes and
  // stores 48.
  EXPECT_EQ(wav->riff_size, bytes->size() - 8);
  EXPECT_EQ(wav->data_size, samples.size() * 2);
  EXPECT_EQ(wav->format_tag, c.format_tag);
  EXPECT_EQ(wav->channels, c.channels);
  EXPECT_EQ(wav->sample_rate, 44100u);
  EXPECT_EQ(wav->byte_rate, 44100u * c.channels * 2);
  EXPECT_EQ(wav->block_align, c.channels * 2);
  EXPECT_EQ(wav->bits_per_sample, 16);
  EXPECT_EQ(wav->channel_mask, c.channel_mask);
  EXPECT_EQ(wav->samples, std::vector<std::int16_t>(samples.size(), 8191));
}

// Two channels are the last to use the plain form. The mask sets one bit per channel up to 18
// bits, so three channels give 0x7 and twenty still give 0x3FFFF.
INSTANTIATE_TEST_SUITE_P(Channels, WavHeaderLayout,
                         testing::Values(HeaderCase{"mono", 1, 44, 1, 0}, HeaderCase{"stereo", 2, 44, 1, 0},
                                         HeaderCase{"three", 3, 68, 0xFFFE, 0x7},
                                         HeaderCase{"four", 4, 68, 0xFFFE, 0x0F},
                                         HeaderCase{"twenty", 20, 68, 0xFFFE, 0x3FFFF}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WavHeader, TheExtensibleFormCarriesThePcmSubFormat) {
  const auto header = wav_header({4, 48000}, 0);
  ASSERT_EQ(header.size(), 68u);
  // The slice runs from 36, after the common fmt fields, to 60, where the 8-byte data chunk header
  // begins. It holds the extension size, the valid bits, the channel mask and the 16-byte
  // sub-format GUID.
  const std::vector<std::uint8_t> tail(header.begin() + 20 + 2 + 2 + 4 + 4 + 2 + 2, header.begin() + 60);
  const std::vector<std::uint8_t> expected{22, 0, 16, 0, 0x0F, 0, 0, 0, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
                                           0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  EXPECT_EQ(tail, expected);
}

TEST(WavHeader, SizesThatWouldOverflowTheRiffFieldsSwitchToRf64) {
  // The largest data chunk a 44-byte RIFF header can describe.
  const std::uint64_t last_riff = (0xFFFFFFFFull - 36) / 2;
  // With last_riff samples the RIFF size is 36 + 4294967258 = 4294967294, which fits in 32 bits;
  // one more sample makes it 4294967296. The longer extensible header reaches the limit 12 samples
  // sooner.
  EXPECT_EQ(wav_container_for({2, 48000}, last_riff), WavContainer::riff);
  EXPECT_EQ(wav_container_for({2, 48000}, last_riff + 1), WavContainer::rf64);
  EXPECT_EQ(wav_container_for({4, 48000}, (0xFFFFFFFFull - 60) / 2 + 1), WavContainer::rf64);

  const auto riff = wav_header({2, 48000}, last_riff);
  EXPECT_EQ(std::string(riff.begin(), riff.begin() + 4), "RIFF");
  // The top byte is 0xFF here, so it is widened to unsigned first; as an int it would be shifted
  // into the sign bit.
  const std::uint32_t riff_size = riff[4] | riff[5] << 8 | riff[6] << 16 | static_cast<std::uint32_t>(riff[7]) << 24;
  EXPECT_EQ(riff_size, 36 + last_riff * 2);
  EXPECT_LE(36 + last_riff * 2, 0xFFFFFFFFull);

  // 7 hours at 48 kHz stereo.
  const std::uint64_t samples = 48000ull * 2 * 3600 * 7;
  // 2419200000 samples take 4838400000 bytes, more than a 32-bit field can hold.
  const auto header = wav_header({2, 48000}, samples);
  ASSERT_EQ(header.size(), 80u);
  auto field64 = [&](std::size_t at) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | header[at + i];
    return v;
  };
  EXPECT_EQ(std::string(header.begin(), header.begin() + 4), "RF64");
  EXPECT_EQ(std::string(header.begin() + 12, header.begin() + 16), "ds64");
  EXPECT_EQ(field64(20), header.size() - 8 + samples * 2) << "RIFF size";
  EXPECT_EQ(field64(28), samples * 2) << "data size";
  EXPECT_EQ(field64(36), samples / 2) << "frames";
  EXPECT_EQ(std::string(header.end() - 8, header.end() - 4), "data");
  // The 32-bit data size is all ones, which sends a reader to the 64-bit size in ds64.
  EXPECT_EQ(std::vector<std::uint8_t>(header.end() - 4, header.end()), (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(WavHeader, AnRf64FileIsReadByTheTools) {
  TempDir dir;
  const std::uint64_t count = 8000 * 2;
  // Naming the container forces RF64 on a file far too small to need it: 16000 samples, 8000
  // frames, one second.
  auto bytes = wav_header({2, 8000}, count, WavContainer::rf64);
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::int16_t v = pcm16_from_float(0.5f * std::sin(static_cast<float>(i / 2) * 0.3f));
    bytes.push_back(static_cast<std::uint8_t>(v));
    bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8));
  }
  {
    std::FILE* f = std::fopen((dir / "long.wav").c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  auto probed = testing_support::ffprobe_view(dir / "long.wav");
  ASSERT_TRUE(probed.has_value());
  EXPECT_EQ(probed->sample_rate, 8000u);
  EXPECT_EQ(probed->channels, 2);
  EXPECT_EQ(probed->codec, "pcm_s16le");
  EXPECT_NEAR(probed->duration_seconds, 1.0, 0.01);
  auto soxi = testing_support::soxi_view(dir / "long.wav");
  ASSERT_TRUE(soxi.has_value());
  EXPECT_EQ(soxi->sample_rate, 8000u);
  EXPECT_NEAR(soxi->duration_seconds, 1.0, 0.01);
}

TEST(WavFile, HoldsTheSameBytesAsTheByteBlockAndTheToolsReadIt) {
  TempDir dir;
  std::vector<float> samples;
  for (int i = 0; i < 48000; ++i) samples.push_back(0.5f * std::sin(i * 2 * 3.14159265f * 440 / 24000));
  const WavSpec spec{2, 24000};
  ASSERT_TRUE(write_wav_file(dir / "a.wav", spec, samples).has_value());
  auto bytes = write_wav_bytes(spec, samples);
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(read_bytes(dir / "a.wav"), *bytes);
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"a.wav"}) << "no temporary file is left";
  for (auto view : {testing_support::soxi_view(dir / "a.wav"), testing_support::ffprobe_view(dir / "a.wav")}) {
    ASSERT_TRUE(view.has_value());
    EXPECT_EQ(view->sample_rate, 24000u);
    EXPECT_EQ(view->channels, 2);
    EXPECT_NEAR(view->duration_seconds, 1.0, 0.001);
  }
}

TEST(WavFile, SilenceIsThatManyZeroSamples) {
  TempDir dir;
  // Silence counts samples over both channels, not frames, so this is 2.5 seconds.
  ASSERT_TRUE(write_wav_file(dir / "s.wav", {2, 48000}, Silence{240000}).has_value());
  auto wav = parse_wav(read_bytes(dir / "s.wav"));
  ASSERT_TRUE(wav.has_value());
  EXPECT_EQ(wav->samples.size(), 240000u);
  EXPECT_EQ(std::count(wav->samples.begin(), wav->samples.end(), 0), 240000);
}

TEST(WavFile, AnExistingFileIsReplacedWhole) {
  TempDir dir;
  testing_support::write_text(dir / "a.wav", std::string(100000, 'x'));
  ASSERT_TRUE(write_wav_file(dir / "a.wav", {1, 8000}, std::vector<float>{0.5f}).has_value());
  // 44 header bytes and one 2-byte sample; nothing of the old 100000 bytes remains.
  EXPECT_EQ(read_bytes(dir / "a.wav").size(), 46u);
}

TEST(WavFile, AMissingFolderIsNotCreated) {
  TempDir dir;
  auto written = write_wav_file(dir / "no" / "a.wav", {1, 8000}, std::vector<float>{0.5f});
  ASSERT_FALSE(written.has_value());
  // The prefix tells which step failed, here creating the file; the later tests expect others for
  // the rename and the write.
  EXPECT_EQ(written.error(), "创建文件失败: No such file or directory (os error 2)");
  EXPECT_FALSE(std::filesystem::exists(dir / "no"));
}

TEST(WavFile, AFailedSaveLeavesTheOldFileAndNoTemporaryFile) {
  TempDir dir;
  // The target is a folder: the rename that would replace it fails.
  std::filesystem::create_directory(dir / "a.wav");
  auto written = write_wav_file(dir / "a.wav", {1, 8000}, std::vector<float>{0.5f});
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error(), "保存失败: Is a directory (os error 21)");
  EXPECT_TRUE(std::filesystem::is_directory(dir / "a.wav"));
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"a.wav"});
}

// A file size limit fails the writes past it, as a full disk would.
class FileSizeLimit {
 public:
  // The limit and the signal handler belong to the whole process, so an object should live just
  // for the call under test.
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    // The limit's signal would end the test; the write then fails instead.
    previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = previous_;
    // Only the soft limit goes down: an unprivileged process that lowered its hard limit could not
    // raise it again in the destructor.
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    // Restored last, so SIGXFSZ stays ignored while the low limit holds.
    std::signal(SIGXFSZ, previous_handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit previous_{};
  void (*previous_handler_)(int) = SIG_DFL;
};

TEST(WavFile, AFailedWriteLeavesTheTargetWithItsOldContentAndNoTemporaryFile) {
  TempDir dir;
  testing_support::write_text(dir / "a.wav", "previous");
  std::expected<void, std::string> written;
  {
    // The new file needs 46 bytes, so its write fails at 10. The block lifts the limit before the
    // checks run.
    FileSizeLimit limit(10);
    written = write_wav_file(dir / "a.wav", {1, 8000}, std::vector<float>{0.5f});
  }
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error(), "写入失败: File too large (os error 27)");
  EXPECT_EQ(testing_support::read_text(dir / "a.wav"), "previous");
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"a.wav"});
}

}  // namespace
}  // namespace tavro::audio
