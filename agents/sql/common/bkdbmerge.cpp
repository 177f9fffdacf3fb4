// The repair of a rename merge error (CBackupDb::mergeErrorFixup). The storage server refuses
// to merge a renamed object into versions of the final name that are bound to another
// management class than the renamed one, and only a new version under the name binds all of
// them to its class. The repair checks that every final name this backup renames into binds to
// the same class and copy destination as the backup's temporary name, and sends an empty
// placeholder under each of those names in one transaction; the completion, tried again, then
// renames the backup's data objects over the placeholders.
// Invariant: the repair sends nothing under the meta-data name. The previous backup's meta-data
// object, which lists it, stays active until the completion commits; the placeholders make its
// data objects under those names inactive, and they are still found by the backup's identity
// (qryDataObjects), so that what is listed restores whatever ends the run after the repair
// committed. A placeholder carries no backup's identity: no query takes it for a backup's
// object, and nothing lists it; when the completion never commits, the next backup of the type
// renames over it.
#include <cstring>
#include <vector>

#include "agtrc.h"
#include "agttrc.h"
#include "bkdb.h"
#include "pelkapi.h"

namespace {

// A name the backup renames into, and the temporary name it renames from.
struct RenamePair {
  pelkObjName temporary;
  pelkObjName final;
  mcBindKey key;  // the final name's binding, once checked
};

class CMergeRepair {
 public:
  CMergeRepair(DPelkApiStatus* statusP, pelkUint32_t handle, std::atomic<uint32_t>& cancelled,
               const SqlServerElement& server, uint32_t mountWait)
      : m_StatusP(statusP),
        m_Handle(handle),
        m_Cancelled(cancelled),
        m_Server(server),
        m_MountWait(mountWait) {}

  int run(std::vector<RenamePair>& names, char* textP, size_t textSize);

 private:
  bool going() const { return m_Rc == RC_OK && m_Cancelled.load() == 0; }
  void fail(int16_t code, bool bind);
  void bind(pelkObjName* nameP, mcBindKey* keyP);
  void check(std::vector<RenamePair>& names);
  void sendPlaceholders(std::vector<RenamePair>& names);
  void sendPlaceholder(pelkObjName* nameP, const pelkApiVersion& version, const mcBindKey& key);
  void endTxn();

