// What the progress dialog shows for each status report: bar positions, the two lines, the
// caption and the rows of completed items, over the agent's message repository.
#include "dstatusboard.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "agtrc.h"
#include "dmsgbox.h"
#include "msgfile.h"
#include "msgids.h"
#include "msgrepo.h"
#include "nlssetup.h"
#include "nlstable.h"
#include "nlstable_testutil.h"
#include "root.h"

namespace {

std::string gAgentDir;

int testAgentDir(char* bufP, size_t size) {
  std::snprintf(bufP, size, "%s/", gAgentDir.c_str());
  return 0;
}

// The engine's text of a restore of sales cancelled while SQL Server restored the database.
std::string cancelledRestoring(const char* databaseP) {
  return messageText(zmsg::RESTORE_CANCELLED, "sales") + "\n" +
         messageText(zmsg::RESTORE_LEFT_RESTORING, databaseP);
}

StatusInfo begin(uint32_t item, uint32_t items, const char* nameP = "sales") {
  StatusInfo s{};
  s.kind = beginStatus;
  s.begin.nameP = nameP;
  s.begin.item = item;
  s.begin.items = items;
  return s;
}

StatusInfo progress(uint64_t written, uint64_t size) {
  StatusInfo s{};
  s.kind = progressStatus;
  s.progress.bytesConsumed = written;
  s.progress.bytesProduced = written;
  s.progress.objectSize = size;
  return s;
}

StatusInfo wait(const char* apiP) {
  StatusInfo s{};
  s.kind = waitStatus;
  s.wait.apiNameP = apiP;
  return s;
}

StatusInfo msgout(const char* textP) {
  StatusInfo s{};
  s.kind = msgoutStatus;
  s.msgout.textP = textP;
  return s;
}

StatusInfo end(int rc, const char* textP = nullptr, uint64_t bytes = 0, double seconds = 0) {
  StatusInfo s{};
  s.kind = endStatus;
  s.end.nameP = "sales";
  s.end.rc = rc;
  s.end.textP = textP;
  s.end.bytes = bytes;
  s.end.elapsedSeconds = seconds;
  return s;
}

StatusInfo finish(int rc, uint64_t bytes, double seconds, uint32_t skipped = 0) {
  StatusInfo s{};
  s.kind = finishStatus;
  s.finish.rc = rc;
  s.finish.totalBytes = bytes;
  s.finish.elapsedSeconds = seconds;
  s.finish.skipped = skipped;
  return s;
}

StatusInfo kind(uint32_t k) {
  StatusInfo s{};
  s.kind = k;
  return s;
}

class StatusBoard : public testing::Test {
 protected:
  void SetUp() override {
    gAgentDir = m_Root.path().string();
    std::filesystem::copy_file(ZK_MESSAGE_REPOSITORY, m_Root.path() / "sqlAMENG.txt");
    optSetAgentDirRtn(testAgentDir);
    nlsSetup(nullptr);
    nlsTestTable();
    ASSERT_EQ(NLInit("AMENG", 10, 1, 1, 1, 1), 0);
    m_Board.setCommand(3);
  }
  void TearDown() override {
    NLTerm();
    nlsCleanup();
    optSetAgentDirRtn(nullptr);
  }
  int report(const StatusInfo& s) { return m_Board.report(s, &m_Change); }

  zkroot::ScopedRoot m_Root;
  DStatusBoard m_Board;
  DStatusChange m_Change;
};

TEST_F(StatusBoard, BarsFollowTheItemsAndTheObjectAndOnlyTheEndShowsItWhole) {
  struct Case {
    StatusInfo report;
    int overall;
    int object;
  };
  const Case cases[] = {
      {begin(1, 4), 0, 0},
      {begin(4, 4), 75, 0},
      {begin(3, 0), 66, 0},  // no count of items: the item is the total
      {progress(500, 1000), DSTATUS_UNCHANGED, 50},
      {progress(1000, 1000), DSTATUS_UNCHANGED, 99},
      {progress(5000000000ull, 5000000000ull), DSTATUS_UNCHANGED, 99},
      {progress(700, 0), DSTATUS_UNCHANGED, DSTATUS_UNCHANGED},  // size unknown
      {end(0, nullptr, 1000, 1.0), DSTATUS_UNCHANGED, 100},
      {end(418, "refused"), DSTATUS_UNCHANGED, DSTATUS_UNCHANGED},
      {finish(0, 1000, 1.0), 100, DSTATUS_UNCHANGED},
      {finish(418, 1000, 1.0), DSTATUS_UNCHANGED, DSTATUS_UNCHANGED},
  };
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(row++);
    EXPECT_EQ(report(c.report), 0);
    EXPECT_EQ(m_Change.overallPos, c.overall);
    EXPECT_EQ(m_Change.objectPos, c.object);
  }
}

