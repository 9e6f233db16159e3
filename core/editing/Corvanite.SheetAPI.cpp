/*
 * Reads and edits worksheet cells through small references that pair a sheet pointer with an
 * address or a block. Apart from Clear, a cell edit loads a copy of the cell, changes it and
 * stores it back, so several edits in a row cost several stores. Format edits go through
 * EditFormat, which first makes sure the cell has a format of its own to change. Range edits
 * repeat the cell edit through ForEachCell or, for value and formula tables, index by index. Null
 * sheets are tolerated: reads then see an empty cell and writes do nothing.
 */
#include "Corvanite.SheetAPI.h"

#include <cmath>

#include "Corvanite.Base.Exception.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.DateSerial.h"
#include "Corvanite.HtmlRichText.h"
#include "Corvanite.NumberFormat.h"
#include "Corvanite.StyleSheet.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

namespace {

constexpr char16_t kInvalidCellAddress[] = u"Invalid cell address: ";
constexpr char16_t kInvalidRange[] = u"Invalid range: ";
constexpr char16_t kInvalidDate[] = u"Invalid date";

// Picks the overload by the variant's active alternative, so a new alternative in TSheetValue
// needs an overload here too. Both empty markers end up as the same empty cell value.
TCellValue ToCellValue(const TSheetValue& AValue) {
  struct TVisitor {
    TCellValue operator()(TSheetEmpty) const { return TCellValue::Empty(); }
    TCellValue operator()(TSheetNull) const { return TCellValue::Empty(); }
    TCellValue operator()(bool AValue) const { return TCellValue::FromBoolean(AValue); }
    // Cell numbers are doubles, which hold integers exactly up to 2^53. Beyond that neighbours
    // merge: 9007199254740993 becomes 9007199254740992.
    TCellValue operator()(int64_t AValue) const { return TCellValue::FromNumber(static_cast<double>(AValue)); }
    TCellValue operator()(double AValue) const { return TCellValue::FromNumber(AValue); }
    TCellValue operator()(const std::u16string& AValue) const { return TCellValue::FromText(AValue); }
    // The serial alone is kept, so the cell value no longer knows it was a date. SetValue makes up
    // for this with a number format.
    TCellValue operator()(const TSheetDate& AValue) const { return TCellValue::FromNumber(AValue.Serial); }
  };
  return std::visit(TVisitor{}, AValue);
}

// Not an exact inverse of ToCellValue: a date comes back as a plain double, an int64_t as a
// double, and errors and formulas as strings. A caller can't tell these strings from real text by
// the variant alone.
TSheetValue FromCellValue(const TCellValue& AValue) {
  switch (AValue.Kind) {
    case cvkText: return AValue.Text;
    case cvkNumber: return AValue.Number;
    case cvkBoolean: return AValue.BooleanValue;
    case cvkError: return ErrorCodeToString(AValue.ErrorCode);
    case cvkFormula: return AValue.Formula;
    // An empty cell reads as TSheetNull, so a cell written with TSheetEmpty does not compare equal
    // to what was written.
    default: return TSheetNull{};
  }
}

// Drops what was derived from the previous value. Without this, GetPlainText would go on showing
// the old runs, which it prefers to the value, and GetAsNumber could return an old cached number
// for a cell that now holds text.
void ClearValueParts(TCell& ACell) {
  ACell.RichText.clear();
  ACell.ClearCachedResult();
}

}  // namespace

// ---- TSheetDate ----

TSheetDate TSheetDate::FromDate(int32_t AYear, int32_t AMonth, int32_t ADay) {
  double serial = 0;
  if (!EncodeDateSerial(AYear, AMonth, ADay, serial)) throw Exception(kInvalidDate);
  return TSheetDate{serial};
}

