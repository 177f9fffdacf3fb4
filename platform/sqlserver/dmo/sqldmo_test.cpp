/*
 * Drives the emulated object model end to end through its COM interfaces with GoogleTest. Each
 * test starts from machine settings naming TESTHOST and a version 8 default instance holding the
 * database sales and a reader login. Servers are created with CoCreateInstance, and results are
 * judged by HRESULT and by the description lastError takes from the thread. Backup tests run
 * statements with ExecuteImmediate and read msdb's history back through ExecuteWithResults. Their
 * step tables are cumulative: each expectation depends on every step before it.
 */
#include "sqldmo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "instance.h"
#include "machine.h"
#include "root.h"

namespace {

using namespace sqlengine;

// Uses the BSTR's stored length rather than a terminator, so zero characters inside the text are
// kept.
std::string textOf(BSTR s) {
  return com::toUtf8(std::u16string_view(s, SysStringLen(s)));
}

// The description of the thread's error information, taken.
std::string lastError() {
  // GetErrorInfo hands the error over and clears it on the thread, so a second read returns
  // "(none)" until another failure sets one; read it once per failure.
  com::Ptr<IErrorInfo> info;
  if (GetErrorInfo(0, info.put()) != S_OK) return "(none)";
  com::Bstr d;
  info->GetDescription(d.put());
  return d.utf8();
}

// Records each server message as "number text" and each command sent. It answers both questions
// with TRUE: keep waiting, and retry. It is advised on a server's connection point in the
// ExecuteImmediate test.
class Sink final : public com::Object<ISQLDMOServerSink> {
 public:
  // The comma expression stores TRUE through keep and then yields S_OK.
  HRESULT QueryTimeout(BSTR, BOOL* keep) override { return *keep = TRUE, S_OK; }
  HRESULT ServerMessage(LONG, LONG number, LONG, BSTR message) override {
    messages.push_back(std::to_string(number) + " " + textOf(message));
    return S_OK;
  }
  HRESULT ConnectionBroken(BSTR, BOOL* retry) override { return *retry = TRUE, S_OK; }
  HRESULT RemoteLoginFailed(LONG, LONG, LONG, BSTR) override { return S_OK; }
  HRESULT CommandSent(BSTR sql) override {
    commands.push_back(textOf(sql));
    return S_OK;
  }
  std::vector<std::string> messages, commands;

 private:
  // Answers only the sink interface's IID; any other IID yields null.
  void* interfaceFor(REFIID riid) override {
    return riid == IID_ISQLDMOServerSink ? static_cast<ISQLDMOServerSink*>(this) : nullptr;
  }
};

class SqlDmoTest : public ::testing::Test {
 protected:
  // The order matters. Machine settings are saved before the instance is created. The database,
  // its pages, its log records and the login are added through the opened instance before any
  // server connects.
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    // A test starts with no error on its thread, whatever an earlier test on it left behind.
    SetErrorInfo(0, nullptr);
    MachineSettings machine;
    machine.machineName = "TESTHOST";
    ASSERT_TRUE(saveMachineSettings(machine).ok());
    // Version 8 is what the Application reports by default, and CLSID_SQLDMOServer2 needs it.
    ASSERT_TRUE(Instance::create(kDefaultInstance, 8).ok());
    SqlError e;
    m_instance = Instance::open(kDefaultInstance, e);
    ASSERT_TRUE(m_instance);
    Database db;
    db.name = "sales";
    // The groups are primary with one 2048 KB file, EMPTY with no files, and G2 with two files.
    // Tests rely on ordinal 0 being the primary group, 1 the empty one, and a count of 3.
    db.groups = {{kPrimaryGroup, {{0, "sales_data", "", 2048}}},
                 {"EMPTY", {}},
                 {"G2", {{0, "g2_a", "", 1024}, {0, "g2_b", "", 64}}}};
    db.logFiles = {{0, "sales_log", "", 1024}};
    ASSERT_TRUE(m_instance->createDatabase(db).ok());
    // These 200 pages use part of sales_data; the free-space expectation in the database test is
    // computed from them.
    ASSERT_TRUE(m_instance->writeTestPages("sales", "sales_data", 0, 200, {true, 1, ""}).ok());
    // Four log records add to the used log space that GetSpaceAvailable is checked against.
    std::vector<LogRecord> records(4);
    ASSERT_TRUE(m_instance->appendLog("sales", records).ok());
    // The reader login with password pw, which the logon test expects to connect without sysadmin
    // rights.
    ASSERT_TRUE(m_instance->setLogin({"reader", false, "pw", false, false}).ok());
  }
  void TearDown() override { CoUninitialize(); }

  // EXPECT rather than ASSERT, since GoogleTest's ASSERT macros only return from void functions; a
  // failed creation hands the caller a null pointer.
  com::Ptr<ISQLDMOServer2> server() {
    com::Ptr<ISQLDMOServer2> s;
    EXPECT_EQ(CoCreateInstance(CLSID_SQLDMOServer2, nullptr, CLSCTX_INPROC_SERVER,
                               IID_ISQLDMOServer2, s.putVoid()),
              S_OK);
    return s;
  }
  // Sets every logon property and then calls Connect with no arguments, so the properties alone
  // decide where and how it logs on.
  HRESULT connect(ISQLDMOServer* s, const char16_t* name, const char16_t* login,
                  const char16_t* password, bool secure) {
    s->SetName(name);
    s->SetLoginSecure(secure ? TRUE : FALSE);
    s->SetLogin(login);
    s->SetPassword(password);
    return s->Connect();
  }
  // Logs on to (local) as sa with an empty password under mixed authentication, printing the error
  // text if that fails.
  com::Ptr<ISQLDMOServer2> connected() {
    auto s = server();
    EXPECT_EQ(connect(s.get(), u"(local)", u"sa", u"", false), S_OK) << lastError();
    return s;
  }

  zkroot::ScopedRoot m_root;
  std::unique_ptr<Instance> m_instance;
};

TEST_F(SqlDmoTest, ApplicationReportsTheInstalledVersionAndServer2NeedsVersion8) {
  com::Ptr<ISQLDMOApplication> app;
  ASSERT_EQ(CoCreateInstance(CLSID_SQLDMOApplication, nullptr, CLSCTX_INPROC_SERVER,
                             IID_ISQLDMOApplication, app.putVoid()),
            S_OK);
  LONG version = 0;
  app->GetVersionMajor(&version);
  EXPECT_EQ(version, 8);

  // The Application created above reports 7 after the settings change, so the version is read from
  // the settings at each call, not fixed when the object was made.
  MachineSettings machine = loadMachineSettings();
  machine.dmoVersionMajor = 7;
  ASSERT_TRUE(saveMachineSettings(machine).ok());
  app->GetVersionMajor(&version);
  EXPECT_EQ(version, 7);
  // With version 7 the Server2 class is not registered, and a plain Server does not offer the
  // Server2 interface either.
  com::Ptr<ISQLDMOServer2> s2;
  EXPECT_EQ(CoCreateInstance(CLSID_SQLDMOServer2, nullptr, CLSCTX_INPROC_SERVER, IID_ISQLDMOServer2,
                             s2.putVoid()),
            REGDB_E_CLASSNOTREG);
  com::Ptr<ISQLDMOServer> s;
  ASSERT_EQ(CoCreateInstance(CLSID_SQLDMOServer, nullptr, CLSCTX_INPROC_SERVER, IID_ISQLDMOServer,
                             s.putVoid()),
            S_OK);
  EXPECT_EQ(s->QueryInterface(IID_ISQLDMOServer2, s2.putVoid()), E_NOINTERFACE);
}

