/*
 * Drives one request and reply over a socket and turns each failure into the registration's
 * transport exception. A caller resolves a name with regResolveOrThrow (one retry for look-up
 * errors marked retryable), connects with regConnectOrThrow, sends with regSendRequest, then reads
 * with regReadReply until the peer closes. Every wait and send uses the same CRegDeadline. Two
 * tables map error codes: socket codes to the message the user sees and the one that is logged,
 * DNS codes to log text and a retry flag. The address helpers check a server or script address for
 * control bytes, its scheme and its port.
 */
#include "regexchange.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>

#include "regdiag.h"
#include "regexcept.h"
#include "regres.h"
#include "regtextchk.h"
#include "regtextutil.h"

namespace {

// How the socket error table shows a code: its own message (fixed), or the step's message
// while its own goes only to the debug log.
struct SocketErrorRow {
  int code;
  bool fixed;
  int messageId;
};

// Searched in order, first match wins. For example, 10061 (fixed) shows 1528 whatever the step is.
// 10004 under kMsgConnect shows the connect message and logs 1538. A code not listed shows the
// step's message followed by the number.
constexpr SocketErrorRow kSocketErrors[] = {
    {10004, false, 1538}, {10013, false, 1546}, {10014, false, 1531}, {10022, false, 1542},
    {10024, true, 1524},  {10035, false, 1545}, {10036, true, 1523},  {10037, false, 1539},
    {10038, false, 1544}, {10041, false, 1535}, {10043, false, 1534}, {10044, false, 1536},
    {10047, false, 1533}, {10048, false, 1537}, {10049, true, 1527},  {10050, true, 1525},
    {10051, true, 1529},  {10055, true, 1526},  {10056, false, 1543}, {10060, true, 1530},
    {10061, true, 1528},  {10067, true, 1524},  {10091, true, 1521},  {10092, true, 1522},
    {10093, false, 1532},
};

// What a failed look-up logs, and whether it is worth a retry.
struct DnsRow {
  int code;
  const char* text;
  bool retry;
};

// Only 11002, 10004 and 10036 allow the single retry in regResolveOrThrow. Every other listed
// code, and any code not listed, ends the look-up with kMsgDns.
constexpr DnsRow kDnsErrors[] = {
    {11001, "DNS failed: Authoritative host not found", false},
    {11002, "DNS failed: Host not found, try again", true},
    {11003, "DNS failed: Non-recoverable error", false},
    {11004, "DNS failed: Valid name, no data", false},
    {10093, "DNS failed: Sockets not initialised", false},
    {10004, "DNS failed: Call canceled", true},
    {10014, "DNS failed: Server name not valid part of address space", false},
    {10036, "DNS failed: Blocking socket call in progress", true},
    {10050, "DNS failed: Network subsystem has failed", false},
};

const SocketErrorRow* socketErrorRow(int code) {
  for (const SocketErrorRow& row : kSocketErrors) {
    if (row.code == code) return &row;
  }
  return nullptr;
}

const DnsRow* dnsRow(int code) {
  for (const DnsRow& row : kDnsErrors) {
    if (row.code == code) return &row;
  }
  return nullptr;
}

// The timeout message is logged first and then thrown as the text of a transport failure.
[[noreturn]] void throwTimedOut() {
  regDiag() << regLoadString(kMsgTimedOut) << '\n';
  regThrowMessage(kMsgTimedOut);
}

bool isSchemeChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '-' || c == '.';
}

// The position of the address's first "://" (npos when it has none), and in *startP where the
// run of scheme characters before it begins: the scheme both checks read.
std::size_t schemeSeparator(std::string_view address, std::size_t* startP) {
  std::size_t separator = address.find("://");
  std::size_t start = separator == std::string_view::npos ? 0 : separator;
  while (start > 0 && isSchemeChar(address[start - 1])) --start;
  *startP = start;
  return separator;
}

