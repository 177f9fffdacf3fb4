// The console lines that every step of a run prints alike.
#include "clc.h"
#include "errormsg.h"
#include "msgids.h"
#include "msgout.h"

void clcPrintRcMessage(int rc, const char* insertP) {
  char text[CLC_MSG_BUFFER_LEN + 1];
  nlsprintf(text, sizeof text, agentRcMessage(rc), insertP);
  nlprintf(zmsg::TEXT_LINE, text);
}
