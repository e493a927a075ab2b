// Test helper: a minisign key pair made with the minisign tool in a folder
// of its own, signing bytes the way releases are signed. Texts come back as
// the base64 that the manifest and the configuration carry.
#pragma once

#include <atomic>
#include <stdexcept>
#include <string>

#include "base/base64.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace tavro::updater::testing {

class MinisignSigner {
 public:
  MinisignSigner() {
    if (testing_support::run_command({"minisign", "-G", "-W", "-p", (dir_ / "key.pub").string(), "-s",
                                      (dir_ / "key.sec").string()}) != 0)
      throw std::runtime_error("minisign -G failed");
  }
  // base64 of the public key file.
  std::string pubkey() const { return encode(testing_support::read_text(dir_ / "key.pub")); }
  // base64 of the signature file of `bytes` (prehashed unless `legacy`).
  std::string sign(const std::string& bytes, bool legacy = false) {
    const std::string name = "package-" + std::to_string(count_++);
    testing_support::write_text(dir_ / name, bytes);
    std::vector<std::string> argv = {"minisign", "-S", "-s", (dir_ / "key.sec").string(), "-m", (dir_ / name).string(),
                                     "-x", (dir_ / (name + ".sig")).string(), "-t", "tavro test package"};
    if (legacy) argv.push_back("-l");
    if (testing_support::run_command(argv) != 0) throw std::runtime_error("minisign -S failed");
    return encode(testing_support::read_text(dir_ / (name + ".sig")));
  }
  static std::string encode(const std::string& text) {
    return base::base64_encode({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  }

 private:
  testing_support::TempDir dir_;
  std::atomic<int> count_{0};
};

// One key pair for a whole test program, made on first use: the tests that
// sign packages share it rather than each making their own.
inline MinisignSigner& shared_signer() {
  static MinisignSigner made;
  return made;
}

}  // namespace tavro::updater::testing
