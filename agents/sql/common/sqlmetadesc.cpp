/*
 * Builds, writes and reads the group and file records that describe a database in a backup's
 * meta-data object. CWalk picks the records a backup type stores and hands them, one by one, to a
 * CRecordSink. The estimate feeds them to CEstimateSink for counts, sizes, drive mask and record
 * version. The producer walks twice: first with CVersionSink to fix one version, then with
 * CRecordWriter, which packs each record whole into ring buffers. The consumer takes the version
 * from the object's stored size, reads every group record and then every file record, checks that
 * nothing trails them, and links files to groups by the groups' file counts.
 */
#include "sqlmetadesc.h"

#include <algorithm>
#include <cstring>

#include "agttrc.h"
#include "objname.h"
#include "pcmend.h"
#include "sqlqbentry.h"
#include "sqlwalk.h"

namespace {

// The estimate's floor. A space used of 100 or 0 is raised to 4096, while 4097 stays as it is.
constexpr uint64_t kMinimumEstimate = 4096;

// Receives the records of a description in the order they are stored.
class CRecordSink {
 public:
  virtual ~CRecordSink() = default;
  // The code each method returns goes back to the walk's iterator as the visitor's result. CWalk
  // returns RC_CANCELED_BY_USER in place of calling these once the request is cancelled.
  virtual int group(const SqlMetaGroupInfo& group) = 0;
  virtual int file(const SqlMetaFileInfo& file) = 0;
};

// The records hold the names of SQL Server's list whole.
static_assert(sizeof SqlGroupElement::szGroupName == sizeof SqlMetaGroupInfo::szGroupName);
// Logical names must match in size exactly, and the record's physical name may be the larger one.
// So copyName keeps every name the element holds terminated within its array.
static_assert(sizeof SqlFileElement::szFileLogicalName ==
              sizeof SqlMetaFileInfo::szFileLogicalName);
static_assert(sizeof SqlFileElement::szFilePhysicalName <=
              sizeof SqlMetaFileInfo::szFilePhysicalName);

// Copies at most toSize - 1 bytes, stopping early at the source's terminator, and always
// terminates the result. For example, toSize 129 and a 200-byte source give 128 bytes and a NUL.
// toSize must be at least 1.
void copyName(char* toP, size_t toSize, const char* fromP) {
  size_t length = strnlen(fromP, toSize - 1);
  memcpy(toP, fromP, length);
  toP[length] = '\0';
}

// Copies sizes, counts and flags, narrowing them to uint32_t. The selection words and the drive
// mask are not taken from the element: each caller sets what its backup type needs.
SqlMetaGroupInfo groupRecord(const SqlGroupElement& g) {
  SqlMetaGroupInfo record;
  record.u64GroupFileSize = g.u64GroupFileSize;
  record.u64GroupSpaceUsed = g.u64GroupSpaceUsed;
  record.lGroupNum = static_cast<uint32_t>(g.lGroupNum);
  record.lGroupNumFiles = static_cast<uint32_t>(g.lGroupNumFiles);
  record.bGroupIsPrimary = static_cast<uint32_t>(g.bGroupIsPrimary);
  record.bGroupIsLog = static_cast<uint32_t>(g.bGroupIsLog);
  copyName(record.szGroupName, sizeof record.szGroupName, g.szGroupName);
  return record;
}

// The number and the selected word are passed in because a whole-database type keeps the element's
// own file number. The other types number their files by their place among the files written. The
// drive mask and letter come from the physical path.
SqlMetaFileInfo fileRecord(const SqlFileElement& f, uint32_t number, uint32_t selected) {
  SqlMetaFileInfo record;
  record.u64FileSize = f.u64FileSize;
  record.u64FileSpaceUsed = f.u64FileSpaceUsed;
  record.lFileNum = number;
  record.bFileIsSelected = selected;
  record.bFileIsPrimary = static_cast<uint32_t>(f.bFileIsPrimary);
  record.bFileIsLog = static_cast<uint32_t>(f.bFileIsLog);
  record.ulDriveMask = sqlMetaDriveMask(f.szFilePhysicalName, &record.cDriveLetter);
  copyName(record.szFileLogicalName, sizeof record.szFileLogicalName, f.szFileLogicalName);
  copyName(record.szFilePhysicalName, sizeof record.szFilePhysicalName, f.szFilePhysicalName);
  return record;
}

// The records of the walk: the request's cancel between two records ends it with 415. The walk
// that fills a ring stops at its transfer's cancel in the sink instead.
class CWalk {
 public:
  CWalk(const SqlDbInfo& dbInfo, CRecordSink& sink, const uint32_t* cancelledP)
      : m_DbP(dbInfo.sqlDatabaseElementP), m_Info(dbInfo), m_Sink(sink), m_CancelledP(cancelledP) {}

