#pragma once
// How every file format opens and saves files.
//
// OpenSharedReadStream(name, stream, isTempCopy) opens a file for reading.
// When the file exists but cannot be opened, it reads a private copy instead
// (isTempCopy true): the copy lives in the per-user temporary folder
// (UserTempFolder, mode 0700), is created exclusively with mode 0600 and is
// deleted when its stream is destroyed. A missing file (or a directory)
// raises "File not found: <name>".
//
// SaveToFileViaTemp(name, writeProc) writes the whole content through
// writeProc into a uniquely named file beside the target (created
// exclusively, never through a link, name ending ".corvanite.tmp"), flushes
// it to disk, gives it the target's mode (and owner where allowed), and
// renames it over the target, so the target never stops existing. A target
// that is a symbolic link is followed: the file it names is written (created
// when the link dangles) and the link stays. When writeProc raises or a write
// fails, the temporary file is removed and the target is byte-identical; a
// failed write, flush or rename raises "Cannot save to "<name>": <the
// system's reason>" (a writer's own error gives way to the system's reason);
// when only the rename fails, the complete content stays in the temporary
// file and the message names it.
//
// Loading any format into an open workbook: load into a fresh TWorkbook, then
// TWorkbook::TakeContentFrom, so a failed load leaves the open one as it was.

#include <functional>
#include <istream>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

namespace corvanite {

// Writes the whole file content into the stream it is given. A failed
// stream (badbit) after the call counts as a failed write.
using TWriteStreamProc = std::function<void(std::ostream& AStream)>;

namespace files_detail {

// A buffered, seekable read-only stream buffer over a POSIX file descriptor.
class TFdReadBuf : public std::streambuf {
 public:
  explicit TFdReadBuf(int AFd);
  TFdReadBuf(const TFdReadBuf&) = delete;
  TFdReadBuf& operator=(const TFdReadBuf&) = delete;
  ~TFdReadBuf() override;

 protected:
  int_type underflow() override;
  std::streamsize xsgetn(char* AData, std::streamsize ACount) override;
  pos_type seekoff(off_type AOffset, std::ios_base::seekdir ADir, std::ios_base::openmode AWhich) override;
  pos_type seekpos(pos_type APos, std::ios_base::openmode AWhich) override;
  std::streamsize showmanyc() override;

 private:
  int FFd;
  std::vector<char> FBuffer;
  off_t FBufferStart = 0;  // file offset of FBuffer[0]
};

}  // namespace files_detail

// A read stream over a file. A stream over a temporary copy owns its path
// and deletes the file when it is destroyed.
class TFileReadStream : public std::istream {
 public:
  TFileReadStream(int AFd, std::string APath, bool AOwnsFile);
  TFileReadStream(const TFileReadStream&) = delete;
  TFileReadStream& operator=(const TFileReadStream&) = delete;
  ~TFileReadStream() override;

  // The path in the file system's encoding (UTF-8).
  [[nodiscard]] const std::string& Path() const noexcept { return FPath; }
  [[nodiscard]] bool OwnsFile() const noexcept { return FOwnsFile; }
  // The size of the file in bytes.
  [[nodiscard]] std::streamsize Size() const;

 private:
  int FFd;
  files_detail::TFdReadBuf FBuf;
  std::string FPath;
  bool FOwnsFile;
};

using TFileReadStreamPtr = std::unique_ptr<TFileReadStream>;

// AStream is reset first; on return it reads the file from position 0 and is
// owned by the caller. Every failure raises.
void OpenSharedReadStream(const std::u16string& AFileName, TFileReadStreamPtr& AStream, bool& AIsTempCopy);

// Produces AFileName from what AWriteProc writes (see the unit comment).
void SaveToFileViaTemp(const std::u16string& AFileName, const TWriteStreamProc& AWriteProc);

// The per-user temporary folder (created with mode 0700 when missing, and
// refused when it is a link, not a directory, not ours, or open to others):
// $XDG_RUNTIME_DIR/corvanite when that is set, else <system temp>/corvanite-<uid>.
[[nodiscard]] std::string UserTempFolder();

// Test seam: the open that OpenSharedReadStream tries first. It returns a
// file descriptor, or -1 with errno set. An empty function restores open(2).
using TSharedOpenFunc = std::function<int(const std::string& APath)>;
void SetSharedOpenFuncForTesting(TSharedOpenFunc AFunc);

// Test seam: asked before each write ("write") and the final rename
// ("rename") of SaveToFileViaTemp; a non-zero errno makes that call fail with
// it (a full disk, a busy target). An empty function injects nothing.
using TSaveFaultFunc = std::function<int(std::string_view AStep)>;
void SetSaveFaultForTesting(TSaveFaultFunc AFunc);

}  // namespace corvanite
