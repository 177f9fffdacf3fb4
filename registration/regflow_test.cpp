// The wizard's flow driven as a user would under a display, with the program's own resources
// and servers of the test on 127.0.0.1: a whole run to the thank-you page directly, through an
// HTTP proxy and through a SOCKS 4 server; the connection-failure page and its three choices;
// connect=no; the telephone sequence; the exit confirmation; the privacy statement; the
// Additional Information page's Back. Screenshots go to the test's temporary folder
// (regflow-*.png).
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/timer.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "faults.h"
#include "filechooser.h"
#include "msgbox.h"
#include "regaddwin.h"
#include "regconntype.h"
#include "regcustom.h"
#include "regdiag.h"
#include "regexcept.h"
#include "regflowpages.h"
#include "reglang.h"
#include "regloopback_testutil.h"
#include "regpagerun.h"
#include "regprogram.h"
#include "regregistrant.h"
#include "regres.h"
#include "regsplash.h"
#include "regstate.h"
#include "regswitch.h"
#include "regsysinfo.h"
#include "regwinapp.h"
#include "root.h"
#include "runtime.h"
#include "uidriver.h"
#include "uitestutil.h"

namespace {

namespace drive = zkui::drive;
namespace fs = std::filesystem;

// Both replies are HTTP 200; only the body's RESULT1 value separates success from refusal.
constexpr char kOk[] = "HTTP/1.0 200 OK\r\n\r\nRESULT1=SUCCESS\r\n";
constexpr char kRefused[] = "HTTP/1.0 200 OK\r\n\r\nRESULT1=FAILURE\r\n";
// Per-user key that SetUp points at the test's Favorites folder.
constexpr char kShellFolders[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// Runs script on the next modal dialog that has control id and was not handled before; others
// (the connecting dialog) are passed over. A handled dialog is marked by its name, since a new
// dialog may be made at the address of one that went.
class PageWatch : public wxTimer {
 public:
  // Polls every 20 ms. The watch owns itself and is deleted after it fires once.
  PageWatch(int id, std::function<void(wxDialog&)> script) : m_id(id), m_script(std::move(script)) {
    Start(20);
  }
  void Notify() override {
    wxDialog* d = drive::activeModal();
    // Waits for a shown modal dialog that no earlier watch has handled.
    if (d == nullptr || !d->IsShownOnScreen() || d->GetName() == kHandled) return;
    if (drive::find(m_id, d) == nullptr) return;
    // Stopped before the script runs, because the script pumps events and the timer would
    // otherwise fire again inside it.
    Stop();
    d->SetName(kHandled);
    // The deferred delete can run while the script pumps events, so the script is moved into a
    // local that outlives the watch.
    auto script = std::move(m_script);
    wxTheApp->CallAfter([this] { delete this; });
    script(*d);
  }

 private:
  static constexpr const char* kHandled = "regflow-handled";
  int m_id;
  std::function<void(wxDialog&)> m_script;
};

// Scripts arm the watch for the next page before clicking the button that opens it, because that
// click may not return until the page closes.
void onPage(int id, std::function<void(wxDialog&)> script) {
  new PageWatch(id, std::move(script));
}

class Flow : public zkui::UiTest {
 protected:
  void SetUp() override {
    zkui::UiTest::SetUp();
    // Skipped UI tests change no state, and TearDown checks for the same case.
    if (IsSkipped()) return;
    std::string why;
    ASSERT_EQ(zkui::ResourceBundle::load(TAMREL_RES_DIR "/tamrel.zrc", m_own, &why), zkui::kResOk)
        << why;
    // The bundle that was current before is kept so TearDown can restore it.
    m_previous = zkui::setCurrentResources(m_own);
    CLanguageRules::load("english");
    CProductCustomization::install(nullptr);
    regResetSwitches();
    regResetConnectionSettings();
    resetRegistrant();
    CSystemInfo::instance().setSendBios(true);
    CSystemInfoPage::presetBiosFacts("Orbenix", "ZX-1 Model 7", "SN123");
    regSetDiag(&m_log);
    // A failed COM start stops the test here, before any page runs.
    ASSERT_GE(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), 0);  // as the program does
    // Changes PATH; TearDown restores it from m_path.
    programFolder();
    // Internet Explorer, connecting directly, with its Favorites folder.
    m_favorites = m_root.path() / "Favorites";
    fs::create_directories(m_favorites);
    regtest::setRegString(HKEY_CLASSES_ROOT, ".htm", "", "htmlfile");
    regtest::setRegString(HKEY_CURRENT_USER, kShellFolders, "Favorites", m_favorites.string());
    // Starts every test with no proxy, so connections go direct.
    explorer(0, "");
    // Seeds an unrelated Run entry beside the one the program may write.
    regtest::setRegString(HKEY_LOCAL_MACHINE, kRunKey, "Other", "/usr/bin/other");
    regSetPresenter(&regWindowPresenter());
    regInstallFlow();
    // Records each message box's text and answers OK, so no box blocks a run. Tests compare
    // m_boxes.
    zkui::setMessageBoxHook([this](const zkui::MessageBoxRequest& request) {
      m_boxes.push_back(request.text);
      return zkui::kIdBoxOk;
    });
  }
  void TearDown() override {
    if (IsSkipped()) return;
    zkui::setMessageBoxHook(nullptr);
    zkui::setFileChooserHook(nullptr);
    CRegWindowPresenter& presenter = regWindowPresenter();
    // The presenter's page callbacks are cleared so the next test does not reach this test's
    // pages.
    presenter.m_connectionFailure = nullptr;
    presenter.m_phoneRegistration = nullptr;
    presenter.m_exitConfirmation = nullptr;
    regSetPrivacyPage(nullptr);
    regSetPresenter(nullptr);
    regSetDiag(nullptr);
    CoUninitialize();
    regResetSwitches();
    regSetAppName("");
    regSetCommandLine(0, nullptr);
    setenv("PATH", m_path.c_str(), 1);
    unsetenv("TAMREL_SERVER_HOST");
    CSystemInfoPage::forgetBiosFacts();
    zkui::setCurrentResources(m_previous);
  }

  static void resetRegistrant() {
    CRegistrant& r = CRegistrant::instance();
    // After release, the prefix, country and state are also cleared, so a choice from one run does
    // not carry into the next.
    r.release();
    r.name().setPrefix("", -1);
    r.address().setCountry("", -1);
    r.address().setState("", "");
  }
  // The program and its launcher in a folder on PATH, so a re-prompt entry can be written.
  void programFolder() {
    fs::path folder = m_root.path() / "bin";
    fs::create_directories(folder);
    std::ofstream(folder / "tamrel") << "program";
    std::ofstream(folder / "tamrelStart") << "launcher";
    const char* path = std::getenv("PATH");
    m_path = path != nullptr ? path : "";
    setenv("PATH", folder.c_str(), 1);
    regSetAppName("tamrel");
    // One argument: just the program name.
    const char* args[] = {"tamrel"};
    regSetCommandLine(1, args);
  }
  // Sets the browser proxy values. An enable of 0 connects directly; the server is either a plain
  // address or "socks=" followed by an address.
  static void explorer(int enable, const std::string& server) {
    regtest::setRegDword(HKEY_CURRENT_USER, kExplorerSettingsKey, "ProxyEnable", enable);
    regtest::setRegString(HKEY_CURRENT_USER, kExplorerSettingsKey, "ProxyServer", server);
    regtest::setRegString(HKEY_CURRENT_USER, kExplorerSettingsKey, "AutoConfigURL", "");
  }
  static void sendTo(const std::string& server) {
    // Makes the program connect directly to the host given in TAMREL_SERVER_HOST.
    CRegCommandLineInfo().ParseParam("connect=Direct", true, true);
    setenv("TAMREL_SERVER_HOST", server.c_str(), 1);
  }
  void shot(wxWindow* w, const std::string& name) {
    // Tests clear m_shots after their first pass, so each screenshot is taken only once.
    if (!m_shots) return;
    EXPECT_TRUE(drive::drain());  // the screenshot waits for the window to draw the rest
    EXPECT_EQ(drive::screenshot(w, testing::TempDir() + "regflow-" + name + ".png"), 0);
  }
  static void choose(wxDialog& d, int id, const std::string& text) {
    // As a failed ASSERT in a void helper, this ends only the helper, not the test.
    ASSERT_TRUE(drive::choose(drive::find(id, &d), text)) << text;
    EXPECT_TRUE(drive::drain());
  }
  static void fillContact(wxDialog& d) {
    choose(d, kNamePrefix, "Ms.");
    drive::type(kNameFirst, "Ada", &d);
    drive::type(kNameLast, "Lovelace", &d);
    drive::type(kAddrStreet, "12 King Street", &d);
    drive::type(kAddrCity, "Toronto", &d);
    choose(d, kAddrCountry, "Canada");
    choose(d, kAddrState, "Ontario");
    drive::type(kAddrPostalCode, "M5V 2T6", &d);
    drive::type(kPhoneNumber, "416 555 0199", &d);
    drive::type(kContactEmail, "ada@example.com", &d);
  }
  // Contact and System filled as a user would, then `additional` on the Additional page.
  void throughToAdditional(std::function<void(wxDialog&)> additional) {
    // Each page's script arms the next page's watch before clicking Next, so the Additional script
    // is armed while the System page is still open.
    onPage(kContactNext, [this, additional](wxDialog& contact) {
      shot(&contact, "contact");
      fillContact(contact);
      onPage(kSystemNext, [this, additional](wxDialog& system) {
        shot(&system, "system");
        onPage(kAddSubmit, additional);
        drive::click(kSystemNext, &system);
      });
      drive::click(kContactNext, &contact);
    });
  }
  // On the Additional page: the first answer of each question, the first bookmark, Submit.
  void answerAndSubmit(wxDialog& page) {
    // Index 0 picks the first answer of each of the question lists.
    for (int id : kQuestionLists) ASSERT_TRUE(drive::choose(drive::find(id, &page), 0));
    drive::click(2221, &page);
    shot(&page, "additional");
    drive::click(kAddSubmit, &page);
  }
  // Whether an Additional Information page shows.
  static bool additionalPageOnScreen() {
    // Checks every top-level window, not only the active modal one.
    for (wxWindow* w : wxTopLevelWindows) {
      if (w->IsShownOnScreen() && drive::find(kAddSubmit, w) != nullptr) return true;
    }
    return false;
  }
  // The next thank-you page: a screenshot and Exit.
  void thankYouThenExit() {
    onPage(kThankYouExit, [this](wxDialog& thanks) {
      // Counts thank-you pages so tests can check that exactly one appeared.
      ++m_thanks;
      shot(&thanks, "thankyou");
      drive::click(kThankYouExit, &thanks);
    });
  }

  zkroot::ScopedRoot m_root;
  std::shared_ptr<const zkui::ResourceBundle> m_own, m_previous;
  std::ostringstream m_log;
  fs::path m_favorites;
  std::string m_path;
  std::vector<std::string> m_boxes;
  // True only until a test first clears it.
  bool m_shots = true;
  int m_thanks = 0;
};

TEST_F(Flow, AWholeRunEndsOnTheThankYouPageDirectlyThroughAProxyAndThroughSocks) {
  regtest::Origin origin({regtest::replyOf(kOk)});
  regtest::HttpProxy proxy;
  regtest::SocksServer socks(regtest::SocksServer::Mode::Grant);
  sendTo(origin.address());
  struct Way {
    const char* name;
    int enable;
    std::string setting;
  };
  // The proxy way uses a plain address; the SOCKS way prefixes it with "socks=".
  const Way ways[] = {
      {"direct", 0, ""}, {"proxy", 1, proxy.address()}, {"socks", 1, "socks=" + socks.address()}};
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    // The last run's windows go before the next run is watched for.
    EXPECT_TRUE(drive::pumpUntil([] { return wxTopLevelWindows.IsEmpty(); }))
        << "a window of the last run stays";
    // A fresh registrant and an empty Favorites folder, so the bookmark check sees only this
    // pass's file.
    resetRegistrant();
    fs::remove_all(m_favorites);
    fs::create_directories(m_favorites);
    explorer(way.enable, way.setting);
    regResetConnectionSettings();  // read from the browser once a process
    throughToAdditional([this](wxDialog& page) {
      thankYouThenExit();
      answerAndSubmit(page);
    });
    // Returns when the wizard ends; the page scripts run inside this call.
    regRunPages(RegPage::Contact);
    // Screenshots come from the direct pass only.
    m_shots = false;
    EXPECT_EQ(m_thanks, 1);
    m_thanks = 0;
    // The stored state, the bookmark, and what reached the origin.
    EXPECT_EQ(regReadString("General", "firstName"), "Ada");
    EXPECT_EQ(regReadString("General", "q13"), CRegistrant::instance().get("q13"));
    EXPECT_TRUE(fs::exists(m_favorites / (regLoadString(300) + ".url")));
    ASSERT_FALSE(origin.requests().empty());
    std::string request = origin.requests().back();
    EXPECT_NE(request.find("firstName=Ada"), std::string::npos) << request;
    EXPECT_NE(request.find("&q18=BUSI&"), std::string::npos) << request;
    EXPECT_NE(request.find("&q27="), std::string::npos) << request;
  }
  // Each way reaches the origin once, so there are three requests in all, one through the proxy
  // and one through SOCKS.
  EXPECT_EQ(origin.requests().size(), 3u);
  EXPECT_EQ(proxy.requests().size(), 1u);
  EXPECT_EQ(socks.requests().size(), 1u);
  EXPECT_TRUE(m_boxes.empty());
}

