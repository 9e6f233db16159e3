/*
 * Loads the drawing part of one worksheet into its drawing objects and keeps the raw parts in the
 * sheet's drawing bag. LoadSheetDrawings finds the drawing relationship of the sheet and hands its
 * path to TDrawingPartReader. The reader first fills the bag and its relationship table, then
 * walks the anchors, because pictures, charts and ink are found through that table. Content the
 * model cannot express keeps its raw anchor XML, and group members become separate objects that
 * share a group id. The shape, transform and color helpers write into an object whose anchor is
 * already set.
 */
#include "Corvanite.IO.Xlsx.Drawings.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <set>
#include <utility>

#include "Corvanite.Base.Text.h"
#include "Corvanite.Drawing.h"
#include "Corvanite.Ink.h"
#include "Corvanite.IO.Xlsx.ChartElements.h"
#include "Corvanite.IO.Xlsx.Charts.h"
#include "Corvanite.IO.Xlsx.Common.h"
#include "Corvanite.IO.Xlsx.Drawings.Write.h"
#include "Corvanite.IO.Xlsx.Reader.h"
#include "Corvanite.IO.Xlsx.Reader.Steps.h"
#include "Corvanite.IO.Zip.h"
#include "Corvanite.Theme.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

using xlsx_reader::ParseRelationshipTargets;
using xlsx_reader::TRelationships;

