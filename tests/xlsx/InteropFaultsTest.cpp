// Files saved by other programs (tests/data/xlsx/interop, made by
// make_interop_fixtures.py there) read as those programs show them, and what
// we write back reads the same in openpyxl and LibreOffice where they are
// installed (the tests say so when they skip).

#include <gtest/gtest.h>

#include <sstream>

#include "Corvanite.Base.Exception.h"
#include "Corvanite.Base.Locale.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.DataValidation.h"
#include "Corvanite.Formula.Evaluator.h"
#include "Corvanite.IO.Csv.h"
#include "Corvanite.IO.Native.h"
#include "Corvanite.IO.Ods.Reader.h"
#include "Corvanite.IO.Ods.Writer.h"
#include "Corvanite.IO.Xlsx.Reader.h"
#include "Corvanite.IO.Xlsx.Writer.h"
#include "Corvanite.PageSetup.h"
#include "Corvanite.RowColSizing.h"
#include "Corvanite.Workbook.h"
#include "XlsxWriterSupport.h"

namespace corvanite {
namespace {

using namespace xlsx_writer_test;

const std::string kInterop = std::string(CORVANITE_TEST_DATA_DIR) + "/xlsx/interop/";

TCell InteropCell(const TCellValue& AValue) {
  TCell cell;
  cell.Value = AValue;
  return cell;
}

void LoadFixture(TWorkbook& ABook, const char* AName) { TXlsxReader::LoadFromFile(ABook, U16(kInterop + AName)); }

std::string Shown(const TWorkbook& ABook, int32_t ASheet, std::u16string_view ACell) {
  return U8(ABook.GetSheet(ASheet)->GetDisplayText(TCellAddress::FromA1(ACell), &ABook.StyleSheet()));
}

void RoundTrip(TWorkbook& ABook, const std::string& AFile) {
  TXlsxWriter::SaveToFile(ABook, U16(AFile));
  ABook.NewWorkbook();
  TXlsxReader::LoadFromFile(ABook, U16(AFile));
}

std::string OpenpyxlPython() {
  for (const char* python : {"/usr/bin/python3", "python3"}) {
    const std::string cmd = std::string(python) + " -c 'import openpyxl' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) == 0) return python;
  }
  return {};
}

// What openpyxl prints for a file with a small script (its lines joined).
std::string Openpyxl(const std::string& AFile, const std::string& AScript) {
  const std::string python = OpenpyxlPython();
  if (python.empty()) return {};
  TTempDir dir;
  WriteFile(dir.File("dump.py"), "import sys, openpyxl\nwb = openpyxl.load_workbook(sys.argv[1])\n" + AScript);
  int status = 0;
  const std::string out = RunCommand(python + " " + dir.File("dump.py") + " " + AFile + " 2>&1", status);
  EXPECT_EQ(status, 0) << out;
  return out;
}

// LibreOffice's conversion of a file into another format, in the folder.
bool Soffice(const TTempDir& ADir, const std::string& AFile, const std::string& AFormat) {
  const std::string cmd = "cd " + ADir.Path().string() + " && timeout 180 soffice -env:UserInstallation=file://" +
                          ADir.File("profile") + " --headless --convert-to " + AFormat + " --outdir " +
                          ADir.File("out") + " " + AFile + " 2>&1";
  int status = 0;
  const std::string log = RunCommand(cmd, status);
  EXPECT_EQ(status, 0) << log;
  return status == 0;
}

TEST(XlsxInterop, The1904DateSystemIsReadKeptAndWritten) {
  SetLocaleSettings(TLocaleSettings::EnUS());
  TWorkbook book;
  LoadFixture(book, "date1904.openpyxl.xlsx");
  ASSERT_TRUE(book.Date1904());
  const TWorksheet& sheet = *book.GetSheet(0);
  // 1 March 2024 counts 43,890 days from 1 January 1904.
  EXPECT_EQ(sheet.FindCell(1, 1).Number(), 43890);
  EXPECT_EQ(Shown(book, 0, u"A1"), "2024-03-01");
  TFormulaEvaluator(&book).RecalculateAll();
  EXPECT_EQ(Shown(book, 0, u"A2"), "2024");
  EXPECT_EQ(Shown(book, 0, u"A3"), "2024-03-01");
  EXPECT_EQ(sheet.FindCell(1, 3).CachedValue().Number, 43890);
  EXPECT_EQ(Shown(book, 0, u"A4"), "1 Mar 2024");
  std::ostringstream csv;
  TCsvIO::ExportSheet(&book, csv, 0);
  EXPECT_NE(csv.str().find("2024-03-01"), std::string::npos) << csv.str();

  // The native format and ODS keep it; dates stay the same dates.
  for (const bool ods : {false, true}) {
    std::stringstream stream;
    TWorkbook copy;
    if (ods) {
      TOdsWriter::SaveToStream(book, stream);
      TOdsReader::LoadFromStream(copy, stream);
    } else {
      TCvnIO::SaveToStream(book, stream);
      TCvnIO::LoadFromStream(copy, stream);
    }
    EXPECT_TRUE(copy.Date1904()) << (ods ? "ods" : "cvn");
    EXPECT_EQ(copy.GetSheet(0)->FindCell(1, 1).Number(), 43890) << (ods ? "ods" : "cvn");
    EXPECT_EQ(Shown(copy, 0, u"A1"), "2024-03-01") << (ods ? "ods" : "cvn");
  }
  TWorkbook plain;
  std::stringstream stream;
  TCvnIO::SaveToStream(plain, stream);
  EXPECT_EQ(stream.str().find("date1904"), std::string::npos);

  TTempDir dir;
  const std::string file = dir.File("dates.xlsx");
  RoundTrip(book, file);
  EXPECT_TRUE(book.Date1904());
  EXPECT_EQ(Shown(book, 0, u"A1"), "2024-03-01");
  const std::string python = OpenpyxlPython();
  if (python.empty()) GTEST_SKIP() << "openpyxl is not installed: the round trip through it is not checked";
  EXPECT_EQ(Openpyxl(file, "print(wb.epoch.year, wb.active['A1'].value.date())\n"), "1904 2024-03-01\n");
}

TEST(XlsxInterop, DateFunctionsCountFrom1904) {
  TWorkbook book;
  book.SetDate1904(true);
  TWorksheet& sheet = *book.GetSheet(0);
  const struct {
    const char16_t* Formula;
    double Value;
  } kCases[] = {
      {u"=DATE(1904,1,1)", 0},          {u"=DATE(2024,3,1)", 43890},   {u"=YEAR(0)", 1904},
      {u"=DAY(43890)", 1},              {u"=WEEKDAY(0)", 6},           {u"=EDATE(43890,1)", 43921},
      {u"=EOMONTH(43890,0)", 43920},    {u"=DATEVALUE(\"2024-03-01\")", 43890},
      {u"=VALUE(\"2024-03-01\")", 43890}, {u"=WORKDAY(43890,1)", 43893}, {u"=NETWORKDAYS(43890,43896,43893)", 4},
      {u"=WEEKNUM(43890)", 9},           {u"=ISNUMBER(DATE(1903,12,31))", 0},
      // A date text read as a number counts from 1904 too; a time alone does not move.
      {u"=\"2024-03-01\"+1", 43891},     {u"=YEAR(\"2024-03-01\")", 2024}, {u"=\"12:00\"+0", 0.5},
      {u"=ISERROR(\"1903-12-31\"+0)", 1}, {u"=COUNTIF(C1:C5,\"2024-03-01\")", 1},
  };
  sheet.SetCell(TCellAddress::FromA1(u"C3"), InteropCell(TCellValue::FromNumber(43890)));
  int32_t row = 1;
  for (const auto& c : kCases) sheet.SetCell(TCellAddress{1, row++}, InteropCell(TCellValue::FromFormula(c.Formula)));
  TFormulaEvaluator(&book).RecalculateAll();
  row = 1;
  for (const auto& c : kCases) {
    const TCellValue v = sheet.GetEffectiveValue(TCellAddress{1, row++});
    const double got = v.Kind == cvkBoolean ? v.BooleanValue : v.Kind == cvkNumber ? v.Number : -1;
    EXPECT_EQ(got, c.Value) << U8(c.Formula);
  }
}

TEST(XlsxInterop, FitToPageFollowsTheSheetFlag) {
  TWorkbook book;
  // LibreOffice writes both counts on every sheet, with fitting off.
  LoadFixture(book, "fit.libreoffice.xlsx");
  EXPECT_FALSE(book.GetSheet(0)->PageSetup().FitToPage);

  TPageSetup& setup = book.GetSheet(0)->PageSetup();
  setup.FitToPage = true;
  setup.FitToWidth = 2;
  setup.FitToHeight = 1;
  TTempDir dir;
  const std::string file = dir.File("fit.xlsx");
  RoundTrip(book, file);
  EXPECT_TRUE(book.GetSheet(0)->PageSetup().FitToPage);
  EXPECT_EQ(book.GetSheet(0)->PageSetup().FitToWidth, 2);
  EXPECT_EQ(book.GetSheet(0)->PageSetup().FitToHeight, 1);
  if (!HaveProgram("soffice")) GTEST_SKIP() << "LibreOffice is not installed: its reading of the fit is not checked";
  ASSERT_TRUE(Soffice(dir, file, "xlsx"));
  TWorkbook resaved;
  TXlsxReader::LoadFromFile(resaved, U16(dir.File("out/fit.xlsx")));
  EXPECT_TRUE(resaved.GetSheet(0)->PageSetup().FitToPage);
  EXPECT_EQ(resaved.GetSheet(0)->PageSetup().FitToWidth, 2);
  EXPECT_EQ(resaved.GetSheet(0)->PageSetup().FitToHeight, 1);
}

TEST(XlsxInterop, HyperlinksHeightsPromptsAndLegacyFormulas) {
  TWorkbook book;
  LoadFixture(book, "sheets.openpyxl.xlsx");
  const auto check = [](TWorkbook& ABook) {
    std::u16string target;
    const TWorksheet& links = *ABook.GetSheet(0);
    ASSERT_TRUE(links.FindHyperlink(1, 1, target));
    EXPECT_EQ(target, u"other.xlsx#Sheet1!A1");
    ASSERT_TRUE(links.FindHyperlink(1, 2, target));
    EXPECT_EQ(target, u"https://example.com/#part");
    ASSERT_TRUE(links.FindHyperlink(1, 3, target));
    EXPECT_EQ(target, u"Links!B5");
    const TRowColSizing& heights = ABook.GetSheet(1)->Sizing();
    EXPECT_EQ(heights.DefaultRowHeight(), 20);
    EXPECT_EQ(heights.GetRowHeightPt(1), 20);
    EXPECT_EQ(heights.GetRowHeightPt(2), 30);
    const auto& rules = ABook.GetSheet(2)->Validations().Rules();
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0].ValidationType, dvtNone);
    EXPECT_EQ(rules[0].Prompt, u"Enter a whole number");
    EXPECT_EQ(rules[0].PromptTitle, u"Quantity");
    EXPECT_TRUE(rules[0].ShowInputMessage);
    // The formula was saved without dynamic-array marks: CONCATENATE took one value.
    EXPECT_EQ(ABook.GetSheet(3)->FindCell(2, 2).Formula(), u"=CONCATENATE(@A1:A3,\"!\")");
    TFormulaEvaluator(&ABook).RecalculateAll();
    EXPECT_EQ(ABook.GetSheet(3)->GetEffectiveValue(TCellAddress{2, 2}).Text, u"two!");
  };
  check(book);
  // A row set to the default height keeps it.
  book.GetSheet(1)->Sizing().SetRowHeightPt(3, 20);
  TTempDir dir;
  const std::string file = dir.File("sheets.xlsx");
  RoundTrip(book, file);
  check(book);
  EXPECT_EQ(book.GetSheet(1)->Sizing().RowHeights().count(3), 1u);
  if (OpenpyxlPython().empty()) GTEST_SKIP() << "openpyxl is not installed: the round trip through it is not checked";
  EXPECT_EQ(Openpyxl(file,
                     "for r in (1, 2, 3):\n"
                     "    h = wb['Links'].cell(row=r, column=1).hyperlink\n"
                     "    print(h.target, h.location)\n"
                     "s = wb['Heights']\n"
                     "print(s.sheet_format.defaultRowHeight, s.sheet_format.customHeight, s.row_dimensions[2].height,"
                     " s.row_dimensions[3].height)\n"
                     "v = wb['Prompt'].data_validations.dataValidation[0]\n"
                     "print(v.type, v.promptTitle, v.prompt, v.sqref)\n"
                     "print(wb['Legacy']['B2'].value)\n"),
            "other.xlsx Sheet1!A1\n"
            "https://example.com/ part\n"
            "None Links!B5\n"
            "20.0 True 30.0 20.0\n"
            "None Quantity Enter a whole number B2\n"
            "=CONCATENATE(A1:A3,\"!\")\n");
}