TEST_F(Flow, AFailingOriginShowsTheFailurePageAndPromptLaterWritesTheRunEntry) {
  regtest::Origin origin({regtest::replyOf(kRefused)});
  sendTo(origin.address());
  std::string failure;
  bool openAfterEscape = false;
  throughToAdditional([&](wxDialog& page) {
    onPage(kFailText, [&](wxDialog& fail) {
      failure = drive::text(drive::find(kFailText, &fail));
      shot(&fail, "failure");
      // Escape should leave the failure page open; the next line records whether it is still the
      // active modal.
      drive::key(WXK_ESCAPE, 0, &fail);
      EXPECT_TRUE(drive::drain());
      openAfterEscape = drive::activeModal() == &fail;
      // Prompt later starts checked, so OK writes the re-prompt entry.
      EXPECT_EQ(drive::checked(drive::find(kFailPromptLater, &fail)), 1);
      drive::click(kFailOk, &fail);
    });
    drive::click(kAddSubmit, &page);
  });
  regRunPages(RegPage::Contact);  // the page closed without asking: the wizard is over
  // The expected text includes its trailing space.
  EXPECT_EQ(failure, "Posting the data was not successful. ");
  EXPECT_TRUE(openAfterEscape);
  EXPECT_EQ(removeRunEntries(), 1);  // the re-prompt entry was there
  EXPECT_EQ(m_thanks, 0);
}

