/*
 * Declares the contract between the assistant and a control as pure virtual calls, with small
 * records for arguments too rich for a plain parameter. Questions about the workbook return
 * pointers, counts and names; edits take A1 texts or 1-based numbers, and many answer with a
 * sentence for the model. Sort keys, paste modes and picture sources arrive as text, so the free
 * functions after the interface turn them into typed values before an adapter acts. The constants
 * and text builders at the end give the same outcome the same wording in every control.
 */
#pragma once
// The one door through which the assistant reaches a spreadsheet control:
// ICorvaniteAIHost, which every control's adapter implements, the records
// that cross it, and what every adapter would otherwise repeat (the sort-key
// JSON, the paste-mode and picture-source words, formula evaluation and the
// adapters' fixed texts). Every operation runs on the user-interface thread.

#include "Corvanite.CellFormat.h"
#include "Corvanite.Drawing.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvanite {

// Only pointers to these classes appear below, so forward declarations are enough and the header
// does not need the workbook or evaluator headers.
class TFormulaEvaluator;
class TWorkbook;
class TWorksheet;

// One write in a SetCells batch. ValueKind decides which of the value fields counts, so a write of
// kind "number" is read from Number and one of kind "boolean" from BooleanValue. A default record
// has an empty kind, which falls under the text rule.
struct TCorvaniteAICellWrite {
  std::u16string Address;
  // "text", "number", "formula", "boolean" or "empty"; any other word is text.
  std::u16string ValueKind;
  std::u16string Text;
  double Number = 0;
  bool BooleanValue = false;
};

// A partial cell format; each part applies only when its flag is set.
struct TCorvaniteAIFormatSpec {
  // The flag is separate from the value because a default font or fill cannot say "leave this
  // alone". With only HasFill set, the range gets a new fill and keeps its font, border, alignment
  // and number format.
  bool HasFont = false;
  TCellFontInfo Font;
  bool HasFill = false;
  TCellFillInfo Fill;
  bool HasBorder = false;
  TCellBorderInfo Border;
  bool HasAlignment = false;
  TCellAlignmentInfo Alignment;
  // Without this flag an empty NumberFormat could not be told apart from a format that was not
  // requested.
  bool HasNumberFormat = false;
  std::u16string NumberFormat;
};

// One key of a multi-key sort: a 1-based column within the range (or an
// absolute sheet column inside it) and its direction.
struct TCorvaniteAISortKey {
  // The defaults describe an ascending sort by the first column of the range.
  int32_t Col = 1;
  bool Ascending = true;
};

// Sheet indexes are 0-based, rows and columns 1-based, ranges and cells A1
// texts on the active sheet. A string result is a short text for the model;
// a refusal begins "Error:" and changes nothing.
class ICorvaniteAIHost {
 public:
  // Virtual so that deleting an adapter through a pointer to this interface runs the adapter's own
  // destructor.
  virtual ~ICorvaniteAIHost() = default;

