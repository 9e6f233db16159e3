/*
 * Runs a small query text over a block of cells and returns a range or a single error value.
 * RunQuery names the columns, then the text is cut into tokens, and the parser turns those into a
 * plan of zero-based column indexes. The plan drives the rest: rows are filtered, selected or
 * grouped, and sorted, and OFFSET and LIMIT cut the sorted result last. A column always travels
 * with an aggregate (None for a plain one), which is how ORDER BY and LABEL find the selected item
 * they mean.
 */
#include "Corvanite.Formula.Query.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include "Corvanite.Formula.Builtins.Arrays.h"
#include "Corvanite.Formula.Builtins.SortGroup.h"

namespace corvanite {

namespace {

TFormulaArg QueryError(TCellErrorCode ACode) { return TFormulaArg::FromScalar(TCellValue::FromError(ACode)); }

// ---- tokens -------------------------------------------------------------------

enum class TQueryTok : uint8_t { Eof, Ident, Number, String, Star, Comma, LParen, RParen, EQ, NE, LT, GT, LE, GE };

// Text is the source spelling, except for a String, where the outer quotes are gone and doubled
// quotes are single. Number is filled for Number tokens and stays 0 for the others.
struct TQueryToken {
  TQueryTok Kind = TQueryTok::Eof;
  std::u16string Text;
  double Number = 0;
};

bool IsQueryDigit(char16_t AChar) noexcept { return AChar >= u'0' && AChar <= u'9'; }
// ASCII letters and the underscore. A header with a space or an accented letter therefore cannot
// be written as one identifier; its column is reached by letters or ColN.
bool IsQueryLetter(char16_t AChar) noexcept {
  return (AChar >= u'A' && AChar <= u'Z') || (AChar >= u'a' && AChar <= u'z') || AChar == u'_';
}

// Folds a to z and leaves other characters alone, so header names with non-ASCII letters match by
// exact spelling of those letters.
std::u16string QueryUpper(std::u16string_view AText) {
  std::u16string upper(AText);
  for (char16_t& c : upper)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return upper;
}

// Strips control characters as well as spaces. The result is a view into the caller's text and
// lives no longer than it.
std::u16string_view TrimQueryText(std::u16string_view AText) noexcept {
  while (!AText.empty() && AText.front() <= u' ') AText.remove_prefix(1);
  while (!AText.empty() && AText.back() <= u' ') AText.remove_suffix(1);
  return AText;
}

// A number token: digits and points after an optional sign, always with "."
// as the decimal point.
bool ReadQueryNumber(std::u16string_view AText, double& ANumber) {
  std::string ascii;
  // from_chars does not take a leading "+", so it is dropped. The tokenizer passes digits, points
  // and one leading sign, so narrowing to char loses nothing.
  for (char16_t c : AText)
    if (c != u'+') ascii.push_back(static_cast<char>(c));
  const char* end = ascii.data() + ascii.size();
  const auto [stop, error] = std::from_chars(ascii.data(), end, ANumber, std::chars_format::fixed);
  // The whole text must be used: "1.2.3" stops at the second point and fails, as does a lone ".".
  return error == std::errc() && stop == end && std::isfinite(ANumber);
}

// The tokens, then one Eof. A character the language does not use (";", a
// double quote, a lone "!") or a malformed number ends the text there.
std::vector<TQueryToken> TokenizeQuery(std::u16string_view S) {
  std::vector<TQueryToken> tokens;
  const auto add = [&](TQueryTok AKind, std::u16string_view AText) {
    tokens.push_back(TQueryToken{AKind, std::u16string(AText), 0});
  };
  size_t i = 0;
  for (;;) {
    while (i < S.size() && S[i] <= u' ') ++i;
    if (i >= S.size()) break;
    const char16_t c = S[i];
    // A NUL stands in past the end, so the two-character tests below need no bounds check of their
    // own.
    const char16_t next = i + 1 < S.size() ? S[i + 1] : u'\0';
    if (c == u',' || c == u'(' || c == u')' || c == u'*' || c == u'=') {
      add(c == u',' ? TQueryTok::Comma
          : c == u'(' ? TQueryTok::LParen
          : c == u')' ? TQueryTok::RParen
          : c == u'*' ? TQueryTok::Star
                      : TQueryTok::EQ,
          S.substr(i, 1));
      ++i;
    } else if (c == u'<' || c == u'>' || c == u'!') {
      // True for <=, >=, != and <>. A pair such as ">>" is not one operator and gives two GT
      // tokens.
      const bool two = next == u'=' || (c == u'<' && next == u'>');
      if (c == u'!' && !two) break;
      TQueryTok kind = c == u'<' ? TQueryTok::LT : TQueryTok::GT;
      // A second character ">" can only come from "<>" here, and "!" only from "!="; both mean NE.
      // What remains ends in "=" and becomes LE or GE by its first character.
      if (two) kind = next == u'>' || c == u'!' ? TQueryTok::NE : (c == u'<' ? TQueryTok::LE : TQueryTok::GE);
      add(kind, S.substr(i, two ? 2 : 1));
      i += two ? 2 : 1;
    } else if (c == u'\'') {
      std::u16string text;
      // Two quotes in a row stand for one, so 'it''s' yields it's. A single quote closes the
      // string; without one, the string runs to the end of the text.
      for (++i; i < S.size(); ++i) {
        if (S[i] != u'\'') {
          text += S[i];
        } else if (i + 1 < S.size() && S[i + 1] == u'\'') {
          text += u'\'';
          ++i;
        } else {
          ++i;
          break;
        }
      }
      add(TQueryTok::String, text);
    } else if (IsQueryDigit(c) || c == u'.' || ((c == u'+' || c == u'-') && (IsQueryDigit(next) || next == u'.'))) {
      const size_t start = i;
      // The sign is stepped over because the loop below takes digits and points alone; start still
      // includes it in the token text.
      if (c == u'+' || c == u'-') ++i;
      while (i < S.size() && (IsQueryDigit(S[i]) || S[i] == u'.')) ++i;
      TQueryToken token{TQueryTok::Number, std::u16string(S.substr(start, i - start)), 0};
      if (!ReadQueryNumber(token.Text, token.Number)) break;
      tokens.push_back(std::move(token));
    } else if (IsQueryLetter(c)) {
      const size_t start = i;
      while (i < S.size() && (IsQueryLetter(S[i]) || IsQueryDigit(S[i]))) ++i;
      add(TQueryTok::Ident, S.substr(start, i - start));
    } else {
      break;
    }
  }
  // The default token is Eof. The parser relies on this last element: it makes the list non-empty
  // and gives the cursor a place to stop.
  tokens.emplace_back();
  return tokens;
}

// ---- the parsed query -------------------------------------------------------------

enum class TQueryAgg : uint8_t { None, Sum, Avg, Count, Min, Max };

// One output column: the source column, what is computed from it and its heading. A matching LABEL
// replaces Name after parsing.
struct TQueryItem {
  int32_t Col = 0;
  TQueryAgg Agg = TQueryAgg::None;
  std::u16string Name;
};

// Sign is 1 for ascending and -1 for descending, and is copied to the sort column.
struct TQueryOrderKey {
  int32_t Col = 0;
  TQueryAgg Agg = TQueryAgg::None;
  int Sign = 1;
};

struct TQueryLabel {
  int32_t Col = 0;
  TQueryAgg Agg = TQueryAgg::None;
  std::u16string Text;
};

// Op lies between EQ and GE, which the parser checks. Literal is converted once while parsing, so
// a row test converts just the cell.
struct TQueryComparison {
  int32_t Col = 0;
  TQueryTok Op = TQueryTok::EQ;
  TSortKey Literal;
};

// SelectAll overrides whatever Items holds: RunQuery then rebuilds the list from all columns.
// Limit counts only with HasLimit set, which keeps "limit 0" distinct from no limit.
struct TQueryPlan {
  bool SelectAll = false;
  std::vector<TQueryItem> Items;
  std::vector<std::vector<TQueryComparison>> Where;  // alternatives of comparisons all holding; none: every row
  // Their order is the sort priority of the groups. A non-empty list makes the query an
  // aggregating one even if no aggregate is selected.
  std::vector<int32_t> GroupCols;
  std::vector<TQueryOrderKey> Order;
  bool HasLimit = false;
  int32_t Limit = 0;
  int32_t Offset = 0;
  std::vector<TQueryLabel> Labels;
};

// How WHERE and ORDER BY see a value: as a number when it reads as one,
// else as its display text compared by code units (CompareSortKeys).
TSortKey QueryKeyOf(const TCellValue& AValue) {
  TSortKey key;
  // Errors are kept from reading as numbers, so they sort and compare by their display text.
  key.IsNumber = AValue.Kind != cvkError && TryValueToNumber(AValue, key.Number);
  key.Text = AValue.ToDisplayString();
  return key;
}

// Indexed by the numeric value of TQueryAgg, with an empty slot for None. This table, the label
// table below and the enum must keep the same order.
constexpr std::u16string_view kQueryAggNames[] = {u"", u"SUM", u"AVG", u"COUNT", u"MIN", u"MAX"};
// The trailing space separates the prefix from the header name, as in "sum Price".
constexpr std::u16string_view kQueryAggLabels[] = {u"", u"sum ", u"avg ", u"count ", u"min ", u"max "};

// Expects upper case. Without this test short keywords would pass as column letters: AS, for one,
// would be column 45.
bool IsReservedQueryWord(std::u16string_view AUpper) noexcept {
  constexpr std::u16string_view kWords[] = {u"SELECT", u"WHERE", u"ORDER", u"BY",    u"ASC",  u"DESC",
                                            u"LIMIT",  u"OFFSET", u"GROUP", u"AND",  u"OR",   u"LABEL",
                                            u"AS",     u"TRUE",   u"FALSE"};
  return std::find(std::begin(kWords), std::end(kWords), AUpper) != std::end(kWords);
}

// Recursive descent over the token list with one cursor and no backtracking. A method that returns
// false may have moved the cursor and filled part of the plan, so the plan must be dropped after a
// failure.
class TQueryParser {
 public:
  TQueryParser(std::vector<TQueryToken> ATokens, const std::vector<std::u16string>& ANames)
      : FTokens(std::move(ATokens)), FNames(ANames) {}

