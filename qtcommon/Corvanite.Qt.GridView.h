#pragma once
// TQtGridViewCore: what the grid views of both Qt controls do alike. It owns
// the controller of the bound workbook and the view's settings, listens to
// every sheet's changes, turns pointer and key input in grid coordinates into
// controller calls with the cursors, repaints and events that follow, runs
// the 60-ms auto-scroll while a drag rests outside the data, keeps the
// hyperlink hover and edits drawings. Each control derives from it beside its
// toolkit class (a QWidget or a QQuickItem) and implements the hooks for what
// truly differs: cursors, pointer capture, focus, hints, repaints, layout and
// the in-place editor. Events are raised with the view as sender.
//
// Sources: state, binding and change tracking in Corvanite.Qt.GridView.cpp,
// the pointer in .Mouse.cpp, the keys in .Keys.cpp.

#include <QString>
#include <QTimer>
#include <Qt>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Corvanite.Base.Object.h"
#include "Corvanite.Cell.h"
#include "Corvanite.DataValidation.h"
#include "Corvanite.Grid.Controller.h"
#include "Corvanite.Grid.RowHeightTracker.h"
#include "Corvanite.Grid.Types.h"
#include "Corvanite.Grid.ViewRules.h"
#include "Corvanite.HostOptions.h"
#include "Corvanite.Qt.ClipboardEngine.h"
#include "Corvanite.Qt.Export.h"
#include "Corvanite.Types.h"

namespace corvanite {

class TGridSelection;
class TSheetDrawing;
class TWorkbook;
class TWorksheet;
struct TWorksheetBlockChange;

class CORVANITE_QT_API TQtGridViewCore : public TObject {
 public:
  static constexpr int kSelectScrollIntervalMs = 60;

  // The control's clipboard service, used by the clipboard keys.
  struct TClipboardOps {
    void (*CopySelection)(TWorkbook*, TWorksheet*, const TGridSelection*, const TCorvaniteStyleSheet*) = nullptr;
    void (*PasteToSelection)(TWorkbook*, TWorksheet*, const TGridSelection*, TCorvanitePasteMode) = nullptr;
    void (*CopyDrawing)(const TSheetDrawing*) = nullptr;
    bool (*HasDrawingClip)() = nullptr;
    int32_t (*PasteDrawing)(TWorkbook*, TWorksheet*, int32_t, int32_t) = nullptr;
    // The operations of a clipboard class's static members of these names.
    template <class TClipboard>
    [[nodiscard]] static TClipboardOps Of() {
      return TClipboardOps{&TClipboard::CopySelection, &TClipboard::PasteToSelection, &TClipboard::CopyDrawing,
                           &TClipboard::HasDrawingClip, &TClipboard::PasteDrawing};
    }
  };

  // The controller's code of a Qt key; 0 for keys it has no code for.
  [[nodiscard]] static uint16_t ControllerKeyOf(int AKey) noexcept;
  // Keys that are commands, whatever text the platform attaches to them.
  [[nodiscard]] static bool IsCommandKey(int AKey) noexcept;

  explicit TQtGridViewCore(const TClipboardOps& AClipboard);
  ~TQtGridViewCore() override;
  TQtGridViewCore(const TQtGridViewCore&) = delete;
  TQtGridViewCore& operator=(const TQtGridViewCore&) = delete;

  // Null while no workbook is bound.
  [[nodiscard]] TGridController* Controller() const noexcept { return FController.get(); }
  [[nodiscard]] TWorkbook* Workbook() const noexcept { return FWorkbook; }

