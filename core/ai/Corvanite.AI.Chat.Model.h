#pragma once
// The chat panel's models, free of any user interface: the transcript of a
// conversation (messages, tool calls with their results, one trailing status
// line) and the panel's colour and font theme. A host fills the transcript
// from the agent's events; views listen to OnChanged and draw it. Used on the
// user-interface thread only.

#include "Corvanite.AI.Types.h"
#include "Corvanite.Base.Object.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace corvanite {

enum TCorvaniteAIChatItemKind : uint8_t { cikSystem, cikUser, cikAssistant, cikTool, cikError, cikStatus };

enum TCorvaniteAIChatToolState : uint8_t { ctsRunning, ctsDone, ctsDenied, ctsFailed };

// One entry of a transcript. Every property write raises Revision to a value
// no item has had before, so a view can tell an item it has laid out from a
// changed one (or from a new item at the same address).
class TCorvaniteAIChatItem : public TObject {
 public:
  TCorvaniteAIChatItem();

  [[nodiscard]] TCorvaniteAIChatItemKind GetKind() const noexcept { return FKind; }
  void SetKind(TCorvaniteAIChatItemKind AValue);
  // Markdown for system, user, assistant and error items; the status line of a status item.
  [[nodiscard]] const std::u16string& GetText() const noexcept { return FText; }
  void SetText(std::u16string_view AValue);
  [[nodiscard]] const std::u16string& GetToolName() const noexcept { return FToolName; }
  void SetToolName(std::u16string_view AValue);
  [[nodiscard]] const std::u16string& GetToolCallId() const noexcept { return FToolCallId; }
  void SetToolCallId(std::u16string_view AValue);
  [[nodiscard]] const std::u16string& GetArgumentsJson() const noexcept { return FArgumentsJson; }
  void SetArgumentsJson(std::u16string_view AValue);
  [[nodiscard]] const std::u16string& GetResultText() const noexcept { return FResultText; }
  void SetResultText(std::u16string_view AValue);
  [[nodiscard]] TCorvaniteAIChatToolState GetToolState() const noexcept { return FToolState; }
  void SetToolState(TCorvaniteAIChatToolState AValue);
  // A tool item shows its arguments and result only when expanded.
  [[nodiscard]] bool GetExpanded() const noexcept { return FExpanded; }
  void SetExpanded(bool AValue);
  // 0..100 for a status item (a write is stored as it is given).
  [[nodiscard]] int32_t GetProgressPercent() const noexcept { return FProgressPercent; }
  void SetProgressPercent(int32_t AValue);
  [[nodiscard]] bool GetProgressIndeterminate() const noexcept { return FProgressIndeterminate; }
  void SetProgressIndeterminate(bool AValue);

  [[nodiscard]] uint64_t Revision() const noexcept { return FRevision; }

 private:
  void Touch() noexcept;

  TCorvaniteAIChatItemKind FKind = cikSystem;
  std::u16string FText;
  std::u16string FToolName;
  std::u16string FToolCallId;
  std::u16string FArgumentsJson;
  std::u16string FResultText;
  TCorvaniteAIChatToolState FToolState = ctsRunning;
  bool FExpanded = false;
  int32_t FProgressPercent = 0;
  bool FProgressIndeterminate = false;
  uint64_t FRevision = 0;
};

class TCorvaniteAIChatTranscript;
using TCorvaniteAIChatTranscriptChangeEvent = std::function<void(TCorvaniteAIChatTranscript* ASender)>;

// The conversation as a list that owns its items: the pointers Items and the
// Add operations return stay valid until the item is removed (Clear,
// ClearStatus) or the transcript is destroyed. Every operation that changes
// the list raises OnChanged once it is done.
class TCorvaniteAIChatTranscript : public TObject {
 public:
  TCorvaniteAIChatTranscript() = default;
  TCorvaniteAIChatTranscript(const TCorvaniteAIChatTranscript&) = delete;
  TCorvaniteAIChatTranscript& operator=(const TCorvaniteAIChatTranscript&) = delete;
  ~TCorvaniteAIChatTranscript() override;

  void Clear();
  [[nodiscard]] int32_t Count() const noexcept { return static_cast<int32_t>(FItems.size()); }
  // The item at a 0-based index; std::out_of_range outside the list.
  [[nodiscard]] TCorvaniteAIChatItem* Items(int32_t AIndex) const;

  TCorvaniteAIChatItem* AddSystem(std::u16string_view AText);
  TCorvaniteAIChatItem* AddUser(std::u16string_view AText);
  TCorvaniteAIChatItem* AddAssistant(std::u16string_view AText);
  TCorvaniteAIChatItem* AddError(std::u16string_view AText);

  // Updates the status item at the end of the list, or appends one; the
  // percent is clamped to 0..100.
  TCorvaniteAIChatItem* SetStatus(std::u16string_view AText, int32_t APercent, bool AIndeterminate);
  // Removes the last item when it is a status item (and only then raises OnChanged).
  void ClearStatus();

  TCorvaniteAIChatItem* AddToolStart(const TCorvaniteAIToolCall& ACall);
  // The latest running tool item with that call id, or, for an empty id,
  // that tool name (both ignoring ASCII case); nullptr when there is none.
  [[nodiscard]] TCorvaniteAIChatItem* FindRunningTool(std::u16string_view ACallId, std::u16string_view AName) const;
  // Completes the running item of the call (appending one through
  // AddToolStart when none runs) with the result and the state it names.
  void CompleteTool(const TCorvaniteAIToolCall& ACall, std::u16string_view AResult);

  TCorvaniteAIChatTranscriptChangeEvent OnChanged;

 private:
  TCorvaniteAIChatItem* Append(TCorvaniteAIChatItemKind AKind, std::u16string_view AText);
  void Changed();

  std::vector<std::unique_ptr<TCorvaniteAIChatItem>> FItems;
};

// The chat panel's colours ($00BBGGRR, low byte red) and fonts; a new theme
// holds the light palette.
class TCorvaniteAIChatTheme : public TObject {
 public:
  TCorvaniteAIChatTheme() { ApplyExcelLight(); }

  void ApplyExcelLight();
  void ApplyExcelDark();
  void ApplyExcelDarkGray();
  void ApplyCorvaniteBrand();

  uint32_t Background = 0;      // panel and view background
  uint32_t RoleYou = 0;         // accent and label of user items
  uint32_t RoleAgent = 0;       // accent and label of assistant and status items
  uint32_t RoleTool = 0;        // accent and label of tool items
  uint32_t RoleSystem = 0;      // accent and label of system items; a host's secondary label text
  uint32_t RoleError = 0;       // accent, label and body text of error items
  uint32_t Body = 0;            // body text
  uint32_t Code = 0;            // inline code text
  uint32_t CardBackground = 0;  // card background (a host's panels; tool bubbles on light backgrounds)
  uint32_t CardBorder = 0;      // card and bubble border tint
  std::u16string UiFontName;
  float UiFontSize = 0;  // points
  std::u16string CodeFontName;
  float CodeFontSize = 0;  // points
};

}  // namespace corvanite
