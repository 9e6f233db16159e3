#pragma once
// The floating format bar shown above the in-place rich editor while a text
// (not a formula) is edited: font and size lists, bold, italic, underline,
// text colour, grow and shrink, and the cell's fill colour. Font changes go
// straight into the editor's selection; the fill colour is reported through
// OnFillColor. The bar is a child of the grid view whose controls take no
// focus: a press on it leaves the focus with the editor, and every action
// hands the focus back to the editor. Lengths are 96-per-inch design pixels
// scaled by MulDiv(n, max(96, ppi), 96).

#include <QWidget>

#include <cstdint>
#include <functional>

#include "Corvanite.Base.Object.h"

class QComboBox;
class QToolButton;

namespace corvanite {

class TCorvaniteInplaceRichEdit;
class TCorvaniteUiTheme;

class TCorvaniteRichMiniBar : public QWidget, public TObject {
 public:
  // The fonts offered, in list order.
  static constexpr const char16_t* kFontNames[] = {u"Calibri", u"Arial",    u"Times New Roman", u"Perpetua",
                                                   u"Georgia", u"Cambria", u"Segoe UI"};

  explicit TCorvaniteRichMiniBar(QWidget* AParent = nullptr);
  ~TCorvaniteRichMiniBar() override;

  // Not owned.
  void LinkEditor(TCorvaniteInplaceRichEdit* AEditor);
  [[nodiscard]] TCorvaniteInplaceRichEdit* Editor() const noexcept { return FEditor; }
  void RefreshLayout();
  // Places the bar above the editor's rectangle (in the parent's client
  // coordinates), below it when there is no room above, and shows it.
  void ShowAbove(const QRect& AEditorClientRect);
  // Shows the font at the editor's caret.
  void SyncFromEditor();
  void ApplyTheme(const TCorvaniteUiTheme* ATheme);

  [[nodiscard]] int32_t CurrentPixelsPerInch() const;
  // Above 0 replaces the screen's resolution (tests, hosts that scale themselves).
  void SetPixelsPerInchOverride(int32_t AValue);

  // Surface colours ($00BBGGRR).
  [[nodiscard]] uint32_t FillColor() const noexcept { return FFillColor; }
  void SetFillColor(uint32_t AValue) noexcept { FFillColor = AValue; }
  TNotifyEvent OnFillColor;
  // Chooses a colour starting at the one given; false when cancelled. A
  // colour dialog unless the host (or a test) sets its own.
  std::function<bool(uint32_t& AColor)> PickTextColor;
  std::function<bool(uint32_t& AColor)> PickFillColor;

  // The controls, null until built (the first window or show).
  [[nodiscard]] QComboBox* FontCombo() const noexcept { return FFontCombo; }
  [[nodiscard]] QComboBox* SizeCombo() const noexcept { return FSizeCombo; }
  [[nodiscard]] QToolButton* BoldButton() const noexcept { return FBoldBtn; }
  [[nodiscard]] QToolButton* ItalicButton() const noexcept { return FItalicBtn; }
  [[nodiscard]] QToolButton* UnderlineButton() const noexcept { return FUnderlineBtn; }
  [[nodiscard]] QToolButton* ColorButton() const noexcept { return FColorBtn; }
  [[nodiscard]] QToolButton* GrowButton() const noexcept { return FGrowBtn; }
  [[nodiscard]] QToolButton* ShrinkButton() const noexcept { return FShrinkBtn; }
  [[nodiscard]] QToolButton* FillButton() const noexcept { return FFillBtn; }
  [[nodiscard]] QWidget* ColorStrip() const noexcept { return FColorBar; }
  [[nodiscard]] QWidget* FillStrip() const noexcept { return FFillBar; }
  void EnsureUI();

  // The actions behind the controls.
  void FontChange();
  void SizeChange();
  void BoldClick();
  void ItalicClick();
  void UnderlineClick();
  void ColorClick();
  void GrowClick();
  void ShrinkClick();
  void FillClick();

 protected:
  void paintEvent(QPaintEvent* AEvent) override;
  void showEvent(QShowEvent* AEvent) override;

 private:
  [[nodiscard]] int32_t S(int32_t AValue) const;
  void BuildUI();
  void LayoutControls();
  void FocusEditor();
  // With a linked editor: bold, italic or underline (one mask bit) on or off
  // for the selection, then the controls synced and the focus back.
  void ApplyStyle(int32_t AMask, bool AOn);
  // With a linked editor: the font grown by ADelta points (the whole text
  // when nothing is selected), then synced and the focus back.
  void GrowBy(float ADelta);
  // A list shows the text, inserting it first when missing.
  void ShowInList(QComboBox* ACombo, const QString& AText);

  TCorvaniteInplaceRichEdit* FEditor = nullptr;
  QWidget* FHost = nullptr;
  QComboBox* FFontCombo = nullptr;
  QComboBox* FSizeCombo = nullptr;
  QToolButton* FBoldBtn = nullptr;
  QToolButton* FItalicBtn = nullptr;
  QToolButton* FUnderlineBtn = nullptr;
  QToolButton* FColorBtn = nullptr;
  QToolButton* FFillBtn = nullptr;
  QToolButton* FGrowBtn = nullptr;
  QToolButton* FShrinkBtn = nullptr;
  QWidget* FColorBar = nullptr;
  QWidget* FFillBar = nullptr;
  bool FUpdating = false;
  uint32_t FFillColor = 0x00FFFF;
  uint32_t FBgColor = 0xF0F0F0;
  uint32_t FBorderColor = 0xA0A0A0;
  int32_t FPpiOverride = 0;
};

}  // namespace corvanite
