#pragma once
// TFmxCorvaniteGridView: the Qt Quick item that shows the active sheet of a
// workbook. It owns a TGridController for the workbook it is given, paints
// through TGridRenderer::RenderSheet on a TFmxGridCanvas, hosts its two
// scroll bars as child items, folds repaints under an update count and turns
// Qt Quick's pointer, wheel, key and input-method events into controller
// calls. What it shares with the Widgets view (settings, change tracking,
// pointer and key handling) is TQtGridViewCore; this class implements its
// hooks. Sources: construction, layout, scrolling and painting in
// Corvanite.GridView.Fmx.cpp; mouse, wheel, keys and the in-place edit in
// Corvanite.GridView.Fmx.Input.cpp.
//
// Lengths are device-independent pixels of the item; the controller works in
// grid-local coordinates (origin at the grid area's top-left corner) at a
// base DPI of 96 with the sheet's zoom folded in by the viewport. No handler
// lets an exception out into Qt's event delivery: each one catches it,
// restores its flags and reports it through the dialog service.

#include <QQuickPaintedItem>
#include <QRectF>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "Corvanite.Base.Object.h"
#include "Corvanite.Cell.h"
#include "Corvanite.DataValidation.h"
#include "Corvanite.Grid.Controller.h"
#include "Corvanite.Grid.RowHeightTracker.h"
#include "Corvanite.Grid.Types.h"
#include "Corvanite.HostOptions.h"
#include "Corvanite.Qt.Export.h"
#include "Corvanite.Qt.GridView.h"
#include "Corvanite.Types.h"

namespace corvanite {

class TCorvaniteUiTheme;
class TFmxCorvaniteInplaceRichEdit;
class TFmxCorvaniteRichMiniBar;
class TFmxCorvaniteScrollBar;
class TGridSelection;
class TWorkbook;
class TWorksheet;

class CORVANITE_QT_API TFmxCorvaniteGridView : public QQuickPaintedItem, public TQtGridViewCore {
 public:
  static constexpr float kScrollBarThickness = 15;

  explicit TFmxCorvaniteGridView(QQuickItem* AParent = nullptr);
  ~TFmxCorvaniteGridView() override;
  TFmxCorvaniteGridView(const TFmxCorvaniteGridView&) = delete;
  TFmxCorvaniteGridView& operator=(const TFmxCorvaniteGridView&) = delete;

  // Binds the view (a fresh controller each time); the workbook is not owned
  // and must outlive the binding. The old workbook's sheets lose the handler.
  void SetWorkbook(TWorkbook* AWorkbook);
  void SyncViewSettings() override;
  void RefreshLayout() override;
  // Null is ignored; the theme is not owned and must outlive its use.
  void ApplyTheme(TCorvaniteUiTheme* ATheme);
  using TQtGridViewCore::UpdateScrollbars;

  // The grid area in item coordinates.
  [[nodiscard]] QRectF GridClientRect() const noexcept { return FGridClientRect; }
  [[nodiscard]] TFmxCorvaniteScrollBar* HorzScrollBar() const noexcept { return FScrollHorz; }
  [[nodiscard]] TFmxCorvaniteScrollBar* VertScrollBar() const noexcept { return FScrollVert; }
  // The drawing surface's scale of the last layout: max(10, zoom) / 100.
  [[nodiscard]] float CanvasScale() const;

  void SetCapsuleScrollBar(bool AValue);
  // $AARRGGBB fill behind and under the grid.
  [[nodiscard]] uint32_t SheetBackground() const noexcept { return FSheetBackground; }

  // Every one repaints the whole item; the arguments name what changed.
  void InvalidateCell(int32_t ACol, int32_t ARow) override;
  void InvalidateRange(const TCellRange& ARange) override;
  void InvalidateFromCol(int32_t ACol) override;
  void InvalidateFromRow(int32_t ARow) override;
  void InvalidateAll() override;
  void InvalidateSelectionDelta(const TGridSelection& APrevious) override;
  // Deferred while the update count is held; one repaint follows the outermost EndUpdate.
  void RequestRepaint();
  // Repaints only the part of the grid area given in grid-local pixels (the
  // rest of the item's image stays as it was painted).
  void RequestGridRepaint(const TGridRect& ARect);
  // update() of the whole item, remembered until the paint.
  void WholeUpdate();
  void EndUpdate();
  // How many repaints were requested of the scene (tests tell collapsed repaints apart).
  [[nodiscard]] uint64_t RepaintCount() const noexcept { return FRepaintCount; }

