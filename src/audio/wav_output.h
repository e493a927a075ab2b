// Writing a recording as a WAV file or as the bytes of one (the format of
// wav.h), with the recorders' error texts.
//
// Guaranteed: the file is written under a fresh temporary name beside the
// target, made with O_EXCL | O_NOFOLLOW beneath the folder given (so a link
// or file planted under any name there is neither followed nor reused), made
// durable, and renamed over the target only when complete (a link at the
// target is replaced, never followed); a failed write leaves the target as
// it was (absent, or the previous file) and removes the temporary file.
// Missing parent folders are not created. Error texts: "创建文件失败: {}"
// (the file cannot be created), "创建 WAV 失败: {}" (the byte block cannot
// be held), "写入失败: {}" (a write failed), "保存失败: {}" (making it
// durable or renaming failed), each with the system's error text.
// Threads: any; nothing is shared.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "audio/wav.h"
#include "platform/confined_fs/confined_root.h"

namespace tavro::audio {

// So many zero samples, written without holding them in memory.
struct Silence {
  std::uint64_t samples = 0;
};

// What a stop writes: captured samples, or silence in their place.
using RecordedAudio = std::variant<std::vector<float>, Silence>;

// `target`: absolute and below `folder`, or relative to it; its folder is
// resolved beneath `folder`.
std::expected<void, std::string> write_wav_file(const platform::ConfinedRoot& folder,
                                                const std::filesystem::path& target, WavSpec spec,
                                                const RecordedAudio& audio);
// The same with the target's own folder as the one given.
std::expected<void, std::string> write_wav_file(const std::filesystem::path& target, WavSpec spec,
                                                const RecordedAudio& audio);
std::expected<std::vector<std::uint8_t>, std::string> write_wav_bytes(WavSpec spec, const RecordedAudio& audio);

}  // namespace tavro::audio
