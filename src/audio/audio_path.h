// Where the native side may touch audio files: only inside the application
// data folder's "audio" folder. The rule has two halves: the text of a path
// (below), then the folders it passes through once their links are
// followed, which must stay inside the audio folder, as the shell's file
// scope compares paths in their resolved form.
//
// Guaranteed: a path that is accepted names a file inside that folder as
// the text says (no ".." anywhere, nothing absolute where a relative path is
// asked for, no NUL bytes), and, for the files opened through
// open_audio_folder's root, as the kernel resolves it at the open; a
// rejected one gives "Invalid AppData audio path: " followed by the text as
// it was sent. The text rules are pure functions of their arguments (no file
// system access); any thread.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/confined_fs/confined_root.h"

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

// "Invalid AppData audio path: " and `text`: the refusal of either half.
std::string invalid_audio_path(std::string_view text);

// `<app_data_dir>/audio`, opened as the root that every open, creation and
// rename of an audio file goes through (a link in it leads nowhere
// outside). Errors: the system's, when the folder cannot be opened.
std::expected<platform::ConfinedRoot, std::error_code> open_audio_folder(const std::filesystem::path& app_data_dir);

// A recording's file after both halves of the rule: the audio folder, and
// the file's absolute path, whose folder lies inside it.
struct RecordingFile {
  platform::ConfinedRoot audio_folder;
  std::filesystem::path path;
};

// recording_file_path, then the audio folder opened and the file's folder
// resolved in it (the file itself need not exist; a link in its place is
// replaced by the write, never followed). Errors: the rule's text, also
// for a folder whose links lead out of the audio folder; the system's text
// when a folder cannot be opened ("No such file or directory (os error 2)").
std::expected<RecordingFile, std::string> recording_file(const std::filesystem::path& app_data_dir,
                                                         std::string_view path);

}  // namespace tavro::audio