TEST_F(Flow, SubmitNowSendsAgainAndCancelStaysOnThePage) {
  // Two refusals and then success: one for the first Submit, one for the second, and one for
  // Submit now.
  regtest::Origin origin(
      {regtest::replyOf(kRefused), regtest::replyOf(kRefused), regtest::replyOf(kOk)});
  sendTo(origin.address());
  throughToAdditional([&](wxDialog& page) {
    onPage(kFailText, [&](wxDialog& fail) {
      // Cancel returns to the Additional page, and a second Submit brings the failure page back.
      drive::click(kFailCancel, &fail);  // back on the page, nothing else happens
      onPage(kFailText, [&](wxDialog& again) {
        drive::click(kFailSubmitNow, &again);
        thankYouThenExit();
        drive::click(kFailOk, &again);
      });
      drive::click(kAddSubmit, &page);
    });
    drive::click(kAddSubmit, &page);
  });
  regRunPages(RegPage::Contact);
  EXPECT_EQ(origin.requests().size(), 3u);
  EXPECT_EQ(m_thanks, 1);
  EXPECT_TRUE(CRegistrant::instance().connectionFailed());  // the choice kept: submit again
}

// A machine set up afresh has no Run key; the re-prompt entry makes it. The thank-you page
// shows alone: the Additional page is gone first.
TEST_F(Flow, WithoutConnectTheRequestIsLoggedAnd1547ShownThenThankYouAndTheSettings) {
  CRegCommandLineInfo().ParseParam("connect=no", true, true);
  CRegCommandLineInfo().ParseParam("thankyou=YES", true, true);
  CRegCommandLineInfo().ParseParam("javaconnect=yes", true, true);
  // With the Run key gone, the re-prompt entry must create it.
  ASSERT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, kRunKey), ERROR_SUCCESS);
  std::string failure;
  bool settingsShown = false;
  // Starts as true, so the expectation below holds only if the thank-you script ran and found no
  // Additional page.
  bool pageBehindThanks = true;
  throughToAdditional([&](wxDialog& page) {
    onPage(kFailText, [&](wxDialog& fail) {
      failure = drive::text(drive::find(kFailText, &fail));
      onPage(kThankYouExit, [&](wxDialog& thanks) {
        ++m_thanks;
        pageBehindThanks = additionalPageOnScreen();
        shot(&thanks, "thankyou-without-connect");
        // The dialog holding control 2505 opens after Exit; it is ended with 1 so the run can
        // finish.
        onPage(2505, [&](wxDialog& settings) {
          settingsShown = true;
          shot(&settings, "settings");
          settings.EndModal(1);
        });
        drive::click(kThankYouExit, &thanks);
      });
      drive::click(kFailOk, &fail);  // "Prompt me to register in the future"
    });
    drive::click(kAddSubmit, &page);
  });
  regRunPages(RegPage::Contact);
  // With connect=no, the failure page shows two resource strings joined, with no server reply.
  EXPECT_EQ(failure, regLoadString(1547) + regLoadString(219));
  EXPECT_EQ(m_thanks, 1);
  EXPECT_FALSE(pageBehindThanks);
  EXPECT_TRUE(settingsShown);
  EXPECT_TRUE(m_boxes.empty());
  std::string log = m_log.str();
  // Nothing is sent, so the request and the system facts appear only in the diagnostic log.
  EXPECT_NE(log.find("firstName=Ada"), std::string::npos);
  EXPECT_NE(log.find("\nOS: "), std::string::npos);
  EXPECT_EQ(removeRunEntries(), 1);
}

