// Faults the evaluator must not have: repeated evaluation of nested calls,
// arithmetic that ignores arrays, OFFSET reading the wrong sheet, one cell's
// exception aborting the rest, non-finite results, unbounded recursion.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "EvalFixture.h"

using namespace corvanite;
using corvanite::test::Show;
using corvanite::test::ShowArg;

namespace {

// GoogleTest builds a new fixture object for each test, so cells and evaluator state never cross
// between tests. Within one test they do carry over, and several checks depend on that.
class EvaluatorMendsTest : public corvanite::test::TEvalFixture {
 protected:
  // Fills the column downwards from row 1 of the first sheet: SetColumn('B', {10, 20, 30}) gives
  // B1=10, B2=20, B3=30.
  void SetColumn(char ACol, std::initializer_list<double> AValues) {
    int row = 1;
    for (double v : AValues) SetNumber(corvanite::test::Ref(std::string(1, ACol), row++).c_str(), v);
  }
  // To be called between evaluations. The evaluator is reused, so a cell still marked as being
  // visited or a depth not unwound would leak into the next formula.
  void ExpectNoStateLeft() {
    EXPECT_EQ(Eval.VisitingCount(), 0u);
    EXPECT_EQ(Eval.VisitingNameCount(), 0u);
    EXPECT_EQ(Eval.LocalNameCount(), 0u);
    EXPECT_EQ(Eval.EvalCol(), 0);
    EXPECT_EQ(Eval.EvalRow(), 0);
    EXPECT_EQ(Eval.Depth(), 0);
  }
};

// Nested("SUM", 3, "A1") gives "=SUM(SUM(SUM(A1)))".
std::string Nested(const char* AFunction, int ADepth, const char* AInner) {
  std::string text = "=";
  for (int i = 0; i < ADepth; ++i) text += std::string(AFunction) + "(";
  text += AInner;
  text += std::string(static_cast<size_t>(ADepth), ')');
  return text;
}

// A level that evaluated its argument twice would double the calls below it, so 12 levels could
// cost thousands of calls. The call counter shows this even when the value is right.
TEST_F(EvaluatorMendsTest, EveryNestedCallRunsOnce) {
  SetNumber("A1", 1);
  const struct {
    const char* Function;
    const char* Inner;
    const char* Expected;
  } cases[] = {
      {"SUM", "A1", "1"},
      {"SUMPRODUCT", "A1", "1"},
  };
  for (const auto& c : cases) {
    const std::string formula = Nested(c.Function, 12, c.Inner);
    // In a cell (array context), outside one (scalar context) and as an argument.
    for (int mode = 0; mode < 3; ++mode) {
      // The counter keeps running across modes and cases, so only the difference from here is
      // compared.
      const uint64_t before = Eval.FunctionCallCount();
      std::string value;
      if (mode == 0) {
        value = At("C1", formula.c_str());
      } else if (mode == 1) {
        value = Calc(formula.c_str());
      } else {
        // The tree is held in a local because EvalArg gets only a raw pointer to it.
        const TAstNodePtr tree = TFormulaParser::Parse(U16(formula));
        value = ShowArg(Eval.EvalArg(tree.get(), 0));
      }
      EXPECT_EQ(value, c.Expected) << formula << " mode " << mode;
      EXPECT_EQ(Eval.FunctionCallCount() - before, 12u) << formula << " mode " << mode;
    }
  }
}

TEST_F(EvaluatorMendsTest, NestedArrayCallsRunOnce) {
  SetColumn('A', {1, 2, 3});
  const uint64_t before = Eval.FunctionCallCount();
  // The offsets lead from A1 to A1, then A2, then A3, which holds 3. The counter is expected to
  // rise by one although the formula has four calls, so the three OFFSETs must not add to it.
  EXPECT_EQ(At("C1", "=SUM(OFFSET(OFFSET(OFFSET(A1,0,0),1,0),1,0))"), "3");
  EXPECT_EQ(Eval.FunctionCallCount() - before, 1u);
}

// Each expected number needs the operator applied per element before the sum. For the first case,
// A1:A3>1 gives 0, 1, 1, and times 10, 20, 30 that makes 20+30=50; 10-A1:A3 gives 9+8+7=24.
TEST_F(EvaluatorMendsTest, OperatorsWorkElementWiseOnArrays) {
  SetColumn('A', {1, 2, 3});
  SetColumn('B', {10, 20, 30});
  const struct {
    const char* Formula;
    const char* Expected;
  } cases[] = {
      {"=SUMPRODUCT((A1:A3>1)*B1:B3)", "50"},
      {"=SUM(A1:A3*2)", "12"},
      {"=SUMPRODUCT(10-A1:A3)", "24"},
      {"=SUMPRODUCT(A1:A3*B1:B3)", "140"},
      {"=SUMPRODUCT(--(A1:A3&\"x\"=\"2x\"))", "1"},
      {"=SUMPRODUCT(A1:A3^2)", "14"},
      {"=SUMPRODUCT(A1:A3*50%)", "3"},
      {"=SUMPRODUCT(A1:A3*{1;0;1})", "4"},
      {"=SUM(A1:A3+A1)", "9"},
  };
  for (const auto& c : cases) EXPECT_EQ(At("D1", c.Formula), c.Expected) << c.Formula;
  // An error element stays an error in arithmetic.
  const TAstNodePtr tree = TFormulaParser::Parse(u"=1/(A1:A3-2)");
  EXPECT_EQ(ShowArg(Eval.EvalArg(tree.get(), 0)), "{-1;#DIV/0!;1}");
  const TAstNodePtr shapes = TFormulaParser::Parse(u"=A1:A3*A1:B3");
  // The single column is repeated across the wider operand: row 2 is 2*2 and 2*20, hence 4,40.
  EXPECT_EQ(ShowArg(Eval.EvalArg(shapes.get(), 0)), "{1,10;4,40;9,90}");
  // A formula of a cell is evaluated in the same way.
  const TAstNodePtr cell = TFormulaParser::Parse(u"=A1:A3*B1");
  EXPECT_EQ(ShowArg(Eval.EvalNodeArg(cell.get(), 0)), "{10;20;30}");
  // Plain values are unchanged by array context.
  const TAstNodePtr plain = TFormulaParser::Parse(u"=NA()=1");
  // The result has no braces, so it must come back as a single value and not as a 1x1 range.
  EXPECT_EQ(ShowArg(Eval.EvalNodeArg(plain.get(), 0)), "#N/A");
}

TEST_F(EvaluatorMendsTest, OffsetReadsOnTheSheetOfItsBase) {
  Book.AddSheet(u"Two");
  // A2 holds 1 on the first sheet and 2 on the second, so the result tells which sheet was read.
  // In the last check the base has no sheet name and the formula itself sits on the second sheet.
  SetNumber("A2", 1);
  SetNumber("A2", 2, 1);
  EXPECT_EQ(At("C1", "=OFFSET(Two!A1,1,0)"), "2");
  EXPECT_EQ(At("C1", "=SUM(OFFSET(Two!A1:A2,1,0))"), "2");
  EXPECT_EQ(At("C1", "=OFFSET(A1,1,0)"), "1");
  EXPECT_EQ(At("C1", "=OFFSET(A1,1,0)", 1), "2");
}

// An omitted height or width is the base's own.
TEST_F(EvaluatorMendsTest, OffsetKeepsTheBasesSizeForAnOmittedHeightOrWidth) {
  // With A1:B2 holding 1,3 over 2,4, height 1 with the width omitted sums 1+3=4, and width 1 with
  // the height omitted sums 1+2=3. An explicit 0 is not the same as omitted and gives #REF!.
  SetColumn('A', {1, 2});
  SetColumn('B', {3, 4});
  EXPECT_EQ(At("D1", "=SUM(OFFSET(A1:B2,0,0,1,))"), "4");
  EXPECT_EQ(At("D2", "=SUM(OFFSET(A1:B2,0,0,,1))"), "3");
  EXPECT_EQ(At("D3", "=SUM(OFFSET(A1:B2,0,0,,))"), "10");
  EXPECT_EQ(At("D4", "=ROWS(OFFSET(A1:B2,1,1,,))"), "2");
  EXPECT_EQ(At("D5", "=SUM(OFFSET(A1:B2,0,0,0,))"), "#REF!");
}

TEST_F(EvaluatorMendsTest, AnExceptionBecomesValueErrorInItsCellOnly) {
  SetFormula("A1", "=B1+1");
  SetFormula("B1", "=5*2");
  SetFormula("C1", "=2+2");
  int failures = 1;
  Sheet().OnChange = [&](TObject*, const TCellAddress& AAddress, const TCell&, const TCell& ANew) {
    // The order of the conditions matters: failures is decremented only when a computed value is
    // written to column B. The first such write throws and later ones pass, so B1 can be evaluated
    // again and give 10.
    if (AAddress.Col == 2 && ANew.HasCachedValue && failures-- > 0) throw std::runtime_error("host failure");
  };
  EXPECT_EQ(Show(Eval.EvaluateCell(0, 1, 1)), "#VALUE!");
  EXPECT_EQ(Show(Eval.EvaluateCell(0, 2, 1)), "10");
  ExpectNoStateLeft();
  EXPECT_EQ(Show(Eval.EvaluateCell(0, 3, 1)), "4");
  // A change handler that raises on every write: the cell ends as #VALUE!
  // and the evaluation goes on.
  SetFormula("D1", "=C1+A1");
  // D1 was given its formula before this handler is installed, so the throw meets the evaluation
  // and not the setup.
  Sheet().OnChange = [](TObject*, const TCellAddress& AAddress, const TCell&, const TCell&) {
    if (AAddress.Col == 4) throw std::runtime_error("always");
  };
  EXPECT_EQ(Show(Eval.EvaluateCell(0, 4, 1)), "#VALUE!");
  ExpectNoStateLeft();
  // A name whose evaluation raises gives #VALUE! where it is used.
  Sheet().OnChange = nullptr;
  Book.SetNamedFormula(u"X", u"=C5");
  SetFormula("C5", "=1");
  Sheet().OnChange = [](TObject*, const TCellAddress& AAddress, const TCell&, const TCell& ANew) {
    if (AAddress.Row == 5 && ANew.HasCachedValue) throw std::runtime_error("name");
  };
  // Calc has no cell of its own, so the error must arise through the name X, which reads C5, where
  // the handler throws.
  EXPECT_EQ(Calc("=X+1"), "#VALUE!");
  ExpectNoStateLeft();
}

// A double overflows just below 1.8E+308, and (-1)^0.5 has no real result. A huge but finite
// CHOOSE index is merely out of range, hence #VALUE!. The last case stays finite only because the
// percent applies to 10 before the multiplication.
TEST_F(EvaluatorMendsTest, NonFiniteResultsAreNumErrors) {
  const struct {
    const char* Formula;
    const char* Expected;
  } cases[] = {
      {"=1E+308*10", "#NUM!"},
      {"=(-1)^0.5", "#NUM!"},
      {"=-1E+308-1E+308", "#NUM!"},
      {"=SUM(1E+308,1E+308)", "#NUM!"},
      {"=SUMPRODUCT(1E+308,10)", "#NUM!"},
      {"=CHOOSE(1E+300,1)", "#VALUE!"},
      {"=CHOOSE(-1E+300,1)", "#VALUE!"},
      {"=CHOOSE((-1)^0.5,1)", "#NUM!"},
      {"=OFFSET(A1,(-1)^0.5,0)", "#VALUE!"},
      {"=1E+308*10%", "1E+307"},
  };
  for (const auto& c : cases) EXPECT_EQ(At("B1", c.Formula), c.Expected) << c.Formula;
  const TAstNodePtr tree = TFormulaParser::Parse(u"={1E+308,1}*10");
  // Only the element that overflows turns into an error; its neighbour keeps 1*10.
  EXPECT_EQ(ShowArg(Eval.EvalArg(tree.get(), 0)), "{#NUM!,10}");
}

TEST_F(EvaluatorMendsTest, DeepOnDemandChainsEndInAnErrorNotACrash) {
  // A1 = A2+1, A2 = A3+1, ..., the last cell 1; nothing computed yet.
  const int length = 20000;
  // Ref returns a temporary and += gives a reference to it, so c_str() stays valid until the call
  // ends.
  for (int r = 1; r < length; ++r) SetFormula(corvanite::test::Ref("A", r).c_str(), (corvanite::test::Ref("=A", r + 1) += "+1").c_str());
  SetNumber(corvanite::test::Ref("A", length).c_str(), 1);
  EXPECT_EQ(Show(Eval.EvaluateCell(0, 1, 1)), "#VALUE!");
  ExpectNoStateLeft();
  // Evaluated from the far end first, every link is short.
  for (int r = length - 1; r >= 1; --r) (void)Eval.EvaluateCell(0, 1, r);
  // Going upwards, each formula needs only the cell just computed: A19999 is 2, A19998 is 3, and
  // A1 reaches 20000. The errors from the failed first attempt must therefore not stick.
  EXPECT_EQ(Show(Eval.EvaluateCell(0, 1, 1)), std::to_string(length));
}

// The counterpart to the deep chain: whatever limit stops 20000 links must still let 199 formulas
// compute in one go, from A200=1 up to A1=200.
TEST_F(EvaluatorMendsTest, ShortOnDemandChainsComputeFully) {
  for (int r = 1; r < 200; ++r) SetFormula(corvanite::test::Ref("A", r).c_str(), (corvanite::test::Ref("=A", r + 1) += "+1").c_str());
  SetNumber("A200", 1);
  EXPECT_EQ(Show(Eval.EvaluateCell(0, 1, 1)), "200");
}

// Only A1 and A50000 hold numbers, so the sum is 4+3=7 and the last term must be reached to get
// it.
TEST_F(EvaluatorMendsTest, LongOperatorChainsNeedNoDeepStack) {
  std::string sum = "=A1";
  for (int r = 2; r <= 50000; ++r) sum += corvanite::test::Ref("+A", r);
  SetNumber("A50000", 3);
  SetNumber("A1", 4);
  EXPECT_EQ(At("B1", sum.c_str()), "7");
  EXPECT_EQ(Calc(sum.c_str()), "7");
  // substr(1) drops the leading "=" so that the chain can stand as an argument.
  EXPECT_EQ(At("B2", ("=SUM(" + sum.substr(1) + ")").c_str()), "7");
  std::string minus = "=";
  // An even number of signs cancels out, which leaves A1 at 4.
  for (int i = 0; i < 300; ++i) minus += "-";
  minus += "A1";
  EXPECT_EQ(At("B3", minus.c_str()), "4");
  // Nesting of 300 calls must still give a value, so a recursion limit may not be set below what
  // this needs.
  EXPECT_EQ(At("B4", Nested("SUM", 300, "A1").c_str()), "4");
  ExpectNoStateLeft();
}

}  // namespace
