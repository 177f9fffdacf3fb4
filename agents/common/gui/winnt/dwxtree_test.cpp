/*
 * Tests a DTreeView whose tree control sits in a wx frame, driven by simulated mouse and key
 * input. SetUp puts a drawn picture strip in a temporary bundle as image 300 and installs it as
 * the view's image lists. It then adds a server item with three children, two of which have
 * children of their own, and waits until the tree is on screen and idle. Each test expands items,
 * clicks them and reads pictures or view state back. SampleTree records the hit part of every
 * click and toggles check pictures, so tests check both. TearDown destroys the frame unless a test
 * already did.
 */
#include "dwxtree.h"

#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/weakref.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "dtreeview.h"
#include "help.h"
#include "uidriver.h"
#include "uitestutil.h"

namespace {

namespace drive = zkui::drive;

// Both the resource id named in the bundle text ("image 300") and the id handed to
// ciInstallImageLists.
constexpr int kStripId = 300;
constexpr int kServer = 6;
// Returned by SampleTree as its help topic; the help test expects this id in each Context call.
constexpr int kHelpId = 77;

// The check pictures, 16 pixels each: 0 unused, 1 clear, 2 checked, 3 partial, 4 cannot be
// selected, 5 disabled, 6 a server.
wxImage checkStrip() {
  // Seven 16-pixel pictures side by side: 112 by 16 pixels, indexed as the comment above lists.
  wxImage strip(7 * 16, 16);
  // Everything not drawn over later keeps this magenta.
  strip.SetRGB(wxRect(0, 0, 7 * 16, 16), 255, 0, 255);
  // A 1-pixel dark border from x = n*16+1 with the colour filled inside it; for n = 2 the box
  // spans x 33 to 46.
  auto box = [&](int n, unsigned char r, unsigned char g, unsigned char b) {
    strip.SetRGB(wxRect(n * 16 + 1, 1, 14, 14), 60, 60, 60);
    strip.SetRGB(wxRect(n * 16 + 2, 2, 12, 12), r, g, b);
  };
  // Pictures 4 and 5 are boxed white here, then filled over with grey below.
  for (int n = 1; n <= 5; ++n) box(n, 255, 255, 255);
  for (int i = 0; i < 4; ++i) {  // a tick
    strip.SetRGB(wxRect(2 * 16 + 4 + i, 7 + i, 2, 2), 0, 140, 0);
    strip.SetRGB(wxRect(2 * 16 + 7 + i, 9 - 2 * i, 2, 2), 0, 140, 0);
  }
  strip.SetRGB(wxRect(3 * 16 + 5, 5, 6, 6), 120, 120, 120);  // partial: a filled square
  box(4, 170, 170, 170);
  box(5, 220, 220, 220);
  strip.SetRGB(wxRect(6 * 16 + 2, 3, 12, 10), 40, 90, 200);
  return strip;
}

// Clicking a check picture as the program's trees do: clear or partial becomes checked,
// checked becomes clear, with the subtree and the ancestors following.
class SampleTree : public DTreeView {
 public:
  int getContextHelpId() override { return kHelpId; }
  std::vector<DTreeHit> m_hits;

