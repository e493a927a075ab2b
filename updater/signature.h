// Signature verification of a downloaded package: the release's minisign
// signature file and the configured public key file, each handed over as
// base64 of the file's text, checked against the package bytes where they
// lie in memory. Both algorithms are taken: "Ed" signs the package itself,
// "ED" its BLAKE2b-512 digest.
//
// Guaranteed: success only when the key ids match and both Ed25519
// signatures (over the message, then over the signature and the trusted
// comment) verify. The first failing rule decides the error. Nothing is
// kept, changed or logged. Pure; any thread.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "updater/errors.h"

namespace tavro::updater {

inline constexpr std::string_view kInvalidMinisignEncoding = "Invalid encoding in minisign data";
inline constexpr std::string_view kUnsupportedAlgorithm = "This signature algorithm is not supported by this implementation";
inline constexpr std::string_view kDifferentKey = "The signature was created with a different key than the one provided";
inline constexpr std::string_view kVerificationFailed = "The signature verification failed";

// The text that canonical base64 `text` encodes: Base64 with the decoder's
// text, or SignatureNotUtf8 (naming `text` as given) when the bytes are
// not UTF-8.
std::expected<std::string, UpdaterError> base64_to_text(std::string_view text);

// Checks `package` against the signature file `signature` and the public
// key file `pubkey`, both base64 text. SignatureCheck with one of the four
// texts above, or the errors of base64_to_text.
std::expected<void, UpdaterError> verify_update_signature(std::string_view package, std::string_view signature,
                                                          std::string_view pubkey);

}  // namespace tavro::updater
