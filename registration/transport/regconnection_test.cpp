// The registration request against servers of the test on 127.0.0.1.
#include "regconnection.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>

#include "regconntype.h"
#include "regdiag.h"
#include "regexchange.h"
#include "regloopback_testutil.h"
#include "regswitch.h"
#include "root.h"

namespace {

using regtest::Origin;
using regtest::Reply;
using regtest::replyOf;

constexpr char kQuery[] = "fname=Ada&lname=Lovelace";
constexpr char kOk[] = "HTTP/1.0 200 OK\r\n\r\nresult1=Success\r\n";

std::string gatewayRequest(const std::string& prefix = "") {
  return "GET " + prefix + kGatewayPath + kQuery + " HTTP/1.0 \r\n\r\n";
}

std::string location(const std::string& address) {
  return "HTTP/1.0 302 Moved\r\nLocation: " + address + "\r\nContent-Type: text/html\r\n\r\n";
}

TEST(RegistrationReply, EvaluationAndTarget) {
  struct Case {
    std::string reply;
    RegReply want;
    const char* target;  // host:port prefix after the reply
  };
  const std::string gw = kGatewayPath;
  const Case cases[] = {
      {"RESULT1=SUCCESS", RegReply::Succeeded, "h.example:8080/reg"},
      {"<html>Result1=success</html>", RegReply::Succeeded, "h.example:8080/reg"},
      {"result1=failure", RegReply::NotPosted, "h.example:8080/reg"},
      {location("http://other.example/x" + gw + "own=1") + "RESULT1=SUCCESS", RegReply::Redirected,
       "other.example:8080/x"},
      {location("HTTP://other.example:81" + gw), RegReply::Redirected, "other.example:81"},
      {location("http://other.example:" + gw), RegReply::Redirected, "other.example:80"},
      // A relative location keeps the host; only the header's own line counts.
      {location("/y" + gw) + "<a href=\"http://z.example" + gw + "\">", RegReply::Redirected,
       "h.example:8080/y"},
      {location("http://other.example/nothing") + gw, RegReply::BadRedirection,
       "h.example:8080/reg"},
      {"<a HREF=\"http://no.example/\">x</a> <A href=\"http://z.example:90/p" + gw + "q\">",
       RegReply::Redirected, "z.example:90/p"},
      {"<a href=\"http://no.example/\">x</a>", RegReply::BadRedirection, "h.example:8080/reg"},
      // A link or the word "location:" that names no gateway leaves the marker to decide; a
      // redirection to the gateway still wins over the marker.
      {"HTTP/1.0 200 OK\r\n\r\nThank you. RESULT1=SUCCESS <a href=\"/home\">", RegReply::Succeeded,
       "h.example:8080/reg"},
      {"HTTP/1.0 200 OK\r\n\r\nYour location: Berlin\r\nLocation: here\r\nresult1=success",
       RegReply::Succeeded, "h.example:8080/reg"},
      {"<a href=\"/home\">RESULT1=SUCCESS<a href=\"http://z.example" + gw + "\">",
       RegReply::Redirected, "z.example:8080"},
      {"Location: Berlin\r\n<a href=\"/home\">", RegReply::BadRedirection, "h.example:8080/reg"},
      // Only http is followed; a port must be 1 to 65535; a host must hold no NUL byte.
      {location("https://other.example" + gw), RegReply::BadRedirection, "h.example:8080/reg"},
      {location("FTP://other.example/x" + gw), RegReply::BadRedirection, "h.example:8080/reg"},
      {"<a href=\"https://z.example" + gw + "\">", RegReply::BadRedirection, "h.example:8080/reg"},
      {location("url=http://other.example" + gw), RegReply::Redirected, "other.example:8080"},
      {location("http://other.example:99999" + gw), RegReply::BadRedirection, "h.example:8080/reg"},
      {location("http://other.example:-1" + gw), RegReply::BadRedirection, "h.example:8080/reg"},
      {location("http://other.example:abc" + gw), RegReply::BadRedirection, "h.example:8080/reg"},
      {location("http://other.example:0" + gw), RegReply::BadRedirection, "h.example:8080/reg"},
      {location("http://other.example:65535" + gw), RegReply::Redirected, "other.example:65535"},
      {location(std::string("http://127.0.0.1\0.evil", 20) + gw), RegReply::BadRedirection,
       "h.example:8080/reg"},
      // An address holding a control byte or a blank would go into the next request line, where
      // it could end the line and add headers or a second request of its own.
      {"<a href=\"http://z.example/x HTTP/1.0\r\nX-Injected: 1\r\n\r\nGET /y" + gw + "\">",
       RegReply::BadRedirection, "h.example:8080/reg"},
      {"<a href=\"/x\nX-Injected: 1" + gw + "\">", RegReply::BadRedirection, "h.example:8080/reg"},
      {location("http://other.example/x\rX-Injected: 1" + gw), RegReply::BadRedirection,
       "h.example:8080/reg"},
      {location("http://other.example/x y" + gw), RegReply::BadRedirection, "h.example:8080/reg"},
      {"<a href=\"http://z.example /x" + gw + "\">", RegReply::BadRedirection,
       "h.example:8080/reg"},
      {location("/x\ty" + gw), RegReply::BadRedirection, "h.example:8080/reg"},
      {location("/x\x01y" + gw), RegReply::BadRedirection, "h.example:8080/reg"},
      {location("/x\x7fy" + gw), RegReply::BadRedirection, "h.example:8080/reg"},
      {location("/x%0d%0ay" + gw), RegReply::Redirected, "h.example:8080/x%0d%0ay"},
      // A port is digits alone: no trailing text, blank, second colon or sign.
      {location("http://other.example:8080abc" + gw), RegReply::BadRedirection,
       "h.example:8080/reg"},
      {location("http://other.example:1:2" + gw), RegReply::BadRedirection, "h.example:8080/reg"},
      {location("http://other.example:+81" + gw), RegReply::BadRedirection, "h.example:8080/reg"},
      {"<a href=\"http://z.example:80 80/p" + gw + "\">", RegReply::BadRedirection,
       "h.example:8080/reg"},
      {location("http:127.0.0.1/x" + gw), RegReply::BadRedirection, "h.example:8080/reg"},
      {location("http://other.example:00081" + gw), RegReply::Redirected, "other.example:00081"},
  };
  for (const Case& c : cases) {
    CRegTarget target = regParseTarget("h.example:8080/reg");
    EXPECT_EQ(c.want, regEvaluateReply(c.reply, gw, target)) << c.reply;
    EXPECT_EQ(c.target, target.host + ":" + target.port + target.pathPrefix) << c.reply;
  }
}

TEST(RegistrationReply, RequestLine) {
  CRegTarget target = regParseTarget("h.example/reg");
  EXPECT_EQ("h.example", target.host);
  EXPECT_EQ("80", target.port);
  EXPECT_EQ("GET /reg/g?q HTTP/1.0 \r\n\r\n",
            regRequestText(kConnectionDirect, target, "/g?", "q"));
  EXPECT_EQ("GET http://h.example/reg/g?q HTTP/1.0 \r\n\r\n",
            regRequestText(kConnectionProxy, target, "/g?", "q"));
  target = regParseTarget("h.example:8080");
  EXPECT_EQ("GET http://h.example:8080/g?q HTTP/1.0 \r\n\r\n",
            regRequestText(kConnectionProxy, target, "/g?", "q"));
}

TEST(RegistrationReply, SocketErrorTexts) {
  EXPECT_EQ("The connection was refused.", regSocketErrorText(10061, 1507));
  EXPECT_EQ("Connecting to the server failed with error code: ",
            regSocketErrorText(10004, 1507));  // step kind: the step's message
  EXPECT_EQ("Receiving data failed with error code:  10054", regSocketErrorText(10054, 1510));
  EXPECT_EQ("Receiving data failed with error code:  5", regSocketErrorText(5, 1510));
}

// The registry of a fresh root says: Internet Explorer, direct unless a test says otherwise.
class Registration : public ::testing::Test {
 protected:
  void SetUp() override {
    regResetSwitches();
    regResetConnectionSettings();
    regSetDiag(&m_log);
    regtest::setRegString(HKEY_CLASSES_ROOT, ".htm", "", "htmlfile");
  }
  void TearDown() override { regSetDiag(nullptr); }

