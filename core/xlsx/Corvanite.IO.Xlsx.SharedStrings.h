#pragma once
// The shared strings of an XLSX package: read from the part on load, built
// while preparing a save (FindOrAdd reuses the index of an equal plain text).
// Items are only appended; indexes never change.

#include <cstdint>
#include <deque>
#include <memory>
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

// Plain texts are kept end to end in large pages (two bytes a character and
// a 16-byte entry each); rich items keep their runs beside them.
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
  // The item's text (a rich item's runs joined), its runs (empty for a plain
  // item) and whether it is rich; the index must be within 0..Count-1.
  [[nodiscard]] std::u16string_view Text(int32_t AIndex) const noexcept {
    const TEntry& e = FEntries[static_cast<size_t>(AIndex)];
    return {e.Data, e.Length};
  }
  [[nodiscard]] bool IsRich(int32_t AIndex) const noexcept { return FEntries[static_cast<size_t>(AIndex)].Rich >= 0; }
  [[nodiscard]] const std::vector<TRichStringRun>& Runs(int32_t AIndex) const noexcept;
  [[nodiscard]] int32_t Count() const noexcept { return static_cast<int32_t>(FEntries.size()); }

 private:
  struct TEntry {
    const char16_t* Data = nullptr;
    uint32_t Length = 0;
    int32_t Rich = -1;  // index into FRuns
  };
  struct TPage {
    std::unique_ptr<char16_t[]> Data;
    size_t Used = 0;
    size_t Capacity = 0;
  };
  const char16_t* Store(std::u16string_view AText);

  std::vector<TPage> FPages;
  std::vector<TEntry> FEntries;
  std::deque<std::vector<TRichStringRun>> FRuns;
  // Built on the first FindOrAdd (a loaded table is never searched).
  std::unordered_map<std::u16string_view, int32_t> FIndexByText;
  size_t FIndexed = 0;
};

// Appends one item per "si" element of the shared-strings part. Raises the
// XML loader's error for a part that is not well formed.
void ReadSharedStringsPart(std::span<const uint8_t> ABytes, TSharedStringTable& ATable);

class TZipReader;
// The same, inflating the part as it is read (the worksheets' pull scanner):
// memory stays that of the table, never the part's text or a document.
void ReadSharedStringsPartStream(TZipReader& AArchive, const std::string& APartName, TSharedStringTable& ATable);

}  // namespace corvanite
