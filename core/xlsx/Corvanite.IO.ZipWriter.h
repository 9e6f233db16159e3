#pragma once
// The writing side of the ZIP container: entries deflated (raw deflate over
// zlib) or stored, written to the caller's stream as they come, so a part can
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
  // ALevel: a zlib level (-1 the default, 1 fastest .. 9 smallest). The DOS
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
  // EndEntry. Once a few MiB are written, the pieces are compressed and
  // written out on a thread of their own while the caller writes on (the
  // bytes are the same); nothing else may use the stream until EndEntry.
  void BeginEntry(std::string_view AName);
  void Write(const void* AData, size_t ASize);
  void Write(std::string_view AData) { Write(AData.data(), AData.size()); }
  void EndEntry();
  [[nodiscard]] bool InEntry() const noexcept { return FInEntry; }
  // A deflated entry written in pieces as after BeginEntry, its compressed
  // data held in memory until EndEntry so that the local header carries the
  // sizes (the bytes AddEntry writes for the same content): for a large part
  // that compresses well. The pieces are compressed on a thread of their own
  // while the caller writes on.
  void BeginHeldEntry(std::string_view AName);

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
  // The thread that compresses an entry's pieces; null while none runs.
  struct TDeflateThread;
  // Last: its thread stops before the rest is destroyed.
  std::unique_ptr<TDeflateThread> FDeflateThread;
};

}  // namespace corvanite
