#include "Corvanite.IO.Xlsx.Pivots.h"

#include <algorithm>
#include <boost/json.hpp>

#include "Corvanite.Base.Text.h"
#include "Corvanite.IO.Xlsx.Common.h"
#include "Corvanite.IO.Xlsx.Reader.Steps.h"
#include "Corvanite.IO.Xlsx.Reader.h"
#include "Corvanite.IO.Xml.h"
#include "Corvanite.IO.Zip.h"
#include "Corvanite.IO.ZipWriter.h"
#include "Corvanite.Olap.h"
#include "Corvanite.Pivot.h"
#include "Corvanite.PivotEngine.h"
#include "Corvanite.SheetTables.h"
#include "Corvanite.StyleSheet.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

namespace json = boost::json;

namespace {

json::string Str(std::u16string_view AText) { return json::string(U8(AText)); }

json::array Texts(const std::vector<std::u16string>& ATexts) {
  json::array out;
  for (const std::u16string& t : ATexts) out.emplace_back(Str(t));
  return out;
}

json::object CacheObject(const TPivotCache& C) {
  json::object o;
  o["id"] = C.Id;
  o["sourceKind"] = static_cast<int>(C.SourceKind);
  o["sourceSheet"] = Str(C.SourceSheet);
  o["sourceRange"] = Str(C.SourceRange.ToA1());
  o["connectionId"] = Str(C.ConnectionId);
  o["fieldNames"] = Texts(C.FieldNames());
  o["multiRanges"] = Texts(C.MultiRanges);
  return o;
}

json::object PivotObject(const TPivotTable& T) {
  json::object o;
  o["name"] = Str(T.Name);
  o["cacheId"] = T.CacheId;
  o["dest"] = Str(T.Dest.ToA1());
  o["rowGrandTotals"] = T.RowGrandTotals;
  o["colGrandTotals"] = T.ColGrandTotals;
  o["layoutForm"] = static_cast<int>(T.LayoutForm);
  o["styleName"] = Str(T.StyleName);
  o["headerRowCount"] = T.HeaderRowCount;
  o["lastBody"] = Str(T.LastBody.ToA1());
  json::array fields;
  for (const TPivotFieldRef& f : T.Fields()) {
    json::object fo;
    fo["field"] = f.CacheFieldIndex;
    fo["role"] = static_cast<int>(f.Role);
    fo["agg"] = static_cast<int>(f.Agg);
    fo["showAs"] = static_cast<int>(f.ShowAs);
    if (!f.CustomName.empty()) fo["customName"] = Str(f.CustomName);
    if (!f.NumberFormat.empty()) fo["numberFormat"] = Str(f.NumberFormat);
    fields.emplace_back(std::move(fo));
  }
  o["fields"] = std::move(fields);
  if (!T.FilterSelections().empty()) {
    json::array filters;
    for (const auto& [field, items] : T.FilterSelections()) {
      json::object fo;
      fo["field"] = field;
      fo["items"] = Texts(items);
      filters.emplace_back(std::move(fo));
    }
    o["filters"] = std::move(filters);
  }
  return o;
}

const json::value* JsonMember(const json::object& O, std::string_view AKey) {
  const auto it = O.find(AKey);
  return it == O.end() || it->value().is_null() ? nullptr : &it->value();
}

int64_t Int(const json::object& O, std::string_view AKey, int64_t ADefault) {
  const json::value* v = JsonMember(O, AKey);
  if (v == nullptr) return ADefault;
  if (v->is_int64()) return v->as_int64();
  if (v->is_uint64()) return static_cast<int64_t>(std::min<uint64_t>(v->as_uint64(), INT64_MAX));
  return ADefault;
}

int32_t Int32(const json::object& O, std::string_view AKey, int32_t ADefault) {
  return static_cast<int32_t>(std::clamp<int64_t>(Int(O, AKey, ADefault), INT32_MIN, INT32_MAX));
}

std::u16string Text(const json::object& O, std::string_view AKey, std::u16string_view ADefault) {
  const json::value* v = JsonMember(O, AKey);
  return v != nullptr && v->is_string() ? U16(std::string_view(v->as_string())) : std::u16string(ADefault);
}

bool Bool(const json::object& O, std::string_view AKey, bool ADefault) {
  const json::value* v = JsonMember(O, AKey);
  return v != nullptr && v->is_bool() ? v->as_bool() : ADefault;
}

std::vector<std::u16string> TextArray(const json::object& O, std::string_view AKey) {
  std::vector<std::u16string> out;
  if (const json::value* v = JsonMember(O, AKey); v != nullptr && v->is_array())
    for (const json::value& e : v->as_array())
      if (e.is_string()) out.push_back(U16(std::string_view(e.as_string())));
  return out;
}

const json::array* Array(const json::object& O, std::string_view AKey) {
  const json::value* v = JsonMember(O, AKey);
  return v != nullptr && v->is_array() ? &v->as_array() : nullptr;
}

// An ordinal within [0, AMax], or -1.
int32_t Ordinal(const json::object& O, std::string_view AKey, int32_t AMax) {
  const int64_t v = Int(O, AKey, 0);
  return v < 0 || v > AMax ? -1 : static_cast<int32_t>(v);
}

void ReadPivot(const json::object& O, TSheetPivotTableList& ATables) {
  auto table = std::make_unique<TPivotTable>(Text(O, "name", u"Pivot"), Int32(O, "cacheId", 1),
                                             TCellAddress::FromA1(Text(O, "dest", u"A1")));
  table->RowGrandTotals = Bool(O, "rowGrandTotals", true);
  table->ColGrandTotals = Bool(O, "colGrandTotals", true);
  const int32_t layout = Ordinal(O, "layoutForm", plfTabular);
  if (layout >= 0) table->LayoutForm = static_cast<TPivotLayoutForm>(layout);
  table->StyleName = Text(O, "styleName", table->StyleName);
  table->HeaderRowCount = std::max(1, Int32(O, "headerRowCount", 1));
  if (JsonMember(O, "lastBody") != nullptr) table->LastBody = TCellRange::FromA1(Text(O, "lastBody", u"A1"));
  if (const json::array* fields = Array(O, "fields")) {
    for (const json::value& e : *fields) {
      if (!e.is_object()) continue;
      const json::object& f = e.as_object();
      const int32_t field = Int32(f, "field", 0);
      const int32_t role = Ordinal(f, "role", pfrValue);
      const int32_t agg = Ordinal(f, "agg", paVarp);
      const int32_t showAs = Ordinal(f, "showAs", psaRank);
      if (field < 0 || role < 0 || agg < 0 || showAs < 0) continue;
      TPivotFieldRef ref = TPivotFieldRef::Create(field, static_cast<TPivotFieldRole>(role), static_cast<TPivotAgg>(agg));
      ref.ShowAs = static_cast<TPivotShowAs>(showAs);
      ref.CustomName = Text(f, "customName", u"");
      ref.NumberFormat = Text(f, "numberFormat", u"");
      table->AddField(ref);
    }
  }
  if (const json::array* filters = Array(O, "filters"))
    for (const json::value& e : *filters)
      if (e.is_object() && Int32(e.as_object(), "field", -1) >= 0)
        table->SetFilterSelection(Int32(e.as_object(), "field", -1), TextArray(e.as_object(), "items"));
  ATables.Add(std::move(table));
}

// --- pivot definitions of other programs -----------------------------------

TXmlDocumentPtr LoadPivotDefinitionPart(TZipReader& AArchive, const std::string& APath) {
  if (APath.empty() || !AArchive.Contains(APath)) return nullptr;
  std::vector<uint8_t> bytes = AArchive.ReadPart(APath);
  if (bytes.empty()) return nullptr;
  TXmlDocumentPtr doc = LoadXmlDocumentInPlace(std::move(bytes), xwsSingle);
  return doc && doc->DocumentElement() ? doc : nullptr;
}

// The element children with that local name (ASCII case ignored).
std::vector<TXmlNode> PivotXmlChildren(TXmlNode AParent, std::u16string_view ALocalName) {
  std::vector<TXmlNode> out;
  for (const TXmlNode child : AParent.Children())
    if (child.IsElement() && XlsxLocalNameIs(child, ALocalName)) out.push_back(child);
  return out;
}

std::u16string PivotRelId(TXmlNode ANode) {
  std::u16string id = XlsxAttr(ANode, u"id", u"");
  return id.empty() ? XlsxAttr(ANode, u"r:id", u"") : id;
}

// A workbook relationship target as a package part name.
std::string PivotWorkbookPartPath(std::string_view ATarget) {
  std::string target(ATarget);
  std::replace(target.begin(), target.end(), '\\', '/');
  if (target.starts_with('/')) return XlsxResolvePartPath("", target);
  if (target.size() >= 3 && SameTextAscii(U16(target.substr(0, 3)), u"xl/")) return XlsxResolvePartPath("", target);
  return XlsxResolvePartPath("xl/workbook.xml", target);
}

// A number format code of the style sheet, "General" as empty.
std::u16string PivotNumberFormat(const TWorkbook& AWorkbook, int32_t ANumFmtId) {
  std::u16string code = AWorkbook.StyleSheet().GetNumFmt(ANumFmtId);
  return SameTextAscii(code, u"General") ? std::u16string() : code;
}

std::u16string PivotSharedItemText(TXmlNode AItem) {
  const std::u16string v = XlsxAttr(AItem, u"v", u"");
  if (XlsxLocalNameIs(AItem, u"n")) return TCellValue::FromNumber(XlsxAttrFloat(AItem, u"v", 0)).ToDisplayString();
  if (XlsxLocalNameIs(AItem, u"b"))
    return TCellValue::FromBoolean(v == u"1" || SameTextAscii(v, u"true")).ToDisplayString();
  if (XlsxLocalNameIs(AItem, u"m")) return {};
  return XlsxUnescapeText(v);
}

TPivotAgg PivotAggOfSubtotal(std::u16string_view AName) {
  static constexpr std::pair<std::u16string_view, TPivotAgg> kNames[] = {
      {u"", paSum},           {u"sum", paSum},        {u"count", paCount},     {u"countnums", paCountNums},
      {u"count numbers", paCountNums}, {u"average", paAverage}, {u"avg", paAverage}, {u"max", paMax},
      {u"min", paMin},        {u"product", paProduct}, {u"stddev", paStdDev},  {u"stddevp", paStdDevp},
      {u"var", paVar},        {u"varp", paVarp}};
  const std::u16string name = AsciiLowerCase(TrimView(AName));
  for (const auto& [text, agg] : kNames)
    if (text == name) return agg;
  return paSum;
}

// Show-as modes that need no base field or item; anything else is normal.
TPivotShowAs PivotShowAsOf(std::u16string_view AName) {
  static constexpr std::pair<std::u16string_view, TPivotShowAs> kModes[] = {
      {u"percentoftotal", psaPercentOfGrand}, {u"percentofrow", psaPercentOfRow},
      {u"percentofcol", psaPercentOfCol},     {u"index", psaIndex}};
  const std::u16string name = AsciiLowerCase(TrimView(AName));
  for (const auto& [text, mode] : kModes)
    if (text == name) return mode;
  return psaNormal;
}

// Hidden items of each pivot field and the page fields' selected items as
// the items kept.
void ReadPivotFilterSelections(TXmlNode ARoot, const std::vector<std::vector<std::u16string>>& AShared,
                               TPivotTable& ATable) {
  const std::vector<TXmlNode> pivotFields = PivotXmlChildren(XlsxFindChild(ARoot, u"pivotFields"), u"pivotField");
  std::vector<std::vector<int32_t>> itemIndexes(pivotFields.size());  // per field: shared index per item
  for (size_t f = 0; f < pivotFields.size() && f < AShared.size(); ++f) {
    std::vector<std::u16string> kept;
    bool anyHidden = false;
    for (const TXmlNode item : PivotXmlChildren(XlsxFindChild(pivotFields[f], u"items"), u"item")) {
      const std::u16string type = XlsxAttr(item, u"t", u"data");
      const int32_t x = XlsxAttrInt(item, u"x", -1);
      itemIndexes[f].push_back(SameTextAscii(type, u"data") ? x : -1);
      if (!SameTextAscii(type, u"data") || x < 0 || static_cast<size_t>(x) >= AShared[f].size()) continue;
      if (xlsx_reader::IsTrueText(XlsxAttr(item, u"h", u"0"))) anyHidden = true;
      else kept.push_back(AShared[f][static_cast<size_t>(x)]);
    }
    if (anyHidden) ATable.SetFilterSelection(static_cast<int32_t>(f), std::move(kept));
  }
  for (const TXmlNode page : PivotXmlChildren(XlsxFindChild(ARoot, u"pageFields"), u"pageField")) {
    const int32_t fld = XlsxAttrInt(page, u"fld", -1);
    int32_t item = XlsxAttrInt(page, u"item", -1);
    if (fld < 0 || item < 0 || static_cast<size_t>(fld) >= AShared.size()) continue;
    const auto field = static_cast<size_t>(fld);
    if (field < itemIndexes.size() && !itemIndexes[field].empty())
      item = static_cast<size_t>(item) < itemIndexes[field].size() ? itemIndexes[field][static_cast<size_t>(item)] : -1;
    if (item >= 0 && static_cast<size_t>(item) < AShared[field].size())
      ATable.SetFilterSelection(fld, {AShared[field][static_cast<size_t>(item)]});
  }
}

}  // namespace