  // Each clause is optional but tested once, in a fixed order. In "limit 5 order by A" the ORDER
  // token is still unread at the end, so the parse fails.
  bool Parse(TQueryPlan& APlan) {
    if (Accept(u"SELECT")) {
      if (!SelectList(APlan)) return false;
    } else {
      APlan.SelectAll = true;  // no SELECT: every column
    }
    if (Accept(u"WHERE") && !Condition(APlan)) return false;
    if (Accept(u"GROUP")) {
      if (!Accept(u"BY")) return false;
      do {
        int32_t col = 0;
        if (!Column(col)) return false;
        APlan.GroupCols.push_back(col);
      } while (Accept(TQueryTok::Comma));
    }
    if (Accept(u"ORDER")) {
      if (!Accept(u"BY")) return false;
      do {
        TQueryOrderKey key;
        // Unlike GROUP BY, a sort key may be an aggregate such as sum(B). Whether that fits the
        // query is decided during evaluation.
        if (!Reference(key.Col, key.Agg)) return false;
        if (Accept(u"DESC"))
          key.Sign = -1;
        else
          (void)Accept(u"ASC");
        APlan.Order.push_back(key);
      } while (Accept(TQueryTok::Comma));
    }
    if (Accept(u"LIMIT")) {
      if (!Count(APlan.Limit)) return false;
      APlan.HasLimit = true;
    }
    if (Accept(u"OFFSET") && !Count(APlan.Offset)) return false;
    if (Accept(u"LABEL")) {
      do {
        TQueryLabel label;
        if (!Reference(label.Col, label.Agg) || Cur().Kind != TQueryTok::String) return false;
        label.Text = Cur().Text;
        Advance();
        APlan.Labels.push_back(std::move(label));
      } while (Accept(TQueryTok::Comma));
    }
    // Anything left over, such as a misplaced clause or a stray word, makes the whole query
    // invalid.
    return Cur().Kind == TQueryTok::Eof;
  }

