#include "Corvanite.IO.Csv.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <istream>
#include <ostream>
#include <set>

#include "Corvanite.Base.Exception.h"
#include "Corvanite.Base.Locale.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.Cell.h"
#include "Corvanite.Formula.TextNumber.h"
#include "Corvanite.Formula.Values.h"
#include "Corvanite.IO.Files.h"
#include "Corvanite.StyleSheet.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

namespace {

constexpr char16_t kQuote = u'"';
constexpr char16_t kCR = u'\r';
constexpr char16_t kLF = u'\n';
constexpr char16_t kReplacement = 0xFFFD;
constexpr size_t kDetectLimit = 4096;
constexpr size_t kReadChunk = 256 * 1024;
constexpr size_t kWriteChunk = 64 * 1024;

const char16_t* const kSheetIndexOutOfRange = u"Sheet index out of range";

// The one state machine of delimited text, fed piece by piece. With
// ARecords, CR LF, LF and CR outside quotes end a record (inside quotes each
// is one LF of the field); without, they are ordinary characters. The sink
// receives Field(std::u16string_view) for every field and RecordEnd() after
// the last field of each record.
template <bool ARecords, typename TSink>
class TDelimitedScanner {
 public:
  TDelimitedScanner(char16_t ADelimiter, TSink& ASink) : FDelimiter(ADelimiter), FSink(ASink) {}

  void Feed(const char16_t* AData, size_t ACount) {
    size_t i = 0;
    while (i < ACount) {
      if (FPendingCR) {
        FPendingCR = false;
        if (AData[i] == kLF) {
          ++i;
          continue;
        }
      }
      FOpen = true;
      if (FInQuotes) {
        if (FPendingQuote) {
          FPendingQuote = false;
          if (AData[i] == kQuote) {
            FField.push_back(kQuote);
            ++i;
            continue;
          }
          FInQuotes = false;
          continue;  // read the character again outside quotes
        }
        size_t j = i;
        while (j < ACount && AData[j] != kQuote && !(ARecords && AData[j] == kCR)) ++j;
        FField.append(AData + i, j - i);
        if (j == ACount) return;
        if (AData[j] == kQuote) {
          FPendingQuote = true;
        } else {
          FField.push_back(kLF);
          FPendingCR = true;
        }
        i = j + 1;
        continue;
      }
      size_t j = i;
      const char16_t delimiter = FDelimiter;
      while (j < ACount) {
        const char16_t c = AData[j];
        if (c == kQuote || c == delimiter || (ARecords && (c == kCR || c == kLF))) break;
        ++j;
      }
      FField.append(AData + i, j - i);
      if (j == ACount) return;
      const char16_t c = AData[j];
      i = j + 1;
      if (c == kQuote) {
        FInQuotes = true;
      } else if (ARecords && (c == kCR || c == kLF)) {
        EndField();
        FSink.RecordEnd();
        FOpen = false;
        FPendingCR = c == kCR;
      } else {
        EndField();
      }
    }
  }

  // Ends the input: the last record unless a line break closed it (in
  // record mode); the last field always (in line mode).
  void Finish() {
    if (!ARecords || FOpen) {
      EndField();
      FSink.RecordEnd();
    }
    FOpen = false;
    FInQuotes = false;
    FPendingQuote = false;
    FPendingCR = false;
  }

 private:
  void EndField() {
    FSink.Field(std::u16string_view(FField));
    FField.clear();
  }