TSheetDate TSheetDate::FromDateTime(int32_t AYear, int32_t AMonth, int32_t ADay, int32_t AHour, int32_t AMinute,
                                    int32_t ASecond) {
  // The upper bounds are 23, 59 and 59, so 24:00:00 and a leap second of 60 are rejected instead
  // of rolling over. The time is checked before the date, but both failures raise the same
  // message.
  if (AHour < 0 || AHour > 23 || AMinute < 0 || AMinute > 59 || ASecond < 0 || ASecond > 59)
    throw Exception(kInvalidDate);
  TSheetDate date = FromDate(AYear, AMonth, ADay);
  // The serial counts days, so the time is added as a fraction of one: 18:00:00 adds 0.75.
  date.Serial += EncodeTimeOfDay(AHour, AMinute, ASecond);
  return date;
}

// A fractional part means a time of day: 45000.5 has one, 45000 does not. Midnight adds nothing,
// so a value built by FromDateTime with 00:00:00 counts as a pure date.
bool TSheetDate::HasTime() const noexcept { return Serial != std::floor(Serial); }

// ---- Runs ----

TCellFontInfo RichFont(std::u16string AName, float ASize, bool ABold, bool AItalic, TColor AColor) {
  TCellFontInfo font = TCellFontInfo::Default();
  font.Name = std::move(AName);
  font.Size = ASize;
  font.Bold = ABold;
  font.Italic = AItalic;
  if (AColor != clDefault) font.Color = SheetColorToRef(AColor);
  return font;
}

TRichTextRun RichRun(std::u16string AText, TRichFlags AFlags, TColor AColor, std::u16string_view AFontName,
                     float ASize) {
  TRichTextRun run;
  run.Text = std::move(AText);
  run.Font = TCellFontInfo::Default();
  if (!AFontName.empty()) run.Font.Name = std::u16string(AFontName);
  // Zero and negative sizes both keep the default size.
  if (ASize > 0) run.Font.Size = ASize;
  run.Font.Bold = AFlags.Contains(rfBold);
  run.Font.Italic = AFlags.Contains(rfItalic);
  // Underline is a style, not a Boolean, so it is touched just when the flag is set. Bold, italic
  // and strikeout are overwritten either way.
  if (AFlags.Contains(rfUnderline)) run.Font.Underline = usSingle;
  run.Font.Strikethrough = AFlags.Contains(rfStrikeout);
  if (AColor != clDefault) run.Font.Color = SheetColorToRef(AColor);
  return run;
}

TRichTextRun RichRun(std::u16string AText, const TCellFontInfo& AFont) { return TRichTextRun{std::move(AText), AFont}; }

// ---- TSheetCellRef ----

TSheetCellRef TSheetCellRef::Create(TWorksheet* ASheet, std::u16string_view A1, const TCorvaniteStyleSheet* AStyles) {
  // The address is checked before a reference exists, so a bad text raises here and not at the
  // first read or write. CreateAddr skips this check.
  const TCellAddress address = TCellAddress::FromA1(A1);
  if (!address.IsValid()) throw Exception(kInvalidCellAddress + std::u16string(A1));
  return TSheetCellRef(ASheet, address, AStyles);
}

// Hands out a copy of the cell. Changes to it reach the sheet only when the caller passes it to
// Store.
TCell TSheetCellRef::Load() const {
  if (FSheet == nullptr || !FAddr.IsValid()) return TCell::CreateEmpty();
  return FSheet->GetCell(FAddr);
}

void TSheetCellRef::Store(const TCell& ACell) const {
  if (FSheet != nullptr) FSheet->SetCell(FAddr, ACell);
}

// Seeds the cell's own format once. The early return protects edits already made; without it, each
// setter would reset the format to the style and lose the previous setter's change.
void TSheetCellRef::EnsureFormat(TCell& ACell) const {
  if (ACell.HasFormatOverride) return;
  ACell.HasFormatOverride = true;
  // Style index 0 counts as unstyled here, so it starts from the default format even when a style
  // sheet is known.
  ACell.FormatOverride =
      FStyles != nullptr && ACell.StyleIndex != 0 ? FStyles->ResolveFormat(ACell.StyleIndex) : TCellFormat::Default();
}

// The callback runs exactly once, on the loaded copy, and the store follows even if it changed
// nothing. Setters that move a captured string into the format rely on that single call.
void TSheetCellRef::EditFormat(const std::function<void(TCellFormat&)>& AEdit) const {
  TCell cell = Load();
  EnsureFormat(cell);
  AEdit(cell.FormatOverride);
  Store(cell);
}

