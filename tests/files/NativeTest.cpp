#include <gtest/gtest.h>
#include <sys/stat.h>

#include <bit>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>

#include "Corvanite.Base.Exception.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.CellStore.h"
#include "Corvanite.IO.Files.h"
#include "Corvanite.IO.Native.h"
#include "Corvanite.IO.Native.Read.h"
#include "Corvanite.IO.Xlsx.Reader.h"
#include "Corvanite.IO.Xlsx.Writer.h"
#include "Corvanite.IO.Zip.h"
#include "Corvanite.ArrayFormulas.h"
#include "Corvanite.SpillMap.h"
#include "Corvanite.MergeCells.h"
#include "Corvanite.RowColSizing.h"
#include "Corvanite.SavedView.h"
#include "Corvanite.StyleSheet.h"
#include "Corvanite.Theme.h"
#include "Corvanite.Workbook.h"
#include "FileTestSupport.h"
#include "TestSupport.h"

using corvanite::test::SaveNativeText;
using corvanite::test::LoadNativeText;
using corvanite::test::XlsxFixturePath;

namespace corvanite {
namespace {

using testing_files::ReadAllBytes;
using testing_files::TTempFolder;
using testing_files::WriteAllBytes;

// --- comparison, member by member -------------------------------------------

void ExpectSameValue(const TCellValue& A, const TCellValue& B) {
  EXPECT_EQ(A.Kind, B.Kind);
  EXPECT_EQ(A.Text, B.Text);
  // Bit-exact: the format keeps every double as it was.
  EXPECT_EQ(std::memcmp(&A.Number, &B.Number, sizeof(double)), 0) << A.Number << " vs " << B.Number;
  EXPECT_EQ(A.BooleanValue, B.BooleanValue);
  EXPECT_EQ(A.ErrorCode, B.ErrorCode);
  EXPECT_EQ(A.Formula, B.Formula);
}

void ExpectSameCell(const TCell& A, const TCell& B) {
  ExpectSameValue(A.Value, B.Value);
  EXPECT_EQ(A.StyleIndex, B.StyleIndex);
  EXPECT_EQ(A.HasCachedValue, B.HasCachedValue);
  ExpectSameValue(A.CachedValue, B.CachedValue);
  EXPECT_EQ(A.HasFormatOverride, B.HasFormatOverride);
  EXPECT_TRUE(A.FormatOverride == B.FormatOverride);
  EXPECT_TRUE(A.RichText == B.RichText);
}

void ExpectSameSheet(const TWorksheet& A, const TWorksheet& B) {
  SCOPED_TRACE(U8(A.Name));
  EXPECT_EQ(A.Name, B.Name);
  EXPECT_EQ(A.ShowGridLines, B.ShowGridLines);
  EXPECT_EQ(A.ShowHeaders, B.ShowHeaders);
  EXPECT_EQ(A.ShowFormulas, B.ShowFormulas);
  EXPECT_EQ(A.ShowZeros, B.ShowZeros);
  EXPECT_EQ(A.R1C1, B.R1C1);
  EXPECT_EQ(A.Protected, B.Protected);
  EXPECT_EQ(A.FrozenRows(), B.FrozenRows());
  EXPECT_EQ(A.FrozenCols(), B.FrozenCols());
  EXPECT_EQ(A.Zoom, B.Zoom);
  EXPECT_EQ(A.RightToLeft, B.RightToLeft);
  EXPECT_EQ(A.Visibility, B.Visibility);
  EXPECT_EQ(A.LocalNames(), B.LocalNames());

  const TRowColSizing& sa = A.Sizing();
  const TRowColSizing& sb = B.Sizing();
  EXPECT_EQ(sa.DefaultColWidth(), sb.DefaultColWidth());
  EXPECT_EQ(sa.DefaultRowHeight(), sb.DefaultRowHeight());
  EXPECT_EQ(sa.OutlineSummaryBelow(), sb.OutlineSummaryBelow());
  EXPECT_EQ(sa.OutlineSummaryRight(), sb.OutlineSummaryRight());
  EXPECT_EQ(sa.ColWidths(), sb.ColWidths());
  EXPECT_EQ(sa.RowHeights(), sb.RowHeights());
  EXPECT_EQ(sa.HiddenCols(), sb.HiddenCols());
  EXPECT_EQ(sa.HiddenRows(), sb.HiddenRows());
  EXPECT_EQ(sa.RowOutlineLevels(), sb.RowOutlineLevels());
  EXPECT_EQ(sa.RowCollapsed(), sb.RowCollapsed());
  EXPECT_EQ(sa.ColOutlineLevels(), sb.ColOutlineLevels());
  EXPECT_EQ(sa.ColCollapsed(), sb.ColCollapsed());

  const TSheetSavedView& va = A.SavedView();
  const TSheetSavedView& vb = B.SavedView();
  EXPECT_EQ(va.HasView(), vb.HasView());
  EXPECT_EQ(va.ActiveCol(), vb.ActiveCol());
  EXPECT_EQ(va.ActiveRow(), vb.ActiveRow());
  EXPECT_EQ(va.TopLeftCol(), vb.TopLeftCol());
  EXPECT_EQ(va.TopLeftRow(), vb.TopLeftRow());
  EXPECT_EQ(va.TabSelected(), vb.TabSelected());
  EXPECT_EQ(va.SelectionRanges(), vb.SelectionRanges());

  ASSERT_EQ(A.Cells().Count(), B.Cells().Count());
  for (const auto& entry : A.Cells()) {
    SCOPED_TRACE(U8(entry.Key()));
    ASSERT_TRUE(B.HasCell(entry.Address));
    ExpectSameCell(entry.Cell(), B.GetCell(entry.Address));
  }
  ASSERT_EQ(A.Merges().Count(), B.Merges().Count());
  for (int32_t i = 0; i < A.Merges().Count(); ++i)
    EXPECT_EQ(A.Merges().GetItem(i).AsRange(), B.Merges().GetItem(i).AsRange());
}

void ExpectSameWorkbook(const TWorkbook& A, const TWorkbook& B) {
  EXPECT_EQ(A.Theme().MajorFont(), B.Theme().MajorFont());
  EXPECT_EQ(A.Theme().MinorFont(), B.Theme().MinorFont());
  EXPECT_EQ(A.Theme().Colors(), B.Theme().Colors());
  EXPECT_TRUE(A.StyleSheet().CellXfs() == B.StyleSheet().CellXfs());
  EXPECT_EQ(A.NamedFormulas(), B.NamedFormulas());
  EXPECT_EQ(A.ActiveSheetIndex(), B.ActiveSheetIndex());
  EXPECT_EQ(A.StructureProtected, B.StructureProtected);
  ASSERT_EQ(A.SheetCount(), B.SheetCount());
  for (int32_t i = 0; i < A.SheetCount(); ++i) ExpectSameSheet(*A.GetSheet(i), *B.GetSheet(i));
}

// --- a workbook built in code ------------------------------------------------

TCell ValueCell(TCellValue AValue, int32_t AStyle = 0) {
  TCell cell;
  cell.Value = std::move(AValue);
  cell.StyleIndex = AStyle;
  return cell;
}

void BuildSample(TWorkbook& B) {
  B.Theme().SetMajorFont(u"Cambria");
  B.Theme().AddColor(0x80FF8000u);
  TCellFormat money;
  money.NumberFormat = u"#,##0.00 \"€\"";
  money.Font.Name = u"Arial";
  money.Font.Size = 10.5f;
  money.Font.Bold = true;
  money.Font.Underline = usDouble;
  money.Font.Color = TColorRef::FromTheme(4, -0.25);
  money.Fill = TCellFillInfo::Gradient(TColorRef::FromARGB(0xFFFF0000u), TColorRef::FromARGB(0xFF0000FFu), 45);
  money.Border.Bottom = TBorderSide{blsDouble, TColorRef::FromARGB(0xFF123456u)};
  money.Border.DiagonalUp = true;
  money.Alignment.Horizontal = haRight;
  money.Alignment.Vertical = vaCenter;
  money.Alignment.Indent = 2;
  money.Alignment.TextRotation = 90;
  money.Alignment.ReadingOrder = roRTL;
  money.Alignment.MarginLeftCm = 0.1;
  money.Locked = false;
  money.Hidden = true;
  const int32_t moneyStyle = B.StyleSheet().AddCellXf(money);
  TCellFormat plain;
  plain.NumberFormat = u"0%";
  B.StyleSheet().AddCellXf(plain);
  B.SetNamedFormula(u"Rate", u"=Data!$B$2");
  B.SetNamedFormula(u"Two", u"1+1");

  TWorksheet& data = *B.GetSheet(0);
  data.Name = u"Data";
  data.SetCell(TCellAddress::Create(1, 1), ValueCell(TCellValue::FromText(u"Line \"one\"\n\ttab \\ é 日本 😀 \x01")));
  data.SetCell(TCellAddress::Create(2, 2), ValueCell(TCellValue::FromNumber(0.1 + 0.2), moneyStyle));
  data.SetCell(TCellAddress::Create(3, 2), ValueCell(TCellValue::FromNumber(1.0 / 3.0)));
  data.SetCell(TCellAddress::Create(4, 2), ValueCell(TCellValue::FromNumber(-1.5e300)));
  data.SetCell(TCellAddress::Create(5, 2), ValueCell(TCellValue::FromNumber(5e-324)));
  data.SetCell(TCellAddress::Create(6, 2), ValueCell(TCellValue::FromNumber(123456789012345678.0)));
  data.SetCell(TCellAddress::Create(1, 3), ValueCell(TCellValue::FromBoolean(true)));
  data.SetCell(TCellAddress::Create(2, 3), ValueCell(TCellValue::FromError(ceDiv0)));
  data.SetCell(TCellAddress::Create(3, 3), ValueCell(TCellValue::Empty(), 2));  // style only
  TCell formula = ValueCell(TCellValue::FromFormula(u"=SUM(B2:C2)*Rate"));
  formula.CachedValue = TCellValue::FromNumber(0.7);
  formula.HasCachedValue = true;
  data.SetCell(TCellAddress::Create(16384, 1048576), formula);
  TCell textResult = ValueCell(TCellValue::FromFormula(u"=A1&\"!\""));
  textResult.CachedValue = TCellValue::FromText(u"x!");
  textResult.HasCachedValue = true;
  data.SetCell(TCellAddress::Create(27, 4), textResult);
  TCell own = ValueCell(TCellValue::FromText(u"own format and runs"), 1);
  own.HasFormatOverride = true;
  own.FormatOverride = money;
  own.FormatOverride.Font.Italic = true;
  TRichTextRun first{u"own ", TCellFontInfo::Default()};
  TRichTextRun second{u"format", TCellFontInfo::Default()};
  second.Font.Bold = true;
  second.Font.Script = spSuperscript;
  second.Font.Color = TColorRef::FromARGB(0xFFFF0000u);
  own.RichText = {first, second};
  data.SetCell(TCellAddress::Create(1, 5), own);
  data.MergeRange(TCellRange::Create(1, 7, 3, 8));
  data.MergeRange(TCellRange::Create(5, 7, 5, 9));
  data.SetLocalName(u"Local", u"=$A$1:$B$2");
  data.SetLocalName(u"Print_Area", u"Data!$A$1:$F$9");
  data.SetFrozenRows(1);
  data.SetFrozenCols(2);
  data.Zoom = 125;
  data.ShowGridLines = false;
  data.R1C1 = true;
  TRowColSizing& sizing = data.Sizing();
  sizing.SetDefaultColWidth(9.5);
  sizing.SetDefaultRowHeight(16.25);
  sizing.SetOutlineSummaryBelow(false);
  sizing.SetColWidthChars(2, 12.5);
  sizing.SetColWidthChars(120, 0.1 + 0.7);
  sizing.SetRowHeightPt(3, 30);
  sizing.SetColHidden(4, true);
  sizing.SetRowHidden(10, true);
  sizing.SetRowOutlineLevel(11, 2);
  sizing.SetRowCollapsed(12, true);
  sizing.SetColOutlineLevel(6, 1);
  sizing.SetColCollapsed(7, true);
  data.SavedView().AssignFrom({TCellRange::Create(2, 3, 2, 3), TCellRange::Create(2, 3, 4, 9)}, 2, 3, 1, 5, true);

  TWorksheet& second_sheet = *B.AddSheet(u"Zweites Blatt ü");
  second_sheet.RightToLeft = true;
  second_sheet.Protected = true;
  second_sheet.ShowZeros = false;
  second_sheet.SetCell(TCellAddress::Create(1, 1), ValueCell(TCellValue::FromText(u"")));  // empty text is a value
  TWorksheet& hidden = *B.AddSheet(u"Hidden");
  hidden.Visibility = svVeryHidden;
  hidden.ShowFormulas = true;
  hidden.SetCell(TCellAddress::Create(2, 1), ValueCell(TCellValue::FromBoolean(false)));
  B.SetActiveSheetIndex(1);
  B.StructureProtected = true;
}

std::u16string LoadMessage(TWorkbook& B, const std::string& AText) {
  try {
    LoadNativeText(B, AText);
  } catch (const Exception& e) {
    return e.Message();
  }
  return u"(nothing raised)";
}

// --- round trip --------------------------------------------------------------

TEST(NativeFormat, RoundTripKeepsEveryMember) {
  TWorkbook saved;
  BuildSample(saved);
  const std::string text = SaveNativeText(saved);
  TWorkbook loaded;
  LoadNativeText(loaded, text);
  ExpectSameWorkbook(saved, loaded);
  EXPECT_FALSE(loaded.Modified());
  // A second save gives the same bytes.
  EXPECT_EQ(SaveNativeText(loaded), text);
}

// spill-macro.xlsm (made by tests/data/xlsx/make_spill_macro_fixture.py): a
// dynamic array in C1 spilling its cached values into C1:C3, and a macro project.
TEST(NativeFormat, SpillsAndTheMacroProjectGoThroughFromAnXlsm) {
  TWorkbook source;
  TXlsxReader::LoadFromFile(source, XlsxFixturePath("spill-macro.xlsm"));
  ASSERT_FALSE(source.MacroProject.empty());
  TWorksheet& sheet = *source.GetSheet(0);
  ASSERT_NE(sheet.Spills().FindSpill(3, 1), nullptr);
  ASSERT_TRUE(sheet.ArrayFormulas().Empty());
  // A fixed array beside it keeps its own member; its spill is not written twice.
  TCell fixed;
  fixed.Value = TCellValue::FromFormula(u"=A1:A2*2");
  sheet.SetCell(TCellAddress::Create(5, 1), fixed);
  sheet.ArrayFormulas().Add(TCellRange::Create(5, 1, 5, 2));
  sheet.Spills().SetSpill(5, 1, 2, 1, {TCellValue::FromNumber(6), TCellValue::FromNumber(2)});

  const std::string text = SaveNativeText(source);
  EXPECT_NE(text.find("\"spills\":[{\"sc\":3,\"sr\":1,\"ec\":3,\"er\":3,\"values\":["), std::string::npos);
  TWorkbook loaded;
  LoadNativeText(loaded, text);
  EXPECT_EQ(loaded.MacroProject, source.MacroProject);
  const TWorksheet& back = *loaded.GetSheet(0);
  EXPECT_EQ(back.ArrayFormulas().Count(), 1);
  EXPECT_EQ(back.Spills().Count(), 2);
  for (int32_t row = 1; row <= 3; ++row) {
    const TSpillRange* spill = back.Spills().FindSpill(3, 1);
    ASSERT_NE(spill, nullptr);
    EXPECT_EQ(spill->ValueAt(3, row).Number, row) << row;  // shown before any calculation
  }
  EXPECT_EQ(back.Spills().FindValue(5, 2)->Number, 2);
  EXPECT_EQ(SaveNativeText(loaded), text);

  // Written back as .xlsm, the macro project is the one read.
  TTempFolder folder;
  TXlsxWriter::SaveToFile(loaded, U16(folder.File("back.xlsm")));
  const auto package = TZipReader::OpenFile(U16(folder.File("back.xlsm")));
  EXPECT_EQ(package->ReadPart("xl/vbaProject.bin"), source.MacroProject);
  TWorkbook again;
  TXlsxReader::LoadFromFile(again, U16(folder.File("back.xlsm")));
  ASSERT_NE(again.GetSheet(0)->Spills().FindSpill(3, 1), nullptr);
  EXPECT_EQ(again.GetSheet(0)->Spills().FindValue(3, 3)->Number, 3);
}

TEST(NativeFormat, SpillsWithoutAFormulaOrOfTheWrongSizeAreDropped) {
  TWorkbook b;
  LoadNativeText(b, R"j({"sheets":[{"cells":{"A1":{"value":{"kind":5,"formula":"=SEQUENCE(2)"}},"B1":{"value":{"kind":2}}},
    "spills":[{"sc":1,"sr":1,"ec":1,"er":2,"values":[{"kind":2,"number":1},{"kind":2,"number":2}]},
              {"sc":2,"sr":1,"ec":2,"er":2,"values":[{"kind":2},{"kind":2}]},
              {"sc":1,"sr":1,"ec":1,"er":3,"values":[{"kind":2}]}]}]})j");
  const TWorksheet& s = *b.GetSheet(0);
  EXPECT_EQ(s.Spills().Count(), 1);
  ASSERT_NE(s.Spills().FindValue(1, 2), nullptr);
  EXPECT_EQ(s.Spills().FindValue(1, 2)->Number, 2);
  EXPECT_TRUE(b.MacroProject.empty());
}

