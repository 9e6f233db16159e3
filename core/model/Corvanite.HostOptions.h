/*
 * Holds the settings and event signatures through which a host program talks to the controls. A
 * setter normally goes through TCorvaniteOptions::Update, which stores a value only when it
 * differs and then calls Changed, and that passes the option object itself to OnChanged. Assign
 * and AssignTo copy a whole object of the same class and report once. TCorvaniteNamedRanges stands
 * apart from this: it holds only a workbook pointer, forwards its calls there and has no change
 * event.
 */
#pragma once
// The option objects and event types that both spreadsheet controls publish,
// declared in the core so that they share names and defaults. The option
// objects only hold values and report changes through OnChanged; what the
// values do is up to the controls. Colours are $00BBGGRR, sizes in pixels.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Corvanite.Base.Object.h"

namespace corvanite {

// Forward declarations are enough because only pointers to these classes appear here; the source
// file includes the workbook's header to call its methods.
class TWorkbook;
class TSheetDrawing;

// These enums are unscoped, so their values land directly in the namespace; the two-letter
// prefixes keep them apart from other names there.
enum TCorvaniteEnterMoves : uint8_t { emDown, emRight, emNone };
enum TCorvaniteTabKey : uint8_t { tkNextCell, tkNextControl };

// Plain ordinals from 0, not flags: mbLeft is 0 and cannot be tested with a bit mask. The ss
// constants below are the ones to combine.
enum TCorvaniteMouseButton : uint8_t { mbLeft, mbRight, mbMiddle };
// Modifier keys and mouse buttons held, as bit flags.
using TCorvaniteShiftState = uint16_t;
// Each constant has its own bit, so states are joined with | and tested with &: ssCtrl | ssLeft is
// 4 + 8 = 12.
inline constexpr TCorvaniteShiftState ssShift = 1 << 0;
inline constexpr TCorvaniteShiftState ssAlt = 1 << 1;
inline constexpr TCorvaniteShiftState ssCtrl = 1 << 2;
inline constexpr TCorvaniteShiftState ssLeft = 1 << 3;
inline constexpr TCorvaniteShiftState ssRight = 1 << 4;
inline constexpr TCorvaniteShiftState ssMiddle = 1 << 5;
// The highest bit in use, with the value 64; the 16-bit type leaves nine bits above it free.
inline constexpr TCorvaniteShiftState ssDouble = 1 << 6;

// The shared part of the option classes: the owner (kept, not used) and the
// change event, fired by every setter that changes a value.
class TCorvaniteOptions : public TObject {
 public:
  // The owner pointer is only stored, and nothing here deletes it, so it can be null.
  explicit TCorvaniteOptions(TObject* AOwner) noexcept : FOwner(AOwner) {}
  [[nodiscard]] TObject* Owner() const noexcept { return FOwner; }
  TNotifyEvent OnChanged;
  // Calls the handler directly, so a setter returns only after the handler has finished. An unset
  // handler is skipped. Passing this as the sender lets one handler serve several option objects
  // and tell them apart.
  void Changed() {
    if (OnChanged) OnChanged(this);
  }

 protected:
  // T is deduced from both arguments, so the value must have exactly the field's type; passing an
  // int for a uint32_t field does not compile.
  template <typename T>
  void Update(T& AField, T AValue) {
    // An equal value ends here without an event, so a handler that writes the same value back does
    // not call itself again.
    if (AField == AValue) return;
    // Stored before the event fires, so the handler already reads the new value through the
    // getter.
    AField = AValue;
    Changed();
  }

 private:
  TObject* FOwner;
};

// Settings for what the user may do in a control and how editing behaves. The values are
// independent: no setter changes or checks another field, so for example switching AllowEdit off
// leaves AllowPaste as it was.
class TCorvaniteBehaviorOptions : public TCorvaniteOptions {
 public:
  explicit TCorvaniteBehaviorOptions(TObject* AOwner = nullptr) noexcept : TCorvaniteOptions(AOwner) {}
  // Copies every value into ADest and fires ADest's OnChanged once.
  void AssignTo(TCorvaniteBehaviorOptions& ADest) const;
  // The same copy seen from the target: the event fires on this object, not on ASource. Assigning
  // an object to itself changes nothing but still fires.
  void Assign(const TCorvaniteBehaviorOptions& ASource) { ASource.AssignTo(*this); }

