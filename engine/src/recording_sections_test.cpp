/*
 * Covers the way from a core count to section starts, with times written in seconds and turned
 * into samples. Worker counts and lengths are checked against fixed values, and the lengths also
 * over a sweep of recordings. The cutter gets hand-written events, so no splitter runs here. The
 * last test changes the CPU affinity of its own thread and puts it back.
 */
#include "recording_sections.h"

#include <sched.h>

#include <gtest/gtest.h>

#include <vector>

namespace vantor {
namespace {

constexpr std::uint64_t seconds(double s) { return static_cast<std::uint64_t>(s * kEngineSampleRate); }

TEST(RecordingSections, WorkersAreTheCoresUpToEightAndNoMoreThanWholeSections) {
  const std::uint64_t section = kSectionSamples;
  const struct {
    std::uint64_t samples;
    int cores;
    int workers;
  } cases[] = {
      {0, 8, 1},
      {section - 1, 8, 1},        // shorter than one section
      {2 * section - 1, 8, 1},    // shorter than two
      {2 * section, 8, 2},
      {20 * section, 8, 8},
      {20 * section, 2, 2},
      {20 * section, 1, 1},
      {20 * section, 64, kMaxWorkers},
      {20 * section, 0, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(worker_count(c.samples, c.cores), c.workers) << c.samples << " on " << c.cores;
}

TEST(RecordingSections, SectionsComeInWholeRoundsOfTheWorkersAndLastAtMostASection) {
  EXPECT_EQ(section_length(seconds(3600), 8), seconds(150));  // three rounds of eight
  EXPECT_EQ(section_length(seconds(3600), 2), seconds(180));  // ten rounds of two
  EXPECT_EQ(section_length(seconds(400), 2), seconds(100));
  EXPECT_EQ(section_length(seconds(100), 1), seconds(100));
  for (std::uint64_t samples = seconds(1); samples < seconds(8 * 3600); samples = samples * 3 / 2) {
    for (int cores : {1, 2, 3, 8}) {
      const int workers = worker_count(samples, cores);
      const std::uint64_t length = section_length(samples, workers);
      // A lone worker is left out: a recording of 1 s gives a section of 1 s, far below half of
      // kSectionSamples.
      if (workers > 1) {
        EXPECT_GT(length, kSectionSamples / 2) << samples << " on " << cores;
        EXPECT_LE(length, kSectionSamples) << samples << " on " << cores;
      }
      // The length is rounded down, but what that leaves over is too short to add a section, so
      // the quotient is still workers times rounds.
      EXPECT_EQ(samples / length % static_cast<std::uint64_t>(workers), 0u) << samples << " on " << cores;
    }
  }
}

struct Event {
  SplitterEvent::Kind kind;
  double at;  // seconds
  bool length_cut = false;
};

TEST(RecordingSections, SectionsBeginAWindowBeforeTheFirstUtteranceAfterEachLengthAndNeverInsideSpeech) {
  using K = SplitterEvent::Kind;
  // The splitter's noise window is three seconds; sections of 100 s.
  const struct Case {
    const char* what;
    double total;
    std::vector<Event> events;
    std::vector<double> starts;
  } cases[] = {
      {"an utterance that begins before the length", 400,
       {{K::begin, 10}, {K::end, 20}, {K::begin, 99}, {K::end, 101}, {K::begin, 103.5}, {K::end, 110}},
       {101}},
      {"a long pause", 400, {{K::begin, 10}, {K::end, 150}, {K::begin, 210}, {K::lull, 215}, {K::end, 220}}, {207}},
      {"two lengths in one pause, then the next", 400,
       {{K::begin, 10}, {K::end, 20}, {K::begin, 250}, {K::end, 260}, {K::begin, 310}}, {247, 307}},
      {"a cut for length is no pause", 400,
       {{K::begin, 80}, {K::end, 300.5, true}, {K::begin, 300.5}, {K::end, 320}, {K::begin, 321}}, {320}},
      {"too little left after it", 330, {{K::begin, 10}, {K::end, 20}, {K::begin, 302}}, {}},
      {"no pause at all", 400, {{K::begin, 0}}, {}},
  };
  // In the first case 99 is short of the 100 s target, and 103.5 less the window is 100.5, so the
  // end at 101 wins. After the cut at 300.5 the begin there is passed over; 321 gives 318, raised
  // to the end at 320. The begin at 302 would start a section at 299, but 299 + 50 exceeds the
  // total of 330.
  for (const Case& c : cases) {
    // cut() carries state from event to event, so each case gets a cutter of its own.
    SectionCutter cutter(seconds(100), seconds(c.total), SplitterSettings{});
    std::vector<std::uint64_t> starts;
    for (const Event& e : c.events)
      if (auto start = cutter.cut({e.kind, seconds(e.at), e.length_cut})) starts.push_back(*start);
    std::vector<std::uint64_t> expected;
    for (double s : c.starts) expected.push_back(seconds(s));
    EXPECT_EQ(starts, expected) << c.what;
    for (std::uint64_t s : starts) EXPECT_EQ(s % kFrameSamples, 0u) << c.what;
  }
}

TEST(RecordingSections, TheCoresAreThoseOfTheProcessAffinity) {
  cpu_set_t set;
  CPU_ZERO(&set);
  ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  EXPECT_EQ(usable_cores(), CPU_COUNT(&set));
  // One core of them: one.
  cpu_set_t one;
  CPU_ZERO(&one);
  // CPU 0 need not be in the allowed set, so the first CPU that is gets picked.
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &set)) {
      CPU_SET(cpu, &one);
      break;
    }
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  // EXPECT carries on after a failure where ASSERT would return, so the full set is restored below
  // for the tests that follow.
  EXPECT_EQ(usable_cores(), 1);
  ASSERT_EQ(sched_setaffinity(0, sizeof set, &set), 0);
}

}  // namespace
}  // namespace vantor