TEST(XlsxInterop, TextEscapesAndLineEnds) {
  TWorkbook book;
  LoadFixture(book, "text.handmade.xlsx");
  const TWorksheet& sheet = *book.GetSheet(0);
  EXPECT_EQ(sheet.FindCell(1, 1).Text(), u"first\nsecond\nthird");
  EXPECT_EQ(sheet.FindCell(2, 1).Text(), u"_X0000_ stays, A is A");
  EXPECT_EQ(sheet.FindCell(3, 1).Text(), u"run\ntwo");
  EXPECT_EQ(sheet.FindCell(1, 2).CachedValue().Text, u"a\nb");
  EXPECT_EQ(sheet.FindCell(2, 2).Text(), u"in\nline");
  // Written as character references, a CR is kept.
  EXPECT_EQ(sheet.FindCell(3, 2).Text(), u"kept\r\nCR");
}

TEST(XlsxInterop, EncryptedAndLegacyBinaryWorkbooksAreRefusedAsWhatTheyAre) {
  const struct {
    const char* File;
    const char16_t* Message;
  } kCases[] = {
      {"encrypted.handmade.xlsx", u"The workbook is encrypted; encrypted workbooks are not supported"},
      {"legacy.libreoffice.xls", u"The file is a legacy binary workbook (.xls); save it as .xlsx"},
  };
  for (const auto& c : kCases) {
    TWorkbook book;
    book.GetSheet(0)->SetCell(TCellAddress{1, 1}, InteropCell(TCellValue::FromNumber(7)));
    book.ClearModified();
    try {
      LoadFixture(book, c.File);
      ADD_FAILURE() << c.File << " was opened";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.Message) << c.File;
    }
    EXPECT_EQ(book.GetSheet(0)->FindCell(1, 1).Number(), 7) << c.File;
    EXPECT_FALSE(book.Modified()) << c.File;
  }
}

}  // namespace
}  // namespace corvanite