// Logs a chunk of the reply that already holds `before` bytes, as far as the first
// kLoggedReplyBytes of the reply go, and says once where the log leaves off.
void logReplyChunk(std::size_t before, const char* chunk, std::size_t size) {
  // Let L be kLoggedReplyBytes. A chunk that crosses L logs its first L-before bytes and then the
  // notice. Later chunks have before > L and log nothing, so the notice appears once. This also
  // holds when an earlier chunk ended exactly at L.
  if (before > kLoggedReplyBytes) return;
  std::size_t shown = std::min(size, kLoggedReplyBytes - before);
  if (shown > 0) {
    regDiag() << "Receiving data returned " << size << '\n';
    regDiag().write(chunk, static_cast<std::streamsize>(shown)) << '\n';
  }
  if (shown < size) {
    regDiag() << "Only the first " << kLoggedReplyBytes << " bytes of the reply are logged.\n";
  }
}

}  // namespace

// Every transport failure carries kMsgTransportFailure, with the given text as its first
// insertion.
void regThrowTransport(const std::string& text) {
  throw CRegException(kMsgTransportFailure, RegTextFirst{text}, 0);
}

void regThrowMessage(int id) {
  regThrowTransport(regLoadString(id));
}

// An unknown code gives "<step message> <code>", so the number still reaches the user.
std::string regSocketErrorText(int code, int stepId) {
  const SocketErrorRow* row = socketErrorRow(code);
  if (row == nullptr) return regLoadString(stepId) + " " + std::to_string(code);
  return regLoadString(row->fixed ? row->messageId : stepId);
}

void reportSocketError(int code, int stepId) {
  const SocketErrorRow* row = socketErrorRow(code);
  std::string shown = regSocketErrorText(code, stepId);
  // For a known code, the log gets the row's own message while the exception carries the shown
  // one. The two differ only for rows that are not fixed.
  regDiag() << (row == nullptr ? shown : regLoadString(row->messageId)) << '\n';
  regThrowTransport(shown);
}

// Returns 0 and sets ip in network order, or -1 for a NUL byte or an unreadable numeric address,
// or -2 for a retryable look-up error. Any other look-up failure throws kMsgDns.
int resolveHost(const std::string& name, std::uint32_t& ip) {
  if (name.find('\0') != std::string::npos) {
    regDiag() << "DNS failed: The host name holds a NUL byte\n";
    return -1;
  }
  if (!hasLetter(name)) {
    in_addr_t address = inet_addr(name.c_str());
    if (address == INADDR_NONE) {
      regDiag() << "DNS failed: Could not convert IP address\n";
      return -1;
    }
    ip = address;
    return 0;
  }
  int rc = regLookUpHost(name, ip);
  if (rc == 0) return 0;
  regDiag() << "DNS failed resolving: " << name << '\n';
  const DnsRow* row = dnsRow(rc);
  regDiag() << (row != nullptr ? row->text : "DNS failed: Unrecognized error code") << '\n';
  if (row != nullptr && row->retry) return -2;
  regThrowMessage(kMsgDns);
}

std::uint32_t regResolveOrThrow(const std::string& name) {
  std::uint32_t ip = 0;
  int rc = resolveHost(name, ip);
  // At most one retry, and only for -2. A second failure of either kind throws kMsgDns.
  if (rc == -2) rc = resolveHost(name, ip);
  if (rc != 0) regThrowMessage(kMsgDns);
  return ip;
}

void regConnectOrThrow(CRegSocket& socket, std::uint32_t ip, std::uint16_t port,
                       const CRegDeadline& deadline) {
  // Open and connect failures are reported under different step messages, each with the socket's
  // last error.
  if (socket.open() != 0) reportSocketError(socket.lastError(), kMsgSocket);
  int rc = socket.connect(ip, port, deadline);
  regDiag() << "Connecting returned " << rc << '\n';
  if (rc != 0) reportSocketError(socket.lastError(), kMsgConnect);
}

