#include "Corvanite.Formula.Builtins.Statistics.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <numeric>

#include "Corvanite.Formula.Kernels.Statistics.h"

namespace corvanite {

namespace {


// Reserving for a whole-sheet view would ask for billions of slots.
constexpr size_t kMaxReserve = size_t{1} << 21;

}  // namespace

TCellValue GatherNumbers(std::span<const TFormulaArg> AArgs, TGathering AMode, std::vector<double>& ANumbers) {
  size_t total = 0;
  for (const TFormulaArg& arg : AArgs) total += ArgCellCount(arg);
  ANumbers.reserve(ANumbers.size() + std::min(total, kMaxReserve));
  const bool withText = AMode == TGathering::WithTextAndLogicals;
  TCellValue error;
  for (const TFormulaArg& arg : AArgs) {
    if (arg.IsMissing) {
      ANumbers.push_back(0);
      continue;
    }
    if (!arg.IsRange && !arg.HasOrigin) {
      double number = 0;
      if (arg.Scalar.Kind == cvkError) return arg.Scalar;
      if (!TryValueToNumber(arg.Scalar, number)) return ErrorValue(ceValue);
      ANumbers.push_back(number);
      continue;
    }
    ForEachCellSplit(
        arg, [&](double x) { ANumbers.push_back(x); },
        [&](const TCellValue& AValue) {
          switch (AValue.Kind) {
            case cvkError: error = AValue; return false;
            case cvkBoolean:
              if (withText) ANumbers.push_back(AValue.BooleanValue ? 1 : 0);
              return true;
            case cvkText:
              if (withText) ANumbers.push_back(0);
              return true;
            default: return true;
          }
        },
        [](uint64_t) {});
    if (Failed(error)) return error;
  }
  return TCellValue::Empty();
}

namespace {

// The numbers of every argument, or of the first one only.
TCellValue Gather(const TBuiltinCall& ACall, std::vector<double>& ANumbers,
                  TGathering AMode = TGathering::NumbersOnly) {
  return GatherNumbers(ACall.Args, AMode, ANumbers);
}
TCellValue GatherFirst(const TBuiltinCall& ACall, std::vector<double>& ANumbers) {
  return GatherNumbers(std::span<const TFormulaArg>(ACall.Args).first(1), TGathering::NumbersOnly, ANumbers);
}

// ---- dispersion -----------------------------------------------------------------

template <TGathering Mode, bool Population, bool Root>
TCellValue EvalDispersion(const TBuiltinCall& ACall) {
  std::vector<double> values;
  if (TCellValue error = Gather(ACall, values, Mode); Failed(error)) return error;
  const double variance = VarianceOf(values, Population);
  if (std::isnan(variance)) return ErrorValue(ceDiv0);
  return FiniteNumber(Root ? std::sqrt(variance) : variance);
}

// ---- central tendency -------------------------------------------------------------

TCellValue EvalMedian(const TBuiltinCall& ACall) {
  std::vector<double> values;
  if (TCellValue error = Gather(ACall, values); Failed(error)) return error;
  const size_t n = values.size();
  if (n == 0) return ErrorValue(ceNum);
  const double high = SelectNth(values, n / 2);
  if (n % 2 != 0) return TCellValue::FromNumber(high);
  const double low = *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(n / 2)) + 0.0;
  const double mid = (low + high) / 2;
  return TCellValue::FromNumber(std::isfinite(mid) ? mid : low / 2 + high / 2);
}

// Counts of equal numbers with the position each was first met, in an
// open-addressing table over their bit patterns (-0 read as 0) that grows as
// distinct values come.
class TNumberCounts {
 public:
  struct TSlot {
    uint64_t Key = 0;
    uint32_t Count = 0;  // 0: a free slot
    uint32_t First = 0;
  };

  TNumberCounts() { Resize(1024); }

