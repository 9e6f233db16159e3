// CSV import into a sheet and export of display text, through streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <sstream>
#include <string>
#include <vector>

#include "Corvanite.Base.Exception.h"
#include "Corvanite.Base.Locale.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.IO.Csv.h"
#include "Corvanite.MergeCells.h"
#include "Corvanite.RowColSizing.h"
#include "Corvanite.StyleSheet.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"
#include "TestSupport.h"

using corvanite::test::PutCell;
using corvanite::test::kUtf8Bom;

using namespace corvanite;

namespace {

void Import(TWorkbook& AWorkbook, const std::string& ABytes, int32_t ASheet = 0) {
  std::istringstream in(ABytes);
  TCsvIO::ImportSheet(&AWorkbook, in, ASheet);
}

std::string Export(const TWorkbook& AWorkbook, int32_t ASheet = 0) {
  std::ostringstream out;
  TCsvIO::ExportSheet(&AWorkbook, out, ASheet);
  return out.str();
}

// "A1=1 B1=x" style listing of every stored cell, numbers as n:..., logicals
// as b:..., texts in quotes.
std::string Cells(const TWorksheet& ASheet) {
  std::string out;
  ASheet.Cells().ForEach([&](int32_t ACol, int32_t ARow, const TCellView& ACell) {
    if (!out.empty()) out += ' ';
    out += U8(TCellAddress{ACol, ARow}.ToKey()) + "=";
    if (ACell.Kind() == cvkNumber) {
      std::ostringstream n;
      n << ACell.Number();
      out += "n:" + n.str();
    } else if (ACell.Kind() == cvkBoolean) {
      out += ACell.BooleanValue() ? "b:TRUE" : "b:FALSE";
    } else {
      out += "'" + U8(ACell.Text()) + "'";
    }
  });
  return out;
}

}  // namespace

TEST(CsvImport, ReplacesOnlyTheCells) {
  TWorkbook wb;
  TWorksheet& sheet = *wb.ActiveSheet();
  PutCell(sheet, 5, 9, TCellValue::FromText(u"old"));
  sheet.MergeRange(TCellRange::Create(4, 4, 5, 5));
  sheet.Sizing().SetColWidthChars(2, 20);
  wb.ClearModified();
  int notices = 0;
  wb.OnModified = [&](TObject*) { ++notices; };

  Import(wb, "1,x\r\n\r\n3.5,\"7\"");
  EXPECT_EQ(Cells(sheet), "A1=n:1 B1='x' A2='' A3=n:3.5 B3=n:7");
  EXPECT_EQ(sheet.Merges().Count(), 1);
  EXPECT_EQ(sheet.Sizing().GetColWidthChars(2), 20);
  EXPECT_EQ(sheet.UsedMaxRow(), 9);  // the used bounds stay
  EXPECT_TRUE(wb.Modified());
  EXPECT_EQ(notices, 1);  // one notice for the whole import
}

TEST(CsvImport, ValuesAreNumbersOrText) {
  TWorkbook wb;
  Import(wb, "=A1+1,TRUE,007,-1.5e3, 12 ,#N/A,1 000,1.2.3,\"\"\"4\"\"\",0x10,inf\n");
  EXPECT_EQ(Cells(*wb.ActiveSheet()),
            "A1='=A1+1' B1=b:TRUE C1=n:7 D1=n:-1500 E1=n:12 F1='#N/A' G1='1 000' H1='1.2.3' I1='\"4\"' J1='0x10' "
            "K1='inf'");
}

