// The steps that the registration request and the fetch of the automatic proxy script share:
// the failures of a transmission with their messages, the socket error table, the resolver,
// the connect and the reading of a reply. Every step writes its lines to the debug log
// (regDiag).
//
// Every failure is thrown as CRegException with id 219 (the connection-failure sequence) and
// the text of its message followed by string 219, one blank.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "regsock.h"

// Message ids of the transmission.
enum RegTransportMessage {
  kMsgNoBrowser = 1500,
  kMsgNoNetscapeSettings = 1502,
  kMsgNoConnectionType = 1503,
  kMsgStartup = 1504,
  kMsgDns = 1505,
  kMsgSocket = 1506,
  kMsgConnect = 1507,
  kMsgSocks = 1509,
  kMsgReceive = 1510,
  kMsgNotPosted = 1511,
  kMsgTooManyRedirections = 1512,
  kMsgBadRedirection = 1513,
  kMsgTimedOut = 1530,
  kMsgCancelled = 245,
  kMsgTransportFailure = 219,
};

inline constexpr std::size_t kReceiveChunk = 4096;
// No gateway answer nor proxy script comes near this size; a longer reply is refused.
inline constexpr std::size_t kMaxReplySize = 1 << 20;
// The debug log gets a reply's first bytes only.
inline constexpr std::size_t kLoggedReplyBytes = 16 << 10;

// Throws the transmission failure whose text is `text`.
[[noreturn]] void regThrowTransport(const std::string& text);
// Throws the transmission failure with the text of message id.
[[noreturn]] void regThrowMessage(int id);
// Throws the failure of a step (its message id) that ended with socket error code: the table's
// own message for the codes it fixes; the step's message for the others, with the code in
// decimal for a code the table lacks. The debug log gets the text first.
[[noreturn]] void reportSocketError(int code, int stepId);
// The shown text of reportSocketError, without throwing.
std::string regSocketErrorText(int code, int stepId);

// A host name (it holds a letter) is looked up, anything else read as a dotted address: 0 with
// ip set; -1 for a bad dotted address or a name that holds a NUL byte (the resolver would take
// its part before the NUL); -2 for a failure worth one retry. Any other failure of the look-up
// throws message 1505.
int resolveHost(const std::string& name, std::uint32_t& ip);
// resolveHost with one retry; anything but success throws message 1505.
std::uint32_t regResolveOrThrow(const std::string& name);

// Opens the socket (message 1506) and connects it before the deadline (message 1507), logging
// the connect's result.
void regConnectOrThrow(CRegSocket& socket, std::uint32_t ip, std::uint16_t port,
                       const CRegDeadline& deadline);
// Waits until the socket is readable: a failure goes through the table with stepId, the
// deadline's passing throws message 1530.
void regWaitOrThrow(CRegSocket& socket, const CRegDeadline& deadline, int stepId);
// Sends the request before the deadline and logs it with the send's result. A peer that has not
// taken it all when the deadline passes throws message 1530, a cancel the cancel (245); any
// other failure is left to the reading of the reply, which tells what the peer did.
void regSendRequest(CRegSocket& socket, const std::string& request, const CRegDeadline& deadline);
// Reads the reply until the peer closes, in chunks of at most kReceiveChunk bytes, before the
// deadline; closes the socket. The bytes as they came, NUL bytes included. A reply longer than
// kMaxReplySize throws message tooLongId as soon as it passes that size.
std::string regReadReply(CRegSocket& socket, const CRegDeadline& deadline, int tooLongId);
// False when the address holds a byte below 0x21 (a control byte, the blank) or DEL: put into a
// request line, such a byte could end the line and add headers or a request of its own.
bool regIsPlainAddress(std::string_view address);
// address less everything up to and including its "http://" (any case); false for an address
// of another scheme ("https://", "file://"), whose scheme must not be taken for a host name.
bool regStripHttpScheme(std::string& address);
// True for an address that starts with the name of another scheme than http and "://".
bool regHasOtherScheme(std::string_view address);
// A port text as a port in network byte order; false unless the text is digits alone ("8080abc",
// "80 80", "1:2" and "+80" are not) giving a number from 1 to 65535.
bool regParsePort(const std::string& portText, std::uint16_t& port);