TEST_F(StatusBoard, LinesOfBeginProgressFinishAndTheRateOverNoTime) {
  ASSERT_EQ(report(kind(startStatus)), 0);
  EXPECT_TRUE(m_Change.setCaption);
  EXPECT_EQ(m_Change.caption, "Backing up SQL Server databases");
  ASSERT_EQ(report(msgout("a note")), 0);
  ASSERT_EQ(report(begin(1, 2)), 0);
  EXPECT_EQ(m_Board.operationLine(), "Backing up database sales");
  EXPECT_EQ(m_Board.messageLine(), "");

  ASSERT_EQ(report(end(0, nullptr, 2097152, 2.0)), 0);
  EXPECT_TRUE(m_Change.addRow);
  EXPECT_EQ(m_Change.rowName, "sales");
  EXPECT_EQ(m_Change.rowText, "Backed up 2,097,152 bytes in 2.00 s (1,024.00 KB/s).");

  ASSERT_EQ(report(finish(0, 2048, 0.0)), 0);
  EXPECT_EQ(m_Board.operationLine(), "Backed up 2,048 bytes in 0.00 s (0.00 KB/s).");
  ASSERT_EQ(report(finish(0, 2048, 1.0, 2)), 0);
  EXPECT_EQ(m_Board.operationLine(),
            "Backed up with 2 databases skipped: 2,048 bytes in 1.00 s (2.00 KB/s).");

  // A single log restore's summary goes into the message line.
  m_Board.setCommand(76);
  ASSERT_EQ(report(finish(0, 1024, 1.0)), 0);
  EXPECT_EQ(m_Board.messageLine(), "Restored 1,024 bytes in 1.00 s (1.00 KB/s).");
  EXPECT_EQ(m_Board.operationLine(), "");
}

TEST_F(StatusBoard, WaitsForOneInterfaceShowTheirMessageOnceAndProgressClearsIt) {
  const std::string hublor = "Waiting for the HUBLOR interface ";
  ASSERT_EQ(report(wait("HUBLOR")), 0);
  EXPECT_EQ(m_Board.messageLine(), hublor);
  ASSERT_EQ(report(msgout("between")), 0);
  ASSERT_EQ(report(wait("HUBLOR")), 0);  // after another report: shown again
  EXPECT_EQ(m_Board.messageLine(), hublor);
  ASSERT_EQ(report(wait("HUBLOR")), 0);
  ASSERT_EQ(report(wait("HUBLOR")), 0);
  EXPECT_EQ(m_Board.messageLine(), hublor);
  ASSERT_EQ(report(wait("SQL-DMO")), 0);
  EXPECT_EQ(m_Board.messageLine(), "Waiting for the SQL-DMO interface ");
  ASSERT_EQ(report(progress(1, 2)), 0);
  EXPECT_EQ(m_Board.messageLine(), "");
}

TEST_F(StatusBoard, FailedAndSkippedItemsAreListedWithTheirReason) {
  ASSERT_EQ(report(msgout("the backup of orders failed")), 0);
  // A skip keeps the message line and lists the item with the reason of code 1318.
  ASSERT_EQ(report(end(1318)), 0);
  EXPECT_EQ(m_Board.messageLine(), "the backup of orders failed");
  EXPECT_EQ(m_Change.rowText,
            "Database sales was skipped: ZUD5121W Skipped because an earlier backup or restore of "
            "the same database failed.");
  // A failure with its own text shows it, line feeds as blanks; without one, its code's message.
  ASSERT_EQ(report(end(418, "refused\nby the server")), 0);
  EXPECT_EQ(m_Board.messageLine(), "");
  EXPECT_EQ(m_Change.rowText, "The backup failed: refused by the server ");
  ASSERT_EQ(report(end(415)), 0);
  EXPECT_EQ(m_Change.rowText.rfind("The backup failed: ", 0), 0u) << m_Change.rowText;
  EXPECT_GT(m_Change.rowText.size(), std::string("The backup failed: ").size());
}