  void explorer(int enable, const std::string& server, const std::string& autoConfig = "") {
    regtest::setRegDword(HKEY_CURRENT_USER, kExplorerSettingsKey, "ProxyEnable", enable);
    regtest::setRegString(HKEY_CURRENT_USER, kExplorerSettingsKey, "ProxyServer", server);
    regtest::setRegString(HKEY_CURRENT_USER, kExplorerSettingsKey, "AutoConfigURL", autoConfig);
  }

  // sendRegistration's result, or the failure's id and text.
  std::string send(const std::string& server, int timeout = 5, const std::string& query = kQuery) {
    CRegConnection connection;
    try {
      return std::to_string(
          connection.sendRegistration(query, timeout, server, kGatewayPath, &m_reply));
    } catch (const CRegException& e) {
      return std::to_string(e.id()) + " " + e.text();
    }
  }

  zkroot::ScopedRoot m_root;
  std::ostringstream m_log;
  std::string m_reply;
};

TEST_F(Registration, DirectRequestIsTheExactLine) {
  Origin origin({replyOf(kOk)});
  EXPECT_EQ("1", send(origin.address()));
  ASSERT_EQ(1u, origin.requests().size());
  EXPECT_EQ(gatewayRequest(), origin.requests()[0]);
  EXPECT_NE(std::string::npos, m_log.str().find("Connection type: Direct"));
}

TEST_F(Registration, RepliesDecideTheOutcome) {
  Origin ok({replyOf(kOk)});
  const std::string gw = kGatewayPath;
  std::string big(10000, 'x');
  struct Case {
    std::vector<Reply> replies;
    std::string want;
  };
  const Case cases[] = {
      {{replyOf("HTTP/1.0 200 OK\r\n\r\nsorry")}, "219 Posting the data was not successful. "},
      {{replyOf("")}, "219 Posting the data was not successful. "},  // closed without data
      {{Reply{{"HTTP/1.0 200 OK\r\n\r\n", big, std::string("\0", 1), big, "RESULT1=SUCCESS"}}},
       "1"},
      {{replyOf(location("http://127.0.0.1/elsewhere"))},
       "219 Bad redirection data was received. "},
      {{replyOf("<a href=\"/nowhere\">")}, "219 Bad redirection data was received. "},
      {{replyOf("HTTP/1.0 200 OK\r\n\r\nThank you. RESULT1=SUCCESS <a href=\"/home\">")}, "1"},
      {{replyOf(location("https://" + ok.address() + gw))},
       "219 Bad redirection data was received. "},
      {{replyOf(location("http://127.0.0.1:99999" + gw))},
       "219 Bad redirection data was received. "},
      {{replyOf(location("http://127.0.0.1" + std::string(1, '\0') +
                         ".evil:" + std::to_string(ok.port()) + gw))},
       "219 Bad redirection data was received. "},
      // A link whose address would split the request is refused before anything is sent to it.
      {{replyOf("<a href=\"http://" + ok.address() + "/x HTTP/1.0\r\nX-Injected: 1\r\n\r\nGET /y" +
                gw + "\">")},
       "219 Bad redirection data was received. "},
      {{replyOf(location("http://" + ok.address() + "/x\rX-Injected: 1" + gw))},
       "219 Bad redirection data was received. "},
      {{replyOf(location("http://" + ok.address() + "abc" + gw))},
       "219 Bad redirection data was received. "},
      {{replyOf(location("http:127.0.0.1/x" + gw))}, "219 Bad redirection data was received. "},
  };
  for (const Case& c : cases) {
    Origin origin(c.replies);
    EXPECT_EQ(c.want, send(origin.address())) << c.replies[0].chunks[0];
    if (c.replies[0].chunks.size() > 1) {
      EXPECT_EQ(2 * big.size() + 1 + 34, m_reply.size());
    }
  }
  EXPECT_EQ(0, ok.connections());
}

TEST_F(Registration, RedirectionsAreFollowedUpToSix) {
  Origin second({replyOf(kOk)});
  std::string toSecond = "http://" + second.address() + "/x" + kGatewayPath + "own=query";
  Origin first({replyOf(location(toSecond))});
  EXPECT_EQ("1", send(first.address()));
  ASSERT_EQ(1u, second.requests().size());
  EXPECT_EQ(gatewayRequest("/x"), second.requests()[0]);

  Origin hrefPage({replyOf("<a href=\"http://" + second.address() + kGatewayPath + "\">go</a>")});
  EXPECT_EQ("1", send(hrefPage.address()));

  std::string again = location(std::string("/loop") + kGatewayPath);
  std::vector<Reply> six(6, replyOf(again));
  six.push_back(replyOf(kOk));
  Origin sixTimes(six);
  EXPECT_EQ("1", send(sixTimes.address()));
  ASSERT_EQ(7u, sixTimes.requests().size());
  EXPECT_EQ(gatewayRequest("/loop"), sixTimes.requests()[6]);

  Origin sevenTimes({replyOf(again)});
  EXPECT_EQ("219 Aborting post -- too many levels of redirection. ", send(sevenTimes.address()));
  EXPECT_EQ(7u, sevenTimes.requests().size());
}

// Each time-out test's peer ends, long after the time-out, in a way that gives another outcome
// than the time-out: a request that waited past its time-out fails otherwise, however slow the
// machine, and no test bounds its own time.
constexpr int kLongAfterTheTimeOutMs = 60000;

// A peer that says nothing, then closes without a reply (the closed connection would be "not
// successful").
TEST_F(Registration, SilenceTimesOut) {
  Origin origin({Reply{{""}, false, kLongAfterTheTimeOutMs}});
  EXPECT_EQ("219 The request timed out. ", send(origin.address(), 1));
}

// A peer that sends a byte every half second keeps each wait short: the time-out bounds the
// whole attempt, direct, through a proxy, for the proxy script and for the SOCKS reply. (A
// time-out of each wait would read the trickle to its end, not successful or not a script, or
// the SOCKS grant and then the origin's success.)
TEST_F(Registration, ATricklingPeerTimesOutWithinTheAttempt) {
  Origin ok({replyOf(kOk)});
  for (const std::string path : {"direct", "proxy", "script", "socks"}) {
    std::string head = path == "script" ? "function F(u,h) {" : "HTTP/1.0 200 OK\r\n\r\n";
    Origin peer({regtest::trickle(head, 500, kLongAfterTheTimeOutMs)});
    regtest::SocksServer socks(regtest::SocksServer::Mode::Trickle);
    regResetConnectionSettings();
    explorer(0, "");
    if (path == "proxy") explorer(1, peer.address());
    if (path == "script") explorer(0, "", "http://" + peer.address() + "/p.pac");
    if (path == "socks") explorer(1, "socks=" + socks.address());
    EXPECT_EQ("219 The request timed out. ",
              send(path == "direct" ? peer.address() : ok.address(), 2))
        << path;
  }
}

// Redirections that each come just inside the time-out share it with the request: the chain
// times out instead of taking the time-out once for each of its seven requests (and failing as
// too many). Each reply takes 1.2 s at least, so no third request starts within 2 s; a slow
// machine may not start the second.
TEST_F(Registration, SlowRedirectionsShareTheTimeOut) {
  Reply slowRedirection{
      {"HTTP/1.0 302 Moved\r\n", std::string("Location: /again") + kGatewayPath + "\r\n\r\n"}};
  slowRedirection.pauseMs = 600;  // 1.2 s a reply, to its close
  Origin origin({slowRedirection});
  EXPECT_EQ("219 The request timed out. ", send(origin.address(), 2));
  EXPECT_LE(origin.requests().size(), 2u);
}

// A reply or a proxy script past 1 MiB is refused once it passes that size, however it would
// end (one of exactly 1 MiB is read whole); the debug log keeps only the reply's first part.
TEST_F(Registration, RepliesAndScriptsAreCapped) {
  const std::string head = "HTTP/1.0 200 OK\r\n\r\n";
  const std::string big(2 << 20, 'x');
  const std::string marker = "RESULT1=SUCCESS";
  Origin whole({Reply{{head, std::string((1 << 20) - head.size() - marker.size(), 'x'), marker}}});
  EXPECT_EQ("1", send(whole.address()));
  EXPECT_EQ(1u << 20, m_reply.size());
  m_log.str("");
  Origin marked({Reply{{head, big, marker}}});
  EXPECT_EQ("219 Posting the data was not successful. ", send(marked.address()));
  EXPECT_LT(m_log.str().size(), 64u << 10);
  Origin endless({regtest::stream(head, 2ull << 30)});
  EXPECT_EQ("219 Posting the data was not successful. ", send(endless.address()));
  EXPECT_LT(endless.sentBytes(), 64ull << 20);
  Origin script({Reply{{"function F(u,h) {" + big, "return \"PROXY 127.0.0.1:1\"; }"}}});
  explorer(0, "", "http://" + script.address() + "/p.pac");
  EXPECT_EQ("219 Your Internet connection method could not be determined. ",
            send(marked.address()));
}

// A peer that accepts nothing and reads nothing: a connect succeeds through its listen queue,
// and a send stops once the system's buffers are full. It closes its listener when it goes, or
// after holdMs at the latest, which resets the connection: a send without a deadline then ends
// with that failure instead of hanging the test, and a connect waiting for a full queue is
// refused.
class DeafPeer {
 public:
  explicit DeafPeer(int holdMs, int backlog = 4)
      : m_listen(regtest::listenLoopback(backlog, m_port)) {
    m_thread = std::thread([this, holdMs] {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_done.wait_for(lock, std::chrono::milliseconds(holdMs), [this] { return m_gone; });
      ::close(m_listen);
    });
  }
  ~DeafPeer() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_gone = true;
    }
    m_done.notify_all();
    m_thread.join();
  }
  DeafPeer(const DeafPeer&) = delete;
  DeafPeer& operator=(const DeafPeer&) = delete;
  int port() const { return m_port; }
  std::string address() const { return "127.0.0.1:" + std::to_string(m_port); }
  // Waits up to timeoutMs for a connection to come into the listen queue: true when one has.
  bool connected(int timeoutMs) const {
    pollfd fd{m_listen, POLLIN, 0};
    return ::poll(&fd, 1, timeoutMs) == 1;
  }

 private:
  int m_port = 0;
  int m_listen;
  std::mutex m_mutex;
  std::condition_variable m_done;
  bool m_gone = false;  // guarded by m_mutex
  std::thread m_thread;
};