  // A null database element gives RC_INTERNAL_ERROR before any record reaches the sink. Full,
  // differential and log backups all store the whole database's records.
  int run(uint32_t backupType) {
    if (m_DbP == nullptr) return RC_INTERNAL_ERROR;
    switch (backupType) {
      case BACKUP_TYPE_FULL:
      case BACKUP_TYPE_DIFFFULL:
      case BACKUP_TYPE_LOG:
        return wholeDatabase();
      case BACKUP_TYPE_GROUP:
        return oneGroup();
      case BACKUP_TYPE_FILE:
        return oneFile();
      case BACKUP_TYPE_SET:
        return selection();
      default:
        TRACE_LINE(TRC_ENGINE, "An invalid backup type (%u) was detected.\n", backupType);
        return RC_INVALID_BACKUP_TYPE;
    }
  }

 private:
  // Reads the flag through atomic_ref, which needs a non-const object; hence the const_cast. A
  // null pointer never cancels.
  bool cancelled() const {
    return m_CancelledP != nullptr &&
           std::atomic_ref<uint32_t>(*const_cast<uint32_t*>(m_CancelledP)).load() != 0;
  }
  // The cancel is checked before each record, so a cancel ends the walk before the next record
  // reaches the sink.
  int putGroup(const SqlMetaGroupInfo& record) {
    return cancelled() ? RC_CANCELED_BY_USER : m_Sink.group(record);
  }
  int putFile(const SqlMetaFileInfo& record) {
    return cancelled() ? RC_CANCELED_BY_USER : m_Sink.file(record);
  }

  // ORs the drive bits of each file of the group and drops the letter. For example, files on d:
  // and x: give bits 3 and 23.
  uint32_t driveMaskOf(const SqlGroupElement* groupP) {
    uint32_t mask = 0;
    sqlForEachGroupFile(m_DbP, groupP, [&](SqlFileElement* fileP) {
      char letter;
      mask |= sqlMetaDriveMask(fileP->szFilePhysicalName, &letter);
      return RC_OK;
    });
    return mask;
  }

  // Two passes: every G record first, each with its group's drive mask, then the F records group
  // by group. The consumer reads all groups before any file and links files by this order. Files
  // keep the element's number and a selected word of 0.
  int wholeDatabase() {
    int rc = sqlForEachGroup(m_DbP, [&](SqlGroupElement* groupP) {
      SqlMetaGroupInfo record = groupRecord(*groupP);
      record.ulDriveMask = driveMaskOf(groupP);
      return putGroup(record);
    });
    if (rc != RC_OK) return rc;
    return sqlForEachGroup(m_DbP, [&](SqlGroupElement* groupP) {
      return sqlForEachGroupFile(m_DbP, groupP, [&](SqlFileElement* fileP) {
        return putFile(fileRecord(*fileP, static_cast<uint32_t>(fileP->lFileNum), 0));
      });
    });
  }

