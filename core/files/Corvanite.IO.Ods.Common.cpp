#include "Corvanite.IO.Ods.Common.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <array>
#include <memory>

#include "Corvanite.Base.Text.h"
#include "Corvanite.Formula.Compat.h"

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

// One global, case-sensitive regular-expression replacement over UTF-16 code
// units (the patterns are ASCII, so no UTF mode is needed).
class TOdsRewrite {
 public:
  TOdsRewrite(std::u16string_view APattern, std::u16string_view AReplacement) : FReplacement(AReplacement) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    FCode = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(APattern.data()), APattern.size(), 0, &error, &offset,
                          nullptr);
  }
  ~TOdsRewrite() {
    if (FCode) pcre2_code_free(FCode);
  }
  TOdsRewrite(const TOdsRewrite&) = delete;
  TOdsRewrite& operator=(const TOdsRewrite&) = delete;

  [[nodiscard]] std::u16string Apply(const std::u16string& AText) const {
    if (!FCode || AText.empty()) return AText;
    std::u16string out(AText.size() + 64, u'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
      PCRE2_SIZE length = out.size();
      const int rc = pcre2_substitute(FCode, reinterpret_cast<PCRE2_SPTR>(AText.data()), AText.size(), 0,
                                      PCRE2_SUBSTITUTE_GLOBAL | PCRE2_SUBSTITUTE_OVERFLOW_LENGTH, nullptr, nullptr,
                                      reinterpret_cast<PCRE2_SPTR>(FReplacement.data()), FReplacement.size(),
                                      reinterpret_cast<PCRE2_UCHAR*>(out.data()), &length);
      if (rc >= 0) {
        out.resize(length);
        return out;
      }
      if (rc != PCRE2_ERROR_NOMEMORY) return AText;
      out.assign(length, u'\0');
    }
    return AText;
  }

 private:
  pcre2_code* FCode = nullptr;
  std::u16string FReplacement;
};

// Bracketed ranges and cells first, then unbracketed ones, then the "$" of
// absolute sheet names.
const std::array<std::unique_ptr<TOdsRewrite>, 10>& OdsRewrites() {
  static const std::array<std::unique_ptr<TOdsRewrite>, 10> rewrites = {
      std::make_unique<TOdsRewrite>(uR"(\[\.(\$?[A-Za-z]+\$?\d+)\s*:\s*\.(\$?[A-Za-z]+\$?\d+)\])", u"$1:$2"),
      std::make_unique<TOdsRewrite>(
          uR"(\[([^.\]]+)\.(\$?[A-Za-z]+\$?\d+)\s*:\s*\1\.(\$?[A-Za-z]+\$?\d+)\])", u"$1!$2:$3"),
      std::make_unique<TOdsRewrite>(uR"(\[([^.\]]+)\.(\$?[A-Za-z]+\$?\d+)\s*:\s*\.(\$?[A-Za-z]+\$?\d+)\])",
                                    u"$1!$2:$3"),
      std::make_unique<TOdsRewrite>(uR"(\[([^.\]]+)\.(\$?[A-Za-z]+\$?\d+)\s*:\s*(\$?[A-Za-z]+\$?\d+)\])",
                                    u"$1!$2:$3"),
      std::make_unique<TOdsRewrite>(uR"(\[\.(\$?[A-Za-z]+\$?\d+)\])", u"$1"),
      std::make_unique<TOdsRewrite>(uR"(\[([^.\]]+)\.(\$?[A-Za-z]+\$?\d+)\])", u"$1!$2"),
      std::make_unique<TOdsRewrite>(uR"(([A-Za-z_][\w]*)\.(\$?[A-Za-z]+\$?\d+)\s*:\s*(\$?[A-Za-z]+\$?\d+))",
                                    u"$1!$2:$3"),
      std::make_unique<TOdsRewrite>(uR"(([A-Za-z_][\w]*)\.(\$?[A-Za-z]+\$?\d+))", u"$1!$2"),
      std::make_unique<TOdsRewrite>(uR"(\$')", u"'"),
      std::make_unique<TOdsRewrite>(uR"(\$([A-Za-z_][\w]*)!)", u"$1!"),
  };
  return rewrites;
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

std::u16string OdsQuoteSheetName(std::u16string_view APlainName) { return QuoteSheetNameIfNeeded(APlainName); }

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

std::u16string OdsFormulaToExcel(std::u16string_view AFormula) {
  std::u16string text = Trim(AFormula);
  if (StartsWithAscii(text, u"of:")) text.erase(0, 3);
  for (const std::unique_ptr<TOdsRewrite>& rewrite : OdsRewrites()) text = rewrite->Apply(text);
  text = OdsSeparatorsToExcel(UnwrapXlUdfDummyFunction(text));
  if (!text.empty() && text.front() != u'=') text.insert(text.begin(), u'=');
  return text;
}

}  // namespace corvanite
