#include "Corvanite.IO.Ods.Common.h"

#include "Corvanite.Base.Text.h"

namespace corvanite {

namespace {

std::u16string WithoutDollars(std::u16string_view AText) {
  std::u16string out;
  out.reserve(AText.size());
  for (const char16_t c : AText) {
    if (c != u'$') out += c;
  }
  return out;
}

bool IsPlainIdentifier(std::u16string_view AName) noexcept {
  if (AName.empty() || !(IsAsciiLetter(AName[0]) || AName[0] == u'_')) return false;
  for (const char16_t c : AName) {
    if (!(IsAsciiLetter(c) || IsAsciiDigit(c) || c == u'_')) return false;
  }
  return true;
}

struct TCorner {
  std::u16string Sheet;
  std::u16string Cell;
};

TCorner SplitCorner(std::u16string_view AText) {
  TCorner corner;
  const size_t dot = AText.rfind(u'.');
  if (dot == std::u16string_view::npos) {
    corner.Cell = WithoutDollars(AText);
    return corner;
  }
  corner.Cell = WithoutDollars(AText.substr(dot + 1));
  if (dot > 0) corner.Sheet = OdsUnquoteSheetName(AText.substr(0, dot));
  return corner;
}

}  // namespace

std::u16string OdsUnquoteSheetName(std::u16string_view AName) {
  std::u16string_view t = TrimView(AName);
  if (!t.empty() && t.front() == u'$') t = TrimView(t.substr(1));
  if (t.size() < 2 || t.front() != u'\'' || t.back() != u'\'') return std::u16string(t);
  const std::u16string_view inner = t.substr(1, t.size() - 2);
  std::u16string out;
  out.reserve(inner.size());
  for (size_t i = 0; i < inner.size(); ++i) {
    out += inner[i];
    if (inner[i] == u'\'' && i + 1 < inner.size() && inner[i + 1] == u'\'') ++i;
  }
  return out;
}

std::u16string OdsQuoteSheetName(std::u16string_view APlainName) {
  if (APlainName.empty() || IsPlainIdentifier(APlainName)) return std::u16string(APlainName);
  std::u16string out = u"'";
  for (const char16_t c : APlainName) {
    out += c;
    if (c == u'\'') out += u'\'';
  }
  out += u'\'';
  return out;
}

std::u16string OdsExcelQuoteSheetName(std::u16string_view AName) {
  return OdsQuoteSheetName(OdsUnquoteSheetName(AName));
}

bool OdsParseSheetRangeAddress(std::u16string_view AAddress, std::u16string& ASheetName, TCellRange& ARange) {
  ASheetName.clear();
  ARange = TCellRange::Create(1, 1, 1, 1);
  std::u16string_view t = TrimView(AAddress);
  if (t.empty()) return false;
  if (t.size() >= 2 && t.front() == u'[' && t.back() == u']') t = t.substr(1, t.size() - 2);

  std::u16string startText;
  std::u16string endText;
  const size_t colon = t.find(u':');
  if (colon == std::u16string_view::npos) {
    TCorner corner = SplitCorner(t);
    ASheetName = std::move(corner.Sheet);
    startText = corner.Cell;
    endText = std::move(corner.Cell);
  } else {
    TCorner first = SplitCorner(TrimView(t.substr(0, colon)));
    TCorner second = SplitCorner(TrimView(t.substr(colon + 1)));
    ASheetName = !first.Sheet.empty() ? std::move(first.Sheet) : std::move(second.Sheet);
    startText = std::move(first.Cell);
    endText = std::move(second.Cell);
  }

  const size_t bang = t.find(u'!');
  if (!ASheetName.empty() || bang == std::u16string_view::npos) {
    ASheetName = OdsUnquoteSheetName(ASheetName);
  } else {
    ASheetName = OdsUnquoteSheetName(t.substr(0, bang));
    const std::u16string_view rest = t.substr(bang + 1);
    const size_t restColon = rest.find(u':');
    if (restColon == std::u16string_view::npos) {
      startText = WithoutDollars(rest);
      endText = startText;
    } else {
      startText = WithoutDollars(rest.substr(0, restColon));
      endText = WithoutDollars(rest.substr(restColon + 1));
    }
  }

  const TCellAddress start = TCellAddress::FromA1(startText);
  const TCellAddress end = TCellAddress::FromA1(endText);
  if (!start.IsValid() || !end.IsValid()) return false;
  ARange = TCellRange::Create(start.Col, start.Row, end.Col, end.Row).Normalize();
  return true;
}

}  // namespace corvanite