TEST(NativeFormat, DocumentEnvelopeAndShortestNumbers) {
  TWorkbook saved;
  BuildSample(saved);
  const std::string text = SaveNativeText(saved);
  EXPECT_EQ(text.rfind("\xEF\xBB\xBF{\"version\":\"1.4\",\"theme\":", 0), 0u);
  EXPECT_EQ(text.find('\n'), std::string::npos);  // compact
  EXPECT_NE(text.find("\"number\":0.30000000000000004"), std::string::npos);
  EXPECT_NE(text.find("\"size\":10.5"), std::string::npos);
  EXPECT_NE(text.find("\"colWidths\":{\"2\":12.5,\"120\":0.7999999999999999}"), std::string::npos);
  EXPECT_NE(text.find("\"visibility\":\"veryHidden\""), std::string::npos);
  EXPECT_NE(text.find("\"selection\":[\"B3\",\"B3:D9\"]"), std::string::npos);
  EXPECT_NE(text.find("\"names\":{\"Local\":\"=$A$1:$B$2\",\"Print_Area\":\"=Data!$A$1:$F$9\"}}"), std::string::npos);

  // Into a stream that already holds data: no byte-order mark.
  std::ostringstream out;
  out << "0123456789";
  TCvnIO::SaveToStream(saved, out);
  EXPECT_EQ(out.str().substr(10, 12), "{\"version\":\"");
  EXPECT_TRUE(saved.Modified());  // saving to a stream leaves the flag alone
}

