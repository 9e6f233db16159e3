#include "Corvanite.Qt.ClipboardEngine.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "Corvanite.Base.Clipboard.h"
#include "Corvanite.Base.Locale.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.CellBlock.h"
#include "Corvanite.CellMove.h"
#include "Corvanite.Drawing.h"
#include "Corvanite.Grid.Selection.h"
#include "Corvanite.HtmlRichText.h"
#include "Corvanite.Pivot.h"
#include "Corvanite.Qt.Pictures.h"
#include "Corvanite.StyleSheet.h"
#include "Corvanite.Structure.h"
#include "Corvanite.UndoCommands.h"
#include "Corvanite.UndoManager.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

namespace {

struct TClipState {
  std::vector<TClipCell> Buffer;  // row-major, Rows by Cols
  bool HasInternal = false;
  int32_t Rows = 0;
  int32_t Cols = 0;
  int32_t SourceCol = 1;  // the block's first cell on its sheet
  int32_t SourceRow = 1;
  std::u16string LastOsText;
  std::unique_ptr<TSheetDrawing> DrawingClip;
  // A cut block: its workbook and sheet, and the workbook's history depth then.
  const TWorkbook* CutWorkbook = nullptr;
  const TWorksheet* CutSheet = nullptr;
  size_t CutHistory = 0;
  const void* CutHistoryTop = nullptr;
};

TClipState& ClipState() {
  static TClipState state;
  return state;
}

// Opens the back-end for one read; closes on every path.
class TClipboardRead {
 public:
  TClipboardRead() : FBackend(ClipboardBackend()), FOpen(FBackend && FBackend->Open()) {}
  ~TClipboardRead() {
    if (FOpen) FBackend->Close();
  }
  TClipboardRead(const TClipboardRead&) = delete;
  TClipboardRead& operator=(const TClipboardRead&) = delete;
  [[nodiscard]] bool IsOpen() const noexcept { return FOpen; }
  [[nodiscard]] IClipboardBackend& Backend() const noexcept { return *FBackend; }

 private:
  std::shared_ptr<IClipboardBackend> FBackend;
  bool FOpen;
};

bool ClipboardHasText() {
  const std::shared_ptr<IClipboardBackend> backend = ClipboardBackend();
  return backend && backend->HasText();
}

bool ClipboardHasImage() {
  const std::shared_ptr<IClipboardBackend> backend = ClipboardBackend();
  return backend && backend->HasFormat(kPngClipboardFormat);
}

bool TargetSkipped(TWorkbook* AWorkbook, TWorksheet* ASheet, int32_t ACol, int32_t ARow) {
  if (ASheet->IsChartSheet()) return true;
  if (ASheet->PivotTables().Count() > 0 && ASheet->PivotTables().FindContaining(ACol, ARow) != nullptr) return true;
  const TCorvaniteCellEditBlockedFunc& blocked = CorvaniteCellEditBlocked();
  return blocked && blocked(AWorkbook, ASheet, ACol, ARow);
}

bool OnSheet(int32_t ACol, int32_t ARow) noexcept { return ACol >= 1 && ACol <= kMaxCols && ARow >= 1 && ARow <= kMaxRows; }

// The cells one paste changes, written as one undoable edit. The states
// before and after are kept as compact blocks: a large paste of plain values
// costs a small record per cell, not two whole cells.
class TPasteRecord {
 public:
  TPasteRecord(TWorkbook* AWorkbook, TWorksheet* ASheet) : FWorkbook(AWorkbook), FSheet(ASheet) {}

  // The cell at the address as it is stored now, and what the paste writes there.
  void Add(const TCellAddress& AAddress, TCell ANew) {
    FOld.Add(AAddress.Col, AAddress.Row, FSheet->FindCell(AAddress.Col, AAddress.Row));
    FNew.AddCell(AAddress.Col, AAddress.Row, std::move(ANew));
  }