  void Add(double AValue, uint32_t APosition) {
    const uint64_t key = std::bit_cast<uint64_t>(AValue + 0.0);
    TSlot& slot = Find(key);
    if (slot.Count == 0) {
      slot.Key = key;
      slot.First = APosition;
      if (++FUsed * 2 > FSlots.size()) {
        slot.Count = 1;
        Resize(FSlots.size() * 2);
        return;
      }
    }
    ++slot.Count;
  }
  // Asks for the slot of a value that Add will see soon: the table is far
  // larger than the caches, so the probes wait on memory otherwise.
  void Prefetch(double AValue) const noexcept {
    __builtin_prefetch(&FSlots[Home(std::bit_cast<uint64_t>(AValue + 0.0))]);
  }
  [[nodiscard]] const std::vector<TSlot>& Slots() const noexcept { return FSlots; }

 private:
  // The high bits of a Fibonacci product: numbers such as k / 8 end in
  // dozens of zero bits, which low bits would keep.
  [[nodiscard]] size_t Home(uint64_t AKey) const noexcept {
    return static_cast<size_t>((AKey * 0x9E3779B97F4A7C15ULL) >> FShift);
  }
  TSlot& Find(uint64_t AKey) {
    size_t i = Home(AKey);
    while (FSlots[i].Count != 0 && FSlots[i].Key != AKey) i = (i + 1) & FMask;
    return FSlots[i];
  }
  void Resize(size_t ACapacity) {
    std::vector<TSlot> old = std::move(FSlots);
    FSlots.assign(ACapacity, TSlot{});
    FMask = ACapacity - 1;
    FShift = 64 - std::countr_zero(ACapacity);
    for (const TSlot& slot : old)
      if (slot.Count != 0) Find(slot.Key) = slot;
  }

