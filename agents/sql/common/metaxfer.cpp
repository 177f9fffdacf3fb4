#include "metaxfer.h"

#include <cstring>

#include "agttrc.h"
#include "moxtarmover.h"
#include "sqlmetadesc.h"

namespace {

int missing(const char* whatP) {
  TRACE_LINE(TRC_ENGINE, "A required %s parameter was not passed.\n", whatP);
  return RC_INTERNAL_ERROR;
}

}  // namespace

// ---- CBackupMetaData ----

CBackupMetaData::CBackupMetaData(const SqlServerElement* serverP, uint32_t numBuffers,
                                 uint32_t bufferSizeKb)
    : CPcm(numBuffers, bufferSizeKb), m_SqlServerElementP(serverP), m_PendingRc(m_Ring.ringRc()) {
  setEnds("ZARNAK", m_ProducerText, "HUBLOR", m_ConsumerText);
}

int CBackupMetaData::run(const BackupMetaDataRun& parms) {
  TRACE_ENTRY(TRC_ENGINE, "CBackupMetaData::run()");
  m_RunTimer.start();
  int rc = prepareRun(parms);
  if (rc == RC_OK) {
    m_Run = parms;
    m_ElapsedTimer.start();
    rc = CPcm::run(parms.statusMilliSeconds, parms.statusFunctionP, parms.cancelledP);
  }
  m_RunTimer.stop();
  TRACE_RETURN(rc);
}

int CBackupMetaData::prepareRun(const BackupMetaDataRun& parms) {
  if (m_PendingRc != RC_OK) return m_PendingRc;
  int rc = initializeRun();
  if (rc != RC_OK) return rc;
  if (parms.sqlMetaDataInfoP == nullptr) return missing("sqlMetaDataInfo");
  if (parms.zarnakObjIdP == nullptr) return missing("zarnakObjId");
  if (parms.objNameP == nullptr || parms.sqlDbInfoP == nullptr) return missing("objName");
  if (m_SqlServerElementP == nullptr) return missing("SqlServerElement");
  return RC_OK;
}

int CBackupMetaData::producer() {
  TRACE_ENTRY(TRC_ENGINE, "CBackupMetaData::producer()");
  if (m_PendingRc != RC_OK) TRACE_RETURN(m_PendingRc);
  TRACE_RETURN(produceToEnd(
      [this] { return cancelRequested(); },
      [this] { return produceFromSqlDbInfo(this, &m_Run.backupType, m_Run.sqlDbInfoP); }));
}

int CBackupMetaData::storageFailure(int16_t code) {
  size_t length = 0;
  gPelkApiObjP->AgtPelkRCMsg(&m_ConsumerApiStatus, m_Run.pelkHandle, code, m_ConsumerText,
                             sizeof m_ConsumerText, &length);
  if (code == PELK_RC_EXCLUDED) return RC_OBJECT_EXCLUDED;
  return code == PELK_RC_WILL_ABORT ? RC_SERVER_WILL_ABORT : RC_API_CALL_FAILED;
}

int metaBindClass(DPelkApiStatus* statusP, pelkUint32_t handle, pelkObjName* objNameP,
                  uint8_t sendType, mcBindKey* bindKeyP, int16_t* codeP) {
  memset(bindKeyP, 0, sizeof *bindKeyP);
  bindKeyP->stVersion = PELK_MCBINDKEY_VERSION;
  *codeP = DPelkApi::dpelkBindMC(gPelkApiObjP, statusP, handle, objNameP, sendType, bindKeyP);
  if (*codeP != PELK_RC_OK) return RC_API_CALL_FAILED;
  if (bindKeyP->backup_cg_exists == 1) return RC_OK;
  TRACE_LINE(TRC_ENGINE,
             "A copy group definition, for the data object, was not obtained from the hublor "
             "server.\n");
  return RC_NO_BACKUP_COPY_GROUP;
}

int CBackupMetaData::bind(uint8_t sendType, mcBindKey* bindKeyP) {
  int16_t code = PELK_RC_OK;
  int rc = metaBindClass(&m_ConsumerApiStatus, m_Run.pelkHandle, m_Run.objNameP, sendType, bindKeyP,
                         &code);
  return code != PELK_RC_OK ? storageFailure(code) : rc;
}

size_t CBackupMetaData::buildObjInfo(const pelkApiVersion& version, uint8_t* bytesP) const {
  objInfo info = objInfoOfBackup(version, *m_SqlServerElementP, *m_Run.zarnakObjIdP);
  if (m_Run.baseIdP != nullptr) info.baseId = *m_Run.baseIdP;
  if (m_Run.linkIdP != nullptr) info.linkId = *m_Run.linkIdP;
  info.chainFacts = m_Run.chainFacts;
  info.chainFlags = m_Run.chainFlags;
  if (m_Run.numbersP != nullptr) info.numbers = *m_Run.numbersP;
  info.dataEnded = m_Run.dataEnded;
  info.numStripes = m_Run.numStripes;
  info.backupSize64 = m_Run.backupSize64;
  info.sqlMeta = *m_Run.sqlMetaDataInfoP;
  size_t length = objInfoMetaSize(info);
  objInfoToBytes(info, bytesP, length);
  return length;
}

