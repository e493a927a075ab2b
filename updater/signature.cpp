/*
 * Turns two base64 texts into lines, the lines into fixed-size byte records, and checks these
 * against the package with libsodium. verify_update_signature drives it all and returns at the
 * first failing step: the public key, the signature file, the key ids, then the two Ed25519
 * checks. The readers establish the field lengths and a known algorithm, and the later steps rely
 * on this without testing again. The one piece of state that outlives a call is the result of
 * starting libsodium.
 */
#include "updater/signature.h"

#include <sodium.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "base/base64.h"
#include "base/utf8.h"

namespace tavro::updater {
namespace {

constexpr std::size_t kKeyIdBytes = 8;
constexpr std::size_t kPublicKeyBytes = 32;
constexpr std::size_t kSignatureBytes = 64;
// The closing space belongs to the prefix. The global signature covers just the text after it, so
// one byte more or less here would make that check fail.
constexpr std::string_view kTrustedCommentPrefix = "trusted comment: ";
// libsodium receives bare pointers and reads these lengths on its own, so a mismatch has to stop
// the build.
static_assert(crypto_sign_PUBLICKEYBYTES == kPublicKeyBytes);
static_assert(crypto_sign_BYTES == kSignatureBytes);
static_assert(crypto_generichash_BYTES_MAX == 64);

enum class Algorithm { legacy, prehashed };  // "Ed", "ED"

struct PublicKey {
  std::array<std::uint8_t, 2> algorithm;
  std::array<std::uint8_t, kKeyIdBytes> key_id;
  std::array<std::uint8_t, kPublicKeyBytes> key;
};

struct Signature {
  std::array<std::uint8_t, 2> algorithm;
  std::array<std::uint8_t, kKeyIdBytes> key_id;
  std::array<std::uint8_t, kSignatureBytes> signature;
  std::string trusted_comment;
  std::array<std::uint8_t, kSignatureBytes> global_signature;
};

UpdaterError check_failed(std::string_view text) { return UpdaterError::signature_check(std::string(text)); }

// The file's lines: split at line feeds, a carriage return before one
// dropped.
std::vector<std::string_view> lines_of(std::string_view text) {
  // The views point into `text`, which must outlive them; the readers copy what they keep.
  std::vector<std::string_view> lines;
  // The last piece is added even when empty: "a\nb\n" gives "a", "b" and "", and empty text gives
  // one empty line. That is why the readers ask for a minimum number of lines, not an exact one.
  for (;;) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// The bytes of a base64 line of exactly `size` bytes, or none.
template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> decode_line(std::string_view line) {
  auto bytes = base::base64_decode(line);
  // The exact size keeps memcpy from reading past a short line and refuses a long one instead of
  // cutting it.
  if (!bytes || bytes->size() != N) return std::nullopt;
  std::array<std::uint8_t, N> out;
  std::memcpy(out.data(), bytes->data(), N);
  return out;
}

std::optional<Algorithm> algorithm_of(const std::array<std::uint8_t, 2>& bytes) {
  if (bytes[0] != 'E') return std::nullopt;
  if (bytes[1] == 'd') return Algorithm::legacy;
  if (bytes[1] == 'D') return Algorithm::prehashed;
  return std::nullopt;
}

std::expected<PublicKey, UpdaterError> read_public_key(std::string_view text) {
  const auto lines = lines_of(text);
  if (lines.size() < 2) return std::unexpected(check_failed(kInvalidMinisignEncoding));
  auto raw = decode_line<2 + kKeyIdBytes + kPublicKeyBytes>(lines[1]);
  if (!raw) return std::unexpected(check_failed(kInvalidMinisignEncoding));
  PublicKey key;
  std::memcpy(key.algorithm.data(), raw->data(), 2);
  std::memcpy(key.key_id.data(), raw->data() + 2, kKeyIdBytes);
  std::memcpy(key.key.data(), raw->data() + 2 + kKeyIdBytes, kPublicKeyBytes);
  // The key's algorithm only has to be a known one; which way the package is checked depends on
  // the signature's algorithm.
  if (!algorithm_of(key.algorithm)) return std::unexpected(check_failed(kUnsupportedAlgorithm));
  return key;
}

std::expected<Signature, UpdaterError> read_signature(std::string_view text) {
  const auto lines = lines_of(text);
  if (lines.size() < 4) return std::unexpected(check_failed(kInvalidMinisignEncoding));
  auto raw = decode_line<2 + kKeyIdBytes + kSignatureBytes>(lines[1]);
  if (!raw || !lines[2].starts_with(kTrustedCommentPrefix)) return std::unexpected(check_failed(kInvalidMinisignEncoding));
  auto global = decode_line<kSignatureBytes>(lines[3]);
  if (!global) return std::unexpected(check_failed(kInvalidMinisignEncoding));
  Signature signature;
  std::memcpy(signature.algorithm.data(), raw->data(), 2);
  std::memcpy(signature.key_id.data(), raw->data() + 2, kKeyIdBytes);
  std::memcpy(signature.signature.data(), raw->data() + 2 + kKeyIdBytes, kSignatureBytes);
  signature.trusted_comment = std::string(lines[2].substr(kTrustedCommentPrefix.size()));
  signature.global_signature = *global;
  // Comes after the line checks, so a broken line is reported before an unknown algorithm.
  // verify_update_signature dereferences algorithm_of without a test because of this line.
  if (!algorithm_of(signature.algorithm)) return std::unexpected(check_failed(kUnsupportedAlgorithm));
  return signature;
}

// sodium_init returns 0 the first time, 1 when it has already run and -1 on failure. The local
// static makes concurrent first callers wait for one call, and a failure is remembered until the
// program ends.
bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

bool verifies(const std::array<std::uint8_t, kSignatureBytes>& signature, const std::uint8_t* message,
              std::size_t length, const PublicKey& key) {
  return crypto_sign_verify_detached(signature.data(), message, length, key.key.data()) == 0;
}

}  // namespace

std::expected<std::string, UpdaterError> base64_to_text(std::string_view text) {
  auto bytes = base::base64_decode_canonical(text);
  if (!bytes) return std::unexpected(UpdaterError::base64(bytes.error().text()));
  std::string decoded(bytes->begin(), bytes->end());
  if (!base::is_well_formed_utf8(decoded)) return std::unexpected(UpdaterError::signature_not_utf8(text));
  return decoded;
}

std::expected<void, UpdaterError> verify_update_signature(std::string_view package, std::string_view signature_text,
                                                          std::string_view pubkey_text) {
  auto pubkey_file = base64_to_text(pubkey_text);
  if (!pubkey_file) return std::unexpected(std::move(pubkey_file.error()));
  auto key = read_public_key(*pubkey_file);
  if (!key) return std::unexpected(std::move(key.error()));
  auto signature_file = base64_to_text(signature_text);
  if (!signature_file) return std::unexpected(std::move(signature_file.error()));
  auto signature = read_signature(*signature_file);
  if (!signature) return std::unexpected(std::move(signature.error()));
  // The ids are only labels in the two files and prove nothing by matching; the test gives a wrong
  // key its own error before any signature work.
  if (signature->key_id != key->key_id) return std::unexpected(check_failed(kDifferentKey));
  if (!sodium_ready()) return std::unexpected(check_failed(kVerificationFailed));

  const auto* data = reinterpret_cast<const std::uint8_t*>(package.data());
  bool good;
  if (*algorithm_of(signature->algorithm) == Algorithm::prehashed) {
    // Without a key, crypto_generichash is plain BLAKE2b; its 64 bytes then stand in for the
    // package as the signed message.
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest;
    crypto_generichash(digest.data(), digest.size(), data, package.size(), nullptr, 0);
    good = verifies(signature->signature, digest.data(), digest.size(), *key);
  } else {
    good = verifies(signature->signature, data, package.size(), *key);
  }
  if (!good) return std::unexpected(check_failed(kVerificationFailed));

  // The signature's 64 bytes and then the comment, with no prefix or line ending: "tavro 9.1.0"
  // makes 64 + 11 = 75 bytes. An edited comment therefore fails here even when the package check
  // has passed.
  std::vector<std::uint8_t> global_message(signature->signature.begin(), signature->signature.end());
  global_message.insert(global_message.end(), signature->trusted_comment.begin(), signature->trusted_comment.end());
  if (!verifies(signature->global_signature, global_message.data(), global_message.size(), *key))
    return std::unexpected(check_failed(kVerificationFailed));
  return {};
}

}  // namespace tavro::updater
