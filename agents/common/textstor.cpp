// The text store: loads a text file into a text-line list and stores the list back.
//
// Lines are read whole, however long: a line split into pieces would come back as several
// lines and, since the configuration file is written back at every start, stay split for good.
// A store writes a temporary file beside the target and renames it over the target only after
// every line reached the disk, so a full disk or a failed write never leaves a truncated file.
// A process killed between the two leaves its temporary file behind; the next store removes
// those of processes that no longer run.
#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "agtrc.h"
#include "agttrc.h"
#include "newfile.h"
#include "pkfile.h"
#include "textline.h"

namespace {

// Cuts the end-of-line bytes (line feed, carriage return) off the end of the line.
void cutLineEnd(char* lineP, ssize_t length) {
  while (length > 0 && (lineP[length - 1] == '\n' || lineP[length - 1] == '\r')) length--;
  lineP[length] = '\0';
}

// Every line, each with its line feed.
std::string textOf(CTextLineList* listP) {
  std::string text;
  int32_t count = listP->getCount();
  for (int32_t n = 0; n < count; n++) {
    const char* textP = listP->getLine(n);
    text.append(textP == nullptr ? "" : textP).push_back('\n');
  }
  return text;
}

}  // namespace

int CTextLineList::load(const char* fileNameP) {
  if (fileNameP == nullptr) return RC_OK;
  // Never a pipe, nor what another user put at the name where others can write.
  FILE* fileP = nullptr;
  int rc = pkFopenRead(fileNameP, &fileP);
  if (rc == RC_FILE_READ_REFUSED) {
    TRACE_LINE(TRC_CONFIG, "File %s refused: not a plain file of this user's\n", fileNameP);
    return rc;
  }
  if (rc != RC_OK) {
    TRACE_LINE(TRC_CONFIG, "Error opening file %s\n", fileNameP);
    return RC_OK;
  }
  resetCursor();
  char* lineP = nullptr;
  size_t capacity = 0;
  ssize_t length;
  while ((length = getline(&lineP, &capacity, fileP)) >= 0) {
    cutLineEnd(lineP, length);
    addLine(lineP);
  }
  free(lineP);
  fclose(fileP);
  return RC_OK;
}

int CTextLineList::store(const char* fileNameP) {
  if (fileNameP == nullptr) return RC_FILE_OPEN_FAILED;
  // A new file of the store's own, with the target's permissions (the umask's for a new
  // target): the folder may be one where other users can put files or links at any name.
  zkroot::Replaced replaced = zkroot::replaceFile(fileNameP, textOf(this), 0666, true);
  if (replaced == zkroot::Replaced::NotCreated) {
    TRACE_LINE(TRC_CONFIG, "Error opening file %s\n", fileNameP);
    return RC_FILE_OPEN_FAILED;
  }
  if (replaced != zkroot::Replaced::Done) {
    TRACE_LINE(TRC_CONFIG, "Error writing file %s\n", fileNameP);
    return RC_FILE_WRITE_FAILED;
  }
  return RC_OK;
}
