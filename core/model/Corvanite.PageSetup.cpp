#include "Corvanite.PageSetup.h"

#include <algorithm>
#include <array>

#include "Corvanite.Base.Text.h"
#include "Corvanite.Structure.h"

namespace corvanite {

namespace {

struct TPaperEntry {
  double Width;
  double Height;
};

// Portrait inches by TPaperSize ordinal; the OOXML number is the ordinal + 1.
constexpr std::array<TPaperEntry, 15> kPaperTable{{{8.5, 11},
                                                   {8.5, 11},
                                                   {11, 17},
                                                   {17, 11},
                                                   {8.5, 14},
                                                   {5.5, 8.5},
                                                   {7.25, 10.5},
                                                   {11.69, 16.54},
                                                   {8.27, 11.69},
                                                   {8.27, 11.69},
                                                   {5.83, 8.27},
                                                   {9.84, 13.9},
                                                   {6.93, 9.84},
                                                   {8.5, 13},
                                                   {8.5, 10.83}}};

}  // namespace

bool PaperSizeDimensionsInches(TPaperSize ASize, double& AWidth, double& AHeight) noexcept {
  if (ASize < kPaperTable.size()) {
    AWidth = kPaperTable[ASize].Width;
    AHeight = kPaperTable[ASize].Height;
    return true;
  }
  AWidth = 8.5;
  AHeight = 11.0;
  return false;
}

int32_t PaperSizeToOOXML(TPaperSize ASize) noexcept {
  return ASize < kPaperTable.size() ? static_cast<int32_t>(ASize) + 1 : 0;
}

TPaperSize PaperSizeFromOOXML(int32_t ACode) noexcept {
  return ACode >= 1 && ACode <= static_cast<int32_t>(kPaperTable.size()) ? static_cast<TPaperSize>(ACode - 1)
                                                                          : psCustom;
}

// TPageSetup

void TPageSetup::Assign(const TPageSetup* ASource) {
  if (ASource == nullptr || ASource == this) return;
  *this = *ASource;
}

void TPageSetup::SetPaperSize(TPaperSize ASize) noexcept {
  FPaperSize = ASize;
  if (ASize == psCustom) return;
  double width = 0;
  double height = 0;
  if (PaperSizeDimensionsInches(ASize, width, height)) {
    FPaperWidthInches = width;
    FPaperHeightInches = height;
  }
}

double TPageSetup::GetPaperWidthInches() const noexcept {
  double width = 0;
  double height = 0;
  return FPaperSize != psCustom && PaperSizeDimensionsInches(FPaperSize, width, height) ? width : FPaperWidthInches;
}

double TPageSetup::GetPaperHeightInches() const noexcept {
  double width = 0;
  double height = 0;
  return FPaperSize != psCustom && PaperSizeDimensionsInches(FPaperSize, width, height) ? height
                                                                                         : FPaperHeightInches;
}

void TPageSetup::ClearPrintArea() noexcept {
  FHasPrintArea = false;
  FPrintArea = TCellRange{};
}

void TPageSetup::SetPrintArea(const TCellRange& ARange) noexcept {
  FPrintArea = ARange.Normalize();
  FHasPrintArea = FPrintArea.StartCol >= 1 && FPrintArea.StartRow >= 1;
}

void TPageSetup::ClearPrintTitles() noexcept {
  FHasTitleRows = false;
  FHasTitleCols = false;
  FTitleRows = TCellRange{};
  FTitleCols = TCellRange{};
}

void TPageSetup::SetTitleRows(int32_t AStartRow, int32_t AEndRow) noexcept {
  if (AStartRow >= 1 && AEndRow >= AStartRow) {
    FTitleRows = TCellRange::Create(1, AStartRow, kMaxCols, AEndRow);
    FHasTitleRows = true;
  } else {
    FHasTitleRows = false;
  }
}

void TPageSetup::SetTitleCols(int32_t AStartCol, int32_t AEndCol) noexcept {
  if (AStartCol >= 1 && AEndCol >= AStartCol) {
    FTitleCols = TCellRange::Create(AStartCol, 1, AEndCol, kMaxRows);
    FHasTitleCols = true;
  } else {
    FHasTitleCols = false;
  }
}

namespace {

void AddBreak(std::vector<int32_t>& ABreaks, int32_t AIndex) {
  if (AIndex < 2) return;
  const auto it = std::lower_bound(ABreaks.begin(), ABreaks.end(), AIndex);
  if (it != ABreaks.end() && *it == AIndex) return;
  ABreaks.insert(it, AIndex);
}

}  // namespace

void TPageSetup::AddRowBreak(int32_t ARow) { AddBreak(FRowBreaks, ARow); }

void TPageSetup::AddColBreak(int32_t ACol) { AddBreak(FColBreaks, ACol); }

void TPageSetup::ClearBreaks() noexcept {
  FRowBreaks.clear();
  FColBreaks.clear();
}

TCellRange TPageSetup::PrintAreaOrUsed(int32_t AUsedMaxCol, int32_t AUsedMaxRow) const noexcept {
  if (FHasPrintArea) return FPrintArea.Normalize();
  return TCellRange::Create(1, 1, std::max(1, AUsedMaxCol), std::max(1, AUsedMaxRow));
}

// Structure

namespace {

int32_t ShiftAxisLimit(TShiftAxis AAxis) noexcept { return AAxis == saRows ? kMaxRows : kMaxCols; }

void AxisSpan(const TCellRange& ARange, TShiftAxis AAxis, int32_t& AStart, int32_t& AEnd) noexcept {
  AStart = AAxis == saRows ? ARange.StartRow : ARange.StartCol;
  AEnd = AAxis == saRows ? ARange.EndRow : ARange.EndCol;
}

// Limits an adjusted range to the sheet on the axis; false when nothing of it
// is left inside.
bool ClampToSheet(TCellRange& ARange, TShiftAxis AAxis) noexcept {
  int32_t& start = AAxis == saRows ? ARange.StartRow : ARange.StartCol;
  int32_t& end = AAxis == saRows ? ARange.EndRow : ARange.EndCol;
  const int32_t limit = ShiftAxisLimit(AAxis);
  if (start > limit || end < 1) return false;
  start = std::max(start, 1);
  end = std::min(end, limit);
  return true;
}

bool SpansAxis(const TCellRange& ARange, TShiftAxis AAxis) noexcept {
  int32_t start = 0;
  int32_t end = 0;
  AxisSpan(ARange.Normalize(), AAxis, start, end);
  return start <= 1 && end >= ShiftAxisLimit(AAxis);
}

// A range spanning the whole axis stays as it is.
bool ShiftRange(TCellRange& ARange, TShiftAxis AAxis, int32_t AStart, int32_t ADelta) noexcept {
  if (SpansAxis(ARange, AAxis)) return true;
  bool deleted = false;
  const TCellRange shifted = AdjustRange(ARange, AAxis, AStart, ADelta, deleted);
  if (deleted) return false;
  ARange = shifted;
  return ClampToSheet(ARange, AAxis);
}

bool MoveRange(TCellRange& ARange, TShiftAxis AAxis, int32_t AStart, int32_t ACount, int32_t AFinalStart) noexcept {
  if (SpansAxis(ARange, AAxis)) return true;
  ARange = AdjustRangeForMove(ARange, AAxis, AStart, ACount, AFinalStart);
  return ClampToSheet(ARange, AAxis);
}

void ShiftBreaks(std::vector<int32_t>& ABreaks, int32_t AStart, int32_t ADelta, int32_t ALimit) {
  std::vector<int32_t> shifted;
  shifted.reserve(ABreaks.size());
  for (const int32_t index : ABreaks) {
    bool deleted = false;
    const int32_t moved = ShiftIndex(index, AStart, ADelta, deleted);
    if (!deleted && moved >= 2 && moved <= ALimit) shifted.push_back(moved);
  }
  ABreaks = std::move(shifted);
}

void MoveBreaks(std::vector<int32_t>& ABreaks, int32_t AStart, int32_t ACount, int32_t AFinalStart, int32_t ALimit) {
  std::vector<int32_t> moved;
  moved.reserve(ABreaks.size());
  for (const int32_t index : ABreaks) {
    const int32_t target = MoveIndex(index, AStart, ACount, AFinalStart);
    if (target >= 2 && target <= ALimit) moved.push_back(target);
  }
  std::sort(moved.begin(), moved.end());
  moved.erase(std::unique(moved.begin(), moved.end()), moved.end());
  ABreaks = std::move(moved);
}

}  // namespace

void TPageSetup::ShiftRows(int32_t AStartRow, int32_t ADelta) {
  if (ADelta == 0) return;
  if (FHasPrintArea && !ShiftRange(FPrintArea, saRows, AStartRow, ADelta)) ClearPrintArea();
  if (FHasTitleRows && !ShiftRange(FTitleRows, saRows, AStartRow, ADelta)) {
    FHasTitleRows = false;
    FTitleRows = TCellRange{};
  }
  ShiftBreaks(FRowBreaks, AStartRow, ADelta, kMaxRows);
}

void TPageSetup::ShiftColumns(int32_t AStartCol, int32_t ADelta) {
  if (ADelta == 0) return;
  if (FHasPrintArea && !ShiftRange(FPrintArea, saColumns, AStartCol, ADelta)) ClearPrintArea();
  if (FHasTitleCols && !ShiftRange(FTitleCols, saColumns, AStartCol, ADelta)) {
    FHasTitleCols = false;
    FTitleCols = TCellRange{};
  }
  ShiftBreaks(FColBreaks, AStartCol, ADelta, kMaxCols);
}

void TPageSetup::MoveRows(int32_t AStartRow, int32_t ACount, int32_t AFinalStart) {
  if (ACount < 1 || AFinalStart == AStartRow) return;
  if (FHasPrintArea && !MoveRange(FPrintArea, saRows, AStartRow, ACount, AFinalStart)) ClearPrintArea();
  if (FHasTitleRows && !MoveRange(FTitleRows, saRows, AStartRow, ACount, AFinalStart)) {
    FHasTitleRows = false;
    FTitleRows = TCellRange{};
  }
  MoveBreaks(FRowBreaks, AStartRow, ACount, AFinalStart, kMaxRows);
}

void TPageSetup::MoveColumns(int32_t AStartCol, int32_t ACount, int32_t AFinalStart) {
  if (ACount < 1 || AFinalStart == AStartCol) return;
  if (FHasPrintArea && !MoveRange(FPrintArea, saColumns, AStartCol, ACount, AFinalStart)) ClearPrintArea();
  if (FHasTitleCols && !MoveRange(FTitleCols, saColumns, AStartCol, ACount, AFinalStart)) {
    FHasTitleCols = false;
    FTitleCols = TCellRange{};
  }
  MoveBreaks(FColBreaks, AStartCol, ACount, AFinalStart, kMaxCols);
}

// TPageSetupNamedRangeHelper

namespace {

bool AllDigits(std::u16string_view AText) noexcept {
  return std::all_of(AText.begin(), AText.end(), [](char16_t C) { return IsAsciiDigit(C); });
}

// R1C1 forms: R, C, Rn, Cn, RC, RnCn and the like.
bool LooksLikeR1C1(std::u16string_view AName) noexcept {
  size_t i = 0;
  const auto digits = [&] {
    while (i < AName.size() && IsAsciiDigit(AName[i])) ++i;
  };
  if (i < AName.size() && AsciiUpper(AName[i]) == u'R') {
    ++i;
    digits();
  }
  if (i < AName.size() && AsciiUpper(AName[i]) == u'C') {
    ++i;
    digits();
  }
  return i > 0 && i == AName.size();
}

// The name as a reference prefix: kept when it is a plain identifier that
// cannot be read as a cell reference, else in apostrophes with inner ones doubled.
std::u16string PrefixSheetName(std::u16string_view AName) {
  if (AName.empty() ||
      (IsPlainSheetName(AName) && !TCellAddress::FromA1(AName).IsValid() && !LooksLikeR1C1(AName)))
    return std::u16string(AName);
  return QuoteSheetName(AName);
}

// A positive whole number of digits only that fits 32 bits; 0 otherwise.
int32_t PositiveInteger(std::u16string_view AText) noexcept {
  if (AText.empty() || !AllDigits(AText)) return 0;
  int64_t value = 0;
  for (const char16_t c : AText) {
    value = value * 10 + (c - u'0');
    if (value > INT32_MAX) return 0;
  }
  return static_cast<int32_t>(value);
}

bool NamesSheet(std::u16string_view APieceSheet, std::u16string_view ASheetName) noexcept {
  return ASheetName.empty() || SameTextAscii(APieceSheet, ASheetName);
}

// Calls AOnRange with every trimmed piece of AExpr that parses and names the sheet.
template <class TOnRange>
void ForEachSheetPiece(std::u16string_view AExpr, std::u16string_view ASheetName, TOnRange AOnRange) {
  size_t start = 0;
  while (start <= AExpr.size()) {
    size_t comma = AExpr.find(u',', start);
    if (comma == std::u16string_view::npos) comma = AExpr.size();
    std::u16string sheet;
    TCellRange range;
    if (TPageSetupNamedRangeHelper::TryParseSheetRange(TrimView(AExpr.substr(start, comma - start)), sheet, range) &&
        NamesSheet(sheet, ASheetName))
      AOnRange(range);
    start = comma + 1;
  }
}

}  // namespace

std::u16string TPageSetupNamedRangeHelper::FormatPrintAreaExpr(std::u16string_view ASheetName,
                                                               const TCellRange& ARange) {
  const TCellRange r = ARange.Normalize();
  return PrefixSheetName(ASheetName) + u"!$" + ColToLetters(r.StartCol) + u"$" + IntToText(r.StartRow) + u":$" +
         ColToLetters(r.EndCol) + u"$" + IntToText(r.EndRow);
}

std::u16string TPageSetupNamedRangeHelper::FormatPrintTitlesExpr(std::u16string_view ASheetName, bool AHasTitleRows,
                                                                 const TCellRange& ATitleRows, bool AHasTitleCols,
                                                                 const TCellRange& ATitleCols) {
  const std::u16string name = PrefixSheetName(ASheetName);
  std::u16string result;
  if (AHasTitleCols)
    result = name + u"!$" + ColToLetters(ATitleCols.StartCol) + u":$" + ColToLetters(ATitleCols.EndCol);
  if (AHasTitleRows) {
    if (!result.empty()) result += u',';
    result += name + u"!$" + IntToText(ATitleRows.StartRow) + u":$" + IntToText(ATitleRows.EndRow);
  }
  return result;
}

bool TPageSetupNamedRangeHelper::TryParseSheetRange(std::u16string_view AExpr, std::u16string& ASheetName,
                                                    TCellRange& ARange) {
  ASheetName.clear();
  ARange = TCellRange{};
  const std::u16string_view text = TrimView(AExpr);
  const size_t bang = text.find(u'!');
  if (bang == std::u16string_view::npos) return false;

  std::u16string_view name = TrimView(text.substr(0, bang));
  if (name.size() >= 2 && name.front() == u'\'' && name.back() == u'\'') {
    name = name.substr(1, name.size() - 2);
    for (size_t i = 0; i < name.size(); ++i) {
      ASheetName += name[i];
      if (name[i] == u'\'' && i + 1 < name.size() && name[i + 1] == u'\'') ++i;
    }
  } else {
    ASheetName.assign(name);
  }

  std::u16string reference;
  for (const char16_t c : text.substr(bang + 1))
    if (c != u'$') reference += c;
  const size_t colon = reference.find(u':');
  const std::u16string_view ref = reference;
  const std::u16string_view first = colon == std::u16string::npos ? ref : ref.substr(0, colon);
  const std::u16string_view second = colon == std::u16string::npos ? ref : ref.substr(colon + 1);

  const int32_t firstCol = LettersToCol(first);
  const int32_t secondCol = LettersToCol(second);
  if (firstCol > 0 && secondCol > 0) {
    ARange = TCellRange::Create(firstCol, 1, secondCol, kMaxRows);
    return true;
  }
  const int32_t firstRow = PositiveInteger(first);
  const int32_t secondRow = PositiveInteger(second);
  if (firstRow > 0 && secondRow > 0) {
    ARange = TCellRange::Create(1, firstRow, kMaxCols, secondRow);
    return true;
  }
  const TCellAddress a = TCellAddress::FromA1(first);
  const TCellAddress b = TCellAddress::FromA1(second);
  if (a.IsValid() && b.IsValid()) {
    ARange = TCellRange::Create(a.Col, a.Row, b.Col, b.Row).Normalize();
    return true;
  }
  return false;
}

void TPageSetupNamedRangeHelper::ApplyPrintAreaExpr(TPageSetup* APageSetup, std::u16string_view ASheetName,
                                                    std::u16string_view AExpr) {
  if (APageSetup == nullptr) return;
  bool found = false;
  TCellRange box;
  ForEachSheetPiece(AExpr, ASheetName, [&](const TCellRange& ARange) {
    if (!found) {
      box = ARange;
      found = true;
      return;
    }
    box.StartCol = std::min(box.StartCol, ARange.StartCol);
    box.StartRow = std::min(box.StartRow, ARange.StartRow);
    box.EndCol = std::max(box.EndCol, ARange.EndCol);
    box.EndRow = std::max(box.EndRow, ARange.EndRow);
  });
  if (found) APageSetup->SetPrintArea(box);
}

void TPageSetupNamedRangeHelper::ApplyPrintTitlesExpr(TPageSetup* APageSetup, std::u16string_view ASheetName,
                                                      std::u16string_view AExpr) {
  if (APageSetup == nullptr) return;
  ForEachSheetPiece(AExpr, ASheetName, [&](const TCellRange& ARange) {
    if (ARange.StartRow == 1 && ARange.EndRow == kMaxRows)
      APageSetup->SetTitleCols(ARange.StartCol, ARange.EndCol);
    else if (ARange.StartCol == 1 && ARange.EndCol == kMaxCols)
      APageSetup->SetTitleRows(ARange.StartRow, ARange.EndRow);
  });
}

}  // namespace corvanite
