/*
 * Stores backups on the test storage server as the agent stores them, and builds the parameter
 * lists tests hand to the front ends. storeBackup takes the identity from idOf and the high-level
 * name from hlOf, fills an objInfo from the StoredBackup fields, and encodes its group and file
 * records as the meta-data object's data. It stores that object in filespace 0 with the server
 * clock set to the backup's end, then one data object per stripe in filespaces 1 and up. Every
 * object goes through storeWithInfo, one transaction each; damageMeta uses the same path for a
 * malformed meta-data object.
 */
#include "storedbackup_testutil.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "objinfo.h"
#include "objname.h"

namespace {

// The info is encoded into a buffer of the meta size, but only infoLength bytes are declared, so
// data objects carry the shorter OBJINFO_DATA_SIZE description and damageMeta can pick any length.
// A failing ASSERT returns only from this helper.
void storeWithInfo(DPelkApiStatus* statusP, pelkUint32_t handle, const std::string& fs,
                   const std::string& hl, const std::string& ll, const objInfo& info,
                   size_t infoLength, const std::string& data = "data") {
  pelkObjName name = objNameOf(fs, hl, ll);
  uint8_t bytes[OBJINFO_META_SIZE] = {};
  ASSERT_EQ(objInfoToBytes(info, bytes, infoLength), 0);
  ObjAttr attr;
  std::memset(&attr, 0, sizeof attr);
  attr.stVersion = PELK_OBJATTR_VERSION;
  attr.objInfoLength = static_cast<pelkUint16_t>(infoLength);
  attr.objInfo = reinterpret_cast<char*>(bytes);
  // The 64-bit size is split into halves: a 4-byte text gives hi 0 and lo 4.
  attr.sizeEstimate.hi = static_cast<pelkUint32_t>(uint64_t(data.size()) >> 32);
  attr.sizeEstimate.lo = static_cast<pelkUint32_t>(data.size());
  // The block points into data's bytes, so data must outlive the send.
  DataBlk block{PELK_DATABLK_VERSION, static_cast<pelkUint32_t>(data.size()), 0,
                const_cast<char*>(data.data())};
  DPelkApi* apiP = gPelkApiObjP;
  // One transaction per object: begin, send, end send, then a commit vote.
  ASSERT_EQ(DPelkApi::dpelkBeginTxn(apiP, statusP, handle), 0);
  ASSERT_EQ(DPelkApi::dpelkSendObj(apiP, statusP, handle, PELK_SEND_BACKUP, nullptr, &name, &attr,
                                   &block),
            0);
  ASSERT_EQ(DPelkApi::dpelkEndSendObj(apiP, statusP, handle), 0);
  pelkUint16_t reason = 0;
  ASSERT_EQ(DPelkApi::dpelkEndTxn(apiP, statusP, handle, PELK_VOTE_COMMIT, &reason), 0);
}

// The meta-data object's data: the backup's group and file records, with their counts in the
// description.
std::string metaData(const StoredBackup& backup, objInfo* infoP) {
  // Without groups the data is the text "data": no file records are written and the counts stay as
  // they are.
  if (backup.groups.empty()) return "data";
  std::string bytes;
  for (const SqlMetaGroupInfo& group : backup.groups) {
    uint8_t record[SQL_META_RECORD_MAX_SIZE];
    EXPECT_EQ(sqlMetaGroupToBytes(group, record), 0);
    // Each record's size depends on its version, so only that many bytes of the maximum-size
    // buffer are appended; groups come first, then files.
    bytes.append(reinterpret_cast<const char*>(record), sqlMetaGroupRecordSize(group.version));
    // The counts are added onto infoP, which storeBackup starts from objInfoEmpty.
    if (group.bGroupIsLog == 0) infoP->sqlMeta.lDbNumDataGroups++;
  }
  for (const SqlMetaFileInfo& file : backup.files) {
    uint8_t record[SQL_META_RECORD_MAX_SIZE];
    EXPECT_EQ(sqlMetaFileToBytes(file, record), 0);
    bytes.append(reinterpret_cast<const char*>(record), sqlMetaFileRecordSize(file.version));
    (file.bFileIsLog != 0 ? infoP->sqlMeta.lDbNumLogFiles : infoP->sqlMeta.lDbNumDataFiles)++;
  }
  return bytes;
}

std::string fsOf(const std::string& server, uint32_t index) {
  char fs[OBJ_NAME_MAX_FS_LENGTH + 1];
  EXPECT_EQ(buildFsName(fs, server.c_str(), index), 0);
  return fs;
}

}  // namespace

zarnakObjId StoredBackupFixture::idOf(const StoredBackup& backup) {
  zarnakObjId id{};
  id.processId = backup.pid;
  dateFromNative(&backup.time, &id.backupTime);
  return id;
}

std::string StoredBackupFixture::hlOf(const StoredBackup& backup) {
  char hl[OBJ_NAME_MAX_HL_LENGTH + 1];
  zarnakObjId id = idOf(backup);
  EXPECT_EQ(buildHl(hl, backup.db.c_str(), backup.second.c_str(), backup.second.c_str(), '\\',
                    backup.type, &id),
            0);
  return hl;
}

