// Where the native side may touch audio files: only inside the application
// data folder's "audio" folder.
//
// Guaranteed: a path that is accepted names a file inside that folder as
// the text says (no ".." anywhere, nothing absolute where a relative path is
// asked for, no NUL bytes); a rejected one gives "Invalid AppData audio
// path: " followed by the text as it was sent. Pure functions of their
// arguments (no file system access); any thread.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace tavro::audio {

// The audio path rule of the front end's relative paths: "/" and "\" both
// separate parts; the first part is exactly "audio" (case-sensitive); empty
// parts and "." parts after the first are skipped; ".." anywhere, a leading
// separator, a drive prefix ("C:") or any other first part is rejected. The
// result is the folder joined with the text, "\" written as "/", so that
// "audio\imports\a.m4a" names the same file as "audio/imports/a.m4a".
std::expected<std::filesystem::path, std::string> app_data_audio_path(const std::filesystem::path& app_data_dir,
                                                                      std::string_view relative);

// The file a recorder's stop writes: `path` is absolute and, without any
// ".." part, lies below `<app_data_dir>/audio` (not that folder itself).
std::expected<std::filesystem::path, std::string> recording_file_path(const std::filesystem::path& app_data_dir,
                                                                      std::string_view path);

}  // namespace tavro::audio
