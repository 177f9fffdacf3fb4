#include "striperun.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "linklist.h"
#include "psfault.h"

namespace {

constexpr int kWaits = -1;  // the stripe ends only when cancelled

// A stripe's transfer that ends with its code at once, or, when it waits, with 415 once it is
// cancelled (419 should no cancel come within the deadline).
class CFakeStripe : public CPcm {
 public:
  explicit CFakeStripe(int code) : CPcm(0, 0), m_Code(code) {}
  int producer() override { return RC_OK; }
  int consumer() override { return RC_OK; }
  int RUN() override {
    m_Ran = true;
    if (m_Code != kWaits) return m_Code;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (m_Cancelled.load() == 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    m_SawCancel = m_Cancelled.load() != 0;
    return m_SawCancel ? RC_CANCELED_BY_USER : RC_INTERNAL_ERROR;
  }
  bool ran() const { return m_Ran.load(); }
  bool sawCancel() const { return m_SawCancel.load(); }

 private:
  int m_Code;
  std::atomic<bool> m_Ran{false};
  std::atomic<bool> m_SawCancel{false};
};

struct FakeRecord {
  CFakeStripe* stripeP;
};

// An owner with the usual first-failure rule: a stripe's code other than 0, 415 and 200 is a
// failure; the first one is the run's and cancels the others.
struct FakeOwner {
  CFakeStripe transfer{RC_OK};  // the owner's own transfer, which the runner waits through
  std::vector<std::unique_ptr<CFakeStripe>> stripes;
  CLinkedList<FakeRecord> records;
  bool cancelled = false;
  uint32_t ends = 0;

  explicit FakeOwner(const std::vector<int>& codes) {
    for (int code : codes) {
      stripes.push_back(std::make_unique<CFakeStripe>(code));
      FakeRecord record{stripes.back().get()};
      records.addTail(&record);
    }
  }
  void cancelAll() {
    for (auto& stripeP : stripes) stripeP->cancel();
  }
  int run() {
    StripeRunHooks<FakeRecord> hooks;
    hooks.transfer = [](FakeRecord* p) -> CPcm* { return p->stripeP; };
    hooks.ownerP = &transfer;
    hooks.cancelStripes = [this] { cancelAll(); };
    hooks.stripeEnded = [this](FakeRecord*, int code, int rc) {
      ends++;
      bool failed = code != RC_OK && code != RC_CANCELED_BY_USER && code != RC_RING_CANCELLED;
      if (!failed || rc != RC_OK) return rc;
      cancelAll();
      return code;
    };
    hooks.cancelled = [this] { return cancelled; };
    uint32_t count = static_cast<uint32_t>(stripes.size());
    return runStripeThreads(stripeRange(records, count), count, hooks);
  }
};

class StripeRun : public ::testing::Test {
 protected:
  void TearDown() override { psFaultDisarmAll(); }
};

// The run's code from the stripes' ends and a thread that cannot start: the same for the
// backup and the restore, never 0 unless every stripe ended with 0, and a failed start is no
// cancel. Every thread started is waited for, and the waiting stripes are cancelled.
TEST_F(StripeRun, TheCodeOfARunFromItsStripesAndAThreadThatCannotStart) {
  constexpr int kNone = -1;
  const struct {
    const char* name;
    std::vector<int> codes;
    int failingStart;  // the stripe whose thread cannot start, kNone for none
    bool cancelled;
    int rc;
  } cases[] = {
      {"every stripe ends with 0", {0, 0, 0}, kNone, false, RC_OK},
      {"the first thread cannot start", {kWaits, kWaits, kWaits}, 0, false, RC_INTERNAL_ERROR},
      {"the second thread cannot start", {kWaits, kWaits, kWaits}, 1, false, RC_INTERNAL_ERROR},
      {"the last thread cannot start", {kWaits, kWaits, kWaits}, 2, false, RC_INTERNAL_ERROR},
      {"a thread cannot start while the run is being cancelled",
       {kWaits, kWaits, kWaits},
       1,
       true,
       RC_INTERNAL_ERROR},
      {"a failed start goes before the stripes' ends",
       {1915, kWaits, kWaits},
       1,
       false,
       RC_INTERNAL_ERROR},
      {"a stripe's failure cancels the others", {kWaits, 1915, kWaits}, kNone, false, 1915},
      {"a stripe cancelled on its own is no success",
       {0, RC_RING_CANCELLED, 0},
       kNone,
       false,
       RC_INTERNAL_ERROR},
      {"a stripe cancelled in a cancelled run",
       {0, RC_CANCELED_BY_USER, 0},
       kNone,
       true,
       RC_CANCELED_BY_USER},
  };
  const void* stripeStartP = reinterpret_cast<const void*>(&CPcm::runRUN);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeOwner owner(c.codes);
    owner.cancelled = c.cancelled;
    if (c.failingStart != kNone) {
      psFaultArmFor(PS_FAULT_THREAD_CREATE, stripeStartP, uint32_t(c.failingStart), 1, EAGAIN);
    }
    EXPECT_EQ(owner.run(), c.rc);
    psFaultDisarmAll();
    uint32_t started = c.failingStart == kNone ? uint32_t(c.codes.size()) : c.failingStart;
    EXPECT_EQ(owner.ends, started);
    for (uint32_t k = 0; k < c.codes.size(); k++) {
      EXPECT_EQ(owner.stripes[k]->ran(), k < started) << k;
      if (k < started && c.codes[k] == kWaits) {
        EXPECT_TRUE(owner.stripes[k]->sawCancel()) << k;
      }
    }
  }
}

}  // namespace
