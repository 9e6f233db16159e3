#pragma once
// TCorvanite: the spreadsheet control on Qt Widgets. It owns one workbook,
// its evaluator and defined-name facade, the option objects and fonts, and
// composes the visible parts around them: the formula bar on top, the grid
// view in the middle, and a bottom bar with the sheet tabs, their splitter
// and the grid's horizontal scroll bar. Sources by concern: construction,
// shutdown, properties and permissions in Corvanite.Spreadsheet.cpp, the
// child layout in .Layout.cpp, the change flow and events in .Events.cpp,
// fonts and scaling in .Fonts.cpp; the commands (files, editing, menus,
// tips) are defined in files of their own.
//
// Lengths are Qt's logical pixels; the control's own layout lengths scale
// by MulDiv(n, max(96, ppi), 96), ppi being the screen's logical resolution
// or the override set for tests.

#include <QFont>
#include <QUrl>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Corvanite.Base.Object.h"
#include "Corvanite.CellFormat.h"
#include "Corvanite.DataValidation.h"
#include "Corvanite.FilterCommand.h"
#include "Corvanite.Grid.Controller.h"
#include "Corvanite.Grid.Renderer.h"
#include "Corvanite.Grid.Types.h"
#include "Corvanite.HostOptions.h"
#include "Corvanite.ExternalData.h"
#include "Corvanite.IO.Csv.h"
#include "Corvanite.PageSetup.h"
#include "Corvanite.Qt.ControlRules.h"
#include "Corvanite.Qt.ControlState.h"
#include "Corvanite.Types.h"

class QLabel;
class QMenu;
class QTimer;

namespace corvanite {

class TCorvaniteFormulaBar;
class TCorvaniteGridView;
class TCorvaniteSheetTabs;
class TCorvaniteTabSplitter;
class TCorvaniteUiTheme;
struct TCorvaniteShellEvent;
class TFormulaEvaluator;
class TGridSelection;
class TWorkbook;
class TWorksheet;

// A host-side font: what a developer sets as the default cell font. The
// size is in whole points, the colour $00BBGGRR.
struct TCorvaniteHostFont {
  std::u16string Name = u"Calibri";
  int32_t Size = 11;
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool StrikeOut = false;
  uint32_t Color = 0x000000;
};

class TCorvanite : public QWidget, public TObject {
 public:
  explicit TCorvanite(QWidget* AParent = nullptr);
  ~TCorvanite() override;
  TCorvanite(const TCorvanite&) = delete;
  TCorvanite& operator=(const TCorvanite&) = delete;

  // --- Owned objects and children (Corvanite.Spreadsheet.cpp) ---------------
  [[nodiscard]] TWorkbook* Workbook() const noexcept { return FWorkbook.get(); }
  [[nodiscard]] TFormulaEvaluator* Evaluator() const noexcept { return FEvaluator.get(); }
  [[nodiscard]] TCorvaniteNamedRanges* NamedRanges() const noexcept { return FNamedRanges.get(); }
  [[nodiscard]] TCorvaniteGridView* GridView() const noexcept { return FGridView; }
  [[nodiscard]] TCorvaniteFormulaBar* FormulaBar() const noexcept { return FFormulaBar; }
  [[nodiscard]] TCorvaniteSheetTabs* SheetTabs() const noexcept { return FSheetTabs; }
  [[nodiscard]] TCorvaniteTabSplitter* TabSplitter() const noexcept { return FTabSplitter; }
  [[nodiscard]] QWidget* BottomBar() const noexcept { return FBottomBar; }
  [[nodiscard]] QWidget* TipPanel() const noexcept { return FTipPanel; }
  [[nodiscard]] QLabel* TipLabel() const noexcept { return FTipLabel; }
  [[nodiscard]] QMenu* ValidationPopup() const noexcept { return FValidationPopup; }
  [[nodiscard]] QMenu* AutoFilterPopup() const noexcept { return FAutoFilterPopup; }
  [[nodiscard]] QMenu* PivotFilterPopup() const noexcept { return FPivotFilterPopup; }
  [[nodiscard]] QTimer* RtdTimer() const noexcept { return FRtdTimer; }
  // Null without a grid controller.
  [[nodiscard]] TGridController* Controller() const;
  [[nodiscard]] TGridSelection* Selection() const;
  [[nodiscard]] TWorksheet* ActiveSheet() const;
  [[nodiscard]] int32_t SheetCount() const;
  [[nodiscard]] bool IsDestroying() const noexcept { return FDestroying; }

