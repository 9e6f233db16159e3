#pragma once
// The shared strings of an XLSX package: read from the part on load, built
// while preparing a save (FindOrAdd reuses the index of an equal plain text).
// Items are only appended; indexes never change.

#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Corvanite.CellFormat.h"

namespace corvanite {

// One formatted piece of a rich text; the flags say which fields of Font the
// file set (only those override a cell's own font).
struct TRichStringRun {
  std::u16string Text;
  TCellFontInfo Font;
  bool HasFont = false;
  bool HasName = false;
  bool HasSize = false;
  bool HasBold = false;
  bool HasItalic = false;
  bool HasUnderline = false;
  bool HasStrike = false;
  bool HasColor = false;
  bool HasScript = false;
};

struct TSharedStringItem {
  std::u16string Text;  // a rich item's runs joined
  std::vector<TRichStringRun> Runs;
  bool IsRich = false;
};

class TSharedStringTable {
 public:
  TSharedStringTable() = default;
  TSharedStringTable(const TSharedStringTable&) = delete;
  TSharedStringTable& operator=(const TSharedStringTable&) = delete;

  void Clear() noexcept;
  // Appends a plain item; the first index of each distinct text is remembered.
  int32_t Add(std::u16string_view AText);
  // The remembered index of that exact (case-sensitive) plain text, else Add.
  int32_t FindOrAdd(std::u16string_view AText);
  // Always appends; rich items are never found by FindOrAdd.
  int32_t AddRich(std::vector<TRichStringRun> ARuns, std::u16string_view APlain);
  // A copy of the item; raises EArgumentOutOfRange outside 0..Count-1.
  [[nodiscard]] TSharedStringItem GetItem(int32_t AIndex) const;
  // The item without a copy; the index must be within 0..Count-1.
  [[nodiscard]] const TSharedStringItem& Item(int32_t AIndex) const noexcept {
    return FItems[static_cast<size_t>(AIndex)];
  }
  [[nodiscard]] int32_t Count() const noexcept { return static_cast<int32_t>(FItems.size()); }

 private:
  std::deque<TSharedStringItem> FItems;  // stable addresses: the index views their texts
  std::unordered_map<std::u16string_view, int32_t> FIndexByText;
};

// Appends one item per "si" element of the shared-strings part. Raises the
// XML loader's error for a part that is not well formed.
void ReadSharedStringsPart(std::span<const uint8_t> ABytes, TSharedStringTable& ATable);

}  // namespace corvanite
