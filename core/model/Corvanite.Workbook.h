#pragma once
// The root of the model: the sheets and what they share (style sheet, theme,
// undo history, defined names, pivot caches, OLAP connections, fetched web
// responses), the host's data providers, and the modified flag with an update
// lock that folds many changes into one OnModified.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Corvanite.Protection.h"
#include "Corvanite.Base.Object.h"
#include "Corvanite.ExternalData.h"
#include "Corvanite.Types.h"
#include "Corvanite.WebResponseCache.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

class TCorvaniteStyleSheet;
class TCorvaniteTheme;
class TUndoManager;
class TPivotCacheList;
class TOlapConnectionList;

using TWorkbookModifiedEvent = std::function<void(TObject* ASender)>;
// A sheet of the workbook is about to be freed (removal) or has moved to
// another index; holders of sheet pointers or indexes drop or refresh them.
using TWorkbookSheetEvent = std::function<void(TObject* ASender, TWorksheet* ASheet)>;

// Process-wide hooks, installed by the data-binding layer.
using TCorvaniteWorkbookClearedProc = std::function<void(TObject* AWorkbook)>;
using TCorvaniteCellEditBlockedFunc =
    std::function<bool(TObject* AWorkbook, TObject* ASheet, int32_t ACol, int32_t ARow)>;
using TCorvaniteSheetRemovedProc = std::function<void(TObject* AWorkbook, TWorksheet* ASheet)>;

// Called before a workbook's sheets disappear (NewWorkbook, destruction).
TCorvaniteWorkbookClearedProc& CorvaniteNotifyWorkbookCleared();
// Consulted by the controls before a cell is edited; true blocks the edit.
TCorvaniteCellEditBlockedFunc& CorvaniteCellEditBlocked();
// Called before a single sheet is removed from its workbook and freed.
TCorvaniteSheetRemovedProc& CorvaniteNotifySheetRemoved();

// Iterative calculation: cells on a circular reference are computed again
// and again, each round from the last round's values, at most Count rounds,
// ending early once no value changed by more than Delta. Off, they hold #CIRC!.
struct TCalcIteration {
  static constexpr int32_t kMaxCount = 32767;
  bool Enabled = false;
  int32_t Count = 100;
  double Delta = 0.001;
  [[nodiscard]] bool operator==(const TCalcIteration&) const = default;
};

class TWorkbook : public TObject {
 public:
  TWorkbook();
  TWorkbook(const TWorkbook&) = delete;
  TWorkbook& operator=(const TWorkbook&) = delete;
  ~TWorkbook() override;

  [[nodiscard]] const std::vector<std::unique_ptr<TWorksheet>>& Sheets() const noexcept { return FSheets; }
  [[nodiscard]] int32_t ActiveSheetIndex() const noexcept { return FActiveSheetIndex; }
  [[nodiscard]] TCorvaniteStyleSheet& StyleSheet() const noexcept { return *FStyleSheet; }
  [[nodiscard]] TCorvaniteTheme& Theme() const noexcept { return *FTheme; }
  [[nodiscard]] bool Modified() const noexcept { return FModified; }
  [[nodiscard]] TUndoManager& UndoManager() const noexcept { return *FUndoManager; }
  // Normalised name (trimmed, no "$", upper case) to formula text ("=...").
  [[nodiscard]] const std::map<std::u16string, std::u16string>& NamedFormulas() const noexcept {
    return FNamedFormulas;
  }
  [[nodiscard]] TPivotCacheList& PivotCaches() const noexcept { return *FPivotCaches; }
  [[nodiscard]] TOlapConnectionList& Connections() const noexcept { return *FConnections; }

  bool StructureProtected = false;  // stored only; nothing enforces it
  bool WindowsProtected = false;    // stored only
  // The hash of the workbook protection's password, as the file gave it.
  TProtectionHash ProtectionHash;
  // The date system: serials count from 1 January 1904 (day 0) instead of
  // 30 December 1899, so a serial is kDate1904Offset days less than the
  // same date's serial in the default system. Every sheet follows it.
  [[nodiscard]] bool Date1904() const noexcept { return FDate1904; }
  void SetDate1904(bool AValue) noexcept;
  TCalcIteration Iteration;
  // The macro project of a loaded macro-enabled package ("xl/vbaProject.bin"),
  // kept byte for byte so that saving as ".xlsm" writes it back; never run.
  std::vector<uint8_t> MacroProject;
  TWorkbookModifiedEvent OnModified;
  // Fired before a removed sheet is freed.
  TWorkbookSheetEvent OnSheetRemoved;

