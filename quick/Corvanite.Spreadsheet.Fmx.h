#pragma once
// TFmxCorvanite: the spreadsheet control on Qt Quick. A QQuickItem that
// paints nothing itself; it owns one workbook, its evaluator and
// defined-name facade, the option objects and three fonts, and lays out its
// children: the formula bar on top, the grid view in the client area, and a
// bottom bar with the sheet tabs, their splitter and the grid view's
// horizontal scroll bar; an input tip floats over the grid view. QML knows
// it as Spreadsheet in module Corvanite 1.0 (QML_NAMED_ELEMENT; the module is
// registered when the library loads, RegisterCorvaniteQuickTypes does it at once).
//
// Sources by concern: construction, properties, options, permissions and
// fonts in Corvanite.Spreadsheet.Fmx.cpp; the layout and the input tip in
// .Layout.cpp; the change flow, batching and links in .Events.cpp; files in
// .Files.cpp; the legacy properties and colour identifiers in .Legacy.cpp;
// the editing, sheet, clipboard, selection and print commands in
// .Commands.cpp.
//
// Events are std::function members (sender first) for C++ hosts and Qt
// signals for QML; a handler's "var" arguments exist on the C++ side only.
// Lengths are device-independent pixels; font sizes too (a point is 4/3 of one).

#include <QFont>
#include <QQuickItem>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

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
#include "Corvanite.ExternalData.h"
#include "Corvanite.FmxCanvas.h"
#include "Corvanite.Grid.Controller.h"
#include "Corvanite.Grid.Renderer.h"
#include "Corvanite.Grid.Types.h"
#include "Corvanite.HostOptions.h"
#include "Corvanite.IO.Csv.h"
#include "Corvanite.PageSetup.h"
#include "Corvanite.Qt.ControlRules.h"
#include "Corvanite.Qt.ControlState.h"
#include "Corvanite.Qt.Export.h"
#include "Corvanite.Types.h"

class QTimer;

namespace corvanite {

class TCorvaniteUiTheme;
struct TCorvaniteShellEvent;
class TFmxCorvaniteFormulaBar;
class TFmxCorvaniteGridView;
class TFmxCorvaniteSheetTabs;
class TFmxCorvaniteTabSplitter;
class TFmxLabel;
class TFmxRectangle;
class TFormulaEvaluator;
class TGridSelection;
class TWorkbook;
class TWorksheet;

// The control's option set: soShowFormulaBar, soShowSheetTabs, soShowHeaders, soReadOnly.
using TFmxCorvaniteOptions = TCorvaniteOptionSet;

// A font of the control as a host sets it: family, size in device-independent
// pixels and the four styles. Changes are reported through OnChanged.
class CORVANITE_QT_API TFmxCorvaniteHostFont : public TObject {
 public:
  TFmxCorvaniteHostFont(std::u16string AFamily, float ASize);

  [[nodiscard]] const std::u16string& Family() const noexcept { return FFamily; }
  void SetFamily(const std::u16string& AValue);
  [[nodiscard]] float Size() const noexcept { return FSize; }
  void SetSize(float AValue);
  // TFmxFontStyle bits: fsBold, fsItalic, fsUnderline, fsStrikeOut.
  [[nodiscard]] uint8_t Style() const noexcept { return FStyle; }
  void SetStyle(uint8_t AValue);
  [[nodiscard]] bool HasStyle(TFmxFontStyle AStyle) const noexcept { return (FStyle & AStyle) != 0; }
  void SetStyleBit(TFmxFontStyle AStyle, bool AOn);
  // Family, size and style in one step, with one notification.
  void Assign(const TFmxCorvaniteHostFont& ASource);

  // As the drawing surface's font (bold and italic as weight and slant) and as a Qt font.
  [[nodiscard]] TFmxFont ToFmxFont() const;
  [[nodiscard]] QFont ToQFont() const;
  void AssignQFont(const QFont& AFont);