TEST_F(Flow, PrintAndRegisterByMailPrintsAndAMissingPrinterAsksAgain) {
  regtest::Origin origin({regtest::replyOf(kRefused)});
  sendTo(origin.address());
  std::string printed = testing::TempDir() + "regflow.ps";
  std::remove(printed.c_str());
  int chooserCalls = 0;
  zkui::setFileChooserHook([&](const zkui::FileChooserRequest&, std::string& path) {
    // Cancelling the chooser counts as no printer; the failure page comes back with string 218.
    if (++chooserCalls == 1) return zkui::kIdBoxCancel;  // no printer the first time
    path = printed;
    return zkui::kIdBoxOk;
  });
  std::string second;
  throughToAdditional([&](wxDialog& page) {
    onPage(kFailText, [&](wxDialog& fail) {
      drive::click(kFailPrint, &fail);
      onPage(kFailText, [&](wxDialog& again) {
        second = drive::text(drive::find(kFailText, &again));
        // A new page starts from the cleared choice.
        EXPECT_EQ(drive::checked(drive::find(kFailPromptLater, &again)), 1);
        drive::click(kFailPrint, &again);
        drive::click(kFailOk, &again);
      });
      drive::click(kFailOk, &fail);
    });
    drive::click(kAddSubmit, &page);
  });
  regRunPages(RegPage::Contact);
  EXPECT_EQ(chooserCalls, 2);
  EXPECT_EQ(second, regLoadString(218));
  std::ifstream in(printed);
  std::stringstream text;
  text << in.rdbuf();
  // The printed file must contain the entered first name and string 2121.
  EXPECT_NE(text.str().find("(31:Ada)"), std::string::npos);
  EXPECT_NE(text.str().find("(" + regLoadString(2121) + ")"), std::string::npos);
}

