/*
 * Finds elements in raw page text by scanning for "<" and matching tag names, without building a
 * document tree. FindNthElement picks the requested element and relies on FindElementEnd to pair
 * its opening tag with the matching close. The table function copies that markup out, and a
 * separate call turns it into rows. The list function walks the markup itself and reduces each
 * item to trimmed text.
 */
#include "Corvanite.HtmlImport.h"

#include <initializer_list>
#include <optional>

#include "Corvanite.Base.Text.h"

namespace corvanite {

namespace {

constexpr size_t npos = std::u16string_view::npos;

bool IsAsciiLetterOrDigit(char16_t C) { return IsAsciiLetter(C) || IsAsciiDigit(C); }

// The name (lower case) at AAt, ignoring case, followed by a character that
// is not a letter or digit.
bool NameAt(std::u16string_view AText, size_t AAt, std::u16string_view AName) {
  // The character after the name must exist, so a name that runs up to the end of the text never
  // matches.
  if (AAt + AName.size() >= AText.size()) return false;
  for (size_t k = 0; k < AName.size(); ++k) {
    if (AsciiLower(AText[AAt + k]) != AName[k]) return false;
  }
  return !IsAsciiLetterOrDigit(AText[AAt + AName.size()]);
}

bool IsOpenTagAt(std::u16string_view AText, size_t AAt, std::u16string_view AName) {
  return AAt < AText.size() && AText[AAt] == u'<' && NameAt(AText, AAt + 1, AName);
}

bool IsCloseTagAt(std::u16string_view AText, size_t AAt, std::u16string_view AName) {
  return AAt + 1 < AText.size() && AText[AAt] == u'<' && AText[AAt + 1] == u'/' && NameAt(AText, AAt + 2, AName);
}

bool IsSelfClosing(std::u16string_view AText, size_t ATagStart, size_t ATagEnd) {
  return ATagEnd > ATagStart && AText[ATagEnd - 1] == u'/';
}

// The position of the ">" that ends the element whose opening tag is at
// AOpen, counting nested elements of the same name.
std::optional<size_t> FindElementEnd(std::u16string_view AText, size_t AOpen, std::u16string_view AName) {
  const size_t openEnd = AText.find(u'>', AOpen);
  if (openEnd == npos) return std::nullopt;
  if (IsSelfClosing(AText, AOpen, openEnd)) return openEnd;
  // For "<ul><ul></ul></ul>" the depth goes 1, 2, 1, 0 and the result is 17, the index of the last
  // ">".
  int depth = 1;
  for (size_t i = AText.find(u'<', openEnd + 1); i != npos; i = AText.find(u'<', i)) {
    if (IsOpenTagAt(AText, i, AName)) {
      const size_t end = AText.find(u'>', i);
      if (end == npos) return std::nullopt;
      if (!IsSelfClosing(AText, i, end)) ++depth;
      i = end + 1;
    } else if (IsCloseTagAt(AText, i, AName)) {
      const size_t end = AText.find(u'>', i);
      if (end == npos) return std::nullopt;
      if (--depth == 0) return end;
      i = end + 1;
    } else {
      // Every branch must move past the current "<", or the next find would return it again and
      // loop forever.
      ++i;
    }
  }
  return std::nullopt;
}

// The markup of the n-th element of any of the names, counted in order of
// appearance; elements inside a counted one are not counted.
bool FindNthElement(std::u16string_view AText, std::initializer_list<std::u16string_view> ANames, int ANumber,
                    std::u16string_view& AElement) {
  if (ANumber < 1) return false;
  int count = 0;
  for (size_t i = AText.find(u'<'); i != npos; i = AText.find(u'<', i)) {
    bool counted = false;
    for (const std::u16string_view name : ANames) {
      if (!IsOpenTagAt(AText, i, name)) continue;
      const std::optional<size_t> end = FindElementEnd(AText, i, name);
      // An element that never closes fails the whole search, even if complete ones follow it.
      if (!end) return false;
      if (++count == ANumber) {
        // The result is a view into AText, valid only as long as that text; the end index is
        // inclusive, hence the + 1.
        AElement = AText.substr(i, *end - i + 1);
        return true;
      }
      i = *end + 1;
      counted = true;
      break;
    }
    if (!counted) ++i;
  }
  return false;
}

}  // namespace

bool TryExtractNthHtmlTable(std::u16string_view APage, int ANumber, std::u16string& ATable) {
  ATable.clear();
  std::u16string_view element;
  if (!FindNthElement(APage, {u"table"}, ANumber, element)) return false;
  ATable = std::u16string(element);
  return true;
}

bool TryExtractNthHtmlList(std::u16string_view APage, int ANumber, std::vector<std::u16string>& AItems) {
  AItems.clear();
  std::u16string_view list;
  if (!FindNthElement(APage, {u"ul", u"ol"}, ANumber, list)) return false;
  for (size_t i = list.find(u'<'); i != npos; i = list.find(u'<', i)) {
    if (!IsOpenTagAt(list, i, u"li")) {
      ++i;
      continue;
    }
    const std::optional<size_t> end = FindElementEnd(list, i, u"li");
    // Items collected before an unclosed li are kept.
    if (!end) break;
    AItems.push_back(Trim(HtmlToPlain(list.substr(i, *end - i + 1))));
    // Jumping past the whole item keeps the li tags of nested lists from becoming items of their
    // own.
    i = *end + 1;
  }
  // An item with blank text still counts here.
  return !AItems.empty();
}

// Unlike TryParseHtmlClipboard, there is no fallback to text blocks, so markup without a complete
// cell fails and leaves ARows empty.
bool TryParseImportHtmlTable(std::u16string_view ATable, THtmlPastedRows& ARows) {
  return TryParseHtmlTable(ATable, ARows) && !ARows.empty();
}

}  // namespace corvanite