  std::vector<TSlot> FSlots;
  size_t FUsed = 0;
  size_t FMask = 0;
  int FShift = 0;
};

// The values met most often (at least twice), each once, in the order they
// are first met; empty when no value repeats.
std::vector<double> ModesOf(const std::vector<double>& AValues) {
  TNumberCounts counts;
  constexpr size_t kAhead = 16;
  for (size_t i = 0; i < AValues.size(); ++i) {
    if (i + kAhead < AValues.size()) counts.Prefetch(AValues[i + kAhead]);
    counts.Add(AValues[i], static_cast<uint32_t>(i));
  }
  uint32_t best = 0;
  for (const TNumberCounts::TSlot& slot : counts.Slots()) best = std::max(best, slot.Count);
  std::vector<TNumberCounts::TSlot> modes;
  if (best < 2) return {};
  for (const TNumberCounts::TSlot& slot : counts.Slots())
    if (slot.Count == best) modes.push_back(slot);
  std::sort(modes.begin(), modes.end(), [](const auto& a, const auto& b) { return a.First < b.First; });
  std::vector<double> values;
  values.reserve(modes.size());
  for (const TNumberCounts::TSlot& slot : modes) values.push_back(std::bit_cast<double>(slot.Key));
  return values;
}

// MODE reads only numbers: a text given as an argument is #VALUE!, even one
// that reads as a number.
TCellValue GatherModeValues(const TBuiltinCall& ACall, std::vector<double>& AValues) {
  for (const TFormulaArg& arg : ACall.Args) {
    if (arg.IsRange || arg.HasOrigin || arg.Scalar.Kind == cvkError) continue;
    if (arg.Scalar.Kind == cvkText) return ErrorValue(ceValue);
  }
  return Gather(ACall, AValues);
}

TCellValue EvalMode(const TBuiltinCall& ACall) {
  std::vector<double> values;
  if (TCellValue error = GatherModeValues(ACall, values); Failed(error)) return error;
  const std::vector<double> modes = ModesOf(values);
  return modes.empty() ? ErrorValue(ceNA) : TCellValue::FromNumber(modes.front());
}

// Every mode, as a column.
TFormulaArg EvalModeMult(const TBuiltinCall& ACall) {
  std::vector<double> values;
  if (TCellValue error = GatherModeValues(ACall, values); Failed(error)) return TFormulaArg::FromScalar(error);
  const std::vector<double> modes = ModesOf(values);
  if (modes.empty()) return TFormulaArg::FromScalar(ErrorValue(ceNA));
  std::vector<TCellValue> cells;
  cells.reserve(modes.size());
  for (double m : modes) cells.push_back(TCellValue::FromNumber(m));
  return TFormulaArg::FromRange(std::move(cells), static_cast<int32_t>(modes.size()), 1);
}

// The product is kept as mantissa and exponent so that it never overflows;
// the root of a product in range is taken directly (GEOMEAN(2,8) is 4).
TCellValue EvalGeoMean(const TBuiltinCall& ACall) {
  std::vector<double> values;
  if (TCellValue error = Gather(ACall, values); Failed(error)) return error;
  if (values.empty()) return ErrorValue(ceNum);
  double mantissa = 1;
  int64_t exponent = 0;
  for (double v : values) {
    if (v <= 0) return ErrorValue(ceNum);
    int e = 0;
    const double fraction = std::frexp(v, &e);  // in [0.5, 1): no product underflows
    exponent += e;
    mantissa = std::frexp(mantissa * fraction, &e);
    exponent += e;
  }
  const double n = static_cast<double>(values.size());
  if (exponent > -1000 && exponent < 1000)
    return FiniteNumber(std::pow(std::ldexp(mantissa, static_cast<int>(exponent)), 1 / n));
  // 2^exponent = 2^(q n) 2^r: the whole part of the root is exact.
  const int64_t count = static_cast<int64_t>(values.size());
  int64_t q = exponent / count;
  int64_t r = exponent % count;
  if (r < 0) {
    r += count;
    --q;
  }
  const double root = std::exp((std::log(mantissa) + static_cast<double>(r) * std::numbers::ln2) / n);
  return FiniteNumber(std::ldexp(root, static_cast<int>(std::clamp<int64_t>(q, -4000, 4000))));
}

TCellValue EvalHarMean(const TBuiltinCall& ACall) {
  std::vector<double> values;
  if (TCellValue error = Gather(ACall, values); Failed(error)) return error;
  if (values.empty()) return ErrorValue(ceNum);
  double sum = 0;
  for (double v : values) {
    if (v <= 0) return ErrorValue(ceNum);
    sum += 1 / v;
  }
  return FiniteNumber(static_cast<double>(values.size()) / sum);
}

// ---- deviation and shape ------------------------------------------------------------

TCellValue EvalAveDev(const TBuiltinCall& ACall) {
  std::vector<double> values;
  if (TCellValue error = Gather(ACall, values); Failed(error)) return error;
  if (values.empty()) return ErrorValue(ceNum);
  const double mean = MeanOf(values);
  double sum = 0;
  for (double v : values) sum += std::fabs(v - mean);
  return FiniteNumber(sum / static_cast<double>(values.size()));
}

TCellValue EvalDevSq(const TBuiltinCall& ACall) {
  std::vector<double> values;
  if (TCellValue error = Gather(ACall, values); Failed(error)) return error;
  if (values.empty()) return ErrorValue(ceNum);
  return FiniteNumber(DevSqOf(values));
}

// The sum of ((x - mean) / s)^k with s the sample or population standard
// deviation; NaN without spread.
double StandardizedPowerSum(const std::vector<double>& AValues, bool APopulation, int APower) {
  const double mean = MeanOf(AValues);
  const double s = std::sqrt(VarianceOf(AValues, APopulation));
  if (!(s > 0)) return std::numeric_limits<double>::quiet_NaN();
  double sum = 0;
  for (double v : AValues) {
    const double z = (v - mean) / s;
    sum += APower == 3 ? z * z * z : z * z * z * z;
  }
  return sum;
}

TCellValue EvalKurt(const TBuiltinCall& ACall) {
  std::vector<double> values;
  if (TCellValue error = Gather(ACall, values); Failed(error)) return error;
  const double n = static_cast<double>(values.size());
  if (n < 4) return ErrorValue(ceDiv0);
  const double s4 = StandardizedPowerSum(values, false, 4);
  if (std::isnan(s4)) return ErrorValue(ceDiv0);
  return FiniteNumber(n * (n + 1) / ((n - 1) * (n - 2) * (n - 3)) * s4 - 3 * (n - 1) * (n - 1) / ((n - 2) * (n - 3)));
}

template <bool Population>
TCellValue EvalSkew(const TBuiltinCall& ACall) {
  std::vector<double> values;
  if (TCellValue error = Gather(ACall, values); Failed(error)) return error;
  const double n = static_cast<double>(values.size());
  if (n < 3) return ErrorValue(ceDiv0);
  const double s3 = StandardizedPowerSum(values, Population, 3);
  if (std::isnan(s3)) return ErrorValue(ceDiv0);
  return FiniteNumber(Population ? s3 / n : n / ((n - 1) * (n - 2)) * s3);
}

// ---- order statistics and percentiles -------------------------------------------------

template <bool Largest>
TCellValue EvalLargeSmall(const TBuiltinCall& ACall) {
  std::vector<double> values;
  if (TCellValue error = GatherFirst(ACall, values); Failed(error)) return error;
  const double k = std::trunc(ACall.Number(1));
  const double n = static_cast<double>(values.size());
  if (!(k >= 1 && k <= n)) return ErrorValue(ceNum);
  const size_t i = static_cast<size_t>(k) - 1;
  return TCellValue::FromNumber(SelectNth(values, Largest ? values.size() - 1 - i : i));
}

using TPercentileKernel = double (*)(std::vector<double>&, double);

template <TPercentileKernel Kernel>
TCellValue EvalPercentile(const TBuiltinCall& ACall) {
  std::vector<double> values;
  if (TCellValue error = GatherFirst(ACall, values); Failed(error)) return error;
  const double result = Kernel(values, ACall.Number(1));
  return std::isnan(result) ? ErrorValue(ceNum) : FiniteNumber(result);
}

template <TPercentileKernel Kernel, int Low, int High>
TCellValue EvalQuartile(const TBuiltinCall& ACall) {
  std::vector<double> values;
  if (TCellValue error = GatherFirst(ACall, values); Failed(error)) return error;
  const double quart = std::trunc(ACall.Number(1));
  if (!(quart >= Low && quart <= High)) return ErrorValue(ceNum);
  const double result = Kernel(values, quart / 4);
  return std::isnan(result) ? ErrorValue(ceNum) : FiniteNumber(result);
}

// The rank of x among the values as a fraction, interpolated between the
// neighbours when x is no value, then cut (not rounded) to the significant
// digits: (i + f) / (n - 1) inclusive, (i + 1 + f) / (n + 1) exclusive, i
// being the 0-based position of the value at or below x.
template <bool Exclusive>
TCellValue EvalPercentRank(const TBuiltinCall& ACall) {
  std::vector<double> values;
  if (TCellValue error = GatherFirst(ACall, values); Failed(error)) return error;
  const double x = ACall.Number(1);
  const int64_t digits = ACall.Int(2);
  if (values.empty() || digits < 1) return ErrorValue(ceNum);
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  if (x < values.front() || x > values.back()) return ErrorValue(ceNA);
  const size_t less = static_cast<size_t>(std::lower_bound(values.begin(), values.end(), x) - values.begin());
  double position = static_cast<double>(less);
  if (values[less] != x) {
    const double below = values[less - 1];
    position = static_cast<double>(less - 1) + (x - below) / (values[less] - below);
  }
  double rank = 0;
  if (Exclusive)
    rank = (position + 1) / static_cast<double>(n + 1);
  else
    rank = n == 1 ? 1 : position / static_cast<double>(n - 1);
  const double scale = std::pow(10.0, static_cast<double>(std::min<int64_t>(digits, 15)));
  const double scaled = rank * scale;
  const double nearest = std::round(scaled);
  const double whole = std::fabs(scaled - nearest) <= 1e-9 * std::max(1.0, scaled) ? nearest : std::floor(scaled);
  return FiniteNumber(whole / scale);
}

// The counts of data values in each bin (above the next smaller bin, up to
// this one), in the bins' order, and a last count above every bin; equal
// bins give their values to the first of them.
TFormulaArg EvalFrequency(const TBuiltinCall& ACall) {
  std::vector<double> data;
  std::vector<double> bins;
  if (TCellValue error = GatherFirst(ACall, data); Failed(error)) return TFormulaArg::FromScalar(error);
  if (TCellValue error = GatherNumbers(std::span<const TFormulaArg>(ACall.Args).subspan(1, 1),
                                       TGathering::NumbersOnly, bins);
      Failed(error))
    return TFormulaArg::FromScalar(error);
  std::vector<size_t> order(bins.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return bins[a] < bins[b]; });
  std::vector<double> sorted(bins.size());
  for (size_t i = 0; i < order.size(); ++i) sorted[i] = bins[order[i]];
  std::vector<double> counts(bins.size() + 1, 0);
  for (double v : data) {
    const size_t at = static_cast<size_t>(std::lower_bound(sorted.begin(), sorted.end(), v) - sorted.begin());
    counts[at < order.size() ? order[at] : bins.size()] += 1;
  }
  std::vector<TCellValue> cells;
  cells.reserve(counts.size());
  for (double c : counts) cells.push_back(TCellValue::FromNumber(c));
  return TFormulaArg::FromRange(std::move(cells), static_cast<int32_t>(cells.size()), 1);
}