 private:
  // Needs no bounds check because the list ends with Eof and Advance stops on its last element.
  [[nodiscard]] const TQueryToken& Cur() const noexcept { return FTokens[FPos]; }
  [[nodiscard]] const TQueryToken& Peek() const noexcept { return FTokens[std::min(FPos + 1, FTokens.size() - 1)]; }
  void Advance() noexcept {
    if (FPos + 1 < FTokens.size()) ++FPos;
  }
  // AKeyword must be given in upper case. The cursor moves only on a match, so a failed call can
  // be followed by a test for another word.
  bool Accept(std::u16string_view AKeyword) {
    if (Cur().Kind != TQueryTok::Ident || QueryUpper(Cur().Text) != AKeyword) return false;
    Advance();
    return true;
  }
  bool Accept(TQueryTok AKind) noexcept {
    if (Cur().Kind != AKind) return false;
    Advance();
    return true;
  }
  // Whether the current token names an aggregate.
  [[nodiscard]] bool AggregateAt(TQueryAgg& AAgg) const {
    if (Cur().Kind != TQueryTok::Ident) return false;
    const std::u16string upper = QueryUpper(Cur().Text);
    // Starts at 1 to skip the empty name of None. The cursor is not moved, which lets Reference
    // look at the next token before deciding.
    for (size_t k = 1; k < std::size(kQueryAggNames); ++k)
      if (upper == kQueryAggNames[k]) {
        AAgg = static_cast<TQueryAgg>(k);
        return true;
      }
    return false;
  }

