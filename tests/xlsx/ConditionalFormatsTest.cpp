// Conditional formats through an XLSX round trip: every rule type with its
// differential style, colour scales, data bars (with the later extension) and
// icon sets, against a package written by another program
// (tests/data/xlsx/make_cf_fixture.py), and what the drawn kinds give a cell.

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <sstream>

#include "Corvanite.Base.Clock.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.ConditionalFormat.h"
#include "Corvanite.DateSerial.h"
#include "Corvanite.IO.Native.h"
#include "Corvanite.IO.Xlsx.Common.h"
#include "Corvanite.IO.Xlsx.Reader.h"
#include "Corvanite.UndoCommands.h"
#include "Corvanite.UndoManager.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"
#include "XlsxPackage.h"
#include "XlsxWriterSupport.h"

using namespace corvanite;
using namespace corvanite::xlsx_writer_test;

namespace {

const std::string kCfDir = std::string(CORVANITE_TEST_DATA_DIR) + "/xlsx/";

void ExpectSameRules(const TWorkbook& A, const TWorkbook& B) {
  const auto& a = A.GetSheet(0)->ConditionalFormats().Rules();
  const auto& b = B.GetSheet(0)->ConditionalFormats().Rules();
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) EXPECT_TRUE(a[i] == b[i]) << "rule " << i + 1;
}

// Each cfRule of a worksheet part as "sqref|type|attributes|formulas", by priority.
std::map<int, std::string> CfRules(TZipReader& AZip) {
  std::map<int, std::string> rules;
  const TXmlDocumentPtr doc = PartXml(AZip, "xl/worksheets/sheet1.xml");
  for (const TXmlNode block : doc->DocumentElement().Children()) {
    if (!XlsxLocalNameIs(block, u"conditionalFormatting")) continue;
    for (const TXmlNode rule : block.Children()) {
      std::string text = U8(XlsxAttr(block, u"sqref", u""));
      for (const char16_t* a : {u"type", u"operator", u"text", u"rank", u"percent", u"bottom", u"stopIfTrue",
                                u"aboveAverage", u"stdDev", u"timePeriod"})
        text.append("|").append(U8(XlsxAttr(rule, a, u"")));
      for (const TXmlNode f : rule.Children())
        if (XlsxLocalNameIs(f, u"formula")) text.append("|").append(U8(XlsxNodeText(f)));
      rules[XlsxAttrInt(rule, u"priority", 0)] = text;
    }
  }
  return rules;
}

uint64_t Rgb(const TColorRef& AColor) { return AColor.ARGB & 0xFFFFFF; }

}  // namespace

