#include "Corvanite.IO.ZipWriter.h"

#include <sched.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <limits>
#include <mutex>
#include <ostream>
#include <thread>

#include "Corvanite.Base.Exception.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.DateSerial.h"
#include "Corvanite.IO.Deflate.h"
#include "Corvanite.IO.Zip.h"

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
// Entries past this size are deflated in pieces of kPieceSize, each primed
// with the kDictSize bytes before it (deflate's whole window).
constexpr uint64_t kPieceThreshold = uint64_t{1} << 20;
constexpr size_t kPieceSize = size_t{1} << 20;
constexpr size_t kDictSize = size_t{32} << 10;
constexpr unsigned kMaxPieceThreads = 8;
static_assert(kDictSize <= kPieceSize, "a full piece primes the next");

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
      FDeflater(std::make_unique<TDeflater>()),
      FPieceThreshold(kPieceThreshold),
      FPieceThreads(DefaultPieceThreads()) {}

unsigned TZipWriter::DefaultPieceThreads() noexcept {
  unsigned cpus = std::thread::hardware_concurrency();
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) cpus = std::min(cpus, static_cast<unsigned>(CPU_COUNT(&set)));
  return cpus <= 1 ? 0 : std::min(cpus - 1, kMaxPieceThreads);
}

void TZipWriter::SetPieceDeflate(uint64_t AThreshold, unsigned AThreads) {
  if (FInEntry) throw Exception(kMsgState);
  FPieceThreshold = AThreshold;
  FPieceThreads = AThreads;
}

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
      Output(out, produced);
      d.Out += produced;
    } while (d.Z.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
    if (ASize == 0) break;
  }
}

