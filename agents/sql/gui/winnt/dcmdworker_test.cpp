// zarnaksql runs a command as a window will send it: a full backup of a database of the
// simulated machine through INFORM_DO_COMMAND, on the command worker beside the progress
// dialog, with the storage server's password asked for from the worker. With ZARNAK_SCREENSHOTS
// set, the dialog is written there as a PNG file.
#include "dcmdworker.h"

#include <wx/listctrl.h>
#include <wx/timer.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>

#include "agtlog.h"
#include "dbkctl.h"
#include "dbkrecord.h"
#include "dguiopts.h"
#include "dmainfrm.h"
#include "dpasswd.h"
#include "dsqlaccess.h"
#include "dsqlguiapp_testutil.h"
#include "dstatus.h"
#include "eriparms.h"
#include "sqlqueryeri.h"

namespace {

using zkui::drive::pumpUntil;

// The program started on the simulated machine, and what the backup window will hand over: a
// full backup's record with the database list, "sales" selected.
class ZarnaksqlStart : public guitest::ZarnaksqlStart {
 protected:
  void startWithSales() {
    demoSqlServer();
    ASSERT_TRUE(start({})) << (m_boxes.empty() ? "" : m_boxes[0]);
    EriNameList names;
    EriNameEntry sales{};
    std::snprintf(sales.szName, sizeof sales.szName, "sales");
    ASSERT_EQ(names.addTail(&sales), 0);
    char message[ERI_MSG_BUFFER_LEN + 1] = "";
    {
      std::unique_lock<std::mutex> lock = lockSqlAccess();
      ASSERT_EQ(eriQuerySqlServerDb(&databases, message, &names, 0), 0u) << message;
    }
    fillBackupRecord(3, guiOptions(), &record);
    record.databasesP = &databases;
    record.groupsP = &groups;
    record.filesP = &files;
  }
  void TearDown() override {
    databases.freeAll();
    guitest::ZarnaksqlStart::TearDown();
  }