TEST(XlsxConditionalFormats, EveryKindWithItsStyleSurvivesASave) {
  TWorkbook wb;
  TXlsxReader::LoadFromFile(wb, U16(kCfDir + "cf.xlsx"));
  const auto& rules = wb.GetSheet(0)->ConditionalFormats().Rules();
  const TCfRuleKind kinds[] = {cfkCellValue,      cfkCellValue,       cfkExpression,        cfkTop10,
                               cfkTop10,          cfkAboveAverage,    cfkAboveAverage,      cfkDuplicateValues,
                               cfkUniqueValues,   cfkContainsText,    cfkNotContainsText,   cfkBeginsWith,
                               cfkEndsWith,       cfkTimePeriod,      cfkTimePeriod,        cfkContainsBlanks,
                               cfkNotContainsBlanks, cfkContainsErrors, cfkNotContainsErrors, cfkColorScale,
                               cfkColorScale,     cfkDataBar,         cfkDataBar,           cfkIconSet,
                               cfkIconSet};
  ASSERT_EQ(rules.size(), std::size(kinds));
  for (size_t i = 0; i < rules.size(); ++i) EXPECT_EQ(rules[i].Kind, kinds[i]) << "priority " << i + 1;

  const TConditionalFormatRule& red = rules[0];
  EXPECT_TRUE(red.StopIfTrue);
  EXPECT_EQ(red.Operator_, cfoGreaterThan);
  EXPECT_EQ(red.Formula1, u"5");
  EXPECT_TRUE(red.HasFill && red.Fill.PatternType == 1);
  EXPECT_EQ(Rgb(red.Fill.ForegroundColor), 0xFFC7CEu);
  EXPECT_EQ(Rgb(red.FontColor), 0x9C0006u);
  EXPECT_TRUE(red.HasBold && red.Bold);
  const TConditionalFormatRule& green = rules[1];
  EXPECT_EQ(green.Operator_, cfoBetween);
  EXPECT_TRUE(green.HasNumberFormat);
  EXPECT_EQ(green.NumberFormat, u"0.00");
  EXPECT_TRUE(green.HasBorder && green.Border.Left.Style == blsThin);
  EXPECT_EQ(green.Underline, usSingle);
  EXPECT_EQ(rules[2].Formulas, std::vector<std::u16string>{u"MOD($A1,2)=0"});
  EXPECT_TRUE(rules[2].HasStrike && rules[2].Strike);
  EXPECT_EQ(rules[2].Fill.PatternType, 5);
  EXPECT_EQ(Rgb(rules[2].Fill.BackgroundColor), 0x0000FFu);
  EXPECT_TRUE(rules[4].Percent && rules[4].Bottom);
  EXPECT_EQ(rules[4].Rank, 20);
  EXPECT_FALSE(rules[5].AboveAverage);
  EXPECT_EQ(rules[6].StdDev, 2);
  EXPECT_EQ(rules[9].Formula1, u"an");
  EXPECT_EQ(rules[14].TimePeriod, u"lastMonth");
  ASSERT_EQ(rules[20].ColorScale.size(), 3u);
  EXPECT_EQ(rules[20].ColorScale[1].Kind, cfvPercentile);
  const TCfDataBar& bar = rules[21].DataBar;
  EXPECT_TRUE(bar.Extended);
  EXPECT_FALSE(bar.Gradient);
  EXPECT_EQ(bar.Axis, cbaMiddle);
  EXPECT_EQ(bar.Min.Kind, cfvAutoMin);
  EXPECT_EQ(Rgb(bar.NegativeColor), 0xFF0000u);
  EXPECT_FALSE(rules[22].ShowValue);
  const TCfIconSet& arrows = rules[24].IconSet;
  EXPECT_EQ(arrows.Set, cis5Arrows);
  EXPECT_TRUE(arrows.Reverse);
  EXPECT_FALSE(rules[24].ShowValue);
  ASSERT_EQ(arrows.Thresholds.size(), 5u);
  EXPECT_FALSE(arrows.Thresholds[3].Gte);

  const std::string bytes = SaveToBytes(wb);
  auto zip = OpenPackage(bytes);
  auto original = TZipReader::OpenFile(U16(kCfDir + "cf.xlsx"));
  EXPECT_EQ(CfRules(*zip), CfRules(*original));
  const std::string sheet = PartText(*zip, "xl/worksheets/sheet1.xml");
  EXPECT_NE(sheet.find("axisPosition=\"middle\""), std::string::npos);
  EXPECT_NE(sheet.find("<x14:negativeFillColor rgb=\"FFFF0000\"/>"), std::string::npos);
  EXPECT_NE(PartText(*zip, "xl/styles.xml").find("<dxfs count=\"3\">"), std::string::npos);
  TWorkbook again;
  TXlsxReader::LoadFromBytes(again, std::vector<uint8_t>(bytes.begin(), bytes.end()));
  ExpectSameRules(wb, again);
  std::stringstream native;
  TCvnIO::SaveToStream(wb, native);
  TWorkbook fromNative;
  TCvnIO::LoadFromStream(fromNative, native);
  ExpectSameRules(wb, fromNative);

  TTempDir dir;
  const std::string file = dir.File("cf.xlsx");
  TXlsxWriter::SaveToFile(wb, U16(file));
  int status = 0;
  const std::string out = RunCommand(
      "/usr/bin/python3 -W ignore -c 'import openpyxl; ws = openpyxl.load_workbook(\"" + file +
          "\").active; print(sorted((r.priority, r.type, r.dxfId) for cf in ws.conditional_formatting for r in "
          "cf.rules)[:3], len([1 for cf in ws.conditional_formatting for r in cf.rules]))' 2>&1",
      status);
  if (status == 0) {
    EXPECT_EQ(out, "[(1, 'cellIs', 0), (2, 'cellIs', 1), (3, 'expression', 2)] 25\n");
  }
}

