// The cell store's text pool: texts shared by use count, held in blocks, and
// the room of released texts given back by moving the live ones together.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Corvanite.CellStore.h"

using namespace corvanite;
using cellstore_detail::TTextPool;

TEST(TextPool, SharesTextsAndReadsThemBack) {
  TTextPool pool;
  const std::u16string longText(5000, u'x');  // larger than a block: one of its own
  const std::u16string texts[] = {u"", u"a", u"Cust 123456", u"\u00E9t\u00E9 \U0001F600", longText};
  uint32_t ids[std::size(texts)];
  for (size_t i = 0; i < std::size(texts); ++i) ids[i] = pool.Acquire(texts[i]);
  for (size_t i = 0; i < std::size(texts); ++i) {
    EXPECT_EQ(pool.Acquire(texts[i]), ids[i]);  // the same text is held once
    EXPECT_EQ(pool.Get(ids[i]), texts[i]);
  }
  EXPECT_EQ(pool.Count(), std::size(texts));
  for (const uint32_t id : ids) pool.Release(id);
  EXPECT_EQ(pool.Count(), std::size(texts));  // each was acquired twice
  for (size_t i = 0; i < std::size(texts); ++i) EXPECT_EQ(pool.Get(ids[i]), texts[i]);
  for (const uint32_t id : ids) pool.Release(id);
  EXPECT_EQ(pool.Count(), 0u);
  // A released id is used again.
  EXPECT_EQ(pool.Acquire(u"again"), ids[std::size(texts) - 1]);
}

// The hash of a text is that of its bytes in 8-byte words, the last one
// zero-filled: the same whatever the tail's length.
TEST(TextPool, HashOfEveryTailLength) {
  const auto reference = [](std::u16string_view AText) {
    const auto* p = reinterpret_cast<const unsigned char*>(AText.data());
    const size_t n = AText.size() * sizeof(char16_t);
    uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
    for (size_t at = 0; at < n; at += 8) {
      uint64_t word = 0;
      std::memcpy(&word, p + at, std::min<size_t>(8, n - at));
      h = (h ^ word) * 0xBF58476D1CE4E5B9ull;
      h ^= h >> 31;
    }
    h *= 0x94D049BB133111EBull;
    h ^= h >> 29;
    return static_cast<uint32_t>(h ^ (h >> 32));
  };
  std::u16string text;
  for (size_t length = 0; length <= 12; ++length) {
    EXPECT_EQ(TTextPool::HashOf(text), reference(text)) << length;
    text.push_back(static_cast<char16_t>(0xE9A1 + 77 * length));
  }
}

// Texts of one hash are told apart by their units alone: every length up to
// past the word-wise compare, a difference in either byte of any unit.
TEST(TextPool, TextsOfOneHashDifferingInOneUnit) {
  constexpr uint32_t kHash = 42;
  for (size_t length = 1; length <= 20; ++length) {
    TTextPool pool;
    std::u16string base(length, u'a');
    for (size_t i = 0; i < length; ++i) base[i] = static_cast<char16_t>(u'a' + i);
    const uint32_t baseId = pool.Acquire(base, kHash);
    for (size_t at = 0; at < length; ++at)
      for (const char16_t flip : {char16_t{0x0001}, char16_t{0x0100}}) {
        std::u16string other = base;
        other[at] = static_cast<char16_t>(other[at] ^ flip);
        const uint32_t id = pool.Acquire(other, kHash);
        EXPECT_NE(id, baseId) << length << " " << at;
        EXPECT_EQ(pool.Get(id), other);
      }
    EXPECT_EQ(pool.Acquire(base, kHash), baseId) << length;
    EXPECT_EQ(pool.Count(), 1 + 2 * length);
  }
  TTextPool pool;
  EXPECT_EQ(pool.Acquire(u"", kHash), pool.Acquire(u"", kHash));
  EXPECT_NE(pool.Acquire(u"", kHash), pool.Acquire(u"a", kHash));
}

// Room reserved ahead (the slots grown at once) keeps every text and its id.
TEST(TextPool, ReserveKeepsTheTexts) {
  TTextPool pool;
  std::vector<uint32_t> ids;
  for (int i = 0; i < 100; ++i) {
    std::u16string text(static_cast<size_t>(i % 13), u'x');
    text.push_back(static_cast<char16_t>(u'0' + i % 10));
    text.push_back(static_cast<char16_t>(u'A' + i / 10));
    ids.push_back(pool.Acquire(text));
  }
  pool.Release(ids[7]);
  pool.Reserve(100'000);
  EXPECT_EQ(pool.Count(), 99u);
  for (int i = 0; i < 100; ++i) {
    if (i == 7) continue;
    const std::u16string text(pool.Get(ids[static_cast<size_t>(i)]));
    EXPECT_EQ(pool.Acquire(text), ids[static_cast<size_t>(i)]) << i;
  }
  EXPECT_EQ(pool.Count(), 99u);
}

// Texts replaced round after round: the pool's room stays near what the live
// texts need, and every live text reads right after each move.
TEST(TextPool, ReleasedRoomIsGivenBack) {
  TTextPool pool;
  std::map<uint32_t, std::u16string> live;
  for (int round = 0; round < 300; ++round) {
    std::map<uint32_t, std::u16string> next;
    for (int i = 0; i < 500; ++i) {
      std::u16string text(static_cast<size_t>(30 + i % 20), static_cast<char16_t>(u'a' + i % 26));
      text.push_back(static_cast<char16_t>(0x100 + round));
      text.push_back(static_cast<char16_t>(0x100 + i));
      next.emplace(pool.Acquire(text), text);
    }
    for (const auto& [id, text] : live) pool.Release(id);
    live = std::move(next);
    size_t liveUnits = 0;
    for (const auto& [id, text] : live) {
      liveUnits += text.size();
      ASSERT_EQ(pool.Get(id), text) << round;
    }
    // At most twice the live texts, the least worth moving, and one block's free room.
    ASSERT_LE(pool.HeldUnits(), 2 * liveUnits + 2 * 64 * 1024 + (size_t{1} << 20)) << round;
  }
  EXPECT_EQ(pool.Count(), live.size());
  for (const auto& [id, text] : live) pool.Release(id);
  EXPECT_EQ(pool.Count(), 0u);
}

// Cells rewritten with new texts over and over keep reading their own text.
TEST(TextPool, CellsKeepTheirTextsAcrossMoves) {
  TCellStore store;
  const auto text = [](int ARound, int ARow) {
    std::u16string t(static_cast<size_t>(40 + ARound % 7), static_cast<char16_t>(u'a' + ARound % 26));
    t.push_back(static_cast<char16_t>(u'0' + ARow % 10));
    return t;
  };
  for (int round = 0; round < 200; ++round) {
    for (int row = 1; row <= 400; ++row) {
      if (row % 2 == 0) {
        TCell cell;
        cell.Value = TCellValue::FromText(text(round, row));
        store.Put(1, row, cell);
      } else {
        store.PutText(1, row, text(round, row), 0);
      }
    }
    store.PutText(2, 1, text(0, 1), 0);  // the first round's text, kept by this cell alone
    for (int row = 1; row <= 400; ++row) ASSERT_EQ(store.Find(1, row).Text(), text(round, row)) << round;
    ASSERT_EQ(store.Find(2, 1).Text(), text(0, 1));
  }
  EXPECT_EQ(store.TextCount(), 11u);  // ten texts of the last round and the first round's one
}
