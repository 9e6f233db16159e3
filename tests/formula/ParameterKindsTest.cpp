#include <gtest/gtest.h>

#include "FunctionCases.h"

using namespace corvanite;

namespace {

// Expected values: the published behaviour of the common spreadsheet programs.
class ParameterKindsTest : public test::TFunctionFixture {};

// An omitted argument is FALSE for a logical parameter and the default for an
// optional numeric one.
TEST_F(ParameterKindsTest, OmittedArguments) {
  SetNumber("A1", 1);
  SetNumber("A2", 2);
  SetNumber("B1", 10);
  SetNumber("B2", 20);
  const test::TFormulaCase cases[] = {
      {"=NORM.S.DIST(0,)", "0.398942280401433"},
      {"=NORM.S.DIST(0)", "0.5"},
      {"=SUM(SEQUENCE(,3,,2.5))", "10.5"},
      {"=SUM(SEQUENCE(2,,5))", "11"},
      // An omitted range_lookup is an exact match; a missing one approximate.
      {"=VLOOKUP(1.5,A1:B2,2,)", "#N/A"},
      {"=VLOOKUP(1.5,A1:B2,2)", "10"},
      {"=ROUND(2.5,)", "3"},
  };
  ExpectCases(cases);
}

// Logicals are no numbers for the functions that came from the analysis add-in.
TEST_F(ParameterKindsTest, AddInFunctionsRefuseLogicals) {
  SetValue("A1", TCellValue::FromBoolean(true));
  const test::TFormulaCase cases[] = {
      {"=ISODD(A1)", "#VALUE!"},
      {"=ISEVEN(A1)", "#VALUE!"},
      {"=EOMONTH(45000,A1)", "#VALUE!"},
      {"=EDATE(A1,1)", "#VALUE!"},
      {"=DEC2BIN(A1)", "#VALUE!"},
      {"=DEC2HEX(10,A1)", "#VALUE!"},
      {"=BIN2DEC(A1)", "#VALUE!"},
      {"=HEX2OCT(\"F\",A1)", "#VALUE!"},
      {"=MROUND(A1,1)", "#VALUE!"},
      {"=QUOTIENT(5,TRUE)", "#VALUE!"},
      {"=GESTEP(A1)", "#VALUE!"},
      {"=DELTA(A1,1)", "#VALUE!"},
      {"=ERF(A1)", "#VALUE!"},
      {"=EFFECT(0.1,A1)", "#VALUE!"},
      {"=NOMINAL(0.1,A1)", "#VALUE!"},
      {"=TBILLEQ(A1,45100,0.05)", "#VALUE!"},
      {"=CUMIPMT(0.01,12,1000,1,12,A1)", "#VALUE!"},
      {"=VALUE(TRUE)", "#VALUE!"},
      {"=VALUE(A1)", "#VALUE!"},
      // Texts that read as numbers and empty cells still count; other functions take logicals.
      {"=ISODD(\"3\")", "TRUE"},
      {"=ISEVEN(B9)", "TRUE"},
      {"=DEC2BIN(\"5\")", "\"101\""},
      {"=VALUE(\"2\")", "2"},
      {"=ROUND(A1,0)", "1"},
      {"=ABS(TRUE)", "1"},
  };
  ExpectCases(cases);
}

}  // namespace
