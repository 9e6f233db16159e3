/*
 * Checks two rewrites of formula text from other spreadsheet programs: unwrapping a dummy-function
 * wrapper to the formula quoted inside it, and turning semicolon argument separators into commas.
 * Text that does not qualify must come back unchanged.
 */
#include <gtest/gtest.h>

#include <string>

#include "Corvanite.Base.Text.h"
#include "Corvanite.Formula.Compat.h"

using namespace corvanite;

TEST(Compat, UnwrapXlUdfDummyFunction) {
  // On success the doubled quotes become single, outer blanks go, the cached second argument is
  // dropped and the inner formula keeps its case.
  struct {
    std::u16string Formula;
    std::u16string Expected;
  } cases[] = {
      {u"=__xludf.DUMMYFUNCTION(\"IMPORTRANGE(\"\"https://example.test/k\"\",\"\"Sheet1!A1:B2\"\")\",\"cached\")",
       u"=IMPORTRANGE(\"https://example.test/k\",\"Sheet1!A1:B2\")"},
      {u"  =_xludf.dummyfunction( \" sparkline(A1:A5) \")", u"=sparkline(A1:A5)"},
      {u"=__XLUDF.DUMMYFUNCTION(\"GOOGLEFINANCE(\"\"X\"\")\")", u"=GOOGLEFINANCE(\"X\")"},
      // Any other inner formula, a non-text first argument, blanks only, no closing quote, no wrapper.
      {u"=__xludf.DUMMYFUNCTION(\"SUM(1,2)\",3)", u"=__xludf.DUMMYFUNCTION(\"SUM(1,2)\",3)"},
      {u"=__xludf.DUMMYFUNCTION(A1,3)", u"=__xludf.DUMMYFUNCTION(A1,3)"},
      {u"=__xludf.DUMMYFUNCTION(\"   \")", u"=__xludf.DUMMYFUNCTION(\"   \")"},
      {u"=__xludf.DUMMYFUNCTION(\"QUERY(A1", u"=__xludf.DUMMYFUNCTION(\"QUERY(A1"},
      {u"=__xludf.DUMMYFUNCTION(", u"=__xludf.DUMMYFUNCTION("},
      {u"=SUM(A1)", u"=SUM(A1)"},
  };
  for (const auto& c : cases) EXPECT_EQ(U8(UnwrapXlUdfDummyFunction(c.Formula)), U8(c.Expected)) << U8(c.Formula);
}

TEST(Compat, OdsSeparatorsToExcel) {
  // Only the semicolon after A1 separates arguments; those in the string and the array braces
  // stay.
  EXPECT_EQ(OdsSeparatorsToExcel(u"=IF(A1;\"a;\"\"b\";{1;2|3;4})"), u"=IF(A1,\"a;\"\"b\",{1;2|3;4})");
  EXPECT_EQ(OdsSeparatorsToExcel(u"=SUM(1;2)};3"), u"=SUM(1,2)},3");  // depth never below 0
  EXPECT_EQ(OdsSeparatorsToExcel(u"=\"open;"), u"=\"open;");
}