TEST_F(SqlDmoTest, LogonChecksServerLoginPasswordAndMode) {
  // A second login, locked, whose logon fails with 18456 even with its right password.
  ASSERT_TRUE(m_instance->setLogin({"locked", false, "x", true, true}).ok());
  // Server and login names match regardless of case (TESTHOST, testhost\MSSQLSERVER, SA).
  // "(local)", "." and the bare machine name all reach the default instance. Integrated logon
  // ignores the login and password given. A wrong password, an unknown login or the locked login
  // give 18456; an unknown host or instance gives 17.
  struct Case {
    const char16_t* name;
    const char16_t* login;
    const char16_t* password;
    bool secure;
    HRESULT expected;
    bool sysadmin;
  } cases[] = {
      {u"(local)", u"sa", u"", false, S_OK, true},
      {u"TESTHOST", u"SA", u"", false, S_OK, true},
      {u"testhost\\MSSQLSERVER", u"reader", u"pw", false, S_OK, false},
      {u".", u"ignored", u"ignored", true, S_OK, true},  // integrated: the process's user
      {u"(local)", u"sa", u"wrong", false, SQLDMO_SERVER_MESSAGE(18456), false},
      {u"(local)", u"nobody", u"", false, SQLDMO_SERVER_MESSAGE(18456), false},
      {u"(local)", u"locked", u"x", false, SQLDMO_SERVER_MESSAGE(18456), false},
      {u"OTHERHOST", u"sa", u"", false, SQLDMO_SERVER_MESSAGE(17), false},
      {u"(local)\\NOSUCH", u"sa", u"", false, SQLDMO_SERVER_MESSAGE(17), false},
  };
  for (const Case& c : cases) {
    auto s = server();
    ASSERT_EQ(connect(s.get(), c.name, c.login, c.password, c.secure), c.expected)
        << com::toUtf8(c.name) << " " << com::toUtf8(c.login) << ": " << lastError();
    // The two kinds of failure are told apart by their text as well as their number.
    if (FAILED(c.expected)) {
      EXPECT_NE(lastError().find(c.expected == SQLDMO_SERVER_MESSAGE(17) ? "does not exist"
                                                                         : "Login failed"),
                std::string::npos);
      continue;
    }
    // Starts at -1 so that a call which writes nothing is caught for logins expected to lack
    // sysadmin rights.
    BOOL sysadmin = -1;
    ASSERT_EQ(s->GetIssysadmin(&sysadmin), S_OK);
    EXPECT_EQ(sysadmin != FALSE, c.sysadmin);
  }
  // With mixed authentication turned off, an sa logon by password fails with 18452 rather than
  // 18456.
  ServerFacts facts;
  ASSERT_TRUE(m_instance->facts(facts).ok());
  facts.mixedAuthentication = false;
  ASSERT_TRUE(m_instance->setFacts(facts).ok());
  EXPECT_EQ(connect(server().get(), u"(local)", u"sa", u"", false), SQLDMO_SERVER_MESSAGE(18452));
}

TEST_F(SqlDmoTest, ServerFactsAndConfiguration) {
  // The instance is created as NAMED and opened as named, so instance names are matched regardless
  // of case. Its facts are changed to host NODE1 and clustered.
  ASSERT_TRUE(Instance::create("NAMED", 7).ok());
  SqlError e;
  auto named = Instance::open("named", e);
  ServerFacts facts;
  ASSERT_TRUE(named->facts(facts).ok());
  facts.hostName = "NODE1";
  facts.clustered = true;
  ASSERT_TRUE(named->setFacts(facts).ok());

  auto s = server();
  ASSERT_EQ(connect(s.get(), u"TESTHOST\\named", u"sa", u"", false), S_OK) << lastError();
  com::Bstr text;
  LONG n = 0;
  BOOL b = FALSE;
  ASSERT_EQ(s->GetVersionMajor(&n), S_OK);
  EXPECT_EQ(n, 7);
  ASSERT_EQ(s->GetVersionString(text.put()), S_OK);
  EXPECT_EQ(text.utf8(), "Microsoft SQL Server  7.00 - 7.00.1063 (Intel X86)");
  ASSERT_EQ(s->GetTrueName(text.put()), S_OK);
  // The true name and instance name come back in the stored case. GetNetName below gives the
  // machine name from the settings, not the host name set in the facts.
  EXPECT_EQ(text.utf8(), "TESTHOST\\NAMED");
  ASSERT_EQ(s->GetInstanceName(text.put()), S_OK);
  EXPECT_EQ(text.utf8(), "NAMED");
  ASSERT_EQ(s->GetHostName(text.put()), S_OK);
  EXPECT_EQ(text.utf8(), "NODE1");
  ASSERT_EQ(s->GetNetName(text.put()), S_OK);
  EXPECT_EQ(text.utf8(), "TESTHOST");
  ASSERT_EQ(s->GetIsClustered(&b), S_OK);
  EXPECT_TRUE(b);
  ASSERT_EQ(s->IsOS(SQLDMO_WINNT, &b), S_OK);
  EXPECT_TRUE(b);
  ASSERT_EQ(s->GetStatus(&n), S_OK);
  EXPECT_EQ(n, SQLDMOSvc_Running);

  // Advanced values are hidden until ShowAdvancedOptions is set; after that the lookup ignores the
  // case of the name.
  com::Ptr<ISQLDMOConfiguration> config;
  ASSERT_EQ(s->GetConfiguration(config.put()), S_OK);
  com::Ptr<ISQLDMOConfigValue> value;
  EXPECT_EQ(config->GetConfigValueByName(u"Unicode locale id", value.put()),
            SQLDMO_SERVER_MESSAGE(15123));  // advanced, hidden
  ASSERT_EQ(config->SetShowAdvancedOptions(TRUE), S_OK);
  ASSERT_EQ(config->GetConfigValueByName(u"unicode LOCALE id", value.put()), S_OK);
  ASSERT_EQ(value->GetCurrentValue(&n), S_OK);
  EXPECT_EQ(n, 1033);
  ASSERT_EQ(config->GetShowAdvancedOptions(&b), S_OK);
  EXPECT_TRUE(b);

  // Version 7 pads physical file names with blanks to 260 characters.
  com::Ptr<ISQLDMODatabase> master;
  com::Ptr<ISQLDMOFileGroup> group;
  com::Ptr<ISQLDMODBFile> file;
  ASSERT_EQ(s->GetDatabaseByName(u"master", master.put()), S_OK);
  ASSERT_EQ(master->GetFileGroupByOrd(0, group.put()), S_OK);
  ASSERT_EQ(group->GetDBFileByOrd(0, file.put()), S_OK);
  ASSERT_EQ(file->GetPhysicalName(text.put()), S_OK);
  // The name is padded to 260 characters; dropping the trailing blanks leaves the path under the
  // named instance's data directory.
  EXPECT_EQ(text.view().size(), 260u);
  std::string path = text.utf8();
  EXPECT_EQ(path.substr(0, path.find_last_not_of(' ') + 1),
            (instanceDir("NAMED") / "data/master/master.mdf").string());

  com::Ptr<ISQLDMONameList> names;
  // A null server name means this machine. The default instance is listed first under the bare
  // machine name, then the named one; ordinal 2 is one past the end.
  ASSERT_EQ(s->ListInstalledInstances(names.put(), nullptr), S_OK);
  ASSERT_EQ(names->GetCount(&n), S_OK);
  ASSERT_EQ(n, 2);
  ASSERT_EQ(names->GetItemByOrd(0, text.put()), S_OK);
  EXPECT_EQ(text.utf8(), "TESTHOST");
  ASSERT_EQ(names->GetItemByOrd(1, text.put()), S_OK);
  EXPECT_EQ(text.utf8(), "TESTHOST\\NAMED");
  EXPECT_EQ(names->GetItemByOrd(2, text.put()), SQLDMO_E_ORDINALOUTOFRANGE);
}