void ReadPivotCacheDefinition(TZipReader& AArchive, TWorkbook& AWorkbook, int32_t ACacheId,
                              const std::string& APartPath, TPivotSharedItems* AItems) {
  if (AWorkbook.PivotCaches().FindById(ACacheId) != nullptr) return;
  const TXmlDocumentPtr doc = LoadPivotDefinitionPart(AArchive, APartPath);
  if (!doc) return;
  const TXmlNode root = doc->DocumentElement();
  auto cache = std::make_unique<TPivotCache>(ACacheId);
  cache->SourceKind = pcsWorksheet;
  const TXmlNode source = XlsxFindChild(root, u"cacheSource");
  if (SameTextAscii(XlsxAttr(source, u"type", u"worksheet"), u"worksheet")) {
    const TXmlNode ws = XlsxFindChild(source, u"worksheetSource");
    const std::u16string name = XlsxAttr(ws, u"name", u"");
    const TSheetTable* table = nullptr;
    const TWorksheet* owner = nullptr;
    for (const auto& sheet : AWorkbook.Sheets()) {
      if (name.empty() || table != nullptr) break;
      table = sheet->Tables().FindByName(name);
      owner = sheet.get();
    }
    if (table != nullptr) {
      cache->SourceSheet = owner->Name;
      cache->SourceRange = table->Ref.Normalize();
    } else {
      const std::u16string sheet = XlsxAttr(ws, u"sheet", u"");
      const std::u16string ref = XlsxAttr(ws, u"ref", u"");
      if (!sheet.empty()) cache->SourceSheet = sheet;
      if (!ref.empty()) cache->SourceRange = TCellRange::FromA1(ref);
    }
  }
  std::vector<std::u16string> names, formats;
  std::vector<std::vector<std::u16string>> shared;
  for (const TXmlNode field : PivotXmlChildren(XlsxFindChild(root, u"cacheFields"), u"cacheField")) {
    names.push_back(XlsxAttr(field, u"name", u"Field" + IntToText(static_cast<int64_t>(names.size()) + 1)));
    const int32_t numFmtId = XlsxAttrInt(field, u"numFmtId", 0);
    formats.push_back(numFmtId >= 1 ? PivotNumberFormat(AWorkbook, numFmtId) : std::u16string());
    std::vector<std::u16string> items;
    for (const TXmlNode item : XlsxFindChild(field, u"sharedItems").Children())
      if (item.IsElement()) items.push_back(PivotSharedItemText(item));
    shared.push_back(std::move(items));
  }
  if (!names.empty()) {
    cache->SetFieldNames(std::move(names));
    cache->SetFieldNumberFormats(std::move(formats));
  }
  if (AItems != nullptr) (*AItems)[ACacheId] = std::move(shared);
  AWorkbook.PivotCaches().Add(std::move(cache));
}