  // The one group is written as number 0 and selected whole. Its files are renumbered from 0 in
  // the group's order, so SECOND's files 2, 3 and 4 become F0 to F2.
  int oneGroup() {
    const SqlGroupElement* groupP = m_Info.sqlGroupElementP;
    if (groupP == nullptr) return RC_INTERNAL_ERROR;
    SqlMetaGroupInfo record = groupRecord(*groupP);
    record.lGroupNum = 0;
    record.bGroupIsSelected = 1;
    int rc = putGroup(record);
    if (rc != RC_OK) return rc;
    uint32_t number = 0;
    return sqlForEachGroupFile(m_DbP, groupP, [&](SqlFileElement* fileP) {
      return putFile(fileRecord(*fileP, number++, 0));
    });
  }

  // The file stands in for its group: the G record carries the file's sizes, a file count of 1 and
  // the partly-selected word. The file is written as number 0 and marked selected.
  int oneFile() {
    const SqlFileElement* fileP = m_Info.sqlFileElementP;
    if (fileP == nullptr || fileP->peFileGroup == nullptr) return RC_INTERNAL_ERROR;
    SqlMetaGroupInfo record = groupRecord(*fileP->peFileGroup);
    record.u64GroupFileSize = fileP->u64FileSize;
    record.u64GroupSpaceUsed = fileP->u64FileSpaceUsed;
    record.lGroupNum = 0;
    record.lGroupNumFiles = 1;
    record.bGroupFileIsSelected = 1;
    int rc = putGroup(record);
    if (rc != RC_OK) return rc;
    return putFile(fileRecord(*fileP, 0, 1));
  }

  // A group not selected whole of which some file is selected. This reads the group's own word, so
  // whoever selects a file must also set bGroupFileIsSelected on its group.
  static bool partly(const SqlGroupElement* groupP) {
    return !groupP->bGroupIsSelected && groupP->bGroupFileIsSelected;
  }

  // A group of a set backup of which only the selected files are stored.
  SqlMetaGroupInfo partlyRecord(const SqlGroupElement* groupP) {
    // Sizes and count start from zero and sum only the selected files. For example, THIRD with
    // only file 5 selected gives a count of 1 and file 5's sizes. The linked files' counts then
    // match the F records written.
    SqlMetaGroupInfo record = groupRecord(*groupP);
    record.u64GroupFileSize = pkInt64Zero;
    record.u64GroupSpaceUsed = pkInt64Zero;
    record.lGroupNumFiles = 0;
    record.bGroupFileIsSelected = 1;
    // The visitor always returns RC_OK, so the iterator's result is not checked.
    sqlForEachGroupFile(m_DbP, groupP, [&](SqlFileElement* fileP) {
      if (!fileP->bFileIsSelected) return RC_OK;
      record.u64GroupFileSize = pkInt64Add(record.u64GroupFileSize, fileP->u64FileSize);
      record.u64GroupSpaceUsed = pkInt64Add(record.u64GroupSpaceUsed, fileP->u64FileSpaceUsed);
      record.lGroupNumFiles++;
      return RC_OK;
    });
    return record;
  }

  // Groups are numbered among those written, and files run on from one group to the next. The
  // second pass must skip exactly the groups the first skipped, or the G records' file counts
  // would not match the F records. Files of a whole group are written unselected, and files of a
  // partly selected group selected.
  int selection() {
    uint32_t groupNumber = 0;
    int rc = sqlForEachGroup(m_DbP, [&](SqlGroupElement* groupP) {
      if (!groupP->bGroupIsSelected && !partly(groupP)) return RC_OK;
      SqlMetaGroupInfo record = partly(groupP) ? partlyRecord(groupP) : groupRecord(*groupP);
      record.bGroupIsSelected = groupP->bGroupIsSelected ? 1 : 0;
      record.lGroupNum = groupNumber++;
      return putGroup(record);
    });
    if (rc != RC_OK) return rc;
    uint32_t fileNumber = 0;
    return sqlForEachGroup(m_DbP, [&](SqlGroupElement* groupP) {
      bool whole = groupP->bGroupIsSelected != 0;
      if (!whole && !partly(groupP)) return RC_OK;
      return sqlForEachGroupFile(m_DbP, groupP, [&](SqlFileElement* fileP) {
        if (!whole && !fileP->bFileIsSelected) return RC_OK;
        return putFile(fileRecord(*fileP, fileNumber++, whole ? 0 : 1));
      });
    });
  }