  void Commit(TCorvanitePasteMode AMode) {
    if (FNew.Empty()) return;
    const int32_t index = FWorkbook->IndexOfSheet(FSheet);
    if (index < 0) return;
    static constexpr const char16_t* kDescriptions[] = {u"Paste", u"Paste values", u"Paste formulas",
                                                        u"Paste formats"};
    FWorkbook->UndoManager().ExecuteCommand(std::make_shared<TCellBlockEditCommand>(
        FWorkbook, index, std::move(FOld), std::move(FNew), kDescriptions[AMode]));
    FWorkbook->MarkModified();
  }

 private:
  TWorkbook* FWorkbook;
  TWorksheet* FSheet;
  TCellBlock FOld;
  TCellBlock FNew;
};

std::u16string CellStyleCss(const TCellFormat& AFormat, const TCorvaniteTheme* ATheme) {
  const TCellFontInfo& font = AFormat.Font;
  const std::u16string name = font.Name.empty() ? std::u16string(u"Calibri") : font.Name;
  char size[32];
  std::snprintf(size, sizeof(size), "%.0f", font.Size <= 0 ? 11.0 : static_cast<double>(font.Size));
  std::u16string css = u"font-family:" + name + u";font-size:" + U16(size) + u"pt;";
  if (font.Bold) css += u"font-weight:bold;";
  if (font.Italic) css += u"font-style:italic;";
  css += u"color:" + ColorRefToCssHex(font.Color, ATheme) + u";";
  if (AFormat.Fill.PatternType != 0)
    css += u"background-color:" + ColorRefToCssHex(AFormat.Fill.ForegroundColor, ATheme) + u";";
  return css;
}

// A value from the internal block at its new place: relative references of
// a formula move by the distance the block moved.
TCellValue MovedValue(const TCellValue& AValue, int32_t ADCol, int32_t ADRow) {
  if (AValue.Kind != cvkFormula || (ADCol == 0 && ADRow == 0)) return AValue;
  TCellValue moved = AValue;
  moved.Formula = OffsetSharedFormula(AValue.Formula, ADCol, ADRow);
  return moved;
}

TCellValue ValueOfPastedText(const std::u16string& AText, bool AFormulas);

// Paste values of one entry: numbers and booleans as they are, a numeric
// result as its number, else the display text read as a number or text.
TCellValue ValueFromDisplay(const TClipCell& AClip) {
  if (AClip.Value.Kind == cvkNumber || AClip.Value.Kind == cvkBoolean) return AClip.Value;
  if (AClip.Value.Kind == cvkFormula && AClip.HasCachedValue && AClip.CachedValue.Kind == cvkNumber)
    return AClip.CachedValue;
  if (AClip.DisplayText.empty()) return AClip.Value.Kind == cvkFormula ? TCellValue::Empty() : AClip.Value;
  return ValueOfPastedText(AClip.DisplayText, false);
}

void PasteInternal(TWorkbook* AWorkbook, TWorksheet* ASheet, int32_t ACol, int32_t ARow, TCorvanitePasteMode AMode,
                   bool AValuesFromDisplay, TPasteRecord& ARecord) {
  const TClipState& state = ClipState();
  const int32_t dCol = ACol - state.SourceCol;
  const int32_t dRow = ARow - state.SourceRow;
  for (int32_t r = 0; r < state.Rows; ++r) {
    for (int32_t c = 0; c < state.Cols; ++c) {
      const int32_t col = ACol + c;
      const int32_t row = ARow + r;
      if (!OnSheet(col, row) || TargetSkipped(AWorkbook, ASheet, col, row)) continue;
      const TClipCell& clip = state.Buffer[static_cast<size_t>(r) * static_cast<size_t>(state.Cols) + static_cast<size_t>(c)];
      const TCellAddress address = TCellAddress::Create(col, row);
      TCell cell = ASheet->GetCell(address);
      if (AMode == pmAll || AMode == pmFormulas) {
        cell.Value = MovedValue(clip.Value, dCol, dRow);
        cell.RichText = clip.RichText;
        // A formula that stays where it was keeps its result; a moved one is recomputed.
        const bool keepResult = clip.Value.Kind == cvkFormula && clip.HasCachedValue && dCol == 0 && dRow == 0;
        cell.CachedValue = keepResult ? clip.CachedValue : TCellValue::Empty();
        cell.HasCachedValue = keepResult;
      } else if (AMode == pmValues) {
        // Each value keeps its kind; a formula gives its last result as it is.
        cell.RichText.clear();
        if (AValuesFromDisplay)
          cell.Value = ValueFromDisplay(clip);
        else if (clip.Value.Kind == cvkFormula)
          cell.Value = clip.HasCachedValue ? clip.CachedValue : TCellValue::Empty();
        else
          cell.Value = clip.Value;
        cell.ClearCachedResult();
      }
      if ((AMode == pmAll || AMode == pmFormats) && clip.HasFormat) {
        cell.FormatOverride = clip.Format;
        cell.HasFormatOverride = true;
      }
      ARecord.Add(address, std::move(cell));
    }
  }
}

TCellValue ValueOfPastedText(const std::u16string& AText, bool AFormulas) {
  double number = 0;
  if (TryReadPastedNumber(AText, number)) return TCellValue::FromNumber(number);
  if (AFormulas && !AText.empty() && AText.front() == u'=') return TCellValue::FromFormula(AText);
  return TCellValue::FromText(AText);
}

bool TryPasteHtml(TWorkbook* AWorkbook, TWorksheet* ASheet, int32_t ACol, int32_t ARow, TCorvanitePasteMode AMode,
                  TPasteRecord& ARecord) {
  std::u16string html;
  THtmlPastedRows rows;
  if (!TryGetHtmlFromClipboard(html) || !TryParseHtmlClipboard(html, rows)) return false;
  bool any = false;
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t c = 0; c < rows[r].size(); ++c) {
      any = true;
      const int32_t col = ACol + static_cast<int32_t>(c);
      const int32_t row = ARow + static_cast<int32_t>(r);
      if (!OnSheet(col, row) || TargetSkipped(AWorkbook, ASheet, col, row)) continue;
      const THtmlPastedCell& pasted = rows[r][c];
      const TCellAddress address = TCellAddress::Create(col, row);
      TCell cell = ASheet->GetCell(address);
      TCellFormat format = TCellFormat::Default();
      if (!pasted.Style.empty()) ApplyCssToFormat(pasted.Style, format);
      if (AMode != pmFormats) {
        cell.Value = ValueOfPastedText(pasted.Text, AMode != pmValues);
        cell.RichText = AMode != pmValues && cell.Value.Kind == cvkText && pasted.HasRichText ? pasted.Runs
                                                                                              : TRichTextRuns{};
        cell.ClearCachedResult();
      }
      if (AMode != pmValues && !pasted.Style.empty()) {
        cell.FormatOverride = format;
        cell.HasFormatOverride = true;
      }
      ARecord.Add(address, std::move(cell));
    }
  }
  return any;
}

