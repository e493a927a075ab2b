// Test helper: model archives made by the zip tool at test time.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace tavro::model_download_testing {

struct ArchiveFile {
  std::string path;  // inside the archive, '/' separated; a trailing '/' makes a folder
  std::string content;
};

// The bytes of a ZIP that `zip -r` (deflate) makes of these files, laid out
// in a scratch folder under `work`.
std::string zip_archive(const std::filesystem::path& work, const std::vector<ArchiveFile>& files);

// Lower-case hexadecimal SHA-256 of the bytes, by the openssl tool.
std::string sha256_of(const std::string& bytes);

}  // namespace tavro::model_download_testing