  // Letters (A, AB), ColN, then a header name ignoring case.
  bool Column(int32_t& ACol) {
    if (Cur().Kind != TQueryTok::Ident) return false;
    const std::u16string upper = QueryUpper(Cur().Text);
    if (IsReservedQueryWord(upper)) return false;
    const auto count = static_cast<int64_t>(FNames.size());
    // One-based while searching, with 0 for not found. Each later reading is tried only if the
    // earlier ones gave no column of the block.
    int64_t n = 0;
    if (upper.size() >= 4 && upper.starts_with(u"COL") &&
        std::all_of(upper.begin() + 3, upper.end(), IsQueryDigit)) {
      // Stops once n passes the column count, so a long run of digits cannot overflow. With 5
      // columns, COL123 goes 1, 12 and stops.
      for (size_t k = 3; k < upper.size() && n <= count; ++k) n = n * 10 + (upper[k] - u'0');
    }
    if ((n < 1 || n > count) && upper.size() <= 3 &&
        std::all_of(upper.begin(), upper.end(), [](char16_t c) { return c >= u'A' && c <= u'Z'; })) {
      n = 0;
      // Base 26 with A as 1: AB is 1 * 26 + 2 = 28, index 27. At most three letters get here, so
      // the largest value is 18278.
      for (char16_t c : upper) n = n * 26 + (c - u'A' + 1);
    }
    if (n < 1 || n > count) {
      n = 0;
      // Header names come last and the first match wins. A header "B" above the first of several
      // columns is therefore not found by B, which means the second column.
      for (size_t k = 0; k < FNames.size() && n == 0; ++k)
        if (QueryUpper(FNames[k]) == upper) n = static_cast<int64_t>(k) + 1;
    }
    if (n < 1) return false;
    ACol = static_cast<int32_t>(n - 1);
    Advance();
    return true;
  }

  // "(column)" after an aggregate's name.
  bool Aggregate(int32_t& ACol) {
    // Skips the aggregate's name unchecked; the caller must have confirmed it with AggregateAt.
    Advance();
    return Accept(TQueryTok::LParen) && Column(ACol) && Accept(TQueryTok::RParen);
  }
  // agg(column), or a column.
  bool Reference(int32_t& ACol, TQueryAgg& AAgg) {
    AAgg = TQueryAgg::None;
    TQueryAgg agg = TQueryAgg::None;
    // Without a "(" after it, a word such as MAX falls through to Column and may be column letters
    // or a header name.
    if (AggregateAt(agg) && Peek().Kind == TQueryTok::LParen) {
      AAgg = agg;
      return Aggregate(ACol);
    }
    return Column(ACol);
  }

  // A name that is an aggregate always starts an aggregate item; "*" after a
  // comma selects every column and ends the list.
  bool SelectList(TQueryPlan& APlan) {
    // The list ends at "*", so "select *, A" leaves the comma unread and Parse rejects it.
    if (Accept(TQueryTok::Star)) {
      APlan.SelectAll = true;
      return true;
    }
    for (;;) {
      TQueryItem item;
      if (AggregateAt(item.Agg)) {
        if (!Aggregate(item.Col)) return false;
        item.Name = std::u16string(kQueryAggLabels[static_cast<size_t>(item.Agg)]) + FNames[static_cast<size_t>(item.Col)];
      } else {
        if (!Column(item.Col)) return false;
        item.Name = FNames[static_cast<size_t>(item.Col)];
      }
      APlan.Items.push_back(std::move(item));
      if (!Accept(TQueryTok::Comma)) return true;
      if (Accept(TQueryTok::Star)) {
        // The items read so far are replaced later, so "select A, *" gives each column once, in
        // block order.
        APlan.SelectAll = true;
        return true;
      }
    }
  }

