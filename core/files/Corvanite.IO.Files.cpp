#include "Corvanite.IO.Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "Corvanite.Base.Clock.h"
#include "Corvanite.Base.Exception.h"
#include "Corvanite.Base.Text.h"

namespace corvanite {

namespace {

constexpr size_t kBufferSize = 64 * 1024;
constexpr char kTempSaveSuffix[] = ".corvanite.tmp";
constexpr char16_t kFileNotFoundText[] = u"File not found: ";

[[noreturn]] void RaiseSystemError(const char* AWhat, const std::string& APath, int AErrno) {
  throw Exception(U16(std::string(AWhat) + " \"" + APath + "\": " + std::strerror(AErrno)));
}

TSharedOpenFunc& SharedOpenFunc() {
  static TSharedOpenFunc func;
  return func;
}

TSaveFaultFunc& SaveFaultFunc() {
  static TSaveFaultFunc func;
  return func;
}

// The errno the test seam injects into a step of a save, else 0.
int InjectedSaveFault(std::string_view AStep) {
  const auto& f = SaveFaultFunc();
  return f ? f(AStep) : 0;
}

// A failed save, the target named with the system's reason; AKeptAt, when
// given, holds the complete new content.
[[noreturn]] void RaiseSaveError(const std::u16string& AFileName, int AErrno, const std::string& AKeptAt = {}) {
  std::u16string message = u"Cannot save to \"" + AFileName + u"\": " + U16(std::strerror(AErrno));
  if (!AKeptAt.empty()) message += u".\r\nYour changes were saved to:\r\n" + U16(AKeptAt);
  throw Exception(message);
}

int OpenForSharedRead(const std::string& APath) {
  if (const auto& f = SharedOpenFunc()) return f(APath);
  return ::open(APath.c_str(), O_RDONLY | O_CLOEXEC);
}

bool WriteAll(int AFd, const char* AData, size_t ACount) {
  while (ACount > 0) {
    if (const int fault = InjectedSaveFault("write")) {
      errno = fault;
      return false;
    }
    const ssize_t n = ::write(AFd, AData, ACount);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    AData += n;
    ACount -= static_cast<size_t>(n);
  }
  return true;
}

// A buffered output stream buffer over a descriptor; a failed write keeps
// its errno and makes every later write fail.
class TFdWriteBuf : public std::streambuf {
 public:
  explicit TFdWriteBuf(int AFd) : FFd(AFd), FBuffer(kBufferSize) {
    setp(FBuffer.data(), FBuffer.data() + FBuffer.size());
  }
  [[nodiscard]] int Error() const noexcept { return FErrno; }
  bool Flush() {
    if (FErrno != 0) return false;
    const size_t n = static_cast<size_t>(pptr() - pbase());
    if (n > 0 && !WriteAll(FFd, pbase(), n)) {
      FErrno = errno != 0 ? errno : EIO;
      return false;
    }
    setp(FBuffer.data(), FBuffer.data() + FBuffer.size());
    return true;
  }

 protected:
  int_type overflow(int_type ACh) override {
    if (!Flush()) return traits_type::eof();
    if (!traits_type::eq_int_type(ACh, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(ACh);
      pbump(1);
    }
    return traits_type::not_eof(ACh);
  }
  std::streamsize xsputn(const char* AData, std::streamsize ACount) override {
    const auto room = epptr() - pptr();
    if (ACount <= room) {
      std::memcpy(pptr(), AData, static_cast<size_t>(ACount));
      pbump(static_cast<int>(ACount));
      return ACount;
    }
    if (!Flush()) return 0;
    if (static_cast<size_t>(ACount) >= FBuffer.size()) {
      if (!WriteAll(FFd, AData, static_cast<size_t>(ACount))) {
        FErrno = errno != 0 ? errno : EIO;
        return 0;
      }
      return ACount;
    }
    std::memcpy(pptr(), AData, static_cast<size_t>(ACount));
    pbump(static_cast<int>(ACount));
    return ACount;
  }
  int sync() override { return Flush() ? 0 : -1; }
  pos_type seekoff(off_type AOffset, std::ios_base::seekdir ADir, std::ios_base::openmode AWhich) override {
    // Only telling the position is supported (writers may ask for tellp).
    if (ADir != std::ios_base::cur || AOffset != 0 || (AWhich & std::ios_base::out) == 0) return pos_type(off_type(-1));
    if (!Flush()) return pos_type(off_type(-1));
    const off_t pos = ::lseek(FFd, 0, SEEK_CUR);
    return pos < 0 ? pos_type(off_type(-1)) : pos_type(off_type(pos));
  }

 private:
  int FFd;
  std::vector<char> FBuffer;
  int FErrno = 0;
};

class TFdCloser {
 public:
  explicit TFdCloser(int AFd) noexcept : FFd(AFd) {}
  TFdCloser(const TFdCloser&) = delete;
  TFdCloser& operator=(const TFdCloser&) = delete;
  ~TFdCloser() {
    if (FFd >= 0) ::close(FFd);
  }
  [[nodiscard]] int Get() const noexcept { return FFd; }
  int Release() noexcept {
    const int fd = FFd;
    FFd = -1;
    return fd;
  }