const TCellFormat* TSheetCellRef::OwnFormat(const TCell& ACell) const noexcept {
  return ACell.HasFormatOverride ? &ACell.FormatOverride : nullptr;
}

TSheetValue TSheetCellRef::GetValue() const {
  const TCell cell = Load();
  // Without a cached result the formula falls through to the next line, where it reads as its own
  // text.
  if (cell.Value.Kind == cvkFormula && cell.HasCachedValue) return FromCellValue(cell.CachedValue);
  return FromCellValue(cell.Value);
}

// Loading first keeps the style and own format, since just the value parts are replaced. Values
// other than dates leave the number format alone, so writing 5 over a date keeps the date format.
void TSheetCellRef::SetValue(const TSheetValue& AValue) const {
  TCell cell = Load();
  cell.Value = ToCellValue(AValue);
  ClearValueParts(cell);
  if (const auto* date = std::get_if<TSheetDate>(&AValue)) {
    // A date keeps a date format the cell already shows, else gets one.
    const std::u16string current = cell.HasFormatOverride ? cell.FormatOverride.NumberFormat
                                   : FStyles != nullptr && cell.StyleIndex != 0
                                       ? FStyles->ResolveFormat(cell.StyleIndex).NumberFormat
                                       : std::u16string(u"General");
    if (!IsDateTimeFormatCode(current)) {
      EnsureFormat(cell);
      // The choice follows the serial: 45000 gets yyyy-mm-dd and 45000.5 gets yyyy-mm-dd hh:mm:ss.
      cell.FormatOverride.NumberFormat = date->HasTime() ? kSheetDateTimeFormat : kSheetDateFormat;
    }
  }
  Store(cell);
}

std::u16string TSheetCellRef::GetFormula() const {
  const TCell cell = Load();
  return cell.Value.Kind == cvkFormula ? cell.Value.Formula : std::u16string();
}

// Replaces the value but computes nothing: the old cached result is dropped, so GetValue returns
// the formula text until a result is stored.
void TSheetCellRef::SetFormula(std::u16string_view AFormula) const {
  TCell cell = Load();
  cell.Value = TCellValue::FromFormula(Trim(AFormula));
  ClearValueParts(cell);
  Store(cell);
}

// Text is not parsed, so a cell holding the text "12" gives 0. A result of 0 therefore does not
// prove that the cell holds a number.
double TSheetCellRef::GetAsNumber() const {
  const TCell cell = Load();
  if (cell.Value.Kind == cvkNumber) return cell.Value.Number;
  if (cell.HasCachedValue && cell.CachedValue.Kind == cvkNumber) return cell.CachedValue.Number;
  return 0;
}

bool TSheetCellRef::GetAsBoolean() const {
  const TCell cell = Load();
  return cell.Value.Kind == cvkBoolean && cell.Value.BooleanValue;
}

// Runs win over the value. A formula gives its text here even when a result is cached, which
// differs from GetValue.
std::u16string TSheetCellRef::GetPlainText() const {
  const TCell cell = Load();
  if (!cell.RichText.empty()) return RichTextToPlain(cell.RichText);
  switch (cell.Value.Kind) {
    case cvkText: return cell.Value.Text;
    case cvkNumber: return NumberToGeneralText(cell.Value.Number);
    case cvkBoolean: return cell.Value.BooleanValue ? u"TRUE" : u"FALSE";
    case cvkFormula: return cell.Value.Formula;
    default: return {};
  }
}

bool TSheetCellRef::GetHasRichText() const { return !Load().RichText.empty(); }

// A styled cell without an own format reads General here, although SetValue does look at the style
// when it decides whether a date needs a format.
std::u16string TSheetCellRef::GetNumberFormat() const {
  const TCell cell = Load();
  return cell.HasFormatOverride ? cell.FormatOverride.NumberFormat : std::u16string(u"General");
}
void TSheetCellRef::SetNumberFormat(std::u16string AValue) const {
  EditFormat([&](TCellFormat& F) { F.NumberFormat = std::move(AValue); });
}

