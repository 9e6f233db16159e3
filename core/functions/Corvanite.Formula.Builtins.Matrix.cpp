/*
 * Evaluates the matrix worksheet functions on dense row-major vectors of doubles. Matrix arguments
 * pass through ReadNumberMatrix, which fills a TNumberMatrix or returns an error value that the
 * evaluator hands on. The determinant and the inverse add the checks of ReadSquare and, from 3 x 3
 * up, share the in-place LU factors of Decompose. Array results go back to cells through
 * MatrixArg.
 */
#include "Corvanite.Formula.Builtins.Matrix.h"

#include <cmath>
#include <utility>

namespace corvanite {

namespace {


// Results, and the square matrices worked on, hold at most this many cells
// (the budget of SEQUENCE).
constexpr size_t kMaxCells = 1000000;
// Arguments read as numbers: a few whole columns.
constexpr size_t kMaxReadCells = size_t{1} << 24;

TFormulaArg MatrixArg(const std::vector<double>& AValues, size_t ARows, size_t ACols) {
  std::vector<TCellValue> cells;
  cells.reserve(AValues.size());
  for (double v : AValues) cells.push_back(FiniteNumber(v));
  return TFormulaArg::FromRange(std::move(cells), static_cast<int32_t>(ARows), static_cast<int32_t>(ACols));
}

// A square matrix of numbers: #VALUE! when it is not square.
TCellValue ReadSquare(const TFormulaArg& AArg, TNumberMatrix& AMatrix) {
  if (TCellValue error = ReadNumberMatrix(AArg, AMatrix); Failed(error)) return error;
  if (AMatrix.Rows != AMatrix.Cols) return ErrorValue(ceValue);
  // Tighter than the bound of ReadNumberMatrix, as cubic work follows: 1000 x 1000 passes, 1001 x
  // 1001 is #NUM!.
  if (AMatrix.Values.size() > kMaxCells) return ErrorValue(ceNum);
  return TCellValue::Empty();
}

// LU decomposition with partial pivoting in place; APerm maps rows of the
// factors to rows of the matrix. False at an exact zero pivot (singular).
bool Decompose(std::vector<double>& A, size_t n, std::vector<size_t>& APerm, double& ASign) {
  APerm.resize(n);
  for (size_t i = 0; i < n; ++i) APerm[i] = i;
  ASign = 1;
  for (size_t c = 0; c < n; ++c) {
    size_t pivot = c;
    // The largest absolute value in the column becomes the pivot, which keeps the factors within
    // -1 to 1 and so curbs rounding growth.
    for (size_t r = c + 1; r < n; ++r)
      if (std::fabs(A[r * n + c]) > std::fabs(A[pivot * n + c])) pivot = r;
    if (A[pivot * n + c] == 0) return false;
    if (pivot != c) {
      // Whole rows are swapped, including the factors already stored left of column c, so that L
      // keeps matching APerm.
      for (size_t k = 0; k < n; ++k) std::swap(A[c * n + k], A[pivot * n + k]);
      std::swap(APerm[c], APerm[pivot]);
      ASign = -ASign;
    }
    const double diagonal = A[c * n + c];
    for (size_t r = c + 1; r < n; ++r) {
      const double factor = A[r * n + c] / diagonal;
      // The factor takes the place of the entry it eliminates: L sits below the diagonal with its
      // ones implied, U on and above it. For {1,2;3,4} the rows swap, the factor is 1/3 and the
      // last pivot 2 - 4/3 = 2/3.
      A[r * n + c] = factor;
      if (factor == 0) continue;
      for (size_t k = c + 1; k < n; ++k) A[r * n + k] -= factor * A[c * n + k];
    }
  }
  return true;
}

TFormulaArg EvalMUnit(const TBuiltinCall& ACall) {
  const int64_t n = ACall.Int(0);
  if (n < 1) return ErrorArg(ErrorValue(ceValue));
  // Testing n against 1000 first keeps the product from overflowing.
  if (n > 1000 || static_cast<uint64_t>(n) * static_cast<uint64_t>(n) > kMaxCells) return ErrorArg(ErrorValue(ceNum));
  const size_t size = static_cast<size_t>(n);
  std::vector<double> identity(size * size, 0);
  for (size_t i = 0; i < size; ++i) identity[i * size + i] = 1;
  return MatrixArg(identity, size, size);
}

TFormulaArg EvalMMult(const TBuiltinCall& ACall) {
  TNumberMatrix a;
  TNumberMatrix b;
  if (TCellValue error = ReadNumberMatrix(ACall.Args[0], a); Failed(error)) return ErrorArg(error);
  if (TCellValue error = ReadNumberMatrix(ACall.Args[1], b); Failed(error)) return ErrorArg(error);
  if (a.Cols != b.Rows) return ErrorArg(ErrorValue(ceValue));
  const size_t rows = static_cast<size_t>(a.Rows);
  const size_t cols = static_cast<size_t>(b.Cols);
  const size_t inner = static_cast<size_t>(a.Cols);
  if (rows * cols > kMaxCells) return ErrorArg(ErrorValue(ceNum));
  std::vector<double> product(rows * cols, 0);
  // With the column loop innermost, b and the product are both walked along their rows. {1,2;3,4}
  // times {5;6} builds 5 + 12 = 17 and 15 + 24 = 39.
  for (size_t r = 0; r < rows; ++r)
    for (size_t i = 0; i < inner; ++i) {
      const double left = a.Values[r * inner + i];
      for (size_t c = 0; c < cols; ++c) product[r * cols + c] += left * b.Values[i * cols + c];
    }
  return MatrixArg(product, rows, cols);
}

// 1 x 1 and 2 x 2 directly (so MDETERM({1,2;3,4}) is -2 exactly), larger
// ones as the product of the LU pivots.
TCellValue EvalMDeterm(const TBuiltinCall& ACall) {
  TNumberMatrix m;
  if (TCellValue error = ReadSquare(ACall.Args[0], m); Failed(error)) return error;
  const size_t n = static_cast<size_t>(m.Rows);
  std::vector<double>& a = m.Values;
  if (n == 1) return FiniteNumber(a[0]);
  if (n == 2) return FiniteNumber(a[0] * a[3] - a[1] * a[2]);
  std::vector<size_t> perm;
  double det = 0;
  // Decompose sets det to 1 or -1 for an even or odd number of row swaps, and the pivots are
  // multiplied onto that. A singular matrix has the determinant 0, which is no error here.
  if (!Decompose(a, n, perm, det)) return TCellValue::FromNumber(0);
  for (size_t i = 0; i < n; ++i) det *= a[i * n + i];
  return FiniteNumber(det);
}

// A singular matrix (a zero determinant or pivot) is #NUM!.
TFormulaArg EvalMInverse(const TBuiltinCall& ACall) {
  TNumberMatrix m;
  if (TCellValue error = ReadSquare(ACall.Args[0], m); Failed(error)) return ErrorArg(error);
  const size_t n = static_cast<size_t>(m.Rows);
  std::vector<double>& a = m.Values;
  if (n == 1) {
    if (a[0] == 0) return ErrorArg(ErrorValue(ceNum));
    return MatrixArg({1 / a[0]}, 1, 1);
  }
  if (n == 2) {
    const double det = a[0] * a[3] - a[1] * a[2];
    if (det == 0) return ErrorArg(ErrorValue(ceNum));
    // For {1,2;3,4} det is -2 and the inverse {-2,1;1.5,-0.5}.
    return MatrixArg({a[3] / det, -a[1] / det, -a[2] / det, a[0] / det}, 2, 2);
  }
  std::vector<size_t> perm;
  double sign = 1;
  if (!Decompose(a, n, perm, sign)) return ErrorArg(ErrorValue(ceNum));
  // Column c of the inverse solves L U x = P e_c.
  std::vector<double> inverse(n * n, 0);
  std::vector<double> x(n);
  for (size_t c = 0; c < n; ++c) {
    for (size_t r = 0; r < n; ++r) {
      // Forward substitution through L, with no division since its diagonal is all ones. Row r of
      // the factors is row perm[r] of the matrix, so the 1 of the unit vector lands where perm[r]
      // equals c.
      double sum = perm[r] == c ? 1 : 0;
      for (size_t k = 0; k < r; ++k) sum -= a[r * n + k] * x[k];
      x[r] = sum;
    }
    // Back substitution through U, from the last row up, since x[r] needs the finished values
    // after it. The condition tests r before decrementing it, so the unsigned index stops after
    // row 0.
    for (size_t r = n; r-- > 0;) {
      double sum = x[r];
      for (size_t k = r + 1; k < n; ++k) sum -= a[r * n + k] * x[k];
      x[r] = sum / a[r * n + r];
    }
    for (size_t r = 0; r < n; ++r) inverse[r * n + c] = x[r];
  }
  return MatrixArg(inverse, n, n);
}

constexpr TBuiltinFunction kMatrixFunctions[] = {
    {u"MUNIT", nullptr, Params(pInteger.First()), &EvalMUnit},
    {u"MMULT", nullptr, Params(pArray, pArray), &EvalMMult},
    {u"MDETERM", &EvalMDeterm, Params(pArray)},
    {u"MINVERSE", nullptr, Params(pArray), &EvalMInverse},
};

}  // namespace

// On an error AMatrix may hold the shape and only part of the values, so use it only when the
// result is no error.
TCellValue ReadNumberMatrix(const TFormulaArg& AArg, TNumberMatrix& AMatrix) {
  const TFormulaArg arg = AsRangeArg(AArg);
  AMatrix.Rows = arg.RowCount;
  AMatrix.Cols = arg.ColCount;
  AMatrix.Values.clear();
  // Widened before multiplying, since the product of two int32_t counts can overflow.
  const size_t expected = static_cast<size_t>(AMatrix.Rows) * static_cast<size_t>(AMatrix.Cols);
  if (expected == 0 || expected != ArgCellCount(arg)) return ErrorValue(ceValue);
  if (expected > kMaxReadCells) return ErrorValue(ceNum);
  AMatrix.Values.reserve(expected);
  TCellValue error;
  ForEachCellSplit(
      arg, [&](double x) { AMatrix.Values.push_back(x); },
      [&](const TCellValue& AValue) {
        error = AValue.Kind == cvkError ? AValue : ErrorValue(ceValue);
        return false;
      },
      [&](uint64_t) {
        error = ErrorValue(ceValue);
        return false;
      });
  return error;
}

std::span<const TBuiltinFunction> MatrixFunctions() noexcept { return kMatrixFunctions; }

}  // namespace corvanite
