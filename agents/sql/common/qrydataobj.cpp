/*
 * Finds the data objects of a stored backup and lists a database's backups from the storage
 * server. CDataObjectQuery queries each stripe's filespace under the meta-data object's names,
 * keeps only answers that carry the meta-data object's identity, and requires exactly one per
 * stripe. It takes back its own appends when it fails. qryDataObjects runs a second pass, with the
 * meta-data object's state set to any-match, when the first pass finds the backup corrupt.
 * qryListedBackups reads each backup type through appendListed and then reads the first type again
 * to confirm that no commit came between the reads, and readListingWhole repeats a caller's read
 * until one read settles or two in a row agree.
 */
#include "qrydataobj.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "agtrc.h"
#include "agttrc.h"
#include "msgids.h"
#include "msgout.h"
#include "objname.h"

namespace {

// Keeps the caller's pointers for both passes. pass() takes a fresh snapshot of the list each
// time, so each pass measures and undoes only its own appends.
class CDataObjectQuery {
 public:
  CDataObjectQuery(DPelkApiStatus* statusP, MoxtarMetaInfo* metaP, uint32_t* cancelledP,
                   pelkUint32_t handle, MoxtarBackupList* listP, char* errorTextP)
      : m_StatusP(statusP),
        m_MetaP(metaP),
        m_CancelledP(cancelledP),
        m_Handle(handle),
        m_ListP(listP),
        m_ErrorTextP(errorTextP) {}

  // One pass over every stripe with the meta-data object's state.
  int pass() {
    m_EntryCount = m_ListP->getCount();
    m_EntryLastP = m_ListP->getLast();
    objInfo meta;
    int rc = objInfoFromResp(*m_MetaP, OBJINFO_META_SIZE, &meta);
    if (rc != RC_OK) {
      TRACE_LINE(TRC_ENGINE, "The meta data object's attributes are damaged.\n");
      return rc;
    }
    m_Id = meta.id;
    // A filespace name that is not the agent's ends the pass here, because the loop runs only
    // while rc is RC_OK.
    rc = extractServerName(m_MetaP->objName.fs, m_ServerName);
    // The second pass looks at every stripe, so that the list shows all it found; a stripe
    // without its one object still makes the backup corrupt.
    bool stripeMissed = false;
    for (uint32_t stripe = 1; rc == RC_OK && stripe <= meta.numStripes; stripe++) {
      rc = queryStripe(stripe);
      // In the first pass any error stops the loop. Only the second pass notes a corrupt stripe
      // and goes on to the next one.
      if (rc != RC_CORRUPT_BACKUP || !secondPass()) continue;
      stripeMissed = true;
      rc = RC_OK;
    }
    // judge lets each stripe add exactly one element, so once all stripes are queried the appended
    // count must equal numStripes.
    if (rc == RC_OK && (stripeMissed || m_ListP->getCount() - m_EntryCount != meta.numStripes)) {
      TRACE_LINE(TRC_ENGINE, "A corrunt backup has been detected!\n");
      rc = RC_CORRUPT_BACKUP;
    }
    // A corrupt second pass keeps its elements. Every other failure, including a corrupt first
    // pass, takes its appends back, so the second pass starts from the caller's list.
    if (rc == RC_CORRUPT_BACKUP && secondPass()) return rc;
    if (rc != RC_OK) removeAppended();
    return rc;
  }

  // qryDataObjects sets the meta-data object's state to PELK_ANYMATCH for the second pass. A
  // caller that already passes that state gets only one pass.
  bool secondPass() const { return m_MetaP->objState == PELK_ANYMATCH; }

 private:
  int queryStripe(uint32_t stripe) {
    pelkObjName name;
    memset(&name, 0, sizeof name);
    // The stripe's filespace is built from the server name and the stripe number, under the
    // meta-data object's high- and low-level names, and it is queried in the meta-data object's
    // state.
    int rc = buildFsName(name.fs, m_ServerName, stripe);
    if (rc != RC_OK) return rc;
    memcpy(name.hl, m_MetaP->objName.hl, sizeof name.hl);
    memcpy(name.ll, m_MetaP->objName.ll, sizeof name.ll);
    name.objType = PELK_OBJ_FILE;
    // The count and the last element before the query bound what this stripe appended, for
    // dropUnassociated and judge.
    uint32_t countBefore = m_ListP->getCount();
    MoxtarDbInfo* lastP = m_ListP->getLast();
    agentDateTime none{};
    rc = qryBackupObjects(m_StatusP, m_Handle, m_MetaP->objState, none, name, m_MetaP->owner,
                          m_CancelledP, m_ListP, m_ErrorTextP);
    if (rc == RC_NO_BACKUP_MATCH) {
      TRACE_LINE(TRC_ENGINE, "Data object not found!\n");
      return RC_CORRUPT_BACKUP;
    }
    if (rc != RC_OK) return rc;
    dropUnassociated(lastP);
    return judge(countBefore);
  }