  // Taken from dbInfo at construction. m_Info is held by reference, so the SqlDbInfo must outlive
  // the walk.
  const SqlDatabaseElement* m_DbP;
  const SqlDbInfo& m_Info;
  CRecordSink& m_Sink;
  const uint32_t* m_CancelledP;
};

// The version of a backup's records: the highest any of them needs.
class CVersionSink : public CRecordSink {
 public:
  // Starts at the first version and keeps the highest any record needs, so one record that needs
  // the wide version lifts the whole object to it.
  int group(const SqlMetaGroupInfo& g) override {
    m_Version = std::max(m_Version, sqlMetaGroupVersionNeeded(g));
    return RC_OK;
  }
  int file(const SqlMetaFileInfo& f) override {
    m_Version = std::max(m_Version, sqlMetaFileVersionNeeded(f));
    return RC_OK;
  }

  // Read by the estimate to size the object and by the producer to write it, so both agree on the
  // size.
  uint16_t m_Version = SQL_META_RECORD_VERSION;
};

// Sums what the records of a backup store.
class CEstimateSink : public CVersionSink {
 public:
  // Calls the base first so the version is tracked too. A group selected whole sets m_WholeGroups
  // and a selected file sets m_SingleFiles; sqlMetaFlagsOf turns both into the description's
  // flags.
  int group(const SqlMetaGroupInfo& g) override {
    CVersionSink::group(g);
    m_Groups++;
    m_FileSize = pkInt64Add(m_FileSize, g.u64GroupFileSize);
    m_SpaceUsed = pkInt64Add(m_SpaceUsed, g.u64GroupSpaceUsed);
    if (g.bGroupIsSelected) m_WholeGroups = true;
    return RC_OK;
  }
  int file(const SqlMetaFileInfo& f) override {
    CVersionSink::file(f);
    m_Files++;
    m_DriveMask |= f.ulDriveMask;
    if (f.bFileIsSelected) m_SingleFiles = true;
    return RC_OK;
  }

  uint32_t m_Groups = 0;
  uint32_t m_Files = 0;
  pkInt64 m_FileSize = pkInt64Zero;
  pkInt64 m_SpaceUsed = pkInt64Zero;
  uint32_t m_DriveMask = 0;
  bool m_WholeGroups = false;
  bool m_SingleFiles = false;
};

// The same types for which run writes the whole database.
bool storesWholeDatabase(uint32_t backupType) {
  return backupType == BACKUP_TYPE_FULL || backupType == BACKUP_TYPE_DIFFFULL ||
         backupType == BACKUP_TYPE_LOG;
}

// Starts from sqlMetaEmpty, so any field later steps leave alone keeps its empty value. This
// includes the log fields of group, file and set backups.
void describeServer(sqlMetaDataInfo* infoP, const SqlServerElement& server) {
  *infoP = sqlMetaEmpty();
  infoP->lSqlDefaultCodePage = static_cast<uint32_t>(server.lSqlDefaultCodePage);
  infoP->lSqlDefaultSortOrderId = static_cast<uint32_t>(server.lSqlDefaultSortOrderId);
  infoP->lSqlDefaultUnicodeLocaleId = static_cast<uint32_t>(server.lSqlDefaultUnicodeLocaleId);
  infoP->lSqlDefaultUnicodeComparisonStyle =
      static_cast<uint32_t>(server.lSqlDefaultUnicodeComparisonStyle);
  copyName(infoP->szSqlServerBuild, sizeof infoP->szSqlServerBuild, server.szSqlServerBuild);
}

// Whole-database types copy the element's own totals, log included. The other types take the
// walk's sums of the records written and leave the log fields empty.
void describeContents(sqlMetaDataInfo* infoP, const SqlDatabaseElement& db, uint32_t backupType,
                      const CEstimateSink& sums) {
  if (storesWholeDatabase(backupType)) {
    infoP->u64DbDataFileSize = db.u64DbDataFileSize;
    infoP->u64DbDataSpaceUsed = db.u64DbDataSpaceUsed;
    infoP->u64DbLogFileSize = db.u64DbLogFileSize;
    infoP->u64DbLogSpaceUsed = db.u64DbLogSpaceUsed;
    infoP->lDbNumDataGroups = static_cast<uint32_t>(db.lDbNumDataGroups);
    infoP->lDbNumDataFiles = static_cast<uint32_t>(db.lDbNumDataFiles);
    infoP->lDbNumLogFiles = static_cast<uint32_t>(db.lDbNumLogFiles);
    return;
  }
  infoP->u64DbDataFileSize = sums.m_FileSize;
  infoP->u64DbDataSpaceUsed = sums.m_SpaceUsed;
  infoP->lDbNumDataGroups = sums.m_Groups;
  infoP->lDbNumDataFiles = sums.m_Files;
}

}  // namespace

