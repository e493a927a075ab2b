#include "shell/services/sql_statements.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstring>
#include <fmt/format.h>
#include <memory>
#include <string_view>
#include <vector>

#include "base/json_quote.h"
#include "shell/services/sql_database.h"

namespace shell {
namespace {

struct Finalize {
  void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;

// The members of one statement's row objects: each name at its first place,
// with the column whose value it takes (the last of that name).
struct Member {
  std::string key;  // the name as a JSON string and ':'
  int column;
};

std::vector<Member> members_of(sqlite3_stmt* stmt) {
  std::vector<Member> members;
  const int count = sqlite3_column_count(stmt);
  std::vector<std::string> names;
  for (int c = 0; c < count; ++c) {
    const char* name = sqlite3_column_name(stmt, c);
    names.emplace_back(name ? name : "");
  }
  for (int c = 0; c < count; ++c) {
    if (std::find(names.begin(), names.begin() + c, names[c]) != names.begin() + c) continue;
    int last = c;
    for (int later = c + 1; later < count; ++later)
      if (names[later] == names[c]) last = later;
    Member m{{}, last};
    tavro::base::append_json_quoted(m.key, names[c]);
    m.key += ':';
    members.push_back(std::move(m));
  }
  return members;
}

// The decimal digits of every byte value, for blobs written as lists.
struct ByteDigits {
  char text[3];
  std::uint8_t size;
};
constexpr auto kByteDigits = [] {
  std::array<ByteDigits, 256> table{};
  for (unsigned v = 0; v < 256; ++v) {
    ByteDigits& d = table[v];
    if (v >= 100) d.text[d.size++] = static_cast<char>('0' + v / 100);
    if (v >= 10) d.text[d.size++] = static_cast<char>('0' + v / 10 % 10);
    d.text[d.size++] = static_cast<char>('0' + v % 10);
  }
  return table;
}();

void append_integer(std::string& out, std::int64_t value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

// Writes the rows of "select" into one JSON list, minding the limit.
class RowsText {
 public:
  explicit RowsText(std::size_t limit) : limit_(limit) { text_ = "["; }

  // Appends the current row of `stmt`; false once the text would pass the limit.
  bool append_row(sqlite3_stmt* stmt, const std::vector<Member>& members) {
    text_ += rows_ == 0 ? "{" : ",{";
    ++rows_;
    bool first = true;
    for (const auto& m : members) {
      if (!first) text_ += ',';
      first = false;
      text_ += m.key;
      if (!append_value(stmt, m.column) || text_.size() > limit_) return false;
    }
    text_ += '}';
    return text_.size() <= limit_;
  }

  std::string finish() && {
    text_ += ']';
    return std::move(text_);
  }

 private:
  // Whether `more` bytes still fit; checked before a value is copied, so a
  // value far past the limit is never copied at all.
  bool fits(std::size_t more) const { return more <= limit_ && text_.size() <= limit_ - more; }

  bool append_value(sqlite3_stmt* stmt, int column) {
    switch (sqlite3_column_type(stmt, column)) {
      case SQLITE_INTEGER: append_integer(text_, sqlite3_column_int64(stmt, column)); return true;
      // The number's form as every other reply writes it.
      case SQLITE_FLOAT: text_ += json_text(Json(sqlite3_column_double(stmt, column))); return true;
      case SQLITE_TEXT: {
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
        const auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt, column));
        if (!fits(size + 2)) return false;
        tavro::base::append_json_quoted(text_, std::string_view(data ? data : "", data ? size : 0));
        return true;
      }
      case SQLITE_BLOB: {
        const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, column));
        const auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt, column));
        // At least one digit and one separator per byte: a blob far past the
        // limit is refused before its digits are counted.
        if (!fits(2 * size + 2)) return false;
        return append_bytes(data, size);
      }
      default: text_ += "null"; return true;
    }
  }

  // "[0,255,…]": the exact length first, then the digits in place.
  bool append_bytes(const std::uint8_t* data, std::size_t size) {
    std::size_t length = size == 0 ? 2 : size + 1;
    for (std::size_t k = 0; k < size; ++k) length += kByteDigits[data[k]].size;
    if (!fits(length)) return false;
    const std::size_t at = text_.size();
    // Room for the row's and the list's ends as well, so that a reply of one
    // large blob is never copied to grow.
    text_.reserve(at + length + 2);
    text_.resize_and_overwrite(at + length, [&](char* buffer, std::size_t n) {
      char* out = buffer + at;
      *out++ = '[';
      for (std::size_t k = 0; k < size; ++k) {
        if (k != 0) *out++ = ',';
        const ByteDigits& digits = kByteDigits[data[k]];
        std::memcpy(out, digits.text, digits.size);
        out += digits.size;
      }
      *out = ']';
      return n;
    });
    return true;
  }

  std::size_t limit_;
  std::size_t rows_ = 0;
  std::string text_;
};

std::string too_large(std::size_t limit) {
  return fmt::format("the rows of this select pass the {} MiB that one reply may carry: select fewer or smaller rows",
                     limit >> 20);
}

}  // namespace

std::expected<std::string, std::string> run_statements(const PageDatabase& db, const StatementArgs& statements,
                                                       StatementsReply reply, std::size_t reply_limit) {
  sqlite3* handle = db.handle();
  const std::string& query = statements.query;
  const char* rest = query.data();
  const char* const end = rest + query.size();
  std::int64_t affected = 0;
  RowsText rows(reply_limit);
  while (rest < end) {
    sqlite3_stmt* prepared = nullptr;
    const char* tail = nullptr;
    // Past INT_MAX bytes SQLite's own length limit refuses the text.
    const int length = static_cast<int>(std::min<std::ptrdiff_t>(end - rest, INT_MAX));
    if (sqlite3_prepare_v2(handle, rest, length, &prepared, &tail) != SQLITE_OK) return std::unexpected(db.error());
    Statement stmt(prepared);
    if (!tail || tail <= rest) break;
    rest = tail;
    if (!stmt) continue;  // white space or a comment
    if (auto bound = bind_values(db, stmt.get(), statements.values); !bound) return std::unexpected(bound.error());
    const auto members = reply == StatementsReply::Select ? members_of(stmt.get()) : std::vector<Member>{};
    int rc;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
      if (reply == StatementsReply::Select && !rows.append_row(stmt.get(), members))
        return std::unexpected(too_large(reply_limit));
    }
    if (rc != SQLITE_DONE) return std::unexpected(db.error());
    if (!sqlite3_stmt_readonly(stmt.get())) affected += sqlite3_changes(handle);
  }
  if (reply == StatementsReply::Select) return std::move(rows).finish();
  std::string out = "{\"rowsAffected\":";
  append_integer(out, affected);
  out += ",\"lastInsertId\":";
  append_integer(out, sqlite3_last_insert_rowid(handle));
  out += '}';
  return out;
}

}  // namespace shell
