// The entry point of zarnaksqlc.
#include "agtrc.h"
#include "clc.h"
#include "psutil.h"

int main(int argc, char* argv[]) {
  psOpenMissingStandardStreams();
  return exitStatusOf(clcRun(argc, argv));
}