// Each field read as VALUE reads it, keeping the look of its form.
TEST(CsvImport, FieldsReadAsTheirValues) {
  TWorkbook wb;
  Import(wb,
         "\"Smith, J\",2024-03-15,3/15/2024,\"1,234.5\",12%,$1.50,TRUE,00123,1e5,(12),14:30,-7.5,ABC-1\n"
         "false,12.5%,-$5,$1,2:30 PM,2024-03-15 14:30,3/15/2024 14:30:15,15-Mar-2024,123456789012345,"
         "0.30000000000000004, 10 ,1 1/2\n");
  const TWorksheet& sheet = *wb.ActiveSheet();
  EXPECT_EQ(Cells(sheet),
            "A1='Smith, J' B1=n:45366 C1=n:45366 D1=n:1234.5 E1=n:0.12 F1=n:1.5 G1=b:TRUE H1=n:123 I1=n:100000 "
            "J1=n:-12 K1=n:0.604167 L1=n:-7.5 M1='ABC-1' "
            "A2=b:FALSE B2=n:0.125 C2=n:-5 D2=n:1 E2=n:0.604167 F2=n:45366.6 G2=n:45366.6 H2=n:45366 "
            "I2=n:1.23457e+14 J2=n:0.3 K2=n:10 L2=n:1.5");
  EXPECT_EQ(sheet.FindCell(11, 1).Number(), 14.5 / 24);
  const char16_t* const shown[][13] = {
      {u"Smith, J", u"2024-03-15", u"3/15/2024", u"1234.5", u"12%", u"$1.50", u"TRUE", u"123", u"100000", u"-12",
       u"14:30", u"-7.5", u"ABC-1"},
      {u"FALSE", u"12.50%", u"-$5", u"$1", u"2:30 PM", u"2024-03-15 14:30", u"3/15/2024 14:30:15", u"3/15/2024",
       u"123456789012345", u"0.3", u"10", u"1.5", nullptr}};
  for (int32_t row = 1; row <= 2; ++row)
    for (int32_t col = 1; col <= 13 && shown[row - 1][col - 1] != nullptr; ++col)
      EXPECT_EQ(U8(sheet.GetDisplayText(TCellAddress{col, row}, &wb.StyleSheet())), U8(shown[row - 1][col - 1]))
          << col << "," << row;
  // One cell format per form, shared by its cells.
  EXPECT_EQ(sheet.FindCell(3, 1).StyleIndex(), sheet.FindCell(8, 2).StyleIndex());
  EXPECT_NE(sheet.FindCell(2, 1).StyleIndex(), sheet.FindCell(3, 1).StyleIndex());
  EXPECT_EQ(sheet.FindCell(1, 1).StyleIndex() + sheet.FindCell(4, 1).StyleIndex() + sheet.FindCell(1, 2).StyleIndex(), 0);
  EXPECT_EQ(wb.StyleSheet().CellXfs().size(), 11u);  // the default and ten forms'
  // The export writes what is shown, so the forms survive a round trip.
  const std::string exported = Export(wb);
  EXPECT_EQ(exported.substr(0, exported.find("\r\n")),
            std::string(kUtf8Bom) + "\"Smith, J\",2024-03-15,3/15/2024,1234.5,12%,$1.50,TRUE,123,100000,-12,14:30,-7.5,ABC-1");
  TWorkbook again;
  Import(again, exported);
  EXPECT_EQ(Cells(*again.ActiveSheet()), Cells(sheet) + " M2=''");  // the export fills the used width
  // A second import finds the formats already there.
  Import(wb, "1%,5/1/2024\n");
  EXPECT_EQ(wb.StyleSheet().CellXfs().size(), 11u);
}

// Codes, gene names and near-numbers keep their text exactly.
TEST(CsvImport, FieldsThatStayText) {
  const char* const fields[] = {"1-2",   "MARCH1",     "SEPT2",       "12 34",          "1.2.3",
                                "2024-13-45", "TRUEish", "12345678901234567890", "   ", "1234567890123456",
                                "Jan 5", "5 Jan",      "3/15",        "\" TRUE\"",      "1234567890123456.5",
                                "$12345678901234567", "\"12,34\"",  "1.2.2024"};
  for (const char* field : fields) {
    TWorkbook wb;
    Import(wb, std::string(field) + "\n");
    std::string text = field;
    if (text.front() == '"') text = text.substr(1, text.size() - 2);
    EXPECT_EQ(Cells(*wb.ActiveSheet()), "A1='" + text + "'") << field;
  }
}