namespace {

// The second (since 1970) the backup's data ended by the agent's clock.
int64_t endedAt(const StoredBackup& backup) {
  // mktime reads the fields as local time, and tm_isdst -1 lets it choose daylight saving. A time
  // of 11:41:02 with ranSeconds 30 gives the second of 11:41:32.
  std::tm local{};
  local.tm_year = backup.time.year - 1900;
  local.tm_mon = backup.time.month - 1;
  local.tm_mday = backup.time.day;
  local.tm_hour = backup.time.hour;
  local.tm_min = backup.time.minute;
  local.tm_sec = backup.time.second;
  local.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&local)) + backup.ranSeconds;
}

}  // namespace

void StoredBackupFixture::storeBackup(const StoredBackup& backup) {
  char ll[PELK_MAX_LL_LENGTH + 1];
  buildLl(ll, backup.type);
  // llWord replaces the built low-level name with a backslash and the word.
  if (!backup.llWord.empty()) std::snprintf(ll, sizeof ll, "\\%s", backup.llWord.c_str());
  std::string hl = hlOf(backup);
  objInfo info = objInfoEmpty();
  info.id = idOf(backup);
  info.baseId = backup.baseId;
  // Without chainKnown the link fields keep objInfoEmpty's values.
  if (backup.chainKnown) {
    info.linkId = backup.linkId;
    info.chainFacts = OBJINFO_CHAIN_FACTS;
    info.chainFlags = OBJINFO_CHAIN_AT_STATEMENT | (backup.forked ? OBJINFO_CHAIN_FORKED : 0);
  }
  info.numStripes = backup.stripes;
  info.sqlServerVersionMajor = backup.sqlVersionMajor;
  info.backupSize64 = pkInt64FromNative(backup.backupSize);
  if (backup.endRecorded) {
    // The end second goes back through localtime_r, so dataEnded records the agent's local clock
    // reading of the end.
    time_t ended = static_cast<time_t>(endedAt(backup));
    std::tm local{};
    localtime_r(&ended, &local);
    dateFromTm(&local, &info.dataEnded);
  }
  // The counts are filled before any store, so the meta-data object and every stripe object carry
  // the same info.
  std::string meta = metaData(backup, &info);
  addFilespace(fsOf(backup.server, 0));
  // The clock is set only around the meta-data object and reset with 0, so the stripes are stored
  // without it.
  setServerClock(endedAt(backup) + backup.storageClockAhead);
  storeWithInfo(&m_Status, m_Handle, fsOf(backup.server, 0), hl, ll, info, OBJINFO_META_SIZE, meta);
  setServerClock(0);
  // Stripes count from 1, so a missingStripe of 0 skips none; a stripe past the given data gets
  // "data".
  for (uint32_t stripe = 1; stripe <= backup.stripes; stripe++) {
    if (stripe == backup.missingStripe) continue;
    addFilespace(fsOf(backup.server, stripe));
    std::string data = stripe <= backup.data.size() ? backup.data[stripe - 1] : "data";
    storeWithInfo(&m_Status, m_Handle, fsOf(backup.server, stripe), hl, ll, info, OBJINFO_DATA_SIZE,
                  data);
  }
}

// Only the identity and the stripe count are set; every other field keeps objInfoEmpty's values.
void StoredBackupFixture::damageMeta(const StoredBackup& backup, uint32_t stripes, size_t length) {
  char ll[PELK_MAX_LL_LENGTH + 1];
  buildLl(ll, backup.type);
  objInfo info = objInfoEmpty();
  info.id = idOf(backup);
  info.numStripes = stripes;
  storeWithInfo(&m_Status, m_Handle, fsOf(backup.server, 0), hlOf(backup), ll, info, length);
}

EriNameList* StoredBackupFixture::names(EriNameList& list, const std::vector<std::string>& values) {
  // Clearing first means a reused list holds only these values; snprintf cuts values longer than
  // szName. The list's address is returned so a call can build it inline.
  list.freeAll();
  for (const std::string& value : values) {
    EriNameEntry entry{};
    std::snprintf(entry.szName, sizeof entry.szName, "%s", value.c_str());
    list.addTail(&entry);
  }
  return &list;
}

EriObjectNameList* StoredBackupFixture::objectNames(EriObjectNameList& list,
                                                    const std::vector<std::string>& values) {
  list.freeAll();
  for (const std::string& value : values) {
    EriObjectNameEntry entry{};
    std::snprintf(entry.szName, sizeof entry.szName, "%s", value.c_str());
    list.addTail(&entry);
  }
  return &list;
}

std::vector<std::string> entryNames(MoxtarMetaList& list) {
  std::vector<std::string> all;
  for (MoxtarMetaInfo* entryP = list.getFirst(); entryP != nullptr; entryP = list.getNext(entryP)) {
    // Each entry is its high-level name followed by its low-level name, with no separator added.
    all.push_back(std::string(entryP->objName.hl) + entryP->objName.ll);
  }
  return all;
}
