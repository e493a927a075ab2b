/*
 * Checks that StateRegistry finds objects by type, keeps registration order and treats a duplicate
 * type as fatal.
 */
#include "shell/state_registry.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

struct First { int v = 1; };
struct Second { int v = 2; };

TEST(StateRegistry, FindsEachObjectByTypeAndKeepsOrder) {
  StateRegistry r;
  auto& first = r.manage(std::make_shared<First>());
  r.manage(std::make_shared<Second>());
  // Equal addresses show that get() returns the registered object itself, not a copy.
  EXPECT_EQ(&r.get<First>(), &first);
  EXPECT_EQ(r.get<Second>().v, 2);
  ASSERT_EQ(r.order().size(), 2u);
  EXPECT_EQ(r.order()[0], std::type_index(typeid(First)));
  EXPECT_EQ(r.order()[1], std::type_index(typeid(Second)));
  // An unregistered type gives nullptr here, where get() would abort.
  EXPECT_EQ(r.try_get<int>(), nullptr);
}

TEST(StateRegistryDeathTest, SecondRegistrationOfATypeIsFatal) {
  StateRegistry r;
  r.manage(std::make_shared<First>());
  EXPECT_DEATH(r.manage(std::make_shared<First>()), "already managed");
}

}  // namespace
}  // namespace shell
