/*
 * Opens the virtual device set that a BACKUP or RESTORE statement works through, and moves
 * commands over it. openStatementDevices fills a StatementDevices with the statement's device
 * names, the set and its configuration; for DISK devices, a DiskDevices object serves their files
 * as the set. Each device then gets a DevicePipe, driven by one thread, which keeps up to its
 * depth of commands in flight and reuses one buffer of the set's largest transfer for each data
 * command. runPerDevice runs the per-device work in parallel, and fail and deviceFault turn faults
 * into the statement's messages. Process-wide atomic counters track the bytes of pipe buffers
 * held.
 */
#include "vdevices.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>

#include "backup_restore.h"
#include "bstr.h"
#include "statement_thread.h"

namespace sqlengine {

// Prints the 32 bits as unsigned: eight upper-case hex digits with leading zeros, so 5 gives
// "0x00000005". The 11 characters, terminator included, fit the 16-byte buffer.
std::string hresultText(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
  return text;
}

SqlError StatementDevices::fail(SqlError cause) {
  // set is null when the statement fails before the set is open, or after a failed Open has reset
  // it; then only the message is built. Abort comes before Close so that the client's pending
  // waits end at once.
  if (set) {
    set->SignalAbort();
    set->Close();
  }
  // The cause keeps its own number and severity; only its text gains the terminating line, after a
  // newline.
  SqlError terminating = sqlMessage(kMsgBackupTerminating, {statementName});
  cause.text += "\n" + terminating.text;
  return cause;
}

SqlError StatementDevices::deviceFault(std::size_t i, bool write, const std::string& what) {
  // names.at throws std::out_of_range for an index past the statement's devices.
  return sqlMessage(write ? kMsgWriteFailed : kMsgReadFailed, {names.at(i), what});
}

namespace {

// The names of the set the statement opens: the virtual devices' own, or those of the set the
// engine serves over the DISK devices' files.
SqlError setDeviceNames(Instance& instance, const std::vector<BackupDevice>& devices, bool write,
                        StatementDevices& out, std::vector<std::string>& setNames) {
  // Every device name goes into out.names before the kinds are checked, so fail and deviceFault
  // can name devices even when a mix is refused. With no DISK device, the set carries the
  // statement's own names; with all DISK devices, DiskDevices opens the files and supplies
  // setNames.
  auto isDisk = [](const BackupDevice& d) { return d.kind == BackupDevice::kDisk; };
  std::size_t disks = std::count_if(devices.begin(), devices.end(), isDisk);
  for (const BackupDevice& d : devices) out.names.push_back(d.name);
  if (disks == 0) {
    setNames = out.names;
    return {};
  }
  if (disks != devices.size()) {
    return sqlMessage(kMsgEngineFailure,
                      {"The devices of one statement must be all DISK or all VIRTUAL_DEVICE."});
  }
  out.disks = std::make_unique<DiskDevices>();
  return out.disks->open(instance, devices, write, setNames);
}

}  // namespace

SqlError openStatementDevices(Instance& instance, const std::vector<BackupDevice>& devices,
                              const TransferOptions& transfer, const std::string& statementName,
                              bool write, StatementDevices& out) {
  // Set first because out.fail reads statementName, even for a refusal inside setDeviceNames.
  out.statementName = statementName;
  out.instance = &instance;
  out.write = write;
  std::vector<std::string> setNames;
  if (SqlError e = setDeviceNames(instance, devices, write, out, setNames); !e.ok())
    return out.fail(e);
  std::vector<std::u16string> names;
  for (const std::string& name : setNames) names.push_back(com::toUtf16(name));
  // Options the statement leaves out take the defaults: 512-byte blocks and 1 MiB transfers.
  vdi::ServerOptions options{transfer.blockSize.value_or(kDefaultBlockSize),
                             transfer.maxTransferSize.value_or(kDefaultMaxTransfer)};
  // The default instance is opened with an empty name; any other instance by its own name in
  // UTF-16.
  std::u16string instanceName =
      instance.name() == kDefaultInstance ? u"" : com::toUtf16(instance.name());
  HRESULT hr = vdi::ServerSet::Open(instanceName, names, options, &out.set);
  if (FAILED(hr)) {
    // Dropped before fail so that a set Open did not deliver is neither aborted nor closed. The
    // message names the first device, or is empty when there are none.
    out.set.reset();
    return out.fail(
        sqlMessage(kMsgCannotOpenDevice, {out.names.empty() ? "" : out.names[0], hresultText(hr)}));
  }
  // Copied once; the pipes size their buffers from config.maxTransferSize.
  out.config = out.set->configuration();
  return {};
}

// Shared by every pipe in the process: the bytes of buffers held now, and the most held at once.
std::atomic<std::uint64_t> gBufferBytes{0};
std::atomic<std::uint64_t> gBufferPeakBytes{0};

std::uint64_t deviceBufferBytes() {
  return gBufferBytes.load();
}

std::uint64_t deviceBufferPeakBytes() {
  return gBufferPeakBytes.load();
}

void resetDeviceBufferPeak() {
  // The peak restarts at what is held now, not at zero, because buffers already made still count
  // toward the next peak.
  gBufferPeakBytes.store(gBufferBytes.load());
}

// A depth of 0 becomes 1, so full() is false until one command is in flight.
DevicePipe::DevicePipe(StatementDevices& devices, std::size_t device, bool write,
                       std::uint32_t depth)
    : m_devices(devices), m_device(device), m_write(write), m_depth(std::max(depth, 1u)) {}

DevicePipe::~DevicePipe() {
  // Every buffer was counted at config.maxTransferSize bytes, so the same product is taken back.
  gBufferBytes -= m_buffers.size() * m_devices.config.maxTransferSize;
}

BYTE* DevicePipe::nextBuffer() {
  // A buffer is made only when none is free. Its index goes on the free list, whose back is always
  // the buffer returned, so calling again before send returns the same buffer.
  if (m_free.empty()) {
    m_free.push_back(m_buffers.size());
    m_buffers.emplace_back(new BYTE[m_devices.config.maxTransferSize],
                           std::default_delete<BYTE[]>());
    // The atomic add returns the new total. The loop raises the peak to it unless another thread
    // has stored a higher one; a failed compare_exchange_weak reloads peak. Example: held 3 MiB
    // with peak 2 MiB stores 3 MiB, while a peak of 4 MiB is left as it is.
    std::uint64_t held = gBufferBytes += m_devices.config.maxTransferSize;
    std::uint64_t peak = gBufferPeakBytes.load();
    while (held > peak && !gBufferPeakBytes.compare_exchange_weak(peak, held)) {
    }
  }
  return m_buffers[m_free.back()].get();
}

SqlError DevicePipe::send(DWORD commandCode, DWORD size) {
  // Only Read and Write carry a buffer. Other commands are queued with kNoBuffer, so awaitOldest
  // can still match them in order, expecting a null buffer.
  bool data = commandCode == VDC_Read || commandCode == VDC_Write;
  std::size_t slot = kNoBuffer;
  if (data) {
    nextBuffer();
    slot = m_free.back();
  }
  HRESULT hr = data ? m_devices.device(m_device).SendCommand(commandCode, m_buffers[slot], size)
                    : m_devices.device(m_device).SendCommand(commandCode);
  if (FAILED(hr)) return m_devices.deviceFault(m_device, m_write, hresultText(hr));
  // The buffer leaves the free list only once the command is accepted, so a refused send leaves it
  // free for the next try.
  if (data) m_free.pop_back();
  m_inFlight.push_back(slot);
  return {};
}

SqlError DevicePipe::awaitOldest(vdi::VDServerCompletion& done, const BYTE** dataP) {
  if (SqlError e = awaitCompletion(m_devices, m_device, m_write, &done); !e.ok()) return e;
  // Completions must come back in send order: the returned buffer is compared with the oldest
  // command's, which is null for a command without data. A mismatch leaves the queue as it was.
  std::size_t slot = m_inFlight.front();
  const BYTE* expected = slot == kNoBuffer ? nullptr : m_buffers[slot].get();
  if (done.command.buffer != expected)
    return m_devices.deviceFault(m_device, m_write, "a command came back out of order");
  m_inFlight.pop_front();
  // Back on the free list, so the next nextBuffer hands out this same buffer; that is why read
  // data last only until then.
  if (slot != kNoBuffer) m_free.push_back(slot);
  if (dataP != nullptr) *dataP = expected;
  return {};
}

SqlError DevicePipe::drain() {
  // Stops at the first failure, which leaves the remaining commands in flight.
  while (!idle()) {
    vdi::VDServerCompletion done{};
    if (SqlError e = awaitOldest(done); !e.ok()) return e;
  }
  return {};
}

SqlError runPerDevice(StatementDevices& devices, const std::function<SqlError(std::size_t)>& body) {
  std::size_t count = devices.names.size();
  // A single device runs on the caller's thread, and its failure is returned without signalling
  // abort.
  if (count == 1) return body(0);
  std::mutex mutex;
  SqlError first;  // guarded by mutex
  bool failed = false;
  // Only the first failure is kept, and only it signals abort; failures after it, such as those
  // caused by that abort, are dropped.
  auto fail = [&](SqlError e) {
    std::lock_guard lock(mutex);
    if (failed) return;
    failed = true;
    first = std::move(e);
    devices.set->SignalAbort();
  };
  std::vector<std::thread> threads;
  threads.reserve(count);
  const char* kind = devices.write ? "backup" : "restore";
  for (std::size_t i = 0; i < count; ++i) {
    try {
      // Each thread captures the mutex, the first error and body by reference; all threads are
      // joined below, before these go out of scope.
      threads.push_back(startStatementThread(*devices.instance, kind, [&, i] {
        if (SqlError e = body(i); !e.ok()) fail(std::move(e));
      }));
    } catch (const std::system_error&) {
      // A process short of threads or of memory for their stacks: the statement fails, and
      // the abort ends the threads started.
      fail(sqlMessage(kMsgOutOfMemory));
      // No more threads are started; those already running end through the abort and are joined.
      break;
    }
  }
  for (std::thread& t : threads) t.join();
  // Stays default-constructed when no body failed.
  return first;
}

std::uint32_t buffersPerDevice(const TransferOptions& transfer) {
  // No BUFFERCOUNT gives 2; 0 becomes 1 and 100 becomes 64.
  std::uint32_t count = transfer.bufferCount.value_or(kDefaultBufferCount);
  return std::clamp(count, 1u, kMaxBuffersPerDevice);
}

}  // namespace sqlengine
