// Builds a small sales report through the authoring API (values, formulas,
// formats, borders, a table, a chart, a conditional format, a sort, frozen
// panes and fitted columns), calculates it and saves it in the native format
// and as XLSX.
// Usage: corvanite_report [output base name]  (default: report; writes report.cvn and report.xlsx)
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "Corvanite.AuthoringSheet.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.Formula.Evaluator.h"
#include "Corvanite.IO.Native.h"
#include "Corvanite.IO.Xlsx.Writer.h"
#include "Corvanite.Workbook.h"

using namespace corvanite;

namespace {

struct TSale {
  const char16_t* Region;
  const char16_t* Product;
  int Units;
  double Price;
  TSheetDate Date;
};

void BuildReport(TWorkbook& ABook) {
  TWorksheet* sheet = ABook.GetSheet(0);
  sheet->Name = u"Sales";
  const TAuthoringSheet sales = UseSheet(ABook, u"Sales");

  sales.Cell(u"A1").SetText(u"Quarterly sales");
  sales.Cell(u"A1").SetFontSize(16);
  sales.Cell(u"A1").SetFontBold(true);

  const TSheetRangeRef header = sales.Range(u"A3:F3");
  header.SetValues({{u"Region", u"Product", u"Date", u"Units", u"Price", u"Revenue"}});
  header.SetFontBold(true);
  header.SetFontColor(0xFFFFFF);
  header.SetFillColor(0x305496);
  header.SetHAlign(haCenter);

  const std::vector<TSale> rows = {
      {u"North", u"Lamps", 120, 19.5, TSheetDate::FromDate(2026, 1, 12)},
      {u"South", u"Chairs", 45, 89.0, TSheetDate::FromDate(2026, 1, 30)},
      {u"East", u"Tables", 18, 240.0, TSheetDate::FromDate(2026, 2, 3)},
      {u"West", u"Lamps", 95, 19.5, TSheetDate::FromDate(2026, 2, 21)},
      {u"North", u"Chairs", 60, 89.0, TSheetDate::FromDate(2026, 3, 8)},
  };
  std::vector<std::vector<TSheetValue>> values;
  std::vector<std::vector<std::u16string>> formulas;
  for (size_t i = 0; i < rows.size(); ++i) {
    const TSale& s = rows[i];
    values.push_back({std::u16string(s.Region), std::u16string(s.Product), s.Date, int64_t{s.Units}, s.Price});
    const std::u16string row = Utf8ToUtf16(std::to_string(4 + i));
    formulas.push_back({u"D" + row + u"*E" + row});
  }
  const std::u16string last = Utf8ToUtf16(std::to_string(3 + rows.size()));
  sales.Range(u"A4:E" + last).SetValues(values);
  sales.Range(u"F4:F" + last).SetFormulas(formulas);
  sales.Range(u"E4:F" + last).SetNumberFormat(u"#,##0.00");

  const std::u16string total = Utf8ToUtf16(std::to_string(4 + rows.size()));
  sales.Cell(u"A" + total).SetText(u"Total");
  sales.Cell(u"D" + total).SetFormula(u"SUM(D4:D" + last + u")");
  sales.Cell(u"F" + total).SetFormula(u"SUM(F4:F" + last + u")");
  sales.Cell(u"F" + total).SetNumberFormat(u"#,##0.00");
  sales.Range(u"A" + total + u":F" + total).SetFontBold(true);
  sales.Range(u"A3:F" + total).BorderAround(blsMedium);
  sales.Range(u"A3:F" + last).BorderInside(blsThin, 0xBFBFBF);

  // Largest revenue first; the header row stays.
  sales.Sort(u"A3:F" + last, 6, false, true);
  sales.AddConditionalFormat(u"F4:F" + last, cfoGreaterThan, u"5000", u"", 0xC6EFCE, 0x006100);
  sales.AddTable(u"SalesData", u"A3:F" + last, true, false);
  sales.AddChart(u"Revenue by region", sctColumn, u"Sales!F4:F" + last, u"Sales!A4:A" + last, u"H3", 7, 14);
  sales.SetComment(u"F3", u"Units times price", u"Report");
  sales.Freeze(3, 0);
  sales.AutoFitColumns(1, 6);
  sales.SetPrintArea(u"A1:F" + total);
  Names(ABook).Define(u"TotalRevenue", u"Sales!$F$" + total);
}

}  // namespace

int main(int argc, char** argv) {
  const std::u16string base = Utf8ToUtf16(argc > 1 ? argv[1] : "report");
  try {
    TWorkbook book;
    BuildReport(book);
    TFormulaEvaluator evaluator(&book);
    evaluator.RecalculateAll();
    TCvnIO::SaveToFile(book, base + u".cvn");
    TXlsxWriter::SaveToFile(book, base + u".xlsx");
    const TAuthoringSheet sales = UseSheet(book, u"Sales");
    std::printf("Saved %s.cvn and %s.xlsx: %d rows, %d chart(s), total revenue %.2f\n", Utf16ToUtf8(base).c_str(),
                Utf16ToUtf8(base).c_str(),
                sales.Sheet()->UsedMaxRow(), sales.ChartCount(), sales.Cell(u"F9").GetAsNumber());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Report failed: %s\n", e.what());
    return 1;
  }
}