TEST_F(Flow, TheTelephoneSequenceLoopsOnBackThenThanks) {
  CRegistrant::instance().address().setCountry("Canada", 29);
  CRegistrant::instance().setEmail("ada@example.com");
  std::vector<std::string> intros;
  int summaries = 0;
  // The script re-arms itself through the captured reference, so summary must outlive every watch
  // it arms.
  std::function<void(wxDialog&)> summary = [&](wxDialog& d) {
    ++summaries;
    intros.push_back(drive::text(drive::find(kPhoneSummaryText, &d)));
    EXPECT_EQ(drive::text(drive::find(2279, &d)), "ada@example.com");
    if (summaries == 1) shot(&d, "phone-summary");
    onPage(kPhoneExitBack, [&](wxDialog& exit) {
      if (summaries == 1) shot(&exit, "phone-exit");
      // Back loops to the summary twice; on the third pass, Next goes on to the thank-you page.
      if (summaries < 3) {
        onPage(kPhoneSummaryNext, summary);
        drive::click(kPhoneExitBack, &exit);
      } else {
        thankYouThenExit();
        drive::click(kPhoneExitNext, &exit);
      }
    });
    drive::click(kPhoneSummaryNext, &d);
  };
  onPage(kPhoneSummaryNext, summary);
  // Reporting id 234 runs the whole telephone sequence and returns the button that ended it.
  EXPECT_EQ(reportRegException(CRegException(234, 0)), kPhoneExitNext);
  EXPECT_EQ(summaries, 3);
  EXPECT_EQ(m_thanks, 1);
  ASSERT_FALSE(intros.empty());
  // rfind with position 0 tests for a prefix: the first intro must start with string 234.
  EXPECT_EQ(intros[0].rfind(regLoadString(234), 0), 0u) << intros[0];
}