TEST_F(SqlDmoTest, DatabasesGroupsFilesAndLogFromOrdinalZero) {
  auto s = connected();
  LONG count = 0;
  ASSERT_EQ(s->GetDatabaseCount(&count), S_OK);
  // Five databases: sales plus four that come with the instance, with master at ordinal 0.
  EXPECT_EQ(count, 5);
  com::Ptr<ISQLDMODatabase> db;
  ASSERT_EQ(s->GetDatabaseByOrd(0, db.put()), S_OK);
  com::Bstr name;
  db->GetName(name.put());
  EXPECT_EQ(name.utf8(), "master");
  // Ordinals run from 0, so 5 is one past the last. Lookups by name ignore case, so SALES finds
  // sales.
  EXPECT_EQ(s->GetDatabaseByOrd(5, db.put()), SQLDMO_E_ORDINALOUTOFRANGE);
  EXPECT_EQ(s->GetDatabaseByName(u"nosuch", db.put()), SQLDMO_E_NAMENOTFOUND);
  ASSERT_EQ(s->GetDatabaseByName(u"SALES", db.put()), S_OK);

  LONG n = 0;
  ASSERT_EQ(db->GetFileGroupCount(&n), S_OK);
  EXPECT_EQ(n, 3);
  com::Ptr<ISQLDMOFileGroup> group;
  // Ordinal 1 is the EMPTY group made in SetUp, which is listed although it holds no files.
  ASSERT_EQ(db->GetFileGroupByOrd(1, group.put()), S_OK);
  group->GetDBFileCount(&n);
  EXPECT_EQ(n, 0);  // the empty group is there, without files
  ASSERT_EQ(db->GetFileGroupByOrd(0, group.put()), S_OK);
  com::Ptr<ISQLDMODBFile> file;
  ASSERT_EQ(group->GetDBFileByOrd(0, file.put()), S_OK);
  float kb = 0;
  BOOL primary = FALSE;
  file->GetSizeInKB(&kb);
  file->GetPrimaryFile(&primary);
  file->GetSpaceAvailableInMB(&n);
  EXPECT_EQ(kb, 2048.0f);
  EXPECT_TRUE(primary);
  // 200 pages of 8 KB use 1600 of the file's 2048 KB, and (2048 - 1600) / 1024 is 0 in integer
  // division.
  EXPECT_EQ(n, (2048 - 200 * 8) / 1024);
  com::Bstr path;
  file->GetPhysicalName(path.put());
  // A version 8 instance does not pad the physical name, so it equals the path exactly.
  EXPECT_EQ(path.utf8(), (instanceDir(kDefaultInstance) / "data/sales/sales_data.mdf").string());

  com::Ptr<ISQLDMOTransactionLog> log;
  ASSERT_EQ(db->GetTransactionLog(log.put()), S_OK);
  log->GetLogFileCount(&n);
  EXPECT_EQ(n, 1);
  log->GetSpaceAvailable(&n);
  // Five entries of 512 bytes are 2560 bytes, counted as 3 of the log's 1024 KB.
  EXPECT_EQ(n, 1024 - 3);  // four records and the logged page write, of 512 bytes each

  com::Ptr<ISQLDMODBOption> options;
  // An option changed on the instance shows only in a database fetched afterwards; the object
  // fetched earlier keeps its old snapshot.
  ASSERT_TRUE(m_instance->setOptions("sales", {.truncateLogOnCheckpoint = true}).ok());
  ASSERT_EQ(s->GetDatabaseByName(u"sales", db.put()), S_OK);  // a fresh snapshot
  ASSERT_EQ(db->GetDBOption(options.put()), S_OK);
  BOOL on = FALSE;
  options->GetTruncateLogOnCheckpoint(&on);
  EXPECT_TRUE(on);
  options->GetTornPageDetection(&on);
  EXPECT_FALSE(on);
}

TEST_F(SqlDmoTest, UnopenableDatabaseAnswersNameAndStatusOnly) {
  auto s = connected();
  // Offline and inaccessible databases fail other calls with 942 and loading ones with 927. A
  // standby database answers normally. GetStatus always reports the status that was set.
  struct Case {
    int status;
    HRESULT expected;
  } cases[] = {{kStatusOffline, SQLDMO_SERVER_MESSAGE(942)},
               {kStatusInaccessible, SQLDMO_SERVER_MESSAGE(942)},
               {kStatusLoading, SQLDMO_SERVER_MESSAGE(927)},
               {kStatusStandby, S_OK}};
  for (const Case& c : cases) {
    // A fresh object is fetched after each status change, since a database object keeps the state
    // it was fetched with.
    ASSERT_TRUE(m_instance->setStatus("sales", c.status).ok());
    com::Ptr<ISQLDMODatabase> db;
    ASSERT_EQ(s->GetDatabaseByName(u"sales", db.put()), S_OK);
    LONG status = 0;
    ASSERT_EQ(db->GetStatus(&status), S_OK);
    EXPECT_EQ(status, c.status);
    LONG level = 0;
    EXPECT_EQ(db->GetCompatibilityLevel(&level), c.expected) << c.status;
  }
}

TEST_F(SqlDmoTest, ExecuteImmediateRefusesMalformedStatementsWithTheServersMessage) {
  auto s = connected();
  // The sink is advised before any statement runs, so it sees both the server message and the
  // command sent.
  com::Ptr<IConnectionPointContainer> container;
  ASSERT_EQ(s->QueryInterface(IID_IConnectionPointContainer, container.putVoid()), S_OK);
  com::Ptr<IConnectionPoint> point;
  ASSERT_EQ(container->FindConnectionPoint(IID_ISQLDMOServerSink, point.put()), S_OK);
  auto sink = com::make<Sink>();
  DWORD cookie = 0;
  ASSERT_EQ(point->Advise(sink.get(), &cookie), S_OK);

  // The unknown option BLOCKSIZ fails with message 155, which is 0x80040000 + 0x9B. The
  // description carries the "[SQL Server]" prefix, while the sink gets the number and the bare
  // text. Exactly one command was sent.
  EXPECT_EQ(s->ExecuteImmediate(u"USE master BACKUP DATABASE [sales] TO VIRTUAL_DEVICE=N'd1' "
                                u"WITH BLOCKSIZ=512"),
            comCode(0x8004009Bu));  // 155
  EXPECT_EQ(lastError(), "[SQL Server]'BLOCKSIZ' is not a recognized BACKUP option.");
  ASSERT_EQ(sink->messages.size(), 1u);
  EXPECT_EQ(sink->messages[0], "155 'BLOCKSIZ' is not a recognized BACKUP option.");
  EXPECT_EQ(sink->commands.size(), 1u);

  // Only the given length is the statement.
  EXPECT_EQ(s->ExecuteImmediate(u"BACKUP DATABASE [sales] TO VIRTUAL_DEVICE=N'd1' garbage", 0, 47),
            SQLDMO_SERVER_MESSAGE(3201));  // parsed and run: no client created the device set
  EXPECT_NE(lastError().find("Cannot open backup device 'd1'"), std::string::npos);
  // An unknown database fails with 911 rather than with the device failure 3201.
  EXPECT_EQ(s->ExecuteImmediate(u"BACKUP DATABASE [nosuch] TO VIRTUAL_DEVICE=N'd1'"),
            SQLDMO_SERVER_MESSAGE(911));
  EXPECT_EQ(point->Unadvise(cookie), S_OK);
}

