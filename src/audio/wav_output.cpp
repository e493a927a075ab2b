/*
 * Turns a recording, either float samples or a count of silent ones, into a WAV on disk or in
 * memory. Both ways count the samples first, since the header holds the sizes and goes out before
 * them, and then convert in blocks of 32768. On disk the bytes go to a replacement file that takes
 * the target's name only at commit, so an error return before that leaves the target alone.
 */
#include "audio/wav_output.h"

#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>
#include <span>

#include "base/os_error.h"
#include "platform/confined_fs/replacement_file.h"

namespace tavro::audio {
namespace {

static_assert(std::endian::native == std::endian::little, "samples are written in the host's byte order");

std::uint64_t sample_count(const RecordedAudio& audio) {
  if (const auto* samples = std::get_if<std::vector<float>>(&audio)) return samples->size();
  return std::get<Silence>(audio).samples;
}

// Fills `out` with PCM for samples [at, at + out.size()) of the recording.
void convert(const RecordedAudio& audio, std::uint64_t at, std::span<std::int16_t> out) {
  // Does no bounds check: `at` plus the block's length must stay within the recording, which the
  // callers ensure by shortening the last block.
  if (const auto* samples = std::get_if<std::vector<float>>(&audio)) {
    const float* in = samples->data() + at;
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = pcm16_from_float(in[i]);
  } else {
    std::fill(out.begin(), out.end(), std::int16_t{0});
  }
}

// 0 when all bytes went out, else the errno of the failed write.
int write_all(int fd, const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    // A write may take only part of the data, so the loop goes on from where it stopped.
    const ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      // A signal interrupted the call before anything was written, so it is simply repeated.
      if (errno == EINTR) continue;
      return errno;
    }
    // No progress and no errno would loop forever, so it is reported as an I/O error.
    if (n == 0) return EIO;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace

std::expected<void, std::string> write_wav_file(const platform::ConfinedRoot& folder,
                                                const std::filesystem::path& target, WavSpec spec,
                                                const RecordedAudio& audio) {
  const std::uint64_t count = sample_count(audio);
  auto file = platform::ReplacementFile::create(folder, target);
  if (!file) return std::unexpected("创建文件失败: " + base::os_error_text(file.error()));
  const auto header = wav_header(spec, count);
  if (int error = write_all(file->fd(), header.data(), header.size()); error != 0)
    return std::unexpected("写入失败: " + base::os_error_text(error));
  // Converted a block at a time, so that the file needs no second copy of
  // the recording in memory.
  constexpr std::size_t block = 32768;
  std::vector<std::int16_t> pcm(block);
  for (std::uint64_t at = 0; at < count; at += block) {
    // The last block is shorter: 70000 samples go out as 32768, 32768 and 4464.
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(block, count - at));
    convert(audio, at, std::span(pcm.data(), n));
    if (int error = write_all(file->fd(), pcm.data(), n * sizeof(std::int16_t)); error != 0)
      return std::unexpected("写入失败: " + base::os_error_text(error));
  }
  if (auto committed = file->commit(); !committed)
    return std::unexpected("保存失败: " + base::os_error_text(committed.error()));
  return {};
}

std::expected<void, std::string> write_wav_file(const std::filesystem::path& target, WavSpec spec,
                                                const RecordedAudio& audio) {
  // A bare file name has an empty parent path, so the path is made absolute first.
  auto folder = platform::ConfinedRoot::open(std::filesystem::absolute(target).parent_path());
  if (!folder) return std::unexpected("创建文件失败: " + base::os_error_text(folder.error()));
  return write_wav_file(*folder, target, spec, audio);
}

std::expected<std::vector<std::uint8_t>, std::string> write_wav_bytes(WavSpec spec, const RecordedAudio& audio) {
  const std::uint64_t count = sample_count(audio);
  auto header = wav_header(spec, count);
  std::vector<std::uint8_t> bytes;
  const std::uint64_t limit = bytes.max_size();
  // Checked before the size is computed, so the sum below cannot wrap. It also keeps resize from
  // throwing length_error, which the handler would not catch.
  if (count > (limit - header.size()) / 2)
    return std::unexpected(std::string("创建 WAV 失败: the recording is too large to hold in memory"));
  try {
    // The full size is set once, so `out` stays valid while the blocks are copied in.
    bytes.resize(header.size() + static_cast<std::size_t>(count) * 2);
  } catch (const std::bad_alloc&) {
    return std::unexpected("创建 WAV 失败: " + base::os_error_text(ENOMEM));
  }
  std::memcpy(bytes.data(), header.data(), header.size());
  constexpr std::size_t block = 32768;
  std::int16_t pcm[block];
  std::uint8_t* out = bytes.data() + header.size();
  for (std::uint64_t at = 0; at < count; at += block) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(block, count - at));
    convert(audio, at, std::span(pcm, n));
    std::memcpy(out, pcm, n * sizeof(std::int16_t));
    out += n * sizeof(std::int16_t);
  }
  return bytes;
}

}  // namespace tavro::audio