// Fields read alike from UTF-8 and from UTF-16: words that may or may not
// start a date, numbers, logicals and texts with a letter and digits.
TEST(CsvImport, FieldsReadAlikeInEveryEncoding) {
  struct TCase {
    const char* Field;
    const char* Cell;
  };
  const TCase cases[] = {
      {"May 2024", "n:45413"},       {"Jan 5, 2024", "n:45296"},    {"Mar 15 2024", "n:45366"},
      {"june 1 2024", "n:45444"},    {"December 31, 2023", "n:45291"}, {"Cust 12", "'Cust 12'"},
      {"a 1", "'a 1'"},              {"Sept 2", "'Sept 2'"},        {"x1", "'x1'"},
      {"Ma 2024", "'Ma 2024'"},      {"Town, 12", "'Town, 12'"},    {"$5", "n:5"},
      {"-0.5", "n:-0.5"},            {"00123", "n:123"},            {"1e3", "n:1000"},
      {"123456789012345", "n:1.23457e+14"}, {"1234567890123456", "'1234567890123456'"},
      {"0.1", "n:0.1"},              {"fAlSe", "b:FALSE"},          {"  Cust", "'  Cust'"},
      {"\xC3\xA9t\xC3\xA9 1", "'\xC3\xA9t\xC3\xA9 1'"}};
  for (const TCase& c : cases) {
    std::string line = c.Field;
    line.insert(line.begin(), '"');
    line.append("\"\r\n");
    std::string utf16(2, '\xFF');
    utf16[1] = '\xFE';
    for (const char16_t unit : Utf8ToUtf16(line)) {
      utf16.push_back(static_cast<char>(unit & 0xFF));
      utf16.push_back(static_cast<char>(unit >> 8));
    }
    for (const std::string& bytes : {line, utf16}) {
      TWorkbook wb;
      Import(wb, bytes);
      EXPECT_EQ(Cells(*wb.ActiveSheet()), "A1=" + std::string(c.Cell)) << c.Field << (bytes == line ? " utf8" : " utf16");
    }
  }
  // A decimal separator beyond ASCII is found in UTF-8 too.
  TLocaleSettings settings = TLocaleSettings::EnUS();
  settings.DecimalSeparator = u'\u066B';
  SetLocaleSettings(settings);
  TWorkbook wb;
  Import(wb, "1\xD9\xAB" "5,1.5\n");
  SetLocaleSettings(TLocaleSettings::EnUS());
  EXPECT_EQ(Cells(*wb.ActiveSheet()), "A1=n:1.5 B1='1.5'");
}

TEST(CsvImport, DecimalSeparatorOfTheUserLocale) {
  TLocaleSettings settings = TLocaleSettings::EnUS();
  settings.DecimalSeparator = u',';
  settings.ThousandSeparator = u'.';
  SetLocaleSettings(settings);
  TWorkbook wb;
  Import(wb, "\"1,5\",1.5\n");
  SetLocaleSettings(TLocaleSettings::EnUS());
  EXPECT_EQ(Cells(*wb.ActiveSheet()), "A1=n:1.5 B1='1.5'");
}

// Year-first dates with "-" read as the serials of the workbook's date
// system, formatted yyyy-mm-dd; dates that do not exist, or lie before the
// system's first day, stay text. The same in UTF-8 and in UTF-16.
TEST(CsvImport, IsoDatesInEitherDateSystem) {
  struct TCase {
    const char* Field;
    bool Date1904;
    const char* Cell;
  };
  const TCase cases[] = {
      {"2024-03-15", false, "A1=n:45366"},   {"2024-03-15", true, "A1=n:43904"},
      {"2024-1-5", false, "A1=n:45296"},     {"1900-03-01", false, "A1=n:61"},
      {"1904-01-01", true, "A1=n:0"},        {"1904-01-01", false, "A1=n:1462"},
      {"2099-12-31", false, "A1=n:73050"}, {"2023-02-29", false, "A1='2023-02-29'"},
      {"2024-02-29", false, "A1=n:45351"},   {"1903-12-31", true, "A1='1903-12-31'"},
      {"2024-13-01", false, "A1='2024-13-01'"}, {"2024-00-10", false, "A1='2024-00-10'"},
      {"2024-01-00", false, "A1='2024-01-00'"}, {"2024-01-32", false, "A1='2024-01-32'"},
  };
  for (const TCase& c : cases) {
    for (const bool wide : {false, true}) {
      std::string bytes = std::string(c.Field) + "\r\n";
      if (wide) {
        std::string le = "\xFF\xFE";
        for (const char ch : bytes) le += std::string{ch, '\0'};
        bytes = le;
      }
      TWorkbook wb;
      wb.SetDate1904(c.Date1904);
      Import(wb, bytes);
      EXPECT_EQ(Cells(*wb.ActiveSheet()), c.Cell) << c.Field << " 1904:" << c.Date1904 << " wide:" << wide;
      const TCellView cell = wb.ActiveSheet()->Cells().Find(1, 1);
      if (cell.Kind() == cvkNumber) {
        EXPECT_EQ(wb.StyleSheet().CellXfs()[static_cast<size_t>(cell.StyleIndex())].NumberFormat, u"yyyy-mm-dd")
            << c.Field;
      }
    }
  }
}

