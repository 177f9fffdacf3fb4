#include "regconntype.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <utility>

#include "regdiag.h"
#include "regexcept.h"
#include "regexchange.h"
#include "regnetscape.h"
#include "regsock.h"
#include "regstate.h"
#include "regtextutil.h"

int g_connectionType = kConnectionUnknown;
std::string g_proxyServer;
std::string g_proxyPort;
std::string g_socksServer;
std::string g_socksPort;
std::string g_autoConfigUrl;
std::string g_netscapeProxyType;

namespace {

constexpr char kHttpPort[] = "80";
constexpr char kSocksPort[] = "1080";
// The result of a script entry that names a server that cannot be used.
constexpr int kEntryRefused = -1;

// prefs.js keys and the setting each fills, a longer key before its prefix.
struct PrefsKey {
  const char* key;
  std::string* setting;
};

const PrefsKey kPrefsKeys[] = {
    {"network.proxy.type", &g_netscapeProxyType},
    {"network.proxy.http_port", &g_proxyPort},
    {"network.proxy.http", &g_proxyServer},
    {"network.hosts.socks_serverport", &g_socksPort},
    {"network.hosts.socks_server", &g_socksServer},
    {"network.proxy.autoconfig_url", &g_autoConfigUrl},
};

// host:port into the two settings; without ":" the port is defaultPort.
void splitHostPort(std::string text, std::string& host, std::string& port,
                   const char* defaultPort) {
  std::size_t colon = text.find(':');
  host = text.substr(0, colon);
  port = colon == std::string::npos ? defaultPort : text.substr(colon + 1);
}

// The entry "PROTOCOL=host:port" of a per-protocol list, less its prefix, cut at ";".
bool listEntry(const std::string& list, const char* protocol, std::string& entry) {
  std::size_t at = regUpper(list).find(protocol);
  if (at == std::string::npos) return false;
  entry = stripHttpPrefix(list.substr(at + std::strlen(protocol)));
  entry = entry.substr(0, entry.find(';'));
  return true;
}

void readProxyServer(const std::string& server) {
  std::string entry;
  if (server.find('=') == std::string::npos) {
    splitHostPort(stripHttpPrefix(server), g_proxyServer, g_proxyPort, kHttpPort);
    return;
  }
  if (listEntry(server, "HTTP=", entry))
    splitHostPort(entry, g_proxyServer, g_proxyPort, kHttpPort);
  if (listEntry(server, "SOCKS=", entry)) {
    splitHostPort(entry, g_socksServer, g_socksPort, kSocksPort);
  }
}

// A proxy wins over a SOCKS server; neither: direct.
int proxyOrSocks() {
  if (!g_proxyServer.empty()) {
    if (g_proxyPort.empty()) g_proxyPort = kHttpPort;
    return kConnectionProxy;
  }
  if (g_socksServer.empty()) return kConnectionDirect;
  if (g_socksPort.empty()) g_socksPort = kSocksPort;
  return kConnectionSocks;
}

[[noreturn]] void throwFileError(int step, int err) {
  std::string text = std::strerror(err);
  regDiag() << "ProductRegistration CException (" << step << ") for doPost:" << text << '\n';
  regThrowTransport(text.substr(0, 1024));
}

void readPrefsLine(const std::string& line) {
  for (const PrefsKey& row : kPrefsKeys) {
    std::string value = readPrefsValue(line, row.key);
    if (value.empty()) continue;
    *row.setting = value;
    return;
  }
}

int netscapeType() {
  if (g_netscapeProxyType == "2") return kConnectionAutoConfig;
  if (!g_netscapeProxyType.empty() && g_netscapeProxyType != "1") return kConnectionDirect;
  // A proxy named without a port keeps its port empty here; the connection then uses 80.
  if (!g_proxyServer.empty()) return kConnectionProxy;
  return proxyOrSocks();
}

// Finds a needle in a text from positions that never go back. A search that found nothing from
// p finds nothing from any later position, and one that found q gives q to every later search
// up to q, so all the searches together read the text about once.
class CForwardFinder {
 public:
  CForwardFinder(const std::string& text, std::string needle)
      : m_text(text), m_needle(std::move(needle)) {}
  std::size_t from(std::size_t pos) {
    if (m_searched && (m_found == std::string::npos || m_found >= pos)) return m_found;
    m_found = m_text.find(m_needle, pos);
    m_searched = true;
    return m_found;
  }