void ReadPivotTableDefinition(TZipReader& AArchive, TWorkbook& AWorkbook, TWorksheet& ASheet,
                              const std::string& APartPath, const TPivotSharedItems* AItems) {
  const TXmlDocumentPtr doc = LoadPivotDefinitionPart(AArchive, APartPath);
  if (!doc) return;
  const TXmlNode root = doc->DocumentElement();
  const std::u16string name = XlsxAttr(root, u"name", u"Pivot");
  const int32_t cacheId = XlsxAttrInt(root, u"cacheId", 1);
  const TXmlNode location = XlsxFindChild(root, u"location");
  const TCellRange range = TCellRange::FromA1(XlsxAttr(location, u"ref", u"A1"));
  if (ASheet.PivotTables().FindByName(name) != nullptr) return;
  auto table = std::make_unique<TPivotTable>(name, cacheId, TCellAddress::Create(range.StartCol, range.StartRow));
  table->LastBody = range;
  table->HeaderRowCount = location ? std::max(1, XlsxAttrInt(location, u"firstDataRow", 1)) : 1;
  // Outline form is "outline" without "compact"; tabular has neither.
  if (XlsxAttrInt(root, u"outline", 1) == 0) table->LayoutForm = plfTabular;
  else if (XlsxAttrInt(root, u"compact", 1) == 0) table->LayoutForm = plfOutline;
  table->RowGrandTotals = XlsxAttrInt(root, u"rowGrandTotals", 1) != 0;
  table->ColGrandTotals = XlsxAttrInt(root, u"colGrandTotals", 1) != 0;
  if (const TXmlNode style = XlsxFindChild(root, u"pivotTableStyleInfo"))
    table->StyleName = XlsxAttr(style, u"name", table->StyleName);

  const TPivotCache* cache = AWorkbook.PivotCaches().FindById(cacheId);
  const int32_t fieldCount = cache != nullptr ? cache->FieldCount() : 0;
  auto add = [&](int32_t AField, TPivotFieldRole ARole, TPivotAgg AAgg) -> TPivotFieldRef* {
    if (AField < 0 || (fieldCount > 0 && AField >= fieldCount)) return nullptr;
    table->AddField(TPivotFieldRef::Create(AField, ARole, AAgg));
    return &table->Fields().back();
  };
  for (const TXmlNode f : PivotXmlChildren(XlsxFindChild(root, u"pageFields"), u"pageField"))
    add(XlsxAttrInt(f, u"fld", -1), pfrFilter, paSum);
  for (const TXmlNode f : PivotXmlChildren(XlsxFindChild(root, u"rowFields"), u"field"))
    add(XlsxAttrInt(f, u"x", -1), pfrRow, paSum);
  for (const TXmlNode f : PivotXmlChildren(XlsxFindChild(root, u"colFields"), u"field"))
    add(XlsxAttrInt(f, u"x", -1), pfrColumn, paSum);
  for (const TXmlNode f : PivotXmlChildren(XlsxFindChild(root, u"dataFields"), u"dataField")) {
    const int32_t fld = XlsxAttrInt(f, u"fld", -1);
    TPivotFieldRef* ref = add(fld, pfrValue, PivotAggOfSubtotal(XlsxAttr(f, u"subtotal", u"sum")));
    if (ref == nullptr) continue;
    ref->CustomName = XlsxAttr(f, u"name", u"");
    ref->ShowAs = PivotShowAsOf(XlsxAttr(f, u"showDataAs", u"normal"));
    const int32_t numFmtId = XlsxAttrInt(f, u"numFmtId", -1);
    std::u16string format = numFmtId >= 0 ? PivotNumberFormat(AWorkbook, numFmtId) : std::u16string();
    if (format.empty() && cache != nullptr) format = cache->FieldNumberFormat(fld);
    ref->NumberFormat = SameTextAscii(format, u"General") ? std::u16string() : format;
  }
  if (AItems != nullptr)
    if (const auto shared = AItems->find(cacheId); shared != AItems->end())
      ReadPivotFilterSelections(root, shared->second, *table);
  ASheet.PivotTables().Add(std::move(table));
}