  // The real-time-data tick (the timer's handler; hosts and tests may call it).
  void RtdTimerTick();
  // A host pushing one topic update.
  void NotifyRtdUpdate(const std::u16string& AProgId, const std::u16string& AServer,
                       const std::vector<std::u16string>& ATopics);

  // --- Properties and permissions (Corvanite.Spreadsheet.cpp) --------------
  [[nodiscard]] static std::u16string Version() { return u"0.93"; }
  [[nodiscard]] TCorvaniteOptionSet Options() const noexcept { return FOptions; }
  void SetOptions(TCorvaniteOptionSet AValue);
  [[nodiscard]] bool ShowFormulaBar() const noexcept { return FShowFormulaBar; }
  void SetShowFormulaBar(bool AValue);
  [[nodiscard]] bool ShowSheetTabs() const noexcept { return FShowSheetTabs; }
  void SetShowSheetTabs(bool AValue);
  [[nodiscard]] bool ReadOnly() const noexcept { return HasCorvaniteOption(FOptions, soReadOnly); }
  void SetReadOnly(bool AValue);
  [[nodiscard]] int32_t FormulaBarHeight() const noexcept { return FFormulaBarHeight; }
  void SetFormulaBarHeight(int32_t AValue);

  // The option objects, owned; Set* assigns into them (the object is never replaced).
  [[nodiscard]] TCorvaniteBehaviorOptions& Behavior() const noexcept { return *FBehavior; }
  [[nodiscard]] TCorvaniteViewOptions& ViewOptions() const noexcept { return *FViewOptions; }
  [[nodiscard]] TCorvaniteUiTheme& Appearance() const noexcept { return *FAppearance; }
  [[nodiscard]] TCorvaniteProtectionOptions& Protection() const noexcept { return *FProtection; }
  [[nodiscard]] TCorvaniteTabBarOptions& TabBar() const noexcept { return *FTabBar; }
  void SetBehavior(const TCorvaniteBehaviorOptions* AValue);
  void SetViewOptions(const TCorvaniteViewOptions* AValue);
  void SetAppearance(const TCorvaniteUiTheme* AValue);
  void SetProtection(const TCorvaniteProtectionOptions* AValue);
  void SetTabBar(const TCorvaniteTabBarOptions* AValue);

  [[nodiscard]] int32_t ActiveSheetIndex() const;
  void SetActiveSheetIndex(int32_t AValue);
  // The active cell, 1 without a selection.
  [[nodiscard]] int32_t ActiveCol() const;
  [[nodiscard]] int32_t ActiveRow() const;
  void SetActiveCol(int32_t AValue);
  void SetActiveRow(int32_t AValue);
  // 100 without a sheet; setting clamps to 10..400.
  [[nodiscard]] int32_t Zoom() const;
  void SetZoom(int32_t AValue);
  [[nodiscard]] bool ShowHeaders() const;
  void SetShowHeaders(bool AValue);
  [[nodiscard]] bool ShowGridLines() const;
  void SetShowGridLines(bool AValue);
  [[nodiscard]] bool ShowFormulas() const;
  void SetShowFormulas(bool AValue);
  [[nodiscard]] bool ShowZeros() const;
  void SetShowZeros(bool AValue);
  // Characters and points; 8.43 and 15 without a sheet.
  [[nodiscard]] double DefaultColWidth() const;
  void SetDefaultColWidth(double AValue);
  [[nodiscard]] double DefaultRowHeight() const;
  void SetDefaultRowHeight(double AValue);
  [[nodiscard]] int32_t FrozenRows() const;
  void SetFrozenRows(int32_t AValue);
  [[nodiscard]] int32_t FrozenCols() const;
  void SetFrozenCols(int32_t AValue);
  [[nodiscard]] bool SheetRightToLeft() const;
  void SetSheetRightToLeft(bool AValue);
  [[nodiscard]] bool Modified() const;
  [[nodiscard]] bool IsModified() const { return Modified(); }
  [[nodiscard]] bool CanUndo() const;
  [[nodiscard]] bool CanRedo() const;