  char16_t FDelimiter;
  TSink& FSink;
  std::u16string FField;
  bool FInQuotes = false;
  bool FPendingQuote = false;  // a quote inside quotes: doubled or closing?
  bool FPendingCR = false;     // a CR ended something: skip an LF that follows
  bool FOpen = false;          // the current record has begun
};

struct TRowsSink {
  TDelimitedRows& Rows;
  TDelimitedRow Row;
  void Field(std::u16string_view AField) { Row.emplace_back(AField); }
  void RecordEnd() { Rows.push_back(std::move(Row)); Row.clear(); }
};

// Digits of a number's whole part as written (before any decimal separator
// or exponent): 16 or more make a code, not a number.
int32_t WholeDigits(std::u16string_view AText, char16_t ADecimal) noexcept {
  int32_t digits = 0;
  for (const char16_t c : AText) {
    if (c == ADecimal || c == u'e' || c == u'E') break;
    if (IsAsciiDigit(c)) ++digits;
  }
  return digits;
}

// The number-format code that shows a value as its text was written;
// empty for General. Forms with the same FormKey share the code.
std::u16string FormatCodeOf(const TTextNumberForm& AForm) {
  const TLocaleSettings& locale = LocaleSettings();
  const auto time = [&] {
    std::u16string code = AForm.Seconds ? u"h:mm:ss" : u"h:mm";
    if (AForm.AmPm) code += u" AM/PM";
    return code;
  };
  const auto date = [&]() -> std::u16string {
    return AForm.IsoDate && AForm.DateSeparator == u'-' ? u"yyyy-mm-dd" : locale.ShortDateFormat;
  };
  switch (AForm.Kind) {
    case TTextNumberForm::tnkPercent: return AForm.Decimals > 0 ? u"0.00%" : u"0%";
    case TTextNumberForm::tnkCurrency: {
      const std::u16string quoted = u"\"" + locale.CurrencySymbol + u"\"";
      return quoted + (AForm.Decimals > 0 ? u"#,##0.00" : u"#,##0");
    }
    case TTextNumberForm::tnkDate: return date();
    case TTextNumberForm::tnkTime: return time();
    case TTextNumberForm::tnkDateTime: return date() + u" " + time();
    default: return {};
  }
}

// What FormatCodeOf depends on, as a small number; 0 for General.
uint32_t FormKey(const TTextNumberForm& AForm) noexcept {
  switch (AForm.Kind) {
    case TTextNumberForm::tnkPercent:
    case TTextNumberForm::tnkCurrency:
      return AForm.Kind << 4 | (AForm.Decimals > 0 ? 1u : 0u);
    case TTextNumberForm::tnkDate:
    case TTextNumberForm::tnkTime:
    case TTextNumberForm::tnkDateTime:
      return AForm.Kind << 4 | (AForm.IsoDate && AForm.DateSeparator == u'-' ? 1u : 0u) | (AForm.Seconds ? 2u : 0u) |
             (AForm.AmPm ? 4u : 0u);
    default: return 0;
  }
}

// A field read as a value: a number with the form it was written in, a
// logical, or nothing (the field stays text). Numbers with 16 or more whole
// digits and dates without a year stay text, so that codes keep their digits
// and letters.
bool TryFieldValue(std::u16string_view AField, char16_t ADecimal, TCellValue& AValue, TTextNumberForm& AForm) {
  AForm = TTextNumberForm{};
  double number = 0;
  if (TryTextToNumber(AField, ADecimal, number)) {
    if (WholeDigits(AField, ADecimal) >= 16) return false;
    AValue.Kind = cvkNumber;
    AValue.Number = number;
    return true;
  }
  if (SameTextNoCase(AField, u"TRUE") || SameTextNoCase(AField, u"FALSE")) {
    AValue.Kind = cvkBoolean;
    AValue.BooleanValue = AField.size() == 4;
    return true;
  }
  if (!TryFormulaTextToNumber(AField, number, AForm)) return false;
  const bool dated = AForm.Kind == TTextNumberForm::tnkDate || AForm.Kind == TTextNumberForm::tnkDateTime;
  if (dated && (!AForm.YearGiven || (AForm.DateSeparator == u'.' && LocaleSettings().DateSeparator != u'.')))
    return false;
  if (!dated && AForm.Kind != TTextNumberForm::tnkTime && WholeDigits(AField, ADecimal) >= 16) return false;
  AValue.Kind = cvkNumber;
  AValue.Number = number;
  return true;
}

// Stores each field as a cell, left to right and top to bottom; positions
// beyond the sheet are read and dropped. A value whose text carries a format
// gets a cell format with that code, one per code.
class TSheetSink {
 public:
  TSheetSink(TWorksheet& ASheet, TCorvaniteStyleSheet& AStyles)
      : FSheet(ASheet), FStyles(AStyles), FDecimal(LocaleSettings().DecimalSeparator) {}

  void Field(std::u16string_view AField) {
    if (FRow <= kMaxRows && FCol <= kMaxCols) {
      FCell.Value.Text.clear();
      FCell.Value.Number = 0;
      FCell.Value.BooleanValue = false;
      FCell.StyleIndex = 0;
      if (TryFieldValue(AField, FDecimal, FCell.Value, FForm)) {
        if (const uint32_t key = FormKey(FForm); key != 0) FCell.StyleIndex = StyleFor(key);
      } else {
        FCell.Value.Kind = cvkText;
        FCell.Value.Text.assign(AField);
      }
      FSheet.SetCell(TCellAddress{FCol, FRow}, FCell);
    }
    if (FCol <= kMaxCols) ++FCol;
  }
  void RecordEnd() {
    if (FRow <= kMaxRows) ++FRow;
    FCol = 1;
  }

