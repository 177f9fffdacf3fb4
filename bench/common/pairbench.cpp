/*
 * Shared helpers for the paired benchmark programs: option parsing, alternated timing of a
 * measured path against one or two references, a derived relative-speed-up row, and table
 * printing. benchParseOptions fills BenchOptions, and a program must take what it knows from rest
 * and hand the remainder to benchRefuseRest. The run functions return BenchRow values whose ratios
 * are reference seconds over measured seconds. benchPrintRow reduces each row to median times and
 * min/median/max ratios, and a failed run is reported in the row's failure text rather than by
 * exiting.
 */
#include "pairbench.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The number after argv[i], from minimum to maximum; exits with status 2 when there is none.
long numberAfter(int argc, char** argv, int i, long minimum, long maximum) {
  char* end = nullptr;
  // strtol runs only when a next argument exists; the test below checks the count before it reads
  // *end, so end is never read while still null.
  long value = i + 1 < argc ? std::strtol(argv[i + 1], &end, 10) : 0;
  // A trailing character such as "5x" leaves *end not at the terminator and is refused like an
  // out-of-range value.
  if (i + 1 >= argc || *end != '\0' || value < minimum || value > maximum) {
    std::fprintf(stderr, "%s: %s needs a number from %ld to %ld\n", argv[0], argv[i], minimum,
                 maximum);
    std::exit(2);
  }
  return value;
}

}  // namespace

BenchOptions benchParseOptions(int argc, char** argv, const char* usage, std::int64_t defaultMb,
                               std::int64_t minimumMb) {
  BenchOptions options;
  options.mb = defaultMb;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--help") == 0) {
      std::printf(
          "%s\n  --repeats N   pairs per row (default 5)\n  --header      print the "
          "table's header first\n",
          usage);
      std::exit(0);
    }
    if (std::strcmp(arg, "--header") == 0) {
      options.header = true;
      continue;
    }
    if (std::strcmp(arg, "--repeats") == 0) {
      // Passing i++ makes the outer loop skip the number just consumed.
      options.repeats = static_cast<int>(numberAfter(argc, argv, i++, 1, 1000));
      continue;
    }
    // Programs that pass defaultMb 0 get "--mb" left in rest; the upper bound is 1 << 20 MiB.
    if (defaultMb != 0 && std::strcmp(arg, "--mb") == 0) {
      options.mb = numberAfter(argc, argv, i++, static_cast<long>(minimumMb), 1 << 20);
      continue;
    }
    options.rest.emplace_back(arg);
  }
  return options;
}

void benchRefuseRest(const BenchOptions& options, const char* program) {
  if (options.rest.empty()) return;
  std::fprintf(stderr, "%s: unknown argument %s\n", program, options.rest[0].c_str());
  std::exit(2);
}

double benchNow() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double benchMedian(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  std::size_t n = values.size();
  // Example: {3, 1, 2, 4} sorts to 1, 2, 3, 4 with n = 4, giving (2 + 3) / 2 = 2.5.
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double benchMin(const std::vector<double>& values) {
  return *std::min_element(values.begin(), values.end());
}

double benchMax(const std::vector<double>& values) {
  return *std::max_element(values.begin(), values.end());
}

BenchRow benchPairRun(const std::string& name, const std::string& goal, int repeats,
                      const BenchPathFn& measured, const BenchPathFn& reference) {
  BenchRow row{name, goal, {}, {}, {}, {}};
  // The loop stops at the first failed pair, so the vectors hold only complete pairs.
  for (int k = 0; k < repeats && row.failure.empty(); ++k) {
    double m = 0;
    double r = 0;
    if (k % 2 == 0) {
      m = measured();
      // A negative measured time skips the reference run, leaving r at 0 so the check below ends
      // the row.
      r = m < 0 ? 0 : reference();
    } else {
      r = reference();
      m = r < 0 ? 0 : measured();
    }
    // A zero time also ends the row; the message names the measured path only when m is negative.
    if (m <= 0 || r <= 0) {
      row.failure = m < 0 ? "the measured path failed" : "the reference failed";
      break;
    }
    row.measuredSeconds.push_back(m);
    row.referenceSeconds.push_back(r);
    // Example: reference 2 s and measured 1 s give 2.0, meaning the measured path is twice as
    // fast.
    row.ratios.push_back(r / m);
  }
  return row;
}

BenchTwoRows benchTripleRun(const std::string& name, const std::string& firstName,
                            const std::string& firstGoal, const std::string& secondName,
                            const std::string& secondGoal, int repeats, const BenchPathFn& measured,
                            const BenchPathFn& first, const BenchPathFn& second) {
  BenchTwoRows rows{{name + " vs " + firstName, firstGoal, {}, {}, {}, {}},
                    {name + " vs " + secondName, secondGoal, {}, {}, {}, {}}};
  const BenchPathFn* paths[3] = {&measured, &first, &second};
  for (int k = 0; k < repeats; ++k) {
    double seconds[3] = {};
    for (int i = 0; i < 3; ++i) {
      // The start rotates with k: pair 0 runs 0,1,2, pair 1 runs 1,2,0, pair 2 runs 2,0,1.
      int which = (i + k) % 3;
      seconds[which] = (*paths[which])();
      if (seconds[which] <= 0) {
        std::string failure = which == 0 ? "the measured path failed" : "a reference failed";
        // Both rows share the failure and keep the pairs recorded before it.
        rows.first.failure = rows.second.failure = failure;
        return rows;
      }
    }
    rows.first.measuredSeconds.push_back(seconds[0]);
    rows.second.measuredSeconds.push_back(seconds[0]);
    rows.first.referenceSeconds.push_back(seconds[1]);
    rows.second.referenceSeconds.push_back(seconds[2]);
    rows.first.ratios.push_back(seconds[1] / seconds[0]);
    rows.second.ratios.push_back(seconds[2] / seconds[0]);
  }
  return rows;
}

BenchRow benchRelativeSpeedup(const std::string& name, const std::string& goal,
                              const BenchRow& slow, const BenchRow& fast) {
  BenchRow row{name, goal, fast.measuredSeconds, fast.referenceSeconds, {}, {}};
  std::size_t n = std::min(slow.measuredSeconds.size(), fast.measuredSeconds.size());
  for (std::size_t k = 0; k < n; ++k)
    row.ratios.push_back((slow.measuredSeconds[k] / fast.measuredSeconds[k]) /
                         (slow.referenceSeconds[k] / fast.referenceSeconds[k]));
  // n is 0 when either row recorded no pairs.
  if (n == 0) row.failure = "a run failed";
  return row;
}

void benchPrintHeader() {
  std::printf("%-64s %10s %10s %7s %7s %7s  %s\n", "benchmark (measured vs reference)",
              "measured s", "refer. s", "min", "median", "max", "goal");
}

void benchPrintRow(const BenchRow& row) {
  // With no pairs, for instance repeats 0, the row prints "no pairs", because the summaries need a
  // non-empty vector.
  if (!row.failure.empty() || row.ratios.empty()) {
    std::printf("%-64s FAILED: %s\n", row.name.c_str(),
                row.failure.empty() ? "no pairs" : row.failure.c_str());
    // Flushing makes each row appear as soon as it is done, even when stdout is a pipe.
    std::fflush(stdout);
    return;
  }
  std::printf("%-64s %10.4f %10.4f %7.2f %7.2f %7.2f  %s\n", row.name.c_str(),
              benchMedian(row.measuredSeconds), benchMedian(row.referenceSeconds),
              benchMin(row.ratios), benchMedian(row.ratios), benchMax(row.ratios),
              row.goal.c_str());
  std::fflush(stdout);
}
