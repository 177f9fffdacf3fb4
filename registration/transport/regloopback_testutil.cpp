#include "regloopback_testutil.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "winreg.h"

namespace regtest {

namespace {

// readSome polls in 50 ms steps until this total, so a peer that sends nothing ends the read after
// about 5 s.
constexpr int kReadWaitMs = 5000;
constexpr int kQuietSpellMs = 30000;  // the server ends when no connection came this long
// Trickle sends the 8-byte grant as 8 chunks with this pause after each, so the grant is complete
// after about 10.5 s and the request is read after about 12 s.
constexpr int kSocksTrickleMs = 1500;

// Blocking connect used by relay to reach the origin: the descriptor, or -1 after closing the
// socket.
int connectLoopback(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
  ::close(fd);
  return -1;
}

}  // namespace

Reply replyOf(const std::string& text) {
  return Reply{{text}, false};
}

Reply silence() {
  return Reply{{}, true};
}

// One "x" chunk per everyMs step below forMs, each followed by an everyMs pause: everyMs 100 and
// forMs 1000 give sent = 0, 100, …, 900, so 10 chunks after the head. everyMs must be positive or
// the loop never ends.
Reply trickle(const std::string& head, int everyMs, int forMs) {
  Reply reply{{head}, false, everyMs};
  for (int sent = 0; sent < forMs; sent += everyMs) reply.chunks.emplace_back("x");
  return reply;
}

// The head still gets the default 30 ms pause before the filler starts.
Reply stream(const std::string& head, std::uint64_t bytes) {
  Reply reply = replyOf(head);
  reply.stream = bytes;
  return reply;
}

// The zeroed address leaves sin_port at 0, so bind takes an ephemeral port, which getsockname
// reads back.
int listenLoopback(int backlog, int& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(fd, backlog);
  socklen_t size = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  port = ntohs(address.sin_port);
  return fd;
}

// Only binds and listens; the thread is started by the subclass once it is fully built.
LoopbackServer::LoopbackServer(int maxConnections) : m_maxConnections(maxConnections) {
  m_listen = listenLoopback(8, m_port);
}

std::vector<std::string> LoopbackServer::requests() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_requests;
}

void LoopbackServer::record(const std::string& request) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_requests.push_back(request);
}

// Runs after the subclass destructor has joined the thread, so run() never polls a closed
// descriptor.
LoopbackServer::~LoopbackServer() {
  ::close(m_listen);
}

void LoopbackServer::start() {
  m_thread = std::thread([this] { run(); });
}

// run, readSome, holdUntilClosed, pause and play all check the flag at least every 50 ms, so the
// join returns soon even in the middle of a connection.
void LoopbackServer::stop() {
  m_stop.store(true);
  if (m_thread.joinable()) m_thread.join();
}

std::string LoopbackServer::address() const {
  return "127.0.0.1:" + std::to_string(m_port);
}

// The quiet spell counts from the start or from the end of the last connection, in 50 ms polls. A
// connection is served completely before the next accept, so serve() only ever runs on this
// thread.
void LoopbackServer::run() {
  auto last = std::chrono::steady_clock::now();
  while (!stopping() && m_connections.load() < m_maxConnections) {
    pollfd fd{m_listen, POLLIN, 0};
    if (::poll(&fd, 1, 50) <= 0) {
      if (std::chrono::steady_clock::now() - last > std::chrono::milliseconds(kQuietSpellMs)) {
        return;
      }
      continue;
    }
    // A failed accept is not counted as a connection.
    int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    // Counted before serve(), so Origin::serve sees its own connection's 1-based number.
    ++m_connections;
    serve(client);
    ::close(client);
    last = std::chrono::steady_clock::now();
  }
}

// One recv of up to 4096 bytes per call, returning as soon as any data arrives; only polls that
// returned nothing count toward the wait.
bool LoopbackServer::readSome(int fd, std::string& into) {
  for (int waited = 0; waited < kReadWaitMs && !stopping(); waited += 50) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 50) == 0) continue;
    char buffer[4096];
    ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) return false;
    into.append(buffer, static_cast<size_t>(got));
    return true;
  }
  return false;
}