  // Comparisons joined by AND, those joined by OR.
  bool Condition(TQueryPlan& APlan) {
    // Collects one run of AND. "A > 1 and B = 2 or C = 3" stores two lists, the first with two
    // comparisons and the second with one.
    std::vector<TQueryComparison> all;
    for (;;) {
      TQueryComparison comparison;
      if (!Column(comparison.Col)) return false;
      const TQueryTok op = Cur().Kind;
      // Relies on EQ to GE standing together at the end of TQueryTok; a new token kind must not be
      // placed among them.
      if (op < TQueryTok::EQ || op > TQueryTok::GE) return false;
      comparison.Op = op;
      Advance();
      TCellValue literal;
      if (Cur().Kind == TQueryTok::String)
        literal = TCellValue::FromText(Cur().Text);
      else if (Cur().Kind == TQueryTok::Number)
        literal = TCellValue::FromNumber(Cur().Number);
      else if (Cur().Kind == TQueryTok::Ident && (QueryUpper(Cur().Text) == u"TRUE" || QueryUpper(Cur().Text) == u"FALSE"))
        literal = TCellValue::FromBoolean(QueryUpper(Cur().Text) == u"TRUE");
      else
        return false;
      Advance();
      comparison.Literal = QueryKeyOf(literal);
      all.push_back(std::move(comparison));
      if (Accept(u"AND")) continue;
      APlan.Where.push_back(std::move(all));
      // A moved-from vector has no promised content, so it is cleared before the next alternative
      // uses it.
      all.clear();
      if (!Accept(u"OR")) return true;
    }
  }

  // A number not below 0, truncated.
  bool Count(int32_t& ACount) {
    if (Cur().Kind != TQueryTok::Number || Cur().Number < 0) return false;
    // The limit is applied while the value is still a double, because casting one outside the
    // int32 range is undefined. 2.9 gives 2, and 3000000000 gives 2147483647.
    ACount = static_cast<int32_t>(std::min<double>(std::trunc(Cur().Number), std::numeric_limits<int32_t>::max()));
    Advance();
    return true;
  }

  std::vector<TQueryToken> FTokens;
  // A reference, so the names must outlive the parser.
  const std::vector<std::u16string>& FNames;
  size_t FPos = 0;
};

// ---- evaluation ---------------------------------------------------------------------

bool QueryComparisonHolds(const TCellValue& AValue, const TQueryComparison& AComparison) {
  TSortKey value;
  value.IsNumber = AValue.Kind != cvkError && TryValueToNumber(AValue, value.Number);
  // The same key as QueryKeyOf, but the display text is built only when one side is not a number,
  // which saves formatting a cell in numeric comparisons.
  if (!value.IsNumber || !AComparison.Literal.IsNumber) value.Text = AValue.ToDisplayString();
  const int c = CompareSortKeys(value, AComparison.Literal);
  switch (AComparison.Op) {
    case TQueryTok::EQ: return c == 0;
    case TQueryTok::NE: return c != 0;
    case TQueryTok::LT: return c < 0;
    case TQueryTok::GT: return c > 0;
    case TQueryTok::LE: return c <= 0;
    // GE, the one operator left of those the parser lets through.
    default: return c >= 0;
  }
}

// Exact equality for the same-row test given to the sort. Values of different kinds differ, so the
// number 1 is not the text "1" here.
bool SameQueryValue(const TCellValue& A, const TCellValue& B) noexcept {
  if (A.Kind != B.Kind) return false;
  switch (A.Kind) {
    case cvkNumber: return A.Number == B.Number;
    case cvkBoolean: return A.BooleanValue == B.BooleanValue;
    case cvkError: return A.ErrorCode == B.ErrorCode;
    default: return A.Text == B.Text && A.Formula == B.Formula;
  }
}

// One aggregate over a group's values; empty cells are skipped.
struct TQueryAccumulator {
  // Values counts the non-empty cells and Numbers those that read as numbers. For 4, "x", an empty
  // cell and 8, COUNT is 3, SUM 12 and AVG 6.
  double Sum = 0;
  double Min = 0;
  double Max = 0;
  int64_t Numbers = 0;
  int64_t Values = 0;

  void Add(const TCellValue& AValue) noexcept {
    if (AValue.Kind == cvkEmpty) return;
    ++Values;
    double x = 0;
    // Errors and plain text have been counted by now, so COUNT includes them while the other
    // aggregates pass over them.
    if (AValue.Kind == cvkError || !TryValueToNumber(AValue, x)) return;
    Sum += x;
    // The first number seeds both bounds; starting from the initial 0 would give a wrong minimum
    // for all-positive values.
    Min = Numbers == 0 ? x : std::min(Min, x);
    Max = Numbers == 0 ? x : std::max(Max, x);
    ++Numbers;
  }
  [[nodiscard]] TCellValue Result(TQueryAgg AAgg) const {
    switch (AAgg) {
      // With no numbers in the group SUM is 0, while AVG, MIN and MAX are empty.
      case TQueryAgg::Sum: return FiniteNumber(Sum);
      case TQueryAgg::Avg: return Numbers == 0 ? TCellValue::Empty() : FiniteNumber(Sum / static_cast<double>(Numbers));
      case TQueryAgg::Count: return TCellValue::FromNumber(static_cast<double>(Values));
      case TQueryAgg::Min: return Numbers == 0 ? TCellValue::Empty() : TCellValue::FromNumber(Min);
      case TQueryAgg::Max: return Numbers == 0 ? TCellValue::Empty() : TCellValue::FromNumber(Max);
      default: return TCellValue::Empty();
    }
  }
};

// Rows of equal width, row-major.
struct TQueryRows {
  size_t Width = 0;
  std::vector<TCellValue> Cells;

