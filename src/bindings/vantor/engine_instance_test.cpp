/*
 * Checks the engine instance against the built engine, loaded through the test folder. Results are
 * judged by the returned errors, by the instance's own fields and by the trace log, where a
 * missing "enter" line shows that a call stopped before the engine. A run in progress and poisoned
 * locks are set up directly on the members, so no test depends on thread timing. The last test
 * goes through the batch commands to check the state's own lock.
 */
#include "bindings/vantor/engine_instance.h"

#include <gtest/gtest.h>

#include <cstring>

#include "binding_test_support.h"
#include "bindings/vantor/batch_commands.h"

namespace tavro::vantor {
namespace {

using testing::BindingTest;
using testing::poison;

class EngineInstanceTest : public BindingTest {
 protected:
  // Sets the whisper model alone; the other fields stay absent and keep the engine's defaults.
  records::InitConfig tone_config() {
    records::InitConfig config;
    config.whisper_model_path = tone_model();
    return config;
  }
  std::filesystem::path words_wav() {
    const auto wav = dir_ / "words.wav";
    ::vantor::testing::make_tone_wav(wav, {{0, 0.2}, {650, 0.3}, {0, 0.3}});
    return wav;
  }
};

TEST_F(EngineInstanceTest, InitializeRunAndDropKeepTheTextsAsLongAsTheHandle) {
  auto instance = std::make_shared<VantorEngineInstance>(load());
  auto config = tone_config();
  config.language = "en";
  config.vad_model_path = "   ";  // blank: not written, not kept
  ASSERT_TRUE(engine_initialize(*instance, config, (dir_ / "logs/run.log").string()).has_value());
  // The temporary guard ends with this statement, so the lock is free again when engine_run takes
  // it.
  EXPECT_NE(**instance->handle.lock(), nullptr);
  {
    // The block releases the guard before the instance is dropped, as the destructor takes this
    // same lock.
    const auto texts = instance->config_cstrings.lock();
    // Two rather than three: the blank VAD path is skipped. The language is set after the model
    // and also follows it in the field table, hence index 1.
    ASSERT_EQ((*texts)->size(), 2u);
    EXPECT_STREQ((**texts)[0].get(), tone_model().c_str());
    EXPECT_STREQ((**texts)[1].get(), "en");
  }
  EXPECT_TRUE(traced("initialize done success=true"));
  EXPECT_TRUE(traced("retainedConfigStrings=2"));
  // The start line shows values as given, before blank ones are skipped: the three spaces of the
  // value and the separator make four after "vad=".
  EXPECT_TRUE(traced("initialize start whisper=" + tone_model() + " vad=    segmentation="));

  const auto output = engine_run(*instance, words_wav().string(), std::nullopt);
  ASSERT_TRUE(output.has_value()) << output.error().text();
  EXPECT_NE(output->data->find("\"echo\""), std::string::npos);
  EXPECT_FALSE(instance->running.load());

  // This is the only reference, so the destructor runs here and its trace lines can be checked at
  // once.
  instance.reset();
  EXPECT_TRUE(traced("drop finalize enter handle=0x"));
  EXPECT_TRUE(traced("drop finalize leave"));
}

TEST_F(EngineInstanceTest, WithoutAHandleNothingReachesTheEngine) {
  VantorEngineInstance instance(load());
  // The file need not exist, since the handle is tested before the path is used.
  EXPECT_EQ(engine_run(instance, "/x.wav", std::nullopt).error().text(), "Vantor not initialized");
  EXPECT_EQ(engine_stop(instance).error().text(), "Vantor not initialized");
  EXPECT_FALSE(traced("run enter"));
  EXPECT_FALSE(traced("stop enter"));
}

TEST_F(EngineInstanceTest, ATextWithANulCharacterIsRefusedBeforeTheEngine) {
  VantorEngineInstance instance(load());
  auto config = tone_config();
  // The explicit length of 3 keeps the NUL and the "n"; built from the literal alone, the string
  // would end after "e".
  config.language = std::string("e\0n", 3);
  EXPECT_EQ(engine_initialize(instance, config, std::nullopt).error().text(), "Invalid UTF-8 string");
  EXPECT_FALSE(traced("native init enter"));
  // The same instance is used again: the refused initialisation left no handle and no lock behind.
  ASSERT_TRUE(engine_initialize(instance, tone_config(), std::nullopt).has_value());
  EXPECT_EQ(engine_run(instance, std::string("/a\0b.wav", 8), std::nullopt).error().code_name(), "invalidUtf8");
}

TEST_F(EngineInstanceTest, AnInitialisedInstanceIsReinitialisedOverItsOldHandle) {
  VantorEngineInstance instance(load());
  ASSERT_TRUE(engine_initialize(instance, tone_config(), std::nullopt).has_value());
  // A plain copy of the pointer that owns nothing; the next initialisation finalises the handle it
  // names.
  void* first = **instance.handle.lock();
  ASSERT_TRUE(engine_initialize(instance, tone_config(), std::nullopt).has_value());
  EXPECT_NE(**instance.handle.lock(), first);
  EXPECT_TRUE(traced("initialize finalize existing handle="));
  EXPECT_TRUE(traced("initialize finalize existing done"));
  // The finalised handle is gone from the engine too.
  EXPECT_EQ(instance.library.entry_points.vantor_stop(first), -1);
}

TEST_F(EngineInstanceTest, ARunningInstanceRefusesASecondRunAndInitialisation) {
  VantorEngineInstance instance(load());
  ASSERT_TRUE(engine_initialize(instance, tone_config(), std::nullopt).has_value());
  instance.running = true;  // as while a run is going on
  EXPECT_EQ(engine_run(instance, words_wav().string(), std::nullopt).error().text(), "Vantor is already running");
  EXPECT_TRUE(instance.running.load());  // left set for the run that set it
  // Refused before the handle is touched, so the first one is still there for the destructor,
  // which finalises it without asking the running flag.
  EXPECT_EQ(engine_initialize(instance, tone_config(), std::nullopt).error().code_name(), "alreadyRunning");
}

TEST_F(EngineInstanceTest, PoisonedLocksAreNamed) {
  const struct {
    const char* lock;
    void (*poison_it)(VantorEngineInstance&);
  } cases[] = {
      {"handle", [](VantorEngineInstance& i) { poison(i.handle); }},
      {"config_cstrings", [](VantorEngineInstance& i) { poison(i.config_cstrings); }},
      {"run_log_file_path", [](VantorEngineInstance& i) { poison(i.run_log_file_path); }},
  };
  // engine_initialize reports the first poisoned lock it meets, in the order of this table, so
  // each case needs a fresh instance; otherwise "handle" would hide the other two.
  for (const auto& c : cases) {
    VantorEngineInstance instance(load());
    c.poison_it(instance);
    EXPECT_EQ(engine_initialize(instance, tone_config(), std::nullopt).error().text(),
              std::string("Vantor lock poisoned: ") + c.lock);
  }
  VantorEngineInstance instance(load());
  ASSERT_TRUE(engine_initialize(instance, tone_config(), std::nullopt).has_value());
  // The handle's lock still works, so the run gets past it and fails only when it reads the run
  // log's path.
  poison(instance.run_log_file_path);
  EXPECT_EQ(engine_run(instance, words_wav().string(), std::nullopt).error().text(),
            "Vantor lock poisoned: run_log_file_path");
  // Both locks are poisoned now, but a stop takes just the handle's, so that is the one named.
  poison(instance.handle);
  EXPECT_EQ(engine_stop(instance).error().text(), "Vantor lock poisoned: handle");
}

TEST_F(EngineInstanceTest, TheStateLockPoisonedIsTheStatesText) {
  VantorState state(dir_.path());
  poison(state.instance);
  EXPECT_EQ(vantor_process_begin(state, "/x.wav", std::nullopt).error(), "Vantor state lock poisoned");
  EXPECT_EQ(vantor_stop_begin(state).error(), "Vantor state lock poisoned");
  EXPECT_EQ(vantor_finalize(state).error(), "Vantor state lock poisoned");
  // An init loads and initialises, then lets the new instance go.
  EXPECT_EQ(vantor_init_task(state, tone_config(), dir_.path(), std::nullopt).error(), "Vantor state lock poisoned");
  EXPECT_TRUE(traced("initialize done success=true"));
  // The task's local reference was the only one, so the refused swap ends in the destructor, which
  // finalises the handle just created.
  EXPECT_TRUE(traced("drop finalize enter"));
}

}  // namespace
}  // namespace tavro::vantor
