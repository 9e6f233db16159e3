#include "Corvanite.Formula.Builtins.Cube.h"

#include <string>
#include <vector>

#include "Corvanite.Olap.h"
#include "Corvanite.Workbook.h"

namespace corvanite {

namespace {

// FIELDVALUE(value, field): the value, whatever it holds; the field is not read.
TCellValue EvalFieldValue(const TBuiltinCall& ACall) { return ACall.Value(0); }

// The connection the first argument names (ignoring case), else the
// workbook's first; null without connections.
const TOlapConnection* CubeConnection(const TBuiltinCall& ACall) {
  if (ACall.Context.Workbook == nullptr) return nullptr;
  const TOlapConnectionList& list = ACall.Context.Workbook->Connections();
  if (list.Count() == 0) return nullptr;
  const TOlapConnection* named = list.FindById(ACall.Count() > 0 ? ACall.Text(0) : std::u16string());
  return named != nullptr ? named : list.GetItem(0);
}

// CUBEVALUE(connection, member, ...): the measure of the members' tuple.
TCellValue EvalCubeValue(const TBuiltinCall& ACall) {
  const TOlapConnection* connection = CubeConnection(ACall);
  if (connection == nullptr || ACall.Count() < 2) return TCellValue::FromError(ceNA);
  std::vector<std::u16string> tuple;
  for (int32_t i = 1; i < ACall.Count(); ++i) tuple.push_back(TOlapConnection::ResolveMember(ACall.Text(static_cast<size_t>(i))));
  return connection->EvaluateCubeValue(tuple);
}

// CUBESETCOUNT(connection, hierarchy): the hierarchy's member count; 1 for a lone argument.
TCellValue EvalCubeSetCount(const TBuiltinCall& ACall) {
  const TOlapConnection* connection = CubeConnection(ACall);
  if (connection == nullptr) return TCellValue::FromError(ceNA);
  return TCellValue::FromNumber(ACall.Count() < 2 ? 1 : connection->MockMemberCount(ACall.Text(1)));
}

// CUBEMEMBER and the others: the last argument's member, or a lone argument's text.
TCellValue EvalCubeMember(const TBuiltinCall& ACall) {
  if (CubeConnection(ACall) == nullptr || ACall.Count() == 0) return TCellValue::FromError(ceNA);
  const std::u16string last = ACall.Text(static_cast<size_t>(ACall.Count() - 1));
  return TCellValue::FromText(ACall.Count() == 1 ? last : TOlapConnection::ResolveMember(last));
}

// Every argument optional, read as its first value, errors included: the
// cube functions answer #N/A, never #VALUE!.
constexpr TParamList kCubeParams = Params(pValue.First().Errors().Opt()).Repeating(1);

constexpr TBuiltinFunction kCubeFunctions[] = {
    {u"FIELDVALUE", &EvalFieldValue, Params(pValue.First().Errors(), pValue.First().Errors().Opt())},
    {u"CUBEVALUE", &EvalCubeValue, kCubeParams},
    {u"CUBESETCOUNT", &EvalCubeSetCount, kCubeParams},
    {u"CUBEMEMBER", &EvalCubeMember, kCubeParams},
    {u"CUBEKPIMEMBER", &EvalCubeMember, kCubeParams},
    {u"CUBEMEMBERPROPERTY", &EvalCubeMember, kCubeParams},
    {u"CUBERANKEDMEMBER", &EvalCubeMember, kCubeParams},
    {u"CUBESET", &EvalCubeMember, kCubeParams},
};

}  // namespace

std::span<const TBuiltinFunction> CubeFunctions() noexcept { return kCubeFunctions; }

}  // namespace corvanite