int sqlMetaEstimate(pkInt64* backupDataSizeEst64P, sqlMetaDataInfo* infoP, pkInt64* metaDataSize64P,
                    uint32_t backupType, const SqlServerElement& server, const SqlDbInfo& dbInfo,
                    const uint32_t* cancelledP) {
  TRACE_ENTRY(TRC_ENGINE, "sqlMetaEstimate()");
  describeServer(infoP, server);
  CEstimateSink sums;
  // Only the server fields are filled if the walk fails or is cancelled.
  int rc = CWalk(dbInfo, sums, cancelledP).run(backupType);
  if (rc != RC_OK) TRACE_RETURN(rc);
  // A null element has already ended the walk with RC_INTERNAL_ERROR, so it is set here.
  const SqlDatabaseElement& db = *dbInfo.sqlDatabaseElementP;
  describeContents(infoP, db, backupType, sums);
  infoP->lDbCompatibilityLevel = static_cast<uint16_t>(db.lDbCompatibilityLevel);
  infoP->lDbVersion = static_cast<uint16_t>(db.lDbVersion);
  infoP->usFlags = sqlMetaFlagsOf(server, db, sums.m_WholeGroups, sums.m_SingleFiles);
  infoP->ulDriveMask = sums.m_DriveMask;
  // The log files count as one more group, the pseudo-group, when there are any. For example, 3
  // data groups, 6 data files and 1 log file give 4 groups and 7 files, or 4 × 200 + 7 × 448 =
  // 3936 bytes at the first version.
  uint64_t groups = uint64_t(infoP->lDbNumDataGroups) + (infoP->lDbNumLogFiles > 0 ? 1 : 0);
  uint64_t files = uint64_t(infoP->lDbNumDataFiles) + infoP->lDbNumLogFiles;
  *metaDataSize64P =
      pkInt64FromNative(static_cast<int64_t>(sqlMetaDataSize(groups, files, sums.m_Version)));
  // A log backup is sized by the log's space used, and every other type by the data's.
  pkInt64 used =
      backupType == BACKUP_TYPE_LOG ? infoP->u64DbLogSpaceUsed : infoP->u64DbDataSpaceUsed;
  if (pkInt64ToNative(used) < kMinimumEstimate) {
    char text[PK_INT64_TEXT_SIZE];
    TRACE_LINE(TRC_ENGINE, "backupDataSizeEst64 is %s, setting to minimum.\n",
               pkInt64ToString(used, text, 10));
    used = pkInt64FromU32(kMinimumEstimate);
  }
  *backupDataSizeEst64P = used;
  TRACE_RETURN(RC_OK);
}

// ---- Writing: records into the ring, each whole within one buffer ----

