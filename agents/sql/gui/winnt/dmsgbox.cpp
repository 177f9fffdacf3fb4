/*
 * Shows every message box of the program through one table that gives each kind its box style and
 * the button that counts as a yes. Each box is task-modal without an owner and is titled with the
 * process-wide caption. The caption is a fixed buffer under a mutex, and an empty caption means
 * the program's name.
 */
#include "dmsgbox.h"

#include <cstring>
#include <mutex>
#include <string>

#include "agttrc.h"
#include "msgbox.h"

namespace {

constexpr size_t DMSG_CAPTION_SIZE = 256;

std::mutex gCaptionMutex;
char gDefaultCaption[DMSG_CAPTION_SIZE] = "";  // guarded by gCaptionMutex; empty: the name

struct DMsgKindRow {
  int kind;
  unsigned style;
  int yesAnswer;  // the button that makes the result 1; 0: any button does
};
const DMsgKindRow kKinds[] = {
    {DMSG_ERROR, zkui::kMbOk | zkui::kMbIconStop, 0},
    {DMSG_RETRYCANCEL, zkui::kMbRetryCancel | zkui::kMbIconQuestion, zkui::kIdRetry},
    {DMSG_INFORMATION, zkui::kMbOk | zkui::kMbIconInformation, 0},
    {DMSG_YESNO, zkui::kMbYesNo | zkui::kMbIconQuestion, zkui::kIdYes},
    {DMSG_WARNING, zkui::kMbOk | zkui::kMbIconExclamation, 0},
    {DMSG_PLAIN, zkui::kMbOk, 0},
};

const DMsgKindRow* kindRow(int kind) {
  for (const DMsgKindRow& row : kKinds) {
    if (row.kind == kind) return &row;
  }
  return nullptr;
}

std::string defaultCaption() {
  std::lock_guard<std::mutex> lock(gCaptionMutex);
  return gDefaultCaption[0] != '\0' ? gDefaultCaption : DMSG_PROGRAM_NAME;
}

}  // namespace

int showMessageBox(const char* textP, int kind) {
  TRACE_ENTRY(TRC_GUI, "showMessageBox");
  // A null text or one that is too long is refused before any box appears; the limit equals
  // messageText's buffer, so any text from the repository fits.
  if (!textP || std::strlen(textP) > DMSG_TEXT_MAX) TRACE_RETURN(0);
  const DMsgKindRow* rowP = kindRow(kind);
  if (!rowP) TRACE_RETURN(0);
  TRACE_LINE(TRC_GUI, "Displaying message box with text: %s\n", textP);
  int answer = zkui::messageBox(nullptr, textP, defaultCaption(), rowP->style | zkui::kMbTaskModal);
  // Example: DMSG_YESNO answered with No gives 0, while DMSG_ERROR gives 1 whatever is answered.
  TRACE_RETURN(rowP->yesAnswer == 0 || answer == rowP->yesAnswer ? 1 : 0);
}

int showMessageNumber(int messageNumber, int kind, const char* insertP) {
  // Only the low 16 bits pick the message, so 0x10000 + n shows message n.
  return showMessageBox(messageText(messageNumber & 0xFFFF, insertP).c_str(), kind);
}

void showInformationBox(const char* textP) {
  showMessageBox(textP, DMSG_INFORMATION);
}

void showErrorBox(const char* textP) {
  showMessageBox(textP, DMSG_ERROR);
}

void setDefaultCaption(const char* textP) {
  std::lock_guard<std::mutex> lock(gCaptionMutex);
  // snprintf cuts the text to 255 bytes plus the terminator; a null text is stored as empty, which
  // defaultCaption reads as the program's name.
  std::snprintf(gDefaultCaption, sizeof gDefaultCaption, "%s", textP ? textP : "");
}
