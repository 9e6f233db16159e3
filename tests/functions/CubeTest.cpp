// FIELDVALUE and the cube functions over the workbook's OLAP connections.
#include <gtest/gtest.h>

#include <memory>

#include "../formula/FunctionCases.h"
#include "Corvanite.Olap.h"

using namespace corvanite;
using corvanite::test::TFormulaCase;

namespace {

class CubeTest : public corvanite::test::TFunctionFixture {};

TEST_F(CubeTest, WithoutConnections) {
  const TFormulaCase cases[] = {
      {"=CUBEVALUE(\"Sales\",\"[Year].[2024]\")", "#N/A"},
      {"=CUBEMEMBER(\"Sales\",\"[Year].[2024]\")", "#N/A"},
      {"=CUBESETCOUNT(\"Sales\")", "#N/A"},
      {"=CUBESET()", "#N/A"},
      {"=FIELDVALUE(5,\"Price\")", "5"},
      {"=FIELDVALUE(1/0,\"Price\")", "#DIV/0!"},
      {"=FIELDVALUE()", "#VALUE!"},
  };
  ExpectCases(cases);
}

TEST_F(CubeTest, FromTheConnection) {
  auto first = std::make_unique<TOlapConnection>(u"Sales");
  first->SetMockMembers(u"[Year]", {u"[Year].[2023]", u"[Year].[2024]"});
  first->SetMockMeasure(u"[Year].[2024]", 7);
  first->SetMockMeasure(u"[Year].[2024]|[Measures].[Units]", 3);
  Book.Connections().Add(std::move(first));
  Book.Connections().Add(std::make_unique<TOlapConnection>(u"Stock"));
  const TFormulaCase cases[] = {
      {"=CUBEVALUE(\"sales\",\" [Year].[2024] \")", "7"},
      {"=CUBEVALUE(\"Sales\",\"[Year].[2024]\",\"[Measures].[Units]\")", "3"},
      // An unknown connection id: the first connection.
      {"=CUBEVALUE(\"Nowhere\",\"[Year].[2024]\")", "7"},
      {"=CUBEVALUE(\"Stock\",\"[Year].[2024]\")", "#N/A"},
      {"=CUBEVALUE(\"Sales\")", "#N/A"},
      {"=CUBESETCOUNT(\"Sales\")", "1"},
      {"=CUBESETCOUNT(\"Sales\",\"[Year]\")", "2"},
      {"=CUBESETCOUNT(\"Sales\",\"[Month]\")", "0"},
      {"=CUBEMEMBER(\"Sales\",\"  [Year].[2024]  \")", "\"[Year].[2024]\""},
      {"=CUBEMEMBER(\" Sales \")", "\" Sales \""},
      {"=CUBESET(\"Sales\",\"a\",\" b \")", "\"b\""},
      {"=CUBERANKEDMEMBER(\"Sales\",1/0)", "\"#DIV/0!\""},
  };
  ExpectCases(cases);
}

}  // namespace
