#include "dialog.h"

#include <dlfcn.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/radiobut.h>
#include <wx/scrolwin.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <atomic>
#include <thread>

#include "controls.h"
#include "ddx.h"
#include "filechooser.h"
#include "frame.h"
#include "msgbox.h"
#include "uidriver.h"
#include "uitestutil.h"

// Last: its macros (None, Bool, Status) would change the headers above.
#include <X11/Xlib.h>

namespace zkui {
namespace {

const char kBundle[] = R"(
dialog 100 0 0 320 170 "Settings"
  static -1 10 12 80 20 "Name:"
  edit 1001 100 10 200 24 ""
  static -1 10 42 80 20 "Count:"
  edit 1002 100 40 60 24 "" number
  check 1003 10 70 200 20 "Compress"
  radio 1004 10 95 100 20 "Fast" group
  radio 1005 110 95 100 20 "Small"
  static 1006 10 120 200 20 "idle"
  button 1 130 135 80 28 "OK" default
  button 2 220 135 80 28 "Cancel"
end
dialog 200 0 0 300 200 "" child
  static 2001 10 10 280 20 "top"
  button 2002 10 165 80 28 "Bottom"
end
dialog 300 0 0 340 100 "Fields"
  edit 3001 10 10 320 34 ""
  edit 3002 10 54 320 34 "" password
end
)";

class Settings : public Dialog {
 public:
  Settings() : Dialog(100, nullptr) {}
  std::string m_name = "sample";
  int m_count = 8;
  int m_compress = 1;
  int m_speed = 1;
  bool m_allowClose = true;
  std::function<void(Settings&)> m_onInit;

 protected:
  void doDataExchange(DataExchange& dx) override {
    dx.text(1001, m_name);
    dx.maxChars(1001, m_name, 10);
    dx.number(1002, m_count);
    dx.range(1002, m_count, 1, 64);
    dx.check(1003, m_compress);
    dx.radio(1004, m_speed);
  }
  void onInitDialog() override {
    Dialog::onInitDialog();
    if (m_onInit) m_onInit(*this);
  }
  bool onClose() override { return m_allowClose && Dialog::onClose(); }
};

// Records the message boxes asked for and answers OK.
class BoxRecorder {
 public:
  BoxRecorder() {
    m_previous = setMessageBoxHook([this](const MessageBoxRequest& r) {
      m_texts.push_back(r.text);
      return kIdBoxOk;
    });
  }
  ~BoxRecorder() { setMessageBoxHook(m_previous); }
  std::vector<std::string> m_texts;