std::u16string TSheetCellRef::GetFontName() const {
  const TCell cell = Load();
  return cell.HasFormatOverride ? cell.FormatOverride.Font.Name : TCellFontInfo::Default().Name;
}
void TSheetCellRef::SetFontName(std::u16string AValue) const {
  EditFormat([&](TCellFormat& F) { F.Font.Name = std::move(AValue); });
}

float TSheetCellRef::GetFontSize() const {
  const TCell cell = Load();
  return cell.HasFormatOverride ? cell.FormatOverride.Font.Size : TCellFontInfo::Default().Size;
}
void TSheetCellRef::SetFontSize(float AValue) const {
  EditFormat([&](TCellFormat& F) { F.Font.Size = AValue; });
}

bool TSheetCellRef::GetFontBold() const {
  const TCell cell = Load();
  return cell.HasFormatOverride && cell.FormatOverride.Font.Bold;
}
void TSheetCellRef::SetFontBold(bool AValue) const {
  EditFormat([&](TCellFormat& F) { F.Font.Bold = AValue; });
}

bool TSheetCellRef::GetFontItalic() const {
  const TCell cell = Load();
  return cell.HasFormatOverride && cell.FormatOverride.Font.Italic;
}
void TSheetCellRef::SetFontItalic(bool AValue) const {
  EditFormat([&](TCellFormat& F) { F.Font.Italic = AValue; });
}

// Any underline style other than usNone reads as true. Writing true back stores usSingle, so
// reading and rewriting the flag can change the style.
bool TSheetCellRef::GetFontUnderline() const {
  const TCell cell = Load();
  return cell.HasFormatOverride && cell.FormatOverride.Font.Underline != usNone;
}
void TSheetCellRef::SetFontUnderline(bool AValue) const {
  EditFormat([&](TCellFormat& F) { F.Font.Underline = AValue ? usSingle : usNone; });
}

TColor TSheetCellRef::GetFontColor() const {
  const TCell cell = Load();
  return SheetRefToColor(cell.HasFormatOverride ? cell.FormatOverride.Font.Color : TCellFontInfo::Default().Color);
}
void TSheetCellRef::SetFontColor(TColor AValue) const {
  EditFormat([&](TCellFormat& F) { F.Font.Color = SheetColorToRef(AValue); });
}

// Cells without an own format and fills of another pattern type both give clDefault, so that
// answer does not prove that the cell shows no fill.
TColor TSheetCellRef::GetFillColor() const {
  const TCell cell = Load();
  if (cell.HasFormatOverride && cell.FormatOverride.Fill.PatternType == 1)
    return SheetRefToColor(cell.FormatOverride.Fill.ForegroundColor);
  return clDefault;
}
void TSheetCellRef::SetFillColor(TColor AValue) const {
  // Replaces the whole fill, including any earlier pattern, and not just its colour.
  EditFormat([&](TCellFormat& F) { F.Fill = TCellFillInfo::Solid(SheetColorToRef(AValue)); });
}

THorizontalAlignment TSheetCellRef::GetHAlign() const {
  const TCell cell = Load();
  return cell.HasFormatOverride ? cell.FormatOverride.Alignment.Horizontal : haGeneral;
}
void TSheetCellRef::SetHAlign(THorizontalAlignment AValue) const {
  EditFormat([&](TCellFormat& F) { F.Alignment.Horizontal = AValue; });
}

TVerticalAlignment TSheetCellRef::GetVAlign() const {
  const TCell cell = Load();
  return cell.HasFormatOverride ? cell.FormatOverride.Alignment.Vertical : vaBottom;
}
void TSheetCellRef::SetVAlign(TVerticalAlignment AValue) const {
  EditFormat([&](TCellFormat& F) { F.Alignment.Vertical = AValue; });
}

bool TSheetCellRef::GetWrapText() const {
  const TCell cell = Load();
  return cell.HasFormatOverride && cell.FormatOverride.Alignment.WrapText;
}
void TSheetCellRef::SetWrapText(bool AValue) const {
  EditFormat([&](TCellFormat& F) { F.Alignment.WrapText = AValue; });
}

