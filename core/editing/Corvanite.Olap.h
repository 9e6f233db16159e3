#pragma once
// OLAP connections: the descriptive settings of a workbook connection and an
// in-memory model of its cube (members per hierarchy, a value per tuple)
// against which the cube functions and pivot caches are evaluated. Nothing
// here talks to a server.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Corvanite.Base.Object.h"
#include "Corvanite.Types.h"

namespace corvanite {

class TPivotCache;

class TOlapConnection : public TObject {
 public:
  explicit TOlapConnection(std::u16string AId);

  std::u16string Id;
  std::u16string Provider = u"mock";
  // As stored in files; it may carry credentials, so it is never logged or shown.
  std::u16string ConnectionString;
  std::u16string Catalog;
  std::u16string Cube;

  // Stored under the upper-cased (untrimmed) hierarchy name.
  void SetMockMembers(std::u16string_view AHierarchy, std::vector<std::u16string> AMembers);
  // Stored under the upper-cased (untrimmed) tuple key.
  void SetMockMeasure(std::u16string_view ATupleKey, double AValue);
  [[nodiscard]] static std::u16string ResolveMember(std::u16string_view AExpr);
  // The tuple's number, or #N/A; members form the key in the order given.
  [[nodiscard]] TCellValue EvaluateCubeValue(const std::vector<std::u16string>& AExprs) const;
  [[nodiscard]] int32_t MockMemberCount(std::u16string_view AHierarchy) const;

  [[nodiscard]] const std::map<std::u16string, std::vector<std::u16string>>& MockMembers() const noexcept {
    return FMockMembers;
  }
  [[nodiscard]] const std::map<std::u16string, double>& MockMeasures() const noexcept { return FMockMeasures; }

 private:
  std::map<std::u16string, std::vector<std::u16string>> FMockMembers;
  std::map<std::u16string, double> FMockMeasures;
};

class TOlapConnectionList : public TObject {
 public:
  [[nodiscard]] const std::vector<std::unique_ptr<TOlapConnection>>& Items() const noexcept { return FItems; }

  void Clear() noexcept { FItems.clear(); }
  int32_t Add(std::unique_ptr<TOlapConnection> AConn);
  [[nodiscard]] int32_t Count() const noexcept { return static_cast<int32_t>(FItems.size()); }
  // Null outside the list.
  [[nodiscard]] TOlapConnection* GetItem(int32_t AIndex) const noexcept;
  [[nodiscard]] TOlapConnection* FindById(std::u16string_view AId) const noexcept;

 private:
  std::vector<std::unique_ptr<TOlapConnection>> FItems;
};

class TPivotOlap {
 public:
  // Fields "Member" and "Value", one record per member of the first hierarchy.
  static void MaterializeCache(const TOlapConnection* AConn, TPivotCache* ACache);
};

}  // namespace corvanite
