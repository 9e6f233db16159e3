#include "Corvanite.AI.Chat.Model.h"

#include "Corvanite.Base.Text.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>

namespace corvanite {

namespace {

// One counter for every item of the process, so that a revision names one
// state of one item even when a new item reuses a freed one's address.
std::atomic<uint64_t>& ChatRevisionCounter() {
  static std::atomic<uint64_t> counter{0};
  return counter;
}

constexpr std::u16string_view kToolRejectedPrefix = u"Error: tool rejected";
constexpr std::u16string_view kToolErrorPrefix = u"Error:";

}  // namespace

TCorvaniteAIChatItem::TCorvaniteAIChatItem() { Touch(); }

void TCorvaniteAIChatItem::Touch() noexcept { FRevision = ChatRevisionCounter().fetch_add(1) + 1; }

void TCorvaniteAIChatItem::SetKind(TCorvaniteAIChatItemKind AValue) {
  FKind = AValue;
  Touch();
}

void TCorvaniteAIChatItem::SetText(std::u16string_view AValue) {
  FText = AValue;
  Touch();
}

void TCorvaniteAIChatItem::SetToolName(std::u16string_view AValue) {
  FToolName = AValue;
  Touch();
}

void TCorvaniteAIChatItem::SetToolCallId(std::u16string_view AValue) {
  FToolCallId = AValue;
  Touch();
}

void TCorvaniteAIChatItem::SetArgumentsJson(std::u16string_view AValue) {
  FArgumentsJson = AValue;
  Touch();
}

void TCorvaniteAIChatItem::SetResultText(std::u16string_view AValue) {
  FResultText = AValue;
  Touch();
}

void TCorvaniteAIChatItem::SetToolState(TCorvaniteAIChatToolState AValue) {
  FToolState = AValue;
  Touch();
}

void TCorvaniteAIChatItem::SetExpanded(bool AValue) {
  FExpanded = AValue;
  Touch();
}

void TCorvaniteAIChatItem::SetProgressPercent(int32_t AValue) {
  FProgressPercent = AValue;
  Touch();
}

void TCorvaniteAIChatItem::SetProgressIndeterminate(bool AValue) {
  FProgressIndeterminate = AValue;
  Touch();
}

TCorvaniteAIChatTranscript::~TCorvaniteAIChatTranscript() = default;

void TCorvaniteAIChatTranscript::Changed() {
  if (OnChanged) OnChanged(this);
}

void TCorvaniteAIChatTranscript::Clear() {
  FItems.clear();
  Changed();
}

TCorvaniteAIChatItem* TCorvaniteAIChatTranscript::Items(int32_t AIndex) const {
  if (AIndex < 0 || AIndex >= Count())
    throw std::out_of_range("List index out of bounds (" + std::to_string(AIndex) + ")");
  return FItems[static_cast<size_t>(AIndex)].get();
}

TCorvaniteAIChatItem* TCorvaniteAIChatTranscript::Append(TCorvaniteAIChatItemKind AKind, std::u16string_view AText) {
  auto item = std::make_unique<TCorvaniteAIChatItem>();
  item->SetKind(AKind);
  item->SetText(AText);
  FItems.push_back(std::move(item));
  TCorvaniteAIChatItem* result = FItems.back().get();
  Changed();
  return result;
}

TCorvaniteAIChatItem* TCorvaniteAIChatTranscript::AddSystem(std::u16string_view AText) {
  return Append(cikSystem, AText);
}

TCorvaniteAIChatItem* TCorvaniteAIChatTranscript::AddUser(std::u16string_view AText) { return Append(cikUser, AText); }

TCorvaniteAIChatItem* TCorvaniteAIChatTranscript::AddAssistant(std::u16string_view AText) {
  return Append(cikAssistant, AText);
}

TCorvaniteAIChatItem* TCorvaniteAIChatTranscript::AddError(std::u16string_view AText) {
  return Append(cikError, AText);
}

TCorvaniteAIChatItem* TCorvaniteAIChatTranscript::SetStatus(std::u16string_view AText, int32_t APercent,
                                                            bool AIndeterminate) {
  TCorvaniteAIChatItem* item = nullptr;
  if (!FItems.empty() && FItems.back()->GetKind() == cikStatus) {
    item = FItems.back().get();
  } else {
    auto created = std::make_unique<TCorvaniteAIChatItem>();
    created->SetKind(cikStatus);
    FItems.push_back(std::move(created));
    item = FItems.back().get();
  }
  item->SetText(AText);
  item->SetProgressPercent(std::clamp(APercent, 0, 100));
  item->SetProgressIndeterminate(AIndeterminate);
  Changed();
  return item;
}

void TCorvaniteAIChatTranscript::ClearStatus() {
  if (FItems.empty() || FItems.back()->GetKind() != cikStatus) return;
  FItems.pop_back();
  Changed();
}

TCorvaniteAIChatItem* TCorvaniteAIChatTranscript::AddToolStart(const TCorvaniteAIToolCall& ACall) {
  auto item = std::make_unique<TCorvaniteAIChatItem>();
  item->SetKind(cikTool);
  item->SetToolName(ACall.Name);
  item->SetToolCallId(ACall.Id);
  item->SetArgumentsJson(ACall.ArgumentsJson);
  item->SetToolState(ctsRunning);
  item->SetExpanded(false);
  FItems.push_back(std::move(item));
  TCorvaniteAIChatItem* result = FItems.back().get();
  Changed();
  return result;
}

TCorvaniteAIChatItem* TCorvaniteAIChatTranscript::FindRunningTool(std::u16string_view ACallId,
                                                                  std::u16string_view AName) const {
  for (auto it = FItems.rbegin(); it != FItems.rend(); ++it) {
    TCorvaniteAIChatItem& item = **it;
    if (item.GetKind() != cikTool || item.GetToolState() != ctsRunning) continue;
    if (!ACallId.empty() ? SameTextAscii(item.GetToolCallId(), ACallId) : SameTextAscii(item.GetToolName(), AName))
      return &item;
  }
  return nullptr;
}

void TCorvaniteAIChatTranscript::CompleteTool(const TCorvaniteAIToolCall& ACall, std::u16string_view AResult) {
  TCorvaniteAIChatItem* item = FindRunningTool(ACall.Id, ACall.Name);
  if (item == nullptr) item = AddToolStart(ACall);
  item->SetResultText(AResult);
  item->SetToolState(StartsWithAscii(AResult, kToolRejectedPrefix) ? ctsDenied
                     : StartsWithAscii(AResult, kToolErrorPrefix)  ? ctsFailed
                                                                   : ctsDone);
  Changed();
}

namespace {

// One palette's ten colours, in the theme's field order.
struct TChatPalette {
  uint32_t Background, RoleYou, RoleAgent, RoleTool, RoleSystem, RoleError, Body, Code, CardBackground, CardBorder;
};

constexpr TChatPalette kChatExcelLight{0xF7F8FA, 0xB87928, 0x3D8F28, 0x666666, 0x787878,
                                       0x2828C8, 0x222222, 0x333A40, 0xFFFFFF, 0xD5DAE0};
constexpr TChatPalette kChatExcelDark{0x1A1A1A, 0xD08050, 0xA0C040, 0x909090, 0xA0A0A0,
                                      0x4040FF, 0xD0D0D0, 0xC0C0C0, 0x2A2A2A, 0x404040};
constexpr TChatPalette kChatExcelDarkGray{0x444444, 0xD0C0A0, 0xA0C890, 0xB0B0B0, 0xC0C0C0,
                                          0x6060FF, 0xF0F0F0, 0xE8E8E8, 0x505050, 0x686868};
constexpr TChatPalette kChatCorvaniteBrand{0xF0F2F4, 0x787888, 0x606068, 0x808080, 0x989898,
                                           0x4040C0, 0x383838, 0x484850, 0xFAFAFA, 0xC8C8C8};

// Every palette has the same fonts.
void ApplyChatPalette(TCorvaniteAIChatTheme& ATheme, const TChatPalette& APalette) {
  ATheme.Background = APalette.Background;
  ATheme.RoleYou = APalette.RoleYou;
  ATheme.RoleAgent = APalette.RoleAgent;
  ATheme.RoleTool = APalette.RoleTool;
  ATheme.RoleSystem = APalette.RoleSystem;
  ATheme.RoleError = APalette.RoleError;
  ATheme.Body = APalette.Body;
  ATheme.Code = APalette.Code;
  ATheme.CardBackground = APalette.CardBackground;
  ATheme.CardBorder = APalette.CardBorder;
  ATheme.UiFontName = u"Segoe UI";
  ATheme.UiFontSize = 9;
  ATheme.CodeFontName = u"Consolas";
  ATheme.CodeFontSize = 8;
}

}  // namespace

void TCorvaniteAIChatTheme::ApplyExcelLight() { ApplyChatPalette(*this, kChatExcelLight); }
void TCorvaniteAIChatTheme::ApplyExcelDark() { ApplyChatPalette(*this, kChatExcelDark); }
void TCorvaniteAIChatTheme::ApplyExcelDarkGray() { ApplyChatPalette(*this, kChatExcelDarkGray); }
void TCorvaniteAIChatTheme::ApplyCorvaniteBrand() { ApplyChatPalette(*this, kChatCorvaniteBrand); }

}  // namespace corvanite