  [[nodiscard]] bool ReadOnly() const noexcept { return FReadOnly; }
  void SetReadOnly(bool AValue) noexcept { FReadOnly = AValue; }
  [[nodiscard]] bool AllowCopy() const noexcept { return FAllowCopy; }
  void SetAllowCopy(bool AValue) noexcept { FAllowCopy = AValue; }
  [[nodiscard]] bool AllowPaste() const noexcept { return FAllowPaste; }
  void SetAllowPaste(bool AValue) noexcept { FAllowPaste = AValue; }
  [[nodiscard]] bool AllowRichTextEdit() const noexcept { return FAllowRichTextEdit; }
  // Read from and written to the controller: emDown without one, a write without one is dropped.
  [[nodiscard]] TCorvaniteEnterMoves EnterMoves() const;
  void SetEnterMoves(TCorvaniteEnterMoves AValue);
  [[nodiscard]] TCorvaniteTabKey TabKey() const noexcept { return FTabKey; }
  void SetTabKey(TCorvaniteTabKey AValue) noexcept { FTabKey = AValue; }
  [[nodiscard]] bool ShowHorzScrollBar() const noexcept { return FShowHorzScrollBar; }
  void SetShowHorzScrollBar(bool AValue);
  [[nodiscard]] bool ShowVertScrollBar() const noexcept { return FShowVertScrollBar; }
  void SetShowVertScrollBar(bool AValue);
  [[nodiscard]] bool ExternalHorzScrollBar() const noexcept { return FExternalHorzScrollBar; }
  // The owner places the horizontal bar itself; no room is kept for it.
  void SetExternalHorzScrollBar(bool AValue);
  [[nodiscard]] bool CapsuleScrollBar() const noexcept { return FCapsuleScrollBar; }
  // Surface colours ($00BBGGRR), handed to the controller.
  [[nodiscard]] uint32_t GridLineColor() const noexcept { return FGridLineColor; }
  void SetGridLineColor(uint32_t AValue);
  [[nodiscard]] uint32_t FreezeLineColor() const noexcept { return FFreezeLineColor; }
  void SetFreezeLineColor(uint32_t AValue);
  [[nodiscard]] bool AutoRowHeight() const noexcept { return FAutoRowHeight; }
  void SetAutoRowHeight(bool AValue);
  // At 96 DPI and 100 % zoom; values below 1 store 1.
  [[nodiscard]] int32_t RowHeaderWidth() const noexcept { return FRowHeaderWidth; }
  void SetRowHeaderWidth(int32_t AValue);
  [[nodiscard]] int32_t ColHeaderHeight() const noexcept { return FColHeaderHeight; }
  void SetColHeaderHeight(int32_t AValue);
  [[nodiscard]] bool AutoRowHeaderWidth() const noexcept { return FAutoRowHeaderWidth; }
  void SetAutoRowHeaderWidth(bool AValue);
  [[nodiscard]] bool LiveRowColResize() const noexcept { return FLiveRowColResize; }
  void SetLiveRowColResize(bool AValue);

  // The layout and the repaints, by each control.
  virtual void SyncViewSettings() = 0;
  virtual void RefreshLayout() = 0;
  // The bars in step with the viewport, in row and column units.
  void UpdateScrollbars();
  virtual void InvalidateCell(int32_t ACol, int32_t ARow) = 0;
  virtual void InvalidateRange(const TCellRange& ARange) = 0;
  virtual void InvalidateFromCol(int32_t ACol) = 0;
  virtual void InvalidateFromRow(int32_t ARow) = 0;
  virtual void InvalidateAll() = 0;
  // After an input step that may have moved the selection: repaints what the old and new selection cover.
  virtual void InvalidateSelectionDelta(const TGridSelection& APrev) = 0;
  // Repaints are only noted while the count is held; the control's EndUpdate repaints once.
  void BeginUpdate() noexcept { ++FUpdateLock; }
  [[nodiscard]] bool IsUpdating() const noexcept { return FUpdateLock > 0; }