  CLinkedList<SqlDatabaseElement> databases;
  CLinkedList<SqlGroupElement> groups;
  CLinkedList<SqlFileElement> files;
  DBackupRecord record;
  commandInfo info{3, &record};
};

TEST_F(ZarnaksqlStart, ABackupRunsOnTheWorkerBesideTheProgressDialogAndAsksForThePassword) {
  ASSERT_NO_FATAL_FAILURE(startWithSales());

  Progress progress;
  answerProgress(&progress, "zarnaksql-backup.png");
  DController* pageController = DApplicationController::getBackupController();
  ASSERT_NE(pageController, nullptr);
  EXPECT_EQ(informController(pageController, INFORM_DO_COMMAND, &info), 0u);
  EXPECT_TRUE(progress.prompted);
  EXPECT_TRUE(progress.promptAboveProgress);
  EXPECT_EQ(progress.caption, "Backing up databases of SQL Server " + guitest::computerName());
  EXPECT_EQ(progress.rowName, "sales");
  EXPECT_EQ(progress.rowText.rfind("Backed up ", 0), 0u) << progress.rowText;
  EXPECT_EQ(progress.operation.rfind("Backed up ", 0), 0u) << progress.operation;
  EXPECT_EQ(DCommandWorker::statusDialog(), nullptr);
  m_app.mainFrame()->Close();
  EXPECT_TRUE(pumpUntil([] { return !anyTopLevelWindow(); })) << "a window stays open";
  EXPECT_EQ(m_app.exitInstance(), 0);
}

// The configuration names another SQL Server (its OK copies the name into the options, as the
// SQL Server login copies a login): the next query and command work on that server, and the
// progress dialog names it; named back, the first server again.
TEST_F(ZarnaksqlStart, TheNextCommandWorksOnTheServerTheOptionsNameNow) {
  ASSERT_NO_FATAL_FAILURE(startWithSales());
  sqlsim({"create", "INST2"});
  sqlsim({"database", "INST2", "books", "--file", "PRIMARY:books_data:1024", "--log",
          "books_log:512"});
  const std::string second = guitest::computerName() + "\\INST2";
  for (const std::string& server : {second, guitest::computerName()}) {
    SCOPED_TRACE(server);
    OptionsInfo& o = guiOptions();
    std::snprintf(o.szSqlServer, sizeof o.szSqlServer, "%s", server.c_str());
    // Only the second instance has books, only the first sales.
    const char* nameP = server == second ? "books" : "sales";
    EriNameList names;
    EriNameEntry entry{};
    std::snprintf(entry.szName, sizeof entry.szName, "%s", nameP);
    ASSERT_EQ(names.addTail(&entry), 0);
    databases.freeAll();
    char message[ERI_MSG_BUFFER_LEN + 1] = "";
    {
      std::unique_lock<std::mutex> lock = lockSqlAccess();
      ASSERT_EQ(eriQuerySqlServerDb(&databases, message, &names, 0), 0u) << message;
    }
    fillBackupRecord(3, o, &record);
    record.databasesP = &databases;
    Progress progress;
    answerProgress(&progress, "zarnaksql-backup-" + std::string(nameP) + ".png");
    EXPECT_EQ(
        informController(DApplicationController::getBackupController(), INFORM_DO_COMMAND, &info),
        0u);
    EXPECT_EQ(progress.caption, "Backing up databases of SQL Server " + server);
    EXPECT_EQ(progress.rowName, nameP);
    EXPECT_EQ(progress.rowText.rfind("Backed up ", 0), 0u) << progress.rowText;
  }
  m_app.mainFrame()->Close();
  EXPECT_TRUE(pumpUntil([] { return !anyTopLevelWindow(); })) << "a window stays open";
  EXPECT_EQ(m_app.exitInstance(), 0);
}

// The window changes the options while a backup runs, as the SQL Server login or the
// configuration sheet may: the server, the buffers, the stripes. The backup runs with the
// values it was sent with; the worker never reads the window's options.
TEST_F(ZarnaksqlStart, TheWindowChangesTheServerWhileABackupRuns) {
  ASSERT_NO_FATAL_FAILURE(startWithSales());

  // The window's thread writes the options every few milliseconds while the command runs.
  int changes = 0;
  wxTimer changer;
  changer.Bind(wxEVT_TIMER, [&changes](wxTimerEvent&) {
    OptionsInfo& o = guiOptions();
    std::snprintf(o.szSqlServer, sizeof o.szSqlServer, "ELSEWHERE%d", ++changes % 2);
    o.nBuffers = 1 + changes % 2;
    o.nBufferSize = 64;
    o.nSqlBuffers = 1;
    o.nSqlBufferSize = 64;
    o.nStripes = 1 + changes % 2;
    o.bMountWait = changes % 2;
    o.command = 0;
  });
  changer.Start(2);
  Progress progress;
  answerProgress(&progress, "zarnaksql-backup-options-changed.png");
  EXPECT_EQ(
      informController(DApplicationController::getBackupController(), INFORM_DO_COMMAND, &info),
      0u);
  changer.Stop();
  EXPECT_GT(changes, 0);
  EXPECT_EQ(progress.rowName, "sales");
  EXPECT_EQ(progress.rowText.rfind("Backed up ", 0), 0u) << progress.rowText;
  m_app.mainFrame()->Close();
  EXPECT_TRUE(pumpUntil([] { return !anyTopLevelWindow(); })) << "a window stays open";
  EXPECT_EQ(m_app.exitInstance(), 0);
}

// A backup cancelled at the storage server's password prompt says so, with its code, in the
// progress dialog's closing line and at the end of the activity log's lines.
TEST_F(ZarnaksqlStart, ACancelledBackupSaysSoInTheDialogAndTheActivityLog) {
  ASSERT_NO_FATAL_FAILURE(startWithSales());
  Progress progress;
  answerProgress(&progress, "zarnaksql-backup-cancelled.png", "");
  EXPECT_EQ(
      informController(DApplicationController::getBackupController(), INFORM_DO_COMMAND, &info),
      0u);
  EXPECT_TRUE(progress.prompted);
  EXPECT_EQ(progress.operation.rfind("The backup was cancelled (return code 415)", 0), 0u)
      << progress.operation;
  ASSERT_NE(gLogP, nullptr);
  std::ifstream in(gLogP->GetLogName());
  std::string log(std::istreambuf_iterator<char>(in), {});
  size_t ended = log.rfind("The command ended with return code 415.");
  EXPECT_NE(ended, std::string::npos) << log;
  EXPECT_EQ(log.find("Backed up", ended), std::string::npos) << log;
  m_app.mainFrame()->Close();
  EXPECT_TRUE(pumpUntil([] { return !anyTopLevelWindow(); })) << "a window stays open";
  EXPECT_EQ(m_app.exitInstance(), 0);
}

}  // namespace