TEST_F(StatusBoard, EachCommandClassHasItsTextsAndNoCommandAnswers419) {
  for (uint32_t command = 71; command <= 77; command++) {
    m_Board.setCommand(command);
    ASSERT_EQ(report(begin(1, 1, "orders")), 0);
    EXPECT_EQ(m_Board.operationLine(), "Restoring database orders") << command;
  }
  // An inactivation names the type it inactivates, whether the command or the report gives it.
  const std::pair<uint32_t, const char*> kInactivations[] = {
      {47, "Inactivating the backups of database orders"},
      {48, "Inactivating the differential backups of database orders"},
      {50, "Inactivating the full backups of database orders"},
      {51, "Inactivating the group backups of database orders"},
      {49, "Inactivating the file backups of database orders"},
  };
  for (const auto& [command, line] : kInactivations) {
    m_Board.setCommand(command);
    ASSERT_EQ(report(begin(1, 1, "orders")), 0);
    EXPECT_EQ(m_Board.operationLine(), line) << command;
  }
  // Of every type, each backup's begin and row name its own type.
  m_Board.setCommand(47);
  StatusInfo diffBegin = begin(1, 1, "orders");
  diffBegin.command = 48;
  ASSERT_EQ(report(diffBegin), 0);
  EXPECT_EQ(m_Board.operationLine(), "Inactivating the differential backups of database orders");
  ASSERT_EQ(report(end(0)), 0);
  EXPECT_EQ(m_Change.rowText, "The differential backups were inactivated.");
  m_Board.setCommand(50);
  ASSERT_EQ(report(kind(startStatus)), 0);
  EXPECT_EQ(m_Change.caption, "Inactivating stored backups");

  // A report's own command wins over the dialog's.
  StatusInfo restoreBegin = begin(1, 1, "orders");
  restoreBegin.command = 74;
  ASSERT_EQ(report(restoreBegin), 0);
  EXPECT_EQ(m_Board.operationLine(), "Restoring database orders");

  m_Board.setCommand(DSTATUS_NO_COMMAND);
  EXPECT_EQ(report(kind(startStatus)), RC_INTERNAL_ERROR);
  EXPECT_TRUE(m_Change.setCaption);
  EXPECT_EQ(m_Change.caption, "");
  EXPECT_EQ(report(begin(1, 1)), RC_INTERNAL_ERROR);
  EXPECT_EQ(m_Board.operationLine(), "");
  EXPECT_EQ(report(finish(0, 1, 1.0)), RC_INTERNAL_ERROR);
  EXPECT_EQ(report(end(0)), RC_INTERNAL_ERROR);
  EXPECT_FALSE(m_Change.addRow);
  EXPECT_EQ(report(progress(1, 2)), 0);
  EXPECT_EQ(report(msgout("x")), 0);
  EXPECT_EQ(report(wait("Sql")), 0);
  EXPECT_EQ(report(kind(9)), RC_INTERNAL_ERROR);
  // The unknown kind was the last one: the next wait shows its message again.
  EXPECT_EQ(report(wait("Sql")), 0);
  EXPECT_EQ(m_Board.messageLine(), "Waiting for the Sql interface ");
}