  // The font properties older host forms stored ("Height", "Name"; "Charset",
  // "Color", "Pitch", "Quality" and "Orientation" are skipped); false for
  // another name. Never written back.
  bool ApplyLegacyProperty(std::u16string_view AName, const QVariant& AValue);
  void ApplyLegacyProperties(const QVariantMap& AValues);

  TNotifyEvent OnChanged;

 private:
  void Changed();

  std::u16string FFamily;
  float FSize;
  uint8_t FStyle = 0;
};

class CORVANITE_QT_API TFmxCorvanite : public QQuickItem, public TObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(Spreadsheet)
  Q_PROPERTY(QString version READ VersionText CONSTANT)
  Q_PROPERTY(bool showFormulaBar READ ShowFormulaBar WRITE SetShowFormulaBar NOTIFY optionsChanged)
  Q_PROPERTY(bool showSheetTabs READ ShowSheetTabs WRITE SetShowSheetTabs NOTIFY optionsChanged)
  Q_PROPERTY(bool readOnly READ ReadOnly WRITE SetReadOnly NOTIFY optionsChanged)
  Q_PROPERTY(int formulaBarHeight READ FormulaBarHeight WRITE SetFormulaBarHeight NOTIFY formulaBarHeightChanged)
  Q_PROPERTY(QFont formulaBarFont READ FormulaBarQFont WRITE SetFormulaBarQFont NOTIFY fontsChanged)
  Q_PROPERTY(QFont sheetTabFont READ SheetTabQFont WRITE SetSheetTabQFont NOTIFY fontsChanged)
  Q_PROPERTY(QFont defaultFont READ DefaultQFont WRITE SetDefaultQFont NOTIFY fontsChanged)
  Q_PROPERTY(int activeSheetIndex READ ActiveSheetIndex WRITE SetActiveSheetIndex NOTIFY sheetChanged)
  Q_PROPERTY(int sheetCount READ SheetCount NOTIFY sheetChanged)
  Q_PROPERTY(int activeCol READ ActiveCol WRITE SetActiveCol NOTIFY selectionChanged)
  Q_PROPERTY(int activeRow READ ActiveRow WRITE SetActiveRow NOTIFY selectionChanged)
  Q_PROPERTY(int zoom READ Zoom WRITE SetZoom NOTIFY viewChanged)
  Q_PROPERTY(bool showHeaders READ ShowHeaders WRITE SetShowHeaders NOTIFY viewChanged)
  Q_PROPERTY(bool showGridLines READ ShowGridLines WRITE SetShowGridLines NOTIFY viewChanged)
  Q_PROPERTY(bool showFormulas READ ShowFormulas WRITE SetShowFormulas NOTIFY viewChanged)
  Q_PROPERTY(bool showZeros READ ShowZeros WRITE SetShowZeros NOTIFY viewChanged)
  Q_PROPERTY(double defaultColWidth READ DefaultColWidth WRITE SetDefaultColWidth NOTIFY viewChanged)
  Q_PROPERTY(double defaultRowHeight READ DefaultRowHeight WRITE SetDefaultRowHeight NOTIFY viewChanged)
  Q_PROPERTY(int frozenRows READ FrozenRows WRITE SetFrozenRows NOTIFY viewChanged)
  Q_PROPERTY(int frozenCols READ FrozenCols WRITE SetFrozenCols NOTIFY viewChanged)
  Q_PROPERTY(bool sheetRightToLeft READ SheetRightToLeft WRITE SetSheetRightToLeft NOTIFY viewChanged)
  Q_PROPERTY(bool modified READ Modified NOTIFY modified)
  Q_PROPERTY(bool canUndo READ CanUndo NOTIFY historyChanged)
  Q_PROPERTY(bool canRedo READ CanRedo NOTIFY historyChanged)

 public:
  explicit TFmxCorvanite(QQuickItem* AParent = nullptr);
  ~TFmxCorvanite() override;
  TFmxCorvanite(const TFmxCorvanite&) = delete;
  TFmxCorvanite& operator=(const TFmxCorvanite&) = delete;