 private:
  MessageBoxHook m_previous;
};

using DialogWindow = UiTest;

TEST_F(DialogWindow, LoadsByIdAndExchangesEveryKindOfField) {
  TempBundle bundle(kBundle);
  Settings dlg;
  drive::whenModal([](wxDialog& d) {
    EXPECT_EQ("Settings", d.GetTitle().utf8_string());
    EXPECT_EQ("sample", drive::text(drive::find(1001, &d)));  // loaded from the fields
    EXPECT_EQ("8", drive::text(drive::find(1002, &d)));
    EXPECT_EQ(1, drive::checked(drive::find(1003, &d)));
    EXPECT_EQ(1, drive::checked(drive::find(1005, &d)));
    EXPECT_NE(nullptr, dynamic_cast<wxStaticText*>(drive::find(1006, &d)));
    drive::type(1001, "renamed", &d);
    drive::type(1002, " 64 ", &d);
    drive::click(1003, &d);
    drive::click(1004, &d);
    drive::click(kIdOk, &d);
  });
  EXPECT_EQ(kIdOk, dlg.doModal());
  EXPECT_EQ(nullptr, dlg.window());
  EXPECT_EQ("renamed", dlg.m_name);
  EXPECT_EQ(64, dlg.m_count);
  EXPECT_EQ(0, dlg.m_compress);
  EXPECT_EQ(0, dlg.m_speed);
}

// A watch for a modal dialog that was dropped before its dialog came runs on no later dialog,
// and a watch whose script ran is no longer waiting to be dropped.
TEST_F(DialogWindow, ADroppedModalWatchRunsOnNoLaterDialog) {
  TempBundle bundle(kBundle);
  int droppedRuns = 0;
  drive::whenModal([&droppedRuns](wxDialog&) { ++droppedRuns; });
  drive::whenModal([&droppedRuns](wxDialog&) { ++droppedRuns; });
  EXPECT_EQ(drive::dropModalWatches(), 2);
  Settings dlg;
  drive::whenModal([](wxDialog& d) { drive::click(kIdCancel, &d); });
  EXPECT_EQ(kIdCancel, dlg.doModal());
  EXPECT_EQ(droppedRuns, 0);
  EXPECT_EQ(drive::dropModalWatches(), 0);
}

TEST_F(DialogWindow, RefusesValuesOutOfBoundsAndStaysOpen) {
  struct Case {
    const char* name;
    const char* count;
    const char* refusal;  // null: accepted
  };
  const Case cases[] = {
      {"0123456789", "1", nullptr},
      {"01234567890", "1", "Please enter no more than 10 characters."},
      {"short", "0", "Please enter a whole number from 1 to 64."},
      {"short", "65", "Please enter a whole number from 1 to 64."},
      {"short", "6x", "Please enter a whole number."},
      {"short", "", "Please enter a whole number."},
  };
  TempBundle bundle(kBundle);
  for (const Case& c : cases) {
    BoxRecorder boxes;
    Settings dlg;
    bool stayed = false;
    dlg.m_onInit = [&](Settings& s) {
      drive::type(s.control(1002), c.count);
      // Loading limited typing to 10 characters; lift the limit to reach the check behind it.
      auto* name = static_cast<wxTextCtrl*>(s.control(1001));
      name->SetMaxLength(0);
      name->ChangeValue(c.name);
      stayed = !s.updateData(true) && s.window();
    };
    drive::whenModal([](wxDialog& d) { drive::click(kIdCancel, &d); });
    dlg.doModal();
    if (!c.refusal) {
      EXPECT_FALSE(stayed) << c.name << " " << c.count;
      EXPECT_TRUE(boxes.m_texts.empty());
      continue;
    }
    EXPECT_TRUE(stayed) << c.name << " " << c.count;
    EXPECT_EQ(std::vector<std::string>{c.refusal}, boxes.m_texts);
  }
}

// A paste longer than the room a limited edit has left keeps the head of the pasted text up to
// the limit, whole characters, where the toolkit inserts nothing; over a selection (all of the
// text, as after Ctrl+A) the selection counts as room; a paste that fits goes in whole.
TEST_F(DialogWindow, APasteKeepsTheHeadOfItsTextThatFitsTheLimit) {
  const std::string e = "\xC3\xA9";  // a letter of two bytes
  struct Case {
    std::string before;
    bool selectAll;
    std::string pasted;
    std::string after;
  };
  const Case cases[] = {
      {"abc", false, "0123456789", "abc0123456"},
      {"abc", true, "0123456789xyz", "0123456789"},
      {"abc", false, "de", "abcde"},
      {"abcdefgh", false, e + e + e, "abcdefgh" + e + e},
      {"abcdefgh", true, e + e + e, e + e + e},
  };
  TempBundle bundle(kBundle);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before + (c.selectAll ? " all selected, " : " at the end, ") + c.pasted);
    Settings dlg;
    dlg.m_name = c.before;
    std::string shown;
    drive::whenModal([&](wxDialog& d) {
      auto* edit = static_cast<wxTextCtrl*>(drive::find(1001, &d));
      EXPECT_TRUE(drive::focus(edit));
      if (c.selectAll) {
        edit->SelectAll();
      } else {
        edit->SetInsertionPointEnd();
      }
      EXPECT_TRUE(drive::paste(edit, c.pasted));
      shown = drive::text(edit);
      drive::click(kIdCancel, &d);
    });
    dlg.doModal();
    EXPECT_EQ(shown, c.after);
  }
}

