// The wizard's sockets: IPv4 stream sockets over POSIX, reporting failures with the Windows
// socket error numbers that the wizard's messages are keyed by (regSockError maps errno, and
// regLookUpHost the resolver's answers). Every wait, the connect's included, lasts at most
// until a deadline, the end of the exchange it belongs to, and ends early when the socket's
// cancel is raised.
//
// Threads: a socket is used by one thread; its cancel may be raised from any other.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

// Windows socket error numbers.
namespace regwsa {
inline constexpr int kIntr = 10004;
inline constexpr int kAccess = 10013;
inline constexpr int kFault = 10014;
inline constexpr int kInvalid = 10022;
inline constexpr int kTooManyFiles = 10024;
inline constexpr int kWouldBlock = 10035;
inline constexpr int kInProgress = 10036;
inline constexpr int kAlready = 10037;
inline constexpr int kNotSocket = 10038;
inline constexpr int kProtocolType = 10041;
inline constexpr int kNoProtocol = 10043;
inline constexpr int kSocketType = 10044;
inline constexpr int kFamily = 10047;
inline constexpr int kAddressInUse = 10048;
inline constexpr int kAddressNotAvailable = 10049;
inline constexpr int kNetDown = 10050;
inline constexpr int kNetUnreachable = 10051;
inline constexpr int kConnectionAborted = 10053;
inline constexpr int kConnectionReset = 10054;
inline constexpr int kNoBuffers = 10055;
inline constexpr int kConnected = 10056;
inline constexpr int kNotConnected = 10057;
inline constexpr int kShutDown = 10058;
inline constexpr int kTimedOut = 10060;
inline constexpr int kRefused = 10061;
inline constexpr int kHostUnreachable = 10065;
inline constexpr int kNotInitialised = 10093;
inline constexpr int kHostNotFound = 11001;
inline constexpr int kTryAgain = 11002;
inline constexpr int kNoRecovery = 11003;
inline constexpr int kNoData = 11004;
}  // namespace regwsa

// The Windows number of an errno value; a value without one is returned as it is.
int regSockError(int err);

// Raised once, from any thread: every wait of the sockets that watch it ends with regwsa::kIntr.
class CRegCancel {
 public:
  CRegCancel();
  ~CRegCancel();
  CRegCancel(const CRegCancel&) = delete;
  CRegCancel& operator=(const CRegCancel&) = delete;
  void raise();
  bool raised() const { return m_raised.load(); }
  // Waits ms milliseconds, or less when raised; true when raised.
  bool wait(int ms) const;
  int fd() const { return m_pipe[0]; }

 private:
  int m_pipe[2] = {-1, -1};
  std::atomic<bool> m_raised{false};
};

// The end of one exchange: the time-out in whole seconds from its start. Each wait of the
// exchange gets what is left, so a peer that sends a byte now and then cannot stretch it; once
// it has passed (at once for a time-out of 0 or less) a wait is a poll.
class CRegDeadline {
 public:
  explicit CRegDeadline(int timeoutSeconds);
  // The milliseconds left; 0 once the end has passed.
  int remainingMs() const;

 private:
  std::chrono::steady_clock::time_point m_end;
};

class CRegSocket {
 public:
  // cancelP (may be null) must outlive the socket.
  explicit CRegSocket(const CRegCancel* cancelP = nullptr) : m_cancelP(cancelP) {}
  ~CRegSocket() { close(); }
  CRegSocket(const CRegSocket&) = delete;
  CRegSocket& operator=(const CRegSocket&) = delete;

  // A new IPv4 stream socket: 0, or -1 (lastError).
  int open();
  // Connects to the address and port (both in network byte order) before the deadline:
  // 0, or -1 (lastError; kTimedOut when the time ran out).
  int connect(std::uint32_t ip, std::uint16_t port, const CRegDeadline& deadline);
  // Sends all of the bytes before the deadline: their count, or -1 (lastError; kTimedOut when
  // the peer did not take them in time, kIntr on a cancel).
  long send(const void* data, std::size_t size, const CRegDeadline& deadline);
  // Waits until data or the peer's close can be read: 1, 0 when the deadline passed (a poll
  // once it has), -1 on a failure or a cancel (lastError).
  int waitReadable(const CRegDeadline& deadline);
  // Receives at most size bytes: their count, 0 at the peer's close, -1 (lastError).
  long recv(void* buffer, std::size_t size);
  void close();
  int lastError() const { return m_lastError; }

 private:
  // poll for events on the socket and the cancel: 1, 0 on time-out, -1 (lastError).
  int waitFor(short events, const CRegDeadline& deadline);
  long fail();

  const CRegCancel* m_cancelP;
  int m_fd = -1;
  int m_lastError = 0;
};

// The first IPv4 address of a host name (network byte order): 0, or kHostNotFound, kTryAgain,
// kNoRecovery, kNoData, or a socket error for a failure of the system.
int regLookUpHost(const std::string& name, std::uint32_t& ip);
