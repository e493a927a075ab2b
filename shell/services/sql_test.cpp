// The SQL service through the shell's dispatch, with a real SQLite file.
#include "shell/services/sql.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "shell/plugin_call.h"
#include "shell/test_shell.h"

namespace shell {
namespace {

namespace fs = std::filesystem;

class SqlService : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "sql-test-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
    Builder builder;
    builder.service(make_sql_service());
    Context context;
    TestShell::grant(context, "sql", {"load", "execute", "select", "close"});
    auto built = TestShell::build(std::move(builder), std::move(context), ShellPaths{dir_ / "data", dir_ / "logs"});
    ASSERT_TRUE(built.has_value());
    shell_ = std::move(*built);
  }
  void TearDown() override {
    shell_.reset();
    fs::remove_all(dir_);
  }
  std::string call(const std::string& op, const Json& args) { return call_text(op, json_text(args)); }
  std::string call_text(const std::string& op, std::string args) { return shell_->answer("plugin:sql|" + op, std::move(args)); }
  fs::path dir_;
  std::unique_ptr<TestShell> shell_;
};

TEST_F(SqlService, StatementsBindValuesByTheirNumbersAndAnswerRowsAsObjects) {
  const Json db = "sqlite:tavro.db";
  struct Case {
    const char* op;
    Json args;
    const char* answer;
  };
  const Case cases[] = {
      {"execute", {{"db", db}, {"query", "SELECT 1"}, {"values", Json::array()}},
       R"(error "database sqlite:tavro.db is not loaded")"},
      {"load", {{"db", "sqlite:../escape.db"}}, R"(error "invalid database path: sqlite:../escape.db")"},
      {"load", {{"db", "sqlite:/tmp/abs.db"}}, R"(error "invalid database path: sqlite:/tmp/abs.db")"},
      {"load", {{"db", "postgres:tavro.db"}}, R"(error "invalid database path: postgres:tavro.db")"},
      {"load", {{"db", db}}, R"(ok "sqlite:tavro.db")"},
      {"load", {{"db", db}}, R"(ok "sqlite:tavro.db")"},
      {"execute",
       {{"db", db},
        {"query", "CREATE TABLE t (a TEXT, b INTEGER, c REAL, d TEXT, e INTEGER); CREATE INDEX ta ON t (a);"},
        {"values", Json::array()}},
       R"(ok {"rowsAffected":0,"lastInsertId":0})"},
      // $2 before $1: each value goes where its number says.
      {"execute",
       {{"db", db},
        {"query", "INSERT INTO t (b, a, c, d, e) VALUES ($2, $1, $3, $4, $5)"},
        {"values", {"'; DROP TABLE t; --", 7, 1.5, {{"k", Json::array({1, 2})}}, true}}},
       R"(ok {"rowsAffected":1,"lastInsertId":1})"},
      {"execute", {{"db", db}, {"query", "INSERT INTO t (a) VALUES (?), (?)"}, {"values", {"x", nullptr}}},
       R"(ok {"rowsAffected":2,"lastInsertId":3})"},
      {"select", {{"db", db}, {"query", "SELECT a, b, c, d, e FROM t WHERE rowid = $1"}, {"values", {1}}},
       R"(ok [{"a":"'; DROP TABLE t; --","b":7,"c":1.5,"d":"{\"k\":[1,2]}","e":1}])"},
      {"select", {{"db", db}, {"query", "SELECT count(*) AS n FROM t"}, {"values", nullptr}}, R"(ok [{"n":3}])"},
      // A name given twice keeps its first place and takes its last value.
      {"select", {{"db", db}, {"query", "SELECT 1 AS a, 2 AS b, 3 AS a, x'00ff' AS c, NULL AS d, 0.25 AS e"}},
       R"(ok [{"a":3,"b":2,"c":[0,255],"d":null,"e":0.25}])"},
      {"select", {{"db", db}, {"query", "SELECT a FROM t WHERE rowid > 1 ORDER BY rowid; SELECT 'z' AS y"}},
       R"(ok [{"a":"x"},{"a":null},{"y":"z"}])"},
      {"select", {{"db", db}, {"query", "SELECT $1, $2"}, {"values", {1}}}, R"(error "no value for parameter $2")"},
      {"select", {{"db", db}, {"query", "SELECT :name"}, {"values", {1}}},
       R"(error "unsupported parameter :name: values are bound as $1, $2, …")"},
      {"select", {{"db", db}, {"query", "SELEC 1"}, {"values", Json::array()}},
       R"(error "error returned from database: (code: 1) near \"SELEC\": syntax error")"},
      {"close", {{"db", db}}, "ok true"},
      {"close", {{"db", db}}, "ok false"},
      {"select", {{"db", db}, {"query", "SELECT 1"}, {"values", Json::array()}},
       R"(error "database sqlite:tavro.db is not loaded")"},
  };
  for (const auto& c : cases) EXPECT_EQ(call(c.op, c.args), c.answer) << c.op << " " << json_text(c.args);
  EXPECT_TRUE(fs::exists(dir_ / "data" / "tavro.db"));
  EXPECT_FALSE(fs::exists(dir_ / "escape.db"));
}

// What a page never needs is refused with a clear error, and the connection
// stays: the FTS3 tokenizer (a library address out, a function pointer in),
// a shared library's code (load_extension), other files (ATTACH, VACUUM
// INTO), a writable or trusted schema, the temporary files' folder. What the front end's migrations use still works.
TEST_F(SqlService, StatementsThatReachNativeCodeOrOtherFilesAreRefused) {
  const Json db = "sqlite:tavro.db";
  ASSERT_EQ(call("load", {{"db", db}}), R"(ok "sqlite:tavro.db")");
  const std::string outside = (dir_ / "outside.db").string();
  const std::string refused = R"(error "error returned from database: (code: 23) not authorized)";
  const std::string no_tokenizer =
      R"(error "error returned from database: (code: 1) not authorized to use function: fts3_tokenizer")";
  const std::string no_attach = refused + R"~( (ATTACH, DETACH and VACUUM INTO are refused)")~";
  struct Case {
    const char* name;
    const char* op;
    std::string query;
    std::string answer;
  };
  const Case cases[] = {
      {"tokenizer_address", "select", "SELECT hex(fts3_tokenizer('simple')) AS p", no_tokenizer},
      {"tokenizer_pointer", "select", "SELECT fts3_tokenizer('evil', x'4141414141414141')", no_tokenizer},
      {"tokenizer_call", "execute", "CREATE VIRTUAL TABLE v USING fts3(tokenize=evil)",
       R"(error "error returned from database: (code: 1) unknown tokenizer: evil")"},
      {"attach", "execute", "ATTACH DATABASE '" + outside + "' AS o", no_attach},
      {"attach_in_a_later_statement", "execute", "SELECT 1; ATTACH '" + outside + "' AS o", no_attach},
      {"vacuum_into", "execute", "VACUUM INTO '" + outside + "'",
       R"(error "error returned from database: (code: 23) authorization denied)"
       R"~( (ATTACH, DETACH and VACUUM INTO are refused)")~"},
      {"detach", "execute", "DETACH DATABASE main", no_attach},
      {"writable_schema", "execute", "PRAGMA writable_schema = ON",
       refused + R"~( (PRAGMA writable_schema is refused)")~"},
      {"writable_schema_in_capitals", "execute", "PRAGMA main.WRITABLE_SCHEMA = 1",
       refused + R"~( (PRAGMA writable_schema is refused)")~"},
      {"trusted_schema", "execute", "PRAGMA trusted_schema = ON", refused + R"~( (PRAGMA trusted_schema is refused)")~"},
      {"temp_store_directory", "execute", "PRAGMA temp_store_directory = '" + dir_.string() + "'",
       refused + R"~( (PRAGMA temp_store_directory is refused)")~"},
      // Extension loading stays off: the library is never opened.
      {"load_extension", "select", "SELECT load_extension('" + (dir_ / "extension.so").string() + "') AS e",
       R"(error "error returned from database: (code: 1) not authorized")"},
      {"the_connection_stays", "select", "SELECT 1 AS one", R"(ok [{"one":1}])"},
      // What the front end uses.
      {"foreign_keys", "execute", "PRAGMA foreign_keys = ON", R"(ok {"rowsAffected":0,"lastInsertId":0})"},
      {"journal_mode", "select", "PRAGMA journal_mode = WAL", R"(ok [{"journal_mode":"wal"}])"},
      {"migration", "execute",
       "BEGIN IMMEDIATE; CREATE TABLE IF NOT EXISTS files (id TEXT PRIMARY KEY, title TEXT);"
       "ALTER TABLE files ADD COLUMN favorite INTEGER NOT NULL DEFAULT 0; COMMIT",
       R"(ok {"rowsAffected":0,"lastInsertId":0})"},
      {"table_info", "select", "SELECT name FROM pragma_table_info('files'); PRAGMA table_info(files)",
       R"(ok [{"name":"id"},{"name":"title"},{"name":"favorite"},)"
       R"({"cid":0,"name":"id","type":"TEXT","notnull":0,"dflt_value":null,"pk":1},)"
       R"({"cid":1,"name":"title","type":"TEXT","notnull":0,"dflt_value":null,"pk":0},)"
       R"({"cid":2,"name":"favorite","type":"INTEGER","notnull":1,"dflt_value":"0","pk":0}])"},
      {"sqlite_master", "select", "SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'files'",
       R"(ok [{"name":"files"}])"},
      {"fts_table", "execute",
       "CREATE VIRTUAL TABLE notes USING fts4(body); INSERT INTO notes (body) VALUES ('meeting about budgets')",
       R"(ok {"rowsAffected":1,"lastInsertId":1})"},
      {"fts_match", "select", "SELECT body FROM notes WHERE notes MATCH 'budgets'",
       R"(ok [{"body":"meeting about budgets"}])"},
      // Defensive mode: the full-text index's own tables are not the page's to write.
      {"shadow_table", "execute", "DELETE FROM notes_segdir",
       R"(error "error returned from database: (code: 1) table notes_segdir may not be modified")"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(call(c.op, {{"db", db}, {"query", c.query}, {"values", Json::array()}}), c.answer) << c.name;
  EXPECT_FALSE(fs::exists(outside));
}