// The re-prompt entry is written, also where the machine has no Run key yet; where it cannot
// be written the user is told.
TEST_F(Flow, TheExitConfirmationAnswersYesOrNoAndKeepsItsBox) {
  struct Case {
    const char* flag;
    bool check;
    int button;
    int entries;    // re-prompt entries written
    bool writable;  // the Run key can be made and written
  };
  const Case cases[] = {{"", true, kExitYes, 1, true},
                        {"", false, kExitYes, 0, true},
                        {"", false, kExitNo, 0, true},
                        {"registerLater=no", true, kExitYes, 0, true},
                        {"", true, kExitYes, 0, false}};
  // Deleted once before the loop, so the first case also checks that the key gets created.
  ASSERT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, kRunKey), ERROR_SUCCESS);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.flag) + " " + std::to_string(c.button) + " " +
                 (c.writable ? "writable" : "not writable"));
    regResetSwitches();
    m_boxes.clear();
    if (!c.writable) {
      // Makes the next RegCreateKeyEx fail with access denied, so the entry cannot be written.
      ASSERT_TRUE(zkreg::armFault("RegCreateKeyEx", ERROR_ACCESS_DENIED, 1));
    }
    if (*c.flag != '\0') CRegCommandLineInfo().ParseParam(c.flag, true, true);
    CRegistrant::instance().setExitConfirmation(1);
    bool boxShown = false;
    onPage(kExitYes, [&](wxDialog& d) {
      wxWindow* box = drive::find(kExitPromptLater, &d);
      boxShown = box->IsShown();
      // Clicks only when the box's state differs from the case's check value.
      if (boxShown && drive::checked(box) != (c.check ? 1 : 0)) drive::click(box);
      shot(&d, "exit");
      drive::click(c.button, &d);
    });
    EXPECT_EQ(reportRegException(CRegException(kExitConfirmation, 0)), c.button);
    // A command-line flag such as registerLater=no hides the Prompt later box.
    EXPECT_EQ(boxShown, *c.flag == '\0');
    EXPECT_EQ(removeRunEntries(), c.entries);
    // Only the unwritable case should produce a message, and it must say the entry was not
    // written.
    EXPECT_EQ(m_boxes, c.writable
                           ? std::vector<std::string>{}
                           : std::vector<std::string>{regLoadString(kMsgRepromptNotWritten)});
    ASSERT_TRUE(zkreg::clearFaults());
    // Answering No should set the registrant's exit confirmation to 0.
    if (c.button == kExitNo) {
      EXPECT_EQ(CRegistrant::instance().exitConfirmation(), 0);
    }
    m_shots = false;
  }
}