  // The workbook's provider slots, read and written straight through.
  [[nodiscard]] ICorvaniteStockHistoryProviderPtr StockHistoryProvider() const;
  void SetStockHistoryProvider(ICorvaniteStockHistoryProviderPtr AValue);
  [[nodiscard]] ICorvaniteRtdProviderPtr RtdProvider() const;
  void SetRtdProvider(ICorvaniteRtdProviderPtr AValue);
  [[nodiscard]] ICorvaniteGoogleFinanceProviderPtr GoogleFinanceProvider() const;
  void SetGoogleFinanceProvider(ICorvaniteGoogleFinanceProviderPtr AValue);
  [[nodiscard]] ICorvaniteTranslateProviderPtr TranslateProvider() const;
  void SetTranslateProvider(ICorvaniteTranslateProviderPtr AValue);
  [[nodiscard]] ICorvaniteImportRangeProviderPtr ImportRangeProvider() const;
  void SetImportRangeProvider(ICorvaniteImportRangeProviderPtr AValue);

  // The controller's visible ranges (1, 1, 1, 1 without one); GetVisibleRange
  // starts at row (column) 1 when the sheet has frozen rows (columns).
  [[nodiscard]] TVisibleRange GetScrollableVisibleRange() const;
  [[nodiscard]] TVisibleRange GetVisibleRange() const;
  [[nodiscard]] int32_t VisibleTopRow() const { return GetVisibleRange().StartRow; }
  [[nodiscard]] int32_t VisibleBottomRow() const { return GetVisibleRange().EndRow; }
  [[nodiscard]] int32_t VisibleLeftCol() const { return GetVisibleRange().StartCol; }
  [[nodiscard]] int32_t VisibleRightCol() const { return GetVisibleRange().EndCol; }
  [[nodiscard]] int32_t ScrollableTopRow() const { return GetScrollableVisibleRange().StartRow; }
  [[nodiscard]] int32_t ScrollableBottomRow() const { return GetScrollableVisibleRange().EndRow; }
  [[nodiscard]] int32_t ScrollableLeftCol() const { return GetScrollableVisibleRange().StartCol; }
  [[nodiscard]] int32_t ScrollableRightCol() const { return GetScrollableVisibleRange().EndCol; }
  void SetScrollableTopRow(int32_t AValue);
  void SetScrollableLeftCol(int32_t AValue);

  void Protect();
  void Unprotect();
  void ProtectStructure();
  void UnprotectStructure();

  // What the editing commands may do now; all false while a read-only snapshot is loaded.
  [[nodiscard]] bool CanModifyContent() const;
  [[nodiscard]] bool CanModifyFormat() const;
  [[nodiscard]] bool CanModifyStructure() const;
  // The workbook came from a read-only copy of a file another program holds (the file commands set it).
  [[nodiscard]] bool FileSnapshot() const noexcept { return FFileSnapshot; }
  void SetFileSnapshot(bool AValue);
  [[nodiscard]] const std::u16string& DocumentFileName() const noexcept { return FDocumentFileName; }
  void SetDocumentFileName(std::u16string AValue) { FDocumentFileName = std::move(AValue); }

  void ApplyEffectiveReadOnly();
  void SyncViewFromActiveSheet();
  void ApplyShowHeadersOption();

