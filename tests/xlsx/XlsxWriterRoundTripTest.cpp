// Save, read back with our reader, save again: the model read back is the
// one saved, the second save gives the same model and the style sheet does
// not grow.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "Corvanite.AutoFilter.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.Formula.Evaluator.h"
#include "Corvanite.IO.Xlsx.Reader.h"
#include "Corvanite.SavedView.h"
#include "XlsxWriterSample.h"
#include "XlsxWriterSupport.h"

namespace corvanite {
namespace {

using namespace xlsx_writer_test;

// The reader keeps the file's function prefixes in the model's formulas
// (they evaluate the same); compare without them.
std::string WithoutPrefixes(std::string AText) {
  for (const char* prefix : {"_xlfn._xlws.", "_xlfn.", "_xlpm.", "_xleta."})
    for (size_t at = AText.find(prefix); at != std::string::npos; at = AText.find(prefix))
      AText.erase(at, std::string(prefix).size());
  return AText;
}

std::string Describe(const TCellValue& AValue) {
  switch (AValue.Kind) {
    case cvkText: return "s:" + U8(AValue.Text);
    case cvkNumber: return "n:" + U8(NumberToGeneralText(AValue.Number, 1, u'.')) + ":" + std::to_string(AValue.Number);
    case cvkBoolean: return AValue.BooleanValue ? "b:1" : "b:0";
    case cvkError: return "e:" + U8(ErrorCodeToString(AValue.ErrorCode));
    case cvkFormula: return "f:" + WithoutPrefixes(U8(AValue.Formula));
    default: return "-";
  }
}

std::string DescribeFormat(const TCellFormat& F) {
  std::ostringstream out;
  out << U8(F.Font.Name) << '/' << F.Font.Size << '/' << F.Font.Bold << F.Font.Italic << int(F.Font.Underline)
      << F.Font.Strikethrough << int(F.Font.Script) << '/' << F.Font.Color.ARGB << ',' << F.Font.Color.ThemeIndex
      << '|' << F.Fill.PatternType << ',' << F.Fill.ForegroundColor.ARGB << '|' << int(F.Border.Left.Style) << ','
      << F.Border.Left.Color.ARGB << '|' << int(F.Alignment.Horizontal) << int(F.Alignment.Vertical)
      << F.Alignment.WrapText << '|' << U8(F.NumberFormat) << '|' << F.Locked << F.Hidden;
  return out.str();
}

// Everything the writer carries, as text, sheet by sheet.
std::string DescribeWorkbook(const TWorkbook& AWorkbook, bool AWithCells = true) {
  std::ostringstream out;
  for (const auto& [name, formula] : AWorkbook.NamedFormulas()) out << "name " << U8(name) << ' ' << U8(formula) << '\n';
  out << "active " << AWorkbook.ActiveSheetIndex() << '\n';
  for (const auto& sheetPtr : AWorkbook.Sheets()) {
    const TWorksheet& s = *sheetPtr;
    out << "sheet " << U8(s.Name) << " vis " << int(s.Visibility) << " frozen " << s.FrozenRows() << ','
        << s.FrozenCols() << '\n';
    if (AWithCells)
      s.Cells().ForEach([&](int32_t ACol, int32_t ARow, const TCellView& AView) {
        const TCellFormat& format = AView.HasFormatOverride() ? AView.FormatOverride()
                                                              : AWorkbook.StyleSheet().CellXfRef(AView.StyleIndex());
        out << U8(TCellAddress::Create(ACol, ARow).ToKey()) << ' ' << Describe(AView.Value()) << " cached "
            << (AView.HasCachedValue() ? Describe(AView.CachedValue()) : "none") << " runs " << AView.RichText().size()
            << " fmt " << DescribeFormat(format) << '\n';
      });
    for (const TMergedRange& m : s.Merges().Items()) out << "merge " << U8(m.AsRange().ToA1()) << '\n';
    for (const auto& [c, w] : s.Sizing().ColWidths()) out << "width " << c << ' ' << w << '\n';
    for (const auto& [c, h] : s.Sizing().HiddenCols()) out << "hidden-col " << c << '\n';
    for (const auto& [r, h] : s.Sizing().HiddenRows()) out << "hidden-row " << r << '\n';
    for (const auto& [r, h] : s.Sizing().RowHeights()) out << "height " << r << ' ' << h << '\n';
    for (const TDataValidationRule& v : s.Validations().Rules())
      out << "validation " << U8(TSheetSavedView::FormatSqref(v.Ranges)) << ' ' << int(v.ValidationType) << ' '
          << int(v.Operator_) << ' ' << U8(v.Formula1) << ' ' << U8(v.Formula2) << ' ' << v.ShowErrorMessage << ' '
          << U8(v.Error) << '\n';
    // An internal link reads back without its "#"; both forms mean the same.
    for (const auto& [key, target] : s.Hyperlinks())
      out << "link " << U8(key) << ' ' << U8(target.starts_with(u'#') ? target.substr(1) : target) << '\n';
    for (const auto& t : s.Tables().Items()) {
      out << "table " << U8(t->Name) << ' ' << U8(t->Ref.ToA1());
      for (const auto& n : t->ColumnNames()) out << ' ' << U8(n);
      out << '\n';
    }
    for (const auto& [name, formula] : s.LocalNames()) out << "local " << U8(name) << ' ' << U8(formula) << '\n';
    const TPageSetup& p = s.PageSetup();
    out << "print " << p.HasPrintArea() << ' ' << U8(p.PrintArea().ToA1()) << " titles " << p.HasTitleRows() << ' '
        << p.TitleRows().StartRow << '-' << p.TitleRows().EndRow << '\n';
  }
  return out.str();
}

void Reload(TWorkbook& ATarget, const std::string& ABytes) {
  TXlsxReader::LoadFromBytes(ATarget, std::vector<uint8_t>(ABytes.begin(), ABytes.end()));
}

TEST(XlsxWriterRoundTrip, OurReaderLoadsWhatWeSavedAndASecondSaveChangesNothing) {
  TWorkbook original;
  BuildSampleWorkbook(original);
  const std::string first = SaveToBytes(original);
  TWorkbook loaded;
  Reload(loaded, first);
  EXPECT_FALSE(loaded.Modified());
  // Every stored cell, format and sheet part comes back. (Spilled values,
  // written as cells for other programs, may come back as cells too: they
  // are left out of this comparison by comparing the original's cells.)
  original.GetSheet(1)->Spills().ClearAll();
  EXPECT_EQ(DescribeWorkbook(loaded, false), DescribeWorkbook(original, false));
  original.GetSheet(0)->Cells().ForEach([&](int32_t ACol, int32_t ARow, const TCellView& AView) {
    const TCellView back = loaded.GetSheet(0)->FindCell(ACol, ARow);
    ASSERT_TRUE(back.Assigned()) << U8(TCellAddress::Create(ACol, ARow).ToKey());
    EXPECT_EQ(Describe(back.Value()), Describe(AView.Value())) << U8(TCellAddress::Create(ACol, ARow).ToKey());
    EXPECT_EQ(back.HasCachedValue() ? Describe(back.CachedValue()) : "none",
              AView.HasCachedValue() ? Describe(AView.CachedValue()) : "none");
    const TCellFormat& a = AView.HasFormatOverride() ? AView.FormatOverride()
                                                     : original.StyleSheet().CellXfRef(AView.StyleIndex());
    EXPECT_EQ(DescribeFormat(loaded.StyleSheet().CellXfRef(back.StyleIndex())), DescribeFormat(a));
  });
  for (const char16_t* key : {u"A1", u"B1", u"C1", u"D1"}) {
    const TCellView back = loaded.GetSheet(1)->FindCell(TCellAddress::FromKey(key).Col, TCellAddress::FromKey(key).Row);
    const TCellView orig = original.GetSheet(1)->FindCell(TCellAddress::FromKey(key).Col, TCellAddress::FromKey(key).Row);
    EXPECT_EQ(Describe(back.Value()), Describe(orig.Value())) << U8(key);
  }
  // Save again: the same model, and no growth of the style sheet.
  const std::string second = SaveToBytes(loaded);
  TWorkbook again;
  Reload(again, second);
  EXPECT_EQ(DescribeWorkbook(again), DescribeWorkbook(loaded));
  EXPECT_EQ(again.StyleSheet().CellXfs().size(), loaded.StyleSheet().CellXfs().size());
  const std::string third = SaveToBytes(again);
  auto a = OpenPackage(second);
  auto b = OpenPackage(third);
  for (const char* part : {"xl/styles.xml", "xl/sharedStrings.xml", "xl/worksheets/sheet1.xml",
                           "xl/worksheets/sheet2.xml", "xl/workbook.xml"})
    EXPECT_EQ(PartText(*a, part), PartText(*b, part)) << part;
}

TEST(XlsxWriterRoundTrip, MendedTextsAndFormulasComeBack) {
  TWorkbook wb;
  TWorksheet& s = *wb.GetSheet(0);
  const std::u16string tricky = std::u16string(u"nul") + char16_t(0) + u" bell\x07 cr\r lf\n tab\t _x0041_ \uFFFF end";
  PutValue(s, u"A1", TCellValue::FromText(tricky));
  PutFormula(s, u"A2", u"=LET(x,2,x*XLOOKUP(1,B1:B2,C1:C2))", TCellValue::FromNumber(4));
  PutFormula(s, u"A3", u"=@B1:B4", TCellValue::FromNumber(0));
  PutFormula(s, u"A4", u"=FILTER(B1:B4,B1:B4>0)", TCellValue::Empty());
  PutFormula(s, u"A9", u"=@FILTER(B1:B4,B1:B4>0)", TCellValue::Empty());
  PutFormula(s, u"A10", u"=SUM(ABS(@B1:B4),@B1:B4*2,SUMPRODUCT(B1:B4*2))", TCellValue::FromNumber(0));
  s.AutoFilter().Enable(TCellRange::FromA1(u"B1:D4"));
  s.AutoFilter().SetColumnValues(2, {u"x", u""}, false);
  s.AutoFilter().SetColumnContains(3, u"a*b", false);
  PutValue(s, u"A5", TCellValue::FromError(ceNA));
  PutValue(s, u"A6", TCellValue::FromNumber(0.1 + 0.2));
  PutValue(s, u"A7", TCellValue::FromNumber(-1.2345678901234567e-300));
  TWorkbook back;
  Reload(back, SaveToBytes(wb));
  const TWorksheet& r = *back.GetSheet(0);
  EXPECT_EQ(r.FindCell(1, 1).Text(), tricky);
  EXPECT_EQ(WithoutPrefixes(U8(r.FindCell(1, 2).Formula())), "=LET(x,2,x*XLOOKUP(1,B1:B2,C1:C2))");
  EXPECT_EQ(WithoutPrefixes(U8(r.FindCell(1, 3).Formula())), "=@B1:B4");
  EXPECT_EQ(WithoutPrefixes(U8(r.FindCell(1, 4).Formula())), "=FILTER(B1:B4,B1:B4>0)");
  EXPECT_EQ(WithoutPrefixes(U8(r.FindCell(1, 9).Formula())), "=@FILTER(B1:B4,B1:B4>0)");
  EXPECT_EQ(U8(r.FindCell(1, 10).Formula()), "=SUM(ABS(@B1:B4),@B1:B4*2,SUMPRODUCT(B1:B4*2))");
  const auto columns = [](const TWorksheet& ASheet) {
    bool active = false;
    TCellRange range;
    std::vector<TAutoFilterColumn> list;
    ASheet.AutoFilter().CopyState(active, range, list);
    return list;
  };
  EXPECT_EQ(columns(r), columns(s));
  EXPECT_EQ(r.FindCell(1, 5).Kind(), cvkError);
  EXPECT_EQ(r.FindCell(1, 5).ErrorCode(), ceNA);
  EXPECT_EQ(r.FindCell(1, 6).Number(), 0.1 + 0.2);
  EXPECT_EQ(r.FindCell(1, 7).Number(), -1.2345678901234567e-300);
}

// A worksheet function named as the function argument goes to the file as
// "_xleta.NAME" and reads back as the formula saved, with the same result.
TEST(XlsxWriterRoundTrip, FunctionNamesGivenAsFunctionArgumentsGoAsEtaNames) {
  const std::pair<const char16_t*, const char*> cases[] = {
      {u"=INDEX(GROUPBY(A1:A3,B1:B3,SUM),1,2)", "INDEX(_xlfn.GROUPBY(A1:A3,B1:B3,_xleta.SUM),1,2)"},
      {u"=INDEX(PIVOTBY(A1:A3,C1:C3,B1:B3,MAX),2,2)", "INDEX(_xlfn.PIVOTBY(A1:A3,C1:C3,B1:B3,_xleta.MAX),2,2)"},
      {u"=SUM(BYROW(B1:C3,COUNT))", "SUM(_xlfn.BYROW(B1:C3,_xleta.COUNT))"},
      {u"=SUM(BYCOL(B1:B3,MAX))", "SUM(_xlfn.BYCOL(B1:B3,_xleta.MAX))"},
      {u"=SUM(MAP(B1:B3,ABS))", "SUM(_xlfn.MAP(B1:B3,_xleta.ABS))"},
      {u"=SUM(MAP(B1:B3,B1:B3,MAX))", "SUM(_xlfn.MAP(B1:B3,B1:B3,_xleta.MAX))"},
      {u"=REDUCE(B1:B3,SUM,0)", "_xlfn.REDUCE(0,B1:B3,_xleta.SUM)"},
      {u"=SUM(SCAN(B1:B3,SUM,0))", "SUM(_xlfn.SCAN(0,B1:B3,_xleta.SUM))"},
      {u"=SUM(MAKEARRAY(2,2,PRODUCT))", "SUM(_xlfn.MAKEARRAY(2,2,_xleta.PRODUCT))"},
      // A LET name, a name that is no worksheet function, a name elsewhere.
      {u"=LET(f,LAMBDA(x,x+1),SUM(MAP(B1:B3,f)))",
       "_xlfn.LET(_xlpm.f,_xlfn.LAMBDA(_xlpm.x,_xlpm.x+1),SUM(_xlfn.MAP(B1:B3,_xlpm.f)))"},
      {u"=REDUCE(B1:B3,Adder,0)", "_xlfn.REDUCE(0,B1:B3,Adder)"},
      {u"=REDUCE(SUM,LAMBDA(a,b,a+b),0)", "_xlfn.REDUCE(0,SUM,_xlfn.LAMBDA(_xlpm.a,_xlpm.b,_xlpm.a+_xlpm.b))"},
  };
  TWorkbook wb;
  TWorksheet& s = *wb.GetSheet(0);
  const char16_t* labels[] = {u"x", u"y", u"x"};
  const double numbers[] = {1, 10, 100};
  for (int i = 0; i < 3; ++i) {
    const std::u16string row = std::u16string(1, char16_t(u'1' + i));
    PutValue(s, (u"A" + row).c_str(), TCellValue::FromText(labels[i]));
    PutValue(s, (u"B" + row).c_str(), TCellValue::FromNumber(numbers[i]));
    PutValue(s, (u"C" + row).c_str(), TCellValue::FromText(i == 2 ? u"q" : u"p"));
  }
  const auto keyOf = [](size_t AIndex) {
    std::string key = std::to_string(AIndex + 1);
    key.insert(key.begin(), 'E');
    return U16(key);
  };
  for (size_t i = 0; i < std::size(cases); ++i) PutFormula(s, keyOf(i).c_str(), cases[i].first, TCellValue::Empty());
  TFormulaEvaluator(&wb).RecalculateAll();

  const std::string bytes = SaveToBytes(wb);
  const std::string sheetXml = PartText(*OpenPackage(bytes), "xl/worksheets/sheet1.xml");
  TWorkbook back;
  Reload(back, bytes);
  TFormulaEvaluator(&back).RecalculateAll();
  const std::string again = PartText(*OpenPackage(SaveToBytes(back)), "xl/worksheets/sheet1.xml");
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& [stored, file] = cases[i];
    const TCellAddress at = TCellAddress::FromKey(keyOf(i));
    EXPECT_NE(sheetXml.find(std::string(">") + file + "</f>"), std::string::npos) << file;
    EXPECT_NE(again.find(std::string(">") + file + "</f>"), std::string::npos) << file;
    EXPECT_EQ(WithoutPrefixes(U8(back.GetSheet(0)->FindCell(at.Col, at.Row).Formula())), U8(stored));
    EXPECT_EQ(Describe(back.GetSheet(0)->GetEffectiveValue(at)), Describe(s.GetEffectiveValue(at))) << U8(stored);
  }
  // The results of the one-argument calls.
  const std::pair<const char16_t*, double> results[] = {{u"E1", 101}, {u"E3", 3}, {u"E4", 100}, {u"E5", 111}};
  for (const auto& [key, value] : results)
    EXPECT_EQ(Describe(back.GetSheet(0)->GetEffectiveValue(TCellAddress::FromKey(key))),
              Describe(TCellValue::FromNumber(value)))
        << U8(key);
}

}  // namespace
}  // namespace corvanite