TEST_F(Flow, ThePrivacyStatementJoinsItsParagraphs) {
  std::string text;
  onPage(kPrivacyOk, [&](wxDialog& d) {
    text = drive::text(drive::find(kPrivacyText, &d));
    shot(&d, "privacy");
    drive::click(kPrivacyOk, &d);
  });
  // Opens the privacy statement from the Contact page, then ends the wizard by confirming exit.
  onPage(kContactPrivacy, [&](wxDialog& contact) {
    drive::click(kContactPrivacy, &contact);
    onPage(kExitYes, [](wxDialog& confirm) { drive::click(kExitYes, &confirm); });
    drive::click(kContactExit, &contact);
  });
  regRunPages(RegPage::Contact);
  // 237, 239 and 244 have no English text and are left out; the blank lines stay.
  EXPECT_EQ(text, regLoadString(236) + "\n\n" + regLoadString(238) + regLoadString(240) + "\n\n" +
                      regLoadString(241) + "\n\n" + regLoadString(242) + "\n\n" +
                      regLoadString(243));
  // The page shows exactly the text that regPrivacyText builds.
  EXPECT_EQ(text, regPrivacyText());
}

TEST_F(Flow, BackFromTheAdditionalPageShowsTheSystemPageAndExitAsks) {
  int systemShown = 0;
  std::string use;
  throughToAdditional([&](wxDialog& page) {
    // Home is chosen before Back, so the test can check that the choice survives the round trip.
    drive::click(kUseHome, &page);
    onPage(kSystemBack, [&](wxDialog& system) {
      ++systemShown;
      onPage(kAddExit, [&](wxDialog& again) {
        use = drive::checked(drive::find(kUseHome, &again)) == 1 ? "HOME" : "other";
        onPage(kExitNo, [](wxDialog& confirm) { drive::click(kExitNo, &confirm); });
        // Exit is clicked twice: No keeps the page, then Yes ends the wizard.
        drive::click(kAddExit, &again);  // No: the page stays
        onPage(kExitYes, [](wxDialog& confirm) { drive::click(kExitYes, &confirm); });
        drive::click(kAddExit, &again);
      });
      drive::click(kSystemNext, &system);
    });
    drive::click(kAddBack, &page);
  });
  regRunPages(RegPage::Contact);
  EXPECT_EQ(systemShown, 1);
  EXPECT_EQ(use, "HOME");
  // The registrant must hold HOME after the wizard ends.
  EXPECT_EQ(CRegistrant::instance().getSecond("q18"), "HOME");
}

}  // namespace
