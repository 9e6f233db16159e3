#pragma once
// The Qt Quick control's formula bar: the name box (read-only) and the
// formula editor, two in-place editors in their formula-bar look inside
// rounded frames (a 2-pixel stroke while focused). It shows the selection's
// name or address and the active cell's formula, rich text or value, and
// writes an edit typed into it to the cell as one undoable cell edit, under
// the same permissions and validation as the in-cell editor.

#include <QQuickPaintedItem>

#include <cstdint>
#include <functional>
#include <string>

#include "Corvanite.Base.Object.h"
#include "Corvanite.Cell.h"
#include "Corvanite.CellFormat.h"
#include "Corvanite.DataValidation.h"
#include "Corvanite.Qt.Export.h"

namespace corvanite {

class TCorvaniteUiTheme;
class TFmxCorvaniteInplaceRichEdit;
class TGridController;
class TWorkbook;
struct TFmxFont;

// A frame around one box: fill, stroke of 1 or 2 pixels, corner radius.
class CORVANITE_QT_API TFmxBarFrame : public QQuickPaintedItem {
 public:
  explicit TFmxBarFrame(QQuickItem* AParent = nullptr);
  void SetColors(uint32_t AFill, uint32_t AStroke);
  void SetStrokeThickness(float AValue);
  void SetRadius(float AValue);
  [[nodiscard]] float StrokeThickness() const noexcept { return FStroke; }
  [[nodiscard]] float Radius() const noexcept { return FRadius; }
  [[nodiscard]] uint32_t FillColor() const noexcept { return FFill; }
  [[nodiscard]] uint32_t StrokeColor() const noexcept { return FStrokeColor; }
  void paint(QPainter* APainter) override;

 private:
  uint32_t FFill = 0xFFFFFFFF;
  uint32_t FStrokeColor = 0xFFC0C0C0;
  float FStroke = 1;
  float FRadius = 4;
};

// Asked before an edit of the cell begins in the bar; clearing AAllow vetoes it.
using TFmxBeforeEditEvent = std::function<void(TObject* ASender, int32_t ACol, int32_t ARow, bool& AAllow)>;

class CORVANITE_QT_API TFmxCorvaniteFormulaBar : public QQuickItem, public TObject {
 public:
  explicit TFmxCorvaniteFormulaBar(QQuickItem* AParent = nullptr);
  ~TFmxCorvaniteFormulaBar() override;

  void Link(TWorkbook* AWorkbook, TGridController* AController);
  void UpdateFromSelection();
  void SyncPlainText(std::u16string_view AText);
  [[nodiscard]] std::u16string GetPlainText() const;
  [[nodiscard]] TRichTextRuns GetRuns() const;
  [[nodiscard]] bool HasRichFormatting() const;
  [[nodiscard]] bool HasFormulaEditFocus() const;
  [[nodiscard]] bool HasEditFocus() const;
  void ApplyEditFont(const TCellFontInfo& AFont);
  void RefreshLayout() { DoResize(); }
  void ApplyTheme(const TCorvaniteUiTheme* ATheme);
  void ApplyFont(const TFmxFont* AFont);
  [[nodiscard]] float PreferredHeight() const;
  void FitToFont();
  [[nodiscard]] float TargetHeight() const noexcept { return FTargetHeight; }
  void SetTargetHeight(float AValue);

  // The control's permissions beside the cell's own: a read-only control or
  // snapshot makes the formula editor read-only; the before-edit event may
  // veto an edit; a commit passes the cell's validation.
  void SetReadOnly(bool AValue);
  [[nodiscard]] bool ReadOnly() const noexcept { return FReadOnly; }
  TFmxBeforeEditEvent OnBeforeEdit;
  TCorvaniteDataValidationEvent OnDataValidation;

  TNotifyEvent OnFormulaEdited;
  TNotifyEvent OnCancelled;
  TNotifyEvent OnTextChanged;

  [[nodiscard]] TFmxCorvaniteInplaceRichEdit* AddressEdit() const noexcept { return FAddressEdit; }
  [[nodiscard]] TFmxCorvaniteInplaceRichEdit* FormulaEdit() const noexcept { return FFormulaEdit; }
  [[nodiscard]] TFmxBarFrame* AddressFrame() const noexcept { return FAddressFrame; }
  [[nodiscard]] TFmxBarFrame* FormulaFrame() const noexcept { return FFormulaFrame; }
  [[nodiscard]] const TCellFontInfo& BarFont() const noexcept { return FBarFont; }

 protected:
  void geometryChange(const QRectF& ANewGeometry, const QRectF& AOldGeometry) override;

 private:
  void ConfigureEditor(TFmxCorvaniteInplaceRichEdit* AEditor, bool AReadOnly);
  void DoResize();
  void SyncEditFrame(TFmxBarFrame* AFrame, float AX, float AY, float AW, float AH,
                     TFmxCorvaniteInplaceRichEdit* AEditor);
  [[nodiscard]] bool CanEditActiveCell() const;
  [[nodiscard]] bool AskBeforeEdit();
  void EnsureEditStarted();
  void CommitFormulaEdit();
  void SyncFocusedBorder();
  void FormulaChanged();
  void FormulaCancel();
  void FormulaEnter();
  void FormulaExit();

  TWorkbook* FWorkbook = nullptr;
  TGridController* FController = nullptr;
  QQuickPaintedItem* FBarBg = nullptr;
  TFmxBarFrame* FAddressFrame = nullptr;
  TFmxBarFrame* FFormulaFrame = nullptr;
  TFmxCorvaniteInplaceRichEdit* FAddressEdit = nullptr;
  TFmxCorvaniteInplaceRichEdit* FFormulaEdit = nullptr;
  bool FUpdating = false;
  bool FEditStarted = false;
  bool FCommitting = false;
  bool FVetoed = false;
  bool FReadOnly = false;
  TCell FOldCell;
  std::u16string FShownText;  // what the formula box was loaded with
  TRichTextRuns FShownRuns;
  TCellFontInfo FBarFont;
  uint32_t FBarText = 0xFF000000;
  uint32_t FBarBackground = 0xFFFFFFFF;
  float FTargetHeight = 0;
};

}  // namespace corvanite
