// The query request base: the request's own storage-server session or one a caller lends.
#include "pelkqueryeri.h"

#include <cstring>

#include "agtrc.h"
#include "agttrc.h"
#include "errormsg.h"
#include "msgout.h"

// The status and session-information pointers start at the embedded records, and both handles
// start at 0, so the request has neither its own session nor a lent one until a constructor or
// SetupEnvironment sets one.
DPelkQueryEri::DPelkQueryEri()
    : m_pelkApiLogonInfoP(nullptr),
      m_pelkApiStatusObjP(&m_pelkApiStatusObj),
      m_pelkLogonSessInfoP(&m_pelkLogonSessInfo),
      m_pelkHandle(0),
      m_pelkHandleParm(0) {
  TRACE_ENTRY(TRC_ERI, "DPelkQueryEri::DPelkQueryEri()");
  // Both embedded buffers are zeroed, so a request that never runs still reads an empty message
  // and empty session information.
  std::memset(&m_pelkLogonSessInfo, 0, sizeof m_pelkLogonSessInfo);
  std::memset(m_ErrorText, 0, sizeof m_ErrorText);
  // Messages go to the embedded buffer unless SetErrorTextBuffer redirects them to a caller's
  // buffer.
  m_ErrorTextP = m_ErrorText;
}

DPelkQueryEri::DPelkQueryEri(const pelkApiLogonInfo* pelkApiLogonInfoP,
                             pelkSessInfo* pelkLogonSessInfoP)
    : DPelkQueryEri() {
  m_pelkApiLogonInfoP = pelkApiLogonInfoP;
  if (pelkLogonSessInfoP != nullptr) {
    // Only a caller's record is cleared here; with null, the embedded record, already zeroed by
    // the delegated constructor, stays in use.
    std::memset(pelkLogonSessInfoP, 0, sizeof *pelkLogonSessInfoP);
    m_pelkLogonSessInfoP = pelkLogonSessInfoP;
  }
}

DPelkQueryEri::DPelkQueryEri(const pelkApiLogonInfo* pelkApiLogonInfoP)
    : DPelkQueryEri(pelkApiLogonInfoP, nullptr) {}

DPelkQueryEri::DPelkQueryEri(DPelkApiStatus* statusP, pelkUint32_t pelkHandle, uint32_t* cancelP,
                             pelkSessInfo* pelkLogonSessInfoP, char* messageBufferP)
    : DPelkQueryEri() {
  // Without a caller's cancel word the request watches its own m_Cancel, so SetCancel still
  // reaches it.
  SetCancelPtr(cancelP != nullptr ? cancelP : &m_Cancel);
  m_pelkApiStatusObjP = statusP;
  m_pelkLogonSessInfoP = pelkLogonSessInfoP;
  // The lent handle goes to m_pelkHandleParm, not m_pelkHandle, so CleanupEnvironment never logs
  // it off; the logon info stays null from the delegated constructor.
  m_pelkHandleParm = pelkHandle;
  if (messageBufferP != nullptr) SetErrorTextBuffer(messageBufferP);
}

DPelkQueryEri::~DPelkQueryEri() {
  TRACE_ENTRY(TRC_ERI, "DPelkQueryEri::~DPelkQueryEri()");
  // Only the embedded status record is logged here; a lent record belongs to its owner.
  if (m_pelkApiStatusObjP == &m_pelkApiStatusObj && gPelkApiObjP != nullptr) {
    gPelkApiObjP->LogApiStatus(&m_pelkApiStatusObj);
  }
}

void DPelkQueryEri::SetErrorTextBuffer(char* bufferP) {
  m_ErrorTextP = bufferP;
  // The caller's buffer reads empty at once, before any message is written; it must hold
  // ERI_MESSAGE_SIZE bytes.
  m_ErrorTextP[0] = '\0';
}

void DPelkQueryEri::SetHublorApiInstance(DPelkApiStatus* statusP, pelkSessInfo* pelkLogonSessInfoP,
                                         pelkUint32_t pelkHandle) {
  // Dropping the logon info and the own handle makes sessionHandle return the lent handle and
  // makes CleanupEnvironment skip Logoff.
  m_pelkApiLogonInfoP = nullptr;
  m_pelkHandle = 0;
  m_pelkApiStatusObjP = statusP;
  m_pelkLogonSessInfoP = pelkLogonSessInfoP;
  m_pelkHandleParm = pelkHandle;
}

int DPelkQueryEri::SetupEnvironment() {
  TRACE_ENTRY(TRC_ERI, "DPelkQueryEri::SetupEnvironment()");
  // With logon info the four-argument Logon is used, else the three-argument one; either writes
  // the opened session into m_pelkHandle.
  int16_t apiRc =
      m_pelkApiLogonInfoP != nullptr
          ? gPelkApiObjP->Logon(m_pelkApiStatusObjP, m_pelkLogonSessInfoP, &m_pelkHandle,
                                m_pelkApiLogonInfoP)
          : gPelkApiObjP->Logon(m_pelkApiStatusObjP, m_pelkLogonSessInfoP, &m_pelkHandle);
  // Both prompt outcomes get the agent's own message instead of the interface's failure text.
  if (apiRc == PELK_PW_CANCELLED) TRACE_RETURN(putRcMessage(RC_CANCELED_BY_USER));
  if (apiRc == PELK_PW_NOT_READ) TRACE_RETURN(putRcMessage(RC_PASSWORD_NOT_READ));
  if (apiRc != PELK_RC_OK) {
    // The handle is reset so CleanupEnvironment does not log off a session that never opened.
    m_pelkHandle = 0;
    TRACE_RETURN(putApiFailure(apiRc, "Logon"));
  }
  TRACE_RETURN(RC_OK);
}

int DPelkQueryEri::CleanupEnvironment() {
  TRACE_ENTRY(TRC_ERI, "DPelkQueryEri::CleanupEnvironment()");
  if (m_pelkHandle == 0) TRACE_RETURN(RC_OK);  // none, or the lent one stays open
  int16_t apiRc = gPelkApiObjP->Logoff(m_pelkApiStatusObjP, m_pelkHandle);
  // The handle is cleared whatever Logoff returns, so a second CleanupEnvironment returns 0
  // without calling Logoff again.
  m_pelkHandle = 0;
  if (apiRc != PELK_RC_OK) TRACE_RETURN(putApiFailure(apiRc, "Logoff"));
  TRACE_RETURN(RC_OK);
}

pelkUint32_t DPelkQueryEri::sessionHandle() const {
  // Own 7 and lent 3 gives 7; own 0 and lent 3 gives 3; both 0 gives 0.
  return m_pelkHandle != 0 ? m_pelkHandle : m_pelkHandleParm;
}

int DPelkQueryEri::putRcMessage(int rc) {
  // The code's message text is formatted into the current buffer, limited to ERI_MESSAGE_SIZE
  // bytes, with an empty string as its argument.
  nlsprintf(m_ErrorTextP, ERI_MESSAGE_SIZE, agentRcMessage(rc), "");
  return rc;
}

int DPelkQueryEri::putApiFailure(int16_t code, const char* callNameP) {
  // The current status record, message buffer and session go to moxtarApiFailure, whose result is
  // returned unchanged.
  return moxtarApiFailure(m_pelkApiStatusObjP, m_ErrorTextP, sessionHandle(), code, callNameP);
}