TEST(CsvImport, WorkbookWithoutSheetsAndBadIndex) {
  TWorkbook wb;
  wb.RemoveSheet(0);
  ASSERT_EQ(wb.SheetCount(), 0);
  Import(wb, "a");
  ASSERT_EQ(wb.SheetCount(), 1);
  EXPECT_EQ(wb.GetSheet(0)->Name, u"Sheet1");
  EXPECT_EQ(Cells(*wb.GetSheet(0)), "A1='a'");
  std::istringstream in("b");
  EXPECT_THROW(TCsvIO::ImportSheet(&wb, in, 1), Exception);
  EXPECT_EQ(Cells(*wb.GetSheet(0)), "A1='a'");
}

TEST(CsvImport, EncodingsByByteOrderMark) {
  const char le[] = {'\xFF', '\xFE', '\xE9', 0, ',', 0, '1', 0, '\r', 0, '\n', 0, '\x3D', '\xD8', 0, '\xDE'};
  const char be[] = {'\xFE', '\xFF', 0, '\xE9', 0, ',', 0, '1', 0, '\r', 0, '\n', '\xD8', '\x3D', '\xDE', 0};
  const std::string utf16le(le, sizeof le);
  const std::string utf16be(be, sizeof be);
  struct TCase {
    const char* Name;
    std::string Bytes;
  };
  const TCase cases[] = {
      {"utf8", "\xC3\xA9,1\r\n\xF0\x9F\x98\x80"},
      {"utf8 bom", std::string(kUtf8Bom) + "\xC3\xA9,1\r\n\xF0\x9F\x98\x80"},
      {"utf16le", utf16le},
      {"utf16be", utf16be},
  };
  for (const TCase& c : cases) {
    TWorkbook wb;
    Import(wb, c.Bytes);
    EXPECT_EQ(Cells(*wb.ActiveSheet()), "A1='\xC3\xA9' B1=n:1 A2='\xF0\x9F\x98\x80'") << c.Name;
  }
}

// Broken input is read as far as it goes: bad bytes and NUL as U+FFFD, an
// open quote to the end, an odd UTF-16 byte as U+FFFD.
TEST(CsvImport, MalformedInput) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct TCase {
    std::string Bytes;
    std::string Cells;
  };
  const TCase cases[] = {
      {"a\xFF" "b,\xC3\n\xE2\x82", "A1='a" + fffd + "b' B1='" + fffd + "' A2='" + fffd + "'"},
      {std::string("x\0y,1\0\n", 7), "A1='x" + fffd + "y' B1='1" + fffd + "'"},
      {"a,\"open\nstill open,\r\nend", "A1='a' B1='open\nstill open,\nend'"},
      {std::string("\xFF\xFE" "a\x00" "\x00\xD8" "b", 7), "A1='a" + fffd + fffd + "'"},
      {std::string(kUtf8Bom), ""},
      {"", ""},
  };
  for (const TCase& c : cases) {
    TWorkbook wb;
    Import(wb, c.Bytes);
    EXPECT_EQ(Cells(*wb.ActiveSheet()), c.Cells) << c.Bytes;
  }
}

// A text longer than the reader's pieces, with multi-byte characters and
// quoted line breaks wherever the pieces are cut, gives the cells that the
// body grammar gives for the whole text.
// A sheet whose change handler reads the cells gets every cell through
// SetCell, with an event each; the cells are the same as those stored
// without events, styles (percent, currency, dates) included.
TEST(CsvImport, CellsAsSetCellStoresThem) {
  std::string text;
  const char* const fields[] = {"12%", "$1.50", "\"1,234.5\"", "(12)", "2024-03-15", "3/15/2024", "14:30",
                                "TRUE", "false", "00123", "ABC-1", "", "\"a \"\"b\"\" c\"", "\xC3\xA9t\xC3\xA9",
                                "1234567890123456", "2:30 PM", "-7.5"};
  for (int row = 0; row < 300; ++row) {
    for (int col = 0; col <= row % 7; ++col) {
      if (col > 0) text += ',';
      text += fields[(row * 5 + col * 3) % std::size(fields)];
    }
    text += "\r\n";
  }
  TWorkbook plain;
  Import(plain, text);
  TWorkbook watched;
  int events = 0;
  watched.ActiveSheet()->OnChange = [&](TObject*, const TCellAddress&, const TCell&, const TCell& ANew) {
    if (!ANew.IsEmpty()) ++events;
  };
  Import(watched, text);
  const TCellStore& a = plain.ActiveSheet()->Cells();
  const TCellStore& b = watched.ActiveSheet()->Cells();
  ASSERT_EQ(a.Count(), b.Count());
  EXPECT_EQ(events, static_cast<int>(b.Count()));
  a.ForEach([&](int32_t ACol, int32_t ARow, const TCellView& ACell) {
    const TCellView other = b.Find(ACol, ARow);
    ASSERT_EQ(ACell.Kind(), other.Kind()) << ACol << "," << ARow;
    EXPECT_EQ(ACell.Number(), other.Number());
    EXPECT_EQ(ACell.BooleanValue(), other.BooleanValue());
    EXPECT_EQ(ACell.Text(), other.Text());
    EXPECT_EQ(plain.StyleSheet().CellXfs()[static_cast<size_t>(ACell.StyleIndex())].NumberFormat,
              watched.StyleSheet().CellXfs()[static_cast<size_t>(other.StyleIndex())].NumberFormat);
  });
  EXPECT_EQ(Export(plain), Export(watched));
}