int32_t TSheetCellRef::GetStyleIndex() const { return Load().StyleIndex; }
// The order matters for a cell without an own format: the first format setter copies the style set
// at that moment. Set the index first if the style is to be the base of later edits.
void TSheetCellRef::SetStyleIndex(int32_t AValue) const {
  TCell cell = Load();
  cell.StyleIndex = AValue;
  Store(cell);
}

void TSheetCellRef::Clear() const {
  if (FSheet != nullptr) FSheet->ClearCell(FAddr);
}

// The emptied cell is stored back with its formats, while Clear asks the sheet to drop the cell.
void TSheetCellRef::ClearContents() const {
  TCell cell = Load();
  cell.Value = TCellValue::Empty();
  ClearValueParts(cell);
  Store(cell);
}

// Resets the format data along with the flag, so no old settings linger behind a cleared flag.
// With the index at 0, the next format setter starts from the default format.
void TSheetCellRef::ClearFormats() const {
  TCell cell = Load();
  cell.HasFormatOverride = false;
  cell.FormatOverride = TCellFormat::Default();
  cell.StyleIndex = 0;
  Store(cell);
}

// Goes through EditFormat, so a cell without an own format gains one. With a style sheet, a styled
// cell keeps the rest of its style as a copy while the fill is removed.
void TSheetCellRef::ClearFill() const {
  EditFormat([](TCellFormat& F) { F.Fill = TCellFillInfo::None(); });
}

// EnsureFormat is not needed because the given format replaces the own format completely; nothing
// from the style or earlier edits is merged in.
void TSheetCellRef::ApplyFormat(const TCellFormat& AFormat) const {
  TCell cell = Load();
  cell.HasFormatOverride = true;
  cell.FormatOverride = AFormat;
  Store(cell);
}

// Changes one side and leaves the other three as they are.
void TSheetCellRef::SetBorder(TBorderSideKind ASide, TBorderLineStyle AStyle, TColor AColor) const {
  const TBorderSide side{AStyle, AColor == clDefault ? TColorRef::FromARGB(0xFF000000u) : SheetColorToRef(AColor)};
  EditFormat([&](TCellFormat& F) {
    switch (ASide) {
      case bsLeft: F.Border.Left = side; break;
      case bsTop: F.Border.Top = side; break;
      case bsRight: F.Border.Right = side; break;
      case bsBottom: F.Border.Bottom = side; break;
    }
  });
}

void TSheetCellRef::BorderAround(TBorderLineStyle AStyle, TColor AColor) const {
  for (const TBorderSideKind side : {bsLeft, bsTop, bsRight, bsBottom}) SetBorder(side, AStyle, AColor);
}

void TSheetCellRef::FontColorTheme(int32_t AThemeIndex, double ATint) const {
  EditFormat([&](TCellFormat& F) { F.Font.Color = TColorRef::FromTheme(AThemeIndex, ATint); });
}

void TSheetCellRef::FillThemeColor(int32_t AThemeIndex, double ATint) const {
  EditFormat([&](TCellFormat& F) { F.Fill = TCellFillInfo::Solid(TColorRef::FromTheme(AThemeIndex, ATint)); });
}

// Runs and value are set together to keep them in step. ClearValueParts would wipe the new runs if
// called after them, so just the cached result is cleared.
void TSheetCellRef::SetRichText(const TRichTextRuns& ARuns) const {
  TCell cell = Load();
  cell.RichText = ARuns;
  cell.Value = TCellValue::FromText(RichTextToPlain(ARuns));
  cell.ClearCachedResult();
  Store(cell);
}

std::u16string TSheetCellRef::GetHtml() const {
  const TCell cell = Load();
  // Plain text is escaped so that characters such as < and & come out as text and not as markup.
  if (cell.RichText.empty()) return HtmlEscape(GetPlainText());
  return RichTextToHtml(cell.RichText);
}

void TSheetCellRef::SetHtml(std::u16string_view AHtml) const {
  const TCell cell = Load();
  // The cell's own font is the yardstick for formatting. If that font is bold, for example, a
  // fragment that merely ends up in the same bold font can still be stored as plain text.
  const TCellFontInfo base = cell.HasFormatOverride ? cell.FormatOverride.Font : TCellFontInfo::Default();
  const TRichTextRuns runs = HtmlToRichText(AHtml, base);
  if (!RichTextHasFormatting(runs, base))
    SetText(RichTextToPlain(runs));
  else
    SetRichText(runs);
}

