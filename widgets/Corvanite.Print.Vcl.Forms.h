#pragma once
// The three forms of the printing front end, built in code: the page-setup
// dialog (TPageSetupForm), the print-job dialog (TPrintDialogForm) and the
// print preview (TPrintPreviewForm). Lengths follow the screen's pixels per
// inch (n design pixels are MulDiv(n, max(96, ppi), 96)). The page-setup
// dialog and the preview write only the settings whose controls the user
// changed, so values the controls cannot show exactly (a paper outside the
// list, a fit count of 0, a margin of many decimals) stay as they were.

#include <QDialog>
#include <QImage>

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>

#include "Corvanite.PageSetup.h"
#include "Corvanite.Types.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QWidget;

namespace corvanite {

class TPrintDocument;
class TWorkbook;

enum class TPageSetupEdit : uint8_t {
  Scale, FitWide, FitTall,
  MarginLeft, MarginRight, MarginTop, MarginBottom, MarginHeader, MarginFooter,
  HeaderLeft, HeaderCenter, HeaderRight, FooterLeft, FooterCenter, FooterRight,
  PrintArea, RowsToRepeat, ColsToRepeat
};
enum class TPageSetupCheck : uint8_t {
  FitToPage, BlackAndWhite, DraftQuality, CenterHorizontally, CenterVertically, Gridlines, Headings
};

class TPageSetupForm final : public QDialog {
 public:
  TPageSetupForm(QWidget* AOwner, TPageSetup* APageSetup);
  ~TPageSetupForm() override;

  // Writes the changed controls into the page setup (after OK).
  void Apply();

  [[nodiscard]] QLineEdit* Edit(TPageSetupEdit AEdit) const;
  [[nodiscard]] QCheckBox* Check(TPageSetupCheck ACheck) const;
  [[nodiscard]] QComboBox* PaperList() const noexcept { return FPaper; }
  [[nodiscard]] QRadioButton* Portrait() const noexcept { return FPortrait; }
  [[nodiscard]] QRadioButton* Landscape() const noexcept { return FLandscape; }
  [[nodiscard]] QRadioButton* DownThenOver() const noexcept { return FDownThenOver; }
  [[nodiscard]] QRadioButton* OverThenDown() const noexcept { return FOverThenDown; }
  [[nodiscard]] QPushButton* OkButton() const noexcept { return FOk; }
  [[nodiscard]] QPushButton* CancelButton() const noexcept { return FCancel; }

 private:
  void Build();
  void Load();

  TPageSetup* FPageSetup;
  std::array<QLineEdit*, 18> FEdits{};
  std::array<QCheckBox*, 7> FChecks{};
  QComboBox* FPaper = nullptr;
  QRadioButton* FPortrait = nullptr;
  QRadioButton* FLandscape = nullptr;
  QRadioButton* FDownThenOver = nullptr;
  QRadioButton* FOverThenDown = nullptr;
  QPushButton* FOk = nullptr;
  QPushButton* FCancel = nullptr;
};

class TPrintDialogForm final : public QDialog {
 public:
  TPrintDialogForm(QWidget* AOwner, const TPrintJobSettings& AJob);
  ~TPrintDialogForm() override;

  // The controls as job settings (after OK); the form's own copy takes them too.
  [[nodiscard]] TPrintJobSettings ReadBack();

  // 0 "Selection", 1 "Active sheet", 2 "Entire workbook".
  [[nodiscard]] QRadioButton* What(int32_t AIndex) const;
  [[nodiscard]] QCheckBox* IgnorePrintArea() const noexcept { return FIgnore; }
  [[nodiscard]] QLineEdit* FromPage() const noexcept { return FFrom; }
  [[nodiscard]] QLineEdit* ToPage() const noexcept { return FTo; }
  [[nodiscard]] QLineEdit* Copies() const noexcept { return FCopies; }
  [[nodiscard]] QCheckBox* Collate() const noexcept { return FCollate; }

