/*
 * Tests the server About dialog against a fake query function, a small message catalogue and a
 * small dialog template, so no server is needed. The fake answers from the global gServer, which
 * SetUp resets and each test may change before running the dialog. It also records what the dialog
 * passed in its logon. whenModal scripts what happens once the modal dialog is shown. The cases
 * cover the row texts, the logon, failed queries and the height on a short screen; without a
 * display they are skipped.
 */
#include "daboutsrv.h"

#include <gtest/gtest.h>
#include <wx/dialog.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "agtrc.h"
#include "frame.h"
#include "nls_testutil.h"
#include "uidriver.h"
#include "uitestutil.h"

namespace {

// Only the messages the dialog formats, with short texts the tests compare against.
const char kCatalogue[] = R"cat(164 ABOUT_CLIENT_VERSION Z - uint,uint,uint "api %u.%u.%u"
165 ABOUT_SERVER_VERSION Z - uint,uint,uint,uint "server %u.%u.%u.%u"
166 NOT_AVAILABLE Z - - "(none)"
5200 WORD_ON Z - - "on"
5201 WORD_OFF Z - - "off"
5202 WORD_CLIENT_DECIDES Z - - "client"
)cat";

// The template the dialog is built from: the fields and the close button it looks up by control
// id.
const char kBundle[] = R"(
dialog 506 0 0 420 300 "Storage Server" resizable
  edit 2018 150 10 260 24 "" readonly
  edit 2028 150 36 260 24 "" readonly
  edit 2030 150 62 260 24 "" readonly
  edit 2031 150 88 260 24 "" readonly
  edit 2032 150 114 260 24 "" readonly
  edit 2029 150 140 260 24 "" readonly
  edit 2033 150 166 260 24 "" readonly
  edit 2034 150 192 260 24 "" readonly
  edit 2035 150 218 260 24 "" readonly
  edit 2036 150 244 260 24 "" readonly
  button 2015 326 270 84 26 "Close" default
end
)";

// What the fake server query answers, and what it was asked.
struct FakeServer {
  pelkSessInfo info{};
  pelkApiVersion api{8, 1, 4};
  int rc = 0;
  std::string text;
  int calls = 0;
  std::string node, password, optFile;
  bool newPasswordNull = false;
  pelkPasswordCallback callback = nullptr;
};
// Globals, because the dialog calls the query and error functions through plain function pointers,
// which carry no test object.
FakeServer gServer;
std::vector<std::string> gErrors;

int fakeQuery(pelkSessInfo* sessInfoP, pelkApiVersion* apiVersionP, const pelkApiLogonInfo* logonP,
              char* msgBufferP) {
  gServer.calls++;
  gServer.node = logonP->nodeNameP;
  gServer.password = logonP->passwordP;
  gServer.optFile = logonP->optFileP;
  gServer.newPasswordNull = logonP->newPasswordP == nullptr;
  gServer.callback = logonP->pwCallbackP;
  // A nonzero rc fails the query with gServer.text in the message buffer and leaves the outputs
  // untouched.
  if (gServer.rc != RC_OK) {
    snprintf(msgBufferP, DABOUTSRV_MSG_BUFFER_SIZE, "%s", gServer.text.c_str());
    return gServer.rc;
  }
  *sessInfoP = gServer.info;
  *apiVersionP = gServer.api;
  return 0;
}

// Only its address is checked, to show the dialog passes it on unchanged.
int answerCallback(int, int, const char*, const char*, char*, int, const char*) {
  return PELK_PW_CANCELLED;
}

void recordError(const char* textP) {
  gErrors.push_back(textP);
}

void fill(char* fieldP, size_t size, const char* textP) {
  // snprintf keeps the text within the field and ends it with a NUL.
  snprintf(fieldP, size, "%s", textP);
}

