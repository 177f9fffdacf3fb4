// What benchmarks measure outside the path itself: the durable copy that is the reference of a
// backup or a restore, and the resident memory of the process.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// The reference of a path that moves database files: `cp` of the files into dir (made first),
// then a flush of every copy. Seconds, or -1 when the copy failed; dir is removed afterwards.
// The machine's dirty data is written out before the clock starts.
double benchDurableCopy(const std::vector<std::filesystem::path>& files,
                        const std::filesystem::path& dir);

// The process's resident memory (VmRSS) and its peak since the start or the last reset (VmHWM),
// in KiB; -1 when they cannot be read.
long benchResidentKb();
long benchPeakResidentKb();
// Resets the peak to the present resident memory.
void benchResetPeak();

// Measuring in a process of its own: runs this program again with args and reads the numbers
// it prints on standard output; nothing when it failed (its standard error is passed on).
std::vector<long> benchChildNumbers(const std::vector<std::string>& args);

// n threads, each copying 1/n of every file (pread) into a file of its own in dir (made
// first) and flushing it at the end: the machine's own ceiling for a path that writes the bytes
// of files through n parallel streams. With a writeBackStep the writers start the write-back of
// what they wrote every writeBackStep bytes (sync_file_range), as the store and the emulated
// server do, so that the flush at the end waits for little more than the last step; with 0 they
// write everything, then flush once. Seconds, or -1 when a copy failed; dir is removed
// afterwards. The machine's dirty data is written out before the clock starts.
// The steps the store (every object it writes) and the emulated server (the database files a
// restore writes) take, and the row's words for n such writers.
constexpr std::uint64_t kBenchStoreWriteBackStep = std::uint64_t{1} << 20;
constexpr std::uint64_t kBenchServerWriteBackStep = std::uint64_t{64} << 20;
std::string benchWritersName(int n, std::uint64_t writeBackStep);
double benchParallelWriters(const std::vector<std::filesystem::path>& files, int n,
                            std::uint64_t writeBackStep, const std::filesystem::path& dir);

// Waits until the storage stand-in's removal of discarded data in the store at `store`, a process
// of its own, has no file left to remove (a run timed meanwhile would share the disk with it);
// with `closed`, also until it has removed its folders, as it does once the store is closed.
void benchWaitForDiscards(const std::filesystem::path& store, bool closed = false);

// The size of the processor's last-level cache as the machine reports it, 0 when it reports
// none.
std::size_t benchLastLevelCacheBytes();
// The bytes of each of `parts` regions walked at once so that together they hold twice the
// last-level cache (no copy then runs in a cache-resident buffer), at least `minimum` each and
// whole MiB. The words for a row: "N MiB regions, cache M MiB".
std::size_t benchUncachedRegionBytes(std::size_t parts, std::size_t minimum);
std::string benchRegionText(std::size_t regionBytes);

// The processors this process may run on.
int benchUsableProcessors();

// A program run as a process of its own, from its start to its end, its output thrown away:
// its exit code (-1 when it did not exit normally, 128 + N for signal N), the wall seconds from
// just before the start to its end, its user + system seconds and its own peak resident memory
// (0 where it was not measured).
struct BenchProcess {
  int exitCode = -1;
  double wallSeconds = -1;
  double cpuSeconds = 0;
  long peakKb = 0;
};
// Starts program with args, in this process's working folder and environment; the pid, or -1.
// *startP gets the clock just before the start.
pid_t benchStartProcess(const std::string& program, const std::vector<std::string>& args,
                        double* startP);
// Waits for the process started so; its peak memory is not measured.
BenchProcess benchWaitProcess(pid_t pid, double start);
// Starts and waits; the peak memory is the process's own, read at its exit (0 where the process
// could not be traced).
BenchProcess benchRunProcess(const std::string& program, const std::vector<std::string>& args);