// The database and description of the backup set a database's differentials are based on,
// from msdb's history: none before the first full backup; each full backup's own afterwards,
// differential and log backups changing nothing; a restored full backup's from its restore on,
// whichever backup of its sequence recovers the database and whether the restore replaced the
// database or brought another database's backup into its name. Any other query is refused
// with the server's message.
TEST_F(SqlDmoTest, ExecuteWithResultsGivesTheBaseOfDifferentials) {
  auto s = connected();
  const std::u16string query =
      u"SELECT database_name, description FROM msdb.dbo.backupset WHERE backup_set_uuid = "
      u"(SELECT differential_base_guid FROM sys.master_files WHERE database_id = "
      u"DB_ID(N'sales') AND file_id = 1)";
  // Runs the differential-base query and returns "database: description" from its single row, or
  // empty text when there is no row. It also checks for two columns and that row 2 is out of
  // range, since rows count from 1.
  auto base = [&](LONG* rows) {
    com::Ptr<ISQLDMOQueryResults> results;
    EXPECT_EQ(s->ExecuteWithResults(query.c_str(), results.put()), S_OK) << lastError();
    EXPECT_EQ(results->GetRows(rows), S_OK);
    LONG columns = 0;
    EXPECT_EQ(results->GetColumns(&columns), S_OK);
    EXPECT_EQ(columns, 2);
    if (*rows == 0) return std::string();
    com::Bstr db, text;
    EXPECT_EQ(results->GetColumnString(1, 1, db.put()), S_OK);
    EXPECT_EQ(results->GetColumnString(1, 2, text.put()), S_OK);
    BSTR none = nullptr;
    EXPECT_EQ(results->GetColumnString(2, 1, &none), SQLDMO_E_ORDINALOUTOFRANGE);
    return db.utf8() + ": " + text.utf8();
  };
  LONG rows = -1;
  // Before any full backup there is no base, so the query gives no row.
  EXPECT_EQ(base(&rows), "");
  EXPECT_EQ(rows, 0);
  // A second database: backing it up must leave sales's base alone, and restoring its backup into
  // sales must bring its base along.
  Database other;
  other.name = "other";
  other.groups = {{kPrimaryGroup, {{0, "other_data", "", 256}}}};
  other.logFiles = {{0, "other_log", "", 256}};
  ASSERT_TRUE(m_instance->createDatabase(other).ok());
  // The steps are read in order. The full backups f1, f2 and f3 each set the base; f3 has no
  // description, hence "sales: ". The differential, the log and other's backup leave it alone.
  // Restoring f1 or f2 brings back that backup's base, already visible under NORECOVERY. d1 and d2
  // keep f1's base. Restoring o1 over sales with MOVE gives other's base. Doubled quotes inside
  // the first description come back as single ones.
  struct Step {
    const char16_t* statement;
    const char* expected;
  } steps[] = {
      {u"BACKUP DATABASE [sales] TO DISK='f1.bak' WITH DESCRIPTION=N'first ''one'''",
       "sales: first 'one'"},
      {u"BACKUP DATABASE [sales] TO DISK='d1.bak' WITH DIFFERENTIAL, DESCRIPTION=N'diff'",
       "sales: first 'one'"},
      {u"BACKUP LOG [sales] TO DISK='l1.bak' WITH DESCRIPTION=N'log'", "sales: first 'one'"},
      {u"BACKUP DATABASE [sales] TO DISK='f2.bak' WITH DESCRIPTION=N'second'", "sales: second"},
      {u"BACKUP DATABASE [other] TO DISK='o1.bak' WITH DESCRIPTION=N'other'", "sales: second"},
      {u"BACKUP DATABASE [sales] TO DISK='f3.bak'", "sales: "},
      {u"RESTORE DATABASE [sales] FROM DISK='f1.bak' WITH REPLACE", "sales: first 'one'"},
      {u"RESTORE DATABASE [sales] FROM DISK='f2.bak' WITH REPLACE, NORECOVERY", "sales: second"},
      {u"RESTORE DATABASE [sales] WITH RECOVERY", "sales: second"},
      {u"RESTORE DATABASE [sales] FROM DISK='f1.bak' WITH REPLACE, NORECOVERY",
       "sales: first 'one'"},
      {u"RESTORE DATABASE [sales] FROM DISK='d1.bak' WITH RECOVERY", "sales: first 'one'"},
      {u"BACKUP DATABASE [sales] TO DISK='d2.bak' WITH DIFFERENTIAL", "sales: first 'one'"},
      {u"RESTORE DATABASE [sales] FROM DISK='o1.bak' WITH REPLACE, "
       u"MOVE N'other_data' TO N'sales_o.mdf', MOVE N'other_log' TO N'sales_o.ldf'",
       "other: other"},
  };
  // Each step must succeed and leave exactly one row.
  for (const Step& step : steps) {
    SCOPED_TRACE(com::toUtf8(step.statement));
    ASSERT_EQ(s->ExecuteImmediate(step.statement), S_OK) << lastError();
    EXPECT_EQ(base(&rows), step.expected);
    EXPECT_EQ(rows, 1);
  }
  com::Ptr<ISQLDMOQueryResults> results;
  // Any query other than the known history queries is refused with 102, and the out pointer is
  // left null.
  EXPECT_EQ(s->ExecuteWithResults(u"SELECT * FROM msdb.dbo.backupset", results.put()),
            SQLDMO_SERVER_MESSAGE(102));
  EXPECT_EQ(results.get(), nullptr);
  // Only the given length is the query.
  std::u16string longer = query + u" garbage";
  // Passing the query's own length hides the text appended after it, so the query succeeds.
  EXPECT_EQ(s->ExecuteWithResults(longer.c_str(), results.put(), LONG(query.size())), S_OK);
}

// The recovery path of the next log backup, from the history query: "-" while the database
// has not forked since its last log backup, else the description and type of the full and
// differential sets taken on its path (marked "+") and of the sets that end at the fork point
// ("?" for none). A restore that
// recovers the database forks it; a log backup takes the database's path; a log of another path is
// refused (4330) where it would have applied changes the database never had, and restores onto the
// path it forked from. A log of a path the database's path forked from that ends no later than
// the point the line left it is one that ends too early (4326), after a differential taken on
// the new path too; a log that goes on past that point, or crosses into another path, is not.
TEST_F(SqlDmoTest, RestoresForkTheRecoveryPathThatLogsAreRestoredAlong) {
  auto s = connected();
  const std::u16string query =
      u"SELECT r.first_recovery_fork_guid, r.recovery_fork_guid, b.description, b.database_name, "
      u"b.type, b.first_recovery_fork_guid FROM "
      u"sys.database_recovery_status r LEFT JOIN msdb.dbo.backupset b ON "
      u"(b.last_recovery_fork_guid = r.first_recovery_fork_guid AND b.last_lsn = r.fork_point_lsn) "
      u"OR (b.first_recovery_fork_guid = r.recovery_fork_guid AND b.type IN ('D', 'I')) "
      u"WHERE r.database_id = DB_ID(N'sales') ORDER BY b.backup_finish_date DESC";
  // Returns "-" when the first and current fork ids are equal, meaning no fork since the last log
  // backup. Otherwise it joins one entry per row: "?" for a row with no matching set, else
  // description/type, with "+" when the set began on the current path.
  auto path = [&] {
    com::Ptr<ISQLDMOQueryResults> results;
    EXPECT_EQ(s->ExecuteWithResults(query.c_str(), results.put()), S_OK) << lastError();
    LONG rows = 0;
    EXPECT_EQ(results->GetRows(&rows), S_OK);
    std::string out;
    for (LONG row = 1; row <= rows; row++) {
      com::Bstr first, current, description, database, type, setFirst;
      EXPECT_EQ(results->GetColumnString(row, 1, first.put()), S_OK);
      EXPECT_EQ(results->GetColumnString(row, 2, current.put()), S_OK);
      EXPECT_EQ(results->GetColumnString(row, 3, description.put()), S_OK);
      EXPECT_EQ(results->GetColumnString(row, 4, database.put()), S_OK);
      EXPECT_EQ(results->GetColumnString(row, 5, type.put()), S_OK);
      EXPECT_EQ(results->GetColumnString(row, 6, setFirst.put()), S_OK);
      EXPECT_FALSE(current.utf8().empty());
      if (first.utf8() == current.utf8()) return std::string("-");
      out += out.empty() ? "" : ",";
      if (description.utf8().empty()) {
        out += "?";
        continue;
      }
      EXPECT_EQ(database.utf8(), "sales");
      out +=
          description.utf8() + "/" + type.utf8() + (setFirst.utf8() == current.utf8() ? "+" : "");
    }
    return out;
  };
  // Appends two records, the first marked m1, so each log backup taken afterwards holds changes
  // and a mark for STOPATMARK to find.
  auto change = [&] {
    std::vector<LogRecord> records(2);
    records[0].mark = "m1";
    ASSERT_TRUE(m_instance->appendLog("sales", records).ok());
  };
  // A recovering restore of f forks the path at f's end and lists f. Recovering from l1 forks at
  // l1's end, and l3 is then taken on that fork. So restoring l1, l2, l3 fails at l3 with 4330,
  // while l1 followed by l3 works. STOPATMARK stops inside l1, where no set ends, hence "?".
  struct Step {
    const char16_t* statement;
    const char* path;  // after it; null: refused
    // 4330 unless a step names another refusal.
    long refusal = 4330;
  } steps[] = {
      {u"BACKUP DATABASE [sales] TO DISK='f.bak' WITH DESCRIPTION=N'full'", "-"},
      {u"BACKUP LOG [sales] TO DISK='l1.bak' WITH DESCRIPTION=N'l1'", "-"},
      {u"BACKUP LOG [sales] TO DISK='l2.bak' WITH DESCRIPTION=N'l2'", "-"},
      {u"RESTORE DATABASE [sales] FROM DISK='f.bak' WITH REPLACE", "full/D"},
      {u"RESTORE DATABASE [sales] FROM DISK='f.bak' WITH REPLACE, NORECOVERY", "-"},
      {u"RESTORE LOG [sales] FROM DISK='l1.bak' WITH RECOVERY", "l1/L"},
      {u"BACKUP LOG [sales] TO DISK='l3.bak' WITH DESCRIPTION=N'l3'", "-"},
      // The ordinary sequence over every log: l2 went on along the path l3 left.
      {u"RESTORE DATABASE [sales] FROM DISK='f.bak' WITH REPLACE, NORECOVERY", "-"},
      {u"RESTORE LOG [sales] FROM DISK='l1.bak' WITH NORECOVERY", "-"},
      {u"RESTORE LOG [sales] FROM DISK='l2.bak' WITH NORECOVERY", "-"},
      {u"RESTORE LOG [sales] FROM DISK='l3.bak' WITH RECOVERY", nullptr},
      // Along the path: l3 goes on from l1's end.
      {u"RESTORE DATABASE [sales] FROM DISK='f.bak' WITH REPLACE, NORECOVERY", "-"},
      {u"RESTORE LOG [sales] FROM DISK='l1.bak' WITH NORECOVERY", "-"},
      {u"RESTORE LOG [sales] FROM DISK='l3.bak' WITH RECOVERY", "l3/L"},
      // A stop point inside a log: no set ends where the path forked.
      {u"RESTORE DATABASE [sales] FROM DISK='f.bak' WITH REPLACE, NORECOVERY", "-"},
      {u"RESTORE LOG [sales] FROM DISK='l1.bak' WITH STOPATMARK='m1'", "?"},
      // The full and differential backups taken on the new path come first, the latest first.
      {u"BACKUP DATABASE [sales] TO DISK='f2.bak' WITH DESCRIPTION=N'f2'", "f2/D+"},
      {u"BACKUP DATABASE [sales] TO DISK='d2.bak' WITH DIFFERENTIAL, DESCRIPTION=N'd2'",
       "d2/I+,f2/D+"},
      {u"BACKUP LOG [sales] TO DISK='l4.bak' WITH DESCRIPTION=N'l4'", "-"},
      // A fork at l1's end, a differential on the new path, and the sequence over every log.
      {u"RESTORE DATABASE [sales] FROM DISK='f.bak' WITH REPLACE, NORECOVERY", "-"},
      {u"RESTORE LOG [sales] FROM DISK='l1.bak' WITH RECOVERY", "l1/L"},
      {u"BACKUP DATABASE [sales] TO DISK='d3.bak' WITH DIFFERENTIAL, DESCRIPTION=N'd3'",
       "d3/I+,l1/L"},
      {u"BACKUP LOG [sales] TO DISK='l5.bak' WITH DESCRIPTION=N'l5'", "-"},
      {u"RESTORE DATABASE [sales] FROM DISK='f.bak' WITH REPLACE, NORECOVERY", "-"},
      {u"RESTORE DATABASE [sales] FROM DISK='d3.bak' WITH NORECOVERY", "-"},
      {u"RESTORE LOG [sales] FROM DISK='l1.bak' WITH NORECOVERY", nullptr, 4326},
      {u"RESTORE LOG [sales] FROM DISK='l2.bak' WITH NORECOVERY", nullptr},
      {u"RESTORE LOG [sales] FROM DISK='l3.bak' WITH NORECOVERY", nullptr},
      {u"RESTORE LOG [sales] FROM DISK='l5.bak' WITH RECOVERY", "l5/L"},
  };
  // change runs before every statement, restores and refused ones included. In the last sequence
  // d3 was taken on the fork at l1's end, so l1 ends too early (4326). l2 and l3 belong to the
  // path that was left (4330), and l5 goes on from d3.
  for (const Step& step : steps) {
    SCOPED_TRACE(com::toUtf8(step.statement));
    change();
    HRESULT hr = s->ExecuteImmediate(step.statement);
    if (step.path == nullptr) {
      EXPECT_EQ(hr, SQLDMO_SERVER_MESSAGE(step.refusal)) << lastError();
      if (step.refusal == 4330) {
        EXPECT_NE(lastError().find("recovery path that is inconsistent"), std::string::npos);
      }
      continue;
    }
    ASSERT_EQ(hr, S_OK) << lastError();
    EXPECT_EQ(path(), step.path);
  }
}