// A program that owns a selection of the display (CLIPBOARD, PRIMARY) on an X connection of its
// own, and answers the requests for its text only when the test lets it.
class SelectionOwner {
 public:
  explicit SelectionOwner(const char* selectionP)
      : m_displayP(XOpenDisplay(nullptr)),
        m_window(
            XCreateSimpleWindow(m_displayP, DefaultRootWindow(m_displayP), 0, 0, 1, 1, 0, 0, 0)),
        m_selection(XInternAtom(m_displayP, selectionP, False)),
        m_targets(XInternAtom(m_displayP, "TARGETS", False)),
        m_utf8(XInternAtom(m_displayP, "UTF8_STRING", False)) {
    XSetSelectionOwner(m_displayP, m_selection, m_window, CurrentTime);
    XSync(m_displayP, False);
  }
  ~SelectionOwner() {
    XDestroyWindow(m_displayP, m_window);
    XCloseDisplay(m_displayP);
  }
  SelectionOwner(const SelectionOwner&) = delete;
  SelectionOwner& operator=(const SelectionOwner&) = delete;
  bool owns() { return XGetSelectionOwner(m_displayP, m_selection) == m_window; }
  // Answers every request that has come with the text (as UTF8_STRING); how many came.
  int answer(const std::string& text) {
    int answered = 0;
    while (XPending(m_displayP) > 0) {
      XEvent e;
      XNextEvent(m_displayP, &e);
      if (e.type != SelectionRequest) continue;
      const XSelectionRequestEvent& r = e.xselectionrequest;
      XSelectionEvent reply{};
      reply.type = SelectionNotify;
      reply.display = r.display;
      reply.requestor = r.requestor;
      reply.selection = r.selection;
      reply.target = r.target;
      reply.time = r.time;
      reply.property = r.property != None ? r.property : r.target;
      if (r.target == m_targets) {
        Atom targets[] = {m_targets, m_utf8};
        XChangeProperty(m_displayP, r.requestor, reply.property, XInternAtom(m_displayP, "ATOM", 0),
                        32, PropModeReplace, reinterpret_cast<unsigned char*>(targets), 2);
      } else if (r.target == m_utf8) {
        XChangeProperty(m_displayP, r.requestor, reply.property, m_utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text.data()),
                        static_cast<int>(text.size()));
      } else {
        reply.property = None;
      }
      XSendEvent(m_displayP, r.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
      ++answered;
    }
    XFlush(m_displayP);
    return answered;
  }

 private:
  Display* m_displayP;
  Window m_window;
  Atom m_selection;
  Atom m_targets;
  Atom m_utf8;
};

// A paste into a limited edit, by Ctrl+V from the clipboard or by a middle click from the
// PRIMARY selection, asks the program that holds the text without waiting for it: while that
// program does not answer, the window goes on with its events (its timer ticks); once it
// answers, the head of its text that fits the limit goes in where the paste was asked.
TEST_F(DialogWindow, APasteWaitingForItsTextLeavesTheWindowLiveAndKeepsItsHead) {
  struct Case {
    const char* selection;
    bool middleClick;
  };
  const Case cases[] = {{"CLIPBOARD", false}, {"PRIMARY", true}};
  TempBundle bundle(kBundle);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selection);
    Settings dlg;
    dlg.m_name = "abc";
    std::string shown;
    drive::whenModal([&](wxDialog& d) {
      auto* edit = static_cast<wxTextCtrl*>(drive::find(1001, &d));
      EXPECT_TRUE(drive::focus(edit));
      edit->SetInsertionPointEnd();
      SelectionOwner owner(c.selection);
      ASSERT_TRUE(owner.owns());
      int ticks = 0;
      wxTimer timer;
      timer.Bind(wxEVT_TIMER, [&ticks](wxTimerEvent&) { ++ticks; });
      timer.Start(20);
      if (c.middleClick) {
        wxSize size = edit->GetClientSize();
        drive::mouseAt(edit, wxPoint(size.x - 4, size.y / 2), drive::Mouse::Middle);
      } else {
        edit->Paste();  // as Ctrl+V
      }
      // The owner has not answered: the window's events go on meanwhile.
      EXPECT_TRUE(drive::pumpUntil([&ticks] { return ticks >= 3; }, 20000));
      EXPECT_EQ(drive::text(edit), "abc");
      int answered = 0;
      EXPECT_TRUE(drive::pumpUntil(
          [&] {
            answered += owner.answer("0123456789");
            return drive::text(edit) != "abc";
          },
          20000));
      EXPECT_GT(answered, 0);
      timer.Stop();
      shown = drive::text(edit);
      drive::click(kIdCancel, &d);
    });
    dlg.doModal();
    EXPECT_EQ(shown, "abc0123456");
  }
}

