// The connection type from the browser's settings and from a proxy script.
#include "regconntype.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "regdiag.h"
#include "regexcept.h"
#include "regloopback_testutil.h"
#include "regnetscape.h"
#include "regsock.h"
#include "root.h"

namespace {

// One snapshot of the five process-wide connection globals, which the cases compare as a whole.
struct Settings {
  int type;
  std::string proxy, proxyPort, socks, socksPort;
};

// Must be called after the reading under test, since it copies the globals at the moment of the
// call.
Settings current() {
  return {g_connectionType, g_proxyServer, g_proxyPort, g_socksServer, g_socksPort};
}

// For example, {4, "h", "3128", "s", "1080"} gives "4 proxy=h:3128 socks=s:1080". Comparing these
// strings shows every field of a mismatch in one failure message.
std::string describe(const Settings& s) {
  return std::to_string(s.type) + " proxy=" + s.proxy + ":" + s.proxyPort + " socks=" + s.socks +
         ":" + s.socksPort;
}

class ConnectionType : public ::testing::Test {
 protected:
  // The globals keep values between readings and the Netscape profile folder is cached, so both
  // are cleared before each test. Diagnostics go into m_log, which TearDown detaches before the
  // stream is destroyed.
  void SetUp() override {
    regResetConnectionSettings();
    regForgetNetscapeProfile();
    regSetDiag(&m_log);
  }
  void TearDown() override { regSetDiag(nullptr); }
  zkroot::ScopedRoot m_root;
  std::ostringstream m_log;
};

TEST(ConnectionTypeText, PrefsValueAndHttpPrefix) {
  EXPECT_EQ("proxy.example", readPrefsValue("user_pref(\"network.proxy.http\", \"proxy.example\");",
                                            "network.proxy.http"));
  EXPECT_EQ("1", readPrefsValue("user_pref(\"network.proxy.type\", 1);", "NETWORK.PROXY.TYPE"));
  EXPECT_EQ(
      "p.example/x.pac",
      readPrefsValue("user_pref(\"network.proxy.autoconfig_url\", \"http://p.example/x.pac\");\r",
                     "network.proxy.autoconfig_url"));
  EXPECT_EQ("", readPrefsValue("user_pref(\"network.proxy.ftp\", \"f\");", "network.proxy.http"));
  EXPECT_EQ("host", stripHttpPrefix("HtTp://host"));
  EXPECT_EQ("host", stripHttpPrefix("http:\\\\host"));
  EXPECT_EQ("ftp://host", stripHttpPrefix("ftp://host"));
}

// Traced cases: "host:port" gives type 4, and a server without a port gets 80. In a per-protocol
// list, http= sets the proxy and socks= the SOCKS server (default port 1080), and the proxy
// decides the type. socks= alone gives 3. AutoConfigURL gives 2 only while ProxyEnable is 0. With
// the proxy enabled and no server the type is 1. A missing ProxyEnable reads as direct even with a
// server set.
TEST_F(ConnectionType, ExplorerSettings) {
  struct Case {
    int enable;  // -1: no ProxyEnable value
    const char* server;
    const char* autoConfig;
    Settings want;
  };
  const Case cases[] = {
      {1, "proxy.example:8080", "", {4, "proxy.example", "8080", "", ""}},
      {1, "http://proxy.example", "", {4, "proxy.example", "80", "", ""}},
      {1, "ftp=f:21;http=h:3128;socks=s", "", {4, "h", "3128", "s", "1080"}},
      {1, "ftp=f:21;socks=s:1081", "", {3, "", "", "s", "1081"}},
      {0, "", "http://pac.example/p.pac", {2, "", "", "", ""}},
      {1, "", "http://pac.example/p.pac", {1, "", "", "", ""}},
      {0, "", "", {1, "", "", "", ""}},
      {-1, "proxy.example:8080", "", {1, "", "", "", ""}},
  };
  for (const Case& c : cases) {
    zkroot::ScopedRoot root;
    // Readings do not clear earlier values, so each case starts from reset globals.
    regResetConnectionSettings();
    // Leaving the value unwritten is how the -1 case gets no ProxyEnable.
    if (c.enable >= 0) {
      regtest::setRegDword(HKEY_CURRENT_USER, kExplorerSettingsKey, "ProxyEnable", c.enable);
    }
    regtest::setRegString(HKEY_CURRENT_USER, kExplorerSettingsKey, "ProxyServer", c.server);
    regtest::setRegString(HKEY_CURRENT_USER, kExplorerSettingsKey, "AutoConfigURL", c.autoConfig);
    readExplorerSettings();
    EXPECT_EQ(describe(c.want), describe(current())) << c.server << " / " << c.enable;
  }
}

// A Navigator 4 profile whose prefs.js holds the given lines.
class NetscapeProfile : public ConnectionType {
 protected:
  // Besides the file, points the Navigator Users key's CurrentUser at "ada", whose DirRoot is the
  // new folder.
  void writePrefs(const std::string& lines) {
    std::filesystem::path dir = m_root.path() / "profile";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "prefs.js") << lines;
    const char* users = "SOFTWARE\\Netscape\\Netscape Navigator\\Users";
    regtest::setRegString(HKEY_LOCAL_MACHINE, users, "CurrentUser", "ada");
    regtest::setRegString(HKEY_LOCAL_MACHINE, std::string(users) + "\\ada", "DirRoot",
                          dir.string());
  }
  static std::string pref(const std::string& key, const std::string& value) {
    // The value is inserted as given: string values carry their own quotes and numbers do not.
    return "user_pref(\"" + key + "\", " + value + ");\n";
  }
};