namespace {

// Appends records to the buffer in hand. A record that does not fit in what is left hands the
// buffer on as full and takes a new empty one, so no record spans two buffers.
class CRecordWriter : public CRecordSink {
 public:
  // Writes records of the version, which the estimate sized the object by.
  CRecordWriter(CPcm* pcmP, uint16_t version)
      : m_PcmP(pcmP), m_Ring(CPcmEnd::ring(pcmP)), m_Version(version) {}

  // Must run before the first record; without a buffer in hand, put returns RC_INTERNAL_ERROR.
  int start() { return take(); }
  // The estimate's version is stamped on every record, so all records of the object have one size.
  // The size put is that version's record size, not the bytes buffer's capacity.
  int group(const SqlMetaGroupInfo& g) override {
    SqlMetaGroupInfo record = g;
    record.version = m_Version;
    uint8_t bytes[SQL_META_RECORD_MAX_SIZE];
    int rc = sqlMetaGroupToBytes(record, bytes);
    return rc != RC_OK ? rc : put(bytes, static_cast<uint32_t>(sqlMetaGroupRecordSize(m_Version)));
  }
  int file(const SqlMetaFileInfo& f) override {
    SqlMetaFileInfo record = f;
    record.version = m_Version;
    uint8_t bytes[SQL_META_RECORD_MAX_SIZE];
    int rc = sqlMetaFileToBytes(record, bytes);
    return rc != RC_OK ? rc : put(bytes, static_cast<uint32_t>(sqlMetaFileRecordSize(m_Version)));
  }
  // Hands the buffer in hand on as full.
  int finish() {
    RingElement* bufferP = m_BufferP;
    m_BufferP = nullptr;
    // Clears the buffer first, so a second call returns RC_OK and hands nothing on twice.
    return bufferP == nullptr ? RC_OK : m_Ring.unlockFullBuffer(bufferP);
  }

 private:
  int take() {
    int rc = m_Ring.lockEmptyBuffer(&m_BufferP);
    if (rc != RC_OK) return rc;
    // The fill count starts at zero for each buffer taken.
    m_BufferP->ulCount = 0;
    return RC_OK;
  }
  int put(const uint8_t* bytesP, uint32_t size) {
    // The transfer's cancel gives RC_RING_CANCELLED, which is distinct from the request's
    // RC_CANCELED_BY_USER.
    if (CPcmEnd::cancelled(m_PcmP)) return RC_RING_CANCELLED;
    // A record larger than a whole buffer can never fit.
    if (size > m_Ring.bufferSize()) return RC_INTERNAL_ERROR;
    if (m_BufferP == nullptr) return RC_INTERNAL_ERROR;
    // For example, with 4096-byte buffers, 2 G records of 200 bytes and 8 F records of 448 bytes
    // fill 3984 bytes. A ninth F record would pass 4096, so it starts the next buffer.
    if (m_Ring.bufferSize() - m_BufferP->ulCount < size) {
      int rc = finish();
      if (rc != RC_OK) return rc;
      rc = take();
      if (rc != RC_OK) return rc;
    }
    memcpy(m_BufferP->bufferP + m_BufferP->ulCount, bytesP, size);
    m_BufferP->ulCount += size;
    CPcmEnd::bytesProduced(m_PcmP) += size;
    return RC_OK;
  }

  CPcm* m_PcmP;
  CBufferRing& m_Ring;
  uint16_t m_Version;
  RingElement* m_BufferP = nullptr;
};

}  // namespace

int produceFromSqlDbInfo(CPcm* pcmP, const uint32_t* backupTypeP, const SqlDbInfo* dbInfoP) {
  TRACE_ENTRY(TRC_ENGINE, "produceFromSqlDbInfo()");
  CVersionSink version;
  // The first walk only fixes the version, so no cancel pointer is passed; the writer's put checks
  // the transfer's cancel instead.
  int rc = CWalk(*dbInfoP, version, nullptr).run(*backupTypeP);
  if (rc != RC_OK) TRACE_RETURN(rc);
  CRecordWriter writer(pcmP, version.m_Version);
  rc = writer.start();
  if (rc != RC_OK) TRACE_RETURN(rc);
  rc = CWalk(*dbInfoP, writer, nullptr).run(*backupTypeP);
  int finishRc = writer.finish();  // also after a failed walk: the buffer goes back
  if (rc != RC_OK) TRACE_RETURN(rc);
  if (finishRc != RC_OK) TRACE_RETURN(finishRc);
  // A cancel that arrives after the last record still fails the transfer.
  TRACE_RETURN(CPcmEnd::cancelled(pcmP) ? RC_RING_CANCELLED : RC_OK);
}