void ReadExcelPivotParts(TZipReader& AArchive, TWorkbook& AWorkbook) {
  const TXmlDocumentPtr workbook = LoadPivotDefinitionPart(AArchive, "xl/workbook.xml");
  if (!workbook || !AArchive.Contains("xl/_rels/workbook.xml.rels")) return;
  const xlsx_reader::TRelationships rels = xlsx_reader::ReadRelationshipTargets(AArchive, "xl/workbook.xml");
  const TXmlNode root = workbook->DocumentElement();
  TPivotSharedItems shared;
  for (const TXmlNode entry : PivotXmlChildren(XlsxFindChild(root, u"pivotCaches"), u"pivotCache")) {
    const int32_t cacheId = XlsxAttrInt(entry, u"cacheId", -1);
    const auto target = rels.find(U8(PivotRelId(entry)));
    if (cacheId >= 0 && target != rels.end() && !target->second.empty())
      ReadPivotCacheDefinition(AArchive, AWorkbook, cacheId, PivotWorkbookPartPath(target->second), &shared);
  }
  const TXmlNode sheets = XlsxFindChild(root, u"sheets");
  if (!sheets) return;
  size_t position = 0;
  for (const TXmlNode entry : PivotXmlChildren(sheets, u"sheet")) {
    if (position >= AWorkbook.Sheets().size()) break;
    TWorksheet& sheet = *AWorkbook.Sheets()[position++];
    const auto target = rels.find(U8(PivotRelId(entry)));
    if (target == rels.end() || target->second.empty()) continue;
    const std::string sheetPart = PivotWorkbookPartPath(target->second);
    const TXmlDocumentPtr sheetRels = LoadPivotDefinitionPart(AArchive, XlsxRelationshipsPartName(sheetPart));
    if (!sheetRels) continue;
    for (const TXmlNode rel : sheetRels->DocumentElement().Children()) {
      if (!rel.IsElement()) continue;
      const std::u16string relTarget = XlsxAttr(rel, u"Target", u"");
      if (relTarget.empty() || AsciiLowerCase(XlsxAttr(rel, u"Type", u"")).find(u"pivottable") == std::u16string::npos)
        continue;
      ReadPivotTableDefinition(AArchive, AWorkbook, sheet, XlsxResolvePartPath(sheetPart, U8(relTarget)), &shared);
    }
  }
  TPivotEngine::ApplyLoadedPivotStyles(&AWorkbook);
}