// Lines at CR LF and lone LF (a trailing break ends the last line), fields at tabs.
void PasteText(TWorkbook* AWorkbook, TWorksheet* ASheet, int32_t ACol, int32_t ARow, TCorvanitePasteMode AMode,
               bool AFreshCells, TPasteRecord& ARecord) {
  const std::u16string text = TQtClipboardEngine::GetPlainText();
  if (text.empty()) return;
  const std::u16string_view all(text);
  size_t lineStart = 0;
  for (int32_t r = 0; lineStart < all.size(); ++r) {
    size_t lineEnd = all.find(u'\n', lineStart);
    const size_t next = lineEnd == std::u16string_view::npos ? all.size() : lineEnd + 1;
    if (lineEnd == std::u16string_view::npos) lineEnd = all.size();
    std::u16string_view line = all.substr(lineStart, lineEnd - lineStart);
    if (!line.empty() && line.back() == u'\r' && lineEnd < all.size()) line.remove_suffix(1);
    lineStart = next;
    if (line.empty()) continue;  // an empty line between others gives no field
    size_t fieldStart = 0;
    for (int32_t c = 0;; ++c) {
      const size_t tab = line.find(u'\t', fieldStart);
      const std::u16string field(line.substr(fieldStart, tab == std::u16string_view::npos ? line.npos : tab - fieldStart));
      const int32_t col = ACol + c;
      const int32_t row = ARow + r;
      if (OnSheet(col, row) && !TargetSkipped(AWorkbook, ASheet, col, row)) {
        const TCellAddress address = TCellAddress::Create(col, row);
        TCell cell = AFreshCells ? TCell::CreateEmpty() : ASheet->GetCell(address);
        cell.Value = ValueOfPastedText(field, AMode != pmValues);
        cell.RichText.clear();
        cell.ClearCachedResult();
        ARecord.Add(address, std::move(cell));
      }
      if (tab == std::u16string_view::npos) break;
      fieldStart = tab + 1;
    }
  }
}