TEST(NativeFormat, PythonJsonReadsTheFile) {
  if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 not available";
  TTempFolder dir;
  TWorkbook saved;
  BuildSample(saved);
  const std::string path = dir.File("Book.cvn");
  TCvnIO::SaveToFile(saved, U16(path));
  const std::string script = dir.File("check.py");
  WriteAllBytes(script,
                "import json, sys\n"
                "doc = json.load(open(sys.argv[1], encoding='utf-8-sig'))\n"
                "assert list(doc)[0] == 'version' and doc['version'] == '1.4'\n"
                "cells = doc['sheets'][0]['cells']\n"
                "assert cells['B2']['value']['number'] == 0.1 + 0.2\n"
                "assert cells['A1']['value']['text'].startswith('Line \"one\"')\n"
                "assert cells['XFD1048576']['cached']['number'] == 0.7\n"
                "assert [s['name'] for s in doc['sheets']] == ['Data', 'Zweites Blatt \\u00fc', 'Hidden']\n");
  EXPECT_EQ(std::system(("python3 " + script + " " + path).c_str()), 0);
}

// --- files ---------------------------------------------------------------------

TEST(NativeFormat, SaveToFileKeepsModeAndClearsModified) {
  TTempFolder dir;
  const std::string path = dir.File("Book.cvn");
  WriteAllBytes(path, "old");
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  TWorkbook saved;
  BuildSample(saved);
  ASSERT_TRUE(saved.Modified());
  TCvnIO::SaveToFile(saved, U16(path));
  EXPECT_FALSE(saved.Modified());
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  TWorkbook loaded;
  loaded.GetSheet(0)->SetCell(TCellAddress::Create(1, 1), ValueCell(TCellValue::FromNumber(1)));
  TCvnIO::LoadFromFile(loaded, U16(path));
  ExpectSameWorkbook(saved, loaded);
  EXPECT_FALSE(loaded.Modified());
}