void WriteCorvanitePivotsPart(TZipWriter& AArchive, const TWorkbook& AWorkbook) {
  bool any = AWorkbook.PivotCaches().Count() > 0;
  for (const auto& sheet : AWorkbook.Sheets()) any = any || sheet->PivotTables().Count() > 0;
  if (!any) return;
  json::object root;
  json::array caches;
  for (const auto& c : AWorkbook.PivotCaches().Items()) caches.emplace_back(CacheObject(*c));
  root["caches"] = std::move(caches);
  json::array connections;
  for (const auto& c : AWorkbook.Connections().Items()) {
    json::object o;
    o["id"] = Str(c->Id);
    o["provider"] = Str(c->Provider);
    o["connectionString"] = Str(c->ConnectionString);
    o["catalog"] = Str(c->Catalog);
    o["cube"] = Str(c->Cube);
    connections.emplace_back(std::move(o));
  }
  if (!connections.empty()) root["connections"] = std::move(connections);
  json::array sheets;
  for (const auto& sheet : AWorkbook.Sheets()) {
    if (sheet->PivotTables().Count() == 0) continue;
    json::object o;
    o["sheet"] = Str(sheet->Name);
    json::array pivots;
    for (const auto& t : sheet->PivotTables().Items()) pivots.emplace_back(PivotObject(*t));
    o["pivots"] = std::move(pivots);
    sheets.emplace_back(std::move(o));
  }
  root["sheets"] = std::move(sheets);
  AArchive.AddEntry(kCorvanitePivotsPart, json::serialize(root));
}