  ICorvaniteStockHistoryProviderPtr StockHistoryProvider;
  ICorvaniteRtdProviderPtr RtdProvider;
  ICorvaniteGoogleFinanceProviderPtr GoogleFinanceProvider;
  ICorvaniteTranslateProviderPtr TranslateProvider;
  ICorvaniteImportRangeProviderPtr ImportRangeProvider;

  // Resets to one empty sheet "Sheet1"; providers are kept, no OnModified.
  void NewWorkbook();
  // Replaces this workbook's content with ASource's, which is left as a
  // fresh workbook: sheets (their ids kept, their events rewired to this
  // workbook), active sheet, style sheet, theme, defined names, pivot caches,
  // OLAP connections, structure protection and the modified flag. Like
  // NewWorkbook it first runs the workbook-cleared hook, and it clears the
  // undo history and the web cache; providers and handlers stay. Readers
  // load into a fresh workbook and then take its content, so a failed load
  // leaves the open workbook as it was. No OnModified.
  void TakeContentFrom(TWorkbook& ASource);
  // Appends a sheet with the name exactly as given (nothing is checked).
  TWorksheet* AddSheet(std::u16string AName);
  // Frees the sheet and clears the undo history (commands name sheets by index).
  void RemoveSheet(int32_t AIndex);
  // Takes the sheet out of the list, as RemoveSheet does (references over
  // several sheets ending at it end at its neighbour, the removal hooks and
  // OnSheetRemoved run), but keeps the undo history and gives the sheet to
  // the caller instead of freeing it; null for an index outside the list.
  [[nodiscard]] std::unique_ptr<TWorksheet> DetachSheet(int32_t AIndex);
  // Puts a detached sheet back at AIndex (clamped into the list), its id and
  // everything on it kept; the sheet it now is.
  TWorksheet* AttachSheet(std::unique_ptr<TWorksheet> ASheet, int32_t AIndex);
  // Moves a sheet to another index (the others close up) and clears the undo
  // history; the active index and the modified flag are left to the caller.
  void MoveSheet(int32_t AFromIndex, int32_t AToIndex);
  // MoveSheet without touching the history (for the undoable sheet move);
  // false when nothing moved.
  bool ReorderSheet(int32_t AFromIndex, int32_t AToIndex);
  [[nodiscard]] int32_t SheetCount() const noexcept { return static_cast<int32_t>(FSheets.size()); }
  [[nodiscard]] TWorksheet* GetSheet(int32_t AIndex) const noexcept {
    return AIndex >= 0 && AIndex < SheetCount() ? FSheets[static_cast<size_t>(AIndex)].get() : nullptr;
  }
  [[nodiscard]] TWorksheet* ActiveSheet() const noexcept { return GetSheet(FActiveSheetIndex); }
  void SetActiveSheetIndex(int32_t AIndex) noexcept;
  [[nodiscard]] TWorksheet* FindSheet(std::u16string_view AName) const noexcept;
  // The index of the sheet in the list, or -1.
  [[nodiscard]] int32_t IndexOfSheet(const TWorksheet* ASheet) const noexcept;
  [[nodiscard]] int32_t VisibleSheetCount() const noexcept;
  [[nodiscard]] int32_t FirstVisibleSheetIndex() const noexcept;
  void EnsureActiveSheetVisible() noexcept;
  // Raises "Cannot hide the only visible worksheet".
  void SetSheetVisibility(int32_t AIndex, TSheetVisibility AVisibility);

  void SetNamedFormula(std::u16string_view AName, std::u16string_view AFormula);
  bool FindNamedFormula(std::u16string_view AName, std::u16string& AFormula) const;
  void ClearNamedFormulas() noexcept {
    FNamedFormulas.clear();
    FNameSpellings.clear();
  }
  // The name as it was last defined (trimmed, without "$"), for display; the
  // normalised name itself when it was never defined.
  [[nodiscard]] std::u16string DefinedNameSpelling(std::u16string_view AName) const;
  // Removes a name by its normalised key; false when there was none.
  bool RemoveNamedFormula(std::u16string_view AName);
  // Trimmed, every "$" removed, ASCII upper case.
  [[nodiscard]] static std::u16string NormalizeDefinedName(std::u16string_view AName);

  void BeginUpdate() noexcept { ++FUpdateLock; }
  void EndUpdate();
  [[nodiscard]] bool IsUpdating() const noexcept { return FUpdateLock > 0; }
  void MarkModified();
  void ClearModified() noexcept;
  void SheetChanged(TObject* ASender, const TCellAddress& AAddress, const TCell& AOldCell, const TCell& ANewCell);