  // --- Owned objects and children (Corvanite.Spreadsheet.Fmx.cpp) -----------
  [[nodiscard]] TWorkbook* Workbook() const noexcept { return FWorkbook.get(); }
  [[nodiscard]] TFormulaEvaluator* Evaluator() const noexcept { return FEvaluator.get(); }
  [[nodiscard]] TCorvaniteNamedRanges* NamedRanges() const noexcept { return FNamedRanges.get(); }
  [[nodiscard]] TFmxCorvaniteGridView* GridView() const noexcept { return FGridView; }
  [[nodiscard]] TFmxCorvaniteFormulaBar* FormulaBar() const noexcept { return FFormulaBar; }
  [[nodiscard]] TFmxCorvaniteSheetTabs* SheetTabs() const noexcept { return FSheetTabs; }
  [[nodiscard]] TFmxCorvaniteTabSplitter* TabSplitter() const noexcept { return FTabSplitter; }
  [[nodiscard]] QQuickItem* BottomBar() const noexcept { return FBottomBar; }
  [[nodiscard]] TFmxRectangle* BottomBarBg() const noexcept { return FBottomBarBg; }
  [[nodiscard]] TFmxRectangle* TipPanel() const noexcept { return FTipPanel; }
  [[nodiscard]] TFmxLabel* TipLabel() const noexcept { return FTipLabel; }
  [[nodiscard]] QTimer* RtdTimer() const noexcept { return FRtdTimer; }
  // Null without a grid controller.
  [[nodiscard]] TGridController* Controller() const;
  [[nodiscard]] TGridSelection* Selection() const;
  [[nodiscard]] TWorksheet* ActiveSheet() const;
  [[nodiscard]] int32_t SheetCount() const;
  [[nodiscard]] bool IsDestroying() const noexcept { return FDestroying; }
  // Between classBegin and componentComplete of a QML load.
  [[nodiscard]] bool IsLoading() const noexcept { return FLoading; }

  // The real-time-data tick (the timer's handler; hosts and tests may call it).
  void RtdTimerTick();
  // A host pushing one topic update.
  void NotifyRtdUpdate(const std::u16string& AProgId, const std::u16string& AServer,
                       const std::vector<std::u16string>& ATopics);

  // --- Properties and permissions (Corvanite.Spreadsheet.Fmx.cpp) -----------
  [[nodiscard]] static std::u16string Version() { return u"0.93"; }
  [[nodiscard]] static QString VersionText() { return QStringLiteral("0.93"); }
  [[nodiscard]] TFmxCorvaniteOptions Options() const noexcept { return FOptions; }
  void SetOptions(TFmxCorvaniteOptions AValue);
  [[nodiscard]] bool ShowFormulaBar() const noexcept { return FShowFormulaBar; }
  void SetShowFormulaBar(bool AValue);
  [[nodiscard]] bool ShowSheetTabs() const noexcept { return FShowSheetTabs; }
  void SetShowSheetTabs(bool AValue);
  [[nodiscard]] bool ReadOnly() const noexcept { return HasCorvaniteOption(FOptions, soReadOnly); }
  void SetReadOnly(bool AValue);
  [[nodiscard]] int32_t FormulaBarHeight() const noexcept { return FFormulaBarHeight; }
  void SetFormulaBarHeight(int32_t AValue);

  // The option objects, owned; Set* copies the given one's values in (null is ignored).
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
  // The active cell, 1 without a grid controller; writing selects through SelectCell.
  [[nodiscard]] int32_t ActiveCol() const;
  [[nodiscard]] int32_t ActiveRow() const;
  void SetActiveCol(int32_t AValue);
  void SetActiveRow(int32_t AValue);
  // 100 without a sheet; writing stores min(400, max(10, value)).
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

  // What the commands may do now; all false while a read-only snapshot is loaded.
  [[nodiscard]] bool CanModifyContent() const;
  [[nodiscard]] bool CanModifyFormat() const;
  [[nodiscard]] bool CanModifyStructure() const;
  // The last load read a private copy of a file another program holds.
  [[nodiscard]] bool FileSnapshot() const noexcept { return FFileSnapshot; }
  [[nodiscard]] const std::u16string& DocumentFileName() const noexcept { return FDocumentFileName; }