 private:
  const std::string& m_text;
  std::string m_needle;
  std::size_t m_found = std::string::npos;
  bool m_searched = false;
};

// The scan of a script's return statements: "return" (or, where none is left, "RETURN"), then
// a double-quoted string (or, where no double quote is left, a single-quoted one).
class CReturnScan {
 public:
  explicit CReturnScan(const std::string& script)
      : m_lower(script, "return"),
        m_upper(script, "RETURN"),
        m_double(script, "\""),
        m_single(script, "'") {}
  // The position after the next "return" from pos; npos when there is none.
  std::size_t afterReturn(std::size_t pos) {
    std::size_t at = m_lower.from(pos);
    if (at == std::string::npos) at = m_upper.from(pos);
    return at == std::string::npos ? at : at + 6;
  }
  // The next opening quote from pos and its character; npos when there is none.
  std::size_t openQuote(std::size_t pos, char& quote) {
    quote = '"';
    std::size_t at = m_double.from(pos);
    if (at != std::string::npos) return at;
    quote = '\'';
    return m_single.from(pos);
  }

 private:
  CForwardFinder m_lower, m_upper, m_double, m_single;
};

// The first element of a returned list, trimmed: "DIRECT; PROXY p:8080" is DIRECT, the proxy
// only its fall-back. Empty elements are passed over.
std::string firstListElement(const std::string& list) {
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t semicolon = list.find(';', start);
    std::string element = regTrimBlanks(list.substr(start, semicolon - start));
    if (!element.empty() || semicolon == std::string::npos) return element;
    start = semicolon + 1;
  }
  return "";
}

// A returned list stands for its first element. A "direct" element counts only while no other
// has given a result; a proxy or SOCKS element (the keyword, a blank, the server) replaces what
// the lists before it gave. A server of another scheme than http is refused (kEntryRefused), as
// a redirection to one is.
void applyScriptEntry(const std::string& list, int& result) {
  std::string entry = firstListElement(list);
  if (regEqualNoCase(entry, "direct")) {
    if (result == 0) result = kConnectionDirect;
    return;
  }
  std::size_t blank = entry.find(' ');
  if (blank == std::string::npos) return;
  std::string rest;
  for (char c : entry.substr(blank + 1)) {
    if (c != ' ') rest += c;
  }
  rest = stripHttpPrefix(rest);
  if (regHasOtherScheme(rest)) {
    regDiag() << "The proxy script names a server of another scheme than http: " << entry << '\n';
    result = kEntryRefused;
    return;
  }
  if (regEqualNoCase(entry.substr(0, blank), "socks")) {
    result = kConnectionSocks;
    splitHostPort(rest, g_socksServer, g_socksPort, kSocksPort);
    if (g_socksPort.empty()) g_socksPort = kSocksPort;
    return;
  }
  result = kConnectionProxy;
  splitHostPort(rest, g_proxyServer, g_proxyPort, kHttpPort);
  if (g_proxyPort.empty()) g_proxyPort = kHttpPort;
}

// The script's address as host, port and request path ("/" when the address names none); an
// address of another scheme than http ("https://", "file://") gives no connection method.
void scriptAddress(std::string& host, std::string& port, std::string& path) {
  std::string url = stripHttpPrefix(g_autoConfigUrl);
  if (regHasOtherScheme(url)) {
    regDiag() << "The proxy script's address is of another scheme than http.\n";
    regThrowNoConnectionType();
  }
  std::size_t slash = url.find('/');
  host = url.substr(0, slash);
  path = slash == std::string::npos ? "/" : url.substr(slash);
  splitHostPort(host, host, port, kHttpPort);
  if (port.empty()) port = kHttpPort;
}

// An HTTP/1.0 request with its Host line: servers that wait for the end of the headers, and
// those that refuse a request line without a version, answer it too.
std::string scriptRequest(const std::string& host, const std::string& port,
                          const std::string& path) {
  std::string authority = port == kHttpPort ? host : host + ":" + port;
  return "GET " + path + " HTTP/1.0\r\nHost: " + authority + "\r\n\r\n";
}

}  // namespace

void regResetConnectionSettings() {
  g_connectionType = kConnectionUnknown;
  for (std::string* text : {&g_proxyServer, &g_proxyPort, &g_socksServer, &g_socksPort,
                            &g_autoConfigUrl, &g_netscapeProxyType}) {
    text->clear();
  }
}

std::string stripHttpPrefix(const std::string& text) {
  std::string head = regUpper(text.substr(0, 7));
  return head == "HTTP://" || head == "HTTP:\\\\" ? text.substr(7) : text;
}

