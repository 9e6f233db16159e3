#pragma once
// A text picture of a sheet as the code export rebuilds it: stored cells
// with their values and resolved formats, column widths, merges and pivot
// tables. Shared by the export test and the programs it compiles.

#include <charconv>
#include <string>

#include "Corvanite.CellFormat.h"
#include "Corvanite.MergeCells.h"
#include "Corvanite.Pivot.h"
#include "Corvanite.RowColSizing.h"
#include "Corvanite.StyleSheet.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite::test {

inline std::string DumpU8(std::u16string_view AText) {
  std::string out;
  for (const char16_t c : AText) {
    if (c >= 32 && c < 127 && c != u'\\') out += static_cast<char>(c);
    else out += "\\u" + std::to_string(static_cast<unsigned>(c));
  }
  return out;
}

inline std::string DumpNumber(double AValue) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, AValue);
  return std::string(buffer, result.ptr);
}

inline std::string DumpFormat(const TCellFormat& F) {
  std::string out = " font=" + DumpU8(F.Font.Name) + "/" + DumpNumber(F.Font.Size) + "/" +
                    std::to_string(F.Font.Bold) + std::to_string(F.Font.Italic) +
                    std::to_string(F.Font.Underline != usNone) + "/" +
                    std::to_string(F.Font.Color.ARGB & 0xFFFFFFu);
  out += " fill=" + std::to_string(F.Fill.PatternType);
  if (F.Fill.PatternType == 1) out += "/" + std::to_string(F.Fill.ForegroundColor.ARGB & 0xFFFFFFu);
  out += " align=" + std::to_string(static_cast<int>(F.Alignment.Horizontal)) + "/" +
         std::to_string(static_cast<int>(F.Alignment.Vertical)) + "/" + std::to_string(F.Alignment.WrapText);
  out += " numfmt=" + DumpU8(F.NumberFormat);
  for (const TBorderSide* side : {&F.Border.Left, &F.Border.Top, &F.Border.Right, &F.Border.Bottom}) {
    out += " border=" + std::to_string(static_cast<int>(side->Style));
    if (side->Style != blsNone) out += "/" + std::to_string(side->Color.ARGB & 0xFFFFFFu);
  }
  return out;
}

inline std::string DumpSheetForExport(const TWorkbook& ABook, const TWorksheet& ASheet) {
  std::string out = "sheet " + DumpU8(ASheet.Name) + "\n";
  for (int32_t col = 1; col <= 12; ++col)
    {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, ASheet.Sizing().GetColWidthChars(col),
                                      std::chars_format::general, 8);
    out += "width " + std::to_string(col) + " " + std::string(buffer, result.ptr) + "\n";
  }
  for (int32_t row = 1; row <= ASheet.UsedMaxRow(); ++row) {
    for (int32_t col = 1; col <= ASheet.UsedMaxCol(); ++col) {
      const TCell cell = ASheet.GetCellAt(col, row);
      const bool hasFormat = cell.HasFormatOverride || cell.StyleIndex > 0;
      if (cell.Value.Kind == cvkEmpty && !hasFormat) continue;
      out += DumpU8(TCellAddress{col, row}.ToA1()) + " ";
      switch (cell.Value.Kind) {
        case cvkText: out += "text " + DumpU8(cell.Value.Text); break;
        case cvkNumber: out += "number " + DumpNumber(cell.Value.Number); break;
        case cvkBoolean: out += cell.Value.BooleanValue ? "true" : "false"; break;
        case cvkFormula: out += "formula " + DumpU8(cell.Value.Formula); break;
        default: out += "empty"; break;
      }
      if (cell.HasFormatOverride) out += DumpFormat(cell.FormatOverride);
      else if (cell.StyleIndex > 0) out += DumpFormat(ABook.StyleSheet().ResolveFormat(cell.StyleIndex));
      out += "\n";
    }
  }
  for (const TMergedRange& merge : ASheet.Merges().Items())
    out += "merge " +
           DumpU8(TCellRange::Create(merge.StartCol, merge.StartRow, merge.EndCol, merge.EndRow).ToA1()) + "\n";
  for (const auto& table : ASheet.PivotTables().Items()) {
    out += "pivot " + DumpU8(table->Name) + " at " + DumpU8(table->Dest.ToA1());
    if (const TPivotCache* cache = ABook.PivotCaches().FindById(table->CacheId))
      out += " from " + DumpU8(cache->SourceSheet) + "!" + DumpU8(cache->SourceRange.ToA1());
    for (const TPivotFieldRef& ref : table->Fields())
      out += " field " + std::to_string(ref.CacheFieldIndex) + "/" + std::to_string(static_cast<int>(ref.Role)) +
             "/" + std::to_string(static_cast<int>(ref.Agg));
    out += "\n";
  }
  return out;
}

}  // namespace corvanite::test