  // Hands the focus to the next (previous) item of the focus chain.
  void ExitToNextControl(bool AForward) override;
  // The hyperlink hint (empty when there is none).
  [[nodiscard]] const QString& HintText() const noexcept { return FHint; }
  // The open edit: its text (empty when none), the commit through the
  // controller (OnEditCommit, then OnCellChanged) and the cancel (OnEditCancel).
  [[nodiscard]] bool IsEditingNow() const;
  [[nodiscard]] std::u16string EditText() const { return GetEditPlainText(); }
  [[nodiscard]] std::u16string GetEditPlainText() const;
  // Replaces the open editor's text without a change event.
  void SetEditPlainText(std::u16string_view AText);
  // Starts an edit of the active cell (where the rules allow) and opens the
  // editor with the text given, or the cell's own with all of it selected.
  void BeginInplaceEdit(std::u16string_view AInitialText);
  void EndInplaceEdit() { CommitActiveEditor(); }
  // All six font attributes to the editor's selection, or to all its text when nothing is selected.
  void ApplyEditFont(const TCellFontInfo& AFont);
  // The cell's validation rule asked about the text of the open edit (dialogs, OnDataValidation).
  [[nodiscard]] bool ValidateEditText(std::u16string_view AText);
  // The formula bar's text shown in the cell while the bar is typed in: the
  // editor opens without the focus; a press on the grid or the End call drops it.
  void SyncFormulaBarPreview(std::u16string_view AText, const TRichTextRuns& ARuns, bool AHasRich);
  void EndFormulaBarPreview();
  [[nodiscard]] bool IsFormulaBarPreview() const noexcept { return FFormulaBarPreview; }
  // A key the owner received, handled as if it had reached the view (Qt key,
  // its text, modifiers); true when the view consumed it.
  bool ProcessKeyDown(int AKey, const QString& AText, Qt::KeyboardModifiers AShift);
  // The small tip item that shows the hyperlink hint (hidden when there is none).
  [[nodiscard]] QQuickItem* HintTip() const noexcept { return FHintTip; }
  [[nodiscard]] TFmxCorvaniteInplaceRichEdit* RichEditor() const noexcept { return FRichEdit; }
  [[nodiscard]] TFmxCorvaniteRichMiniBar* MiniBar() const noexcept { return FMiniBar; }
  // The editor's rich formatting follows it; off hides the mini bar.
  void SetAllowRichTextEdit(bool AValue);
  // A formula is being edited in the cell editor: presses on cells point references.
  [[nodiscard]] bool CanPointPick() const override;
  void RepositionEditor();
  void CommitActiveEditor();
  void CancelInplaceEdit();

  void paint(QPainter* APainter) override;

 protected:
  void geometryChange(const QRectF& ANewGeometry, const QRectF& AOldGeometry) override;
  void mousePressEvent(QMouseEvent* AEvent) override;
  void mouseMoveEvent(QMouseEvent* AEvent) override;
  void mouseReleaseEvent(QMouseEvent* AEvent) override;
  void mouseDoubleClickEvent(QMouseEvent* AEvent) override;
  void hoverMoveEvent(QHoverEvent* AEvent) override;
  void hoverLeaveEvent(QHoverEvent* AEvent) override;
  void wheelEvent(QWheelEvent* AEvent) override;
  void keyPressEvent(QKeyEvent* AEvent) override;
  void inputMethodEvent(QInputMethodEvent* AEvent) override;
  void focusInEvent(QFocusEvent* AEvent) override;

 private:
  // --- TQtGridViewCore's hooks ------------------------------------------------
  void SyncDpi() override;
  void GridSetCursor(Qt::CursorShape AShape) override;
  void GridUnsetCursor() override { unsetCursor(); }
  void GridCapturePointer() override;
  void GridReleasePointer() override;
  void GridShowHint() override { ShowHintTip(FHoverX, FHoverY); }
  void GridHideHint() override;
  void GridSurfaceChanged() override { WholeUpdate(); }
  void UpdateResizeFeedback() override;
  void GridPlaceBars(const TGridScrollBarRange& AVertical, const TGridScrollBarRange& AHorizontal) override;
  void GridScrolled(const TGridPaintedView& ABefore) override;
  void GridPointPress(const TGridHitTest& AHit, Qt::MouseButton AButton, Qt::KeyboardModifiers AShift,
                      bool ADouble) override;
  void GridPointDrag(const TGridHitTest& AHit) override;
  bool GridEndEditForPress() override;
  void GridOpenEditOnDoublePress() override;
  void GridOpenEditor(std::u16string_view AInitialText, TGridEditMode AMode) override;

  // The grid area and the bars' places for the current size (layout steps 2 to 6).
  [[nodiscard]] QRectF ExpectedGridRect() const;
  void UpdateGridLayout();
  void ScrollChange(QObject* ASender);
  void ScrollGrowRequest(QObject* ASender, float ADelta);
  // Runs an event step; an exception is reported through the dialog service
  // after the flags the step may have left set are restored.
  void Guarded(const std::function<void()>& AStep);
  // Item position to grid-local position.
  [[nodiscard]] QPointF GridPoint(const QPointF& AItem) const;

  // Input (Corvanite.GridView.Fmx.Input.cpp).
  void KeyDown(int AKey, const QString& AText, Qt::KeyboardModifiers AShift, bool& AConsumed);
  void TypedText(const std::u16string& AText, bool& AConsumed);
  // Opens the in-place editor over the edit the controller started, with the
  // text given (typed) or the cell's own (F2, double press: all selected).
  void ShowEditor(std::u16string_view AInitialText, TGridEditMode AMode, bool AActivate = true);
  void HideEditor();
  // The boxes of the edited formula's references follow the editor's text;
  // only the cells whose boxes changed are repainted.
  void UpdateFormulaRefHighlights();
  void ShowHintTip(float AX, float AY);
  void RichChanged();
  void RichNavigate();
  void PositionMiniBar();
  void MiniBarFill();
  void EditorExit();
  // Puts the reference in at the end (ANew) or over the one put in last.
  void ApplyPointRef(const std::u16string& ARef, bool ANew);
  void PaintResizeGuide(QPainter& APainter);

  TFmxCorvaniteScrollBar* FScrollHorz = nullptr;  // child items
  TFmxCorvaniteScrollBar* FScrollVert = nullptr;
  uint32_t FSheetBackground = 0xFFFFFFFF;
  uint64_t FRepaintCount = 0;
  bool FWholeUpdatePending = true;
  QRectF FGridClientRect;
  bool FCaptured = false;
  TFmxCorvaniteInplaceRichEdit* FRichEdit = nullptr;  // child item
  TFmxCorvaniteRichMiniBar* FMiniBar = nullptr;  // child item
  QQuickItem* FHintTip = nullptr;  // child item
  float FHoverX = 0;  // the pointer's last place in item coordinates
  float FHoverY = 0;
};

}  // namespace corvanite