 protected:
  // The hit is recorded before any check, so tests see the part of every click, even one that
  // changes no picture.
  void OnLButtonDown(HTREEITEM item, DTreeHit hit) override {
    m_hits.push_back(hit);
    if (!item || hit != DTreeHit::Picture) return;
    int picture = GetTreeCtrl()->getImage(item);
    // Partial goes to checked like clear; the line below then drops every picture that is not a
    // check picture.
    int next = picture == S_CHECK ? S_CLEAR : S_CHECK;
    if (picture != S_CLEAR && picture != S_CHECK && picture != S_PARTIAL) return;
    // When ciSetImage returns a non-null handle, the new picture is carried down from that item as
    // well.
    if (HTREEITEM child = ciSetImage(item, next, next)) ciPropogateImageDown(child, next);
    // Ancestors are recomputed after the change: one of sales' two children checked leaves sales
    // partial.
    ciPropogateImageUp(item);
  }
  // A nonzero result from ciOnItemExpandingNoCollapse is reported as true; the second test shows a
  // user's collapse of an opened item being refused.
  bool OnItemexpanding(HTREEITEM item, bool) override {
    return ciOnItemExpandingNoCollapse(item) != 0;
  }
};

class TreeWindowTest : public zkui::UiTest {
 protected:
  void SetUp() override {
    zkui::UiTest::SetUp();
    if (IsSkipped()) return;
    m_bundle = std::make_unique<zkui::TempBundle>(
        "image 300 \"checks.png\"\n", std::map<std::string, wxImage>{{"checks.png", checkStrip()}});
    m_frameP = new wxFrame(nullptr, wxID_ANY, "Backup", wxPoint(40, 40), wxSize(300, 240));
    // Creates the tree control in the frame and binds it to m_view; the sizer below makes it fill
    // the frame.
    m_treeP = dtvCreateWindow(m_view, m_frameP, wxDefaultPosition, wxDefaultSize,
                              DTV_HASBUTTONS | DTV_HASLINES | DTV_LINESATROOT);
    auto* sizerP = new wxBoxSizer(wxVERTICAL);
    sizerP->Add(m_treeP, 1, wxEXPAND);
    m_frameP->SetSizer(sizerP);
    // Zero means the strip was loaded; items added below take their pictures from it by index.
    ASSERT_EQ(m_view.ciInstallImageLists(kStripId, kStripId), 0);
    // A hasChildren of 1 gives the item an expand button before its children are shown.
    m_server = add(nullptr, "SRV1", kServer, 1);
    m_sales = add(m_server, "sales", S_CLEAR, 1);
    m_salesDat = add(m_sales, "sales_dat", S_CLEAR);
    m_salesLog = add(m_sales, "sales_log", S_CLEAR);
    m_hr = add(m_server, "hr", S_CLEAR, 1);
    // No handle is kept: the test reaches hr_dat only through hr's children.
    add(m_hr, "hr_dat", S_CLEAR);
    m_model = add(m_server, "model", S_NOSELECT);
    m_frameP->Show();
    m_frameP->Layout();
    // Clicks are placed by on-screen position, so nothing may run before the tree is shown.
    ASSERT_TRUE(drive::pumpUntil([this] { return m_treeP->IsShownOnScreen(); }))
        << "the tree does not show";
    EXPECT_TRUE(drive::drain());  // the tree lays its items out when idle
  }
  void TearDown() override {
    // m_frameP is null when a test destroyed the frame itself.
    if (m_frameP) m_frameP->Destroy();
    EXPECT_TRUE(drive::drain());  // the frame's deletion when next idle
  }

  // Builds a record with parent, picture and label, appends it to the view's record list, then
  // inserts the item last; the returned handle is what the tests keep.
  HTREEITEM add(HTREEITEM parent, const std::string& text, int image, int hasChildren = 0) {
    auto* recordP = new DTreeNodeData();
    recordP->m_hParentItem = parent;
    recordP->m_image = image;
    recordP->m_label = text;
    m_view.getTreeItemDataList()->addTail(&recordP);
    return m_view.ciInsertItem(text, recordP, hasChildren, TVI_LAST);
  }
  wxTreeItemId item(const std::vector<std::string>& path) { return drive::treeItem(m_treeP, path); }
  // Converts the view's handle to the wx item id before clicking the picture part.
  bool clickPicture(HTREEITEM h) {
    return drive::clickItem(m_treeP, DWxTreeCtrl::idOf(h), zkui::HitPart::Picture);
  }
  int picture(HTREEITEM h) { return m_treeP->GetItemImage(DWxTreeCtrl::idOf(h)); }
  // Only when ZARNAK_SCREENSHOTS is set: writes <dir>/<name>.png of the whole frame.
  void screenshot(const std::string& name) {
    if (const char* dirP = std::getenv("ZARNAK_SCREENSHOTS")) {
      EXPECT_TRUE(drive::drain());  // the tree lays changed rows out when idle
      EXPECT_EQ(drive::screenshot(m_frameP, std::string(dirP) + "/" + name + ".png"), 0);
    }
  }