TEST(CsvImport, LongInputMatchesTheBodyGrammar) {
  std::string text;
  uint32_t seed = 7;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  for (int row = 0; text.size() < 1'200'000; ++row) {
    for (int col = 0; col < 5; ++col) {
      if (col > 0) text += ',';
      switch (next() % 5) {
        case 0: text += std::to_string(next()) + "." + std::to_string(next() % 100); break;
        case 1: text += "\"q,\"\"" + std::to_string(row) + "\r\nline\""; break;
        case 2: text += "\xC3\xA9t\xE2\x82\xAC\xF0\x9F\x98\x80"; break;
        case 3: break;
        default: text += std::string(next() % 40, 'w'); break;
      }
    }
    text += next() % 2 ? "\r\n" : "\n";
  }
  TWorkbook wb;
  Import(wb, text);
  TDelimitedRows rows;
  ASSERT_TRUE(ParseDelimitedBody(Utf8ToUtf16(text), u',', rows));
  const TWorksheet& sheet = *wb.ActiveSheet();
  ASSERT_EQ(sheet.Cells().Count(), rows.size() * 5);
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < rows[r].size(); ++c) {
      const TCellView cell = sheet.FindCell(static_cast<int32_t>(c + 1), static_cast<int32_t>(r + 1));
      double number = 0;
      if (TryTextToNumber(rows[r][c], number)) {
        ASSERT_EQ(cell.Kind(), cvkNumber) << r << "," << c;
        ASSERT_EQ(cell.Number(), number);
      } else {
        ASSERT_EQ(cell.Kind(), cvkText) << r << "," << c;
        ASSERT_EQ(cell.Text(), rows[r][c]) << r << "," << c;
      }
    }
}

TEST(CsvExport, DisplayTextEscaped) {
  TWorkbook wb;
  TWorksheet& sheet = *wb.ActiveSheet();
  PutCell(sheet, 1, 1, TCellValue::FromText(u"a\"b"));
  PutCell(sheet, 2, 1, TCellValue::FromText(u"two\nlines"));
  PutCell(sheet, 3, 1, TCellValue::FromText(u" lead"));
  TCell percent;
  percent.Value = TCellValue::FromNumber(0.125);
  percent.HasFormatOverride = true;
  percent.FormatOverride.NumberFormat = u"0.0%";
  sheet.SetCell(TCellAddress{1, 2}, percent);
  TCell formula;
  formula.Value = TCellValue::FromFormula(u"=1+1");
  formula.SetCachedResult(TCellValue::FromNumber(2));
  sheet.SetCell(TCellAddress{2, 2}, formula);
  PutCell(sheet, 3, 3, TCellValue::FromText(u"a,b"));
  wb.ClearModified();

  EXPECT_EQ(Export(wb), std::string(kUtf8Bom) +
                            "\"a\"\"b\",\"two\nlines\", lead\r\n"
                            "12.5%,2,\r\n"
                            ",,\"a,b\"\r\n");
  sheet.ShowFormulas = true;
  const std::string shown = Export(wb);
  EXPECT_EQ(shown.substr(shown.find("12.5%")), "12.5%,=1+1,\r\n,,\"a,b\"\r\n");
  EXPECT_FALSE(wb.Modified());
}

