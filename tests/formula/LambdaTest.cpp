#include "EvalFixture.h"

#include "Corvanite.Formula.Lambda.h"

namespace corvanite::test {
namespace {

class Lambda : public TEvalFixture {
 protected:
  void SetUp() override {
    SetNumber("A1", 1);
    SetNumber("A2", 2);
    SetNumber("A3", 3);
    SetNumber("B1", 10);
    SetNumber("B2", 20);
    SetNumber("B3", 30);
  }
  // The formula's whole array result, evaluated in a cell far from the data.
  std::string Arr(const char* AFormula) {
    const TAstNodePtr tree = TFormulaParser::Parse(U16(AFormula));
    return ShowArg(Eval.EvalNodeArg(tree.get(), 0));
  }
};

TEST_F(Lambda, LetBindsInOrderAndRejectsMalformedUse) {
  struct TCase {
    const char* Formula;
    const char* Expected;
  };
  const TCase cases[] = {
      {"=LET(x,2,y,x*3,x+y)", "8"},
      {"=LET(x,2,y,3)", "#VALUE!"},
      {"=LET(A1,5,A1)", "#VALUE!"},
      {"=LET(x,1/0,IFERROR(x,0))", "#DIV/0!"},
      {"=LET($x,2,X*x)", "4"},
      {"=LET(x,1,x,x+1,x)", "2"},
      {"=LET(x,A1:A3,SUM(x))", "6"},
      {"=MAP(A1:A2,5)", "#VALUE!"},
      {"=MAP(A1:A2,LAMBDA(v))", "#VALUE!"},
      {"=MAP(A1:A2,LAMBDA(A1,1))", "#VALUE!"},
      {"=LET(f,LAMBDA(v,v),MAP(A1:A2,f))", "1"},
  };
  for (const TCase& c : cases) EXPECT_EQ(At("H1", c.Formula), c.Expected) << c.Formula;
  EXPECT_EQ(Eval.LocalNameCount(), 0u);
}

TEST_F(Lambda, InnerBindingsShadowAndGiveBackOuterOnes) {
  EXPECT_EQ(At("H1", "=LET(x,5,y,MAP(A1:A2,LAMBDA(x,x*2)),x)"), "5");
  EXPECT_EQ(At("H2", "=LET(x,5,y,LET(x,7,x),x+y)"), "12");
  Book.SetNamedFormula(u"X", u"=100");
  EXPECT_EQ(At("H3", "=LET(x,5,x)+X"), "105");
  EXPECT_EQ(Eval.LocalNameCount(), 0u);
}

TEST_F(Lambda, HelpersOverArrays) {
  struct TCase {
    const char* Formula;
    const char* Expected;
  };
  const TCase cases[] = {
      {"=MAP(A1:B2,LAMBDA(v,v+1))", "{2,11;3,21}"},
      // Several arrays: one element of each per call.
      {"=MAP(A1:A2,B1:B2,LAMBDA(a,b,a+b))", "{11;22}"},
      {"=MAP({1,2},{3,4},LAMBDA(x,y,x*y))", "{3,8}"},
      {"=SUM(MAP({1,2},{3,4},LAMBDA(x,y,x*y)))", "11"},
      {"=MAP(A1:A3,B1,LAMBDA(a,b,a+b))", "{11;12;13}"},
      {"=MAP(A1:A3,B1:B2,LAMBDA(a,b,a+b))", "#N/A"},
      {"=MAP(A1:A2,B1:B2,LAMBDA(a,a))", "#VALUE!"},
      {"=MAP(5,LAMBDA(v,v*2))", "{10}"},
      {"=BYROW(A1:B3,LAMBDA(r,SUM(r)))", "{11;22;33}"},
      {"=BYCOL(A1:B3,LAMBDA(c,SUM(c)))", "{6,60}"},
      {"=REDUCE(A1:A3,LAMBDA(a,b,a+b),0)", "6"},
      {"=REDUCE(A1:A3,LAMBDA(a,b,a+b))", "6"},
      {"=SCAN(A1:A3,LAMBDA(a,b,a+b),0)", "{1;3;6}"},
      // A function's name takes every argument the helper passes.
      {"=REDUCE(A1:A3,SUM,0)", "6"},
      {"=SCAN(A1:A3,SUM,0)", "{1;3;6}"},
      {"=SUM(MAKEARRAY(2,2,PRODUCT))", "9"},
      {"=MAKEARRAY(2,3,LAMBDA(r,c,r*10+c))", "{11,12,13;21,22,23}"},
      {"=MAKEARRAY(2.9,1.2,LAMBDA(r,c,r))", "{1;2}"},
      {"=MAKEARRAY(0,3,LAMBDA(r,c,r))", "#NUM!"},
      {"=MAKEARRAY(1001,1000,LAMBDA(r,c,r))", "#NUM!"},
      {"=MAKEARRAY(\"x\",3,LAMBDA(r,c,r))", "#VALUE!"},
      {"=MAP(A1:A2,LAMBDA(v,w,ISOMITTED(w)))", "{TRUE;TRUE}"},
      {"=MAP(A1:A2,LAMBDA(v,LAMBDA(x,x)))", "{<empty>;<empty>}"},
      {"=LET(k,3,MAP(A1:A2,LAMBDA(v,v*k)))", "{3;6}"},
  };
  for (const TCase& c : cases) EXPECT_EQ(Arr(c.Formula), c.Expected) << c.Formula;
}

TEST_F(Lambda, AnErrorFromOneCallIsTheWholeResult) {
  SetNumber("A2", 0);
  EXPECT_EQ(Arr("=MAP(A1:A3,LAMBDA(v,1/v))"), "#DIV/0!");
  EXPECT_EQ(Arr("=REDUCE(A1:A3,LAMBDA(a,b,a/b),1)"), "#DIV/0!");
  EXPECT_EQ(Eval.LocalNameCount(), 0u);
}

TEST_F(Lambda, ClosureOwnsACopyOfItsBody) {
  TFormulaArg lambda;
  {
    const TAstNodePtr tree = TFormulaParser::Parse(u"=LAMBDA(a,$b,a+b*2)");
    lambda = Eval.MakeLambdaArg(tree.get());
  }
  ASSERT_TRUE(lambda.IsLambda);
  EXPECT_EQ(lambda.Lambda->GetParamCount(), 2);
  EXPECT_EQ(lambda.Lambda->GetParamName(1), u"B");
  EXPECT_EQ(lambda.Lambda->GetParamName(2), u"");
  const TFormulaArg result = Eval.InvokeLambda(
      lambda.Lambda, {TFormulaArg::FromScalar(TCellValue::FromNumber(1)), TFormulaArg::FromScalar(TCellValue::FromNumber(3))},
      0);
  EXPECT_EQ(ShowArg(result), "7");
  EXPECT_EQ(ShowArg(Eval.InvokeLambda(lambda.Lambda, {lambda}, 0)), "#VALUE!");
  const TAstNodePtr copy = CloneAstNode(lambda.Lambda->GetBody());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Op, u"+");
  EXPECT_EQ(copy->Right->Op, u"*");
  EXPECT_EQ(copy->Right->Right->Number, 2);
}

}  // namespace
}  // namespace corvanite::test