TEST_F(NetscapeProfile, PreferencesGiveTheType) {
  struct Case {
    std::string prefs;
    Settings want;
  };
  // Type 1 with a SOCKS server gives 3 (port 1080). Type 1 with an http proxy gives 4, with an
  // empty port. With no type line, an http proxy and its port give 4. Type 2 gives 2 and does not
  // fetch the script. Type 3 gives 1 but keeps the proxy server it read.
  const Case cases[] = {
      {pref("network.proxy.type", "1") + pref("network.hosts.socks_server", "\"s.example\""),
       {3, "", "", "s.example", "1080"}},
      {pref("network.proxy.type", "1") + pref("network.proxy.http", "\"p.example\""),
       {4, "p.example", "", "", ""}},  // no port line: the port stays empty
      {pref("network.proxy.http", "\"p.example\"") + pref("network.proxy.http_port", "3128"),
       {4, "p.example", "3128", "", ""}},
      {pref("network.proxy.type", "2") + pref("network.proxy.autoconfig_url", "\"http://a/p\""),
       {2, "", "", "", ""}},
      {pref("network.proxy.type", "3") + pref("network.proxy.http", "\"p.example\""),
       {1, "p.example", "", "", ""}},
  };
  for (const Case& c : cases) {
    regResetConnectionSettings();
    // Forgetting the profile makes each reading look the folder up in the registry again, rather
    // than reuse the first case's.
    regForgetNetscapeProfile();
    writePrefs(c.prefs);
    readNetscapeSettings();
    EXPECT_EQ(describe(c.want), describe(current())) << c.prefs;
  }
}

TEST_F(ConnectionType, NetscapeWithoutProfileFails) {
  try {
    readNetscapeSettings();
    FAIL() << "no exception";
  } catch (const CRegException& e) {
    // The expected message is 219 with this exact text, trailing blank included.
    EXPECT_EQ(219, e.id());
    EXPECT_EQ("Netscape's network settings could not be found. ", e.text());
  }
}