// Where the next log backup begins and what each set of the history holds: a log begins where
// the one before it ended, a restore that recovers the database forks its path at the point
// restored, the next log begins there on the path left and ends on the new one; a log of a quiet
// database that ends at its fork point, restored whole, leaves the database on its new path.
TEST_F(SqlDmoTest, TheHistoryTellsWhereEachSetBeginsAndEnds) {
  auto s = connected();
  // Reads every cell of every row as UTF-8, counting rows and columns from 1.
  auto rowsOf = [&](const std::u16string& query) {
    com::Ptr<ISQLDMOQueryResults> results;
    EXPECT_EQ(s->ExecuteWithResults(query.c_str(), results.put()), S_OK) << lastError();
    std::vector<std::vector<std::string>> out;
    LONG rows = 0, columns = 0;
    EXPECT_EQ(results->GetRows(&rows), S_OK);
    EXPECT_EQ(results->GetColumns(&columns), S_OK);
    for (LONG row = 1; row <= rows; row++) {
      out.emplace_back();
      for (LONG column = 1; column <= columns; column++) {
        com::Bstr text;
        EXPECT_EQ(results->GetColumnString(row, column, text.put()), S_OK);
        out.back().push_back(text.utf8());
      }
    }
    return out;
  };
  // Columns in order: recovery_fork_guid, first_recovery_fork_guid, fork_point_lsn,
  // last_log_backup_lsn. Four empty strings come back when the row is missing, so the indexing
  // below stays in range.
  auto status = [&] {
    auto rows = rowsOf(
        u"SELECT recovery_fork_guid, first_recovery_fork_guid, fork_point_lsn, "
        u"last_log_backup_lsn FROM sys.database_recovery_status WHERE database_id = "
        u"DB_ID(N'sales')");
    EXPECT_EQ(rows.size(), 1u);
    return rows.empty() ? std::vector<std::string>(4) : rows[0];
  };
  // Oldest set first. Cell indices: 0 description, 1 type, 2 first_lsn, 3 last_lsn, 4 first and 5
  // last recovery fork, 6 fork_point_lsn.
  auto sets = [&] {
    return rowsOf(
        u"SELECT description, type, first_lsn, last_lsn, first_recovery_fork_guid, "
        u"last_recovery_fork_guid, fork_point_lsn FROM msdb.dbo.backupset WHERE database_name = "
        u"N'sales' ORDER BY backup_finish_date");
  };
  auto run = [&](const char16_t* statement) {
    ASSERT_EQ(s->ExecuteImmediate(statement), S_OK) << lastError();
  };
  auto change = [&] {
    std::vector<LogRecord> records(2);
    ASSERT_TRUE(m_instance->appendLog("sales", records).ok());
  };
  EXPECT_EQ(status()[3], "");  // no log chain before the first full backup
  run(u"BACKUP DATABASE [sales] TO DISK='f.bak' WITH DESCRIPTION=N'f'");
  std::vector<std::string> first = status();
  // Without a fork the current and first fork ids match and there is no fork point.
  EXPECT_EQ(first[0], first[1]);
  EXPECT_EQ(first[2], "");
  change();
  run(u"BACKUP LOG [sales] TO DISK='l1.bak' WITH DESCRIPTION=N'l1'");
  run(u"RESTORE DATABASE [sales] FROM DISK='f.bak' WITH REPLACE");
  // The recovering restore made a new current fork, with the old one as the first fork. Both the
  // fork point and the last log backup point are f's end.
  std::vector<std::string> forked = status();
  auto history = sets();
  ASSERT_EQ(history.size(), 2u);
  const std::vector<std::string> f = history[0];
  const std::vector<std::string> l1 = history[1];
  EXPECT_EQ(f[0] + f[1], "fD");
  EXPECT_EQ(l1[0] + l1[1], "l1L");
  EXPECT_EQ(l1[2], f[3]);  // the first log begins where the full backup ended
  EXPECT_EQ(l1[4], f[5]);
  EXPECT_EQ(l1[6], "");
  EXPECT_NE(forked[0], first[0]);
  EXPECT_EQ(forked[1], first[0]);
  EXPECT_EQ(forked[2], f[3]);  // forked where the full backup ended
  EXPECT_EQ(forked[3], f[3]);
  run(u"BACKUP LOG [sales] TO DISK='l2.bak' WITH DESCRIPTION=N'l2'");  // nothing changed
  change();
  run(u"BACKUP LOG [sales] TO DISK='l3.bak' WITH DESCRIPTION=N'l3'");
  history = sets();
  ASSERT_EQ(history.size(), 4u);
  const std::vector<std::string> l2 = history[2];
  // l2 was taken with nothing changed, so it begins, ends and forks at f's end. It starts on the
  // old fork and ends on the new one.
  EXPECT_EQ(l2[2] + "/" + l2[3] + "/" + l2[6], f[3] + "/" + f[3] + "/" + f[3]);
  EXPECT_EQ(l2[4], first[0]);
  EXPECT_EQ(l2[5], forked[0]);
  // l3 begins where l2 ended and lies wholly on the new fork.
  EXPECT_EQ(history[3][2], l2[3]);
  EXPECT_EQ(history[3][4], forked[0]);
  EXPECT_EQ(status()[1], forked[0]);
  // f, then l2 and l3, is the whole sequence along the new path, and each step must succeed.
  run(u"RESTORE DATABASE [sales] FROM DISK='f.bak' WITH REPLACE, NORECOVERY");
  run(u"RESTORE LOG [sales] FROM DISK='l2.bak' WITH NORECOVERY");
  run(u"RESTORE LOG [sales] FROM DISK='l3.bak' WITH RECOVERY");
  // A catalogue whose order of the sets keeps their ids alone, as one recorded by an earlier
  // build, answers the same rows: their fields are looked up.
  std::vector<std::pair<std::string, std::string>> order;
  // ':' sorts just after the digits, so the range holds the sales order keys that continue with
  // digits, one per set. Each value is cut to what precedes its first line end, and sets() must
  // still answer the same rows.
  ASSERT_TRUE(
      m_instance
          ->propertiesBetween("msdb", "backupset.order.sales.", "backupset.order.sales.:", order)
          .ok());
  ASSERT_EQ(order.size(), 4u);
  for (const auto& [key, value] : order)
    ASSERT_TRUE(m_instance->setProperty("msdb", key, value.substr(0, value.find('\n'))).ok());
  EXPECT_EQ(sets(), history);
}