  // Removes the appended objects that belong to another backup (or whose attributes cannot
  // be read).
  void dropUnassociated(MoxtarDbInfo* lastP) {
    // The walk continues with the element that remove returns, so a removal does not skip or
    // repeat an element.
    MoxtarDbInfo* p = lastP != nullptr ? m_ListP->getNext(lastP) : m_ListP->getFirst();
    while (p != nullptr) {
      objInfo info;
      if (objInfoFromResp(*p, OBJINFO_DATA_SIZE, &info) == RC_OK &&
          compareZarnakObjIds(info.id, m_Id) == 0) {
        p = m_ListP->getNext(p);
        continue;
      }
      TRACE_LINE(TRC_ENGINE, "Removing unassociated data object.\n");
      p = m_ListP->remove(p);
    }
  }

  // After dropping, exactly one new element must remain. With countBefore 3, a count of 3 means
  // none was found and 5 means several were found, both corrupt. A count under 3 means elements
  // from before this stripe were removed, an internal error.
  int judge(uint32_t countBefore) {
    uint32_t count = m_ListP->getCount();
    if (count < countBefore) {
      TRACE_LINE(TRC_ENGINE, "Removed too many data objects from the list!\n");
      return RC_INTERNAL_ERROR;
    }
    if (count == countBefore) {
      TRACE_LINE(TRC_ENGINE, "Data object not found!\n");
      return RC_CORRUPT_BACKUP;
    }
    if (count > countBefore + 1) {
      TRACE_LINE(TRC_ENGINE, "Multiple data objects were found!\n");
      return RC_CORRUPT_BACKUP;
    }
    return RC_OK;
  }

  void removeAppended() {
    // Walks from just after the element that was last when the pass began, so earlier elements are
    // never touched.
    MoxtarDbInfo* p =
        m_EntryLastP != nullptr ? m_ListP->getNext(m_EntryLastP) : m_ListP->getFirst();
    while (p != nullptr) {
      TRACE_LINE(TRC_ENGINE, "Removing data object because an error was detected.\n");
      p = m_ListP->remove(p);
    }
  }

  DPelkApiStatus* m_StatusP;
  MoxtarMetaInfo* m_MetaP;
  uint32_t* m_CancelledP;
  pelkUint32_t m_Handle;
  MoxtarBackupList* m_ListP;
  char* m_ErrorTextP;
  // Snapshot taken at the start of each pass.
  uint32_t m_EntryCount = 0;
  MoxtarDbInfo* m_EntryLastP = nullptr;
  // The meta-data object's identity, which the data objects must carry.
  zarnakObjId m_Id{};
  char m_ServerName[OBJ_NAME_MAX_SERVER_LENGTH + 1] = "";
};

}  // namespace

int qryDataObjects(DPelkApiStatus* apiStatusP, MoxtarMetaInfo* moxtarMetaInfo, uint32_t* cancelled,
                   pelkUint32_t pelkHandle, MoxtarBackupList* moxtarInfoList,
                   char* moxtarErrorMsg) {
  TRACE_ENTRY(TRC_ENGINE, "qryDataObjects()");
  // Cleared first so that the text holds only what this call writes.
  moxtarErrorMsg[0] = '\0';
  CDataObjectQuery query(apiStatusP, moxtarMetaInfo, cancelled, pelkHandle, moxtarInfoList,
                         moxtarErrorMsg);
  int rc = query.pass();
  // Only a corrupt verdict from a pass that was not already any-match is retried.
  if (rc != RC_CORRUPT_BACKUP || query.secondPass()) TRACE_RETURN(rc);
  uint8_t state = moxtarMetaInfo->objState;
  // queryStripe passes the meta-data object's state to every query, so this switch alone makes the
  // second pass match objects of any state. The saved state is restored afterwards whatever the
  // outcome.
  moxtarMetaInfo->objState = PELK_ANYMATCH;
  rc = query.pass();
  moxtarMetaInfo->objState = state;
  TRACE_RETURN(rc);
}

