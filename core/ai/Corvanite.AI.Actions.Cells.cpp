/*
 * Turns JSON requests for cell writes and formats into plain structures, and applies these and
 * other edits to a worksheet. Cell edits are gathered as before and after snapshots and handed to
 * the workbook's undo manager as one command, while width and height changes issue one command for
 * each column or row that really differs. Merging and freezing call the sheet directly, with no
 * command built here. A JSON member of the wrong type raises an exception; a bad or too large row
 * or column range comes back as an error text instead.
 */
#include "Corvanite.AI.Actions.h"

#include "Corvanite.Base.Exception.h"
#include "Corvanite.Base.Locale.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.RowColSizing.h"
#include "Corvanite.SheetAPI.h"
#include "Corvanite.StyleSheet.h"
#include "Corvanite.UndoCommands.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

#include <boost/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <unordered_map>

namespace corvanite {

namespace {

// Thrown as an exception text by CellsSubObject, whereas the "Error:" texts below are returned to
// the caller as results.
constexpr std::u16string_view kCellsInvalidCast = u"Invalid class typecast";
constexpr std::u16string_view kCellsInvalidColumnRange = u"Error: invalid column range";
constexpr std::u16string_view kCellsColumnRangeTooLarge = u"Error: column range too large (max 200)";
constexpr std::u16string_view kCellsInvalidRowRange = u"Error: invalid row range";
constexpr std::u16string_view kCellsRowRangeTooLarge = u"Error: row range too large (max 500)";
constexpr std::u16string_view kCellsNoActiveSheet = u"Error: no active sheet";
// Both limits are inclusive counts, and the two "too large" texts above spell out the same 200 and
// 500, so a change here needs a change there.
constexpr int32_t kCellsMaxColumnSpan = 200;
constexpr int32_t kCellsMaxRowSpan = 500;

// ---- JSON members ----

const boost::json::value* CellsMember(const boost::json::object& AObject, std::string_view AName) {
  // The pointer returned points into AObject, so it holds only while that object lives and is not
  // changed.
  const auto it = AObject.find(AName);
  // A null member counts as absent.
  return it == AObject.end() || it->value().is_null() ? nullptr : &it->value();
}

// Being noreturn lets the readers below end on this call without a return value of their own.
[[noreturn]] void RaiseMemberType(std::string_view AName, std::u16string_view AWanted) {
  throw Exception(u"JSON member \"" + Utf8ToUtf16(AName) + u"\" is not " + std::u16string(AWanted));
}

std::u16string CellsText(const boost::json::object& AObject, std::string_view AName, std::u16string_view ADefault) {
  const boost::json::value* value = CellsMember(AObject, AName);
  // Only an absent or null member takes the default. An empty string is returned as it is, so
  // callers for whom blank means "not given" must test for that themselves.
  if (value == nullptr) return std::u16string(ADefault);
  if (!value->is_string()) RaiseMemberType(AName, u"a string");
  const boost::json::string& text = value->get_string();
  return Utf8ToUtf16(std::string_view(text.data(), text.size()));
}

double CellsNumber(const boost::json::object& AObject, std::string_view AName, double ADefault) {
  const boost::json::value* value = CellsMember(AObject, AName);
  if (value == nullptr) return ADefault;
  // Boost.JSON keeps signed, unsigned and floating numbers as separate kinds, and a size written
  // as 11 arrives as an integer, so each kind is read with its own getter. Integers beyond 2^53
  // may be rounded by the conversion.
  if (value->is_double()) return value->get_double();
  if (value->is_int64()) return static_cast<double>(value->get_int64());
  if (value->is_uint64()) return static_cast<double>(value->get_uint64());
  RaiseMemberType(AName, u"a number");
}

bool CellsBool(const boost::json::object& AObject, std::string_view AName, bool ADefault) {
  const boost::json::value* value = CellsMember(AObject, AName);
  if (value == nullptr) return ADefault;
  if (!value->is_bool()) RaiseMemberType(AName, u"a Boolean");
  return value->get_bool();
}

// A member read as text whatever its scalar type ("true" for true).
std::u16string CellsLooseText(const boost::json::object& AObject, std::string_view AName) {
  const boost::json::value* value = CellsMember(AObject, AName);
  if (value == nullptr) return {};
  if (value->is_bool()) return value->get_bool() ? u"true" : u"false";
  if (value->is_string()) return CellsText(AObject, AName, u"");
  // A number becomes its JSON spelling, so 1 gives "1". Arrays and objects fall through to the
  // type error.
  if (value->is_number()) return Utf8ToUtf16(boost::json::serialize(*value));
  RaiseMemberType(AName, u"a string");
}

// A member holding a nested object (a format request's sub-object, such as "font"): absent
// gives null, any other JSON type raises the cast error.
const boost::json::object* CellsSubObject(const boost::json::object& AObject, std::string_view AName) {
  // The lookup doesn't go through CellsMember, so a null here is not taken as absent: {"font":
  // null} raises the cast error.
  const auto it = AObject.find(AName);
  if (it == AObject.end()) return nullptr;
  if (!it->value().is_object()) throw Exception(std::u16string(kCellsInvalidCast));
  return &it->value().get_object();
}

// ---- Texts ----

// "%.Nf" with the locale's decimal separator.
std::u16string CellsFixed(double AValue, int ADigits) {
  char buffer[64];
  // to_chars ignores the C locale and writes a '.', which the loop then swaps for the workbook
  // locale's separator. It adds no terminating zero, so the loop must stop at result.ptr. The
  // callers pass values clamped to at most 409, far below the 64 characters of the buffer.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, AValue, std::chars_format::fixed, ADigits);
  std::u16string text;
  for (const char* p = buffer; p != result.ptr; ++p) text += *p == '.' ? LocaleSettings().DecimalSeparator : char16_t(*p);
  return text;
}

// ---- Cell edits as one undo step ----

void CellsExecute(TWorkbook* AWorkbook, int32_t ASheetIndex, std::vector<TCellSnapshot> ABefore,
                  std::vector<TCellSnapshot> AAfter, std::u16string_view ACaption) {
  // The cells are not written here; that is left to the command, which holds both states. The two
  // vectors must run in parallel, with the same address at the same index.
  AWorkbook->UndoManager().ExecuteCommand(std::make_shared<TMultiCellEditCommand>(
      AWorkbook, ASheetIndex, std::move(ABefore), std::move(AAfter), std::u16string(ACaption)));
  AWorkbook->MarkModified();
}

// Rewrites cells of the sheet through AEdit, which gets a copy of each cell
// and answers whether it changed. With a workbook the changes are one undo
// step, else they are written directly.
template <typename TVisit, typename TEdit>
void CellsRewrite(TWorkbook* AWorkbook, int32_t ASheetIndex, TWorksheet* ASheet, std::u16string_view ACaption,
                  size_t AExpected, TVisit&& AVisit, TEdit&& AEdit) {
  std::vector<TCellSnapshot> before;
  std::vector<TCellSnapshot> after;
  before.reserve(AExpected);
  after.reserve(AExpected);
  // Only reading happens during the visit. Every write waits until it has ended, so each edit
  // starts from the sheet as it was before the call and the visitor never walks cells that are
  // being changed.
  AVisit([&](const TCellAddress& AAddress) {
    TCellSnapshot old{AAddress, ASheet->GetCell(AAddress)};
    TCellSnapshot changed = old;
    // A refused edit leaves no snapshot, so the cell takes no part in the undo step. If all are
    // refused, no command is made and the workbook is not marked as modified.
    if (!AEdit(changed.Cell)) return;
    before.push_back(std::move(old));
    after.push_back(std::move(changed));
  });
  if (after.empty()) return;
  if (AWorkbook == nullptr) {
    // Without a workbook there is no undo manager to ask, so this path can't be undone through it.
    for (const TCellSnapshot& snap : after) ASheet->SetCell(snap.Address, snap.Cell);
    return;
  }
  CellsExecute(AWorkbook, ASheetIndex, std::move(before), std::move(after), ACaption);
}

// The addresses of the stored cells of a range, collected before any write.
std::vector<TCellAddress> CellsStoredIn(const TWorksheet* ASheet, const TCellRange& ARange) {
  std::vector<TCellAddress> stored;
  ASheet->Cells().ForEachInRect(ARange.StartRow, ARange.EndRow, ARange.StartCol, ARange.EndCol,
                                [&](int32_t ACol, int32_t ARow, const TCellView&) {
                                  stored.push_back(TCellAddress{ACol, ARow});
                                  return true;
                                });
  return stored;
}

bool CellsIsDense(const TCellRange& ARange) {
  // Counts the positions of the block, stored or not: A1:C10 gives 3 * 10 = 30. The first factor
  // is widened to 64 bits so that the product of a very large range doesn't overflow.
  return static_cast<int64_t>(ARange.EndCol - ARange.StartCol + 1) * (ARange.EndRow - ARange.StartRow + 1) <=
         kSheetRangeDenseLimit;
}

// The cell's own format, started from its style as the authoring API does.
TCellFormat& CellsOwnFormat(TCell& ACell, const TCorvaniteStyleSheet* AStyles) {
  // A cell that has an override keeps it and is edited further. Otherwise the override begins as a
  // copy of the resolved style, because a default start would drop the style's other settings as
  // soon as one of them is changed. Without a stylesheet, or with style 0, the default format is
  // the start. The reference points into ACell.
  if (!ACell.HasFormatOverride) {
    ACell.HasFormatOverride = true;
    ACell.FormatOverride =
        AStyles != nullptr && ACell.StyleIndex != 0 ? AStyles->ResolveFormat(ACell.StyleIndex) : TCellFormat::Default();
  }
  return ACell.FormatOverride;
}

// Passes a colour through the sheet API's own colour type and back. Theme colours of fonts and
// fills don't take this way, since they are rebuilt from theme index and tint.
TColorRef CellsOpaque(const TColorRef& AColor) { return SheetColorToRef(SheetRefToColor(AColor)); }

// What a format request sets other than a fill removal, in the order the setters run.
void CellsApplySpec(TCellFormat& AFormat, const TCorvaniteAIFormatSpec& ASpec) {
  if (ASpec.HasFont) {
    const TCellFontInfo& font = ASpec.Font;
    // A blank name or a size of zero or less keeps what the cell has, but bold, italic, underline
    // and colour are always written once a font is requested. Every underline kind is stored as a
    // single one.
    if (!TrimView(font.Name).empty()) AFormat.Font.Name = font.Name;
    if (font.Size > 0) AFormat.Font.Size = font.Size;
    AFormat.Font.Bold = font.Bold;
    AFormat.Font.Italic = font.Italic;
    AFormat.Font.Underline = font.Underline != usNone ? usSingle : usNone;
    AFormat.Font.Color = font.Color.IsThemeColor() ? TColorRef::FromTheme(font.Color.ThemeIndex, font.Color.Tint)
                                                   : CellsOpaque(font.Color);
  }
  // Pattern type 0 asks for a removal, which CorvaniteAIFormatRangeOnSheet carries out itself
  // after this function.
  if (ASpec.HasFill && ASpec.Fill.PatternType != 0) {
    const TColorRef& color = ASpec.Fill.ForegroundColor;
    AFormat.Fill = TCellFillInfo::Solid(color.IsThemeColor() ? TColorRef::FromTheme(color.ThemeIndex, color.Tint)
                                                             : CellsOpaque(color));
  }
  if (ASpec.HasAlignment) {
    AFormat.Alignment.Horizontal = ASpec.Alignment.Horizontal;
    AFormat.Alignment.Vertical = ASpec.Alignment.Vertical;
    AFormat.Alignment.WrapText = ASpec.Alignment.WrapText;
  }
  if (ASpec.HasNumberFormat && !TrimView(ASpec.NumberFormat).empty()) AFormat.NumberFormat = ASpec.NumberFormat;
  if (ASpec.HasBorder) {
    const auto side = [](TBorderSide& ATarget, const TBorderSide& ASource) {
      // A side without a line style leaves the cell's existing side alone, so a request for a
      // bottom border doesn't erase the other three.
      if (ASource.Style != blsNone) ATarget = TBorderSide{ASource.Style, CellsOpaque(ASource.Color)};
    };
    side(AFormat.Border.Left, ASpec.Border.Left);
    side(AFormat.Border.Top, ASpec.Border.Top);
    side(AFormat.Border.Right, ASpec.Border.Right);
    side(AFormat.Border.Bottom, ASpec.Border.Bottom);
  }
}

bool CellsSpecWritesEveryCell(const TCorvaniteAIFormatSpec& ASpec) {
  // These conditions repeat the ones in CellsApplySpec and must change with them. They answer
  // whether the request sets anything that belongs on empty positions too; a fill removal alone
  // gives false.
  return ASpec.HasFont || (ASpec.HasFill && ASpec.Fill.PatternType != 0) || ASpec.HasAlignment ||
         (ASpec.HasNumberFormat && !TrimView(ASpec.NumberFormat).empty()) ||
         (ASpec.HasBorder && (ASpec.Border.Left.Style != blsNone || ASpec.Border.Top.Style != blsNone ||
                              ASpec.Border.Right.Style != blsNone || ASpec.Border.Bottom.Style != blsNone));
}

}  // namespace

// ---- Parsing ----

bool CorvaniteAIParseARGB(std::u16string_view AText, uint32_t& AColor) noexcept {
  // Cleared first, so a failed parse leaves 0 and not the caller's earlier colour. Callers that
  // want another fallback must set it after the call.
  AColor = 0;
  std::u16string_view text = TrimView(AText);
  if (!text.empty() && text.front() == u'#') text.remove_prefix(1);
  if (text.size() != 6 && text.size() != 8) return false;
  // Six digits start from 0xFF, which the six shifts of four bits push into the alpha byte:
  // "#1F4E79" becomes 0xFF1F4E79. Eight digits start from 0 and bring their own alpha in the first
  // two.
  uint32_t value = text.size() == 6 ? 0xFFu : 0u;
  for (const char16_t c : text) {
    const int digit = HexDigit(c);
    if (digit < 0) return false;
    value = (value << 4) | static_cast<uint32_t>(digit);
  }
  AColor = value;
  return true;
}

TCorvaniteAICellWrite CorvaniteAIParseCellWrite(const boost::json::object* AObject) {
  TCorvaniteAICellWrite write;
  if (AObject == nullptr) return write;
  write.Address = CellsText(*AObject, "address", u"");
  write.ValueKind = AsciiLowerCase(CellsText(*AObject, "kind", u"text"));
  write.Text = CellsText(*AObject, "text", u"");
  write.Number = CellsNumber(*AObject, "number", 0);
  write.BooleanValue = CellsBool(*AObject, "boolean", false);
  // A formula may come under "text" or "formula"; "text" wins when it isn't empty.
  if (write.ValueKind == u"formula" && write.Text.empty()) write.Text = CellsText(*AObject, "formula", u"");
  return write;
}

TCellValue CorvaniteAICellValueFromWrite(const TCorvaniteAICellWrite& AWrite) {
  // Lowered again although the parser has done so, since a write can also be filled in by code
  // that didn't use the parser. Unknown kinds end up as text, and only formulas are trimmed, so
  // spaces around a text are kept.
  const std::u16string kind = AsciiLowerCase(AWrite.ValueKind);
  if (kind == u"number") return TCellValue::FromNumber(AWrite.Number);
  if (kind == u"boolean") return TCellValue::FromBoolean(AWrite.BooleanValue);
  if (kind == u"empty") return TCellValue::Empty();
  if (kind == u"formula") return TCellValue::FromFormula(Trim(AWrite.Text));
  return TCellValue::FromText(AWrite.Text);
}

TCorvaniteAIFormatSpec CorvaniteAIParseFormatSpec(const boost::json::object* AObject) {
  TCorvaniteAIFormatSpec spec;
  // Each part starts at its neutral value, and the Has flags tell which parts were requested. A
  // null object returns this state with no flag set by the code below.
  spec.Font = TCellFontInfo::Default();
  spec.Fill = TCellFillInfo::None();
  spec.Border = TCellBorderInfo::None();
  spec.Alignment = TCellAlignmentInfo::Default();
  if (AObject == nullptr) return spec;
  uint32_t argb = 0;
  if (const boost::json::object* font = CellsSubObject(*AObject, "font")) {
    spec.HasFont = true;
    // Members left out of a font object take these defaults and count as requested: {"bold": true}
    // also asks for Calibri at size 11, not italic and not underlined.
    spec.Font.Name = CellsText(*font, "name", u"Calibri");
    spec.Font.Size = static_cast<float>(CellsNumber(*font, "size", 11));
    spec.Font.Bold = CellsBool(*font, "bold", false);
    spec.Font.Italic = CellsBool(*font, "italic", false);
    // Read loosely because the member may be a Boolean or a word: true becomes "true" and gives a
    // single underline. Any unmatched text leaves the default.
    const std::u16string underline = AsciiLowerCase(CellsLooseText(*font, "underline"));
    if (underline == u"single" || underline == u"true" || underline == u"yes")
      spec.Font.Underline = usSingle;
    else if (underline == u"double")
      spec.Font.Underline = usDouble;
    if (CorvaniteAIParseARGB(CellsText(*font, "color", u""), argb)) spec.Font.Color = TColorRef::FromARGB(argb);
  }
  if (const boost::json::object* fill = CellsSubObject(*AObject, "fill")) {
    spec.HasFill = true;
    // With a missing or unreadable colour the fill stays at the None set above, while HasFill
    // still records that a fill was asked for.
    if (CorvaniteAIParseARGB(CellsText(*fill, "color", u""), argb)) spec.Fill = TCellFillInfo::Solid(TColorRef::FromARGB(argb));
  }
  if (const boost::json::object* alignment = CellsSubObject(*AObject, "alignment")) {
    spec.HasAlignment = true;
    const std::u16string horizontal = AsciiLowerCase(CellsText(*alignment, "horizontal", u""));
    if (horizontal == u"left")
      spec.Alignment.Horizontal = haLeft;
    else if (horizontal == u"center")
      spec.Alignment.Horizontal = haCenter;
    else if (horizontal == u"right")
      spec.Alignment.Horizontal = haRight;
    else if (horizontal == u"justify")
      spec.Alignment.Horizontal = haJustify;
    const std::u16string vertical = AsciiLowerCase(CellsText(*alignment, "vertical", u""));
    if (vertical == u"top")
      spec.Alignment.Vertical = vaTop;
    else if (vertical == u"center")
      spec.Alignment.Vertical = vaCenter;
    spec.Alignment.WrapText = CellsBool(*alignment, "wrap", false);
  }
  // Tested by presence and not by value, so a null member sets the flag too, and CellsText then
  // supplies "General".
  if (AObject->find("number_format") != AObject->end()) {
    spec.HasNumberFormat = true;
    spec.NumberFormat = CellsText(*AObject, "number_format", u"General");
  }
  if (const boost::json::object* border = CellsSubObject(*AObject, "border")) {
    spec.HasBorder = true;
    // The failed parse has set argb to 0, so black has to be put back here. A missing colour never
    // gets that far, as the default text parses to the same black.
    if (!CorvaniteAIParseARGB(CellsText(*border, "color", u"#FF000000"), argb)) argb = 0xFF000000u;
    const TBorderSide line{blsThin, TColorRef::FromARGB(argb)};
    // "all" and "outside" act alike: either one sets the four sides of every formatted cell, not
    // just the edge of the range.
    const bool all = CellsBool(*border, "all", false) || CellsBool(*border, "outside", false);
    if (all || CellsBool(*border, "left", false)) spec.Border.Left = line;
    if (all || CellsBool(*border, "top", false)) spec.Border.Top = line;
    if (all || CellsBool(*border, "right", false)) spec.Border.Right = line;
    if (all || CellsBool(*border, "bottom", false)) spec.Border.Bottom = line;
  }
  return spec;
}

// ---- Cells and ranges ----

void CorvaniteAISetCellsOnSheet(TWorkbook* AWorkbook, TWorksheet* ASheet, int32_t ASheetIndex,
                                const std::vector<TCorvaniteAICellWrite>& ACells) {
  if (AWorkbook == nullptr || ASheet == nullptr) return;
  std::vector<TCellSnapshot> before;
  std::vector<TCellSnapshot> after;
  // Entries with a blank or invalid address are skipped without a message and the rest still go
  // through. If an address comes twice, both old snapshots hold the cell as it was before the
  // batch, and the later entry stands last in the list.
  for (const TCorvaniteAICellWrite& write : ACells) {
    const std::u16string_view address = TrimView(write.Address);
    if (address.empty()) continue;
    const TCellAddress at = TCellAddress::FromA1(address);
    if (!at.IsValid()) continue;
    TCellSnapshot old{at, ASheet->GetCell(at)};
    TCellSnapshot changed = old;
    changed.Cell.Value = CorvaniteAICellValueFromWrite(write);
    // The cell's format is kept, but rich text and a cached result belong to the old value and
    // would otherwise stay beside the new one.
    changed.Cell.RichText.clear();
    changed.Cell.ClearCachedResult();
    before.push_back(std::move(old));
    after.push_back(std::move(changed));
  }
  if (after.empty()) return;
  CellsExecute(AWorkbook, ASheetIndex, std::move(before), std::move(after), u"AI set cells");
}

void CorvaniteAIFormatRangeOnSheet(TWorkbook* AWorkbook, int32_t ASheetIndex, TWorksheet* ASheet,
                                   std::u16string_view ARangeA1, const TCorvaniteAIFormatSpec& ASpec) {
  if (ASheet == nullptr || TrimView(ARangeA1).empty()) return;
  const TCellRange range = TSheetRangeRef::Create(ASheet, ARangeA1).Range();
  const TCorvaniteStyleSheet* styles = AWorkbook != nullptr ? &AWorkbook->StyleSheet() : nullptr;
  // A removal can come together with other parts. The block is then visited as for those parts,
  // and the fill is dropped from each visited cell.
  const bool removeFill = ASpec.HasFill && ASpec.Fill.PatternType == 0;
  const bool everyCell = CellsSpecWritesEveryCell(ASpec);
  // A fill removal leaves nothing to see on a position without a cell, so
  // only stored cells are visited for it; the other parts format every
  // position of a block within the dense limit, as the range setters do.
  const std::vector<TCellAddress> stored = CellsStoredIn(ASheet, range);
  const auto visit = [&](const auto& AProc) {
    // Beyond the dense limit only stored cells are formatted, which avoids creating a cell at
    // every position of, say, a whole column range. A request that sets nothing visits nothing,
    // and CellsRewrite returns without an undo step.
    if (everyCell && CellsIsDense(range)) {
      for (int32_t r = range.StartRow; r <= range.EndRow; ++r)
        for (int32_t c = range.StartCol; c <= range.EndCol; ++c) AProc(TCellAddress{c, r});
    } else if (everyCell || removeFill) {
      for (const TCellAddress& a : stored) AProc(a);
    }
  };
  // Only a size for reserving memory; it may exceed the number of cells changed, as when the edit
  // below refuses some.
  const size_t expected = everyCell && CellsIsDense(range)
                              ? static_cast<size_t>(range.EndCol - range.StartCol + 1) * (range.EndRow - range.StartRow + 1)
                              : stored.size();
  CellsRewrite(AWorkbook, ASheetIndex, ASheet, u"AI format", expected, visit, [&](TCell& ACell) {
    if (!everyCell && !ACell.HasFormatOverride && ACell.StyleIndex == 0) return false;  // no fill to remove
    TCellFormat& format = CellsOwnFormat(ACell, styles);
    CellsApplySpec(format, ASpec);
    // Comes after CellsApplySpec, which leaves the fill alone for a removal. For a cell without an
    // override, CellsOwnFormat has by now copied the style's fill, so the None must overwrite it.
    if (removeFill) format.Fill = TCellFillInfo::None();
    return true;
  });
}

void CorvaniteAIClearRangeOnSheet(TWorkbook* AWorkbook, int32_t ASheetIndex, TWorksheet* ASheet,
                                  std::u16string_view ARangeA1, bool AContents, bool AFormats) {
  if (ASheet == nullptr || TrimView(ARangeA1).empty()) return;
  const TCellRange range = TSheetRangeRef::Create(ASheet, ARangeA1).Range();
  if (!AContents && !AFormats) return;
  // Only stored cells have anything to clear.
  const std::vector<TCellAddress> stored = CellsStoredIn(ASheet, range);
  const auto visit = [&](const auto& AProc) {
    for (const TCellAddress& a : stored) AProc(a);
  };
  CellsRewrite(AWorkbook, ASheetIndex, ASheet, u"AI clear", stored.size(), visit, [&](TCell& ACell) {
    // Clearing both replaces the whole cell. Clearing contents alone keeps style and override, and
    // clearing formats alone keeps the value, rich text and cached result. Each stored cell counts
    // as changed, even if it had nothing of the kind to clear.
    if (AContents && AFormats) {
      ACell = TCell::CreateEmpty();
      return true;
    }
    if (AContents) {
      ACell.Value = TCellValue::Empty();
      ACell.RichText.clear();
      ACell.ClearCachedResult();
    } else {
      ACell.HasFormatOverride = false;
      ACell.FormatOverride = TCellFormat::Default();
      ACell.StyleIndex = 0;
    }
    return true;
  });
}

void CorvaniteAIMergeRangeOnSheet(TWorksheet* ASheet, std::u16string_view ARangeA1, bool AMerge) {
  if (ASheet == nullptr || TrimView(ARangeA1).empty()) return;
  // No workbook is passed in, so this neither builds an undo command nor marks a workbook as
  // modified.
  const TSheetRangeRef range = TSheetRangeRef::Create(ASheet, ARangeA1);
  if (AMerge)
    range.Merge();
  else
    range.Unmerge();
}

// ---- Sizes ----

std::u16string CorvaniteAIParseColSpec(std::u16string_view AText, int32_t ADefaultFirst, int32_t ADefaultLast,
                                       int32_t& AFirst, int32_t& ALast) {
  // An empty result means success. "C" gives 3 to 3, and "D:B" is swapped to 2 to 4. The defaults
  // for a blank text pass through the same checks, and the two outputs are set even when an error
  // text is returned.
  const std::u16string_view text = TrimView(AText);
  if (text.empty()) {
    AFirst = ADefaultFirst;
    ALast = ADefaultLast;
  } else if (const size_t colon = text.find(u':'); colon == std::u16string_view::npos) {
    AFirst = ALast = LettersToCol(text);
  } else {
    AFirst = LettersToCol(TrimView(text.substr(0, colon)));
    ALast = LettersToCol(TrimView(text.substr(colon + 1)));
  }
  if (ALast < AFirst) std::swap(AFirst, ALast);
  if (AFirst < 1 || ALast > kMaxCols) return std::u16string(kCellsInvalidColumnRange);
  // Comes after the bounds check, so the subtraction works on columns from 1 to kMaxCols and can't
  // overflow. "A:GR" is exactly 200 columns and passes; "A:GS" is refused.
  if (ALast - AFirst + 1 > kCellsMaxColumnSpan) return std::u16string(kCellsColumnRangeTooLarge);
  return {};
}

std::u16string CorvaniteAISetColumnWidths(TWorkbook* AWorkbook, int32_t ASheetIndex, TWorksheet* ASheet,
                                          int32_t AFirstCol, int32_t ALastCol, double AWidthChars) {
  if (AWorkbook == nullptr || ASheet == nullptr) throw Exception(u"SetColumnWidths: missing workbook/sheet");
  // A request outside the limits is adjusted and not refused: 300 becomes 255, and the returned
  // text names the adjusted width. The column numbers themselves are not checked here, so they
  // should have passed CorvaniteAIParseColSpec.
  const double width = std::clamp(AWidthChars, 0.5, 255.0);
  for (int32_t c = AFirstCol; c <= ALastCol; ++c) {
    const double current = ASheet->Sizing().GetColWidthChars(c);
    // Columns already within 0.01 of the target get no command, so repeating a request adds no
    // undo entries.
    if (std::abs(current - width) >= 0.01)
      AWorkbook->UndoManager().ExecuteCommand(std::make_shared<TColResizeCommand>(AWorkbook, ASheetIndex, c, current, width));
  }
  AWorkbook->MarkModified();
  return u"Set columns " + ColToLetters(AFirstCol) + u":" + ColToLetters(ALastCol) + u" width to " +
         CellsFixed(width, 2) + u" characters";
}

std::u16string CorvaniteAISetRowHeights(TWorkbook* AWorkbook, int32_t ASheetIndex, TWorksheet* ASheet,
                                        int32_t AFirstRow, int32_t ALastRow, double AHeightPt) {
  if (AWorkbook == nullptr || ASheet == nullptr) throw Exception(u"SetRowHeights: missing workbook/sheet");
  if (AFirstRow < 1 || ALastRow < 1) return std::u16string(kCellsInvalidRowRange);
  if (ALastRow < AFirstRow) std::swap(AFirstRow, ALastRow);
  // The span counts both ends, so rows 1:500 pass and 1:501 are refused before any command is
  // made.
  if (static_cast<int64_t>(ALastRow) - AFirstRow + 1 > kCellsMaxRowSpan) return std::u16string(kCellsRowRangeTooLarge);
  const double height = std::clamp(AHeightPt, 1.0, 409.0);
  for (int32_t r = AFirstRow; r <= ALastRow; ++r) {
    const double current = ASheet->Sizing().GetRowHeightPt(r);
    if (std::abs(current - height) >= 0.01)
      AWorkbook->UndoManager().ExecuteCommand(
          std::make_shared<TRowResizeCommand>(AWorkbook, ASheetIndex, r, current, height));
  }
  AWorkbook->MarkModified();
  return u"Set rows " + IntToText(AFirstRow) + u":" + IntToText(ALastRow) + u" height to " + CellsFixed(height, 1) +
         u" pt";
}

std::u16string CorvaniteAIAutoFitColumns(TWorkbook* AWorkbook, int32_t ASheetIndex, TWorksheet* ASheet,
                                         const TCorvaniteStyleSheet* AStyleSheet, int32_t AFirstCol, int32_t ALastCol,
                                         double AMinWidth, double AMaxWidth) {
  if (AWorkbook == nullptr || ASheet == nullptr) throw Exception(u"AutoFitColumns: missing workbook/sheet");
  // A minimum of zero or less means "not given"; the base is then the sheet's default width, but
  // at least 8.43.
  const double base = AMinWidth > 0 ? AMinWidth : std::max(8.43, ASheet->Sizing().DefaultColWidth());
  const double cap = AMaxWidth > 0 ? AMaxWidth : 48.0;
  const std::vector<double> widths = ASheet->MeasureAutoFitWidths(AStyleSheet, AFirstCol, ALastCol, base);
  int32_t changed = 0;
  for (int32_t c = AFirstCol; c <= ALastCol; ++c) {
    // The widths are indexed from the first column of the range. The cap comes last and so wins
    // over the base: a minimum of 60 without a maximum still gives no more than 48.
    const double width = std::min(widths[static_cast<size_t>(c - AFirstCol)], cap);
    const double current = ASheet->Sizing().GetColWidthChars(c);
    if (std::abs(current - width) >= 0.05) {
      AWorkbook->UndoManager().ExecuteCommand(std::make_shared<TColResizeCommand>(AWorkbook, ASheetIndex, c, current, width));
      ++changed;
    }
  }
  // Unlike the two setters above, this marks the workbook only when a width really changed.
  if (changed > 0) AWorkbook->MarkModified();
  return u"Auto-fitted " + IntToText(std::max(0, ALastCol - AFirstCol + 1)) + u" column(s) in " +
         ColToLetters(AFirstCol) + u":" + ColToLetters(ALastCol) + u" (changed " + IntToText(changed) + u")";
}

std::u16string CorvaniteAIFreezePanes(TWorksheet* ASheet, int32_t ARows, int32_t ACols) {
  if (ASheet == nullptr) return std::u16string(kCellsNoActiveSheet);
  // Negative counts are taken as 0, and 0 for both unfreezes. The text below is made from what the
  // sheet reports afterwards, not from the arguments.
  ASheet->SetFrozenRows(std::max(0, ARows));
  ASheet->SetFrozenCols(std::max(0, ACols));
  if (ASheet->FrozenRows() == 0 && ASheet->FrozenCols() == 0) return u"Unfroze panes";
  return u"Froze " + IntToText(ASheet->FrozenRows()) + u" row(s) and " + IntToText(ASheet->FrozenCols()) +
         u" column(s)";
}

}  // namespace corvanite
