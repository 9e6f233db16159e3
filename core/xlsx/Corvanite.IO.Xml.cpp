/*
 * Loads XML bytes into a pugixml tree and wraps its nodes and attributes in small handles that
 * speak UTF-16. Input is first classed by its byte order mark and by a UTF-8 check: well-formed
 * UTF-8 goes to the parser directly, anything else is converted first. Every parse ends in the
 * same check, which throws on a syntax error or a DTD. The handles hold bare pointers into the
 * tree, so they are usable only while their document lives; an empty handle answers with empty
 * results, which lets navigation calls be chained without tests.
 */
#include "Corvanite.IO.Xml.h"

#include <pugixml.hpp>

#include <istream>
#include <string>

#include "Corvanite.Base.Exception.h"
#include "Corvanite.Base.Text.h"

namespace corvanite {

namespace {

// Doctype nodes are kept so that CheckResult can find and refuse them; without that flag pugixml
// would skip a DTD silently.
constexpr unsigned kParseBase = pugi::parse_default | pugi::parse_comments | pugi::parse_pi | pugi::parse_doctype;

// The single variant keeps whitespace-only text just where it is the sole child of its element:
// the blank in "<t> </t>" survives, while indentation between elements makes no nodes.
unsigned ParseOptions(TXmlWhitespace AWhitespace) noexcept {
  return kParseBase | (AWhitespace == xwsAll ? pugi::parse_ws_pcdata : pugi::parse_ws_pcdata_single);
}

// True when the bytes are well-formed UTF-8 (no overlong forms, no encoded
// surrogates, nothing above U+10FFFF): such text goes to the parser as it is.
bool IsWellFormedUtf8(const uint8_t* AData, size_t ASize) noexcept {
  size_t i = 0;
  while (i < ASize) {
    const uint8_t b = AData[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    // Two-byte leads start at C2, because C0 and C1 could only encode characters below 0x80 in
    // overlong form. Each branch tests the length before it reads continuation bytes, so a
    // sequence cut off at the end is rejected.
    if (b >= 0xC2 && b <= 0xDF) {
      if (i + 1 >= ASize || (AData[i + 1] & 0xC0) != 0x80) return false;
      i += 2;
      continue;
    }
    if (b >= 0xE0 && b <= 0xEF) {
      if (i + 2 >= ASize) return false;
      const uint8_t b1 = AData[i + 1];
      if ((b1 & 0xC0) != 0x80 || (AData[i + 2] & 0xC0) != 0x80) return false;
      if (b == 0xE0 && b1 < 0xA0) return false;   // overlong
      if (b == 0xED && b1 >= 0xA0) return false;  // encoded surrogate
      i += 3;
      continue;
    }
    if (b >= 0xF0 && b <= 0xF4) {
      if (i + 3 >= ASize) return false;
      const uint8_t b1 = AData[i + 1];
      if ((b1 & 0xC0) != 0x80 || (AData[i + 2] & 0xC0) != 0x80 || (AData[i + 3] & 0xC0) != 0x80) return false;
      if (b == 0xF0 && b1 < 0x90) return false;   // overlong
      if (b == 0xF4 && b1 >= 0x90) return false;  // above U+10FFFF
      i += 4;
      continue;
    }
    // Reached by lead bytes 80 to C1 and F5 to FF, which cannot begin a character.
    return false;
  }
  return true;
}

// Pairs bytes into UTF-16 units; the byte order mark must already be removed. An odd last byte is
// dropped, so 5 bytes give 2 units. The bytes 41 00 read as little-endian give 0x0041.
std::u16string DecodeUtf16(const uint8_t* AData, size_t ASize, bool ABigEndian) {
  std::u16string text;
  text.resize(ASize / 2);
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t a = AData[2 * i];
    const uint8_t b = AData[2 * i + 1];
    text[i] = ABigEndian ? static_cast<char16_t>((a << 8) | b) : static_cast<char16_t>((b << 8) | a);
  }
  return text;
}

// The reported offset counts bytes in the UTF-8 given to the parser, which can differ from the
// position in the input when a mark was cut off or the text converted.
void CheckResult(pugi::xml_document& ANative, const pugi::xml_parse_result& AResult) {
  if (!AResult) {
    throw Exception(u"XML parse error at offset " + IntToText(AResult.offset) + u": " +
                    Utf8ToUtf16(AResult.description()));
  }
  // Looking at the top level is enough, since pugixml accepts a doctype only outside the elements.
  for (pugi::xml_node child = ANative.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_doctype) throw Exception(u"XML documents with a DTD are not accepted");
  }
}

// load_buffer parses a private copy, so the caller's bytes may be released as soon as this
// returns.
TXmlDocumentPtr ParseUtf8(const char* AData, size_t ASize, TXmlWhitespace AWhitespace) {
  auto document = std::make_shared<TXmlDocument>();
  pugi::xml_document& native = document->Native();
  CheckResult(native, native.load_buffer(AData, ASize, ParseOptions(AWhitespace), pugi::encoding_utf8));
  return document;
}

// Text that is not plain UTF-8 (UTF-16 by its mark, or broken UTF-8) goes
// through the codec, which turns lone surrogates and bad sequences into U+FFFD.
std::string RepairedUtf8(const uint8_t* AData, size_t ASize) {
  if (ASize >= 2 && AData[0] == 0xFF && AData[1] == 0xFE) return Utf16ToUtf8(DecodeUtf16(AData + 2, ASize - 2, false));
  if (ASize >= 2 && AData[0] == 0xFE && AData[1] == 0xFF) return Utf16ToUtf8(DecodeUtf16(AData + 2, ASize - 2, true));
  if (ASize >= 3 && AData[0] == 0xEF && AData[1] == 0xBB && AData[2] == 0xBF) {
    AData += 3;
    ASize -= 3;
  }
  // The round trip through UTF-16 is what replaces the bad sequences; the result is well-formed
  // and carries no mark.
  return Utf16ToUtf8(Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(AData), ASize)));
}