  // --- Layout (Corvanite.Spreadsheet.Layout.cpp) ----------------------------
  void LayoutChildren();
  [[nodiscard]] int32_t TabStripWidth() const noexcept { return FTabStripWidth; }
  [[nodiscard]] bool TabStripAuto() const noexcept { return FTabStripAuto; }
  [[nodiscard]] bool LayoutRunning() const noexcept { return FLayoutLock > 0; }
  // The resolution the layout scales with: the override when set (above 0), else the screen's.
  [[nodiscard]] int32_t CurrentPixelsPerInch() const;
  // Sets the override on the control and its children and rescales as a move to that resolution does.
  void SetPixelsPerInchOverride(int32_t AValue);

  // --- Change flow and events (Corvanite.Spreadsheet.Events.cpp) -----------
  // The grid view's cell-changed event; also called after commits from the
  // formula bar and by the editing commands.
  void GridCellChanged();
  void Recalculate();
  void RefreshLiveCharts();
  void BeginUpdate();
  void EndUpdate();
  [[nodiscard]] bool IsUpdating() const noexcept { return FUpdateLock > 0; }

  TCellChangedEvent OnCellChanged;
  TNotifyEvent OnSelectionChanged;
  TNotifyEvent OnModified;
  TNotifyEvent OnSheetChanged;
  TNotifyEvent OnLayoutChanged;
  TNotifyEvent OnViewportChanged;
  TNotifyEvent OnEditTextChanged;
  TNotifyEvent OnFormulaEdited;
  TNotifyEvent OnEditStart;
  TNotifyEvent OnEditCommit;
  TNotifyEvent OnEditCancel;
  // Assign through SetOnBeforeEdit, which also re-attaches the grid view's handler.
  [[nodiscard]] const TCorvaniteBeforeEditEvent& OnBeforeEdit() const noexcept { return FOnBeforeEdit; }
  void SetOnBeforeEdit(TCorvaniteBeforeEditEvent AValue);
  TCorvaniteActiveCellChangingEvent OnActiveCellChanging;
  TCorvaniteBeforeColResizeEvent OnBeforeColResize;
  TCorvaniteColResizedEvent OnColResized;
  TCorvaniteBeforeRowResizeEvent OnBeforeRowResize;
  TCorvaniteRowResizedEvent OnRowResized;
  TNotifyEvent OnHistoryChanged;
  TCorvaniteHyperlinkClickEvent OnHyperlinkClick;
  TCorvaniteCellClickEvent OnCellClick;
  TCorvaniteCellClickEvent OnCellDblClick;
  TCorvanitePivotCellEvent OnPivotCellSelect;
  TCorvaniteDrawingClickEvent OnDrawingClick;
  TCorvaniteDataValidationEvent OnDataValidation;
  TCorvaniteProgressEvent OnProgress;
  TCorvaniteSheetTabClickEvent OnSheetTabClick;
  TNotifyEvent OnNewSheet;
  TGridCustomDrawCellEvent OnCustomDrawCell;
  // Assign through SetOnGetHeaderText, which also repaints the grid.
  [[nodiscard]] const TGridGetHeaderTextEvent& OnGetHeaderText() const noexcept { return FOnGetHeaderText; }
  void SetOnGetHeaderText(TGridGetHeaderTextEvent AValue);

  // --- Fonts and scaling (Corvanite.Spreadsheet.Fonts.cpp) -----------------
  [[nodiscard]] const QFont& FormulaBarFont() const noexcept { return FFormulaBarFont; }
  void SetFormulaBarFont(const QFont& AValue);
  [[nodiscard]] const QFont& SheetTabFont() const noexcept { return FSheetTabFont; }
  void SetSheetTabFont(const QFont& AValue);
  // The host-side mirror of the workbook's default cell font; setting it writes the workbook's.
  [[nodiscard]] const TCorvaniteHostFont& HostDefaultFont() const noexcept { return FDefaultFont; }
  void SetHostDefaultFont(const TCorvaniteHostFont& AValue);
  // The workbook's default cell font (font 0 of its style sheet).
  [[nodiscard]] TCellFontInfo GetDefaultFont() const;
  void SetDefaultFont(const TCellFontInfo& AFont);
  void ApplyChromeFonts();
  void ApplyHostDefaultFont();
  void ApplyDefaultFont(const TCellFontInfo& AFont);
  void AssignCellFontToHost(const TCellFontInfo& AFont);
  // Reads one property stored by an older host form ("UiFontName", "DefaultFontSize", ...);
  // false for a name it does not know. Values are given as text.
  bool ReadLegacyProperty(std::u16string_view AName, std::u16string_view AValue);
  // Runs what follows reading the legacy properties: the legacy formula-bar
  // font of the theme, the default font into the workbook, the chrome fonts.
  void ApplyLoadedProperties();
  // The form moved from D to M pixels per inch.
  void ChangeScale(int32_t AM, int32_t AD);

