#pragma once
// TCorvaniteFormulaBar: the strip above the grid with the name box (where the
// selection is) and the formula editor (what the active cell holds). Both are
// in-place rich editors drawn inside rounded frames the bar paints itself. A
// commit in the bar writes the active cell as one undoable edit, read by the
// same rules as a commit in the cell; the owner answers who may edit and
// whether a text passes the cell's validation.
//
// Lengths are Qt's logical pixels, scaled by MulDiv(n, max(96, ppi), 96).

#include <QFont>
#include <QRect>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

#include "Corvanite.Base.Object.h"
#include "Corvanite.Cell.h"
#include "Corvanite.CellFormat.h"

namespace corvanite {

class TCorvaniteInplaceRichEdit;
class TCorvaniteUiTheme;
class TGridController;
class TWorkbook;

class TCorvaniteFormulaBar : public QWidget, public TObject {
 public:
  explicit TCorvaniteFormulaBar(QWidget* AParent = nullptr);
  ~TCorvaniteFormulaBar() override;
  TCorvaniteFormulaBar(const TCorvaniteFormulaBar&) = delete;
  TCorvaniteFormulaBar& operator=(const TCorvaniteFormulaBar&) = delete;

  // Neither is owned; both must outlive the link.
  void Link(TWorkbook* AWorkbook, TGridController* AController);
  [[nodiscard]] TWorkbook* Workbook() const noexcept { return FWorkbook; }
  [[nodiscard]] TGridController* Controller() const noexcept { return FController; }
  // Reloads the name box and the formula editor from the active cell; an
  // uncommitted edit is dropped.
  void UpdateFromSelection();
  // Puts the text into the formula editor without a change event (the in-cell editor's mirror).
  void SyncPlainText(std::u16string_view AText);
  [[nodiscard]] std::u16string GetPlainText() const;
  [[nodiscard]] TRichTextRuns GetRuns() const;
  [[nodiscard]] bool HasRichFormatting() const;
  [[nodiscard]] bool HasFormulaEditFocus() const;
  [[nodiscard]] bool HasEditFocus() const;
  // Formats the selected text of the bar (all of it when nothing is selected).
  void ApplyEditFont(const TCellFontInfo& AFont);
  // Null is ignored.
  void ApplyTheme(const TCorvaniteUiTheme* ATheme);
  void ApplyFont(const QFont& AFont);
  [[nodiscard]] int32_t PreferredHeight() const;
  [[nodiscard]] int32_t FormulaBarGridGap() const;
  void FitToFont();
  void RefreshLayout();
  [[nodiscard]] int32_t TargetHeight() const noexcept { return FTargetHeight; }
  void SetTargetHeight(int32_t AValue);
  // The text the name box shows for the current selection.
  [[nodiscard]] std::u16string SelectionIndicatorText() const;
  // A resolution above 0 stands in for the screen's (tests).
  void SetPixelsPerInchOverride(int32_t AValue);
  [[nodiscard]] int32_t CurrentPixelsPerInch() const;

  [[nodiscard]] TCorvaniteInplaceRichEdit* AddressEdit() const noexcept { return FAddressEdit; }
  [[nodiscard]] TCorvaniteInplaceRichEdit* FormulaEdit() const noexcept { return FFormulaEdit; }
  [[nodiscard]] QRect AddressFrame() const noexcept { return FAddressFrame; }
  [[nodiscard]] QRect FormulaFrame() const noexcept { return FFormulaFrame; }
  [[nodiscard]] bool EditStarted() const noexcept { return FEditStarted; }
  [[nodiscard]] const TCellFontInfo& BarFont() const noexcept { return FBarFont; }
  [[nodiscard]] uint32_t BorderColor() const noexcept { return FBorderColor; }
  [[nodiscard]] uint32_t BarColor() const noexcept { return FColor; }

  TNotifyEvent OnFormulaEdited;
  TNotifyEvent OnCancelled;
  TNotifyEvent OnTextChanged;
  // The owner's word on whether the active cell may be edited from the bar
  // (besides the controller's own rule); unset allows.
  std::function<bool(TObject* ASender, int32_t ACol, int32_t ARow)> OnCanEdit;
  // Checks a text against the cell's validation before a commit; false keeps the edit open.
  std::function<bool(TObject* ASender, int32_t ACol, int32_t ARow, const std::u16string& AText)> OnValidate;

 protected:
  void resizeEvent(QResizeEvent* AEvent) override;
  void paintEvent(QPaintEvent* AEvent) override;
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

 private:
  [[nodiscard]] int32_t Scaled(int32_t AValue) const;
  [[nodiscard]] int32_t FontHeightPx() const;
  [[nodiscard]] bool CanEditActiveCell() const;
  void ConfigureEditor(TCorvaniteInplaceRichEdit* AEditor, bool AReadOnly);
  void LayoutEditors();
  void PaintEditFrame(QPainter& APainter, const QRect& AFrame, bool AFocused);
  void FormulaChanged();
  void EnsureEditStarted();
  void CommitFormulaEdit();
  void FormulaCancel();
  void FormulaFocusIn();
  void FormulaFocusOut();

  TWorkbook* FWorkbook = nullptr;
  TGridController* FController = nullptr;
  TCorvaniteInplaceRichEdit* FAddressEdit = nullptr;  // child widgets
  TCorvaniteInplaceRichEdit* FFormulaEdit = nullptr;
  bool FUpdating = false;
  bool FEditStarted = false;
  bool FCommitting = false;
  TCell FOldCell;
  uint32_t FBorderColor = 0xC0C0C0;
  uint32_t FColor = 0xFFFFFF;
  uint32_t FTextColor = 0x000000;
  uint32_t FEditColor = 0xFFFFFF;
  QRect FAddressFrame;
  QRect FFormulaFrame;
  QFont FFont;
  TCellFontInfo FBarFont;
  int32_t FTargetHeight = 0;
  int32_t FPpiOverride = 0;
};

}  // namespace corvanite