namespace {

// The listed backups of one type, appended to the list as the storage server answers.
int appendListed(DPelkApiStatus* apiStatusP, pelkUint32_t pelkHandle, char delimiter,
                 const char* fsNameP, const char* databaseNameP, uint32_t backupType,
                 uint32_t* cancelled, std::vector<ListedBackup>* listedP, char* moxtarErrorMsg) {
  pelkObjName name;
  memset(&name, 0, sizeof name);
  name.objType = PELK_OBJ_FILE;
  snprintf(name.fs, sizeof name.fs, "%s", fsNameP);
  zarnakObjId any{};
  // Unless the type's high-level name holds the identity, a zeroed identity is passed for it.
  int rc = buildHl(name.hl, databaseNameP, nullptr, nullptr, delimiter, backupType,
                   hlHoldsIdentity(backupType) ? nullptr : &any);
  if (rc != RC_OK) return rc;
  // The low-level name is the delimiter followed by the type's name from backupTypeLlNames.
  snprintf(name.ll, sizeof name.ll, "%c%s", delimiter, backupTypeLlNames[backupType]);
  // Carries the type and the target vector through the void pointer, so the callback needs no
  // captures.
  struct Context {
    uint32_t type;
    std::vector<ListedBackup>* listedP;
  } context{backupType, listedP};
  // Each answer's attributes are read as it comes, so that no answer record is kept.
  auto take = [](const qryRespBackupData& answer, void* contextP) {
    auto& to = *static_cast<Context*>(contextP);
    ListedBackup listed;
    listed.type = to.type;
    listed.made = objIdNumber(answer);
    listed.stored = answer.insDate;
    // An answer whose attributes cannot be read is skipped, yet returning RC_OK keeps the walk
    // going.
    if (objInfoFromResp(answer, OBJINFO_META_SIZE, &listed.info) == RC_OK)
      to.listedP->push_back(listed);
    return RC_OK;
  };
  rc = qryBackupObjectsEach(apiStatusP, pelkHandle, PELK_ACTIVE, name, cancelled, take, &context,
                            moxtarErrorMsg);
  // No match means nothing of this type is listed, which is not an error.
  return rc == RC_NO_BACKUP_MATCH ? RC_OK : rc;
}

}  // namespace

int qryListedBackups(DPelkApiStatus* apiStatusP, pelkUint32_t pelkHandle, char delimiter,
                     const char* fsNameP, const char* databaseNameP,
                     std::initializer_list<uint32_t> backupTypes, uint32_t* cancelled,
                     std::vector<ListedBackup>* listedP, char* moxtarErrorMsg) {
  // The types are read one query each; a backup committed between two queries (a full backup
  // inactivates what came before it) would give a list no moment had. The first type is read
  // again after the others: while it reads the same, nothing replaced it in between, and what
  // came after it was read at one moment after it.
  auto readType = [&](uint32_t type, std::vector<ListedBackup>* intoP) {
    return appendListed(apiStatusP, pelkHandle, delimiter, fsNameP, databaseNameP, type, cancelled,
                        intoP, moxtarErrorMsg);
  };
  auto made = [](const std::vector<ListedBackup>& list, uint32_t type) {
    std::vector<uint64_t> numbers;
    for (const ListedBackup& backup : list)
      if (backup.type == type) numbers.push_back(backup.made);
    return numbers;
  };
  constexpr int kReads = 4;
  for (int read = 0; read < kReads; read++) {
    // Each read starts from an empty list.
    listedP->clear();
    int rc = RC_OK;
    for (uint32_t type : backupTypes) {
      rc = readType(type, listedP);
      if (rc != RC_OK) break;
    }
    std::vector<ListedBackup> again;
    // The first type is read again into a separate vector only when there is more than one type; a
    // single query needs no confirmation.
    if (rc == RC_OK && backupTypes.size() > 1) rc = readType(*backupTypes.begin(), &again);
    if (rc != RC_OK) {
      listedP->clear();
      return rc;
    }
    // The made numbers of the first type are compared in answer order. Any difference means a
    // commit came between the reads, and the whole read is repeated, up to kReads times.
    if (backupTypes.size() > 1 &&
        made(again, *backupTypes.begin()) != made(*listedP, *backupTypes.begin()))
      continue;
    // Sorting by made interleaves the types in the order the backups were made.
    std::sort(listedP->begin(), listedP->end(),
              [](const ListedBackup& a, const ListedBackup& b) { return a.made < b.made; });
    return RC_OK;
  }
  // After kReads reads without agreement, the list is emptied and the message gets the read count.
  listedP->clear();
  nlsprintf(moxtarErrorMsg, MOXTAR_ERROR_TEXT_SIZE, zmsg::LISTING_UNSETTLED, kReads);
  return RC_API_CALL_FAILED;
}

// The first read can conclude only by being settled. From the second read on, a read that agrees
// with the one before concludes, and so does any read when agrees is empty. With reads = 3, if
// read 0 is unsettled and read 1 is unsettled but agrees, the call returns 0. A reads value of 0
// or less reads nothing and returns RC_NOT_ALL_DONE.
int readListingWhole(int reads, const std::function<int()>& readOnce,
                     const std::function<bool()>& settled, const std::function<bool()>& agrees) {
  for (int read = 0; read < reads; read++) {
    int rc = readOnce();
    if (rc != RC_OK) return rc;
    if (settled()) return RC_OK;
    if (read > 0 && (agrees == nullptr || agrees())) return RC_OK;
    TRACE_LINE(TRC_ENGINE, "Not settled: the listing is read again (read %d of at most %d).\n",
               read + 1, reads);
  }
  return RC_NOT_ALL_DONE;
}
