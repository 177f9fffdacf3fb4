#include "store.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <map>
#include <random>
#include <unordered_set>

#include "newfile.h"

extern char** environ;

namespace fs = std::filesystem;

namespace hublor {
namespace {

constexpr const char* kDiscarded = "discarded";
// Data files up to this size are removed in place when discarded: that costs the caller little.
constexpr uint64_t kDiscardInPlace = uint64_t{8} << 20;

std::mutex gStoresMutex;                           // guards gStores
std::map<fs::path, std::weak_ptr<Store>> gStores;  // one Store per directory and process

std::string ownerName() {
  std::random_device random;
  char name[64];
  std::snprintf(name, sizeof name, "%ld-%08x", static_cast<long>(getpid()), random());
  return name;
}

// flock on <store>/staging.lock for the object's life. Claiming a staging folder and removing
// dead ones both hold it, so a folder is never seen between its creation and its owner's lock.
class ClaimLock {
 public:
  explicit ClaimLock(const fs::path& store) {
    m_fd = zkroot::openLockFile((store / "staging.lock").string());
    if (m_fd >= 0 && flock(m_fd, LOCK_EX) == 0) return;
    if (m_fd >= 0) ::close(m_fd);
    throw StoreError("cannot lock the staging folders of " + store.string());
  }
  ~ClaimLock() { ::close(m_fd); }
  ClaimLock(const ClaimLock&) = delete;
  ClaimLock& operator=(const ClaimLock&) = delete;