// A stream buffer that takes a given number of bytes and then fails.
class TFailingBuf : public std::streambuf {
 public:
  TFailingBuf(std::ostream& ATarget, size_t ALimit) : FTarget(ATarget), FLimit(ALimit) {}

 protected:
  std::streamsize xsputn(const char* AData, std::streamsize ACount) override {
    const auto take = std::min<std::streamsize>(ACount, static_cast<std::streamsize>(FLimit - FWritten));
    FTarget.write(AData, take);
    FWritten += static_cast<size_t>(take);
    return take;
  }
  int_type overflow(int_type ACh) override {
    if (FWritten >= FLimit || traits_type::eq_int_type(ACh, traits_type::eof())) return traits_type::eof();
    const char c = traits_type::to_char_type(ACh);
    return xsputn(&c, 1) == 1 ? ACh : traits_type::eof();
  }

 private:
  std::ostream& FTarget;
  size_t FLimit;
  size_t FWritten = 0;
};

TEST(NativeFormat, WriterFailingMidwayLeavesTargetUnchanged) {
  TTempFolder dir;
  const std::string path = dir.File("Book.cvn");
  TWorkbook original;
  original.GetSheet(0)->SetCell(TCellAddress::Create(1, 1), ValueCell(TCellValue::FromText(u"keep me")));
  TCvnIO::SaveToFile(original, U16(path));
  const std::string before = ReadAllBytes(path);

  TWorkbook bigger;
  BuildSample(bigger);
  const size_t full = SaveNativeText(bigger).size();
  EXPECT_THROW(SaveToFileViaTemp(U16(path),
                                 [&](std::ostream& AOut) {
                                   TFailingBuf failing(AOut, full / 2);
                                   std::ostream out(&failing);
                                   TCvnIO::SaveToStream(bigger, out);
                                 }),
               Exception);
  EXPECT_EQ(ReadAllBytes(path), before);
  EXPECT_EQ(testing_files::FolderEntries(dir.Path()), std::vector<std::string>{"Book.cvn"});
}

TEST(NativeFormat, MalformedFilesRaiseAndKeepTheOpenWorkbook) {
  TWorkbook saved;
  BuildSample(saved);
  const std::string valid = SaveNativeText(saved);
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty", ""},
      {"blanks", "  \r\n "},
      {"mark only", "\xEF\xBB\xBF"},
      {"truncated", valid.substr(0, valid.size() / 2)},
      {"one brace short", valid.substr(0, valid.size() - 1)},
      {"not JSON", "PK\x03\x04 binary"},
      {"array", "[{\"sheets\":[]}]"},
      {"null", "null"},
      {"number", "5"},
      {"string", "\"x\""},
      {"trailing data", "{\"sheets\":[]} {}"},
  };
  TTempFolder dir;
  for (const auto& [what, text] : cases) {
    SCOPED_TRACE(what);
    TWorkbook open;
    BuildSample(open);
    const std::string path = dir.File("bad.cvn");
    WriteAllBytes(path, text);
    try {
      TCvnIO::LoadFromFile(open, U16(path));
      ADD_FAILURE() << "nothing raised";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), u"Not a valid workbook file: " + U16(path));
    }
    ExpectSameWorkbook(saved, open);
    EXPECT_TRUE(open.Modified());
  }
}

// The JSON text is read strictly: what RFC 8259 refuses raises, what it allows is read.
TEST(NativeFormat, StrictJsonText) {
  const std::string deep31 = std::string(31, '[') + std::string(31, ']');
  const std::string deep32 = std::string(32, '[') + std::string(32, ']');
  const std::vector<std::pair<std::string, bool>> cases = {
      {R"({"x":-0})", true},
      {R"({"x":1e400,"y":-1e400,"z":1e-400})", true},
      {R"({"x":18446744073709551615,"y":18446744073709551616,"z":-9223372036854775809})", true},
      {R"({"x":"\ud800\udc00 \u00e9 \" \\ \/ \b \f \n \r \t"})", true},
      {"{\"x\":\"\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \x7F\"}", true},
      {"{\"x\":" + deep31 + "}", true},
      {" {\"x\" : [ 1 , 2 ] }\r\n", true},
      {"{\"x\":" + deep32 + "}", false},
      {R"({"x":1.})", false},
      {R"({"x":.5})", false},
      {R"({"x":01})", false},
      {R"({"x":-})", false},
      {R"({"x":1e})", false},
      {R"({"x":+1})", false},
      {R"({"x":1.5.2})", false},
      {R"({"x":"\ud800"})", false},
      {R"({"x":"\udc00"})", false},
      {R"({"x":"\x41"})", false},
      {R"({"x":"\u12G4"})", false},
      {"{\"x\":\"\xC0\xAF\"}", false},
      {"{\"x\":\"\xED\xA0\x80\"}", false},
      {"{\"x\":\"\xF4\x90\x80\x80\"}", false},
      {"{\"x\":\"\xE2\x82\"}", false},
      {"{\"x\":\"a\tb\"}", false},
      {R"({"x":tru})", false},
      {R"({"x":nul})", false},
      {R"({"x":1,})", false},
      {R"({"x":[1,]})", false},
      {R"({,})", false},
      {R"({"x":1 "y":2})", false},
      {R"({"x"})", false},
      {R"({/*c*/})", false},
      {R"({"x":"open})", false},
  };
  for (const auto& [text, valid] : cases) {
    SCOPED_TRACE(text);
    TWorkbook b;
    if (valid)
      EXPECT_NO_THROW(LoadNativeText(b, text));
    else
      EXPECT_EQ(LoadMessage(b, text), u"Not a valid workbook file: test.cvn");
  }
}

