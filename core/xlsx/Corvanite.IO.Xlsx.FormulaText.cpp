#include "Corvanite.IO.Xlsx.FormulaText.h"

#include <vector>

#include "Corvanite.Base.Text.h"
#include "Corvanite.Formula.Builtins.h"
#include "Corvanite.Formula.Tokenizer.h"

namespace corvanite {

namespace {

// The start indexes of the range references that stand outside every
// function call (array constants included).
std::vector<size_t> TopLevelRangeStarts(std::u16string_view AFormula) {
  std::vector<size_t> starts;
  const std::vector<TFormulaToken> tokens = TokenizeFormula(AFormula);
  std::vector<bool> isCall;  // one entry per open parenthesis or brace
  int32_t calls = 0;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const TFormulaToken& token = tokens[i];
    switch (token.Kind) {
      case ftLParen: {
        const bool call = i > 0 && tokens[i - 1].Kind == ftFunction;
        isCall.push_back(call);
        calls += call ? 1 : 0;
        break;
      }
      case ftLBrace:
        isCall.push_back(true);
        ++calls;
        break;
      case ftRParen:
      case ftRBrace:
        if (!isCall.empty()) {
          calls -= isCall.back() ? 1 : 0;
          isCall.pop_back();
        }
        break;
      case ftRangeRef:
        if (calls == 0 && token.StartIndex >= 0) starts.push_back(static_cast<size_t>(token.StartIndex));
        break;
      default:
        break;
    }
  }
  return starts;
}

}  // namespace

std::u16string XlsxLegacyFormulaToModel(std::u16string_view AFormula) {
  if (AFormula.empty() || AFormula.find(u'@') != std::u16string_view::npos) return std::u16string(AFormula);
  std::u16string out;
  out.reserve(AFormula.size() + 8);
  if (IsDynamicArraySpillFormulaText(AFormula)) {
    out += u'@';
    out.append(AFormula);
    return out;
  }
  const std::vector<size_t> starts = TopLevelRangeStarts(AFormula);
  if (starts.empty()) return std::u16string(AFormula);
  size_t from = 0;
  for (const size_t start : starts) {
    if (start > AFormula.size()) break;
    out.append(AFormula.substr(from, start - from));
    out += u'@';
    from = start;
  }
  out.append(AFormula.substr(from));
  return out;
}

std::u16string XlsxModelFormulaToLegacy(std::u16string_view AFormula, bool& ALegacy) {
  ALegacy = false;
  if (AFormula.find(u'@') == std::u16string_view::npos) return std::u16string(AFormula);
  std::u16string out;
  out.reserve(AFormula.size());
  const std::vector<TFormulaToken> tokens = TokenizeFormula(AFormula);
  size_t from = 0;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const TFormulaToken& token = tokens[i];
    if (token.Kind != ftOperator || token.Text != u"@" || token.StartIndex < 0) continue;
    const bool beforeRange = i + 1 < tokens.size() && tokens[i + 1].Kind == ftRangeRef;
    const bool leading = i == 0;
    if (!beforeRange && !leading) continue;
    const size_t at = static_cast<size_t>(token.StartIndex);
    if (at >= AFormula.size() || AFormula[at] != u'@') continue;
    out.append(AFormula.substr(from, at - from));
    from = at + 1;
  }
  out.append(AFormula.substr(from));
  ALegacy = XlsxLegacyFormulaToModel(out) == AFormula;
  return out;
}

std::u16string XlsxStripExternalBookPrefixes(std::u16string_view AFormula) {
  std::u16string text(AFormula);
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == u'[' && (i == 0 || text[i - 1] == u'\'')) {
      size_t j = i + 1;
      while (j < text.size() && IsAsciiDigit(text[j])) ++j;
      if (j > i + 1 && j < text.size() && text[j] == u']') {
        text.erase(i, j - i + 1);
        continue;
      }
    }
    ++i;
  }
  return text;
}

}  // namespace corvanite