// A query twice the largest send buffer that the system gives a socket (8 MiB at least): more
// than the sender's buffer and that of a receiver that never reads hold together.
std::string queryPastTheSocketBuffers() {
  std::size_t low = 0, initial = 0, largest = 0;
  std::ifstream("/proc/sys/net/ipv4/tcp_wmem") >> low >> initial >> largest;
  return "q=" + std::string(std::max<std::size_t>(2 * largest, 8u << 20), 'x');
}

// The send of the request is part of the exchange: a peer that does not take it ends it at the
// time-out, as a silent one does.
TEST_F(Registration, ASendThatThePeerDoesNotTakeTimesOut) {
  DeafPeer peer(kLongAfterTheTimeOutMs);
  EXPECT_EQ("219 The request timed out. ", send(peer.address(), 1, queryPastTheSocketBuffers()));
}

TEST_F(Registration, ConnectIsBoundedByTheTimeOut) {
  // A listener that never accepts, its queue filled by a first connection: the next connect
  // waits for an answer that does not come (until the listener closes and refuses it).
  DeafPeer peer(kLongAfterTheTimeOutMs, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(peer.port()));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int first = ::socket(AF_INET, SOCK_STREAM, 0);
  ::connect(first, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ASSERT_TRUE(peer.connected(kLongAfterTheTimeOutMs));
  EXPECT_EQ("219 The request timed out. ", send(peer.address(), 1));
  ::close(first);
}

TEST_F(Registration, NamesAddressesAndRefusals) {
  Origin origin({replyOf(kOk)});
  EXPECT_EQ("1", send("localhost:" + std::to_string(origin.port())));
  EXPECT_EQ("219 DNS resolution failed. ",
            send("no-such-host.invalid:" + std::to_string(origin.port())));
  EXPECT_EQ("219 DNS resolution failed. ", send("127.0.0.300:" + std::to_string(origin.port())));
  EXPECT_EQ(1, origin.connections());
  // A port nobody listens on: bound, then closed again.
  int port = 0;
  ::close(regtest::listenLoopback(1, port));
  EXPECT_EQ("219 The connection was refused. ", send("127.0.0.1:" + std::to_string(port)));
  // A port out of range or a name with a NUL byte in it is refused, not wrapped or cut.
  EXPECT_EQ("219 The host address was invalid. ", send("127.0.0.1:99999"));
  EXPECT_EQ("219 The host address was invalid. ",
            send("127.0.0.1:" + std::to_string(origin.port() + 65536)));
  EXPECT_EQ("219 DNS resolution failed. ",
            send(std::string("127.0.0.1\0.evil:", 16) + std::to_string(origin.port())));
  EXPECT_EQ("219 DNS resolution failed. ",
            send(std::string("localhost\0.evil:", 16) + std::to_string(origin.port())));
  // A port is digits alone; a host or path holding a control byte or a blank would split the
  // request line.
  const std::string at = std::to_string(origin.port());
  const std::string refused[] = {
      "127.0.0.1:" + at + "abc", "127.0.0.1:" + at + " 80", "127.0.0.1:1:" + at, "127.0.0.1:+" + at,
      "127.0.0.1:" + at + "/x HTTP/1.0\r\nX-Injected: 1\r\n", "127.0.0.1:" + at + "/x\ry",
      // Checked before the look-up, which would fail on the blank.
      "127.0.0.1 x:9", "local host:" + at, "localhost\t:" + at, "no-such-host.invalid\x7f:" + at};
  for (const std::string& server : refused) {
    EXPECT_EQ("219 The host address was invalid. ", send(server)) << server;
  }
  EXPECT_EQ(1, origin.connections());
}

// Settings and script entries that name no usable server: an empty host or a port that is
// not 1 to 65535 leaves the connection method undetermined.
TEST_F(Registration, SettingsWithoutAUsableServer) {
  Origin origin({replyOf(kOk)});
  Origin p99999({replyOf("function F(u,h) { return \"PROXY 127.0.0.1:99999\"; }")});
  Origin emptyHost(
      {replyOf("function F(u,h) { return \"PROXY :" + std::to_string(origin.port()) + "\"; }")});
  Origin blank({replyOf("function F(u,h) { return \"PROXY  \"; }")});
  Origin socksPort({replyOf("function F(u,h) { return \"SOCKS 127.0.0.1:-1\"; }")});
  const std::string port = std::to_string(origin.port());
  Origin trailing({replyOf("function F(u,h) { return \"PROXY 127.0.0.1:" + port + "abc\"; }")});
  Origin twoColons({replyOf("function F(u,h) { return \"SOCKS 127.0.0.1:1:" + port + "\"; }")});
  Origin direct({replyOf("function F(u,h) { return 'DIRECT'; }")});
  struct Case {
    std::string proxyServer, autoConfig;
  };
  const Case cases[] = {
      {"127.0.0.1:99999", ""},
      {"127.0.0.1:abc", ""},
      {"socks=127.0.0.1:-1", ""},
      // A port is digits alone, wherever it is read.
      {"127.0.0.1:" + port + "abc", ""},
      {"127.0.0.1:" + port + " 80", ""},
      {"http=127.0.0.1:1:" + port, ""},
      {"socks=127.0.0.1:" + port + "x", ""},
      {"", "http://" + trailing.address() + "/p.pac"},
      {"", "http://" + twoColons.address() + "/p.pac"},
      {"", "http://" + direct.address() + "x/p.pac"},
      {"", "http://" + direct.address() + "/p.pac HTTP/1.0\r\nX-Injected: 1\r\n"},
      {"", "http://" + p99999.address() + "/p.pac"},
      {"", "http://" + emptyHost.address() + "/p.pac"},
      {"", "http://" + blank.address() + "/p.pac"},
      {"", "http://" + socksPort.address() + "/p.pac"},
      {"", "http://127.0.0.1:99999/p.pac"},
  };
  for (const Case& c : cases) {
    explorer(c.proxyServer.empty() ? 0 : 1, c.proxyServer, c.autoConfig);
    EXPECT_EQ("219 Your Internet connection method could not be determined. ",
              send(origin.address()))
        << c.proxyServer << c.autoConfig;
  }
  EXPECT_EQ(0, origin.connections());
}

// A proxy script's address, or a server that a script names, of another scheme than http is
// refused as a redirection to one is, and the debug log says why; its scheme is never taken
// for a host name.
TEST_F(Registration, ProxyScriptsOfAnotherSchemeAreRefused) {
  Origin origin({replyOf(kOk)});
  Origin direct({replyOf("function F(u,h) { return 'DIRECT'; }")});
  const std::string scripts[] = {
      "function F(u,h) { return \"PROXY https://" + origin.address() + "\"; }",
      "function F(u,h) { return 'DIRECT'; return \"SOCKS file://" + origin.address() + "\"; }",
      "function F(u,h) { return \"PROXY ftp://" + origin.address() + "; DIRECT\"; }",
  };
  for (const std::string& script : scripts) {
    Origin pac({replyOf(script)});
    explorer(0, "", "http://" + pac.address() + "/proxy.pac");
    m_log.str("");
    EXPECT_EQ("219 Your Internet connection method could not be determined. ",
              send(origin.address()))
        << script;
    EXPECT_NE(std::string::npos, m_log.str().find("another scheme than http")) << script;
  }
  const std::string addresses[] = {"https://" + direct.address() + "/proxy.pac",
                                   "file:///etc/proxy.pac",
                                   "FILE://" + direct.address() + "/proxy.pac"};
  for (const std::string& address : addresses) {
    explorer(0, "", address);
    m_log.str("");
    EXPECT_EQ("219 Your Internet connection method could not be determined. ",
              send(origin.address()))
        << address;
    EXPECT_NE(std::string::npos, m_log.str().find("another scheme than http")) << address;
  }
  EXPECT_EQ(0, origin.connections());
  EXPECT_EQ(0, direct.connections());
}

TEST_F(Registration, UnknownBrowserOrConnectionTypeFails) {
  regtest::setRegString(HKEY_CLASSES_ROOT, ".htm", "", "");
  EXPECT_EQ("219 Your default Internet browser could not be determined. ", send("127.0.0.1:1"));
  regtest::setRegString(HKEY_CLASSES_ROOT, ".htm", "", "htmlfile");
  Origin script({replyOf("function F(u,h) { }")});
  explorer(0, "", "http://" + script.address() + "/p.pac");
  EXPECT_EQ("219 Your Internet connection method could not be determined. ", send("127.0.0.1:1"));
}

TEST_F(Registration, ThroughAnHttpProxy) {
  Origin origin({replyOf(kOk)});
  regtest::HttpProxy proxy;
  // The target's name is left to the proxy: only it needs to resolve it.
  std::string target = "localhost:" + std::to_string(origin.port());
  for (const std::string& setting :
       {proxy.address(), "ftp=f:21;http=" + proxy.address() + ";socks=127.0.0.1:1"}) {
    explorer(1, setting);
    EXPECT_EQ("1", send(target)) << setting;
  }
  ASSERT_EQ(2u, proxy.requests().size());
  EXPECT_EQ("GET http://" + target + kGatewayPath + kQuery + " HTTP/1.0 \r\n\r\n",
            proxy.requests()[1]);
  EXPECT_EQ(gatewayRequest(), origin.requests()[1]);
}

TEST_F(Registration, ThroughASocksServer) {
  Origin origin({replyOf(kOk)});
  struct Case {
    regtest::SocksServer::Mode mode;
    std::string want;
  };
  const Case cases[] = {
      {regtest::SocksServer::Mode::Grant, "1"},
      {regtest::SocksServer::Mode::Refuse, "219 Error connecting to the Socks server. "},
      {regtest::SocksServer::Mode::Short, "219 Error connecting to the Socks server. "},
      {regtest::SocksServer::Mode::Silent, "219 The request timed out. "},
      // A reply of another version, and bytes before the request was sent, break the protocol.
      {regtest::SocksServer::Mode::BadVersion, "219 Error connecting to the Socks server. "},
      {regtest::SocksServer::Mode::Eager, "219 Error connecting to the Socks server. "},
  };
  for (const Case& c : cases) {
    regtest::SocksServer socks(c.mode);
    explorer(1, "socks=" + socks.address());
    EXPECT_EQ(c.want, send(origin.address(), 1));
    ASSERT_EQ(1u, socks.requests().size());
    EXPECT_EQ("ok " + std::to_string(origin.port()), socks.requests()[0]);
  }
  EXPECT_EQ(1u, origin.requests().size());
}

TEST_F(Registration, ThroughAProxyScript) {
  Origin origin({replyOf(kOk)});
  regtest::HttpProxy proxy;
  regtest::SocksServer socks(regtest::SocksServer::Mode::Grant);
  const std::string scripts[] = {
      "function F(u,h) { return \"PROXY " + proxy.address() + "\"; }",
      "function F(u,h) { return \"SOCKS " + socks.address() + "\"; }",
      "function F(u,h) { return 'DIRECT'; }",
  };
  for (const std::string& script : scripts) {
    Origin pac({replyOf(script)});
    explorer(0, "", "http://" + pac.address() + "/proxy.pac");
    EXPECT_EQ("1", send(origin.address())) << script;
  }
  EXPECT_EQ(1u, proxy.requests().size());
  EXPECT_EQ(1u, socks.requests().size());
  EXPECT_EQ(3u, origin.requests().size());
}

TEST_F(Registration, ThroughTheNetscapeProfile) {
  Origin origin({replyOf(kOk)});
  regtest::HttpProxy proxy;
  std::filesystem::path dir = m_root.path() / "profile";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "prefs.js") << "user_pref(\"network.proxy.type\", 1);\n"
                                  << "user_pref(\"network.proxy.http\", \"127.0.0.1\");\n"
                                  << "user_pref(\"network.proxy.http_port\", " << proxy.port()
                                  << ");\n";
  regtest::setRegString(HKEY_CLASSES_ROOT, ".htm", "", "NetscapeMarkup");
  const char* users = "SOFTWARE\\Netscape\\Netscape Navigator\\Users";
  regtest::setRegString(HKEY_LOCAL_MACHINE, users, "CurrentUser", "ada");
  regtest::setRegString(HKEY_LOCAL_MACHINE, std::string(users) + "\\ada", "DirRoot", dir.string());
  EXPECT_EQ("1", send(origin.address()));
  EXPECT_EQ(1u, proxy.requests().size());
}