// A cell written as the writer writes it and the same cell in any other
// form of the same JSON read alike.
TEST(NativeFormat, CellsReadAlikeInEveryForm) {
  const std::vector<std::pair<std::string, std::string>> pairs = {
      {R"({"value":{"kind":2,"text":"","number":-0,"bool":false,"error":0,"formula":""},"styleIndex":3})",
       R"({ "styleIndex" : 3 , "value" : {"number":0,"kind":2} })"},
      {R"({"value":{"kind":5,"text":"","number":0,"bool":false,"error":0,"formula":"=A1"},"styleIndex":0,)"
       R"("cached":{"kind":1,"text":"x","number":0,"bool":false,"error":0,"formula":""}})",
       R"({"value":{"kind":5,"formula":"=A\u0031"},"cached":{"kind":1,"text":"x"},"styleIndex":0})"},
      {R"({"value":{"kind":9,"text":"a","number":1e300,"bool":true,"error":300,"formula":""},"styleIndex":-5})",
       R"({"value":{"kind":"9","text":"a","number":"1e300","bool":"TRUE","error":300.7},"styleIndex":-5.2})"},
      {R"({"value":{"kind":2,"text":"","number":123456789012345678,"bool":false,"error":0,"formula":""},"styleIndex":99999999999})",
       R"({"value":{"kind":2,"number":1.23456789012345678e17},"styleIndex":2147483647})"},
      {R"({"value":{"kind":1,"text":"\u00e9t\u00e9","number":0,"bool":false,"error":0,"formula":""},"styleIndex":0})",
       "{\"value\":{\"kind\":1,\"text\":\"\xC3\xA9t\xC3\xA9\"},\"styleIndex\":0}"},
      {R"({"value":{"kind":1,"text":"t","number":0,"bool":false,"error":0,"formula":""},"styleIndex":0,"cached":null})",
       R"({"value":{"kind":1,"text":"t"},"cached":{}})"},
  };
  for (const auto& [canonical, other] : pairs) {
    SCOPED_TRACE(canonical);
    TWorkbook a;
    TWorkbook b;
    LoadNativeText(a, R"({"sheets":[{"cells":{"C3":)" + canonical + "}}]}");
    LoadNativeText(b, R"({"sheets":[{"cells":{"C3":)" + other + "}}]}");
    ASSERT_TRUE(a.GetSheet(0)->HasCell(TCellAddress::Create(3, 3)));
    ExpectSameCell(a.GetSheet(0)->GetCell(TCellAddress::Create(3, 3)), b.GetSheet(0)->GetCell(TCellAddress::Create(3, 3)));
  }
}

// Tokens that straddle the reader's chunks (64 KiB) read as a whole.
TEST(NativeFormat, TokensAcrossChunkBoundaries) {
  for (size_t pad = 65500; pad < 65560; pad += 3) {
    SCOPED_TRACE(pad);
    std::string padding(pad, 'a');
    padding.replace(pad - 20, 6, "\\u00e9");
    const std::string text = "\xEF\xBB\xBF{\"pad\":\"" + padding + "\",\"sheets\":[{\"name\":\"N\\u00e4me\",\"zoom\":123456789,"
                             "\"frozenRows\":1.000000000000000000000000000000000000000000000000000001e1,"
                             "\"cells\":{\"B2\":{\"value\":{\"kind\":2,\"number\":0.1}}}}]}";
    TWorkbook b;
    LoadNativeText(b, text);
    const TWorksheet& s = *b.GetSheet(0);
    EXPECT_EQ(s.Name, u"Näme");
    EXPECT_EQ(s.Zoom, 123456789);
    EXPECT_EQ(s.FrozenRows(), 10);
    EXPECT_EQ(s.GetCell(TCellAddress::Create(2, 2)).Value.Number, 0.1);
  }
}

TEST(NativeFormat, ConversionFailureKeepsTheOpenWorkbook) {
  // The first sheet reads; the merge of the second lacks "er".
  const std::string text =
      R"({"sheets":[{"name":"A","cells":{"A1":{"value":{"kind":2,"number":1}}}},)"
      R"({"name":"B","merges":[{"sc":1,"sr":1,"ec":2}]}]})";
  TWorkbook saved;
  BuildSample(saved);
  TWorkbook open;
  BuildSample(open);
  EXPECT_EQ(LoadMessage(open, text), u"JSON member \"er\" not found");
  ExpectSameWorkbook(saved, open);
  EXPECT_EQ(LoadMessage(open, R"({"sheets":[{"zoom":{"a":1}}]})"), u"JSON value of \"zoom\" has the wrong type");
  ExpectSameWorkbook(saved, open);
}