TEST_F(NetscapeProfile, ProfileFolderIsCachedAndFoundThroughOlderInstallations) {
  // Older installations: <install>/Users/<user>/, beside the Communicator folder.
  std::filesystem::path install = m_root.path() / "Netscape" / "Communicator";
  std::filesystem::create_directories(m_root.path() / "Netscape" / "Users" / "bo");
  std::ofstream(m_root.path() / "Netscape" / "Users" / "bo" / "bookmark.htm") << "x";
  // No HKLM Users key exists here. The user comes from the HKCU Navigator key, and the folder from
  // the install directory of the CurrentVersion, next to which Users/bo lies.
  regtest::setRegString(HKEY_CURRENT_USER, "Software\\Netscape\\Netscape Navigator\\biff",
                        "CurrentUser", "bo");
  regtest::setRegString(HKEY_LOCAL_MACHINE, "Software\\Netscape\\Netscape Navigator",
                        "CurrentVersion", "4.7");
  regtest::setRegString(HKEY_LOCAL_MACHINE, "Software\\Netscape\\Netscape Navigator\\4.7\\Main",
                        "Install Directory", install.string());
  std::string found = findNetscapeFile("bookmark.htm");
  EXPECT_EQ((m_root.path() / "Netscape" / "Users" / "bo" / "bookmark.htm").string(), found);
  // The second file comes from the cached folder, though the registry no longer names it.
  std::ofstream(m_root.path() / "Netscape" / "Users" / "bo" / "prefs.js") << "";
  // With CurrentVersion cleared the registry path no longer leads anywhere, so finding prefs.js
  // shows that the folder was cached by the first look-up.
  regtest::setRegString(HKEY_LOCAL_MACHINE, "Software\\Netscape\\Netscape Navigator",
                        "CurrentVersion", "");
  EXPECT_EQ((m_root.path() / "Netscape" / "Users" / "bo" / "prefs.js").string(),
            findNetscapeFile("prefs.js"));
  // A file missing from the cached folder gives "", not an exception.
  EXPECT_EQ("", findNetscapeFile("missing.js"));
}

TEST(ProxyScript, ReturnValuesGiveTheType) {
  struct Case {
    const char* script;
    Settings want;
  };
  const Case cases[] = {
      // An entry's server is the first of its list.
      {"function F(u,h) { if (h) return \"DIRECT\"; return \"PROXY p.example:8080; DIRECT\"; }",
       {4, "p.example", "8080", "", ""}},
      {"function F(u,h) { return \"SOCKS s.example; PROXY p.example:81\"; }",
       {3, "", "", "s.example", "1080"}},
      // The list is cut at ";" before its first element is read: DIRECT first is direct, the
      // rest only its fall-backs, with or without blanks around the semicolons.
      {"function F(u,h) { return \"DIRECT; PROXY 127.0.0.1:8080\"; }", {1, "", "", "", ""}},
      {"function F(u,h) { return \"DIRECT;PROXY 127.0.0.1:8080\"; }", {1, "", "", "", ""}},
      {"function F(u,h) { return 'direct ; SOCKS s.example:1081; PROXY p.example'; }",
       {1, "", "", "", ""}},
      {"function F(u,h) { return ' PROXY  p.example:8080 ;DIRECT'; }",
       {4, "p.example", "8080", "", ""}},
      {"function F(u,h) { return '; ;SOCKS s.example:1081;'; }", {3, "", "", "s.example", "1081"}},
      // DIRECT first never replaces a proxy that an earlier list gave; a later proxy replaces it.
      {"function F(u,h) { return 'PROXY p.example:81'; return 'DIRECT; PROXY q.example'; }",
       {4, "p.example", "81", "", ""}},
      {"function F(u,h) { return 'DIRECT; PROXY q.example'; return 'PROXY p.example:81'; }",
       {4, "p.example", "81", "", ""}},
      // A server of another scheme than http is refused; a later entry may replace it.
      {"function F(u,h) { return \"PROXY https://p.example:443\"; }", {5, "", "", "", ""}},
      {"function F(u,h) { return 'DIRECT'; return 'SOCKS file://s.example'; }",
       {5, "", "", "", ""}},
      {"function F(u,h) { return 'PROXY https://p.example'; return 'PROXY q.example:81'; }",
       {4, "q.example", "81", "", ""}},
      {"function F(u,h) { return 'DIRECT'; }", {1, "", "", "", ""}},
      {"function F(u,h) { return \"SOCKS s.example\"; }", {3, "", "", "s.example", "1080"}},
      {"function F(u,h) { RETURN \"PROXY http://p.example\"; }", {4, "p.example", "80", "", ""}},
      {"function F(u,h) { return \"PROXY\"; }", {5, "", "", "", ""}},  // no blank: skipped
      {"function F(u,h) { }", {5, "", "", "", ""}},
  };
  for (const Case& c : cases) {
    regResetConnectionSettings();
    // parseAutoProxyScript sets only the servers and ports and returns the type, so the test
    // stores the type itself for describe to see.
    g_connectionType = parseAutoProxyScript(c.script);
    EXPECT_EQ(describe(c.want), describe(current())) << c.script;
  }
  // Return strings are joined in script order with "|" between them and none at the end.
  EXPECT_EQ("DIRECT|PROXY a:1", autoProxyReturns("return \"DIRECT\"; return \"PROXY a:1\""));
}