  // The sheets' change handler. A formula result stored again unchanged is
  // passed over; a new result measures its row only where the value decides
  // the height; under the update hold rows are measured once when it ends.
  void WorksheetChanged(TObject* ASender, const TCellAddress& AAddress, const TCell& AOldCell, const TCell& ANewCell);
  // A block edit of a sheet: the change of many cells taken as one.
  void WorksheetBlockChanged(TObject* ASender, const TWorksheetBlockChange& AChange);
  void ShowChange(const TGridChangeRepaint& ARepaint);
  // Installs the handlers on every sheet of the bound workbook (after sheets were added, copied or loaded).
  void BindSheetChangeHandlers();
  void UnbindSheetChangeHandlers();
  // Every used row's automatic height, measuring only the rows changed since
  // the last call where that gives the same heights.
  void RefreshAutoRowHeights(bool AAllowShrink);
  [[nodiscard]] bool HasLastCellChange() const noexcept { return FLastChange.Has; }
  [[nodiscard]] TCellAddress LastChangeAddress() const noexcept { return FLastChange.Address; }
  [[nodiscard]] const TCellValue& LastOldValue() const noexcept { return FLastChange.OldValue; }
  [[nodiscard]] const TCellValue& LastNewValue() const noexcept { return FLastChange.NewValue; }
  // How many changes have been recorded so far (an owner tells a fresh record
  // from one it has seen, and one cell's change from many).
  [[nodiscard]] uint64_t CellChangeCount() const noexcept { return FCellChangeCount; }
  // The sheet index passed with cell and drawing events: the active one, -1 without a workbook.
  [[nodiscard]] int32_t EventSheetIndex() const noexcept;

  // The rule every way into an edit checks: a controller, not read-only, the
  // active cell editable, then OnBeforeEdit (asked only when that allowed it).
  bool CanStartEdit();
  // The moves after Enter (by EnterMoves) and Tab (one column), the active
  // cell kept in view; shared with the editor's navigation.
  void ApplyEnterMove(bool ABackward);
  void ApplyTabMove(bool ABackward);
  // Hands the focus to the next (previous) control of the window's tab order.
  virtual void ExitToNextControl(bool AForward) = 0;
  // A formula is being edited in the cell editor: presses on cells point references.
  [[nodiscard]] virtual bool CanPointPick() const = 0;

  // One step of the auto-scroll while a selection or fill drag rests outside
  // the data area (the 60-ms timer's tick; tests call it directly).
  void SelectScrollTimerTick();
  [[nodiscard]] bool SelectScrollTimerActive() const { return FSelectScrollTimer.isActive(); }
  [[nodiscard]] const QTimer& SelectScrollTimer() const noexcept { return FSelectScrollTimer; }
  // A chart's selected legend steps clockwise; a chart title or a drawing's name is asked for.
  void EditSelectedDrawing();
  // The cell whose link the hint shows ((-1, -1) when none).
  [[nodiscard]] TCellAddress HyperlinkHoverCell() const noexcept { return FHoverLinkCell; }

  TNotifyEvent OnSelectionChanged;
  TNotifyEvent OnCellChanged;
  TNotifyEvent OnLayoutChanged;
  TNotifyEvent OnViewportChanged;
  // Asked first for a key while no cell is edited (and with Qt::Key_ZoomIn or
  // Qt::Key_ZoomOut for Ctrl with the wheel); true when the host took it.
  std::function<bool(int AKey, Qt::KeyboardModifiers AModifiers)> OnShortcutKey;
  TNotifyEvent OnEditTextChanged;
  TCorvaniteBeforeEditEvent OnBeforeEdit;
  TNotifyEvent OnEditStart;
  TNotifyEvent OnEditCommit;
  TNotifyEvent OnEditCancel;
  TCorvaniteHyperlinkClickEvent OnHyperlinkClick;
  TCorvaniteDataValidationEvent OnDataValidation;
  TCorvaniteCellClickEvent OnCellClick;
  TCorvaniteCellClickEvent OnCellDblClick;
  TCorvaniteDrawingClickEvent OnDrawingClick;