TEST(CsvExport, RangeOptionsAndByteOrderMark) {
  TWorkbook wb;
  // A new, empty sheet is one empty line.
  EXPECT_EQ(Export(wb), std::string(kUtf8Bom) + "\r\n");
  TWorksheet& sheet = *wb.ActiveSheet();
  PutCell(sheet, 2, 2, TCellValue::FromText(u"x;y"));
  PutCell(sheet, 3, 2, TCellValue::FromNumber(3));

  TCsvExportOptions options = TCsvExportOptions::Default();
  options.Delimiter = u';';
  options.Utf8Bom = false;
  std::ostringstream out;
  TCsvIO::ExportRange(&wb, &sheet, &out, TCellRange::Create(3, 2, 2, 1), options);  // reversed corners
  EXPECT_EQ(out.str(), ";\r\n\"x;y\";3\r\n");

  // The mark goes only at the start of a stream.
  options.Utf8Bom = true;
  std::ostringstream tail;
  tail << "head\n";
  TCsvIO::ExportRange(&wb, &sheet, &tail, TCellRange::Create(3, 2, 3, 2), options);
  EXPECT_EQ(tail.str(), "head\n3\r\n");

  // No sheet or no stream writes nothing; a missing sheet index is refused.
  TCsvIO::ExportRange(&wb, nullptr, &out, TCellRange::Create(1, 1, 1, 1), options);
  TCsvIO::ExportRange(&wb, &sheet, nullptr, TCellRange::Create(1, 1, 1, 1), options);
  EXPECT_EQ(out.str(), ";\r\n\"x;y\";3\r\n");
  std::ostringstream none;
  EXPECT_THROW(TCsvIO::ExportSheet(&wb, none, 3), Exception);
}

TEST(CsvExport, MultiLineCellsRoundTrip) {
  TWorkbook wb;
  TWorksheet& sheet = *wb.ActiveSheet();
  const std::u16string texts[] = {u"first\nsecond", u"\"quoted\"\nand, comma", u"\n", u"tail\n\n", u"plain"};
  for (int32_t i = 0; i < 5; ++i) {
    PutCell(sheet, 1 + i % 2, 1 + i, TCellValue::FromText(texts[i]));
    PutCell(sheet, 3, 1 + i, TCellValue::FromNumber(i + 0.25));
  }
  const std::string bytes = Export(wb);
  TWorkbook back;
  Import(back, bytes);
  const TWorksheet& read = *back.ActiveSheet();
  for (int32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(read.FindCell(1 + i % 2, 1 + i).Text(), texts[i]) << i;
    EXPECT_EQ(read.FindCell(3, 1 + i).Number(), i + 0.25);
  }
  EXPECT_EQ(Export(back), bytes);
}

namespace {

// The rows of CellsAsSetCellStoresThem's kind, repeated until the text passes ASize bytes.
std::string RepeatedRows(const std::string& ARows, size_t ASize) {
  std::string text;
  while (text.size() < ASize) text += ARows;
  return text;
}

// Serves AText, then fails every further read.
class TFailingBuffer : public std::streambuf {
 public:
  explicit TFailingBuffer(std::string AText) : FText(std::move(AText)) {
    setg(FText.data(), FText.data(), FText.data() + FText.size());
  }

 protected:
  int_type underflow() override { throw std::ios_base::failure("device gone"); }
  pos_type seekoff(off_type AOffset, std::ios_base::seekdir ADir, std::ios_base::openmode) override {
    // Claims twice the text, so that the import takes it for a large file.
    const off_type size = static_cast<off_type>(FText.size()) * 2;
    const off_type here = gptr() - eback();
    const off_type to = ADir == std::ios_base::beg ? AOffset : ADir == std::ios_base::cur ? here + AOffset : size + AOffset;
    if (to >= 0 && to <= static_cast<off_type>(FText.size())) setg(eback(), eback() + to, egptr());
    return pos_type(to);
  }
  pos_type seekpos(pos_type APos, std::ios_base::openmode AMode) override {
    return seekoff(off_type(APos), std::ios_base::beg, AMode);
  }

 private:
  std::string FText;
};

}  // namespace