TEST(NativeFormat, ReaderDefaultsAndTolerance) {
  TWorkbook b;
  LoadNativeText(b, "{}");
  ASSERT_EQ(b.SheetCount(), 1);
  EXPECT_EQ(b.GetSheet(0)->Name, u"Sheet1");
  EXPECT_FALSE(b.Modified());

  LoadNativeText(b, R"({"sheets":[{},5,{},{"name":null}]})");
  ASSERT_EQ(b.SheetCount(), 3);  // the number element is skipped but counts as a position
  EXPECT_EQ(b.GetSheet(0)->Name, u"Sheet1");
  EXPECT_EQ(b.GetSheet(1)->Name, u"Sheet3");
  EXPECT_EQ(b.GetSheet(2)->Name, u"Sheet4");

  LoadNativeText(b, R"({"sheets":[{"visibility":"VeryHidden"},{"visibility":"veryhidden"},{"visibility":"hidden "},)"
              R"({"visibility":"HIDDEN"}],"activeSheet":3})");
  EXPECT_EQ(b.GetSheet(0)->Visibility, svVeryHidden);
  EXPECT_EQ(b.GetSheet(1)->Visibility, svVeryHidden);
  EXPECT_EQ(b.GetSheet(2)->Visibility, svVisible);
  EXPECT_EQ(b.GetSheet(3)->Visibility, svHidden);
  EXPECT_EQ(b.ActiveSheetIndex(), 2);  // a hidden active sheet gives way

  LoadNativeText(b, R"({"sheets":[{"visibility":"hidden"}],"activeSheet":5})");
  EXPECT_EQ(b.ActiveSheetIndex(), 0);

  LoadNativeText(b, R"({"sheets":[{"frozenRows":2000000,"frozenCols":-4,"zoom":5000,)"
              R"("sizing":{"hiddenRows":{"4":false,"0":true,"x":true},"colWidths":{"2":"12.5","3":"wide"},)"
              R"("rowOutlineLevels":{"5":9}},)"
              R"("cells":{"A0":{"value":{"kind":2,"number":1}},"XFE1":{"value":{"kind":2,"number":1}},)"
              R"("a1":{"value":{"kind":2,"text":"x","number":5}},"B1":5,"C1":[{"x":1}],)"
              R"("D1":{"value":{"kind":5,"formula":"=1"},"cached":null},)"
              R"("E1":{"value":{"kind":1,"text":"first"}},"E1":{"value":{"kind":1,"text":"later"}},)"
              R"("F1":{"value":{"kind":77,"number":3},"styleIndex":"4"}}}]})");
  const TWorksheet& s = *b.GetSheet(0);
  EXPECT_EQ(s.FrozenRows(), 1048575);
  EXPECT_EQ(s.FrozenCols(), 0);
  EXPECT_EQ(s.Zoom, 5000);
  EXPECT_TRUE(s.Sizing().HiddenRows().empty());
  EXPECT_EQ(s.Sizing().GetColWidthChars(2), 12.5);
  EXPECT_EQ(s.Sizing().GetColWidthChars(3), s.Sizing().DefaultColWidth());
  EXPECT_EQ(s.Sizing().GetRowOutlineLevel(5), 7);
  EXPECT_EQ(s.Cells().Count(), 4u);
  const TCell a1 = s.GetCellAt(1, 1);
  EXPECT_EQ(a1.Value.Kind, cvkNumber);
  EXPECT_EQ(a1.Value.Number, 5);
  EXPECT_EQ(a1.Value.Text, u"x");
  const TCell d1 = s.GetCellAt(4, 1);
  EXPECT_TRUE(d1.HasCachedValue);
  EXPECT_EQ(d1.CachedValue.Kind, cvkEmpty);
  EXPECT_EQ(s.GetCellAt(5, 1).Value.Text, u"later");
  const TCell f1 = s.GetCellAt(6, 1);
  EXPECT_EQ(f1.Value.Kind, cvkEmpty);  // an unknown kind
  EXPECT_EQ(f1.StyleIndex, 4);
}

TEST(NativeFormat, SharedObjectDefaults) {
  TWorkbook b;
  LoadNativeText(b, R"({"styles":{"cellXfs":[{"numberFormat":"0.00"},null,)"
              R"({"font":null,"fill":{"pattern":1},"border":{"left":{"style":2}},)"
              R"("alignment":{"v":0},"locked":false}]},)"
              R"("sheets":[{"cells":{"A1":{"value":{"kind":1},"format":7,)"
              R"("richText":[{"text":"a","font":{"color":{"argb":"4294901760"}}},3,)"
              R"({"font":{"color":{"argb":"red"}}},{"font":{"color":{"argb":8589934591}}}]}}}]})");
  const auto& xfs = b.StyleSheet().CellXfs();
  ASSERT_EQ(xfs.size(), 3u);
  TCellFormat flat = TCellFormat::Default();
  flat.NumberFormat = u"0.00";
  flat.Fill.ForegroundColor = TColorRef::FromARGB(0xFF000000u);
  EXPECT_TRUE(xfs[0] == flat);
  EXPECT_TRUE(xfs[1] == TCellFormat::Default());
  EXPECT_EQ(xfs[2].Fill.PatternType, 1);
  EXPECT_EQ(xfs[2].Fill.ForegroundColor, TColorRef::FromARGB(0xFF000000u));
  EXPECT_EQ(xfs[2].Fill.BackgroundColor, TColorRef::FromARGB(0xFF000000u));
  EXPECT_EQ(xfs[2].Fill.GradientAngle, 90);
  EXPECT_EQ(xfs[2].Border.Left.Style, blsMedium);
  EXPECT_EQ(xfs[2].Border.Top, TBorderSide::None());
  EXPECT_EQ(xfs[2].Alignment.Vertical, vaTop);
  EXPECT_FALSE(xfs[2].Locked);
  EXPECT_TRUE(xfs[2].Font == TCellFontInfo::Default());

  const TCell a1 = b.GetSheet(0)->GetCellAt(1, 1);
  EXPECT_TRUE(a1.HasFormatOverride);
  EXPECT_TRUE(a1.FormatOverride == TCellFormat::Default());
  ASSERT_EQ(a1.RichText.size(), 4u);
  EXPECT_EQ(a1.RichText[0].Font.Color.ARGB, 0xFFFF0000u);
  EXPECT_TRUE(a1.RichText[1] == TRichTextRun{});
  EXPECT_EQ(a1.RichText[2].Font.Color.ARGB, 0xFF000000u);
  EXPECT_EQ(a1.RichText[3].Font.Color.ARGB, 0xFFFFFFFFu);  // low 32 bits

  // Theme: without "colors" the defaults stay; an empty array leaves none.
  TWorkbook fresh;
  const auto defaults = fresh.Theme().Colors();
  LoadNativeText(b, R"({"theme":{"majorFont":"M"}})");
  EXPECT_EQ(b.Theme().MajorFont(), u"M");
  EXPECT_EQ(b.Theme().MinorFont(), fresh.Theme().MinorFont());
  EXPECT_EQ(b.Theme().Colors(), defaults);
  LoadNativeText(b, R"({"theme":{"colors":[]}})");
  EXPECT_TRUE(b.Theme().Colors().empty());
  LoadNativeText(b, R"({"theme":{"colors":[4294967295,"16",-1]}})");
  EXPECT_EQ(b.Theme().Colors(), (std::vector<uint32_t>{0xFFFFFFFFu, 16u, 0u}));
}

