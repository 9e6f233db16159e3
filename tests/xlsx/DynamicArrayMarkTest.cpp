// Which formulas the writer marks as dynamic arrays: only those the legacy
// reading of their plain text would compute otherwise (the reader's rule,
// inverted), so other programs show plain formulas as plain.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "Corvanite.ArrayFormulas.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.Formula.Evaluator.h"
#include "Corvanite.IO.Xlsx.Common.h"
#include "Corvanite.IO.Xlsx.Reader.h"
#include "Corvanite.IO.Xlsx.Writer.h"
#include "Corvanite.IO.Zip.h"
#include "Corvanite.Workbook.h"
#include "XlsxWriterSupport.h"

namespace corvanite {
namespace {

using namespace xlsx_writer_test;

struct TMark {
  bool Dynamic = false;  // cm on the cell and t="array"
  bool Array = false;    // t="array" (with or without cm)
  std::string Ref;       // of an array
  std::string Text;      // of "f"
};

// Each formula cell of a worksheet part by its reference.
std::map<std::string, TMark> FormulaMarks(TZipReader& AZip, const std::string& APart) {
  std::map<std::string, TMark> marks;
  const TXmlDocumentPtr doc = PartXml(AZip, APart);
  for (const TXmlNode row : XlsxFindChild(doc->DocumentElement(), u"sheetData").Children()) {
    if (!row.IsElement()) continue;
    for (const TXmlNode c : row.Children()) {
      const TXmlNode f = c.IsElement() ? XlsxFindChild(c, u"f") : TXmlNode();
      if (!f) continue;
      TMark mark;
      mark.Array = XlsxAttr(f, u"t", u"") == u"array";
      mark.Dynamic = mark.Array && (!XlsxAttr(c, u"cm", u"").empty() || !XlsxAttr(f, u"cm", u"").empty());
      mark.Ref = U8(XlsxAttr(f, u"ref", u""));
      mark.Text = U8(XlsxNodeText(f));
      marks[U8(XlsxAttr(c, u"r", u""))] = mark;
    }
  }
  return marks;
}

TCell FormulaCell(const std::u16string& AText) {
  TCell cell;
  cell.Value = TCellValue::FromFormula(AText);
  return cell;
}

TEST(XlsxDynamicArrayMarks, OnlyFormulasThatNeedItAreMarked) {
  const struct {
    const char16_t* Formula;
    bool Dynamic;
    const char* Ref;  // of a dynamic one, its formula in column D of a row of its own
  } kCases[] = {
      {u"=SUM(A1:A3)", false, ""},
      {u"=MAX(A1:A3)", false, ""},
      {u"=VLOOKUP(2,A1:B3,2,FALSE)", false, ""},
      {u"=COUNTIF(A1:A3,\">1\")", false, ""},
      {u"=INDEX(A1:A3,2)", false, ""},
      {u"=SUMPRODUCT(A1:A3,A1:A3)", false, ""},
      {u"=SUMPRODUCT(A1:A3*2)", false, ""},
      {u"=AVERAGE(A1,A2)", false, ""},
      {u"=A1+1", false, ""},
      {u"=@A1:A3", false, ""},  // the legacy form: intersected where the legacy reading intersects
      {u"=A1:A3*2", true, "D41:D43"},
      {u"=ABS(A1:A3)", true, "D45:D47"},
      {u"=SEQUENCE(3)", true, "D49:D51"},
      {u"=SUM(A1:A3*2)", true, "D53"},  // the legacy reading would intersect A1:A3
      {u"=FILTER(A1:A3,A1:A3>1)", true, "D57:D58"},
      {u"=SUM(@A1:A3)", true, "D61"},  // an "@" the legacy reading would not put there
      {u"=LAMBDA(x,x*2)(A1)", true, "D65"},
      {u"=SUM(LAMBDA(x,x*2)(A1:A3))", true, "D69"},
  };
  TWorkbook book;
  TWorksheet& sheet = *book.GetSheet(0);
  for (int32_t r = 1; r <= 3; ++r) {
    TCell a, b;
    a.Value = TCellValue::FromNumber(r);
    b.Value = TCellValue::FromNumber(r * 10);
    sheet.SetCell(TCellAddress{1, r}, a);
    sheet.SetCell(TCellAddress{2, r}, b);
  }
  int32_t row = 1;
  for (const auto& c : kCases) {
    sheet.SetCell(TCellAddress{4, row}, FormulaCell(c.Formula));
    row += 4;
  }
  TFormulaEvaluator(&book).RecalculateAll();
  const std::string bytes = SaveToBytes(book);
  const std::unique_ptr<TZipReader> zip = OpenPackage(bytes);
  const std::map<std::string, TMark> marks = FormulaMarks(*zip, "xl/worksheets/sheet1.xml");
  row = 1;
  for (const auto& c : kCases) {
    std::string ref = "D";
    ref += std::to_string(row);
    row += 4;
    const auto it = marks.find(ref);
    ASSERT_NE(it, marks.end()) << U8(c.Formula);
    EXPECT_EQ(it->second.Dynamic, c.Dynamic) << U8(c.Formula);
    EXPECT_EQ(it->second.Array, c.Dynamic) << U8(c.Formula);
    if (c.Dynamic) {
      EXPECT_EQ(it->second.Ref, c.Ref) << U8(c.Formula);
    }
  }
  EXPECT_EQ(marks.at("D37").Text, "A1:A3");
  EXPECT_EQ(marks.at("D61").Text, "SUM(_xlfn.SINGLE(A1:A3))");

  // Read back, every plain formula is the one written.
  TWorkbook back;
  TXlsxReader::LoadFromBytes(back, std::vector<uint8_t>(bytes.begin(), bytes.end()));
  row = 1;
  for (const auto& c : kCases) {
    if (!c.Dynamic) {
      EXPECT_EQ(back.GetSheet(0)->FindCell(4, row).Formula(), c.Formula);
    }
    row += 4;
  }
  // A LAMBDA called in place comes back as a dynamic-array formula that computes.
  TFormulaEvaluator(&back).RecalculateAll();
  EXPECT_EQ(back.GetSheet(0)->GetEffectiveValue(TCellAddress{4, 65}).Number, 2);
  EXPECT_EQ(back.GetSheet(0)->GetEffectiveValue(TCellAddress{4, 69}).Number, 12);
}

// Every formula of the committed files keeps its mark through our reader and writer.
TEST(XlsxDynamicArrayMarks, TheFixturesKeepEveryMark) {
  const std::string dir = std::string(CORVANITE_TEST_DATA_DIR) + "/xlsx/";
  int32_t formulas = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (entry.path().extension() != ".xlsx" || entry.path().filename().string().find("encrypted") == 0) continue;
    const std::string original = ReadFile(entry.path().string());
    const std::unique_ptr<TZipReader> source = OpenPackage(original);
    TWorkbook book;
    TXlsxReader::LoadFromBytes(book, std::vector<uint8_t>(original.begin(), original.end()));
    const std::string ours = SaveToBytes(book);
    const std::unique_ptr<TZipReader> written = OpenPackage(ours);
    for (int32_t i = 1; i <= book.SheetCount(); ++i) {
      std::string part = "xl/worksheets/sheet";
      part += std::to_string(i);
      part += ".xml";
      if (!source->Contains(part)) continue;
      const std::map<std::string, TMark> before = FormulaMarks(*source, part);
      const std::map<std::string, TMark> after = FormulaMarks(*written, part);
      for (const auto& [ref, mark] : before) {
        if (mark.Text.empty()) continue;  // a shared formula's dependent
        ++formulas;
        const auto it = after.find(ref);
        ASSERT_NE(it, after.end()) << entry.path() << " " << part << " " << ref;
        EXPECT_EQ(it->second.Dynamic, mark.Dynamic) << entry.path().filename() << " " << part << " " << ref << " "
                                                    << mark.Text;
        EXPECT_EQ(it->second.Array, mark.Array) << entry.path().filename() << " " << part << " " << ref;
      }
    }
  }
  EXPECT_GT(formulas, 20);
}

TEST(XlsxDynamicArrayMarks, PlainFormulasOfOpenpyxlStayPlainInLibreOffice) {
  TWorkbook book;
  TXlsxReader::LoadFromFile(book, U16(std::string(CORVANITE_TEST_DATA_DIR) + "/xlsx/interop/formulas.openpyxl.xlsx"));
  TFormulaEvaluator(&book).RecalculateAll();
  TTempDir dir;
  const std::string file = dir.File("formulas.xlsx");
  TXlsxWriter::SaveToFile(book, U16(file));
  const std::string bytes = ReadFile(file);
  const std::unique_ptr<TZipReader> zip = OpenPackage(bytes);
  const std::map<std::string, TMark> marks = FormulaMarks(*zip, "xl/worksheets/sheet1.xml");
  for (const char* ref : {"B1", "B2", "B3"}) {
    ASSERT_EQ(marks.count(ref), 1u) << ref;
    EXPECT_FALSE(marks.at(ref).Array) << ref;
  }
  if (!HaveProgram("soffice")) GTEST_SKIP() << "LibreOffice is not installed: its reading of our file is not checked";
  const std::string cmd = "cd " + dir.Path().string() + " && timeout 180 soffice -env:UserInstallation=file://" +
                          dir.File("profile") + " --headless --convert-to xlsx --outdir " + dir.File("out") + " " +
                          file + " 2>&1";
  int status = 0;
  const std::string log = RunCommand(cmd, status);
  ASSERT_EQ(status, 0) << log;
  const std::string resaved = ReadFile(dir.File("out/formulas.xlsx"));
  const std::unique_ptr<TZipReader> lo = OpenPackage(resaved);
  const std::map<std::string, TMark> loMarks = FormulaMarks(*lo, "xl/worksheets/sheet1.xml");
  for (const char* ref : {"B1", "B2", "B3"}) {
    ASSERT_EQ(loMarks.count(ref), 1u) << ref;
    EXPECT_FALSE(loMarks.at(ref).Array) << ref << " is a matrix formula in LibreOffice";
  }
  TWorkbook loBook;
  TXlsxReader::LoadFromBytes(loBook, std::vector<uint8_t>(resaved.begin(), resaved.end()));
  const TWorksheet& s = *loBook.GetSheet(0);
  EXPECT_EQ(s.FindCell(2, 1).CachedValue().Number, 10);
  EXPECT_EQ(s.FindCell(2, 2).CachedValue().Number, 2);
  EXPECT_EQ(s.FindCell(2, 3).CachedValue().Number, 8);
}

}  // namespace
}  // namespace corvanite