void readExplorerSettings() {
  regDiag() << "Default browser: Internet Explorer\n";
  g_connectionType = kConnectionDirect;
  int enable = regQueryInt(HKEY_CURRENT_USER, kExplorerSettingsKey, "ProxyEnable");
  if (enable == -1) return;
  regQueryInt(HKEY_CURRENT_USER, kExplorerSettingsKey, "EnableAutodial");
  g_autoConfigUrl = regQueryString(HKEY_CURRENT_USER, kExplorerSettingsKey, "AutoConfigURL");
  std::string server = regQueryString(HKEY_CURRENT_USER, kExplorerSettingsKey, "ProxyServer");
  if (!server.empty()) readProxyServer(server);
  if (enable == 0) {
    g_connectionType = g_autoConfigUrl.empty() ? kConnectionDirect : kConnectionAutoConfig;
    return;
  }
  g_connectionType = proxyOrSocks();
}

std::string readPrefsValue(const std::string& line, const std::string& key) {
  if (regUpper(line).find(regUpper(key)) == std::string::npos) return "";
  std::size_t comma = line.find(',');
  if (comma == std::string::npos) return "";
  std::string value;
  for (char c : line.substr(comma)) {
    if (std::strchr(",\"); ", c) == nullptr && c != '\r' && c != '\n') value += c;
  }
  return stripHttpPrefix(value);
}

void readNetscapeSettings() {
  regDiag() << "Default browser: Netscape\n";
  g_connectionType = kConnectionDirect;
  std::string path = findNetscapeFile("prefs.js");
  regDiag() << "Returned prefs.js path: " << path << '\n';
  if (path.empty()) regThrowMessage(kMsgNoNetscapeSettings);
  regDiag() << "Opening file: " << path << '\n';
  std::ifstream file(path);
  if (!file) throwFileError(1, errno);
  regDiag() << "Parsing prefs.js\n";
  std::string line;
  while (std::getline(file, line)) readPrefsLine(line);
  if (file.bad()) throwFileError(2, errno);
  regDiag() << "Determining connection type\n";
  g_connectionType = netscapeType();
}

std::string autoProxyReturns(const std::string& script, const CRegCancel* cancelP) {
  std::string entries;
  CReturnScan scan(script);
  std::size_t pos = scan.afterReturn(0);
  while (pos != std::string::npos) {
    if (cancelP != nullptr && cancelP->raised()) throw CRegException(kMsgCancelled, 0);
    char quote = '"';
    std::size_t open = scan.openQuote(pos, quote);
    if (open == std::string::npos) break;
    std::size_t close = script.find(quote, open + 1);
    if (close == std::string::npos) break;
    if (!entries.empty()) entries += '|';
    entries.append(script, open + 1, close - open - 1);
    pos = scan.afterReturn(close + 1);
  }
  return entries;
}

int parseAutoProxyScript(const std::string& script, const CRegCancel* cancelP) {
  std::string entries = autoProxyReturns(script, cancelP);
  int result = 0;
  std::size_t start = 0;
  while (!entries.empty() && start <= entries.size()) {
    std::size_t bar = entries.find('|', start);
    applyScriptEntry(entries.substr(start, bar == std::string::npos ? bar : bar - start), result);
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return result == 0 || result == kEntryRefused ? kConnectionUnknown : result;
}

int fetchAutoProxyScript(int timeout, const CRegCancel* cancelP) {
  std::string host, port, path;
  scriptAddress(host, port, path);
  regDiag() << host << ":" << port << path << '\n';
  std::uint16_t networkPort = 0;
  if (!regParsePort(port, networkPort)) regThrowNoConnectionType();
  if (!regIsPlainAddress(host + path)) {
    regDiag() << "The proxy script's address holds a control byte or a blank.\n";
    regThrowNoConnectionType();
  }
  CRegSocket socket(cancelP);
  std::uint32_t ip = regResolveOrThrow(host);
  CRegDeadline deadline(timeout);
  regConnectOrThrow(socket, ip, networkPort, deadline);
  std::string request = scriptRequest(host, port, path);
  regSendRequest(socket, request, deadline);
  // A script too long to be one is a connection method that cannot be determined.
  return parseAutoProxyScript(regReadReply(socket, deadline, kMsgNoConnectionType), cancelP);
}

void regThrowNoConnectionType() {
  regDiag() << "Connection type could not be determined.\n";
  regThrowMessage(kMsgNoConnectionType);
}
