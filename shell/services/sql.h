// The SQL database service ("sql") of the pages, over SQLite.
//
// Operations:
//   load {db: "sqlite:<name>"}        -> db; opens (or creates) <name> in the
//       application data folder. <name> is a plain relative path: no "..",
//       not absolute, and leading into the data folder with its links
//       resolved ("invalid database path: …"). A database loaded before
//       keeps its one connection.
//   execute {db, query, values}       -> {rowsAffected, lastInsertId}
//   select {db, query, values}        -> [row objects keyed by column name,
//       in column order]; at most kLargestSqlReply bytes of JSON text
//   close {db?}                       -> flag: whether a database was closed
//       (without db: every database)
// A query may hold several statements; each runs with the values. Values
// are only ever bound as parameters ("$1", "$2" … or "?NNN" name the n-th
// value, a bare "?" the next one): null, flags as 0/1, numbers, texts, and
// lists or objects as their JSON text. A parameter without a value fails
// ("no value for parameter $3"), and so does a named one (":name").
// Failures of the database read "error returned from database: (code: <n>)
// <message>". A database that was not loaded: "database <db> is not loaded".
// Each connection is a PageDatabase (sql_database.h): what reaches native
// code or other files (attached databases, the FTS3 tokenizer, a writable
// schema) is refused with a clear error and the connection stays.
//
// Thread rule: calls arrive on the main thread; each connection runs its
// statements on a thread of its own, one after the other in call order, and
// answers from there.
#pragma once

#include <memory>

#include "shell/builder.h"

namespace shell {

std::unique_ptr<Service> make_sql_service();

}  // namespace shell
