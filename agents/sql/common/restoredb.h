// CRestoreDb: the restore of one stored backup (a meta-data object with N data objects) into
// SQL Server per call of run. The restore of a backup list constructs one object for the whole
// list and calls run once per backup; the stripe objects, their records and the virtual device
// set interface live as long as the object and serve every run.
//
// A transfer with an empty ring: its consumer has SQL Server run the RESTORE statement against
// the virtual devices; its producer waits for SQL Server to open the device set, opens every
// device and runs one CRestoreStripe per device on a thread of its own. The stripes share the
// backup's list of data objects and take them one at a time, so a backup may be restored over
// fewer devices than it was made with. The monitor's reports add up the stripes.
//
// Threads: run on the caller's thread (which must also construct and destroy the object, for
// the virtual device interface); RUN adds producer, consumer and monitor; the producer one
// thread per stripe. One cancel flag reaches every stripe: the object's own, which the monitor
// sets from the request's.
//
// Codes of run: 0; 415 cancelled before the transfer ran; 419 no list, entry or stripe; 421 no
// memory; 1912 the device set cannot be created; 1906 its configuration cannot be read; 1916 a
// device cannot be opened; 2000 a name cannot be converted; a stripe's code (with its text); a
// code of the RESTORE statement (1917 when SQL Server refused a stop point that an earlier log
// restore passed, 1919 with SQL Server's text when a log ends before the point the database
// has reached); the construction code.
#pragma once

#include <atomic>
#include <cstdint>

#include "agtrc.h"
#include "linklist.h"
#include "moxtarutil.h"
#include "objinfo.h"
#include "pcm.h"
#include "sqloprec.h"
#include "sqltypes.h"
#include "sqlvdi.h"
#include "stripewalk.h"

constexpr uint16_t RESTORE_DB_PRODUCER_MSG_SIZE = 1024;
constexpr uint16_t RESTORE_DB_CONSUMER_MSG_SIZE = 3072;
constexpr size_t RESTORE_INSTANCE_NAME_SIZE = 17;

// One run of a database restore: one stored backup, as the restore of a list fills it.
struct RestoreDbRun {
  uint32_t statusMilliSeconds = 0;
  StatusFunction statusFunctionP = nullptr;
  // At least numStripes sessions, logged on; the first numStripes serve the run.
  CLinkedList<HublorSessionInfo>* hublorSessionInfoList = nullptr;
  MoxtarBackupList* moxtarDbInfoList = nullptr;  // the backup's data objects
  MoxtarMetaInfo* moxtarMetaInfoP = nullptr;     // the backup's entry
  uint64_t backupSize64 = 0;
  uint32_t numStripes = 0;
  uint32_t* cancelledP = nullptr;  // the request's cancel flag
  uint32_t mountWait = 0;
};

class CRestoreDb : public CPcm {
 public:
  // The restore settings are read anew by every run (the caller changes them between runs).
  CRestoreDb(SqlRestoreParameters* sqlRestoreParametersP, SqlServerElement* sqlServerElementP,
             uint32_t numBuffers, uint32_t bufferSize);
  ~CRestoreDb() override;

  // Restores the run's backup through its numStripes stripes.
  int run(const RestoreDbRun& parms);
  int consumer() override;
  int producer() override;
  // Wait reports for the configuration wait and the stripes' calls, else progress summed over
  // the stripes. Returns the construction code.
  int giveProgressStatus(StatusInfo status) override;

  uint64_t bytesConsumed() const { return m_BytesConsumed.load(); }
  double elapsedSeconds() { return m_ElapsedTimer.elapsedSeconds(); }
  uint32_t stripeRecords() { return m_StripeDataList.getCount(); }
  // Whether SQL Server's RESTORE statement of the last run ended well: the backup is restored,
  // whatever a cancel or a stripe's end after it made of the run's code.
  bool statementDone() const { return m_StatementDone.load(); }
  // Called on the consumer's thread as SQL Server's statement has returned; tests cancel there,
  // as a user's cancel that comes at that moment does.
  static inline void (*s_AfterStatementRtn)(CRestoreDb& run) = nullptr;

 private:
  struct CStripeShare;
  // run's steps, ended by the first failure; a CRunEnd ends the run.
  class CRunEnd;
  int runSteps(const RestoreDbRun& parms);
  uint32_t* ownCancelFlag();
  bool isVersion7() const;
  int addStripes();
  int buildDeviceName(RestoreStripeData* recordP);
  void assignSessions(CLinkedList<HublorSessionInfo>* sessionsP);
  int createDeviceSet();
  void closeDeviceSet();
  int feedStripes(CStripeShare* shareP);
  int waitForConfiguration();
  int openDevices();
  int passStripeParameters(CStripeShare* shareP);
  int runStripes();
  int stripeEnded(RestoreStripeData* recordP, int rc);
  void logStripeFailure(int index, int rc, const char* textP);
  void logDeviceFailure();
  void cancelStripes();
  void addStripeCounters();
  int endProducer(int rc, CStripeShare* shareP);
  // This run's stripe records, in order (see stripewalk.h).
  CStripeRange<RestoreStripeData> stripes() { return stripeRange(m_StripeDataList, m_NumStripes); }

  CVdi m_Vdi;
  char m_ProducerText[RESTORE_DB_PRODUCER_MSG_SIZE] = "";
  char m_ConsumerText[RESTORE_DB_CONSUMER_MSG_SIZE] = "";
  char16_t m_SqlInstanceNameW[RESTORE_INSTANCE_NAME_SIZE] = {};
  SqlRestoreParameters* m_SqlRestoreParametersP;
  SqlServerElement* m_SqlServerElementP;
  MoxtarBackupList* m_MoxtarDbInfoListP = nullptr;
  CLinkedList<RestoreStripeData> m_StripeDataList;  // grows over the runs, never shrinks
  MoxtarMetaInfo* m_MoxtarMetaInfoP = nullptr;
  int m_CtorRc = RC_OK;
  int m_ConsumerRc = RC_OK;  // the RESTORE statement's code of the run (consumer thread)
  std::atomic<bool> m_StatementDone{false};  // the statement of the run ended well
  // The run's first stripe that failed on its device, logged once SQL Server's answer is known.
  struct DeviceFailure {
    int index = -1;
    int rc = RC_OK;
    const char* textP = nullptr;
  } m_DeviceFailure;  // producer thread until the transfer ends
  uint64_t m_BackupSize = 0;
  uint32_t m_BufferSize;
  uint32_t m_NumBuffers;
  uint32_t m_NumStripes = 0;
  uint32_t m_MountWait = 0;
  bool m_SetCreated = false;
};
