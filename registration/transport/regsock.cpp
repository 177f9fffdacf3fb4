/*
 * Stream sockets over POSIX calls, reporting failures with Windows socket error numbers. errno
 * values go through kErrnoRows and resolver codes through resolverError. CRegCancel is a flag plus
 * a pipe whose read end CRegSocket::waitFor polls beside the socket, so raising it from another
 * thread wakes a blocked wait. Every wait takes its limit from CRegDeadline::remainingMs. connect
 * switches the socket to non-blocking only for the connect and then restores its flags. send uses
 * per-call non-blocking sends, while reads expect waitReadable before recv.
 */
#include "regsock.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace {

struct ErrnoRow {
  int err;
  int wsa;
};

// Searched in order, first match wins; several errno values share one Windows number, such as
// EACCES and EPERM giving kAccess.
constexpr ErrnoRow kErrnoRows[] = {
    {EINTR, regwsa::kIntr},
    {EACCES, regwsa::kAccess},
    {EPERM, regwsa::kAccess},
    {EFAULT, regwsa::kFault},
    {EINVAL, regwsa::kInvalid},
    {EMFILE, regwsa::kTooManyFiles},
    {ENFILE, regwsa::kTooManyFiles},
    {EAGAIN, regwsa::kWouldBlock},
    {EINPROGRESS, regwsa::kInProgress},
    {EALREADY, regwsa::kAlready},
    {ENOTSOCK, regwsa::kNotSocket},
    {EPROTOTYPE, regwsa::kProtocolType},
    {EPROTONOSUPPORT, regwsa::kNoProtocol},
    {ESOCKTNOSUPPORT, regwsa::kSocketType},
    {EAFNOSUPPORT, regwsa::kFamily},
    {EADDRINUSE, regwsa::kAddressInUse},
    {EADDRNOTAVAIL, regwsa::kAddressNotAvailable},
    {ENETDOWN, regwsa::kNetDown},
    {ENETUNREACH, regwsa::kNetUnreachable},
    {ECONNABORTED, regwsa::kConnectionAborted},
    {ECONNRESET, regwsa::kConnectionReset},
    {EPIPE, regwsa::kShutDown},
    {ENOBUFS, regwsa::kNoBuffers},
    {ENOMEM, regwsa::kNoBuffers},
    {EISCONN, regwsa::kConnected},
    {ENOTCONN, regwsa::kNotConnected},
    {ETIMEDOUT, regwsa::kTimedOut},
    {ECONNREFUSED, regwsa::kRefused},
    {EHOSTUNREACH, regwsa::kHostUnreachable},
};

// EAI_SYSTEM takes the reason from errno; any code not listed becomes kNoRecovery.
int resolverError(int rc) {
  switch (rc) {
    case EAI_NONAME:
      return regwsa::kHostNotFound;
    case EAI_AGAIN:
      return regwsa::kTryAgain;
#ifdef EAI_NODATA
    case EAI_NODATA:
      return regwsa::kNoData;
#endif
    case EAI_MEMORY:
      return regwsa::kNoBuffers;
    case EAI_SYSTEM:
      return regSockError(errno);
    default:
      return regwsa::kNoRecovery;
  }
}

}  // namespace

// An errno without a row comes back unchanged, still as its POSIX value.
int regSockError(int err) {
  for (const ErrnoRow& row : kErrnoRows) {
    if (row.err == err) return row.wsa;
  }
  return err;
}

// If the pipe can't be made, both ends are -1; poll ignores negative descriptors, so the flag
// alone signals the cancel.
CRegCancel::CRegCancel() {
  if (pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0) m_pipe[0] = m_pipe[1] = -1;
}

CRegCancel::~CRegCancel() {
  for (int fd : m_pipe) {
    if (fd >= 0) ::close(fd);
  }
}

// The flag is set before the write, so a waiter woken by the pipe sees raised(). The pipe is
// non-blocking, so repeated raises never block. The byte is never read, so every later poll of the
// pipe returns at once.
void CRegCancel::raise() {
  m_raised.store(true);
  char byte = 1;
  if (m_pipe[1] >= 0) (void)!::write(m_pipe[1], &byte, 1);
}

bool CRegCancel::wait(int ms) const {
  pollfd fd{m_pipe[0], POLLIN, 0};
  if (!raised()) ::poll(&fd, 1, ms);
  return raised();
}

// A negative time-out is treated as 0.
CRegDeadline::CRegDeadline(int timeoutSeconds)
    : m_end(std::chrono::steady_clock::now() + std::chrono::seconds(std::max(timeoutSeconds, 0))) {}