  void ApplyEffectiveReadOnly();
  void ApplyShowHeadersOption();
  void SyncViewFromActiveSheet();

  // --- Fonts (Corvanite.Spreadsheet.Fmx.cpp) --------------------------------
  [[nodiscard]] TFmxCorvaniteHostFont& FormulaBarFont() const noexcept { return *FFormulaBarFont; }
  [[nodiscard]] TFmxCorvaniteHostFont& SheetTabFont() const noexcept { return *FSheetTabFont; }
  // The host's mirror of the workbook's default cell font; changing it writes the workbook's.
  [[nodiscard]] TFmxCorvaniteHostFont& DefaultFont() const noexcept { return *FDefaultFont; }
  void SetFormulaBarFont(const TFmxCorvaniteHostFont& AValue) { FFormulaBarFont->Assign(AValue); }
  void SetSheetTabFont(const TFmxCorvaniteHostFont& AValue) { FSheetTabFont->Assign(AValue); }
  void SetDefaultFontFrom(const TFmxCorvaniteHostFont& AValue) { FDefaultFont->Assign(AValue); }
  [[nodiscard]] QFont FormulaBarQFont() const;
  void SetFormulaBarQFont(const QFont& AValue);
  [[nodiscard]] QFont SheetTabQFont() const;
  void SetSheetTabQFont(const QFont& AValue);
  [[nodiscard]] QFont DefaultQFont() const;
  void SetDefaultQFont(const QFont& AValue);
  // The workbook's default cell font (font 0 of its style sheet).
  [[nodiscard]] TCellFontInfo GetDefaultFont() const;
  void SetDefaultFont(const TCellFontInfo& AFont);
  void ApplyChromeFonts();
  void ApplyHostDefaultFont();
  void ApplyDefaultFont(const TCellFontInfo& AFont);
  void AssignCellFontToHost(const TCellFontInfo& AFont);

  // --- Layout and input tip (Corvanite.Spreadsheet.Fmx.Layout.cpp) ----------
  void LayoutChildren();
  void TabStripMoved();
  void UpdateInputTip();
  [[nodiscard]] float TabStripWidth() const noexcept { return FTabStripWidth; }
  [[nodiscard]] bool TabStripAuto() const noexcept { return FTabStripAuto; }

  // --- Files (Corvanite.Spreadsheet.Fmx.Files.cpp) ---------------------------
  void NewWorkbook();
  // By the extension; an unknown one raises "Unsupported file format: " +
  // name before anything is opened. A file that cannot be opened or read
  // leaves the open workbook, its views and values as they were.
  void LoadFromFile(const std::u16string& AFileName);
  // By the extension: ".pdf" exports, no extension writes ".cvn". Saving to
  // another file than a snapshot's ends the snapshot's read-only state.
  void SaveToFile(const std::u16string& AFileName);
  void LoadFromStream(std::istream& AStream, TCorvaniteFileFormat AFormat);
  void SaveToStream(std::ostream& AStream, TCorvaniteFileFormat AFormat);
  void DoProgress(int32_t APercent, const std::u16string& AStatus);
  // A file name from QML: a local path or a file: URL; anything else raises
  // "Not a local file: " + the text.
  [[nodiscard]] static std::u16string LocalFileFromQml(const QString& ANameOrUrl);

  // --- Change flow, batching and links (Corvanite.Spreadsheet.Fmx.Events.cpp)
  void GridCellChanged();
  void Recalculate();
  void RefreshLiveCharts();
  void BeginUpdate();
  void EndUpdate();
  [[nodiscard]] bool IsUpdating() const noexcept { return FUpdateLock > 0; }
  // Opens or goes to a link target; false when it was not followed.
  bool FollowHyperlinkTarget(const std::u16string& ATarget);

