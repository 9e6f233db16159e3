/*
 * Works out, without touching a window, what the demo's commands and boxes should apply: number
 * formats, a CSV delimiter, file names, freeze counts, a font size, box indexes, borders and cell
 * styles. Each function depends on its arguments and constants alone, so there is no shared state
 * and no order of calls to keep. The number-format functions trim their input and ask IsGeneral
 * first, then look for marks such as $ and % anywhere in the text. Unlisted tags and indexes fall
 * back to a default instead of failing.
 */
#include "Corvanite.Demo.Commands.h"

#include <algorithm>
#include <iterator>

namespace corvanite {
namespace {

// Cuts spaces and tabs only. The result is a view into the caller's text and must not outlive it.
std::u16string_view Trimmed(std::u16string_view AText) {
  while (!AText.empty() && (AText.front() == u' ' || AText.front() == u'\t')) AText.remove_prefix(1);
  while (!AText.empty() && (AText.back() == u' ' || AText.back() == u'\t')) AText.remove_suffix(1);
  return AText;
}

// Empty text counts as General, and so does the word in any ASCII letter case. Callers trim first,
// because a stray blank would fail the length test.
bool IsGeneral(std::u16string_view AFormat) {
  constexpr std::u16string_view kGeneral = u"general";
  if (AFormat.empty()) return true;
  if (AFormat.size() != kGeneral.size()) return false;
  for (size_t i = 0; i < AFormat.size(); ++i) {
    char16_t c = AFormat[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != kGeneral[i]) return false;
  }
  return true;
}

bool Holds(std::u16string_view AText, std::u16string_view APart) {
  return AText.find(APart) != std::u16string_view::npos;
}

bool SameAsciiText(std::u16string_view A, std::u16string_view B) {
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i) {
    auto lower = [](char16_t C) { return (C >= u'A' && C <= u'Z') ? static_cast<char16_t>(C - u'A' + u'a') : C; };
    if (lower(A[i]) != lower(B[i])) return false;
  }
  return true;
}

}  // namespace

std::u16string ChangeDecimalsFormat(std::u16string_view AFormat, int32_t ADelta) {
  const std::u16string_view format = Trimmed(AFormat);
  // General has no zeros to count, so a step up starts at 0.0; otherwise it stays as it was, with
  // empty text becoming General.
  if (IsGeneral(format)) return ADelta > 0 ? u"0.0" : std::u16string(format.empty() ? u"General" : format);
  const bool percent = Holds(format, u"%");
  const bool grouped = Holds(format, u"#,##0");
  const bool currency = Holds(format, u"$");
  std::u16string base;
  if (percent || (!grouped && !currency))
    base = u"0";
  else if (currency)
    base = u"$#,##0";  // the sign stays, grouped or not
  else
    base = u"#,##0";
  int32_t decimals = 0;
  // Counts the zeros directly after the first dot: $#,##0.00 has 2, so +1 gives $#,##0.000 and -1
  // gives $#,##0.0. At 0 decimals the dot goes too.
  if (const size_t dot = format.find(u'.'); dot != std::u16string_view::npos)
    for (size_t i = dot + 1; i < format.size() && format[i] == u'0'; ++i) ++decimals;
  decimals = std::max(0, decimals + ADelta);
  std::u16string result = base;
  if (decimals > 0) {
    result += u'.';
    result.append(static_cast<size_t>(decimals), u'0');
  }
  if (percent) result += u'%';
  return result;
}

char16_t CsvDelimiterFromAnswer(std::u16string_view AAnswer) noexcept {
  // Tested before the first character is taken, so t gives a tab and not the letter. Nothing is
  // trimmed, so an answer of one space makes the space the delimiter.
  if (SameAsciiText(AAnswer, u"tab") || SameAsciiText(AAnswer, u"t")) return u'\t';
  if (AAnswer.empty()) return u',';
  const char16_t first = AAnswer.front();
  if (first == u'"' || first == u'\r' || first == u'\n' || (first >= 0xD800 && first <= 0xDFFF)) return 0;
  return first;
}

