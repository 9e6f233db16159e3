// The print preview: one page at a time on a grey area, a toolbar for
// printing, paging and zoom, and a side panel whose page settings go straight
// into the active sheet's page setup and whose print settings stay in the
// window's own copy of the job. Every change paginates again; a page image is
// drawn once per document, page and zoom.

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

#include "Corvanite.Base.Exception.h"
#include "Corvanite.Base.Math.h"
#include "Corvanite.Base.ScopedValue.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.Print.Engine.h"
#include "Corvanite.Print.Vcl.Forms.h"
#include "Corvanite.Print.Vcl.Internal.h"
#include "Corvanite.Print.Vcl.h"
#include "Corvanite.Qt.Dialogs.h"
#include "Corvanite.Qt.PrintFrontEnd.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

using namespace printvcl;

namespace {

constexpr std::array<TPaperSize, 7> kPreviewPapers{psLetter, psLegal, psA3, psA4, psA5, psExecutive, psTabloid};
// The page images kept for revisits; the shown one always stays.
constexpr qsizetype kPreviewCacheBytes = 96 * 1024 * 1024;

// Inches with at most two decimals, no trailing zeros.
QString TwoDecimals(double AInches) { return InchesText(RoundHalfAway(AInches * 100) / 100); }

class TPreviewPaintBox final : public QWidget {
 public:
  TPreviewPaintBox(TPrintPreviewForm* AForm, QWidget* AParent) : QWidget(AParent), FForm(AForm) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    const QImage image = FForm->PageImage();
    if (image.isNull()) return;
    QPainter painter(this);
    painter.drawImage(0, 0, image);
  }

 private:
  TPrintPreviewForm* FForm;
};

}  // namespace