// The offset of the text after a UTF-8 mark when the bytes are well-formed
// UTF-8 without a UTF-16 mark; -1 otherwise.
ptrdiff_t PlainUtf8Start(const uint8_t* AData, size_t ASize) noexcept {
  if (ASize >= 2 && ((AData[0] == 0xFF && AData[1] == 0xFE) || (AData[0] == 0xFE && AData[1] == 0xFF))) return -1;
  const size_t skip = (ASize >= 3 && AData[0] == 0xEF && AData[1] == 0xBB && AData[2] == 0xBF) ? 3 : 0;
  return IsWellFormedUtf8(AData + skip, ASize - skip) ? static_cast<ptrdiff_t>(skip) : -1;
}

}  // namespace

// --- attributes --------------------------------------------------------------

std::string_view TXmlAttribute::NameUtf8() const noexcept {
  // The view points at characters owned by the tree and is not a copy, so it must not outlive the
  // document or a change to the attribute.
  return FHandle ? CStringView(pugi::xml_attribute(FHandle).name()) : std::string_view();
}
std::string_view TXmlAttribute::ValueUtf8() const noexcept {
  return FHandle ? CStringView(pugi::xml_attribute(FHandle).value()) : std::string_view();
}
std::u16string TXmlAttribute::Name() const { return Utf8ToUtf16(NameUtf8()); }
std::u16string TXmlAttribute::Value() const { return Utf8ToUtf16(ValueUtf8()); }
TXmlAttribute TXmlAttribute::NextAttribute() const noexcept {
  return FHandle ? TXmlAttribute(pugi::xml_attribute(FHandle).next_attribute().internal_object()) : TXmlAttribute();
}
// The text is passed as a C string, so it ends at the first zero character. An empty handle
// ignores the call.
void TXmlAttribute::SetValue(std::u16string_view AValue) {
  if (FHandle) pugi::xml_attribute(FHandle).set_value(Utf16ToUtf8(AValue).c_str());
}

// --- nodes -------------------------------------------------------------------