// The closing line says what became of the command: completed with its totals, cancelled with
// its code and totals, failed with its code; a restore cancelled inside a database that SQL
// Server was restoring names the database left restoring on the message line, which holds five
// lines (the closing line one), and a single log restore, whose closing line is the message
// line, after its summary; one cancelled before SQL Server had its statement names none. The
// worker's last report, which comes after the finish, follows the warning instead of replacing it.
TEST_F(StatusBoard, TheClosingLineSaysCompletedCancelledOrFailed) {
  struct Case {
    uint32_t command;
    int cancelledItem;  // an item of the run ended cancelled first: 1 restoring, 2 before it
    int rc;
    std::string line;
    std::string message;
  };
  const std::string kLeft = "Database sales is left restoring: restore it again to use it.";
  const std::string kCancelled =
      "The restore was cancelled (return code 415) after 2,048 bytes in 1.00 s.";
  const Case kCases[] = {
      {3, 0, 0, "Backed up 2,048 bytes in 1.00 s (2.00 KB/s).", ""},
      {3, 0, 415, "The backup was cancelled (return code 415) after 2,048 bytes in 1.00 s.", ""},
      {3, 0, 418, "The backup failed with return code 418.", ""},
      {71, 0, 0, "Restored 2,048 bytes in 1.00 s (2.00 KB/s).", ""},
      {71, 1, 415, kCancelled, kLeft},
      {71, 2, 415, kCancelled, ""},
      {71, 0, 415, kCancelled, ""},
      {71, 0, 402, "The restore failed with return code 402.", ""},
      {76, 1, 415, "", kCancelled + " " + kLeft},
      {50, 0, 0, "The backups were inactivated.", ""},
      {50, 0, 418, "The inactivation failed with return code 418.", ""},
  };
  for (const Case& c : kCases) {
    DStatusBoard board;
    board.setCommand(c.command);
    DStatusChange change;
    const std::string engineText = c.cancelledItem == 1
                                       ? cancelledRestoring("sales")
                                       : messageText(zmsg::RESTORE_CANCELLED, "sales");
    if (c.cancelledItem != 0) {
      ASSERT_EQ(board.report(end(415, engineText.c_str()), &change), 0);
    }
    ASSERT_EQ(board.report(finish(c.rc, 2048, 1.0), &change), 0);
    EXPECT_EQ(board.operationLine(), c.line) << c.command << " " << c.rc;
    EXPECT_EQ(board.messageLine(), c.message) << c.command << " " << c.rc;
    EXPECT_EQ(change.overallPos, c.rc == 0 ? 100 : DSTATUS_UNCHANGED);
    const std::string last = "ZUD0150W The operation was cancelled by the user.";
    ASSERT_EQ(board.report(msgout(last.c_str()), &change), 0);
    EXPECT_EQ(board.messageLine(), c.message.empty() ? last : c.message + " " + last) << c.command;
  }
  // An inactivation that left backups as they are (another run changed them) says so.
  DStatusBoard board;
  board.setCommand(50);
  DStatusChange change;
  ASSERT_EQ(board.report(finish(0, 0, 1.0, 2), &change), 0);
  EXPECT_EQ(board.operationLine(),
            "The backups were inactivated. Left as they were: 2 (their rows say why).");
}