  // The workbook and the sheet are handed out as plain pointers and may be null. The functions in
  // Corvanite.AI.Ops.cpp test for that and answer with an error text, or with a count of 0.
  virtual TWorkbook* GetWorkbook() = 0;
  virtual TWorksheet* GetActiveSheet() = 0;
  // Several operations take this index together with the sheet pointer: they look a drawing up
  // through the pointer and build the undo command from the index. The two must therefore name the
  // same sheet.
  virtual int32_t GetActiveSheetIndex() = 0;
  virtual int32_t GetSheetCount() = 0;
  virtual std::u16string GetSheetName(int32_t AIndex) = 0;
  virtual std::u16string GetSelectionA1() = 0;
  // CorvaniteAIListNamedRanges passes each name from this list back to GetNamedRangeFormula, so
  // the names must be in the form that call accepts.
  virtual std::vector<std::u16string> GetNamedRangeNames() = 0;
  virtual std::u16string GetNamedRangeFormula(const std::u16string& AName) = 0;
  // The four permissions are plain questions. Edits that return void have no result in which to
  // report a refusal, so a caller that wants to explain one to the model has to ask here first.
  virtual bool AllowEdit() = 0;
  virtual bool AllowFormat() = 0;
  virtual bool AllowInsert() = 0;
  virtual bool AllowDelete() = 0;
  virtual void SelectRangeA1(const std::u16string& ARangeA1) = 0;
  virtual void ActivateSheet(int32_t AIndex) = 0;
  virtual int32_t AddSheet(const std::u16string& AName) = 0;
  virtual void RenameSheet(int32_t AIndex, const std::u16string& AName) = 0;
  // The whole batch crosses in one call, which lets an adapter handle many cells as a single edit.
  virtual void SetCells(const std::vector<TCorvaniteAICellWrite>& ACells) = 0;
  virtual void FormatRange(const std::u16string& ARangeA1, const TCorvaniteAIFormatSpec& ASpec) = 0;
  // The two flags are independent: contents can go while formats stay, or the reverse.
  virtual void ClearRange(const std::u16string& ARangeA1, bool AContents, bool AFormats) = 0;
  // Inserting and deleting take a start and a count, while hiding, sizing and outlining take a
  // first and a last number. DeleteRows(5, 3) covers rows 5 to 7, which HideRows expresses as 5
  // and 7.
  virtual void InsertRows(int32_t AStartRow, int32_t ACount) = 0;
  virtual void InsertColumns(int32_t AStartCol, int32_t ACount) = 0;
  virtual void DeleteRows(int32_t AStartRow, int32_t ACount) = 0;
  virtual void DeleteColumns(int32_t AStartCol, int32_t ACount) = 0;
  virtual void MergeRange(const std::u16string& ARangeA1) = 0;
  virtual void UnmergeRange(const std::u16string& ARangeA1) = 0;
  virtual void SetNamedRange(const std::u16string& AName, const std::u16string& AFormula) = 0;
  // The type is an enum value here but a word in UpdateChart. A chart's size is given in columns
  // and rows, a picture's in pixels.
  virtual std::u16string InsertChart(const std::u16string& ATitle, TSheetChartType AChartType,
                                     const std::u16string& AValuesFormula, const std::u16string& ACategoriesFormula,
                                     const std::u16string& AAnchorA1, int32_t AWidthCols, int32_t AHeightRows,
                                     bool AIs3D) = 0;
  virtual std::u16string DescribeCharts() = 0;
  virtual std::u16string ListDrawings() = 0;
  virtual std::u16string DescribeDrawingsSummary() = 0;
  // The index counts charts, not drawings. CorvaniteAISetChartLegend shows the translation:
  // ChartDrawingIndex turns it into a position in the sheet's drawing list.
  virtual std::u16string DeleteChartAt(int32_t AChartIndex) = 0;
  virtual std::u16string DeleteAllCharts() = 0;
  virtual std::u16string SetColumnWidths(int32_t AStartCol, int32_t AEndCol, double AWidthChars) = 0;
  virtual std::u16string SetRowHeights(int32_t AStartRow, int32_t AEndRow, double AHeightPt) = 0;
  virtual std::u16string AutoFitColumns(int32_t AStartCol, int32_t AEndCol) = 0;
  virtual std::u16string FreezePanes(int32_t ARows, int32_t ACols) = 0;
  virtual std::u16string ListTables() = 0;
  virtual std::u16string CreateTable(const std::u16string& AName, const std::u16string& ARangeA1, bool AHasHeader,
                                     bool AShowFilter) = 0;
  virtual std::u16string DeleteTable(const std::u16string& AName) = 0;
  virtual std::u16string InsertPicture(const std::u16string& AFilePath, const std::u16string& AAnchorA1,
                                       int32_t AWidthPx, int32_t AHeightPx) = 0;
  // The trailing flags say which arguments are meant, so an empty title with AHasTitle set differs
  // from no title given. AHasSize covers width and height together.
  virtual std::u16string UpdateChart(int32_t AChartIndex, const std::u16string& ATitle,
                                     const std::u16string& AChartTypeName, const std::u16string& AValuesFormula,
                                     const std::u16string& ACategoriesFormula, const std::u16string& AAnchorA1,
                                     int32_t AWidthCols, int32_t AHeightRows, bool AHasTitle, bool AHasType,
                                     bool AHasValues, bool AHasCategories, bool AHasAnchor, bool AHasSize) = 0;
  virtual std::u16string SortRange(const std::u16string& ARangeA1, int32_t AKeyCol, bool AAscending,
                                   bool AHasHeader) = 0;
  virtual std::u16string FilterColumn(const std::u16string& ARangeA1, int32_t ACol, const std::u16string& AMatch,
                                      bool AContains, bool AMatchCase) = 0;
  virtual std::u16string ClearRowFilter() = 0;
  virtual std::u16string FindCells(const std::u16string& AText, const std::u16string& ARangeA1, bool AMatchCase,
                                   bool ASearchFormulas) = 0;
  virtual std::u16string ReplaceCells(const std::u16string& AFind, const std::u16string& AReplace,
                                      const std::u16string& ARangeA1, bool AMatchCase, bool ASearchFormulas) = 0;
  virtual std::u16string SetZoom(int32_t APercent) = 0;
  virtual std::u16string SetSheetRtl(bool ARtl) = 0;
  // Four values come first, then four flags in the same order saying which values apply. All eight
  // are bool, so the compiler will not catch arguments passed in the wrong order.
  virtual std::u16string SetViewFlags(bool AGridLines, bool AHeaders, bool AFormulas, bool AZeros, bool AHasGrid,
                                      bool AHasHeaders, bool AHasFormulas, bool AHasZeros) = 0;
  // CorvaniteAICheckDeleteSheet holds the conditions for a deletion and writes the refusal text,
  // but does not delete.
  virtual std::u16string DeleteSheet(int32_t AIndex) = 0;
  virtual std::u16string MoveSheet(int32_t AFromIndex, int32_t AToIndex) = 0;
  virtual std::u16string DuplicateSheet(int32_t AIndex, const std::u16string& ANewName) = 0;
  virtual std::u16string CopyRange(const std::u16string& ARangeA1) = 0;
  virtual std::u16string CutRange(const std::u16string& ARangeA1) = 0;
  virtual std::u16string Paste(const std::u16string& AMode) = 0;
  virtual std::u16string FillRange(const std::u16string& ARangeA1, const std::u16string& ADirection) = 0;
  virtual std::u16string HideRows(int32_t AStartRow, int32_t AEndRow, bool AHidden) = 0;
  virtual std::u16string HideColumns(int32_t AStartCol, int32_t AEndCol, bool AHidden) = 0;
  virtual std::u16string SetOutlineLevel(bool AIsRows, int32_t AStart, int32_t AEnd, int32_t ALevel) = 0;
  virtual std::u16string ShowOutlineLevel(bool AIsRows, int32_t ALevel) = 0;
  virtual std::u16string ListValidations() = 0;
  virtual std::u16string SetListValidation(const std::u16string& ARangeA1, const std::u16string& AListOrFormula,
                                           const std::u16string& APrompt, const std::u16string& AError) = 0;
  virtual std::u16string ClearValidations(const std::u16string& ARangeA1) = 0;
  virtual std::u16string SetHyperlink(const std::u16string& AAddress, const std::u16string& ATarget) = 0;
  virtual std::u16string ClearHyperlink(const std::u16string& AAddress) = 0;
  virtual std::u16string PrintPreview() = 0;
  virtual std::u16string PrintSheet(bool AShowDialog) = 0;
  virtual std::u16string SetPrintArea(const std::u16string& ARangeA1, bool AClear) = 0;
  virtual std::u16string ListNamedRanges() = 0;
  virtual std::u16string DeleteNamedRange(const std::u16string& AName) = 0;
  virtual std::u16string UndoEdit() = 0;
  virtual std::u16string RedoEdit() = 0;
  virtual std::u16string ProtectSheet(bool AProtect) = 0;
  virtual std::u16string EvaluateFormula(const std::u16string& AFormula) = 0;
  virtual std::u16string ListFormulaErrors(const std::u16string& ARangeA1) = 0;
  virtual std::u16string ListPictures() = 0;
  // Expects the picture_index printed by CorvaniteAIListPictures, not the drawing_index beside it.
  virtual std::u16string DeletePicture(int32_t APictureIndex) = 0;
  virtual std::u16string SetChartLegend(int32_t AChartIndex, bool AShow, const std::u16string& APosName, bool AHasShow,
                                        bool AHasPos) = 0;
  virtual std::u16string AddConditionalFormat(const std::u16string& ARangeA1, const std::u16string& AOperator,
                                              const std::u16string& AFormula1, const std::u16string& AFormula2,
                                              const std::u16string& AFillColor, const std::u16string& AFontColor,
                                              bool ABold, bool AHasBold) = 0;
  virtual std::u16string ClearConditionalFormats(const std::u16string& ARangeA1) = 0;
  virtual std::u16string ListConditionalFormats() = 0;
  // Text comes before author here, while the sheet's comment list takes the author first.
  virtual std::u16string SetCellComment(const std::u16string& AAddress, const std::u16string& AText,
                                        const std::u16string& AAuthor) = 0;
  virtual std::u16string GetCellComment(const std::u16string& AAddress) = 0;
  virtual std::u16string ClearCellComment(const std::u16string& AAddress) = 0;
  virtual std::u16string ListCellComments() = 0;
  virtual std::u16string SetAutoFilter(const std::u16string& ARangeA1) = 0;
  virtual std::u16string ClearAutoFilter() = 0;
  virtual std::u16string SetAutoFilterColumn(int32_t ACol, const std::u16string& AMatch,
                                             const std::u16string& AValuesCsv, bool AContains, bool AMatchCase) = 0;
  // The multi-key form of SortRange. The keys travel as JSON text, which CorvaniteAIReadSortKeys
  // turns into TCorvaniteAISortKey records.
  virtual std::u16string SortRangeKeys(const std::u16string& ARangeA1, const std::u16string& AKeysJson,
                                       bool AHasHeader) = 0;
  // ASource says how AData is to be read: as a web address, as Base64 text or as a file path.
  virtual std::u16string InsertPictureEx(const std::u16string& ASource, const std::u16string& AData,
                                         const std::u16string& AAnchorA1, int32_t AWidthPx, int32_t AHeightPx) = 0;
  virtual std::u16string PastePicture() = 0;
  virtual void Recalculate() = 0;
  virtual void InvalidateUI() = 0;
};