// Rounds up, so 0.4 ms left gives 1 ms and a wait only becomes a poll once the end has really
// passed. Clamped to fit poll's int argument.
int CRegDeadline::remainingMs() const {
  auto left =
      std::chrono::ceil<std::chrono::milliseconds>(m_end - std::chrono::steady_clock::now());
  return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, INT_MAX));
}

// Any earlier descriptor is closed first.
int CRegSocket::open() {
  close();
  m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  return m_fd < 0 ? static_cast<int>(fail()) : 0;
}

long CRegSocket::fail() {
  m_lastError = regSockError(errno);
  return -1;
}

int CRegSocket::waitFor(short events, const CRegDeadline& deadline) {
  // With no cancel the second entry is -1 and poll skips it. The flag is checked first so a cancel
  // whose pipe couldn't be made still ends the wait.
  pollfd fds[2] = {{m_fd, events, 0}, {m_cancelP != nullptr ? m_cancelP->fd() : -1, POLLIN, 0}};
  if (m_cancelP != nullptr && m_cancelP->raised()) {
    m_lastError = regwsa::kIntr;
    return -1;
  }
  int rc = ::poll(fds, 2, deadline.remainingMs());
  if (rc < 0) return static_cast<int>(fail());
  // Any event on the cancel's pipe wins, even when the socket became ready in the same poll.
  if (fds[1].revents != 0) {
    m_lastError = regwsa::kIntr;
    return -1;
  }
  return rc == 0 ? 0 : 1;
}

// ip and port are already in network byte order and are stored as they are. Non-blocking mode lets
// the connect's wait honour the deadline and the cancel. An immediate success skips the wait, and
// the original flags are put back afterwards.
int CRegSocket::connect(std::uint32_t ip, std::uint16_t port, const CRegDeadline& deadline) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = port;
  address.sin_addr.s_addr = ip;
  int flags = ::fcntl(m_fd, F_GETFL);
  if (flags < 0 || ::fcntl(m_fd, F_SETFL, flags | O_NONBLOCK) < 0) return static_cast<int>(fail());
  if (::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (errno != EINPROGRESS) return static_cast<int>(fail());
    int ready = waitFor(POLLOUT, deadline);
    if (ready < 0) return -1;
    if (ready == 0) {
      m_lastError = regwsa::kTimedOut;
      return -1;
    }
    int error = 0;
    socklen_t size = sizeof error;
    // After POLLOUT, SO_ERROR holds the outcome of the pending connect.
    if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) {
      return static_cast<int>(fail());
    }
    if (error != 0) {
      m_lastError = regSockError(error);
      return -1;
    }
  }
  if (::fcntl(m_fd, F_SETFL, flags) < 0) return static_cast<int>(fail());
  return 0;
}

long CRegSocket::send(const void* data, std::size_t size, const CRegDeadline& deadline) {
  const char* bytes = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < size) {
    // MSG_DONTWAIT makes each send non-blocking while the socket stays blocking for recv.
    // MSG_NOSIGNAL turns a closed peer into EPIPE, mapped to kShutDown, instead of a signal.
    ssize_t sent = ::send(m_fd, bytes + done, size - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // The peer's buffers are full: wait until it reads, the deadline or the cancel.
      int ready = waitFor(POLLOUT, deadline);
      if (ready < 0) return -1;
      if (ready == 0) {
        m_lastError = regwsa::kTimedOut;
        return -1;
      }
      continue;
    }
    if (sent < 0) return fail();
    done += static_cast<std::size_t>(sent);
  }
  return static_cast<long>(done);
}

int CRegSocket::waitReadable(const CRegDeadline& deadline) {
  return waitFor(POLLIN, deadline);
}

// Retries a recv cut short by a signal.
long CRegSocket::recv(void* buffer, std::size_t size) {
  ssize_t got = 0;
  do {
    got = ::recv(m_fd, buffer, size, 0);
  } while (got < 0 && errno == EINTR);
  return got < 0 ? fail() : static_cast<long>(got);
}

void CRegSocket::close() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

// The hints ask for IPv4 only, so the first entry's address is a sockaddr_in; only that first
// address is used.
int regLookUpHost(const std::string& name, std::uint32_t& ip) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  int rc = ::getaddrinfo(name.c_str(), nullptr, &hints, &list);
  if (rc != 0) return resolverError(rc);
  ip = reinterpret_cast<const sockaddr_in*>(list->ai_addr)->sin_addr.s_addr;
  ::freeaddrinfo(list);
  return 0;
}
