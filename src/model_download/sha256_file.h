// SHA-256 through OpenSSL: fed piece by piece as a download's bytes arrive,
// or from a file read in blocks of 1 MiB (the part of an archive that an
// earlier attempt received), as 64 lower-case hexadecimal digits.
//
// Thread rule: one Sha256, one thread; the file reads block.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace tavro::model_download {

inline constexpr std::size_t sha256_block_size = 1 << 20;

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(std::span<const std::uint8_t> bytes);
  // The digest of everything fed so far; the object is not to be fed after.
  std::string hex_digest();

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

// Feeds the first `length` bytes of `file` (all of it when none). Errors:
// "Failed to open model archive for sha256: <error>", "Failed to read model
// archive for sha256: <error>" (also when the file is shorter than `length`).
std::expected<void, std::string> sha256_feed_file(Sha256& digest, const std::filesystem::path& file,
                                                  std::optional<std::uint64_t> length = std::nullopt);

// The digest of the whole file, with the errors above.
std::expected<std::string, std::string> sha256_file_hex(const std::filesystem::path& file);

}  // namespace tavro::model_download