class AboutServer : public nlstest::NlsFixture {
 protected:
  void SetUp() override {
    // GTEST_SKIP in SetUp still runs TearDown, so TearDown checks for a display itself before
    // undoing anything.
    if (!zkui::uiTestHaveDisplay()) GTEST_SKIP() << "no display";
    NlsFixture::SetUp();
    ASSERT_EQ(initRepository(kCatalogue), 0);
    // A fresh FakeServer per test, then facts for every field but the policy set, which stays
    // empty to show the placeholder.
    gServer = FakeServer();
    gErrors.clear();
    pelkSessInfo& s = gServer.info;
    fill(s.id, sizeof s.id, "NODE1");
    fill(s.serverHost, sizeof s.serverHost, "store.example");
    fill(s.moxtarServerName, sizeof s.moxtarServerName, "HUBLOR1");
    fill(s.serverType, sizeof s.serverType, "Linux");
    s.serverVer = 5;
    s.serverRel = 3;
    s.serverLev = 2;
    s.serverSubLev = 1;
    s.compression = PELK_COMPRESSION_ON;
    fill(s.domainName, sizeof s.domainName, "STANDARD");
    fill(s.dfltMCName, sizeof s.dfltMCName, "DISKCLASS");
  }
  void TearDown() override {
    if (!zkui::uiTestHaveDisplay()) return;
    // Puts back the screen area a test may have set.
    zkui::setScreenArea({});
    NlsFixture::TearDown();
  }
  DServerQuery query() { return {fakeQuery, "pw", "/opt/client.opt", answerCallback, recordError}; }
};

TEST_F(AboutServer, EachFieldShowsItsFactAndAnEmptyOneTheNotAvailableText) {
  struct Case {
    uint8_t compression;
    const char* shown;
  };
  // 1 and 2 show on and off; the other values, 0 and 9 included, show client.
  const Case cases[] = {{0, "client"}, {1, "on"}, {2, "off"}, {9, "client"}};
  for (const Case& c : cases) {
    gServer.info.compression = c.compression;
    std::vector<DServerInfoRow> rows = serverInfoRows(gServer.info, gServer.api);
    ASSERT_EQ(rows.size(), 10u);
    // Index 6 is the compression row, by the order serverInfoRows builds.
    EXPECT_EQ(rows[6].controlId, IDC_ABOUTSRV_COMPRESSION);
    EXPECT_EQ(rows[6].text, c.shown) << int(c.compression);
  }
  // An empty server name shows the placeholder even with a host; so does an empty policy set.
  gServer.info.moxtarServerName[0] = '\0';
  gServer.info.compression = 0;
  zkui::TempBundle bundle(kBundle);
  DAboutMoxtarServerDlg dialog(nullptr, query());
  std::vector<std::pair<int, std::string>> shown;
  // Registered before runDialog: the script runs once the modal dialog is up, reads each field,
  // then clicks Close so doModal returns kIdOk.
  zkui::drive::whenModal([&](wxDialog& d) {
    for (int id : {IDC_ABOUTSRV_NODE, IDC_ABOUTSRV_HOST, IDC_ABOUTSRV_NAME, IDC_ABOUTSRV_TYPE,
                   IDC_ABOUTSRV_VERSION, IDC_ABOUTSRV_API_VERSION, IDC_ABOUTSRV_COMPRESSION,
                   IDC_ABOUTSRV_DOMAIN, IDC_ABOUTSRV_POLICY_SET, IDC_ABOUTSRV_MGMT_CLASS}) {
      shown.emplace_back(id, zkui::drive::text(zkui::drive::find(id, &d)));
    }
    zkui::drive::click(IDC_ABOUTSRV_CLOSE, &d);
  });
  EXPECT_EQ(dialog.runDialog(), zkui::kIdOk);
  const std::vector<std::pair<int, std::string>> expected = {
      {IDC_ABOUTSRV_NODE, "NODE1"},
      {IDC_ABOUTSRV_HOST, "store.example"},
      {IDC_ABOUTSRV_NAME, "(none)"},
      {IDC_ABOUTSRV_TYPE, "Linux"},
      {IDC_ABOUTSRV_VERSION, "server 5.3.2.1"},
      {IDC_ABOUTSRV_API_VERSION, "api 8.1.4"},
      {IDC_ABOUTSRV_COMPRESSION, "client"},
      {IDC_ABOUTSRV_DOMAIN, "STANDARD"},
      {IDC_ABOUTSRV_POLICY_SET, "(none)"},
      {IDC_ABOUTSRV_MGMT_CLASS, "DISKCLASS"}};
  EXPECT_EQ(shown, expected);
  // The logon: no node name, the known password, no new one, the option file, the callback.
  EXPECT_EQ(gServer.node, "");
  EXPECT_EQ(gServer.password, "pw");
  EXPECT_TRUE(gServer.newPasswordNull);
  EXPECT_EQ(gServer.optFile, "/opt/client.opt");
  EXPECT_EQ(gServer.callback, &answerCallback);
  EXPECT_TRUE(gErrors.empty());
}

