// Builds a small workbook in code, calculates it and prints each sheet as a
// table of formatted values.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Corvanite.Base.Locale.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.Formula.Evaluator.h"
#include "Corvanite.IO.Xlsx.Reader.h"
#include "Corvanite.NumberFormat.h"
#include "Corvanite.StyleSheet.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

using namespace corvanite;

namespace {

void Put(TWorksheet& ASheet, const char* AKey, TCellValue AValue, int32_t AStyle = 0) {
  TCell cell = TCell::CreateEmpty();
  cell.Value = std::move(AValue);
  cell.StyleIndex = AStyle;
  ASheet.SetCell(TCellAddress::FromA1(U16(AKey)), cell);
}

void PrintSheet(const TWorkbook& ABook, const TWorksheet& ASheet) {
  std::printf("== %s (%d x %d)\n", U8(ASheet.Name).c_str(), ASheet.UsedMaxCol(), ASheet.UsedMaxRow());
  std::vector<std::vector<std::string>> grid(static_cast<size_t>(ASheet.UsedMaxRow()),
                                             std::vector<std::string>(static_cast<size_t>(ASheet.UsedMaxCol())));
  std::vector<size_t> widths(static_cast<size_t>(ASheet.UsedMaxCol()), 1);
  for (int32_t row = 1; row <= ASheet.UsedMaxRow(); ++row) {
    for (int32_t col = 1; col <= ASheet.UsedMaxCol(); ++col) {
      const TCell cell = ASheet.GetCellAt(col, row);
      const TCellFormat& format = ABook.StyleSheet().CellXfRef(cell.StyleIndex);
      // A formula shows its last result.
      const TCellValue& shown = cell.Value.Kind == cvkFormula && cell.HasCachedValue ? cell.CachedValue : cell.Value;
      std::string text = U8(FormatCellValue(shown, format.NumberFormat));
      widths[static_cast<size_t>(col - 1)] = std::max(widths[static_cast<size_t>(col - 1)], text.size());
      grid[static_cast<size_t>(row - 1)][static_cast<size_t>(col - 1)] = std::move(text);
    }
  }
  for (const auto& line : grid) {
    for (size_t c = 0; c < line.size(); ++c) std::printf("%-*s  ", static_cast<int>(widths[c]), line[c].c_str());
    std::printf("\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  SetLocaleSettings(TLocaleSettings::EnUS());
  // An .xlsx or .xlsm given on the command line is opened and printed instead.
  if (argc > 1 && FileFormatFromExtension(U16(argv[1])) == ffXlsx) {
    TWorkbook loaded;
    try {
      TXlsxReader::LoadFromFile(loaded, U16(argv[1]));
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s: %s\n", argv[1], e.what());
      return 1;
    }
    for (int32_t i = 0; i < loaded.SheetCount(); ++i) PrintSheet(loaded, *loaded.GetSheet(i));
    return 0;
  }
  TWorkbook book;
  TWorksheet& sheet = *book.GetSheet(0);
  sheet.Name = u"Budget";

  TCellFormat money = TCellFormat::Default();
  money.NumberFormat = u"_($* #,##0.00_);_($* (#,##0.00);_($* \"-\"??_);_(@_)";
  TCellFormat date = TCellFormat::Default();
  date.NumberFormat = u"d-mmm-yy";
  TCellFormat percent = TCellFormat::Default();
  percent.NumberFormat = u"0.0%";
  const int32_t moneyStyle = book.StyleSheet().AddCellXf(money);
  const int32_t dateStyle = book.StyleSheet().AddCellXf(date);
  const int32_t percentStyle = book.StyleSheet().AddCellXf(percent);

  Put(sheet, "A1", TCellValue::FromText(u"Item"));
  Put(sheet, "B1", TCellValue::FromText(u"Due"));
  Put(sheet, "C1", TCellValue::FromText(u"Amount"));
  Put(sheet, "D1", TCellValue::FromText(u"Share"));
  const struct {
    const char16_t* Item;
    double Due, Amount, Share;
  } rows[] = {{u"Rent", 45366, 1250.5, 0.625}, {u"Power", 45380, 85.2, 0.0426}, {u"Refund", 45391, -40, -0.02}};
  int32_t row = 2;
  for (const auto& r : rows) {
    const std::string n = std::to_string(row);
    Put(sheet, ("A" + n).c_str(), TCellValue::FromText(r.Item));
    Put(sheet, ("B" + n).c_str(), TCellValue::FromNumber(r.Due), dateStyle);
    Put(sheet, ("C" + n).c_str(), TCellValue::FromNumber(r.Amount), moneyStyle);
    Put(sheet, ("D" + n).c_str(), TCellValue::FromNumber(r.Share), percentStyle);
    ++row;
  }
  Put(sheet, "A5", TCellValue::FromText(u"Total"));
  Put(sheet, "C5", TCellValue::FromFormula(u"SUM(C2:C4)"), moneyStyle);

  TWorksheet& notes = *book.AddSheet(u"Notes");
  Put(notes, "A1", TCellValue::FromText(u"Checked"));
  Put(notes, "B1", TCellValue::FromBoolean(true));
  Put(notes, "A2", TCellValue::FromText(u"Ratio"));
  Put(notes, "B2", TCellValue::FromFormula(u"=ROUND(Budget!C2/Budget!C5,4)"));
  Put(notes, "A3", TCellValue::FromText(u"Biggest"));
  Put(notes, "B3", TCellValue::FromFormula(u"=INDEX(Budget!A2:A4,MATCH(MAX(Budget!C2:C4),Budget!C2:C4,0))"));

  TFormulaEvaluator evaluator(&book);
  evaluator.RecalculateAll();

  for (int32_t i = 0; i < book.SheetCount(); ++i) PrintSheet(book, *book.GetSheet(i));
  std::printf("Modified: %s\n", book.Modified() ? "yes" : "no");
  return 0;
}
