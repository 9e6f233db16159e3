#pragma once
// A sheet's sparse row and column geometry: custom column widths (characters),
// custom and automatic row heights (points), hidden rows and columns, outline
// levels and collapsed flags, their conversion to device pixels, offsets and
// hit tests for the grid, outline groups, and the following of structural
// row and column changes. Rows and columns without an entry take the defaults.
// Offset queries fill a cache, so one object is used from one thread at a time.

#include <array>
#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

#include "Corvanite.Base.Object.h"

namespace corvanite {

class TRowColSizing : public TObject {
 public:
  using TSizeMap = std::map<int32_t, double>;
  using TFlagMap = std::map<int32_t, bool>;
  using TLevelMap = std::map<int32_t, int32_t>;

  TRowColSizing() = default;

  // Empties every dictionary and resets both summary directions; the
  // defaults and the maximum digit width stay.
  void Clear();

  [[nodiscard]] double DefaultColWidth() const noexcept { return FDefaultColWidth; }
  void SetDefaultColWidth(double AValue);
  [[nodiscard]] double DefaultRowHeight() const noexcept { return FDefaultRowHeight; }
  void SetDefaultRowHeight(double AValue);
  [[nodiscard]] double MaxDigitWidth() const noexcept { return FMaxDigitWidth; }
  void SetMaxDigitWidth(double AValue);
  [[nodiscard]] bool OutlineSummaryBelow() const noexcept { return FOutlineSummaryBelow; }
  void SetOutlineSummaryBelow(bool AValue) noexcept { FOutlineSummaryBelow = AValue; }
  [[nodiscard]] bool OutlineSummaryRight() const noexcept { return FOutlineSummaryRight; }
  void SetOutlineSummaryRight(bool AValue) noexcept { FOutlineSummaryRight = AValue; }
  // Whether the outline symbols show.
  [[nodiscard]] bool ShowOutlineSymbols() const noexcept { return FShowOutlineSymbols; }
  void SetShowOutlineSymbols(bool AValue) noexcept { FShowOutlineSymbols = AValue; }
  // Whether rows are hidden by default: then only the shown rows (ShownRows)
  // are visible, less those hidden as well.
  [[nodiscard]] bool ZeroHeight() const noexcept { return FZeroHeight; }
  void SetZeroHeight(bool AValue) noexcept;
  // The formats of whole rows and columns (style sheet cell-format indexes),
  // as files give them; 0 for none.
  [[nodiscard]] const TLevelMap& RowStyles() const noexcept { return FRowStyles; }
  [[nodiscard]] const TLevelMap& ColStyles() const noexcept { return FColStyles; }
  [[nodiscard]] int32_t GetRowStyle(int32_t ARow) const;
  [[nodiscard]] int32_t GetColStyle(int32_t ACol) const;
  void SetRowStyle(int32_t ARow, int32_t AStyleIndex);
  void SetColStyle(int32_t ACol, int32_t AStyleIndex);

  // Read access for readers, writers and undo snapshots (ascending keys).
  [[nodiscard]] const TSizeMap& ColWidths() const noexcept { return FColWidths; }
  [[nodiscard]] const TSizeMap& RowHeights() const noexcept { return FRowHeights; }
  [[nodiscard]] const TFlagMap& HiddenCols() const noexcept { return FHiddenCols; }
  [[nodiscard]] const TFlagMap& HiddenRows() const noexcept { return FHiddenRows; }
  [[nodiscard]] const TFlagMap& ShownRows() const noexcept { return FShownRows; }
  [[nodiscard]] const TLevelMap& RowOutlineLevels() const noexcept { return FRowOutlineLevels; }
  [[nodiscard]] const TFlagMap& RowCollapsed() const noexcept { return FRowCollapsed; }
  [[nodiscard]] const TLevelMap& ColOutlineLevels() const noexcept { return FColOutlineLevels; }
  [[nodiscard]] const TFlagMap& ColCollapsed() const noexcept { return FColCollapsed; }