  // --- File commands, printing and export (Corvanite.Spreadsheet.Files.cpp) ---
  void NewWorkbook();
  // By the name's extension; raises "Cannot open file: " + name when the
  // file cannot be opened (nothing reset), "Unsupported file format: " + name
  // for an extension no reader takes.
  void LoadFromFile(const std::u16string& AFileName);
  // By the extension: ".pdf" exports, no extension writes ".cvn"; a workbook
  // format clears the modified flag, and another name than a snapshot's ends
  // the snapshot's read-only state.
  void SaveToFile(const std::u16string& AFileName);
  void LoadFromStream(std::istream& AStream, TCorvaniteFileFormat AFormat);
  void SaveToStream(std::ostream& AStream, TCorvaniteFileFormat AFormat);
  void ExportToPdf(const std::u16string& AFileName);
  void ExportToPdf(const std::u16string& AFileName, const TPrintJobSettings& AJob);
  void ExportToCsv(const std::u16string& AFileName);
  void ExportToCsv(const std::u16string& AFileName, const TCsvExportOptions& AOptions);
  bool ShowPageSetup();
  bool PrintPreview();
  bool PrintPreview(const TPrintJobSettings& AJob);
  bool Print(bool AShowDialog);
  bool Print(const TPrintJobSettings& AJob, bool AShowDialog);
  void SetPrintAreaFromSelection();
  void ClearPrintArea();
  void SetPrintTitlesFromSelection();
  void DoProgress(int32_t APercent, const std::u16string& AStatus);