// Colour, bar and icon per cell from the fixture's drawn rules.
TEST(XlsxConditionalFormats, DrawnRulesGiveEachCellItsColourBarOrIcon) {
  TWorkbook wb;
  TXlsxReader::LoadFromFile(wb, U16(kCfDir + "cf.xlsx"));
  const TWorksheet& sheet = *wb.GetSheet(0);
  const TCfNumberAt numbers = [&](int32_t ACol, int32_t ARow, double& AValue) {
    const TCell c = sheet.GetCellAt(ACol, ARow);
    AValue = c.Value.Number;
    return c.Value.Kind == cvkNumber;
  };
  const auto visual = [&](const char16_t* ACell) {
    const TCellAddress a = TCellAddress::FromA1(ACell);
    TCfVisual v;
    sheet.ConditionalFormats().EvaluateVisual(a.Col, a.Row, numbers, 1, v);
    return v;
  };
  // Two colours over 0..81: red, green, and the blend halfway.
  struct TColourCase {
    const char16_t* Cell;
    uint32_t Argb;
  } colours[] = {{u"E1", 0xFF0000}, {u"E10", 0x00FF00}, {u"F9", 0xF8696B}, {u"F10", 0xF8696B}, {u"F1", 0x63BE7B}};
  for (const auto& c : colours) {
    const TCfVisual v = visual(c.Cell);
    EXPECT_TRUE(v.HasColor) << U8(c.Cell);
    EXPECT_EQ(v.Color.ARGB & 0xFFFFFF, c.Argb) << U8(c.Cell);
  }
  // Solid bars over 0..20 with lengths 10% to 90%: G6 holds 10.
  const TCfVisual g6 = visual(u"G6");
  ASSERT_TRUE(g6.HasBar);
  EXPECT_NEAR(g6.BarLength, 0.5, 1e-9);
  EXPECT_FALSE(g6.ShowValue);
  // A middle axis, right to left: C1 holds -12 (the lowest), C10 holds 15.
  const TCfVisual c1 = visual(u"C1");
  ASSERT_TRUE(c1.HasBar);
  EXPECT_TRUE(c1.BarNegative);
  EXPECT_NEAR(c1.AxisAt, 0.5, 1e-9);
  EXPECT_EQ(c1.BarColor.ARGB & 0xFFFFFF, 0xFF0000u);
  EXPECT_GE(c1.BarStart, 0.5 - 1e-9);  // mirrored: the negative bar lies right of the axis
  EXPECT_FALSE(visual(u"C10").BarNegative);
  // Traffic lights over 1..10 by thirds; five arrows reversed over C.
  struct TIconCase {
    const char16_t* Cell;
    TCfIconSetKind Set;
    int32_t Index;
  } icons[] = {{u"A1", cis3TrafficLights1, 0}, {u"A5", cis3TrafficLights1, 1}, {u"A10", cis3TrafficLights1, 2}};
  for (const auto& c : icons) {
    const TCfVisual v = visual(c.Cell);
    ASSERT_TRUE(v.HasIcon) << U8(c.Cell);
    EXPECT_EQ(v.Icon.Set, c.Set) << U8(c.Cell);
    EXPECT_EQ(v.Icon.Index, c.Index) << U8(c.Cell);
  }
  EXPECT_EQ(visual(u"C10").Icon.Set, cis5Arrows);
  EXPECT_EQ(visual(u"C10").Icon.Index, 0);  // the highest value, reversed
  // The classic rules still style the cell: A6 (6 > 5) stops at the red fill.
  TCellFormat fmt;
  EXPECT_TRUE(sheet.ConditionalFormats().Evaluate(1, 6, u"6", true, 6, fmt));
  EXPECT_EQ(Rgb(fmt.Fill.ForegroundColor), 0xFFC7CEu);
}

