/*
 * Computes SHA-256 through an OpenSSL context that takes bytes in pieces and yields the digest
 * once. A file is read block by block into a digest that the caller owns, which may be fed further
 * afterwards. After a failed read that digest may already hold part of the file, so it is no
 * longer of use.
 */
#include "model_download/sha256_file.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <optional>
#include <system_error>
#include <vector>

#include "base/hex.h"

namespace tavro::model_download {
namespace {

std::string errno_text(int error) { return std::error_code(error, std::generic_category()).message(); }

// Closes the file on every way out of the reading function; a negative value means that nothing
// was opened.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

struct Sha256::Context {
  EVP_MD_CTX* md = EVP_MD_CTX_new();
  ~Context() { EVP_MD_CTX_free(md); }
};

Sha256::Sha256() : context_(std::make_unique<Context>()) {
  // Allocation failure of OpenSSL's context is memory exhaustion, which
  // ends the program like any other failed allocation.
  if (context_->md == nullptr || EVP_DigestInit_ex(context_->md, EVP_sha256(), nullptr) != 1) throw std::bad_alloc();
}

// Defaulted here because the unique_ptr can delete Context only where its definition is known.
Sha256::~Sha256() = default;

void Sha256::update(std::span<const std::uint8_t> bytes) { EVP_DigestUpdate(context_->md, bytes.data(), bytes.size()); }

std::string Sha256::hex_digest() {
  // The buffer fits the longest digest OpenSSL has; length then says how much was filled, 32 bytes
  // for SHA-256.
  unsigned char value[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(context_->md, value, &length);
  return base::lower_hex(std::span<const std::uint8_t>(value, length));
}

std::expected<void, std::string> sha256_feed_file(Sha256& digest, const std::filesystem::path& file,
                                                  std::optional<std::uint64_t> length) {
  Descriptor in{::open(file.c_str(), O_RDONLY | O_CLOEXEC)};
  if (in.fd < 0) return std::unexpected("Failed to open model archive for sha256: " + errno_text(errno));
  ::posix_fadvise(in.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  std::vector<std::uint8_t> block(sha256_block_size);
  // Without a length the count is so large that the end of the file stops the loop first.
  std::uint64_t left = length.value_or(UINT64_MAX);
  while (left > 0) {
    // The last request shrinks to what is left: for 1.5 MiB, full reads ask for 1 MiB and then 0.5
    // MiB.
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), left));
    const ssize_t n = ::read(in.fd, block.data(), wanted);
    if (n < 0) {
      // A signal interrupted the read before it delivered a byte, so it can simply be repeated.
      if (errno == EINTR) continue;
      return std::unexpected("Failed to read model archive for sha256: " + errno_text(errno));
    }
    if (n == 0) {
      if (length) return std::unexpected(std::string("Failed to read model archive for sha256: file ended early"));
      break;
    }
    digest.update(std::span(block.data(), static_cast<std::size_t>(n)));
    // A read may return less than was wanted, so only the bytes received are counted.
    left -= static_cast<std::uint64_t>(n);
  }
  return {};
}

std::expected<std::string, std::string> sha256_file_hex(const std::filesystem::path& file) {
  Sha256 digest;
  if (auto ok = sha256_feed_file(digest, file); !ok) return std::unexpected(std::move(ok.error()));
  return digest.hex_digest();
}

}  // namespace tavro::model_download