TEST(NativeFormat, ByteOrderMarksAndNames) {
  const std::u16string doc = uR"J({"namedFormulas":{"total":"=SUM(A:A)","n":5,"$x$":"1"},"sheets":[{"name":"Ünï 😀"}]})J";
  for (const bool bigEndian : {false, true}) {
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t c : doc) {
      const char hi = static_cast<char>(c >> 8);
      const char lo = static_cast<char>(c & 0xFF);
      bytes += bigEndian ? hi : lo;
      bytes += bigEndian ? lo : hi;
    }
    TWorkbook b;
    LoadNativeText(b, bytes);
    EXPECT_EQ(b.GetSheet(0)->Name, u"Ünï 😀");
    EXPECT_EQ(b.NamedFormulas(), (std::map<std::u16string, std::u16string>{{u"TOTAL", u"=SUM(A:A)"}, {u"X", u"=1"}}));
  }
}

}  // namespace
}  // namespace corvanite
namespace corvanite {
namespace {

// Keys, texts and numbers that cross the reader's chunk boundaries.
TEST(NativeFormat, LargeDocumentRoundTrips) {
  TWorkbook saved;
  TWorksheet& s = *saved.GetSheet(0);
  for (int32_t r = 1; r <= 3000; ++r) {
    s.SetCell(TCellAddress::Create(1, r), ValueCell(TCellValue::FromText(std::u16string(static_cast<size_t>(r % 97), u'é'))));
    s.SetCell(TCellAddress::Create(2, r), ValueCell(TCellValue::FromNumber(r / 7.0)));
  }
  TWorkbook loaded;
  LoadNativeText(loaded, SaveNativeText(saved));
  ExpectSameWorkbook(saved, loaded);
}

// --- the cell fast paths against the general one ------------------------------

// Number texts for the fast decimal reading: short and long mantissas, 16 to
// 20 digits, points far in, exponents, negative zero, subnormals, the range's
// ends and doubles' midpoints (ties to even).
const std::vector<std::string>& NumberTexts() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> t = {
        "0", "-0", "0.0", "-0.0", "-0.000", "1", "-1", "7", "0.1", "-2.5", "1.1", "123456.789012345",
        "0.43333333333333335", "1.7666666666666668", "0.30000000000000004", "1.0000000000000002",
        "123456789012345", "1234567890123456", "12345678901234567", "123456789012345678",
        "1234567890123456789", "9223372036854775807", "9223372036854775808", "-9223372036854775808",
        "18446744073709551615", "18446744073709551616", "12345678901234567890123",
        "9007199254740992", "9007199254740993", "9007199254740995", "9007199254740993.0", "-9007199254740993.5",
        "900719925474099.25", "4503599627370496.5", "4503599627370497.5", "0.1000000000000000055511151231257827",
        "3.141592653589793238", "2.718281828459045235360287", "0.0000000000000000000001", "0.00000000000000000000001",
        "0.000000000000000000000000001", "0.0000000000000000000000000001", "0.0000000000000000000000000012345678901234567",
        "1234567890123456789.123", "99999999999999999.9", "0.99999999999999999", "1e22", "1e23", "1E5", "-5e-1",
        "123.456e-7", "1.7976931348623157e308", "1.7976931348623159e308", "1e309", "-1e309", "2.2250738585072014e-308",
        "2.2250738585072011e-308", "4.9e-324", "5e-324", "2e-324", "1e-400", "-1e-400", "1e-310", "-0e5",
        "100000000000000000000000", "0.000000000000000000000000000000000000000000000000000000000001",
        "1.00000000000000000000000000000000000000001"};
    // Seeded: shortest and 17-digit forms of doubles over a wide range, and
    // strings of 15 to 20 digits with the point anywhere.
    std::mt19937_64 random(20251219);
    char buffer[64];
    for (int i = 0; i < 600; ++i) {
      const double d = std::bit_cast<double>(random());
      if (!std::isfinite(d)) continue;
      int exponent = 0;
      const double scaled = std::ldexp(std::frexp(d, &exponent), static_cast<int>(random() % 120) - 60);
      t.emplace_back(buffer, std::to_chars(buffer, buffer + sizeof buffer, d).ptr);
      t.emplace_back(buffer, std::to_chars(buffer, buffer + sizeof buffer, scaled).ptr);
      t.emplace_back(buffer, std::to_chars(buffer, buffer + sizeof buffer, scaled, std::chars_format::fixed, 17).ptr);
      t.emplace_back(buffer, std::to_chars(buffer, buffer + sizeof buffer, scaled, std::chars_format::general, 17).ptr);
    }
    for (int i = 0; i < 600; ++i) {
      const size_t digits = 15 + random() % 6;
      // The point after digit 1 to digits - 1, or before them behind zeros.
      const size_t point = 1 + random() % (digits + 10);
      std::string text = random() % 4 == 0 ? "-" : "";
      if (point >= digits) text.append("0.").append(point - digits, '0');
      for (size_t k = 0; k < digits; ++k) {
        if (k == point) text += '.';
        text += static_cast<char>(k == 0 ? '1' + random() % 9 : '0' + random() % 10);
      }
      t.push_back(text);
    }
    // 19 digits whose nearest 64-bit binary value is midway between two
    // doubles (though they are not): rounded twice, they would go wrong.
    for (int i = 0, found = 0; i < 20000 && found < 40; ++i) {
      const double x = 1 + static_cast<double>(random() >> 12) * 0x1p-52;
      const long double midway = static_cast<long double>(x) + 0x1p-53L;
      std::snprintf(buffer, sizeof buffer, "%.18Lf", midway);
      if (std::strtold(buffer, nullptr) != midway) continue;
      t.emplace_back(buffer);
      ++found;
    }
    return t;
  }();
  return texts;
}

// A value object and a cell object as the writer writes them.
std::string CanonicalValue(const std::string& AKind, const std::string& AText, const std::string& ANumber,
                           const std::string& ABool = "false", const std::string& AError = "0",
                           const std::string& AFormula = "") {
  return R"({"kind":)" + AKind + R"(,"text":")" + AText + R"(","number":)" + ANumber + R"(,"bool":)" + ABool +
         R"(,"error":)" + AError + R"(,"formula":")" + AFormula + R"("})";
}
std::string CanonicalCell(const std::string& AValue, const std::string& AStyle, const std::string& ACached = "") {
  return R"({"value":)" + AValue + R"(,"styleIndex":)" + AStyle + (ACached.empty() ? "" : R"(,"cached":)" + ACached) +
         "}";
}

// The document loaded with the fast paths on and off: the same cells, to the
// bit, at the addresses given and in number; or the same refusal.
void ExpectLoadsAlike(const std::string& AText, const std::vector<TCellAddress>& AAddresses) {
  TWorkbook fast;
  TWorkbook general;
  const std::u16string fastMessage = LoadMessage(fast, AText);
  cvn::SetCellFastPathsForTesting(false);
  const std::u16string generalMessage = LoadMessage(general, AText);
  cvn::SetCellFastPathsForTesting(true);
  ASSERT_EQ(fastMessage, generalMessage);
  ASSERT_EQ(fast.SheetCount(), general.SheetCount());
  for (int32_t i = 0; i < fast.SheetCount(); ++i) {
    const TWorksheet& a = *fast.GetSheet(i);
    const TWorksheet& b = *general.GetSheet(i);
    ASSERT_EQ(a.Cells().Count(), b.Cells().Count());
    EXPECT_EQ(a.UsedMaxCol(), b.UsedMaxCol());
    EXPECT_EQ(a.UsedMaxRow(), b.UsedMaxRow());
    for (const TCellAddress& at : AAddresses) {
      SCOPED_TRACE(U8(at.ToKey()));
      ASSERT_EQ(a.HasCell(at), b.HasCell(at));
      ExpectSameCell(a.GetCell(at), b.GetCell(at));
    }
  }
}