// The clipboard picture's PNG bytes and its size (0 when unknown); false
// when there is none or it does not read as an image. With ADecode the bytes
// must decode within the picture limits, else the header's size is checked.
bool ReadClipboardImage(bool ADecode, std::vector<uint8_t>& ABytes, int32_t& AWidth, int32_t& AHeight) {
  AWidth = AHeight = 0;
  if (!ClipboardHasImage()) return false;
  {
    TClipboardRead read;
    if (!read.IsOpen() || !read.Backend().GetData(kPngClipboardFormat, ABytes) || ABytes.empty()) return false;
  }
  if (ADecode) {
    const QImage& image = QtDecodePicture(ABytes);
    AWidth = image.width();
    AHeight = image.height();
    return !image.isNull();
  }
  QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(ABytes.data()), static_cast<qsizetype>(ABytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "png");
  if (!reader.canRead()) return false;
  const QSize size = reader.size();
  if (size.isValid()) {
    AWidth = size.width();
    AHeight = size.height();
  }
  return AWidth <= kMaxClipboardImageSide && AHeight <= kMaxClipboardImageSide;
}

}  // namespace

bool TryReadPastedNumber(std::u16string_view AText, double& AValue) {
  AValue = 0;
  std::u16string text(AText);
  const char16_t decimal = LocaleSettings().DecimalSeparator;
  if (const size_t dot = text.find(u'.'); dot != std::u16string::npos) text[dot] = decimal;
  return TryTextToNumber(text, decimal, AValue);
}

bool TQtClipboardEngine::TryPastePicture(TWorkbook* AWorkbook, TWorksheet* ASheet, int32_t ACol, int32_t ARow) const {
  if (AWorkbook == nullptr || ASheet == nullptr) return false;
  const int32_t index = AWorkbook->IndexOfSheet(ASheet);
  if (index < 0) return false;
  std::vector<uint8_t> bytes;
  int32_t width = 0;
  int32_t height = 0;
  if (!ReadClipboardImage(FOptions.DecodePictures, bytes, width, height)) return false;
  if (width < 1 || height < 1) {
    if (FOptions.DefaultPictureWidth < 1 || FOptions.DefaultPictureHeight < 1) return false;
    width = FOptions.DefaultPictureWidth;
    height = FOptions.DefaultPictureHeight;
  }
  auto drawing = std::make_unique<TSheetDrawing>();
  const int32_t count = ASheet->Drawings().Count();
  drawing->Kind = sdkPicture;
  drawing->Name = u"Picture " + IntToText(count + 1);
  drawing->ZOrder = count;
  drawing->SetImage(std::move(bytes), u"image/png");
  TDrawingAnchor anchor = TDrawingAnchor::Empty();
  anchor.Kind = dakOneCell;
  anchor.FromCol = ACol;
  anchor.FromRow = ARow;
  anchor.FromColOffEmu = anchor.FromRowOffEmu = 0;
  anchor.ExtCxEmu = PixelsToEmu(static_cast<float>(width), 96);
  anchor.ExtCyEmu = PixelsToEmu(static_cast<float>(height), 96);
  drawing->Anchor = anchor;
  AWorkbook->UndoManager().ExecuteCommand(std::make_shared<TDrawingAddCommand>(AWorkbook, index, std::move(drawing)));
  return true;
}

