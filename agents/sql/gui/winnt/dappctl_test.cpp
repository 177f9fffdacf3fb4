// The inform chain, the window kinds and the wiring of the window controllers, over a main
// frame made of plain objects; and the main window's placement rules.
#include "dappctl.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "agtrc.h"
#include "dbkctl.h"
#include "dinactctl.h"
#include "dmsgbox.h"
#include "dplacement.h"
#include "drestctl.h"
#include "msgbox.h"
#include "root.h"

namespace {

// A window whose three parts always exist, so the wiring reaches each one and the test can read
// the controller that each part got.
struct FakeFrame : DChildFrameView {
  DControlledView tree, tab, pageView;
  DControlledView* treeView() override { return &tree; }
  DControlledView* tabView() override { return &tab; }
  DControlledView* page() override { return &pageView; }
};

// A main frame of plain objects: a kind's window is made once and kept, and the existing check
// comes before fail, so a window already made answers DFRAME_EXISTED even while fail is set, and a
// kind not yet made answers DFRAME_FAILED and stays unmade; creates counts every call.
struct FakeMainFrame : DMainFrameView {
  std::unique_ptr<FakeFrame> frames[FRAME_KIND_COUNT];
  bool fail = false;
  int creates = 0;
  DApplicationController* controllerP = nullptr;
  int createFrame(int kind) override {
    creates++;
    if (frames[kind]) return DFRAME_EXISTED;
    if (fail) return DFRAME_FAILED;
    frames[kind] = std::make_unique<FakeFrame>();
    return DFRAME_CREATED;
  }
  DChildFrameView* getFrame(int kind) override { return frames[kind].get(); }
  void setController(DApplicationController* c) override { controllerP = c; }
};

// Records each command number it is asked to run and answers with whatever answer holds at that
// moment.
struct CountingRunner : DCommandRunner {
  std::vector<uint32_t> commands;
  uint32_t answer = 0;
  uint32_t runCommand(commandInfo* infoP) override {
    commands.push_back(infoP->command);
    return answer;
  }
};

class Controllers : public testing::Test {
 protected:
  // The frame and runner are registered before makeFrameController, which hands the frame
  // controller to m_frame; the box hook records each box's text and answers OK so that no box
  // waits for a user.
  void SetUp() override {
    DApplicationController::setMainFrame(&m_frame);
    DApplicationController::setCommandRunner(&m_runner);
    zkui::setMessageBoxHook([this](const zkui::MessageBoxRequest& r) {
      m_boxes.push_back(r.text);
      return zkui::kIdBoxOk;
    });
    m_root.makeFrameController();
  }
  // Clears the statics so that the next test starts with no controllers, frame or runner left from
  // this one.
  void TearDown() override {
    DApplicationController::deleteControllers();
    DApplicationController::setMainFrame(nullptr);
    DApplicationController::setCommandRunner(nullptr);
    zkui::setMessageBoxHook(nullptr);
  }
  FakeMainFrame m_frame;
  CountingRunner m_runner;
  DRootController m_root;
  std::vector<std::string> m_boxes;
};

TEST_F(Controllers, MessagesClimbFromAWindowControllerToTheRoot) {
  ASSERT_EQ(m_frame.controllerP, DApplicationController::getFrameController());
  ASSERT_EQ(DApplicationController::getFrameController()->getParent(), &m_root);
  ASSERT_EQ(m_root.openView(FRAME_BACKUP), 1);
  // After the wiring the backup window's page holds the backup controller, so messages start there
  // and climb through the frame controller to the root.
  DController* pageController = m_frame.frames[FRAME_BACKUP]->pageView.getController();
  ASSERT_EQ(pageController, DApplicationController::getBackupController());

  commandInfo info{3, nullptr};
  m_runner.answer = 0;
  EXPECT_EQ(informController(pageController, INFORM_DO_COMMAND, &info), 0u);
  m_runner.answer = RC_CANCELED_BY_USER;  // the runner's code comes back unchanged
  EXPECT_EQ(informController(pageController, INFORM_DO_COMMAND, &info),
            static_cast<uint32_t>(RC_CANCELED_BY_USER));
  EXPECT_EQ(m_runner.commands, (std::vector<uint32_t>{3, 3}));

  // Id 0 stops at the frame controller; any other id is refused by the root with 419.
  EXPECT_EQ(informController(pageController, INFORM_NONE, &info), 0u);
  // 1001 passes the frame controller and reaches the root, whose unknown-id branch answers 419
  // without calling the runner.
  EXPECT_EQ(informController(pageController, 1001, &info), uint32_t(RC_INTERNAL_ERROR));
  EXPECT_EQ(informController(&m_root, 7, nullptr), uint32_t(RC_INTERNAL_ERROR));
  EXPECT_EQ(m_runner.commands.size(), 2u);

  // A frame controller without parent drops the message; the informer answers 0 to all.
  DFrameController orphan;
  // forwardToParent keeps its first reply of 0 when there is no parent, so no error code comes
  // back.
  EXPECT_EQ(informController(&orphan, INFORM_DO_COMMAND, &info), 0u);
  DInformer informer;
  EXPECT_EQ(informController(&informer, INFORM_DO_COMMAND, &info), 0u);
  EXPECT_EQ(m_runner.commands.size(), 2u);

  // Without a runner a command cannot run.
  DApplicationController::setCommandRunner(nullptr);
  EXPECT_EQ(informController(pageController, INFORM_DO_COMMAND, &info),
            uint32_t(RC_INTERNAL_ERROR));
}

TEST_F(Controllers, EachKindWiresItsControllerAndOneBackupControllerServesBoth) {
  EXPECT_EQ(m_root.openView(FRAME_BACKUP), 1);
  EXPECT_EQ(m_root.openView(FRAME_BACKUP_GF), 1);
  DBackupController* backupP = DApplicationController::getBackupController();
  ASSERT_NE(backupP, nullptr);
  EXPECT_EQ(backupP->getParent(), DApplicationController::getFrameController());
  for (int kind : {FRAME_BACKUP, FRAME_BACKUP_GF}) {
    FakeFrame& f = *m_frame.frames[kind];
    EXPECT_EQ(f.getController(), backupP);
    EXPECT_EQ(f.tree.getController(), backupP);
    EXPECT_EQ(f.tab.getController(), backupP);
    // parts(kind) serves both kinds because FRAME_BACKUP is 0 and FRAME_BACKUP_GF is 1, the
    // database and groups/files slots.
    EXPECT_EQ(backupP->parts(kind).pageP, &f.pageView);
  }
  EXPECT_EQ(m_root.openView(FRAME_RESTORE_GF), 1);
  DRestoreController* restoreP = DApplicationController::getRestoreController();
  ASSERT_NE(restoreP, nullptr);
  EXPECT_EQ(restoreP->getGFTreeView(), &m_frame.frames[FRAME_RESTORE_GF]->tree);
  // Only the groups/files restore window was opened, so the database window's tree slot stays
  // null.
  EXPECT_EQ(restoreP->getTreeView(), nullptr);
  EXPECT_EQ(m_root.openView(FRAME_INACTIVATE), 1);
  EXPECT_EQ(DApplicationController::getInactivateController()->parts().frameP,
            m_frame.frames[FRAME_INACTIVATE].get());
  // A second opening only brings the window up: nothing is made or wired again.
  EXPECT_EQ(m_root.openView(FRAME_BACKUP), 0);
  EXPECT_EQ(DApplicationController::getBackupController(), backupP);
  EXPECT_TRUE(m_boxes.empty());

  // Kind 5 is told (zmsg::GUI_NO_WINDOW_KIND) and makes nothing.
  int creates = m_frame.creates;
  // 5 equals FRAME_KIND_COUNT, one past the last kind, and the box's text carries that number.
  m_root.openView(5);
  EXPECT_EQ(m_boxes, (std::vector<std::string>{messageText(zmsg::GUI_NO_WINDOW_KIND, 5)}));
  EXPECT_EQ(m_frame.creates, creates);

  DApplicationController::deleteControllers();
  EXPECT_EQ(DApplicationController::getFrameController(), nullptr);
  EXPECT_EQ(DApplicationController::getBackupController(), nullptr);
  EXPECT_EQ(DApplicationController::getRestoreController(), nullptr);
  EXPECT_EQ(DApplicationController::getInactivateController(), nullptr);
  DApplicationController::deleteControllers();  // twice is harmless
}

TEST_F(Controllers, AWindowThatCannotBeMadeIsNotWired) {
  m_frame.fail = true;
  EXPECT_EQ(m_root.openView(FRAME_RESTORE), DFRAME_FAILED);
  // The failed creation wires nothing, so no restore controller is made yet.
  EXPECT_EQ(DApplicationController::getRestoreController(), nullptr);
  m_frame.fail = false;  // a later request tries again
  EXPECT_EQ(m_root.openView(FRAME_RESTORE), 1);
  EXPECT_NE(DApplicationController::getRestoreController(), nullptr);
}

TEST(Placement, DefaultIsCentredOnEightTenthsBySevenTenths) {
  zkui::Rect r = defaultPlacementRect({0, 0, 1024, 768});
  // The expected numbers fit a width of 1024*8/10 truncated to 819 and a height of 768*7/10
  // truncated to 537, centred: 50 + (1024-819)/2 = 152 and 20 + (768-537)/2 = 135.
  EXPECT_EQ(defaultPlacementRect({50, 20, 1024, 768}), (zkui::Rect{152, 135, 819, 537}));
  EXPECT_EQ(r.x, 102);
  EXPECT_EQ(r.y, 115);
  // right() and bottom() are x plus width and y plus height: 102+819 = 921 and 115+537 = 652.
  EXPECT_EQ(r.right(), 921);
  EXPECT_EQ(r.bottom(), 652);
}

TEST(Placement, RectTextIsFourWholeNumbersSeparatedByBlanks) {
  struct Case {
    const char* text;
    bool ok;
    zkui::Rect rect;
  } cases[] = {
      {"0102 0115 0921 0652", true, {102, 115, 819, 537}},
      {"-20 5   12000 900", true, {-20, 5, 12020, 895}},  // widths past four digits
      {"10 10 100", false, {}},
      {"10 10 100 100 7", false, {}},
      {"10 10 5 100", false, {}},  // empty
      {"a b c d", false, {}},
      {"", false, {}},
  };
  // The text holds left, top, right and bottom, while a Rect holds x, y, width and height: "-20 5
  // 12000 900" gives a width of 12000+20 = 12020 and a height of 900-5 = 895, and a right below
  // the left is refused.
  for (const Case& c : cases) {
    std::optional<zkui::Rect> r = parsePlacementRect(c.text);
    EXPECT_EQ(r.has_value(), c.ok) << c.text;
    if (r && c.ok) {
      EXPECT_EQ(*r, c.rect) << c.text;
    }
  }
  // 102 is written as 0102; the round trip with a negative left shows that parsing takes back what
  // formatting writes.
  EXPECT_EQ(formatPlacementRect({102, 115, 819, 537}), "0102 0115 0921 0652");
  EXPECT_EQ(parsePlacementRect(formatPlacementRect({-30, 40, 5000, 20})),
            (zkui::Rect{-30, 40, 5000, 20}));
}

TEST(Placement, StoredAndLoadedThroughTheProfile) {
  zkroot::ScopedRoot root;
  std::string path = (root.path() / "zarnaksql.ini").string();
  {
    zkui::Profile profile(path);
    // Nothing is stored at this path yet, so the placement comes back as the default rectangle and
    // not maximized.
    zkui::WindowPlacement p = loadPlacement(profile, {0, 0, 1024, 768});
    EXPECT_EQ(p.normal, defaultPlacementRect({0, 0, 1024, 768}));
    EXPECT_FALSE(p.maximized);
    p.normal = {10, 20, 300, 200};
    p.maximized = true;
    ASSERT_TRUE(storePlacement(profile, p));
  }
  zkui::Profile again(path);
  // {10, 20, 300, 200} is stored as left 10, top 20, right 310, bottom 220.
  EXPECT_EQ(again.getString(DPLACE_SECTION, DPLACE_RECT, ""), "0010 0020 0310 0220");
  zkui::WindowPlacement p = loadPlacement(again, {0, 0, 1024, 768});
  EXPECT_EQ(p.normal, (zkui::Rect{10, 20, 300, 200}));
  EXPECT_TRUE(p.maximized);
  EXPECT_FALSE(p.iconized);
}

}  // namespace
