/*
 * Checks the date and time functions by evaluating formulas under a fixed clock and comparing the
 * displayed result. Dates are day serials with the time of day as the fraction, so the tests go
 * from building serials, to taking them apart, to out-of-range input, to parsing text. Parsing
 * also depends on the locale settings, which one test changes halfway; the fixture restores clock
 * and locale after each test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Corvanite.Base.Clock.h"
#include "Corvanite.Base.Locale.h"
#include "Corvanite.Formula.Builtins.Date.h"
#include "EvalFixture.h"

using namespace corvanite;

namespace {

struct TCase {
  const char* Formula;
  const char* Expected;
};

class DateTest : public test::TEvalFixture {
 protected:
  void SetUp() override {
    // Monday 15 January 2024, 18:00.
    SetFixedDateTime(45306.75);
    // Inputs for ExtremeInputs, stored as numbers so that formulas can refer to them by cell: two
    // huge finite values, the first value past the signed 64-bit range, NaN and infinity.
    SetNumber("Y1", 1e308);
    SetNumber("Y2", -1e308);
    SetNumber("Y3", 9223372036854775808.0);  // 2^63
    SetNumber("Y4", NAN);
    SetNumber("Y5", INFINITY);
  }
  // Clock and locale are set through free functions and outlive the fixture object, so without
  // this reset they would leak into tests that run later.
  void TearDown() override {
    ResetClock();
    SetLocaleSettings(TLocaleSettings::EnUS());
  }
  // Every formula is evaluated at the same cell, Z1, and the failure message names the formula,
  // since the cases share one line.
  void Check(const std::vector<TCase>& ACases) {
    for (const TCase& c : ACases) EXPECT_EQ(At("Z1", c.Formula), c.Expected) << c.Formula;
  }
};

// Serial 2 is 1 January 1900, so day 0 of that month is 1, day -1 is 0 and day -2 would be
// negative, hence #NUM!. At the other end 2958465 is the last valid day. For TIME it is the total
// that must not be negative: TIME(1,-60,0) is 0, while TIME(0,-1,0) fails.
TEST_F(DateTest, DateAndTimeConstruction) {
  Check({
      {"=DATE(1900,1,1)", "2"},
      {"=DATE(1900,3,1)", "61"},
      {"=DATE(1900,2,28)", "60"},
      // No 29 February 1900: the day after 28 February is 1 March.
      {"=DATE(1900,2,29)", "61"},
      {"=DATE(2024,2,29)", "45351"},
      // Months and days carry; years below 1900 count from 1900.
      {"=DATE(2023,2,29)", "44986"},
      {"=DATE(2024,13,1)", "45658"},
      {"=DATE(2024,3,0)", "45351"},
      {"=DATE(2024,0,10)", "45270"},
      {"=DATE(2024,1,32)", "45323"},
      {"=DATE(2024,-1,1)", "45231"},
      {"=DATE(2024,1,-30)", "45261"},
      {"=DATE(2024.9,1.9,1.9)", "45292"},
      {"=DATE(24,1,1)", "8767"},
      {"=DATE(1,1,1)", "367"},
      {"=DATE(0,1,1)", "2"},
      {"=DATE(9999,12,31)", "2958465"},
      {"=DATE(9999,12,32)", "#NUM!"},
      {"=DATE(10000,1,1)", "#NUM!"},
      {"=DATE(-1,1,1)", "#NUM!"},
      {"=DATE(1900,1,-2)", "#NUM!"},
      {"=DATE(\"x\",1,1)", "#VALUE!"},
      {"=DATE(2024,1)", "#VALUE!"},
      {"=TIME(12,0,0)", "0.5"},
      // Components carry into each other; whole days drop.
      {"=TIME(1,90,0)=TIME(2,30,0)", "TRUE"},
      {"=TIME(25,0,0)=TIME(1,0,0)", "TRUE"},
      {"=TIME(0,0,90)=TIME(0,1,30)", "TRUE"},
      {"=TIME(16,60,24)=61224/86400", "TRUE"},
      {"=TIME(12,-2,10)=43090/86400", "TRUE"},
      {"=TIME(1,-60,0)", "0"},
      {"=TIME(-1,0,0)", "#NUM!"},
      {"=TIME(0,-1,0)", "#NUM!"},
      {"=TIME(32768,0,0)", "#NUM!"},
      {"=TIME(6,0)", "#VALUE!"},
      {"=TODAY()", "45306"},
      {"=NOW()", "45306.75"},
  });
}

// Serial 0 is special: it reads as day 0 of January 1900, although serial 1 is 31 December 1899.
// WEEKDAY types 11 to 17 start the week on Monday through Sunday, so Monday 45306 gives 7 under
// type 12, whose week starts on Tuesday. EDATE cuts the month count toward zero, clips the day to
// the month's length and keeps the time; EOMONTH drops the time.
TEST_F(DateTest, Parts) {
  Check({
      {"=YEAR(0)", "1900"},
      {"=MONTH(0)", "1"},
      {"=DAY(0)", "0"},
      {"=YEAR(1)", "1899"},
      {"=MONTH(1)", "12"},
      {"=DAY(1)", "31"},
      {"=DAY(2)", "1"},
      {"=DAY(60)", "28"},
      {"=MONTH(61)", "3"},
      {"=YEAR(45351.9)", "2024"},
      {"=DAY(45351.9)", "29"},
      {"=HOUR(0.75)", "18"},
      {"=MINUTE(0.75+TIME(0,59,0))", "59"},
      {"=SECOND(TIME(1,2,3))", "3"},
      {"=HOUR(45306.5)", "12"},
      {"=YEAR(\"x\")", "#VALUE!"},
      {"=WEEKDAY(45305)", "1"},
      {"=WEEKDAY(45305,2)", "7"},
      {"=WEEKDAY(45305,3)", "6"},
      {"=WEEKDAY(45306,3)", "0"},
      {"=WEEKDAY(45305,17)", "1"},
      {"=WEEKDAY(45306,12)", "7"},
      {"=WEEKDAY(45306,13)", "6"},
      {"=WEEKDAY(45306,14)", "5"},
      {"=WEEKDAY(45306,15)", "4"},
      {"=WEEKDAY(45306,16)", "3"},
      {"=WEEKDAY(45306,4)", "#NUM!"},
      {"=WEEKDAY(45306,18)", "#NUM!"},
      {"=WEEKDAY(-1)", "#NUM!"},
      {"=WEEKDAY(45306)", "2"},
      {"=WEEKDAY(45306,2)", "1"},
      {"=WEEKDAY(45306,11)", "1"},
      {"=WEEKDAY(45306,\"x\")", "#VALUE!"},
      {"=WEEKDAY(0)", "7"},
      {"=EDATE(DATE(2024,1,31),1)", "45351"},
      {"=EDATE(DATE(2024,3,31),-1.9)", "45351"},
      {"=EOMONTH(DATE(2024,1,15),-1)", "45291"},
      {"=EOMONTH(DATE(2024,1,15),1)", "45351"},
      {"=EDATE(DATE(2024,1,15)+0.25,1)", "45337.25"},
      {"=EOMONTH(DATE(2024,1,15)+0.25,0)", "45322"},
      {"=EDATE(DATE(9999,12,1),1)", "#NUM!"},
      {"=EDATE(-693593,-1)", "#NUM!"},
      {"=EDATE(1,\"x\")", "#VALUE!"},
  });
}

// Huge and non-finite serials and counts never reach an integer conversion
// out of range: they give #NUM!.
TEST_F(DateTest, ExtremeInputs) {
  // NaN needs its own case because every ordered comparison with it is false, so a check such as
  // "too small or too large" would let it through.
  for (const char* cell : {"Y1", "Y2", "Y3", "Y4", "Y5"}) {
    for (const char* function : {"YEAR", "MONTH", "DAY", "HOUR", "MINUTE", "SECOND", "WEEKDAY"}) {
      std::string f = "=";
      f += function;
      f += '(';
      f += cell;
      f += ')';
      EXPECT_EQ(At("Z1", f.c_str()), "#NUM!") << f;
    }
    // Each pattern holds exactly one "%", which the cell name replaces, so each value is tried
    // both as the start date and as the month count.
    for (const char* pattern : {"=EDATE(%,1)", "=EDATE(45306,%)", "=EOMONTH(%,0)", "=EOMONTH(45306,%)"}) {
      std::string f = pattern;
      f.replace(f.find('%'), 1, cell);
      EXPECT_EQ(At("Z1", f.c_str()), "#NUM!") << f;
    }
    std::string date = "=DATE(";
    date += cell;
    date += ",1,1)";
    EXPECT_EQ(At("Z1", date.c_str()), "#NUM!") << date;
  }
  EXPECT_EQ(At("Z1", "=WEEKDAY(45305,Y1)"), "#NUM!");
  // The limit lies at the end of the last day: a fraction past 2958465 is still 31 December 9999,
  // and the next whole serial fails.
  EXPECT_EQ(At("Z1", "=DAY(2958465.99999)"), "31");
  EXPECT_EQ(At("Z1", "=DAY(2958466)"), "#NUM!");
  EXPECT_EQ(At("Z1", "=TIME(Y1,0,0)"), "#NUM!");
  EXPECT_EQ(At("Z1", "=TIME(0,Y1,0)"), "#NUM!");
  EXPECT_EQ(At("Z1", "=TIME(Y2,0,0)"), "#NUM!");
  EXPECT_EQ(At("Z1", "=TIME(Y4,0,0)"), "#NUM!");
  EXPECT_EQ(At("Z1", "=TIME(Y5,0,0)"), "#NUM!");
}

// A missing year comes from the fixed clock, so "1/15" and "29 feb" fall in 2024, and a missing
// day is the first. Two-digit years split between 29 (2029) and 30 (1930). DATEVALUE ignores a
// time but needs a date, and refuses the number in A1.
TEST_F(DateTest, DateValueReadsTheLocalesFormsAndIso) {
  SetNumber("A1", 45306);
  Check({
      {"=DATEVALUE(\"1/15/2024\")", "45306"},
      {"=DATEVALUE(\" 01/15/2024 \")", "45306"},
      {"=DATEVALUE(\"1/15\")", "45306"},
      {"=DATEVALUE(\"1/15/24\")", "45306"},
      {"=DATEVALUE(\"1/15/99\")", "36175"},
      {"=DATEVALUE(\"2/30/2024\")", "#VALUE!"},
      {"=DATEVALUE(\"15/1/2024\")", "#VALUE!"},
      {"=DATEVALUE(\"no date\")", "#VALUE!"},
      {"=DATEVALUE(\"1/15/2024/1\")", "#VALUE!"},
      {"=DATEVALUE(\"1//2024\")", "#VALUE!"},
      {"=DATEVALUE(\"1-15-2024\")", "45306"},
      {"=DATEVALUE(\"2024-02-29\")", "45351"},
      {"=DATEVALUE(\"2024-02-29 13:00\")", "45351"},
      {"=DATEVALUE(\"2024-02-29T13:00:00\")", "45351"},
      {"=DATEVALUE(\"29-Feb-2024\")", "45351"},
      {"=DATEVALUE(\"February 29, 2024\")", "45351"},
      {"=DATEVALUE(\"29 feb\")", "45351"},
      {"=DATEVALUE(\"Feb 2024\")", "45323"},
      {"=DATEVALUE(\"1/1/29\")", "47119"},
      {"=DATEVALUE(\"1/1/30\")", "10959"},
      {"=DATEVALUE(\"1/1/1899\")", "#VALUE!"},
      {"=DATEVALUE(\"13:00\")", "#VALUE!"},
      {"=DATEVALUE(\"1 1/2\")", "#VALUE!"},
      {"=TIMEVALUE(\"2:30 PM\")=29/48", "TRUE"},
      {"=TIMEVALUE(\"2024-01-10 14:30\")=29/48", "TRUE"},
      {"=\"2:30 PM\"+0=29/48", "TRUE"},
      {"=VALUE(\"12:00 AM\")", "0"},
      {"=VALUE(\"12:30:15.5\")=(45015.5/86400)", "TRUE"},
      {"=VALUE(\"13:00 PM\")", "#VALUE!"},
      {"=DATEVALUE(\"\")", "#VALUE!"},
      {"=DATEVALUE(A1)", "#VALUE!"},
  });
  // Only the date pattern and separator differ from the US settings. The cases above rely on
  // month-first order, so they must run before this switch.
  TLocaleSettings german = TLocaleSettings::EnUS();
  german.ShortDateFormat = u"dd.MM.yyyy";
  german.DateSeparator = u'.';
  SetLocaleSettings(german);
  // Day-first input now works and the slash form fails, while ISO dates still read. "15.1" is
  // taken as 15 January of the clock's year, but a trailing separator is refused.
  Check({
      {"=DATEVALUE(\"15.01.2024\")", "45306"},
      {"=DATEVALUE(\"15.1\")", "45306"},
      {"=DATEVALUE(\"2024-01-15\")", "45306"},
      {"=DATEVALUE(\"15.1.\")", "#VALUE!"},
      {"=DATEVALUE(\"1/15/2024\")", "#VALUE!"},
  });
}

}  // namespace