 private:
  // The index of a plain cell format with the form's code: one already in
  // the workbook, else a new one.
  int32_t StyleFor(uint32_t AKey) {
    for (const auto& [key, index] : FStyleOfForm)
      if (key == AKey) return index;
    TCellFormat format = TCellFormat::Default();
    format.NumberFormat = FormatCodeOf(FForm);
    const std::vector<TCellFormat>& xfs = FStyles.CellXfs();
    int32_t index = -1;
    for (size_t i = 0; i < xfs.size() && index < 0; ++i)
      if (xfs[i] == format) index = static_cast<int32_t>(i);
    if (index < 0) index = FStyles.AddCellXf(format);
    FStyleOfForm.emplace_back(AKey, index);
    return index;
  }

  TWorksheet& FSheet;
  TCorvaniteStyleSheet& FStyles;
  char16_t FDecimal;
  TCell FCell = TCell::CreateEmpty();
  TTextNumberForm FForm;
  std::vector<std::pair<uint32_t, int32_t>> FStyleOfForm;
  int32_t FCol = 1;
  int32_t FRow = 1;
};

enum class TTextEncoding { Utf8, Utf16LE, Utf16BE };

// Reads a byte stream as text piece by piece: the byte-order mark picks the
// encoding and is skipped; invalid sequences and NUL characters become
// U+FFFD, identically wherever the pieces are cut.
class TStreamTextReader {
 public:
  explicit TStreamTextReader(std::istream& AStream) : FStream(AStream), FBytes(kReadChunk) {}

  // The next piece of text into AText (emptied first); false at the end.
  bool Next(std::u16string& AText) {
    AText.clear();
    while (AText.empty()) {
      if (FEnded) return false;
      const size_t kept = FCarry.size();
      if (kept > 0) std::memcpy(FBytes.data(), FCarry.data(), kept);
      FCarry.clear();
      FStream.read(reinterpret_cast<char*>(FBytes.data() + kept), static_cast<std::streamsize>(FBytes.size() - kept));
      const size_t got = static_cast<size_t>(FStream.gcount());
      if (FStream.bad()) throw Exception(u"The stream cannot be read");
      size_t size = kept + got;
      FEnded = got == 0 || FStream.eof();
      size_t start = 0;
      if (FFirst) {
        FFirst = false;
        const uint8_t* b = FBytes.data();
        if (size >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
          start = 3;
        } else if (size >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
          FEncoding = TTextEncoding::Utf16LE;
          start = 2;
        } else if (size >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
          FEncoding = TTextEncoding::Utf16BE;
          start = 2;
        }
      }
      size_t tail = 0;
      if (FEncoding == TTextEncoding::Utf8) {
        const std::string_view bytes(reinterpret_cast<const char*>(FBytes.data() + start), size - start);
        if (!FEnded) tail = Utf8IncompleteTail(bytes);
        AppendUtf8AsUtf16(AText, bytes.substr(0, bytes.size() - tail));
      } else {
        const bool bigEndian = FEncoding == TTextEncoding::Utf16BE;
        size_t usable = size - start;
        if (!FEnded) {
          tail = usable & 1;
          // A high surrogate at the end waits for its partner.
          if (usable - tail >= 2) {
            const uint8_t* last = FBytes.data() + start + usable - tail - 2;
            const char16_t unit = bigEndian ? static_cast<char16_t>((last[0] << 8) | last[1])
                                            : static_cast<char16_t>((last[1] << 8) | last[0]);
            if (unit >= 0xD800 && unit <= 0xDBFF) tail += 2;
          }
        }
        usable -= tail;
        AppendUtf16Bytes(AText, std::span<const uint8_t>(FBytes.data() + start, usable), bigEndian);
      }
      FCarry.assign(FBytes.data() + size - tail, FBytes.data() + size);
      std::replace(AText.begin(), AText.end(), u'\0', kReplacement);
    }
    return true;
  }

 private:
  std::istream& FStream;
  std::vector<uint8_t> FBytes;
  std::vector<uint8_t> FCarry;
  TTextEncoding FEncoding = TTextEncoding::Utf8;
  bool FFirst = true;
  bool FEnded = false;
};

void AppendEscaped(std::u16string& AOut, std::u16string_view AField, char16_t ADelimiter) {
  bool quote = false;
  for (const char16_t c : AField)
    if (c == ADelimiter || c == kQuote || c == kLF || c == kCR) {
      quote = true;
      break;
    }
  if (!quote) {
    AOut.append(AField);
    return;
  }
  AOut.push_back(kQuote);
  for (const char16_t c : AField) {
    if (c == kQuote) AOut.push_back(kQuote);
    AOut.push_back(c);
  }
  AOut.push_back(kQuote);
}

// The name without the extension of its last part: "dir/book.xlsx" gives
// "dir/book"; a dot in a folder name is no extension.
std::u16string RemoveExtension(std::u16string_view AFileName) {
  const size_t slash = AFileName.find_last_of(u'/');
  const size_t dot = AFileName.find_last_of(u'.');
  if (dot == std::u16string_view::npos || (slash != std::u16string_view::npos && dot < slash))
    return std::u16string(AFileName);
  return std::u16string(AFileName.substr(0, dot));
}

}  // namespace