  [[nodiscard]] bool AllowEdit() const noexcept { return FAllowEdit; }
  void SetAllowEdit(bool AValue) { Update(FAllowEdit, AValue); }
  [[nodiscard]] bool AllowDelete() const noexcept { return FAllowDelete; }
  void SetAllowDelete(bool AValue) { Update(FAllowDelete, AValue); }
  [[nodiscard]] bool AllowInsert() const noexcept { return FAllowInsert; }
  void SetAllowInsert(bool AValue) { Update(FAllowInsert, AValue); }
  [[nodiscard]] bool AllowFormat() const noexcept { return FAllowFormat; }
  void SetAllowFormat(bool AValue) { Update(FAllowFormat, AValue); }
  [[nodiscard]] bool AllowCopy() const noexcept { return FAllowCopy; }
  void SetAllowCopy(bool AValue) { Update(FAllowCopy, AValue); }
  [[nodiscard]] bool AllowPaste() const noexcept { return FAllowPaste; }
  void SetAllowPaste(bool AValue) { Update(FAllowPaste, AValue); }
  [[nodiscard]] bool AllowRichTextEdit() const noexcept { return FAllowRichTextEdit; }
  void SetAllowRichTextEdit(bool AValue) { Update(FAllowRichTextEdit, AValue); }
  [[nodiscard]] bool AllowDragFill() const noexcept { return FAllowDragFill; }
  void SetAllowDragFill(bool AValue) { Update(FAllowDragFill, AValue); }
  [[nodiscard]] bool AllowDragMove() const noexcept { return FAllowDragMove; }
  void SetAllowDragMove(bool AValue) { Update(FAllowDragMove, AValue); }
  // Whether a control may open file: links (never a folder or something that runs).
  [[nodiscard]] bool AllowFileLinks() const noexcept { return FAllowFileLinks; }
  void SetAllowFileLinks(bool AValue) { Update(FAllowFileLinks, AValue); }
  [[nodiscard]] bool FormulaAutoComplete() const noexcept { return FFormulaAutoComplete; }
  void SetFormulaAutoComplete(bool AValue) { Update(FFormulaAutoComplete, AValue); }
  [[nodiscard]] bool AutoCalculate() const noexcept { return FAutoCalculate; }
  void SetAutoCalculate(bool AValue) { Update(FAutoCalculate, AValue); }
  [[nodiscard]] bool HistoryEnabled() const noexcept { return FHistoryEnabled; }
  // Switching the history off leaves the limit in place, so switching it on again finds the
  // earlier number.
  void SetHistoryEnabled(bool AValue) { Update(FHistoryEnabled, AValue); }
  [[nodiscard]] int32_t HistoryLimit() const noexcept { return FHistoryLimit; }
  // Stores at least 1; compares the value as given (0 over a stored 1 still fires).
  void SetHistoryLimit(int32_t AValue);
  [[nodiscard]] TCorvaniteEnterMoves EnterMoves() const noexcept { return FEnterMoves; }
  void SetEnterMoves(TCorvaniteEnterMoves AValue) { Update(FEnterMoves, AValue); }
  [[nodiscard]] TCorvaniteTabKey TabKey() const noexcept { return FTabKey; }
  void SetTabKey(TCorvaniteTabKey AValue) { Update(FTabKey, AValue); }