 private:
  int m_fd = -1;
};

// True when nobody holds the lock of a staging folder: its process has ended.
bool ownerIsGone(const fs::path& area) {
  int fd = ::open((area / "lock").c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return true;
  bool gone = flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return gone;
}

// Starts the remover of a process's discarded files: a shell that removes each file named on
// `names` (a line each, in the folder `discarded`) as the name comes, and the folders once the
// store's end of the connection closes (at the end of the store or of the process, however it
// ends). It runs in a process group of its own (a Ctrl-C to the client's group does not stop it)
// and keeps no descriptor of the client's (a pipe it kept open would hold back its reader's end of
// file). The pid, or -1.
pid_t spawnRemover(int names, const fs::path& discarded, const fs::path& staging) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, names, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
  std::string script =
      "cd \"$1\" && while IFS= read -r name; do rm -f -- \"$name\"; done; cd / && "
      "rmdir -- \"$1\" \"$2\"";
  std::vector<std::string> words = {"sh", "-c", script, "remover", discarded, staging};
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, "/bin/sh", &actions, &attr, argv.data(), environ) != 0) pid = -1;
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// The removers this process started, waited for as soon as they have ended: a store's remover
// outlives the store.
std::mutex gRemoversMutex;
std::vector<pid_t> gRemovers;

void reapRemovers(pid_t started) {
  std::lock_guard lock(gRemoversMutex);
  std::erase_if(gRemovers, [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
  if (started > 0) gRemovers.push_back(started);
}

}  // namespace

bool syncFolder(const fs::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fsync(fd) == 0;
  ::close(fd);
  return ok;
}

std::shared_ptr<Store> Store::open(const fs::path& dir) {
  fs::path key = fs::absolute(dir).lexically_normal();
  std::lock_guard lock(gStoresMutex);
  if (auto existing = gStores[key].lock()) return existing;
  std::shared_ptr<Store> store(new Store(key));
  gStores[key] = store;
  return store;
}

Store::Store(fs::path dir) : m_dir(std::move(dir)) {
  std::error_code ec;
  fs::create_directories(m_dir / "data", ec);
  fs::create_directories(m_dir / "staging", ec);
  fs::create_directories(m_dir / "client", ec);
  if (ec) throw StoreError("cannot create store " + m_dir.string() + ": " + ec.message());
  Catalog::create(m_dir / "catalog.db");
  connect();  // refuses a damaged catalogue before anything is cleaned
  claimStagingArea();
  removeDeadStagingAreas();
  removeOrphanDataFiles(*connect());
}

Store::~Store() {
  std::error_code ec;
  // The remover, if any, takes over the discarded files and removes what is left of the
  // folders; the staging folder of a process that ends with files still in it goes at the next
  // open.
  for (const auto& entry : fs::directory_iterator(m_staging, ec)) {
    if (entry.path().filename() != kDiscarded) fs::remove_all(entry.path(), ec);
  }
  fs::remove(m_staging, ec);
  fs::remove(m_dir / "data" / m_owner, ec);  // only when no data was written
  if (m_discardFd >= 0) ::close(m_discardFd);
  if (m_lockFd >= 0) ::close(m_lockFd);
}

std::unique_ptr<Catalog> Store::connect() const {
  return std::make_unique<Catalog>(m_dir / "catalog.db");
}

// The lock folder, then the data folder, whose entry in data/ is made durable once here.
void Store::claimStagingArea() {
  ClaimLock claim(m_dir);
  m_owner = ownerName();
  m_staging = m_dir / "staging" / m_owner;
  std::error_code ec;
  fs::create_directories(m_staging, ec);
  m_lockFd = zkroot::openLockFile((m_staging / "lock").string());
  if (ec || m_lockFd < 0 || flock(m_lockFd, LOCK_EX) != 0) {
    throw StoreError("cannot claim a staging folder in " + m_dir.string());
  }
  fs::create_directories(m_dir / "data" / m_owner, ec);
  if (ec || !syncFolder(m_dir / "data")) {
    throw StoreError("cannot make a data folder in " + m_dir.string());
  }
}

bool Store::ownerRuns(const std::string& owner) const {
  return owner == m_owner || !ownerIsGone(m_dir / "staging" / owner);
}

void Store::removeDeadStagingAreas() {
  ClaimLock claim(m_dir);
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(m_dir / "staging", ec)) {
    if (entry.path() == m_staging || !ownerIsGone(entry.path())) continue;
    fs::remove_all(entry.path(), ec);
  }
}

// A data file stays when a version names it (or, in an older store, has its id as name), or
// while the process writing it runs. Each file found is looked up in the catalogue (by its name's
// index, an older store's by id): the sweep costs the files on disk, not the versions kept.
void Store::removeOrphanDataFiles(Catalog& catalog) {
  WriteTxn lock(catalog);
  Stmt byName = catalog.prepare("SELECT 1 FROM versions WHERE file = ? LIMIT 1");
  Stmt byId = catalog.prepare("SELECT 1 FROM versions WHERE id = ? AND file = ''");
  auto named = [&](const std::string& name) {
    byName.reset();
    if (byName.bind(1, name).step()) return true;
    std::size_t slash = name.find('/');
    if (slash == std::string::npos) return false;
    const char* digits = name.data() + slash + 1;
    int64_t id = 0;
    auto [end, ec] = std::from_chars(digits, name.data() + name.size(), id);
    if (ec != std::errc() || end == digits || dataName(id, "") != name) return false;
    byId.reset();
    return byId.bind(1, id).step();
  };
  std::error_code ec;
  fs::path data = m_dir / "data";
  std::size_t below = data.native().size() + 1;  // past data/
  // The folders that keep a file cannot be removed: they are passed over below, where a store of
  // many backups would otherwise ask for each whether its process runs and try to remove it.
  std::unordered_set<std::string> keepingFiles;
  for (const auto& entry : fs::recursive_directory_iterator(data, ec)) {
    if (!entry.is_regular_file()) continue;
    const fs::path& path = entry.path();
    std::string name = path.native().substr(below);
    std::string owner = name.substr(0, name.find('/'));
    if (named(name) || ownerRuns(owner)) {
      keepingFiles.insert(std::move(owner));
      continue;
    }
    fs::remove(path, ec);
  }
  for (const auto& entry : fs::directory_iterator(data, ec)) {
    std::string owner = entry.path().filename().string();
    if (keepingFiles.count(owner) != 0) continue;
    if (entry.is_directory() && !ownerRuns(owner)) fs::remove(entry.path(), ec);  // only when empty
  }
}

std::string Store::dataName(int64_t id, const std::string& file) {
  if (!file.empty()) return file;
  char bucket[8];
  std::snprintf(bucket, sizeof bucket, "%02x", static_cast<unsigned>(id & 0xff));
  return std::string(bucket) + "/" + std::to_string(id) + ".dat";
}

fs::path Store::dataPath(int64_t id, const std::string& file) const {
  return m_dir / "data" / dataName(id, file);
}

std::string Store::newDataName() {
  std::lock_guard lock(m_mutex);
  return m_owner + "/" + std::to_string(++m_nextData) + ".dat";
}

void Store::discard(const std::vector<fs::path>& files) {
  for (const fs::path& file : files) {
    std::error_code ec;
    bool large = fs::file_size(file, ec) > kDiscardInPlace && !ec;
    if (!large || !discardLater(file)) ::unlink(file.c_str());
  }
}

bool Store::discardLater(const fs::path& file) {
  std::lock_guard lock(m_mutex);
  fs::path area = m_staging / kDiscarded;
  std::error_code ec;
  fs::create_directory(area, ec);
  if (ec) return false;
  if (m_discardFd < 0) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
    pid_t pid = spawnRemover(ends[0], area, m_staging);
    ::close(ends[0]);
    reapRemovers(pid);
    if (pid < 0) {
      ::close(ends[1]);
      return false;
    }
    m_discardFd = ends[1];
  }
  fs::path to = area / (std::to_string(++m_discards) + ".dat");
  if (::rename(file.c_str(), to.c_str()) != 0) return false;
  std::string name = to.filename().string() + "\n";
  // A remover that has gone answers with an error, not with SIGPIPE: the file is removed here.
  if (::send(m_discardFd, name.data(), name.size(), MSG_NOSIGNAL) !=
      static_cast<ssize_t>(name.size()))
    ::unlink(to.c_str());
  return true;
}

