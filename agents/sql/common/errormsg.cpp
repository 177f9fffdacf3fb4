// The return-code-to-message table: which message of the repository tells the user about each
// agent return code. Codes that stay inside the agent (those of the buffer ring, the activity
// log and the message repository) have no row and map to zmsg::ERR_UNEXPECTED like every
// unknown code.
#include "errormsg.h"

#include "agtlog.h"
#include "agtrc.h"
#include "agttrc.h"
#include "msgids.h"
#include "msgout.h"

// The rows come from the table of return codes, agtrc.def: one for each code with a message.
const AgentRcMessage gAgentRcMessages[] = {
#define ZK_RC(number, symbol, message) {RC_##symbol, zmsg::message},
#define ZK_RC_QUIET(number, symbol)
#include "agtrc.def"
};
const int gAgentRcMessageCount = sizeof(gAgentRcMessages) / sizeof(gAgentRcMessages[0]);

int agentRcMessage(int agentRc) {
  TRACE_ENTRY_ARGS(TRC_GENERAL, "agentRcMessage()", ",\n  agentRc : %d\n", agentRc);
  for (int i = 0; i < gAgentRcMessageCount; i++) {
    if (gAgentRcMessages[i].rc == agentRc) TRACE_RETURN_AS("msgNum", gAgentRcMessages[i].msgNum);
  }
  TRACE_LINE(TRC_GENERAL,
             "An internal processing error has been detected.\nAn unknown agent return code "
             "(%d) has been detected.\n",
             agentRc);
  TRACE_RETURN_AS("msgNum", zmsg::ERR_UNEXPECTED);
}

const char* textOrRcMessage(const char* textP, int rc, char* bufferP, size_t bufferSize) {
  if (textP != nullptr && textP[0] != '\0') return textP;
  nlsprintf(bufferP, bufferSize, agentRcMessage(rc), "");
  return bufferP;
}

// The log formats the code's message itself: the message reaches the log also while the
// program's output is suppressed.
void logTextOrRcMessage(const char* textP, int rc) {
  if (gLogP == nullptr) return;
  if (textP != nullptr && textP[0] != '\0') {
    gLogP->LogActivityLog(textP);
    return;
  }
  gLogP->LogActivityLog(agentRcMessage(rc), "");
}
