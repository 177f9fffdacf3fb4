// The return-code-to-message table: which message of the repository tells the user about each
// agent return code. Codes that stay inside the agent (those of the buffer ring, the activity
// log and the message repository) have no row and map to zmsg::ERR_UNEXPECTED like every
// unknown code.
#include "errormsg.h"

#include "agtlog.h"
#include "agttrc.h"
#include "msgids.h"
#include "msgout.h"

const AgentRcMessage gAgentRcMessages[] = {
    {101, zmsg::PASSWORD_PROMPT_VERIFY},
    {104, zmsg::SMI_LIBRARY_MISSING},
    {105, zmsg::PASSWORD_PROMPT_NEW},
    {106, zmsg::PASSWORD_PROMPT_CURRENT},
    {107, zmsg::SMI_LEVEL_TOO_OLD},
    {108, zmsg::SMI_TOO_OLD},
    {112, zmsg::NO_BACKUP_MATCHES},
    {113, zmsg::NO_FILESPACE_MATCHES},
    {114, zmsg::NO_BACKUP_OF_SERVER_MATCHES},
    {401, zmsg::DISK_SPACE_UNKNOWN},
    {402, zmsg::LIST_NOT_ALL_DONE},
    {403, zmsg::DIR_NOT_CREATED},
    {404, zmsg::DIR_NAME_TOO_LONG},
    {405, zmsg::DISK_SPACE_SHORT},
    {406, zmsg::FILE_NOT_OPENED},
    {407, zmsg::FILE_SIZE_UNKNOWN},
    {408, zmsg::FILE_NOT_OPENED_FOR_READING},
    {409, zmsg::FILE_NOT_READ},
    {410, zmsg::CONFIG_NOT_STORED},
    {411, zmsg::FILE_NOT_WRITTEN},
    {414, zmsg::FILE_NOT_CLOSED},
    {415, zmsg::CANCELLED_BY_USER},
    {418, zmsg::SMI_CALL_FAILED},
    {419, zmsg::ERR_INTERNAL},
    {420, zmsg::CONFIG_VALUE_INVALID},
    {421, zmsg::ERR_NO_MEMORY},
    {422, zmsg::PASSWORD_VERIFY_MISMATCH},
    {424, zmsg::PASSWORD_NO_INPUT},
    {423, zmsg::PASSWORD_NONE_ENTERED},
    {426, zmsg::STORAGE_REFUSED},
    {427, zmsg::VDI_TRANSFER_ENDED},
    {428, zmsg::VDI_COMMAND_FAILED},
    {430, zmsg::COMMAND_NOT_AVAILABLE},
    {501, zmsg::BACKUP_TYPE_INVALID},
    {502, zmsg::STORED_BACKUP_TYPE_INVALID},
    {503, zmsg::STORED_BACKUP_DAMAGED},
    {800, zmsg::SMI_NOT_SET_UP},
    {801, zmsg::SMI_NOT_LOADED},
    {802, zmsg::SMI_SETUP_INVALID},
    {803, zmsg::SMI_SESSION_NOT_STARTED},
    {804, zmsg::SMI_NO_MEMORY},
    {805, zmsg::SMI_ERROR},
    {1200, zmsg::CMD_OPTION_NOT_VALID},
    {1201, zmsg::CMD_WORD_MISSING},
    {1202, zmsg::CMD_WORD_INVALID},
    {1203, zmsg::CMD_OPTION_NO_VALUE},
    {1204, zmsg::CMD_WORD_UNKNOWN},
    {1205, zmsg::CMD_TOO_MANY_VALUES},
    {1206, zmsg::CMD_OPTION_REPEATED},
    {1207, zmsg::CMD_OPTION_UNKNOWN},
    {1208, zmsg::CMD_OPTIONS_EXCLUSIVE},
    {1209, zmsg::CMD_OPTION_REQUIRED},
    {1210, zmsg::CMD_ONE_DATABASE_NAME},
    {1211, zmsg::CMD_RELOCATE_TO_COUNT},
    {1212, zmsg::CMD_NAME_WILDCARD},
    {1214, zmsg::CMD_DATE_INVALID},
    {1215, zmsg::CMD_TARGET_REPEATED},
    {1213, zmsg::SQL_USER_MISMATCH},
    {1301, zmsg::RENAME_MERGE_OTHER_CLASS},
    {1302, zmsg::BACKUP_EXCLUDED},
    {1303, zmsg::RENAME_NOT_REPAIRABLE},
    {1304, zmsg::TRANSACTION_ABORTED},
    {1305, zmsg::FILESPACE_NOT_OURS},
    {1317, zmsg::DATABASE_NAME_UNSTORABLE},
    {1315, zmsg::FILESPACE_NAME_TOO_LONG},
    {1316, zmsg::OBJECT_NAME_TOO_LONG},
    {1318, zmsg::SKIPPED_EARLIER_FAILED},
    {1319, zmsg::BACKUP_OLDER_NOT_INACTIVATED},
    {1320, zmsg::NO_BACKUP_COPY_GROUP},
    {1900, zmsg::SQL_NOT_CONNECTED},
    {1901, zmsg::SQL_NO_MEMORY},
    {1902, zmsg::VDI_NOT_REGISTERED},
    {1903, zmsg::SQL_TOO_OLD},
    {1904, zmsg::SQL_NOT_SYSADMIN},
    {1905, zmsg::SQL_REQUEST_FAILED},
    {1906, zmsg::VDI_CONFIG_UNREADABLE},
    {1907, zmsg::SQL_HOST_NAME_DIFFERS},
    {1908, zmsg::SQL_NAME_TOO_LONG},
    {1909, zmsg::NOTHING_SELECTED},
    {1910, zmsg::SQL_CALL_FAILED_NO_TEXT},
    {1911, zmsg::VDI_NOT_STARTED},
    {1912, zmsg::VDI_SET_NOT_CREATED},
    {1913, zmsg::SQL_CLIENT_NOT_SET_UP},
    {1914, zmsg::SQL_CALL_FAILED},
    {1915, zmsg::VDI_DEVICE_FAILED},
    {1916, zmsg::VDI_DEVICE_NOT_OPENED},
    {1918, zmsg::RESTORE_STOP_POINT_NOT_REACHED},
    {2000, zmsg::CODE_PAGE_CONVERSION_FAILED},
    {2002, zmsg::COM_NOT_INITIALIZED},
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