 private:
  int FFd;
};

bool IsRegularFile(const std::string& APath) {
  struct stat st {};
  return ::stat(APath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string FileNamePart(const std::string& APath) {
  const size_t slash = APath.find_last_of('/');
  return slash == std::string::npos ? APath : APath.substr(slash + 1);
}

// "hhnnsszzz" of the clock's local time.
std::string TimeStampText() {
  const double serial = NowDateTime();
  double frac = serial - std::floor(serial);
  auto ms = static_cast<int64_t>(std::llround(frac * 86400000.0));
  if (ms >= 86400000) ms = 86399999;
  char text[16];
  std::snprintf(text, sizeof text, "%02d%02d%02d%03d", static_cast<int>(ms / 3600000),
                static_cast<int>(ms / 60000 % 60), static_cast<int>(ms / 1000 % 60), static_cast<int>(ms % 1000));
  return text;
}

// Copies the source into a new, exclusively created 0600 file in the
// per-user folder and returns a stream over it that owns the copy.
TFileReadStreamPtr OpenReadCopy(const std::string& ASource) {
  const std::string folder = UserTempFolder();
  const std::string stamp = TimeStampText();
  const std::string name = FileNamePart(ASource);
  std::string path;
  int out = -1;
  for (int attempt = 0; out < 0; ++attempt) {
    path = folder;
    path += "/corvanite_";
    path += stamp;
    if (attempt > 0) {
      path += '-';
      path += std::to_string(attempt);
    }
    path += '_';
    path += name;
    out = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0 && (errno != EEXIST || attempt >= 1000)) RaiseSystemError("Cannot create file", path, errno);
  }
  TFdCloser outFd(out);
  auto removeCopy = [&] { ::unlink(path.c_str()); };
  const int in = ::open(ASource.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    const int err = errno;
    removeCopy();
    RaiseSystemError("Cannot copy file", ASource, err);
  }
  TFdCloser inFd(in);
  std::vector<char> buffer(kBufferSize);
  for (;;) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      removeCopy();
      RaiseSystemError("Cannot copy file", ASource, err);
    }
    if (!WriteAll(out, buffer.data(), static_cast<size_t>(n))) {
      const int err = errno;
      removeCopy();
      RaiseSystemError("Cannot write file", path, err);
    }
  }
  if (::lseek(out, 0, SEEK_SET) != 0) {
    const int err = errno;
    removeCopy();
    RaiseSystemError("Cannot read file", path, err);
  }
  return std::make_unique<TFileReadStream>(outFd.Release(), path, true);
}

mode_t CurrentUmask() {
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

// Gives the new file the target's owner (where allowed) and mode; without a
// target, the mode a newly created file would get. When the group cannot be
// kept, the group gets no rights rather than those meant for another group.
void MatchTargetAttributes(int AFd, const std::string& ATarget) {
  struct stat target {};
  mode_t mode;
  if (::stat(ATarget.c_str(), &target) == 0 && S_ISREG(target.st_mode)) {
    mode = target.st_mode & 07777;
    struct stat own {};
    if (::fstat(AFd, &own) == 0 && (own.st_uid != target.st_uid || own.st_gid != target.st_gid)) {
      if (::fchown(AFd, target.st_uid, target.st_gid) != 0) {
        if (::fchown(AFd, static_cast<uid_t>(-1), target.st_gid) != 0 && own.st_gid != target.st_gid)
          mode &= ~static_cast<mode_t>(S_IRWXG);
      }
    }
    mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
  } else {
    mode = 0666 & ~CurrentUmask();
  }
  ::fchmod(AFd, mode);
}

void SyncDirectory(const std::string& ADir) {
  const int fd = ::open(ADir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

namespace files_detail {

TFdReadBuf::TFdReadBuf(int AFd) : FFd(AFd), FBuffer(kBufferSize) { setg(FBuffer.data(), FBuffer.data(), FBuffer.data()); }

TFdReadBuf::~TFdReadBuf() = default;

TFdReadBuf::int_type TFdReadBuf::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  FBufferStart += static_cast<off_t>(egptr() - eback());
  for (;;) {
    const ssize_t n = ::read(FFd, FBuffer.data(), FBuffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      setg(FBuffer.data(), FBuffer.data(), FBuffer.data());
      return traits_type::eof();
    }
    setg(FBuffer.data(), FBuffer.data(), FBuffer.data() + n);
    return traits_type::to_int_type(*gptr());
  }
}

std::streamsize TFdReadBuf::xsgetn(char* AData, std::streamsize ACount) {
  std::streamsize done = 0;
  while (done < ACount) {
    const auto avail = egptr() - gptr();
    if (avail > 0) {
      const auto n = std::min<std::streamsize>(avail, ACount - done);
      std::memcpy(AData + done, gptr(), static_cast<size_t>(n));
      gbump(static_cast<int>(n));
      done += n;
      continue;
    }
    if (ACount - done >= static_cast<std::streamsize>(FBuffer.size())) {
      // Large reads bypass the buffer.
      FBufferStart += static_cast<off_t>(egptr() - eback());
      setg(FBuffer.data(), FBuffer.data(), FBuffer.data());
      const ssize_t n = ::read(FFd, AData + done, static_cast<size_t>(ACount - done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      FBufferStart += static_cast<off_t>(n);
      done += n;
      continue;
    }
    if (traits_type::eq_int_type(underflow(), traits_type::eof())) break;
  }
  return done;
}

TFdReadBuf::pos_type TFdReadBuf::seekoff(off_type AOffset, std::ios_base::seekdir ADir, std::ios_base::openmode AWhich) {
  if ((AWhich & std::ios_base::in) == 0) return pos_type(off_type(-1));
  const off_t current = FBufferStart + static_cast<off_t>(gptr() - eback());
  off_t target;
  if (ADir == std::ios_base::beg) {
    target = static_cast<off_t>(AOffset);
  } else if (ADir == std::ios_base::cur) {
    target = current + static_cast<off_t>(AOffset);
  } else {
    struct stat st {};
    if (::fstat(FFd, &st) != 0) return pos_type(off_type(-1));
    target = st.st_size + static_cast<off_t>(AOffset);
  }
  if (target < 0) return pos_type(off_type(-1));
  // Within the buffer: move the read pointer only.
  const off_t bufferEnd = FBufferStart + static_cast<off_t>(egptr() - eback());
  if (target >= FBufferStart && target <= bufferEnd) {
    setg(eback(), eback() + (target - FBufferStart), egptr());
    return pos_type(off_type(target));
  }
  if (::lseek(FFd, target, SEEK_SET) < 0) return pos_type(off_type(-1));
  FBufferStart = target;
  setg(FBuffer.data(), FBuffer.data(), FBuffer.data());
  return pos_type(off_type(target));
}

TFdReadBuf::pos_type TFdReadBuf::seekpos(pos_type APos, std::ios_base::openmode AWhich) {
  return seekoff(off_type(APos), std::ios_base::beg, AWhich);
}

std::streamsize TFdReadBuf::showmanyc() {
  struct stat st {};
  if (::fstat(FFd, &st) != 0) return 0;
  const off_t current = FBufferStart + static_cast<off_t>(egptr() - eback());
  return st.st_size > current ? static_cast<std::streamsize>(st.st_size - current) : -1;
}

}  // namespace files_detail

TFileReadStream::TFileReadStream(int AFd, std::string APath, bool AOwnsFile)
    : std::istream(nullptr), FFd(AFd), FBuf(AFd), FPath(std::move(APath)), FOwnsFile(AOwnsFile) {
  rdbuf(&FBuf);
}

TFileReadStream::~TFileReadStream() {
  ::close(FFd);
  if (FOwnsFile) ::unlink(FPath.c_str());
}

std::streamsize TFileReadStream::Size() const {
  struct stat st {};
  return ::fstat(FFd, &st) == 0 ? static_cast<std::streamsize>(st.st_size) : 0;
}

void SetSharedOpenFuncForTesting(TSharedOpenFunc AFunc) { SharedOpenFunc() = std::move(AFunc); }

std::string UserTempFolder() {
  std::string base;
  std::string name;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat st {};
  if (runtime != nullptr && runtime[0] == '/' && ::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) &&
      st.st_uid == ::getuid()) {
    base = runtime;
    name = "corvanite";
  } else {
    std::error_code ec;
    base = std::filesystem::temp_directory_path(ec).string();
    if (ec || base.empty()) base = "/tmp";
    name = "corvanite-" + std::to_string(::getuid());
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  const std::string folder = base + "/" + name;
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) RaiseSystemError("Cannot create folder", folder, errno);
  struct stat own {};
  if (::lstat(folder.c_str(), &own) != 0) RaiseSystemError("Cannot use folder", folder, errno);
  if (!S_ISDIR(own.st_mode) || own.st_uid != ::getuid() || (own.st_mode & 077) != 0)
    throw Exception(U16("Cannot use folder \"" + folder + "\": not a private folder of this user"));
  return folder;
}

void OpenSharedReadStream(const std::u16string& AFileName, TFileReadStreamPtr& AStream, bool& AIsTempCopy) {
  AStream.reset();
  AIsTempCopy = false;
  const std::string path = U8(AFileName);
  if (!IsRegularFile(path)) throw Exception(kFileNotFoundText + AFileName);
  const int fd = OpenForSharedRead(path);
  if (fd >= 0) {
    AStream = std::make_unique<TFileReadStream>(fd, path, false);
    return;
  }
  AStream = OpenReadCopy(path);
  AIsTempCopy = true;
}

namespace {

// The file a save replaces: a symbolic link is followed to the file it names
// (which need not exist yet), so the link stays and its target is updated.
std::string ResolveSaveTarget(const std::u16string& AFileName) {
  std::string path = U8(AFileName);
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
    if (n < 0) RaiseSaveError(AFileName, errno);
    link.resize(static_cast<size_t>(n));
    const size_t slash = path.find_last_of('/');
    path = link.starts_with('/') || slash == std::string::npos ? link : path.substr(0, slash + 1) + link;
  }
  RaiseSaveError(AFileName, ELOOP);
}

}  // namespace

void SetSaveFaultForTesting(TSaveFaultFunc AFunc) { SaveFaultFunc() = std::move(AFunc); }

void SaveToFileViaTemp(const std::u16string& AFileName, const TWriteStreamProc& AWriteProc) {
  const std::string target = ResolveSaveTarget(AFileName);
  const size_t slash = target.find_last_of('/');
  const std::string dir = slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  if (name.empty()) throw Exception(U16("Cannot create file \"" + target + "\": " + std::strerror(EISDIR)));
  const std::string prefix = slash == std::string::npos ? "" : dir;

  // mkstemps creates the file with O_CREAT | O_EXCL (never through a link), mode 0600.
  std::string tempPath = prefix + name + ".XXXXXX" + kTempSaveSuffix;
  const int fd = ::mkstemps(tempPath.data(), static_cast<int>(sizeof kTempSaveSuffix - 1));
  if (fd < 0) RaiseSystemError("Cannot create file", prefix + name + kTempSaveSuffix, errno);
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  TFdCloser closer(fd);
  bool keepTemp = false;
  struct TRemoveTemp {
    const std::string& Path;
    const bool& Keep;
    ~TRemoveTemp() {
      if (!Keep) ::unlink(Path.c_str());
    }
  } removeTemp{tempPath, keepTemp};

  {
    TFdWriteBuf buf(fd);
    std::ostream out(&buf);
    try {
      AWriteProc(out);
    } catch (...) {
      // A writer that gives up on a failed stream says less than the system.
      if (buf.Error() != 0) RaiseSaveError(AFileName, buf.Error());
      throw;
    }
    if (out.bad() || !buf.Flush()) RaiseSaveError(AFileName, buf.Error() != 0 ? buf.Error() : EIO);
  }
  MatchTargetAttributes(fd, target);
  if (::fsync(fd) != 0) RaiseSaveError(AFileName, errno);
  if (::close(closer.Release()) != 0) RaiseSaveError(AFileName, errno);

  const int renameFault = InjectedSaveFault("rename");
  if (renameFault != 0 || ::rename(tempPath.c_str(), target.c_str()) != 0) {
    keepTemp = true;
    RaiseSaveError(AFileName, renameFault != 0 ? renameFault : errno, tempPath);
  }
  keepTemp = true;  // it is the target now
  SyncDirectory(dir);
}

}  // namespace corvanite
