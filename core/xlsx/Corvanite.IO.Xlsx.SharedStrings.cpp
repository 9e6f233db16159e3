#include "Corvanite.IO.Xlsx.SharedStrings.h"

#include "Corvanite.Base.Exception.h"
#include "Corvanite.IO.Xlsx.Common.h"
#include "Corvanite.IO.Xml.h"

namespace corvanite {

void TSharedStringTable::Clear() noexcept {
  FIndexByText.clear();
  FItems.clear();
}

int32_t TSharedStringTable::Add(std::u16string_view AText) {
  const int32_t index = Count();
  TSharedStringItem& item = FItems.emplace_back();
  item.Text.assign(AText);
  FIndexByText.try_emplace(std::u16string_view(item.Text), index);
  return index;
}

int32_t TSharedStringTable::FindOrAdd(std::u16string_view AText) {
  const auto it = FIndexByText.find(AText);
  return it != FIndexByText.end() ? it->second : Add(AText);
}

int32_t TSharedStringTable::AddRich(std::vector<TRichStringRun> ARuns, std::u16string_view APlain) {
  const int32_t index = Count();
  TSharedStringItem& item = FItems.emplace_back();
  item.Text.assign(APlain);
  item.Runs = std::move(ARuns);
  item.IsRich = true;
  return index;
}

TSharedStringItem TSharedStringTable::GetItem(int32_t AIndex) const {
  if (AIndex < 0 || AIndex >= Count()) throw EArgumentOutOfRange();
  return FItems[static_cast<size_t>(AIndex)];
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