// A middle click into text beyond plain English pastes where it clicked (the toolkit's hit test
// answers in bytes, which three-byte letters make three times as far), and takes the focus from
// the field the user was in, so that the next keys go where the paste went. The click falls
// between the third and fourth letters; a letter's width either way is allowed for the edit's
// margin.
TEST_F(DialogWindow, AMiddleClickPastesAtTheLetterClickedAndTakesTheFocus) {
  TempBundle bundle(kBundle);
  Settings dlg;
  const wxString kText = wxString::FromUTF8("日本語テキスト");
  long pastedAt = -1;
  bool focused = false;
  drive::whenModal([&](wxDialog& d) {
    auto* edit = static_cast<wxTextCtrl*>(drive::find(1001, &d));
    edit->ChangeValue(kText);
    EXPECT_TRUE(drive::focus(drive::find(1002, &d)));
    SelectionOwner owner("PRIMARY");
    ASSERT_TRUE(owner.owns());
    int margin = (edit->GetSize().y - edit->GetCharHeight()) / 2;
    wxPoint at(margin + edit->GetTextExtent(kText.Left(3)).x, edit->GetClientSize().y / 2);
    drive::mouseAt(edit, at, drive::Mouse::Middle);
    EXPECT_TRUE(drive::pumpUntil(
        [&] {
          owner.answer("X");
          return edit->GetValue() != kText;
        },
        20000));
    pastedAt = edit->GetValue().Find('X');
    focused = edit->HasFocus();
    drive::click(kIdCancel, &d);
  });
  dlg.doModal();
  EXPECT_GE(pastedAt, 2);
  EXPECT_LE(pastedAt, 4);
  EXPECT_TRUE(focused);
}

