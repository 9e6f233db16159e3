#include "Corvanite.IO.Xlsx.Drawings.Write.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <pugixml.hpp>
#include <set>
#include <vector>

#include "Corvanite.Base.Text.h"
#include "Corvanite.Drawing.h"
#include "Corvanite.IO.Xlsx.ChartsWriter.h"
#include "Corvanite.IO.Xlsx.Common.h"
#include "Corvanite.IO.Xlsx.Reader.h"
#include "Corvanite.IO.Xlsx.XmlSink.h"
#include "Corvanite.IO.Xml.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

namespace {


struct TImageType {
  std::u16string_view ContentType;
  std::u16string_view Extension;
};

// First row of an extension is the one its content type is declared with.
constexpr TImageType kImageTypes[] = {
    {u"image/png", u".png"},       {u"image/jpeg", u".jpg"},     {u"image/jpeg", u".jpeg"},
    {u"image/jpg", u".jpg"},       {u"image/pjpeg", u".jpg"},    {u"image/gif", u".gif"},
    {u"image/bmp", u".bmp"},       {u"image/x-bmp", u".bmp"},    {u"image/x-emf", u".emf"},
    {u"image/emf", u".emf"},       {u"image/x-wmf", u".wmf"},    {u"image/wmf", u".wmf"},
    {u"image/tiff", u".tif"},      {u"image/tiff", u".tiff"},    {u"image/svg+xml", u".svg"},
    {u"image/webp", u".webp"},     {u"image/x-icon", u".ico"},   {u"image/vnd.microsoft.icon", u".ico"},
};

struct TRel {
  std::string Id, Type, Target;
  bool External = false;
};

std::vector<TRel> ParseRels(const std::vector<uint8_t>& ABytes) {
  std::vector<TRel> result;
  if (ABytes.empty()) return result;
  try {
    const TXmlDocumentPtr doc = LoadXmlDocument(ABytes);
    const TXmlNode root = doc ? doc->DocumentElement() : TXmlNode();
    if (!root) return result;
    for (const TXmlNode rel : root.Children()) {
      if (!rel.IsElement()) continue;
      TRel item;
      for (const TXmlAttribute attr : rel.Attributes()) {
        if (attr.NameUtf8() == "Id") item.Id = attr.ValueUtf8();
        else if (attr.NameUtf8() == "Type") item.Type = attr.ValueUtf8();
        else if (attr.NameUtf8() == "Target") item.Target = attr.ValueUtf8();
        else if (attr.NameUtf8() == "TargetMode") item.External = SameTextAscii(U16(attr.ValueUtf8()), u"External");
      }
      if (!item.Id.empty()) result.push_back(std::move(item));
    }
  } catch (const std::exception&) {
    result.clear();
  }
  return result;
}

std::string RelsPathOf(std::string_view APart) {
  const size_t slash = APart.rfind('/');
  const std::string_view folder = slash == std::string_view::npos ? std::string_view() : APart.substr(0, slash + 1);
  const std::string_view file = slash == std::string_view::npos ? APart : APart.substr(slash + 1);
  return std::string(folder) + "_rels/" + std::string(file) + ".rels";
}

bool Mentions(const std::vector<uint8_t>& AXml, const std::string& AId) {
  const std::string_view text(reinterpret_cast<const char*>(AXml.data()), AXml.size());
  return text.find('"' + AId + '"') != std::string_view::npos || text.find('\'' + AId + '\'') != std::string_view::npos;
}

class TNames {
 public:
  void Reserve(std::u16string_view APath) { FTaken.insert(AsciiLowerCase(APath)); }
  [[nodiscard]] bool Taken(std::u16string_view APath) const { return FTaken.count(AsciiLowerCase(APath)) > 0; }

