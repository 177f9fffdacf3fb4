// The national-language state record.
#include "nlsglob.h"

namespace {
NlsGlobals gNlsGlobals;
}

NlsGlobals* nlsGlobals() {
  return &gNlsGlobals;
}
