#pragma once
// What one paint pass of TGridRenderer gathers once and shares between its
// layers: the surface, the sheet, the pane geometry, the colours, and a memo
// of each cell's display text, effective format and table, keyed by the
// packed cell address, so a cell read by several layers is resolved once.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>

#include "Corvanite.CellFormat.h"
#include "Corvanite.ConditionalFormat.h"
#include "Corvanite.Grid.SheetRenderer.h"
#include "Corvanite.Sparklines.h"

namespace corvanite {

class TCorvaniteStyleSheet;
class TCorvaniteTheme;
class TSheetTable;
struct TCustomTableStyle;

namespace gridpaint {

struct TCellMemo {
  std::u16string Text;
  TCellFormat Format;
  const TSheetTable* Table = nullptr;
  TCfVisual Visual;
  bool HasFormat = false;
  bool HasTable = false;
  bool HasVisualDone = false;
  bool HasVisual = false;
};

// How a table of a built-in style is painted (colours $00BBGGRR).
enum TTableLines : uint8_t { kTableNoLines, kTableOutline, kTableHorizontal, kTableAllLines };
struct TTableLook {
  bool Valid = false;
  bool HeaderFilled = false, HeaderTextSet = false, HeaderRule = false;
  uint32_t HeaderFill = 0, HeaderText = 0;
  bool BodyFilled = false, StripeFilled = false, BodyTextSet = false;
  uint32_t BodyFill = 0, StripeFill = 0, BodyText = 0;
  bool TotalsFilled = false, TotalsTextSet = false, TotalsDouble = false;
  uint32_t TotalsFill = 0, TotalsText = 0;
  TTableLines Lines = kTableNoLines;
  uint32_t Line = 0;
  uint32_t TotalsLine = 0;  // the totals row's double rule; 0: the accent the lines give
  // The first and last body columns, when the table shows them: bold text,
  // and in some families a fill and text colour of their own.
  bool EdgeFilled = false, EdgeTextSet = false;
  uint32_t EdgeFill = 0, EdgeText = 0;
};

// What a table style of the workbook's own gives one cell, from the style's
// parts that reach it (colours $00BBGGRR; border sides on the outline of
// each part's area).
struct TTableCellLook {
  bool HasFill = false, HasText = false, HasBold = false, HasItalic = false;
  uint32_t Fill = 0, Text = 0;
  bool Bold = false, Italic = false;
  TBorderSide Left, Top, Right, Bottom;
};

struct TPass {
  IGridCanvas& Canvas;
  TGridController& Controller;
  const TGridViewport& Viewport;
  TWorkbook* Workbook = nullptr;
  TWorksheet* Sheet = nullptr;
  const TCorvaniteStyleSheet* Styles = nullptr;
  const TCorvaniteTheme* Theme = nullptr;
  TGridRect Clip;
  uint32_t GridLineColor = 0;
  uint32_t Background = 0xFFFFFF;
  bool ShowGridLines = true;
  bool Print = false;
  bool RightToLeft = false;
  float HeaderHeight = 0, DataLeft = 0, DataRight = 0, SplitX = 0, SplitY = 0;
  int32_t FrozenCols = 0, FrozenRows = 0;
  int32_t Dpi = 96;

  TPass(IGridCanvas& ACanvas, TGridController& AController, const TGridViewport& AViewport)
      : Canvas(ACanvas), Controller(AController), Viewport(AViewport) {}

  [[nodiscard]] const std::u16string& Text(int32_t ACol, int32_t ARow);
  [[nodiscard]] const TCellFormat& Format(int32_t ACol, int32_t ARow);
  [[nodiscard]] const TSheetTable* Table(int32_t ACol, int32_t ARow);
  // The look of the table's built-in style, or null for another style.
  [[nodiscard]] const TTableLook* TableLook(const TSheetTable& ATable);
  // The workbook's own table style the table names, or null.
  [[nodiscard]] const TCustomTableStyle* CustomTableStyle(const TSheetTable& ATable);
  // The sparkline group the cell shows a sparkline of, or null.
  [[nodiscard]] const TSparklineGroup* SparkGroup(int32_t ACol, int32_t ARow);
  // The lowest and highest value of every sparkline of the group.
  void SparkGroupRange(const TSparklineGroup& AGroup, double& ALow, double& AHigh);
  // The colour, bar or icon the drawn conditional formats give the cell, or null.
  [[nodiscard]] const TCfVisual* Visual(int32_t ACol, int32_t ARow);
  [[nodiscard]] uint32_t Color(const TColorRef& AColor) const;
  [[nodiscard]] bool ColFrozen(int32_t ACol) const noexcept { return FrozenCols >= 1 && ACol <= FrozenCols; }
  [[nodiscard]] bool RowFrozen(int32_t ARow) const noexcept { return FrozenRows >= 1 && ARow <= FrozenRows; }
  // R kept inside the data area and inside the pane of the object's first column and row.
  [[nodiscard]] TGridRect ClipToPanes(const TGridRect& R, bool AColFrozen, bool ARowFrozen) const noexcept;
  [[nodiscard]] TGridRect ClipCell(const TGridRect& R, int32_t ACol, int32_t ARow) const noexcept {
    return ClipToPanes(R, ColFrozen(ACol), RowFrozen(ARow));
  }

