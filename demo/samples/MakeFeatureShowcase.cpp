// Writes the demo's feature showcase workbook: a few sheets built through the
// authoring API (formats, formulas, a table, charts and a pivot table),
// calculated and saved with the XLSX writer.
// Usage: corvanite_make_showcase <output.xlsx>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "Corvanite.AuthoringSheet.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.Formula.Evaluator.h"
#include "Corvanite.IO.Xlsx.Writer.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

using namespace corvanite;

namespace {

std::u16string Row(int AIndex) { return Utf8ToUtf16(std::to_string(AIndex)); }

void BuildFormats(TWorkbook& ABook) {
  ABook.GetSheet(0)->Name = u"Formats";
  const TAuthoringSheet sheet = UseSheet(ABook, u"Formats");
  sheet.SetColWidthChars(1, 1, 20);
  sheet.SetColWidthChars(2, 3, 16);
  const TSheetCellRef title = sheet.Cell(u"A1");
  title.SetText(u"Feature showcase");
  title.SetFontSize(18);
  title.SetFontBold(true);
  title.SetFontColor(0x1F4E79);
  sheet.Range(u"A1:C1").Merge();
  struct TSample {
    const char16_t* Label;
    double Value;
    const char16_t* Format;
  };
  const TSample samples[] = {
      {u"Number", 1234.5678, u"#,##0.00"}, {u"Currency", -42.5, u"$#,##0.00;[Red]($#,##0.00)"},
      {u"Percent", 0.375, u"0.0%"},        {u"Date", 46034, u"d mmmm yyyy"},
      {u"Time", 0.75, u"h:mm AM/PM"},      {u"Fraction", 2.625, u"# ?/?"},
  };
  int row = 3;
  for (const TSample& sample : samples) {
    sheet.Cell(u"A" + Row(row)).SetText(sample.Label);
    const TSheetCellRef value = sheet.Cell(u"B" + Row(row));
    value.SetValue(sample.Value);
    value.SetNumberFormat(sample.Format);
    ++row;
  }
  const TSheetRangeRef styled = sheet.Range(u"A10:C10");
  styled.SetValues({{u"Bold", u"Italic", u"Filled"}});
  sheet.Cell(u"A10").SetFontBold(true);
  sheet.Cell(u"B10").SetFontItalic(true);
  sheet.Cell(u"C10").SetFillColor(0xFFE699);
  sheet.Range(u"A10:C10").BorderAround(blsMedium, 0x2F5496);
  const TSheetCellRef wrapped = sheet.Cell(u"A12");
  wrapped.SetText(u"Wrapped text across a merged block of cells.");
  wrapped.SetWrapText(true);
  wrapped.SetVAlign(vaTop);
  sheet.Range(u"A12:C13").Merge();
}

void BuildSales(TWorkbook& ABook) {
  AddWorksheet(ABook, u"Sales");
  const TAuthoringSheet sheet = UseSheet(ABook, u"Sales");
  sheet.SetColWidthChars(1, 4, 14);
  const TSheetRangeRef header = sheet.Range(u"A1:D1");
  header.SetValues({{u"Region", u"Product", u"Units", u"Revenue"}});
  header.SetFontBold(true);
  struct TSale {
    const char16_t* Region;
    const char16_t* Product;
    int64_t Units;
    double Price;
  };
  const TSale sales[] = {
      {u"North", u"Lamps", 120, 19.5}, {u"North", u"Chairs", 60, 89.0}, {u"South", u"Lamps", 75, 19.5},
      {u"South", u"Tables", 12, 240.0}, {u"East", u"Chairs", 45, 89.0}, {u"East", u"Tables", 18, 240.0},
      {u"West", u"Lamps", 95, 19.5},   {u"West", u"Chairs", 30, 89.0},
  };
  int row = 2;
  for (const TSale& sale : sales) {
    const std::u16string r = Row(row);
    sheet.Cell(u"A" + r).SetText(sale.Region);
    sheet.Cell(u"B" + r).SetText(sale.Product);
    sheet.Cell(u"C" + r).SetValue(sale.Units);
    const TSheetCellRef revenue = sheet.Cell(u"D" + r);
    revenue.SetValue(sale.Units * sale.Price);
    revenue.SetNumberFormat(u"$#,##0.00");
    ++row;
  }
  sheet.AddTable(u"SalesTable", u"A1:D9", true, true);
  sheet.AddChart(u"Revenue by row", sctColumn, u"Sales!D2:D9", u"Sales!B2:B9", u"F2", 7, 14);
  sheet.AddChart(u"Units", sctPie, u"Sales!C2:C5", u"Sales!A2:A5", u"F18", 6, 12);
}

void BuildFormulas(TWorkbook& ABook) {
  AddWorksheet(ABook, u"Formulas");
  const TAuthoringSheet sheet = UseSheet(ABook, u"Formulas");
  sheet.SetColWidthChars(1, 1, 28);
  sheet.SetColWidthChars(2, 2, 18);
  struct TFormula {
    const char16_t* Label;
    const char16_t* Formula;
  };
  const TFormula formulas[] = {
      {u"Total revenue", u"=SUM(Sales!D2:D9)"},
      {u"Average units", u"=AVERAGE(Sales!C2:C9)"},
      {u"Lamp units", u"=SUMIF(Sales!B2:B9,\"Lamps\",Sales!C2:C9)"},
      {u"Largest order", u"=MAX(Sales!D2:D9)"},
      {u"Rows over 2,000", u"=COUNTIF(Sales!D2:D9,\">2000\")"},
      {u"Label", u"=\"Regions: \"&ROWS(Sales!A2:A9)"},
  };
  int row = 1;
  for (const TFormula& entry : formulas) {
    sheet.Cell(u"A" + Row(row)).SetText(entry.Label);
    sheet.Cell(u"B" + Row(row)).SetFormula(entry.Formula);
    ++row;
  }
  sheet.Cell(u"B1").SetNumberFormat(u"$#,##0.00");
  sheet.Cell(u"B2").SetNumberFormat(u"0.0");
}

void BuildPivot(TWorkbook& ABook) {
  const TAuthoringSheet sheet = UseSheet(ABook, u"Sales");
  TPivotTable* pivot = sheet.AddPivotTable(u"RegionPivot", u"A1:D9", u"F32");
  pivot->AddField(TPivotFieldRef::Create(0, pfrRow, paSum));
  pivot->AddField(TPivotFieldRef::Create(3, pfrValue, paSum));
  sheet.RefreshPivotTable(u"RegionPivot");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: corvanite_make_showcase <output.xlsx>\n");
    return 2;
  }
  try {
    TWorkbook book;
    BuildFormats(book);
    BuildSales(book);
    BuildFormulas(book);
    BuildPivot(book);
    book.SetActiveSheetIndex(0);
    TFormulaEvaluator(&book).RecalculateAll();
    TXlsxWriter::SaveToFile(book, Utf8ToUtf16(argv[1]));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "corvanite_make_showcase: %s\n", error.what());
    return 1;
  }
  return 0;
}