  // A width of 0 means no rows, which also avoids dividing by zero.
  [[nodiscard]] size_t Count() const noexcept { return Width == 0 ? 0 : Cells.size() / Width; }
  [[nodiscard]] const TCellValue& At(size_t ARow, size_t ACol) const noexcept { return Cells[ARow * Width + ACol]; }
  [[nodiscard]] bool SameRows(int32_t A, int32_t B) const noexcept {
    for (size_t c = 0; c < Width; ++c)
      if (!SameQueryValue(At(static_cast<size_t>(A), c), At(static_cast<size_t>(B), c))) return false;
    return true;
  }
  // Cells are moved out, so AOrder must not name a row twice: the second copy would be a
  // moved-from value. A row that is not named is dropped.
  void Reorder(const std::vector<int32_t>& AOrder) {
    std::vector<TCellValue> cells;
    cells.reserve(Cells.size());
    for (int32_t row : AOrder)
      for (size_t c = 0; c < Width; ++c) cells.push_back(std::move(Cells[static_cast<size_t>(row) * Width + c]));
    Cells = std::move(cells);
  }
};

// Reads the source block in place, row by row. Row numbers are those of the block, header rows
// included, and At checks no bounds, so RunQuery verifies the block's size first.
class TQueryRun {
 public:
  TQueryRun(const std::vector<TCellValue>& ACells, int32_t ACols) : FCells(ACells), FCols(ACols) {}

  [[nodiscard]] const TCellValue& At(int32_t ARow, int32_t ACol) const noexcept {
    return FCells[static_cast<size_t>(ARow) * static_cast<size_t>(FCols) + static_cast<size_t>(ACol)];
  }

  [[nodiscard]] bool Passes(const TQueryPlan& APlan, int32_t ARow) const {
    // Needed as its own case, since any_of over an empty list is false and would drop every row.
    if (APlan.Where.empty()) return true;
    return std::any_of(APlan.Where.begin(), APlan.Where.end(), [&](const std::vector<TQueryComparison>& AAll) {
      return std::all_of(AAll.begin(), AAll.end(),
                         [&](const TQueryComparison& C) { return QueryComparisonHolds(At(ARow, C.Col), C); });
    });
  }

  // The selected values of the rows, ORDER BY sorting the source rows first.
  [[nodiscard]] bool Plain(const TQueryPlan& APlan, std::vector<int32_t> ARows, TQueryRows& AOut) const {
    AOut.Width = APlan.Items.size();
    const auto build = [&](const std::vector<int32_t>& AFrom) {
      AOut.Cells.clear();
      AOut.Cells.reserve(AFrom.size() * AOut.Width);
      for (int32_t r : AFrom)
        for (const TQueryItem& item : APlan.Items) AOut.Cells.push_back(At(r, item.Col));
    };
    // Built in source order before sorting, so output row k and sort key k both belong to
    // ARows[k]. Keys come from the source cells, which lets ORDER BY use a column that is not
    // selected.
    build(ARows);
    if (APlan.Order.empty()) return true;
    std::vector<TSortColumn> columns;
    for (const TQueryOrderKey& key : APlan.Order) {
      if (key.Agg != TQueryAgg::None) return false;  // an aggregate outside an aggregating query
      TSortColumn column;
      column.Sign = key.Sign;
      column.Keys.reserve(ARows.size());
      for (int32_t r : ARows) column.Keys.push_back(QueryKeyOf(At(r, key.Col)));
      columns.push_back(std::move(column));
    }
    // The order is complete before Reorder starts moving cells, so SameRows still sees intact
    // rows.
    AOut.Reorder(ExchangeSortOrder(columns, [&](int32_t A, int32_t B) { return AOut.SameRows(A, B); }));
    return true;
  }