TDelimitedRow ParseDelimitedLine(std::u16string_view ALine, char16_t ADelimiter) {
  TDelimitedRows rows;
  TRowsSink sink{rows, {}};
  TDelimitedScanner<false, TRowsSink> scanner(ADelimiter, sink);
  scanner.Feed(ALine.data(), ALine.size());
  scanner.Finish();
  return std::move(rows.front());
}

TDelimitedRow ParseCsvLine(std::u16string_view ALine) { return ParseDelimitedLine(ALine, u','); }

char16_t DetectTextDelimiter(std::u16string_view AText) {
  const std::u16string_view head = AText.substr(0, std::min(AText.size(), kDetectLimit));
  const auto tabs = std::count(head.begin(), head.end(), u'\t');
  const auto commas = std::count(head.begin(), head.end(), u',');
  return tabs > commas ? u'\t' : u',';
}

bool ParseDelimitedBody(std::u16string_view AText, char16_t ADelimiter, TDelimitedRows& ARows) {
  ARows.clear();
  TRowsSink sink{ARows, {}};
  TDelimitedScanner<true, TRowsSink> scanner(ADelimiter, sink);
  scanner.Feed(AText.data(), AText.size());
  scanner.Finish();
  return !ARows.empty();
}

void TCsvIO::ImportSheet(TWorkbook* AWorkbook, std::istream& AStream, int32_t ASheetIndex) {
  if (AWorkbook == nullptr) return;
  if (AWorkbook->SheetCount() == 0) AWorkbook->AddSheet(u"Sheet1");
  TWorksheet* sheet = AWorkbook->GetSheet(ASheetIndex);
  if (sheet == nullptr) throw Exception(kSheetIndexOutOfRange);
  const TTextDateSystemScope textDates(AWorkbook->Date1904());

  // One modified notification for the whole import, however it ends.
  AWorkbook->BeginUpdate();
  struct TUpdateGuard {
    TWorkbook* Workbook;
    ~TUpdateGuard() { Workbook->EndUpdate(); }
  } guard{AWorkbook};

  std::vector<TCellAddress> old;
  old.reserve(sheet->Cells().Count());
  sheet->Cells().ForEach([&](int32_t ACol, int32_t ARow, const TCellView&) { old.push_back(TCellAddress{ACol, ARow}); });
  for (const TCellAddress& a : old) sheet->ClearCell(a);

  TSheetSink sink(*sheet, AWorkbook->StyleSheet());
  TDelimitedScanner<true, TSheetSink> scanner(u',', sink);
  TStreamTextReader reader(AStream);
  std::u16string text;
  while (reader.Next(text)) scanner.Feed(text.data(), text.size());
  scanner.Finish();
  AWorkbook->MarkModified();
}

void TCsvIO::ExportRange(const TWorkbook* AWorkbook, const TWorksheet* ASheet, std::ostream* AStream,
                         const TCellRange& ARange, const TCsvExportOptions& AOptions) {
  if (ASheet == nullptr || AStream == nullptr) return;
  const TCellRange range = ARange.Normalize();
  const TCorvaniteStyleSheet* styles = AWorkbook != nullptr ? &AWorkbook->StyleSheet() : nullptr;
  // Positions outside the sheet hold nothing; rows and columns are walked
  // within it only.
  const int32_t firstRow = std::max(range.StartRow, 1);
  const int32_t lastRow = std::min(range.EndRow, kMaxRows);
  const int32_t firstCol = std::max(range.StartCol, 1);
  const int32_t lastCol = std::min(range.EndCol, kMaxCols);

  std::string out;
  out.reserve(kWriteChunk + 4096);
  if (AOptions.Utf8Bom && AStream->tellp() == std::streampos(0)) out = "\xEF\xBB\xBF";
  std::u16string line;
  auto flush = [&] {
    AStream->write(out.data(), static_cast<std::streamsize>(out.size()));
    out.clear();
    if (AStream->bad()) throw Exception(u"The stream cannot be written");
  };
  for (int32_t row = firstRow; row <= lastRow; ++row) {
    line.clear();
    for (int32_t col = firstCol; col <= lastCol; ++col) {
      if (col > firstCol) line.push_back(AOptions.Delimiter);
      AppendEscaped(line, ASheet->GetDisplayText(TCellAddress{col, row}, styles), AOptions.Delimiter);
    }
    line.append(u"\r\n");
    AppendUtf16AsUtf8(out, line);
    if (out.size() >= kWriteChunk) flush();
  }
  flush();
  AStream->flush();
}

