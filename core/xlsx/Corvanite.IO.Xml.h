#pragma once
// The one XML loader of the system and a thin handle layer over its document
// tree. Handles are light values (a pointer into the document); they stay
// valid as long as the document that holds their node is alive. Documents
// with a DTD are refused, so no entity is ever declared or resolved.

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pugi {
class xml_document;
struct xml_node_struct;
struct xml_attribute_struct;
}  // namespace pugi

namespace corvanite {

// Which whitespace-only text between elements the parser keeps: all of it,
// or only a lone text child of an element (enough for SpreadsheetML parts,
// and it keeps <t xml:space="preserve"> </t>).
enum TXmlWhitespace : uint8_t { xwsAll, xwsSingle };

enum TXmlNodeType : uint8_t {
  xntNone,
  xntDocument,
  xntElement,
  xntText,
  xntCData,
  xntComment,
  xntProcessingInstruction,
  xntDeclaration,
  xntDocType
};

class TXmlAttribute {
 public:
  TXmlAttribute() noexcept = default;
  explicit TXmlAttribute(pugi::xml_attribute_struct* AHandle) noexcept : FHandle(AHandle) {}

  [[nodiscard]] bool IsNull() const noexcept { return FHandle == nullptr; }
  [[nodiscard]] explicit operator bool() const noexcept { return FHandle != nullptr; }
  // Qualified name and value as stored (UTF-8); empty for a null handle.
  [[nodiscard]] std::string_view NameUtf8() const noexcept;
  [[nodiscard]] std::string_view ValueUtf8() const noexcept;
  [[nodiscard]] std::u16string Name() const;
  [[nodiscard]] std::u16string Value() const;
  [[nodiscard]] TXmlAttribute NextAttribute() const noexcept;
  void SetValue(std::u16string_view AValue);
  [[nodiscard]] pugi::xml_attribute_struct* Handle() const noexcept { return FHandle; }

  friend bool operator==(const TXmlAttribute&, const TXmlAttribute&) = default;

 private:
  pugi::xml_attribute_struct* FHandle = nullptr;
};

class TXmlNode;

// Forward iteration over a sibling chain (children) or an attribute list.
template <typename T>
class TXmlSiblingRange {
 public:
  class Iterator {
   public:
    explicit Iterator(T AItem) noexcept : FItem(AItem) {}
    [[nodiscard]] T operator*() const noexcept { return FItem; }
    Iterator& operator++() noexcept {
      FItem = Next(FItem);
      return *this;
    }
    friend bool operator==(const Iterator& A, const Iterator& B) noexcept { return A.FItem == B.FItem; }

   private:
    T FItem;
  };
  explicit TXmlSiblingRange(T AFirst) noexcept : FFirst(AFirst) {}
  [[nodiscard]] Iterator begin() const noexcept { return Iterator(FFirst); }
  [[nodiscard]] Iterator end() const noexcept { return Iterator(T()); }

 private:
  static T Next(const T& AItem) noexcept;
  T FFirst;
};

class TXmlNode {
 public:
  TXmlNode() noexcept = default;
  explicit TXmlNode(pugi::xml_node_struct* AHandle) noexcept : FHandle(AHandle) {}

  [[nodiscard]] bool IsNull() const noexcept { return FHandle == nullptr; }
  [[nodiscard]] explicit operator bool() const noexcept { return FHandle != nullptr; }
  [[nodiscard]] TXmlNodeType Type() const noexcept;
  [[nodiscard]] bool IsElement() const noexcept { return Type() == xntElement; }

  // Qualified name (prefix and colon included) and value as stored (UTF-8).
  [[nodiscard]] std::string_view NameUtf8() const noexcept;
  [[nodiscard]] std::string_view ValueUtf8() const noexcept;
  [[nodiscard]] std::u16string Name() const;
  [[nodiscard]] std::u16string Value() const;
  void SetValue(std::u16string_view AValue);