  // --- Editing, clipboard and sheet commands (Corvanite.Spreadsheet.Editing.cpp) ---
  void SelectRange(const TCellRange& ARange);
  void SelectRange(int32_t AStartCol, int32_t AStartRow, int32_t AEndCol, int32_t AEndRow);
  void ScrollToCell(int32_t ACol, int32_t ARow);
  void EnsureSelectionVisible();
  void BeginEdit(const std::u16string& AInitialText);
  void EndEdit();
  void CancelEdit();
  [[nodiscard]] bool IsEditing() const;
  [[nodiscard]] bool IsFormulaBarFocused() const;
  [[nodiscard]] bool IsFormulaEditFocused() const;
  [[nodiscard]] TCellFormat GetActiveCellFormat() const;
  void ClearContents();
  void ClearFormats();
  void ClearAll();
  void SetFont(const TCellFontInfo& AFont);
  void SetFill(const TCellFillInfo& AFill);
  void SetBorder(const TCellBorderInfo& ABorder);
  void SetAlignment(const TCellAlignmentInfo& AAlign);
  void SetNumberFormat(const std::u16string& AFormat);
  void InsertRows(int32_t AStartRow, int32_t ACount);
  void InsertColumns(int32_t AStartCol, int32_t ACount);
  void DeleteRows(int32_t AStartRow, int32_t ACount);
  void DeleteColumns(int32_t AStartCol, int32_t ACount);
  void InsertSelectionRows();
  void InsertSelectionColumns();
  void DeleteSelectionRows();
  void DeleteSelectionColumns();
  void MergeCells();
  void UnmergeCells();
  void CopySelection();
  void CutSelection();
  // The keys the control answers for its grid (sheets, whole columns and rows,
  // today's date and time, zoom steps); true when taken.
  bool ShortcutKey(int AKey, Qt::KeyboardModifiers AModifiers);
  // Data: the selection's data (the block around a single cell) sorted by the
  // active column, and the auto-filter on, off or cleared; one undo step each.
  void SortSelection(bool AAscending);
  void SetAutoFilter(TAutoFilterCommand::TAction AAction);
  // The sort dialog (up to three levels of columns and orders) over the same range; false when nothing was sorted.
  bool SortAsked();
  // Insert: a chart of the type over the selection's data (the block around a single cell), selected; null without numbers.
  TSheetDrawing* InsertChart(TSheetChartType AType);
  void PasteAll();
  void PasteValues();
  void PasteFormulas();
  void PasteFormats();
  void Undo();
  void Redo();
  void RemoveSheet(int32_t AIndex);
  // Refused (false) for an empty name, one over 31 characters, one holding
  // []:*?/\ or another sheet's name in any case, and without structure rights.
  bool RenameSheet(int32_t AIndex, const std::u16string& AName);
  void SetSheetVisibility(int32_t AIndex, TSheetVisibility AVisibility);
  [[nodiscard]] TSheetVisibility GetSheetVisibility(int32_t AIndex) const;
  void HideSheet(int32_t AIndex, bool AVeryHidden);
  void UnhideSheet(int32_t AIndex);
  // The sheet moved to another place in the list (the others close up), still active when it was.
  void MoveSheet(int32_t AFromIndex, int32_t AToIndex);
  void SetSheetTabColor(int32_t AIndex, bool AHasColor, const TColorRef& AColor);
  // The tab strip's menu for a sheet (built on every opening, owned by the
  // control): Insert, Delete, Rename, Move Left, Move Right, Tab Color, No
  // Color, Hide and an Unhide entry per hidden sheet; a double click on a tab renames.
  [[nodiscard]] QMenu* BuildSheetTabMenu(int32_t AIndex);
  void SheetTabMenu(int32_t AIndex, const QPoint& AGlobal);
  void SheetTabDoubleClick(int32_t AIndex);

  // --- Drop-down menus, links and input tips (Corvanite.Spreadsheet.Menus.cpp) ---
  // The grid view's drop buttons open these menus (built on every opening).
  void ValidationDropClick();
  void AutoFilterDropClick();
  void PivotFilterDropClick();
  // What a menu entry does (the entry's caption, or its tag: -2 sort A to Z,
  // -3 Z to A, -1 clear the filter, 0 and up a listed value).
  void ValidationItemClick(const std::u16string& AItem);
  void AutoFilterMenuClick(int32_t ATag);
  void PivotFilterMenuClick(int32_t ATag);
  // Opens a checked web or mail link (tests and hosts may replace it).
  using TUrlOpener = TCorvaniteUrlOpener;
  [[nodiscard]] static TUrlOpener& UrlOpener();

  // --- Commands the change flow relies on (defined with the commands) ------
  void SelectCell(int32_t ACol, int32_t ARow);
  // Appends a sheet (an empty name picks the next free "SheetN") and makes it active; null when refused.
  TWorksheet* AddSheet(const std::u16string& AName);
  // Opens a link target; false when it was not followed.
  bool FollowHyperlinkTarget(const std::u16string& ATarget);
  void UpdateInputTip();

 protected:
  void resizeEvent(QResizeEvent* AEvent) override;
  void showEvent(QShowEvent* AEvent) override;
  void focusInEvent(QFocusEvent* AEvent) override;
  void changeEvent(QEvent* AEvent) override;

 private:
  // Option-object handlers.
  void BehaviorChanged();
  void ViewOptionsChanged();
  void AppearanceChanged();
  void ProtectionChanged();
  void TabBarChanged();
  void WireGridView();
  [[nodiscard]] TCorvaniteRights Rights() const;
  [[nodiscard]] int32_t Scaled(int32_t AValue) const;