TXmlNodeType TXmlNode::Type() const noexcept {
  if (!FHandle) return xntNone;
  switch (pugi::xml_node(FHandle).type()) {
    case pugi::node_document: return xntDocument;
    case pugi::node_element: return xntElement;
    case pugi::node_pcdata: return xntText;
    case pugi::node_cdata: return xntCData;
    case pugi::node_comment: return xntComment;
    case pugi::node_pi: return xntProcessingInstruction;
    case pugi::node_declaration: return xntDeclaration;
    case pugi::node_doctype: return xntDocType;
    default: return xntNone;
  }
}

std::string_view TXmlNode::NameUtf8() const noexcept {
  return FHandle ? CStringView(pugi::xml_node(FHandle).name()) : std::string_view();
}
std::string_view TXmlNode::ValueUtf8() const noexcept {
  return FHandle ? CStringView(pugi::xml_node(FHandle).value()) : std::string_view();
}
std::u16string TXmlNode::Name() const { return Utf8ToUtf16(NameUtf8()); }
std::u16string TXmlNode::Value() const { return Utf8ToUtf16(ValueUtf8()); }
// pugixml stores a value only on kinds of node that have one, such as text, CDATA and comments; on
// an element the call changes nothing, and no error is reported.
void TXmlNode::SetValue(std::u16string_view AValue) {
  if (FHandle) pugi::xml_node(FHandle).set_value(Utf16ToUtf8(AValue).c_str());
}

TXmlNode TXmlNode::Parent() const noexcept {
  return FHandle ? TXmlNode(pugi::xml_node(FHandle).parent().internal_object()) : TXmlNode();
}
TXmlNode TXmlNode::FirstChild() const noexcept {
  return FHandle ? TXmlNode(pugi::xml_node(FHandle).first_child().internal_object()) : TXmlNode();
}
TXmlNode TXmlNode::LastChild() const noexcept {
  return FHandle ? TXmlNode(pugi::xml_node(FHandle).last_child().internal_object()) : TXmlNode();
}
TXmlNode TXmlNode::NextSibling() const noexcept {
  return FHandle ? TXmlNode(pugi::xml_node(FHandle).next_sibling().internal_object()) : TXmlNode();
}
TXmlNode TXmlNode::PreviousSibling() const noexcept {
  return FHandle ? TXmlNode(pugi::xml_node(FHandle).previous_sibling().internal_object()) : TXmlNode();
}
// Finds the first direct child whose full name matches, including any prefix: "x:row" is not found
// as "row". Without a match the result is an empty handle.
TXmlNode TXmlNode::Child(std::u16string_view AName) const {
  if (!FHandle) return TXmlNode();
  return TXmlNode(pugi::xml_node(FHandle).child(Utf16ToUtf8(AName).c_str()).internal_object());
}

TXmlAttribute TXmlNode::FirstAttribute() const noexcept {
  return FHandle ? TXmlAttribute(pugi::xml_node(FHandle).first_attribute().internal_object()) : TXmlAttribute();
}
TXmlAttribute TXmlNode::Attribute(std::u16string_view AName) const {
  if (!FHandle) return TXmlAttribute();
  return TXmlAttribute(pugi::xml_node(FHandle).attribute(Utf16ToUtf8(AName).c_str()).internal_object());
}

// Joins all text and CDATA below the node in document order, leaving out comments. The walk uses
// parent links instead of recursion, so deep nesting costs no stack. For "<a>x<b>y</b>z</a>" it
// takes x, goes down into b for y, climbs back to b, moves on to z and returns "xyz".
std::u16string TXmlNode::Text() const {
  if (!FHandle) return {};
  const pugi::xml_node root(FHandle);
  if (root.type() == pugi::node_pcdata || root.type() == pugi::node_cdata) return Utf8ToUtf16(CStringView(root.value()));
  std::string text;
  pugi::xml_node node = root.first_child();
  while (node) {
    if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) text += CStringView(node.value());
    if (node.first_child()) {
      node = node.first_child();
      continue;
    }
    while (node != root && !node.next_sibling()) node = node.parent();
    // Climbing stops at the starting node, so text in its own siblings is never included.
    if (node == root) break;
    node = node.next_sibling();
  }
  return Utf8ToUtf16(text);
}

// --- documents ---------------------------------------------------------------

TXmlDocument::TXmlDocument() : FDocument(std::make_unique<pugi::xml_document>()) {}
// Defined here because deleting through the unique_ptr needs the complete pugixml document type.
TXmlDocument::~TXmlDocument() = default;