// ---- Reading: records out of the ring, joined across buffers ----

namespace {

// Keeps one ring buffer between reads and returns any it still holds when destroyed.
class CRecordReader {
 public:
  explicit CRecordReader(CPcm* pcmP) : m_PcmP(pcmP), m_Ring(CPcmEnd::ring(pcmP)) {}
  ~CRecordReader() {
    if (m_BufferP != nullptr) m_Ring.unlockEmptyBuffer(m_BufferP);
  }

  // One whole record; 503 when the data end inside it or before it.
  int read(uint8_t* bytesP, uint32_t size) {
    // extractData may join one record from pieces of several buffers. The bytes copied are counted
    // as consumed even when the read fails.
    uint32_t copied = 0;
    int rc = m_Ring.extractData(&m_BufferP, bytesP, size, &copied);
    CPcmEnd::bytesConsumed(m_PcmP) += copied;
    // Data that end inside a record, or before it, mean the stored size and counts promised more
    // than the object holds.
    if (rc == RC_END_OF_DATA) {
      TRACE_LINE(TRC_ENGINE, "The meta data object ended after %u of %u bytes of a record.\n",
                 copied, size);
      return RC_CORRUPT_BACKUP;
    }
    return rc;
  }
  // 0 when the data end here; 503 when more follow.
  int atEnd() {
    uint8_t byte;
    uint32_t copied = 0;
    // Tries to take one more byte: none at the end means the object ended exactly after its
    // records.
    int rc = m_Ring.extractData(&m_BufferP, &byte, 1, &copied);
    if (rc == RC_END_OF_DATA && copied == 0) return RC_OK;
    if (rc != RC_OK && rc != RC_END_OF_DATA) return rc;
    TRACE_LINE(TRC_ENGINE, "The meta data object holds more data than its records.\n");
    return RC_CORRUPT_BACKUP;
  }

 private:
  CPcm* m_PcmP;
  CBufferRing& m_Ring;
  RingElement* m_BufferP = nullptr;
};

// Reads `count` records of `size` bytes, each decoded by fromBytesP, onto the list.
template <class Record>
int readRecords(CRecordReader& reader, uint64_t count, size_t size,
                int (*fromBytesP)(const uint8_t* bytesP, size_t size, Record* recordP),
                CLinkedList<Record>* listP) {
  // Guards the stack array, which holds at most one record of the largest version.
  if (size > SQL_META_RECORD_MAX_SIZE) return RC_INTERNAL_ERROR;
  for (uint64_t i = 0; i < count; i++) {
    uint8_t bytes[SQL_META_RECORD_MAX_SIZE];
    Record record;
    int rc = reader.read(bytes, static_cast<uint32_t>(size));
    if (rc != RC_OK) return rc;
    rc = fromBytesP(bytes, size, &record);
    if (rc != RC_OK) return rc;
    rc = listP->addTail(&record);
    if (rc != RC_OK) return rc;
  }
  return RC_OK;
}

// Links the files read after fileP to the groups read after groupP (both null: from the
// lists' heads): the files of each group follow each other in the order of the groups' file
// counts. 503 when the counts do not add up to the files read.
int linkFiles(SqlHublorDbElement* dbP, SqlMetaGroupInfo* lastGroupP, SqlMetaFileInfo* lastFileP) {
  // Starts after the elements that were last before the read, so only the records just appended
  // are linked; both null means the lists were empty.
  CLinkedList<SqlMetaGroupInfo>* groupsP = dbP->pGroupList;
  CLinkedList<SqlMetaFileInfo>* filesP = dbP->pFileList;
  SqlMetaFileInfo* fileP = lastFileP ? filesP->getNext(lastFileP) : filesP->getFirst();
  SqlMetaGroupInfo* groupP = lastGroupP ? groupsP->getNext(lastGroupP) : groupsP->getFirst();
  for (; groupP != nullptr; groupP = groupsP->getNext(groupP)) {
    // A group with no files gets a null first file.
    groupP->peGroupFirstFile = groupP->lGroupNumFiles > 0 ? fileP : nullptr;
    for (uint32_t i = 0; i < groupP->lGroupNumFiles; i++, fileP = filesP->getNext(fileP)) {
      if (fileP == nullptr) return RC_CORRUPT_BACKUP;
      fileP->peFileGroup = groupP;
    }
  }
  // Files left over mean the counts add up to fewer than the files read. Running out inside the
  // loop means they add up to more; for example, PRIMARY claiming five files.
  return fileP == nullptr ? RC_OK : RC_CORRUPT_BACKUP;
}

}  // namespace