// A name in the data folder that leads elsewhere through a link is refused
// before anything is opened or created there.
TEST_F(SqlService, DatabaseNamesThatLeadOutOfTheDataFolderAreRefused) {
  const fs::path data = dir_ / "data";
  const fs::path elsewhere = dir_ / "elsewhere";
  fs::create_directories(data);
  fs::create_directories(elsewhere);
  fs::create_directory_symlink(elsewhere, data / "linked");
  fs::create_symlink(elsewhere / "target.db", data / "dangling.db");
  fs::create_directory_symlink(".", data / "loop");
  struct Case {
    const char* name;
    std::string db;
    std::string answer;
  };
  const Case cases[] = {
      {"through_a_folder_link", "sqlite:linked/tavro.db", R"(error "invalid database path: sqlite:linked/tavro.db")"},
      {"a_dangling_link", "sqlite:dangling.db", R"(error "invalid database path: sqlite:dangling.db")"},
      {"a_link_back_inside", "sqlite:loop/inside.db", R"(ok "sqlite:loop/inside.db")"},
      {"a_new_folder", "sqlite:sub/dir/tavro.db", R"(ok "sqlite:sub/dir/tavro.db")"},
      {"the_data_folder_itself", "sqlite:loop", R"(error "invalid database path: sqlite:loop")"},
  };
  for (const auto& c : cases) EXPECT_EQ(call("load", {{"db", c.db}}), c.answer) << c.name;
  EXPECT_TRUE(fs::is_empty(elsewhere));
  EXPECT_TRUE(fs::exists(data / "inside.db"));
  EXPECT_TRUE(fs::exists(data / "sub" / "dir" / "tavro.db"));
}

