#include "Corvanite.Olap.h"

#include "Corvanite.Base.Text.h"
#include "Corvanite.Pivot.h"

namespace corvanite {

TOlapConnection::TOlapConnection(std::u16string AId) : Id(std::move(AId)) {}

void TOlapConnection::SetMockMembers(std::u16string_view AHierarchy, std::vector<std::u16string> AMembers) {
  FMockMembers[AsciiUpperCase(AHierarchy)] = std::move(AMembers);
}

void TOlapConnection::SetMockMeasure(std::u16string_view ATupleKey, double AValue) {
  FMockMeasures[AsciiUpperCase(ATupleKey)] = AValue;
}

std::u16string TOlapConnection::ResolveMember(std::u16string_view AExpr) { return Trim(AExpr); }

TCellValue TOlapConnection::EvaluateCubeValue(const std::vector<std::u16string>& AExprs) const {
  std::u16string key;
  for (size_t i = 0; i < AExprs.size(); ++i) {
    if (i > 0) key += u'|';
    key += AsciiUpperCase(TrimView(AExprs[i]));
  }
  const auto it = FMockMeasures.find(key);
  return it == FMockMeasures.end() ? TCellValue::FromError(ceNA) : TCellValue::FromNumber(it->second);
}

int32_t TOlapConnection::MockMemberCount(std::u16string_view AHierarchy) const {
  const auto it = FMockMembers.find(AsciiUpperCase(TrimView(AHierarchy)));
  return it == FMockMembers.end() ? 0 : static_cast<int32_t>(it->second.size());
}

int32_t TOlapConnectionList::Add(std::unique_ptr<TOlapConnection> AConn) {
  FItems.push_back(std::move(AConn));
  return Count() - 1;
}

TOlapConnection* TOlapConnectionList::GetItem(int32_t AIndex) const noexcept {
  return AIndex >= 0 && AIndex < Count() ? FItems[static_cast<size_t>(AIndex)].get() : nullptr;
}

TOlapConnection* TOlapConnectionList::FindById(std::u16string_view AId) const noexcept {
  for (const auto& c : FItems)
    if (c && SameTextAscii(c->Id, AId)) return c.get();
  return nullptr;
}

void TPivotOlap::MaterializeCache(const TOlapConnection* AConn, TPivotCache* ACache) {
  if (AConn == nullptr || ACache == nullptr) return;
  std::vector<std::vector<TCellValue>> rows;
  const auto& members = AConn->MockMembers();
  if (!members.empty()) {
    for (const std::u16string& caption : members.begin()->second)
      rows.push_back({TCellValue::FromText(caption), AConn->EvaluateCubeValue({caption})});
  }
  ACache->SetFieldNames({u"Member", u"Value"});
  ACache->Rows = std::move(rows);
  ACache->SourceKind = pcsOlap;
  ACache->ConnectionId = AConn->Id;
}

}  // namespace corvanite
