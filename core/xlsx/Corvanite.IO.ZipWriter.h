#pragma once
// The writing side of the ZIP container: entries deflated (raw deflate, by
// libdeflate or zlib: WriterDeflateIsFast) or stored, written to the caller's stream as they come, so a part can
// be streamed into its entry without being held whole in memory. Streamed
// entries carry their CRC and sizes in a data descriptor after the data;
// entries given whole, and held entries, carry them in the local header.
// Names are UTF-8.
// Raises corvanite::Exception on a write failure, a duplicate name and
// beyond the classic format's limits (65535 entries, 4 GiB).

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "Corvanite.Base.Object.h"

namespace corvanite {

enum TZipMethod : uint8_t { zmStored, zmDeflate };

class TZipWriter : public TObject {
 public:
  // ALevel: a zlib level (-1 the default, 1 fastest .. 9 smallest), given
  // to libdeflate where the build has it (WriterDeflateIsFast). The DOS
  // time stamp of every entry is that of ADosDateTime (date << 16 | time);
  // 0 gives 1980-01-01 00:00.
  explicit TZipWriter(std::ostream& AStream, int ALevel = -1, uint32_t ADosDateTime = 0);
  TZipWriter(const TZipWriter&) = delete;
  TZipWriter& operator=(const TZipWriter&) = delete;
  ~TZipWriter() override;

  // A whole entry.
  void AddEntry(std::string_view AName, std::span<const uint8_t> ABytes, TZipMethod AMethod = zmDeflate);
  void AddEntry(std::string_view AName, std::string_view ABytes, TZipMethod AMethod = zmDeflate);

  // A deflated entry written in pieces: BeginEntry, any number of Write,
  // EndEntry. The data is compressed and written out on other threads while
  // the caller writes on (see SetPieceDeflate); nothing else may use the
  // stream until EndEntry.
  void BeginEntry(std::string_view AName);
  void Write(const void* AData, size_t ASize);
  void Write(std::string_view AData) { Write(AData.data(), AData.size()); }
  void EndEntry();
  [[nodiscard]] bool InEntry() const noexcept { return FInEntry; }
  // A deflated entry written in pieces as after BeginEntry, its compressed
  // data held in memory until EndEntry so that the local header carries the
  // sizes (the bytes AddEntry writes for the same content): for a large part
  // that compresses well. The pieces are compressed on other threads while
  // the caller writes on.
  void BeginHeldEntry(std::string_view AName);

  // How entries written in pieces are compressed. One of at most
  // AThreshold bytes is a single deflate stream, the bytes AddEntry writes
  // for it. A larger one is deflated in independent pieces of 1 MiB, each
  // primed with the 32 KiB before it (by zlib; libdeflate takes no priming),
  // on up to AThreads threads: one valid deflate stream of a little more
  // than a single stream, the same for any number of threads. With 0
  // threads every entry is a single stream of zlib's, deflated on the
  // caller's thread and, past its first MiBs, on one other.
  // The default: 1 MiB and DefaultPieceThreads(). Not while an entry is open.
  void SetPieceDeflate(uint64_t AThreshold, unsigned AThreads);
  // The processors this process may run on less one (the caller's), at most
  // 8; 0 on a single processor.
  [[nodiscard]] static unsigned DefaultPieceThreads() noexcept;

  // Writes the central directory; nothing may be added afterwards.
  void Close();

  // True when an entry of this name (compared exactly) was added.
  [[nodiscard]] bool HasEntry(std::string_view AName) const;
  [[nodiscard]] uint64_t BytesWritten() const noexcept { return FOffset; }

  // The DOS date and time of a UTC moment given as a date serial.
  [[nodiscard]] static uint32_t DosDateTimeFromSerial(double ASerial) noexcept;

 private:
  struct TEntry {
    std::string Name;
    uint16_t Flags = 0;
    uint16_t Method = 0;
    uint32_t Crc = 0;
    uint64_t CompressedSize = 0;
    uint64_t Size = 0;
    uint64_t Offset = 0;
  };
  struct TDeflater;

  void StartEntry(std::string_view AName);
  void WriteLocalHeader(const TEntry& AEntry);
  void StartDeflate();
  void Emit(const void* AData, size_t ASize);
  void DeflateInput(const uint8_t* AData, size_t ASize, bool AFinish);
  // Compressed data of the open entry: held, or written out.
  void Output(const uint8_t* AData, size_t ASize);
  void WritePieces(const uint8_t* AData, size_t ASize);

  std::ostream& FStream;
  int FLevel;
  uint32_t FDosDateTime;
  std::unique_ptr<TDeflater> FDeflater;
  std::vector<TEntry> FEntries;
  std::unordered_set<std::string> FNames;
  uint64_t FOffset = 0;
  bool FInEntry = false;
  bool FClosed = false;
  // The compressed data of a held entry; null while no held entry is open.
  std::unique_ptr<std::vector<uint8_t>> FHeld;
  uint64_t FPieceThreshold;
  unsigned FPieceThreads;
  // The data of an entry written in pieces, while it is within the threshold.
  std::vector<uint8_t> FPending;
  // The thread that compresses a single-stream entry; null while none runs.
  struct TDeflateThread;
  // The threads that compress an entry past the threshold; null while none run.
  class TPieceDeflater;
  // Last: their threads stop before the rest is destroyed.
  std::unique_ptr<TDeflateThread> FDeflateThread;
  std::unique_ptr<TPieceDeflater> FPieces;
};

}  // namespace corvanite