// With LineOrHeaders, "GET /x\n" ends at its line feed because no "HTTP/" appears. "GET /x
// HTTP/1.0\r\n" waits for the blank line. A close or time-out returns what was read so far.
std::string LoopbackServer::readRequest(int fd, RequestEnd end) {
  std::string request;
  while (readSome(fd, request)) {
    if (request.find("\r\n\r\n") != std::string::npos) break;
    if (end == RequestEnd::Headers) continue;
    if (!request.empty() && request.back() == '\n' && request.find("HTTP/") == std::string::npos) {
      break;
    }
  }
  return request;
}

void LoopbackServer::holdUntilClosed(int fd) {
  std::string ignored;
  while (!stopping()) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 50) == 0) continue;
    char buffer[256];
    if (::recv(fd, buffer, sizeof buffer, 0) <= 0) return;
  }
}

// MSG_NOSIGNAL turns a vanished client into an error rather than SIGPIPE. m_sent also counts the
// sent part of a chunk that fails later.
bool LoopbackServer::sendAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t sent = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    done += static_cast<size_t>(sent);
    m_sent += static_cast<std::uint64_t>(sent);
  }
  return true;
}

// Sleeps in 10 ms slices so a stop is noticed.
bool LoopbackServer::pause(int ms) const {
  for (int slept = 0; slept < ms && !stopping(); slept += 10) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(10, ms - slept)));
  }
  return !stopping();
}

// Every chunk, the last included, is followed by pauseMs before the filler begins.
void LoopbackServer::play(int fd, const Reply& reply) {
  if (reply.silent) {
    holdUntilClosed(fd);
    return;
  }
  for (const std::string& chunk : reply.chunks) {
    if (!sendAll(fd, chunk) || !pause(reply.pauseMs)) return;
  }
  const std::string filler(64 * 1024, 'x');
  for (std::uint64_t left = reply.stream; left > 0 && !stopping();) {
    std::uint64_t size = std::min<std::uint64_t>(left, filler.size());
    if (!sendAll(fd, filler.substr(0, size))) return;
    left -= size;
  }
}

// Collects the origin's whole reply, until it closes or stays quiet for 5 s, then sends it at
// once. If the origin can't be reached, nothing is sent and the client only sees the close.
void LoopbackServer::relay(int client, int port, const std::string& request) {
  int origin = connectLoopback(port);
  if (origin < 0) return;
  sendAll(origin, request);
  std::string reply;
  while (readSome(origin, reply)) {
  }
  ::close(origin);
  sendAll(client, reply);
}

Origin::Origin(std::vector<Reply> replies, int maxConnections, RequestEnd end)
    : LoopbackServer(maxConnections), m_replies(std::move(replies)), m_end(end) {
  start();
}

Origin::~Origin() {
  stop();
}

// With 3 replies, connection 5 gives index 4, clamped to replies[2]; m_replies must not be empty.
void Origin::serve(int fd) {
  record(readRequest(fd, m_end));
  size_t index = static_cast<size_t>(connections() - 1);
  play(fd, m_replies[std::min(index, m_replies.size() - 1)]);
}

HttpProxy::HttpProxy() : LoopbackServer(12) {
  start();
}

HttpProxy::~HttpProxy() {
  stop();
}

void HttpProxy::serve(int fd) {
  std::string request = readRequest(fd);
  record(request);
  const std::string prefix = "GET http://";
  size_t slash = request.find('/', prefix.size());
  if (request.compare(0, prefix.size(), prefix) != 0 || slash == std::string::npos) {
    sendAll(fd, "HTTP/1.0 400 Bad Request\r\n\r\n");
    return;
  }
  std::string authority = request.substr(prefix.size(), slash - prefix.size());
  size_t colon = authority.find(':');
  std::string host = authority.substr(0, colon);
  int port = colon == std::string::npos ? 80 : std::atoi(authority.c_str() + colon + 1);
  if (host != "127.0.0.1" && host != "localhost") {
    sendAll(fd, "HTTP/1.0 502 Bad Gateway\r\n\r\n");
    return;
  }
  relay(fd, port, "GET " + request.substr(slash));
}

