/*
 * Checks the registry of downloads, the cancel signal and the rule for model ids. Registry and
 * signal tests create their own objects, so no entry, flag or poisoned lock carries over.
 * Everything runs on one thread, which covers the order of the steps but not true races.
 */
#include "model_download/state.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "model_download/model_id.h"

namespace tavro::model_download {
namespace {

// Poisons the lock by letting an exception leave the scope that holds it. The guard has to live
// inside the try block, so that it is destroyed while the exception is on its way; the exception
// ends here and the test goes on.
void poison(ModelDownloadState& state) {
  try {
    auto guard = state.downloads.lock();
    throw std::runtime_error("holder fails");
  } catch (const std::runtime_error&) {
  }
}

TEST(ModelDownloadRegistry, ASecondRegistrationOfARunningIdIsAlreadyActive) {
  ModelDownloadState state;
  auto first = model_download_register(state, "base-en");
  ASSERT_TRUE(first.has_value());
  auto second = model_download_register(state, "base-en");
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error().kind, RegisterError::Kind::already_active);
  EXPECT_EQ(second.error().text, "Model download is already active: base-en");
  EXPECT_TRUE(model_download_register(state, "Base-en").has_value()) << "ids compare with letter case";
}

TEST(ModelDownloadRegistry, UnregisterRemovesOnlyTheEntryOfThatVerySignal) {
  ModelDownloadState state;
  auto first = model_download_register(state, "m");
  // Frees the id, so that the next registration gets a signal of its own under the same name.
  model_download_unregister(state, "m", *first);
  auto second = model_download_register(state, "m");
  ASSERT_TRUE(second.has_value());
  // The first download ending late must not take the second one's entry.
  model_download_unregister(state, "m", *first);
  // A refusal is the proof that the second entry is still there; the registry is observed only
  // through its own functions.
  EXPECT_FALSE(model_download_register(state, "m").has_value());
  model_download_unregister(state, "m", *second);
  EXPECT_TRUE(model_download_register(state, "m").has_value());
}

TEST(ModelDownloadRegistry, CancelSetsTheSignalOfARunningDownloadAndKeepsItsEntry) {
  ModelDownloadState state;
  auto signal = model_download_register(state, "m");
  // Comparing with a bool checks both that the result is no error and which value it holds.
  EXPECT_EQ(model_download_cancel(state, "other"), false);
  EXPECT_FALSE((*signal)->is_canceled());
  EXPECT_EQ(model_download_cancel(state, "m"), true);
  EXPECT_TRUE((*signal)->is_canceled());
  EXPECT_EQ(model_download_cancel(state, "m"), true) << "a second cancel finds it still";
  // Cancelling does not free the id; that takes an unregister.
  EXPECT_FALSE(model_download_register(state, "m").has_value());
}

TEST(ModelDownloadRegistry, APoisonedLockFailsRegisterAndCancelAndUnregisterDoesNothing) {
  ModelDownloadState state;
  // Has to come before the poisoning, since no registration succeeds after it.
  auto signal = model_download_register(state, "m");
  poison(state);
  auto registered = model_download_register(state, "n");
  ASSERT_FALSE(registered.has_value());
  EXPECT_EQ(registered.error().kind, RegisterError::Kind::poisoned);
  EXPECT_EQ(registered.error().text, "Model download state lock poisoned");
  EXPECT_EQ(model_download_cancel(state, "m").error(), "Model download state lock poisoned");
  // Unregister has no result to look at, so the test asks only that it returns and leaves the
  // signal alone.
  model_download_unregister(state, "m", *signal);
  EXPECT_FALSE((*signal)->is_canceled());
}

TEST(ModelDownloadCancelSignal, WakesEveryWaiterOnceAndALateWaiterAtOnce) {
  ModelDownloadCancelSignal signal;
  int woken = 0;
  {
    auto a = signal.wake_on_cancel([&] { ++woken; });
    auto b = signal.wake_on_cancel([&] { ++woken; });
    signal.cancel();
    EXPECT_EQ(woken, 2);
  }
  // The earlier waiters are gone and no second cancel follows, so the step from 2 to 3 can come
  // only from this registration.
  auto late = signal.wake_on_cancel([&] { ++woken; });
  EXPECT_EQ(woken, 3) << "a waiter that comes after the cancel is woken when it registers";
}

TEST(ModelDownloadCancelSignal, AGoneWaiterIsNotWoken) {
  ModelDownloadCancelSignal signal;
  int woken = 0;
  { auto gone = signal.wake_on_cancel([&] { ++woken; }); }
  // The braces above ended the waiter, whose destructor took its wake-up out of the signal.
  signal.cancel();
  EXPECT_EQ(woken, 0);
}

struct IdCase {
  const char* id;
  bool valid;
};

class ModelIdRule : public testing::TestWithParam<IdCase> {};

TEST_P(ModelIdRule, AcceptsLettersDigitsDashUnderscoreAndDotOnlyAndNoTemporaryEnding) {
  // The rows have no names, so the message shows the id, in quotes to make an empty one visible.
  EXPECT_EQ(is_valid_model_id(GetParam().id), GetParam().valid) << "'" << GetParam().id << "'";
}

// The two endings count only as a whole, in lower case and at the very end, so "x.partial",
// "x.Part" and "x.extracting.bin" pass. An id that consists of nothing but the ending is refused
// as well. Three dots are an ordinary name, unlike one or two.
INSTANTIATE_TEST_SUITE_P(Ids, ModelIdRule,
                         testing::Values(IdCase{"", false}, IdCase{".", false}, IdCase{"..", false},
                                         IdCase{"a..b", true}, IdCase{"...", true}, IdCase{"ggml-small.en_v1", true},
                                         IdCase{"with blank", false}, IdCase{"a/b", false}, IdCase{"a\\b", false},
                                         IdCase{"caf\xC3\xA9", false}, IdCase{"tab\t", false},
                                         IdCase{"Z9-_.", true}, IdCase{"x.extracting", false},
                                         IdCase{"x.part", false}, IdCase{".extracting", false},
                                         IdCase{".part", false}, IdCase{"x.extracting.bin", true},
                                         IdCase{"x.partial", true}, IdCase{"x.Part", true},
                                         IdCase{"x-extracting", true}));

TEST(ModelIdRule, TheRefusalNamesTheIdAsGiven) {
  EXPECT_EQ(invalid_model_id_text("a/b"), "Invalid local transcription model id: a/b");
}

}  // namespace
}  // namespace tavro::model_download