// A large input is parsed beside the store; what lands must be what a small one gives, row for row.
TEST(CsvImport, LargeInputStoresWhatEachOfItsRowsGivesAlone) {
  std::string rows;
  const char* const fields[] = {"12%", "$1.50", "\"1,234.5\"", "2024-03-15", "14:30", "TRUE", "00123",
                                "\"a \"\"b\"\" c\"", "\xC3\xA9t\xC3\xA9", "2:30 PM", "-7.5", ""};
  for (int row = 0; row < 40; ++row) {
    for (int col = 0; col <= row % 6; ++col) {
      if (col > 0) rows += ',';
      rows += fields[(row * 5 + col * 3) % std::size(fields)];
    }
    rows += "\r\n";
  }
  TWorkbook small;
  Import(small, rows);
  TWorkbook large;
  int events = 0;
  large.ActiveSheet()->OnChange = [&](TObject*, const TCellAddress&, const TCell&, const TCell& ANew) {
    if (!ANew.IsEmpty()) ++events;
  };
  const std::string text = RepeatedRows(rows, 1'500'000);
  Import(large, text);
  const TCellStore& a = small.ActiveSheet()->Cells();
  const TCellStore& b = large.ActiveSheet()->Cells();
  const size_t repeats = text.size() / rows.size();
  ASSERT_EQ(b.Count(), a.Count() * repeats);
  EXPECT_EQ(events, static_cast<int>(b.Count()));
  b.ForEach([&](int32_t ACol, int32_t ARow, const TCellView& ACell) {
    const TCellView alone = a.Find(ACol, (ARow - 1) % 40 + 1);
    ASSERT_EQ(ACell.Kind(), alone.Kind()) << ACol << "," << ARow;
    ASSERT_EQ(ACell.Number(), alone.Number());
    ASSERT_EQ(ACell.Text(), alone.Text());
    ASSERT_EQ(large.StyleSheet().CellXfs()[static_cast<size_t>(ACell.StyleIndex())].NumberFormat,
              small.StyleSheet().CellXfs()[static_cast<size_t>(alone.StyleIndex())].NumberFormat);
  });
}