// Damaged rules: the rest loads, the rule is dropped with a note.
TEST(XlsxConditionalFormats, BadRulesAreDroppedWithANote) {
  using namespace corvanite::testing;
  const std::string good = "<cfRule type=\"cellIs\" priority=\"9\" operator=\"equal\"><formula>1</formula></cfRule>";
  const struct {
    const char* Name;
    std::string Rules;
    std::string Extension;
  } cases[] = {
      {"formula does not parse", "<cfRule type=\"expression\" priority=\"1\"><formula>SUM(1,</formula></cfRule>", ""},
      {"colour scale of one point",
       "<cfRule type=\"colorScale\" priority=\"1\"><colorScale><cfvo type=\"min\"/><color rgb=\"FFFF0000\"/>"
       "</colorScale></cfRule>",
       ""},
      {"icon past its set", "",
       "<extLst><ext uri=\"{78C0D931-6437-407d-A8EE-F0AAD7539E65}\" "
       "xmlns:x14=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main\"><x14:conditionalFormattings>"
       "<x14:conditionalFormatting xmlns:xm=\"http://schemas.microsoft.com/office/excel/2006/main\">"
       "<x14:cfRule type=\"iconSet\" priority=\"2\" id=\"{1}\"><x14:iconSet iconSet=\"3Arrows\" custom=\"1\">"
       "<x14:cfvo type=\"percent\"><xm:f>0</xm:f></x14:cfvo><x14:cfvo type=\"percent\"><xm:f>33</xm:f></x14:cfvo>"
       "<x14:cfvo type=\"percent\"><xm:f>67</xm:f></x14:cfvo><x14:cfIcon iconSet=\"3Arrows\" iconId=\"0\"/>"
       "<x14:cfIcon iconSet=\"3Flags\" iconId=\"7\"/><x14:cfIcon iconSet=\"3Arrows\" iconId=\"2\"/></x14:iconSet>"
       "</x14:cfRule><xm:sqref>A1:A3</xm:sqref></x14:conditionalFormatting></x14:conditionalFormattings></ext>"
       "</extLst>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::vector<uint8_t> bytes = Package({{"S", "<sheetData><row r=\"1\"><c r=\"A1\"><v>7</v></c></row></sheetData>"
                                                      "<conditionalFormatting sqref=\"A1:A3\">" +
                                                          c.Rules + good + "</conditionalFormatting>" + c.Extension}});
    TWorkbook wb;
    std::vector<TXlsxLoadNote> notes;
    TXlsxReader::LoadFromBytes(wb, bytes, {}, &notes);
    EXPECT_EQ(wb.GetSheet(0)->GetCellAt(1, 1).Value.Number, 7);
    ASSERT_EQ(wb.GetSheet(0)->ConditionalFormats().Count(), 1);
    EXPECT_EQ(wb.GetSheet(0)->ConditionalFormats().Rules()[0].Formula1, u"1");
    EXPECT_EQ(notes.size(), 1u);
  }
}

// The rules that look beyond the cell's own text, one per column of a file
// written by another program (tests/data/xlsx/make_cf_evaluate_fixture.py),
// on the dates of a fixed today (Thursday 14 March 2024): the rows each fills
// are those the common spreadsheet program fills.
TEST(XlsxConditionalFormats, ExpressionRankAverageDuplicatePeriodAndErrorRulesHoldWhereTheyShould) {
  TWorkbook wb;
  TXlsxReader::LoadFromFile(wb, U16(kCfDir + "cf-evaluate.xlsx"));
  double today = 0;
  ASSERT_TRUE(EncodeDateSerial(2024, 3, 14, today));
  SetFixedDateTime(today + 0.5);
  const TWorksheet& sheet = *wb.GetSheet(0);
  const struct {
    const char* Rule;
    int32_t Col;
    std::vector<int32_t> Rows;  // of rows 1..10
  } cases[] = {
      {"expression MOD($A1,2)=0", 1, {2, 4, 6, 8, 10}},
      {"top 3 (5,9,9,2,7,1,8,3,6,4)", 2, {2, 3, 7}},
      {"bottom 20 % (two values)", 3, {4, 6}},
      {"above the average 5.5", 4, {6, 7, 8, 9, 10}},
      {"one deviation below the average", 5, {1, 2}},
      {"at or below the average 6", 6, {1, 2, 3, 6, 7, 8, 9, 10}},
      {"duplicates, case ignored, blank not", 7, {1, 2, 5, 6}},
      {"uniques", 8, {3, 7}},
      {"last 7 days", 9, {1, 2, 4, 6, 8}},
      {"this week (Sunday to Saturday)", 10, {1, 2, 3, 6, 7}},
      {"last month", 11, {9}},
      {"tomorrow", 12, {3}},
      {"errors", 13, {1, 2}},
      {"no errors (over N1:N4)", 14, {3, 4}},
  };
  for (const auto& c : cases) {
    std::vector<int32_t> filled;
    for (int32_t row = 1; row <= 10; ++row) {
      const TCellFormat fmt = sheet.ResolveFormat(TCellAddress{c.Col, row}, &wb.StyleSheet());
      if (fmt.Fill.PatternType == 1 && Rgb(fmt.Fill.ForegroundColor) == 0xFF0000u) filled.push_back(row);
    }
    EXPECT_EQ(filled, c.Rows) << c.Rule;
  }
  ResetClock();
}