  // Change flow.
  void WorkbookModified();
  void HistoryChanged();
  void GridSelectionChanged();
  void GridLayoutChanged();
  void GridViewportChanged();
  void GridEditTextChanged();
  void FormulaBarTextChanged();
  void FormulaBarCancelled();
  void FormulaEdited();
  void SheetTabChanged();
  void SheetTabClick(int32_t ASheetIndex);
  void NewSheetClick();
  void GridHyperlinkClick(const std::u16string& ATarget, bool& AHandled);
  void TabStripMoved();
  void DefaultFontChanged();
  void BidiModeChanged();
  // Editing commands' steps.
  void ClearSelectionInternal(bool AContents, bool AFormats);
  void ApplyFormatToSelection(const TCellFormat& AFormat, int32_t AMask);
  void ApplyRowColShift(bool AIsRows, bool AIsDelete, int32_t AStart, int32_t ACount);
  void PasteCells(int32_t AMode);
  void StepHistory(bool ARedo);
  void ShiftSelectionLines(bool AIsRows, bool AIsDelete);
  // The selection's range as it reports it, A1:A1 without one.
  [[nodiscard]] TCellRange JobSelection() const;
  // What follows a step of the shared flow in this control alone.
  void ShellSignal(const TCorvaniteShellEvent& AEvent);
  template <typename>
  friend struct TCorvaniteSpreadsheetFlow;
  template <typename>
  friend struct TCorvaniteSpreadsheetFiles;

  std::unique_ptr<TWorkbook> FWorkbook;
  std::unique_ptr<TFormulaEvaluator> FEvaluator;
  TCorvaniteGridView* FGridView = nullptr;  // child widgets, deleted before the workbook
  TCorvaniteFormulaBar* FFormulaBar = nullptr;
  TCorvaniteSheetTabs* FSheetTabs = nullptr;
  QWidget* FBottomBar = nullptr;
  TCorvaniteTabSplitter* FTabSplitter = nullptr;
  int32_t FTabStripWidth = 0;
  bool FTabStripAuto = true;
  int32_t FLayoutLock = 0;
  QWidget* FTipPanel = nullptr;
  QLabel* FTipLabel = nullptr;
  QMenu* FValidationPopup = nullptr;
  QMenu* FSheetTabMenu = nullptr;
  QMenu* FAutoFilterPopup = nullptr;
  QMenu* FPivotFilterPopup = nullptr;
  bool FSyncingEdit = false;
  bool FSyncingOptions = false;
  int32_t FFormulaBarHeight = 0;
  bool FShowFormulaBar = true;
  bool FShowSheetTabs = true;
  TCorvaniteOptionSet FOptions = CorvaniteOptionBit(soShowFormulaBar) | CorvaniteOptionBit(soShowSheetTabs) |
                                 CorvaniteOptionBit(soShowHeaders);
  std::unique_ptr<TCorvaniteBehaviorOptions> FBehavior;
  std::unique_ptr<TCorvaniteViewOptions> FViewOptions;
  std::unique_ptr<TCorvaniteUiTheme> FAppearance;
  std::unique_ptr<TCorvaniteProtectionOptions> FProtection;
  std::unique_ptr<TCorvaniteTabBarOptions> FTabBar;
  QFont FFormulaBarFont;
  QFont FSheetTabFont;
  TCorvaniteHostFont FDefaultFont;
  bool FSyncingDefaultFont = false;
  std::unique_ptr<TCorvaniteNamedRanges> FNamedRanges;
  int32_t FUpdateLock = 0;
  bool FPendingRecalc = false;
  QTimer* FRtdTimer = nullptr;  // child object
  TCorvaniteBeforeEditEvent FOnBeforeEdit;
  TGridGetHeaderTextEvent FOnGetHeaderText;
  bool FFileSnapshot = false;
  std::u16string FDocumentFileName;
  bool FDestroying = false;
  bool FLoadingProperties = false;
  int32_t FPpiOverride = 0;
  int32_t FLastPpi = 0;
  // The grid view's count of recorded cell changes when the change flow last ran,
  // and when the history last recalculated everything.
  uint64_t FSeenCellChanges = 0;
  uint64_t FRecalcAllAtChange = 0;
};

}  // namespace corvanite