namespace {

// How many relationship steps past the drawing part the bag follows
// (drawing -> chart -> user shapes -> image).
constexpr int32_t kMaxRelationshipDepth = 3;

// Prefers the direct child, so a deeper element of the same name cannot shadow it. The wider
// search runs when there is no such child, and its result may then belong to a nested element.
TXmlNode ChildOrDescendant(TXmlNode ANode, std::u16string_view AName) {
  const TXmlNode child = XlsxFindChild(ANode, AName);
  return child ? child : XlsxFindDescendant(ANode, AName);
}

// The first element named AName below ANode, depth first, whose AAttr is not empty.
TXmlNode FindWithAttr(TXmlNode ANode, std::u16string_view AName, std::u16string_view AAttr, int32_t ADepth = 0) {
  // The depth limit bounds the recursion, so a deeply nested document cannot exhaust the stack.
  if (!ANode || ADepth > kXlsxMaxElementDepth) return {};
  for (const TXmlNode child : ANode.Children()) {
    if (!child.IsElement()) continue;
    // The attribute is part of the match: an element of the right name with an empty or absent
    // attribute is passed over, but its own children are still searched by the next step.
    if (XlsxLocalNameIs(child, AName) && !XlsxAttr(child, AAttr, u"").empty()) return child;
    if (const TXmlNode found = FindWithAttr(child, AName, AAttr, ADepth + 1)) return found;
  }
  return {};
}

// Surrounding blanks and letter case do not matter. Other text, the empty string included, counts
// as false, so callers can pass an empty default for an absent flag.
bool IsTrueFlag(std::u16string_view AText) {
  const std::u16string t = AsciiLowerCase(TrimView(AText));
  return t == u"1" || t == u"true";
}

// The relationships part of a part; a part at the root has "_rels/NAME.rels".
std::string RelsPartOf(const std::string& APart) {
  std::string rels = XlsxRelationshipsPartName(APart);
  return rels.empty() ? "_rels/" + APart + ".rels" : rels;
}

// The element with the namespace declarations in scope, as UTF-8 XML.
std::vector<uint8_t> RawElementXml(TXmlNode AElement) {
  // Works on a copy in a document of its own, so the loaded tree stays unchanged and the bytes
  // returned do not depend on how long that tree lives.
  const pugi::xml_node source(AElement.Handle());
  pugi::xml_document document;
  pugi::xml_node copy = document.append_copy(source);
  // Namespace prefixes are usually declared on the root of the drawing, and a fragment cut out
  // without them could not be parsed again. The walk goes from the nearest ancestor outward and
  // skips names already present, so an inner declaration wins over an outer one, as XML scoping
  // demands.
  for (pugi::xml_node up = source.parent(); up; up = up.parent()) {
    for (const pugi::xml_attribute a : up.attributes()) {
      const std::string_view name = a.name();
      if ((name == "xmlns" || name.starts_with("xmlns:")) && !copy.attribute(a.name()))
        copy.append_attribute(a.name()) = a.value();
    }
  }
  // Collects the output in memory. The library may deliver it in several chunks, so write appends
  // and must not replace what is there.
  struct TWriter : pugi::xml_writer {
    std::vector<uint8_t> Bytes;
    void write(const void* AData, size_t ASize) override {
      const auto* p = static_cast<const uint8_t*>(AData);
      Bytes.insert(Bytes.end(), p, p + ASize);
    }
  } writer;
  // Raw format adds no indentation, which keeps whitespace from creeping into the stored anchor,
  // and the declaration is left out because the result is a fragment to be placed inside another
  // document.
  document.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
  // The explicit move is needed: a member of a local object is not moved implicitly on return, so
  // the buffer would be copied.
  return std::move(writer.Bytes);
}

// The name and visibility found on a cNvPr element; the defaults stand for an element without one.
struct TNonVisual {
  std::u16string Name;
  bool Hidden = false;
};

// Searches depth first, because the cNvPr sits at a different depth for pictures, shapes, frames
// and alternate content. A cNvPr ends the scan of its own level, even when it has no name.
TNonVisual ReadNonVisualProps(TXmlNode AElement, int32_t ADepth = 0) {
  if (ADepth > kXlsxMaxElementDepth) return {};
  for (const TXmlNode child : AElement.Children()) {
    if (!child.IsElement()) continue;
    if (XlsxLocalNameIs(child, u"cNvPr")) {
      const std::u16string hidden = AsciiLowerCase(Trim(XlsxAttr(child, u"hidden", u"0")));
      return {XlsxAttr(child, u"name", u""), hidden == u"1" || hidden == u"true" || hidden == u"on"};
    }
    TNonVisual found = ReadNonVisualProps(child, ADepth + 1);
    // A nested result that is both nameless and visible looks the same as nothing found, so the
    // search goes on with the next sibling.
    if (!found.Name.empty() || found.Hidden) return found;
  }
  return {};
}

// The file counts columns and rows from 0 and the model from 1. Text that is not a number counts
// as 0.
void ReadMarker(TXmlNode AMarker, int32_t& ACol, int32_t& ARow, int64_t& AColOff, int64_t& ARowOff) {
  const auto number = [&](std::u16string_view AName) {
    int64_t value = 0;
    return XlsxTryTextToInt64(XlsxNodeText(XlsxFindChild(AMarker, AName)), value) ? value : 0;
  };
  // Clamping to INT32_MAX - 1 before adding 1 keeps the result inside 32 bits. A stored 3 becomes
  // 4, and a negative -5 is raised to 0 and becomes 1.
  ACol = static_cast<int32_t>(std::clamp<int64_t>(number(u"col"), 0, INT32_MAX - 1) + 1);
  ARow = static_cast<int32_t>(std::clamp<int64_t>(number(u"row"), 0, INT32_MAX - 1) + 1);
  AColOff = number(u"colOff");
  ARowOff = number(u"rowOff");
}

// A two-cell anchor marked oneCell moves with its cells but keeps its size, so it is turned into a
// one-cell anchor. That needs a size in EMU, which for this anchor kind comes from the object's
// transform; without a positive width and height the anchor stays two-cell. Must therefore run
// after the object's properties are read.
void ApplyEditAsOneCell(TXmlNode AAnchor, TSheetDrawing& ADrawing) {
  TDrawingAnchor& a = ADrawing.Anchor;
  if (SameTextAscii(XlsxAttr(AAnchor, u"editAs", u""), u"oneCell") && a.Kind == dakTwoCell && a.ExtCxEmu > 0 &&
      a.ExtCyEmu > 0)
    a.Kind = dakOneCell;
}

// The uri decides when there is one, and it is compared by its ending. The search for a chart
// element with an id serves frames that state no uri.
bool IsChartFrame(TXmlNode AFrame) {
  const std::u16string uri = AsciiLowerCase(Trim(XlsxAttr(XlsxFindDescendant(AFrame, u"graphicData"), u"uri", u"")));
  if (!uri.empty()) return std::u16string_view(uri).ends_with(u"/drawingml/2006/chart");
  return static_cast<bool>(FindWithAttr(AFrame, u"chart", u"id"));
}

// Maps the child coordinates of a group to EMU offsets from the anchor's corner.
struct TGroupMap {
  // A coordinate c maps to OX + SX * c, and likewise for Y. While Valid is false the members keep
  // the anchor of the group as it is.
  bool Valid = false;
  double SX = 1, SY = 1, OX = 0, OY = 0;
};

struct TXfrm {
  // Tells an explicit offset of 0 from a transform without an offset; PlaceGroupMember moves a
  // member in the first case and leaves it in the second.
  bool HasOff = false;
  int64_t X = 0, Y = 0, Cx = 0, Cy = 0, ChX = 0, ChY = 0, ChCx = 0, ChCy = 0;
};

TXfrm ReadXfrm(TXmlNode AXfrm) {
  TXfrm x;
  const TXmlNode off = XlsxFindChild(AXfrm, u"off");
  x.HasOff = static_cast<bool>(off);
  x.X = XlsxAttrInt64(off, u"x", 0);
  x.Y = XlsxAttrInt64(off, u"y", 0);
  const TXmlNode ext = XlsxFindChild(AXfrm, u"ext");
  x.Cx = XlsxAttrInt64(ext, u"cx", 0);
  x.Cy = XlsxAttrInt64(ext, u"cy", 0);
  const TXmlNode chOff = XlsxFindChild(AXfrm, u"chOff");
  x.ChX = XlsxAttrInt64(chOff, u"x", 0);
  x.ChY = XlsxAttrInt64(chOff, u"y", 0);
  const TXmlNode chExt = XlsxFindChild(AXfrm, u"chExt");
  x.ChCx = XlsxAttrInt64(chExt, u"cx", 0);
  x.ChCy = XlsxAttrInt64(chExt, u"cy", 0);
  return x;
}

// The size of a group divided by the size of its child coordinate space: 2000 over 1000 gives 2. A
// zero or negative size on either side gives 1, which avoids a division by zero and a mirrored
// group.
double Scale(int64_t AExt, int64_t AChildExt) {
  return AExt > 0 && AChildExt > 0 ? static_cast<double>(AExt) / static_cast<double>(AChildExt) : 1.0;
}

TXmlNode GroupXfrm(TXmlNode AGroup) { return XlsxFindChild(XlsxFindChild(AGroup, u"grpSpPr"), u"xfrm"); }

// The group's own offset is left out, since the anchor already places the group and the result is
// relative to the anchor's corner. With width 2000, child width 1000 and child offset 100, SX is 2
// and OX is -200, so a member at 100 lands on 0 and one at 600 on 1000.
TGroupMap TopGroupMap(TXmlNode AGroup) {
  const TXmlNode node = GroupXfrm(AGroup);
  if (!node) return {};
  const TXfrm x = ReadXfrm(node);
  TGroupMap map;
  map.Valid = true;
  map.SX = Scale(x.Cx, x.ChCx);
  map.SY = Scale(x.Cy, x.ChCy);
  map.OX = -static_cast<double>(x.ChX) * map.SX;
  map.OY = -static_cast<double>(x.ChY) * map.SY;
  return map;
}

// Chains the inner map onto the outer one, so members of nested groups map straight to the top
// anchor. With a parent of SX 2 and OX -200, an inner group at 300 with child offset 50 and scale
// 2 gets SX 4 and OX -200 + 2 * (300 - 100) = 200. Its child coordinate 50 then maps to 400, which
// is where the parent puts 300.
TGroupMap NestedGroupMap(const TGroupMap& AParent, TXmlNode AGroup) {
  const TXmlNode node = GroupXfrm(AGroup);
  // An inner group without a transform adds nothing, so its members use the parent's map. An
  // invalid parent stays invalid further down.
  if (!AParent.Valid || !node) return AParent;
  const TXfrm x = ReadXfrm(node);
  const double sx = Scale(x.Cx, x.ChCx);
  const double sy = Scale(x.Cy, x.ChCy);
  TGroupMap map;
  map.Valid = true;
  map.SX = AParent.SX * sx;
  map.SY = AParent.SY * sy;
  map.OX = AParent.OX + AParent.SX * (static_cast<double>(x.X) - static_cast<double>(x.ChX) * sx);
  map.OY = AParent.OY + AParent.SY * (static_cast<double>(x.Y) - static_cast<double>(x.ChY) * sy);
  return map;
}

// Bounded well inside the 64-bit range, so hostile offsets cannot overflow.
constexpr double kMaxEmu = 4.0e18;

// The clamp comes before the rounding because llround has no defined result for a value outside
// the 64-bit range.
int64_t ToEmu(double AValue) { return std::llround(std::clamp(AValue, -kMaxEmu, kMaxEmu)); }

// Adds as doubles, since a signed 64-bit overflow would be undefined behavior. Sums are exact up
// to 2^53, and 4e18 plus 4e18 is held at 4e18.
int64_t AddEmu(int64_t A, int64_t B) {
  return ToEmu(static_cast<double>(A) + static_cast<double>(B));
}

// A group member's own placement inside the group, applied to its anchor.
void PlaceGroupMember(TXmlNode AMember, const TGroupMap& AMap, TSheetDrawing& ADrawing) {
  // Pictures, shapes and connectors keep the transform inside spPr, while a graphic frame carries
  // it as a direct child.
  TXmlNode node = XlsxFindChild(XlsxFindChild(AMember, u"spPr"), u"xfrm");
  if (!node) node = XlsxFindChild(AMember, u"xfrm");
  const TXfrm x = ReadXfrm(node);
  if (!AMap.Valid || !x.HasOff) return;
  // Offsets are mapped with origin and scale, but the size below with the scale alone, because a
  // length does not depend on the origin.
  const int64_t dx = ToEmu(AMap.OX + AMap.SX * static_cast<double>(x.X));
  const int64_t dy = ToEmu(AMap.OY + AMap.SY * static_cast<double>(x.Y));
  TDrawingAnchor& a = ADrawing.Anchor;
  if (a.Kind == dakAbsolute) {
    a.PosXEmu = AddEmu(a.PosXEmu, dx);
    a.PosYEmu = AddEmu(a.PosYEmu, dy);
  } else {
    // The end cell of the group's anchor says nothing about a single member, so a two-cell anchor
    // becomes one-cell: the group's start cell, shifted by the member's offset, with the member's
    // own size.
    a.Kind = dakOneCell;
    a.FromColOffEmu = AddEmu(a.FromColOffEmu, dx);
    a.FromRowOffEmu = AddEmu(a.FromRowOffEmu, dy);
  }
  if (x.Cx > 0 && x.Cy > 0) {
    // Replaces the size that ReadTransform stored earlier, which is still in the group's child
    // coordinates. This is why the placement follows the reading of the member's properties.
    a.ExtCxEmu = ToEmu(AMap.SX * static_cast<double>(x.Cx));
    a.ExtCyEmu = ToEmu(AMap.SY * static_cast<double>(x.Cy));
  }
}

// Reads one drawing part into one sheet. It holds references to the archive and the sheet, so both
// must outlive it, and Read sets the path and relationships that the private methods rely on.
class TDrawingPartReader {
 public:
  // Group ids continue after the highest one already on the sheet, so a newly read group cannot
  // merge with an existing one.
  TDrawingPartReader(TZipReader& AArchive, TWorksheet& ASheet, const TCorvaniteTheme* ATheme)
      : FArchive(AArchive), FSheet(ASheet), FTheme(ATheme), FStyle(TChartStyleCtx::FromTheme(ATheme)) {
    for (int32_t i = 0; i < ASheet.Drawings().Count(); ++i)
      FNextGroupId = std::max(FNextGroupId, ASheet.Drawings().GetItem(i)->GroupId + 1);
  }