int CBackupMetaData::send(uint8_t sendType, mcBindKey* bindKeyP, bool* begunP) {
  pelkApiVersion version = {0, 0, 0};
  DPelkApi::dpelkQueryApiVersion(gPelkApiObjP, &m_ConsumerApiStatus, &version);
  uint8_t info[OBJINFO_META_NUMBERS_SIZE];
  size_t length = buildObjInfo(version, info);
  ObjAttr attr;
  memset(&attr, 0, sizeof attr);
  attr.stVersion = PELK_OBJATTR_VERSION;
  attr.sizeEstimate = {m_Run.metaDataSize64.high, m_Run.metaDataSize64.low};
  attr.objInfoLength = static_cast<pelkUint16_t>(length);
  attr.objInfo = reinterpret_cast<char*>(info);
  attr.mcNameP = bindKeyP->mcName;
  m_ObjectSize = pkInt64ToNative(m_Run.metaDataSize64);
  int16_t code = DPelkApi::dpelkSendObj(gPelkApiObjP, &m_ConsumerApiStatus, m_Run.pelkHandle,
                                        sendType, nullptr, m_Run.objNameP, &attr, nullptr);
  if (code != PELK_RC_OK) return storageFailure(code);
  *begunP = true;
  return consumeToMoxtar(this, m_Run.pelkHandle);
}

int CBackupMetaData::consumer() {
  TRACE_ENTRY(TRC_ENGINE, "CBackupMetaData::consumer()");
  uint8_t sendType = m_Run.mountWait == 1 ? PELK_SEND_BACKUP_MOUNTWAIT : PELK_SEND_BACKUP;
  mcBindKey bindKey;
  bool begun = false;
  int rc = m_PendingRc;
  if (rc == RC_OK) rc = bind(sendType, &bindKey);
  if (rc == RC_OK) rc = send(sendType, &bindKey, &begun);
  if (begun) {
    int16_t code = DPelkApi::dpelkEndSendObj(gPelkApiObjP, &m_ConsumerApiStatus, m_Run.pelkHandle);
    if (code != PELK_RC_OK && rc == RC_OK) rc = storageFailure(code);
  }
  if (rc == RC_OK && cancelRequested()) rc = RC_RING_CANCELLED;
  if (rc != RC_OK) cancel();
  TRACE_RETURN(rc);
}

// ---- CRestoreMeta ----

CRestoreMeta::CRestoreMeta(uint32_t numBuffers, uint32_t bufferSizeKb)
    : CPcm(numBuffers, bufferSizeKb), m_PendingRc(m_Ring.ringRc()) {
  setEnds("HUBLOR", m_ProducerText, "ZARNAK", m_ConsumerText);
}

int CRestoreMeta::run(uint32_t statusMilliSeconds, StatusFunction statusFunctionP,
                      MoxtarMetaInfo* moxtarMetaInfoP, uint32_t* cancelledP,
                      pelkUint32_t pelkHandle) {
  TRACE_ENTRY(TRC_ENGINE, "CRestoreMeta::run()");
  m_RunTimer.start();
  int rc = m_PendingRc != RC_OK ? m_PendingRc : initializeRun();
  if (rc == RC_OK && moxtarMetaInfoP == nullptr) rc = missing("MoxtarMetaInfo");
  if (rc == RC_OK) {
    m_MoxtarMetaInfoP = moxtarMetaInfoP;
    m_PelkHandle = pelkHandle;
    m_ElapsedTimer.start();
    rc = CPcm::run(statusMilliSeconds, statusFunctionP, cancelledP);
  }
  m_RunTimer.stop();
  TRACE_RETURN(rc);
}

int CRestoreMeta::producer() {
  TRACE_ENTRY(TRC_ENGINE, "CRestoreMeta::producer()");
  if (m_PendingRc != RC_OK) TRACE_RETURN(m_PendingRc);
  TRACE_RETURN(produceToEnd(
      [this] { return cancelRequested(); },
      [this] { return produceFromMoxtar(this, m_PelkHandle, m_MoxtarMetaInfoP->objId); }));
}

int CRestoreMeta::consumer() {
  TRACE_ENTRY(TRC_ENGINE, "CRestoreDb::consumer()");
  int rc = m_PendingRc;
  if (rc == RC_OK && cancelRequested()) rc = RC_RING_CANCELLED;
  if (rc == RC_OK) {
    const pelkUint64_t& size = m_MoxtarMetaInfoP->objSize;
    m_ObjectSize = pkInt64ToNative(pkInt64Make(size.hi, size.lo));
    rc = consumeToSqlDbInfo(this, m_MoxtarMetaInfoP);
  }
  if (rc != RC_OK) cancel();
  TRACE_RETURN(rc);
}

int CRestoreMeta::giveProgressStatus(StatusInfo status) {
  reportDelay(m_ProducerApiStatus, &status, true);
  return m_PendingRc;
}
