// Tables painted in their style: the built-in table styles (Light 1-21,
// Medium 1-28, Dark 1-11) by their families, each in its theme colour: the
// header and totals rows' fill and text, the body's fill and its stripes,
// the emphasised first and last columns, and the lines between and around
// the cells; and the table styles of the workbook's own, part by part.

#include <algorithm>
#include <string_view>

#include "Corvanite.Base.Text.h"
#include "Corvanite.Grid.SheetRenderer.Internal.h"
#include "Corvanite.SheetTables.h"
#include "Corvanite.StyleSheet.h"
#include "Corvanite.Theme.h"

namespace corvanite {
namespace gridpaint {
namespace {

constexpr uint32_t kTableWhite = 0xFFFFFF;

// "TableStyleMedium9" → kind 1 (0 light, 1 medium, 2 dark) and number 9.
bool ParseTableStyleName(std::u16string_view AName, int& AKind, int& ANumber) {
  static constexpr std::u16string_view kPrefix = u"TableStyle";
  if (AName.substr(0, kPrefix.size()) != kPrefix) return false;
  std::u16string_view rest = AName.substr(kPrefix.size());
  static constexpr std::u16string_view kKinds[3] = {u"Light", u"Medium", u"Dark"};
  static constexpr int kCounts[3] = {21, 28, 11};
  for (int k = 0; k < 3; ++k) {
    if (rest.substr(0, kKinds[k].size()) != kKinds[k]) continue;
    const std::u16string_view digits = rest.substr(kKinds[k].size());
    if (digits.empty() || digits.size() > 2) return false;
    int n = 0;
    for (const char16_t c : digits) {
      if (c < u'0' || c > u'9') return false;
      n = n * 10 + (c - u'0');
    }
    if (n < 1 || n > kCounts[k]) return false;
    AKind = k;
    ANumber = n;
    return true;
  }
  return false;
}

}  // namespace

bool TableLookOf(const TSheetTable& ATable, const TCorvaniteTheme& ATheme, TTableLook& ALook) {
  ALook = TTableLook{};
  int kind = 0, number = 0;
  if (!ParseTableStyleName(ATable.StyleName, kind, number)) return false;
  const int group = (number - 1) / 7;
  const int k = (number - 1) % 7;
  // The style's colour: dark 1 (black) for the first of each seven, else accents 1 to 6.
  const int32_t theme = k == 0 ? 1 : 3 + k;
  const auto col = [&](double ATint) {
    // Greys of black come from its tints as lightened blacks.
    return ToColorRef(ATheme.ResolveThemeColor(theme, ATint));
  };
  const uint32_t c = col(0);
  const uint32_t light = k == 0 ? col(0.85) : col(0.8);
  const uint32_t mid = k == 0 ? col(0.65) : col(0.6);
  const uint32_t soft = k == 0 ? col(0.5) : col(0.4);
  ALook.Valid = true;
  ALook.Line = c;
  // Filled emphasised columns: Medium 8-14 in the accent, Dark 1-7 in its shade.
  if (kind == 1 && group == 1) {
    ALook.EdgeFilled = true, ALook.EdgeFill = c;
    ALook.EdgeTextSet = true, ALook.EdgeText = kTableWhite;
  } else if (kind == 2 && group == 0) {
    ALook.EdgeFilled = true, ALook.EdgeFill = k == 0 ? 0x000000 : col(-0.5);
    ALook.EdgeTextSet = true, ALook.EdgeText = kTableWhite;
  }
  switch (kind) {
    case 0:  // light
      ALook.HeaderRule = group != 1;
      ALook.TotalsDouble = true;
      if (group == 1) {
        ALook.HeaderFilled = true, ALook.HeaderFill = c, ALook.HeaderText = kTableWhite, ALook.HeaderTextSet = true;
        ALook.Lines = kTableOutline;
      } else {
        ALook.StripeFilled = true, ALook.StripeFill = light;
        ALook.Lines = group == 2 ? kTableAllLines : kTableOutline;
        if (k != 0 && group == 0) ALook.BodyText = col(-0.25), ALook.BodyTextSet = true;
      }
      break;
    case 1:  // medium
      ALook.HeaderFilled = group != 3, ALook.HeaderFill = c;
      ALook.HeaderText = kTableWhite, ALook.HeaderTextSet = group != 3;
      ALook.TotalsDouble = group != 1;
      if (group == 0 || group == 2) {
        ALook.StripeFilled = true, ALook.StripeFill = light;
        ALook.Lines = kTableHorizontal;
        ALook.Line = group == 0 ? soft : c;
        ALook.TotalsLine = c;  // the double rule over the totals is the accent itself
      } else if (group == 1) {
        ALook.BodyFilled = true, ALook.BodyFill = light;
        ALook.StripeFilled = true, ALook.StripeFill = mid;
        ALook.TotalsFilled = true, ALook.TotalsFill = c, ALook.TotalsText = kTableWhite, ALook.TotalsTextSet = true;
        ALook.Lines = kTableAllLines, ALook.Line = kTableWhite;
      } else {
        ALook.HeaderFilled = true, ALook.HeaderFill = mid;
        ALook.BodyFilled = true, ALook.BodyFill = light;
        ALook.StripeFilled = true, ALook.StripeFill = mid;
        ALook.Lines = kTableAllLines, ALook.Line = soft;
      }
      break;
    default:  // dark
      ALook.HeaderFilled = true, ALook.HeaderFill = 0x000000;
      ALook.HeaderText = kTableWhite, ALook.HeaderTextSet = true;
      if (group == 0) {
        ALook.BodyFilled = true, ALook.BodyFill = k == 0 ? col(0.35) : col(-0.25);
        ALook.StripeFilled = true, ALook.StripeFill = k == 0 ? col(0.25) : col(-0.5);
        ALook.BodyText = kTableWhite, ALook.BodyTextSet = true;
        ALook.TotalsFilled = true, ALook.TotalsFill = k == 0 ? 0x000000 : col(-0.5);
        ALook.TotalsText = kTableWhite, ALook.TotalsTextSet = true;
        ALook.TotalsDouble = true, ALook.Line = kTableWhite;
      } else {
        // Dark 8 to 11: grey, or accents 1, 3 and 5.
        const int32_t accent = number == 8 ? 1 : 4 + 2 * (number - 9);
        const auto tinted = [&](double ATint) { return ToColorRef(ATheme.ResolveThemeColor(accent, ATint)); };
        ALook.BodyFilled = true, ALook.BodyFill = number == 8 ? tinted(0.85) : tinted(0.8);
        ALook.StripeFilled = true, ALook.StripeFill = number == 8 ? tinted(0.65) : tinted(0.6);
        ALook.TotalsDouble = true, ALook.Line = 0x000000;
      }
      ALook.Lines = kTableNoLines;
      break;
  }
  return true;
}

void DrawTableLines(TPass& APass, const TSheetTable& ATable, const TTableLook& ALook, int32_t ACol, int32_t ARow,
                    const TGridRect& R) {
  IGridCanvas& canvas = APass.Canvas;
  const TCellRange ref = ATable.Ref.Normalize();
  const bool first = ARow == ref.StartRow, last = ARow == ref.EndRow;
  const bool firstCol = ACol == ref.StartCol, lastCol = ACol == ref.EndCol;
  const uint32_t line = ALook.Line;
  const auto top = [&](uint32_t AColor) { canvas.DrawLine(R.Left, R.Top, R.Right, R.Top, AColor, 1); };
  const auto bottom = [&](uint32_t AColor) { canvas.DrawLine(R.Left, R.Bottom, R.Right, R.Bottom, AColor, 1); };
  const bool header = ATable.IsHeaderRow(ARow), totals = ATable.IsTotalsRow(ARow);
  switch (ALook.Lines) {
    case kTableAllLines:
      top(line);
      canvas.DrawLine(R.Left, R.Top, R.Left, R.Bottom, line, 1);
      if (lastCol) canvas.DrawLine(R.Right, R.Top, R.Right, R.Bottom, line, 1);
      if (last) bottom(line);
      break;
    case kTableHorizontal:
      if (!header || first) top(line);
      if (last) bottom(line);
      break;
    case kTableOutline:
      if (first) top(line);
      if (last) bottom(line);
      break;
    default:
      break;
  }
  (void)firstCol;
  const uint32_t accent = ALook.Line == kTableWhite ? ALook.HeaderFill : ALook.Line;
  if (header && ALook.HeaderRule) bottom(accent);
  if (totals && ALook.TotalsDouble) {
    const uint32_t rule = ALook.TotalsLine != 0 ? ALook.TotalsLine : accent;
    canvas.DrawLine(R.Left, R.Top, R.Right, R.Top, rule, 1);
    canvas.DrawLine(R.Left, R.Top + 2, R.Right, R.Top + 2, rule, 1);
  }
}

bool TableEdgeColumn(const TSheetTable& ATable, int32_t ACol) noexcept {
  const TCellRange ref = ATable.Ref.Normalize();
  return (ATable.ShowFirstColumn && ACol == ref.StartCol) || (ATable.ShowLastColumn && ACol == ref.EndCol);
}

namespace {

// The parts of a table style in the order they apply, each over the ones before.
constexpr std::u16string_view kTablePartOrder[] = {
    u"wholeTable",    u"firstColumnStripe", u"secondColumnStripe", u"firstRowStripe",  u"secondRowStripe",
    u"lastColumn",    u"firstColumn",       u"headerRow",          u"totalRow",        u"firstHeaderCell",
    u"lastHeaderCell", u"firstTotalCell",   u"lastTotalCell"};

// The stripe size of a style's part (1 when the style has none), at most a sheet's rows.
int32_t TablePartSize(const TCustomTableStyle& AStyle, std::u16string_view AType) {
  for (const TTableStyleElement& e : AStyle.Elements)
    if (e.Type == AType) return std::clamp(e.Size, 1, 1048576);
  return 1;
}

// The cells of the table a part covers that hold the cell, or false when it does not reach the cell.
bool TablePartArea(const TSheetTable& ATable, const TCustomTableStyle& AStyle, std::u16string_view AType,
                   int32_t ACol, int32_t ARow, TCellRange& AArea) {
  const TCellRange ref = ATable.Ref.Normalize();
  const bool header = ATable.IsHeaderRow(ARow), totals = ATable.IsTotalsRow(ARow);
  const int32_t band = ATable.DataBandIndex(ARow);
  const TCellRange body = ATable.DataRange();
  const bool firstCol = ATable.ShowFirstColumn && ACol == ref.StartCol;
  const bool lastCol = ATable.ShowLastColumn && ACol == ref.EndCol;
  AArea = ref;
  if (AType == u"wholeTable") return true;
  if (AType == u"headerRow" || AType == u"totalRow") {
    if (!(AType == u"headerRow" ? header : totals)) return false;
    AArea.StartRow = AArea.EndRow = ARow;
    return true;
  }
  if (AType == u"firstColumn" || AType == u"lastColumn") {
    if (!(AType == u"firstColumn" ? firstCol : lastCol)) return false;
    AArea.StartCol = AArea.EndCol = ACol;
    return true;
  }
  if (AType == u"firstHeaderCell" || AType == u"lastHeaderCell" || AType == u"firstTotalCell" ||
      AType == u"lastTotalCell") {
    const bool row = AType.find(u"Header") != std::u16string_view::npos ? header : totals;
    const bool col = AType.substr(0, 5) == u"first" ? firstCol : lastCol;
    if (!row || !col) return false;
    AArea = TCellRange{ACol, ARow, ACol, ARow};
    return true;
  }
  const bool rowStripe = AType == u"firstRowStripe" || AType == u"secondRowStripe";
  const bool colStripe = AType == u"firstColumnStripe" || AType == u"secondColumnStripe";
  if (!(rowStripe || colStripe) || band < 0) return false;
  if (rowStripe ? !ATable.ShowRowStripes : !ATable.ShowColumnStripes) return false;
  const std::u16string_view firstType = rowStripe ? u"firstRowStripe" : u"firstColumnStripe";
  const int32_t first = TablePartSize(AStyle, firstType);
  const int32_t second = TablePartSize(AStyle, rowStripe ? u"secondRowStripe" : u"secondColumnStripe");
  const int32_t index = rowStripe ? band : ACol - ref.StartCol;
  const int32_t at = index % (first + second);
  const bool inFirst = at < first;
  if (inFirst != (AType == firstType)) return false;
  const int32_t start = index - (inFirst ? at : at - first);
  const int32_t size = inFirst ? first : second;
  AArea = body;
  if (rowStripe) {
    AArea.StartRow = body.StartRow + start;
    AArea.EndRow = std::min(body.EndRow, AArea.StartRow + size - 1);
  } else {
    AArea.StartCol = ref.StartCol + start;
    AArea.EndCol = std::min(ref.EndCol, AArea.StartCol + size - 1);
  }
  return true;
}

}  // namespace

bool CustomTableCellLook(TPass& APass, const TSheetTable& ATable, int32_t ACol, int32_t ARow, TTableCellLook& ALook) {
  ALook = TTableCellLook{};
  const TCustomTableStyle* style = APass.CustomTableStyle(ATable);
  if (style == nullptr) return false;
  for (const std::u16string_view type : kTablePartOrder) {
    TCellRange area;
    const TTableStyleElement* part = nullptr;
    for (const TTableStyleElement& e : style->Elements)
      if (e.Type == type) part = &e;
    if (part == nullptr || !TablePartArea(ATable, *style, type, ACol, ARow, area)) continue;
    const TConditionalFormatRule& dxf = part->Style;
    if (dxf.HasFill && dxf.Fill.PatternType != 0) {
      ALook.HasFill = true;
      ALook.Fill = APass.Color(dxf.Fill.PatternType == 1 ? dxf.Fill.ForegroundColor : dxf.Fill.BackgroundColor);
    }
    if (dxf.HasFontColor) ALook.HasText = true, ALook.Text = APass.Color(dxf.FontColor);
    if (dxf.HasBold) ALook.HasBold = true, ALook.Bold = dxf.Bold;
    if (dxf.HasItalic) ALook.HasItalic = true, ALook.Italic = dxf.Italic;
    if (dxf.HasBorder) {
      const TCellBorderInfo& b = dxf.Border;
      if (ACol == area.StartCol && b.Left.Style != blsNone) ALook.Left = b.Left;
      if (ACol == area.EndCol && b.Right.Style != blsNone) ALook.Right = b.Right;
      if (ARow == area.StartRow && b.Top.Style != blsNone) ALook.Top = b.Top;
      if (ARow == area.EndRow && b.Bottom.Style != blsNone) ALook.Bottom = b.Bottom;
    }
  }
  return true;
}

void TableFontStyle(TPass& APass, int32_t ACol, int32_t ARow, bool& ABold, bool& AItalic) {
  const TSheetTable* table = APass.Table(ACol, ARow);
  if (table == nullptr) return;
  TTableCellLook look;
  if (CustomTableCellLook(APass, *table, ACol, ARow, look)) {
    if (look.HasBold) ABold = look.Bold;
    if (look.HasItalic) AItalic = look.Italic;
    return;
  }
  if (table->DataBandIndex(ARow) >= 0 && TableEdgeColumn(*table, ACol) && APass.TableLook(*table) != nullptr)
    ABold = true;
}

void DrawCustomTableLines(TPass& APass, const TTableCellLook& ALook, const TGridRect& R) {
  const auto side = [&](const TBorderSide& ASide, bool ALeft, bool ATop, bool ARight, bool ABottom) {
    if (ASide.Style != blsNone)
      DrawBorderSide(APass.Canvas, ASide, APass.Color(ASide.Color), R, ALeft, ATop, ARight, ABottom);
  };
  side(ALook.Left, true, false, false, false);
  side(ALook.Top, false, true, false, false);
  side(ALook.Right, false, false, true, false);
  side(ALook.Bottom, false, false, false, true);
}

}  // namespace gridpaint
}  // namespace corvanite