// Builds a run with empty text merely to obtain its font, so the flag, name, size and colour rules
// stay in RichRun alone.
void TSheetCellRef::AddRun(std::u16string AText, TRichFlags AFlags, TColor AColor, std::u16string_view AFontName,
                           float ASize) const {
  AddRun(std::move(AText), RichRun(std::u16string(), AFlags, AColor, AFontName, ASize).Font);
}

void TSheetCellRef::AddRun(std::u16string AText, const TCellFontInfo& AFont) const {
  TCell cell = Load();
  // The value is then rebuilt from the whole run list, not appended to. After runs "Total " and
  // "due", the value is "Total due".
  cell.RichText.push_back(TRichTextRun{std::move(AText), AFont});
  cell.Value = TCellValue::FromText(RichTextToPlain(cell.RichText));
  cell.ClearCachedResult();
  Store(cell);
}

void TSheetCellRef::ClearRichText() const {
  TCell cell = Load();
  cell.RichText.clear();
  Store(cell);
}

// ---- TSheetRangeRef ----

TSheetRangeRef TSheetRangeRef::Create(TWorksheet* ASheet, std::u16string_view A1, const TCorvaniteStyleSheet* AStyles) {
  // Normalising first puts the smaller column and row at the start, so "C3:A1" covers the same
  // block as "A1:C3" and checking the start is enough to rule out positions below 1.
  const TCellRange range = TCellRange::FromA1(A1).Normalize();
  if (range.StartCol < 1 || range.StartRow < 1) throw Exception(kInvalidRange + std::u16string(A1));
  return TSheetRangeRef(ASheet, range, AStyles);
}

// The product is taken in 64 bits because a full sheet of 16384 by 1048576 cells exceeds 32 bits.
// The limit itself is included: 1024 by 1024 is 1048576 cells and still dense, one row more is
// not.
bool TSheetRangeRef::IsDense() const noexcept {
  const int64_t cells = static_cast<int64_t>(FRange.EndCol - FRange.StartCol + 1) *
                        static_cast<int64_t>(FRange.EndRow - FRange.StartRow + 1);
  return cells <= kSheetRangeDenseLimit;
}

// In a dense block the callback also gets addresses of cells that hold nothing, so a setter may
// create them. Beyond the limit, empty positions are not visited and stay empty.
void TSheetRangeRef::ForEachCell(const std::function<void(const TSheetCellRef&)>& AProc) const {
  if (FSheet == nullptr) return;
  if (IsDense()) {
    for (int32_t r = FRange.StartRow; r <= FRange.EndRow; ++r)
      for (int32_t c = FRange.StartCol; c <= FRange.EndCol; ++c)
        AProc(TSheetCellRef::CreateAddr(FSheet, TCellAddress{c, r}, FStyles));
    return;
  }
  // The store must not change during its walk, so the addresses come first.
  std::vector<TCellAddress> stored;
  FSheet->Cells().ForEachInRect(FRange.StartRow, FRange.EndRow, FRange.StartCol, FRange.EndCol,
                                [&](int32_t ACol, int32_t ARow, const TCellView&) {
                                  stored.push_back(TCellAddress{ACol, ARow});
                                  return true;
                                });
  // Each reference loads its cell when used, so a callback sees changes made by the callbacks
  // before it.
  for (const TCellAddress& a : stored) AProc(TSheetCellRef::CreateAddr(FSheet, a, FStyles));
}