void TQtClipboardEngine::CopySelection(TWorkbook* AWorkbook, TWorksheet* ASheet, const TGridSelection* ASelection,
                                       const TCorvaniteStyleSheet* AStyleSheet) const {
  if (AWorkbook == nullptr || ASheet == nullptr || ASelection == nullptr || !ASelection->HasSelection()) return;
  const TCellRange block =
      TGridSelection::ClampToUsed(ASelection->GetRange().Normalize(), ASheet->UsedMaxCol(), ASheet->UsedMaxRow())
          .Normalize();
  TClipState& state = ClipState();
  state.DrawingClip.reset();
  state.CutWorkbook = nullptr;
  state.CutSheet = nullptr;
  state.Rows = block.EndRow - block.StartRow + 1;
  state.Cols = block.EndCol - block.StartCol + 1;
  state.SourceCol = block.StartCol;
  state.SourceRow = block.StartRow;
  state.Buffer.clear();
  state.Buffer.resize(static_cast<size_t>(state.Rows) * static_cast<size_t>(state.Cols));
  const TCorvaniteTheme* theme = &AWorkbook->Theme();
  std::u16string text;
  std::u16string html = u"<table>";
  for (int32_t r = 0; r < state.Rows; ++r) {
    if (r > 0) text += u"\r\n";
    html += u"<tr>";
    for (int32_t c = 0; c < state.Cols; ++c) {
      if (c > 0) text += u'\t';
      const TCellAddress address = TCellAddress::Create(block.StartCol + c, block.StartRow + r);
      const TCell cell = ASheet->GetCell(address);
      TClipCell& clip = state.Buffer[static_cast<size_t>(r) * static_cast<size_t>(state.Cols) + static_cast<size_t>(c)];
      clip.DisplayText = ASheet->GetDisplayText(address, AStyleSheet);
      clip.Format = ASheet->ResolveFormat(address, AStyleSheet);
      clip.HasFormat = true;
      clip.Value = cell.Value;
      clip.CachedValue = cell.CachedValue;
      clip.HasCachedValue = cell.HasCachedValue;
      clip.RichText = cell.RichText;
      text += cell.Value.Kind == cvkFormula ? cell.Value.Formula : clip.DisplayText;
      html += u"<td style=\"" + CellStyleCss(clip.Format, theme) + u"\">" +
              (cell.RichText.empty() ? HtmlEscape(clip.DisplayText) : RichTextToHtml(cell.RichText, theme)) + u"</td>";
    }
    html += u"</tr>";
  }
  html += u"</table>";
  state.HasInternal = true;
  state.LastOsText = text;
  CopyTextAndHtmlToClipboard(text, html);
}

