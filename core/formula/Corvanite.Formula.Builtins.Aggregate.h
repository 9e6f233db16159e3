#pragma once
// Counting and summing functions of the first tier.

#include <span>

#include "Corvanite.Formula.Builtins.h"

namespace corvanite {

[[nodiscard]] std::span<const TBuiltinFunction> AggregateFunctions() noexcept;

// SUM's body for one argument, a range (what SUM's parameter table hands it
// for a range of two cells or more).
[[nodiscard]] TCellValue SumOfRange(const TFormulaArg& ARange);
// The same for the range read through AReader on the sheet ASheetId names
// (what AReader.SheetId gives for it) when the pass's running state walked it
// last up to the row before its last, whose cell holds the plain number
// AAdded (as ReadPlainNumber reads it): the walk goes on by that row, as
// SumOfRange's would. False, with nothing done, in every other case (a
// checkpoint row among them).
[[nodiscard]] bool ContinueRunningSum(IFormulaCellReader& AReader, uint64_t ASheetId, const TCellRange& ARange,
                                      double AAdded, double& ASum);

// MatchesCriterion and TFormulaCriterion: Corvanite.Formula.Values.h.

}  // namespace corvanite
