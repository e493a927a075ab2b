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
using namespace std::chrono_literals;

class SqlService : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "sql-test-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
    Builder builder;
    builder.service(make_sql_service());
    Context context;
    for (const char* op : {"load", "execute", "select", "close"})
      context.acl.allowed[std::string("plugin:sql|") + op].push_back(Grant{PageOrigin::Local, {"main-page"}, {}, {}});
    auto built = TestShell::build(std::move(builder), std::move(context), ShellPaths{dir_ / "data", dir_ / "logs"});
    ASSERT_TRUE(built.has_value());
    shell_ = std::move(*built);
  }
  void TearDown() override {
    shell_.reset();
    fs::remove_all(dir_);
  }
  std::string call(const std::string& op, const Json& args) {
    auto f = shell_->invoke("plugin:sql|" + op, json_text(args), "main-page");
    shell_->pump_until([&] { return f.wait_for(0s) == std::future_status::ready; }, 10s);
    Reply r = f.get();
    return (r.ok ? "ok " : "error ") + r.json;
  }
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

}  // namespace
}  // namespace shell