  // --- Legacy properties (Corvanite.Spreadsheet.Fmx.Legacy.cpp) -------------
  // The ten component properties older host forms stored ("UiFontName",
  // "DefaultFontSize", ...), and "FormulaBarFont.", "SheetTabFont." or
  // "DefaultFont." followed by a host font's legacy name. Unknown names are
  // left alone. Applied as a form load does: the fonts' handlers quiet until
  // the end, then the legacy formula-bar font, the default font and the
  // chrome fonts.
  void ApplyLegacyProperties(const QVariantMap& AValues);
  // A colour identifier ("clRed", any case; "cla" + a Qt colour name) as
  // $00BBGGRR; false when it names no colour.
  [[nodiscard]] static bool ColorFromIdentifier(std::u16string_view AIdent, uint32_t& AColor);
  void ApplyLegacyFormulaBarFont();

  // --- QML entry points: failures are reported through the dialog service ---
  Q_INVOKABLE void newWorkbook();
  Q_INVOKABLE bool loadFromFile(const QString& ANameOrUrl);
  Q_INVOKABLE bool saveToFile(const QString& ANameOrUrl);
  Q_INVOKABLE void recalculate();
  Q_INVOKABLE bool followHyperlink(const QString& ATarget);

  // --- Events (sender first) -------------------------------------------------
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
  TCorvaniteBeforeEditEvent OnBeforeEdit;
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

  // Commands
  // The editing, sheet, clipboard, selection, scrolling and print commands
  // (Corvanite.Spreadsheet.Fmx.Commands.cpp). Each does nothing without its
  // right, its grid view, controller or sheet; a command that changes cells
  // is one undo step.
  // Clearing the selection (cut to the used area): values, formats, both.
  void ClearContents();
  void ClearFormats();
  void ClearAll();
  // Formatting every selected cell (whole rows and columns to the used area).
  // SetFont goes to the open formula-bar or in-cell editor instead while one edits.
  void SetFont(const TCellFontInfo& AFont);
  void SetFill(const TCellFillInfo& AFill);
  void SetBorder(const TCellBorderInfo& ABorder);
  void SetAlignment(const TCellAlignmentInfo& AAlign);
  void SetNumberFormat(const std::u16string& AFormat);
  // The parts of kCorvaniteFormat* in AParts copied from AFormat.
  void ApplyFormatToSelection(const TCellFormat& AFormat, int32_t AParts);
  [[nodiscard]] TCellFormat GetActiveCellFormat() const;
  // Merging needs the format right; rows and columns the content right and AllowInsert or AllowDelete.
  void MergeCells();
  void UnmergeCells();
  void DeleteRows(int32_t AStartRow, int32_t ACount);
  void DeleteColumns(int32_t AStartCol, int32_t ACount);
  void InsertRows(int32_t AStartRow, int32_t ACount);
  void InsertColumns(int32_t AStartCol, int32_t ACount);
  void DeleteSelectionRows();
  void DeleteSelectionColumns();
  void InsertSelectionRows();
  void InsertSelectionColumns();
  // The clipboard (a selected drawing first); a read-only cut only copies.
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
  // A running edit is committed first; the content right and not ReadOnly are needed.
  void Undo();
  void Redo();
  // Sheets. A name that is empty, over 31 characters, holds []:*?/\ or is
  // another sheet's (any case) raises "Invalid sheet name: " + name; adding,
  // removing, renaming and hiding need the structure right.
  // Appends a sheet (an empty name gives the first free "SheetN") and makes it active; null when refused.
  TWorksheet* AddSheet(const std::u16string& AName);
  void RemoveSheet(int32_t AIndex);
  void RenameSheet(int32_t AIndex, const std::u16string& AName);
  void SetSheetVisibility(int32_t AIndex, TSheetVisibility AVisibility);
  [[nodiscard]] TSheetVisibility GetSheetVisibility(int32_t AIndex) const;
  void HideSheet(int32_t AIndex, bool AVeryHidden);
  void UnhideSheet(int32_t AIndex);
  void SetActiveSheetIndex(int32_t AIndex);
  // The tab strip's "+": OnNewSheet when assigned, else a new sheet.
  void NewSheetClick();
  void Protect();
  void Unprotect();
  void ProtectStructure();
  void UnprotectStructure();
  // Selection and scrolling.
  void SelectCell(int32_t ACol, int32_t ARow);
  void SelectRange(const TCellRange& ARange);
  void SelectRange(int32_t AStartCol, int32_t AStartRow, int32_t AEndCol, int32_t AEndRow);
  void ScrollToCell(int32_t ACol, int32_t ARow);
  void EnsureSelectionVisible();
  [[nodiscard]] TVisibleRange GetScrollableVisibleRange() const;
  // As the scrollable range, from row 1 (column 1) when rows (columns) are frozen.
  [[nodiscard]] TVisibleRange GetVisibleRange() const;
  [[nodiscard]] int32_t VisibleTopRow() const { return GetVisibleRange().StartRow; }
  [[nodiscard]] int32_t VisibleBottomRow() const { return GetVisibleRange().EndRow; }
  [[nodiscard]] int32_t VisibleLeftCol() const { return GetVisibleRange().StartCol; }
  [[nodiscard]] int32_t VisibleRightCol() const { return GetVisibleRange().EndCol; }
  [[nodiscard]] int32_t ScrollableTopRow() const { return GetScrollableVisibleRange().StartRow; }
  [[nodiscard]] int32_t ScrollableLeftCol() const { return GetScrollableVisibleRange().StartCol; }
  void SetScrollableTopRow(int32_t AValue);
  void SetScrollableLeftCol(int32_t AValue);
  // The in-cell editor.
  void BeginEdit(const std::u16string& AInitialText);
  void EndEdit();
  void CancelEdit();
  [[nodiscard]] bool IsEditing() const;
  [[nodiscard]] bool IsFormulaBarFocused() const;
  [[nodiscard]] bool IsFormulaEditFocused() const;
  // Printing and export of the selection (A1 without one), the active sheet or the workbook.
  bool ShowPageSetup();
  bool PrintPreview();
  bool PrintPreview(const TPrintJobSettings& AJob);
  bool Print(bool AShowDialog);
  bool Print(const TPrintJobSettings& AJob, bool AShowDialog);
  void ExportToPdf(const std::u16string& AFileName);
  void ExportToPdf(const std::u16string& AFileName, const TPrintJobSettings& AJob);
  void ExportToCsv(const std::u16string& AFileName);
  void ExportToCsv(const std::u16string& AFileName, const TCsvExportOptions& AOptions);
  void SetPrintAreaFromSelection();
  void ClearPrintArea();
  void SetPrintTitlesFromSelection();
  // OnSheetChanged and sheetChanged.
  void RaiseSheetChanged();

