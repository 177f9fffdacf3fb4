// The aborts of the device set that a database transfer may meet while it sets up its virtual
// devices: SQL Server aborts the set when a cancel reaches it, so a test arms the abort on the
// call and, to make it a cancel's, cancels where the agent traces the call's failure.
#pragma once

#include <cstdint>
#include <optional>

#include "agttrc.h"
#include "moxtar_testutil.h"
#include "vdi_fault.h"

struct DeviceSetAbort {
  vdi::VdiCall call;
  unsigned after;  // calls that go through before the aborted one
  uint32_t stripes;
  const char* traceP;  // the failure's trace line, where the cancel comes
  int failedRc;        // the transfer's code for the abort without a cancel
};

// The configuration wait, the first device's open and a later one's, over 2 and 3 stripes.
inline constexpr DeviceSetAbort kDeviceSetAborts[] = {
    {vdi::VdiCall::GetConfiguration, 0, 2, "_GETCONFIGURATION( 1000 ) failed", 1906},
    {vdi::VdiCall::OpenDevice, 0, 2, "_OPENDEVICE( ", 1916},
    {vdi::VdiCall::OpenDevice, 1, 2, "_OPENDEVICE( ", 1916},
    {vdi::VdiCall::OpenDevice, 2, 3, "_OPENDEVICE( ", 1916},
};

// Runs a transfer with `call` aborted after `after` calls that go through and, when
// `cancelled`, a cancel of *cancelP where the category's trace first holds traceP; the faults
// are cleared after. The transfer's code.
template <typename Transfer>
int runWithAbort(vdi::VdiCall call, unsigned after, bool cancelled, uint32_t* cancelP, int category,
                 const char* traceP, Transfer transfer) {
  vdi::vdiArmFault(call, VD_E_ABORT, 1, after);
  int rc = 0;
  {
    std::optional<CancelAtTrace> cancelAt;
    if (cancelled) cancelAt.emplace(cancelP, category, traceP, 1);
    rc = transfer();
  }
  vdi::vdiClearFaults();
  return rc;
}