// ---- What every adapter shares ----

// The sort keys of SortRangeKeys. Text that is not JSON gives false with
// the array error in AError, an element that is not an object false with
// the sort-key error; a value that is not an array, or a "col" or
// "ascending" of the wrong type, raises.
[[nodiscard]] bool CorvaniteAIReadSortKeys(std::u16string_view AKeysJson, std::vector<TCorvaniteAISortKey>& AKeys,
                                           std::u16string& AError);

enum TCorvaniteAIPasteKind : uint8_t { apkAll, apkValues, apkFormulas, apkFormats };
// Keeps the typed kind for the paste itself and the word for the reply. The mode " Values " gives
// the Word "values" and the reply "Pasted (values)".
struct TCorvaniteAIPasteMode {
  TCorvaniteAIPasteKind Kind = apkAll;
  // The trimmed, lower-cased mode, or "all" when it is empty.
  std::u16string Word;
  // "Pasted (" + Word + ")".
  [[nodiscard]] std::u16string ResultText() const;
};
[[nodiscard]] TCorvaniteAIPasteMode CorvaniteAIReadPasteMode(std::u16string_view AMode);

// The file path is the fallback: " HTTP " gives apsUrl, while an unknown word such as "disk" gives
// apsFile.
enum TCorvaniteAIPictureSource : uint8_t { apsFile, apsUrl, apsBase64 };
// "url" or "http" (any case, trimmed) name a web address, "base64" or
// "data" Base64 text, anything else a file path.
[[nodiscard]] TCorvaniteAIPictureSource CorvaniteAIReadPictureSource(std::u16string_view ASource);

