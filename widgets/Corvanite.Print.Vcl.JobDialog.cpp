// The print-job dialog: what to print, the page range, copies and collation.

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

#include "Corvanite.Print.Vcl.Forms.h"
#include "Corvanite.Print.Vcl.Internal.h"

namespace corvanite {

using namespace printvcl;

namespace {

QString PageNumberText(int32_t APage) { return APage >= 1 ? QString::number(APage) : QString(); }

int32_t RightEdge(const QWidget* AWidget) { return AWidget->geometry().right() + 1; }

}  // namespace

TPrintDialogForm::TPrintDialogForm(QWidget* AOwner, const TPrintJobSettings& AJob) : QDialog(AOwner), FJob(AJob) {
  const auto S = [this](int32_t ADesign) { return Scaled(this, ADesign); };
  setWindowTitle(QStringLiteral("Print"));
  setFixedSize(S(420), S(360));
  auto* group = new QGroupBox(QStringLiteral(" Print what "), this);
  group->setGeometry(S(20), S(20), S(370), S(120));
  auto* layout = new QVBoxLayout(group);
  const char* const captions[3] = {"Selection", "Active sheet", "Entire workbook"};
  for (size_t i = 0; i < FWhat.size(); ++i) {
    FWhat[i] = new QRadioButton(QString::fromUtf8(captions[i]), group);
    layout->addWidget(FWhat[i]);
  }
  FIgnore = new QCheckBox(QStringLiteral("Ignore print area"), this);
  FIgnore->setGeometry(S(20), S(160), S(280), S(28));
  const QLabel* from = AddLabel(this, QStringLiteral("Pages from:"), S(20), S(208));
  FFrom = AddEdit(this, RightEdge(from) + S(12), S(204), S(64), S(26));
  const QLabel* to = AddLabel(this, QStringLiteral("to:"), RightEdge(FFrom) + S(16), S(208));
  FTo = AddEdit(this, RightEdge(to) + S(12), S(204), S(64), S(26));
  const QLabel* copies = AddLabel(this, QStringLiteral("Copies:"), S(20), S(256));
  FCopies = AddEdit(this, RightEdge(copies) + S(12), S(252), S(64), S(26));
  FCollate = new QCheckBox(QStringLiteral("Collate"), this);
  FCollate->setGeometry(RightEdge(FCopies) + S(20), S(254), S(140), S(28));
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setGeometry(S(420) - S(190), S(310), S(80), S(30));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setGeometry(S(420) - S(100), S(310), S(80), S(30));
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  FWhat[AJob.What == pwSelection ? 0 : AJob.What == pwEntireWorkbook ? 2 : 1]->setChecked(true);
  FIgnore->setChecked(AJob.IgnorePrintArea);
  FFrom->setText(PageNumberText(AJob.FromPage));
  FTo->setText(PageNumberText(AJob.ToPage));
  FCopies->setText(QString::number(std::max(1, AJob.Copies)));
  FCollate->setChecked(AJob.Collate);
}

TPrintDialogForm::~TPrintDialogForm() = default;

QRadioButton* TPrintDialogForm::What(int32_t AIndex) const {
  return AIndex >= 0 && AIndex < 3 ? FWhat[static_cast<size_t>(AIndex)] : nullptr;
}

TPrintJobSettings TPrintDialogForm::ReadBack() {
  FJob.What = FWhat[0]->isChecked() ? pwSelection : FWhat[2]->isChecked() ? pwEntireWorkbook : pwActiveSheets;
  FJob.IgnorePrintArea = FIgnore->isChecked();
  FJob.FromPage = ReadIntDef(FFrom->text(), 0);
  FJob.ToPage = ReadIntDef(FTo->text(), 0);
  FJob.Copies = std::max(1, ReadIntDef(FCopies->text(), 1));
  FJob.Collate = FCollate->isChecked();
  return FJob;
}

}  // namespace corvanite