  // The order matters here: the bag gets its data before the buffers are moved into the parsers,
  // and FPath and FRels are set before the first anchor is read, because TargetOf needs both. A
  // part that gives no bytes leaves the bag and the sheet untouched.
  void Read(const std::string& ADrawingPath, const std::u16string& ASheetRelId) {
    std::vector<uint8_t> bytes = FArchive.ReadPart(ADrawingPath);
    if (bytes.empty()) return;
    FPath = ADrawingPath;
    TSheetDrawingBag& bag = FSheet.Drawings().Bag();
    bag.SetSheetRelId(ASheetRelId);
    bag.SetDrawingPart(Utf8ToUtf16(ADrawingPath), bytes);
    const std::string relsPath = RelsPartOf(ADrawingPath);
    std::vector<uint8_t> rels = FArchive.ReadPart(relsPath);
    if (!rels.empty()) bag.SetDrawingRels(Utf8ToUtf16(relsPath), rels);
    FRels = ParseRelationshipTargets(std::move(rels));
    StoreReferencedParts();

    const TXmlDocumentPtr document = LoadXmlDocumentInPlace(std::move(bytes), xwsSingle);
    int32_t z = 0;
    for (const TXmlNode child : document->DocumentElement().Children()) {
      if (!child.IsElement()) continue;
      // The z order counts anchors in document order, and other elements do not use up a number.
      if (XlsxLocalNameIs(child, u"twoCellAnchor") || XlsxLocalNameIs(child, u"oneCellAnchor") ||
          XlsxLocalNameIs(child, u"absoluteAnchor"))
        ReadAnchor(child, z++);
    }
  }