 private:
  bool FAllowEdit = true;
  bool FAllowDelete = true;
  bool FAllowInsert = true;
  bool FAllowFormat = true;
  bool FAllowCopy = true;
  bool FAllowPaste = true;
  bool FAllowRichTextEdit = true;
  bool FAllowDragFill = true;
  bool FAllowDragMove = true;
  // The one switch in this class that starts off; a host has to turn it on explicitly.
  bool FAllowFileLinks = false;
  bool FFormulaAutoComplete = true;
  bool FAutoCalculate = true;
  bool FHistoryEnabled = true;
  // Starts at 100 and cannot fall below 1 through the setter, so a limit of 0 is no way to switch
  // the history off; FHistoryEnabled is the field for that.
  int32_t FHistoryLimit = 100;
  TCorvaniteEnterMoves FEnterMoves = emDown;
  TCorvaniteTabKey FTabKey = tkNextCell;
};

// Settings for how a sheet is drawn and laid out. The two header sizes are the only values that
// are clamped; colours and switches are stored as given.
class TCorvaniteViewOptions : public TCorvaniteOptions {
 public:
  explicit TCorvaniteViewOptions(TObject* AOwner = nullptr) noexcept : TCorvaniteOptions(AOwner) {}
  void AssignTo(TCorvaniteViewOptions& ADest) const;
  void Assign(const TCorvaniteViewOptions& ASource) { ASource.AssignTo(*this); }

  [[nodiscard]] bool GridLines() const noexcept { return FGridLines; }
  void SetGridLines(bool AValue) { Update(FGridLines, AValue); }
  [[nodiscard]] bool Headers() const noexcept { return FHeaders; }
  void SetHeaders(bool AValue) { Update(FHeaders, AValue); }
  [[nodiscard]] bool ShowFormulas() const noexcept { return FShowFormulas; }
  void SetShowFormulas(bool AValue) { Update(FShowFormulas, AValue); }
  [[nodiscard]] bool ShowZeros() const noexcept { return FShowZeros; }
  void SetShowZeros(bool AValue) { Update(FShowZeros, AValue); }
  [[nodiscard]] bool R1C1() const noexcept { return FR1C1; }
  void SetR1C1(bool AValue) { Update(FR1C1, AValue); }
  [[nodiscard]] bool HorzScrollBar() const noexcept { return FHorzScrollBar; }
  void SetHorzScrollBar(bool AValue) { Update(FHorzScrollBar, AValue); }
  [[nodiscard]] bool VertScrollBar() const noexcept { return FVertScrollBar; }
  void SetVertScrollBar(bool AValue) { Update(FVertScrollBar, AValue); }
  [[nodiscard]] bool CapsuleScrollBar() const noexcept { return FCapsuleScrollBar; }
  void SetCapsuleScrollBar(bool AValue) { Update(FCapsuleScrollBar, AValue); }
  [[nodiscard]] uint32_t GridLineColor() const noexcept { return FGridLineColor; }
  // The value is neither masked nor checked. With red in the lowest byte, pure red is 0x0000FF and
  // pure blue is 0xFF0000, the reverse of the usual web order.
  void SetGridLineColor(uint32_t AValue) { Update(FGridLineColor, AValue); }
  [[nodiscard]] bool AutoRowHeight() const noexcept { return FAutoRowHeight; }
  void SetAutoRowHeight(bool AValue) { Update(FAutoRowHeight, AValue); }
  [[nodiscard]] uint32_t FreezeLineColor() const noexcept { return FFreezeLineColor; }
  void SetFreezeLineColor(uint32_t AValue) { Update(FFreezeLineColor, AValue); }
  [[nodiscard]] bool SmoothDrawing() const noexcept { return FSmoothDrawing; }
  void SetSmoothDrawing(bool AValue) { Update(FSmoothDrawing, AValue); }
  [[nodiscard]] bool LiveRowColResize() const noexcept { return FLiveRowColResize; }
  void SetLiveRowColResize(bool AValue) { Update(FLiveRowColResize, AValue); }
  // The setter below clamps before it compares, so passing 0 while 1 is stored fires nothing,
  // unlike SetHistoryLimit.
  [[nodiscard]] int32_t RowHeaderWidth() const noexcept { return FRowHeaderWidth; }
  // Stores at least 1; compares after clamping.
  void SetRowHeaderWidth(int32_t AValue) { Update(FRowHeaderWidth, AValue < 1 ? 1 : AValue); }
  [[nodiscard]] bool AutoRowHeaderWidth() const noexcept { return FAutoRowHeaderWidth; }
  // Independent of the stored width: setting a width does not switch this off, and switching it on
  // does not reset the width.
  void SetAutoRowHeaderWidth(bool AValue) { Update(FAutoRowHeaderWidth, AValue); }
  [[nodiscard]] int32_t ColHeaderHeight() const noexcept { return FColHeaderHeight; }
  // Stores at least 1; compares after clamping.
  void SetColHeaderHeight(int32_t AValue) { Update(FColHeaderHeight, AValue < 1 ? 1 : AValue); }