TXmlNode TXmlDocument::Root() const noexcept { return TXmlNode(FDocument->internal_object()); }
TXmlNode TXmlDocument::DocumentElement() const noexcept {
  return TXmlNode(FDocument->document_element().internal_object());
}

TXmlDocumentPtr LoadXmlDocument(std::span<const uint8_t> ABytes, TXmlWhitespace AWhitespace) {
  // Zero bytes give a document without nodes, where the parser would report an error for the
  // missing root element.
  if (ABytes.empty()) return std::make_shared<TXmlDocument>();
  const ptrdiff_t start = PlainUtf8Start(ABytes.data(), ABytes.size());
  if (start >= 0) {
    return ParseUtf8(reinterpret_cast<const char*>(ABytes.data()) + start, ABytes.size() - static_cast<size_t>(start),
                     AWhitespace);
  }
  const std::string utf8 = RepairedUtf8(ABytes.data(), ABytes.size());
  return ParseUtf8(utf8.data(), utf8.size(), AWhitespace);
}

// Leaves the bytes as plain UTF-8 without a mark: a leading mark is erased, other encodings and
// broken text are replaced, and bytes already in that form are not touched. No XML is parsed, so
// syntax errors go unnoticed here.
void NormalizeXmlBytesToUtf8(std::vector<uint8_t>& ABytes) {
  if (ABytes.empty()) return;
  const ptrdiff_t start = PlainUtf8Start(ABytes.data(), ABytes.size());
  if (start > 0) {
    ABytes.erase(ABytes.begin(), ABytes.begin() + start);
  } else if (start < 0) {
    const std::string utf8 = RepairedUtf8(ABytes.data(), ABytes.size());
    ABytes.assign(utf8.begin(), utf8.end());
  }
}

// Avoids the parser's copy by letting it work inside the given bytes, which are used up even when
// parsing throws. A UTF-8 mark may stay in front, since pugixml skips it.
TXmlDocumentPtr LoadXmlDocumentInPlace(std::vector<uint8_t>&& ABytes, TXmlWhitespace AWhitespace) {
  if (ABytes.empty()) return std::make_shared<TXmlDocument>();
  if (PlainUtf8Start(ABytes.data(), ABytes.size()) < 0) {
    const std::string utf8 = RepairedUtf8(ABytes.data(), ABytes.size());
    ABytes.assign(utf8.begin(), utf8.end());
  }
  auto document = std::make_shared<TXmlDocument>();
  // The buffer must reach its final owner before parsing, because the tree's names and values
  // point into it; resizing or replacing it later would leave them dangling.
  document->FBuffer = std::move(ABytes);
  pugi::xml_document& native = document->Native();
  CheckResult(native, native.load_buffer_inplace(document->FBuffer.data(), document->FBuffer.size(),
                                                 ParseOptions(AWhitespace), pugi::encoding_utf8));
  return document;
}

// Reads the whole stream from its beginning, wherever it stands, then restores the position. A
// null stream gives an empty document.
TXmlDocumentPtr LoadXmlDocument(std::istream* AStream) {
  if (!AStream) return LoadXmlDocument(std::span<const uint8_t>());
  std::istream& stream = *AStream;
  // A leftover failure state would make tellg return -1 and lose the position to restore.
  stream.clear();
  const std::streampos saved = stream.tellg();
  stream.seekg(0, std::ios::end);
  const std::streampos endPos = stream.tellg();
  std::vector<uint8_t> bytes;
  // A failed seek gives -1 here and so counts as empty input.
  if (endPos > 0) {
    bytes.resize(static_cast<size_t>(endPos));
    stream.seekg(0, std::ios::beg);
    stream.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Keeps only what was really read, in case the stream delivers fewer bytes than its end
    // position promised.
    bytes.resize(static_cast<size_t>(stream.gcount()));
  }
  // A short read sets the fail bit, which would block the seek back. Restoring comes before
  // parsing, so the position is right even if the parse throws.
  stream.clear();
  stream.seekg(saved);
  return LoadXmlDocument(bytes);
}

}  // namespace corvanite
