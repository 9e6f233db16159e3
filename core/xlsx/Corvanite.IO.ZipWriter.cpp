#include "Corvanite.IO.ZipWriter.h"

#include <zlib.h>

#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <cstring>
#include <limits>
#include <ostream>

#include "Corvanite.Base.Exception.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.DateSerial.h"

namespace corvanite {

namespace {

constexpr uint32_t kLocalHeaderSig = 0x04034b50;
constexpr uint32_t kDescriptorSig = 0x08074b50;
constexpr uint32_t kCentralSig = 0x02014b50;
constexpr uint32_t kEndSig = 0x06054b50;
constexpr uint16_t kVersionNeeded = 20;
constexpr uint16_t kFlagDescriptor = 0x0008;
constexpr uint16_t kFlagUtf8 = 0x0800;
constexpr uint64_t kMax32 = 0xFFFFFFFFu;
constexpr size_t kMaxEntries = 0xFFFF;
constexpr size_t kOutChunk = 1 << 16;
// A streamed entry deflates on the caller's thread up to this size, then on a
// thread of its own (a small part is not worth a thread).
constexpr uint64_t kThreadAfter = uint64_t{4} << 20;

constexpr char16_t kMsgWriteFailed[] = u"Could not write the ZIP archive";
constexpr char16_t kMsgTooLarge[] = u"ZIP archive too large";
constexpr char16_t kMsgDuplicate[] = u"Duplicate ZIP entry name: ";
constexpr char16_t kMsgState[] = u"ZIP archive is not open for this operation";
constexpr char16_t kMsgDeflate[] = u"Deflate failed";

void Put16(std::vector<uint8_t>& AOut, uint32_t AValue) {
  AOut.push_back(static_cast<uint8_t>(AValue & 0xFF));
  AOut.push_back(static_cast<uint8_t>((AValue >> 8) & 0xFF));
}

void Put32(std::vector<uint8_t>& AOut, uint64_t AValue) {
  for (int i = 0; i < 4; ++i) AOut.push_back(static_cast<uint8_t>((AValue >> (8 * i)) & 0xFF));
}

bool IsAscii(std::string_view AText) noexcept {
  for (const char c : AText)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

struct TZipWriter::TDeflater {
  z_stream Z{};
  bool Initialised = false;
  uint32_t Crc = 0;
  uint64_t In = 0;
  uint64_t Out = 0;

  ~TDeflater() {
    if (Initialised) deflateEnd(&Z);
  }
};

TZipWriter::TZipWriter(std::ostream& AStream, int ALevel, uint32_t ADosDateTime)
    : FStream(AStream),
      FLevel(ALevel < -1 || ALevel > 9 ? -1 : ALevel),
      FDosDateTime(ADosDateTime == 0 ? (((0u << 9) | (1u << 5) | 1u) << 16) : ADosDateTime),
      FDeflater(std::make_unique<TDeflater>()) {}

uint32_t TZipWriter::DosDateTimeFromSerial(double ASerial) noexcept {
  TDateTimeParts parts;
  if (!DecodeDateTimeSerial(ASerial, parts) || parts.Year < 1980 || parts.Year > 2107) return 0;
  const TTimeOfDay& t = parts.Time;
  const uint32_t date = (static_cast<uint32_t>(parts.Year - 1980) << 9) | (static_cast<uint32_t>(parts.Month) << 5) |
                        static_cast<uint32_t>(parts.Day);
  const uint32_t time = (static_cast<uint32_t>(t.Hour) << 11) | (static_cast<uint32_t>(t.Minute) << 5) |
                        static_cast<uint32_t>(t.Second / 2);
  return (date << 16) | time;
}

void TZipWriter::Emit(const void* AData, size_t ASize) {
  if (ASize == 0) return;
  FStream.write(static_cast<const char*>(AData), static_cast<std::streamsize>(ASize));
  if (!FStream) throw Exception(kMsgWriteFailed);
  FOffset += ASize;
}

bool TZipWriter::HasEntry(std::string_view AName) const { return FNames.count(std::string(AName)) != 0; }

void TZipWriter::StartEntry(std::string_view AName) {
  if (FClosed || FInEntry) throw Exception(kMsgState);
  if (FEntries.size() >= kMaxEntries || AName.size() > 0xFFFF || FOffset > kMax32) throw Exception(kMsgTooLarge);
  if (!FNames.emplace(AName).second) throw Exception(kMsgDuplicate + Utf8ToUtf16(AName));
  TEntry entry;
  entry.Name = std::string(AName);
  entry.Offset = FOffset;
  if (!IsAscii(AName)) entry.Flags |= kFlagUtf8;
  FEntries.push_back(std::move(entry));
}

void TZipWriter::WriteLocalHeader(const TEntry& AEntry) {
  std::vector<uint8_t> h;
  h.reserve(30 + AEntry.Name.size());
  Put32(h, kLocalHeaderSig);
  Put16(h, kVersionNeeded);
  Put16(h, AEntry.Flags);
  Put16(h, AEntry.Method);
  Put16(h, FDosDateTime & 0xFFFF);
  Put16(h, FDosDateTime >> 16);
  const bool descriptor = (AEntry.Flags & kFlagDescriptor) != 0;
  Put32(h, descriptor ? 0 : AEntry.Crc);
  Put32(h, descriptor ? 0 : AEntry.CompressedSize);
  Put32(h, descriptor ? 0 : AEntry.Size);
  Put16(h, static_cast<uint32_t>(AEntry.Name.size()));
  Put16(h, 0);
  h.insert(h.end(), AEntry.Name.begin(), AEntry.Name.end());
  Emit(h.data(), h.size());
}

void TZipWriter::DeflateInput(const uint8_t* AData, size_t ASize, bool AFinish) {
  TDeflater& d = *FDeflater;
  uint8_t out[kOutChunk];
  d.Z.next_in = const_cast<Bytef*>(AData);
  while (true) {
    const size_t chunk = std::min<size_t>(ASize, std::numeric_limits<uInt>::max());
    d.Z.avail_in = static_cast<uInt>(chunk);
    ASize -= chunk;
    const int flush = AFinish && ASize == 0 ? Z_FINISH : Z_NO_FLUSH;
    int rc = Z_OK;
    do {
      d.Z.next_out = out;
      d.Z.avail_out = sizeof out;
      rc = deflate(&d.Z, flush);
      if (rc == Z_STREAM_ERROR) throw Exception(kMsgDeflate);
      const size_t produced = sizeof out - d.Z.avail_out;
      if (FHeld != nullptr) {
        FHeld->insert(FHeld->end(), out, out + produced);
      } else {
        Emit(out, produced);
      }
      d.Out += produced;
    } while (d.Z.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
    if (ASize == 0) break;
  }
}

void TZipWriter::BeginEntry(std::string_view AName) {
  StartEntry(AName);
  TEntry& entry = FEntries.back();
  entry.Method = 8;
  entry.Flags |= kFlagDescriptor;
  WriteLocalHeader(entry);
  StartDeflate();
}

void TZipWriter::BeginHeldEntry(std::string_view AName) {
  StartEntry(AName);
  FEntries.back().Method = 8;
  FHeld = std::make_unique<std::vector<uint8_t>>();
  StartDeflate();
  FDeflateThread = std::make_unique<TDeflateThread>(*this);
}

void TZipWriter::StartDeflate() {
  TDeflater& d = *FDeflater;
  if (!d.Initialised) {
    if (deflateInit2(&d.Z, FLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
      throw Exception(kMsgDeflate);
    d.Initialised = true;
  } else if (deflateReset(&d.Z) != Z_OK) {
    throw Exception(kMsgDeflate);
  }
  d.Crc = static_cast<uint32_t>(crc32(0L, Z_NULL, 0));
  d.In = 0;
  d.Out = 0;
  FInEntry = true;
}

// An entry's pieces are compressed by a thread of their own while the caller
// makes the next ones (the thread also writes out those of a streamed entry);
// a few pieces wait at most.
struct TZipWriter::TDeflateThread {
  static constexpr size_t kMaxWaiting = 4;

  explicit TDeflateThread(TZipWriter& AOwner) : Worker([this, &AOwner] { Run(AOwner); }) {}
  ~TDeflateThread() { Stop(); }

  void Add(const uint8_t* AData, size_t ASize) {
    std::unique_lock<std::mutex> lock(Mutex);
    Drained.wait(lock, [this] { return Waiting.size() < kMaxWaiting || Failure != nullptr; });
    if (Failure != nullptr) std::rethrow_exception(Failure);
    std::vector<uint8_t> piece;
    if (!Spare.empty()) {
      piece = std::move(Spare.back());
      Spare.pop_back();
    }
    piece.assign(AData, AData + ASize);
    Waiting.push_back(std::move(piece));
    Filled.notify_one();
  }

  // Waits until every piece is compressed; rethrows the thread's failure.
  void Finish() {
    Stop();
    if (Failure != nullptr) std::rethrow_exception(Failure);
  }

 private:
  void Stop() {
    {
      const std::lock_guard<std::mutex> lock(Mutex);
      Done = true;
    }
    Filled.notify_one();
    if (Worker.joinable()) Worker.join();
  }

  void Run(TZipWriter& AOwner) {
    std::unique_lock<std::mutex> lock(Mutex);
    for (;;) {
      Filled.wait(lock, [this] { return !Waiting.empty() || Done; });
      if (Waiting.empty()) return;
      std::vector<uint8_t> piece = std::move(Waiting.front());
      Waiting.pop_front();
      lock.unlock();
      std::exception_ptr failure;
      try {
        AOwner.DeflateInput(piece.data(), piece.size(), false);
      } catch (...) {
        failure = std::current_exception();
      }
      lock.lock();
      Spare.push_back(std::move(piece));
      if (failure != nullptr) {
        Failure = failure;
        Waiting.clear();
        Drained.notify_all();
        return;
      }
      Drained.notify_all();
    }
  }

  std::mutex Mutex;
  std::condition_variable Filled;
  std::condition_variable Drained;
  std::deque<std::vector<uint8_t>> Waiting;
  std::vector<std::vector<uint8_t>> Spare;
  std::exception_ptr Failure;
  bool Done = false;
  std::thread Worker;  // last: it starts once the rest is built
};

TZipWriter::~TZipWriter() = default;

void TZipWriter::Write(const void* AData, size_t ASize) {
  if (!FInEntry) throw Exception(kMsgState);
  if (ASize == 0) return;
  const auto* bytes = static_cast<const uint8_t*>(AData);
  TDeflater& d = *FDeflater;
  for (size_t done = 0; done < ASize;) {
    const size_t chunk = std::min<size_t>(ASize - done, std::numeric_limits<uInt>::max());
    d.Crc = static_cast<uint32_t>(crc32(d.Crc, bytes + done, static_cast<uInt>(chunk)));
    done += chunk;
  }
  d.In += ASize;
  // The CRC and size stay with the caller's thread; the deflate of a held
  // entry, and of a streamed one past its first MiBs, goes to its own.
  if (FDeflateThread == nullptr && d.In > kThreadAfter) FDeflateThread = std::make_unique<TDeflateThread>(*this);
  if (FDeflateThread != nullptr) {
    FDeflateThread->Add(bytes, ASize);
    return;
  }
  DeflateInput(bytes, ASize, false);
}

void TZipWriter::EndEntry() {
  if (!FInEntry) throw Exception(kMsgState);
  if (FDeflateThread != nullptr) {
    const std::unique_ptr<TDeflateThread> thread = std::move(FDeflateThread);
    thread->Finish();
  }
  DeflateInput(nullptr, 0, true);
  FInEntry = false;
  TDeflater& d = *FDeflater;
  TEntry& entry = FEntries.back();
  entry.Crc = d.Crc;
  entry.Size = d.In;
  entry.CompressedSize = d.Out;
  if (entry.Size > kMax32 || entry.CompressedSize > kMax32) throw Exception(kMsgTooLarge);
  if (FHeld != nullptr) {
    const std::unique_ptr<std::vector<uint8_t>> held = std::move(FHeld);
    if (entry.Size == 0) {
      // Stored, as AddEntry writes an empty entry.
      entry.Method = 0;
      entry.Crc = 0;
      entry.CompressedSize = 0;
      held->clear();
    }
    WriteLocalHeader(entry);
    Emit(held->data(), held->size());
    return;
  }
  std::vector<uint8_t> h;
  Put32(h, kDescriptorSig);
  Put32(h, entry.Crc);
  Put32(h, entry.CompressedSize);
  Put32(h, entry.Size);
  Emit(h.data(), h.size());
}

void TZipWriter::AddEntry(std::string_view AName, std::span<const uint8_t> ABytes, TZipMethod AMethod) {
  if (ABytes.size() > kMax32) throw Exception(kMsgTooLarge);
  if (AMethod == zmDeflate && !ABytes.empty()) {
    // Compressed whole first so that the local header carries the sizes.
    StartEntry(AName);
    TEntry& entry = FEntries.back();
    uLongf bound = compressBound(static_cast<uLong>(ABytes.size())) + 64;
    std::vector<uint8_t> packed(bound);
    z_stream z{};
    if (deflateInit2(&z, FLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw Exception(kMsgDeflate);
    z.next_in = const_cast<Bytef*>(ABytes.data());
    z.avail_in = static_cast<uInt>(ABytes.size());
    z.next_out = packed.data();
    z.avail_out = static_cast<uInt>(packed.size());
    const int rc = deflate(&z, Z_FINISH);
    const size_t produced = packed.size() - z.avail_out;
    deflateEnd(&z);
    if (rc != Z_STREAM_END) throw Exception(kMsgDeflate);
    entry.Method = 8;
    entry.Crc = static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), ABytes.data(), static_cast<uInt>(ABytes.size())));
    entry.Size = ABytes.size();
    entry.CompressedSize = produced;
    WriteLocalHeader(entry);
    Emit(packed.data(), produced);
    return;
  }
  StartEntry(AName);
  TEntry& entry = FEntries.back();
  entry.Method = 0;
  entry.Crc = ABytes.empty()
                  ? 0
                  : static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), ABytes.data(), static_cast<uInt>(ABytes.size())));
  entry.Size = ABytes.size();
  entry.CompressedSize = ABytes.size();
  WriteLocalHeader(entry);
  Emit(ABytes.data(), ABytes.size());
}

void TZipWriter::AddEntry(std::string_view AName, std::string_view ABytes, TZipMethod AMethod) {
  AddEntry(AName, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(ABytes.data()), ABytes.size()), AMethod);
}

void TZipWriter::Close() {
  if (FClosed) return;
  if (FInEntry) throw Exception(kMsgState);
  const uint64_t start = FOffset;
  std::vector<uint8_t> h;
  for (const TEntry& e : FEntries) {
    h.clear();
    Put32(h, kCentralSig);
    Put16(h, kVersionNeeded | (3u << 8));  // made by: Unix
    Put16(h, kVersionNeeded);
    Put16(h, e.Flags);
    Put16(h, e.Method);
    Put16(h, FDosDateTime & 0xFFFF);
    Put16(h, FDosDateTime >> 16);
    Put32(h, e.Crc);
    Put32(h, e.CompressedSize);
    Put32(h, e.Size);
    Put16(h, static_cast<uint32_t>(e.Name.size()));
    Put16(h, 0);  // extra
    Put16(h, 0);  // comment
    Put16(h, 0);  // disk
    Put16(h, 0);  // internal attributes
    Put32(h, 0100644u << 16);  // external attributes: a regular file, rw-r--r--
    Put32(h, e.Offset);
    h.insert(h.end(), e.Name.begin(), e.Name.end());
    Emit(h.data(), h.size());
  }
  const uint64_t size = FOffset - start;
  if (start > kMax32 || size > kMax32) throw Exception(kMsgTooLarge);
  h.clear();
  Put32(h, kEndSig);
  Put16(h, 0);
  Put16(h, 0);
  Put16(h, static_cast<uint32_t>(FEntries.size()));
  Put16(h, static_cast<uint32_t>(FEntries.size()));
  Put32(h, size);
  Put32(h, start);
  Put16(h, 0);
  Emit(h.data(), h.size());
  FStream.flush();
  if (!FStream) throw Exception(kMsgWriteFailed);
  FClosed = true;
}

}  // namespace corvanite
