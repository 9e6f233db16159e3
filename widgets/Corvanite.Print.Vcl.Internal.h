#pragma once
// What the printing front end's three forms share: design lengths, the
// reading of typed numbers, labelled edits, and the remembered loaded state
// through which each form writes only what the user changed.

#include <QString>

#include <cstdint>
#include <span>

#include "Corvanite.PageSetup.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QWidget;

namespace corvanite::printvcl {

// n design pixels in the form's pixels: MulDiv(n, max(96, ppi), 96), ppi the
// screen's (or the form's, when larger).
[[nodiscard]] int32_t Scaled(const QWidget* AForm, int32_t ADesign);

// Blanks around, an optional sign, decimal digits, within 32 bits.
[[nodiscard]] bool TryReadInt(const QString& AText, int32_t& AValue);
[[nodiscard]] int32_t ReadIntDef(const QString& AText, int32_t ADefault);
// A number in the locale's format (blanks around allowed).
[[nodiscard]] bool TryReadNumber(const QString& AText, double& AValue);

// A label sized to its text at (AX, AY + ALabelDrop).
QLabel* AddLabel(QWidget* AParent, const QString& ACaption, int32_t AX, int32_t AY);
QLineEdit* AddEdit(QWidget* AParent, int32_t AX, int32_t AY, int32_t AWidth, int32_t AHeight);

// The text (or item) a control was filled with; a later difference is the user's change.
void SetLoadedText(QLineEdit* AEdit, const QString& AText);
[[nodiscard]] bool TextChanged(const QLineEdit* AEdit);

// The paper list: the sizes of AListed, then the page setup's own size when
// it is not among them; the item of the current size chosen.
void FillPaperList(QComboBox* AList, std::span<const TPaperSize> AListed, TPaperSize ACurrent);
// The chosen paper, when the user chose another item than the loaded one.
[[nodiscard]] bool ChangedPaper(const QComboBox* AList, TPaperSize& ASize);

// A margin in inches: up to 15 significant digits with the locale's separator.
[[nodiscard]] QString InchesText(double AInches);

}  // namespace corvanite::printvcl