TPrintPreviewForm::TPrintPreviewForm(QWidget* AOwner, TWorkbook* AWorkbook, const TPrintJobSettings& AJob,
                                     const TCellRange& ASelection, int32_t AActiveSheetIndex,
                                     std::u16string_view AFileName)
    : QDialog(AOwner), FWorkbook(AWorkbook), FJob(AJob), FSelection(ASelection),
      FActiveSheetIndex(AActiveSheetIndex), FFileName(AFileName) {
  const auto S = [this](int32_t ADesign) { return Scaled(this, ADesign); };
  setWindowTitle(QStringLiteral("Print Preview"));
  setSizeGripEnabled(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* toolbar = new QWidget(this);
  toolbar->setFixedHeight(S(44));
  BuildToolbar(toolbar);
  layout->addWidget(toolbar);
  auto* body = new QHBoxLayout;
  body->setSpacing(0);
  layout->addLayout(body, 1);
  auto* side = new QScrollArea(this);
  side->setFixedWidth(S(300));
  side->setFrameShape(QFrame::NoFrame);
  side->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  side->setBackgroundRole(QPalette::Button);
  auto* panel = new QWidget;
  panel->resize(S(290), S(700));
  BuildSidePanel(panel);
  side->setWidget(panel);
  body->addWidget(side);
  FArea = new QScrollArea(this);
  QPalette grey = FArea->viewport()->palette();
  grey.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
  FArea->viewport()->setPalette(grey);
  FArea->viewport()->setAutoFillBackground(true);
  FContent = new QWidget;
  FContent->resize(1, 1);
  FPaintBox = new TPreviewPaintBox(this, FContent);
  FPaintBox->resize(1, 1);
  FArea->setWidget(FContent);
  FArea->viewport()->installEventFilter(this);
  body->addWidget(FArea, 1);
  resize(S(1100), S(750));
  FillSidePanel();
  Rebuild();
}

TPrintPreviewForm::~TPrintPreviewForm() = default;

QPushButton* TPrintPreviewForm::Button(TPreviewButton AButton) const { return FButtons[static_cast<size_t>(AButton)]; }

QLineEdit* TPrintPreviewForm::Edit(TPreviewEdit AEdit) const { return FEdits[static_cast<size_t>(AEdit)]; }

QCheckBox* TPrintPreviewForm::Check(TPreviewCheck ACheck) const { return FChecks[static_cast<size_t>(ACheck)]; }

QRadioButton* TPrintPreviewForm::What(int32_t AIndex) const {
  return AIndex >= 0 && AIndex < 3 ? FWhat[static_cast<size_t>(AIndex)] : nullptr;
}

QString TPrintPreviewForm::StatusText() const { return FStatus->text(); }

void TPrintPreviewForm::BuildToolbar(QWidget* AToolbar) {
  const auto S = [this](int32_t ADesign) { return Scaled(this, ADesign); };
  struct TToolButton {
    TPreviewButton Id;
    const char* Caption;
    int32_t X;
    int32_t Width;
  };
  static constexpr std::array<TToolButton, 7> kTools{{{TPreviewButton::Print, "Print\u2026", 8, 80},
                                                      {TPreviewButton::Previous, "Previous", 96, 80},
                                                      {TPreviewButton::Next, "Next", 184, 80},
                                                      {TPreviewButton::ZoomIn, "Zoom +", 272, 72},
                                                      {TPreviewButton::ZoomOut, "Zoom -", 352, 72},
                                                      {TPreviewButton::FitPage, "Fit page", 432, 80},
                                                      {TPreviewButton::Close, "Close", 520, 72}}};
  for (const TToolButton& tool : kTools) {
    auto* button = new QPushButton(QString::fromUtf8(tool.Caption), AToolbar);
    button->setGeometry(S(tool.X), S(8), S(tool.Width), S(28));
    button->setAutoDefault(false);
    FButtons[static_cast<size_t>(tool.Id)] = button;
  }
  FStatus = new QLabel(AToolbar);
  FStatus->move(S(608), S(14));
  connect(Button(TPreviewButton::Print), &QPushButton::clicked, this, [this] { PrintClick(); });
  connect(Button(TPreviewButton::Previous), &QPushButton::clicked, this, [this] { Step(-1); });
  connect(Button(TPreviewButton::Next), &QPushButton::clicked, this, [this] { Step(1); });
  connect(Button(TPreviewButton::ZoomIn), &QPushButton::clicked, this, [this] { ZoomBy(25); });
  connect(Button(TPreviewButton::ZoomOut), &QPushButton::clicked, this, [this] { ZoomBy(-25); });
  connect(Button(TPreviewButton::FitPage), &QPushButton::clicked, this, [this] { FitPage(); });
  connect(Button(TPreviewButton::Close), &QPushButton::clicked, this, &QDialog::close);
}

void TPrintPreviewForm::BuildSidePanel(QWidget* APanel) {
  const auto S = [this](int32_t ADesign) { return Scaled(this, ADesign); };
  const auto edit = [&](QWidget* AGroup, TPreviewEdit AEdit, int32_t AX, int32_t AY, int32_t AWidth) {
    QLineEdit* line = AddEdit(AGroup, S(AX), S(AY), S(AWidth), S(24));
    FEdits[static_cast<size_t>(AEdit)] = line;
    if (AEdit == TPreviewEdit::Scale) {
      connect(line, &QLineEdit::textChanged, this, [this] { ScaleEdited(); });
    } else {
      connect(line, &QLineEdit::textChanged, this, [this] { SettingChanged(); });
    }
  };
  const auto label = [&](QWidget* AGroup, const char* ACaption, int32_t AX, int32_t AControlY) {
    AddLabel(AGroup, QString::fromUtf8(ACaption), S(AX), S(AControlY + 4));
  };
  const auto check = [&](QWidget* AGroup, TPreviewCheck ACheck, const char* ACaption, int32_t AX, int32_t AY,
                         int32_t AWidth) {
    auto* box = new QCheckBox(QString::fromUtf8(ACaption), AGroup);
    box->setGeometry(S(AX), S(AY), S(AWidth), S(26));
    FChecks[static_cast<size_t>(ACheck)] = box;
    connect(box, &QCheckBox::toggled, this, [this] { SettingChanged(); });
  };
  const auto radio = [&](QWidget* AGroup, const char* ACaption) {
    auto* button = new QRadioButton(QString::fromUtf8(ACaption), AGroup);
    connect(button, &QRadioButton::toggled, this, [this](bool AChecked) {
      if (AChecked) SettingChanged();
    });
    return button;
  };

  auto* page = new QGroupBox(QStringLiteral(" Page settings "), APanel);
  page->setGeometry(S(10), S(10), S(270), S(390));
  auto* orientation = new QGroupBox(QStringLiteral(" Orientation "), page);
  orientation->setGeometry(S(12), S(28), S(246), S(70));
  auto* columns = new QHBoxLayout(orientation);
  FPortrait = radio(orientation, "Portrait");
  FLandscape = radio(orientation, "Landscape");
  columns->addWidget(FPortrait);
  columns->addWidget(FLandscape);
  label(page, "Paper size", 12, 106);
  FPaper = new QComboBox(page);
  FPaper->setGeometry(S(100), S(106), S(158), S(24));
  connect(FPaper, &QComboBox::currentIndexChanged, this, [this] { SettingChanged(); });
  label(page, "Scale %", 12, 136);
  edit(page, TPreviewEdit::Scale, 100, 136, 64);
  check(page, TPreviewCheck::FitToPage, "Fit to page", 12, 166, 200);
  label(page, "Pages wide", 12, 196);
  edit(page, TPreviewEdit::FitWide, 100, 196, 48);
  label(page, "tall", 158, 196);
  edit(page, TPreviewEdit::FitTall, 190, 196, 48);
  AddLabel(page, QStringLiteral("Margins (in)"), S(12), S(226));
  label(page, "Left", 12, 248);
  edit(page, TPreviewEdit::MarginLeft, 48, 248, 52);
  label(page, "Right", 110, 248);
  edit(page, TPreviewEdit::MarginRight, 150, 248, 52);
  label(page, "Top", 12, 278);
  edit(page, TPreviewEdit::MarginTop, 48, 278, 52);
  label(page, "Bottom", 110, 278);
  edit(page, TPreviewEdit::MarginBottom, 160, 278, 52);
  check(page, TPreviewCheck::Gridlines, "Gridlines", 12, 308, 120);
  check(page, TPreviewCheck::Headings, "Headings", 140, 308, 120);
  auto* more = new QPushButton(QStringLiteral("More page setup\u2026"), page);
  more->setGeometry(S(12), S(342), S(246), S(28));
  more->setAutoDefault(false);
  FButtons[static_cast<size_t>(TPreviewButton::MorePageSetup)] = more;
  connect(more, &QPushButton::clicked, this, [this] { MorePageSetupClick(); });

  auto* job = new QGroupBox(QStringLiteral(" Print settings "), APanel);
  job->setGeometry(S(10), S(410), S(270), S(280));
  auto* what = new QGroupBox(QStringLiteral(" Print what "), job);
  what->setGeometry(S(12), S(28), S(246), S(100));
  auto* rows = new QVBoxLayout(what);
  const char* const captions[3] = {"Selection", "Active sheet", "Entire workbook"};
  for (size_t i = 0; i < FWhat.size(); ++i) {
    FWhat[i] = radio(what, captions[i]);
    rows->addWidget(FWhat[i]);
  }
  check(job, TPreviewCheck::IgnorePrintArea, "Ignore print area", 12, 136, 240);
  label(job, "Pages from", 12, 166);
  edit(job, TPreviewEdit::FromPage, 100, 166, 48);
  label(job, "to", 158, 166);
  edit(job, TPreviewEdit::ToPage, 180, 166, 48);
  label(job, "Copies", 12, 196);
  edit(job, TPreviewEdit::Copies, 100, 196, 48);
  check(job, TPreviewCheck::Collate, "Collate", 160, 196, 100);
}

TPageSetup* TPrintPreviewForm::ActivePageSetup() const {
  TWorksheet* sheet = FWorkbook != nullptr ? FWorkbook->GetSheet(FActiveSheetIndex) : nullptr;
  return sheet != nullptr ? &sheet->PageSetup() : nullptr;
}

void TPrintPreviewForm::FillSidePanel() {
  const TScopedValue<bool> updating(FUpdating, true);
  if (const TPageSetup* ps = ActivePageSetup()) {
    (ps->Orientation == poLandscape ? FLandscape : FPortrait)->setChecked(true);
    FillPaperList(FPaper, kPreviewPapers, ps->PaperSize());
    SetLoadedText(Edit(TPreviewEdit::Scale), QString::number(ps->ScalePercent));
    Check(TPreviewCheck::FitToPage)->setChecked(ps->FitToPage);
    // 0 is "no limit" and shows as such.
    SetLoadedText(Edit(TPreviewEdit::FitWide), QString::number(ps->FitToWidth));
    SetLoadedText(Edit(TPreviewEdit::FitTall), QString::number(ps->FitToHeight));
    SetLoadedText(Edit(TPreviewEdit::MarginLeft), TwoDecimals(ps->MarginLeft));
    SetLoadedText(Edit(TPreviewEdit::MarginRight), TwoDecimals(ps->MarginRight));
    SetLoadedText(Edit(TPreviewEdit::MarginTop), TwoDecimals(ps->MarginTop));
    SetLoadedText(Edit(TPreviewEdit::MarginBottom), TwoDecimals(ps->MarginBottom));
    Check(TPreviewCheck::Gridlines)->setChecked(ps->PrintGridlines);
    Check(TPreviewCheck::Headings)->setChecked(ps->PrintHeadings);
  }
  FWhat[FJob.What == pwSelection ? 0 : FJob.What == pwEntireWorkbook ? 2 : 1]->setChecked(true);
  Check(TPreviewCheck::IgnorePrintArea)->setChecked(FJob.IgnorePrintArea);
  Edit(TPreviewEdit::FromPage)->setText(FJob.FromPage >= 1 ? QString::number(FJob.FromPage) : QString());
  Edit(TPreviewEdit::ToPage)->setText(FJob.ToPage >= 1 ? QString::number(FJob.ToPage) : QString());
  Edit(TPreviewEdit::Copies)->setText(QString::number(std::max(1, FJob.Copies)));
  Check(TPreviewCheck::Collate)->setChecked(FJob.Collate);
}

void TPrintPreviewForm::ApplySidePanel() {
  if (TPageSetup* ps = ActivePageSetup()) {
    ps->Orientation = FLandscape->isChecked() ? poLandscape : poPortrait;
    TPaperSize paper = psLetter;
    if (ChangedPaper(FPaper, paper)) ps->SetPaperSize(paper);
    if (TextChanged(Edit(TPreviewEdit::Scale))) {
      ps->ScalePercent = std::clamp(ReadIntDef(Edit(TPreviewEdit::Scale)->text(), 100), 1, 400);
    }
    ps->FitToPage = Check(TPreviewCheck::FitToPage)->isChecked();
    if (TextChanged(Edit(TPreviewEdit::FitWide))) {
      ps->FitToWidth = std::max(0, ReadIntDef(Edit(TPreviewEdit::FitWide)->text(), 1));
    }
    if (TextChanged(Edit(TPreviewEdit::FitTall))) {
      ps->FitToHeight = std::max(0, ReadIntDef(Edit(TPreviewEdit::FitTall)->text(), 1));
    }
    const std::array<std::pair<TPreviewEdit, double*>, 4> margins{{{TPreviewEdit::MarginLeft, &ps->MarginLeft},
                                                                   {TPreviewEdit::MarginRight, &ps->MarginRight},
                                                                   {TPreviewEdit::MarginTop, &ps->MarginTop},
                                                                   {TPreviewEdit::MarginBottom, &ps->MarginBottom}}};
    for (const auto& [id, margin] : margins) {
      double value = 0;
      if (TextChanged(Edit(id)) && TryReadNumber(Edit(id)->text(), value)) *margin = value;
    }
    ps->PrintGridlines = Check(TPreviewCheck::Gridlines)->isChecked();
    ps->PrintHeadings = Check(TPreviewCheck::Headings)->isChecked();
  }
  FJob.What = FWhat[0]->isChecked() ? pwSelection : FWhat[2]->isChecked() ? pwEntireWorkbook : pwActiveSheets;
  FJob.IgnorePrintArea = Check(TPreviewCheck::IgnorePrintArea)->isChecked();
  FJob.FromPage = ReadIntDef(Edit(TPreviewEdit::FromPage)->text(), 0);
  FJob.ToPage = ReadIntDef(Edit(TPreviewEdit::ToPage)->text(), 0);
  FJob.Copies = std::max(1, ReadIntDef(Edit(TPreviewEdit::Copies)->text(), 1));
  FJob.Collate = Check(TPreviewCheck::Collate)->isChecked();
}

void TPrintPreviewForm::Rebuild() {
  if (FWorkbook != nullptr) {
    ApplySidePanel();
    FCache.clear();
    ++FGeneration;
    ++FRebuilds;
    try {
      FDoc = TPrintEngine::BuildDocument(FWorkbook, FJob, FSelection, FActiveSheetIndex, 96, FFileName);
    } catch (const Exception& error) {
      FDoc.reset();
      CorvaniteMessageDialog(U8(error.Message()), TMsgDlgType::mtError, kMbOK, TMsgDlgBtn::mbOK);
    }
    const int32_t count = FDoc != nullptr ? FDoc->Count() : 0;
    FPageIndex = count > 0 ? std::clamp(FPageIndex, 0, count - 1) : 0;
    if (count > 0 && Check(TPreviewCheck::FitToPage)->isChecked()) {
      const TScopedValue<bool> updating(FUpdating, true);
      const int32_t scale = FDoc->Pages(0).ScalePercent;
      SetLoadedText(Edit(TPreviewEdit::Scale), QString::number(scale));
      if (TPageSetup* ps = ActivePageSetup()) ps->ScalePercent = scale;
    }
  }
  ShowPage();
}

int32_t TPrintPreviewForm::FitZoom() const {
  return PreviewFitZoom(FDoc.get(), FPageIndex, std::max(1, FArea->viewport()->width() - Scaled(this, 40)),
                        std::max(1, FArea->viewport()->height() - Scaled(this, 40)));
}

void TPrintPreviewForm::ShowPage() {
  if (FDoc == nullptr || FDoc->Count() == 0) {
    FStatus->setText(QStringLiteral("No pages"));
    FStatus->adjustSize();
    FPaintBox->resize(1, 1);
    FPaintBox->update();
    return;
  }
  FPageIndex = std::clamp(FPageIndex, 0, FDoc->Count() - 1);
  if (FFit) FZoom = FitZoom();
  const TPrintPageInfo& page = FDoc->Pages(FPageIndex);
  FPaintBox->resize(std::max(1, RoundToInt(page.PaperWidthPx * FZoom / 100.0)),
                    std::max(1, RoundToInt(page.PaperHeightPx * FZoom / 100.0)));
  CenterPaintBox();
  FStatus->setText(PreviewStatusText(FPageIndex, FDoc->Count(), FZoom));
  FStatus->adjustSize();
  FPaintBox->update();
}

void TPrintPreviewForm::CenterPaintBox() { PreviewPlacePage(*FArea, *FPaintBox, Scaled(this, 20)); }

QImage TPrintPreviewForm::PageImage() {
  if (FDoc == nullptr || FDoc->Count() == 0) return QImage();
  const int32_t index = std::clamp(FPageIndex, 0, FDoc->Count() - 1);
  for (auto it = FCache.begin(); it != FCache.end(); ++it) {
    if (it->Generation == FGeneration && it->Page == index && it->Zoom == FZoom) {
      FCache.splice(FCache.begin(), FCache, it);
      return FCache.front().Image;
    }
  }
  const TPrintPageInfo& page = FDoc->Pages(index);
  const double z = FZoom / 100.0;
  QImage image(std::max(1, RoundToInt(page.PaperWidthPx * z)), std::max(1, RoundToInt(page.PaperHeightPx * z)),
               QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    TCorvanitePrintVcl::PaintPage(painter, FDoc.get(), index, static_cast<float>(z));
  }
  FCache.push_front(TCachedPage{FGeneration, index, FZoom, image});
  qsizetype bytes = 0;
  for (auto it = FCache.begin(); it != FCache.end(); ++it) {
    bytes += it->Image.sizeInBytes();
    if (bytes > kPreviewCacheBytes && it != FCache.begin()) {
      FCache.erase(it, FCache.end());
      break;
    }
  }
  return image;
}

void TPrintPreviewForm::SettingChanged() {
  if (!FUpdating) Rebuild();
}

void TPrintPreviewForm::ScaleEdited() {
  if (FUpdating) return;
  if (Check(TPreviewCheck::FitToPage)->isChecked()) {
    const TScopedValue<bool> updating(FUpdating, true);
    Check(TPreviewCheck::FitToPage)->setChecked(false);
  }
  Rebuild();
}

void TPrintPreviewForm::PrintClick() {
  ApplySidePanel();
  try {
    TCorvanitePrintVcl::PrintDocument(FDoc.get(), std::max(1, FJob.Copies));
  } catch (const Exception& error) {
    CorvaniteMessageDialog(U8(error.Message()), TMsgDlgType::mtError, kMbOK, TMsgDlgBtn::mbOK);
  }
}

void TPrintPreviewForm::MorePageSetupClick() {
  TPageSetup* ps = ActivePageSetup();
  if (ps == nullptr) return;
  ApplySidePanel();
  if (!TCorvanitePrintVcl::ShowPageSetup(this, ps)) return;
  FillSidePanel();
  Rebuild();
}

void TPrintPreviewForm::Step(int32_t ADelta) {
  FPageIndex += ADelta;
  ShowPage();
}

void TPrintPreviewForm::ZoomBy(int32_t ADelta) {
  FFit = false;
  FZoom = PreviewZoomStep(FZoom, ADelta);
  ShowPage();
}

void TPrintPreviewForm::FitPage() {
  FFit = true;
  FZoom = FitZoom();
  ShowPage();
}

void TPrintPreviewForm::showEvent(QShowEvent* AEvent) {
  QDialog::showEvent(AEvent);
  if (FFit) FitPage();
}

bool TPrintPreviewForm::eventFilter(QObject* AWatched, QEvent* AEvent) {
  if (AWatched == FArea->viewport() && AEvent->type() == QEvent::Resize && !FLayouting) {
    const TScopedValue<bool> layouting(FLayouting, true);
    if (FFit) {
      FZoom = FitZoom();
      ShowPage();
    } else if (FPaintBox->width() > 1) {
      CenterPaintBox();
    }
  }
  return QDialog::eventFilter(AWatched, AEvent);
}

}  // namespace corvanite
