// Entries deflated in pieces on several threads: the same content, CRC and
// sizes as one stream, a compressed size close to it, the same bytes for any
// number of threads, readable by other archivers; abandoned entries end the
// threads.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "Corvanite.IO.Deflate.h"
#include "Corvanite.IO.ZipWriter.h"
#include "XlsxWriterSupport.h"

namespace corvanite {
namespace {

using namespace xlsx_writer_test;

constexpr size_t kMiB = size_t{1} << 20;

// ASize bytes from a seeded generator: runs of cell markup, which compress
// well, between runs of random bytes, which do not.
std::string MixedContent(size_t ASize, uint32_t ASeed) {
  std::mt19937 random(ASeed);
  std::string out;
  out.reserve(ASize + 64);
  while (out.size() < ASize) {
    const size_t end = out.size() + 1 + random() % 300000;
    if (random() % 4 == 0) {
      while (out.size() < end) out.push_back(static_cast<char>(random()));
    } else {
      while (out.size() < end)
        out += "<c r=\"A" + std::to_string(random() % 100000) + "\"><v>" + std::to_string(random() % 1000) + "</v></c>";
    }
  }
  out.resize(ASize);
  return out;
}

struct TCentralEntry {
  std::string Name;
  uint32_t Crc = 0;
  uint64_t CompressedSize = 0;
  uint64_t Size = 0;
};

uint32_t Le(const std::string& ABytes, size_t AAt, int AWidth) {
  uint32_t value = 0;
  for (int i = AWidth - 1; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(ABytes[AAt + i]);
  return value;
}

// The central directory of a package without an archive comment.
std::vector<TCentralEntry> CentralDirectory(const std::string& ABytes) {
  std::vector<TCentralEntry> entries;
  const size_t end = ABytes.size() - 22;
  EXPECT_EQ(Le(ABytes, end, 4), 0x06054b50u);
  size_t at = Le(ABytes, end + 16, 4);
  for (uint32_t n = Le(ABytes, end + 10, 2); n > 0; --n) {
    EXPECT_EQ(Le(ABytes, at, 4), 0x02014b50u);
    TCentralEntry entry;
    entry.Crc = Le(ABytes, at + 16, 4);
    entry.CompressedSize = Le(ABytes, at + 20, 4);
    entry.Size = Le(ABytes, at + 24, 4);
    const size_t nameSize = Le(ABytes, at + 28, 2);
    entry.Name = ABytes.substr(at + 46, nameSize);
    entries.push_back(entry);
    at += 46 + nameSize + Le(ABytes, at + 30, 2) + Le(ABytes, at + 32, 2);
  }
  return entries;
}

// A package of the content held, the content streamed (each written in
// uneven pieces, or in one Write) and a small entry after them.
std::string Package(const std::string& AContent, uint64_t AThreshold, unsigned AThreads, bool AOneWrite) {
  std::ostringstream out(std::ios::binary);
  TZipWriter zip(out);
  zip.SetPieceDeflate(AThreshold, AThreads);
  for (const bool held : {true, false}) {
    if (held) {
      zip.BeginHeldEntry("held.xml");
    } else {
      zip.BeginEntry("streamed.xml");
    }
    if (AOneWrite) {
      zip.Write(AContent);
    } else {
      for (size_t pos = 0, piece = 1; pos < AContent.size(); pos += piece, piece = (piece * 5 + 3) % 700001)
        zip.Write(std::string_view(AContent).substr(pos, piece));
    }
    zip.EndEntry();
  }
  zip.AddEntry("after.xml", std::string_view("<after/>"));
  zip.Close();
  return out.str();
}

// Pieces deflated apart by the fast compressor, each ended as a sync flush
// ends but the last, are one deflate stream of the whole: pieces of many
// lengths, so that the empty stored block after a piece starts in its last
// byte and in a byte of its own.
TEST(ZipPieceDeflate, PiecesDeflatedApartJoinIntoOneStream) {
  if (!WriterDeflateIsFast(-1)) GTEST_SKIP() << "built without the fast compressor";
  std::string content;
  std::vector<uint8_t> joined;
  for (uint32_t i = 0; i < 80; ++i) {
    const std::string piece = MixedContent(i < 64 ? i * 37 % 500 : 70000 + i * 1000, i);
    const bool last = i == 79;
    const size_t at = joined.size();
    joined.resize(at + DeflateRawPieceBound(piece.size()));
    const size_t written = DeflateRawPiece(
        std::span(reinterpret_cast<const uint8_t*>(piece.data()), piece.size()), i % 9 + 1, last, joined.data() + at);
    joined.resize(at + written);
    content += piece;
  }
  z_stream z{};
  ASSERT_EQ(inflateInit2(&z, -15), Z_OK);
  std::string inflated(content.size() + 16, '\0');
  z.next_in = joined.data();
  z.avail_in = static_cast<uInt>(joined.size());
  z.next_out = reinterpret_cast<Bytef*>(inflated.data());
  z.avail_out = static_cast<uInt>(inflated.size());
  EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
  EXPECT_EQ(z.avail_in, 0u);
  inflated.resize(z.total_out);
  inflateEnd(&z);
  EXPECT_TRUE(inflated == content);
}

// Deflated in pieces against deflated as one stream (a threshold past the
// content), over sizes at the edges of the threshold and of the 1 MiB pieces.
TEST(ZipPieceDeflate, PiecesInflateToTheContentWithItsCrcAndSizes) {
  struct TCase {
    size_t Size;
    uint64_t Threshold;
    bool OneWrite;
  };
  const TCase cases[] = {
      {kMiB, kMiB, false},               // at the threshold: one stream
      {kMiB + 1, kMiB, false},           // a full piece and a byte
      {2 * kMiB, kMiB, true},            // two full pieces, the last ending the entry
      {2 * kMiB + 1, kMiB, false},       //
      {3 * kMiB + 32767, kMiB, true},    // a last piece shorter than the priming bytes
      {5 * kMiB + 12345, 3 * kMiB, false},
      {1, 0, false},                     // one piece, unprimed
      {40000, 0, true},
      {0, 0, false},                     // empty: stored
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Size);
    const std::string content = MixedContent(c.Size, static_cast<uint32_t>(c.Size));
    const std::string single = Package(content, UINT64_MAX, 3, c.OneWrite);
    const std::string pieces = Package(content, c.Threshold, 3, c.OneWrite);
    EXPECT_TRUE(Package(content, c.Threshold, 1, !c.OneWrite) == pieces) << "bytes differ with the thread count";
    if (c.Size <= c.Threshold || c.Size <= kMiB) {
      EXPECT_TRUE(pieces == single) << "within the threshold, or a single piece: one stream";
    } else {
      EXPECT_FALSE(pieces == single) << "past the threshold: in pieces";
    }

    const uint32_t crc = static_cast<uint32_t>(
        crc32_z(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(content.data()), content.size()));
    const std::vector<TCentralEntry> expected = CentralDirectory(single);
    const std::vector<TCentralEntry> actual = CentralDirectory(pieces);
    ASSERT_EQ(actual.size(), 3u);
    ASSERT_EQ(expected.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(actual[i].Name);
      EXPECT_EQ(actual[i].Name, expected[i].Name);
      EXPECT_EQ(actual[i].Crc, expected[i].Crc);
      EXPECT_EQ(actual[i].Size, expected[i].Size);
      EXPECT_LE(actual[i].CompressedSize, expected[i].CompressedSize + expected[i].CompressedSize / 100);
      if (i < 2) {
        EXPECT_EQ(actual[i].Crc, c.Size == 0 ? 0 : crc);
        EXPECT_EQ(actual[i].Size, c.Size);
      }
    }
    // Our reader checks the CRC as it inflates.
    auto zip = OpenPackage(pieces);
    EXPECT_TRUE(PartText(*zip, "held.xml") == content);
    EXPECT_TRUE(PartText(*zip, "streamed.xml") == content);
    EXPECT_EQ(PartText(*zip, "after.xml"), "<after/>");
  }
}

TEST(ZipPieceDeflate, OtherArchiversAcceptAPackageOfPieces) {
  const bool unzip = HaveProgram("unzip");
  const bool python = HavePythonModule("zipfile");
  if (!unzip && !python) GTEST_SKIP() << "neither unzip nor python3 is installed";
  TTempDir dir;
  const std::string path = dir.File("pieces.zip");
  WriteFile(path, Package(MixedContent(4 * kMiB + 999, 7), kMiB, 3, false));
  int status = 0;
  if (unzip) {
    const std::string listing = RunCommand("unzip -t " + path + " 2>&1", status);
    EXPECT_EQ(status, 0) << listing;
    EXPECT_NE(listing.find("No errors detected"), std::string::npos) << listing;
  }
  if (python) {
    const std::string listing = RunCommand("python3 -m zipfile -t " + path + " 2>&1", status);
    EXPECT_EQ(status, 0) << listing;
    EXPECT_NE(listing.find("Done testing"), std::string::npos) << listing;
  }
}

// A writer dropped with an entry open while its pieces are being deflated
// and written stops and joins the threads (a failing stream is
// XlsxZipWriter.LongStreamedEntryHoldsTheWholeDeflate's).
TEST(ZipPieceDeflate, AbandonedEntriesEndTheThreads) {
  const std::string content = MixedContent(6 * kMiB, 11);
  for (const bool held : {true, false}) {
    SCOPED_TRACE(held);
    std::ostringstream out(std::ios::binary);
    {
      TZipWriter zip(out);
      zip.SetPieceDeflate(kMiB, 3);
      if (held) {
        zip.BeginHeldEntry("left.xml");
      } else {
        zip.BeginEntry("left.xml");
      }
      zip.Write(content);
    }
    if (held) {
      EXPECT_EQ(out.str().size(), 0u);
    }
  }
}

}  // namespace
}  // namespace corvanite