// The connecting dialog of a test: it starts after startDelayMs (an end asked for before is
// lost, as with a window not yet shown) and, when cancelAfterMs >= 0, the user cancels then;
// with a cancelWhen, the user cancels as soon as that has come true (it waits with a deadline
// of its own).
class TestDialog : public CRegConnectingView {
 public:
  TestDialog(int startDelayMs, int cancelAfterMs, std::function<bool()> cancelWhen = nullptr)
      : m_startDelayMs(startDelayMs),
        m_cancelAfterMs(cancelAfterMs),
        m_cancelWhen(std::move(cancelWhen)) {}
  int runModal(const CRegConnection& connection) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(m_startDelayMs));
    if (m_cancelWhen) {
      EXPECT_TRUE(m_cancelWhen());
      return kConnectCancelled;
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    m_running = true;
    if (connection.finished()) return kConnectEnded;
    auto limit = std::chrono::milliseconds(m_cancelAfterMs >= 0 ? m_cancelAfterMs : 20000);
    bool ended = m_ended.wait_for(lock, limit, [this] { return m_code != 0; });
    m_running = false;
    return ended ? m_code : kConnectCancelled;
  }
  void endModal(int code) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_running) return;
    m_code = code;
    m_ended.notify_all();
  }

 private:
  int m_startDelayMs;
  int m_cancelAfterMs;
  std::function<bool()> m_cancelWhen;
  std::mutex m_mutex;
  std::condition_variable m_ended;
  bool m_running = false;  // guarded by m_mutex
  int m_code = 0;          // guarded by m_mutex
};