// Texts of every length the server takes are recorded whole in msdb's history and answered
// whole by the history queries: a description of 255 characters that takes more than 255 bytes
// in UTF-8, one with a zero character inside (the statement's length given, as the zero does not
// end it), one of several lines, and database names of 128 characters, in UTF-8 up to 512 bytes.
TEST_F(SqlDmoTest, HistoryTextsOfEveryLegalLengthComeBackWhole) {
  auto s = connected();
  // The rows of a query, each cell as the BSTR holds it, zeros included.
  auto rows = [&](const std::u16string& query) {
    com::Ptr<ISQLDMOQueryResults> results;
    // The length is passed so that a zero inside a literal does not end the query.
    EXPECT_EQ(s->ExecuteWithResults(query.c_str(), results.put(), LONG(query.size())), S_OK)
        << lastError();
    std::vector<std::vector<std::u16string>> out;
    LONG count = 0, columns = 0;
    // A failed call leaves results null; the empty row list then fails the size checks instead of
    // crashing.
    if (!results) return out;
    results->GetRows(&count);
    results->GetColumns(&columns);
    for (LONG row = 1; row <= count; ++row) {
      std::vector<std::u16string>& cells = out.emplace_back();
      for (LONG column = 1; column <= columns; ++column) {
        com::Bstr cell;
        EXPECT_EQ(results->GetColumnString(row, column, cell.put()), S_OK);
        cells.emplace_back(cell.view());
      }
    }
    return out;
  };
  // Inserting a copy before each quote puts the original at at + 1, so stepping by 2 moves past
  // both. For example, "it's]" with ']' becomes "it's]]", and with '\'' becomes "it''s]".
  auto doubled = [](std::u16string text, char16_t quote) {
    for (std::size_t at = 0; (at = text.find(quote, at)) != std::u16string::npos; at += 2)
      text.insert(at, 1, quote);
    return text;
  };
  const std::u16string zero(1, u'\0');
  // 255 copies of U+00E9 take 510 bytes in UTF-8. 128 of them take 256 bytes, and 128 of U+4E2D at
  // three bytes each take 384. The last name is 5 + 123 = 128 characters and holds both kinds of
  // quote.
  struct Case {
    std::u16string database;
    std::u16string description;
  } cases[] = {
      {u"sales", std::u16string(255, u'\u00e9')},
      {u"sales", u"before" + zero + u"after"},
      {u"sales", u"a first line\nand a second\n"},
      {std::u16string(128, u'\u00e9'), u"a name of 128 characters, 256 bytes"},
      {std::u16string(128, u'\u4e2d'), u"and one of 384 bytes"},
      {u"it's]" + std::u16string(123, u'n'), u"quotes ' and ] inside"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(com::toUtf8(c.database) + ": " + com::toUtf8(c.description));
    std::string name = com::toUtf8(c.database);
    Database found;
    // Databases are created only when missing, so sales from SetUp serves the first three cases.
    if (!m_instance->database(name, found).ok()) {
      Database db;
      db.name = name;
      db.groups = {{kPrimaryGroup, {{0, name, "", 256}}}};  // its file named as the database
      db.logFiles = {{0, "log", "", 256}};
      SqlError e = m_instance->createDatabase(db);
      ASSERT_TRUE(e.ok()) << e.text;
    }
    // The name goes inside brackets with ']' doubled; in the N'' literals below, '\'' is doubled
    // instead.
    std::u16string target = u"[" + doubled(c.database, u']') + u"]";
    std::u16string backup = u"BACKUP DATABASE " + target + u" TO DISK='h.bak' WITH DESCRIPTION=N'" +
                            doubled(c.description, u'\'') + u"'";
    // The explicit length keeps the zero in the second description part of the statement.
    ASSERT_EQ(s->ExecuteImmediate(backup.c_str(), 0, LONG(backup.size())), S_OK) << lastError();
    std::u16string literal = u"N'" + doubled(c.database, u'\'') + u"'";
    auto base = rows(
        u"SELECT database_name, description FROM msdb.dbo.backupset WHERE backup_set_uuid = "
        u"(SELECT differential_base_guid FROM sys.master_files WHERE database_id = DB_ID(" +
        literal + u") AND file_id = 1)");
    ASSERT_EQ(base.size(), 1u);
    // Compared as UTF-16, so zeros, line ends and non-ASCII characters must all come back
    // unchanged.
    EXPECT_EQ(base[0], (std::vector<std::u16string>{c.database, c.description}));
    auto sets = rows(
        u"SELECT description, type, first_lsn, last_lsn, first_recovery_fork_guid, "
        u"last_recovery_fork_guid, fork_point_lsn FROM msdb.dbo.backupset WHERE database_name = " +
        literal + u" ORDER BY backup_finish_date");
    ASSERT_FALSE(sets.empty());
    EXPECT_EQ(sets.back()[0], c.description);
    EXPECT_EQ(sets.back()[1], u"D");
    // Restored over the database, whose path forks: the full backup restored is listed.
    std::u16string restore = u"RESTORE DATABASE " + target + u" FROM DISK='h.bak' WITH REPLACE";
    ASSERT_EQ(s->ExecuteImmediate(restore.c_str()), S_OK) << lastError();
    auto path = rows(
        u"SELECT r.first_recovery_fork_guid, r.recovery_fork_guid, b.description, "
        u"b.database_name, b.type, b.first_recovery_fork_guid FROM sys.database_recovery_status r "
        u"LEFT JOIN msdb.dbo.backupset b ON (b.last_recovery_fork_guid = "
        u"r.first_recovery_fork_guid AND b.last_lsn = r.fork_point_lsn) OR "
        u"(b.first_recovery_fork_guid = r.recovery_fork_guid AND b.type IN ('D', 'I')) WHERE "
        u"r.database_id = DB_ID(" +
        literal + u") ORDER BY b.backup_finish_date DESC");
    ASSERT_FALSE(path.empty());
    // Ordered by finish date descending, the first row is the full backup just restored, with its
    // description and database name whole.
    EXPECT_EQ(path[0][2], c.description);
    EXPECT_EQ(path[0][3], c.database);
  }
}

// The history queries are read in any case, with blanks (tabs and line ends too) of any length
// where the plain spelling has one, any or none beside its parentheses, commas and equals signs,
// and one closing semicolon; the name's quotes are doubled inside its literal. Where the plain
// spelling has a blank, at least one is needed (")AND" is refused, as the emulated server has
// always read it). Each query taken gives what its plain spelling gives; any other text is
// refused with message 102.
TEST_F(SqlDmoTest, HistoryQueriesAreReadWithTheServersSpacingAndCase) {
  auto s = connected();
  // A name with a quote, so every literal naming it must double that quote.
  Database quoted;
  quoted.name = "o'brien";
  quoted.groups = {{kPrimaryGroup, {{0, "ob_data", "", 256}}}};
  quoted.logFiles = {{0, "ob_log", "", 256}};
  ASSERT_TRUE(m_instance->createDatabase(quoted).ok());
  ASSERT_EQ(
      s->ExecuteImmediate(u"BACKUP DATABASE [o'brien] TO DISK='ob.bak' WITH DESCRIPTION=N'x'"),
      S_OK)
      << lastError();
  // The rows of a query, cells joined by '|' and rows by '/', or the failure.
  auto answer = [&](const std::u16string& query) {
    com::Ptr<ISQLDMOQueryResults> results;
    HRESULT hr = s->ExecuteWithResults(query.c_str(), results.put());
    // Renders a failure as "failed " followed by the HRESULT in decimal, which is how refused is
    // built below.
    if (hr != S_OK) return "failed " + std::to_string(hr);
    LONG rows = 0, columns = 0;
    results->GetRows(&rows);
    results->GetColumns(&columns);
    std::string text;
    for (LONG row = 1; row <= rows; ++row) {
      for (LONG column = 1; column <= columns; ++column) {
        com::Bstr cell;
        EXPECT_EQ(results->GetColumnString(row, column, cell.put()), S_OK);
        text += cell.utf8() + (column < columns ? "|" : "/");
      }
    }
    return text;
  };
  // The plain spellings; each gives one row for o'brien, and the answers recorded from them are
  // what the variants must match.
  const std::u16string plain[] = {
      u"SELECT database_name, description FROM msdb.dbo.backupset WHERE backup_set_uuid = "
      u"(SELECT differential_base_guid FROM sys.master_files WHERE database_id = "
      u"DB_ID(N'o''brien') AND file_id = 1)",
      u"SELECT r.first_recovery_fork_guid, r.recovery_fork_guid, b.description, "
      u"b.database_name, b.type, b.first_recovery_fork_guid FROM sys.database_recovery_status r "
      u"LEFT JOIN msdb.dbo.backupset b ON (b.last_recovery_fork_guid = "
      u"r.first_recovery_fork_guid AND b.last_lsn = r.fork_point_lsn) OR "
      u"(b.first_recovery_fork_guid = r.recovery_fork_guid AND b.type IN ('D', 'I')) WHERE "
      u"r.database_id = DB_ID(N'o''brien') ORDER BY b.backup_finish_date DESC",
      u"SELECT recovery_fork_guid, first_recovery_fork_guid, fork_point_lsn, last_log_backup_lsn "
      u"FROM sys.database_recovery_status WHERE database_id = DB_ID(N'o''brien')",
      u"SELECT description, type, first_lsn, last_lsn, first_recovery_fork_guid, "
      u"last_recovery_fork_guid, fork_point_lsn FROM msdb.dbo.backupset WHERE database_name = "
      u"N'o''brien' ORDER BY backup_finish_date",
  };
  std::string expected[std::size(plain)];
  for (std::size_t i = 0; i < std::size(plain); ++i) {
    expected[i] = answer(plain[i]);
    EXPECT_EQ(std::count(expected[i].begin(), expected[i].end(), '/'), 1) << expected[i];  // a row
  }
  const std::string refused = "failed " + std::to_string(SQLDMO_SERVER_MESSAGE(102));
  // Taken: lower case, with n'…'; blanks, tabs and line ends before, between and after; no blanks
  // beside parentheses, commas and equals signs; blanks inside DB_ID ( … ); one closing semicolon;
  // lower-case type letters. Refused: ")AND", ")OR" or "'ORDER" with no blank; two semicolons;
  // type 'L' instead of 'I'; a blank between N and its quote; trailing text; an undoubled quote;
  // an unclosed literal; a wrong column; an empty ORDER BY.
  struct Case {
    std::size_t query;  // in plain
    std::u16string text;
    bool taken;
  } cases[] = {
      {0,
       u"select database_name, description from MSDB.dbo.BackupSet where backup_set_uuid = "
       u"(select differential_base_guid from sys.master_files where database_id = "
       u"db_id(n'o''brien') and file_id = 1)",
       true},
      {0,
       u" \t\r\nSELECT database_name,description\tFROM\nmsdb.dbo.backupset WHERE "
       u"backup_set_uuid=(SELECT differential_base_guid FROM sys.master_files WHERE "
       u"database_id=DB_ID(N'o''brien')\r\nAND file_id=1) ; \n",
       true},
      {0,
       u"SELECT database_name, description FROM msdb.dbo.backupset WHERE backup_set_uuid = "
       u"(SELECT differential_base_guid FROM sys.master_files WHERE database_id = "
       u"DB_ID(N'o''brien')AND file_id = 1)",
       false},
      {0,
       u"SELECT database_name, description FROM msdb.dbo.backupset WHERE backup_set_uuid = "
       u"(SELECT differential_base_guid FROM sys.master_files WHERE database_id = "
       u"DB_ID(N'o''brien') AND file_id = 1);;",
       false},
      {1,
       u"SELECT r.first_recovery_fork_guid,r.recovery_fork_guid,b.description,b.database_name,"
       u"b.type,b.first_recovery_fork_guid FROM sys.database_recovery_status r LEFT JOIN "
       u"msdb.dbo.backupset b ON(b.last_recovery_fork_guid=r.first_recovery_fork_guid AND "
       u"b.last_lsn=r.fork_point_lsn) OR(b.first_recovery_fork_guid=r.recovery_fork_guid AND "
       u"b.type IN('d','i')) WHERE r.database_id=DB_ID(N'o''brien') ORDER BY "
       u"b.backup_finish_date DESC;",
       true},
      {1,
       u"SELECT r.first_recovery_fork_guid, r.recovery_fork_guid, b.description, "
       u"b.database_name, b.type, b.first_recovery_fork_guid FROM sys.database_recovery_status r "
       u"LEFT JOIN msdb.dbo.backupset b ON (b.last_recovery_fork_guid = "
       u"r.first_recovery_fork_guid AND b.last_lsn = r.fork_point_lsn)OR "
       u"(b.first_recovery_fork_guid = r.recovery_fork_guid AND b.type IN ('D', 'I')) WHERE "
       u"r.database_id = DB_ID(N'o''brien') ORDER BY b.backup_finish_date DESC",
       false},
      {1,
       u"SELECT r.first_recovery_fork_guid, r.recovery_fork_guid, b.description, "
       u"b.database_name, b.type, b.first_recovery_fork_guid FROM sys.database_recovery_status r "
       u"LEFT JOIN msdb.dbo.backupset b ON (b.last_recovery_fork_guid = "
       u"r.first_recovery_fork_guid AND b.last_lsn = r.fork_point_lsn) OR "
       u"(b.first_recovery_fork_guid = r.recovery_fork_guid AND b.type IN ('D', 'L')) WHERE "
       u"r.database_id = DB_ID(N'o''brien') ORDER BY b.backup_finish_date DESC",
       false},
      {2,
       u"  SELECT  recovery_fork_guid ,first_recovery_fork_guid , fork_point_lsn,"
       u"last_log_backup_lsn FROM sys.database_recovery_status WHERE database_id = "
       u"DB_ID ( N'o''brien' ) ;",
       true},
      {2,
       u"SELECT recovery_fork_guid, first_recovery_fork_guid, fork_point_lsn, last_log_backup_lsn "
       u"FROM sys.database_recovery_status WHERE database_id = DB_ID(N 'o''brien')",
       false},
      {2,
       u"SELECT recovery_fork_guid, first_recovery_fork_guid, fork_point_lsn, last_log_backup_lsn "
       u"FROM sys.database_recovery_status WHERE database_id = DB_ID(N'o''brien') x",
       false},
      {3,
       u"SELECT description, type, first_lsn, last_lsn, first_recovery_fork_guid, "
       u"last_recovery_fork_guid, fork_point_lsn FROM msdb.dbo.backupset WHERE database_name = "
       u"N'o''brien'\tORDER\n\nBY backup_finish_date",
       true},
      {3,
       u"SELECT description, type, first_lsn, last_lsn, first_recovery_fork_guid, "
       u"last_recovery_fork_guid, fork_point_lsn FROM msdb.dbo.backupset WHERE database_name = "
       u"N'o''brien'ORDER BY backup_finish_date",
       false},
      {3,
       u"SELECT description, type, first_lsn, last_lsn, first_recovery_fork_guid, "
       u"last_recovery_fork_guid, fork_point_lsn FROM msdb.dbo.backupset WHERE database_name = "
       u"N'o'brien' ORDER BY backup_finish_date",
       false},
      {3,
       u"SELECT description, type, first_lsn, last_lsn, first_recovery_fork_guid, "
       u"last_recovery_fork_guid, fork_point_lsn FROM msdb.dbo.backupset WHERE database_name = "
       u"N'o''brien ORDER BY backup_finish_date",
       false},
      {3,
       u"SELECT description, type, first_lsn, last_lsn, first_recovery_fork_guid, "
       u"last_recovery_fork_guid, fork_point_lsn FROM msdb.dbo.backupset WHERE database_name = "
       u"N'o''brien' ORDER BY backup_finish_dates",
       false},
      {3,
       u"SELECT description, type, first_lsn, last_lsn, first_recovery_fork_guid, "
       u"last_recovery_fork_guid, fork_point_lsn FROM msdb.dbo.backupset WHERE database_name = "
       u"N'o''brien' ORDER BY",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(com::toUtf8(c.text));
    EXPECT_EQ(answer(c.text), c.taken ? expected[c.query] : refused);
  }
}

TEST_F(SqlDmoTest, ArmedFaultsFailConnectCallsAndStatements) {
  // A connect fault makes the first Connect fail with 17. The server keeps its properties, so a
  // bare Connect afterwards succeeds.
  Fault refuse{0, "connect", "", 0, 0, "", 0, 1};
  ASSERT_TRUE(m_instance->addFault(refuse).ok());
  auto s = server();
  EXPECT_EQ(connect(s.get(), u"(local)", u"sa", u"", false), SQLDMO_SERVER_MESSAGE(17));
  EXPECT_EQ(s->Connect(), S_OK);  // the fault fired once

  // Before Connect, a call fault fires on the instance the server's name resolves to.
  Fault early{0, "call", "Server.SetLoginTimeout", 0, 0, "", 0, 1};
  ASSERT_TRUE(m_instance->addFault(early).ok());
  auto unconnected = server();
  EXPECT_EQ(unconnected->SetName(u"(local)"), S_OK);
  // The fault sets no HRESULT, message or text, so the call fails with E_FAIL; the next call
  // succeeds because the fault was used up.
  EXPECT_EQ(unconnected->SetLoginTimeout(10), E_FAIL);
  EXPECT_EQ(unconnected->SetLoginTimeout(10), S_OK);  // fired once

  // This fault lets the first matching call through and fails the next. Its description is the
  // method name followed by " failed (armed fault)." as check builds it.
  Fault call{0, "call", "Database.GetName", 0, 0, "", 1, 1};
  ASSERT_TRUE(m_instance->addFault(call).ok());
  com::Ptr<ISQLDMODatabase> db;
  ASSERT_EQ(s->GetDatabaseByOrd(0, db.put()), S_OK);
  com::Bstr name;
  EXPECT_EQ(db->GetName(name.put()), S_OK);  // skipped once
  EXPECT_EQ(db->GetName(name.put()), E_FAIL);
  EXPECT_EQ(lastError(), "Database.GetName failed (armed fault).");

  // A fault armed before a query fires on its result's cells, counted cell by cell.
  Fault cell{0, "call", "QueryResults.GetColumnString", 0, 0, "", 2, 1};
  ASSERT_TRUE(m_instance->addFault(cell).ok());
  com::Ptr<ISQLDMOQueryResults> results;
  ASSERT_EQ(
      s->ExecuteWithResults(u"SELECT recovery_fork_guid, first_recovery_fork_guid, "
                            u"fork_point_lsn, last_log_backup_lsn FROM "
                            u"sys.database_recovery_status WHERE database_id = DB_ID(N'sales')",
                            results.put()),
      S_OK)
      << lastError();
  // Cells of one result are counted together: the first two pass, the third fails, and the fourth
  // passes again.
  std::vector<HRESULT> cells;
  for (LONG column = 1; column <= 4; ++column) {
    com::Bstr text;
    cells.push_back(results->GetColumnString(1, column, text.put()));
  }
  EXPECT_EQ(cells, (std::vector<HRESULT>{S_OK, S_OK, E_FAIL, S_OK}));

  // The 4306 in this statement fault makes a matching RESTORE fail with 0x800410D2, which is
  // SQLDMO_SERVER_MESSAGE(4306) since 4306 is 0x10D2. A BACKUP does not match, so it fails on its
  // own with 3201.
  Fault statement{0, "statement", "restore", 0, 4306, "", 0, 0};
  ASSERT_TRUE(m_instance->addFault(statement).ok());
  EXPECT_EQ(s->ExecuteImmediate(u"USE master RESTORE LOG [sales] from VIRTUAL_DEVICE=N'd1' WITH "
                                u"BLOCKSIZE=512, RECOVERY, STOPAT=N'2026-12-10 12:00:00'"),
            comCode(0x800410D2u));
  EXPECT_NE(lastError().find("The preceding restore operation"), std::string::npos);
  EXPECT_EQ(s->ExecuteImmediate(u"BACKUP DATABASE [sales] TO VIRTUAL_DEVICE=N'd1'"),
            SQLDMO_SERVER_MESSAGE(3201));  // a backup does not match the fault
}

TEST_F(SqlDmoTest, DisconnectedObjectsRefuseCalls) {
  auto s = connected();
  com::Ptr<ISQLDMODatabase> db;
  ASSERT_EQ(s->GetDatabaseByOrd(0, db.put()), S_OK);
  ASSERT_EQ(s->DisConnect(), S_OK);
  com::Bstr name;
  // Objects fetched from a server share its session, so once it disconnects they fail with
  // SQLDMO_E_NOTCONNECTED.
  EXPECT_EQ(db->GetName(name.put()), SQLDMO_E_NOTCONNECTED);
  LONG n;
  EXPECT_EQ(s->GetDatabaseCount(&n), SQLDMO_E_NOTCONNECTED);
  // A second DisConnect fails too. Connect with no arguments reuses the stored name and logon
  // properties.
  EXPECT_EQ(s->DisConnect(), SQLDMO_E_NOTCONNECTED);
  EXPECT_EQ(s->Connect(), S_OK);  // the properties are kept
}

// Made on one thread and used on others, one at a time; and several connections at once.
TEST_F(SqlDmoTest, ObjectsWorkAcrossThreads) {
  auto s = connected();
  // One object is used from another thread. Its failure is recorded on that thread's error
  // information, so this thread finds none after the join.
  std::thread([&] {
    LONG count = 0;
    EXPECT_EQ(s->GetDatabaseCount(&count), S_OK);
    // ExecuteImmediate refuses a bare SELECT with 156 and a text naming SELECT.
    EXPECT_EQ(s->ExecuteImmediate(u"SELECT 1"), SQLDMO_SERVER_MESSAGE(156));
    EXPECT_NE(lastError().find("SELECT"), std::string::npos);
  }).join();
  EXPECT_EQ(lastError(), "(none)");  // the other thread's error stayed there

  std::vector<std::thread> threads;
  // Four threads each open their own connection and fetch sales ten times; every session must see
  // the same three groups.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([this] {
      auto own = connected();
      for (int i = 0; i < 10; ++i) {
        com::Ptr<ISQLDMODatabase> db;
        EXPECT_EQ(own->GetDatabaseByName(u"sales", db.put()), S_OK);
        LONG groups = 0;
        EXPECT_EQ(db->GetFileGroupCount(&groups), S_OK);
        EXPECT_EQ(groups, 3);
      }
    });
  }
  for (auto& t : threads) t.join();
}

}  // namespace
