#pragma once
// Recursive-descent parser from formula text to a syntax tree. Parsing never
// fails: a syntax error becomes an ankError node (#VALUE!), in place of the
// faulty sub-expression or as the whole tree.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Corvanite.Base.Object.h"
#include "Corvanite.Formula.Tokenizer.h"
#include "Corvanite.Types.h"

namespace corvanite {

enum TAstNodeKind : uint8_t {
  ankNumber,
  ankString,
  ankBool,
  ankError,
  ankCellRef,
  ankRange,
  ankSheetRef,
  ankTableRef,
  ankUnary,  // Op "+", "-", "@" (prefix) or "%" (postfix percent)
  ankBinary,
  ankFunc,
  ankArrayLit,
};

class TAstNode;
using TAstNodePtr = std::unique_ptr<TAstNode>;

// A node owns its children; freeing the root frees the whole tree.
class TAstNode : public TObject {
 public:
  TAstNode() = default;
  explicit TAstNode(TAstNodeKind AKind) noexcept : Kind(AKind) {}
  TAstNode(const TAstNode&) = delete;
  TAstNode& operator=(const TAstNode&) = delete;
  // Frees the subtree without recursion, so a degenerate tree cannot exhaust the stack.
  ~TAstNode() override;

  TAstNodeKind Kind = ankNumber;
  double Number = 0;
  std::u16string Text;
  bool BooleanValue = false;
  TCellErrorCode ErrorCode = ceNone;
  int32_t Col = 0;
  int32_t Row = 0;
  int32_t Col2 = 0;  // array literal: number of columns
  int32_t Row2 = 0;  // array literal: number of rows
  std::u16string SheetName;
  std::u16string ColumnName;
  std::u16string Op;
  TAstNodePtr Left;
  TAstNodePtr Right;
  std::vector<TAstNodePtr> Args;
};

class TFormulaParser : public TObject {
 public:
  // Nesting of parentheses, calls, array literals and prefix operators
  // beyond this gives #VALUE! for the whole formula.
  static constexpr int32_t kMaxNesting = 1000;

  // Never null. A leading "=" is dropped.
  [[nodiscard]] static TAstNodePtr Parse(std::u16string_view AFormula);

 private:
  TFormulaParser() = default;

  void Next();
  [[nodiscard]] static TAstNodePtr MakeError(TCellErrorCode ACode);
  [[nodiscard]] static TAstNodePtr MakeBinary(std::u16string AOp, TAstNodePtr ALeft, TAstNodePtr ARight);
  [[nodiscard]] TAstNodePtr ParseExpression();
  [[nodiscard]] TAstNodePtr ParseBinary(int ALevel);
  [[nodiscard]] TAstNodePtr ParseUnary();
  [[nodiscard]] TAstNodePtr ParsePrimary();
  [[nodiscard]] TAstNodePtr ParseFunction();
  [[nodiscard]] TAstNodePtr ParseArrayLiteral();
  [[nodiscard]] bool Enter();
  void Leave() noexcept { --FDepth; }
  [[nodiscard]] bool IsOperator(std::u16string_view AOp) const noexcept {
    return FCurrent.Kind == ftOperator && FCurrent.Text == AOp;
  }

  TFormulaTokenizer FTok;
  TFormulaToken FCurrent;
  int32_t FDepth = 0;
  bool FTooDeep = false;
};

}  // namespace corvanite