 private:
  TPrintJobSettings FJob;
  std::array<QRadioButton*, 3> FWhat{};
  QCheckBox* FIgnore = nullptr;
  QLineEdit* FFrom = nullptr;
  QLineEdit* FTo = nullptr;
  QLineEdit* FCopies = nullptr;
  QCheckBox* FCollate = nullptr;
};

enum class TPreviewButton : uint8_t { Print, Previous, Next, ZoomIn, ZoomOut, FitPage, Close, MorePageSetup };
enum class TPreviewEdit : uint8_t {
  Scale, FitWide, FitTall, MarginLeft, MarginRight, MarginTop, MarginBottom, FromPage, ToPage, Copies
};
enum class TPreviewCheck : uint8_t { FitToPage, Gridlines, Headings, IgnorePrintArea, Collate };

class TPrintPreviewForm final : public QDialog {
 public:
  TPrintPreviewForm(QWidget* AOwner, TWorkbook* AWorkbook, const TPrintJobSettings& AJob,
                    const TCellRange& ASelection, int32_t AActiveSheetIndex, std::u16string_view AFileName);
  ~TPrintPreviewForm() override;

  [[nodiscard]] QPushButton* Button(TPreviewButton AButton) const;
  [[nodiscard]] QLineEdit* Edit(TPreviewEdit AEdit) const;
  [[nodiscard]] QCheckBox* Check(TPreviewCheck ACheck) const;
  [[nodiscard]] QComboBox* PaperList() const noexcept { return FPaper; }
  [[nodiscard]] QRadioButton* Portrait() const noexcept { return FPortrait; }
  [[nodiscard]] QRadioButton* Landscape() const noexcept { return FLandscape; }
  // 0 "Selection", 1 "Active sheet", 2 "Entire workbook".
  [[nodiscard]] QRadioButton* What(int32_t AIndex) const;
  [[nodiscard]] QScrollArea* PreviewArea() const noexcept { return FArea; }
  [[nodiscard]] QWidget* PaintBox() const noexcept { return FPaintBox; }

  [[nodiscard]] QString StatusText() const;
  [[nodiscard]] int32_t PageIndex() const noexcept { return FPageIndex; }
  [[nodiscard]] int32_t Zoom() const noexcept { return FZoom; }
  [[nodiscard]] bool FitFlag() const noexcept { return FFit; }
  [[nodiscard]] const TPrintDocument* Document() const noexcept { return FDoc.get(); }
  [[nodiscard]] const TPrintJobSettings& Job() const noexcept { return FJob; }
  // How often the document was paginated.
  [[nodiscard]] int32_t Rebuilds() const noexcept { return FRebuilds; }
  // The current page at the current zoom, drawn once per document, page and
  // zoom (a null image without pages).
  [[nodiscard]] QImage PageImage();
  // The zoom that fits the current page into the preview area.
  [[nodiscard]] int32_t FitZoom() const;

 protected:
  void showEvent(QShowEvent* AEvent) override;
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

 private:
  struct TCachedPage {
    uint64_t Generation = 0;
    int32_t Page = 0;
    int32_t Zoom = 0;
    QImage Image;
  };

  void BuildToolbar(QWidget* AToolbar);
  void BuildSidePanel(QWidget* APanel);
  [[nodiscard]] TPageSetup* ActivePageSetup() const;
  void FillSidePanel();
  void ApplySidePanel();
  void Rebuild();
  void ShowPage();
  void CenterPaintBox();
  void SettingChanged();
  void ScaleEdited();
  void PrintClick();
  void MorePageSetupClick();
  void Step(int32_t ADelta);
  void ZoomBy(int32_t ADelta);
  void FitPage();

  TWorkbook* FWorkbook;
  TPrintJobSettings FJob;
  TCellRange FSelection;
  int32_t FActiveSheetIndex;
  std::u16string FFileName;
  std::unique_ptr<TPrintDocument> FDoc;
  uint64_t FGeneration = 0;
  std::list<TCachedPage> FCache;
  int32_t FPageIndex = 0;
  int32_t FZoom = 100;
  bool FFit = true;
  bool FUpdating = false;
  bool FLayouting = false;
  int32_t FRebuilds = 0;

  std::array<QPushButton*, 8> FButtons{};
  std::array<QLineEdit*, 10> FEdits{};
  std::array<QCheckBox*, 5> FChecks{};
  std::array<QRadioButton*, 3> FWhat{};
  QComboBox* FPaper = nullptr;
  QRadioButton* FPortrait = nullptr;
  QRadioButton* FLandscape = nullptr;
  QLabel* FStatus = nullptr;
  QScrollArea* FArea = nullptr;
  QWidget* FContent = nullptr;
  QWidget* FPaintBox = nullptr;
};

}  // namespace corvanite
