// Names and URLs of received files: one safe path component from a text of
// the phone, the stored file's name and its temporary name, the numbered
// names that keep an existing file, and the asset URL the pages load the
// file through.
//
// Guaranteed: pure functions; any thread. A sanitised name never holds "/",
// "\", NUL or the other characters a file name cannot carry on the phone
// app's other desktops, and is never empty.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tavro::mobile_file_receive {

// Trimmed of Unicode white space; U+0000 " * / : < > ? \ | each replaced by
// "_"; "mobile-transfer-file" when nothing is left.
std::string sanitize_transfer_name(std::string_view text);

// The sanitised transferId when it is not blank, else `now_millis` in decimal.
std::string transfer_file_prefix(const std::optional<std::string>& transfer_id, std::uint64_t now_millis);

// "<prefix>-<sanitised file name>".
std::string received_file_name(std::string_view prefix, std::string_view file_name);

// The text after the last "." of `name`; none without a "." or when the
// only "." is the first character.
std::optional<std::string_view> file_name_extension(std::string_view name);

// The temporary name: the extension followed by ".part" in the extension's
// place, "tmp" standing in for a missing one ("t42-memo" -> "t42-memo.tmp.part").
std::string temporary_file_name(std::string_view final_name);

// `final_name` with "-<n>" before its extension ("a.m4a" -> "a-2.m4a",
// "memo" -> "memo-2").
std::string numbered_file_name(std::string_view final_name, unsigned n);

// The shell's asset URL (shell::asset_url) of the path, with U+FFFD for
// bytes that are not UTF-8 and "\" turned into "/".
std::string received_file_asset_url(const std::filesystem::path& path);

}  // namespace tavro::mobile_file_receive