TEST_F(AboutServer, AFailedQueryEndsItWithItsCodeAndOnlyACancelIsSilent) {
  struct Case {
    int rc;
    const char* text;
    size_t errors;
  };
  // The first case expects no error shown, which runDialog allows only for RC_CANCELED_BY_USER;
  // the other case passes its text to recordError.
  const Case cases[] = {{415, "", 0}, {418, "The storage server cannot be reached.", 1}};
  zkui::TempBundle bundle(kBundle);
  for (const Case& c : cases) {
    gErrors.clear();
    gServer.rc = c.rc;
    gServer.text = c.text;
    DAboutMoxtarServerDlg dialog(nullptr, query());
    EXPECT_EQ(dialog.runDialog(), int(c.rc));
    // A failed query returns before doModal, so no window is ever made.
    EXPECT_EQ(dialog.window(), nullptr);
    ASSERT_EQ(gErrors.size(), c.errors) << c.rc;
    if (c.errors == 1) {
      EXPECT_EQ(gErrors[0], c.text);
    }
  }
}

TEST_F(AboutServer, OnAShortScreenItIsAsHighAsTheScreenLessFiveAndOnlyItsWidthChanges) {
  zkui::TempBundle bundle(kBundle);
  for (int screenHeight : {768, 200}) {
    zkui::setScreenArea({0, 0, 1024, screenHeight});
    DAboutMoxtarServerDlg dialog(nullptr, query());
    int height = 0, fieldRight = 0, clientRight = 0;
    zkui::drive::whenModal([&](wxDialog& d) {
      height = d.GetSize().GetHeight();
      // Grows the width by 120 and tries 80 more of height; the size hints must keep the height.
      int width = d.GetSize().GetWidth() + 120;
      d.SetSize(width, height + 80);
      EXPECT_TRUE(zkui::drive::pumpUntil([&] { return d.GetSize().GetWidth() == width; }))
          << "the dialog does not take the new width";
      EXPECT_TRUE(zkui::drive::drain());  // the layout that follows the size
      EXPECT_EQ(d.GetSize().GetHeight(), height);
      // GetRight is the last pixel inside the rectangle, hence + 1 to get the edge that is
      // compared with client width - 7.
      fieldRight = zkui::drive::find(IDC_ABOUTSRV_DOMAIN, &d)->GetRect().GetRight() + 1;
      clientRight = d.GetClientSize().GetWidth();
      zkui::drive::click(IDC_ABOUTSRV_CLOSE, &d);
    });
    EXPECT_EQ(dialog.runDialog(), zkui::kIdOk);
    EXPECT_EQ(dialog.fixedHeight(), height);
    // The 200-high screen gives 200 - 5; on the 768 screen the dialog keeps its own height of at
    // least 300.
    if (screenHeight == 200) {
      EXPECT_EQ(height, 195);
    } else {
      EXPECT_GE(height, 300);
    }
    EXPECT_EQ(fieldRight, clientRight - 7);
  }
}

}  // namespace