  // Fetched web responses, in memory only: never saved or logged (their
  // URLs may carry keys). Keyed by the URL exactly as given; kept within a
  // byte budget, the least recently used dropped first.
  bool TryGetWebCache(const std::u16string& AUrl, std::u16string& ABody) const;
  void PutWebCache(const std::u16string& AUrl, std::u16string ABody);
  void ClearWebCache() noexcept { FWebCache.Clear(); }
  [[nodiscard]] TWebResponseCache& WebCache() const noexcept { return FWebCache; }
  // A workbook loaded from a file fetches nothing until the host allows it;
  // NewWorkbook allows it again. The host is told of the first refused
  // fetch of each load (TakeWebFetchBlockedNotice answers true once).
  [[nodiscard]] bool WebFetchAllowed() const noexcept { return FWebFetchAllowed; }
  void SetWebFetchAllowed(bool AAllowed) noexcept { FWebFetchAllowed = AAllowed; }
  [[nodiscard]] bool TakeWebFetchBlockedNotice() noexcept { return std::exchange(FWebFetchNoticePending, false); }

  // --- Row and column operations (Corvanite.Workbook.Structure.cpp) -------
  // Change one sheet (TWorksheet's structural edits), then rewrite the
  // formulas of every sheet and every defined name (unqualified references in
  // names count as the changed sheet's), fill inserted table rows and columns,
  // and mark the workbook modified. An index outside the list, a count below
  // 1, a start outside the sheet or a move that changes nothing does nothing.
  void InsertRows(int32_t ASheetIndex, int32_t AStartRow, int32_t ACount);
  void DeleteRows(int32_t ASheetIndex, int32_t AStartRow, int32_t ACount);
  void InsertColumns(int32_t ASheetIndex, int32_t AStartCol, int32_t ACount);
  void DeleteColumns(int32_t ASheetIndex, int32_t AStartCol, int32_t ACount);
  // The block lands before ADestBefore.
  void MoveRows(int32_t ASheetIndex, int32_t AStartRow, int32_t ACount, int32_t ADestBefore);
  void MoveColumns(int32_t ASheetIndex, int32_t AStartCol, int32_t ACount, int32_t ADestBefore);
  // Renames the sheet (the name taken as given, like AddSheet) and every
  // reference naming it in the cell formulas and defined names; rewritten
  // cells lose their cached results until the next recalculation.
  void RenameSheet(int32_t AIndex, std::u16string AName);
  // Renames the table (its name and display name) and the structured
  // references to it, likewise; false, with nothing changed, when no sheet
  // has a table of that name.
  bool RenameTable(std::u16string_view AOldName, std::u16string ANewName);
  // The table columns (table name as references write it, column name) that
  // deleting the columns (ADelta < 0) at AStart of the sheet removes:
  // structured references to them become "#REF!". Empty for rows and inserts.
  [[nodiscard]] std::vector<std::pair<std::u16string, std::u16string>> TableColumnsLostByShift(
      int32_t ASheetIndex, bool AIsRows, int32_t AStart, int32_t ADelta) const;

 private:
  // AFormulaRewrite over every cell formula and defined name.
  void RewriteAllFormulas(const std::function<std::u16string(std::u16string_view, bool&)>& ARewrite);
  void ShiftSheet(int32_t ASheetIndex, bool AIsRows, int32_t AStart, int32_t ADelta);
  void MoveOnSheet(int32_t ASheetIndex, bool AIsRows, int32_t AStart, int32_t ACount, int32_t ADestBefore);
  // ---------------------------------------------------------------------------

 private:
  void NotifyCleared();
  void WireSheet(TWorksheet& ASheet);

  bool FDate1904 = false;

  std::vector<std::unique_ptr<TWorksheet>> FSheets;
  int32_t FActiveSheetIndex = 0;
  std::unique_ptr<TCorvaniteStyleSheet> FStyleSheet;
  std::unique_ptr<TCorvaniteTheme> FTheme;
  bool FModified = false;
  std::unique_ptr<TUndoManager> FUndoManager;
  std::map<std::u16string, std::u16string> FNamedFormulas;
  std::map<std::u16string, std::u16string> FNameSpellings;  // normalised name to its spelling
  std::unique_ptr<TPivotCacheList> FPivotCaches;
  std::unique_ptr<TOlapConnectionList> FConnections;
  int32_t FUpdateLock = 0;
  bool FPendingModified = false;
  mutable TWebResponseCache FWebCache;
  bool FWebFetchAllowed = true;
  bool FWebFetchNoticePending = false;
};

}  // namespace corvanite