SocksServer::SocksServer(Mode mode) : LoopbackServer(12), m_mode(mode) {
  start();
}

SocksServer::~SocksServer() {
  stop();
}

// Reads until there are at least 9 bytes and a NUL at or after offset 8, the end of the user id.
// It gives up once more than 64 bytes have come without one.
void SocksServer::serve(int fd) {
  std::string head;
  while (head.size() < 9 || head.find('\0', 8) == std::string::npos) {
    if (head.size() > 64 || !readSome(fd, head)) return;
  }
  size_t end = head.find('\0', 8);
  // The port is bytes 2 and 3, high byte first. ok also requires that nothing follows the user
  // id's NUL.
  int port = static_cast<unsigned char>(head[2]) << 8 | static_cast<unsigned char>(head[3]);
  bool ok = head[0] == 4 && head[1] == 1 && head.compare(4, 4, "\x7f\0\0\x01", 4) == 0 &&
            head.substr(8, end - 8) == "DIZUde" && end + 1 == head.size();
  // Recorded before the mode picks the answer, so Silent, Short, Refuse and Eager connections are
  // recorded too.
  record(ok ? "ok " + std::to_string(port) : "bad");
  switch (m_mode) {
    case Mode::Silent:
      holdUntilClosed(fd);
      return;
    case Mode::Short:
      sendAll(fd, std::string("\0\x5a\0\0", 4));
      return;
    case Mode::Refuse:
      sendAll(fd, std::string("\0\x5b\0\0\0\0\0\0", 8));
      return;
    case Mode::Eager:
      sendAll(fd, std::string("\0\x5a\0\0\0\0\0\0", 8) + "HTTP/1.0 200 OK\r\n\r\nRESULT1=SUCCESS");
      readRequest(fd);
      return;
    case Mode::Grant:
    case Mode::BadVersion:
    case Mode::Trickle:
      break;
  }
  // Grant, BadVersion and Trickle relay only a request that passed the checks.
  if (!ok) return;
  // The grant (of version 4 for BadVersion, one byte at a time for Trickle), then the relay.
  std::string grant("\0\x5a\0\0\0\0\0\0", 8);
  if (m_mode == Mode::BadVersion) grant[0] = 4;
  // No pause after a grant sent whole.
  Reply reply{{grant}, false, 0};
  if (m_mode == Mode::Trickle) {
    reply = Reply{{}, false, kSocksTrickleMs};
    for (char byte : grant) reply.chunks.emplace_back(1, byte);
  }
  play(fd, reply);
  // A client that refused the grant closes without a request: nothing to relay.
  std::string request = readRequest(fd);
  if (!request.empty()) relay(fd, port, request);
}

// The size includes the terminating NUL, as REG_SZ data holds it.
void setRegString(HKEY root, const std::string& key, const std::string& name,
                  const std::string& value) {
  HKEY handle = nullptr;
  RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr);
  RegSetValueExA(handle, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>(value.size() + 1));
  RegCloseKey(handle);
}

void setRegDword(HKEY root, const std::string& key, const std::string& name, std::uint32_t value) {
  HKEY handle = nullptr;
  RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr);
  // The DWORD's bytes are laid out low byte first by hand, whatever the host's byte order.
  BYTE bytes[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8),
                   static_cast<BYTE>(value >> 16), static_cast<BYTE>(value >> 24)};
  RegSetValueExA(handle, name.c_str(), 0, REG_DWORD, bytes, 4);
  RegCloseKey(handle);
}

}  // namespace regtest