 private:
  std::string Resolve(const std::string& ABase, const std::string& ATarget) const {
    return XlsxResolvePartPath(ABase, ATarget);
  }
  // The package path of a relationship of the drawing part; empty when unknown.
  std::string TargetOf(const std::u16string& AId) const {
    // Relationship ids are compared exactly. An unknown id gives an empty path, which the callers
    // treat as an object without that part.
    const auto found = FRels.find(Utf16ToUtf8(AId));
    return found == FRels.end() ? std::string() : Resolve(FPath, found->second);
  }

  // Every part the drawing's relationships reach, and the relationships of
  // those parts with their targets, a few steps deep.
  void StoreReferencedParts() {
    TSheetDrawingBag& bag = FSheet.Drawings().Bag();
    // Holds normalized names, so different spellings of one part are stored once and circular
    // relationships end. The drawing part itself is entered first because the bag already keeps it
    // separately.
    std::set<std::string> seen{TZipReader::NormalizePartName(FPath)};
    std::deque<std::pair<std::string, int32_t>> queue;
    const auto visit = [&](const std::string& ABase, const TRelationships& ARels, int32_t ADepth) {
      for (const auto& [id, target] : ARels) {
        const std::string part = Resolve(ABase, target);
        const std::string key = TZipReader::NormalizePartName(part);
        // The name is marked before the part is read, so a target without bytes is not tried again
        // through another relationship.
        if (key.empty() || !seen.insert(key).second) continue;
        std::vector<uint8_t> bytes = FArchive.ReadPart(part);
        if (bytes.empty()) continue;
        bag.AddPart(Utf8ToUtf16(part), std::move(bytes));
        // With the limit of 3, a chart is stored at step 1, its user shapes at 2 and their image
        // at 3. That image is not queued, so its relationships are not followed.
        if (ADepth < kMaxRelationshipDepth) queue.emplace_back(part, ADepth + 1);
      }
    };
    visit(FPath, FRels, 1);
    // Works breadth first, so a part reachable by several routes is met at its smallest depth and
    // gets the most steps left to follow.
    while (!queue.empty()) {
      const auto [part, depth] = queue.front();
      queue.pop_front();
      const std::string relsPath = RelsPartOf(part);
      std::vector<uint8_t> rels = FArchive.ReadPart(relsPath);
      if (rels.empty()) continue;
      // The relationships part goes into the bag before its bytes are moved into the parser on the
      // next line.
      bag.AddPart(Utf8ToUtf16(relsPath), rels);
      visit(part, ParseRelationshipTargets(std::move(rels)), depth);
    }
  }

  void Append(std::unique_ptr<TSheetDrawing> ADrawing) { FSheet.Drawings().Add(std::move(ADrawing)); }

  // Takes the position from the anchor element first, then picks one content element and lets the
  // matching method fill the object. Those methods may overwrite the anchor's size with the one
  // from the object's transform.
  void ReadAnchor(TXmlNode AAnchor, int32_t AZ) {
    auto drawing = std::make_unique<TSheetDrawing>();
    TDrawingAnchor a = TDrawingAnchor::Empty();
    if (XlsxLocalNameIs(AAnchor, u"twoCellAnchor")) {
      a.Kind = dakTwoCell;
      ReadMarker(XlsxFindChild(AAnchor, u"from"), a.FromCol, a.FromRow, a.FromColOffEmu, a.FromRowOffEmu);
      ReadMarker(XlsxFindChild(AAnchor, u"to"), a.ToCol, a.ToRow, a.ToColOffEmu, a.ToRowOffEmu);
    } else {
      a.Kind = XlsxLocalNameIs(AAnchor, u"oneCellAnchor") ? dakOneCell : dakAbsolute;
      if (a.Kind == dakOneCell) {
        ReadMarker(XlsxFindChild(AAnchor, u"from"), a.FromCol, a.FromRow, a.FromColOffEmu, a.FromRowOffEmu);
      } else if (const TXmlNode pos = XlsxFindChild(AAnchor, u"pos")) {
        a.PosXEmu = XlsxAttrInt64(pos, u"x", 0);
        a.PosYEmu = XlsxAttrInt64(pos, u"y", 0);
      }
      if (const TXmlNode ext = XlsxFindChild(AAnchor, u"ext")) {
        a.ExtCxEmu = XlsxAttrInt64(ext, u"cx", 0);
        a.ExtCyEmu = XlsxAttrInt64(ext, u"cy", 0);
      }
    }
    drawing->Anchor = a;
    drawing->ZOrder = AZ;
    const TNonVisual nv = ReadNonVisualProps(AAnchor);
    drawing->Name = nv.Name;
    drawing->Hidden = nv.Hidden;

    TXmlNode pic, frame, shape, connector, group, alternate;
    for (const TXmlNode child : AAnchor.Children()) {
      if (!child.IsElement()) continue;
      if (XlsxLocalNameIs(child, u"pic")) pic = child;
      else if (XlsxLocalNameIs(child, u"graphicFrame")) frame = child;
      else if (XlsxLocalNameIs(child, u"sp")) shape = child;
      else if (XlsxLocalNameIs(child, u"cxnSp")) connector = child;
      else if (XlsxLocalNameIs(child, u"grpSp")) group = child;
      else if (XlsxLocalNameIs(child, u"AlternateContent")) alternate = child;
    }
    // Ink is stored as alternate content: a Choice with the ink and a Fallback with a rendered
    // picture. The picture is taken from the Fallback first, then from anywhere in the element. If
    // neither has one, the anchor may end up kept as unknown content.
    if (!pic && alternate) {
      for (const TXmlNode branch : alternate.Children()) {
        if (branch.IsElement() && XlsxLocalNameIs(branch, u"Fallback") && !pic)
          pic = XlsxFindDescendant(branch, u"pic");
      }
      if (!pic) pic = XlsxFindDescendant(alternate, u"pic");
    }

    if (pic) {
      FillPicture(pic, alternate, *drawing);
    } else if (frame && IsChartFrame(frame)) {
      FillChart(frame, *drawing);
    } else if (frame) {
      // A frame that is not a chart has no model of its own, so its XML is kept whole.
      MakeUnknown(AAnchor, *drawing);
    } else if (shape || connector) {
      ReadShapeProps(shape ? shape : connector, *drawing, FStyle);
    } else if (group) {
      // Returns before the common ending: ReadGroup appends one object per member it can read, and
      // the object prepared above is dropped.
      ReadGroup(AAnchor, group, a, AZ);
      return;
    } else {
      MakeUnknown(AAnchor, *drawing);
    }
    // Comes after the fill methods because it tests the size they read from the transform. Unknown
    // content keeps the anchor kind it was loaded with.
    if (drawing->Kind != sdkUnknown) ApplyEditAsOneCell(AAnchor, *drawing);
    Append(std::move(drawing));
  }