  DPelkApiStatus* m_StatusP;
  pelkUint32_t m_Handle;
  std::atomic<uint32_t>& m_Cancelled;
  const SqlServerElement& m_Server;
  uint32_t m_MountWait;
  bool m_Begun = false;
  int m_Rc = RC_OK;
  char m_Text[MOXTAR_ERROR_TEXT_SIZE] = "";
};

void CMergeRepair::fail(int16_t code, bool bind) {
  size_t length = 0;
  gPelkApiObjP->AgtPelkRCMsg(m_StatusP, m_Handle, code, m_Text, sizeof m_Text, &length);
  TRACE_LINE(TRC_ENGINE, "Storage call failed, rc = %d, msg = %s\n", code, m_Text);
  if (m_Rc != RC_OK) return;
  if (bind && code == PELK_RC_EXCLUDED) {
    m_Rc = RC_OBJECT_EXCLUDED;
  } else {
    m_Rc = code == PELK_RC_WILL_ABORT ? RC_SERVER_WILL_ABORT : RC_API_CALL_FAILED;
  }
}

void CMergeRepair::bind(pelkObjName* nameP, mcBindKey* keyP) {
  int16_t code = PELK_RC_OK;
  int rc = metaBindClass(m_StatusP, m_Handle, nameP, PELK_SEND_BACKUP, keyP, &code);
  if (code != PELK_RC_OK) {
    fail(code, true);
  } else if (rc != RC_OK) {
    m_Rc = rc;
  }
}

// A placeholder rebinds the final name to its own class: the rename then merges only when that
// is the class (and copy destination) of the renamed object.
void CMergeRepair::check(std::vector<RenamePair>& names) {
  for (RenamePair& pair : names) {
    mcBindKey temporaryKey;
    if (going()) bind(&pair.final, &pair.key);
    if (going()) bind(&pair.temporary, &temporaryKey);
    if (!going()) return;
    if (strcmp(pair.key.backup_copy_dest, temporaryKey.backup_copy_dest) != 0 ||
        strcmp(pair.key.mcName, temporaryKey.mcName) != 0) {
      TRACE_LINE(TRC_ENGINE,
                 "The merge error is uncorrectable.\nDifferent real/temporary object management "
                 "classes and/or copy group destinations were detected.\n");
      m_Rc = RC_MERGE_UNCORRECTABLE;
      return;
    }
  }
}

void CMergeRepair::sendPlaceholder(pelkObjName* nameP, const pelkApiVersion& version,
                                   const mcBindKey& key) {
  objInfo info = objInfoOfBackup(version, m_Server, zarnakObjId{});
  uint8_t bytes[OBJINFO_DATA_SIZE] = {};
  objInfoToBytes(info, bytes, OBJINFO_DATA_SIZE);
  ObjAttr attr;
  memset(&attr, 0, sizeof attr);
  attr.stVersion = PELK_OBJATTR_VERSION;
  attr.objInfoLength = static_cast<pelkUint16_t>(OBJINFO_DATA_SIZE);
  attr.objInfo = reinterpret_cast<char*>(bytes);
  attr.mcNameP = const_cast<char*>(key.mcName);
  uint8_t sendType = m_MountWait == 1 ? PELK_SEND_BACKUP_MOUNTWAIT : PELK_SEND_BACKUP;
  TRACE_LINE(TRC_ENGINE, "Sending a placeholder under %s%s%s (%s)\n", nameP->fs, nameP->hl,
             nameP->ll, key.mcName);
  int16_t code = DPelkApi::dpelkSendObj(gPelkApiObjP, m_StatusP, m_Handle, sendType, nullptr, nameP,
                                        &attr, nullptr);
  if (code == PELK_RC_OK) code = DPelkApi::dpelkEndSendObj(gPelkApiObjP, m_StatusP, m_Handle);
  if (code != PELK_RC_OK) fail(code, false);
}

void CMergeRepair::sendPlaceholders(std::vector<RenamePair>& names) {
  int16_t code = DPelkApi::dpelkBeginTxn(gPelkApiObjP, m_StatusP, m_Handle);
  if (code != PELK_RC_OK) {
    fail(code, false);
    return;
  }
  m_Begun = true;
  pelkApiVersion version = {0, 0, 0};
  DPelkApi::dpelkQueryApiVersion(gPelkApiObjP, m_StatusP, &version);
  for (RenamePair& pair : names) {
    if (going()) sendPlaceholder(&pair.final, version, pair.key);
  }
}

// Commits only when every placeholder was sent.
void CMergeRepair::endTxn() {
  if (!m_Begun) return;
  if (m_Rc == RC_OK && m_Cancelled.load() != 0) m_Rc = RC_RING_CANCELLED;
  int16_t why = bkEndTxn(m_StatusP, m_Handle, m_Rc);
  if (why == PELK_RC_OK) return;
  bool failedBefore = m_Rc != RC_OK;
  fail(why, false);
  if (!failedBefore) m_Rc = RC_API_CALL_FAILED;
}

int CMergeRepair::run(std::vector<RenamePair>& names, char* textP, size_t textSize) {
  if (going()) check(names);
  if (going()) sendPlaceholders(names);
  endTxn();
  if (m_Rc != RC_OK) snprintf(textP, textSize, "%s", m_Text);
  return m_Rc;
}

}  // namespace

int CBackupDb::mergeErrorFixup(StripeData** stripeDataPP) {
  TRACE_ENTRY(TRC_ENGINE, "CBackupDb::mergeErrorFixup()");
  if (stripeDataPP == nullptr || *stripeDataPP == nullptr) TRACE_RETURN(RC_INTERNAL_ERROR);
  std::vector<RenamePair> names;
  for (StripeData* p : stripes()) names.push_back({p->objName, finalObjName(p->objName), {}});
  CMergeRepair repair(&m_ConsumerApiStatus, (*stripeDataPP)->hublorSessionInfoP->pelkHandle,
                      m_Cancelled, *m_SqlServerElementP, m_MountWait);
  int rc = repair.run(names, m_ConsumerErrorMsg, sizeof m_ConsumerErrorMsg);
  TRACE_RETURN(rc);
}