 private:
  bool FGridLines = true;
  bool FHeaders = true;
  bool FShowFormulas = false;
  bool FShowZeros = true;
  bool FR1C1 = false;
  bool FHorzScrollBar = true;
  bool FVertScrollBar = true;
  bool FCapsuleScrollBar = true;
  // A light grey; its three bytes are equal, so it reads the same in either byte order, as does
  // the darker grey for the freeze line.
  uint32_t FGridLineColor = 0xD0D0D0;
  bool FAutoRowHeight = true;
  uint32_t FFreezeLineColor = 0x808080;
  bool FSmoothDrawing = true;
  bool FLiveRowColResize = true;
  // Meets the setter's minimum of 1, as does the column header height of 22; a default is not
  // clamped, so a new one has to respect that limit itself.
  int32_t FRowHeaderWidth = 40;
  bool FAutoRowHeaderWidth = true;
  int32_t FColHeaderHeight = 22;
};

// Settings for protection, held apart from the behaviour options: this class and
// TCorvaniteBehaviorOptions do not consult each other.
class TCorvaniteProtectionOptions : public TCorvaniteOptions {
 public:
  explicit TCorvaniteProtectionOptions(TObject* AOwner = nullptr) noexcept : TCorvaniteOptions(AOwner) {}
  void AssignTo(TCorvaniteProtectionOptions& ADest) const;
  void Assign(const TCorvaniteProtectionOptions& ASource) { ASource.AssignTo(*this); }

  [[nodiscard]] bool ProtectStructure() const noexcept { return FProtectStructure; }
  void SetProtectStructure(bool AValue) { Update(FProtectStructure, AValue); }
  [[nodiscard]] bool AllowSelectLocked() const noexcept { return FAllowSelectLocked; }
  void SetAllowSelectLocked(bool AValue) { Update(FAllowSelectLocked, AValue); }
  [[nodiscard]] bool AllowSelectUnlocked() const noexcept { return FAllowSelectUnlocked; }
  void SetAllowSelectUnlocked(bool AValue) { Update(FAllowSelectUnlocked, AValue); }
  [[nodiscard]] bool AllowFormatCells() const noexcept { return FAllowFormatCells; }
  void SetAllowFormatCells(bool AValue) { Update(FAllowFormatCells, AValue); }

 private:
  bool FProtectStructure = false;
  bool FAllowSelectLocked = true;
  bool FAllowSelectUnlocked = true;
  // Starts off, while FAllowFormat in the behaviour options starts on. They are two separate
  // values, and changing one leaves the other alone.
  bool FAllowFormatCells = false;
};

// Settings for the sheet tab bar. Hiding the bar does not clear the other two switches, so they
// still hold their values when it is shown again.
class TCorvaniteTabBarOptions : public TCorvaniteOptions {
 public:
  explicit TCorvaniteTabBarOptions(TObject* AOwner = nullptr) noexcept : TCorvaniteOptions(AOwner) {}
  void AssignTo(TCorvaniteTabBarOptions& ADest) const;
  void Assign(const TCorvaniteTabBarOptions& ASource) { ASource.AssignTo(*this); }

  [[nodiscard]] bool Visible() const noexcept { return FVisible; }
  void SetVisible(bool AValue) { Update(FVisible, AValue); }
  [[nodiscard]] bool ShowNewButton() const noexcept { return FShowNewButton; }
  void SetShowNewButton(bool AValue) { Update(FShowNewButton, AValue); }
  [[nodiscard]] bool ShowHiddenSheets() const noexcept { return FShowHiddenSheets; }
  void SetShowHiddenSheets(bool AValue) { Update(FShowHiddenSheets, AValue); }