void TQtClipboardEngine::PasteToSelection(TWorkbook* AWorkbook, TWorksheet* ASheet, const TGridSelection* ASelection,
                                          TCorvanitePasteMode AMode) const {
  if (AWorkbook == nullptr || ASheet == nullptr || ASelection == nullptr || !ASelection->HasSelection()) return;
  if (AWorkbook->IndexOfSheet(ASheet) < 0) return;
  const int32_t col = ASelection->ActiveCol();
  const int32_t row = ASelection->ActiveRow();
  SyncInternalWithOsClipboard();
  if (AMode == pmAll && PasteInternalCut(AWorkbook, ASheet, col, row)) return;
  TPasteRecord record(AWorkbook, ASheet);
  if (HasInternalClip()) {
    PasteInternal(AWorkbook, ASheet, col, row, AMode, FOptions.ValuesFromDisplay, record);
  } else if (!TryPasteHtml(AWorkbook, ASheet, col, row, AMode, record) && AMode != pmFormats) {
    if (AMode == pmAll && !TargetSkipped(AWorkbook, ASheet, col, row) &&
        TryPastePicture(AWorkbook, ASheet, col, row)) {
      ClearInternal();
      return;
    }
    PasteText(AWorkbook, ASheet, col, row, AMode, FOptions.TextPasteFreshCells, record);
  }
  record.Commit(AMode);
}

bool TQtClipboardEngine::PasteInternalCut(TWorkbook* AWorkbook, TWorksheet* ASheet, int32_t ACol, int32_t ARow) const {
  const TWorksheet* from = nullptr;
  TCellRange source;
  if (!TryGetInternalCut(AWorkbook, from, source) || !TCellMoveCommand::Fits(source, ACol, ARow)) return false;
  AWorkbook->UndoManager().ExecuteCommand(std::make_shared<TCellMoveCommand>(
      AWorkbook, AWorkbook->IndexOfSheet(from), source, AWorkbook->IndexOfSheet(ASheet), ACol, ARow));
  ClearInternal();
  return true;
}

void TQtClipboardEngine::CopyHtmlFragment(std::u16string_view APlainText, std::u16string_view AHtmlFragment) {
  ClearInternal();
  CopyTextAndHtmlToClipboard(APlainText, AHtmlFragment);
}

bool TQtClipboardEngine::TryGetHtmlFragment(std::u16string& AHtml) { return TryGetHtmlFromClipboard(AHtml); }

std::u16string TQtClipboardEngine::GetPlainText() {
  std::u16string text;
  if (!ClipboardHasText()) return text;
  TClipboardRead read;
  if (read.IsOpen() && !read.Backend().GetText(text)) text.clear();
  return text;
}

bool TQtClipboardEngine::HasInternalClip() {
  const TClipState& state = ClipState();
  return state.HasInternal && state.Rows >= 1 && state.Cols >= 1;
}

void TQtClipboardEngine::ClearInternal() {
  TClipState& state = ClipState();
  state.HasInternal = false;
  state.Rows = state.Cols = 0;
  state.Buffer.clear();
  state.LastOsText.clear();
  state.DrawingClip.reset();
  state.CutWorkbook = nullptr;
  state.CutSheet = nullptr;
}

void TQtClipboardEngine::MarkInternalCut(const TWorkbook* AWorkbook, const TWorksheet* ASheet) {
  TClipState& state = ClipState();
  if (!HasInternalClip() || AWorkbook == nullptr) return;
  state.CutWorkbook = AWorkbook;
  state.CutSheet = ASheet;
  state.CutHistory = AWorkbook->UndoManager().UndoCount();
  state.CutHistoryTop = AWorkbook->UndoManager().PeekUndo().get();
}

bool TQtClipboardEngine::TryGetInternalCut(const TWorkbook* AWorkbook, const TWorksheet*& ASheet,
                                           TCellRange& ASource) {
  const TClipState& state = ClipState();
  if (!HasInternalClip() || AWorkbook == nullptr || state.CutWorkbook != AWorkbook) return false;
  // An edit since the cut, or a sheet gone, ends it: the cells may no longer be the block.
  if (AWorkbook->UndoManager().UndoCount() != state.CutHistory ||
      AWorkbook->UndoManager().PeekUndo().get() != state.CutHistoryTop || AWorkbook->IndexOfSheet(state.CutSheet) < 0)
    return false;
  ASheet = state.CutSheet;
  ASource = TCellRange::Create(state.SourceCol, state.SourceRow, state.SourceCol + state.Cols - 1,
                               state.SourceRow + state.Rows - 1);
  return true;
}

