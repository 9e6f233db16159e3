#pragma once
// The Qt Quick control's rich-text mini bar: the small floating bar over the
// in-place editor that sets the family, size, bold, italic, underline and
// colour of the selected (or next typed) text, grows or shrinks it, and
// picks a fill colour for the cell. Every change goes to the linked editor;
// no part of the bar takes the focus from it.

#include <QQuickItem>

#include <cstdint>

#include "Corvanite.Base.Object.h"
#include "Corvanite.Qt.Export.h"

namespace corvanite {

class TCorvaniteUiTheme;
class TFmxButton;
class TFmxComboBox;
class TFmxCorvaniteInplaceRichEdit;
class TFmxRectangle;

class CORVANITE_QT_API TFmxCorvaniteRichMiniBar : public QQuickItem, public TObject {
 public:
  explicit TFmxCorvaniteRichMiniBar(QQuickItem* AParent = nullptr);

  void LinkEditor(TFmxCorvaniteInplaceRichEdit* AEditor) noexcept { FEditor = AEditor; }
  // Places the bar above the editor's rectangle (in the bar's parent's
  // coordinates), or below it when there is no room above, and shows it.
  void ShowAbove(const QRectF& AEditorRect);
  void SyncFromEditor();
  void ApplyTheme(const TCorvaniteUiTheme* ATheme);

  [[nodiscard]] uint32_t FillColor() const noexcept { return FFillColor; }
  TNotifyEvent OnFillColor;

  [[nodiscard]] TFmxComboBox* FontCombo() const noexcept { return FFontCombo; }
  [[nodiscard]] TFmxComboBox* SizeCombo() const noexcept { return FSizeCombo; }
  [[nodiscard]] TFmxButton* BoldButton() const noexcept { return FBoldBtn; }
  [[nodiscard]] TFmxButton* ColorButton() const noexcept { return FColorBtn; }
  [[nodiscard]] TFmxButton* FillButton() const noexcept { return FFillBtn; }
  [[nodiscard]] uint32_t TextColorStrip() const;
  [[nodiscard]] uint32_t FillColorStrip() const;

  void FontChange();
  void SizeChange();
  void BoldClick();
  void ItalicClick();
  void UnderlineClick();
  void ColorClick();
  void GrowClick();
  void ShrinkClick();
  void FillClick();

 private:
  void BuildUI();
  void ReturnFocus();
  // With a linked editor: the format step on it, the controls synced, the focus back.
  void FormatThenSync(void (*AFormat)(TFmxCorvaniteInplaceRichEdit& AEditor));

  TFmxCorvaniteInplaceRichEdit* FEditor = nullptr;
  TFmxRectangle* FBg = nullptr;
  TFmxComboBox* FFontCombo = nullptr;
  TFmxComboBox* FSizeCombo = nullptr;
  TFmxButton* FBoldBtn = nullptr;
  TFmxButton* FItalicBtn = nullptr;
  TFmxButton* FUnderlineBtn = nullptr;
  TFmxButton* FColorBtn = nullptr;
  TFmxButton* FGrowBtn = nullptr;
  TFmxButton* FShrinkBtn = nullptr;
  TFmxButton* FFillBtn = nullptr;
  TFmxRectangle* FColorBar = nullptr;
  TFmxRectangle* FFillBar = nullptr;
  bool FUpdating = false;
  bool FStripIsThemeColor = false;
  uint32_t FFillColor = 0xFFFFFF00;
};

}  // namespace corvanite