// A middle click pastes at the letter under the pointer, on the nearer side of it: before a
// letter clicked on its left half, after one clicked on its right half, whatever row of the
// field the click falls on (above and below the line of text as on it), in text beyond plain
// English and in a password field, whose bullets take three bytes for each letter of the value.
// The letters' places come from the entry's layout offset and the widths of the text shown.
TEST_F(DialogWindow, AMiddleClickPastesOnTheNearerSideOfTheLetterUnderThePointer) {
  using Offsets = void (*)(void* entryP, int* xP, int* yP);
  using InvisibleChar = uint32_t (*)(void* entryP);
  auto offsets = reinterpret_cast<Offsets>(dlsym(RTLD_DEFAULT, "gtk_entry_get_layout_offsets"));
  auto invisibleChar =
      reinterpret_cast<InvisibleChar>(dlsym(RTLD_DEFAULT, "gtk_entry_get_invisible_char"));
  if (offsets == nullptr || invisibleChar == nullptr) GTEST_SKIP() << "not the GTK toolkit";
  enum class Row { Top, Middle, Bottom };
  struct Case {
    const char* what;
    int edit;  // 3001 plain, 3002 password
    const char* text;
    int letter;     // the letter clicked, from 0
    double across;  // where on it, its width 1
    Row row;
    long pastedAt;
  };
  const char* kAscii = "WOMBAT";
  const char* kCjk = "\u65E5\u672C\u8A9E\u30C6\u30AD\u30B9\u30C8";  // 日本語テキスト
  const Case kCases[] = {
      {"ASCII, left half", 3001, kAscii, 2, 0.25, Row::Middle, 2},
      {"ASCII, right half", 3001, kAscii, 2, 0.75, Row::Middle, 3},
      {"ASCII, top row, left half", 3001, kAscii, 3, 0.25, Row::Top, 3},
      {"ASCII, bottom row, right half", 3001, kAscii, 3, 0.75, Row::Bottom, 4},
      {"ASCII, first letter's left half", 3001, kAscii, 0, 0.25, Row::Top, 0},
      {"ASCII, last letter's right half", 3001, kAscii, 5, 0.75, Row::Bottom, 6},
      {"CJK, left half", 3001, kCjk, 3, 0.25, Row::Middle, 3},
      {"CJK, right half", 3001, kCjk, 3, 0.75, Row::Middle, 4},
      {"CJK, top row, right half", 3001, kCjk, 1, 0.75, Row::Top, 2},
      {"CJK, bottom row, left half", 3001, kCjk, 5, 0.25, Row::Bottom, 5},
      {"password, left half", 3002, kAscii, 2, 0.25, Row::Middle, 2},
      {"password, right half", 3002, kAscii, 2, 0.75, Row::Middle, 3},
      {"password, top row, right half", 3002, kAscii, 4, 0.75, Row::Top, 5},
      {"password, bottom row, left half", 3002, kAscii, 1, 0.25, Row::Bottom, 1},
      {"password of CJK, right half", 3002, kCjk, 4, 0.75, Row::Middle, 5},
  };
  TempBundle bundle(kBundle);
  Dialog dialog(300, nullptr);
  ASSERT_EQ(dialog.create(), 0);
  dialog.window()->Show();
  for (int id : {3001, 3002}) limitEditText(dynamic_cast<wxTextCtrl*>(dialog.control(id)), 40);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    auto* edit = dynamic_cast<wxTextCtrl*>(dialog.control(c.edit));
    ASSERT_NE(edit, nullptr);
    const wxString text = wxString::FromUTF8(c.text);
    edit->ChangeValue(text);
    edit->SetInsertionPoint(0);
    ASSERT_TRUE(drive::pumpUntil([&] { return edit->IsShownOnScreen(); }));
    EXPECT_TRUE(drive::drain());
    // The text as the field shows it, and where its line begins.
    wxString shown = text;
    if (c.edit == 3002)
      shown = wxString(wxUniChar(invisibleChar(edit->GetHandle())), text.length());
    int left = 0;
    int top = 0;
    offsets(edit->GetHandle(), &left, &top);
    int before = edit->GetTextExtent(shown.Left(c.letter)).x;
    int width = edit->GetTextExtent(shown.Left(c.letter + 1)).x - before;
    const int rows[] = {0, edit->GetClientSize().y / 2, edit->GetClientSize().y - 1};
    wxPoint at(left + before + static_cast<int>(width * c.across), rows[static_cast<int>(c.row)]);
    SelectionOwner owner("PRIMARY");
    ASSERT_TRUE(owner.owns());
    drive::mouseAt(edit, at, drive::Mouse::Middle);
    EXPECT_TRUE(drive::pumpUntil(
        [&] {
          owner.answer("|");
          return edit->GetValue() != text;
        },
        20000));
    EXPECT_EQ(edit->GetValue().Find('|'), c.pastedAt) << edit->GetValue().utf8_string();
  }
}

// A triple middle click, played through the display as a user's, pastes once for each press:
// the toolkit's own paste of the double click's report does not come on top.
TEST_F(DialogWindow, ATripleMiddleClickPastesThreeTimes) {
  TempBundle bundle(kBundle);
  Settings dlg;
  dlg.m_name = "";
  std::string shown;
  drive::whenModal([&](wxDialog& d) {
    auto* edit = static_cast<wxTextCtrl*>(drive::find(1001, &d));
    SelectionOwner owner("PRIMARY");
    ASSERT_TRUE(owner.owns());
    wxSize size = edit->GetClientSize();
    if (!drive::displayClicks(edit, wxPoint(size.x / 2, size.y / 2), 2, 3)) {
      drive::click(kIdCancel, &d);
      GTEST_SKIP() << "the display takes no clicks";
    }
    EXPECT_TRUE(drive::pumpUntil(
        [&] {
          owner.answer("X");
          return edit->GetValue().length() >= 3;
        },
        20000));
    // Any further paste would come within the time the others took.
    drive::pumpUntil([&] { return owner.answer("X") < 0; }, 1000);
    shown = drive::text(edit);
    drive::click(kIdCancel, &d);
  });
  dlg.doModal();
  EXPECT_EQ(shown, "XXX");
}