// Page texts in error texts are shown short and on one line, and one reply
// carries at most a bounded size: a large blob is refused, not spelt out
// byte by byte into hundreds of megabytes.
TEST_F(SqlService, RepliesAndErrorTextsStaySmall) {
  const Json db = "sqlite:tavro.db";
  ASSERT_EQ(call("load", {{"db", db}}), R"(ok "sqlite:tavro.db")");
  const std::string huge(1u << 20, 'n');
  const std::string ellipsis = "\xE2\x80\xA6";
  const std::string too_large =
      R"(error "the rows of this select pass the 64 MiB that one reply may carry: select fewer or smaller rows")";
  struct Case {
    const char* name;
    const char* op;
    Json args;
    std::string answer;
  };
  const Case cases[] = {
      {"not_loaded_name", "select", {{"db", "sqlite:x\n" + huge}, {"query", "SELECT 1"}},
       R"(error "database sqlite:x\\n)" + std::string(247, 'n') + ellipsis + R"( (1048585 bytes) is not loaded")"},
      {"invalid_path", "load", {{"db", "/\n" + huge}},
       R"(error "invalid database path: /\\n)" + std::string(254, 'n') + ellipsis + R"~( (1048578 bytes)")~"},
      {"message_quoting_the_statement", "select", {{"db", db}, {"query", "SELECT * FROM \"" + huge + "\""}},
       R"(error "error returned from database: (code: 1) no such table: )" + std::string(241, 'n') + ellipsis +
           R"~( (1048591 bytes)")~"},
      {"parameter_name", "select", {{"db", db}, {"query", "SELECT :" + huge}},
       R"(error "unsupported parameter :)" + std::string(255, 'n') + ellipsis +
           R"( (1048577 bytes): values are bound as $1, $2, )" + ellipsis + R"(")"},
      {"statements_with_a_nul", "select", {{"db", db}, {"query", std::string("SELECT 1;\0SELECT 2", 18)}},
       R"(error "invalid args `query` for command `select`: a NUL character in the statements")"},
      {"blob_past_the_bound", "select", {{"db", db}, {"query", "SELECT randomblob(20000000) AS b"}}, too_large},
      {"rows_past_the_bound", "select",
       {{"db", db},
        {"query", "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT zeroblob(1000) FROM n"}},
       too_large},
      {"the_connection_stays", "select", {{"db", db}, {"query", "SELECT length(zeroblob(20000000)) AS n"}},
       R"(ok [{"n":20000000}])"},
  };
  for (const auto& c : cases) {
    const std::string answer = call(c.op, c.args);
    EXPECT_EQ(answer, c.answer) << c.name;
  }
  // Values nested so deep that copying or writing them would overflow the
  // stack are refused before they are read.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_EQ(call_text("select", R"({"db":"sqlite:tavro.db","query":"SELECT $1","values":[)" + deep + "]}"),
            R"(error "command `select` takes arguments nested at most 128 levels deep")");
  EXPECT_EQ(call_text("select", R"({"db":"sqlite:tavro.db","query":"SELECT $1 AS v","values":[[[[1]]]]})"),
            R"(ok [{"v":"[[[1]]]"}])");
  // A blob within the bound keeps its form: a list of byte values.
  const std::string blob = call("select", {{"db", db}, {"query", "SELECT zeroblob(3000000) AS b"}});
  EXPECT_EQ(blob.size(), std::string(R"(ok [{"b":[]}])").size() + 2 * 3000000 - 1);
  EXPECT_TRUE(blob.starts_with(R"(ok [{"b":[0,0,0,)")) << blob.substr(0, 40);
  EXPECT_TRUE(blob.ends_with(R"(0,0]}])")) << blob.substr(blob.size() - 40);
}

}  // namespace
}  // namespace shell
