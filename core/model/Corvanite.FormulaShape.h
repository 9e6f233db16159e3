#pragma once
// The shape of a formula text: its characters with each cell reference taken
// out, relative corners kept as offsets from the cell holding the formula.
// "=A1*2" in B1 and "=A2*2" in B2 have one shape; the text of each is the
// shape rendered at its cell, character for character as written.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvanite {

class TFormulaShape {
 public:
  TFormulaShape() = default;

  // The shape of AText written in the cell at ACol, ARow. When some reference
  // of the text would not render back exactly ("a1", "A:A", "A1 : B2"), the
  // shape is the whole text, verbatim, and not Exact.
  [[nodiscard]] static TFormulaShape Make(std::u16string_view AText, int32_t ACol, int32_t ARow);

  // The text at the cell into AOut; false (AOut then unspecified) when a
  // reference would leave the sheet there.
  bool Render(int32_t ACol, int32_t ARow, std::u16string& AOut) const;
  // Whether the shape rendered at the cell is AText.
  [[nodiscard]] bool Matches(std::u16string_view AText, int32_t ACol, int32_t ARow) const noexcept;

  // Every reference of the text is one of the shape's: all the cells of the
  // shape read the same references, relative ones at the same offsets.
  [[nodiscard]] bool Exact() const noexcept { return FExact; }
  // Exact, and the text is the same at every cell (no relative corner).
  [[nodiscard]] bool PositionFree() const noexcept { return FExact && !FRelative; }
  [[nodiscard]] bool Empty() const noexcept { return FLiterals.empty() && FRefs.empty(); }
  // The reference corners taken out of the text.
  [[nodiscard]] size_t CornerCount() const noexcept { return FRefs.size(); }
  [[nodiscard]] uint64_t Hash() const noexcept;
  // Heap bytes held.
  [[nodiscard]] size_t HeapBytes() const noexcept;

  friend bool operator==(const TFormulaShape&, const TFormulaShape&) = default;

 private:
  static constexpr uint8_t kAbsCol = 1;
  static constexpr uint8_t kAbsRow = 2;
  // A corner of a reference after FLiterals[.. At): a column and a row, each
  // an offset from the cell unless absolute.
  struct TCorner {
    uint32_t At = 0;
    int32_t Col = 0;
    int32_t Row = 0;
    uint8_t Flags = 0;
    friend bool operator==(const TCorner&, const TCorner&) = default;
  };
  // The corner's text at the cell; false when it leaves the sheet.
  static bool CornerText(const TCorner& ACorner, int32_t ACol, int32_t ARow, char16_t* ABuffer,
                         size_t& ALength) noexcept;
  // Whether AText at APos starts with the corner's text at the cell; APos
  // then moves past it. The literal that follows is compared next, so a
  // longer run of letters or digits in AText fails there.
  static bool CornerMatches(const TCorner& ACorner, int32_t ACol, int32_t ARow, std::u16string_view AText,
                            size_t& APos) noexcept;

  std::u16string FLiterals;
  std::vector<TCorner> FRefs;
  bool FExact = true;
  bool FRelative = false;
};

}  // namespace corvanite
