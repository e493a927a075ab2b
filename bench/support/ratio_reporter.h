// A console reporter that keeps each benchmark's time per iteration, so a
// benchmark program can print ours against a peer measured in the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace tavro::bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // "BM_Unpack_Ours/min_time:3.000/real_time" is kept as "BM_Unpack_Ours".
      const std::string name = run.benchmark_name();
      seconds_[name.substr(0, name.find('/'))] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Speed ratio: the peer's time over ours (above 1: ours is faster).
  void print_ratio(const char* what, const std::string& ours, const std::string& peer, const char* peer_name,
                   double goal) const {
    const auto a = seconds_.find(ours), b = seconds_.find(peer);
    if (a == seconds_.end() || b == seconds_.end() || a->second <= 0) return;
    std::printf("%s speed, ours / %s: %.2f (goal at least %.2f)\n", what, peer_name, b->second / a->second, goal);
  }

 private:
  std::map<std::string, double> seconds_;
};

}  // namespace tavro::bench
