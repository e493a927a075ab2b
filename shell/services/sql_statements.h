// Running a page's statements on its database and writing the reply.
//
// A query may hold several statements; each runs with the same values
// (sql_arguments.h binds them). "execute" answers {rowsAffected,
// lastInsertId}; "select" answers the rows of every statement as one list of
// objects keyed by column name in column order (a name given twice keeps its
// first place and its last value): INTEGER and REAL as numbers, TEXT as a
// string (bytes that are not UTF-8 replaced), BLOB as a list of byte values,
// NULL as null.
//
// Guaranteed: the reply text is written as the rows are stepped, with no
// tree of values between, and a reply that would pass `reply_limit` bytes
// fails with "the rows of this select pass the <n> MiB that one reply may
// carry: select fewer or smaller rows" before it grows further; a failed
// call keeps nothing of its rows. Statements before a failing one have run.
// Thread rule: the database's thread.
#pragma once

#include <cstddef>
#include <expected>
#include <string>

#include "shell/services/sql_arguments.h"

namespace shell {

class PageDatabase;

// The most bytes of JSON text that one "select" may answer with.
inline constexpr std::size_t kLargestSqlReply = std::size_t{64} << 20;

enum class StatementsReply { Execute, Select };

// The reply's JSON text.
std::expected<std::string, std::string> run_statements(const PageDatabase& db, const StatementArgs& statements,
                                                       StatementsReply reply,
                                                       std::size_t reply_limit = kLargestSqlReply);

}  // namespace shell
