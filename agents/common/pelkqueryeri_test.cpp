// The storage-side requests against the stand-in: own and lent sessions, the filespace, server
// and backup queries, and the password change.
#include "pelkqueryeri.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "moxtar_testutil.h"
#include "pelkchangepw.h"
#include "trcfile_testutil.h"

namespace {

// The prompt answers with an empty text and PELK_PW_CANCELLED, which SetupEnvironment turns into
// 415.
int cancelledPrompt(int, int, const char*, const char*, char* outputP, int, const char*) {
  outputP[0] = '\0';
  return PELK_PW_CANCELLED;
}

bool endsWith(const std::string& text, const std::string& tail) {
  // The size check comes first so compare never starts before the text; "ab" with tail "abc" gives
  // false.
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

class Requests : public MoxtarFixture {
 protected:
  // The fifth field is the password prompt, null here because the password is given.
  pelkApiLogonInfo m_Logon{"NODE1", "secret", nullptr, nullptr, nullptr};
  // The buffer is sized like the request's own, as SetErrorTextBuffer requires.
  char m_Message[ERI_MESSAGE_SIZE] = "";
};

// A server query that records whether its details ran.
class RecordingServerQuery : public DPelkQueryServerEri {
 public:
  using DPelkQueryServerEri::DPelkQueryServerEri;
  int ProcessRequestDetails() override {
    // The flag is set before delegating, so a false value proves that ProcessRequest never reached
    // the details.
    m_DetailsRan = true;
    return DPelkQueryServerEri::ProcessRequestDetails();
  }
  bool m_DetailsRan = false;
};

TEST_F(Requests, AnOwnSessionIsOpenedForTheDetailsAndClosedAfterwards) {
  pelkSessInfo info{};
  pelkApiVersion version{};
  TraceFileForTest trace({TRC_API});
  DPelkQueryServerEri request(&m_Logon, &info, &version);
  // ProcessRequest runs setup, details and cleanup; one dpelkInit and one dpelkTerminate in the
  // trace show the own session opened and closed exactly once.
  EXPECT_EQ(request.ProcessRequest(), 0u);
  EXPECT_STREQ(info.id, "NODE1");
  EXPECT_GT(static_cast<int>(info.maxObjPerTxn), 0);
  EXPECT_GE(static_cast<int>(version.version), 3);
  EXPECT_EQ(countOf(trace.text(), "Enter dpelkInit"), 1);
  EXPECT_EQ(countOf(trace.text(), "Enter dpelkTerminate"), 1);
}

TEST_F(Requests, ALentSessionStaysOpenForItsOwner) {
  pelkSessInfo info{};
  TraceFileForTest trace({TRC_API});
  // No version is asked for and no cancel word is lent, so the request watches its own.
  DPelkQueryServerEri lent(&m_Status, m_Handle, &info, nullptr, nullptr, m_Message);
  EXPECT_EQ(lent.ProcessRequestDetails(), 0u);
  EXPECT_STREQ(info.id, "NODE1");
  // A request built to log on runs on a session lent after construction instead.
  pelkSessInfo again{};
  DPelkQueryServerEri borrowed(&m_Logon, &again, nullptr);
  borrowed.SetHublorApiInstance(&m_Status, nullptr, m_Handle);
  EXPECT_EQ(borrowed.ProcessRequestDetails(), 0u);
  // The logon info was dropped by SetHublorApiInstance, so cleanup returns 0 without a Logoff, and
  // the trace counts stay at zero.
  EXPECT_EQ(borrowed.CleanupEnvironment(), 0u);
  EXPECT_EQ(countOf(trace.text(), "Enter dpelkInit"), 0);
  EXPECT_EQ(countOf(trace.text(), "Enter dpelkTerminate"), 0);
  // The lent handle still answers a session query after both requests, so it was left open.
  EXPECT_EQ(DPelkApi::dpelkQuerySessInfo(m_Api.get(), &m_Status, m_Handle, &again), 0);
  // With handle 0 and no own session, sessionHandle gives 0, so the details fail with 419 and
  // write their message into the caller's buffer.
  DPelkQueryServerEri none(&m_Status, 0, &info, nullptr, nullptr, m_Message);
  EXPECT_EQ(none.ProcessRequestDetails(), 419u);
  EXPECT_NE(std::string(m_Message), "");
}

TEST_F(Requests, AFailedLogonRunsNothingElse) {
  pelkSessInfo info{};
  pelkApiLogonInfo cancelled{"NODE1", nullptr, nullptr, nullptr, cancelledPrompt};
  RecordingServerQuery prompt(&cancelled, &info, nullptr);
  EXPECT_EQ(prompt.ProcessRequest(), 415u);
  EXPECT_FALSE(prompt.m_DetailsRan);
  EXPECT_NE(std::string(prompt.GetMessageBuffer()).find("cancelled by the user"), std::string::npos)
      << prompt.GetMessageBuffer();

  pelkApiLogonInfo wrong{"NODE1", "wrong", nullptr, nullptr, nullptr};
  RecordingServerQuery refused(&wrong, &info, nullptr);
  // A refused password yields 418 with the interface's text, and again the details never run.
  EXPECT_EQ(refused.ProcessRequest(), 418u);
  EXPECT_FALSE(refused.m_DetailsRan);
  EXPECT_NE(std::string(refused.GetMessageBuffer()), "");

  // The second call on the same buffer must empty it again after "old" was written.
  refused.SetErrorTextBuffer(m_Message);  // the caller's buffer is emptied at once
  std::strcpy(m_Message, "old");
  refused.SetErrorTextBuffer(m_Message);
  EXPECT_STREQ(m_Message, "");
}

TEST_F(Requests, FilespaceQueryKeepsTheMatchingNamesOfTheType) {
  addFilespace("SRV1\\meta\\0000");
  addFilespace("SRV2\\meta\\0000");
  addFilespace("SRV2\\data\\0001");
  // This one matches the pattern but is of another type, so the type filter drops it.
  addFilespace("SRV3\\meta\\0000", "Other");
  MoxtarFilespaceList list;
  DPelkQueryFilespaceEri pattern(&m_Status, m_Handle, "*\\meta\\0000", "API:SqlData", &list,
                                 nullptr, m_Message);
  EXPECT_EQ(pattern.ProcessRequestDetails(), 0u);
  // Only SRV1 and SRV2 meta pass both the pattern and the type; SRV2 data fails the pattern.
  ASSERT_EQ(list.getCount(), 2u);
  EXPECT_STREQ(list.getFirst()->fsName, "SRV1\\meta\\0000");
  EXPECT_STREQ(list.getLast()->fsName, "SRV2\\meta\\0000");

  // The list is emptied so the next query's result is seen alone.
  list.freeAll();
  DPelkQueryFilespaceEri exact(&m_Status, m_Handle, "SRV3\\meta\\0000", "API:SqlData", &list,
                               nullptr, m_Message);
  // The server found a filespace, but the filter dropped it, which is 0 with an unchanged list.
  EXPECT_EQ(exact.ProcessRequestDetails(), 0u);  // there, but of another type
  EXPECT_EQ(list.getCount(), 0u);
  DPelkQueryFilespaceEri unknown(&m_Status, m_Handle, "NONE\\meta\\0000", "API:SqlData", &list,
                                 nullptr, m_Message);
  EXPECT_EQ(unknown.ProcessRequestDetails(), 113u);
  EXPECT_NE(std::string(m_Message), "");
  DPelkQueryFilespaceEri missing(&m_Status, m_Handle, nullptr, "API:SqlData", &list, nullptr,
                                 m_Message);
  // A null pattern fails the precondition check before any server call.
  EXPECT_EQ(missing.ProcessRequestDetails(), 419u);
}

// Keeps only active objects.
class ActiveOnlyQuery : public DPelkQueryBackupEri {
 public:
  using DPelkQueryBackupEri::DPelkQueryBackupEri;
  uint32_t ProcessQueryData(qryRespBackupData* respP) override {
    // Non-zero keeps an answer, so only active versions reach the list.
    return respP->objState == PELK_ACTIVE ? 1 : 0;
  }
};

class BackupQuery : public Requests {
 protected:
  void SetUp() override {
    Requests::SetUp();
    // Each filespace gets two versions of \Sales\full, so an any-state query finds two per
    // filespace.
    for (const char* fs : {"SRV1\\data\\0001", "SRV1\\data\\0002"}) {
      addFilespace(fs);
      storeObject(fs, "\\Sales", "\\full");
      storeObject(fs, "\\Sales", "\\full");  // the first version becomes inactive
    }
    // This filespace does not match the data pattern used below and adds no answers.
    addFilespace("SRV1\\meta\\0000");
    // The list holds the addresses of the fixture's members, which live as long as the list.
    m_Names.addTail(&(m_Missing = objNameOf("", "\\Missing", "\\full")));
    m_Names.addTail(&(m_Sales = objNameOf("", "\\Sales", "\\full")));
  }
  pelkObjName m_Missing, m_Sales;
  DPelkQueryBackupEri::ObjNameList m_Names;
  MoxtarBackupList m_Backups;
};

TEST_F(BackupQuery, EveryFilespaceAndNameIsQueriedAndNamesNotFoundAreListed) {
  TraceFileForTest trace({TRC_API});
  DPelkQueryBackupEri request(
      &m_Logon, {"SRV1\\data\\*", "API:SqlData", &m_Names, PELK_ANYMATCH, &m_Backups, nullptr});
  EXPECT_EQ(request.ProcessRequest(), 0u);
  // 2 filespaces times 2 versions of \Sales\full gives 4 answers, in filespace order.
  EXPECT_EQ(m_Backups.getCount(), 4u);
  EXPECT_STREQ(m_Backups.getFirst()->objName.fs, "SRV1\\data\\0001");
  EXPECT_STREQ(m_Backups.getLast()->objName.fs, "SRV1\\data\\0002");
  EXPECT_TRUE(endsWith(request.GetMessageBuffer(), " \\Missing\\full"))
      << request.GetMessageBuffer();
  // \Missing\full has no backups on either filespace, so it is listed once for each.
  EXPECT_EQ(countOf(request.GetMessageBuffer(), "\\Missing\\full"), 2);
  // One session for the request and its inner filespace query.
  EXPECT_EQ(countOf(trace.text(), "Enter dpelkInit"), 1);
  EXPECT_EQ(countOf(trace.text(), "Enter dpelkTerminate"), 1);
}

TEST_F(BackupQuery, ASubclassKeepsWhatItChoosesAndNoListKeepsNothing) {
  ActiveOnlyQuery active(
      &m_Logon, {"SRV1\\data\\*", "API:SqlData", &m_Names, PELK_ANYMATCH, &m_Backups, nullptr});
  EXPECT_EQ(active.ProcessRequest(), 0u);
  // One active version per filespace gives 2.
  EXPECT_EQ(m_Backups.getCount(), 2u);
  DPelkQueryBackupEri noList(
      &m_Logon, {"SRV1\\data\\*", "API:SqlData", &m_Names, PELK_ANYMATCH, nullptr, nullptr});
  EXPECT_EQ(noList.ProcessRequest(), 0u);
  // Without a result list nothing is kept, so the count from the previous query stays at 2.
  EXPECT_EQ(m_Backups.getCount(), 2u);
}

TEST_F(BackupQuery, NoMatchingFilespaceIsAFailureWithTheServersText) {
  DPelkQueryBackupEri request(
      &m_Logon, {"OTHER\\data\\*", "API:SqlData", &m_Names, PELK_ANYMATCH, &m_Backups, nullptr});
  // A backup query with no matching filespace fails as a whole with the server's text, unlike the
  // filespace query's 113.
  EXPECT_EQ(request.ProcessRequest(), 418u);
  EXPECT_NE(std::string(request.GetMessageBuffer()), "");
  EXPECT_EQ(m_Backups.getCount(), 0u);
  pelkSessInfo info{};
  DPelkQueryBackupEri lent(&m_Status, m_Handle, nullptr, &info,
                           {"SRV1\\data\\*", "API:SqlData", nullptr, PELK_ANYMATCH, &m_Backups});
  // The missing name list fails the precondition check.
  EXPECT_EQ(lent.ProcessRequestDetails(), 419u);  // no name list
}

TEST_F(BackupQuery, APointInTimeAsksForEveryStateAtThatTime) {
  pelkDate future{2999, 1, 1, 0, 0, 0};
  DPelkQueryBackupEri request(
      &m_Logon, {"SRV1\\data\\0001", "API:SqlData", &m_Names, PELK_INACTIVE, &m_Backups, &future});
  EXPECT_EQ(request.ProcessRequest(), 0u);
  // At a time after both versions only the newer one is active, and the point in time returns it
  // although inactive was asked for.
  ASSERT_EQ(m_Backups.getCount(), 1u);  // the version active then, although inactive was asked
  EXPECT_EQ(m_Backups.getFirst()->objState, PELK_ACTIVE);
}

TEST_F(BackupQuery, ACancelledQueryStopsWith415) {
  DPelkQueryBackupEri request(
      &m_Logon, {"SRV1\\data\\*", "API:SqlData", &m_Names, PELK_ANYMATCH, &m_Backups, nullptr});
  // A cancel set before the run ends it with 415.
  request.SetCancel();
  EXPECT_EQ(request.ProcessRequest(), 415u);
}

// A cancel while the answers come in, at any answer, the last one too: the query ends as
// cancelled, never as a query that found less.
class CancellingQuery : public DPelkQueryBackupEri {
 public:
  CancellingQuery(pelkApiLogonInfo* logonP, ObjNameList* namesP, MoxtarBackupList* listP,
                  int cancelAt)
      : DPelkQueryBackupEri(logonP, {"SRV1\\data\\*", "API:SqlData", namesP, PELK_ANYMATCH, listP}),
        m_CancelAt(cancelAt) {}
  uint32_t ProcessQueryData(qryRespBackupData*) override {
    // The answer that sets the cancel is still kept, so the cancel is seen only after that answer
    // is taken.
    if (++m_Answers == m_CancelAt) SetCancel();
    return 1;
  }

 private:
  int m_CancelAt;
  int m_Answers = 0;
};

TEST_F(BackupQuery, AQueryCancelledMidwayStopsWith415) {
  // There are 4 answers in all, so 1 to 4 covers each answer, the last one too.
  for (int at : {1, 2, 3, 4}) {
    SCOPED_TRACE(at);
    m_Backups.freeAll();
    CancellingQuery request(&m_Logon, &m_Names, &m_Backups, at);
    EXPECT_EQ(request.ProcessRequest(), 415u);
    EXPECT_NE(std::string(request.GetMessageBuffer()).find("cancelled by the user"),
              std::string::npos)
        << request.GetMessageBuffer();
  }
}

// ---- Change password -----------------------------------------------------------------------

TEST_F(Requests, ChangePasswordOpensAndClosesExactlyOneSession) {
  // The third field is the new password.
  pelkApiLogonInfo change{"NODE1", "secret", "renewed1", nullptr, nullptr};
  TraceFileForTest trace({TRC_API});
  {
    DPelkChangePWEri request(&change);
    EXPECT_EQ(request.ProcessRequest(), 0u);
    EXPECT_STREQ(request.GetMessageBuffer(), "");
  }
  EXPECT_EQ(countOf(trace.text(), "Enter dpelkInit"), 1);
  EXPECT_EQ(countOf(trace.text(), "Enter dpelkChangePW"), 1);
  EXPECT_EQ(countOf(trace.text(), "Enter dpelkTerminate"), 1);
  pelkApiLogonInfo renewed{"NODE1", "renewed1", nullptr, nullptr, nullptr};
  pelkUint32_t handle = 0;
  // A logon with the new password succeeds, so the change took effect on the server.
  ASSERT_EQ(m_Api->Logon(&m_Status, nullptr, &handle, &renewed), 0);
  EXPECT_EQ(m_Api->Logoff(&m_Status, handle), 0);
}

TEST_F(Requests, ChangePasswordFailuresLeaveNoSession) {
  pelkApiLogonInfo wrongOld{"NODE1", "wrong", "renewed1", nullptr, nullptr};
  TraceFileForTest trace({TRC_API});
  DPelkChangePWEri refused(&wrongOld);
  EXPECT_EQ(refused.ProcessRequest(), 418u);
  EXPECT_NE(std::string(refused.GetMessageBuffer()), "");
  // Each logon that succeeded was matched by a terminate, whatever the outcome of the change.
  EXPECT_EQ(countOf(trace.text(), "Exit dpelkInit, rc = 0"),
            countOf(trace.text(), "Enter dpelkTerminate"));

  pelkApiLogonInfo cancelled{"NODE1", nullptr, "renewed1", nullptr, cancelledPrompt};
  DPelkChangePWEri prompt(&cancelled);
  EXPECT_EQ(prompt.ProcessRequest(), 415u);

  // A lent handle of 0 gives no session, so the request fails with 419 and writes its message into
  // the caller's buffer.
  DPelkChangePWEri noLogon(&m_Status, 0, m_Message);
  EXPECT_EQ(noLogon.ProcessRequest(), 419u);
  EXPECT_NE(std::string(m_Message), "");
}

}  // namespace