 protected:
  // --- Hooks each control implements ---------------------------------------
  virtual void SyncDpi() = 0;
  virtual void GridSetCursor(Qt::CursorShape AShape) = 0;
  virtual void GridUnsetCursor() = 0;
  // Pointer capture while a drag runs (a widget has it implicitly).
  virtual void GridCapturePointer() {}
  virtual void GridReleasePointer() {}
  // Shows FHint as the hyperlink hint, and takes it away.
  virtual void GridShowHint() = 0;
  virtual void GridHideHint() = 0;
  // The whole grid area after a surface colour changed.
  virtual void GridSurfaceChanged() = 0;
  // While a resize drag moves: the band it changes, or the guide line.
  virtual void UpdateResizeFeedback() = 0;
  // The bars' ranges placed on the control's own bars.
  virtual void GridPlaceBars(const TGridScrollBarRange& AVertical, const TGridScrollBarRange& AHorizontal) = 0;
  // After the viewport moved from ABefore: the editor follows its cell and what moved is repainted.
  virtual void GridScrolled(const TGridPaintedView& ABefore) = 0;
  // A left press at the grid point on a drop button raised its event: the press ends.
  virtual bool GridDropButtonPress(float AX, float AY);
  // A left press on a cell while a formula is edited points a reference.
  virtual void GridPointPress(const TGridHitTest& AHit, Qt::MouseButton AButton, Qt::KeyboardModifiers AShift,
                              bool ADouble) = 0;
  // Moving with the left button held in point mode.
  virtual void GridPointDrag(const TGridHitTest& AHit) = 0;
  // A press on the grid takes the focus and ends a preview or the open edit;
  // false when a refused value keeps the editor open (the press then ends).
  virtual bool GridEndEditForPress() = 0;
  // A left double press on an editable cell opens its editor.
  virtual void GridOpenEditOnDoublePress() = 0;
  // The editor over the edit the controller started (F2: the cell's own text).
  virtual void GridOpenEditor(std::u16string_view AInitialText, TGridEditMode AMode) = 0;

  // --- Shared steps the controls call ---------------------------------------
  // A bar moved: its row (column) value comes first.
  void ScrollToBarValue(bool AVertical, int32_t AValue);
  // A bar dragged past its end grows the scroll extent; the bar's new maximum.
  [[nodiscard]] int32_t GrowScrollExtent(bool AVertical, int32_t ABy);
  // A wheel turn: with Ctrl a zoom step offered to OnShortcutKey; else 30
  // pixels a notch of 120, up for a positive delta, what a small delta leaves
  // over kept for the next turn the same way.
  void GridWheel(int32_t ADelta, Qt::KeyboardModifiers AModifiers);
  // After the viewport moved: the row header's digits, the bars, the repaint, OnViewportChanged.
  void FinishScroll(const TGridPaintedView& ABefore);
  // A fill chosen in the format bar ($AARRGGBB) written after the committed
  // value as an undo step of its own; a cell without formatting of its own
  // starts from its style's.
  void CommitPendingFill(int32_t ACol, int32_t ARow, uint32_t AArgb);
  // The controller of the workbook (the old sheets unhooked, the new ones hooked).
  void BindWorkbook(TWorkbook* AWorkbook);
  [[nodiscard]] TWorksheet* ActiveSheet() const;
  [[nodiscard]] bool SheetRightToLeft() const;
  void CapturePrevSelection();
  // The controller's key mask of the modifiers: Shift 1, Ctrl 2, Alt 4.
  [[nodiscard]] static uint32_t KeyMask(Qt::KeyboardModifiers AModifiers) noexcept;

