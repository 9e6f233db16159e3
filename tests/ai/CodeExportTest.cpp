#include "AITestHost.h"
#include "Corvanite.AI.CodeExport.h"
#include "Corvanite.MergeCells.h"
#include "Corvanite.Pivot.h"
#include "Corvanite.SheetAPI.h"
#include "Corvanite.StyleSheet.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace corvanite {
namespace {

using test::TAITestHost;

std::vector<std::string> Lines(const std::u16string& AText) {
  std::vector<std::string> lines;
  const std::string text = U8(AText);
  size_t start = 0;
  for (size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2)
    lines.push_back(text.substr(start, at - start));
  EXPECT_EQ(start, text.size()) << "the last line must end in CR LF";
  return lines;
}

size_t CountOf(const std::u16string& AText, std::u16string_view AWhat) {
  size_t count = 0;
  for (size_t at = AText.find(AWhat); at != std::u16string::npos; at = AText.find(AWhat, at + 1)) ++count;
  return count;
}

// Reads the primary target's literal at APos: quoted pieces with doubled
// apostrophes, #nn characters, pieces joined by " + ".
bool ReadPrimaryLiteral(std::u16string_view AText, size_t& APos, std::u16string& AValue) {
  AValue.clear();
  bool any = false;
  for (;;) {
    if (APos < AText.size() && AText[APos] == u'\'') {
      ++APos;
      for (;;) {
        if (APos >= AText.size() || AText[APos] == u'\r' || AText[APos] == u'\n') return false;
        if (AText[APos] == u'\'') {
          if (APos + 1 < AText.size() && AText[APos + 1] == u'\'') {
            AValue += u'\'';
            APos += 2;
            continue;
          }
          ++APos;
          break;
        }
        AValue += AText[APos++];
      }
      any = true;
    } else if (APos < AText.size() && AText[APos] == u'#') {
      ++APos;
      int code = 0;
      while (APos < AText.size() && AText[APos] >= u'0' && AText[APos] <= u'9') code = code * 10 + (AText[APos++] - u'0');
      AValue += static_cast<char16_t>(code);
      any = true;
    } else if (any && AText.substr(APos, 3) == u" + " && APos + 3 < AText.size() && AText[APos + 3] == u'\'') {
      APos += 3;
    } else {
      return any;
    }
  }
}

// Reads the second target's u"…" literal at APos.
bool ReadSecondLiteral(std::u16string_view AText, size_t& APos, std::u16string& AValue) {
  AValue.clear();
  if (AText.substr(APos, 2) != u"u\"") return false;
  APos += 2;
  while (APos < AText.size()) {
    const char16_t c = AText[APos++];
    if (c == u'"') return true;
    if (c < 32) return false;
    if (c != u'\\') {
      AValue += c;
      continue;
    }
    const char16_t e = AText[APos++];
    if (e == u'n') AValue += u'\n';
    else if (e == u't') AValue += u'\t';
    else if (e >= u'0' && e <= u'7') {
      int code = e - u'0';
      for (int i = 0; i < 2 && AText[APos] >= u'0' && AText[APos] <= u'7'; ++i) code = code * 8 + (AText[APos++] - u'0');
      AValue += static_cast<char16_t>(code);
    } else {
      AValue += e;  // \" \\ \?
    }
  }
  return false;
}

class AICodeExport : public ::testing::Test {
 protected:
  TAITestHost Host;
  TWorksheet* Sheet = Host.Sheet();
};

TEST_F(AICodeExport, EmptySheetIsNineLines) {
  const std::vector<std::string> lines = Lines(CorvaniteAIExportSheetDelphi(&Host, u"", u"", 0));
  const std::vector<std::string> expected = {
      "{ Auto-generated Corvanite Delphi for sheet \"Sheet1\" }",
      "{ Uses: Corvanite.SheetAPI, Corvanite.Worksheet, Corvanite.CellFormat }",
      "{ Call with: BuildXxx(ss.ActiveSheet); then ss.Recalculate; }",
      "procedure Build_Sheet1(Sheet: TWorksheet);",
      "begin",
      "  if Sheet = nil then",
      "    Exit;",
      "  Sheet.Name := 'Sheet1';",
      "end;"};
  EXPECT_EQ(lines, expected);
  const std::vector<std::string> second = Lines(CorvaniteAIExportSheetCppBuilder(&Host, u"", u"", 0));
  ASSERT_EQ(second.size(), 12u);
  EXPECT_EQ(second[5], "// Call with: Build_Sheet1(ss->ActiveSheet); then ss->Recalculate();");
  EXPECT_EQ(second[6], "void Build_Sheet1(TWorksheet* Sheet)");
  EXPECT_EQ(second.back(), "}");
  EXPECT_EQ(U8(CorvaniteAIExportSheetDelphi(nullptr, u"", u"", 0)), "Error: no spreadsheet host");
  EXPECT_EQ(U8(CorvaniteAIExportSheetDelphi(&Host, u"A0:B2", u"", 0)), "Error: invalid range A0:B2");
}

TEST_F(AICodeExport, NamesCapsAndValues) {
  Sheet->Name = u"2024 Q1";
  EXPECT_NE(CorvaniteAIExportSheetDelphi(&Host, u"", u"", 0).find(u"procedure Build_Sheet_2024_Q1(Sheet"),
            std::u16string::npos);
  test::PutCell(*Sheet, 1, 1, TCellValue::FromText(u"O'Brien"));
  test::PutCell(*Sheet, 2, 1, TCellValue::FromNumber(0.5));
  test::PutCell(*Sheet, 3, 1, TCellValue::FromText(u"a\r\nb\tc"));
  const std::u16string primary = CorvaniteAIExportSheetDelphi(&Host, u"", u"", 0);
  EXPECT_NE(primary.find(u"  Sheet.Cell['A1'].Value := 'O''Brien';"), std::u16string::npos);
  EXPECT_NE(primary.find(u"  Sheet.Cell['B1'].Value := 0.5;"), std::u16string::npos);
  EXPECT_NE(primary.find(u"  Sheet.Cell['C1'].Value := 'a'#13#10'b'#9'c';"), std::u16string::npos);
  const std::u16string second = CorvaniteAIExportSheetCppBuilder(&Host, u"", u"", 0);
  EXPECT_NE(second.find(u"    C.Value = u\"a\\nb\\tc\";"), std::u16string::npos) << U8(second);
  EXPECT_NE(second.find(u"    C.Value = 0.5;"), std::u16string::npos);
  // Caps: two of three cells, then the comment.
  const std::u16string capped = CorvaniteAIExportSheetDelphi(&Host, u"", u"", 2);
  EXPECT_EQ(CountOf(capped, u"].Value := "), 2u);
  EXPECT_NE(capped.find(u"  // Truncated after 2 cells (raise max_cells to export more).\r\nend;"),
            std::u16string::npos);
  for (int32_t r = 2; r <= 1001; ++r) {
    test::PutCell(*Sheet, 1, r, TCellValue::FromNumber(r));
    test::PutCell(*Sheet, 2, r, TCellValue::FromNumber(r));
  }
  const struct {
    int32_t Cap;
    const char16_t* Comment;
  } caps[] = {{0, u"after 400 cells"}, {-1, u"after 400 cells"}, {5000, u"after 2000 cells"}};
  for (const auto& c : caps)
    EXPECT_NE(CorvaniteAIExportSheetDelphi(&Host, u"", u"", c.Cap).find(c.Comment), std::u16string::npos) << c.Cap;
}

TEST_F(AICodeExport, StylesMergesAndPivots) {
  TCellFormat bold = TCellFormat::Default();
  bold.Font.Bold = true;
  TCell styled;
  styled.StyleIndex = Host.Book.StyleSheet().AddCellXf(bold);
  Sheet->SetCell(TCellAddress::FromA1(u"A1"), styled);
  test::PutCell(*Sheet, 2, 2, TCellValue::FromText(u"top"));
  test::PutCell(*Sheet, 3, 3, TCellValue::FromText(u"hidden"));
  Sheet->MergeRange(TCellRange::FromA1(u"B2:C3"));
  const std::u16string primary = CorvaniteAIExportSheetDelphi(&Host, u"", u"", 0);
  EXPECT_NE(primary.find(u"  Sheet.Cell['A1'].FontBold := True;\r\n  Sheet.Cell['A1'].ClearFill;\r\n\r\n"),
            std::u16string::npos)
      << U8(primary);
  EXPECT_EQ(primary.find(u"Sheet.Cell['A1'].Value"), std::u16string::npos);
  EXPECT_EQ(primary.find(u"hidden"), std::u16string::npos);
  EXPECT_EQ(CountOf(primary, u"  Sheet.Range('B2:C3').Merge;"), 1u);
  EXPECT_EQ(CountOf(CorvaniteAIExportSheetDelphi(&Host, u"A1:B3", u"", 0), u".Merge"), 0u);

  // A pivot on another sheet's data.
  const int32_t dataIndex = Host.AddSheet(u"Data");
  TWorksheet* data = Host.Book.GetSheet(dataIndex);
  test::PutCell(*data, 1, 1, TCellValue::FromText(u"Region"));
  test::PutCell(*data, 2, 1, TCellValue::FromText(u"Amount"));
  test::PutCell(*data, 1, 2, TCellValue::FromText(u"North"));
  test::PutCell(*data, 2, 2, TCellValue::FromNumber(5));
  Host.ActivateSheet(0);
  TPivotCache* cache = Host.Book.PivotCaches().AddNew();
  cache->SourceSheet = u"Data";
  cache->SourceRange = TCellRange::FromA1(u"A1:B2");
  cache->SetFieldNames({u"Region", u"Amount"});
  auto table = std::make_unique<TPivotTable>(u"PT", cache->Id, TCellAddress::FromA1(u"F1"));
  table->AddField(TPivotFieldRef::Create(0, pfrRow, paSum));
  table->AddField(TPivotFieldRef::Create(1, pfrValue, paSum));
  Sheet->PivotTables().Add(std::move(table));
  const std::vector<std::string> lines = Lines(CorvaniteAIExportSheetDelphi(&Host, u"", u"", 0));
  const auto has = [&](const std::string& ALine) { return std::find(lines.begin(), lines.end(), ALine) != lines.end(); };
  for (const char* line : {"procedure Build_Sheet1(Wb: TWorkbook);", "  Auth := Wb.UseSheet('Sheet1');",
                           "  P := Auth.AddPivotTable('PT', 'A1:B2', 'F1');",
                           "  Cache := Wb.PivotCaches.FindById(P.CacheId);", "    Cache.SourceSheet := 'Data';",
                           "    TPivotEngine.RebuildCache(Wb, Cache);", "  FI := Cache.FieldIndex('Region');",
                           "    P.AddField(TPivotFieldRef.Create(FI, pfrRow));",
                           "    P.AddField(TPivotFieldRef.Create(FI, pfrValue, paSum));",
                           "  Auth.RefreshPivotTable('PT');"})
    EXPECT_TRUE(has(line)) << line;
}

// Names, procedure names and texts from the workbook or the model never
// write code: one routine, and every literal reads back as the original.
TEST_F(AICodeExport, InjectionStaysInsideLiterals) {
  const std::u16string longText(300, u'x');
  const std::u16string texts[] = {u"a\r\nb", longText + u"'" + longText, std::u16string(1, u'\x01') + u"A",
                                  u"?\?=", u"end; procedure Y; begin", u"\"); system(\"x\"); //"};
  const std::u16string sheetNames[] = {u"x }", u"line\r\nbreak", u"*/ }"};
  for (const std::u16string& name : sheetNames) {
    Sheet->Name = name;
    for (int32_t i = 0; i < 6; ++i) test::PutCell(*Sheet, 1, i + 1, TCellValue::FromText(texts[i]));
    for (const bool primary : {true, false}) {
      const std::u16string code = primary ? CorvaniteAIExportSheetDelphi(&Host, u"", u"X; begin end; procedure Y", 0)
                                          : CorvaniteAIExportSheetCppBuilder(&Host, u"", u"X; begin end; procedure Y",
                                                                             0);
      const std::vector<std::string> lines = Lines(code);
      // The header comment is one line; in the primary target it keeps its one "}".
      if (primary) {
        EXPECT_EQ(CountOf(code.substr(0, code.find(u"\r\n")), u"}"), 1u) << U8(name);
      }
      EXPECT_EQ(CountOf(code, primary ? u"\r\nprocedure " : u"\r\nvoid "), 1u);
      EXPECT_NE(code.find(primary ? u"procedure X__begin_end__procedure_Y(" : u"void X__begin_end__procedure_Y("),
                std::u16string::npos);
      for (int32_t i = 0; i < 6; ++i) {
        const std::u16string marker = primary ? u"Sheet.Cell['A" + IntToText(i + 1) + u"'].Value := "
                                              : u"TSheetCellRef::Create(Sheet, u\"A" + IntToText(i + 1) + u"\");";
        size_t at = code.find(marker);
        ASSERT_NE(at, std::u16string::npos) << i;
        if (!primary) at = code.find(u"C.Value = ", at);
        at += primary ? marker.size() : 10;
        std::u16string value;
        ASSERT_TRUE(primary ? ReadPrimaryLiteral(code, at, value) : ReadSecondLiteral(code, at, value)) << i;
        std::u16string expected = texts[i];
        if (!primary) std::erase(expected, u'\r');
        EXPECT_EQ(U8(value), U8(expected)) << i << (primary ? " primary" : " second");
        EXPECT_EQ(code[at], u';');
      }
      // No literal piece over 255 characters in the primary target.
      if (primary) {
        for (const std::string& line : lines) EXPECT_EQ(line.find(std::string(256, 'x')), std::string::npos);
      }
      if (!primary) {
        EXPECT_EQ(code.find(u"?\?="), std::u16string::npos);
      }
    }
  }
}

}  // namespace
}  // namespace corvanite
