#include "Corvanite.IO.Xlsx.SharedStrings.h"

#include <algorithm>

#include "Corvanite.Base.Exception.h"
#include "Corvanite.IO.Xlsx.Common.h"
#include "Corvanite.IO.Xml.h"

namespace corvanite {

namespace {

constexpr size_t kPageChars = size_t{1} << 20;

}  // namespace

void TSharedStringTable::Clear() noexcept {
  FIndexByText.clear();
  FIndexed = 0;
  FEntries.clear();
  FRuns.clear();
  FPages.clear();
}

const char16_t* TSharedStringTable::Store(std::u16string_view AText) {
  if (AText.empty()) return nullptr;
  if (FPages.empty() || FPages.back().Capacity - FPages.back().Used < AText.size()) {
    // A text longer than a page gets a page of its own size.
    const size_t capacity = std::max(kPageChars, AText.size());
    FPages.push_back(TPage{std::make_unique_for_overwrite<char16_t[]>(capacity), 0, capacity});
  }
  TPage& page = FPages.back();
  char16_t* at = page.Data.get() + page.Used;
  std::copy(AText.begin(), AText.end(), at);
  page.Used += AText.size();
  return at;
}

int32_t TSharedStringTable::Add(std::u16string_view AText) {
  if (AText.size() > UINT32_MAX) throw EArgumentOutOfRange();
  const int32_t index = Count();
  FEntries.push_back(TEntry{Store(AText), static_cast<uint32_t>(AText.size()), -1});
  return index;
}

int32_t TSharedStringTable::FindOrAdd(std::u16string_view AText) {
  for (; FIndexed < FEntries.size(); ++FIndexed)
    if (FEntries[FIndexed].Rich < 0) {
      const auto index = static_cast<int32_t>(FIndexed);
      FIndexByText.try_emplace(Text(index), index);
    }
  const auto it = FIndexByText.find(AText);
  if (it != FIndexByText.end()) return it->second;
  const int32_t index = Add(AText);
  FIndexByText.try_emplace(Text(index), index);
  FIndexed = FEntries.size();
  return index;
}

int32_t TSharedStringTable::AddRich(std::vector<TRichStringRun> ARuns, std::u16string_view APlain) {
  if (APlain.size() > UINT32_MAX) throw EArgumentOutOfRange();
  const int32_t index = Count();
  FRuns.push_back(std::move(ARuns));
  const auto rich = static_cast<int32_t>(FRuns.size() - 1);
  FEntries.push_back(TEntry{Store(APlain), static_cast<uint32_t>(APlain.size()), rich});
  return index;
}

const std::vector<TRichStringRun>& TSharedStringTable::Runs(int32_t AIndex) const noexcept {
  static const std::vector<TRichStringRun> kNone;
  const int32_t rich = FEntries[static_cast<size_t>(AIndex)].Rich;
  return rich < 0 ? kNone : FRuns[static_cast<size_t>(rich)];
}

TSharedStringItem TSharedStringTable::GetItem(int32_t AIndex) const {
  if (AIndex < 0 || AIndex >= Count()) throw EArgumentOutOfRange();
  TSharedStringItem item;
  item.Text.assign(Text(AIndex));
  item.IsRich = IsRich(AIndex);
  item.Runs = Runs(AIndex);
  return item;
}

namespace {

TRichStringRun ReadRun(TXmlNode ARun) {
  TRichStringRun run;
  const TXmlNode props = XlsxFindChild(ARun, u"rPr");
  if (props) {
    run.HasFont = true;
    run.HasName = XlsxFindChild(props, u"rFont") || XlsxFindChild(props, u"name");
    run.HasSize = static_cast<bool>(XlsxFindChild(props, u"sz"));
    run.HasBold = static_cast<bool>(XlsxFindChild(props, u"b"));
    run.HasItalic = static_cast<bool>(XlsxFindChild(props, u"i"));
    run.HasUnderline = static_cast<bool>(XlsxFindChild(props, u"u"));
    run.HasStrike = static_cast<bool>(XlsxFindChild(props, u"strike"));
    run.HasColor = static_cast<bool>(XlsxFindChild(props, u"color"));
    run.HasScript = static_cast<bool>(XlsxFindChild(props, u"vertAlign"));
    run.Font = XlsxParseFontNode(props, TCellFontInfo::Default());
  }
  const TXmlNode text = XlsxFindChild(ARun, u"t");
  run.Text = text ? XlsxNodeText(text) : XlsxCollectLocalText(ARun, u"t");
  return run;
}

}  // namespace

void ReadSharedStringsPart(std::span<const uint8_t> ABytes, TSharedStringTable& ATable) {
  if (ABytes.empty()) return;
  const TXmlDocumentPtr document = LoadXmlDocument(ABytes, xwsSingle);
  const TXmlNode root = document->DocumentElement();
  if (!root) return;
  std::vector<TRichStringRun> runs;
  std::u16string text;
  for (const TXmlNode si : root.Children()) {
    if (!si.IsElement() || !XlsxLocalNameIs(si, u"si")) continue;
    runs.clear();
    text.clear();
    bool hadProps = false;
    for (const TXmlNode child : si.Children()) {
      if (!child.IsElement()) continue;
      if (XlsxLocalNameIs(child, u"t")) {
        text = XlsxNodeText(child);
        break;
      }
      if (XlsxLocalNameIs(child, u"r")) {
        TRichStringRun run = ReadRun(child);
        if (run.Text.empty()) continue;
        hadProps = hadProps || run.HasFont;
        text += run.Text;
        runs.push_back(std::move(run));
      }
    }
    if (runs.size() >= 2 || (runs.size() == 1 && hadProps)) {
      ATable.AddRich(std::move(runs), text);
      runs = {};
    } else {
      ATable.Add(text);
    }
  }
}

}  // namespace corvanite