 private:
  std::set<std::u16string> FTaken;
};

// --- groups ---------------------------------------------------------------

// The group anchors written from their raw XML (by group id), moved by the
// rows and columns their members moved; a group not listed is written member
// by member from the model.
using TRawGroups = std::map<int32_t, std::vector<uint8_t>>;

TXmlDocumentPtr LoadRawAnchor(const std::vector<uint8_t>& AXml) {
  try {
    TXmlDocumentPtr doc = LoadXmlDocument(AXml);
    return doc && doc->DocumentElement() ? doc : nullptr;
  } catch (const std::exception&) {
    return nullptr;
  }
}

// Members of a group as the reader takes them: shapes, connectors, pictures
// and chart frames, nested groups included.
int32_t GroupMemberCount(TXmlNode AGroup, int32_t ADepth) {
  int32_t count = 0;
  if (ADepth > 64) return count;
  for (const TXmlNode child : AGroup.Children()) {
    if (!child.IsElement()) continue;
    if (XlsxLocalNameIs(child, u"grpSp")) {
      count += GroupMemberCount(child, ADepth + 1);
    } else if (XlsxLocalNameIs(child, u"sp") || XlsxLocalNameIs(child, u"cxnSp") || XlsxLocalNameIs(child, u"pic")) {
      ++count;
    } else if (XlsxLocalNameIs(child, u"graphicFrame")) {
      const std::u16string uri =
          AsciiLowerCase(TrimView(XlsxAttr(XlsxFindDescendant(child, u"graphicData"), u"uri", u"")));
      if (uri.empty() ? static_cast<bool>(XlsxFindDescendant(child, u"chart"))
                      : std::u16string_view(uri).ends_with(u"/drawingml/2006/chart"))
        ++count;
    }
  }
  return count;
}

std::vector<uint8_t> SavedRawAnchor(const TXmlDocument& ADocument) {
  struct TByteWriter : pugi::xml_writer {
    std::vector<uint8_t> Bytes;
    void write(const void* AData, size_t ASize) override {
      const auto* p = static_cast<const uint8_t*>(AData);
      Bytes.insert(Bytes.end(), p, p + ASize);
    }
  } writer;
  const pugi::xml_node root(ADocument.DocumentElement().Handle());
  root.print(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
  return std::move(writer.Bytes);
}

// The raw group anchor with its cell markers moved by the members' move, or
// empty when a member changed otherwise (or the raw XML does not parse).
std::vector<uint8_t> KeptGroupAnchor(const std::vector<const TSheetDrawing*>& AMembers) {
  const std::vector<uint8_t>& raw = AMembers.front()->RawAnchorXml;
  const TXmlDocumentPtr doc = LoadRawAnchor(raw);
  const auto count = static_cast<int32_t>(AMembers.size());
  if (!doc || GroupMemberCount(XlsxFindChild(doc->DocumentElement(), u"grpSp"), 0) != count) return {};
  int32_t dCol = 0, dRow = 0;
  for (size_t i = 0; i < AMembers.size(); ++i) {
    const TSheetDrawing& m = *AMembers[i];
    if (!m.HasRawAnchorState() || m.RawAnchorContentChanged() || m.RawAnchorXml != raw) return {};
    const TDrawingAnchor& kept = m.RawAnchorStateAnchor();
    if (i == 0) {
      dCol = m.Anchor.FromCol - kept.FromCol;
      dRow = m.Anchor.FromRow - kept.FromRow;
    }
    TDrawingAnchor back = m.Anchor;
    back.FromCol -= dCol;
    back.FromRow -= dRow;
    if (back.Kind == dakTwoCell) {
      back.ToCol -= dCol;
      back.ToRow -= dRow;
    }
    if (!(back == kept)) return {};
  }
  if (dCol == 0 && dRow == 0) return raw;
  const TXmlNode root = doc->DocumentElement();
  for (const std::u16string_view marker : {u"from", u"to"}) {
    const TXmlNode point = XlsxFindChild(root, marker);
    for (const auto& [name, delta] : {std::pair<std::u16string_view, int32_t>{u"col", dCol}, {u"row", dRow}}) {
      TXmlNode text = XlsxFindChild(point, name).FirstChild();
      const std::string_view value = text.ValueUtf8();
      int64_t number = 0;
      if (!text || std::from_chars(value.data(), value.data() + value.size(), number).ec != std::errc()) continue;
      text.SetValue(IntToText(std::max<int64_t>(0, number + delta)));
    }
  }
  return SavedRawAnchor(*doc);
}

TRawGroups PlanRawGroups(const TSheetDrawingList& AList) {
  std::map<int32_t, std::vector<const TSheetDrawing*>> members;
  for (int32_t i = 0; i < AList.Count(); ++i) {
    const TSheetDrawing* d = AList.GetItem(i);
    if (d->GroupId > 0 && !d->RawAnchorXml.empty()) members[d->GroupId].push_back(d);
  }
  TRawGroups out;
  for (const auto& [id, list] : members) {
    const bool tracked =
        std::any_of(list.begin(), list.end(), [](const TSheetDrawing* d) { return d->HasRawAnchorState(); });
    if (!tracked) {
      out[id] = list.front()->RawAnchorXml;  // no state to compare (not read from a package)
      continue;
    }
    std::vector<uint8_t> kept = KeptGroupAnchor(list);
    if (!kept.empty()) out[id] = std::move(kept);
  }
  return out;
}

bool WritesRaw(const TSheetDrawing& ADrawing, const TRawGroups& AGroups) {
  if (ADrawing.RawAnchorXml.empty()) return false;
  return ADrawing.GroupId > 0 ? AGroups.count(ADrawing.GroupId) > 0 : ADrawing.Kind == sdkUnknown;
}

// The cNvPr ids inside raw XML.
void CollectShapeIds(const std::vector<uint8_t>& AXml, std::set<int64_t>& AIds) {
  const TXmlDocumentPtr doc = LoadRawAnchor(AXml);
  if (!doc) return;
  std::vector<TXmlNode> stack{doc->DocumentElement()};
  while (!stack.empty()) {
    const TXmlNode node = stack.back();
    stack.pop_back();
    if (XlsxLocalNameIs(node, u"cNvPr")) AIds.insert(XlsxAttrInt(node, u"id", -1));
    for (const TXmlNode child : node.Children())
      if (child.IsElement()) stack.push_back(child);
  }
}

// What a rebuilt sheet takes over from its loaded bag.
struct TCarried {
  std::vector<TRel> DrawingRels;                      // of raw anchors, ids and targets unchanged
  std::map<std::u16string, std::vector<uint8_t>> Parts;  // under their loaded names
  std::map<const TSheetDrawing*, std::vector<uint8_t>> ChartRels;  // kept chart part → its loaded rels
  TRawGroups Groups;
};

class TCarryPlanner {
 public:
  TCarryPlanner(const TSheetDrawingBag& ABag, TCarried& AOut) : FBag(ABag), FOut(AOut) {}

  void Part(const std::string& APath, int ADepth) {
    if (APath.empty()) return;
    const std::u16string path = U16(APath);
    const auto found = FBag.Parts().find(path);
    if (found == FBag.Parts().end() || !FOut.Parts.emplace(path, found->second).second) return;
    Targets(RelsPathOf(APath), APath, ADepth);
  }

  // Carries a rels part of the bag and, up to 3 steps deep, the parts it names.
  void Targets(const std::string& ARelsPath, const std::string& ASource, int ADepth) {
    const auto rels = FBag.Parts().find(U16(ARelsPath));
    if (rels == FBag.Parts().end()) return;
    FOut.Parts.emplace(rels->first, rels->second);
    if (ADepth >= 3) return;
    for (const TRel& rel : ParseRels(rels->second))
      if (!rel.External) Part(XlsxResolvePartPath(ASource, rel.Target), ADepth + 1);
  }

 private:
  const TSheetDrawingBag& FBag;
  TCarried& FOut;
};

TCarried PlanCarried(const TWorksheet& ASheet) {
  TCarried out;
  out.Groups = PlanRawGroups(ASheet.Drawings());
  const TSheetDrawingBag& bag = ASheet.Drawings().Bag();
  if (!bag.HasDrawing()) return out;
  TCarryPlanner planner(bag, out);
  const std::string drawingPath = U8(bag.DrawingPartPath());
  const std::vector<TRel> rels = ParseRels(bag.DrawingRelsXml());
  std::set<std::string> carriedIds;
  for (int32_t i = 0; i < ASheet.Drawings().Count(); ++i) {
    const TSheetDrawing& d = *ASheet.Drawings().GetItem(i);
    if (WritesRaw(d, out.Groups)) {
      for (const TRel& rel : rels) {
        if (!Mentions(d.RawAnchorXml, rel.Id) || !carriedIds.insert(rel.Id).second) continue;
        out.DrawingRels.push_back(rel);
        if (!rel.External) planner.Part(XlsxResolvePartPath(drawingPath, rel.Target), 1);
      }
    } else if (d.Kind == sdkChart && !d.ChartSpaceXml().empty()) {
      for (const auto& [path, bytes] : bag.Parts()) {
        if (bytes != d.ChartSpaceXml() || AsciiLowerCase(path).find(u"/charts/") == std::u16string::npos) continue;
        const std::string source = U8(path);
        const auto chartRels = bag.Parts().find(U16(RelsPathOf(source)));
        if (chartRels == bag.Parts().end()) break;
        out.ChartRels[&d] = chartRels->second;
        for (const TRel& rel : ParseRels(chartRels->second))
          if (!rel.External) planner.Part(XlsxResolvePartPath(source, rel.Target), 2);
        break;
      }
    }
  }
  return out;
}

void HexColor(TXlsxXmlSink& AOut, uint32_t ABgr) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const uint8_t rgb[3] = {static_cast<uint8_t>(ABgr & 0xFF), static_cast<uint8_t>((ABgr >> 8) & 0xFF),
                          static_cast<uint8_t>((ABgr >> 16) & 0xFF)};
  AOut.Raw("<a:srgbClr val=\"");
  for (const uint8_t c : rgb) AOut.Raw(kHex[c >> 4]).Raw(kHex[c & 15]);
  AOut.Raw("\"/>");
}

void CellPoint(TXlsxXmlSink& AOut, const char* AElement, int32_t ACol, int32_t ARow, int64_t AColOff, int64_t ARowOff) {
  AOut.Raw("<xdr:").Raw(AElement).Raw("><xdr:col>").Int(std::max(ACol, 1) - 1).Raw("</xdr:col><xdr:colOff>");
  AOut.Int(std::max<int64_t>(AColOff, 0)).Raw("</xdr:colOff><xdr:row>").Int(std::max(ARow, 1) - 1);
  AOut.Raw("</xdr:row><xdr:rowOff>").Int(std::max<int64_t>(ARowOff, 0)).Raw("</xdr:rowOff></xdr:").Raw(AElement).Raw('>');
}

int64_t ExtentCx(const TDrawingAnchor& A) { return A.ExtCxEmu < 1 ? 1828800 : A.ExtCxEmu; }
int64_t ExtentCy(const TDrawingAnchor& A) { return A.ExtCyEmu < 1 ? 1371600 : A.ExtCyEmu; }

// The anchor start tag and its placement; returns the end tag.
const char* AnchorStart(TXlsxXmlSink& AOut, const TDrawingAnchor& A) {
  const int64_t cx = ExtentCx(A);
  const int64_t cy = ExtentCy(A);
  auto ext = [&] { AOut.Raw("<xdr:ext").AttrInt("cx", cx).AttrInt("cy", cy).Raw("/>"); };
  if (A.Kind == dakOneCell) {
    AOut.Raw("<xdr:oneCellAnchor>");
    CellPoint(AOut, "from", A.FromCol, A.FromRow, A.FromColOffEmu, A.FromRowOffEmu);
    ext();
    return "</xdr:oneCellAnchor>";
  }
  if (A.Kind == dakAbsolute) {
    AOut.Raw("<xdr:absoluteAnchor><xdr:pos").AttrInt("x", A.PosXEmu).AttrInt("y", A.PosYEmu).Raw("/>");
    ext();
    return "</xdr:absoluteAnchor>";
  }
  AOut.Raw("<xdr:twoCellAnchor>");
  CellPoint(AOut, "from", A.FromCol, A.FromRow, A.FromColOffEmu, A.FromRowOffEmu);
  const bool before = A.ToCol < A.FromCol || A.ToRow < A.FromRow;
  CellPoint(AOut, "to", before ? A.FromCol + 4 : A.ToCol, before ? A.FromRow + 10 : A.ToRow, A.ToColOffEmu,
            A.ToRowOffEmu);
  return "</xdr:twoCellAnchor>";
}

void NonVisual(TXlsxXmlSink& AOut, const TSheetDrawing& D, int32_t AId) {
  AOut.Raw("<xdr:cNvPr").AttrInt("id", AId).Attr("name", D.Name);
  if (D.Hidden) AOut.Raw(" hidden=\"1\"");
  AOut.Raw("/>");
}

// The offset and extent of a drawing's own transform: the anchor's extent,
// which readers take for one-cell and absolute anchors.
void Xfrm(TXlsxXmlSink& AOut, const TDrawingAnchor& A) {
  AOut.Raw("<a:off x=\"0\" y=\"0\"/><a:ext").AttrInt("cx", ExtentCx(A)).AttrInt("cy", ExtentCy(A)).Raw("/>");
}

void WriteShape(TXlsxXmlSink& AOut, const TSheetDrawing& D, int32_t AId) {
  std::u16string geom(TrimView(D.PresetGeom));
  if (geom.empty()) geom = u"rect";
  const std::u16string lower = AsciiLowerCase(geom);
  const bool line = lower == u"line" || lower.find(u"connector") != std::u16string::npos;
  if (line) {
    AOut.Raw("<xdr:cxnSp><xdr:nvCxnSpPr>");
    NonVisual(AOut, D, AId);
    AOut.Raw("<xdr:cNvCxnSpPr/></xdr:nvCxnSpPr>");
  } else {
    AOut.Raw("<xdr:sp><xdr:nvSpPr>");
    NonVisual(AOut, D, AId);
    AOut.Raw(D.IsTextBox ? "<xdr:cNvSpPr txBox=\"1\"/>" : "<xdr:cNvSpPr/>").Raw("</xdr:nvSpPr>");
  }
  AOut.Raw("<xdr:spPr><a:xfrm");
  if (D.Rotation != 0) AOut.AttrInt("rot", static_cast<int64_t>(D.Rotation) * 60000);
  if (D.FlipH) AOut.Raw(" flipH=\"1\"");
  if (D.FlipV) AOut.Raw(" flipV=\"1\"");
  AOut.Raw('>');
  Xfrm(AOut, D.Anchor);
  AOut.Raw("</a:xfrm><a:prstGeom").Attr("prst", geom).Raw("><a:avLst/></a:prstGeom>");
  if (!line) {
    if (D.HasFill) {
      AOut.Raw("<a:solidFill>");
      HexColor(AOut, D.FillColor);
      AOut.Raw("</a:solidFill>");
    } else {
      AOut.Raw("<a:noFill/>");
    }
  }
  if (D.HasLine) {
    AOut.Raw("<a:ln").AttrInt("w", D.LineWidthEmu).Raw("><a:solidFill>");
    HexColor(AOut, D.LineColor);
    AOut.Raw("</a:solidFill></a:ln>");
  } else {
    AOut.Raw("<a:ln><a:noFill/></a:ln>");
  }
  AOut.Raw("</xdr:spPr>");
  if (!line && !D.Text.empty()) {
    AOut.Raw("<xdr:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr");
    if (D.TextBold) AOut.Raw(" b=\"1\"");
    AOut.AttrInt("sz", static_cast<int64_t>(std::nearbyint(static_cast<double>(D.TextSize) * 100.0)));
    AOut.Raw("/>").Element("a:t", D.Text).Raw("</a:r></a:p></xdr:txBody>");
  }
  AOut.Raw(line ? "</xdr:cxnSp>" : "</xdr:sp>");
}

void AppendRel(TXlsxXmlSink& AOut, std::u16string_view AId, std::string_view AType, std::u16string_view ATarget,
               bool AExternal = false) {
  AOut.Raw("<Relationship").Attr("Id", AId).AttrRaw("Type", AType).Attr("Target", ATarget);
  if (AExternal) AOut.Raw(" TargetMode=\"External\"");
  AOut.Raw("/>");
}

std::vector<uint8_t> Bytes(const std::string& AText) { return {AText.begin(), AText.end()}; }

struct TCounters {
  int32_t Chart = 0;
  int32_t Image = 0;
};

// The next free number of a workbook-wide part name.
int32_t NextNumber(int32_t& ACounter, const TNames& ANames, const std::u16string& APrefix,
                   const std::u16string& ASuffix) {
  do ++ACounter;
  while (ANames.Taken(APrefix + IntToText(ACounter) + ASuffix));
  return ACounter;
}

void BuildSheetDrawingBag(TWorksheet& ASheet, size_t APosition, TCounters& ACounters, const TNames& ANames,
                          TCarried AKept) {
  TSheetDrawingList& list = ASheet.Drawings();
  if (list.Count() == 0) return;
  TSheetDrawingBag& bag = list.Bag();
  bag.Clear();

  TXlsxXmlSink xml, rels;
  xml.Raw("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")
      .Raw("<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\"")
      .Raw(" xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" xmlns:r=\"")
      .Raw(kRelNs)
      .Raw("\" xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\">");
  rels.Raw("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")
      .Raw("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">");
  std::set<std::u16string> usedIds;
  for (const TRel& rel : AKept.DrawingRels) {
    usedIds.insert(U16(rel.Id));
    AppendRel(rels, U16(rel.Id), rel.Type, U16(rel.Target), rel.External);
  }
  int32_t relCounter = 0;
  auto nextRelId = [&] {
    std::u16string id;
    do id = u"rId" + IntToText(++relCounter);
    while (usedIds.count(id) > 0);
    return id;
  };
  // New objects take the shape ids that raw anchors leave free.
  std::set<int64_t> rawShapeIds;
  for (int32_t i = 0; i < list.Count(); ++i) {
    const TSheetDrawing& d = *list.GetItem(i);
    if (WritesRaw(d, AKept.Groups) && d.GroupId == 0) CollectShapeIds(d.RawAnchorXml, rawShapeIds);
  }
  for (const auto& [id, xml] : AKept.Groups) CollectShapeIds(xml, rawShapeIds);
  int32_t shapeIdCounter = 0;
  auto nextShapeId = [&] {
    do ++shapeIdCounter;
    while (rawShapeIds.count(shapeIdCounter) > 0);
    return shapeIdCounter;
  };
  bool written = !AKept.DrawingRels.empty();
  std::set<int32_t> groupsWritten;
  for (int32_t i = 0; i < list.Count(); ++i) {
    const TSheetDrawing& d = *list.GetItem(i);
    if (WritesRaw(d, AKept.Groups)) {
      if (d.GroupId > 0 && !groupsWritten.insert(d.GroupId).second) continue;
      const std::vector<uint8_t>& raw = d.GroupId > 0 ? AKept.Groups.at(d.GroupId) : d.RawAnchorXml;
      xml.Raw(std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size()));
      written = true;
      continue;
    }
    if (d.Kind == sdkPicture) {
      if (d.ImageBytes().empty()) continue;
      const std::u16string ext = XlsxImageExtensionOf(d.ContentType());
      const int32_t n = NextNumber(ACounters.Image, ANames, u"xl/media/image", ext);
      const std::u16string id = nextRelId();
      bag.AddPart(u"xl/media/image" + IntToText(n) + ext, d.ImageBytes());
      AppendRel(rels, id, std::string(kRelNs) + "/image", u"../media/image" + IntToText(n) + ext);
      const char* end = AnchorStart(xml, d.Anchor);
      xml.Raw("<xdr:pic><xdr:nvPicPr>");
      NonVisual(xml, d, nextShapeId());
      xml.Raw("<xdr:cNvPicPr/></xdr:nvPicPr><xdr:blipFill><a:blip").Attr("r:embed", id);
      xml.Raw("/><a:stretch/></xdr:blipFill><xdr:spPr><a:xfrm>");
      Xfrm(xml, d.Anchor);
      xml.Raw("</a:xfrm><a:prstGeom prst=\"rect\"/></xdr:spPr></xdr:pic><xdr:clientData/>").Raw(end);
    } else if (d.Kind == sdkChart) {
      const int32_t n = NextNumber(ACounters.Chart, ANames, u"xl/charts/chart", u".xml");
      const std::u16string num = IntToText(n);
      const std::u16string id = nextRelId();
      const std::vector<uint8_t>& kept = d.ChartSpaceXml();
      bag.AddPart(u"xl/charts/chart" + num + u".xml", kept.empty() ? BuildChartSpaceXml(&d) : kept);
      AppendRel(rels, id, std::string(kRelNs) + "/chart", u"../charts/chart" + num + u".xml");
      const auto keptRels = AKept.ChartRels.find(&d);
      if (!kept.empty() && keptRels != AKept.ChartRels.end()) {
        bag.AddPart(u"xl/charts/_rels/chart" + num + u".xml.rels", keptRels->second);
      } else if (!d.ChartStyleXml.empty() || !d.ChartColorsXml.empty()) {
        TXlsxXmlSink chartRels;
        chartRels.Raw("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")
            .Raw("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">");
        if (!d.ChartStyleXml.empty()) {
          bag.AddPart(u"xl/charts/style" + num + u".xml", d.ChartStyleXml);
          AppendRel(chartRels, u"rId1", "http://schemas.microsoft.com/office/2011/relationships/chartStyle",
                    u"style" + num + u".xml");
        }
        if (!d.ChartColorsXml.empty()) {
          bag.AddPart(u"xl/charts/colors" + num + u".xml", d.ChartColorsXml);
          AppendRel(chartRels, u"rId2", "http://schemas.microsoft.com/office/2011/relationships/chartColorStyle",
                    u"colors" + num + u".xml");
        }
        chartRels.Raw("</Relationships>");
        bag.AddPart(u"xl/charts/_rels/chart" + num + u".xml.rels", Bytes(chartRels.Buffer()));
      }
      const char* end = AnchorStart(xml, d.Anchor);
      xml.Raw("<xdr:graphicFrame><xdr:nvGraphicFramePr>");
      NonVisual(xml, d, nextShapeId());
      xml.Raw("<xdr:cNvGraphicFramePr/></xdr:nvGraphicFramePr><xdr:xfrm>");
      Xfrm(xml, d.Anchor);
      xml.Raw("</xdr:xfrm><a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\">");
      xml.Raw("<c:chart").Attr("r:id", id).Raw("/></a:graphicData></a:graphic></xdr:graphicFrame><xdr:clientData/>");
      xml.Raw(end);
    } else if (d.Kind == sdkShape) {
      const char* end = AnchorStart(xml, d.Anchor);
      WriteShape(xml, d, nextShapeId());
      xml.Raw("<xdr:clientData/>").Raw(end);
    } else {
      continue;
    }
    written = true;
  }
  xml.Raw("</xdr:wsDr>");
  rels.Raw("</Relationships>");
  if (!written) {
    bag.Clear();
    return;
  }
  for (auto& [path, bytes] : AKept.Parts) bag.AddPart(path, std::move(bytes));
  int32_t n = static_cast<int32_t>(APosition);
  std::u16string path;
  do path = u"xl/drawings/drawing" + IntToText(++n) + u".xml";
  while (ANames.Taken(path));
  bag.SetSheetRelId(u"rId1");
  bag.SetDrawingPart(path, Bytes(xml.Buffer()));
  bag.SetDrawingRels(u"xl/drawings/_rels/drawing" + IntToText(n) + u".xml.rels", Bytes(rels.Buffer()));
}

}  // namespace

std::u16string XlsxImageExtensionOf(std::u16string_view AContentType) {
  const std::u16string type = AsciiLowerCase(TrimView(AContentType));
  if (type.empty()) return u".png";
  for (const TImageType& row : kImageTypes)
    if (row.ContentType == type) return std::u16string(row.Extension);
  const size_t slash = type.find(u'/');
  std::u16string ext = u".";
  for (const char16_t c : std::u16string_view(type).substr(slash == std::u16string::npos ? 0 : slash + 1))
    if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-') ext += c;
  return ext.size() > 1 ? ext : u".png";
}

std::u16string XlsxImageContentTypeOfExtension(std::u16string_view AExtension) {
  std::u16string ext = AsciiLowerCase(TrimView(AExtension));
  if (!ext.empty() && ext.front() == u'.') ext.erase(0, 1);
  if (ext.empty()) return {};
  for (const TImageType& row : kImageTypes)
    if (row.Extension.substr(1) == ext) return std::u16string(row.ContentType);
  return u"image/" + ext;
}

void EnsureWorkbookDrawingBagsFromOverlays(TWorkbook* AWorkbook) {
  if (AWorkbook == nullptr) return;
  const auto& sheets = AWorkbook->Sheets();
  TNames names;
  std::vector<TCarried> kept(sheets.size());
  for (size_t i = 0; i < sheets.size(); ++i) {
    const TSheetDrawingList& list = sheets[i]->Drawings();
    if (list.Count() == 0) {
      const TSheetDrawingBag& bag = list.Bag();
      if (!bag.HasDrawing()) continue;
      names.Reserve(bag.DrawingPartPath());
      names.Reserve(bag.DrawingRelsPath());
      for (const auto& part : bag.Parts()) names.Reserve(part.first);
      continue;
    }
    kept[i] = PlanCarried(*sheets[i]);
    for (const auto& part : kept[i].Parts) names.Reserve(part.first);
  }
  TCounters counters;
  for (size_t i = 0; i < sheets.size(); ++i) BuildSheetDrawingBag(*sheets[i], i, counters, names, std::move(kept[i]));
}

}  // namespace corvanite