// Every cell decides for itself through the cell's SetValue, so a date written to a mixed block
// keeps existing date formats and adds one elsewhere.
void TSheetRangeRef::SetValue(const TSheetValue& AValue) const {
  ForEachCell([&](const TSheetCellRef& C) { C.SetValue(AValue); });
}
void TSheetRangeRef::SetFormula(std::u16string_view AFormula) const {
  ForEachCell([&](const TSheetCellRef& C) { C.SetFormula(AFormula); });
}
// Taken by const reference because each cell needs its own copy of the string; moving it would
// leave nothing for the second cell.
void TSheetRangeRef::SetNumberFormat(const std::u16string& AValue) const {
  ForEachCell([&](const TSheetCellRef& C) { C.SetNumberFormat(AValue); });
}
void TSheetRangeRef::SetFontName(const std::u16string& AValue) const {
  ForEachCell([&](const TSheetCellRef& C) { C.SetFontName(AValue); });
}
void TSheetRangeRef::SetFontSize(float AValue) const {
  ForEachCell([&](const TSheetCellRef& C) { C.SetFontSize(AValue); });
}
void TSheetRangeRef::SetFontBold(bool AValue) const {
  ForEachCell([&](const TSheetCellRef& C) { C.SetFontBold(AValue); });
}
void TSheetRangeRef::SetFontItalic(bool AValue) const {
  ForEachCell([&](const TSheetCellRef& C) { C.SetFontItalic(AValue); });
}
void TSheetRangeRef::SetFontUnderline(bool AValue) const {
  ForEachCell([&](const TSheetCellRef& C) { C.SetFontUnderline(AValue); });
}
void TSheetRangeRef::SetFontColor(TColor AValue) const {
  ForEachCell([&](const TSheetCellRef& C) { C.SetFontColor(AValue); });
}
void TSheetRangeRef::SetFillColor(TColor AValue) const {
  ForEachCell([&](const TSheetCellRef& C) { C.SetFillColor(AValue); });
}
void TSheetRangeRef::SetHAlign(THorizontalAlignment AValue) const {
  ForEachCell([&](const TSheetCellRef& C) { C.SetHAlign(AValue); });
}
void TSheetRangeRef::SetVAlign(TVerticalAlignment AValue) const {
  ForEachCell([&](const TSheetCellRef& C) { C.SetVAlign(AValue); });
}
void TSheetRangeRef::SetWrapText(bool AValue) const {
  ForEachCell([&](const TSheetCellRef& C) { C.SetWrapText(AValue); });
}
void TSheetRangeRef::Clear() const {
  ForEachCell([](const TSheetCellRef& C) { C.Clear(); });
}
void TSheetRangeRef::ClearContents() const {
  ForEachCell([](const TSheetCellRef& C) { C.ClearContents(); });
}
void TSheetRangeRef::ClearFormats() const {
  ForEachCell([](const TSheetCellRef& C) { C.ClearFormats(); });
}
void TSheetRangeRef::ApplyFormat(const TCellFormat& AFormat) const {
  ForEachCell([&](const TSheetCellRef& C) { C.ApplyFormat(AFormat); });
}
// Applies the side to every visited cell, not to the block's edge: bsLeft on B2:C3 draws a line
// left of column B and another left of column C. BorderAround does the outline.
void TSheetRangeRef::SetBorder(TBorderSideKind ASide, TBorderLineStyle AStyle, TColor AColor) const {
  ForEachCell([&](const TSheetCellRef& C) { C.SetBorder(ASide, AStyle, AColor); });
}
void TSheetRangeRef::FontColorTheme(int32_t AThemeIndex, double ATint) const {
  ForEachCell([&](const TSheetCellRef& C) { C.FontColorTheme(AThemeIndex, ATint); });
}
void TSheetRangeRef::FillThemeColor(int32_t AThemeIndex, double ATint) const {
  ForEachCell([&](const TSheetCellRef& C) { C.FillThemeColor(AThemeIndex, ATint); });
}

void TSheetRangeRef::SetValues(const std::vector<std::vector<TSheetValue>>& AValues) const {
  for (size_t r = 0; r < AValues.size(); ++r) {
    // Positions are computed in 64 bits so that a very large table cannot overflow the 32-bit row
    // before the bounds check.
    const int64_t row = int64_t{FRange.StartRow} + static_cast<int64_t>(r);
    if (row > FRange.EndRow) break;
    for (size_t c = 0; c < AValues[r].size(); ++c) {
      const int64_t col = int64_t{FRange.StartCol} + static_cast<int64_t>(c);
      // Ends this row of the table and goes on with the next. For B2:C3, element 2 of a row would
      // land in column 4, past the end column 3, and is skipped.
      if (col > FRange.EndCol) break;
      TSheetCellRef::CreateAddr(FSheet, TCellAddress{static_cast<int32_t>(col), static_cast<int32_t>(row)}, FStyles)
          .SetValue(AValues[r][c]);
    }
  }
}