TEST_F(DialogWindow, EscapeCancelsAndACloseCanBeVetoed) {
  TempBundle bundle(kBundle);
  Settings dlg;
  dlg.m_allowClose = false;
  drive::whenModal([&](wxDialog& d) {
    d.Close();  // vetoed
    EXPECT_TRUE(d.IsModal());
    wxKeyEvent esc(wxEVT_CHAR_HOOK);
    esc.m_keyCode = WXK_ESCAPE;
    esc.SetEventObject(&d);
    d.GetEventHandler()->ProcessEvent(esc);
  });
  EXPECT_EQ(kIdCancel, dlg.doModal());
  EXPECT_EQ("sample", dlg.m_name);  // a cancel saves nothing

  Dialog missing(999, nullptr);
  EXPECT_EQ(kDialogFailed, missing.doModal());
}

// A dialog whose timer 3 counts to three and then ends it.
class Countdown : public Dialog {
 public:
  Countdown() : Dialog(100, nullptr) {}
  int m_ticks = 0;

 protected:
  void onInitDialog() override { setTimer(3, 10); }
  void onTimer(int id) override {
    if (id != 3 || ++m_ticks < 3) return;
    killTimer(3);
    endDialog(kIdOk);
  }
};

TEST_F(DialogWindow, TimersTickUntilKilled) {
  TempBundle bundle(kBundle);
  Countdown dlg;
  EXPECT_EQ(kIdOk, dlg.doModal());
  EXPECT_EQ(3, dlg.m_ticks);
}

TEST_F(DialogWindow, WorkerUpdatesALabelAndACallToAClosedDialogReturnsAtOnce) {
  TempBundle bundle(kBundle);
  Settings dlg;
  ASSERT_EQ(0, dlg.create());
  std::shared_ptr<CallTarget> target = dlg.callTarget();
  std::atomic<bool> done{false};
  std::thread::id ranOn;
  std::thread worker([&] {
    callOnUiThread(target, [&] {
      ranOn = std::this_thread::get_id();
      dlg.setItemText(1006, "copied 42 MB");
    });
    done = true;
  });
  ASSERT_TRUE(drive::pumpUntil([&] { return done.load(); }));
  worker.join();
  EXPECT_EQ(std::this_thread::get_id(), ranOn);
  EXPECT_EQ("copied 42 MB", drive::text(dlg.control(1006)));

  dlg.destroyWindow();
  std::atomic<int> rc{-1};
  bool ran = false;
  std::thread late([&] { rc = callOnUiThread(target, [&] { ran = true; }); });
  late.join();  // nobody serves calls here: only the closed target lets it return
  EXPECT_EQ(kCallTargetGone, rc.load());
  EXPECT_FALSE(ran);

  // Likewise when a modal run has ended: a worker's late call does not wait for it.
  Settings modal;
  drive::whenModal([](wxDialog& d) { drive::click(kIdCancel, &d); });
  EXPECT_EQ(kIdCancel, modal.doModal());
  std::thread afterModal([&] { rc = callOnUiThread(modal.callTarget(), [&] { ran = true; }); });
  afterModal.join();
  EXPECT_EQ(kCallTargetGone, rc.load());
  EXPECT_FALSE(ran);
}