 private:
  void ClearSelectionInternal(bool AValues, bool AFormats);
  void ShiftSelectionLines(bool AIsRows, bool AIsDelete);
  void ApplyRowColShift(bool AIsRows, bool AIsDelete, int32_t AStart, int32_t ACount);
  void PasteCells(int32_t AMode);  // a TCorvanitePasteMode
  void StepHistory(bool ARedo);
  // After a step of the history: the formulas recalculated, unless the
  // history's change did that already (automatic calculation with the history on).
  void RecalculateAfterStep();
  // After the selection changed: scrolled into view, repainted, bar and tip, events.
  void SelectionMoved();
  [[nodiscard]] TCellRange JobSelection() const;

 public:
  // End of Commands

 Q_SIGNALS:
  void optionsChanged();
  void formulaBarHeightChanged();
  void fontsChanged();
  void viewChanged();
  void cellChanged(int ASheetIndex, int ACol, int ARow);
  void selectionChanged();
  void modified();
  void sheetChanged();
  void layoutChanged();
  void viewportChanged();
  void editTextChanged();
  void formulaEdited();
  void editStarted();
  void editCommitted();
  void editCancelled();
  void historyChanged();
  void hyperlinkClicked(const QString& ATarget);
  void cellClicked(int ASheetIndex, int ACol, int ARow);
  void cellDoubleClicked(int ASheetIndex, int ACol, int ARow);
  void progress(int APercent, const QString& AStatus);
  void sheetTabClicked(int ASheetIndex);
  void newSheetRequested();
  void loaded();

