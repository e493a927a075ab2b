#pragma once

// Test-only helpers for the record tables: each case holds the JSON of one argument's
// value (or one text) and either the record it must give or the exact reason.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <variant>

#include "json/parse.h"

namespace tavro::records::testing_support {

template <class T>
using Outcome = std::variant<T, std::string>;

template <class T>
struct RecordCase {
  const char* name;
  std::string json;
  Outcome<T> expected;
};

template <class T>
void PrintTo(const RecordCase<T>& c, std::ostream* os) {
  *os << c.name << ": " << c.json;
}

template <class T>
std::string case_name(const testing::TestParamInfo<RecordCase<T>>& info) {
  return info.param.name;
}

// Reads `member_json` (the JSON of one argument's value) with a value reader.
template <class T, class Read>
Outcome<T> read_member(Read&& read, std::string_view member_json) {
  auto value = json::parse_value(member_json);
  EXPECT_TRUE(value) << member_json;
  if (!value) return value.error().message();
  auto result = read(*value);
  if (!result) return result.error();
  return std::move(*result);
}

}  // namespace tavro::records::testing_support