// What an inactivation left listed that no restore applies comes as a message report naming the
// database: each such text is a row of that database, shown whole, and the closing report says
// on the message line how many rows those are, before the worker's last report; a message report
// that names no database gets no row, and a run whose reports named none warns of nothing.
TEST_F(StatusBoard, WhatAnInactivationLeftListedIsARowOfItsDatabase) {
  const std::string kSales =
      messageText(zmsg::INACTIVATE_LEFT_WITHOUT_CHAIN, "Log", "sales", "20991201100000");
  const std::string kOrders =
      messageText(zmsg::INACTIVATE_LEFT_WITHOUT_CHAIN, "DiffFull", "orders", "20991201110000");
  const std::string kUnread = messageText(zmsg::INACTIVATE_LISTING_UNREAD, "sales, orders");
  struct Case {
    std::vector<std::pair<const char*, std::string>> notes;  // {the database named, the text}
    int rc;
    std::vector<std::pair<std::string, std::string>> rows;
    uint32_t counted;  // the rows the finish counts, 0: no warning
  };
  const Case kCases[] = {
      {{{"sales", kSales}, {"orders", kOrders}}, 402, {{"sales", kSales}, {"orders", kOrders}}, 2},
      {{{"sales, orders", kUnread}}, 402, {{"sales, orders", kUnread}}, 1},
      {{{nullptr, "Querying the stored backups"}}, 0, {}, 0},
  };
  for (const Case& c : kCases) {
    DStatusBoard board;
    board.setCommand(47);
    DStatusChange change;
    ASSERT_EQ(board.report(begin(1, 1), &change), 0);
    ASSERT_EQ(board.report(end(0), &change), 0);
    std::vector<std::pair<std::string, std::string>> rows;
    for (const auto& [nameP, text] : c.notes) {
      StatusInfo note = msgout(text.c_str());
      note.msgout.nameP = nameP;
      ASSERT_EQ(board.report(note, &change), 0);
      EXPECT_EQ(board.messageLine(), text);
      if (change.addRow) rows.emplace_back(change.rowName, change.rowText);
    }
    EXPECT_EQ(rows, c.rows) << c.notes.size();
    ASSERT_EQ(board.report(finish(c.rc, 0, 1.0), &change), 0);
    const std::string warning =
        c.counted == 0 ? "" : messageText(zmsg::GUI_STATUS_INACTIVATE_LEFT_LISTED, c.counted);
    EXPECT_EQ(board.messageLine(), warning);
    const std::string last = "the worker's last report";
    ASSERT_EQ(board.report(msgout(last.c_str()), &change), 0);
    EXPECT_EQ(board.messageLine(), warning.empty() ? last : warning + " " + last);
  }
}

// A database SQL Server keeps restoring after its last backup (a file group restored alone) is
// named on the message line once its last row was restored, as the database restored into,
// beside a cancel's warning; a failed last row names nothing.
TEST_F(StatusBoard, ADatabaseWaitingForItsLogsIsNamed) {
  const std::string kWaits =
      "Database sales_gf is left restoring: its file groups restored alone wait for the log "
      "backups taken after them. Restore those next.";
  const std::string kLeft = "Database sales is left restoring: restore it again to use it.";
  struct Case {
    std::vector<int> rows;
    int rc;
    std::string message;
  };
  const Case kCases[] = {
      {{0}, 0, kWaits},       {{0, 402}, 402, ""}, {{402, 0}, 0, kWaits},
      {{0, 415}, 415, kLeft}, {{}, 0, ""},
  };
  for (const Case& c : kCases) {
    DStatusBoard board;
    board.setCommand(71);
    board.expectWaiting({{"sales", "sales_gf"}});
    DStatusChange change;
    const std::string cancelled = cancelledRestoring("sales");
    for (int rc : c.rows)
      ASSERT_EQ(board.report(end(rc, rc == 415 ? cancelled.c_str() : nullptr), &change), 0);
    ASSERT_EQ(board.report(finish(c.rc, 2048, 1.0), &change), 0);
    EXPECT_EQ(board.messageLine(), c.message) << c.rows.size() << " " << c.rc;
  }
}

// A restore's row and operation line name the database, also for a log backup whose object
// names its time below the database, and where it went when that is another database; a
// restore stopped there names the database left restoring as the one it went into.
TEST_F(StatusBoard, ARestoresRowNamesTheDatabaseAndWhereItWent) {
  const std::string kLog = "sales\\20261212161928\\000001";
  struct Case {
    std::string object;
    const char* into;
    int rc;
    std::string row;
    std::string left;
  };
  const Case kCases[] = {
      {"sales", "sales", 0, "sales", ""},
      {kLog, "sales", 0, "sales", ""},
      {kLog, "sales_two", 0, "sales \u2192 sales_two", ""},
      {"sales", "sales_two", 415, "sales \u2192 sales_two", "sales_two"},
      {kLog, nullptr, 0, "sales", ""},
  };
  for (const Case& c : kCases) {
    DStatusBoard board;
    board.setCommand(71);
    board.expectItems({"sales"});
    DStatusChange change;
    StatusInfo b = begin(1, 1, c.object.c_str());
    b.begin.secondNameP = c.into;
    ASSERT_EQ(board.report(b, &change), 0);
    EXPECT_EQ(board.operationLine(), "Restoring database " + c.row) << c.object;
    const std::string cancelled = cancelledRestoring(c.left.c_str());
    StatusInfo e = end(c.rc, c.rc == 415 ? cancelled.c_str() : nullptr);
    e.end.nameP = c.object.c_str();
    ASSERT_EQ(board.report(e, &change), 0);
    EXPECT_EQ(change.rowName, c.row) << c.object;
    ASSERT_EQ(board.report(finish(c.rc, 2048, 1.0), &change), 0);
    EXPECT_TRUE(change.moreRows.empty()) << c.object;  // the checked database has its row
    std::string left = c.left.empty() ? "" : "Database " + c.left + " is left restoring";
    EXPECT_EQ(board.messageLine().rfind(left, 0), 0u) << board.messageLine();
  }
}

