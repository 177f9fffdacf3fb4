/*
 * Sets up a storage-server store for benchmarks through the pelk calls and moves whole objects in
 * and out of it. BenchStore writes an option file and a store with node BENCH, then sets up the
 * API and registers the filespace on a first session that lives as long as the store. BenchSend
 * and BenchFetch each drive one transfer on a caller's session, and benchRemoveVersion deletes a
 * committed version by its id. Any failed call ends the process through check.
 */
#include "benchstore.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "admin.h"
#include "hublorapi.h"
#include "store.h"

namespace {

// A failed call stops the benchmark, so that no time of a failed run is printed; at once, as
// the call may come from one of several threads of a striped run.
[[noreturn]] void stop() {
  // _Exit runs no exit handlers and flushes no stdio buffers, so results already printed are
  // flushed by hand.
  std::fflush(stdout);
  std::_Exit(1);
}

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "benchmark store: %s failed\n", what);
  stop();
}

// snprintf truncates each part to its field and always ends it with a terminator; hl is a
// backslash followed by db.
pelkObjName objectName(const std::string& ll) {
  pelkObjName name{};
  std::snprintf(name.fs, sizeof name.fs, "%s", BenchStore::kFs);
  std::snprintf(name.hl, sizeof name.hl, "\\db");
  std::snprintf(name.ll, sizeof name.ll, "%s", ll.c_str());
  name.objType = PELK_OBJ_FILE;
  return name;
}

}  // namespace

// The option file comes first, as pelkSetUp reads it; its node name and password must match the
// node added below and the password openSession gives.
BenchStore::BenchStore(const std::filesystem::path& dir) : m_dir(dir) {
  std::string option = (m_dir / "pelk.opt").string();
  FILE* file = std::fopen(option.c_str(), "w");
  check(file != nullptr, "writing the option file");
  std::fprintf(file, "NODENAME BENCH\nSTORE %s\n", (m_dir / "store").c_str());
  std::fclose(file);
  {
    // The scope closes the store object again before the API is set up on the same folder.
    auto store = hublor::Store::open(m_dir / "store");
    hublor::addNode(*store->connect(), "BENCH", "secret", {});
  }
  PelkEnvSetUp env{};
  env.stVersion = PELK_ENVSETUP_VERSION;
  std::snprintf(env.pelkiConfig, sizeof env.pelkiConfig, "%s", option.c_str());
  check(pelkSetUp(1, &env) == 0, "pelkSetUp");
  m_first = openSession();
  regFSData reg{};
  reg.stVersion = PELK_REGFSDATA_VERSION;
  char name[] = "BENCH\\data\\0001", type[] = "SqlData";
  reg.fsName = name;
  reg.fsType = type;
  // An already registered filespace counts as success, so the constructor also works on a folder
  // that holds an earlier store.
  int rc = pelkRegisterFS(m_first, &reg);
  check(rc == 0 || rc == PELK_RC_FS_ALREADY_REGISTERED, "pelkRegisterFS");
}

// The first session ends before pelkCleanUp, matching the order of setup.
BenchStore::~BenchStore() {
  closeSession(m_first);
  pelkCleanUp(1);
}

uint32_t BenchStore::openSession() {
  pelkApiVersion version{3, 7, 2};
  char password[] = "secret";
  uint32_t handle = 0;
  check(pelkInit(&handle, &version, nullptr, nullptr, password, nullptr, nullptr, nullptr) == 0,
        "pelkInit");
  return handle;
}

void BenchStore::closeSession(uint32_t handle) {
  pelkTerminate(handle);
}

BenchSend::BenchSend(uint32_t handle, const std::string& ll) : m_handle(handle), m_ll(ll) {
  pelkObjName name = objectName(ll);
  ObjAttr attr{};
  attr.stVersion = PELK_OBJATTR_VERSION;
  check(pelkBeginTxn(m_handle) == 0, "pelkBeginTxn");
  check(pelkSendObj(m_handle, PELK_SEND_BACKUP, nullptr, &name, &attr, nullptr) == 0,
        "pelkSendObj");
}