TEST_F(DialogWindow, MessageBoxKindsShowTheirButtonsAndReturnTheChoice) {
  struct Case {
    unsigned style;
    std::vector<int> buttons;
    int press;  // 0: Escape
    int expected;
  };
  const Case cases[] = {
      {kMbOk | kMbIconStop, {kIdBoxOk}, kIdBoxOk, kIdBoxOk},
      {kMbOk | kMbIconInformation, {kIdBoxOk}, 0, kIdBoxOk},
      {kMbRetryCancel | kMbIconQuestion, {kIdRetry, kIdBoxCancel}, kIdRetry, kIdRetry},
      {kMbRetryCancel | kMbIconQuestion, {kIdRetry, kIdBoxCancel}, 0, kIdBoxCancel},
      {kMbYesNo | kMbIconQuestion, {kIdYes, kIdNo}, kIdYes, kIdYes},
      {kMbYesNo | kMbIconQuestion, {kIdYes, kIdNo}, kIdNo, kIdNo},
      {kMbYesNoCancel | kMbIconExclamation, {kIdYes, kIdNo, kIdBoxCancel}, 0, kIdBoxCancel},
  };
  for (const Case& c : cases) {
    drive::whenModal([&](wxDialog& d) {
      for (int id : c.buttons) EXPECT_NE(nullptr, dynamic_cast<wxButton*>(drive::find(id, &d)));
      if (c.press) return (void)drive::click(c.press, &d);
      drive::key(WXK_ESCAPE, 0, &d);
    });
    EXPECT_EQ(c.expected, messageBox(nullptr, "Go on?", "Caption", c.style)) << c.style;
  }
}

TEST_F(DialogWindow, MessageBoxFromAWorkerShowsOnTheUserInterfaceThread) {
  std::atomic<int> answer{-1};
  drive::whenModal([](wxDialog& d) { drive::click(kIdNo, &d); });
  std::thread worker([&] { answer = messageBox(nullptr, "Stop?", "", kMbYesNo); });
  EXPECT_TRUE(drive::pumpUntil([&] { return answer.load() != -1; }));
  worker.join();
  EXPECT_EQ(kIdNo, answer.load());
}

// The least heights resbundle.h names are no less than what the toolkit asks for the text.
// (A push button asks for the height of the toolkit's standard button instead; it shows its
// text whole from kMinButtonHeight, as the demonstration's pictures show.)
TEST_F(DialogWindow, LeastHeightsAreWhatTheToolkitAsksForTheText) {
  TempBundle bundle("string 1 \"heights\"\n");
  auto* frame = new wxFrame(nullptr, wxID_ANY, "heights");  // never shown: asked sizes only
  struct Case {
    ControlKind kind;
    int least;
  };
  const Case cases[] = {
      {ControlKind::Static, kMinStaticHeight}, {ControlKind::Edit, kMinEditHeight},
      {ControlKind::Check, kMinCheckHeight},   {ControlKind::Radio, kMinCheckHeight},
      {ControlKind::Combo, kMinComboHeight},
  };
  for (const Case& c : cases) {
    ControlTemplate t;
    t.id = 10;
    t.kind = c.kind;
    t.rect = Rect{0, 0, -1, -1};  // the toolkit's own size
    t.text = "Agpqy";
    wxWindow* w = createControl(frame, t, *bundle.bundle());
    ASSERT_NE(nullptr, w);
    EXPECT_LE(w->GetBestSize().y, c.least) << static_cast<int>(c.kind);
    w->Destroy();
  }
  frame->Destroy();
}

// The outer rectangle of the top-level window with the title, as the X server shows it (the
// toolkit's own record of a file chooser's size is not its size); empty when there is none.
wxRect serverRect(const std::string& title) {
  wxRect found;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return found;
  Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, root, &root, &parent, &children, &count) != 0) {
    for (unsigned int i = 0; i < count && found.IsEmpty(); ++i) {
      char* name = nullptr;
      XWindowAttributes a;
      if (XFetchName(display, children[i], &name) != 0 && name != nullptr && title == name &&
          XGetWindowAttributes(display, children[i], &a) != 0 && a.map_state == IsViewable) {
        found = wxRect(a.x, a.y, a.width, a.height);
      }
      if (name != nullptr) XFree(name);
    }
    if (children != nullptr) XFree(children);
  }
  XCloseDisplay(display);
  return found;
}