// A restored backup's row says what else became of it when the end report tells (a database
// recovered at its stop point, with the point), and the message line at the finish names the
// database so recovered; a row without such a note says only that it was restored.
TEST_F(StatusBoard, ARestoreRecoveredAtAStopPointSaysSoOnItsRowAndAtTheFinish) {
  const char kNote[] = "Database sales was recovered as it stood at 20991201 10:30:00.";
  for (const char* noteP : {kNote, static_cast<const char*>(nullptr)}) {
    DStatusBoard board;
    board.setCommand(71);
    board.expectItems({"sales"});
    DStatusChange change;
    StatusInfo e = end(0, nullptr, 2048, 1.0);
    e.end.noteP = noteP;
    ASSERT_EQ(board.report(e, &change), 0);
    EXPECT_EQ(change.rowText.rfind("Restored ", 0), 0u) << change.rowText;
    EXPECT_EQ(change.rowText.find(kNote) != std::string::npos, noteP != nullptr) << change.rowText;
    ASSERT_EQ(board.report(finish(0, 2048, 1.0), &change), 0);
    EXPECT_EQ(board.messageLine(),
              noteP != nullptr ? messageText(zmsg::GUI_STATUS_RECOVERED_AT_STOP, "sales") : "");
  }
}

// A backup a restore left out (a log on a recovery path a restore of its database left) is
// listed under its database, not its object, with its reason; the closing line says how many
// backups were left out, and the message line, which shows it whole, gives the reason once.
TEST_F(StatusBoard, BackupsARestoreLeftOutAreNamedByTheirDatabaseAndTheFinishSaysSo) {
  DStatusBoard board;
  board.setCommand(71);
  board.expectItems({"sales"});
  DStatusChange change;
  ASSERT_EQ(board.report(end(0, nullptr, 2048, 1.0), &change), 0);
  char reason[512];
  nlsprintf(reason, sizeof reason, zmsg::SKIPPED_LOG_OTHER_PATH);
  for (const char* objectP : {"sales\\20991201100000", "sales\\20991201110000"}) {
    StatusInfo e = end(RC_SKIPPED, reason);
    e.end.nameP = objectP;
    ASSERT_EQ(board.report(e, &change), 0);
    EXPECT_EQ(change.rowName, "sales");
    EXPECT_EQ(change.rowText, reason);
  }
  ASSERT_EQ(board.report(finish(0, 2048, 1.0, 2), &change), 0);
  EXPECT_EQ(board.operationLine(),
            messageText(zmsg::GUI_STATUS_RESTORE_DONE_LEFT_OUT, "2,048", "1.00", "2.00", 2u));
  EXPECT_EQ(board.messageLine(), reason);
}

