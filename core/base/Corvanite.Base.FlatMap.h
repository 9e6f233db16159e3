#pragma once
// A hash map for unsigned integer keys with open addressing: one array of
// key/value pairs, a power-of-two size, linear probing and backward-shift
// erasure, so no entry is allocated on its own and no tombstone is left;
// the table grows at three quarters full.
// Values are small trivially copyable records. The largest key value marks
// a free place; that key itself is kept beside the table. Tables of 2 MB and
// more are mapped in huge pages (see Corvanite.Base.LargeTable.h).

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <type_traits>
#include <utility>

#include "Corvanite.Base.LargeTable.h"

namespace corvanite {

// The bits of an integer mixed into all bits of the hash (a 64-bit finalizer).
struct TIntHash {
  [[nodiscard]] size_t operator()(uint64_t AKey) const noexcept {
    AKey ^= AKey >> 33;
    AKey *= 0xFF51AFD7ED558CCDull;
    AKey ^= AKey >> 33;
    AKey *= 0xC4CEB9FE1A85EC53ull;
    AKey ^= AKey >> 33;
    return static_cast<size_t>(AKey);
  }
};

template <std::unsigned_integral K, typename V, typename H = TIntHash>
class TFlatMap {
 public:
  TFlatMap() = default;
  TFlatMap(const TFlatMap& AOther) { *this = AOther; }
  TFlatMap& operator=(const TFlatMap& AOther) {
    if (this == &AOther) return *this;
    FSlots = AOther.FMask == 0 ? TSlots() : AllocateSlots(AOther.FMask + 1);
    for (size_t i = 0; FSlots && i <= AOther.FMask; ++i) FSlots[i] = AOther.FSlots[i];
    FMask = AOther.FMask;
    FSize = AOther.FSize;
    FHasFreeKey = AOther.FHasFreeKey;
    FFreeKeyValue = AOther.FFreeKeyValue;
    return *this;
  }
  TFlatMap(TFlatMap&& AOther) noexcept { Swap(AOther); }
  TFlatMap& operator=(TFlatMap&& AOther) noexcept {
    TFlatMap moved(std::move(AOther));
    Swap(moved);
    return *this;
  }
  ~TFlatMap() = default;

  [[nodiscard]] size_t Size() const noexcept { return FSize; }
  [[nodiscard]] bool Empty() const noexcept { return FSize == 0; }
  // Bytes of the table.
  [[nodiscard]] size_t MemoryBytes() const noexcept { return FSlots ? (FMask + 1) * sizeof(TSlot) : 0; }

  [[nodiscard]] V* Find(K AKey) noexcept { return const_cast<V*>(std::as_const(*this).Find(AKey)); }
  [[nodiscard]] const V* Find(K AKey) const noexcept {
    if (AKey == kFree) return FHasFreeKey ? &FFreeKeyValue : nullptr;
    if (FSlots == nullptr) return nullptr;
    for (size_t i = Home(AKey);; i = (i + 1) & FMask) {
      const TSlot& slot = FSlots[i];
      if (slot.Key == AKey) return &slot.Value;
      if (slot.Key == kFree) return nullptr;
    }
  }
  [[nodiscard]] bool Contains(K AKey) const noexcept { return Find(AKey) != nullptr; }

  // The key's value and true when it was added with AValue; the pointer
  // holds until the next insertion.
  std::pair<V*, bool> TryEmplace(K AKey, V AValue = V{}) {
    if (AKey == kFree) {
      const bool added = !FHasFreeKey;
      if (added) {
        FHasFreeKey = true;
        FFreeKeyValue = AValue;
        ++FSize;
      }
      return {&FFreeKeyValue, added};
    }
    if (FSlots == nullptr || (FSize + 1) * 4 > (FMask + 1) * 3) Rehash(FSlots == nullptr ? 16 : (FMask + 1) * 2);
    size_t i = Home(AKey);
    for (;; i = (i + 1) & FMask) {
      TSlot& slot = FSlots[i];
      if (slot.Key == AKey) return {&slot.Value, false};
      if (slot.Key == kFree) break;
    }
    FSlots[i].Key = AKey;
    FSlots[i].Value = AValue;
    ++FSize;
    return {&FSlots[i].Value, true};
  }
  V& operator[](K AKey) { return *TryEmplace(AKey).first; }