// Uses the same placement as SetValues, but each string goes through SetFormula, so it is stored
// as a formula and not as text.
void TSheetRangeRef::SetFormulas(const std::vector<std::vector<std::u16string>>& AFormulas) const {
  for (size_t r = 0; r < AFormulas.size(); ++r) {
    const int64_t row = int64_t{FRange.StartRow} + static_cast<int64_t>(r);
    if (row > FRange.EndRow) break;
    for (size_t c = 0; c < AFormulas[r].size(); ++c) {
      const int64_t col = int64_t{FRange.StartCol} + static_cast<int64_t>(c);
      if (col > FRange.EndCol) break;
      TSheetCellRef::CreateAddr(FSheet, TCellAddress{static_cast<int32_t>(col), static_cast<int32_t>(row)}, FStyles)
          .SetFormula(AFormulas[r][c]);
    }
  }
}

void TSheetRangeRef::BorderAround(TBorderLineStyle AStyle, TColor AColor) const {
  ForEachCell([&](const TSheetCellRef& C) {
    const TCellAddress& a = C.Address();
    // The four tests are independent, with no else, because a cell can lie on several edges. In
    // B2:D4, B2 gets left and top and C3 gets nothing; in a one-cell block that cell gets all
    // four.
    if (a.Col == FRange.StartCol) C.SetBorder(bsLeft, AStyle, AColor);
    if (a.Col == FRange.EndCol) C.SetBorder(bsRight, AStyle, AColor);
    if (a.Row == FRange.StartRow) C.SetBorder(bsTop, AStyle, AColor);
    if (a.Row == FRange.EndRow) C.SetBorder(bsBottom, AStyle, AColor);
  });
}

void TSheetRangeRef::BorderInside(TBorderLineStyle AStyle, TColor AColor) const {
  ForEachCell([&](const TSheetCellRef& C) {
    // Stopping before the last column and row keeps the outline untouched. In B2:D4, B2 gets right
    // and bottom, D2 just bottom, and D4 nothing.
    if (C.Address().Col < FRange.EndCol) C.SetBorder(bsRight, AStyle, AColor);
    if (C.Address().Row < FRange.EndRow) C.SetBorder(bsBottom, AStyle, AColor);
  });
}

void TSheetRangeRef::Merge() const {
  if (FSheet != nullptr) FSheet->MergeRange(FRange);
}

// Only the top-left position is passed on, so other merged areas elsewhere in the block are not
// addressed.
void TSheetRangeRef::Unmerge() const {
  if (FSheet != nullptr) FSheet->UnmergeAt(FRange.StartCol, FRange.StartRow);
}

// The colon alone decides, so "A1:A1" takes the range path. No style sheet is passed, so a cell
// without an own format starts from the default one.
void ApplyNumberFormat(TWorksheet* ASheet, std::u16string_view A1, const std::u16string& AFormat) {
  if (A1.find(u':') != std::u16string_view::npos)
    TSheetRangeRef::Create(ASheet, A1).SetNumberFormat(AFormat);
  else
    TSheetCellRef::Create(ASheet, A1).SetNumberFormat(AFormat);
}

void ApplyCellAlignment(TWorksheet* ASheet, std::u16string_view A1, THorizontalAlignment AHorizontal,
                        TVerticalAlignment AVertical) {
  // Raises before either store, so a bad address leaves the sheet unchanged. The second setter
  // builds on the own format that the first one stored.
  const TSheetCellRef cell = TSheetCellRef::Create(ASheet, A1);
  cell.SetHAlign(AHorizontal);
  cell.SetVAlign(AVertical);
}

void SetCellWrapText(TWorksheet* ASheet, std::u16string_view A1, bool AWrap) {
  TSheetCellRef::Create(ASheet, A1).SetWrapText(AWrap);
}

}  // namespace corvanite
