// Telling the user, for the whole windowed program: the text of a numbered message of the
// repository, and the message box that shows a text or a message. Every box of the program comes
// from here: its title is the program's caption and its icon and buttons follow its kind. The
// national-language state gets showInformationBox and showErrorBox as its output routines, so the
// engine's messages come here as well. Message numbers are named by msgids.h (zmsg::SYMBOL).
//
// Threads: every function may be called from any thread. A box is modal to every window of the
// program (it has no owner window); from a thread other than the user-interface thread it is
// shown on the user-interface thread and the caller waits for the answer (zkui::messageBox). When
// the program's windows are gone the box is not shown, and a Retry or Yes kind answers 0. The
// output routines run with the national-language mutex held (msgout.h): while such a box waits
// for its answer, every other thread's message lookup waits too. messageText and
// showMessageNumber read the repository: between NLInit and NLTerm they give its text, otherwise
// an empty one.
//
// Ownership: the functions copy the texts they are given and keep no pointer to them; the
// caption is one process-wide copy, guarded by a mutex.
#pragma once

#include <cstddef>
#include <string>

#include "msgids.h"
#include "msgout.h"

constexpr size_t DMSG_TEXT_MAX = 3584;  // bytes of a text, without its terminator
// The program's name: the title of every box until the repository gives the caption
// (setDefaultCaption).
constexpr char DMSG_PROGRAM_NAME[] = "Zarnak for SQL Server";

// Message kinds: the icon and buttons of the box.
enum DMsgKind {
  DMSG_ERROR = 1,        // stop icon, OK
  DMSG_RETRYCANCEL = 2,  // question icon, Retry and Cancel
  DMSG_INFORMATION = 3,  // information icon, OK
  DMSG_YESNO = 4,        // question icon, Yes and No
  DMSG_WARNING = 5,      // exclamation icon, OK
  DMSG_PLAIN = 6,        // no icon, OK
};

// The text of message msgNum of the repository with its inserts, of the types the catalogue
// declares for it and in its order; empty when the repository has no such message.
template <class... Inserts>
std::string messageText(int msgNum, Inserts... inserts) {
  char text[DMSG_TEXT_MAX + 1] = "";
  nlsprintf(text, sizeof text, msgNum, inserts...);
  return text;
}
// Without inserts: an empty text insert, which a message of a return code takes when there is
// no file name or error text to give it (a message that takes no insert ignores it).
inline std::string messageText(int msgNum) {
  return messageText(msgNum, "");
}

// Shows the text in a box of the kind, titled with the caption. Returns 1 for a kind with only
// OK, 1 when Retry or Yes was chosen, otherwise 0; 0 without showing anything for a text over
// DMSG_TEXT_MAX bytes or an unknown kind.
int showMessageBox(const char* textP, int kind);
// Shows message number (its low 16 bits) of the repository with one text insert, as above.
int showMessageNumber(int messageNumber, int kind, const char* insertP = "");
// DMSG_INFORMATION and DMSG_ERROR boxes: the output routines of the national-language state.
void showInformationBox(const char* textP);
void showErrorBox(const char* textP);
// Sets the caption, the title of every box, to a copy of the text (cut to 255 bytes); null or
// empty gives the program's name back. The application sets it from zmsg::GUI_CAPTION once the
// repository is open.
void setDefaultCaption(const char* textP);
