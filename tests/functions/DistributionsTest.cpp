// Probability distributions, tests and confidence through the evaluator.
// Expected values: mpmath at 40 digits (incomplete gamma and beta, sums of
// exact terms, roots of the tails), published examples for the integer cases.
#include <gtest/gtest.h>

#include <cmath>

#include "../formula/FunctionCases.h"

using namespace corvanite;
using corvanite::test::TFormulaCase;

namespace {

struct TNearCase {
  const char* Formula;
  double Expected;
  double Tolerance = 1e-12;  // relative
};

class DistributionsTest : public corvanite::test::TFunctionFixture {
 protected:
  void SetUp() override {
    const double x[] = {3, 4, 5, 8, 9, 1, 2, 4, 5};
    const double y[] = {6, 19, 3, 2, 14, 4, 5, 17, 1};
    for (int i = 0; i < 9; ++i) {
      SetNumber(corvanite::test::Ref("A", i + 1).c_str(), x[i]);
      SetNumber(corvanite::test::Ref("B", i + 1).c_str(), y[i]);
    }
    SetText("A10", "n/a");  // text in a data range is skipped
  }
  void ExpectNear(std::span<const TNearCase> ACases) {
    for (const TNearCase& c : ACases) {
      const double actual = NumberOf(c.Formula);
      EXPECT_LE(std::fabs(actual - c.Expected), c.Tolerance * std::fabs(c.Expected))
          << c.Formula << " gave " << actual << ", expected " << c.Expected;
    }
  }
};

TEST_F(DistributionsTest, ContinuousDistributionsAndInverses) {
  const TNearCase cases[] = {
      {"=NORM.DIST(42,40,1.5,TRUE)", 0.90878878027413213},
      {"=NORMDIST(42,40,1.5,FALSE)", 0.10934004978399575},
      {"=NORM.DIST(42,40,1.5,\"FALSE\")", 0.10934004978399575},  // the text FALSE is FALSE
      {"=NORM.INV(0.908789,40,1.5)", 42.000002009566161},
      {"=NORM.S.INV(1E-300)", -37.047096299361199},
      {"=NORM.S.DIST(0)", 0.5},
      {"=NORM.S.DIST(0,FALSE)", 0.3989422804014327},
      {"=GAUSS(2)", 0.47724986805182079},
      {"=GAUSS(1E-20)", 3.9894228040143268e-21},
      {"=PHI(0.75)", 0.3011374321548044},
      {"=LOGNORM.DIST(4,3.5,1.2,TRUE)", 0.039083555706800473},
      {"=LOGNORM.DIST(4,3.5,1.2,FALSE)", 0.017617596681819224},
      {"=LOGNORMDIST(4,3.5,1.2)", 0.039083555706800473},
      {"=LOGNORM.INV(0.039084,3.5,1.2)", 4.0000252186806351},
      {"=EXPON.DIST(0.2,10,TRUE)", 0.86466471676338731},
      {"=EXPONDIST(0,1,FALSE)", 1},
      {"=WEIBULL.DIST(105,20,100,TRUE)", 0.92958139006927678},
      {"=WEIBULL(105,20,100,FALSE)", 0.035588864024504382},
      {"=GAMMA.DIST(10,9,2,TRUE)", 0.068093634721848559},
      {"=GAMMADIST(10,9,2,FALSE)", 0.032639019674079372},
      {"=GAMMA.INV(0.068094,9,2)", 10.000011191437178},
      {"=GAMMAINV(0.5,1,1)", 0.69314718055994531},
      {"=GAMMA.INV(1-1E-12,3,1)", 34.052397649486279},  // the upper tail 1 - (1 - 1E-12) as a double
      {"=GAMMALN(4.5)", 2.4537365708424422},
      {"=GAMMALN.PRECISE(4.5)", 2.4537365708424422},
      {"=GAMMA(2.5)", 1.329340388179137},
      {"=BETA.DIST(0.5,2,3,TRUE)", 0.6875},
      {"=BETA.DIST(0.5,2,3,FALSE)", 1.5},
      {"=BETA.DIST(3,2,3,TRUE,1,5)", 0.6875},
      {"=BETA.DIST(3,2,3,FALSE,1,5)", 0.375},
      {"=BETADIST(3,2,3,1,5)", 0.6875},
  };
  ExpectNear(cases);
  const TFormulaCase errors[] = {
      {"=NORMDIST(1,0,1)", "#VALUE!"},
      {"=NORM.DIST(1,0,0,TRUE)", "#NUM!"},
      {"=NORM.DIST(1,0,1,\"yes\")", "#VALUE!"},
      {"=NORM.DIST(NA(),0,1,TRUE)", "#N/A"},
      {"=NORMINV(1,0,1)", "#NUM!"},
      {"=NORM.S.INV(0)", "#NUM!"},
      {"=LOGNORM.DIST(0,0,1,TRUE)", "#NUM!"},
      {"=EXPON.DIST(1,0,TRUE)", "#NUM!"},
      {"=WEIBULL.DIST(-1,1,1,TRUE)", "#NUM!"},
      {"=GAMMA.DIST(-1,1,1,TRUE)", "#NUM!"},
      {"=GAMMAINV(0,2,3)", "0"},
      {"=GAMMAINV(1,2,3)", "#NUM!"},
      {"=GAMMALN(0)", "#NUM!"},
      {"=GAMMA(0)", "#NUM!"},
      {"=GAMMA(-2)", "#NUM!"},
      {"=BETA.DIST(0.5,0,3,TRUE)", "#NUM!"},
      {"=BETA.DIST(6,2,3,TRUE,1,5)", "#NUM!"},
      {"=BETA.DIST(1,2,3,TRUE,1,1)", "#NUM!"},
      {"=BETA.INV(0.5,1,1)", "#N/A"},
      {"=BETAINV(0.5,1,1)", "#N/A"},
  };
  ExpectCases(errors);
}

TEST_F(DistributionsTest, DiscreteDistributionsInLogSpaceAndClosedTails) {
  const TNearCase cases[] = {
      {"=BINOM.DIST(6,10,0.5,FALSE)", 0.205078125},
      {"=BINOMDIST(6,10,0.5,TRUE)", 0.828125},
      {"=BINOM.DIST(6.9,10.2,0.5,TRUE)", 0.828125},  // counts truncate
      {"=BINOM.DIST(300,1000,0.3,TRUE)", 0.51559351981411996},
      {"=BINOM.DIST(500000,1000000,0.5,TRUE)", 0.50039894218066588},
      {"=BINOM.DIST(499000,1000000,0.5,FALSE)", 0.00010798197801891516, 1e-11},
      {"=BINOM.DIST(0,5,0,FALSE)", 1},
      {"=BINOM.DIST.RANGE(60,0.75,48)", 0.083974967429047502},
      {"=BINOM.DIST.RANGE(60,0.75,45,50)", 0.5236297934718872},
      {"=POISSON.DIST(2,5,TRUE)", 0.12465201948308114},
      {"=POISSON.DIST(200,150,FALSE)", 1.5038027878284029e-5},
      {"=POISSON(2.9,5,TRUE)", 0.12465201948308114},
      {"=POISSON(0,0,FALSE)", 1},
      {"=POISSON(3,0,TRUE)", 1},
      {"=HYPGEOM.DIST(1,4,8,20,TRUE)", 0.46542827657378741},
      {"=HYPGEOM.DIST(3,4,8,20,TRUE)", 0.98555211558307534},
      {"=HYPGEOMDIST(1,4,8,20)", 0.36326109391124871},
      {"=NEGBINOM.DIST(10,5,0.25,TRUE)", 0.31351405847817659},
      {"=NEGBINOM.DIST(10,5,0.25,FALSE)", 0.05504866037517786},
      {"=NEGBINOMDIST(10,5,0.25)", 0.05504866037517786},
  };
  ExpectNear(cases);
  const TFormulaCase exact[] = {
      {"=CRITBINOM(6,0.5,0.75)", "4"},
      {"=BINOM.INV(10,0.5,0)", "#NUM!"},
      {"=BINOM.INV(20,0.3,0)", "#NUM!"},
      {"=BINOM.INV(10,0.5,1E-300)", "0"},
      {"=BINOM.INV(1000000,0.5,0.5)", "500000"},
      {"=CRITBINOM(10,0.5,1.5)", "#NUM!"},
      {"=CRITBINOM(-1,0.5,0.5)", "#NUM!"},
      {"=BINOMDIST(3,2,0.5,FALSE)", "#NUM!"},
      {"=BINOM.DIST(1,2,1.5,FALSE)", "#NUM!"},
      {"=BINOM.DIST.RANGE(10,0.5,7,3)", "#NUM!"},
      {"=POISSON(-0.5,1,FALSE)", "#NUM!"},
      {"=HYPGEOM.DIST(5,4,8,20,FALSE)", "#NUM!"},
      {"=HYPGEOM.DIST(1,4,8,0,FALSE)", "#NUM!"},
      {"=NEGBINOM.DIST(1,0,0.5,FALSE)", "#NUM!"},
  };
  ExpectCases(exact);
}

TEST_F(DistributionsTest, ChiSquareFAndStudentT) {
  const TNearCase cases[] = {
      {"=CHISQ.INV.RT(0.05,10)", 18.307038053275147},
      {"=CHIINV(1E-20,5)", 103.42897723775795},
      {"=CHIDIST(18.307,10)", 0.050000589091398099},
      {"=CHISQ.DIST(0.5,1,TRUE)", 0.52049987781304654},
      {"=CHISQ.DIST(2,3,FALSE)", 0.20755374871029735},
      {"=CHISQ.INV(0.93,1)", 3.2830202867595355},
      {"=F.DIST.RT(2,5,10)", 0.16419495089973881},
      {"=FDIST(2,5,10)", 0.16419495089973881},
      {"=F.DIST(2,5,10,TRUE)", 0.83580504910026119},
      {"=F.DIST(2,5,10,FALSE)", 0.16200574218011492},
      {"=T.DIST.2T(2,1)", 0.29516723530086655},
      {"=T.DIST(-1,10,TRUE)", 0.17044656615102994},
      {"=T.DIST(1,10,TRUE)", 1 - 0.17044656615102994},
      {"=T.DIST(1,10,FALSE)", 0.23036198922913865},
      {"=T.DIST.RT(1,10)", 0.17044656615102994},
      {"=TDIST(1,10,1)", 0.17044656615102994},
      {"=TDIST(1,10,2)", 2 * 0.17044656615102994},
      {"=T.INV.2T(0.05,10)", 2.2281388519862747},
      {"=TINV(0.05,10)", 2.2281388519862747},
      {"=T.INV(0.05,10)", -1.8124611228116764},
      {"=T.INV(0.95,10)", 1.8124611228116764},
      {"=TINV(1E-10,3)", 2804.2938253395256},
  };
  ExpectNear(cases);
  const TFormulaCase errors[] = {
      {"=CHIINV(1.5,3)", "#NUM!"},
      {"=CHIINV(0,3)", "#NUM!"},
      {"=CHIINV(1,3)", "0"},
      {"=CHISQ.INV(1,3)", "#NUM!"},
      {"=CHISQ.INV(0,3)", "0"},
      {"=CHISQ.DIST(-1,3,TRUE)", "#NUM!"},
      {"=CHIDIST(1,0)", "#NUM!"},
      {"=F.DIST(-1,5,10,TRUE)", "#NUM!"},
      {"=F.DIST.RT(2,0,10)", "#NUM!"},
      {"=TDIST(1,10,3)", "#NUM!"},
      {"=T.DIST.2T(-1,10)", "#NUM!"},
      {"=T.INV(0,10)", "#NUM!"},
      {"=T.INV(0.5,10)", "0"},
      {"=FINV(0.5,1,1)", "#N/A"},
      {"=F.INV(0.5,1,1)", "#N/A"},
      {"=F.INV.RT(0.5,1,1)", "#N/A"},
  };
  ExpectCases(errors);
}

TEST_F(DistributionsTest, HypothesisTestsAndConfidence) {
  SetNumber("D1", 58);
  SetNumber("E1", 35);
  SetNumber("D2", 11);
  SetNumber("E2", 25);
  SetNumber("D3", 10);
  SetNumber("E3", 23);
  const TNearCase cases[] = {
      {"=F.TEST({6,7,9,15,21},{20,28,31,38,40})", 0.6483178467861745},
      {"=FTEST({6,7,9,15,21},{20,28,31,38,40,41,45})", 0.54833897554100126},  // samples of any sizes
      {"=T.TEST(A1:A9,B1:B9,2,1)", 0.19601578492528211},
      {"=TTEST(A1:A10,B1:B9,1,2)", 0.095997943380198109},
      {"=T.TEST(A1:A9,B1:B9,2,3)", 0.20229392336867789},
      {"=CHITEST(D1:E3,{45.35,47.65;17.56,18.44;16.09,16.91})", 0.00030819201700830891},
      {"=CONFIDENCE.NORM(0.05,2.5,50)", 0.69295191217483897},
      {"=CONFIDENCE(0.05,2.5,50.7)", 0.69295191217483897},
      {"=CONFIDENCE.T(0.05,1,50)", 0.28419685549572993},
      {"=Z.TEST({3,6,7,8,6,5,4,2,1,9},4)", 0.09057419685136376},
      {"=ZTEST({3,6,7,8,6,5,4,2,1,9},6)", 0.86304338912952989},
  };
  ExpectNear(cases);
  const TFormulaCase errors[] = {
      {"=T.TEST(A1:A9,B1:B8,2,1)", "#N/A"},
      {"=T.TEST(A1:A9,B1:B9,3,1)", "#NUM!"},
      {"=T.TEST(A1:A9,B1:B9,2,4)", "#NUM!"},
      {"=T.TEST({1,1,1},{1,1,1},2,1)", "#DIV/0!"},
      {"=F.TEST({1},{2,3})", "#DIV/0!"},
      {"=CHITEST({1,2},{1;2})", "#N/A"},
      {"=CHITEST({10,20},{0,20})", "#DIV/0!"},
      {"=CHISQ.TEST(5,5)", "#N/A"},
      {"=CONFIDENCE(0.05,1,0.5)", "#NUM!"},
      {"=CONFIDENCE.T(0.05,1,1)", "#DIV/0!"},
      {"=Z.TEST(A10,1)", "#N/A"},
  };
  ExpectCases(errors);
}

}  // namespace
