// What ODS files keep of a workbook: faults of the package reader and
// writer met on other programs' files, and the CSV export's formula guard.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Corvanite.ArrayFormulas.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.Comments.h"
#include "Corvanite.ConditionalFormat.h"
#include "Corvanite.DataValidation.h"
#include "Corvanite.PageSetup.h"
#include "Corvanite.AutoFilter.h"
#include "Corvanite.Drawing.h"
#include "Corvanite.IO.Csv.h"
#include "Corvanite.IO.Ods.Common.h"
#include "Corvanite.IO.Ods.Drawings.h"
#include "Corvanite.IO.Ods.Reader.h"
#include "Corvanite.IO.Ods.Writer.h"
#include "Corvanite.IO.Zip.h"
#include "Corvanite.RowColSizing.h"
#include "Corvanite.SheetTables.h"
#include "Corvanite.SpillMap.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"
#include "FileTestSupport.h"
#include "OdsTestSupport.h"
#include "ProgramOnPath.h"

namespace corvanite {
namespace ods_keep {

using testing_files::ReadAllBytes;
using testing_files::TTempFolder;
using testing_files::WriteAllBytes;

std::string U8(std::u16string_view AText) { return Utf16ToUtf8(AText); }

std::string Fixture(const std::string& AName) {
  return ReadAllBytes(std::string(CORVANITE_TEST_DATA_DIR) + "/ods/" + AName);
}

std::string Save(TWorkbook& AWorkbook) {
  std::ostringstream out;
  TOdsWriter::SaveToStream(AWorkbook, out);
  return out.str();
}

void Load(TWorkbook& AWorkbook, const std::string& APackage, std::vector<TOdsLoadNote>* ANotes = nullptr) {
  std::istringstream in(APackage);
  TOdsReader::LoadFromStream(AWorkbook, in, ANotes);
}

std::string Part(const std::string& APackage, std::string_view AName) {
  std::unique_ptr<TZipReader> zip = TZipReader::OpenMemory(std::vector<uint8_t>(APackage.begin(), APackage.end()));
  const std::vector<uint8_t> bytes = zip->ReadPart(AName);
  return std::string(bytes.begin(), bytes.end());
}

void PutText(TWorksheet& ASheet, const char16_t* AA1, std::u16string AText) {
  TCell cell;
  cell.Value = TCellValue::FromText(std::move(AText));
  ASheet.SetCell(TCellAddress::FromA1(AA1), cell);
}

void PutNumber(TWorksheet& ASheet, const char16_t* AA1, double ANumber) {
  TCell cell;
  cell.Value = TCellValue::FromNumber(ANumber);
  ASheet.SetCell(TCellAddress::FromA1(AA1), cell);
}

void PutFormula(TWorksheet& ASheet, const char16_t* AA1, const std::u16string& AFormula) {
  TCell cell;
  cell.Value = TCellValue::FromFormula(AFormula);
  ASheet.SetCell(TCellAddress::FromA1(AA1), cell);
}

std::string Text(const TWorkbook& AWorkbook, const TWorksheet& ASheet, const char16_t* AA1) {
  return U8(ASheet.GetDisplayText(TCellAddress::FromA1(AA1), &AWorkbook.StyleSheet()));
}

bool SofficeInstalled() { return test::ProgramOnPath("soffice"); }

// The other program's CSV of the first sheet of the package, or empty.
std::string OtherProgramCsv(const TTempFolder& AFolder, const std::string& APackage) {
  WriteAllBytes(AFolder.File("ours.ods"), APackage);
  const std::string command = "cd '" + AFolder.Path().string() +
                              "' && timeout 180 soffice -env:UserInstallation=file://" + AFolder.Path().string() +
                              "/profile --headless --convert-to csv ours.ods >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return {};
  return ReadAllBytes(AFolder.File("ours.csv"));
}

TEST(OdsKeep, CharactersXmlCannotCarryAreLeftOut) {
  TWorkbook wb;
  wb.NewWorkbook();
  TWorksheet& s = *wb.GetSheet(0);
  PutText(s, u"A1", std::u16string(u"a") + char16_t(0) + u"b\x1B" + u"c\uFFFE" + u"d\uFFFF");
  PutText(s, u"A2", u"tab\tand\nline");
  TCell formula;
  formula.Value = TCellValue::FromFormula(u"=\"x\"");
  formula.SetCachedResult(TCellValue::FromText(std::u16string(u"x") + char16_t(1)));
  s.SetCell(TCellAddress::FromA1(u"A3"), formula);
  const std::string package = Save(wb);
  const std::string content = Part(package, "content.xml");
  EXPECT_EQ(content.find('\0'), std::string::npos);
  EXPECT_EQ(content.find('\x1B'), std::string::npos);
  EXPECT_EQ(content.find('\x01'), std::string::npos);
  EXPECT_EQ(content.find("\xEF\xBF\xBE"), std::string::npos);
  EXPECT_EQ(content.find("\xEF\xBF\xBF"), std::string::npos);
  TWorkbook back;
  Load(back, package);
  EXPECT_EQ(back.GetSheet(0)->FindCell(1, 1).Text(), u"abcd");
  EXPECT_EQ(back.GetSheet(0)->FindCell(1, 2).Text(), u"tab\tand\r\nline");
}

// A file whose rows repeat a custom height to the sheet's end (the other
// program's form of a custom default row height).
TEST(OdsKeep, CustomDefaultRowHeightStaysARun) {
  const std::string in = Fixture("keep-default-row.ods");
  TWorkbook wb;
  Load(wb, in);
  const TRowColSizing& sizing = wb.GetSheet(0)->Sizing();
  EXPECT_NEAR(sizing.DefaultRowHeight(), 24, 0.05);
  EXPECT_LT(sizing.RowHeights().size(), 8u);
  EXPECT_NEAR(sizing.GetRowHeightPt(500000), 24, 0.05);
  const std::string out = Save(wb);
  EXPECT_LT(out.size(), in.size() * 2);
  EXPECT_LT(Part(out, "content.xml").size(), 16384u);
  TWorkbook back;
  Load(back, out);
  EXPECT_NEAR(back.GetSheet(0)->Sizing().DefaultRowHeight(), 24, 0.05);
  EXPECT_NEAR(back.GetSheet(0)->Sizing().GetRowHeightPt(2), 24, 0.05);
  EXPECT_EQ(Text(back, *back.GetSheet(0), u"A3"), "3");
}

TEST(OdsKeep, RowsOfOneHeightShareAStyleAndEmptyOnesARun) {
  TWorkbook wb;
  wb.NewWorkbook();
  TWorksheet& s = *wb.GetSheet(0);
  for (int32_t r = 1; r <= 2000; ++r) s.Sizing().SetRowHeightPt(r, 30);
  PutText(s, u"A1", u"x");
  const std::string content = Part(Save(wb), "content.xml");
  EXPECT_LT(content.size(), 4096u);
  TWorkbook back;
  Load(back, Save(wb));
  EXPECT_NEAR(back.GetSheet(0)->Sizing().GetRowHeightPt(1500), 30, 0.05);
  EXPECT_NEAR(back.GetSheet(0)->Sizing().GetRowHeightPt(2001), 15, 0.05);
}

TEST(OdsKeep, ArrayFormulasKeepTheirExtent) {
  TWorkbook wb;
  Load(wb, Fixture("keep-array.ods"));
  const TWorksheet& s = *wb.GetSheet(0);
  ASSERT_NE(s.ArrayFormulas().FindByAnchor(3, 1), nullptr);
  EXPECT_EQ(*s.ArrayFormulas().FindByAnchor(3, 1), TCellRange::Create(3, 1, 3, 3));
  ASSERT_NE(s.ArrayFormulas().FindByAnchor(4, 1), nullptr);
  EXPECT_EQ(Text(wb, s, u"C2"), "40");
  EXPECT_EQ(Text(wb, s, u"C3"), "90");
  const std::string out = Save(wb);
  const std::string content = Part(out, "content.xml");
  EXPECT_NE(content.find("table:number-matrix-columns-spanned=\"1\" table:number-matrix-rows-spanned=\"3\""),
            std::string::npos);
  TWorkbook back;
  Load(back, out);
  ASSERT_NE(back.GetSheet(0)->ArrayFormulas().FindByAnchor(3, 1), nullptr);
  EXPECT_EQ(*back.GetSheet(0)->ArrayFormulas().FindByAnchor(3, 1), TCellRange::Create(3, 1, 3, 3));
  EXPECT_EQ(Text(back, *back.GetSheet(0), u"C3"), "90");
}

TEST(OdsKeep, StructuredReferencesAreWrittenAsRanges) {
  TWorkbook wb;
  wb.NewWorkbook();
  TWorksheet& s = *wb.GetSheet(0);
  s.Name = u"My Data";
  PutText(s, u"A1", u"Item");
  PutText(s, u"B1", u"Amount");
  for (int32_t r = 2; r <= 4; ++r) {
    PutText(s, (u"A" + IntToText(r)).c_str(), u"i");
    PutNumber(s, (u"B" + IntToText(r)).c_str(), r);
  }
  auto table = std::make_unique<TSheetTable>(u"Sales", TCellRange::Create(1, 1, 2, 4));
  s.Tables().Add(std::move(table));
  s.RefreshTableColumnNames();
  const struct {
    const char16_t* Cell;
    std::u16string Formula;
    std::string Written;
  } cases[] = {
      {u"D1", u"=SUM(Sales[Amount])", "of:=SUM(['My Data'.$B$2:.$B$4])"},
      {u"D2", u"=ROWS(Sales[#All])", "of:=ROWS(['My Data'.$A$1:.$B$4])"},
      {u"D3", u"=Sales[[#Headers],[Item]]", "of:=['My Data'.$A$1]"},
      {u"C3", u"=Sales[@Amount]*2", "of:=['My Data'.$B3]*2"},
      {u"D4", u"=SUM(Nothing[X])", "of:=SUM(#REF!)"},
  };
  for (const auto& c : cases) PutFormula(s, c.Cell, c.Formula);
  const std::string content = Part(Save(wb), "content.xml");
  for (const auto& c : cases) {
    EXPECT_NE(content.find("table:formula=\"" + OdsEscapeXmlUtf8(Utf8ToUtf16(c.Written)) + "\""), std::string::npos)
        << U8(c.Formula);
  }
}

TEST(OdsKeep, OtherProgramComputesArraysAndTableReferences) {
  if (!SofficeInstalled()) GTEST_SKIP() << "soffice is not installed";
  TWorkbook wb;
  wb.NewWorkbook();
  TWorksheet& s = *wb.GetSheet(0);
  PutText(s, u"A1", u"N");
  for (int32_t r = 2; r <= 4; ++r) PutNumber(s, (u"A" + IntToText(r)).c_str(), r);
  s.Tables().Add(std::make_unique<TSheetTable>(u"T", TCellRange::Create(1, 1, 1, 4)));
  s.RefreshTableColumnNames();
  PutFormula(s, u"B1", u"=SUM(T[N])");
  PutFormula(s, u"C2", u"=A2:A4*10");
  s.ArrayFormulas().Add(TCellRange::Create(3, 2, 3, 4));
  TTempFolder folder;
  const std::string csv = OtherProgramCsv(folder, Save(wb));
  EXPECT_EQ(csv, "N,9,\n2,,20\n3,,30\n4,,40\n");
}

// The package with its chart object's content.xml cut short, or its
// compressed bytes damaged.
std::string DamagedChartPackage(bool ATruncateXml) {
  const std::string original = Fixture("drawings.libreoffice.ods");
  std::unique_ptr<TZipReader> zip = TZipReader::OpenMemory(std::vector<uint8_t>(original.begin(), original.end()));
  std::vector<std::string> names = zip->EntryNames();
  std::vector<std::string> bytes;
  for (const std::string& name : names) {
    const std::vector<uint8_t> part = zip->ReadPart(name);
    bytes.emplace_back(part.begin(), part.end());
    if (ATruncateXml && name == "Sales chart/content.xml") bytes.back().resize(bytes.back().size() / 2);
  }
  std::vector<TOdsZipEntry> entries;
  for (size_t i = 0; i < names.size(); ++i) entries.push_back({names[i], bytes[i]});
  const std::vector<uint8_t> built = OdsBuildZip(entries);
  std::string package(built.begin(), built.end());
  if (!ATruncateXml) {
    // The entry's compressed data, just after its local header.
    const size_t at = package.find("Sales chart/content.xml");
    for (size_t k = 0; k < 64; ++k) package[at + 40 + k] = static_cast<char>(package[at + 40 + k] ^ 0x5A);
  }
  return package;
}

TEST(OdsKeep, DamagedChartObjectIsLeftOutAndNoted) {
  for (const bool truncate : {true, false}) {
    TWorkbook wb;
    std::vector<TOdsLoadNote> notes;
    ASSERT_NO_THROW(Load(wb, DamagedChartPackage(truncate), &notes)) << truncate;
    ASSERT_GE(wb.SheetCount(), 2) << truncate;
    const TWorksheet& chartSheet = *wb.GetSheet(0);
    EXPECT_EQ(Text(wb, chartSheet, u"A1"), "Drawings") << truncate;
    EXPECT_EQ(Text(wb, *wb.GetSheet(1), u"B2"), "10") << truncate;
    int32_t charts = 0;
    int32_t pictures = 0;
    for (int32_t i = 0; i < chartSheet.Drawings().Count(); ++i) {
      const TSheetDrawing* d = chartSheet.Drawings().GetItem(i);
      charts += d->Kind == sdkChart;
      pictures += d->Kind == sdkPicture;
    }
    EXPECT_EQ(charts, 0) << truncate;
    EXPECT_EQ(pictures, 1) << truncate;
    ASSERT_EQ(notes.size(), 1u) << truncate;
    EXPECT_EQ(notes[0].Sheet, u"Chart");
    EXPECT_NE(U8(notes[0].Message).find("Sales chart"), std::string::npos) << U8(notes[0].Message);
  }
}

TEST(OdsKeep, PicturesInLinksAndSheetShapesAreRead) {
  const std::string png = Fixture("drawings.libreoffice.ods");
  std::unique_ptr<TZipReader> zip = TZipReader::OpenMemory(std::vector<uint8_t>(png.begin(), png.end()));
  const std::vector<uint8_t> image = zip->ReadPart("Pictures/1000000000000004000000036EDF30B0D9BAFD76.png");
  const std::string body =
      "<table:table table:name=\"S\"><table:shapes>"
      "<draw:custom-shape draw:name=\"Box\" svg:x=\"2cm\" svg:y=\"1cm\" svg:width=\"3cm\" svg:height=\"1cm\">"
      "<draw:enhanced-geometry draw:type=\"rectangle\"/></draw:custom-shape></table:shapes>"
      "<table:table-row><table:table-cell>"
      "<draw:a xlink:href=\"https://example.com/\"><draw:frame draw:name=\"Linked\" svg:width=\"1cm\" "
      "svg:height=\"1cm\"><draw:image xlink:href=\"Pictures/p.png\"/></draw:frame></draw:a>"
      "</table:table-cell></table:table-row></table:table>";
  const std::string content = testing_ods::Content(body);
  const std::vector<uint8_t> built =
      OdsBuildZip({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                   {"content.xml", content},
                   {"Pictures/p.png", std::string_view(reinterpret_cast<const char*>(image.data()), image.size())}});
  TWorkbook wb;
  Load(wb, std::string(built.begin(), built.end()));
  const TSheetDrawingList& items = wb.GetSheet(0)->Drawings();
  ASSERT_EQ(items.Count(), 2);
  int32_t pictures = 0;
  int32_t shapes = 0;
  for (int32_t i = 0; i < items.Count(); ++i) {
    const TSheetDrawing* d = items.GetItem(i);
    pictures += d->Kind == sdkPicture && d->Name == u"Linked";
    shapes += d->Kind == sdkShape && d->Name == u"Box";
  }
  EXPECT_EQ(pictures, 1);
  EXPECT_EQ(shapes, 1);
}

TEST(CsvExport, FieldsThatReadAsFormulasAreQuoted) {
  TWorkbook wb;
  wb.NewWorkbook();
  TWorksheet& s = *wb.GetSheet(0);
  PutText(s, u"A1", u"= Hello");
  PutText(s, u"B1", u"=1+1");
  PutText(s, u"C1", u"+x");
  PutText(s, u"D1", u"-x");
  PutText(s, u"E1", u"@home");
  PutNumber(s, u"F1", -3);
  PutText(s, u"G1", std::u16string(u"a") + char16_t(0) + u"b");
  TCell negativeText;
  negativeText.Value = TCellValue::FromFormula(u"=\"-a\"");
  negativeText.SetCachedResult(TCellValue::FromText(u"-a"));
  s.SetCell(TCellAddress::FromA1(u"H1"), negativeText);
  TCell negativeNumber;
  negativeNumber.Value = TCellValue::FromFormula(u"=-1");
  negativeNumber.SetCachedResult(TCellValue::FromNumber(-1));
  s.SetCell(TCellAddress::FromA1(u"I1"), negativeNumber);
  std::ostringstream out;
  TCsvIO::ExportSheet(&wb, out, 0);
  EXPECT_EQ(out.str(), "\xEF\xBB\xBF\"= Hello\",\"=1+1\",\"+x\",\"-x\",\"@home\",-3,ab,\"-a\",-1\r\n");
}

TEST(OdsKeep, NumberFormatsAlignmentAndProtectionSurvive) {
  const struct {
    const char16_t* Cell;
    std::string Shown;
    std::u16string Code;
  } cases[] = {
      {u"A1", "12:00", u"hh:mm;@"},
      {u"A2", "25.0% a", u"[Red]0.0% \"a\""},
      {u"A3", "\u20ac 1,234.50", u"\u20ac #,##0.00"},
      {u"A4", "-$1,234.50", u"$#,##0.00;[Red]-$#,##0.00"},
  };
  TWorkbook wb;
  Load(wb, Fixture("keep-formats.ods"));
  TWorkbook back;
  Load(back, Save(wb));
  for (const TWorkbook* book : {&wb, &back}) {
    const TWorksheet& s = *book->GetSheet(0);
    auto format = [&](const char16_t* AA1) { return s.GetCell(TCellAddress::FromA1(AA1)).FormatOverride; };
    for (const auto& c : cases) {
      EXPECT_EQ(format(c.Cell).NumberFormat, c.Code) << U8(c.Cell);
      EXPECT_EQ(Text(*book, s, c.Cell), c.Shown) << U8(c.Cell);
    }
    EXPECT_EQ(format(u"A5").Alignment.Indent, 2);
    EXPECT_EQ(format(u"A6").Alignment.TextRotation, 255);
    EXPECT_FALSE(format(u"A7").Locked);
    EXPECT_FALSE(format(u"A7").Hidden);
    EXPECT_TRUE(format(u"A8").Locked);
    EXPECT_TRUE(format(u"A8").Hidden);
    EXPECT_EQ(format(u"A9").Alignment.TextRotation, 45);
  }
}

TEST(OdsKeep, TextRotationBothWays) {
  TWorkbook wb;
  wb.NewWorkbook();
  TWorksheet& s = *wb.GetSheet(0);
  const int32_t rotations[] = {30, 90, 135, 180, 255};
  for (int32_t i = 0; i < 5; ++i) {
    TCell cell;
    cell.Value = TCellValue::FromText(u"r");
    cell.HasFormatOverride = true;
    cell.FormatOverride.Alignment.TextRotation = rotations[i];
    s.SetCell(TCellAddress::Create(i + 1, 1), cell);
  }
  TWorkbook back;
  Load(back, Save(wb));
  for (int32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(back.GetSheet(0)->GetCellAt(i + 1, 1).FormatOverride.Alignment.TextRotation, rotations[i]) << i;
  }
}

// The other program's CSV (as shown) of its own file equals its CSV of the
// file we write from reading it. Every file is converted by one start of the
// other program, which spends most of its time starting.
TEST(OdsKeep, OtherProgramShowsOurCopyOfItsFilesAlike) {
  if (!SofficeInstalled()) GTEST_SKIP() << "soffice is not installed";
  const std::vector<std::string> names = {"keep-default-row", "keep-array", "keep-structured", "keep-formats",
                                          "keep-links-notes", "keep-names-print", "keep-filters-valid", "keep-cf",
                                          "keep-cf-drawn", "keep-tabs", "keep-style-map", "keep-drawing-links"};
  TTempFolder folder;
  std::string files;
  for (const std::string& name : names) {
    const std::string original = Fixture(name + ".ods");
    TWorkbook wb;
    Load(wb, original);
    WriteAllBytes(folder.File("theirs-" + name + ".ods"), original);
    WriteAllBytes(folder.File("ours-" + name + ".ods"), Save(wb));
    files += " theirs-" + name + ".ods ours-" + name + ".ods";
  }
  const std::string command = "cd '" + folder.Path().string() +
                              "' && timeout 300 soffice -env:UserInstallation=file://" + folder.Path().string() +
                              "/profile --headless --convert-to csv" + files + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  for (const std::string& name : names) {
    const std::string expected = ReadAllBytes(folder.File("theirs-" + name + ".csv"));
    ASSERT_FALSE(expected.empty()) << name;
    EXPECT_EQ(ReadAllBytes(folder.File("ours-" + name + ".csv")), expected) << name;
  }
}

// A part of the other program's XLSX conversion of the package, or empty.
std::string OtherProgramXlsxPart(const TTempFolder& AFolder, const std::string& APackage, std::string_view APart) {
  if (!std::filesystem::exists(AFolder.File("ours.xlsx"))) {
    WriteAllBytes(AFolder.File("ours.ods"), APackage);
    const std::string command = "cd '" + AFolder.Path().string() +
                                "' && timeout 180 soffice -env:UserInstallation=file://" + AFolder.Path().string() +
                                "/profile --headless --convert-to xlsx ours.ods >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return {};
  }
  return Part(ReadAllBytes(AFolder.File("ours.xlsx")), APart);
}

TEST(OdsKeep, LinksNotesAndRichTextBothWays) {
  TWorkbook wb;
  Load(wb, Fixture("keep-links-notes.ods"));
  TWorkbook back;
  const std::string ours = Save(wb);
  Load(back, ours);
  for (const TWorkbook* book : {&wb, &back}) {
    const TWorksheet& s = *book->GetSheet(0);
    std::u16string target;
    ASSERT_TRUE(s.FindHyperlink(1, 1, target));
    EXPECT_EQ(target, u"https://example.com/a?b=1&c=2");
    ASSERT_TRUE(s.FindHyperlink(1, 2, target));
    EXPECT_EQ(target, u"Links!C5");
    EXPECT_EQ(Text(*book, s, u"A1"), "Example");
    TCellComment note;
    ASSERT_TRUE(s.Comments().TryGet(2, 1, note));
    EXPECT_EQ(note.Text, u"A note\nsecond line");
    EXPECT_EQ(Text(*book, s, u"B1"), "noted");
    const TCell rich = s.GetCell(TCellAddress::FromA1(u"A4"));
    ASSERT_EQ(rich.RichText.size(), 4u);
    EXPECT_EQ(rich.RichText[1].Text, u"bold");
    EXPECT_TRUE(rich.RichText[1].Font.Bold);
    EXPECT_TRUE(rich.RichText[3].Font.Italic);
    EXPECT_EQ(rich.RichText[3].Font.Color.ARGB & 0xFFFFFFu, 0xFF0000u);
    EXPECT_EQ(rich.Value.Text, u"plain bold and red");
  }
  if (!SofficeInstalled()) GTEST_SKIP() << "soffice is not installed";
  TTempFolder folder;
  const std::string sheet = OtherProgramXlsxPart(folder, ours, "xl/worksheets/sheet1.xml");
  EXPECT_NE(sheet.find("<hyperlink ref=\"A2\" location=\"Links!C5\""), std::string::npos);
  EXPECT_NE(OtherProgramXlsxPart(folder, ours, "xl/worksheets/_rels/sheet1.xml.rels")
                .find("Target=\"https://example.com/a?b=1&amp;c=2\""),
            std::string::npos);
  EXPECT_NE(OtherProgramXlsxPart(folder, ours, "xl/comments1.xml").find("A note&#10;second line"), std::string::npos);
  const std::string strings = OtherProgramXlsxPart(folder, ours, "xl/sharedStrings.xml");
  EXPECT_NE(strings.find("<b val=\"true\"/>"), std::string::npos);
  EXPECT_NE(strings.find("<color rgb=\"FFFF0000\"/>"), std::string::npos);
}

// The matches of the pattern in the text (each match's groups, or the whole
// match without groups), in order.
std::vector<std::string> Matches(const std::string& AText, const std::string& APattern) {
  const std::regex pattern(APattern);
  std::vector<std::string> out;
  for (auto it = std::sregex_iterator(AText.begin(), AText.end(), pattern); it != std::sregex_iterator(); ++it) {
    std::string joined;
    if (it->size() == 1) joined = it->str();
    for (size_t g = 1; g < it->size(); ++g) joined += (*it)[g].str() + "|";
    out.push_back(joined);
  }
  return out;
}

TEST(OdsKeep, NamesPrintRangesProtectionValidationsFiltersAndGroupsBothWays) {
  TWorkbook names;
  Load(names, Fixture("keep-names-print.ods"));
  TWorkbook filters;
  Load(filters, Fixture("keep-filters-valid.ods"));
  for (int pass = 0; pass < 2; ++pass) {
    const TWorksheet& n = *names.GetSheet(0);
    std::u16string formula;
    ASSERT_TRUE(names.FindNamedFormula(u"Values", formula)) << pass;
    EXPECT_EQ(formula, u"=Names!A1:A6");
    ASSERT_TRUE(names.FindNamedFormula(u"Twice", formula));
    EXPECT_EQ(formula, u"=Names!$A$1*2");
    EXPECT_FALSE(names.FindNamedFormula(u"_xlnm.Print_Area", formula));
    EXPECT_TRUE(n.PageSetup().HasPrintArea());
    EXPECT_EQ(n.PageSetup().PrintArea(), TCellRange::Create(1, 1, 2, 6));
    EXPECT_TRUE(n.PageSetup().HasTitleRows());
    EXPECT_EQ(n.PageSetup().TitleRows().StartRow, 1);
    EXPECT_EQ(n.PageSetup().TitleRows().EndRow, 1);
    EXPECT_TRUE(n.Protected);

    const TWorksheet& f = *filters.GetSheet(0);
    EXPECT_EQ(f.Tables().Count(), 0) << pass;
    EXPECT_TRUE(f.AutoFilter().Active());
    EXPECT_EQ(f.AutoFilter().Range(), TCellRange::Create(1, 1, 2, 4));
    TDataValidationRule rule;
    ASSERT_TRUE(f.Validations().FindRuleAt(4, 1, rule));
    EXPECT_EQ(rule.ValidationType, dvtWhole);
    EXPECT_EQ(rule.Operator_, dvoBetween);
    EXPECT_EQ(rule.Formula1, u"1");
    EXPECT_EQ(rule.Formula2, u"10");
    EXPECT_EQ(rule.Prompt, u"1 to 10");
    EXPECT_EQ(rule.ErrorTitle, u"Bad");
    EXPECT_EQ(rule.Error, u"Out of range");
    ASSERT_TRUE(f.Validations().FindRuleAt(4, 2, rule));
    EXPECT_EQ(rule.ValidationType, dvtList);
    EXPECT_EQ(rule.Formula1, u"\"x,y,z\"");
    EXPECT_EQ(f.Sizing().GetRowOutlineLevel(7), 1);
    EXPECT_EQ(f.Sizing().GetRowOutlineLevel(5), 0);
    EXPECT_EQ(f.Sizing().GetColOutlineLevel(6), 1);
    if (pass == 0) {
      TWorkbook again;
      Load(again, Save(names));
      names.TakeContentFrom(again);
      TWorkbook againFilters;
      Load(againFilters, Save(filters));
      filters.TakeContentFrom(againFilters);
    }
  }
  if (!SofficeInstalled()) GTEST_SKIP() << "soffice is not installed";
  const struct {
    const char* Fixture;
    std::string Part;
    std::string Pattern;
  } checks[] = {
      {"keep-names-print.ods", "xl/workbook.xml", "<definedName [^>]*>[^<]*</definedName>"},
      {"keep-names-print.ods", "xl/worksheets/sheet1.xml", "<sheetProtection[^>]*>"},
      {"keep-filters-valid.ods", "xl/worksheets/sheet1.xml", "<row r=\"(\\d+)\"[^>]*outlineLevel=\"([1-9])\""},
      {"keep-filters-valid.ods", "xl/worksheets/sheet1.xml", "<col [^>]*outlineLevel=\"([1-9])\" max=\"(\\d+)\" min=\"(\\d+)\""},
      {"keep-filters-valid.ods", "xl/worksheets/sheet1.xml", "<dataValidation .*?</dataValidation>"},
      {"keep-filters-valid.ods", "xl/worksheets/sheet1.xml", "<autoFilter ref=\"[^\"]*\""},
  };
  std::map<std::string, std::unique_ptr<TTempFolder>> theirs;
  std::map<std::string, std::unique_ptr<TTempFolder>> ours;
  for (const auto& c : checks) {
    const std::string original = Fixture(c.Fixture);
    auto& theirFolder = theirs[c.Fixture];
    auto& ourFolder = ours[c.Fixture];
    if (!theirFolder) {
      theirFolder = std::make_unique<TTempFolder>();
      ourFolder = std::make_unique<TTempFolder>();
    }
    TWorkbook wb;
    Load(wb, original);
    const std::vector<std::string> expected = Matches(OtherProgramXlsxPart(*theirFolder, original, c.Part), c.Pattern);
    EXPECT_FALSE(expected.empty()) << c.Pattern;
    EXPECT_EQ(Matches(OtherProgramXlsxPart(*ourFolder, Save(wb), c.Part), c.Pattern), expected) << c.Pattern;
  }
}

// Filter criteria beyond accepted values: comparisons joined by "and" or
// "or", top and bottom ranks, and text patterns (keep-filters-kept.ods,
// LibreOffice's own file). They come back from our copy alike, and the
// other program reads our copy's filters as it reads its own.
TEST(OdsKeep, ComparisonRankAndPatternFiltersBothWays) {
  TWorkbook wb;
  Load(wb, Fixture("keep-filters-kept.ods"));
  ASSERT_EQ(wb.SheetCount(), 3);
  const auto criteria = [](const TWorkbook& ABook, int32_t ASheet) {
    bool active = false;
    TCellRange range;
    std::vector<TAutoFilterColumn> columns;
    ABook.GetSheet(ASheet)->AutoFilter().CopyState(active, range, columns);
    EXPECT_TRUE(active);
    EXPECT_EQ(range, TCellRange::FromA1(u"A1:C21"));
    return columns;
  };
  using TCmp = TAutoFilterColumn::TComparison;
  const std::vector<TAutoFilterColumn> both = criteria(wb, 0);
  ASSERT_EQ(both.size(), 3u);
  EXPECT_EQ(both[0].Comparisons, (std::vector<TCmp>{{u"greaterThan", u"3"}, {u"lessThanOrEqual", u"15"}}));
  EXPECT_TRUE(both[0].ComparisonsAnd);
  EXPECT_TRUE(both[1].HasTop10);
  EXPECT_TRUE(both[1].Top10Top);
  EXPECT_FALSE(both[1].Top10Percent);
  EXPECT_EQ(both[1].Top10Value, 5);
  EXPECT_EQ(both[2].Comparisons, (std::vector<TCmp>{{u"notEqual", u"*an*"}}));
  const std::vector<TAutoFilterColumn> either = criteria(wb, 1);
  ASSERT_EQ(either.size(), 1u);
  EXPECT_EQ(either[0].Comparisons, (std::vector<TCmp>{{u"lessThan", u"3"}, {u"greaterThan", u"15"}}));
  EXPECT_FALSE(either[0].ComparisonsAnd);
  const std::vector<TAutoFilterColumn> ranks = criteria(wb, 2);
  ASSERT_EQ(ranks.size(), 2u);
  EXPECT_TRUE(ranks[0].HasTop10);
  EXPECT_FALSE(ranks[0].Top10Top);
  EXPECT_TRUE(ranks[0].Top10Percent);
  EXPECT_EQ(ranks[0].Top10Value, 20);
  EXPECT_EQ(ranks[1].Comparisons, (std::vector<TCmp>{{u"", u"ch*"}}));

  const std::string ours = Save(wb);
  TWorkbook back;
  Load(back, ours);
  for (int32_t s = 0; s < 3; ++s) EXPECT_EQ(criteria(back, s), criteria(wb, s)) << s;

  // An "or" beside another column's condition is a group of its own.
  TWorkbook mixed;
  Load(mixed, ours);
  TAutoFilterColumn extra;
  extra.Col = 2;
  extra.Comparisons = {{u"greaterThanOrEqual", u"4"}};
  TAutoFilterColumn orColumn = criteria(wb, 1)[0];
  mixed.GetSheet(1)->AutoFilter().SetColumnKept(orColumn);
  mixed.GetSheet(1)->AutoFilter().SetColumnKept(extra);
  const std::string mixedXml = Part(Save(mixed), "content.xml");
  EXPECT_NE(mixedXml.find("<table:filter><table:filter-and><table:filter-or><table:filter-condition"), std::string::npos)
      << mixedXml;
  TWorkbook mixedBack;
  Load(mixedBack, Save(mixed));
  EXPECT_EQ(criteria(mixedBack, 1), criteria(mixed, 1));

  if (!SofficeInstalled()) GTEST_SKIP() << "soffice is not installed";
  TTempFolder theirFolder;
  TTempFolder ourFolder;
  for (const char* part : {"xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml", "xl/worksheets/sheet3.xml"}) {
    const std::string pattern = "<autoFilter.*?</autoFilter>";
    const std::vector<std::string> expected =
        Matches(OtherProgramXlsxPart(theirFolder, Fixture("keep-filters-kept.ods"), part), pattern);
    EXPECT_FALSE(expected.empty()) << part;
    EXPECT_EQ(Matches(OtherProgramXlsxPart(ourFolder, ours, part), pattern), expected) << part;
  }
}

TEST(OdsKeep, PageSetupBothWays) {
  TWorkbook wb;
  Load(wb, Fixture("keep-names-print.ods"));
  TWorkbook back;
  const std::string ours = Save(wb);
  Load(back, ours);
  for (const TWorkbook* book : {&wb, &back}) {
    const TPageSetup& page = book->GetSheet(0)->PageSetup();
    EXPECT_EQ(page.Orientation, poLandscape);
    EXPECT_EQ(page.PaperSize(), psA4);
    EXPECT_EQ(page.ScalePercent, 80);
    EXPECT_NEAR(page.MarginLeft, 1.0, 0.01);
    EXPECT_NEAR(page.MarginRight, 0.5, 0.01);
    EXPECT_NEAR(page.MarginTop, 0.75, 0.01);
    EXPECT_NEAR(page.MarginBottom, 0.6, 0.01);
    EXPECT_NEAR(page.MarginHeader, 0.3, 0.01);
    EXPECT_EQ(page.Header.Center, u"Head");
    EXPECT_EQ(page.Footer.Right, u"Page &P");
    EXPECT_TRUE(page.HasPrintArea());
  }
  if (!SofficeInstalled()) GTEST_SKIP() << "soffice is not installed";
  TTempFolder theirFolder;
  TTempFolder ourFolder;
  const std::string theirs = OtherProgramXlsxPart(theirFolder, Fixture("keep-names-print.ods"), "xl/worksheets/sheet1.xml");
  const std::string mine = OtherProgramXlsxPart(ourFolder, ours, "xl/worksheets/sheet1.xml");
  for (const std::string pattern : {"<pageMargins[^>]*>", "<pageSetup[^>]*>", "<headerFooter.*</headerFooter>"}) {
    EXPECT_EQ(Matches(mine, pattern), Matches(theirs, pattern)) << pattern;
  }
}

TEST(OdsKeep, ChartSeriesColoursBothWays) {
  TWorkbook wb;
  Load(wb, Fixture("drawings.libreoffice.ods"));
  TWorkbook back;
  const std::string ours = Save(wb);
  Load(back, ours);
  for (const TWorkbook* book : {&wb, &back}) {
    const TSheetDrawing* chart = nullptr;
    const TSheetDrawingList& items = book->GetSheet(0)->Drawings();
    for (int32_t i = 0; i < items.Count(); ++i) {
      if (items.GetItem(i)->Kind == sdkChart) chart = items.GetItem(i);
    }
    ASSERT_NE(chart, nullptr);
    ASSERT_FALSE(chart->Series().empty());
    EXPECT_EQ(chart->Series()[0].Style.Fill.Mode, cpmSolid);
    EXPECT_EQ(chart->Series()[0].Style.Fill.Color, OdsArgbToDrawingColor(0xFF004586u));
  }
  EXPECT_NE(Part(ours, "Object 1/content.xml").find("draw:fill-color=\"#004586\""), std::string::npos);
}

TEST(OdsKeep, ConditionalFormatsOnValuesBothWays) {
  TWorkbook wb;
  Load(wb, Fixture("keep-cf.ods"));
  TWorkbook back;
  const std::string ours = Save(wb);
  Load(back, ours);
  for (const TWorkbook* book : {&wb, &back}) {
    const TConditionalFormatList& list = book->GetSheet(0)->ConditionalFormats();
    ASSERT_GE(list.Count(), 1);
    const TConditionalFormatRule& rule = list.Rules().front();
    ASSERT_EQ(rule.Ranges.size(), 1u);
    EXPECT_EQ(rule.Ranges[0], TCellRange::Create(1, 1, 1, 5));
    EXPECT_EQ(rule.Operator_, cfoGreaterThan);
    EXPECT_EQ(rule.Formula1, u"15");
    EXPECT_TRUE(rule.HasFill);
    EXPECT_EQ(rule.Fill.ForegroundColor.ARGB & 0xFFFFFFu, 0xFFC7CEu);
    EXPECT_TRUE(rule.HasFontColor);
    EXPECT_EQ(rule.FontColor.ARGB & 0xFFFFFFu, 0x9C0006u);
  }
  if (!SofficeInstalled()) GTEST_SKIP() << "soffice is not installed";
  TTempFolder theirFolder;
  TTempFolder ourFolder;
  const std::string pattern =
      "<conditionalFormatting sqref=\"(A1:A5)\"><cfRule type=\"(\\w+)\"[^>]*operator=\"(\\w+)\"[^>]*><formula>([^<]*)"
      "</formula>";
  EXPECT_EQ(Matches(OtherProgramXlsxPart(ourFolder, ours, "xl/worksheets/sheet1.xml"), pattern),
            Matches(OtherProgramXlsxPart(theirFolder, Fixture("keep-cf.ods"), "xl/worksheets/sheet1.xml"), pattern));
  EXPECT_NE(OtherProgramXlsxPart(ourFolder, ours, "xl/styles.xml").find("FFFFC7CE"), std::string::npos);
}

// The rule of the list over that range (the first, or the one after it).
const TConditionalFormatRule* RuleOver(const TConditionalFormatList& AList, const char16_t* ARange, int AOrdinal = 0) {
  for (const TConditionalFormatRule& r : AList.Rules()) {
    if (r.Ranges.size() == 1 && r.Ranges[0] == TCellRange::FromA1(ARange) && AOrdinal-- == 0) return &r;
  }
  return nullptr;
}

TEST(OdsKeep, ScalesBarsIconsAndOtherConditionsBothWays) {
  TWorkbook wb;
  Load(wb, Fixture("keep-cf-drawn.ods"));
  TWorkbook back;
  const std::string ours = Save(wb);
  Load(back, ours);
  const TConditionalFormatList& list = wb.GetSheet(0)->ConditionalFormats();
  ASSERT_EQ(list.Count(), 17);
  EXPECT_EQ(back.GetSheet(0)->ConditionalFormats().Rules(), list.Rules());

  const TConditionalFormatRule* scale = RuleOver(list, u"B1:B6");
  ASSERT_NE(scale, nullptr);
  ASSERT_EQ(scale->Kind, cfkColorScale);
  ASSERT_EQ(scale->ColorScale.size(), 3u);
  EXPECT_EQ(scale->ColorScale[0].Kind, cfvNumber);
  EXPECT_EQ(scale->ColorScale[1].Kind, cfvPercent);
  EXPECT_EQ(scale->ColorScale[1].Value, u"40");
  EXPECT_EQ(scale->ColorScale[2].Kind, cfvFormula);
  EXPECT_EQ(scale->ColorScale[2].Value, u"$L$1*2");
  EXPECT_EQ(scale->ColorScale[2].Color.ARGB & 0xFFFFFFu, 0x00FF00u);

  const TConditionalFormatRule* bar = RuleOver(list, u"C1:C6");
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(bar->Kind, cfkDataBar);
  EXPECT_FALSE(bar->DataBar.Gradient);
  EXPECT_FALSE(bar->ShowValue);
  EXPECT_EQ(bar->DataBar.Axis, cbaMiddle);
  EXPECT_EQ(bar->DataBar.Color.ARGB & 0xFFFFFFu, 0x63BE7Bu);
  EXPECT_EQ(bar->DataBar.NegativeColor.ARGB & 0xFFFFFFu, 0xFF00FFu);
  EXPECT_EQ(bar->DataBar.Min.Kind, cfvNumber);
  EXPECT_EQ(bar->DataBar.Min.Value, u"-2");
  EXPECT_EQ(bar->DataBar.Max.Kind, cfvPercentile);

  const TConditionalFormatRule* icons = RuleOver(list, u"D1:D6");
  ASSERT_NE(icons, nullptr);
  ASSERT_EQ(icons->Kind, cfkIconSet);
  EXPECT_EQ(icons->IconSet.Set, cis4TrafficLights);
  EXPECT_FALSE(icons->ShowValue);
  ASSERT_EQ(icons->IconSet.Thresholds.size(), 4u);
  EXPECT_EQ(icons->IconSet.Thresholds[3].Kind, cfvNumber);
  EXPECT_EQ(icons->IconSet.Thresholds[3].Value, u"6");

  const TConditionalFormatRule* formula = RuleOver(list, u"F1:F6");
  ASSERT_NE(formula, nullptr);
  EXPECT_EQ(formula->Kind, cfkExpression);
  EXPECT_EQ(formula->Formulas, std::vector<std::u16string>{u"AND($A1>2,F1<5)"});
  EXPECT_TRUE(formula->HasBold);
  EXPECT_EQ(formula->Fill.ForegroundColor.ARGB & 0xFFFFFFu, 0xC6EFCEu);
  const TConditionalFormatRule* bottom = RuleOver(list, u"G1:G6", 1);
  ASSERT_NE(bottom, nullptr);
  EXPECT_EQ(bottom->Kind, cfkTop10);
  EXPECT_TRUE(bottom->Bottom);
  EXPECT_TRUE(bottom->Percent);
  EXPECT_EQ(bottom->Rank, 20);
  const TConditionalFormatRule* below = RuleOver(list, u"H1:H6", 1);
  ASSERT_NE(below, nullptr);
  EXPECT_EQ(below->Kind, cfkAboveAverage);
  EXPECT_FALSE(below->AboveAverage);
  EXPECT_TRUE(below->EqualAverage);
  ASSERT_NE(RuleOver(list, u"I1:I6", 1), nullptr);
  EXPECT_EQ(RuleOver(list, u"I1:I6", 1)->Kind, cfkUniqueValues);
  ASSERT_NE(RuleOver(list, u"J1:J6", 1), nullptr);
  EXPECT_EQ(RuleOver(list, u"J1:J6", 1)->Kind, cfkContainsErrors);
  const TConditionalFormatRule* period = RuleOver(list, u"K1:K6");
  ASSERT_NE(period, nullptr);
  EXPECT_EQ(period->Kind, cfkTimePeriod);
  EXPECT_EQ(period->TimePeriod, u"last7Days");

  if (!SofficeInstalled()) GTEST_SKIP() << "soffice is not installed";
  TTempFolder theirFolder;
  TTempFolder ourFolder;
  // The rules and their extensions, the extensions' fresh ids left out.
  const std::regex id("\\{[0-9A-F-]{36}\\}");
  const std::string mine = std::regex_replace(OtherProgramXlsxPart(ourFolder, ours, "xl/worksheets/sheet1.xml"), id, "{}");
  const std::string theirs =
      std::regex_replace(OtherProgramXlsxPart(theirFolder, Fixture("keep-cf-drawn.ods"), "xl/worksheets/sheet1.xml"), id, "{}");
  for (const std::string pattern : {"<conditionalFormatting .*?</conditionalFormatting>",
                                    "<x14:conditionalFormatting .*?</x14:conditionalFormatting>"}) {
    EXPECT_EQ(Matches(mine, pattern), Matches(theirs, pattern)) << pattern;
  }
  // The styles the rules apply: fills, bold and colours other than black
  // (which the other program writes as set where it was left alone).
  const std::string dxfs = "<dxfs.*</dxfs>";
  const std::string looks = "<bgColor [^>]*>|<b val=\"1\"/>|<color rgb=\"FF(?!000000)[0-9A-F]{6}\"/>";
  const std::vector<std::string> myStyles = Matches(OtherProgramXlsxPart(ourFolder, ours, "xl/styles.xml"), dxfs);
  const std::vector<std::string> theirStyles =
      Matches(OtherProgramXlsxPart(theirFolder, Fixture("keep-cf-drawn.ods"), "xl/styles.xml"), dxfs);
  ASSERT_EQ(myStyles.size(), 1u);
  ASSERT_EQ(theirStyles.size(), 1u);
  EXPECT_EQ(Matches(myStyles[0], looks), Matches(theirStyles[0], looks));
}

// A file of plain ODF 1.2 holds its conditional formats only as the
// conditions of cell styles.
// What the other program's attributes cannot say (a reversed icon set, a
// threshold met only from above, an average rule in standard deviations)
// is kept in our own attributes, so our copy reads back alike; the other
// program still reads the rules it knows from our copy.
TEST(OdsKeep, RulesTheOtherProgramCannotSayAreKeptInOurOwnAttributes) {
  TWorkbook wb;
  TWorksheet& sheet = *wb.GetSheet(0);
  for (int32_t r = 1; r <= 6; ++r) PutNumber(sheet, (u"A" + IntToText(r)).c_str(), r);
  TConditionalFormatRule icons;
  icons.Ranges = {TCellRange::FromA1(u"A1:A6")};
  icons.Kind = cfkIconSet;
  icons.IconSet.Set = cis3Arrows;
  icons.IconSet.Reverse = true;
  icons.IconSet.Thresholds = {{cfvPercent, u"0", true, {}}, {cfvNumber, u"2", false, {}}, {cfvPercent, u"67", true, {}}};
  sheet.ConditionalFormats().AddRule(icons);
  TConditionalFormatRule average;
  average.Ranges = {TCellRange::FromA1(u"A1:A6")};
  average.Kind = cfkAboveAverage;
  average.AboveAverage = false;
  average.StdDev = 2;
  average.HasFill = true;
  average.Fill = TCellFillInfo::Solid(TColorRef::FromARGB(0xFFFFC7CEu));
  sheet.ConditionalFormats().AddRule(average);

  const std::string ours = Save(wb);
  TWorkbook back;
  Load(back, ours);
  const TConditionalFormatList& list = back.GetSheet(0)->ConditionalFormats();
  ASSERT_EQ(list.Count(), 2);
  const TConditionalFormatRule& readIcons = list.Rules()[0];
  EXPECT_EQ(readIcons.Kind, cfkIconSet);
  EXPECT_TRUE(readIcons.IconSet.Reverse);
  EXPECT_EQ(readIcons.IconSet.Thresholds, icons.IconSet.Thresholds);
  const TConditionalFormatRule& readAverage = list.Rules()[1];
  EXPECT_EQ(readAverage.Kind, cfkAboveAverage);
  EXPECT_FALSE(readAverage.AboveAverage);
  EXPECT_EQ(readAverage.StdDev, 2);

  // Rules that need none of them carry none.
  TWorkbook plain;
  PutNumber(*plain.GetSheet(0), u"A1", 1);
  icons.IconSet.Reverse = false;
  icons.IconSet.Thresholds[1].Gte = true;
  plain.GetSheet(0)->ConditionalFormats().AddRule(icons);
  EXPECT_EQ(Part(Save(plain), "content.xml").find(" corvanite:"), std::string::npos);

  if (!SofficeInstalled()) GTEST_SKIP() << "soffice is not installed";
  TTempFolder folder;
  const std::string sheetXml = OtherProgramXlsxPart(folder, ours, "xl/worksheets/sheet1.xml");
  EXPECT_NE(sheetXml.find("iconSet=\"3Arrows\""), std::string::npos) << sheetXml;
  EXPECT_NE(sheetXml.find("aboveAverage=\"0\""), std::string::npos) << sheetXml;
}

TEST(OdsKeep, ConditionsOfCellStylesAreRead) {
  TWorkbook wb;
  Load(wb, Fixture("keep-style-map.ods"));
  TWorkbook back;
  const std::string ours = Save(wb);
  Load(back, ours);
  const TConditionalFormatList& list = wb.GetSheet(0)->ConditionalFormats();
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(back.GetSheet(0)->ConditionalFormats().Rules(), list.Rules());
  const TConditionalFormatRule* greater = RuleOver(list, u"A1:A5");
  ASSERT_NE(greater, nullptr);
  EXPECT_EQ(greater->Operator_, cfoGreaterThan);
  EXPECT_EQ(greater->Formula1, u"15");
  EXPECT_EQ(greater->Fill.ForegroundColor.ARGB & 0xFFFFFFu, 0xFFC7CEu);
  EXPECT_EQ(greater->FontColor.ARGB & 0xFFFFFFu, 0x9C0006u);
  const TConditionalFormatRule* between = RuleOver(list, u"B1:C5");
  ASSERT_NE(between, nullptr);
  EXPECT_EQ(between->Operator_, cfoBetween);
  EXPECT_EQ(between->Formula1, u"1");
  EXPECT_EQ(between->Formula2, u"3");
  EXPECT_TRUE(between->Bold);
  const TConditionalFormatRule* formula = RuleOver(list, u"D1:D5");
  ASSERT_NE(formula, nullptr);
  EXPECT_EQ(formula->Kind, cfkExpression);
  EXPECT_EQ(formula->Formulas, std::vector<std::u16string>{u"$A1>20"});
  // Shown alike by the other program, which reads our conditional formats.
  if (!SofficeInstalled()) GTEST_SKIP() << "soffice is not installed";
  TTempFolder theirFolder;
  TTempFolder ourFolder;
  const std::string pattern = "<conditionalFormatting .*?</conditionalFormatting>";
  EXPECT_EQ(Matches(OtherProgramXlsxPart(ourFolder, ours, "xl/worksheets/sheet1.xml"), pattern),
            Matches(OtherProgramXlsxPart(theirFolder, Fixture("keep-style-map.ods"), "xl/worksheets/sheet1.xml"), pattern));
}

// Conditional formats the format cannot hold as written (a scale of one
// point, icons short of their set, an unknown set, colours that are not
// hexadecimal, a rank below one, a formula without its parentheses) are left
// out; the sound ones beside them load.
TEST(OdsKeep, DamagedConditionalFormatsAreLeftOut) {
  const std::string body =
      "<table:table table:name=\"S\"><table:table-row><table:table-cell office:value-type=\"float\" office:value=\"1\"/>"
      "</table:table-row><calcext:conditional-formats>"
      "<calcext:conditional-format calcext:target-range-address=\"S.A1:S.A5\">"
      "<calcext:color-scale><calcext:color-scale-entry calcext:value=\"0\" calcext:type=\"minimum\" calcext:color=\"#ff0000\"/>"
      "</calcext:color-scale>"
      "<calcext:icon-set calcext:icon-set-type=\"3Arrows\"><calcext:formatting-entry calcext:value=\"0\" calcext:type=\"percent\"/>"
      "</calcext:icon-set>"
      "<calcext:icon-set calcext:icon-set-type=\"7Moons\"/>"
      "<calcext:condition calcext:apply-style-name=\"x\" calcext:value=\"top-elements(0)\"/>"
      "<calcext:condition calcext:apply-style-name=\"x\" calcext:value=\"formula-is\"/>"
      "<calcext:date-is calcext:style=\"x\" calcext:date=\"\"/>"
      "<calcext:data-bar calcext:positive-color=\"#zzzzzz\" calcext:min-length=\"-40\" calcext:max-length=\"900\">"
      "<calcext:formatting-entry calcext:value=\"0\" calcext:type=\"minimum\"/>"
      "<calcext:formatting-entry calcext:value=\"0\" calcext:type=\"maximum\"/></calcext:data-bar>"
      "<calcext:color-scale><calcext:color-scale-entry calcext:value=\"0\" calcext:type=\"minimum\" calcext:color=\"#12\"/>"
      "<calcext:color-scale-entry calcext:value=\"0\" calcext:type=\"maximum\" calcext:color=\"#00ff00\"/></calcext:color-scale>"
      "</calcext:conditional-format></calcext:conditional-formats></table:table>";
  TWorkbook wb;
  ASSERT_NO_THROW(testing_ods::LoadBody(wb, body));
  const std::vector<TConditionalFormatRule>& rules = wb.GetSheet(0)->ConditionalFormats().Rules();
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(rules[0].Kind, cfkDataBar);
  EXPECT_EQ(rules[0].DataBar.Color, TCfDataBar{}.Color);
  EXPECT_EQ(rules[0].DataBar.MinLength, 0);
  EXPECT_EQ(rules[0].DataBar.MaxLength, 100);
  EXPECT_EQ(rules[1].Kind, cfkColorScale);
  EXPECT_EQ(rules[1].ColorScale[1].Color.ARGB & 0xFFFFFFu, 0x00FF00u);
}

TEST(OdsKeep, LinksOnPicturesBothWays) {
  TWorkbook wb;
  Load(wb, Fixture("keep-drawing-links.ods"));
  TWorkbook back;
  const std::string ours = Save(wb);
  Load(back, ours);
  for (const TWorkbook* book : {&wb, &back}) {
    std::map<std::u16string, std::u16string> links;
    const TSheetDrawingList& items = book->GetSheet(0)->Drawings();
    for (int32_t i = 0; i < items.Count(); ++i) links[items.GetItem(i)->Name] = items.GetItem(i)->Hyperlink;
    EXPECT_EQ(links, (std::map<std::u16string, std::u16string>{{u"Picture 1", u"https://example.com/pic"},
                                                              {u"Picture 2", u"Pics!A1"}}));
  }
  if (!SofficeInstalled()) GTEST_SKIP() << "soffice is not installed";
  TTempFolder theirFolder;
  TTempFolder ourFolder;
  const std::string pattern = "<a:hlinkClick [^>]*>";
  const std::string mine = OtherProgramXlsxPart(ourFolder, ours, "xl/drawings/drawing1.xml");
  EXPECT_EQ(Matches(mine, pattern).size(), 2u);
  EXPECT_EQ(Matches(mine, pattern),
            Matches(OtherProgramXlsxPart(theirFolder, Fixture("keep-drawing-links.ods"), "xl/drawings/drawing1.xml"), pattern));
  EXPECT_EQ(Matches(OtherProgramXlsxPart(ourFolder, ours, "xl/drawings/_rels/drawing1.xml.rels"), "Target=\"[^\"]*\""),
            Matches(OtherProgramXlsxPart(theirFolder, Fixture("keep-drawing-links.ods"), "xl/drawings/_rels/drawing1.xml.rels"),
                    "Target=\"[^\"]*\""));
}

TEST(OdsKeep, TabColoursBothWays) {
  TWorkbook wb;
  Load(wb, Fixture("keep-tabs.ods"));
  wb.GetSheet(2)->Visibility = svHidden;
  TWorkbook back;
  const std::string ours = Save(wb);
  Load(back, ours);
  for (const TWorkbook* book : {&wb, &back}) {
    ASSERT_EQ(book->SheetCount(), 3);
    EXPECT_TRUE(book->GetSheet(0)->HasTabColor);
    EXPECT_EQ(book->GetSheet(0)->TabColor.ARGB & 0xFFFFFFu, 0xFF0000u);
    EXPECT_TRUE(book->GetSheet(1)->HasTabColor);
    EXPECT_EQ(book->GetSheet(1)->TabColor.ARGB & 0xFFFFFFu, 0x0070C0u);
    EXPECT_FALSE(book->GetSheet(2)->HasTabColor);
  }
  EXPECT_FALSE(back.GetSheet(2)->IsVisible());
  if (!SofficeInstalled()) GTEST_SKIP() << "soffice is not installed";
  TTempFolder theirFolder;
  TTempFolder ourFolder;
  for (const char* part : {"xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml", "xl/worksheets/sheet3.xml"}) {
    EXPECT_EQ(Matches(OtherProgramXlsxPart(ourFolder, ours, part), "<tabColor [^>]*>"),
              Matches(OtherProgramXlsxPart(theirFolder, Fixture("keep-tabs.ods"), part), "<tabColor [^>]*>"))
        << part;
  }
}

// Repeat counts up to 2^31, an unknown style family and a row style over
// every row: the load ends with what the budgets allow, the height a run.
TEST(OdsKeep, HugeRepeatsAndUnknownStylesStayBounded) {
  const std::string styles =
      "<style:style style:name=\"ro1\" style:family=\"table-row\"><style:table-row-properties "
      "style:row-height=\"1cm\" style:use-optimal-row-height=\"false\"/></style:style>"
      "<style:style style:name=\"odd\" style:family=\"no-such-family\"><style:no-such-properties/></style:style>";
  const std::string body =
      "<table:table table:name=\"S\"><table:table-column table:number-columns-repeated=\"2147483648\"/>"
      "<table:table-column table:number-columns-repeated=\"2147483647\"/>"
      "<table:table-row table:style-name=\"ro1\" table:number-rows-repeated=\"2147483647\">"
      "<table:table-cell table:style-name=\"odd\" table:number-columns-repeated=\"2147483647\" "
      "office:value-type=\"float\" office:value=\"1\"><text:p>1</text:p></table:table-cell></table:table-row>"
      "<table:table-row table:number-rows-repeated=\"2147483648\"><table:table-cell/></table:table-row></table:table>";
  TWorkbook wb;
  ASSERT_NO_THROW(testing_ods::LoadBody(wb, body, styles));
  const TWorksheet& s = *wb.GetSheet(0);
  EXPECT_EQ(s.FindCell(1, 1).Number(), 1);
  EXPECT_LE(s.Cells().Count(), (size_t{1} << 20) + 16384);
  EXPECT_LT(s.Sizing().RowHeights().size(), 8u);
  EXPECT_NEAR(s.Sizing().DefaultRowHeight(), 72 / 2.54, 0.05);
}

}  // namespace ods_keep
}  // namespace corvanite