// Read as it is written: the client folder may be one other users write to, so a link, a pipe
// or another user's file at the name is refused, never followed nor waited on.
std::optional<std::string> Store::keptPassword(const std::string& node) const {
  fs::path file = m_dir / "client" / (node + ".pwd");
  std::string text;
  if (!zkroot::readFileText(file.string(), text)) {
    if (errno == ELOOP || errno == EINVAL)
      throw StoreError("the kept password " + file.string() +
                       " is refused: a link, or not a plain file of this user's");
    return std::nullopt;
  }
  std::string password = text.substr(0, text.find('\n'));
  if (password.empty()) return std::nullopt;
  return password;
}

// The client folder may be one other users write to: the password goes into a file made new
// (readable by its owner only) and renamed over the name, never through what another user put
// there.
void Store::keepPassword(const std::string& node, const std::string& password) const {
  fs::path file = m_dir / "client" / (node + ".pwd");
  if (zkroot::replaceFile(file.string(), password, 0600, false) != zkroot::Replaced::Done)
    throw StoreError("cannot write " + file.string());
}

// A file made new: a name another user took in the data folder (a link to a file of theirs) is
// passed over for a random one, which the version then records.
StagedFile::StagedFile(Store& store, std::string name) : m_store(store), m_name(std::move(name)) {
  std::string first = store.dataPath(0, m_name).string();
  std::string folder = first.substr(0, first.rfind('/') + 1);
  std::string path;
  m_fd = zkroot::createNewFile(first, folder + "s", ".dat", 0600, nullptr, path);
  if (m_fd < 0) throw StoreError("cannot create " + first);
  m_path = path;
  m_name = m_name.substr(0, m_name.rfind('/') + 1) + m_path.filename().string();
}

StagedFile::~StagedFile() {
  if (m_fd >= 0) ::close(m_fd);
  if (!m_kept) m_store.discard({m_path});
}

bool StagedFile::write(const char* data, size_t size) {
  m_checksum.add(data, size);
  while (size > 0) {
    ssize_t done = ::write(m_fd, data, size);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) {
      m_error = done < 0 ? errno : ENOSPC;  // a write that takes nothing has no room
      return false;
    }
    data += done;
    size -= static_cast<size_t>(done);
    m_size += static_cast<uint64_t>(done);
  }
  // The write-back starts as soon as a step's worth has been written since it last started, as
  // a server writing a stream to its volumes does, and the data is flushed to the disk every
  // flush step: the disk's queue and its own cache would take a whole object, and the next flush
  // anybody makes, the commit's or a cancelled backup's catalogue writes, would wait until all
  // of it was written, whether the object is kept or discarded.
  if (m_size - m_writeBackFrom >= kWriteBackStep) {
    ::sync_file_range(m_fd, static_cast<off_t>(m_writeBackFrom),
                      static_cast<off_t>(m_size - m_writeBackFrom), SYNC_FILE_RANGE_WRITE);
    m_writeBackFrom = m_size;
  }
  if (m_size - m_flushedTo >= kFlushStep) return sync();
  return true;
}

// Once the data is on the disk, its pages leave the page cache: the store keeps an object on
// its volume, not in the client's memory. The pages go back to the free memory at once, and
// the next steps' writes take them again; kept, they would make every further MiB take pages
// the machine has not used for a while, whose first touch costs far more than the copy itself
// where the memory is a virtual machine's that its host takes back while it lies free (the
// write then spent most of its time in the kernel's copy into the page cache).
bool StagedFile::sync() {
  if (fdatasync(m_fd) != 0) {
    m_error = errno;
    return false;
  }
  m_flushedTo = m_size;
  // A page that the last step filled in part stays: the next write to it would read it back.
  static const uint64_t pageBytes = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
  uint64_t whole = m_size / pageBytes * pageBytes;
  if (whole > m_droppedTo) {
    ::posix_fadvise(m_fd, static_cast<off_t>(m_droppedTo), static_cast<off_t>(whole - m_droppedTo),
                    POSIX_FADV_DONTNEED);
    m_droppedTo = whole;
  }
  return true;
}

}  // namespace hublor
