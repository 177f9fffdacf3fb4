#include "regconnection.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>

#include "regconfig.h"
#include "regconntype.h"
#include "regconst.h"
#include "regdiag.h"
#include "regexchange.h"
#include "regres.h"
#include "regstate.h"
#include "regswitch.h"
#include "regsysinfo.h"
#include "regtextutil.h"

namespace {

constexpr char kSuccessMarker[] = "RESULT1=SUCCESS";
constexpr char kHrefMarker[] = "HREF";
constexpr char kNetscapeClass[] = "NetscapeMarkup";
constexpr int kWebAddressString = 307;
constexpr int kPauseMs = 1000;  // the dialog stays this long after the worker's end
constexpr int kSocksReplySize = 8;
constexpr unsigned char kSocksReplyVersion = 0;
constexpr unsigned char kSocksGranted = 0x5A;

void splitPort(std::string& host, std::string& port) {
  std::size_t colon = host.find(':');
  if (colon == std::string::npos) return;
  port = host.substr(colon + 1);
  host.erase(colon);
}

// An address up to the gateway path ("http://host:port/prefix", "/prefix", "host/prefix")
// into target; an address without a host keeps the current host and port. False, with target
// unchanged, for an address holding a control byte or a blank (it would go into the next
// request line and could end it or add lines of its own), a scheme other than http, a host
// that is empty beside its port, or a port that is not digits alone from 1 to 65535.
bool followAddress(std::string address, CRegTarget& target) {
  if (!regIsPlainAddress(address) || !regStripHttpScheme(address)) return false;
  std::size_t slash = address.find('/');
  std::string host = address.substr(0, slash);
  std::string prefix = slash == std::string::npos ? "" : address.substr(slash);
  if (prefix == "/") prefix.clear();
  std::string port = target.port;
  if (!host.empty()) {
    splitPort(host, port);
    if (port.empty()) port = "80";
    if (host.empty()) return false;
  }
  std::uint16_t networkPort = 0;
  if (!regParsePort(port, networkPort)) return false;
  target.pathPrefix = prefix;
  if (host.empty()) return true;
  target.host = host;
  target.port = port;
  return true;
}

// text's part before the gateway path (any case); false when it does not hold the path.
bool beforeGateway(const std::string& text, const std::string& gatewayPath, std::string& address) {
  std::size_t at = regUpper(text).find(regUpper(gatewayPath));
  if (at == std::string::npos) return false;
  address = text.substr(0, at);
  return true;
}

std::string trimBlanks(const std::string& text) {
  std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The value of the first "Location:" line (any case) among the reply's headers, the lines
// before its first empty line, without the blanks around it. False when there is none: the
// word elsewhere, in a page, is no redirection.
bool locationHeader(const std::string& reply, std::string& value) {
  constexpr std::string_view kName = "LOCATION:";
  std::size_t start = 0;
  while (start < reply.size()) {
    std::size_t end = reply.find('\n', start);
    std::string line = reply.substr(start, end == std::string::npos ? end : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) return false;
    if (regEqualNoCase(std::string_view(line).substr(0, kName.size()), kName)) {
      value = trimBlanks(line.substr(kName.size()));
      return true;
    }
    if (end == std::string::npos) return false;
    start = end + 1;
  }
  return false;
}

// The first HREF whose own double-quoted value (HREF, "=", the quote, blanks allowed between)
// holds the gateway path: the value up to that path.
bool hrefAddress(const std::string& reply, const std::string& upper, const std::string& gatewayPath,
                 std::string& address) {
  const std::string gateway = regUpper(gatewayPath);
  std::size_t next = 0;
  for (std::size_t href = upper.find(kHrefMarker); href != std::string::npos;
       href = upper.find(kHrefMarker, next)) {
    next = href + 4;
    std::size_t equals = upper.find_first_not_of(" \t\r\n", next);
    if (equals == std::string::npos || upper[equals] != '=') continue;
    std::size_t open = upper.find_first_not_of(" \t\r\n", equals + 1);
    if (open == std::string::npos || upper[open] != '"') continue;
    std::size_t close = upper.find('"', open + 1);
    if (close == std::string::npos) return false;
    next = close + 1;
    std::size_t at = upper.substr(open + 1, close - open - 1).find(gateway);
    if (at == std::string::npos) continue;
    address = reply.substr(open + 1, at);
    return true;
  }
  return false;
}

RegReply redirectTo(const std::string& address, CRegTarget& target) {
  return followAddress(address, target) ? RegReply::Redirected : RegReply::BadRedirection;
}

// What is wrong with a SOCKS 4 reply of got bytes; nullptr for a whole grant.
const char* socksFault(const unsigned char* reply, long got) {
  if (got < kSocksReplySize) return "The Socks server's reply was short.";
  if (reply[0] != kSocksReplyVersion) return "The Socks server's reply has a wrong version.";
  if (reply[1] != kSocksGranted) return regconst::kSocksRefused;
  return nullptr;
}

// Bytes (or the close) that follow the grant before the request went out are no answer to it:
// a protocol error, not the start of the reply. A failure of the poll goes through the table.
const char* earlyBytes(CRegSocket& socket) {
  int ready = socket.waitReadable(CRegDeadline(0));
  if (ready < 0) reportSocketError(socket.lastError(), kMsgSocks);
  return ready > 0 ? "The Socks server sent data before the request." : nullptr;
}

// A host holding a NUL byte is one that no look-up finds (1505); a host or path holding another
// control byte or a blank would split the request line, an invalid host address (1527). Both
// are refused before any look-up, of the target or of a proxy.
void refuseUnsafeTarget(const CRegTarget& target) {
  if (target.host.find('\0') != std::string::npos) {
    regDiag() << "DNS failed: The host name holds a NUL byte\n";
    regThrowMessage(kMsgDns);
  }
  if (!regIsPlainAddress(target.host + target.pathPrefix)) {
    reportSocketError(regwsa::kAddressNotAvailable, kMsgConnect);
  }
}

void logOperatingSystem() {
  if (regSwitchIs(kSwitchRegressionTest, "yes")) {
    regDiag() << "OS: Windows Regression OS\nVersion: Windows Regression Version\n";
    return;
  }
  regDiag() << "OS: " << getOsName() << "\nVersion: " << getOsVersion() << '\n';
}

void readBrowserSettings() {
  std::string browser = regQueryString(HKEY_CLASSES_ROOT, ".htm", "");
  if (browser.empty()) regThrowMessage(kMsgNoBrowser);
  if (regEqualNoCase(browser, kNetscapeClass)) {
    readNetscapeSettings();
    return;
  }
  readExplorerSettings();
}

void logConnectionType() {
  switch (g_connectionType) {
    case kConnectionDirect:
      regDiag() << "Connection type: Direct\n";
      break;
    case kConnectionSocks:
      regDiag() << "Connection type: Socks\nSocks server: " << g_socksServer << ":" << g_socksPort
                << '\n';
      break;
    case kConnectionProxy:
      regDiag() << "Connection type: Proxy\nProxy server: " << g_proxyServer << ":" << g_proxyPort
                << '\n';
      break;
    default:
      break;
  }
}

// The port text in use; an empty one (a Netscape proxy named without a port) is 80.
std::string portOrDefault(const std::string& port) {
  return port.empty() ? "80" : port;
}

std::string webAddress() {
  std::string address = regSetting(RegSetting::WebAddress);
  return address.empty() ? regLoadString(kWebAddressString) : address;
}

}  // namespace

CRegTarget regParseTarget(const std::string& serverText) {
  CRegTarget target;
  std::size_t slash = serverText.find('/');
  target.host = serverText.substr(0, slash);
  if (slash != std::string::npos) target.pathPrefix = serverText.substr(slash);
  splitPort(target.host, target.port);
  return target;
}

std::string regRequestText(int connectionType, const CRegTarget& target,
                           const std::string& gatewayPath, const std::string& query) {
  std::string text = "GET ";
  if (connectionType == kConnectionProxy) {
    text += "http://" + target.host;
    int port = std::atoi(target.port.c_str());
    if (port != 80) text += ":" + std::to_string(port);
  }
  return text + target.pathPrefix + gatewayPath + query + kRequestTrailer;
}

RegReply regEvaluateReply(const std::string& reply, const std::string& gatewayPath,
                          CRegTarget& target) {
  std::string upper = regUpper(reply);
  std::string location, address;
  bool hasLocation = locationHeader(reply, location);
  if (hasLocation && beforeGateway(location, gatewayPath, address)) {
    return redirectTo(address, target);
  }
  if (hrefAddress(reply, upper, gatewayPath, address)) return redirectTo(address, target);
  if (upper.find(kSuccessMarker) != std::string::npos) return RegReply::Succeeded;
  if (hasLocation || upper.find(kHrefMarker) != std::string::npos) {
    return RegReply::BadRedirection;
  }
  return RegReply::NotPosted;
}

CRegConnection::~CRegConnection() {
  if (m_cancel) m_cancel->raise();
  if (m_thread.joinable()) m_thread.join();
}

void CRegConnection::runTransmission(CRegConnectingView& dialog) {
  m_exception.reset();
  m_finished.store(false);
  m_cancel = std::make_unique<CRegCancel>();
  m_connectDialog = &dialog;
  try {
    m_thread = std::thread([this] { transmissionThread(*m_connectDialog); });
  } catch (const std::system_error&) {
    regDiag() << "Creating second thread for connecting failed! \n";
    std::exit(100);
  }
  int rc = dialog.runModal(*this);
  if (rc == kConnectCancelled) m_cancel->raise();
  m_thread.join();
  m_connectDialog = nullptr;
  if (rc == kConnectCancelled) m_exception = CRegException(kMsgCancelled, 0);
  if (m_exception) throw *m_exception;
}

void CRegConnection::transmissionThread(CRegConnectingView& dialog) {
  try {
    sendToServer(m_query);
  } catch (const CRegException& e) {
    m_exception = e;
  } catch (const std::exception&) {
    m_exception =
        CRegException(kMsgTransportFailure, RegTextFirst{regLoadString(kMsgNotPosted)}, 0);
  }
  m_cancel->wait(kPauseMs);
  // Recorded first: a dialog that starts only after this ends itself.
  m_finished.store(true);
  dialog.endModal(kConnectEnded);
}

int CRegConnection::sendToServer(const std::string& query) {
  std::string server;
  if (regSwitchIs(kSwitchConnect, "direct")) {
    server = regSetting(RegSetting::ServerHost);
  } else if (regSwitchIs(kSwitchConnect, "directip")) {
    server = regSetting(RegSetting::ServerAddress);
  } else {
    server = webAddress();
  }
  int timeout = std::atoi(regSwitch(kSwitchTimeout).c_str());
  return sendRegistration(query, timeout, server, kGatewayPath, nullptr);
}

int CRegConnection::sendRegistration(const std::string& query, int timeout,
                                     const std::string& serverText, const std::string& gatewayPath,
                                     std::string* replyP) {
  logOperatingSystem();
  readBrowserSettings();
  if (g_connectionType == kConnectionAutoConfig) {
    regDiag() << "Connection type: Autoconfig URL\nAutoconfig URL: " << g_autoConfigUrl << '\n';
    g_connectionType = fetchAutoProxyScript(timeout, m_cancel.get());
  }
  if (g_connectionType == kConnectionUnknown) regThrowNoConnectionType();
  int type = g_connectionType;
  logConnectionType();
  CRegTarget target = regParseTarget(serverText);
  // Redirections are checked as they are read (followAddress).
  refuseUnsafeTarget(target);
  regDiag() << target.host << ":" << target.port << target.pathPrefix << '\n'
            << gatewayPath << query << '\n'
            << getVersionBanner() << '\n';
  std::uint32_t serverIp = 0;
  std::uint16_t serverPort = 0;
  if (type != kConnectionDirect) {
    // A proxy or SOCKS server without a host (a script's "PROXY :0") or without a port from 1
    // to 65535 is no connection method; neither is connected to.
    const std::string& server = type == kConnectionSocks ? g_socksServer : g_proxyServer;
    const std::string& port = type == kConnectionSocks ? g_socksPort : g_proxyPort;
    if (server.empty() || !regParsePort(portOrDefault(port), serverPort)) {
      regThrowNoConnectionType();
    }
    serverIp = regResolveOrThrow(server);
  }
  // One time-out for the request and the redirections that follow it, so that a chain of slow
  // redirections cannot take it once for each.
  CRegDeadline deadline(timeout);
  int redirections = 0;
  bool redirected = true;
  while (redirected && redirections < kMaxRedirections) {
    redirected = false;
    std::string request = regRequestText(type, target, gatewayPath, query);
    std::string reply = attempt(type, target, serverIp, serverPort, request, deadline);
    if (replyP != nullptr) *replyP = reply;
    switch (regEvaluateReply(reply, gatewayPath, target)) {
      case RegReply::Redirected:
        redirected = true;
        ++redirections;
        break;
      case RegReply::Succeeded:
        return 1;
      case RegReply::NotPosted:
        regThrowMessage(kMsgNotPosted);
      case RegReply::BadRedirection:
        regThrowMessage(kMsgBadRedirection);
    }
  }
  regThrowMessage(kMsgTooManyRedirections);
}

std::string CRegConnection::attempt(int type, const CRegTarget& target, std::uint32_t serverIp,
                                    std::uint16_t serverPort, const std::string& request,
                                    const CRegDeadline& deadline) {
  CRegSocket socket(m_cancel.get());
  // A port that is not digits alone from 1 to 65535 makes an invalid host address, as a connect
  // to it would say.
  std::uint16_t targetPort = 0;
  if (!regParsePort(target.port, targetPort)) {
    reportSocketError(regwsa::kAddressNotAvailable, kMsgConnect);
  }
  // A proxy resolves the target itself: the name may be one that only it can resolve.
  if (type != kConnectionProxy) m_ip = regResolveOrThrow(target.host);
  std::uint32_t ip = type == kConnectionDirect ? m_ip : serverIp;
  std::uint16_t port = type == kConnectionDirect ? targetPort : serverPort;
  regDiag() << target.host << ":" << target.port << target.pathPrefix << '\n';
  regConnectOrThrow(socket, ip, port, deadline);
  if (type == kConnectionSocks) socksConnect(socket, m_ip, targetPort, deadline);
  regSendRequest(socket, request, deadline);
  return regReadReply(socket, deadline, kMsgNotPosted);
}

// The SOCKS 4 request for the target, the user id, and the 8-byte reply, read whole.
void CRegConnection::socksConnect(CRegSocket& socket, std::uint32_t targetIp,
                                  std::uint16_t targetPort, const CRegDeadline& deadline) {
  unsigned char request[8] = {4, 1};
  std::memcpy(request + 2, &targetPort, 2);
  std::memcpy(request + 4, &targetIp, 4);
  regDiag() << "Sending request to socks server returned "
            << socket.send(request, sizeof request, deadline) << '\n';
  for (const char& c : std::string(kSocksUserId, sizeof kSocksUserId)) {
    regDiag() << "Sending char of userid returned " << socket.send(&c, 1, deadline) << '\n';
  }
  unsigned char reply[kSocksReplySize] = {};
  long got = 0;
  while (got < kSocksReplySize) {
    regWaitOrThrow(socket, deadline, kMsgSocks);
    long n = socket.recv(reply + got, sizeof reply - got);
    regDiag() << "Receiving reply from socks returned " << n << '\n';
    if (n < 0) reportSocketError(socket.lastError(), kMsgSocks);
    if (n == 0) break;
    got += n;
  }
  const char* fault = socksFault(reply, got);
  if (fault == nullptr) fault = earlyBytes(socket);
  if (fault == nullptr) return;
  regDiag() << fault << '\n';
  regThrowMessage(kMsgSocks);
}