void TQtClipboardEngine::SyncInternalWithOsClipboard() const {
  if (!ClipState().HasInternal) return;
  if (FOptions.PictureMakesInternalStale && ClipboardHasImage()) {
    ClearInternal();
    return;
  }
  const bool hasText = ClipboardHasText();
  if (!hasText) {
    if (ClipboardHasImage()) ClearInternal();
    return;
  }
  if (GetPlainText() != ClipState().LastOsText) ClearInternal();
}

int32_t TQtClipboardEngine::InternalRows() { return ClipState().Rows; }
int32_t TQtClipboardEngine::InternalCols() { return ClipState().Cols; }

const TClipCell* TQtClipboardEngine::InternalCell(int32_t ARow, int32_t ACol) {
  const TClipState& state = ClipState();
  if (ARow < 0 || ACol < 0 || ARow >= state.Rows || ACol >= state.Cols) return nullptr;
  return &state.Buffer[static_cast<size_t>(ARow) * static_cast<size_t>(state.Cols) + static_cast<size_t>(ACol)];
}

void TQtClipboardEngine::CopyDrawing(const TSheetDrawing* ADrawing) {
  if (ADrawing == nullptr) return;
  ClearInternal();
  ClipState().DrawingClip = ADrawing->Clone();
}

bool TQtClipboardEngine::HasDrawingClip() { return ClipState().DrawingClip != nullptr; }

int32_t TQtClipboardEngine::PasteDrawing(TWorkbook* AWorkbook, TWorksheet* ASheet, int32_t ATargetCol,
                                          int32_t ATargetRow) {
  const TSheetDrawing* held = ClipState().DrawingClip.get();
  if (AWorkbook == nullptr || ASheet == nullptr || held == nullptr) return -1;
  const int32_t col = ATargetCol < 1 ? 1 : ATargetCol;
  const int32_t row = ATargetRow < 1 ? 1 : ATargetRow;
  const int32_t index = AWorkbook->IndexOfSheet(ASheet);
  if (index < 0) return -1;
  std::unique_ptr<TSheetDrawing> copy = held->Clone();
  TDrawingAnchor& anchor = copy->Anchor;
  const int32_t dCol = col - anchor.FromCol;
  const int32_t dRow = row - anchor.FromRow;
  anchor.FromCol = col;
  anchor.FromRow = row;
  if (anchor.Kind == dakTwoCell) {
    anchor.ToCol += dCol;
    anchor.ToRow += dRow;
  } else if (anchor.Kind == dakAbsolute) {
    anchor.Kind = dakOneCell;
    anchor.FromColOffEmu = anchor.FromRowOffEmu = 0;
  }
  std::u16string name = Trim(copy->Name);
  if (name.empty()) {
    static constexpr const char16_t* kKindNames[] = {u"Picture", u"Chart", u"Shape", u"Drawing"};
    name = kKindNames[copy->Kind <= sdkUnknown ? copy->Kind : sdkUnknown];
  }
  static constexpr std::u16string_view kCopy = u" Copy";
  if (name.size() < kCopy.size() || !SameTextAscii(std::u16string_view(name).substr(name.size() - kCopy.size()), kCopy))
    name += kCopy;
  copy->Name = std::move(name);
  int32_t topZ = -1;
  const TSheetDrawingList& list = ASheet->Drawings();
  for (int32_t i = 0; i < list.Count(); ++i) topZ = std::max(topZ, list.GetItem(i)->ZOrder);
  copy->ZOrder = topZ + 1;
  const TSheetDrawing* placed = copy.get();
  AWorkbook->UndoManager().ExecuteCommand(std::make_shared<TDrawingAddCommand>(AWorkbook, index, std::move(copy)));
  const int32_t at = list.IndexOf(placed);
  return at >= 0 ? at : list.Count() - 1;
}

}  // namespace corvanite