  // Sizes.
  [[nodiscard]] double GetColWidthChars(int32_t ACol) const;
  void SetColWidthChars(int32_t ACol, double AWidth);
  [[nodiscard]] bool HasCustomColWidth(int32_t ACol) const;
  // Back to the default width.
  void ClearColWidth(int32_t ACol);
  [[nodiscard]] double GetRowHeightPt(int32_t ARow) const;
  [[nodiscard]] bool HasCustomRowHeight(int32_t ARow) const;
  void SetRowHeightPt(int32_t ARow, double AHeight);
  // Back to the automatic height: the content-fitted one AAutoHeight (the
  // default when not above it) until the row is measured again.
  void ClearRowHeight(int32_t ARow, double AAutoHeight);
  // Stores a content-fitted height; one not above the default is removed.
  void SetAutoRowHeightPt(int32_t ARow, double AHeight);
  void ClearAutoRowHeight(int32_t ARow);
  [[nodiscard]] int32_t ColWidthToPixels(double AWidthChars, int32_t ADPI) const noexcept;
  [[nodiscard]] static int32_t RowHeightToPixels(double AHeightPt, int32_t ADPI) noexcept;
  [[nodiscard]] int32_t GetColWidthPixels(int32_t ACol, int32_t ADPI) const;
  [[nodiscard]] int32_t GetRowHeightPixels(int32_t ARow, int32_t ADPI) const;
  // The widest digit of a font in pixels; 7 when the font cannot be measured.
  [[nodiscard]] static double MeasureMaxDigitWidth(std::u16string_view AFontName, double ASizePt, int32_t ADPI);

  // Offsets from the sheet's origin and hit tests; hidden rows and columns
  // count 0 pixels.
  [[nodiscard]] int32_t GetCumulativeColWidthBefore(int32_t ACol, int32_t ADPI) const;
  [[nodiscard]] int32_t GetCumulativeRowHeightBefore(int32_t ARow, int32_t ADPI) const;
  [[nodiscard]] int32_t FindColAtOffset(int32_t AOffsetPx, int32_t ADPI) const;
  [[nodiscard]] int32_t FindRowAtOffset(int32_t AOffsetPx, int32_t ADPI) const;

  // Hidden rows and columns. Where rows are hidden by default, showing a row
  // (AHidden false) makes it one of the shown rows and hiding it takes it
  // out; SetRowShown sets that alone.
  void SetColHidden(int32_t ACol, bool AHidden);
  void SetRowHidden(int32_t ARow, bool AHidden);
  void SetRowShown(int32_t ARow, bool AShown);
  [[nodiscard]] bool IsColHidden(int32_t ACol) const { return FHiddenCols.count(ACol) != 0; }
  [[nodiscard]] bool IsRowHidden(int32_t ARow) const {
    return FHiddenRows.count(ARow) != 0 || (FZeroHeight && FShownRows.count(ARow) == 0);
  }
  // Whether any row is hidden (by itself or by default).
  [[nodiscard]] bool AnyRowHidden() const noexcept { return FZeroHeight || !FHiddenRows.empty(); }

  // Outline levels (0..7) and groups.
  [[nodiscard]] int32_t GetRowOutlineLevel(int32_t ARow) const;
  [[nodiscard]] int32_t GetColOutlineLevel(int32_t ACol) const;
  void SetRowOutlineLevel(int32_t ARow, int32_t ALevel);
  void SetColOutlineLevel(int32_t ACol, int32_t ALevel);
  [[nodiscard]] bool IsRowCollapsed(int32_t ARow) const;
  [[nodiscard]] bool IsColCollapsed(int32_t ACol) const;
  void SetRowCollapsed(int32_t ARow, bool ACollapsed);
  void SetColCollapsed(int32_t ACol, bool ACollapsed);
  [[nodiscard]] int32_t MaxRowOutlineLevel() const noexcept;
  [[nodiscard]] int32_t MaxColOutlineLevel() const noexcept;
  [[nodiscard]] int32_t OutlineLevelButtonCount() const noexcept;
  [[nodiscard]] int32_t OutlineColLevelButtonCount() const noexcept;
  [[nodiscard]] static int32_t OutlineLevelPitch(int32_t ADPI) noexcept;
  [[nodiscard]] int32_t OutlineGutterPixels(int32_t ADPI) const noexcept;
  [[nodiscard]] int32_t OutlineColGutterPixels(int32_t ADPI) const noexcept;
  [[nodiscard]] float OutlineLevelCenterX(int32_t ALevel, float AGutterLeft, int32_t ADPI, bool AOuterIsLeft) const;
  [[nodiscard]] float OutlineLevelCenterY(int32_t ALevel, float AGutterTop, int32_t ADPI, bool AOuterIsTop) const;
  [[nodiscard]] bool FindRowGroupDetails(int32_t ASummaryRow, int32_t& AFirstDetail, int32_t& ALastDetail) const;
  [[nodiscard]] bool FindColGroupDetails(int32_t ASummaryCol, int32_t& AFirstDetail, int32_t& ALastDetail) const;
  [[nodiscard]] int32_t FindOwningSummaryRow(int32_t ADetailRow) const;
  [[nodiscard]] int32_t FindOwningSummaryCol(int32_t ADetailCol) const;
  [[nodiscard]] int32_t RowGroupLevel(int32_t ASummaryRow) const;
  [[nodiscard]] int32_t ColGroupLevel(int32_t ASummaryCol) const;
  bool ToggleRowGroup(int32_t ASummaryRow);
  bool ToggleColGroup(int32_t ASummaryCol);
  bool ShowRowOutlineLevel(int32_t ALevel);
  bool ShowColOutlineLevel(int32_t ALevel);

