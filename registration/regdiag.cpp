#include "regdiag.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>

#include "newfile.h"

namespace {

std::ostream* gDiagP = nullptr;  // set on the user-interface thread only

// Appends to a file each line as it ends, with one write, so that every line finished before
// the wizard is killed is in the file (a buffer of the stream's own would hold them until a
// normal exit). An unfinished line goes out on a flush or at the end. The pending text is
// guarded: the transport's worker logs beside the user-interface thread.
class LineFileBuffer : public std::streambuf {
 public:
  explicit LineFileBuffer(int fd) : m_fd(fd) {}
  ~LineFileBuffer() override {
    sync();
    ::close(m_fd);
  }
  LineFileBuffer(const LineFileBuffer&) = delete;
  LineFileBuffer& operator=(const LineFileBuffer&) = delete;

 protected:
  int overflow(int c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    char ch = traits_type::to_char_type(c);
    return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
  }
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pending.append(text, static_cast<std::size_t>(count));
    std::size_t end = m_pending.rfind('\n');
    if (end != std::string::npos && !writeOut(end + 1)) return 0;
    return count;
  }
  int sync() override {
    std::lock_guard<std::mutex> lock(m_mutex);
    return writeOut(m_pending.size()) ? 0 : -1;
  }

 private:
  // Writes the first `size` pending bytes; false when the file refuses them (they are dropped).
  bool writeOut(std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
      ssize_t written = ::write(m_fd, m_pending.data() + done, size - done);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) break;
      done += static_cast<std::size_t>(written);
    }
    m_pending.erase(0, size);
    return done == size;
  }

  int m_fd;
  std::mutex m_mutex;
  std::string m_pending;  // guarded by m_mutex
};

// A stream that owns its buffer.
class LineFileStream : public std::ostream {
 public:
  explicit LineFileStream(int fd) : std::ostream(nullptr), m_buffer(fd) { rdbuf(&m_buffer); }

 private:
  LineFileBuffer m_buffer;
};

// TAMREL_DEBUG_LOG names the file the stream is appended to; without it the stream is
// dropped, so an ordinary start writes nothing on standard error. The dropped stream has no
// buffer, which leaves it failed: every insertion returns at once, formatting nothing, so a
// request of many MiB costs nothing to log when no log is open.
std::ostream& defaultStream() {
  static std::unique_ptr<std::ostream> stream = [] {
    const char* path = std::getenv("TAMREL_DEBUG_LOG");
    if (path != nullptr && *path != '\0') {
      if (std::unique_ptr<std::ostream> file = regOpenDiagLog(path)) return file;
    }
    return std::make_unique<std::ostream>(nullptr);
  }();
  return *stream;
}

}  // namespace

std::unique_ptr<std::ostream> regOpenDiagLog(const std::string& path) {
  // The user names the file: in a folder other users write to, a link there is not followed.
  int fd = zkroot::openForAppend(path, 0644);
  if (fd < 0) return nullptr;
  return std::make_unique<LineFileStream>(fd);
}

std::ostream& regDiag() {
  return gDiagP != nullptr ? *gDiagP : defaultStream();
}

void regSetDiag(std::ostream* out) {
  gDiagP = out;
}