constexpr TParamList kDataAndNumber = Params(pArray, pNumber);
constexpr TParamList kPercentRank = Params(pArray, pNumber, pInteger.Opt(3));

constexpr TGathering kNumbers = TGathering::NumbersOnly;
constexpr TGathering kAll = TGathering::WithTextAndLogicals;

constexpr TBuiltinFunction kStatisticsFunctions[] = {
    {u"STDEV", &EvalDispersion<kNumbers, false, true>, kArrayList},
    {u"STDEV.S", &EvalDispersion<kNumbers, false, true>, kArrayList},
    {u"STDEVP", &EvalDispersion<kNumbers, true, true>, kArrayList},
    {u"STDEV.P", &EvalDispersion<kNumbers, true, true>, kArrayList},
    {u"STDEVA", &EvalDispersion<kAll, false, true>, kArrayList},
    {u"STDEVPA", &EvalDispersion<kAll, true, true>, kArrayList},
    {u"VAR", &EvalDispersion<kNumbers, false, false>, kArrayList},
    {u"VAR.S", &EvalDispersion<kNumbers, false, false>, kArrayList},
    {u"VARP", &EvalDispersion<kNumbers, true, false>, kArrayList},
    {u"VAR.P", &EvalDispersion<kNumbers, true, false>, kArrayList},
    {u"VARA", &EvalDispersion<kAll, false, false>, kArrayList},
    {u"VARPA", &EvalDispersion<kAll, true, false>, kArrayList},
    {u"MEDIAN", &EvalMedian, kArrayList},
    {u"MODE", &EvalMode, kArrayList},
    {u"MODE.SNGL", &EvalMode, kArrayList},
    {u"MODE.MULT", nullptr, kArrayList, &EvalModeMult},
    {u"GEOMEAN", &EvalGeoMean, kArrayList},
    {u"HARMEAN", &EvalHarMean, kArrayList},
    {u"AVEDEV", &EvalAveDev, kArrayList},
    {u"DEVSQ", &EvalDevSq, kArrayList},
    {u"KURT", &EvalKurt, kArrayList},
    {u"SKEW", &EvalSkew<false>, kArrayList},
    {u"SKEW.P", &EvalSkew<true>, kArrayList},
    {u"LARGE", &EvalLargeSmall<true>, kDataAndNumber},
    {u"SMALL", &EvalLargeSmall<false>, kDataAndNumber},
    {u"PERCENTILE", &EvalPercentile<&PercentileInc>, kDataAndNumber},
    {u"PERCENTILE.INC", &EvalPercentile<&PercentileInc>, kDataAndNumber},
    {u"PERCENTILE.EXC", &EvalPercentile<&PercentileExc>, kDataAndNumber},
    {u"QUARTILE", &EvalQuartile<&PercentileInc, 0, 4>, kDataAndNumber},
    {u"QUARTILE.INC", &EvalQuartile<&PercentileInc, 0, 4>, kDataAndNumber},
    {u"QUARTILE.EXC", &EvalQuartile<&PercentileExc, 1, 3>, kDataAndNumber},
    {u"PERCENTRANK", &EvalPercentRank<false>, kPercentRank},
    {u"PERCENTRANK.INC", &EvalPercentRank<false>, kPercentRank},
    {u"PERCENTRANK.EXC", &EvalPercentRank<true>, kPercentRank},
    {u"FREQUENCY", nullptr, Params(pArray, pArray), &EvalFrequency},
};
static_assert(std::size(kStatisticsFunctions) == 35);

}  // namespace

std::span<const TBuiltinFunction> StatisticsFunctions() noexcept { return kStatisticsFunctions; }

}  // namespace corvanite