  // Keeps the anchor element and not just its content, so position and client data survive
  // together.
  static void MakeUnknown(TXmlNode AAnchor, TSheetDrawing& ADrawing) {
    ADrawing.Kind = sdkUnknown;
    ADrawing.RawAnchorXml = RawElementXml(AAnchor);
  }

  // AAlternate is the alternate content around or beside the picture, or a null node for group
  // members, which are read without ink. A picture whose relationship does not resolve stays a
  // picture object without image data.
  void FillPicture(TXmlNode APic, TXmlNode AAlternate, TSheetDrawing& ADrawing) {
    ADrawing.Kind = sdkPicture;
    const TXmlNode blip = FindWithAttr(APic, u"blip", u"embed");
    const std::string imagePath = blip ? TargetOf(XlsxAttr(blip, u"embed", u"")) : std::string();
    if (!imagePath.empty()) {
      std::vector<uint8_t> image = FArchive.ReadPart(imagePath);
      const std::u16string path = Utf8ToUtf16(imagePath);
      FSheet.Drawings().Bag().AddPart(path, image);
      ADrawing.SetImage(std::move(image), ImageContentTypeOf(path));
    }
    if (AAlternate) ReadInk(AAlternate, ADrawing);
    ReadTransform(ChildOrDescendant(APic, u"spPr"), ADrawing);
  }

  // Takes the first Choice branch that has a content part with an id. When the part cannot be
  // found or is empty the object remains a plain picture.
  void ReadInk(TXmlNode AAlternate, TSheetDrawing& ADrawing) {
    TXmlNode part;
    for (const TXmlNode branch : AAlternate.Children()) {
      if (!branch.IsElement() || !XlsxLocalNameIs(branch, u"Choice")) continue;
      part = FindWithAttr(branch, u"contentPart", u"id");
      if (part) break;
    }
    const std::string inkPath = part ? TargetOf(XlsxAttr(part, u"id", u"")) : std::string();
    if (inkPath.empty()) return;
    std::vector<uint8_t> ink = FArchive.ReadPart(inkPath);
    if (ink.empty()) return;
    const std::u16string text = AsciiLowerCase(Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(ink.data()), ink.size())));
    // Judged by a text search over the lower-cased part, not by its structure, so the two words
    // anywhere in the ink set the opacity for the whole drawing.
    if (text.find(u"rasterop") != std::u16string::npos && text.find(u"maskpen") != std::u16string::npos)
      ADrawing.ImageOpacity = 128;
    TInkData data;
    (void)ParseInkMl(ink, data);
    // The parse result is not checked; having strokes is what counts. Without them the tip size
    // keeps its previous value.
    if (!data.Strokes.empty()) {
      ADrawing.InkTipWidthCm = data.Brush.WidthCm;
      ADrawing.InkTipHeightCm = data.Brush.HeightCm;
    }
    // Handing over the bytes ends their use here, so it has to follow the text search and the
    // parsing.
    ADrawing.SetInkMl(std::move(ink));
  }

  // Reads the chart part into the model first and then the style and color parts found through the
  // chart's own relationships. A frame without a resolvable chart still becomes a chart object.
  void FillChart(TXmlNode AFrame, TSheetDrawing& ADrawing) {
    ADrawing.Kind = sdkChart;
    const TXmlNode chart = FindWithAttr(AFrame, u"chart", u"id");
    const std::string chartPath = chart ? TargetOf(XlsxAttr(chart, u"id", u"")) : std::string();
    if (!chartPath.empty()) {
      std::vector<uint8_t> bytes = FArchive.ReadPart(chartPath);
      FSheet.Drawings().Bag().AddPart(Utf8ToUtf16(chartPath), bytes);
      ParseChartSpace(bytes, &ADrawing, FTheme);
      std::vector<uint8_t> relsBytes = FArchive.ReadPart(RelsPartOf(chartPath));
      if (!relsBytes.empty()) {
        for (const auto& [id, target] : ParseRelationshipTargets(std::move(relsBytes))) {
          std::vector<uint8_t> part = FArchive.ReadPart(Resolve(chartPath, target));
          if (part.empty()) continue;
          const std::u16string name = AsciiLowerCase(Utf8ToUtf16(target));
          // The two parts are told apart by their file names, and the color test comes first:
          // colors1.xml goes to the colors and style1.xml to the style.
          if (name.find(u"color") != std::u16string::npos) ADrawing.ChartColorsXml = std::move(part);
          else if (name.find(u"style") != std::u16string::npos) ADrawing.ChartStyleXml = std::move(part);
        }
        // Runs after the loop because the relationships come in no useful order and both parts are
        // passed together.
        ParseChartStyleParts(ADrawing.ChartStyleXml, ADrawing.ChartColorsXml, &ADrawing, FTheme);
      }
      // Kept last: the part matches the model read from it.
      ADrawing.SetChartSpaceXml(std::move(bytes));
    }
    if (XlsxFindDescendant(AFrame, u"xfrm")) ReadTransform(AFrame, ADrawing);
  }

  // One id and one copy of the raw XML stand for the whole top-level group, nested groups
  // included, so the writer can recognize the members as belonging to one anchor.
  void ReadGroup(TXmlNode AAnchor, TXmlNode AGroup, const TDrawingAnchor& AAnchorValue, int32_t AZ) {
    const std::vector<uint8_t> raw = RawElementXml(AAnchor);
    const int32_t groupId = FNextGroupId++;
    int32_t counter = AZ;
    ReadGroupMembers(AGroup, AAnchorValue, TopGroupMap(AGroup), raw, groupId, counter, 0);
  }

  // Flattens the group: an inner group adds its map and is entered recursively, with the same id,
  // raw XML and counter. The counter is passed by reference, so the z order runs on across nested
  // levels.
  void ReadGroupMembers(TXmlNode AGroup, const TDrawingAnchor& AAnchor, const TGroupMap& AMap,
                        const std::vector<uint8_t>& ARaw, int32_t AGroupId, int32_t& ACounter, int32_t ADepth) {
    if (ADepth > kXlsxMaxElementDepth) return;
    for (const TXmlNode member : AGroup.Children()) {
      if (!member.IsElement()) continue;
      if (XlsxLocalNameIs(member, u"grpSp")) {
        ReadGroupMembers(member, AAnchor, NestedGroupMap(AMap, member), ARaw, AGroupId, ACounter, ADepth + 1);
        continue;
      }
      const bool isShape = XlsxLocalNameIs(member, u"sp") || XlsxLocalNameIs(member, u"cxnSp");
      const bool isPicture = XlsxLocalNameIs(member, u"pic");
      const bool isChart = XlsxLocalNameIs(member, u"graphicFrame") && IsChartFrame(member);
      // A member of another kind gets no object of its own; it is still contained in the raw XML
      // that its siblings carry.
      if (!isShape && !isPicture && !isChart) continue;
      auto drawing = std::make_unique<TSheetDrawing>();
      // The member starts from the group's anchor, and PlaceGroupMember later adds the member's
      // offset to it, so this has to be set before the properties are read.
      drawing->Anchor = AAnchor;
      drawing->ZOrder = ACounter++;
      const TNonVisual nv = ReadNonVisualProps(member);
      drawing->Name = nv.Name.empty() && isPicture ? std::u16string(u"Picture") : nv.Name;
      drawing->Hidden = nv.Hidden;
      if (isShape) ReadShapeProps(member, *drawing, FStyle);
      else if (isPicture) FillPicture(member, TXmlNode(), *drawing);
      else FillChart(member, *drawing);
      PlaceGroupMember(member, AMap, *drawing);
      drawing->GroupId = AGroupId;
      drawing->RawAnchorXml = ARaw;
      // Comes after the placement, the group id and the raw XML are set, so that the state kept is
      // the final one. Changes to the member belong before this call.
      drawing->KeepRawAnchorState();
      Append(std::move(drawing));
    }
  }

  TZipReader& FArchive;
  TWorksheet& FSheet;
  const TCorvaniteTheme* FTheme;
  TChartStyleCtx FStyle;
  // The base against which relationship targets are resolved; Read sets it before the first
  // lookup.
  std::string FPath;
  TRelationships FRels;
  int32_t FNextGroupId = 1;
};