  // Structure: a negative delta deletes from the start on. Entries whose key
  // is deleted or leaves the sheet's limits are dropped.
  void ShiftRows(int32_t AStartRow, int32_t ADelta);
  void ShiftColumns(int32_t AStartCol, int32_t ADelta);
  void MoveRows(int32_t AStartRow, int32_t ACount, int32_t AFinalStart);
  void MoveColumns(int32_t AStartCol, int32_t ACount, int32_t AFinalStart);

 private:
  // Per resolution, the sorted keys of the rows (columns) whose pixel size
  // differs from the default, their differences and the running sums of
  // these, so an offset is one binary search. A change of one entry updates
  // the index in place (the sums after it are refreshed on the next query);
  // changes of many entries rebuild it on the next query.
  struct TOffsetIndex {
    uint64_t Version = 0;  // 0: never built
    int32_t Dpi = 0;
    int32_t DefaultPx = 0;
    std::vector<int32_t> Keys;
    std::vector<int64_t> Deltas;
    std::vector<int64_t> Sums;
    size_t SumsValid = 0;  // Sums[0..SumsValid) are up to date
  };
  struct TAxisOffsets {
    uint64_t Version = 1;
    std::array<TOffsetIndex, 2> Indexes;  // two resolutions: screen and print
    uint32_t NextSlot = 0;
  };

  TOffsetIndex& RowIndex(int32_t ADPI) const;
  TOffsetIndex& ColIndex(int32_t ADPI) const;
  static int64_t OffsetBefore(TOffsetIndex& AIndex, int32_t AIndexBefore);
  // A visible row's pixels: its own height, or the content-fitted one above ADefaultPx, else ADefaultPx.
  [[nodiscard]] int32_t ShownRowPixels(int32_t ARow, int32_t ADPI, int32_t ADefaultPx) const;
  [[nodiscard]] int64_t RowDelta(int32_t ARow, int32_t ADPI, int32_t ADefaultPx) const;
  [[nodiscard]] int64_t ColDelta(int32_t ACol, int32_t ADPI, int32_t ADefaultPx) const;
  void RowChanged(int32_t ARow);
  void ColChanged(int32_t ACol);
  void RowsChanged() noexcept { ++FRowOffsets.Version; }
  void ColsChanged() noexcept { ++FColOffsets.Version; }
  void RecountLevels();

  TSizeMap FColWidths;
  TSizeMap FRowHeights;
  TSizeMap FAutoRowHeights;
  TFlagMap FHiddenCols;
  TFlagMap FHiddenRows;
  TFlagMap FShownRows;  // visible although rows are hidden by default
  TLevelMap FRowOutlineLevels;
  TFlagMap FRowCollapsed;
  TLevelMap FColOutlineLevels;
  TFlagMap FColCollapsed;
  double FDefaultColWidth = 8.43;
  double FDefaultRowHeight = 15.0;
  double FMaxDigitWidth = 7.0;
  bool FOutlineSummaryBelow = true;
  bool FOutlineSummaryRight = true;
  bool FShowOutlineSymbols = true;
  bool FZeroHeight = false;
  TLevelMap FRowStyles;
  TLevelMap FColStyles;

  // How many entries have each level 1..7, so the highest is found at once.
  std::array<int32_t, 8> FRowLevelCounts{};
  std::array<int32_t, 8> FColLevelCounts{};
  mutable TAxisOffsets FRowOffsets;
  mutable TAxisOffsets FColOffsets;
};

}  // namespace corvanite