// Every dialog of the layer fits the screen it opens on (here a 1024x768 one): a dialog centred
// on an owner at the screen's corner, and the file chooser, whose toolkit size is 1096x822
// whatever the screen. The chooser's picture is kept (filechooser-fits.png).
TEST_F(DialogWindow, EveryDialogFitsTheScreenItOpensOn) {
  const wxRect screen(0, 0, 1024, 768);
  setScreenArea(Rect{screen.x, screen.y, screen.width, screen.height});
  TempBundle bundle(kBundle);
  std::vector<std::pair<std::string, wxRect>> shown;
  // The chooser sizes itself as it shows: the rectangle is read once it fits, or at the deadline.
  auto record = [&](const std::string& title) {
    EXPECT_TRUE(drive::pumpUntil(
        [&] {
          wxRect rect = serverRect(title);
          return !rect.IsEmpty() && screen.Contains(rect);
        },
        5000))
        << title << " did not come to fit the screen";
    EXPECT_TRUE(drive::drain());
    shown.emplace_back(title, serverRect(title));
  };
  auto* owner = new wxFrame(nullptr, wxID_ANY, "owner", wxPoint(900, 680), wxSize(120, 80));
  drive::whenModal([&](wxDialog& d) {
    record("Settings");
    d.EndModal(kIdCancel);
  });
  Dialog settings(100, owner);
  settings.doModal();
  owner->Destroy();

  FileChooserHook hook = setFileChooserHook(nullptr);
  FileChooserRequest request;
  request.save = true;
  request.title = "Print to file";
  request.fileName = "registration.ps";
  request.filter = "PostScript (*.ps)|*.ps|All files (*)|*";
  drive::whenModal([&](wxDialog& d) {
    record(request.title);
    drive::screenshot(nullptr, testing::TempDir() + "filechooser-fits.png");
    d.EndModal(wxID_CANCEL);
  });
  std::string path = "unchanged";
  EXPECT_EQ(kIdBoxCancel, chooseFile(request, path));
  setFileChooserHook(hook);
  setScreenArea(Rect{});

  ASSERT_EQ(2u, shown.size());
  for (const auto& [title, rect] : shown) {
    SCOPED_TRACE(title);
    EXPECT_FALSE(rect.IsEmpty());
    EXPECT_TRUE(screen.Contains(rect))
        << rect.x << "," << rect.y << " " << rect.width << "x" << rect.height;
  }
  // The chooser keeps room to work in.
  EXPECT_GE(shown.back().second.width, 640);
  EXPECT_GE(shown.back().second.height, 480);
}

// A page is never cut: made smaller than its template, it scrolls over the template's area,
// and at its template's size or larger it has no scroll bars.
TEST_F(DialogWindow, APageSmallerThanItsTemplateScrollsOverIt) {
  TempBundle bundle(kBundle);
  auto* owner = new wxFrame(nullptr, wxID_ANY, "owner", wxPoint(0, 0), wxSize(500, 400));
  owner->Show();
  Dialog page(200, owner);
  ASSERT_EQ(0, page.create());
  wxWindow* w = page.window();
  const struct {
    wxSize size;
    bool horizontal, vertical;
  } cases[] = {{{300, 200}, false, false},
               {{400, 300}, false, false},
               {{200, 120}, true, true},
               {{400, 120}, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.size.x) + "x" + std::to_string(c.size.y));
    w->SetSize(c.size);
    EXPECT_TRUE(drive::pumpUntil([&] {
      return w->HasScrollbar(wxHORIZONTAL) == c.horizontal &&
             w->HasScrollbar(wxVERTICAL) == c.vertical;
    })) << "the scroll bars did not follow the size";
    EXPECT_EQ(c.horizontal, w->HasScrollbar(wxHORIZONTAL));
    EXPECT_EQ(c.vertical, w->HasScrollbar(wxVERTICAL));
    wxSize area = w->GetVirtualSize();
    EXPECT_GE(area.x, 300);
    EXPECT_GE(area.y, 200);
  }
  // Scrolled to its end, the control at the bottom shows.
  auto* scrolled = dynamic_cast<wxScrolledWindow*>(w);
  ASSERT_NE(nullptr, scrolled);
  scrolled->Scroll(0, 1000);
  EXPECT_TRUE(drive::pumpUntil([&] {
    return page.control(2002)->GetRect().GetBottom() <= w->GetClientSize().y;
  })) << "the bottom control did not come into view";
  wxRect bottom = page.control(2002)->GetRect();
  EXPECT_GE(bottom.y, 0);
  EXPECT_LE(bottom.GetBottom(), w->GetClientSize().y);
  owner->Destroy();
}

}  // namespace
}  // namespace zkui