// Row and column changes: a rule's formulas follow as the sheet's cell
// formulas do, also on another sheet; a rule whose top left row is deleted
// sees its formula from the cell that takes its place; the undo gives them back.
TEST(XlsxConditionalFormats, FormulasFollowRowAndColumnChanges) {
  TWorkbook wb;
  TXlsxReader::LoadFromFile(wb, U16(kCfDir + "cf.xlsx"));
  TWorksheet& other = *wb.AddSheet(u"Other");
  TConditionalFormatRule far;
  far.Kind = cfkExpression;
  far.Ranges = {TCellRange{1, 1, 1, 3}};
  far.Formulas = {u"CF!$A$5>A1"};
  other.ConditionalFormats().AddRule(far);
  const std::vector<TConditionalFormatRule> loaded = wb.GetSheet(0)->ConditionalFormats().Rules();
  const auto expression = [&]() -> const TConditionalFormatRule& {
    for (const TConditionalFormatRule& rule : wb.GetSheet(0)->ConditionalFormats().Rules())
      if (rule.Kind == cfkExpression) return rule;
    throw std::runtime_error("no expression rule");
  };
  ASSERT_EQ(expression().Formulas, (std::vector<std::u16string>{u"MOD($A1,2)=0"}));

  wb.InsertRows(0, 1, 2);
  EXPECT_EQ(expression().Ranges.front(), (TCellRange{1, 3, 1, 12}));
  EXPECT_EQ(expression().Formulas.front(), u"MOD($A3,2)=0");
  EXPECT_EQ(other.ConditionalFormats().Rules().front().Formulas.front(), u"CF!$A$7>A1");
  wb.InsertColumns(0, 1, 1);
  EXPECT_EQ(expression().Formulas.front(), u"MOD($B3,2)=0");
  wb.DeleteRows(0, 3, 1);  // the rule's top left row
  EXPECT_EQ(expression().Ranges.front(), (TCellRange{2, 3, 2, 11}));
  EXPECT_EQ(expression().Formulas.front(), u"MOD($B3,2)=0");
  EXPECT_EQ(other.ConditionalFormats().Rules().front().Formulas.front(), u"CF!$B$6>A1");
  wb.MoveRows(0, 6, 1, 2);  // row 6 to row 2
  EXPECT_EQ(other.ConditionalFormats().Rules().front().Formulas.front(), u"CF!$B$2>A1");

  TWorkbook undone;
  TXlsxReader::LoadFromFile(undone, U16(kCfDir + "cf.xlsx"));
  undone.AddSheet(u"Other")->ConditionalFormats().AddRule(far);
  undone.UndoManager().ExecuteCommand(std::make_shared<TRowColShiftCommand>(&undone, 0, true, true, 1, 1));
  undone.UndoManager().Undo();
  EXPECT_TRUE(undone.GetSheet(0)->ConditionalFormats().Rules() == loaded);
  EXPECT_EQ(undone.GetSheet(1)->ConditionalFormats().Rules().front().Formulas.front(), u"CF!$A$5>A1");
}
