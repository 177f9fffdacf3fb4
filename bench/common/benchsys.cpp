/*
 * Measures the reference numbers that benchmarks set beside the store's own: durable copies done
 * with cp and done by n threads that split each file, resident memory read from /proc, runs of
 * this same program or of others as separate processes, and the size of the processor's cache.
 * Timed copies write out the machine's dirty data first, time only the copy and its flush, and
 * then remove the target folder. benchRunProcess traces a process it starts only so that
 * benchWaitProcess can read the process's peak memory while it stops at its exit.
 */
#include "benchsys.h"

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "pairbench.h"
#include "runprogram.h"

namespace {

namespace fs = std::filesystem;

// fdatasync needs a descriptor to the copy, so the file is opened for update and is left
// unchanged.
bool flushFile(const fs::path& file) {
  FILE* f = std::fopen(file.c_str(), "r+");
  if (f == nullptr) return false;
  bool ok = fdatasync(fileno(f)) == 0;
  std::fclose(f);
  return ok;
}

// One "Name: N kB" line of the status file of /proc/self or /proc/<pid>.
long statusKb(const char* name, const std::string& process = "self") {
  FILE* status = std::fopen(("/proc/" + process + "/status").c_str(), "r");
  if (status == nullptr) return -1;
  // The format "VmHWM: %ld kB" matches the literal name and then reads the number, so other lines
  // give no match and the first line that matches ends the search; kb stays -1 when none does.
  std::string format = std::string(name) + ": %ld kB";
  char line[256];
  long kb = -1;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::sscanf(line, format.c_str(), &kb) == 1) break;
  }
  std::fclose(status);
  return kb;
}

}  // namespace

double benchDurableCopy(const std::vector<fs::path>& files, const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  ::sync();
  // The sync before the clock keeps earlier writes out of the timed flushes.
  double start = benchNow();
  std::vector<std::string> args;
  for (const fs::path& f : files) args.push_back(f.string());
  args.push_back(dir.string());
  bool ok = zkrun::runProgram("/bin/cp", args).exitCode == 0;
  // The && skips the remaining flushes once one step has failed.
  for (const fs::path& f : files) ok = ok && flushFile(dir / f.filename());
  double seconds = benchNow() - start;
  fs::remove_all(dir, ec);
  return ok ? seconds : -1;
}

long benchResidentKb() {
  return statusKb("VmRSS");
}

long benchPeakResidentKb() {
  return statusKb("VmHWM");
}

// Writing 5 to clear_refs makes the kernel set the peak resident memory back to the present value.
void benchResetPeak() {
  FILE* f = std::fopen("/proc/self/clear_refs", "w");
  if (f == nullptr) return;
  std::fputs("5", f);
  std::fclose(f);
}

std::vector<long> benchChildNumbers(const std::vector<std::string>& args) {
  std::string self = fs::read_symlink("/proc/self/exe").string();
  zkrun::ProgramRun run = zkrun::runProgram(self, args);
  if (run.exitCode != 0) {
    std::fputs(run.err.c_str(), stderr);
    return {};
  }
  std::vector<long> numbers;
  const char* at = run.out.c_str();
  char* end = nullptr;
  // strtol skips leading whitespace and leaves end at at when nothing converts, so output "12
  // 345\n" gives {12, 345} and the first token that is not a number ends the list.
  for (long n = std::strtol(at, &end, 10); end != at; n = std::strtol(at, &end, 10)) {
    numbers.push_back(n);
    at = end;
  }
  return numbers;
}

namespace {

// Copies part k of n of file into out (written at the part's own offset there), starting the
// write-back every writeBackStep bytes when it is not 0.
bool copyPart(const fs::path& file, int k, int n, std::uint64_t writeBackStep, int out) {
  int in = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  std::error_code ec;
  std::uintmax_t size = fs::file_size(file, ec);
  // With size 10 and n 3 the parts are [0,3), [3,6) and [6,10), so together they cover every byte
  // once.
  std::uintmax_t from = size * k / n;
  std::uintmax_t to = size * (k + 1) / n;
  std::vector<char> buffer(1 << 20);
  bool ok = !ec;
  std::uintmax_t writeBackFrom = from;
  for (std::uintmax_t at = from; ok && at < to;) {
    std::size_t want = static_cast<std::size_t>(std::min<std::uintmax_t>(buffer.size(), to - at));
    // A read that ends early returns 0, which counts as a failure, so the loop cannot spin at the
    // same offset.
    ssize_t got = ::pread(in, buffer.data(), want, static_cast<off_t>(at));
    ok = got > 0 && ::pwrite(out, buffer.data(), static_cast<std::size_t>(got),
                             static_cast<off_t>(at - from)) == got;
    at += got > 0 ? static_cast<std::uintmax_t>(got) : 0;
    // sync_file_range starts the write-back of the range written since the last step and does not
    // wait for it; the offsets are relative to the part file.
    if (ok && writeBackStep > 0 && at - writeBackFrom >= writeBackStep) {
      ::sync_file_range(out, static_cast<off_t>(writeBackFrom - from),
                        static_cast<off_t>(at - writeBackFrom), SYNC_FILE_RANGE_WRITE);
      writeBackFrom = at;
    }
  }
  ::close(in);
  return ok;
}

}  // namespace

// For example 4 and 64 MiB give "4 writers, write-back every 64 MiB".
std::string benchWritersName(int n, std::uint64_t writeBackStep) {
  return std::to_string(n) + " writer" + (n > 1 ? "s" : "") + ", write-back every " +
         std::to_string(writeBackStep >> 20) + " MiB";
}