// A database SQL Server recovered without its last log, which the engine skipped as holding
// nothing it lacked (a copy waiting past its last log, restored with the whole log), is said to
// be online now in the closing report, on the message line beside the reason of the skip: only
// where its last row is that skip and SQL Server was to recover it after it.
TEST_F(StatusBoard, ADatabaseRecoveredWithoutItsLastLogIsSaidToBeOnline) {
  const std::string kNotNeeded = messageText(zmsg::SKIPPED_LOG_NOT_NEEDED);
  const std::string kOtherPath = messageText(zmsg::SKIPPED_LOG_OTHER_PATH);
  const std::string kOnline = messageText(zmsg::GUI_STATUS_NOW_ONLINE, "sales_x");
  struct Case {
    const char* what;
    std::vector<const char*> rows;  // null: restored, else the skip's text
    bool recovered;                 // SQL Server was to recover sales_x after its last backup
    std::string message;
  };
  const Case kCases[] = {
      {"its last log not needed", {nullptr, kNotNeeded.c_str()}, true, kOnline + " " + kNotNeeded},
      {"its only log not needed", {kNotNeeded.c_str()}, true, kOnline + " " + kNotNeeded},
      {"an earlier log not needed", {kNotNeeded.c_str(), nullptr}, true, kNotNeeded},
      {"left restoring", {nullptr, kNotNeeded.c_str()}, false, kNotNeeded},
      {"its last log off the path", {nullptr, kOtherPath.c_str()}, true, kOtherPath},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    DStatusBoard board;
    board.setCommand(71);
    if (c.recovered) board.expectRecovered({{"sales", "sales_x"}});
    DStatusChange change;
    for (const char* skipP : c.rows) {
      StatusInfo e = skipP == nullptr ? end(0, nullptr, 2048, 1.0) : end(RC_SKIPPED, skipP);
      e.end.secondNameP = "sales_x";
      ASSERT_EQ(board.report(e, &change), 0);
    }
    ASSERT_EQ(board.report(finish(0, 2048, 1.0, 1), &change), 0);
    EXPECT_EQ(board.messageLine(), c.message);
  }
}

// Every number of a row and of the closing line follows the number format: byte counts,
// seconds and rates alike.
TEST_F(StatusBoard, EveryNumberFollowsTheNumberFormat) {
  struct Case {
    int format;
    const char* row;
  };
  const Case kCases[] = {
      {1, "Restored 8,520,704 bytes in 0.19 s (43,794.74 KB/s)."},
      {5, "Restored 8.520.704 bytes in 0,19 s (43.794,74 KB/s)."},
      {3, "Restored 8 520 704 bytes in 0,19 s (43 794,74 KB/s)."},
  };
  for (const Case& c : kCases) {
    nlsSetNumberFormat(nlsActiveFuncTable(), c.format);
    DStatusBoard board;
    board.setCommand(71);
    DStatusChange change;
    ASSERT_EQ(board.report(end(0, nullptr, 8520704, 0.19), &change), 0);
    EXPECT_EQ(change.rowText, c.row) << c.format;
    ASSERT_EQ(board.report(finish(0, 8520704, 0.19), &change), 0);
    EXPECT_EQ(board.operationLine(), c.row) << c.format;
  }
  nlsSetNumberFormat(nlsActiveFuncTable(), 1);
}

// Every database the user checked has a row by the end: one the request refused without an
// item of its own gets the message that named it, else the finish's reason.
TEST_F(StatusBoard, EveryCheckedDatabaseGetsARow) {
  m_Board.expectItems({"sales", "odd*name", "gone"});
  const std::string refused =
      "ZUD5459E Database odd*name is not backed up: its name holds a character (\\, * or ?) "
      "that the names of stored backups cannot keep.";
  ASSERT_EQ(report(msgout(refused.c_str())), 0);
  ASSERT_EQ(report(end(0, nullptr, 10, 1.0)), 0);
  ASSERT_EQ(report(finish(0, 10, 1.0)), 0);
  ASSERT_EQ(m_Change.moreRows.size(), 2u);
  EXPECT_EQ(m_Change.moreRows[0].first, "odd*name");
  EXPECT_EQ(m_Change.moreRows[0].second, "Database odd*name was not backed up: " + refused);
  EXPECT_EQ(m_Change.moreRows[1].first, "gone");
  EXPECT_EQ(m_Change.moreRows[1].second,
            "Database gone was not backed up: the request gave no reason.");
  // A restore's rows say so; with a failed finish its code's message is the reason.
  m_Board.setCommand(71);
  ASSERT_EQ(report(finish(418, 0, 0.0)), 0);
  ASSERT_EQ(m_Change.moreRows.size(), 2u);
  EXPECT_EQ(m_Change.moreRows[1].second.rfind("Database gone was not restored: ZUD", 0), 0u)
      << m_Change.moreRows[1].second;
}

}  // namespace
