#include "json/number.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace tavro::json {
namespace {

// Lays out shortest digits `digits` scaled so that the value is
// 0.d1d2d3... * 10^point, choosing plain decimals for moderate magnitudes and
// scientific notation otherwise (the layout replies and reasons share).
void lay_out(std::string& out, std::string_view digits, int point) {
  const int length = static_cast<int>(digits.size());
  if (point >= length && point <= 16) {
    out.append(digits);
    out.append(static_cast<std::size_t>(point - length), '0');
    out += ".0";
  } else if (point > 0 && point <= 16) {
    out.append(digits.substr(0, static_cast<std::size_t>(point)));
    out += '.';
    out.append(digits.substr(static_cast<std::size_t>(point)));
  } else if (point > -5 && point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out.append(digits);
  } else {
    out += digits[0];
    if (length > 1) {
      out += '.';
      out.append(digits.substr(1));
    }
    out += 'e';
    char buf[8];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, point - 1);
    (void)ec;
    out.append(buf, end);
  }
}

template <class Float>
void append_floating(std::string& out, Float value) {
  if (value == 0) {
    out += std::signbit(value) ? "-0.0" : "0.0";
    return;
  }
  // Shortest round-trip digits in scientific form: "-d.ddde+XX".
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  (void)ec;
  std::string_view text(buf, static_cast<std::size_t>(end - buf));
  if (text.front() == '-') {
    out += '-';
    text.remove_prefix(1);
  }
  const std::size_t e = text.find('e');
  char digits[32];
  std::size_t count = 0;
  for (char c : text.substr(0, e)) {
    if (c != '.') digits[count++] = c;
  }
  int exponent = 0;
  std::string_view exp_text = text.substr(e + 1);
  if (exp_text.front() == '+') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
  lay_out(out, std::string_view(digits, count), exponent + 1);
}

}  // namespace

void append_double(std::string& out, double value) { append_floating(out, value); }

void append_float(std::string& out, float value) { append_floating(out, value); }

std::string format_double(double value) {
  std::string out;
  append_double(out, value);
  return out;
}

void append_decimal(std::string& out, std::uint64_t value) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  (void)ec;
  out.append(buf, end);
}

void append_decimal(std::string& out, std::int64_t value) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  (void)ec;
  out.append(buf, end);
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