void ReadCorvanitePivotsPart(TZipReader& AArchive, TWorkbook& AWorkbook) {
  if (!AArchive.Contains(kCorvanitePivotsPart)) return;
  const std::vector<uint8_t> bytes = AArchive.ReadPart(kCorvanitePivotsPart);
  json::error_code ec;
  const json::value parsed =
      json::parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), ec);
  if (ec || !parsed.is_object()) return;
  const json::object& root = parsed.as_object();
  AWorkbook.PivotCaches().Clear();
  if (const json::array* caches = Array(root, "caches")) {
    for (size_t i = 0; i < caches->size(); ++i) {
      if (!(*caches)[i].is_object()) continue;
      const json::object& o = (*caches)[i].as_object();
      const int32_t kind = Ordinal(o, "sourceKind", pcsExternal);
      if (kind < 0) continue;
      auto cache = std::make_unique<TPivotCache>(Int32(o, "id", static_cast<int32_t>(i) + 1));
      cache->SourceKind = static_cast<TPivotCacheSourceKind>(kind);
      cache->SourceSheet = Text(o, "sourceSheet", u"");
      cache->SourceRange = TCellRange::FromA1(Text(o, "sourceRange", u"A1"));
      cache->ConnectionId = Text(o, "connectionId", u"");
      cache->SetFieldNames(TextArray(o, "fieldNames"));
      cache->MultiRanges = TextArray(o, "multiRanges");
      AWorkbook.PivotCaches().Add(std::move(cache));
    }
  }
  if (const json::array* connections = Array(root, "connections")) {
    AWorkbook.Connections().Clear();
    for (const json::value& e : *connections) {
      if (!e.is_object()) continue;
      const json::object& o = e.as_object();
      auto c = std::make_unique<TOlapConnection>(Text(o, "id", u""));
      c->Provider = Text(o, "provider", c->Provider);
      c->ConnectionString = Text(o, "connectionString", u"");
      c->Catalog = Text(o, "catalog", u"");
      c->Cube = Text(o, "cube", u"");
      AWorkbook.Connections().Add(std::move(c));
    }
  }
  if (const json::array* sheets = Array(root, "sheets")) {
    for (const json::value& e : *sheets) {
      if (!e.is_object()) continue;
      const json::object& o = e.as_object();
      TWorksheet* sheet = AWorkbook.FindSheet(Text(o, "sheet", u""));
      if (sheet == nullptr) continue;
      sheet->PivotTables().Clear();
      if (const json::array* pivots = Array(o, "pivots"))
        for (const json::value& p : *pivots)
          if (p.is_object()) ReadPivot(p.as_object(), sheet->PivotTables());
    }
  }
}

std::string CorvanitePivotsContentTypeOverride() {
  return "<Override PartName=\"/xl/corvanite/pivots.json\" ContentType=\"application/json\"/>";
}

}  // namespace corvanite