std::u16string SaveAsFileName(const std::u16string& AName, int32_t AFilterIndex) {
  const size_t slash = AName.find_last_of(u'/');
  const size_t dot = AName.find_last_of(u'.');
  // A dot in a folder name is no extension: in data.v1/report the dot lies before the slash, so
  // the name still gets one.
  if (dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash + 1)) return AName;
  static constexpr std::u16string_view kExtensions[] = {u".cvn", u".xlsx", u".ods", u".csv"};
  // The filter index counts from 1 and the table from 0, so 2 picks .xlsx. Turning other values
  // into 1 keeps the lookup inside the table.
  const int32_t index = AFilterIndex >= 1 && AFilterIndex <= 4 ? AFilterIndex : 1;
  std::u16string name = AName;
  name += kExtensions[index - 1];
  return name;
}

std::u16string ChangeFileExtension(const std::u16string& AName, std::u16string_view AExtension) {
  const size_t slash = AName.find_last_of(u'/');
  const size_t dot = AName.find_last_of(u'.');
  std::u16string name = AName;
  // a.b/plan.csv is cut to a.b/plan, while a.b/plan is not cut, since its last dot comes before
  // the slash.
  if (dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash)) name.resize(dot);
  name += AExtension;
  return name;
}

// With C5 active, row 5 and column 3 give 4 frozen rows and 2 frozen columns; A1 freezes nothing.
TFreezeAt FreezeAtActiveCell(int32_t AActiveRow, int32_t AActiveCol) noexcept {
  return {std::max(0, AActiveRow - 1), std::max(0, AActiveCol - 1)};
}

float ShrinkFontSize(float ASize) noexcept { return std::max(8.0f, ASize - 1); }

int32_t ZoomBoxIndex(int32_t AZoom) noexcept {
  for (int32_t i = 0; i < static_cast<int32_t>(std::size(kZoomBoxValues)); ++i)
    if (kZoomBoxValues[i] == AZoom) return i;
  return 2;
}

int32_t NumberFormatBoxIndex(std::u16string_view AFormat) noexcept {
  const std::u16string_view format = Trimmed(AFormat);
  if (IsGeneral(format)) return 0;
  // The order decides for mixed formats: one holding both $ and % gives 2.
  if (Holds(format, u"$")) return 2;
  if (Holds(format, u"%")) return 7;
  return 1;
}

TCellBorderInfo DemoBorderByTag(int32_t ATag) {
  const TBorderSide line{blsThin, TColorRef::FromARGB(0xFF000000)};
  TCellBorderInfo border = TCellBorderInfo::None();
  switch (ATag) {
    case 1:
    case 2: border.Left = border.Top = border.Right = border.Bottom = line; break;
    case 3: border.Bottom = line; break;
    case 4: border.Top = line; break;
    case 5: border.Left = line; break;
    case 6: border.Right = line; break;
    default: break;
  }
  return border;
}

TDemoCellStyle DemoCellStyleByTag(int32_t ATag) {
  TDemoCellStyle style{TCellFontInfo::Default(), TCellFillInfo::None()};
  // A fill of 0 means that the style keeps no fill; the font colour is set in either case.
  auto colours = [&](uint32_t AFill, uint32_t AFont) {
    if (AFill != 0) style.Fill = TCellFillInfo::Solid(TColorRef::FromARGB(AFill));
    style.Font.Color = TColorRef::FromARGB(AFont);
  };
  switch (ATag) {
    case 1: colours(0xFFFFC7CE, 0xFF9C0006); break;
    case 2: colours(0xFFC6EFCE, 0xFF006100); break;
    case 3: colours(0xFFFFEB9C, 0xFF9C5700); break;
    case 7:
      style.Font.Size = 18;
      colours(0, 0xFF44546A);
      break;
    case 8:
      style.Font.Size = 15;
      style.Font.Bold = true;
      colours(0, 0xFF44546A);
      break;
    case 9: colours(0xFFFFCC99, 0xFF3F3F76); break;
    default: break;
  }
  return style;
}

}  // namespace corvanite
