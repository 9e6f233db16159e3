#pragma once
// The workbook the writer tests save: values of every kind, formulas with
// their results, a rich text, own formats, sizes, hidden rows and columns,
// a merge, frozen panes, names, a print area, a validation, hyperlinks, a
// table and a dynamic array.

#include <memory>
#include <string>

#include "Corvanite.Base.Text.h"
#include "Corvanite.Cell.h"
#include "Corvanite.DataValidation.h"
#include "Corvanite.MergeCells.h"
#include "Corvanite.PageSetup.h"
#include "Corvanite.RowColSizing.h"
#include "Corvanite.SheetTables.h"
#include "Corvanite.SpillMap.h"
#include "Corvanite.StyleSheet.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite::xlsx_writer_test {

inline void PutValue(TWorksheet& ASheet, const char16_t* AKey, const TCellValue& AValue) {
  TCell cell;
  cell.Value = AValue;
  ASheet.SetCell(TCellAddress::FromKey(AKey), cell);
}

inline void PutFormula(TWorksheet& ASheet, const char16_t* AKey, const char16_t* AFormula, const TCellValue& AResult) {
  TCell cell;
  cell.Value = TCellValue::FromFormula(AFormula);
  if (AResult.Kind != cvkEmpty) cell.SetCachedResult(AResult);
  ASheet.SetCell(TCellAddress::FromKey(AKey), cell);
}

inline void BuildSampleWorkbook(TWorkbook& AWorkbook) {
  AWorkbook.NewWorkbook();
  TWorksheet& data = *AWorkbook.GetSheet(0);
  data.Name = u"Data";
  const char16_t* heads[] = {u"Item", u"Qty", u"Price", u"Total"};
  const char16_t* headKeys[] = {u"A1", u"B1", u"C1", u"D1"};
  TCellFormat bold = TCellFormat::Default();
  bold.Font.Bold = true;
  for (int i = 0; i < 4; ++i) {
    TCell c;
    c.Value = TCellValue::FromText(heads[i]);
    c.FormatOverride = bold;
    c.HasFormatOverride = true;
    data.SetCell(TCellAddress::FromKey(headKeys[i]), c);
  }
  const char16_t* items[] = {u"Apples & pears", u"<Bananas>", u"Apples & pears"};
  const double qty[] = {3, 12, 0.5};
  const double price[] = {1.25, 0.1, 2.2};
  for (int i = 0; i < 3; ++i) {
    const std::u16string row = IntToText(i + 2);
    PutValue(data, (u"A" + row).c_str(), TCellValue::FromText(items[i]));
    PutValue(data, (u"B" + row).c_str(), TCellValue::FromNumber(qty[i]));
    PutValue(data, (u"C" + row).c_str(), TCellValue::FromNumber(price[i]));
    PutFormula(data, (u"D" + row).c_str(), (u"=B" + row + u"*C" + row).c_str(),
               TCellValue::FromNumber(qty[i] * price[i]));
  }
  PutValue(data, u"A5", TCellValue::FromText(u"Sum"));
  PutFormula(data, u"D5", u"=SUM(D2:D4)", TCellValue::FromNumber(3 * 1.25 + 12 * 0.1 + 0.5 * 2.2));
  PutValue(data, u"A6", TCellValue::FromText(u"Flags"));
  PutValue(data, u"B6", TCellValue::FromBoolean(true));
  PutValue(data, u"C6", TCellValue::FromError(ceDiv0));
  PutFormula(data, u"D6", u"=1/0", TCellValue::FromError(ceDiv0));
  PutFormula(data, u"E6", u"=A2&\" (\"&B2&\")\"", TCellValue::FromText(u"Apples & pears (3)"));
  PutFormula(data, u"F6", u"=B2>1", TCellValue::FromBoolean(true));
  PutValue(data, u"A7", TCellValue::FromText(u"  spaced  "));
  PutValue(data, u"B7", TCellValue::FromNumber(1e20));
  PutValue(data, u"C7", TCellValue::FromNumber(0.1 + 0.2));
  TCell rich;
  rich.Value = TCellValue::FromText(u"Bold plain");
  TCellFontInfo boldFont = TCellFontInfo::Default();
  boldFont.Bold = true;
  rich.RichText = {TRichTextRun{u"Bold", boldFont}, TRichTextRun{u" plain", TCellFontInfo::Default()}};
  data.SetCell(TCellAddress::FromKey(u"A8"), rich);
  PutValue(data, u"A9", TCellValue::FromText(u"merged"));
  data.MergeRange(TCellRange::FromA1(u"A9:B10"));
  data.Sizing().SetColWidthChars(1, 24);
  data.Sizing().SetColWidthChars(7, 3);
  data.Sizing().SetColHidden(7, true);
  data.Sizing().SetRowHidden(12, true);
  data.Sizing().SetRowHeightPt(13, 30);
  data.SetFrozenRows(1);
  TDataValidationRule rule;
  rule.ValidationType = dvtWhole;
  rule.Operator_ = dvoBetween;
  rule.Formula1 = u"0";
  rule.Formula2 = u"100";
  rule.Ranges = {TCellRange::FromA1(u"B2:B4")};
  rule.ShowErrorMessage = true;
  rule.Error = u"Whole numbers from 0 to 100";
  data.Validations().AddRule(rule);
  data.SetHyperlink(1, 2, u"https://example.com/apples?a=1&b=2");
  data.SetHyperlink(1, 3, u"#'Second sheet'!A1");
  auto table = std::make_unique<TSheetTable>(u"Sales", TCellRange::FromA1(u"A1:D4"));
  table->SetColumnNames({u"Item", u"Qty", u"Price", u"Total"});
  data.Tables().Add(std::move(table));
  data.PageSetup().SetPrintArea(TCellRange::FromA1(u"A1:D6"));

  TWorksheet& second = *AWorkbook.AddSheet(u"Second sheet");
  PutFormula(second, u"A1", u"=SEQUENCE(3)", TCellValue::FromNumber(1));
  second.Spills().SetSpill(1, 1, 3, 1, {TCellValue::FromNumber(1), TCellValue::FromNumber(2), TCellValue::FromNumber(3)});
  PutFormula(second, u"B1", u"=@A1:A3", TCellValue::FromNumber(1));
  PutFormula(second, u"C1", u"=XLOOKUP(2,A1:A3,A1:A3)", TCellValue::FromNumber(2));
  PutValue(second, u"D1", TCellValue::FromText(u"ctrl\x01" u"char _x0041_"));
  second.SetLocalName(u"Local", u"='Second sheet'!$A$1");
  second.PageSetup().SetTitleRows(1, 1);
  AWorkbook.SetNamedFormula(u"Rates", u"=Data!$C$2:$C$4");
  AWorkbook.SetActiveSheetIndex(0);
}

}  // namespace corvanite::xlsx_writer_test
