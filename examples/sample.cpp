// Builds a few cells in code and prints them as a small table.
#include <cstdio>
#include <vector>

#include "Corvanite.Base.Locale.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.Cell.h"
#include "Corvanite.StyleSheet.h"
#include "Corvanite.Theme.h"

using namespace corvanite;

int main() {
  SetLocaleSettings(TLocaleSettings::EnUS());
  TCorvaniteStyleSheet styles;
  TCorvaniteTheme theme;

  TCellFormat bold = TCellFormat::Default();
  bold.Font.Bold = true;
  bold.Fill = TCellFillInfo::Solid(TColorRef::FromTheme(4, 0.4));
  const int32_t header = styles.AddCellXf(bold);

  struct TEntry {
    TCellAddress Address;
    TCell Cell;
  };
  std::vector<TEntry> cells;
  auto put = [&](const char* AKey, TCellValue AValue, int32_t AStyle = 0) {
    TCell cell = TCell::CreateEmpty();
    cell.Value = std::move(AValue);
    cell.StyleIndex = AStyle;
    cells.push_back({TCellAddress::FromA1(U16(AKey)), cell});
  };
  put("A1", TCellValue::FromText(u"Item"), header);
  put("B1", TCellValue::FromText(u"Amount"), header);
  put("A2", TCellValue::FromText(u"Rent"));
  put("B2", TCellValue::FromNumber(1250.5));
  put("A3", TCellValue::FromText(u"Tiny"));
  put("B3", TCellValue::FromNumber(0.00001));
  put("A4", TCellValue::FromText(u"Total"), header);
  put("B4", TCellValue::FromFormula(u"SUM(B2:B3)"));
  put("C4", TCellValue::FromError(ceDiv0));

  std::printf("%-6s %-14s %s\n", "Cell", "Display", "Style");
  for (const auto& e : cells) {
    const TCellFormat& format = styles.CellXfRef(e.Cell.StyleIndex);
    std::printf("%-6s %-14s %s\n", U8(e.Address.ToA1()).c_str(), U8(e.Cell.Value.ToDisplayString()).c_str(),
                format.Font.Bold ? "bold" : "-");
  }
  std::printf("Header fill: #%08X\n", ResolveColor(bold.Fill.ForegroundColor, &theme));
  return 0;
}
