// Other programs read what we save: openpyxl (values, formula texts, merges,
// widths, hidden rows and columns, frozen panes, validations, hyperlinks,
// tables, names) and LibreOffice (its CSV conversion shows the values we
// computed; its own re-save keeps the sheet structure). The programs run
// when installed; their outputs for the sample are committed under
// tests/data/xlsx and checked against the workbook on every run.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Corvanite.Base.Locale.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.IO.Xlsx.FormulaPrefixes.h"
#include "Corvanite.SavedView.h"
#include "XlsxWriterSample.h"
#include "XlsxWriterSupport.h"

namespace corvanite {
namespace {

using namespace xlsx_writer_test;

const std::string kDataDir = std::string(CORVANITE_TEST_DATA_DIR) + "/xlsx/";

// json.dumps of a text (ASCII output, \uXXXX escapes in lower case).
std::string Json(std::u16string_view AText) {
  std::string out = "\"";
  char buf[8];
  for (const char16_t c : AText) {
    switch (c) {
      case u'"': out += "\\\""; break;
      case u'\\': out += "\\\\"; break;
      case u'\n': out += "\\n"; break;
      case u'\r': out += "\\r"; break;
      case u'\t': out += "\\t"; break;
      case u'\b': out += "\\b"; break;
      case u'\f': out += "\\f"; break;
      default:
        if (c < 0x20 || c > 0x7E) {
          std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::string Num(double AValue) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", AValue);
  return buf;
}

std::string Ref(int32_t ACol, int32_t ARow) { return U8(ColToLetters(ACol)) + std::to_string(ARow); }

std::string ErrorName(TCellErrorCode ACode) { return U8(ErrorCodeToString(ACode)); }

// openpyxl leaves "_xHHHH_" escapes of control characters as they stand
// (it only undoes the escaped underscore).
std::u16string AsOpenpyxlReadsIt(std::u16string_view AText) {
  std::u16string out;
  char buf[10];
  for (const char16_t c : AText) {
    if (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') {
      std::snprintf(buf, sizeof buf, "_x%04X_", static_cast<unsigned>(c));
      out += U16(buf);
    } else {
      out += c;
    }
  }
  return out;
}

std::string ValueLine(const std::string& ARef, const TCellValue& AValue) {
  switch (AValue.Kind) {
    case cvkText: return "cell " + ARef + " s " + Json(AsOpenpyxlReadsIt(AValue.Text));
    case cvkNumber: return "cell " + ARef + " n " + Num(AValue.Number);
    case cvkBoolean: return "cell " + ARef + " b " + (AValue.BooleanValue ? "1" : "0");
    case cvkError: return "cell " + ARef + " e " + ErrorName(AValue.ErrorCode);
    default: return {};
  }
}

// What the dump script must print for a workbook, computed from the model.
std::string ExpectedOpenpyxlDump(const TWorkbook& AWorkbook) {
  std::vector<std::string> out;
  for (const auto& sheetPtr : AWorkbook.Sheets()) {
    const TWorksheet& sheet = *sheetPtr;
    out.push_back("sheet " + Json(sheet.Name) + " visible");
    // Cells and spilled values in row-major order.
    std::map<std::pair<int32_t, int32_t>, std::string> lines;
    sheet.Cells().ForEach([&](int32_t ACol, int32_t ARow, const TCellView& AView) {
      const std::string ref = Ref(ACol, ARow);
      if (AView.Kind() == cvkFormula) {
        const TSpillRange* spill = sheet.Spills().FindSpill(ACol, ARow);
        bool dynamic = false;
        lines[{ARow, ACol}] =
            "cell " + ref + " f " + Json(u"=" + XlsxCellFormulaFileText(AView.Formula(), spill != nullptr, dynamic));
        if (spill != nullptr)
          for (int32_t r = spill->AnchorRow; r <= spill->EndRow; ++r)
            for (int32_t c = spill->AnchorCol; c <= spill->EndCol; ++c)
              if (r != ARow || c != ACol) lines[{r, c}] = ValueLine(Ref(c, r), spill->ValueAt(c, r));
      } else if (AView.Kind() != cvkEmpty) {
        lines[{ARow, ACol}] = ValueLine(ref, AView.Value());
      }
    });
    for (const auto& [pos, line] : lines) out.push_back(line);
    std::vector<std::string> merges;
    for (const TMergedRange& m : sheet.Merges().Items()) merges.push_back(U8(m.AsRange().ToA1()));
    std::sort(merges.begin(), merges.end());
    for (const std::string& m : merges) out.push_back("merge " + m);
    std::map<std::string, int32_t> cols;  // letters, sorted as texts
    for (const auto& [col, width] : sheet.Sizing().ColWidths()) cols[U8(ColToLetters(col))] = col;
    for (const auto& [col, hidden] : sheet.Sizing().HiddenCols()) cols[U8(ColToLetters(col))] = col;
    for (const auto& [letters, col] : cols) {
      out.push_back("width " + letters + " " + Num(sheet.Sizing().GetColWidthChars(col)));
      if (sheet.Sizing().IsColHidden(col)) out.push_back("hidden-col " + letters);
    }
    std::map<int32_t, bool> rows;
    for (const auto& [row, h] : sheet.Sizing().RowHeights()) rows[row] = true;
    for (const auto& [row, h] : sheet.Sizing().HiddenRows()) rows[row] = true;
    for (const auto& [row, unused] : rows) {
      if (sheet.Sizing().IsRowHidden(row)) out.push_back("hidden-row " + std::to_string(row));
      if (sheet.Sizing().RowHeights().count(row))
        out.push_back("height " + std::to_string(row) + " " + Num(sheet.Sizing().GetRowHeightPt(row)));
    }
    if (sheet.FrozenRows() > 0 || sheet.FrozenCols() > 0)
      out.push_back("freeze " + Ref(sheet.FrozenCols() + 1, sheet.FrozenRows() + 1));
    for (const TDataValidationRule& r : sheet.Validations().Rules()) {
      std::u16string sqref = TSheetSavedView::FormatSqref(r.Ranges);
      out.push_back("validation " + U8(sqref) + " whole between " + Json(r.Formula1) + " " +
                    (r.Formula2.empty() ? std::string("null") : Json(r.Formula2)));
    }
    std::map<std::pair<int32_t, int32_t>, std::string> links;
    for (const auto& [key, target] : sheet.Hyperlinks()) {
      const TCellAddress a = TCellAddress::FromKey(key);
      const bool external = target.front() != u'#';
      links[{a.Row, a.Col}] = "hyperlink " + U8(key) + " " + (external ? Json(target) : "null") + " " +
                               (external ? "null" : Json(target.substr(1)));
    }
    for (const auto& [pos, line] : links) out.push_back(line);
    for (const auto& table : sheet.Tables().Items()) {
      std::string line = "table " + U8(table->Name) + " " + U8(table->Ref.ToA1());
      for (const std::u16string& n : table->ColumnNames()) {
        line += ' ';
        line += U8(n);
      }
      out.push_back(line);
    }
  }
  for (const auto& [name, formula] : AWorkbook.NamedFormulas())
    out.push_back("name " + U8(AWorkbook.DefinedNameSpelling(name)) + " None " + Json(formula.substr(1)));
  for (int32_t i = 0; i < AWorkbook.SheetCount(); ++i)
    for (const auto& [name, formula] : AWorkbook.GetSheet(i)->LocalNames())
      out.push_back("name " + U8(AWorkbook.GetSheet(i)->LocalNameSpelling(name)) + " " + std::to_string(i) + " " +
                    Json(formula.substr(1)));
  for (const auto& sheet : AWorkbook.Sheets()) {
    const TPageSetup& p = sheet->PageSetup();
    if (p.HasPrintArea()) {
      const TCellRange a = p.PrintArea();
      out.push_back("print-area " + Json(sheet->Name) + " ['$" + U8(ColToLetters(a.StartCol)) + "$" +
                    std::to_string(a.StartRow) + ":$" + U8(ColToLetters(a.EndCol)) + "$" + std::to_string(a.EndRow) +
                    "']");
    }
    if (p.HasTitleRows())
      out.push_back("print-title-rows " + Json(sheet->Name) + " $" + std::to_string(p.TitleRows().StartRow) + ":$" +
                    std::to_string(p.TitleRows().EndRow));
  }
  std::string text;
  for (const std::string& line : out) text += line + "\n";
  return text;
}

std::string PythonWithOpenpyxl() {
  for (const char* python : {"/usr/bin/python3", "python3"}) {
    const std::string cmd = std::string(python) + " -c 'import openpyxl' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) == 0) return python;
  }
  return {};
}

TEST(XlsxWriterOtherPrograms, OpenpyxlReadsEverythingWeSaved) {
  TWorkbook wb;
  BuildSampleWorkbook(wb);
  const std::string expected = ExpectedOpenpyxlDump(wb);
  // The committed output of an earlier run shows the same as the model.
  EXPECT_EQ(ReadFile(kDataDir + "writer_sample.openpyxl.txt"), expected);
  const std::string python = PythonWithOpenpyxl();
  if (python.empty()) GTEST_SKIP() << "openpyxl is not installed";
  TTempDir dir;
  const std::string file = dir.File("sample.xlsx");
  TXlsxWriter::SaveToFile(wb, U16(file));
  int status = 0;
  const std::string dump = RunCommand(python + " " + kDataDir + "writer_dump_openpyxl.py " + file + " 2>&1", status);
  ASSERT_EQ(status, 0) << dump;
  EXPECT_EQ(dump, expected);
}

// A CSV text as rows of fields (quotes removed); trailing empty fields and rows dropped.
std::vector<std::vector<std::string>> ParseCsv(const std::string& AText) {
  std::vector<std::vector<std::string>> rows(1);
  std::string field;
  bool quoted = false;
  bool any = false;
  for (size_t i = 0; i < AText.size(); ++i) {
    const char c = AText[i];
    if (quoted) {
      if (c == '"' && i + 1 < AText.size() && AText[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      rows.back().push_back(field);
      field.clear();
    } else if (c == '\n' || c == '\r') {
      if (c == '\r' && i + 1 < AText.size() && AText[i + 1] == '\n') ++i;
      rows.back().push_back(field);
      field.clear();
      rows.emplace_back();
    } else {
      field += c;
    }
    any = true;
  }
  if (any && (!field.empty() || !rows.back().empty())) rows.back().push_back(field);
  for (auto& r : rows)
    while (!r.empty() && r.back().empty()) r.pop_back();
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

// The first sheet as the grid shows it, exponents without leading zeros.
std::vector<std::vector<std::string>> ExpectedGrid(const TWorkbook& AWorkbook) {
  const TWorksheet& sheet = *AWorkbook.GetSheet(0);
  std::vector<std::vector<std::string>> rows;
  sheet.Cells().ForEach([&](int32_t ACol, int32_t ARow, const TCellView&) {
    if (rows.size() < static_cast<size_t>(ARow)) rows.resize(static_cast<size_t>(ARow));
    auto& row = rows[static_cast<size_t>(ARow - 1)];
    if (row.size() < static_cast<size_t>(ACol)) row.resize(static_cast<size_t>(ACol));
    row[static_cast<size_t>(ACol - 1)] = U8(sheet.GetDisplayText(TCellAddress::Create(ACol, ARow), &AWorkbook.StyleSheet()));
  });
  return rows;
}

// Numbers compare by value (the two programs spell exponents differently).
bool SameField(const std::string& AGot, const std::string& AWant) {
  double a = 0, b = 0;
  if (TryTextToNumber(U16(AGot), u'.', a) && TryTextToNumber(U16(AWant), u'.', b)) return a == b;
  return AGot == AWant;
}

void ExpectSameGrid(const std::vector<std::vector<std::string>>& AGot, const std::vector<std::vector<std::string>>& AWant) {
  ASSERT_EQ(AGot.size(), AWant.size());
  for (size_t r = 0; r < AWant.size(); ++r) {
    ASSERT_EQ(AGot[r].size(), AWant[r].size()) << "row " << r + 1;
    for (size_t c = 0; c < AWant[r].size(); ++c)
      EXPECT_TRUE(SameField(AGot[r][c], AWant[r][c])) << "row " << r + 1 << " column " << c + 1 << ": " << AGot[r][c]
                                                      << " against " << AWant[r][c];
  }
}

std::string RunSoffice(const TTempDir& ADir, const std::string& AFile, const std::string& AFormat, int& AStatus) {
  const std::string cmd = "cd " + ADir.Path().string() + " && timeout 180 soffice -env:UserInstallation=file://" +
                          ADir.File("profile") + " --headless --convert-to " + AFormat + " --outdir " +
                          ADir.File("out") + " " + AFile + " 2>&1";
  return RunCommand(cmd, AStatus);
}

TEST(XlsxWriterOtherPrograms, LibreOfficeShowsOurValuesAndKeepsTheStructure) {
  TWorkbook wb;
  BuildSampleWorkbook(wb);
  const auto expected = ExpectedGrid(wb);
  ExpectSameGrid(ParseCsv(ReadFile(kDataDir + "writer_sample.soffice.csv")), expected);
  // LibreOffice's own re-save, read by openpyxl: the structure lines it kept.
  const std::string committed = ReadFile(kDataDir + "writer_sample.soffice-resave.openpyxl.txt");
  auto structure = [](const std::string& ADump) {
    std::string lines;
    std::istringstream in(ADump);
    for (std::string line; std::getline(in, line);)
      for (const char* kind : {"merge ", "width ", "hidden-col ", "hidden-row ", "height 13 ", "validation ", "table ",
                               "hyperlink ", "print-area ", "sheet "})
        if (line.rfind(kind, 0) == 0) lines += line + "\n";
    return lines;
  };
  const std::string ours = structure(ExpectedOpenpyxlDump(wb));
  EXPECT_EQ(structure(committed), ours);
  if (!HaveProgram("soffice")) GTEST_SKIP() << "LibreOffice is not installed";
  TTempDir dir;
  const std::string file = dir.File("sample.xlsx");
  TXlsxWriter::SaveToFile(wb, U16(file));
  int status = 0;
  const std::string log = RunSoffice(dir, file, "csv", status);
  ASSERT_EQ(status, 0) << log;
  ExpectSameGrid(ParseCsv(ReadFile(dir.File("out/sample.csv"))), expected);
  const std::string python = PythonWithOpenpyxl();
  if (python.empty()) return;
  const std::string resaved = dir.File("resave/sample.xlsx");
  const std::string cmd = "mkdir -p " + dir.File("resave") + " && cd " + dir.Path().string() +
                          " && timeout 180 soffice -env:UserInstallation=file://" + dir.File("profile") +
                          " --headless --convert-to xlsx --outdir " + dir.File("resave") + " " + file + " 2>&1";
  const std::string log2 = RunCommand(cmd, status);
  ASSERT_EQ(status, 0) << log2;
  const std::string dump =
      RunCommand(python + " " + kDataDir + "writer_dump_openpyxl.py " + resaved + " 2>&1", status);
  ASSERT_EQ(status, 0) << dump;
  EXPECT_EQ(structure(dump), ours);
}

}  // namespace
}  // namespace corvanite