// --- shape properties ---------------------------------------------------------

uint32_t ParseDrawingColor(TXmlNode AElement, uint32_t ADefault, const TChartStyleCtx& ACtx) {
  // Whether a color was found is not passed on, so callers choose a default that is right for a
  // missing color.
  bool found = false;
  return XlsxParseDrawingMlColorEx(AElement, ACtx.Theme, ADefault, found);
}

// Returns the first guide whose name starts with adj and ignores later ones; 0 stands for no
// adjustment. A nonzero val attribute wins over the formula.
int32_t ReadAdjustValue(TXmlNode APresetGeom) {
  const TXmlNode list = ChildOrDescendant(APresetGeom, u"avLst");
  for (const TXmlNode gd : list.Children()) {
    if (!gd.IsElement() || !XlsxLocalNameIs(gd, u"gd")) continue;
    if (!AsciiLowerCase(XlsxAttr(gd, u"name", u"")).starts_with(u"adj")) continue;
    int32_t value = XlsxAttrInt(gd, u"val", 0);
    if (value == 0) {
      const std::u16string formula = AsciiLowerCase(Trim(XlsxAttr(gd, u"fmla", u"")));
      const size_t at = formula.find(u"val ");
      int64_t parsed = 0;
      // The offset of 4 skips "val " itself, so the formula "val 25000" gives 25000. The clamp
      // makes the narrowing to 32 bits well defined.
      if (at != std::u16string::npos && XlsxTryTextToInt64(std::u16string_view(formula).substr(at + 4), parsed))
        value = static_cast<int32_t>(std::clamp<int64_t>(parsed, INT32_MIN, INT32_MAX));
    }
    return value;
  }
  return 0;
}

// Joins the text elements in document order. It stops at a t element, so text is not collected
// twice, and nodes outside t elements, such as indentation, stay out.
std::u16string RunText(TXmlNode AElement, int32_t ADepth = 0) {
  if (ADepth > kXlsxMaxElementDepth) return {};
  if (XlsxLocalNameIs(AElement, u"t")) return XlsxNodeText(AElement);
  std::u16string out;
  for (const TXmlNode child : AElement.Children()) {
    if (child.IsElement()) out += RunText(child, ADepth + 1);
  }
  return out;
}

