#include <gtest/gtest.h>

#include "FinanceCases.h"

using namespace corvanite;

namespace {

// Expected values: published examples and LibreOffice, computed offline.
class CalendarTest : public test::TMoneyFixture {};

TEST_F(CalendarTest, DayCounts) {
  const test::TFormulaCase cases[] = {
      {"=DAYS(45300.9,45290.1)", "10"},
      {"=DAYS(DATE(2024,1,1),DATE(2024,3,1))", "-60"},
      // US method: a start on the 31st or the last of February is the 30th;
      // an end on the 31st follows only a start on the 30th.
      {"=DAYS360(DATE(2023,1,31),DATE(2023,2,28))", "28"},
      {"=DAYS360(DATE(2023,2,28),DATE(2023,3,31))", "30"},
      {"=DAYS360(DATE(2024,2,29),DATE(2024,3,31))", "30"},
      {"=DAYS360(DATE(2023,1,15),DATE(2023,1,31))", "16"},
      {"=DAYS360(DATE(2023,1,30),DATE(2023,3,31))", "60"},
      {"=DAYS360(DATE(2023,3,31),DATE(2023,2,28))", "-32"},
      // European method: the 31st is the 30th at both ends, February as it is.
      {"=DAYS360(DATE(2023,1,31),DATE(2023,3,31),TRUE)", "60"},
      {"=DAYS360(DATE(2023,2,28),DATE(2023,3,31),TRUE)", "32"},
      {"=DAYS(\"x\",1)", "#VALUE!"},
      {"=DAYS(NA(),1)", "#N/A"},
      // Serials outside the years 1 to 9999.
      {"=DAYS(3000000,1)", "#NUM!"},
      {"=DAYS360(1,-700000)", "#NUM!"},
  };
  ExpectCases(cases);
}

TEST_F(CalendarTest, YearFractions) {
  const test::TNumberCase cases[] = {
      {"=YEARFRAC(DATE(2024,1,1),DATE(2025,1,1),1)", 1, 1e-15},
      {"=YEARFRAC(DATE(2023,6,15),DATE(2024,3,1),1)", 0.710382513661202, 1e-14},
      {"=YEARFRAC(DATE(2021,3,1),DATE(2024,7,15),1)", 3.37303216974675, 1e-14},
      // Basis 0: both ends the last of February count as the 30th; an end on
      // the 31st after the last of February stays.
      {"=YEARFRAC(DATE(2023,2,28),DATE(2023,3,31))", 31.0 / 360, 1e-15},
      {"=YEARFRAC(DATE(2024,2,29),DATE(2025,2,28),0)", 1, 1e-15},
      {"=YEARFRAC(DATE(2023,1,30),DATE(2023,3,31),0)", 60.0 / 360, 1e-15},
      {"=YEARFRAC(DATE(2023,1,31),DATE(2023,3,31),4)", 60.0 / 360, 1e-15},
      // The dates are ordered first.
      {"=YEARFRAC(DATE(2025,1,1),DATE(2024,1,1),2)", 366.0 / 360, 1e-15},
      {"=YEARFRAC(DATE(2024,1,1),DATE(2024,12,31),3)", 1, 1e-15},
  };
  ExpectNumbers(cases);
  EXPECT_EQ(Calc("=YEARFRAC(1,2,5)"), "#NUM!");
  EXPECT_EQ(Calc("=YEARFRAC(1,2,-1)"), "#NUM!");
}

TEST_F(CalendarTest, WorkingDays) {
  SetNumber("A1", 45294);  // Wednesday 3 January 2024
  SetText("A2", "x");
  const test::TFormulaCase cases[] = {
      {"=NETWORKDAYS(DATE(2024,1,1),DATE(2024,1,5))", "5"},
      {"=NETWORKDAYS(DATE(2024,1,1),DATE(2024,1,5),DATE(2024,1,3))", "4"},
      {"=NETWORKDAYS(DATE(2024,1,5),DATE(2024,1,1))", "-5"},
      {"=NETWORKDAYS(DATE(2024,1,1),DATE(2024,1,5),A1:A1)", "4"},
      {"=NETWORKDAYS(DATE(2024,1,1),DATE(2024,1,5),A1:A3)", "#VALUE!"},
      // Repeated holidays and holidays on a weekend count once and not at all.
      {"=NETWORKDAYS(DATE(2024,1,31),DATE(2024,1,1),{45292;45299;45299;45297})", "-21"},
      {"=NETWORKDAYS.INTL(DATE(2024,1,1),DATE(2024,1,31),7)", "23"},
      {"=NETWORKDAYS.INTL(DATE(2024,1,1),DATE(2024,1,31),14)", "26"},
      {"=NETWORKDAYS.INTL(DATE(2024,1,1),DATE(2024,1,31),\"0010001\")", "22"},
      {"=NETWORKDAYS.INTL(DATE(2024,1,1),DATE(2024,1,2),3)", "0"},
      {"=NETWORKDAYS.INTL(DATE(2024,1,1),DATE(2024,1,7),\"1111100\")", "2"},
      {"=NETWORKDAYS.INTL(DATE(2024,1,1),DATE(2024,1,7),\"1111111\")", "0"},
      {"=NETWORKDAYS.INTL(DATE(2024,1,1),DATE(2024,1,7),8)", "#NUM!"},
      {"=NETWORKDAYS.INTL(DATE(2024,1,1),DATE(2024,1,7),\"11111\")", "#VALUE!"},
      {"=WORKDAY(DATE(2024,1,5),1)", "45299"},
      {"=WORKDAY(DATE(2024,1,8),-1)", "45296"},
      {"=WORKDAY(DATE(2024,1,6)+0.5,0)", "45297"},
      {"=WORKDAY(DATE(2024,1,5),20,DATE(2024,1,15))", "45327"},
      {"=WORKDAY(DATE(2024,1,5),-7,{45294;45293})", "45285"},
      {"=WORKDAY.INTL(DATE(2024,1,5),10,3)", "45310"},
      {"=WORKDAY.INTL(DATE(2024,1,5),-10,\"0000110\",DATE(2023,12,28))", "45281"},
      {"=WORKDAY.INTL(DATE(2024,1,5),1,\"1111111\")", "#VALUE!"},
      // Whole weeks at a time: the far end answers at once, beyond the calendar.
      {"=WORKDAY(1,2^31-1)", "#NUM!"},
      {"=WORKDAY(1,2000000)", "2799999"},
      {"=NETWORKDAYS(-693593,2958465)", "2608615"},
  };
  ExpectCases(cases);
}

TEST_F(CalendarTest, WeekNumbers) {
  const test::TFormulaCase cases[] = {
      {"=WEEKNUM(DATE(2021,1,1))", "1"},
      {"=WEEKNUM(DATE(2021,1,3))", "2"},
      {"=WEEKNUM(DATE(2021,1,3),2)", "1"},
      {"=WEEKNUM(DATE(2021,1,3),21)", "53"},
      // Week 1 holds 1 January, so a year can reach week 54.
      {"=WEEKNUM(DATE(2000,12,31))", "54"},
      {"=WEEKNUM(DATE(2024,12,31),15)", "53"},
      {"=WEEKNUM(DATE(2024,12,31),13)", "53"},
      {"=WEEKNUM(DATE(2024,12,31),3)", "#NUM!"},
      {"=ISOWEEKNUM(DATE(2021,1,1))", "53"},
      {"=ISOWEEKNUM(DATE(2024,12,30))", "1"},
      {"=ISOWEEKNUM(DATE(2026,12,31))", "53"},
  };
  ExpectCases(cases);
}

TEST_F(CalendarTest, TimeValues) {
  const test::TNumberCase cases[] = {
      {"=TIMEVALUE(\"6:00 PM\")", 0.75, 1e-15},
      {"=TIMEVALUE(\"2:30:15\")", (2 * 3600 + 30 * 60 + 15) / 86400.0, 1e-15},
      {"=TIMEVALUE(\"1/2/2024 6:45 am\")", 0.28125, 1e-15},
      {"=TIMEVALUE(\"2024-01-02 12:00:30.5\")", (12 * 3600 + 30.5) / 86400, 1e-15},
      {"=TIMEVALUE(\"12 AM\")", 0, 0},
      {"=TIMEVALUE(\"25:00\")", 1 / 24.0, 1e-14},
  };
  ExpectNumbers(cases);
  const test::TFormulaCase errors[] = {
      {"=TIMEVALUE(\"noon\")", "#VALUE!"},
      {"=TIMEVALUE(\"6\")", "#VALUE!"},
      {"=TIMEVALUE(\"13:00 PM\")", "#VALUE!"},
      {"=TIMEVALUE(\"6:61\")", "#VALUE!"},
      {"=TIMEVALUE(0.5)", "#VALUE!"},
  };
  ExpectCases(errors);
}

TEST_F(CalendarTest, DateDifferences) {
  const test::TFormulaCase cases[] = {
      {"=DATEDIF(DATE(2021,1,1),DATE(2022,1,1),\"Y\")", "1"},
      {"=DATEDIF(DATE(2020,2,29),DATE(2021,2,28),\"Y\")", "0"},
      {"=DATEDIF(DATE(2024,1,31),DATE(2024,3,1),\"M\")", "1"},
      {"=DATEDIF(DATE(2024,1,31),DATE(2024,3,1),\"d\")", "30"},
      {"=DATEDIF(DATE(2024,1,15),DATE(2024,3,10),\"MD\")", "24"},
      // The days after the last whole month, never negative.
      {"=DATEDIF(DATE(2024,1,31),DATE(2024,3,1),\"md\")", "1"},
      {"=DATEDIF(DATE(2023,12,1),DATE(2024,1,15),\"YD\")", "45"},
      {"=DATEDIF(DATE(2023,3,15),DATE(2024,2,10),\"YM\")", "10"},
      {"=DATEDIF(DATE(2023,3,15),DATE(2024,2,10),\"YD\")", "332"},
      {"=DATEDIF(DATE(2024,3,1),DATE(2024,1,1),\"D\")", "#NUM!"},
      {"=DATEDIF(DATE(2024,1,1),DATE(2024,3,1),\"W\")", "#NUM!"},
      {"=DATEDIF(DATE(2024,1,1),DATE(2024,3,1))", "#VALUE!"},
  };
  ExpectCases(cases);
}

}  // namespace
