/*
 * Checks the message boxes without showing any. SetUp installs a hook that records every request
 * and answers with m_answer, and TearDown puts the previous hook back. The fixture's
 * national-language state lets a test load a small repository from catalogue lines
 * (initRepository) to check numbered messages and their inserts. The cases cover the caption, each
 * kind's style and result, the text length limit, the low-16-bit message number and messageText's
 * inserts.
 */
#include "dmsgbox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "msgbox.h"
#include "nls_testutil.h"

namespace {

// Answers every box with `m_answer` and records what was asked.
class DMsgBoxTest : public nlstest::NlsFixture {
 protected:
  void SetUp() override {
    NlsFixture::SetUp();
    m_previous = zkui::setMessageBoxHook([this](const zkui::MessageBoxRequest& r) {
      m_asked.push_back(r);
      return m_answer;
    });
    // The caption is process-wide and outlives a test, so each test starts from a known one.
    setDefaultCaption("Zarnak SQL");
  }
  void TearDown() override {
    zkui::setMessageBoxHook(m_previous);
    NlsFixture::TearDown();
  }
  int m_answer = zkui::kIdBoxOk;
  std::vector<zkui::MessageBoxRequest> m_asked;
  zkui::MessageBoxHook m_previous;
};

// Every box is titled with the program's caption: its name until the repository gives one.
TEST_F(DMsgBoxTest, EveryBoxHasTheProgramsCaption) {
  // An empty caption falls back to the program's name, for numbered messages as well as plain
  // texts.
  setDefaultCaption("");
  showMessageBox("first", DMSG_ERROR);
  showMessageNumber(zmsg::GUI_CAPTION, DMSG_INFORMATION);
  setDefaultCaption("Zarnak SQL");
  showErrorBox("third");
  ASSERT_EQ(m_asked.size(), 3u);
  EXPECT_EQ(m_asked[0].caption, "Zarnak for SQL Server");
  EXPECT_EQ(m_asked[1].caption, "Zarnak for SQL Server");
  EXPECT_EQ(m_asked[2].caption, "Zarnak SQL");
}

TEST_F(DMsgBoxTest, EachKindHasItsIconButtonsAndResult) {
  struct Case {
    int kind;
    int answer;
    unsigned style;
    int result;
    bool shown = true;
  };
  // The unknown kinds 0 and 7 return 0 and reach no box.
  const Case cases[] = {
      {DMSG_ERROR, zkui::kIdBoxOk, zkui::kMbOk | zkui::kMbIconStop, 1},
      {DMSG_RETRYCANCEL, zkui::kIdRetry, zkui::kMbRetryCancel | zkui::kMbIconQuestion, 1},
      {DMSG_RETRYCANCEL, zkui::kIdBoxCancel, zkui::kMbRetryCancel | zkui::kMbIconQuestion, 0},
      {DMSG_INFORMATION, zkui::kIdBoxOk, zkui::kMbOk | zkui::kMbIconInformation, 1},
      {DMSG_YESNO, zkui::kIdYes, zkui::kMbYesNo | zkui::kMbIconQuestion, 1},
      {DMSG_YESNO, zkui::kIdNo, zkui::kMbYesNo | zkui::kMbIconQuestion, 0},
      {DMSG_WARNING, zkui::kIdBoxOk, zkui::kMbOk | zkui::kMbIconExclamation, 1},
      {DMSG_PLAIN, zkui::kIdBoxOk, zkui::kMbOk, 1},
      {0, zkui::kIdBoxOk, 0, 0, false},
      {7, zkui::kIdBoxOk, 0, 0, false},
  };
  for (const Case& c : cases) {
    m_asked.clear();
    m_answer = c.answer;
    EXPECT_EQ(c.result, showMessageBox("text", c.kind)) << c.kind;
    if (!c.shown) {
      EXPECT_TRUE(m_asked.empty()) << c.kind;
      continue;
    }
    ASSERT_EQ(1u, m_asked.size());
    // On top of its own style, every kind is task-modal and has no owner.
    EXPECT_EQ(c.style | zkui::kMbTaskModal, m_asked[0].style);
    EXPECT_EQ(nullptr, m_asked[0].ownerP);
    EXPECT_EQ("Zarnak SQL", m_asked[0].caption);
  }
}

// DMSG_TEXT_MAX bytes pass whole, but one byte more is refused with no box, so the request count
// stays at one.
TEST_F(DMsgBoxTest, TextOfExactly3584BytesIsShownAndOneMoreIsNot) {
  std::string limit(DMSG_TEXT_MAX, 'x');
  EXPECT_EQ(1, showMessageBox(limit.c_str(), DMSG_INFORMATION));
  ASSERT_EQ(1u, m_asked.size());
  EXPECT_EQ(limit, m_asked[0].text);
  EXPECT_EQ("Zarnak SQL", m_asked[0].caption);
  std::string over = limit + "x";
  EXPECT_EQ(0, showMessageBox(over.c_str(), DMSG_INFORMATION));
  EXPECT_EQ(1u, m_asked.size());
}

TEST_F(DMsgBoxTest, NumberedMessagesAndTheOutputRoutines) {
  ASSERT_EQ(
      0, initRepository("5714 GUI_CAPTION Z - - \"Zarnak Backup for SQL\"\n"
                        "5721 GUI_RESTORE_NOTHING_CHECKED E - - \"Select a SQL Server first.\"\n"));
  setDefaultCaption("caption one");
  // The 0x10000 is dropped by the low-16-bit mask, so the restore message itself is shown.
  EXPECT_EQ(1, showMessageNumber(0x10000 + zmsg::GUI_RESTORE_NOTHING_CHECKED,
                                 DMSG_ERROR));  // low 16 bits
  showInformationBox("done");
  showErrorBox("failed");
  ASSERT_EQ(3u, m_asked.size());
  EXPECT_NE(std::string::npos, m_asked[0].text.find("Select a SQL Server first."));
  EXPECT_EQ("caption one", m_asked[0].caption);
  // Masking with 0xF0 keeps the icon bits of the style: an information icon for showInformationBox
  // and a stop icon for showErrorBox.
  EXPECT_EQ(zkui::kMbIconInformation, m_asked[1].style & 0xF0);
  EXPECT_EQ(zkui::kMbIconStop, m_asked[2].style & 0xF0);
  EXPECT_EQ("failed", m_asked[2].text);
}

// The one way from a number to its text: the inserts in the catalogue's order, and an empty
// text insert where the caller gives none (a message of a return code takes one).
TEST_F(DMsgBoxTest, MessageTextTakesTheInsertsAndAnEmptyTextWhereNoneIsGiven) {
  ASSERT_EQ(0, initRepository("263 GUI_HELP_NOT_OPENED E - str \"No help: %s.\"\n"
                              "5716 GUI_SMI_INIT_FAILED Z - int \"Init failed (%d).\"\n"
                              "5726 GUI_PIT_AT_MARK_AFTER Z - str,str,str \"[%s|%s|%s]\"\n"));
  EXPECT_EQ(messageText(zmsg::GUI_PIT_AT_MARK_AFTER, "m", "d", "t"), "[m|d|t]");
  EXPECT_EQ(messageText(zmsg::GUI_SMI_INIT_FAILED, 2000), "Init failed (2000).");
  // The one-argument overload passes an empty text insert, so the %s expands to nothing.
  EXPECT_NE(messageText(zmsg::GUI_HELP_NOT_OPENED).find("No help: ."), std::string::npos);
  // A number missing from the loaded repository gives an empty text.
  EXPECT_EQ(messageText(zmsg::GUI_CAPTION), "");  // not in this repository
  EXPECT_EQ(1, showMessageNumber(zmsg::GUI_HELP_NOT_OPENED, DMSG_WARNING, "gone"));
  ASSERT_EQ(1u, m_asked.size());
  EXPECT_NE(m_asked[0].text.find("No help: gone."), std::string::npos) << m_asked[0].text;
  EXPECT_EQ(zkui::kMbIconExclamation, m_asked[0].style & 0xF0);
}

}  // namespace