 protected:
  void classBegin() override;
  void componentComplete() override;
  void geometryChange(const QRectF& ANewGeometry, const QRectF& AOldGeometry) override;
  void focusInEvent(QFocusEvent* AEvent) override;
  void keyPressEvent(QKeyEvent* AEvent) override;

 private:
  // Option-object handlers.
  void BehaviorChanged();
  void ViewOptionsChanged();
  void AppearanceChanged();
  void ProtectionChanged();
  void TabBarChanged();
  void FormulaBarFontChanged();
  void SheetTabFontChanged();
  void DefaultFontChanged();
  void WireGridView();
  void WireFormulaBar();

  // Change flow (Corvanite.Spreadsheet.Fmx.Events.cpp).
  void WorkbookModified();
  void HistoryChanged();
  void GridSelectionChanged();
  void GridViewportChanged();
  void GridLayoutChanged();
  void GridEditTextChanged();
  void GridHyperlinkClick(const std::u16string& ATarget, bool& AHandled);
  void FormulaBarTextChanged();
  void FormulaBarCancelled();
  void FormulaEdited();
  void SheetTabChanged();
  void SheetTabClick(int32_t ASheetIndex);
  // The Qt signal that follows a step of the shared flow.
  void ShellSignal(const TCorvaniteShellEvent& AEvent);
  template <typename>
  friend struct TCorvaniteSpreadsheetFlow;
  template <typename>
  friend struct TCorvaniteSpreadsheetFiles;
  [[nodiscard]] TCorvaniteRights Rights() const;
  // Runs a QML entry point; an exception is shown through the dialog service.
  bool Guarded(const std::function<void()>& AStep);

  std::unique_ptr<TWorkbook> FWorkbook;
  std::unique_ptr<TFormulaEvaluator> FEvaluator;
  TFmxCorvaniteGridView* FGridView = nullptr;  // child items, deleted before the workbook
  TFmxCorvaniteFormulaBar* FFormulaBar = nullptr;
  TFmxCorvaniteSheetTabs* FSheetTabs = nullptr;
  QQuickItem* FBottomBar = nullptr;
  TFmxRectangle* FBottomBarBg = nullptr;
  TFmxCorvaniteTabSplitter* FTabSplitter = nullptr;
  float FTabStripWidth = 280;
  bool FTabStripAuto = true;
  int32_t FLayoutLock = 0;
  TFmxRectangle* FTipPanel = nullptr;
  TFmxLabel* FTipLabel = nullptr;
  bool FSyncingEdit = false;
  bool FShowFormulaBar = true;
  bool FShowSheetTabs = true;
  int32_t FFormulaBarHeight = 0;
  TFmxCorvaniteOptions FOptions = kCorvaniteDefaultOptions;
  std::unique_ptr<TCorvaniteBehaviorOptions> FBehavior;
  std::unique_ptr<TCorvaniteViewOptions> FViewOptions;
  std::unique_ptr<TCorvaniteUiTheme> FAppearance;
  std::unique_ptr<TCorvaniteProtectionOptions> FProtection;
  std::unique_ptr<TCorvaniteTabBarOptions> FTabBar;
  std::unique_ptr<TFmxCorvaniteHostFont> FFormulaBarFont;
  std::unique_ptr<TFmxCorvaniteHostFont> FSheetTabFont;
  std::unique_ptr<TFmxCorvaniteHostFont> FDefaultFont;
  bool FSyncingDefaultFont = false;
  std::unique_ptr<TCorvaniteNamedRanges> FNamedRanges;
  int32_t FUpdateLock = 0;
  bool FPendingRecalc = false;
  bool FSyncingOptions = false;
  QTimer* FRtdTimer = nullptr;  // child object
  TGridGetHeaderTextEvent FOnGetHeaderText;
  bool FFileSnapshot = false;
  std::u16string FDocumentFileName;
  bool FDestroying = false;
  bool FLoading = false;
  // The grid view's count of recorded cell changes when the change flow last ran,
  // and when the history last recalculated everything.
  uint64_t FSeenCellChanges = 0;
  uint64_t FRecalcAllAtChange = 0;
};

}  // namespace corvanite