// A failure on either side of a large import ends it with the failure's message, and ends the update.
TEST(CsvImport, LargeInputFailuresEndTheImport) {
  const std::string text = RepeatedRows("1,\"two, three\",4\r\n", 1'200'000);
  {
    TWorkbook wb;
    TFailingBuffer buffer(text);
    std::istream in(&buffer);
    EXPECT_THROW(TCsvIO::ImportSheet(&wb, in, 0), Exception);
    EXPECT_GT(wb.ActiveSheet()->Cells().Count(), 0u);
  }
  {
    TWorkbook wb;
    int stored = 0;
    wb.ActiveSheet()->OnChange = [&](TObject*, const TCellAddress&, const TCell&, const TCell&) {
      if (++stored == 50'000) throw Exception(u"handler refused");
    };
    try {
      Import(wb, text);
      ADD_FAILURE() << "the handler's exception did not reach the caller";
    } catch (const Exception& AError) {
      EXPECT_EQ(AError.Message(), u"handler refused");
    }
    EXPECT_EQ(stored, 50'000);
  }
}

// A long import tells how far it has read, through to the stream's end, and
// stops with a clear error when told to, on either side of the parallel size.
TEST(CsvImport, ProgressIsToldAndACancelStopsTheImport) {
  const std::string row = "1,\"two, three\",4\r\n";
  for (const size_t size : {300'000u, 3'000'000u}) {
    const std::string text = RepeatedRows(row, size);
    const size_t repeats = text.size() / row.size();
    TWorkbook wb;
    std::vector<uint64_t> read;
    std::istringstream in(text);
    TCsvIO::ImportSheet(&wb, in, 0, [&](uint64_t ARead, uint64_t ATotal) {
      EXPECT_EQ(ATotal, text.size());
      read.push_back(ARead);
      return true;
    });
    ASSERT_GT(read.size(), 2u) << size;
    EXPECT_TRUE(std::is_sorted(read.begin(), read.end()));
    EXPECT_EQ(read.back(), text.size());
    EXPECT_EQ(wb.ActiveSheet()->Cells().Count(), repeats * 3);

    TWorkbook cancelled;
    std::istringstream again(text);
    int calls = 0;
    try {
      TCsvIO::ImportSheet(&cancelled, again, 0, [&](uint64_t, uint64_t) { return ++calls < 2; });
      ADD_FAILURE() << "the cancel did not end the import";
    } catch (const Exception& AError) {
      EXPECT_EQ(AError.Message(), u"CSV import cancelled");
    }
    EXPECT_EQ(calls, 2);
    EXPECT_LT(cancelled.ActiveSheet()->Cells().Count(), repeats * 3);
    EXPECT_FALSE(cancelled.IsUpdating());
  }
}

// Records past the sheet's last row are dropped, yet the stream is read to its
// end as before: it ends at end-of-file, and a failure to read there still
// ends the import with its message.
TEST(CsvImport, RecordsBeyondTheLastRow) {
  const std::string tail = "x,\"open\r\n,\"\"y\"\"\n2024-01-02\r";
  const std::string text = RepeatedRows("1,a\r\n", static_cast<size_t>(kMaxRows) * 5) + "7,\"last\"\n" + tail;
  {
    TWorkbook wb;
    std::istringstream in(text);
    TCsvIO::ImportSheet(&wb, in, 0);
    EXPECT_TRUE(in.eof());
    const TWorksheet& sheet = *wb.ActiveSheet();
    EXPECT_EQ(sheet.Cells().Count(), static_cast<size_t>(kMaxRows) * 2);
    EXPECT_EQ(sheet.FindCell(1, kMaxRows).Number(), 1);
    EXPECT_EQ(sheet.FindCell(2, kMaxRows).Text(), u"a");
    EXPECT_EQ(sheet.UsedMaxRow(), kMaxRows);
  }
  {
    TWorkbook wb;
    TFailingBuffer buffer(text);
    std::istream in(&buffer);
    try {
      TCsvIO::ImportSheet(&wb, in, 0);
      ADD_FAILURE() << "the failed read did not reach the caller";
    } catch (const Exception& AError) {
      EXPECT_EQ(AError.Message(), u"The stream cannot be read");
    }
    EXPECT_EQ(wb.ActiveSheet()->Cells().Count(), static_cast<size_t>(kMaxRows) * 2);
  }
}

// The bytes of UTF-8 are read 64 at a time, UTF-16 by the state machine alone:
// seeded records whose quotes, doubled quotes, line breaks (CR, LF, CR LF,
// inside quotes too), empty and long fields and multi-byte characters fall on
// every side of the 64-byte edges give the same cells either way.
TEST(CsvImport, BlockScannerMatchesTheStateMachine) {
  const char* const pieces[] = {"1", "", "-2.5", "\"q\"", "\"a,b\"", "\"x \"\"y\"\" z\"", "ab\"c,d\"e", "\"\"",
                                "\"multi\r\nline\"", "\"cr\ronly\"", "\"lf\nonly\"", "\xC3\xA9t\xC3\xA9",
                                "\xE2\x82\xAC" "5", "\xF0\x9F\x98\x80", "2024-03-15", "TRUE", "\"\"\"\"",
                                "\"open\"tail", "12%"};
  const char* const breaks[] = {"\r\n", "\n", "\r"};
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    uint32_t state = seed;
    auto next = [&state] { return state = state * 1103515245u + 12345u, (state >> 16) & 0x7FFF; };
    std::string text;
    while (text.size() < 300'000) {
      const uint32_t fields = 1 + next() % 7;
      for (uint32_t f = 0; f < fields; ++f) {
        if (f > 0) text += ',';
        if (next() % 9 == 0) {
          // A field longer than a window, multi-byte characters in it.
          const uint32_t length = 40 + next() % 120;
          for (uint32_t k = 0; k < length; ++k) text += k % 11 == 5 ? "\xC3\xA9" : "w";
        } else {
          text += pieces[next() % std::size(pieces)];
        }
      }
      text += breaks[next() % std::size(breaks)];
    }
    // The last record has no line end; with an odd seed it ends inside quotes.
    text += seed % 2 ? "1,\"open, to the end" : "last,2";
    std::string utf16("\xFF\xFE");
    for (const char16_t unit : Utf8ToUtf16(text)) {
      utf16.push_back(static_cast<char>(unit & 0xFF));
      utf16.push_back(static_cast<char>(unit >> 8));
    }
    TWorkbook bytes;
    Import(bytes, text);
    TWorkbook units;
    Import(units, utf16);
    const TCellStore& a = bytes.ActiveSheet()->Cells();
    const TCellStore& b = units.ActiveSheet()->Cells();
    ASSERT_EQ(a.Count(), b.Count()) << seed;
    ASSERT_GT(a.Count(), 10'000u);
    b.ForEach([&](int32_t ACol, int32_t ARow, const TCellView& ACell) {
      const TCellView other = a.Find(ACol, ARow);
      ASSERT_EQ(other.Kind(), ACell.Kind()) << seed << " " << ACol << "," << ARow;
      ASSERT_EQ(std::bit_cast<uint64_t>(other.Number()), std::bit_cast<uint64_t>(ACell.Number()));
      ASSERT_EQ(other.Text(), ACell.Text()) << seed << " " << ACol << "," << ARow;
      ASSERT_EQ(other.StyleIndex(), ACell.StyleIndex());
    });
  }
}