void TCsvIO::ExportSheet(const TWorkbook* AWorkbook, std::ostream& AStream, int32_t ASheetIndex) {
  if (AWorkbook == nullptr) return;
  const TWorksheet* sheet = AWorkbook->GetSheet(ASheetIndex);
  if (sheet == nullptr) throw Exception(kSheetIndexOutOfRange);
  ExportRange(AWorkbook, sheet, &AStream, TCellRange::Create(1, 1, sheet->UsedMaxCol(), sheet->UsedMaxRow()),
              TCsvExportOptions::Default());
}

void TCsvIO::ExportWithOptions(const TWorkbook* AWorkbook, std::u16string_view ABaseFileName,
                               const TCsvExportOptions& AOptions, int32_t AActiveSheetIndex) {
  if (AWorkbook == nullptr) return;
  const std::u16string base = RemoveExtension(ABaseFileName);
  auto write = [&](const TWorksheet* ASheet, const std::u16string& AFileName, const TCellRange& ARange) {
    SaveToFileViaTemp(AFileName, [&](std::ostream& AStream) { ExportRange(AWorkbook, ASheet, &AStream, ARange, AOptions); });
  };
  auto usedRange = [](const TWorksheet& ASheet) {
    return TCellRange::Create(1, 1, ASheet.UsedMaxCol(), ASheet.UsedMaxRow());
  };
  switch (AOptions.What) {
    case pwSelection:
      write(AWorkbook->GetSheet(AActiveSheetIndex), base + u".csv", AOptions.Selection);
      break;
    case pwEntireWorkbook: {
      // Sheets whose names sanitise alike get numbered names, so that no
      // file is written over another (compared ignoring ASCII case, as many
      // file systems do).
      std::set<std::u16string> taken;
      for (int32_t i = 0; i < AWorkbook->SheetCount(); ++i) {
        const TWorksheet* sheet = AWorkbook->GetSheet(i);
        if (!sheet->IsVisible()) continue;
        if (i == AActiveSheetIndex) {
          write(sheet, base + u".csv", usedRange(*sheet));
          continue;
        }
        const std::u16string part = SanitizeFileNamePart(sheet->Name);
        std::u16string suffix = part;
        for (int n = 2; taken.count(AsciiUpperCase(suffix)) != 0; ++n) suffix = part + u"_" + IntToText(n);
        taken.insert(AsciiUpperCase(suffix));
        write(sheet, base + u"_" + suffix + u".csv", usedRange(*sheet));
      }
      break;
    }
    default: {
      const TWorksheet* sheet = AWorkbook->GetSheet(AActiveSheetIndex);
      if (sheet == nullptr) throw Exception(kSheetIndexOutOfRange);
      write(sheet, base + u".csv", usedRange(*sheet));
      break;
    }
  }
}

void TCsvIO::LoadFromFile(TWorkbook* AWorkbook, const std::u16string& AFileName) {
  TFileReadStreamPtr stream;
  bool isTempCopy = false;
  OpenSharedReadStream(AFileName, stream, isTempCopy);
  ImportSheet(AWorkbook, *stream, 0);
}

void TCsvIO::SaveToFile(const TWorkbook* AWorkbook, const std::u16string& AFileName, int32_t ASheetIndex) {
  ExportWithOptions(AWorkbook, AFileName, TCsvExportOptions::Default(), ASheetIndex);
}

std::u16string TCsvIO::EscapeCsvField(std::u16string_view AField, char16_t ADelimiter) {
  std::u16string out;
  AppendEscaped(out, AField, ADelimiter);
  return out;
}

std::u16string TCsvIO::SanitizeFileNamePart(std::u16string_view AName) {
  std::u16string out(AName);
  for (char16_t& c : out)
    if (!(IsAsciiLetter(c) || IsAsciiDigit(c) || c == u' ' || c == u'_' || c == u'-')) c = u'_';
  const size_t first = out.find_first_not_of(u' ');
  if (first == std::u16string::npos) return u"Sheet";
  const size_t last = out.find_last_not_of(u' ');
  return out.substr(first, last - first + 1);
}

}  // namespace corvanite
