#include "Corvanite.DrawingOrder.h"

#include <algorithm>
#include <numeric>

#include "Corvanite.Drawing.h"

namespace corvanite {

void SheetDrawingPaintOrder(const TSheetDrawingList& ADrawings, std::vector<int32_t>& AOrder) {
  const int32_t count = ADrawings.Count();
  AOrder.resize(static_cast<size_t>(count));
  std::iota(AOrder.begin(), AOrder.end(), 0);
  // Most sheets keep their drawings in z-order already: then nothing moves.
  std::vector<int32_t> z(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) z[static_cast<size_t>(i)] = ADrawings.GetItem(i)->ZOrder;
  if (std::is_sorted(z.begin(), z.end())) return;
  std::stable_sort(AOrder.begin(), AOrder.end(),
                   [&](int32_t A, int32_t B) { return z[static_cast<size_t>(A)] < z[static_cast<size_t>(B)]; });
}

}  // namespace corvanite
