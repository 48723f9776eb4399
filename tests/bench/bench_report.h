// The console report of every benchmark program, keeping the time per
// iteration of each run, so that the table of ratios a program prints at the
// end uses the median of the repetitions (--benchmark_repetitions, best with
// --benchmark_enable_random_interleaving on a loaded machine) rather than the
// last one. A benchmark that ran once stands for itself.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace kwbench {

class MedianReporter : public benchmark::ConsoleReporter {
 public:
  // realTime: wall-clock times (for work that waits on files), else CPU time.
  explicit MedianReporter(bool realTime = false) : realTime_(realTime) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      double t = realTime_ ? r.GetAdjustedRealTime() : r.GetAdjustedCPUTime();
      if (r.run_type == Run::RT_Iteration)
        runs_[Key(r)].push_back(t);
      else if (r.aggregate_name == "median")
        medians_[Key(r)] = t;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // The median time per iteration of the benchmark named name (the function
  // name, then "/" and its arguments when it has any); 0 when it did not run.
  double Time(const std::string& name) const {
    if (auto m = medians_.find(name); m != medians_.end()) return m->second;
    auto it = runs_.find(name);
    if (it == runs_.end() || it->second.empty()) return 0;
    std::vector<double> t = it->second;
    std::sort(t.begin(), t.end());
    std::size_t n = t.size();
    return n % 2 ? t[n / 2] : (t[n / 2 - 1] + t[n / 2]) / 2;
  }

  // The repetitions behind Time(name).
  std::size_t Runs(const std::string& name) const {
    auto it = runs_.find(name);
    return it == runs_.end() ? 0 : it->second.size();
  }

  // time(a) / time(b), 0 when either did not run.
  double Ratio(const std::string& a, const std::string& b) const {
    double x = Time(a), y = Time(b);
    return x > 0 && y > 0 ? x / y : 0;
  }

 private:
  static std::string Key(const Run& r) {
    return r.run_name.args.empty() ? r.run_name.function_name : r.run_name.function_name + "/" + r.run_name.args;
  }

  bool realTime_;
  std::map<std::string, std::vector<double>> runs_;
  std::map<std::string, double> medians_;
};

}  // namespace kwbench
