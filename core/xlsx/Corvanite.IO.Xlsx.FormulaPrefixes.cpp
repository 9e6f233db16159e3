#include "Corvanite.IO.Xlsx.FormulaPrefixes.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Corvanite.Base.Text.h"
#include "Corvanite.Formula.Builtins.h"
#include "Corvanite.Formula.Tokenizer.h"
#include "Corvanite.IO.Xlsx.FormulaText.h"

namespace corvanite {

namespace {

constexpr std::u16string_view kXlfn = u"_xlfn.";
constexpr std::u16string_view kXlws = u"_xlfn._xlws.";
constexpr std::u16string_view kXlpm = u"_xlpm.";
constexpr std::u16string_view kXlop = u"_xlop.";  // an optional LAMBDA parameter
constexpr std::u16string_view kXleta = u"_xleta.";

// The functions that take a function as an argument, with its position in
// the package's argument order: a worksheet function's bare name there
// ("GROUPBY(A1:A3,B1:B3,SUM)") is stored as "_xleta.SUM". MAP takes it last,
// after any number of arrays.
constexpr size_t kLastArgument = SIZE_MAX;
constexpr std::pair<std::u16string_view, size_t> kFunctionArgPositions[] = {
    {u"BYCOL", 1},           {u"BYROW", 1},   {u"GROUPBY", 2}, {u"MAKEARRAY", 2},
    {u"MAP", kLastArgument}, {u"PIVOTBY", 3}, {u"REDUCE", 2},  {u"SCAN", 2},
};

// Functions that the base file format does not know: every function added to
// the spreadsheet language since, under the prefix other programs expect.
// The dynamic-array functions of the spill list are among them, except the
// web and query functions that only this system (and not the file format's
// own programs) knows.
constexpr std::u16string_view kXlwsFunctions[] = {u"FILTER", u"SORT"};
constexpr std::u16string_view kXlfnFunctions[] = {
    u"ACOT", u"ACOTH", u"AGGREGATE", u"ANCHORARRAY", u"ARABIC", u"ARRAYTOTEXT", u"BASE", u"BETA.DIST", u"BETA.INV",
    u"BINOM.DIST", u"BINOM.DIST.RANGE", u"BINOM.INV", u"BITAND", u"BITLSHIFT", u"BITOR", u"BITRSHIFT", u"BITXOR",
    u"BYCOL", u"BYROW", u"CEILING.MATH", u"CEILING.PRECISE", u"CHISQ.DIST", u"CHISQ.DIST.RT", u"CHISQ.INV",
    u"CHISQ.INV.RT", u"CHISQ.TEST", u"CHOOSECOLS", u"CHOOSEROWS", u"COMBINA", u"CONCAT", u"CONFIDENCE.NORM",
    u"CONFIDENCE.T", u"COT", u"COTH", u"COVARIANCE.P", u"COVARIANCE.S", u"CSC", u"CSCH", u"DAYS", u"DECIMAL", u"DROP",
    u"ECMA.CEILING", u"ENCODEURL", u"ERF.PRECISE", u"ERFC.PRECISE", u"EXPAND", u"EXPON.DIST", u"F.DIST", u"F.DIST.RT",
    u"F.INV", u"F.INV.RT", u"F.TEST", u"FIELDVALUE", u"FILTERXML", u"FLOOR.MATH", u"FLOOR.PRECISE", u"FORECAST.ETS",
    u"FORECAST.ETS.CONFINT", u"FORECAST.ETS.SEASONALITY", u"FORECAST.ETS.STAT", u"FORECAST.LINEAR", u"FORMULATEXT",
    u"GAMMA", u"GAMMA.DIST", u"GAMMA.INV", u"GAMMALN.PRECISE", u"GAUSS", u"GROUPBY", u"HSTACK", u"HYPGEOM.DIST",
    u"IFNA", u"IFS", u"IMAGE", u"IMCOSH", u"IMCOT", u"IMCSC", u"IMCSCH", u"IMSEC", u"IMSECH", u"IMSINH", u"IMTAN",
    u"ISFORMULA", u"ISO.CEILING", u"ISOMITTED", u"ISOWEEKNUM", u"LAMBDA", u"LET", u"LOGNORM.DIST", u"LOGNORM.INV",
    u"MAKEARRAY", u"MAP", u"MAXIFS", u"MINIFS", u"MODE.MULT", u"MODE.SNGL", u"MUNIT", u"NEGBINOM.DIST",
    u"NETWORKDAYS.INTL", u"NORM.DIST", u"NORM.INV", u"NORM.S.DIST", u"NORM.S.INV", u"NUMBERVALUE", u"PDURATION",
    u"PERCENTILE.EXC", u"PERCENTILE.INC", u"PERCENTOF", u"PERCENTRANK.EXC", u"PERCENTRANK.INC", u"PERMUTATIONA",
    u"PHI", u"PIVOTBY", u"POISSON.DIST", u"QUARTILE.EXC", u"QUARTILE.INC", u"RANDARRAY", u"RANK.AVG", u"RANK.EQ",
    u"REDUCE", u"REGEXEXTRACT", u"REGEXREPLACE", u"REGEXTEST", u"RRI", u"SCAN", u"SEC", u"SECH", u"SEQUENCE", u"SHEET",
    u"SHEETS", u"SINGLE", u"SKEW.P", u"SORTBY", u"STDEV.P", u"STDEV.S", u"STOCKHISTORY", u"SWITCH", u"T.DIST",
    u"T.DIST.2T", u"T.DIST.RT", u"T.INV", u"T.INV.2T", u"T.TEST", u"TAKE", u"TEXTAFTER", u"TEXTBEFORE", u"TEXTJOIN",
    u"TEXTSPLIT", u"TOCOL", u"TOROW", u"TRIMRANGE", u"UNICHAR", u"UNICODE", u"UNIQUE", u"VALUETOTEXT", u"VAR.P",
    u"VAR.S", u"VSTACK", u"WEBSERVICE", u"WEIBULL.DIST", u"WORKDAY.INTL", u"WRAPCOLS", u"WRAPROWS", u"XLOOKUP",
    u"XMATCH", u"XOR", u"Z.TEST",
};

const std::unordered_map<std::u16string_view, std::u16string_view>& PrefixTable() {
  static const auto kTable = [] {
    std::unordered_map<std::u16string_view, std::u16string_view> table;
    for (std::u16string_view name : kXlfnFunctions) table.emplace(name, kXlfn);
    for (std::u16string_view name : kXlwsFunctions) table.emplace(name, kXlws);
    return table;
  }();
  return kTable;
}

std::u16string_view StripFormulaPrefix(std::u16string_view AText) noexcept {
  if (!AText.empty() && AText.front() == u'=') AText.remove_prefix(1);
  return AText;
}

bool HasFilePrefix(std::u16string_view AName) noexcept {
  return StartsWithAscii(AName, kXlfn) || StartsWithAscii(AName, kXlpm) || StartsWithAscii(AName, kXlop) ||
         StartsWithAscii(AName, kXleta);
}

// The index of the token closing the parenthesis opened at AOpen, or the last token.
size_t MatchingParen(const std::vector<TFormulaToken>& ATokens, size_t AOpen) noexcept {
  int depth = 0;
  for (size_t i = AOpen; i < ATokens.size(); ++i) {
    if (ATokens[i].Kind == ftLParen) ++depth;
    else if (ATokens[i].Kind == ftRParen && --depth == 0) return i;
  }
  return ATokens.empty() ? 0 : ATokens.size() - 1;
}

// The arguments of the call whose "(" is at AOpen (closing at AClose), each
// as its first token and the token after it (its "," or the ")"); an empty
// argument starts at that token.
std::vector<std::pair<size_t, size_t>> CallArgumentTokens(const std::vector<TFormulaToken>& ATokens, size_t AOpen,
                                                          size_t AClose) {
  std::vector<std::pair<size_t, size_t>> args;
  int depth = 0;
  size_t argStart = AOpen + 1;
  for (size_t j = AOpen + 1; j <= AClose && j < ATokens.size(); ++j) {
    const TFormulaTokenKind k = ATokens[j].Kind;
    if (k == ftLParen || k == ftLBrace) ++depth;
    if ((k == ftRParen || k == ftRBrace) && depth > 0) {
      --depth;
      continue;
    }
    if ((k == ftComma && depth == 0) || j == AClose) {
      args.emplace_back(argStart, j);
      argStart = j + 1;
    }
  }
  return args;
}

// The arguments of a call: each one's first token and whether it is one bare name.
std::vector<std::pair<size_t, bool>> XlsxCallArguments(const std::vector<TFormulaToken>& ATokens, size_t AOpen,
                                                       size_t AClose) {
  std::vector<std::pair<size_t, bool>> args;
  for (const auto& [first, end] : CallArgumentTokens(ATokens, AOpen, AClose))
    args.emplace_back(first, end == first + 1 && ATokens[first].Kind == ftFunction);
  return args;
}

bool IsFoldFunction(std::u16string_view ACanonicalName) noexcept {
  return ACanonicalName == u"REDUCE" || ACanonicalName == u"SCAN";
}

// The text of each argument of a call, empty arguments included.
std::vector<std::u16string_view> CallArgumentTexts(std::u16string_view AText, const std::vector<TFormulaToken>& ATokens,
                                                   size_t AOpen, size_t AClose) {
  std::vector<std::u16string_view> args;
  for (const auto& [first, end] : CallArgumentTokens(ATokens, AOpen, AClose)) {
    const TFormulaToken& before = ATokens[first - 1];
    const auto from = static_cast<size_t>(before.StartIndex + before.Length);
    args.push_back(AText.substr(from, static_cast<size_t>(ATokens[end].StartIndex) - from));
  }
  return args;
}

// REDUCE and SCAN calls with their arguments moved between the model's order
// (array, lambda[, initial]) and the package's (initial, array, lambda),
// where a package leaves an absent initial value empty. Calls of another
// argument count stay as written.
std::u16string MoveFoldArguments(std::u16string_view AText, bool AToFile) {
  const std::vector<TFormulaToken> tokens = TokenizeFormula(AText);
  std::u16string out;
  size_t copied = 0;
  for (size_t i = 0; i + 1 < tokens.size(); ++i) {
    if (tokens[i].Kind != ftFunction || tokens[i + 1].Kind != ftLParen) continue;
    if (!IsFoldFunction(CanonicalFunctionName(tokens[i].Text))) continue;
    const size_t close = MatchingParen(tokens, i + 1);
    if (tokens[close].Kind != ftRParen) continue;
    const std::vector<std::u16string_view> args = CallArgumentTexts(AText, tokens, i + 1, close);
    if (AToFile ? args.size() != 2 && args.size() != 3 : args.size() != 3) continue;
    std::vector<std::u16string> moved;
    for (const std::u16string_view arg : args) moved.push_back(MoveFoldArguments(arg, AToFile));
    const auto open = static_cast<size_t>(tokens[i + 1].StartIndex + 1);
    out.append(AText.substr(copied, open - copied));
    if (AToFile) {
      if (moved.size() == 3) out += moved[2];
      out.append(u",").append(moved[0]).append(u",").append(moved[1]);
    } else {
      out.append(moved[1]).append(u",").append(moved[2]);
      if (!TrimView(moved[0]).empty()) out.append(u",").append(moved[0]);
    }
    copied = static_cast<size_t>(tokens[close].StartIndex);
    i = close;
  }
  if (copied == 0) return std::u16string(AText);
  out.append(AText.substr(copied));
  return out;
}

// Whether the text names REDUCE or SCAN anywhere (a cheap test before tokenizing).
bool MayHoldFold(std::u16string_view AText) noexcept {
  for (size_t i = 0; i + 4 <= AText.size(); ++i)
    if (SameTextAscii(AText.substr(i, 4), u"SCAN") || SameTextAscii(AText.substr(i, 6), u"REDUCE")) return true;
  return false;
}

// A structured reference of the current row as packages write it, without
// the "@" shorthand: "T[@Qty]" is "T[[#This Row],[Qty]]", "T[@]" is "T[#This Row]".
std::u16string FileThisRowReference(const TFormulaToken& AToken) {
  const auto part = [](std::u16string& AOut, std::u16string_view AName) {
    AOut += u'[';
    for (size_t i = 0; i < AName.size(); ++i) {
      const char16_t c = AName[i];
      if (c == u'[' || c == u']' || c == u'#' || c == u'\'' || (i == 0 && c == u'@')) AOut += u'\'';
      AOut += c;
    }
    AOut += u']';
  };
  std::u16string out = AToken.Text;
  if (AToken.ColumnName.empty()) return out + u"[#This Row]";
  out += u"[[#This Row],";
  part(out, AToken.ColumnName);
  if (!AToken.ColumnName2.empty()) {
    out += u':';
    part(out, AToken.ColumnName2);
  }
  out += u']';
  return out;
}

// Whether an array constant stands in the text (outside its texts).
bool HoldsArrayConstant(std::u16string_view AText) {
  if (AText.find(u'{') == std::u16string_view::npos) return false;
  for (const TFormulaToken& t : TokenizeFormula(AText))
    if (t.Kind == ftLBrace) return true;
  return false;
}

// Whether the text calls a LAMBDA where it stands ("LAMBDA(x,x+1)(2)"),
// which only a dynamic-array formula can.
bool CallsLambdaInPlace(std::u16string_view AText) {
  bool named = false;
  for (size_t i = 0; i + 6 <= AText.size() && !named; ++i) named = SameTextAscii(AText.substr(i, 6), u"LAMBDA");
  if (!named) return false;
  const std::vector<TFormulaToken> tokens = TokenizeFormula(AText);
  for (size_t i = 0; i + 1 < tokens.size(); ++i) {
    if (tokens[i].Kind != ftFunction || tokens[i + 1].Kind != ftLParen) continue;
    if (CanonicalFunctionName(tokens[i].Text) != u"LAMBDA") continue;
    const size_t close = MatchingParen(tokens, i + 1);
    if (tokens[close].Kind == ftRParen && close + 1 < tokens.size() && tokens[close + 1].Kind == ftLParen) return true;
  }
  return false;
}

// The one rule of the mark: a formula is written without dynamic-array
// marks (as ALegacy: its "@"s where the legacy reading puts them dropped)
// when reading that text back under the legacy rule
// (XlsxLegacyFormulaToModel, which the reader uses) gives the same formula,
// so that the programs of either kind compute what we do. A formula that
// spills, or where a range reaches a place that takes one value, is not;
// nor one holding an array constant, which the legacy reading would cut to
// its first value; nor one calling a LAMBDA in place.
bool WritesAsLegacy(std::u16string_view AStoredFormula, bool ASpillsNow, std::u16string& ALegacy) {
  const std::u16string_view text = StripFormulaPrefix(AStoredFormula);
  // A formula intersected as a whole never spills (a spill left from before does not count).
  if (ASpillsNow && !TrimView(text).starts_with(u'@')) return false;
  if (CallsLambdaInPlace(text)) return false;
  bool unused = false;
  ALegacy = XlsxModelFormulaToLegacy(text, unused);
  if (HoldsArrayConstant(ALegacy)) return false;
  return XlsxLegacyFormulaToModel(ALegacy) == text;
}

struct TInsertion {
  size_t Position;
  std::u16string_view Text;
  int Order;  // at one position: closing parentheses first, then openings and prefixes
};

}  // namespace

std::u16string_view XlsxFunctionPrefix(std::u16string_view ACanonicalName) noexcept {
  const auto& table = PrefixTable();
  const auto it = table.find(ACanonicalName);
  return it == table.end() ? std::u16string_view() : it->second;
}

bool XlsxFormulaIsDynamicArray(std::u16string_view AStoredFormula, bool ASpillsNow) {
  std::u16string legacy;
  return !WritesAsLegacy(AStoredFormula, ASpillsNow, legacy);
}

std::u16string XlsxFoldArgumentsToModel(std::u16string_view AFormula) {
  return MayHoldFold(AFormula) ? MoveFoldArguments(AFormula, false) : std::u16string(AFormula);
}

std::u16string XlsxFormulaFileText(std::u16string_view AStoredFormula, bool ADynamicArray) {
  std::u16string_view text = StripFormulaPrefix(AStoredFormula);
  if (ADynamicArray)
    while (!text.empty() && (text.front() == u'+' || text.front() == u'@')) text.remove_prefix(1);
  else if (!text.empty() && text.front() == u'@')
    text.remove_prefix(1);
  std::u16string folded;
  if (MayHoldFold(text)) {
    folded = MoveFoldArguments(text, true);
    text = folded;
  }
  // Nothing to rewrite without a call, a name, an "@" or a spill reference.
  if (text.find_first_of(u"(@#") == std::u16string_view::npos) return std::u16string(text);

  const std::vector<TFormulaToken> tokens = TokenizeFormula(text);
  std::vector<TInsertion> inserts;
  std::vector<std::pair<size_t, size_t>> removals;  // [start, end) spans dropped
  std::deque<std::u16string> rewritten;              // texts that inserts point into

  // LET and LAMBDA parameters, with the token range in which they are known.
  struct TScope {
    size_t From, To;
    std::unordered_set<std::u16string> Names;
  };
  std::vector<TScope> scopes;
  for (size_t i = 0; i + 1 < tokens.size(); ++i) {
    const TFormulaToken& t = tokens[i];
    if (t.Kind != ftFunction || tokens[i + 1].Kind != ftLParen) continue;
    const std::u16string name = CanonicalFunctionName(t.Text);
    const bool isLet = name == u"LET";
    if (!isLet && name != u"LAMBDA") continue;
    const size_t close = MatchingParen(tokens, i + 1);
    const std::vector<std::pair<size_t, bool>> args = XlsxCallArguments(tokens, i + 1, close);
    TScope scope{i + 2, close, {}};
    for (size_t a = 0; a + 1 < args.size(); ++a) {
      if (isLet && a % 2 == 1) continue;
      if (args[a].second) scope.Names.insert(CanonicalFunctionName(tokens[args[a].first].Text));
    }
    if (!scope.Names.empty()) scopes.push_back(std::move(scope));
  }

  // Bare worksheet function names given as a function argument.
  std::unordered_set<size_t> etaNames;
  for (size_t i = 0; i + 1 < tokens.size(); ++i) {
    if (tokens[i].Kind != ftFunction || tokens[i + 1].Kind != ftLParen) continue;
    const std::u16string name = CanonicalFunctionName(tokens[i].Text);
    const auto row = std::find_if(std::begin(kFunctionArgPositions), std::end(kFunctionArgPositions),
                                  [&](const auto& ARow) { return ARow.first == name; });
    if (row == std::end(kFunctionArgPositions)) continue;
    const std::vector<std::pair<size_t, bool>> args = XlsxCallArguments(tokens, i + 1, MatchingParen(tokens, i + 1));
    const size_t position = row->second == kLastArgument && !args.empty() ? args.size() - 1 : row->second;
    if (position < args.size() && args[position].second) etaNames.insert(args[position].first);
  }

  for (size_t i = 0; i < tokens.size(); ++i) {
    const TFormulaToken& t = tokens[i];
    const size_t start = static_cast<size_t>(t.StartIndex);
    if (t.Kind == ftFunction) {
      const std::u16string_view raw = text.substr(start, static_cast<size_t>(t.Length));
      if (HasFilePrefix(raw)) continue;
      const bool call = i + 1 < tokens.size() && tokens[i + 1].Kind == ftLParen;
      const std::u16string canonical = CanonicalFunctionName(raw);
      bool parameter = false;
      for (const TScope& s : scopes)
        if (i >= s.From && i <= s.To && s.Names.count(canonical) != 0) parameter = true;
      if (parameter) inserts.push_back({start, kXlpm, 1});
      else if (!call && etaNames.count(i) != 0 && FindBuiltinFunction(canonical) != nullptr)
        inserts.push_back({start, kXleta, 1});
      else if (call)
        if (const std::u16string_view prefix = XlsxFunctionPrefix(canonical); !prefix.empty())
          inserts.push_back({start, prefix, 1});
      continue;
    }
    if (t.Kind == ftTableRef && (t.TableItems & kTableThisRow) != 0 &&
        text.substr(start, static_cast<size_t>(t.Length)).find(u'@') != std::u16string_view::npos) {
      removals.emplace_back(start, start + static_cast<size_t>(t.Length));
      inserts.push_back({start, rewritten.emplace_back(FileThisRowReference(t)), 1});
      continue;
    }
    // "A1#" is "_xlfn.ANCHORARRAY(A1)".
    if (t.Kind == ftOperator && t.Text == u"#" && i > 0) {
      inserts.push_back({static_cast<size_t>(tokens[i - 1].StartIndex), u"_xlfn.ANCHORARRAY(", 1});
      removals.emplace_back(start, start + 1);
      inserts.push_back({start, u")", 0});
      continue;
    }
    if (t.Kind != ftOperator || t.Text != u"@") continue;
    if (!ADynamicArray || i + 1 >= tokens.size()) {
      removals.emplace_back(start, start + static_cast<size_t>(t.Length));
      continue;
    }
    // The operand: a call or a parenthesised expression through its closing
    // parenthesis, otherwise the one token that follows.
    size_t last = i + 1;
    if (tokens[last].Kind == ftLParen) last = MatchingParen(tokens, last);
    else if (tokens[last].Kind == ftFunction && last + 1 < tokens.size() && tokens[last + 1].Kind == ftLParen)
      last = MatchingParen(tokens, last + 1);
    removals.emplace_back(start, start + static_cast<size_t>(t.Length));
    inserts.push_back({start, u"_xlfn.SINGLE(", 1});
    inserts.push_back({static_cast<size_t>(tokens[last].StartIndex + tokens[last].Length), u")", 0});
  }

  if (inserts.empty() && removals.empty()) return std::u16string(text);
  std::stable_sort(inserts.begin(), inserts.end(), [](const TInsertion& A, const TInsertion& B) {
    return A.Position != B.Position ? A.Position < B.Position : A.Order < B.Order;
  });
  std::sort(removals.begin(), removals.end());
  std::u16string out;
  out.reserve(text.size() + inserts.size() * 8);
  size_t ins = 0;
  size_t rem = 0;
  for (size_t pos = 0; pos <= text.size(); ++pos) {
    while (ins < inserts.size() && inserts[ins].Position == pos) out += inserts[ins++].Text;
    if (pos == text.size()) break;
    while (rem < removals.size() && removals[rem].second <= pos) ++rem;
    if (rem < removals.size() && pos >= removals[rem].first && pos < removals[rem].second) continue;
    out += text[pos];
  }
  return out;
}

std::u16string XlsxCellFormulaFileText(std::u16string_view AStoredFormula, bool ASpillsNow, bool& ADynamicArray) {
  std::u16string legacy;
  ADynamicArray = !WritesAsLegacy(AStoredFormula, ASpillsNow, legacy);
  return ADynamicArray ? XlsxFormulaFileText(AStoredFormula, true) : XlsxFormulaFileText(legacy, false);
}

TXlsxFormulaFileTexts::TEntry* TXlsxFormulaFileTexts::Find(const TCellView& AView, int32_t& ACol, int32_t& ARow,
                                                            std::u16string* AFirst, bool& AMade) {
  AMade = false;
  const TFormulaShape* shape = AView.FormulaShape(ACol, ARow);
  if (shape == nullptr) return nullptr;
  const auto [it, added] = FByShape.try_emplace(shape);
  TEntry& e = it->second;
  if (!added) return &e;
  AMade = true;
  AView.FormulaInto(FText);
  std::u16string file = XlsxCellFormulaFileText(FText, false, e.Dynamic);
  if (!shape->Exact()) {
    // The text is the same at every cell.
    e.Verbatim = true;
    e.Text = file;
  } else {
    e.FileShape = TFormulaShape::Make(file, ACol, ARow);
    e.Usable = e.FileShape.Exact() && e.FileShape.CornerCount() == shape->CornerCount();
  }
  if (AFirst != nullptr) *AFirst = std::move(file);
  return &e;
}

void TXlsxFormulaFileTexts::CellText(const TCellView& AView, std::u16string& AOut, bool& ADynamicArray) {
  int32_t col = 0;
  int32_t row = 0;
  bool made = false;
  if (TEntry* e = Find(AView, col, row, &AOut, made)) {
    ADynamicArray = e->Dynamic;
    if (made) return;
    if (e->Verbatim) {
      AOut = e->Text;
      return;
    }
    if (e->Usable && e->FileShape.Render(col, row, AOut)) return;
  }
  AOut = XlsxCellFormulaFileText(AView.Formula(), false, ADynamicArray);
}

bool TXlsxFormulaFileTexts::IsDynamicArray(const TCellView& AView) {
  int32_t col = 0;
  int32_t row = 0;
  bool made = false;
  if (const TEntry* e = Find(AView, col, row, nullptr, made)) return e->Dynamic;
  return XlsxFormulaIsDynamicArray(AView.Formula(), false);
}

}  // namespace corvanite