class Transmission : public Registration {
 protected:
  void SetUp() override {
    Registration::SetUp();
    CRegCommandLineInfo().ParseParam("connect=Direct", true, true);
  }
  void TearDown() override {
    unsetenv("TAMREL_SERVER_HOST");
    Registration::TearDown();
  }
  std::string run(TestDialog& dialog, const std::string& query = kQuery) {
    CRegConnection connection;
    connection.setQuery(query);
    try {
      connection.runTransmission(dialog);
      return "ok";
    } catch (const CRegException& e) {
      return std::to_string(e.id()) + " " + e.text();
    }
  }
};

TEST_F(Transmission, SucceedsAndFailsBesideTheDialog) {
  Origin origin({replyOf(kOk), replyOf("no")});
  setenv("TAMREL_SERVER_HOST", origin.address().c_str(), 1);
  TestDialog dialog(0, -1);
  EXPECT_EQ("ok", run(dialog));
  EXPECT_EQ(gatewayRequest(), origin.requests()[0]);
  TestDialog again(0, -1);
  EXPECT_EQ("219 Posting the data was not successful. ", run(again));
}

TEST_F(Transmission, ADialogThatStartsLateEndsItself) {
  Origin origin({replyOf(kOk)});
  setenv("TAMREL_SERVER_HOST", origin.address().c_str(), 1);
  TestDialog late(1500, -1);
  EXPECT_EQ("ok", run(late));
}

