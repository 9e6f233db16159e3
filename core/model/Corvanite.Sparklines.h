#pragma once
// A sheet's sparkline groups as spreadsheet files keep them: each group's
// kind, colours, markers and axis settings, and its sparklines (a data range
// formula and the cell that shows it). The cells that show them carry the
// model's in-cell sparkline (TSparklineData), made from the data by
// ApplySparklineGroups.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Corvanite.Theme.h"
#include "Corvanite.Types.h"

namespace corvanite {

class TWorkbook;
class TWorksheet;

enum TSparklineGroupKind : uint8_t { sgkLine, sgkColumn, sgkWinLoss };
// How the group's vertical axis ends are found: per sparkline, shared by the
// group, or given.
enum TSparklineAxisScale : uint8_t { sasIndividual, sasGroup, sasCustom };
enum TSparklineEmptyCells : uint8_t { secGap, secZero, secSpan };

struct TSparklineItem {
  std::u16string Formula;  // the data range, "Sheet!A1:E1" (no "=")
  TCellAddress Location;
  friend bool operator==(const TSparklineItem&, const TSparklineItem&) = default;
};

struct TSparklineGroup {
  TSparklineGroupKind Kind = sgkLine;
  TColorRef SeriesColor = TColorRef::FromARGB(0xFF376092);
  TColorRef NegativeColor = TColorRef::FromARGB(0xFFD00000);
  TColorRef AxisColor = TColorRef::FromARGB(0xFF000000);
  TColorRef MarkersColor = TColorRef::FromARGB(0xFFD00000);
  TColorRef FirstColor = TColorRef::FromARGB(0xFFD00000);
  TColorRef LastColor = TColorRef::FromARGB(0xFFD00000);
  TColorRef HighColor = TColorRef::FromARGB(0xFFD00000);
  TColorRef LowColor = TColorRef::FromARGB(0xFFD00000);
  bool Markers = false;
  bool High = false;
  bool Low = false;
  bool First = false;
  bool Last = false;
  bool Negative = false;
  bool DisplayXAxis = false;
  bool DisplayHidden = false;
  bool RightToLeft = false;
  TSparklineEmptyCells EmptyCells = secZero;
  double LineWeight = 0.75;  // points
  TSparklineAxisScale MinScale = sasIndividual;
  TSparklineAxisScale MaxScale = sasIndividual;
  double ManualMin = 0;
  double ManualMax = 0;
  std::u16string DateAxisFormula;  // empty: no date axis
  std::vector<TSparklineItem> Items;
  friend bool operator==(const TSparklineGroup&, const TSparklineGroup&) = default;
};

// The in-cell sparkline of every sparkline of the sheet's groups, from the
// numbers of its data range in the workbook (kind, series colour, values).
// ATheme resolves theme colours.
void ApplySparklineGroups(TWorkbook& AWorkbook, TWorksheet& ASheet);

// Rows or columns of the groups' own sheet inserted (ADelta > 0) or deleted
// (ADelta < 0) at AStart, or the block AStart..AStart+ACount-1 moved to
// AFinalStart: each sparkline's cell follows; one whose cell is deleted goes,
// and so does a group left without sparklines. AMoved, when given, gets the
// old and new cell of every sparkline that stays.
using TSparklineCellMoves = std::vector<std::pair<TCellAddress, TCellAddress>>;
void ShiftSparklineCells(std::vector<TSparklineGroup>& AGroups, bool AIsRows, int32_t AStart, int32_t ADelta,
                         TSparklineCellMoves* AMoved = nullptr);
void MoveSparklineCells(std::vector<TSparklineGroup>& AGroups, bool AIsRows, int32_t AStart, int32_t ACount,
                        int32_t AFinalStart, TSparklineCellMoves* AMoved = nullptr);
// Every data range and date axis formula of the groups through ARewrite.
void RewriteSparklineFormulas(std::vector<TSparklineGroup>& AGroups,
                              const std::function<std::u16string(std::u16string_view)>& ARewrite);

}  // namespace corvanite