  // One row per group (all rows one group without GROUP BY), groups in the
  // order of their group columns; then ORDER BY over the selected values.
  void Aggregated(const TQueryPlan& APlan, const std::vector<int32_t>& ARows, TQueryRows& AOut) const {
    // Holds the first source row of each group, while groupOf maps a position in ARows to its
    // group number. Its zeros already put all rows in group 0 when there is no GROUP BY.
    std::vector<int32_t> firstRows;
    std::vector<int32_t> groupOf(ARows.size(), 0);
    if (APlan.GroupCols.empty()) {
      // ARows must not be empty; RunQuery returns before this call when no row passes.
      firstRows.push_back(ARows[0]);
    } else {
      std::unordered_map<std::u16string, int32_t> index;
      std::u16string key;
      for (size_t k = 0; k < ARows.size(); ++k) {
        key.clear();
        for (int32_t col : APlan.GroupCols) {
          key += At(ARows[k], col).ToDisplayString();
          // Ends each part with a separator so that "ab", "c" and "a", "bc" give different keys.
          // Cells that display alike share a group, whatever their kind.
          key += u'\x01';
        }
        // A new key takes the next group number and a known one keeps its own: x, y, x gives
        // groups 0, 1, 0.
        const auto [at, added] = index.emplace(key, static_cast<int32_t>(firstRows.size()));
        if (added) firstRows.push_back(ARows[k]);
        groupOf[k] = at->second;
      }
    }
    const size_t width = APlan.Items.size();
    // One accumulator per group and item, at group * width + item. Those of plain columns stay
    // unused.
    std::vector<TQueryAccumulator> sums(firstRows.size() * width);
    for (size_t k = 0; k < ARows.size(); ++k)
      for (size_t i = 0; i < width; ++i)
        if (APlan.Items[i].Agg != TQueryAgg::None)
          sums[static_cast<size_t>(groupOf[k]) * width + i].Add(At(ARows[k], APlan.Items[i].Col));
    std::vector<int32_t> groupOrder(firstRows.size());
    for (size_t g = 0; g < groupOrder.size(); ++g) groupOrder[g] = static_cast<int32_t>(g);
    if (!APlan.GroupCols.empty()) {
      std::vector<TSortColumn> columns(APlan.GroupCols.size());
      for (size_t k = 0; k < columns.size(); ++k)
        for (int32_t first : firstRows) columns[k].Keys.push_back(QueryKeyOf(At(first, APlan.GroupCols[k])));
      groupOrder = ExchangeSortOrder(columns, nullptr);
    }
    AOut.Width = width;
    AOut.Cells.reserve(firstRows.size() * width);
    for (int32_t g : groupOrder)
      for (size_t i = 0; i < width; ++i) {
        const TQueryItem& item = APlan.Items[i];
        // A plain column shows the value from the group's first kept row, even if it is not a
        // GROUP BY column.
        AOut.Cells.push_back(item.Agg == TQueryAgg::None ? At(firstRows[static_cast<size_t>(g)], item.Col)
                                                         : sums[static_cast<size_t>(g) * width + i].Result(item.Agg));
      }
    // Each key sorts by the first selected item of its column (and aggregate); others are dropped.
    std::vector<TSortColumn> columns;
    for (const TQueryOrderKey& key : APlan.Order)
      for (size_t i = 0; i < width; ++i)
        if (APlan.Items[i].Col == key.Col && APlan.Items[i].Agg == key.Agg) {
          TSortColumn column;
          column.Sign = key.Sign;
          for (size_t r = 0; r < AOut.Count(); ++r) column.Keys.push_back(QueryKeyOf(AOut.At(r, i)));
          columns.push_back(std::move(column));
          // Stops at the first match, so an item selected twice does not add the same sort key
          // twice.
          break;
        }
    if (!columns.empty())
      AOut.Reorder(ExchangeSortOrder(columns, [&](int32_t A, int32_t B) { return AOut.SameRows(A, B); }));
  }