  std::unique_ptr<zkui::TempBundle> m_bundle;
  SampleTree m_view;
  wxFrame* m_frameP = nullptr;
  wxTreeCtrl* m_treeP = nullptr;
  HTREEITEM m_server{}, m_sales{}, m_salesDat{}, m_salesLog{}, m_hr{}, m_model{};
};

TEST_F(TreeWindowTest, ClickedCheckPicturesCarryTheCheckDownAndUp) {
  ASSERT_TRUE(drive::expand(m_treeP, item({"SRV1"})));
  ASSERT_TRUE(drive::expand(m_treeP, item({"SRV1", "sales"})));
  // itemOf must map the wx item back to the handle add returned.
  EXPECT_EQ(DWxTreeCtrl::itemOf(item({"SRV1", "sales", "sales_log"})), m_salesLog);

  ASSERT_TRUE(clickPicture(m_salesDat));
  EXPECT_EQ(picture(m_salesDat), S_CHECK);
  // One of two children checked: partial.
  EXPECT_EQ(picture(m_sales), S_PARTIAL);
  EXPECT_EQ(picture(m_server), kServer);  // a plain picture takes no part
  screenshot("tree-partial");

  ASSERT_TRUE(clickPicture(m_salesLog));
  // Both children checked: sales becomes checked too.
  EXPECT_EQ(picture(m_sales), S_CHECK);
  screenshot("tree-checked");

  ASSERT_TRUE(clickPicture(m_sales));  // checked: cleared with its children
  EXPECT_EQ(picture(m_sales), S_CLEAR);
  EXPECT_EQ(picture(m_salesDat), S_CLEAR);
  EXPECT_EQ(picture(m_salesLog), S_CLEAR);
  ASSERT_TRUE(clickPicture(m_hr));  // checks hr_dat, not yet shown
  // ciIsTiStateOfChildren gives 1 here because hr's children took the check although hr was never
  // expanded.
  EXPECT_EQ(m_view.ciIsTiStateOfChildren(m_hr, S_CHECK), 1);

  ASSERT_TRUE(clickPicture(m_model));  // cannot be selected: nothing changes
  EXPECT_EQ(picture(m_model), S_NOSELECT);

  // A label click selects the item but leaves its picture as it is.
  ASSERT_TRUE(drive::clickItem(m_treeP, DWxTreeCtrl::idOf(m_salesDat), zkui::HitPart::Label));
  EXPECT_EQ(picture(m_salesDat), S_CLEAR);
  // The qualified text joins the path from the root with '/' and ends with the separator.
  EXPECT_EQ(m_view.ciGetQualifiedSelectedItemText('/', ""), "SRV1/sales/sales_dat/");
  EXPECT_EQ(m_view.m_hits.back(), DTreeHit::Label);
  screenshot("tree-selected");
}

TEST_F(TreeWindowTest, AnItemOpenedOnceStaysOpen) {
  // Zero before any expansion, one after.
  EXPECT_EQ(m_view.ciItemExpandedOnce(m_sales), 0);
  ASSERT_TRUE(drive::expand(m_treeP, item({"SRV1"})));
  ASSERT_TRUE(drive::expand(m_treeP, item({"SRV1", "sales"})));
  EXPECT_EQ(m_view.ciItemExpandedOnce(m_sales), 1);
  // A click on the open item's button asks to collapse it, and is refused.
  ASSERT_TRUE(drive::clickItem(m_treeP, DWxTreeCtrl::idOf(m_sales), zkui::HitPart::Button));
  EXPECT_TRUE(m_treeP->IsExpanded(DWxTreeCtrl::idOf(m_sales)));
  EXPECT_EQ(m_view.m_hits.back(), DTreeHit::Button);
  // The program itself may close it.
  EXPECT_EQ(m_view.ciExpand(m_sales, TVE_COLLAPSE), 1);
  EXPECT_FALSE(m_treeP->IsExpanded(DWxTreeCtrl::idOf(m_sales)));
}

TEST_F(TreeWindowTest, F1AndRightClickAskForTheTreesHelpTopic) {
  zkui::setHelpFile("doc/zarnaksql.chm");
  zkui::clearHelpCalls();
  // Both F1 and the right-click must produce exactly this call: the help file, a Context command
  // and kHelpId.
  const zkui::HelpCall topic{"doc/zarnaksql.chm", zkui::HelpCommand::Context, kHelpId, {}};
  ASSERT_TRUE(drive::focus(m_treeP));
  EXPECT_TRUE(drive::key(WXK_F1, 0, m_treeP));
  EXPECT_EQ(zkui::helpCalls(), std::vector<zkui::HelpCall>{topic});
  ASSERT_TRUE(drive::clickItem(m_treeP, DWxTreeCtrl::idOf(m_server), zkui::HitPart::Label,
                               drive::Mouse::Right));
  EXPECT_EQ(zkui::helpCalls(), (std::vector<zkui::HelpCall>{topic, topic}));
  // Clears the help file so that later tests start without one.
  zkui::setHelpFile("");
}

TEST_F(TreeWindowTest, ViewLeftWithoutItsWindowTouchesNothing) {
  // The weak reference becomes null once the frame is deleted, which happens when idle after
  // Destroy.
  wxWeakRef<wxFrame> frame(m_frameP);
  m_frameP->Destroy();
  // Nulled so that TearDown does not destroy the frame a second time.
  m_frameP = nullptr;
  ASSERT_TRUE(drive::pumpUntil([&] { return !frame; })) << "the frame is not gone";
  EXPECT_FALSE(m_view.GetTreeCtrl()->exists());
  EXPECT_EQ(m_view.ciGetChild(nullptr), nullptr);
  EXPECT_EQ(m_view.ciSetImage(m_sales, S_CHECK, S_CHECK), nullptr);
  EXPECT_EQ(m_view.ciPropogateImageUp(m_salesDat), 0);
  // Seven records, one per add call in SetUp.
  EXPECT_EQ(m_view.getTreeItemDataList()->getCount(), 7u);  // the records stay with the view
}

}  // namespace