double benchParallelWriters(const std::vector<fs::path>& files, int n, std::uint64_t writeBackStep,
                            const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  ::sync();
  // The flags are chars rather than vector<bool>, whose packed bits would make writes from
  // different threads to neighbouring flags share memory.
  std::vector<char> ok(static_cast<std::size_t>(n), 0);
  double start = benchNow();
  std::vector<std::thread> writers;
  for (int k = 0; k < n; ++k) {
    writers.emplace_back([&, k] {
      bool good = true;
      for (std::size_t f = 0; f < files.size() && good; ++f) {
        fs::path part = dir / (std::to_string(k) + "-" + std::to_string(f));
        // Each thread writes files named k-f, so no two threads share an output file; a failure
        // ends that thread's remaining files.
        int out = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        good = out >= 0 && copyPart(files[f], k, n, writeBackStep, out) && ::fdatasync(out) == 0;
        if (out >= 0) ::close(out);
      }
      ok[static_cast<std::size_t>(k)] = good;
    });
  }
  for (std::thread& w : writers) w.join();
  double seconds = benchNow() - start;
  fs::remove_all(dir, ec);
  return std::all_of(ok.begin(), ok.end(), [](char c) { return c != 0; }) ? seconds : -1;
}

void benchWaitForDiscards(const fs::path& store, bool closed) {
  auto pending = [&] {
    std::error_code ec;
    for (const auto& owner : fs::directory_iterator(store / "staging", ec)) {
      fs::path discarded = owner.path() / "discarded";
      // Without closed a work item is pending while its discarded folder exists and still has
      // entries; with closed the folder's mere existence counts as pending. A store that cannot be
      // listed counts as done.
      if (fs::exists(discarded, ec) && (closed || !fs::is_empty(discarded, ec))) return true;
    }
    return false;
  };
  // The wait polls every 5 ms and gives up quietly after 120 seconds.
  double deadline = benchNow() + 120;
  while (pending() && benchNow() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// sysconf gives 0 or -1 for a level the machine does not report, so the first positive level from
// 4 down to 2 is taken.
std::size_t benchLastLevelCacheBytes() {
  for (int name : {_SC_LEVEL4_CACHE_SIZE, _SC_LEVEL3_CACHE_SIZE, _SC_LEVEL2_CACHE_SIZE}) {
    long bytes = ::sysconf(name);
    if (bytes > 0) return static_cast<std::size_t>(bytes);
  }
  return 0;
}

std::size_t benchUncachedRegionBytes(std::size_t parts, std::size_t minimum) {
  constexpr std::size_t kMiB = 1 << 20;
  // With a 32 MiB cache and 4 parts, each part gets 16 MiB; a minimum of 20 MiB raises that to 20.
  // Any result is rounded up to whole MiB, and 0 parts count as 1.
  std::size_t each = 2 * benchLastLevelCacheBytes() / std::max<std::size_t>(parts, 1);
  each = (std::max(each, minimum) + kMiB - 1) / kMiB * kMiB;
  return each;
}

std::string benchRegionText(std::size_t regionBytes) {
  std::size_t cache = benchLastLevelCacheBytes();
  return std::to_string(regionBytes >> 20) + " MiB regions, cache " +
         (cache > 0 ? std::to_string(cache >> 20) + " MiB" : std::string("unknown"));
}

// The count comes from the affinity mask, so it is 1 when the mask cannot be read.
int benchUsableProcessors() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::max(1, CPU_COUNT(&set));
}

pid_t benchStartProcess(const std::string& program, const std::vector<std::string>& args,
                        double* startP) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard input, output and error all go to /dev/null; posix_spawn does not search
  // PATH, so program must be a path.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  *startP = benchNow();
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

BenchProcess benchWaitProcess(pid_t pid, double start) {
  BenchProcess run;
  int status = 0;
  rusage usage{};
  for (;;) {
    // __WALL makes wait4 report this child whatever kind of child it is. A failed wait returns the
    // defaults, -1 for both the exit code and the seconds.
    if (pid < 0 || ::wait4(pid, &status, __WALL, &usage) != pid) return run;
    if (!WIFSTOPPED(status)) break;
    // Stops come only from the trace of benchRunProcess. At its exit stop the process still has
    // its memory: its own peak is read then.
    bool exitStop = status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8));
    if (exitStop) run.peakKb = statusKb("VmHWM", std::to_string(pid));
    // With PTRACE_SEIZE, event and group stops carry a nonzero value above bit 16. Only plain
    // signal stops hand their signal back on continuing, and other stops continue with none.
    bool signalStop = !exitStop && status >> 16 == 0;
    ::ptrace(PTRACE_CONT, pid, nullptr, signalStop ? WSTOPSIG(status) : 0);
  }
  run.wallSeconds = benchNow() - start;
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  run.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  // A signal death is reported as the shell does: SIGKILL (9) gives 137.
  if (WIFSIGNALED(status)) run.exitCode = 128 + WTERMSIG(status);
  return run;
}

BenchProcess benchRunProcess(const std::string& program, const std::vector<std::string>& args) {
  double start = 0;
  pid_t pid = benchStartProcess(program, args, &start);
  // Traced for its exit stop alone: the peak that the kernel's resource count gives a spawned
  // process counts from its parent's peak (the exec takes over the parent's high-water mark), so
  // it is read from the process itself before it ends.
  if (pid > 0) ::ptrace(PTRACE_SEIZE, pid, nullptr, PTRACE_O_TRACEEXIT);
  // When the seize fails, no stops arrive and peakKb stays 0.
  return benchWaitProcess(pid, start);
}