 private:
  const std::vector<TCellValue>& FCells;
  int32_t FCols;
};

TFormulaArg EvalQueryCall(const TBuiltinCall& ACall) {
  return RunQuery(ACall.Args[0], ACall.Text(1), ACall.Has(2) ? ACall.Int(2) : 1);
}

constexpr TBuiltinFunction kQueryFunctions[] = {
    {u"QUERY", nullptr, Params(pArray, pText.First(), pInteger.First().Opt(1)), &EvalQueryCall},
};

}  // namespace

TFormulaArg RunQuery(const TFormulaArg& ABlock, std::u16string_view AQuery, int64_t AHeaderRows) {
  // Kept in a local because cells and run point into it until the result is built.
  const TFormulaArg block = AsRangeArg(ABlock).Materialized();
  const int32_t rows = block.RowCount, cols = block.ColCount;
  const std::vector<TCellValue>* cells = block.Cells.Values();
  if (rows <= 0 || cols <= 0 || cells == nullptr ||
      cells->size() < static_cast<size_t>(rows) * static_cast<size_t>(cols))
    return QueryError(ceNA);
  const std::u16string_view text = TrimQueryText(AQuery);
  if (text.empty()) return QueryError(ceValue);
  // If the header rows take up the whole block, no data row is left and a valid query ends in
  // #N/A.
  const auto headers = static_cast<int32_t>(std::clamp<int64_t>(AHeaderRows, 0, rows));
  const TQueryRun run(*cells, cols);

  // Column names: the header rows' texts joined by spaces, or Col1, Col2, ...
  std::vector<std::u16string> names(static_cast<size_t>(cols));
  for (int32_t c = 0; c < cols; ++c) {
    std::u16string& name = names[static_cast<size_t>(c)];
    if (headers == 0) name = u"Col" + NumberToGeneralText(c + 1);
    for (int32_t r = 0; r < headers; ++r) {
      const std::u16string part = run.At(r, c).ToDisplayString();
      // Empty header cells add no space: "Net", "" and "Price" give "Net Price".
      if (part.empty()) continue;
      if (!name.empty()) name += u' ';
      name += part;
    }
  }

  TQueryPlan plan;
  if (!TQueryParser(TokenizeQuery(text), names).Parse(plan)) return QueryError(ceValue);
  if (plan.SelectAll) {
    plan.Items.clear();
    for (int32_t c = 0; c < cols; ++c) plan.Items.push_back(TQueryItem{c, TQueryAgg::None, names[static_cast<size_t>(c)]});
  }
  // Runs after "*" has been expanded so that labels reach those items too. The last label for an
  // item wins, and one that matches no item has no effect.
  for (const TQueryLabel& label : plan.Labels)
    for (TQueryItem& item : plan.Items)
      if (item.Col == label.Col && item.Agg == label.Agg) item.Name = label.Text;
  if (plan.Items.empty()) return QueryError(ceValue);

  std::vector<int32_t> kept;
  for (int32_t r = headers; r < rows; ++r)
    if (run.Passes(plan, r)) kept.push_back(r);
  // Holds for aggregates as well: COUNT over no rows gives #N/A, not 0.
  if (kept.empty()) return QueryError(ceNA);

  // ORDER BY is not looked at here. An aggregate used there alone leaves the query plain, and
  // Plain then refuses it.
  const bool aggregating = !plan.GroupCols.empty() ||
                           std::any_of(plan.Items.begin(), plan.Items.end(),
                                       [](const TQueryItem& AItem) { return AItem.Agg != TQueryAgg::None; });
  TQueryRows out;
  if (aggregating)
    run.Aggregated(plan, kept, out);
  else if (!run.Plain(plan, std::move(kept), out))
    return QueryError(ceValue);

  const size_t count = out.Count();
  const size_t start = std::min<size_t>(static_cast<size_t>(plan.Offset), count);
  // With 10 rows, OFFSET 8 and LIMIT 5, start is 8 and end is min(13, 10) = 10, so two rows
  // remain.
  const size_t end = plan.HasLimit ? std::min<size_t>(start + static_cast<size_t>(plan.Limit), count) : count;
  // Reached by LIMIT 0 and by an offset at or past the last row.
  if (end <= start) return QueryError(ceNA);
  // The heading row counts towards the size check; LIMIT does not count it.
  const int64_t resultRows = static_cast<int64_t>(end - start) + (headers > 0 ? 1 : 0);
  if (!ArrayResultFits(resultRows, static_cast<int64_t>(out.Width))) return QueryError(ceNum);
  std::vector<TCellValue> result;
  result.reserve(static_cast<size_t>(resultRows) * out.Width);
  if (headers > 0)
    for (const TQueryItem& item : plan.Items) result.push_back(TCellValue::FromText(item.Name));
  for (size_t k = start * out.Width; k < end * out.Width; ++k) result.push_back(std::move(out.Cells[k]));
  return TFormulaArg::FromRange(std::move(result), static_cast<int32_t>(resultRows), static_cast<int32_t>(out.Width));
}

std::span<const TBuiltinFunction> QueryFunctions() noexcept { return kQueryFunctions; }

}  // namespace corvanite