  [[nodiscard]] TXmlNode Parent() const noexcept;
  [[nodiscard]] TXmlNode FirstChild() const noexcept;
  [[nodiscard]] TXmlNode LastChild() const noexcept;
  [[nodiscard]] TXmlNode NextSibling() const noexcept;
  [[nodiscard]] TXmlNode PreviousSibling() const noexcept;
  // The first child whose qualified name is exactly AName.
  [[nodiscard]] TXmlNode Child(std::u16string_view AName) const;
  [[nodiscard]] TXmlSiblingRange<TXmlNode> Children() const noexcept {
    return TXmlSiblingRange<TXmlNode>(FirstChild());
  }

  [[nodiscard]] TXmlAttribute FirstAttribute() const noexcept;
  // The attribute whose qualified name is exactly AName.
  [[nodiscard]] TXmlAttribute Attribute(std::u16string_view AName) const;
  [[nodiscard]] TXmlSiblingRange<TXmlAttribute> Attributes() const noexcept {
    return TXmlSiblingRange<TXmlAttribute>(FirstAttribute());
  }

  // The text and CDATA descendants joined in document order (the node's own
  // value for a text or CDATA node).
  [[nodiscard]] std::u16string Text() const;

  [[nodiscard]] pugi::xml_node_struct* Handle() const noexcept { return FHandle; }

  friend bool operator==(const TXmlNode&, const TXmlNode&) = default;

 private:
  pugi::xml_node_struct* FHandle = nullptr;
};

template <>
inline TXmlNode TXmlSiblingRange<TXmlNode>::Next(const TXmlNode& AItem) noexcept {
  return AItem.NextSibling();
}
template <>
inline TXmlAttribute TXmlSiblingRange<TXmlAttribute>::Next(const TXmlAttribute& AItem) noexcept {
  return AItem.NextAttribute();
}

class TXmlDocument {
 public:
  TXmlDocument();
  ~TXmlDocument();
  TXmlDocument(const TXmlDocument&) = delete;
  TXmlDocument& operator=(const TXmlDocument&) = delete;

  // The document node; its element child is the document element.
  [[nodiscard]] TXmlNode Root() const noexcept;
  // Null for an empty document.
  [[nodiscard]] TXmlNode DocumentElement() const noexcept;
  [[nodiscard]] pugi::xml_document& Native() noexcept { return *FDocument; }

 private:
  friend std::shared_ptr<TXmlDocument> LoadXmlDocumentInPlace(std::vector<uint8_t>&& ABytes,
                                                              TXmlWhitespace AWhitespace);
  std::unique_ptr<pugi::xml_document> FDocument;
  std::vector<uint8_t> FBuffer;  // the parsed text when loaded in place
};

using TXmlDocumentPtr = std::shared_ptr<TXmlDocument>;

// Loads XML bytes: the encoding comes from the byte-order mark (UTF-8,
// UTF-16 LE or BE; UTF-8 without one), unpaired surrogates and broken UTF-8
// become U+FFFD and white space between elements is kept (by default all of
// it). Empty bytes give an empty document. Raises corvanite::Exception for
// text that is not well-formed XML and for a document that declares a DTD.
[[nodiscard]] TXmlDocumentPtr LoadXmlDocument(std::span<const uint8_t> ABytes, TXmlWhitespace AWhitespace = xwsAll);
[[nodiscard]] inline TXmlDocumentPtr LoadXmlDocument(const std::vector<uint8_t>& ABytes,
                                                     TXmlWhitespace AWhitespace = xwsAll) {
  return LoadXmlDocument(std::span<const uint8_t>(ABytes.data(), ABytes.size()), AWhitespace);
}
// The same, parsing the bytes in place: the document keeps the buffer, so no
// copy of the text is made.
[[nodiscard]] TXmlDocumentPtr LoadXmlDocumentInPlace(std::vector<uint8_t>&& ABytes,
                                                     TXmlWhitespace AWhitespace = xwsAll);
// Rewrites XML bytes as UTF-8 without a byte-order mark, as the loader reads
// them (UTF-16 by its mark, broken UTF-8 and lone surrogates as U+FFFD).
void NormalizeXmlBytesToUtf8(std::vector<uint8_t>& ABytes);
// The whole stream from position 0; its position is restored. No stream gives
// an empty document.
[[nodiscard]] TXmlDocumentPtr LoadXmlDocument(std::istream* AStream);

}  // namespace corvanite
