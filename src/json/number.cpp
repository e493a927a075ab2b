#include "json/number.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

namespace tavro::json {
namespace {

char* put(char* out, std::string_view text) noexcept {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

char* put_zeros(char* out, int count) noexcept {
  std::memset(out, '0', static_cast<std::size_t>(count));
  return out + count;
}

// Lays out shortest digits `digits` scaled so that the value is
// 0.d1d2d3... * 10^point, choosing plain decimals for moderate magnitudes and
// scientific notation otherwise (the layout replies and reasons share). With the
// sign before it, a double's text is at most 24 bytes.
char* lay_out(char* out, std::string_view digits, int point) noexcept {
  const int length = static_cast<int>(digits.size());
  if (point >= length && point <= 16) {
    out = put(out, digits);
    out = put_zeros(out, point - length);
    return put(out, ".0");
  }
  if (point > 0 && point <= 16) {
    out = put(out, digits.substr(0, static_cast<std::size_t>(point)));
    *out++ = '.';
    return put(out, digits.substr(static_cast<std::size_t>(point)));
  }
  if (point > -5 && point <= 0) {
    out = put(out, "0.");
    out = put_zeros(out, -point);
    return put(out, digits);
  }
  *out++ = digits[0];
  if (length > 1) {
    *out++ = '.';
    out = put(out, digits.substr(1));
  }
  *out++ = 'e';
  return std::to_chars(out, out + 8, point - 1).ptr;
}

template <class Float>
char* write_floating(char* out, Float value) noexcept {
  if (value == 0) return put(out, std::signbit(value) ? "-0.0" : "0.0");
  // Shortest round-trip digits in scientific form: "-d.ddde+XX", the exponent
  // always signed and of two digits at least.
  char buf[64];
  const char* const end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific).ptr;
  char* p = buf;
  if (*p == '-') {
    *out++ = '-';
    ++p;
  }
  // The digits without the point: the first moves onto the point.
  std::string_view digits(p, 1);
  char* e = p + 1;
  if (*e == '.') {
    p[1] = p[0];
    ++e;
    while (*e != 'e') ++e;
    digits = std::string_view(p + 1, static_cast<std::size_t>(e - p - 1));
  }
  const bool exponent_negative = e[1] == '-';
  int exponent = 0;
  for (const char* d = e + 2; d < end; ++d) exponent = exponent * 10 + (*d - '0');
  return lay_out(out, digits, (exponent_negative ? -exponent : exponent) + 1);
}

}  // namespace

char* write_double(char* out, double value) noexcept { return write_floating(out, value); }

char* write_decimal(char* out, std::uint64_t value) noexcept { return std::to_chars(out, out + 24, value).ptr; }

char* write_decimal(char* out, std::int64_t value) noexcept { return std::to_chars(out, out + 24, value).ptr; }

void append_double(std::string& out, double value) {
  char buf[max_number_text];
  out.append(buf, write_floating(buf, value));
}

void append_float(std::string& out, float value) {
  char buf[max_number_text];
  out.append(buf, write_floating(buf, value));
}

std::string format_double(double value) {
  std::string out;
  append_double(out, value);
  return out;
}

void append_decimal(std::string& out, std::uint64_t value) {
  char buf[max_number_text];
  out.append(buf, write_decimal(buf, value));
}

void append_decimal(std::string& out, std::int64_t value) {
  char buf[max_number_text];
  out.append(buf, write_decimal(buf, value));
}

void append_decimal(std::string& out, unsigned __int128 value) {
  char buf[40];
  char* p = buf + sizeof buf;
  do {
    *--p = static_cast<char>('0' + static_cast<int>(value % 10));
    value /= 10;
  } while (value != 0);
  out.append(p, buf + sizeof buf);
}

}  // namespace tavro::json