void BenchSend::data(const char* dataP, uint32_t size) {
  // The fields are version, size, a zero and the buffer; the cast only fits the struct's non-const
  // pointer field.
  DataBlk block{PELK_DATABLK_VERSION, size, 0, const_cast<char*>(dataP)};
  check(pelkSendData(m_handle, &block) == 0, "pelkSendData");
}

uint64_t BenchSend::commit() {
  uint16_t reason = 0;
  check(pelkEndSendObj(m_handle) == 0, "pelkEndSendObj");
  int rc = pelkEndTxn(m_handle, PELK_VOTE_COMMIT, &reason);
  if (rc != 0) {
    std::fprintf(stderr, "benchmark store: the commit of %s failed: return code %d, reason %u\n",
                 m_ll.c_str(), rc, static_cast<unsigned>(reason));
    stop();
  }
  // A backup query by the object's name gives the id of the version just committed; the first
  // answer must carry data, and the rest are read until the query stops reporting more.
  pelkObjName name = objectName(m_ll);
  qryActiveBackupData query{PELK_QRYACTIVEBACKUP_VERSION, &name};
  qryRespBackupData resp{};
  DataBlk block{PELK_DATABLK_VERSION, sizeof resp, 0, reinterpret_cast<char*>(&resp)};
  check(pelkBeginQuery(m_handle, PELK_QRY_ACTIVE_BACKUP, &query) == 0, "pelkBeginQuery");
  check(pelkGetNextQObj(m_handle, &block) == PELK_RC_MORE_DATA, "pelkGetNextQObj");
  while (pelkGetNextQObj(m_handle, &block) == PELK_RC_MORE_DATA) {
  }
  pelkEndQuery(m_handle);
  // The id is split into 32-bit halves: hi 5 and lo 7 give 0x0000000500000007.
  return (uint64_t{resp.objId.hi} << 32) | resp.objId.lo;
}

BenchFetch::BenchFetch(uint32_t handle, uint64_t id) : m_handle(handle), m_id(id) {}

BenchFetch::~BenchFetch() {
  if (!m_started) return;
  pelkEndGetObj(m_handle);
  pelkEndGetData(m_handle);
}

uint32_t BenchFetch::read(char* dataP, uint32_t size) {
  if (m_finished) return 0;
  DataBlk block{PELK_DATABLK_VERSION, size, 0, dataP};
  // The get begins on the first read, whose piece comes from pelkGetObj; later pieces come from
  // pelkGetData. The call that reports FINISHED may still return bytes, and the call after it
  // returns 0.
  if (!m_started) {
    pelkUint64_t objId{static_cast<uint32_t>(m_id >> 32), static_cast<uint32_t>(m_id)};
    pelkGetList list{PELK_GETLIST_VERSION, 1, &objId, nullptr};
    check(pelkBeginGetData(m_handle, 0, PELK_GET_BACKUP, &list) == 0, "pelkBeginGetData");
    m_started = true;
    m_rc = pelkGetObj(m_handle, &objId, &block);
  } else {
    m_rc = pelkGetData(m_handle, &block);
  }
  check(m_rc == PELK_RC_MORE_DATA || m_rc == PELK_RC_FINISHED, "pelkGetData");
  m_finished = m_rc == PELK_RC_FINISHED;
  return block.numBytes;
}

void benchRemoveVersion(uint32_t handle, uint64_t id) {
  // The bitwise or makes all three calls run, and it is zero only when each returned 0.
  pelkDelInfo info{};
  info.backIDInfo = delBackID{PELK_DELBACKID_VERSION,
                              {static_cast<uint32_t>(id >> 32), static_cast<uint32_t>(id)}};
  uint16_t reason = 0;
  check((pelkBeginTxn(handle) | pelkDeleteObj(handle, PELK_BACKUP_ID_DELETE, info) |
         pelkEndTxn(handle, PELK_VOTE_COMMIT, &reason)) == 0,
        "removing a version");
}