TEST(NativeFormat, FastCellNumbersReadAsTheGeneralPathReadsThem) {
  std::string cells;
  std::vector<TCellAddress> addresses;
  int32_t row = 0;
  for (const std::string& number : NumberTexts()) {
    SCOPED_TRACE(number);
    // As a number, beside a text, as a cached result, and alone in its document.
    const std::string r = std::to_string(++row);
    cells += (cells.empty() ? "" : ",") + ("\"A" + r + "\":" + CanonicalCell(CanonicalValue("2", "", number), "0")) +
             ",\"B" + r + "\":" + CanonicalCell(CanonicalValue("1", "t", number), "1") + ",\"C" + r + "\":" +
             CanonicalCell(CanonicalValue("5", "", "0", "false", "0", "=A1"), "0", CanonicalValue("2", "", number));
    for (int32_t col = 1; col <= 3; ++col) addresses.push_back(TCellAddress::Create(col, row));
    ExpectLoadsAlike(R"({"sheets":[{"cells":{"A1":)" + CanonicalCell(CanonicalValue("2", "", number), "0") + "}}]}",
                     {TCellAddress::Create(1, 1)});
  }
  ExpectLoadsAlike(R"({"sheets":[{"cells":{)" + cells + "}}]}", addresses);
  // What is no JSON number is refused alike.
  for (const char* bad : {"01", "-01", "1.", "-.5", ".5", "+1", "-", "00.5", "1.e5", "0x1", "1.5.5", "--1"}) {
    SCOPED_TRACE(bad);
    const std::string text = R"({"sheets":[{"cells":{"A1":)" + CanonicalCell(CanonicalValue("2", "", bad), "0") + "}}]}";
    TWorkbook b;
    EXPECT_EQ(LoadMessage(b, text), u"Not a valid workbook file: test.cvn");
    ExpectLoadsAlike(text, {});
  }
}

// Seeded documents whose cells mix every form: as the writer writes them
// (plain, with parts no plain cell has, formulas with results), other
// spellings of the same JSON, keys out of order, repeated, lower-case,
// spaced or outside the sheet; large enough to cross the parser's window.
TEST(NativeFormat, FastCellPathsReadAsTheGeneralPath) {
  const std::vector<std::string>& numbers = NumberTexts();
  std::mt19937 random(7);
  const auto pick = [&](size_t ACount) { return static_cast<size_t>(random() % ACount); };
  const std::vector<std::string> texts = {"", "Item 1", "x", "caf\\u00e9", "\xC3\xA9t\xC3\xA9", "a\\\"b", "long text of some length"};
  const std::vector<std::string> styles = {"0", "0", "0", "1", "7", "-1", "-5", "2147483648", "1.5"};
  for (int document = 0; document < 6; ++document) {
    SCOPED_TRACE(document);
    std::string cells;
    std::vector<TCellAddress> addresses;
    int32_t row = 1;
    int32_t col = 0;
    for (int i = 0; i < 4000; ++i) {
      // Mostly the next column or row; now and then back, or the same cell again.
      const size_t step = pick(20);
      if (step == 0)
        col = std::max(1, col - 2);
      else if (step == 1 || col >= 12)
        col = 1, row += 1 + static_cast<int32_t>(pick(3));
      else if (step != 2)
        ++col;
      if (col == 0) col = 1;
      const TCellAddress at = TCellAddress::Create(col, row);
      addresses.push_back(at);
      const std::string name = U8(at.ToKey());
      const std::string r = std::to_string(row);
      std::string key = name;
      std::string colon = ":";
      switch (pick(40)) {
        case 0: key = U8(AsciiLowerCase(at.ToKey())); break;
        case 1: colon = " : "; break;
        case 2: key = "A0"; break;
        case 3: key = "XFE" + r; break;
        case 4: key = "AAAA1"; break;
        case 5: key = "A12345678"; break;
        case 6: key = "\\u0041" + r; break;
        default: break;
      }
      key.insert(key.begin(), '"');
      key.append(1, '"').append(colon);
      const std::string& number = numbers[pick(numbers.size())];
      const std::string& text = texts[pick(texts.size())];
      const std::string& style = styles[pick(styles.size())];
      std::string cell;
      switch (pick(14)) {
        case 0: case 1: case 2: case 3: cell = CanonicalCell(CanonicalValue("2", "", number), style); break;
        case 4: case 5: cell = CanonicalCell(CanonicalValue("1", text, "0"), style); break;
        case 6: cell = CanonicalCell(CanonicalValue("3", "", "0", pick(2) ? "true" : "false"), style); break;
        case 7:
          cell = CanonicalCell(CanonicalValue("5", "", "0", "false", "0", "=A1*2"), style,
                               CanonicalValue(pick(2) ? "2" : "1", pick(2) ? "" : text, number));
          break;
        case 8:  // parts beside the kind's own
          cell = CanonicalCell(CanonicalValue(std::to_string(pick(6)), text, number, pick(2) ? "true" : "false",
                                              std::to_string(pick(3))), style);
          break;
        case 9: cell = CanonicalCell(CanonicalValue("4", "", "0", "false", std::to_string(1 + pick(7))), style); break;
        case 10: cell = R"({"value":{"kind":2,"number":)" + number + R"(},"styleIndex":)" + style + "}"; break;
        case 11: cell = CanonicalCell(CanonicalValue("1", text, "0"), style) + " "; break;
        case 12:
          cell = R"({"value":{"kind":1,"text":"f"},"styleIndex":0,"format":{"numberFormat":"0.00"}})";
          break;
        default: cell = "{ " + CanonicalCell(CanonicalValue("2", "", number), style).substr(1); break;
      }
      cells += (cells.empty() ? "" : pick(30) == 0 ? " , " : ",") + key + cell;
    }
    ExpectLoadsAlike(R"({"sheets":[{"name":"S","cells":{)" + cells + R"(}},{"cells":{"B2":)" +
                         CanonicalCell(CanonicalValue("2", "", "1.5"), "0") + "}}]}",
                     addresses);
  }
}

}  // namespace
}  // namespace corvanite