void TZipWriter::Output(const uint8_t* AData, size_t ASize) {
  if (FHeld != nullptr) {
    FHeld->insert(FHeld->end(), AData, AData + ASize);
  } else {
    Emit(AData, ASize);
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
  if (FPieceThreads == 0) FDeflateThread = std::make_unique<TDeflateThread>(*this);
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
  d.Crc = 0;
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

// An entry past the threshold, deflated pigz-style: the caller cuts it into
// pieces of kPieceSize, each carrying the kDictSize bytes before it; up to
// the given number of threads each deflate a piece as a raw stream of its
// own primed with those bytes, ending it with a sync flush (the last with
// the end of the stream), so that the pieces one after the other are one
// deflate stream. Whichever thread finishes the oldest piece writes out the
// finished pieces in order and combines their CRCs; the caller waits only
// when a few pieces per thread are unfinished.
class TZipWriter::TPieceDeflater {
 public:
  TPieceDeflater(TZipWriter& AOwner, unsigned AThreads)
      : FOwner(AOwner), FMaxThreads(std::max(1u, AThreads)), FMaxQueued(FMaxThreads + 2) {}
  TPieceDeflater(const TPieceDeflater&) = delete;
  TPieceDeflater& operator=(const TPieceDeflater&) = delete;
  ~TPieceDeflater() { Stop(); }

  void Add(const uint8_t* AData, size_t ASize) {
    while (ASize > 0) {
      if (FCurrent == nullptr) FCurrent = TakePiece();
      if (FCurrent->Size - FCurrent->DictSize == kPieceSize) {
        // Full, and more follows: the next piece is primed with its tail.
        std::unique_ptr<TPiece> next = TakePiece();
        std::memcpy(next->In.get(), FCurrent->In.get() + FCurrent->Size - kDictSize, kDictSize);
        next->Size = next->DictSize = kDictSize;
        Submit(std::move(FCurrent));
        FCurrent = std::move(next);
      }
      const size_t take = std::min(ASize, kPieceSize - (FCurrent->Size - FCurrent->DictSize));
      std::memcpy(FCurrent->In.get() + FCurrent->Size, AData, take);
      FCurrent->Size += take;
      AData += take;
      ASize -= take;
    }
  }

  // Deflates the last piece, waits until every piece is written out and
  // stops the threads; rethrows the first failure of a thread.
  void Finish(uint32_t& ACrc, uint64_t& AOut) {
    if (FCurrent != nullptr) {
      FCurrent->Last = true;
      Submit(std::move(FCurrent));
    }
    {
      std::unique_lock<std::mutex> lock(FMutex);
      FProgress.wait(lock, [this] { return FFailure != nullptr || (FQueue.empty() && !FEmitting); });
    }
    Stop();
    if (FFailure != nullptr) std::rethrow_exception(FFailure);
    ACrc = FCrc;
    AOut = FOut;
  }

 private:
  struct TPiece {
    // The priming bytes, then the piece.
    std::unique_ptr<uint8_t[]> In = std::make_unique_for_overwrite<uint8_t[]>(kDictSize + kPieceSize);
    size_t Size = 0;
    size_t DictSize = 0;
    bool Last = false;
    bool Done = false;
    uint32_t Crc = 0;
    // Not cleared, so that only the pages written are resident.
    std::unique_ptr<uint8_t[]> Out;
    size_t OutCapacity = 0;
    size_t OutSize = 0;
  };

  // A worker's deflate stream, made once and reset for every piece.
  struct TStream {
    z_stream Z{};
    bool Initialised = false;
    ~TStream() {
      if (Initialised) deflateEnd(&Z);
    }
  };

  std::unique_ptr<TPiece> TakePiece() {
    std::unique_ptr<TPiece> piece;
    {
      const std::lock_guard<std::mutex> lock(FMutex);
      if (!FSpare.empty()) {
        piece = std::move(FSpare.back());
        FSpare.pop_back();
      }
    }
    if (piece == nullptr) piece = std::make_unique<TPiece>();
    piece->Size = 0;
    piece->DictSize = 0;
    piece->Last = false;
    piece->Done = false;
    piece->OutSize = 0;
    return piece;
  }

  void Submit(std::unique_ptr<TPiece> APiece) {
    bool spawn = false;
    {
      std::unique_lock<std::mutex> lock(FMutex);
      FProgress.wait(lock, [this] { return FFailure != nullptr || FQueue.size() < FMaxQueued; });
      if (FFailure != nullptr) std::rethrow_exception(FFailure);
      FQueue.push_back(std::move(APiece));
      // A thread more while every one is busy, up to the number allowed.
      spawn = FIdle == 0 && FWorkers.size() < FMaxThreads;
      if (!spawn) FWork.notify_one();
    }
    if (!spawn) return;
    try {
      FWorkers.emplace_back([this] { Run(); });
    } catch (...) {
      if (FWorkers.empty()) throw;  // the threads there are take the piece
    }
  }

  void Stop() {
    {
      const std::lock_guard<std::mutex> lock(FMutex);
      FStopping = true;
    }
    FWork.notify_all();
    for (std::thread& worker : FWorkers)
      if (worker.joinable()) worker.join();
    FWorkers.clear();
  }

  void Fail(std::exception_ptr AFailure) {
    if (FFailure == nullptr) FFailure = AFailure;
    FWork.notify_all();
    FProgress.notify_all();
  }

  static void Deflate(TPiece& APiece, TStream& AStream, int ALevel) {
    if (WriterDeflateIsFast(ALevel)) {
      // Compressed apart from the bytes before it (the fast compressor takes
      // no priming).
      const std::span<const uint8_t> data(APiece.In.get() + APiece.DictSize, APiece.Size - APiece.DictSize);
      APiece.Crc = ZipCrc32(0, data.data(), data.size());
      const size_t bound = DeflateRawPieceBound(data.size());
      if (APiece.OutCapacity < bound) {
        APiece.Out = std::make_unique_for_overwrite<uint8_t[]>(bound);
        APiece.OutCapacity = bound;
      }
      APiece.OutSize = DeflateRawPiece(data, ALevel, APiece.Last, APiece.Out.get());
      return;
    }
    z_stream& z = AStream.Z;
    if (!AStream.Initialised) {
      if (deflateInit2(&z, ALevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw Exception(kMsgDeflate);
      AStream.Initialised = true;
    } else if (deflateReset(&z) != Z_OK) {
      throw Exception(kMsgDeflate);
    }
    if (APiece.DictSize > 0 &&
        deflateSetDictionary(&z, APiece.In.get(), static_cast<uInt>(APiece.DictSize)) != Z_OK)
      throw Exception(kMsgDeflate);
    uint8_t* data = APiece.In.get() + APiece.DictSize;
    const size_t size = APiece.Size - APiece.DictSize;
    APiece.Crc = ZipCrc32(0, data, size);
    const size_t bound = deflateBound(&z, static_cast<uLong>(size)) + 64;
    if (APiece.OutCapacity < bound) {
      APiece.Out = std::make_unique_for_overwrite<uint8_t[]>(bound);
      APiece.OutCapacity = bound;
    }
    z.next_in = data;
    z.avail_in = static_cast<uInt>(size);
    const int flush = APiece.Last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
      z.next_out = APiece.Out.get() + APiece.OutSize;
      z.avail_out = static_cast<uInt>(APiece.OutCapacity - APiece.OutSize);
      const int rc = deflate(&z, flush);
      if (rc == Z_STREAM_ERROR) throw Exception(kMsgDeflate);
      APiece.OutSize = APiece.OutCapacity - z.avail_out;
      if (APiece.Last ? rc == Z_STREAM_END : z.avail_out != 0) break;
      std::unique_ptr<uint8_t[]> larger = std::make_unique_for_overwrite<uint8_t[]>(2 * APiece.OutCapacity);
      std::memcpy(larger.get(), APiece.Out.get(), APiece.OutSize);
      APiece.Out = std::move(larger);
      APiece.OutCapacity *= 2;
    }
  }

  void Run() {
    TStream stream;
    std::unique_lock<std::mutex> lock(FMutex);
    for (;;) {
      ++FIdle;
      FWork.wait(lock, [this] { return FStopping || FFailure != nullptr || FStarted < FQueue.size(); });
      --FIdle;
      if (FStopping || FFailure != nullptr) return;
      TPiece& piece = *FQueue[FStarted++];
      lock.unlock();
      try {
        Deflate(piece, stream, FOwner.FLevel);
      } catch (...) {
        lock.lock();
        Fail(std::current_exception());
        return;
      }
      lock.lock();
      piece.Done = true;
      EmitFinished(lock);
    }
  }

  // Writes out the finished pieces at the head of the queue, one thread at a
  // time, the lock released while writing.
  void EmitFinished(std::unique_lock<std::mutex>& ALock) {
    if (FEmitting) return;
    FEmitting = true;
    while (!FQueue.empty() && FQueue.front()->Done && !FStopping && FFailure == nullptr) {
      std::unique_ptr<TPiece> piece = std::move(FQueue.front());
      FQueue.pop_front();
      --FStarted;
      ALock.unlock();
      std::exception_ptr failure;
      try {
        FOwner.Output(piece->Out.get(), piece->OutSize);
        FCrc = static_cast<uint32_t>(
            crc32_combine(FCrc, piece->Crc, static_cast<z_off_t>(piece->Size - piece->DictSize)));
        FOut += piece->OutSize;
      } catch (...) {
        failure = std::current_exception();
      }
      ALock.lock();
      FSpare.push_back(std::move(piece));
      if (failure != nullptr) Fail(failure);
      FProgress.notify_all();
    }
    FEmitting = false;
    FProgress.notify_all();
  }

  TZipWriter& FOwner;
  const unsigned FMaxThreads;
  const size_t FMaxQueued;
  // The caller's piece being filled.
  std::unique_ptr<TPiece> FCurrent;
  // Written out by the thread that emits (one at a time), read after Stop.
  uint32_t FCrc = 0;
  uint64_t FOut = 0;
  // Under FMutex: the pieces given and not yet written out, in order (the
  // first FStarted taken by a thread), pieces to reuse, and the state.
  std::mutex FMutex;
  std::condition_variable FWork;
  std::condition_variable FProgress;
  std::deque<std::unique_ptr<TPiece>> FQueue;
  size_t FStarted = 0;
  std::vector<std::unique_ptr<TPiece>> FSpare;
  unsigned FIdle = 0;
  bool FEmitting = false;
  bool FStopping = false;
  std::exception_ptr FFailure;
  // The caller's only.
  std::vector<std::thread> FWorkers;
};

TZipWriter::~TZipWriter() = default;

void TZipWriter::Write(const void* AData, size_t ASize) {
  if (!FInEntry) throw Exception(kMsgState);
  if (ASize == 0) return;
  const auto* bytes = static_cast<const uint8_t*>(AData);
  if (FPieceThreads > 0) {
    WritePieces(bytes, ASize);
    return;
  }
  TDeflater& d = *FDeflater;
  d.Crc = ZipCrc32(d.Crc, bytes, ASize);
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

void TZipWriter::WritePieces(const uint8_t* AData, size_t ASize) {
  TDeflater& d = *FDeflater;
  d.In += ASize;
  if (FPieces == nullptr) {
    if (d.In <= FPieceThreshold) {
      FPending.insert(FPending.end(), AData, AData + ASize);
      return;
    }
    FPieces = std::make_unique<TPieceDeflater>(*this, FPieceThreads);
    FPieces->Add(FPending.data(), FPending.size());
    FPending.clear();
  }
  FPieces->Add(AData, ASize);
}

void TZipWriter::EndEntry() {
  if (!FInEntry) throw Exception(kMsgState);
  TDeflater& d = *FDeflater;
  if (FPieces != nullptr) {
    const std::unique_ptr<TPieceDeflater> pieces = std::move(FPieces);
    pieces->Finish(d.Crc, d.Out);
  } else if (FPieceThreads > 0) {
    // Within the threshold: one stream, as AddEntry makes it.
    d.Crc = ZipCrc32(d.Crc, FPending.data(), FPending.size());
    if (WriterDeflateIsFast(FLevel) && !FPending.empty()) {
      const std::vector<uint8_t> packed = DeflateRawForWriter(FPending, FLevel);
      Output(packed.data(), packed.size());
      d.Out += packed.size();
    } else {
      DeflateInput(FPending.data(), FPending.size(), true);
    }
    FPending.clear();
  } else {
    if (FDeflateThread != nullptr) {
      const std::unique_ptr<TDeflateThread> thread = std::move(FDeflateThread);
      thread->Finish();
    }
    DeflateInput(nullptr, 0, true);
  }
  FInEntry = false;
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
    // Without threads zlib's, as a held entry's stream is then.
    const std::vector<uint8_t> packed =
        FPieceThreads > 0 ? DeflateRawForWriter(ABytes, FLevel) : DeflateBuffer(ABytes, dwRaw, FLevel);
    entry.Method = 8;
    entry.Crc = ZipCrc32(0, ABytes.data(), ABytes.size());
    entry.Size = ABytes.size();
    entry.CompressedSize = packed.size();
    WriteLocalHeader(entry);
    Emit(packed.data(), packed.size());
    return;
  }
  StartEntry(AName);
  TEntry& entry = FEntries.back();
  entry.Method = 0;
  entry.Crc = ZipCrc32(0, ABytes.data(), ABytes.size());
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