 private:
  bool FVisible = true;
  bool FShowNewButton = true;
  bool FShowHiddenSheets = false;
};

// The workbook's defined names as the controls show them; every operation
// does nothing (or answers 0, false, empty) without a workbook.
class TCorvaniteNamedRanges : public TObject {
 public:
  // The pointer is borrowed, not owned: the workbook must outlive this object or be replaced
  // through SetWorkbook before it goes away.
  explicit TCorvaniteNamedRanges(TWorkbook* AWorkbook = nullptr) noexcept : FWorkbook(AWorkbook) {}
  [[nodiscard]] TWorkbook* Workbook() const noexcept { return FWorkbook; }
  // Takes effect at once, since no names are cached here, but nothing is reported; a caller that
  // shows the names has to refresh them itself.
  void SetWorkbook(TWorkbook* AWorkbook) noexcept { FWorkbook = AWorkbook; }

  [[nodiscard]] int32_t Count() const noexcept;
  // Tells an undefined name apart without looking at the formula text, which GetFormula alone
  // returns with no found flag.
  [[nodiscard]] bool Contains(std::u16string_view AName) const;
  // The formula with its leading "=", or empty.
  [[nodiscard]] std::u16string GetFormula(std::u16string_view AName) const;
  void AddOrSet(std::u16string_view AName, std::u16string_view AFormula);
  void Remove(std::u16string_view AName);
  void Clear();
  // The normalised names, in the table's order.
  [[nodiscard]] std::vector<std::u16string> Names() const;

 private:
  // Null means that no workbook is attached. The methods that use the workbook test this on every
  // call, so it can be set and cleared at any time between calls.
  TWorkbook* FWorkbook;
};

using TCorvaniteActiveCellChangingEvent = std::function<void(TObject* Sender, int32_t ACol, int32_t ARow, bool& Allow)>;
using TCorvaniteBeforeEditEvent = std::function<void(TObject* Sender, int32_t ACol, int32_t ARow, bool& FAllowed)>;
using TCorvaniteHyperlinkClickEvent =
    std::function<void(TObject* Sender, const std::u16string& ATarget, bool& Handled)>;
using TCorvaniteProgressEvent = std::function<void(TObject* Sender, int32_t APercent, const std::u16string& AStatus)>;
using TCorvaniteSheetTabClickEvent = std::function<void(TObject* Sender, int32_t ASheetIndex)>;
using TCorvaniteCellClickEvent = std::function<void(TObject* Sender, int32_t SheetIndex, int32_t Col, int32_t Row,
                                                    TCorvaniteMouseButton Button, TCorvaniteShiftState Shift)>;
using TCorvanitePivotCellEvent = std::function<void(TObject* Sender, int32_t SheetIndex,
                                                    const std::u16string& APivotName, int32_t ACol, int32_t ARow)>;
using TCorvaniteDrawingClickEvent =
    std::function<void(TObject* Sender, int32_t SheetIndex, int32_t DrawingIndex, TSheetDrawing* Drawing,
                       TCorvaniteMouseButton Button, TCorvaniteShiftState Shift, bool& Allow)>;
// Column widths in characters, row heights in points.
using TCorvaniteBeforeColResizeEvent =
    std::function<void(TObject* Sender, int32_t SheetIndex, int32_t Col, double OldWidthChars, bool& Allow)>;
using TCorvaniteColResizedEvent =
    std::function<void(TObject* Sender, int32_t SheetIndex, int32_t Col, double OldWidthChars, double NewWidthChars)>;
using TCorvaniteBeforeRowResizeEvent =
    std::function<void(TObject* Sender, int32_t SheetIndex, int32_t Row, double OldHeightPt, bool& Allow)>;
using TCorvaniteRowResizedEvent =
    std::function<void(TObject* Sender, int32_t SheetIndex, int32_t Row, double OldHeightPt, double NewHeightPt)>;

}  // namespace corvanite