  // False when the key was not there.
  bool Erase(K AKey) noexcept {
    if (AKey == kFree) {
      if (!FHasFreeKey) return false;
      FHasFreeKey = false;
      --FSize;
      return true;
    }
    if (FSlots == nullptr) return false;
    size_t hole = Home(AKey);
    for (;; hole = (hole + 1) & FMask) {
      if (FSlots[hole].Key == AKey) break;
      if (FSlots[hole].Key == kFree) return false;
    }
    // Later entries of the run move back into the hole unless that would put
    // them before their home place.
    for (size_t j = (hole + 1) & FMask; FSlots[j].Key != kFree; j = (j + 1) & FMask) {
      const size_t home = Home(FSlots[j].Key);
      if (((j - home) & FMask) >= ((j - hole) & FMask)) {
        FSlots[hole] = FSlots[j];
        hole = j;
      }
    }
    FSlots[hole].Key = kFree;
    --FSize;
    return true;
  }

  // Empties the map and keeps its table.
  void Clear() noexcept {
    for (size_t i = 0; FSlots && i <= FMask; ++i) FSlots[i].Key = kFree;
    FSize = 0;
    FHasFreeKey = false;
  }
  // Room for ACount entries without growing.
  void Reserve(size_t ACount) {
    size_t capacity = 16;
    while (capacity * 3 < ACount * 4) capacity *= 2;
    if (FSlots == nullptr || capacity > FMask + 1) Rehash(capacity);
  }

  // Calls AFunc(key, value) for every entry, in no particular order.
  template <typename F>
  void ForEach(F&& AFunc) const {
    if (FHasFreeKey) AFunc(kFree, FFreeKeyValue);
    for (size_t i = 0; FSlots && i <= FMask; ++i)
      if (FSlots[i].Key != kFree) AFunc(FSlots[i].Key, FSlots[i].Value);
  }

  void Swap(TFlatMap& AOther) noexcept {
    std::swap(FSlots, AOther.FSlots);
    std::swap(FMask, AOther.FMask);
    std::swap(FSize, AOther.FSize);
    std::swap(FHasFreeKey, AOther.FHasFreeKey);
    std::swap(FFreeKeyValue, AOther.FFreeKeyValue);
  }

 private:
  static constexpr K kFree = std::numeric_limits<K>::max();
  struct TSlot {
    K Key;
    V Value;
  };

  [[nodiscard]] size_t Home(K AKey) const noexcept { return H{}(AKey) & FMask; }

  void Rehash(size_t ACapacity) {
    static_assert(std::is_trivially_copyable_v<V> && std::is_default_constructible_v<V>);
    TSlots oldSlots = AllocateSlots(ACapacity);
    for (size_t i = 0; i < ACapacity; ++i) oldSlots[i].Key = kFree;
    std::swap(FSlots, oldSlots);
    const size_t oldCapacity = FMask + 1;
    FMask = ACapacity - 1;
    if (oldSlots == nullptr) return;
    for (size_t j = 0; j < oldCapacity; ++j) {
      if (oldSlots[j].Key == kFree) continue;
      size_t i = Home(oldSlots[j].Key);
      while (FSlots[i].Key != kFree) i = (i + 1) & FMask;
      FSlots[i] = oldSlots[j];
    }
  }

  using TSlots = TLargeArray<TSlot>;
  // Uninitialised places.
  [[nodiscard]] static TSlots AllocateSlots(size_t ACount) { return MakeLargeArray<TSlot>(ACount); }

  TSlots FSlots;
  size_t FMask = 0;  // table size less one; the table is empty while FSlots is null
  size_t FSize = 0;  // the free key included
  bool FHasFreeKey = false;
  V FFreeKeyValue{};
};

}  // namespace corvanite
