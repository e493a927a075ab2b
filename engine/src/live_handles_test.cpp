/*
 * Exercises the handle table with two tiny engine types that carry only a number, so a test can
 * tell which engine came back. Lookups and takes must match both the handle and the kind, an
 * engine taken out must outlive the table's entry while a caller still holds it, and handle values
 * must not repeat. Each test builds its own table.
 */
#include "live_handles.h"

#include <gtest/gtest.h>

#include <set>

namespace vantor {
namespace {

struct Batch {
  int id;
};
struct Stream {
  int id;
};
using Handles = LiveHandles<Batch, Stream>;

TEST(LiveHandles, FindsOnlyLiveHandlesOfTheirOwnKind) {
  Handles handles;
  void* batch = handles.add(std::make_shared<Batch>(Batch{1}));
  void* stream = handles.add(std::make_shared<Stream>(Stream{2}));
  ASSERT_NE(batch, nullptr);
  ASSERT_NE(stream, nullptr);
  ASSERT_NE(batch, stream);
  ASSERT_NE(handles.find<Batch>(batch), nullptr);
  EXPECT_EQ(handles.find<Batch>(batch)->id, 1);
  EXPECT_EQ(handles.find<Stream>(stream)->id, 2);

  // The table has issued only 1 and 2 here, so this address is just a number with no entry.
  int local = 0;
  struct Case {
    const char* what;
    void* handle;
  } strangers[] = {{"null", nullptr}, {"a stream handle", stream}, {"an address the table never made", &local}};
  for (const auto& c : strangers) {
    EXPECT_EQ(handles.find<Batch>(c.handle), nullptr) << c.what;
    EXPECT_EQ(handles.take<Batch>(c.handle), nullptr) << c.what;
  }
  EXPECT_EQ(handles.find<Stream>(stream)->id, 2);  // a take of the wrong kind left it alone
}

TEST(LiveHandles, ATakenHandleIsStaleButAReferenceTakenBeforeKeepsTheEngine) {
  Handles handles;
  void* h = handles.add(std::make_shared<Batch>(Batch{7}));
  // Must come before the take, since a find afterwards returns null.
  const std::shared_ptr<Batch> in_use = handles.find<Batch>(h);
  const std::shared_ptr<Batch> taken = handles.take<Batch>(h);
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(taken.get(), in_use.get());
  EXPECT_EQ(handles.find<Batch>(h), nullptr);
  EXPECT_EQ(handles.take<Batch>(h), nullptr);
  EXPECT_EQ(in_use->id, 7);
  EXPECT_EQ(in_use.use_count(), 2);  // the table holds no reference any more
}

TEST(LiveHandles, NoHandleIsHandedOutTwice) {
  Handles handles;
  std::set<void*> seen;
  for (int i = 0; i < 1000; ++i) {
    void* h = handles.add(std::make_shared<Stream>(Stream{i}));
    EXPECT_TRUE(seen.insert(h).second);
    // Emptying the table each round would expose handles derived from reused slots or addresses.
    handles.take<Stream>(h);  // the engine is released; its handle must not come back
  }
}

}  // namespace
}  // namespace vantor