void regWaitOrThrow(CRegSocket& socket, const CRegDeadline& deadline, int stepId) {
  int ready = socket.waitReadable(deadline);
  if (ready < 0) reportSocketError(socket.lastError(), stepId);
  // A negative result was thrown just above. Zero means the deadline passed.
  if (ready > 0) return;
  throwTimedOut();
}

void regSendRequest(CRegSocket& socket, const std::string& request, const CRegDeadline& deadline) {
  long sent = socket.send(request.data(), request.size(), deadline);
  // The whole request is logged before the result is checked, so a failed send still leaves the
  // request in the log.
  regDiag() << request << "Length: " << request.size() << '\n';
  regDiag() << "Sending the data request returned " << sent << '\n';
  if (sent >= 0) return;
  if (socket.lastError() == regwsa::kTimedOut) throwTimedOut();
  if (socket.lastError() == regwsa::kIntr) throw CRegException(kMsgCancelled, 0);
}

// Reads until recv returns 0 (the peer closed) or fails. Each wait uses the same deadline, so a
// slow trickle of data still ends at the deadline. A reply over kMaxReplySize closes the socket
// and throws tooLongId.
std::string regReadReply(CRegSocket& socket, const CRegDeadline& deadline, int tooLongId) {
  std::string reply;
  char chunk[kReceiveChunk];
  regWaitOrThrow(socket, deadline, kMsgReceive);
  long got = socket.recv(chunk, sizeof chunk);
  while (got > 0) {
    logReplyChunk(reply.size(), chunk, static_cast<std::size_t>(got));
    reply.append(chunk, static_cast<std::size_t>(got));
    if (reply.size() > kMaxReplySize) {
      socket.close();
      regDiag() << "The reply is longer than " << kMaxReplySize << " bytes.\n";
      regThrowMessage(tooLongId);
    }
    regWaitOrThrow(socket, deadline, kMsgReceive);
    got = socket.recv(chunk, sizeof chunk);
  }
  // The error is read before close(), so closing cannot replace the recv error that gets reported.
  int error = socket.lastError();
  socket.close();
  if (got < 0) reportSocketError(error, kMsgReceive);
  regDiag() << "Last value returned by recv: " << got << '\n';
  regDiag() << "Last error value: " << error << '\n';
  return reply;
}

// Any byte at or below the space, or DEL, makes the address unusable. An empty address counts as
// plain.
bool regIsPlainAddress(std::string_view address) {
  for (char c : address) {
    auto byte = static_cast<unsigned char>(c);
    if (byte <= ' ' || byte == 0x7F) return false;
  }
  return true;
}

bool regStripHttpScheme(std::string& address) {
  std::size_t start = 0;
  std::size_t separator = schemeSeparator(address, &start);
  if (separator == std::string::npos) return true;
  if (!regEqualNoCase(std::string_view(address).substr(start, separator - start), "http")) {
    return false;
  }
  address.erase(0, separator + 3);
  return true;
}

bool regHasOtherScheme(std::string_view address) {
  std::size_t start = 0;
  std::size_t separator = schemeSeparator(address, &start);
  // A scheme only when the address begins with it: "a b://" has none.
  if (separator == std::string::npos || separator == 0 || start != 0) return false;
  return !regEqualNoCase(address.substr(0, separator), "http");
}

// Digits only, from 1 to 65535, stored in network order. "08080" gives 8080. "0" and "" are
// refused. "65536" fails as soon as the running value passes 65535, so the value cannot overflow.
bool regParsePort(const std::string& portText, std::uint16_t& port) {
  if (portText.empty()) return false;
  unsigned long value = 0;
  for (char c : portText) {
    if (std::isdigit(static_cast<unsigned char>(c)) == 0) return false;
    value = value * 10 + static_cast<unsigned long>(c - '0');
    if (value > 65535) return false;
  }
  if (value == 0) return false;
  port = htons(static_cast<std::uint16_t>(value));
  return true;
}