  // Pointer input at grid coordinates (ADouble: the second press of a double click).
  void GridPointerPress(Qt::MouseButton AButton, Qt::KeyboardModifiers AShift, bool ADouble, float AX, float AY);
  void GridPointerMove(bool ALeftHeld, Qt::KeyboardModifiers AShift, float AX, float AY);
  void GridPointerRelease(Qt::KeyboardModifiers AShift, float AX, float AY);
  // The double-click steps for drawings, after the press with the double flag.
  void GridDoubleClick(float AX, float AY);
  void GridPointerLeave();
  bool ApplyControllerMouseMove(float AX, float AY, Qt::KeyboardModifiers AShift);
  void UpdateSelectScrollTimer(float AX, float AY, Qt::KeyboardModifiers AShift, bool ALeftHeld);
  void StopSelectScrollTimer() { FSelectScrollTimer.stop(); }
  void FireCellPointer(int32_t ACol, int32_t ARow, Qt::MouseButton AButton, Qt::KeyboardModifiers AShift, bool ADouble);
  bool FireDrawingClick(int32_t AIndex, Qt::MouseButton AButton, Qt::KeyboardModifiers AShift, bool ADouble);
  bool FindHyperlinkTarget(int32_t ACol, int32_t ARow, std::u16string& ATarget) const;
  void UpdateHyperlinkHover(int32_t ACol, int32_t ARow, const std::u16string& ATarget);
  void ClearHyperlinkHover();
  bool TryHyperlinkAt(int32_t ACol, int32_t ARow);

  // The view's own keys (F2, Enter, Tab, Escape, Delete, clipboard, undo) and
  // the controller's, once typing has had its turn; true when consumed.
  // AEditAllowed: the edit rule already asked for this key.
  bool GridCommandKey(int AKey, Qt::KeyboardModifiers AShift, std::optional<bool> AEditAllowed);
  // Repaints after a key that may have moved the selection (the scroll offsets before it).
  void FinishSelectionKey(float AScrollX, float AScrollY);

  std::unique_ptr<TGridController> FController;
  TWorkbook* FWorkbook = nullptr;
  std::unique_ptr<TGridSelection> FPrevSelection;
  TClipboardOps FClipboard;
  bool FReadOnly = false;
  bool FAllowCopy = true;
  bool FAllowPaste = true;
  bool FAllowRichTextEdit = true;
  TCorvaniteTabKey FTabKey = tkNextCell;
  bool FShowHorzScrollBar = true;
  bool FShowVertScrollBar = true;
  bool FExternalHorzScrollBar = false;
  bool FCapsuleScrollBar = true;
  uint32_t FGridLineColor = 0xD0D0D0;
  uint32_t FFreezeLineColor = 0x808080;
  bool FAutoRowHeight = true;
  int32_t FRowHeaderWidth = 40;
  int32_t FColHeaderHeight = 22;
  bool FAutoRowHeaderWidth = true;
  bool FLiveRowColResize = true;
  bool FUpdatingScroll = false;
  // Wheel delta not yet turned into pixels (a notch is 120; touchpads send less).
  int32_t FWheelRemainder = 0;
  int32_t FUpdateLock = 0;
  bool FPaintPending = false;
  // The rounded guide of a resize or header reorder last painted (-1: none).
  int32_t FLastResizeGuide = -1;
  TGridLastCellChange FLastChange;
  uint64_t FCellChangeCount = 0;
  // Rows whose automatic heights are to be measured again.
  TGridRowHeightTracker FRowHeights;
  // Auto-scroll: the pointer's last grid position and modifiers.
  QTimer FSelectScrollTimer;
  float FLastGridMouseX = 0;
  float FLastGridMouseY = 0;
  Qt::KeyboardModifiers FLastGridMouseShift;
  TCellAddress FHoverLinkCell{-1, -1};
  QString FHint;
  // EditSelectedDrawing asks for a chart's title whatever part of it is
  // selected (the Widgets view); else only with the title selected.
  bool FChartAnyElementEditsTitle = false;
  // The in-place edit's flags.
  bool FCommitting = false;
  bool FOpeningEditor = false;
  bool FFormulaBarPreview = false;
  bool FPendingFill = false;
  uint32_t FPendingFillColor = 0;
  bool FApplyingPointRef = false;
  int32_t FPointRefStart = -1;
  int32_t FPointRefLen = 0;
};

}  // namespace corvanite