// A script of upper-case return statements only is read whole, every statement once (how fast:
// bench/registration measures it); the scan ends with the cancel of the transmission when that
// is raised.
TEST(ProxyScript, UpperCaseReturnsAreReadWholeAndTheScanSeesTheCancel) {
  std::string script = "function F(u,h) {";
  int statements = 0;
  // Each statement adds a 32-character comment before an upper-case RETURN, so the scan must step
  // over the comments and match the keyword in any case.
  const std::string statement = " /*" + std::string(32, 'r') + "*/ RETURN 'PROXY p.example:8080';";
  // Appends statements until the script reaches 1 MiB, counting them as it goes.
  for (; script.size() < (1u << 20); ++statements) script += statement;
  std::string entries = autoProxyReturns(script);
  // Each entry "PROXY p.example:8080" is 20 characters plus one "|". Three statements thus give 3
  // × 21 − 1 = 62 characters, since there is no separator after the last.
  EXPECT_EQ(statements * std::string("PROXY p.example:8080|").size() - 1, entries.size());
  CRegCancel cancel;
  // The cancel is raised before the scan starts, so the first check inside the scan must throw
  // 245.
  cancel.raise();
  try {
    autoProxyReturns(script, &cancel);
    FAIL() << "no exception";
  } catch (const CRegException& e) {
    EXPECT_EQ(245, e.id());
  }
}

// The server answers only once the request's headers have ended, as most servers do.
TEST_F(ConnectionType, ScriptIsFetchedWithAVersionAndAHostLine) {
  // The origin replies only after the blank line that ends the headers. A request without
  // "\r\n\r\n" would wait out the 5-second timeout instead of getting the script.
  regtest::Origin origin({regtest::replyOf("function F(u,h) { return \"PROXY 127.0.0.1:3128\"; }")},
                         12, regtest::RequestEnd::Headers);
  g_autoConfigUrl = "http://" + origin.address() + "/proxy.pac";
  EXPECT_EQ(kConnectionProxy, fetchAutoProxyScript(5));
  EXPECT_EQ("127.0.0.1", g_proxyServer);
  EXPECT_EQ("3128", g_proxyPort);
  // Exactly one request must be sent: an HTTP/1.0 GET with only a Host line, ended by an empty
  // line.
  ASSERT_EQ(1u, origin.requests().size());
  EXPECT_EQ("GET /proxy.pac HTTP/1.0\r\nHost: " + origin.address() + "\r\n\r\n",
            origin.requests()[0]);
}

}  // namespace
