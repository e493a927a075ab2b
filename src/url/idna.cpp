/*
 * Converts a domain name to its ASCII form, lower-casing plain ASCII names directly and handing
 * the others to ICU. domain_to_ascii scans the text first: a byte from 0x80 up or an "xn--" label
 * sends it to ICU. Both paths end in the same check for an empty result. The ICU processor is
 * built on the first call that needs it, shared by later calls and not closed.
 */
#include "url/idna.h"

#include <unicode/uidna.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "base/utf8.h"

namespace tavro::url {
namespace {

// The errors that the URL Standard's options turn off: CheckHyphens and
// VerifyDnsLength are false there, and ICU reports them all the same.
constexpr std::uint32_t kIgnoredErrors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                         UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                         UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

const UIDNA* processor() {
  // A function-local static is initialised once even when threads race to it. Failure to open the
  // processor ends the process, so callers needn't test for null.
  static const UIDNA* const idna = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* made = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                                      UIDNA_NONTRANSITIONAL_TO_UNICODE,
                                  &status);
    if (U_FAILURE(status) || made == nullptr) {
      std::fprintf(stderr, "karvo: ICU's UTS #46 processor cannot be made: %s\n", u_errorName(status));
      std::abort();
    }
    return made;
  }();
  return idna;
}

bool is_ascii(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool has_ace_label(std::string_view domain) {
  std::size_t start = 0;
  // A missing dot reads as the end of the text, so the last label is examined too; `start` then
  // becomes size + 1 and ends the loop.
  while (start <= domain.size()) {
    const std::size_t dot = std::min(domain.find('.', start), domain.size());
    const std::string_view label = domain.substr(start, dot - start);
    if (label.size() >= 4 && lower(label[0]) == 'x' && lower(label[1]) == 'n' && label[2] == '-' && label[3] == '-')
      return true;
    start = dot + 1;
  }
  return false;
}

}  // namespace

std::expected<std::string, ParseError> domain_to_ascii(std::string_view domain) {
  std::string result;
  if (is_ascii(domain) && !has_ace_label(domain)) {
    result.reserve(domain.size());
    for (char c : domain) result += lower(c);
  } else {
    const std::string input = base::utf8_lossy(domain);
    // ICU takes int32_t lengths; this bound keeps both the input size and the doubled first buffer
    // within that range.
    if (input.size() > static_cast<std::size_t>(INT32_MAX / 4)) return std::unexpected(ParseError::invalid_international_domain);
    result.resize(std::max<std::size_t>(input.size() * 2, 64));
    for (;;) {
      UErrorCode status = U_ZERO_ERROR;
      UIDNAInfo info = UIDNA_INFO_INITIALIZER;
      const int32_t length = uidna_nameToASCII_UTF8(processor(), input.data(), static_cast<int32_t>(input.size()),
                                                    result.data(), static_cast<int32_t>(result.size()), &info, &status);
      if (status == U_BUFFER_OVERFLOW_ERROR) {
        // `length` is the full size needed, so the next pass fits. Having no room for a
        // terminating NUL only sets a warning, which U_FAILURE doesn't count.
        result.resize(static_cast<std::size_t>(length));
        continue;
      }
      if (U_FAILURE(status) || (info.errors & ~kIgnoredErrors) != 0)
        return std::unexpected(ParseError::invalid_international_domain);
      result.resize(static_cast<std::size_t>(length));
      break;
    }
  }
  if (result.empty()) return std::unexpected(ParseError::empty_host);
  return result;
}

}  // namespace tavro::url