// Trims the paragraphs and drops blank ones: "A", an empty paragraph and "B" give two lines. If no
// paragraph yields text, the whole body is searched instead.
std::u16string ParagraphText(TXmlNode ABody) {
  std::u16string text;
  for (const TXmlNode p : ABody.Children()) {
    if (!p.IsElement() || !XlsxLocalNameIs(p, u"p")) continue;
    const std::u16string line = Trim(RunText(p));
    if (line.empty()) continue;
    if (!text.empty()) text += u"\r\n";
    text += line;
  }
  return text.empty() ? Trim(RunText(ABody)) : text;
}

int64_t InsetAttr(TXmlNode ABody, std::u16string_view AName, int64_t ADefault) {
  return XlsxAttrInt64(ABody, AName, ADefault);
}

}  // namespace

// Does nothing for a sheet without a relationships part. The id of the matching relationship goes
// along to the bag, which keeps the link between sheet and drawing part.
void LoadSheetDrawings(TZipReader& AArchive, const std::string& ASheetPartPath, TWorksheet& ASheet,
                       const TCorvaniteTheme* ATheme) {
  std::vector<uint8_t> rels = AArchive.ReadPart(RelsPartOf(ASheetPartPath));
  if (rels.empty()) return;
  const TXmlDocumentPtr document = LoadXmlDocumentInPlace(std::move(rels), xwsSingle);
  for (const TXmlNode child : document->DocumentElement().Children()) {
    if (!child.IsElement()) continue;
    const std::u16string type = AsciiLowerCase(XlsxAttr(child, u"Type", u""));
    const std::u16string target = XlsxAttr(child, u"Target", u"");
    // Legacy VML drawings have their own relationship type and format, which this reader does not
    // parse.
    if (type.find(u"/drawing") == std::u16string::npos || type.find(u"vml") != std::u16string::npos ||
        target.empty())
      continue;
    const std::string path = XlsxResolvePartPath(ASheetPartPath, Utf16ToUtf8(target));
    if (!path.empty()) TDrawingPartReader(AArchive, ASheet, ATheme).Read(path, XlsxAttr(child, u"Id", u""));
    // Ends the search after the first matching relationship, whether or not its path could be
    // resolved.
    return;
  }
}

void ReadTransform(TXmlNode ANode, TSheetDrawing& ADrawing) {
  const TXmlNode xfrm = ChildOrDescendant(ANode, u"xfrm");
  if (!xfrm) return;
  const int64_t rot = XlsxAttrInt64(xfrm, u"rot", 0);
  // DrawingML stores angles in 60000ths of a degree, so 5400000 becomes 90, in whole degrees. A
  // value of smaller magnitude than 60000 is taken as it stands.
  ADrawing.Rotation = static_cast<int32_t>(std::clamp<int64_t>(rot >= 60000 || rot <= -60000 ? rot / 60000 : rot,
                                                                INT32_MIN, INT32_MAX));
  ADrawing.FlipH = IsTrueFlag(XlsxAttr(xfrm, u"flipH", u""));
  ADrawing.FlipV = IsTrueFlag(XlsxAttr(xfrm, u"flipV", u""));
  const TXmlNode ext = ChildOrDescendant(xfrm, u"ext");
  const int64_t cx = XlsxAttrInt64(ext, u"cx", 0);
  const int64_t cy = XlsxAttrInt64(ext, u"cy", 0);
  // Both sides must be positive, otherwise the size from the anchor is kept. A chart frame, for
  // example, may carry a transform with a zero size.
  if (cx >= 1 && cy >= 1) {
    ADrawing.Anchor.ExtCxEmu = cx;
    ADrawing.Anchor.ExtCyEmu = cy;
  }
}