// Waits until the condition holds: false after a minute (a loaded machine).
bool eventually(const std::function<bool()>& condition) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// A cancel ends the wait for a silent server, as it does the fetch of a proxy script from a
// silent one: the user cancels once the server has the request (a cancel that did not end the
// wait would end in the time-out of 45 s).
TEST_F(Transmission, CancelWhileTheServerIsSilent) {
  for (bool script : {false, true}) {
    SCOPED_TRACE(script ? "proxy script" : "direct");
    Origin origin({regtest::silence()});
    setenv("TAMREL_SERVER_HOST", origin.address().c_str(), 1);
    if (script) explorer(0, "", "http://" + origin.address() + "/proxy.pac");
    TestDialog dialog(0, -1,
                      [&origin] { return eventually([&] { return !origin.requests().empty(); }); });
    EXPECT_EQ("245 Your registration has been canceled. ", run(dialog));
    EXPECT_EQ(1u, origin.requests().size());
  }
}

// A cancel ends the send of a request that the server does not take: the user cancels once the
// connection is there, as the request goes out (a cancel that did not end the send would end
// when the peer resets the connection, or in the time-out of 45 s).
TEST_F(Transmission, CancelWhileTheServerDoesNotTakeTheRequest) {
  DeafPeer peer(30000);
  setenv("TAMREL_SERVER_HOST", peer.address().c_str(), 1);
  TestDialog dialog(0, -1, [&peer] { return peer.connected(30000); });
  EXPECT_EQ("245 Your registration has been canceled. ", run(dialog, queryPastTheSocketBuffers()));
}

// A script of upper-case return statements just under the size cap is read and followed: the
// proxy it names gets the request, and a cancel while that proxy is silent ends the
// transmission.
TEST_F(Transmission, CancelAfterALargeProxyScript) {
  Origin proxy({regtest::silence()});
  std::string script = "function F(u,h) {";
  const std::string statement =
      " /*" + std::string(32, 'r') + "*/ RETURN \"PROXY " + proxy.address() + "\";";
  while (script.size() < (1000u << 10)) script += statement;
  Origin pac({replyOf(script + " }")});
  explorer(0, "", "http://" + pac.address() + "/proxy.pac");
  TestDialog dialog(0, -1,
                    [&proxy] { return eventually([&] { return !proxy.requests().empty(); }); });
  EXPECT_EQ("245 Your registration has been canceled. ", run(dialog));
}

}  // namespace
