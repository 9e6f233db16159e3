#include "Corvanite.IO.Xlsx.Comments.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

#include "Corvanite.Base.Exception.h"
#include "Corvanite.Base.Locale.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.Comments.h"
#include "Corvanite.IO.Xlsx.Common.h"
#include "Corvanite.IO.Xlsx.SharedStrings.h"
#include "Corvanite.IO.Xlsx.SheetWriter.h"
#include "Corvanite.IO.Xlsx.Writer.h"
#include "Corvanite.IO.Xlsx.XmlSink.h"
#include "Corvanite.IO.Xml.h"
#include "Corvanite.IO.Zip.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

namespace {

constexpr char16_t kNoteBeyondSheet[] = u"A note on a cell beyond the sheet was dropped";
constexpr char16_t kVmlNotXml[] = u"The notes' VML part is not XML: their boxes were left at the defaults";
constexpr char16_t kThreadsNotXml[] = u"The threaded comments part is not XML: the notes were kept without their threads";
constexpr char16_t kCommentsNotXml[] = u"The comments part is not XML: its notes were dropped";

// Default note box: two columns wide and four rows high, beside the cell.
constexpr double kDefaultBoxWidthPt = 96;
constexpr double kDefaultBoxHeightPt = 55.5;

struct TTypedRel {
  std::u16string Type;  // lower case
  std::string Path;     // resolved
};

std::vector<TTypedRel> ReadTypedRels(TZipReader& AArchive, const std::string& APart) {
  std::vector<TTypedRel> rels;
  const std::string relsName = XlsxRelationshipsPartName(APart);
  if (relsName.empty()) return rels;
  std::vector<uint8_t> bytes = AArchive.ReadPart(relsName);
  if (bytes.empty()) return rels;
  const TXmlDocumentPtr document = LoadXmlDocumentInPlace(std::move(bytes), xwsSingle);
  for (const TXmlNode child : document->DocumentElement().Children()) {
    if (!child.IsElement()) continue;
    if (SameTextAscii(XlsxAttr(child, u"TargetMode", u""), u"External")) continue;
    const std::string path = XlsxResolvePartPath(APart, U8(XlsxAttr(child, u"Target", u"")));
    if (!path.empty()) rels.push_back({AsciiLowerCase(XlsxAttr(child, u"Type", u"")), path});
  }
  return rels;
}

bool TypeEndsWith(const std::u16string& AType, std::u16string_view AEnd) {
  return std::u16string_view(AType).ends_with(AEnd);
}

void Note(std::vector<TXlsxLoadNote>* ANotes, const TWorksheet& ASheet, TCellAddress ACell, const char16_t* AWhy) {
  if (ANotes != nullptr) ANotes->push_back(TXlsxLoadNote{ASheet.Name, ACell, AWhy});
}

// The document of a part, or null (with AWhy noted) when it is not XML.
TXmlDocumentPtr LoadPart(TZipReader& AArchive, const std::string& APath, const TWorksheet& ASheet,
                         std::vector<TXlsxLoadNote>* ANotes, const char16_t* AWhy) {
  std::vector<uint8_t> bytes = AArchive.ReadPart(APath);
  if (bytes.empty()) return nullptr;
  try {
    TXmlDocumentPtr document = LoadXmlDocumentInPlace(std::move(bytes), xwsSingle);
    if (document && document->DocumentElement()) return document;
  } catch (const Exception&) {
  }
  Note(ANotes, ASheet, TCellAddress{}, AWhy);
  return nullptr;
}

TRichTextRuns ReadRuns(TXmlNode AText, std::u16string& APlain) {
  TRichTextRuns runs;
  APlain.clear();
  for (const TXmlNode child : AText.Children()) {
    if (!child.IsElement()) continue;
    if (XlsxLocalNameIs(child, u"t")) {
      APlain += XlsxNodeText(child);
    } else if (XlsxLocalNameIs(child, u"r")) {
      TRichTextRun run;
      run.Text = XlsxNodeText(XlsxFindChild(child, u"t"));
      run.Font = XlsxParseFontNode(XlsxFindChild(child, u"rPr"), TCellFontInfo{});
      APlain += run.Text;
      runs.push_back(std::move(run));
    }
  }
  return runs;
}

// "margin-left:107.25pt;width:96pt;..." values in points (pixels and inches converted).
double StylePoints(std::u16string_view AStyle, std::u16string_view AName, double ADefault) {
  size_t at = 0;
  while (at < AStyle.size()) {
    size_t end = AStyle.find(u';', at);
    if (end == std::u16string_view::npos) end = AStyle.size();
    const std::u16string_view item = AStyle.substr(at, end - at);
    at = end + 1;
    const size_t colon = item.find(u':');
    if (colon == std::u16string_view::npos || !SameTextAscii(TrimView(item.substr(0, colon)), AName)) continue;
    std::u16string value(TrimView(item.substr(colon + 1)));
    double scale = 1;
    if (value.ends_with(u"pt")) value.resize(value.size() - 2);
    else if (value.ends_with(u"px")) value.resize(value.size() - 2), scale = 0.75;
    else if (value.ends_with(u"in")) value.resize(value.size() - 2), scale = 72;
    double number = 0;
    if (TryTextToNumber(value, u'.', number) && std::isfinite(number)) return number * scale;
    return ADefault;
  }
  return ADefault;
}

bool StyleVisible(std::u16string_view AStyle) {
  return AsciiLowerCase(AStyle).find(u"visibility:visible") != std::u16string::npos;
}

int32_t ChildTextInt(TXmlNode ANode, std::u16string_view AName, int32_t ADefault) {
  const TXmlNode child = XlsxFindChild(ANode, AName);
  int32_t value = 0;
  return child && XlsxTryParseInt32(XlsxNodeText(child), value) ? value : ADefault;
}

// The VML note shapes by their cell (1-based column and row).
struct TVmlNote {
  bool Visible = false;
  bool HasBox = false;
  TCommentBox Box;
};

// An element as XML text, with the namespaces its document declares.
std::u16string VmlElementText(TXmlNode ANode) {
  struct TTextWriter : pugi::xml_writer {
    std::string Bytes;
    void write(const void* AData, size_t ASize) override { Bytes.append(static_cast<const char*>(AData), ASize); }
  } writer;
  pugi::xml_node(ANode.Handle()).print(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
  return Utf8ToUtf16(writer.Bytes);
}

// The shapes of a VML part that are neither notes nor pictures (buttons,
// check boxes, drop-downs: every shape with client data of another kind),
// without their ids, each with the shape type it names.
void ReadVmlFormControls(TXmlNode ARoot, std::vector<TFormControl>& AControls) {
  std::map<std::u16string, std::u16string> types;
  for (const TXmlNode child : ARoot.Children())
    if (child.IsElement() && XlsxLocalNameIs(child, u"shapetype"))
      types.emplace(XlsxAttr(child, u"id", u""), VmlElementText(child));
  for (const TXmlNode child : ARoot.Children()) {
    if (!child.IsElement() || !XlsxLocalNameIs(child, u"shape")) continue;
    const TXmlNode data = XlsxFindChild(child, u"ClientData");
    const std::u16string kind = data ? XlsxAttr(data, u"ObjectType", u"") : std::u16string();
    if (kind.empty() || SameTextAscii(kind, u"Note")) continue;
    TFormControl control;
    control.ObjectType = kind;
    std::u16string type = XlsxAttr(child, u"type", u"");
    if (!type.empty() && type.front() == u'#') type.erase(0, 1);
    if (const auto it = types.find(type); it != types.end()) control.ShapeTypeXml = it->second;
    pugi::xml_node shape(child.Handle());
    shape.remove_attribute("id");
    shape.remove_attribute("o:spid");
    control.ShapeXml = VmlElementText(child);
    AControls.push_back(std::move(control));
  }
}

std::map<std::pair<int32_t, int32_t>, TVmlNote> ReadVmlNotes(TXmlNode ARoot) {
  std::map<std::pair<int32_t, int32_t>, TVmlNote> notes;
  std::vector<TXmlNode> stack{ARoot};
  while (!stack.empty()) {
    const TXmlNode node = stack.back();
    stack.pop_back();
    for (const TXmlNode child : node.Children())
      if (child.IsElement()) stack.push_back(child);
    if (!XlsxLocalNameIs(node, u"shape")) continue;
    const TXmlNode data = XlsxFindChild(node, u"ClientData");
    if (!data || !SameTextAscii(XlsxAttr(data, u"ObjectType", u""), u"Note")) continue;
    const int32_t row = ChildTextInt(data, u"Row", -1);
    const int32_t col = ChildTextInt(data, u"Column", -1);
    if (row < 0 || col < 0) continue;
    const std::u16string style = XlsxAttr(node, u"style", u"");
    TVmlNote note;
    note.Visible = static_cast<bool>(XlsxFindChild(data, u"Visible")) || StyleVisible(style);
    std::vector<int32_t> anchor;
    const std::u16string text = XlsxNodeText(XlsxFindChild(data, u"Anchor"));
    for (size_t at = 0; at <= text.size() && anchor.size() < 9;) {
      size_t end = text.find(u',', at);
      if (end == std::u16string::npos) end = text.size();
      int32_t v = 0;
      if (!XlsxTryParseInt32(text.substr(at, end - at), v) || v < 0) break;
      anchor.push_back(v);
      at = end + 1;
    }
    if (anchor.size() == 8) {
      TCommentBox& b = note.Box;
      b.FromCol = anchor[0] + 1, b.FromColOffPx = anchor[1], b.FromRow = anchor[2] + 1, b.FromRowOffPx = anchor[3];
      b.ToCol = anchor[4] + 1, b.ToColOffPx = anchor[5], b.ToRow = anchor[6] + 1, b.ToRowOffPx = anchor[7];
      b.LeftPt = StylePoints(style, u"margin-left", 0);
      b.TopPt = StylePoints(style, u"margin-top", 0);
      b.WidthPt = StylePoints(style, u"width", kDefaultBoxWidthPt);
      b.HeightPt = StylePoints(style, u"height", kDefaultBoxHeightPt);
      note.HasBox = b.FromCol <= b.ToCol && b.FromRow <= b.ToRow && b.ToCol <= kMaxCols && b.ToRow <= kMaxRows;
    }
    notes.emplace(std::make_pair(col + 1, row + 1), note);
  }
  return notes;
}

const TXlsxPerson* FindPerson(const TXlsxPersons& APersons, std::u16string_view AId) {
  for (const auto& [id, person] : APersons)
    if (SameTextAscii(id, AId)) return &person;
  return nullptr;
}

// The threads by cell, entries in file order (replies follow their first entry).
std::map<std::pair<int32_t, int32_t>, std::vector<TCommentThreadEntry>> ReadThreads(TXmlNode ARoot,
                                                                                   const TXlsxPersons& APersons) {
  std::map<std::pair<int32_t, int32_t>, std::vector<TCommentThreadEntry>> threads;
  for (const TXmlNode item : ARoot.Children()) {
    if (!item.IsElement() || !XlsxLocalNameIs(item, u"threadedComment")) continue;
    const TCellRange ref = TCellRange::FromA1(XlsxAttr(item, u"ref", u""));
    if (!TCellAddress::Create(ref.StartCol, ref.StartRow).IsValid()) continue;
    TCommentThreadEntry entry;
    entry.Text = XlsxCollectLocalText(XlsxFindChild(item, u"text"), u"text");
    if (entry.Text.empty()) entry.Text = XlsxNodeText(XlsxFindChild(item, u"text"));
    entry.Time = XlsxAttr(item, u"dT", u"");
    entry.Id = XlsxAttr(item, u"id", u"");
    entry.PersonId = XlsxAttr(item, u"personId", u"");
    entry.Done = XlsxAttr(item, u"done", u"") == u"1";
    if (const TXlsxPerson* person = FindPerson(APersons, entry.PersonId)) {
      entry.Author = person->Name;
      entry.PersonUserId = person->UserId;
      entry.PersonProviderId = person->ProviderId;
    }
    threads[{ref.StartCol, ref.StartRow}].push_back(std::move(entry));
  }
  return threads;
}

// A thread as a note's text: each entry's author and text on lines of their own.
std::u16string ThreadText(const std::vector<TCommentThreadEntry>& AThread) {
  std::u16string text;
  for (const TCommentThreadEntry& e : AThread) {
    if (!text.empty()) text += u'\n';
    if (!e.Author.empty()) text += e.Author + u":\n";
    text += e.Text;
  }
  return text;
}

}  // namespace

TXlsxPersons ReadXlsxPersons(TZipReader& AArchive) {
  TXlsxPersons persons;
  for (const TTypedRel& rel : ReadTypedRels(AArchive, "xl/workbook.xml")) {
    if (!TypeEndsWith(rel.Type, u"/person")) continue;
    std::vector<uint8_t> bytes = AArchive.ReadPart(rel.Path);
    if (bytes.empty()) continue;
    TXmlDocumentPtr document;
    try {
      document = LoadXmlDocumentInPlace(std::move(bytes), xwsSingle);
    } catch (const Exception&) {
      continue;
    }
    for (const TXmlNode p : document->DocumentElement().Children()) {
      if (!p.IsElement() || !XlsxLocalNameIs(p, u"person")) continue;
      persons.emplace_back(XlsxAttr(p, u"id", u""), TXlsxPerson{XlsxAttr(p, u"displayName", u""),
                                                                XlsxAttr(p, u"userId", u""),
                                                                XlsxAttr(p, u"providerId", u"")});
    }
  }
  return persons;
}

void LoadSheetComments(TZipReader& AArchive, const std::string& ASheetPartPath, TWorksheet& ASheet,
                       const TXlsxPersons& APersons, std::vector<TXlsxLoadNote>* ANotes) {
  const std::vector<TTypedRel> rels = ReadTypedRels(AArchive, ASheetPartPath);
  const TTypedRel* commentsRel = nullptr;
  for (const TTypedRel& rel : rels)
    if (TypeEndsWith(rel.Type, u"/comments")) commentsRel = &rel;

  std::map<std::pair<int32_t, int32_t>, TVmlNote> boxes;
  std::map<std::pair<int32_t, int32_t>, std::vector<TCommentThreadEntry>> threads;
  for (const TTypedRel& rel : rels) {
    if (TypeEndsWith(rel.Type, u"/vmldrawing")) {
      if (const TXmlDocumentPtr vml = LoadPart(AArchive, rel.Path, ASheet, ANotes, kVmlNotXml)) {
        boxes.merge(ReadVmlNotes(vml->DocumentElement()));
        ReadVmlFormControls(vml->DocumentElement(), ASheet.FormControls);
      }
    } else if (commentsRel != nullptr && TypeEndsWith(rel.Type, u"/threadedcomment")) {
      if (const TXmlDocumentPtr part = LoadPart(AArchive, rel.Path, ASheet, ANotes, kThreadsNotXml))
        threads = ReadThreads(part->DocumentElement(), APersons);
    }
  }
  if (commentsRel == nullptr) return;
  const TXmlDocumentPtr comments = LoadPart(AArchive, commentsRel->Path, ASheet, ANotes, kCommentsNotXml);
  if (!comments) return;

  const TXmlNode root = comments->DocumentElement();
  std::vector<std::u16string> authors;
  for (const TXmlNode a : XlsxFindChild(root, u"authors").Children())
    if (a.IsElement() && XlsxLocalNameIs(a, u"author")) authors.push_back(XlsxNodeText(a));
  TCellCommentList& list = ASheet.Comments();
  for (const TXmlNode item : XlsxFindChild(root, u"commentList").Children()) {
    if (!item.IsElement() || !XlsxLocalNameIs(item, u"comment")) continue;
    const std::u16string refText = XlsxAttr(item, u"ref", u"");
    int32_t col = 0, row = 0;
    const TCellAddress address = TCellAddress::FromA1(refText);
    col = address.Col, row = address.Row;
    if (!address.IsValid()) {
      Note(ANotes, ASheet, TCellAddress{}, kNoteBeyondSheet);
      continue;
    }
    TCellComment comment;
    const int32_t authorId = XlsxAttrInt(item, u"authorId", -1);
    if (authorId >= 0 && static_cast<size_t>(authorId) < authors.size())
      comment.Author = authors[static_cast<size_t>(authorId)];
    comment.Runs = ReadRuns(XlsxFindChild(item, u"text"), comment.Text);
    if (const auto box = boxes.find({col, row}); box != boxes.end()) {
      comment.Visible = box->second.Visible;
      comment.HasBox = box->second.HasBox;
      comment.Box = box->second.Box;
    }
    if (const auto thread = threads.find({col, row}); thread != threads.end() && !thread->second.empty()) {
      comment.Thread = std::move(thread->second);
      comment.Author = comment.Thread.front().Author;
      comment.Text = ThreadText(comment.Thread);
      comment.Runs.clear();
    }
    list.PutComment(col, row, std::move(comment));
  }
}

// --- writing -----------------------------------------------------------------

namespace {

void AppendRefText(std::string& AOut, int32_t ACol, int32_t ARow) { AOut += U8(TCellAddress::Create(ACol, ARow).ToKey()); }

struct TSheetNote {
  int32_t Col;
  int32_t Row;
  TCellComment Comment;
};

std::vector<TSheetNote> SheetNotes(const TWorksheet& ASheet) {
  std::vector<TSheetNote> notes;
  for (const std::u16string& key : ASheet.Comments().GetKeys()) {
    TSheetNote n{0, 0, {}};
    const TCellAddress a = TCellAddress::FromKey(key);
    if (!a.IsValid() || !ASheet.Comments().GetCommentByKey(key, n.Comment)) continue;
    n.Col = a.Col, n.Row = a.Row;
    notes.push_back(std::move(n));
  }
  return notes;
}

// The note's author as the comments part names it: the thread's id for a
// thread (that is how other programs tie the note to it).
std::u16string FileAuthor(const TCellComment& AComment) {
  if (!AComment.Thread.empty() && !AComment.Thread.front().Id.empty()) return u"tc=" + AComment.Thread.front().Id;
  return AComment.Author;
}

void WriteCommentText(TXlsxXmlSink& AOut, const TCellComment& AComment) {
  AOut.Raw("<text>");
  if (AComment.Runs.empty()) {
    AOut.Raw("<t").Raw(XlsxSpacePreserveAttr(AComment.Text).empty() ? "" : " xml:space=\"preserve\"").Raw('>');
    AOut.Text(AComment.Text).Raw("</t>");
  } else {
    for (const TRichTextRun& r : AComment.Runs) {
      TRichStringRun run;
      run.Text = r.Text;
      run.Font = r.Font;
      run.HasFont = run.HasName = run.HasSize = run.HasColor = true;
      run.HasBold = r.Font.Bold;
      run.HasItalic = r.Font.Italic;
      run.HasUnderline = r.Font.Underline != usNone;
      run.HasStrike = r.Font.Strikethrough;
      run.HasScript = r.Font.Script != spNormal;
      AOut.Raw("<r>");
      XlsxWriteRunProperties(AOut, run);
      AOut.Raw("<t").Raw(XlsxSpacePreserveAttr(r.Text).empty() ? "" : " xml:space=\"preserve\"").Raw('>');
      AOut.Text(r.Text).Raw("</t></r>");
    }
  }
  AOut.Raw("</text>");
}

std::string BuildComments(const std::vector<TSheetNote>& ANotes) {
  std::vector<std::u16string> authors;
  std::vector<size_t> authorOf;
  for (const TSheetNote& n : ANotes) {
    const std::u16string author = FileAuthor(n.Comment);
    auto it = std::find(authors.begin(), authors.end(), author);
    if (it == authors.end()) it = authors.insert(authors.end(), author);
    authorOf.push_back(static_cast<size_t>(it - authors.begin()));
  }
  TXlsxXmlSink out;
  out.Raw(kXmlDecl).Raw("<comments xmlns=\"").Raw(kMainNs).Raw("\"><authors>");
  for (const std::u16string& a : authors) out.Element("author", a);
  out.Raw("</authors><commentList>");
  for (size_t i = 0; i < ANotes.size(); ++i) {
    std::string ref;
    AppendRefText(ref, ANotes[i].Col, ANotes[i].Row);
    out.Raw("<comment").AttrRaw("ref", ref).AttrInt("authorId", static_cast<int64_t>(authorOf[i])).Raw('>');
    WriteCommentText(out, ANotes[i].Comment);
    out.Raw("</comment>");
  }
  out.Raw("</commentList></comments>");
  return out.Take();
}

// The default box: from a column to the right of the cell, two columns wide
// and four rows high, starting a row above it.
TCommentBox DefaultBox(int32_t ACol, int32_t ARow) {
  TCommentBox b;
  b.FromCol = std::min(ACol + 1, kMaxCols), b.FromColOffPx = 15;
  b.FromRow = std::max(1, ARow - 1), b.FromRowOffPx = ARow == 1 ? 2 : 10;
  b.ToCol = std::min(b.FromCol + 2, kMaxCols), b.ToColOffPx = 15;
  b.ToRow = std::min(b.FromRow + 4, kMaxRows), b.ToRowOffPx = 4;
  b.LeftPt = 0, b.TopPt = 0;
  b.WidthPt = kDefaultBoxWidthPt, b.HeightPt = kDefaultBoxHeightPt;
  return b;
}

// The id a shape type's XML text gives itself.
std::u16string VmlShapeTypeId(std::u16string_view AXml) {
  const size_t at = AXml.find(u" id=\"");
  if (at == std::u16string_view::npos) return {};
  const size_t from = at + 5;
  const size_t to = AXml.find(u'"', from);
  return to == std::u16string_view::npos ? std::u16string() : std::u16string(AXml.substr(from, to - from));
}

std::string BuildVml(const std::vector<TSheetNote>& ANotes, const std::vector<TFormControl>& AControls,
                     int32_t AShapeBlock) {
  TXlsxXmlSink out;
  out.Raw(
      "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
      "xmlns:x=\"urn:schemas-microsoft-com:office:excel\"><o:shapelayout v:ext=\"edit\"><o:idmap v:ext=\"edit\"");
  out.AttrInt("data", AShapeBlock).Raw(
      "/></o:shapelayout><v:shapetype id=\"_x0000_t202\" coordsize=\"21600,21600\" o:spt=\"202\" "
      "path=\"m,l,21600r21600,l21600,xe\"><v:stroke joinstyle=\"miter\"/><v:path gradientshapeok=\"t\" "
      "o:connecttype=\"rect\"/></v:shapetype>");
  int64_t shapeId = static_cast<int64_t>(AShapeBlock) * 1024 + 1;
  int32_t z = 1;
  for (const TSheetNote& n : ANotes) {
    const TCellComment& c = n.Comment;
    const TCommentBox b = c.HasBox ? c.Box : DefaultBox(n.Col, n.Row);
    std::string style = "position:absolute;margin-left:";
    AppendXmlFloat(style, b.LeftPt);
    style += "pt;margin-top:";
    AppendXmlFloat(style, b.TopPt);
    style += "pt;width:";
    AppendXmlFloat(style, b.WidthPt > 0 ? b.WidthPt : kDefaultBoxWidthPt);
    style += "pt;height:";
    AppendXmlFloat(style, b.HeightPt > 0 ? b.HeightPt : kDefaultBoxHeightPt);
    style += "pt;z-index:";
    AppendXmlInt(style, z++);
    style += c.Visible ? ";visibility:visible" : ";visibility:hidden";
    out.Raw("<v:shape id=\"_x0000_s").Int(shapeId++).Raw("\" type=\"#_x0000_t202\"").AttrRaw("style", style);
    out.Raw(
        " fillcolor=\"#ffffe1\" o:insetmode=\"auto\"><v:fill color2=\"#ffffe1\"/><v:shadow on=\"t\" "
        "color=\"black\" obscured=\"t\"/><v:path o:connecttype=\"none\"/><v:textbox "
        "style=\"mso-direction-alt:auto\"><div style=\"text-align:left\"></div></v:textbox>"
        "<x:ClientData ObjectType=\"Note\"><x:MoveWithCells/><x:SizeWithCells/><x:Anchor>");
    const int32_t anchor[8] = {b.FromCol - 1, b.FromColOffPx, b.FromRow - 1, b.FromRowOffPx,
                               b.ToCol - 1,   b.ToColOffPx,   b.ToRow - 1,   b.ToRowOffPx};
    for (int k = 0; k < 8; ++k) {
      if (k > 0) out.Raw(", ");
      out.Int(std::max(0, anchor[k]));
    }
    out.Raw("</x:Anchor><x:AutoFill>False</x:AutoFill><x:Row>").Int(n.Row - 1).Raw("</x:Row><x:Column>");
    out.Int(n.Col - 1).Raw("</x:Column>");
    if (c.Visible) out.Raw("<x:Visible/>");
    out.Raw("</x:ClientData></v:shape>");
  }
  // The form controls as read, each under a fresh id, after the shape types they name.
  std::vector<std::u16string> typesWritten{u"_x0000_t202"};
  for (const TFormControl& control : AControls) {
    const std::u16string typeId = VmlShapeTypeId(control.ShapeTypeXml);
    if (typeId.empty() || std::find(typesWritten.begin(), typesWritten.end(), typeId) != typesWritten.end()) continue;
    typesWritten.push_back(typeId);
    out.Raw(U8(control.ShapeTypeXml));
  }
  for (const TFormControl& control : AControls) {
    const std::string shape = U8(control.ShapeXml);
    const size_t nameEnd = shape.find_first_of(" />", 1);
    if (shape.empty() || shape.front() != '<' || nameEnd == std::string::npos) continue;
    out.Raw(std::string_view(shape).substr(0, nameEnd)).Raw(" id=\"_x0000_s").Int(shapeId++).Raw('"');
    out.Raw(std::string_view(shape).substr(nameEnd));
  }
  out.Raw("</xml>");
  return out.Take();
}

std::string BuildThreads(const std::vector<TSheetNote>& ANotes) {
  TXlsxXmlSink out;
  bool any = false;
  out.Raw(kXmlDecl).Raw(
      "<ThreadedComments xmlns=\"http://schemas.microsoft.com/office/spreadsheetml/2018/threadedcomments\" "
      "xmlns:x=\"").Raw(kMainNs).Raw("\">");
  for (const TSheetNote& n : ANotes) {
    const std::vector<TCommentThreadEntry>& thread = n.Comment.Thread;
    for (size_t i = 0; i < thread.size(); ++i) {
      const TCommentThreadEntry& e = thread[i];
      std::string ref;
      AppendRefText(ref, n.Col, n.Row);
      out.Raw("<threadedComment").AttrRaw("ref", ref);
      if (!e.Time.empty()) out.Attr("dT", e.Time);
      out.Attr("personId", e.PersonId).Attr("id", e.Id);
      if (i > 0 && !thread.front().Id.empty()) out.Attr("parentId", thread.front().Id);
      if (e.Done) out.Raw(" done=\"1\"");
      out.Raw('>').Element("text", e.Text).Raw("</threadedComment>");
      any = true;
    }
  }
  out.Raw("</ThreadedComments>");
  return any ? out.Take() : std::string();
}

}  // namespace

TXlsxCommentParts BuildXlsxCommentParts(const TWorksheet& ASheet, int32_t AShapeBlock) {
  TXlsxCommentParts parts;
  const std::vector<TSheetNote> notes = SheetNotes(ASheet);
  if (notes.empty() && ASheet.FormControls.empty()) return parts;
  if (!notes.empty()) parts.CommentsXml = BuildComments(notes);
  parts.VmlXml = BuildVml(notes, ASheet.FormControls, AShapeBlock);
  if (!notes.empty()) parts.ThreadedXml = BuildThreads(notes);
  return parts;
}

std::string BuildXlsxPersonsXml(const TWorkbook& AWorkbook) {
  std::vector<TCommentThreadEntry> people;
  for (const auto& sheet : AWorkbook.Sheets())
    for (const TSheetNote& n : SheetNotes(*sheet))
      for (const TCommentThreadEntry& e : n.Comment.Thread) {
        if (e.PersonId.empty()) continue;
        bool seen = false;
        for (const TCommentThreadEntry& p : people) seen = seen || SameTextAscii(p.PersonId, e.PersonId);
        if (!seen) people.push_back(e);
      }
  if (people.empty()) return {};
  TXlsxXmlSink out;
  out.Raw(kXmlDecl).Raw(
      "<personList xmlns=\"http://schemas.microsoft.com/office/spreadsheetml/2018/threadedcomments\" xmlns:x=\"")
      .Raw(kMainNs)
      .Raw("\">");
  for (const TCommentThreadEntry& p : people) {
    out.Raw("<person").Attr("displayName", p.Author).Attr("id", p.PersonId);
    if (!p.PersonUserId.empty()) out.Attr("userId", p.PersonUserId);
    if (!p.PersonProviderId.empty()) out.Attr("providerId", p.PersonProviderId);
    out.Raw("/>");
  }
  out.Raw("</personList>");
  return out.Take();
}

}  // namespace corvanite
