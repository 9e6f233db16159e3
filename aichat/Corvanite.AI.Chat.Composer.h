#pragma once
// The chat composer: a memo for typing a message to the assistant, Send and
// Stop buttons, and a progress row that appears while the agent works and
// grows the composer by its height. It knows nothing of the agent: it raises
// OnSend and OnStop, and the host drives its busy state and progress. Its
// height is fixed, so a parent layout follows it.

#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace corvanite {

class TCorvaniteAIChatComposer : public QWidget {
 public:
  using TComposerEvent = std::function<void(TCorvaniteAIChatComposer* ASender)>;

  explicit TCorvaniteAIChatComposer(QWidget* AParent = nullptr);
  TCorvaniteAIChatComposer(const TCorvaniteAIChatComposer&) = delete;
  TCorvaniteAIChatComposer& operator=(const TCorvaniteAIChatComposer&) = delete;
  ~TCorvaniteAIChatComposer() override;

  // Colours are $00BBGGRR; an empty font name keeps the memo's font.
  void ApplyChrome(uint32_t APanelBg, uint32_t AEditBg, uint32_t AText, std::u16string_view AFontName);
  void Clear();
  // Busy: Send disabled, Stop enabled, the memo read-only; leaving it clears the progress row.
  void SetBusy(bool ABusy);
  [[nodiscard]] bool GetBusy() const;
  void SetProgress(int32_t APercent, std::u16string_view AStatus, bool AIndeterminate);
  void ClearProgress();

  [[nodiscard]] std::u16string GetText() const;
  void SetText(std::u16string_view AText);

  // The components, as the form names them.
  [[nodiscard]] QWidget* ProgressHost() const noexcept { return FProgressHost; }
  [[nodiscard]] QLabel* LblProgress() const noexcept { return FLblProgress; }
  [[nodiscard]] QProgressBar* ProgressBar() const noexcept { return FProgressBar; }
  [[nodiscard]] QWidget* Buttons() const noexcept { return FButtons; }
  [[nodiscard]] QPushButton* BtnStop() const noexcept { return FBtnStop; }
  [[nodiscard]] QPushButton* BtnSend() const noexcept { return FBtnSend; }
  [[nodiscard]] QPlainTextEdit* Memo() const noexcept { return FMemo; }
  // The progress row's height (0 while hidden).
  [[nodiscard]] int32_t ProgressRowHeight() const noexcept { return FRowHeight; }

  TComposerEvent OnSend;
  TComposerEvent OnStop;

 protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

 private:
  void BtnSendClick();
  void BtnStopClick();
  void SetRowHeight(int32_t AHeight);

  QWidget* FProgressHost = nullptr;
  QLabel* FLblProgress = nullptr;
  QProgressBar* FProgressBar = nullptr;
  QWidget* FButtons = nullptr;
  QPushButton* FBtnStop = nullptr;
  QPushButton* FBtnSend = nullptr;
  QPlainTextEdit* FMemo = nullptr;
  int32_t FRowHeight = 0;
};

}  // namespace corvanite
