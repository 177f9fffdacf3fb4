// The one run of a database transfer's stripes, each stripe's transfer on a thread of its own:
// the backup's consumer and the restore's producer call it once per run with the run's stripe
// records (stripewalk.h) and what their own transfer does at each turn (StripeRunHooks).
//
// It starts one thread per stripe (CPcm::runRUN), waits for any one to end and hands the
// ended stripe's exit code to the owner, which records a failure and cancels the others; the
// owner's wait passes a cancel of the request or of its own transfer on to every stripe as soon
// as it is made. A thread that cannot start ends the starting, records its code and cancels
// the stripes already started: their cancel makes SQL Server end the statement and so cancels
// the owner's transfer too, and a count of the stripes that did not run would then read as a
// cancel by the user. Every started thread is waited for and released before the runner
// returns, so no stripe runs on past its records.
//
// Codes: 0 when every stripe ended with 0; the first code recorded: a failed thread start's,
// the owner's from a stripe's end, a failing wait's (the runner then waits for every thread) or
// a failing exit-code read's; 421 no memory for the thread slots; else, when not every stripe
// ended with 0, 415 when the owner's run is cancelled and 419 otherwise: a failure is never 0.
//
// Threads: the runner and every hook run on the owner's thread; each stripe's thread runs only
// the stripe's transfer.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <utility>

#include "agtrc.h"
#include "agttrc.h"
#include "pcm.h"
#include "psthread.h"
#include "stripewalk.h"

template <typename Record>
struct StripeRunHooks {
  // The stripe's transfer, which its thread runs.
  std::function<CPcm*(Record*)> transfer;
  // The owner's own transfer: the runner waits for the stripes through its waitForAnyStripe,
  // which passes a cancel of the request or of that transfer on to every stripe (cancelStripes).
  CPcm* ownerP = nullptr;
  // Cancels every stripe of the run.
  std::function<void()> cancelStripes;
  // A stripe ended with exitCode: traces and records it and returns the run's code after it
  // (rc, the code so far, unless this end decides otherwise).
  std::function<int(Record* recordP, int exitCode, int rc)> stripeEnded;
  // The owner's run is cancelled.
  std::function<bool()> cancelled;
};

template <typename Record>
int runStripeThreads(CStripeRange<Record> stripes, uint32_t count,
                     const StripeRunHooks<Record>& hooks) {
  std::unique_ptr<psThread[]> threads(new (std::nothrow) psThread[count]());
  std::unique_ptr<Record*[]> slots(new (std::nothrow) Record*[count]());
  if (!threads || !slots) {
    TRACE_LINE(TRC_ENGINE, "Insufficent memory, MALLOC( %u ) failed\n",
               unsigned(count * (sizeof(psThread) + sizeof(Record*))));
    return RC_NO_MEMORY;
  }
  int rc = RC_OK;
  uint32_t started = 0;
  for (Record* recordP : stripes) {
    rc = psThreadCreate(&threads[started], CPcm::runRUN, hooks.transfer(recordP));
    if (rc != RC_OK) {
      TRACE_LINE(TRC_ENGINE, "threadCreate( runRUN ) failed, rc = %d\n", rc);
      hooks.cancelStripes();
      break;
    }
    slots[started++] = recordP;
  }
  uint32_t completed = 0;
  uint32_t remaining = started;  // the threads still running are the first `remaining` slots
  bool cancelSent = false;
  while (remaining > 0) {
    uint32_t index = 0;
    int waitRc = hooks.ownerP->waitForAnyStripe(threads.get(), &index, remaining, &cancelSent,
                                                hooks.cancelStripes);
    if (waitRc != RC_OK) {
      TRACE_LINE(TRC_ENGINE, "waitForAnyThread() failed, rc = %d\n", waitRc);
      if (rc == RC_OK) rc = waitRc;
      hooks.cancelStripes();
      psThreadWaitForThreads(threads.get(), remaining);
      break;
    }
    remaining--;
    std::swap(threads[index], threads[remaining]);
    std::swap(slots[index], slots[remaining]);
    uint32_t exitCode = RC_INTERNAL_ERROR;
    int exitRc = psThreadGetExitCode(threads[remaining], &exitCode);
    if (exitRc != RC_OK) {
      if (rc == RC_OK) rc = exitRc;
      hooks.cancelStripes();
      continue;
    }
    if (exitCode == RC_OK) completed++;
    rc = hooks.stripeEnded(slots[remaining], static_cast<int>(exitCode), rc);
  }
  for (uint32_t k = 0; k < started; k++) {
    int releaseRc = psThreadRelease(&threads[k]);
    if (releaseRc != RC_OK) TRACE_LINE(TRC_ENGINE, "threadRelease() failed, rc = %d\n", releaseRc);
  }
  if (rc != RC_OK || completed == count) return rc;
  if (hooks.cancelled()) return RC_CANCELED_BY_USER;
  TRACE_LINE(TRC_ENGINE,
             "At least one pcm did not run but the process was not cancelled and no errors "
             "were detected\n");
  return RC_INTERNAL_ERROR;
}