// Sets defaults for the shape fields first, so the result does not depend on what the object held
// before. Explicit properties come next, then the style fills in what they left open, and the text
// is last because its default color depends on the fill.
void ReadShapeProps(TXmlNode AShape, TSheetDrawing& ADrawing, const TChartStyleCtx& ACtx) {
  const bool connector = XlsxLocalNameIs(AShape, u"cxnSp");
  TSheetDrawing& d = ADrawing;
  d.Kind = sdkShape;
  d.PresetGeom = u"rect";
  d.GeomAdj1 = 0;
  d.HasFill = !connector;
  d.FillColor = 0xFFFFFF;
  d.HasLine = true;
  d.LineColor = 0;
  d.LineWidthEmu = kEmuPerPoint;
  d.Text.clear();
  d.TextBold = false;
  d.TextSize = 11.0f;
  d.TextColor = 0;
  d.TextHAlign = 0;
  d.TextVAlign = 0;
  d.TextWrap = true;
  d.IsTextBox = false;
  d.TextInsetLeftEmu = 91440;
  d.TextInsetTopEmu = 45720;
  d.TextInsetRightEmu = 91440;
  d.TextInsetBottomEmu = 45720;

  if (const TXmlNode nv = ChildOrDescendant(AShape, u"nvSpPr")) {
    if (const TXmlNode props = ChildOrDescendant(nv, u"cNvSpPr"))
      d.IsTextBox = IsTrueFlag(XlsxAttr(props, u"txBox", u""));
  }
  // These record what spPr states itself, so the style below does not override it. An ln element
  // sets the first flag and its w attribute the second, so a line without w can still take its
  // width from the style.
  bool lineExplicit = false;
  bool widthExplicit = false;
  if (const TXmlNode spPr = ChildOrDescendant(AShape, u"spPr")) {
    if (const TXmlNode geom = XlsxFindDescendant(spPr, u"prstGeom")) {
      d.PresetGeom = AsciiLowerCase(XlsxAttr(geom, u"prst", u"rect"));
      d.GeomAdj1 = ReadAdjustValue(geom);
    }
    ReadTransform(spPr, d);
    // Looks at direct children only, because the ln element inside spPr can have a noFill or
    // solidFill of its own that concerns the outline.
    if (XlsxFindChild(spPr, u"noFill")) d.HasFill = false;
    else if (const TXmlNode solid = XlsxFindChild(spPr, u"solidFill")) d.FillColor = ParseDrawingColor(solid, 0xFFFFFF, ACtx);
    if (const TXmlNode ln = XlsxFindChild(spPr, u"ln")) {
      lineExplicit = true;
      if (XlsxFindChild(ln, u"noFill")) {
        d.HasLine = false;
      } else {
        const std::u16string w = XlsxAttr(ln, u"w", u"");
        if (!w.empty()) {
          widthExplicit = true;
          int64_t width = 0;
          d.LineWidthEmu = XlsxTryTextToInt64(w, width) ? width : kEmuPerPoint;
        }
        if (const TXmlNode solid = XlsxFindChild(ln, u"solidFill")) d.LineColor = ParseDrawingColor(solid, 0, ACtx);
      }
    }
  }
  const TXmlNode style = ChildOrDescendant(AShape, u"style");
  // The index selects a line of the theme, with 0 for no line. Without an ln element, index 2
  // gives a line in the reference's color with a width of 19050 EMU, or 1.5 points, while index 0
  // removes the line.
  if (const TXmlNode lnRef = XlsxFindDescendant(style, u"lnRef")) {
    const int32_t idx = XlsxAttrInt(lnRef, u"idx", 0);
    if (!lineExplicit && idx < 1) {
      d.HasLine = false;
    } else {
      if (!lineExplicit) {
        d.HasLine = true;
        d.LineColor = ParseDrawingColor(lnRef, 0, ACtx);
      }
      if (!widthExplicit && idx > 0) {
        static constexpr int64_t kWidths[] = {12700, 12700, 19050, 25400, 38100, 38100};
        // An index past the end of the table gets one point; the check also keeps the access
        // within bounds.
        d.LineWidthEmu = idx < 6 ? kWidths[idx] : 12700;
      }
    }
  }
  // Applied after spPr and the style so that it has the last word: a connector has no fill, and
  // the rectangle default is replaced by a straight line.
  if (connector) {
    d.HasFill = false;
    if (d.PresetGeom.empty() || d.PresetGeom == u"rect") d.PresetGeom = u"straightConnector1";
  }
  const TXmlNode body = ChildOrDescendant(AShape, u"txBody");
  // A shape without a text body keeps the text defaults set at the top.
  if (!body) return;
  d.Text = ParagraphText(body);
  if (const TXmlNode bodyPr = ChildOrDescendant(body, u"bodyPr")) {
    const std::u16string anchor = AsciiLowerCase(Trim(XlsxAttr(bodyPr, u"anchor", u"t")));
    // Vertical codes are 0 for top, 1 for center and 2 for bottom; unrecognized values fall back
    // to top.
    d.TextVAlign = anchor == u"ctr" ? 1 : anchor == u"b" ? 2 : 0;
    d.TextInsetLeftEmu = InsetAttr(bodyPr, u"lIns", 91440);
    d.TextInsetTopEmu = InsetAttr(bodyPr, u"tIns", 45720);
    d.TextInsetRightEmu = InsetAttr(bodyPr, u"rIns", 91440);
    d.TextInsetBottomEmu = InsetAttr(bodyPr, u"bIns", 45720);
    const std::u16string wrap = AsciiLowerCase(Trim(XlsxAttr(bodyPr, u"wrap", u"")));
    d.TextWrap = !(wrap == u"none" || wrap == u"0" || wrap == u"false");
  }
  // The object holds one alignment for its whole text, so a single pPr decides for every
  // paragraph. The codes are 0 for left, 1 for center and 2 for right.
  if (const TXmlNode pPr = XlsxFindDescendant(body, u"pPr")) {
    const std::u16string align = AsciiLowerCase(Trim(XlsxAttr(pPr, u"algn", u"l")));
    d.TextHAlign = align == u"ctr" ? 1 : (align == u"r" || align == u"right") ? 2 : 0;
  }
  // Starts from a color readable on the fill, so the fill has to be known by now. A solid fill on
  // the run replaces it; otherwise the style's font reference may, with the contrast color as its
  // default.
  d.TextColor = ContrastTextColor(d.FillColor);
  bool runColor = false;
  if (const TXmlNode rPr = XlsxFindDescendant(body, u"rPr")) {
    d.TextBold = IsTrueFlag(XlsxAttr(rPr, u"b", u"0"));
    const float size = static_cast<float>(XlsxAttrInt(rPr, u"sz", 2200) / 100.0);
    d.TextSize = size < 1 ? 11.0f : size;
    if (const TXmlNode solid = ChildOrDescendant(rPr, u"solidFill")) {
      d.TextColor = ParseDrawingColor(solid, d.TextColor, ACtx);
      runColor = true;
    }
  }
  if (!runColor) {
    if (const TXmlNode fontRef = XlsxFindDescendant(style, u"fontRef"))
      d.TextColor = ParseDrawingColor(fontRef, d.TextColor, ACtx);
  }
}

// Expects red in the lowest byte. Uses the usual brightness weights: pure green gives 0.587 * 255,
// about 150, which is above 140 and gets black text, while pure red gives about 76 and gets white.
uint32_t ContrastTextColor(uint32_t AColor) noexcept {
  const double red = AColor & 0xFF;
  const double green = (AColor >> 8) & 0xFF;
  const double blue = (AColor >> 16) & 0xFF;
  const float luminance = static_cast<float>(0.299 * red + 0.587 * green + 0.114 * blue);
  return luminance > 140 ? 0u : 0xFFFFFFu;
}

// A dot counts as the start of an extension only after the last slash. In "media.d/image1" the dot
// belongs to the folder, so the PNG default applies, as it does for a path without a dot.
std::u16string ImageContentTypeOf(std::u16string_view APath) {
  const size_t dot = APath.rfind(u'.');
  const size_t slash = APath.rfind(u'/');
  if (dot == std::u16string_view::npos || (slash != std::u16string_view::npos && dot < slash)) return u"image/png";
  return XlsxImageContentTypeOfExtension(APath.substr(dot));
}

}  // namespace corvanite