// EvaluateFormula's result: evaluates the trimmed text with a leading "="
// on the sheet without writing a cell, "Evaluated %s => %s".
[[nodiscard]] std::u16string CorvaniteAIEvaluateFormulaText(TFormulaEvaluator* AEvaluator, int32_t ASheetIndex,
                                                            std::u16string_view AFormula);

// The adapters' fixed texts.
inline constexpr std::u16string_view kCorvaniteAINamedRangeNotFound = u"Error: named range not found: ";
inline constexpr std::u16string_view kCorvaniteAIFormulaRequired = u"Error: formula required";
inline constexpr std::u16string_view kCorvaniteAIEvaluatorUnavailable = u"Error: evaluator unavailable";
inline constexpr std::u16string_view kCorvaniteAISortKeysNotArray =
    u"Error: keys must be a JSON array of {col, ascending}";
inline constexpr std::u16string_view kCorvaniteAIInvalidSortKey = u"Error: invalid sort key";
inline constexpr std::u16string_view kCorvaniteAINoClipboardImage = u"Error: no image on clipboard";
inline constexpr std::u16string_view kCorvaniteAIPastedPicture = u"Pasted picture from clipboard";
inline constexpr std::u16string_view kCorvaniteAIOpenedPreview = u"Opened print preview";
inline constexpr std::u16string_view kCorvaniteAIPrintStarted = u"Print started";
inline constexpr std::u16string_view kCorvaniteAIUndid = u"Undid last edit";
// An empty undo or redo history is an ordinary answer, not a refusal, so these texts do not begin
// with "Error:".
inline constexpr std::u16string_view kCorvaniteAINothingToUndo = u"Nothing to undo";
inline constexpr std::u16string_view kCorvaniteAIRedid = u"Redid last edit";
inline constexpr std::u16string_view kCorvaniteAINothingToRedo = u"Nothing to redo";
inline constexpr std::u16string_view kCorvaniteAISheetProtected = u"Sheet protected";
inline constexpr std::u16string_view kCorvaniteAISheetUnprotected = u"Sheet unprotected";

// These builders receive plain values and no workbook, so they only word a result; the action
// itself belongs to the caller.
[[nodiscard]] std::u16string CorvaniteAIZoomText(int32_t APercent);
[[nodiscard]] std::u16string CorvaniteAISheetRtlText(bool ARtl);
[[nodiscard]] std::u16string CorvaniteAIViewFlagsText(bool AGridLines, bool AHeaders, bool AFormulas, bool AZeros);
// AName is a view. A caller that reports after deleting needs its own copy of the name, since the
// sheet's string goes away with the sheet.
[[nodiscard]] std::u16string CorvaniteAIDeletedSheetText(int32_t AIndex, std::u16string_view AName);
[[nodiscard]] std::u16string CorvaniteAICopiedText(std::u16string_view ARangeA1);
[[nodiscard]] std::u16string CorvaniteAICutText(std::u16string_view ARangeA1);
[[nodiscard]] std::u16string CorvaniteAIDeletedNamedRangeText(std::u16string_view AName);
[[nodiscard]] std::u16string CorvaniteAINamedRangeNotFoundText(std::u16string_view AName);
// "True" or "False".
[[nodiscard]] std::u16string_view CorvaniteAIBoolText(bool AValue) noexcept;

}  // namespace corvanite
