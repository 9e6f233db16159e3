#include "Corvanite.IO.Xlsx.Pivots.h"

#include <boost/json.hpp>

#include "Corvanite.Base.Text.h"
#include "Corvanite.IO.Zip.h"
#include "Corvanite.IO.ZipWriter.h"
#include "Corvanite.Olap.h"
#include "Corvanite.Pivot.h"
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
  return o;
}

const json::value* Member(const json::object& O, std::string_view AKey) {
  const auto it = O.find(AKey);
  return it == O.end() || it->value().is_null() ? nullptr : &it->value();
}

int64_t Int(const json::object& O, std::string_view AKey, int64_t ADefault) {
  const json::value* v = Member(O, AKey);
  if (v == nullptr) return ADefault;
  if (v->is_int64()) return v->as_int64();
  if (v->is_uint64()) return static_cast<int64_t>(std::min<uint64_t>(v->as_uint64(), INT64_MAX));
  return ADefault;
}

int32_t Int32(const json::object& O, std::string_view AKey, int32_t ADefault) {
  return static_cast<int32_t>(std::clamp<int64_t>(Int(O, AKey, ADefault), INT32_MIN, INT32_MAX));
}

std::u16string Text(const json::object& O, std::string_view AKey, std::u16string_view ADefault) {
  const json::value* v = Member(O, AKey);
  return v != nullptr && v->is_string() ? U16(std::string_view(v->as_string())) : std::u16string(ADefault);
}

bool Bool(const json::object& O, std::string_view AKey, bool ADefault) {
  const json::value* v = Member(O, AKey);
  return v != nullptr && v->is_bool() ? v->as_bool() : ADefault;
}

std::vector<std::u16string> TextArray(const json::object& O, std::string_view AKey) {
  std::vector<std::u16string> out;
  if (const json::value* v = Member(O, AKey); v != nullptr && v->is_array())
    for (const json::value& e : v->as_array())
      if (e.is_string()) out.push_back(U16(std::string_view(e.as_string())));
  return out;
}

const json::array* Array(const json::object& O, std::string_view AKey) {
  const json::value* v = Member(O, AKey);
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
  if (Member(O, "lastBody") != nullptr) table->LastBody = TCellRange::FromA1(Text(O, "lastBody", u"A1"));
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
  ATables.Add(std::move(table));
}

}  // namespace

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