int consumeToSqlDbInfo(CPcm* pcmP, MoxtarMetaInfo* entryP) {
  TRACE_ENTRY(TRC_ENGINE, "consumeToSqlDbInfo()");
  SqlHublorDbElement* dbP = entryP->hublorDbElemP;
  if (dbP == nullptr || dbP->pGroupList == nullptr || dbP->pFileList == nullptr) {
    TRACE_RETURN(RC_INTERNAL_ERROR);
  }
  // The same counting the estimate used to size the object, so the same counts give the same size.
  uint64_t groups = uint64_t(dbP->lDbNumDataGroups) + (dbP->lDbNumLogFiles > 0 ? 1 : 0);
  uint64_t files = uint64_t(dbP->lDbNumDataFiles) + dbP->lDbNumLogFiles;
  uint64_t stored = pkInt64ToNative(pkInt64Make(entryP->objSize.hi, entryP->objSize.lo));
  // The object's size tells its records' version: the versions' sizes differ but for no
  // records, which either reads alike.
  uint16_t version = SQL_META_RECORD_VERSION;
  // Tries each version from the first to the wide one and keeps the first whose size matches. For
  // example, 3 groups and 3 files stored in 2496 bytes match the wide version (3 × 584 + 3 × 832),
  // not the first (1944).
  while (version <= SQL_META_RECORD_WIDE_VERSION &&
         stored != sqlMetaDataSize(groups, files, version))
    version++;
  if (version > SQL_META_RECORD_WIDE_VERSION) {
    TRACE_LINE(TRC_ENGINE,
               "The meta data object holds %llu bytes for %llu groups and %llu files.\n",
               static_cast<unsigned long long>(stored), static_cast<unsigned long long>(groups),
               static_cast<unsigned long long>(files));
    TRACE_RETURN(RC_CORRUPT_BACKUP);
  }
  // Taken before reading, so linkFiles can find where the new records begin.
  SqlMetaGroupInfo* lastGroupP = dbP->pGroupList->getLast();
  SqlMetaFileInfo* lastFileP = dbP->pFileList->getLast();
  CRecordReader reader(pcmP);
  int rc = readRecords(reader, groups, sqlMetaGroupRecordSize(version), sqlMetaGroupFromBytes,
                       dbP->pGroupList);
  if (rc != RC_OK) TRACE_RETURN(rc);
  rc = readRecords(reader, files, sqlMetaFileRecordSize(version), sqlMetaFileFromBytes,
                   dbP->pFileList);
  if (rc != RC_OK) TRACE_RETURN(rc);
  // Checked before linking, so an object with trailing bytes is rejected even when its counts
  // match.
  rc = reader.atEnd();
  if (rc != RC_OK) TRACE_RETURN(rc);
  TRACE_RETURN(linkFiles(dbP, lastGroupP, lastFileP));
}