 private:
  TCellMemo& Memo(int32_t ACol, int32_t ARow);
  std::unordered_map<uint64_t, TCellMemo> FMemo;
  TCfNumberAt FNumbers;
  std::unordered_map<const TSheetTable*, TTableLook> FTableLooks;
  std::unordered_map<const TSheetTable*, const TCustomTableStyle*> FCustomTableStyles;
  bool FSparkIndexed = false;
  std::unordered_map<uint64_t, const TSparklineGroup*> FSparkGroups;
  std::unordered_map<const TSparklineGroup*, std::pair<double, double>> FSparkRanges;
};

[[nodiscard]] constexpr uint32_t ToColorRef(uint32_t AARGB) noexcept {
  return ((AARGB & 0xFFu) << 16) | (AARGB & 0xFF00u) | ((AARGB >> 16) & 0xFFu);
}
[[nodiscard]] constexpr bool HasArea(const TGridRect& R) noexcept { return R.Right > R.Left && R.Bottom > R.Top; }

// The table band colour of the cell, and whether it is a header or totals row cell.
bool TableBandFill(TPass& APass, int32_t ACol, int32_t ARow, uint32_t& AColor, bool& AIsHeader, bool& AIsTotals);
// Fill (or table band) and gridline.
void PaintCellBackground(TPass& APass, int32_t ACol, int32_t ARow, const TGridRect& R);
// Borders, table totals borders, diagonals, comment marker and sparkline.
void PaintCellMarks(TPass& APass, int32_t ACol, int32_t ARow, const TGridRect& R);
// A pattern or gradient painted in full; false for other fills.
bool PaintPatternOrGradient(IGridCanvas& ACanvas, const TCellFillInfo& AFill, uint32_t AFg, uint32_t ABg,
                            const TGridRect& R);
void DrawBorderSide(IGridCanvas& ACanvas, const TBorderSide& ASide, uint32_t AColor, const TGridRect& R, bool ALeft,
                    bool ATop, bool ARight, bool ABottom);

// Text layer: the widened text rectangle of a cell (R itself when it may not spill).
[[nodiscard]] TGridRect TextRect(TPass& APass, int32_t ACol, int32_t ARow, int32_t ASpanCols, const TGridRect& R);
// ADarken (alpha of black) dims the neighbours' fills as the selection's darkening does.
void ClearOverflowStrip(TPass& APass, int32_t ACol, int32_t ARow, int32_t ASpanCols, const TGridRect& ACellR,
                        const TGridRect& ATextClip, uint32_t ABackground, uint8_t ADarken = 0);
// Texts (not numbers or errors) may spill into neighbours.
[[nodiscard]] bool CanOverflow(const TWorksheet& ASheet, int32_t ACol, int32_t ARow);
// 1 from the left edge, 2 centred, 3 from the right edge.
[[nodiscard]] int OverflowAlignment(const TCellFormat& F, std::u16string_view AText, bool AIsNumber);
void DrawCellText(TPass& APass, int32_t ACol, int32_t ARow, const TGridRect& R);

void PaintHeaders(TPass& APass, const TVisibleRange& AVisible);

// Selection, reference boxes, point mode and the selected drawing's frame (screen pass only).
void PaintOverlays(TPass& APass);

// The in-cell sparkline of a cell in a sparkline group: its kind, colours,
// markers, axis and scale (Corvanite.Grid.SheetRenderer.Sparklines.cpp).
void DrawGroupSparkline(TPass& APass, const TSparklineData& AData, const TSparklineGroup& AGroup, const TGridRect& R);

// Built-in table styles (Corvanite.Grid.SheetRenderer.Tables.cpp): false
// for a name that is none of them.
bool TableLookOf(const TSheetTable& ATable, const TCorvaniteTheme& ATheme, TTableLook& ALook);
void DrawTableLines(TPass& APass, const TSheetTable& ATable, const TTableLook& ALook, int32_t ACol, int32_t ARow,
                    const TGridRect& R);
// The text colour the table's style gives the cell; false when it gives none.
bool TableTextColor(TPass& APass, int32_t ACol, int32_t ARow, uint32_t& AColor);
// The look a table style of the workbook's own gives the cell; false when
// the cell's table has no such style.
bool CustomTableCellLook(TPass& APass, const TSheetTable& ATable, int32_t ACol, int32_t ARow, TTableCellLook& ALook);
// Whether the cell lies in a first or last column the table shows emphasised.
[[nodiscard]] bool TableEdgeColumn(const TSheetTable& ATable, int32_t ACol) noexcept;
// The boldness and slant the table's style gives the cell's text, each left
// as it is where the style says nothing.
void TableFontStyle(TPass& APass, int32_t ACol, int32_t ARow, bool& ABold, bool& AItalic);
// The outline sides of a workbook's own table style's parts around the cell.
void DrawCustomTableLines(TPass& APass, const TTableCellLook& ALook, const TGridRect& R);
// A colour scale's fill and a data bar over the cell's fill.
void PaintCfFill(TPass& APass, int32_t ACol, int32_t ARow, const TGridRect& R);

// The shown notes' boxes, and with AWithHover the note under the pointer.
void PaintNotes(TPass& APass, bool AWithHover);

// Drawn conditional formats (Corvanite.Grid.SheetRenderer.Visuals.cpp).
void PaintDataBar(TPass& APass, const TCfVisual& AVisual, const TGridRect& R);
// The side of a conditional-format icon in the cell R, 0 when none fits.
[[nodiscard]] int32_t CfIconSidePx(const TGridRect& R, int32_t ADpi);
// The icon in the square at AX, AY of side AS.
void DrawCfIcon(IGridCanvas& ACanvas, const TCfIcon& AIcon, float AX, float AY, float AS);

}  // namespace gridpaint
}  // namespace corvanite
