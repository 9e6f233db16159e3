#pragma once
// Slicers and timelines placed on a sheet: the binding to a pivot-cache field,
// the placement and the selected items. The pivot engine turns the selection
// into filters; the grid paints the boxes and toggles items on clicks.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Corvanite.Base.Object.h"
#include "Corvanite.Types.h"

namespace corvanite {

enum TSlicerKind : uint8_t { skSlicer, skTimeline };

enum TSlicerTimelineLevel : uint8_t { stlNone, stlYears, stlQuarters, stlMonths, stlDays };

class TSheetSlicer : public TObject {
 public:
  TSheetSlicer(std::u16string AName, TSlicerKind AKind, int32_t ACacheId, int32_t AField, TCellAddress AAnchor);

  std::u16string Name;
  TSlicerKind Kind = skSlicer;
  int32_t CacheId = 0;
  int32_t FieldIndex = 0;
  TCellAddress Anchor;  // top-left cell
  int32_t WidthCols = 3;
  int32_t HeightRows = 8;
  std::vector<std::u16string> PivotNames;  // the connected pivot tables
  TSlicerTimelineLevel TimelineLevel = stlMonths;

  // The selected items; empty means every item is selected (no filter).
  [[nodiscard]] const std::vector<std::u16string>& Selected() const noexcept { return FSelected; }
  void SetSelected(const std::vector<std::u16string>& AItems) { FSelected = AItems; }
  void ClearSelection() noexcept { FSelected.clear(); }
  // True with an empty selection, else when an entry equals AItem ignoring case.
  [[nodiscard]] bool IsItemSelected(std::u16string_view AItem) const;
  // The first toggle from "all" selects AItem alone; removing the last entry
  // selects all again.
  void ToggleItem(std::u16string_view AItem);

 private:
  std::vector<std::u16string> FSelected;
};

class TSheetSlicerList : public TObject {
 public:
  TSheetSlicerList() = default;

  [[nodiscard]] const std::vector<std::unique_ptr<TSheetSlicer>>& Items() const noexcept { return FItems; }
  void Clear() noexcept { FItems.clear(); }
  // Takes ownership; returns the index (-1 for nullptr, which is not added).
  int32_t Add(std::unique_ptr<TSheetSlicer> ASlicer);
  [[nodiscard]] int32_t Count() const noexcept { return static_cast<int32_t>(FItems.size()); }
  // Raises "Argument out of range" for an index outside the list.
  [[nodiscard]] TSheetSlicer* GetItem(int32_t AIndex) const;
  // The first slicer named AName ignoring case, or nullptr.
  [[nodiscard]] TSheetSlicer* FindByName(std::u16string_view AName) const;

  // Anchors at or after the start move by the delta, kept inside the sheet;
  // no slicer is removed.
  void ShiftRows(int32_t AStartRow, int32_t ADelta);
  void ShiftColumns(int32_t AStartCol, int32_t ADelta);
  // Anchors follow their row (column) through a block move.
  void MoveRows(int32_t AStartRow, int32_t ACount, int32_t AFinalStart);
  void MoveColumns(int32_t AStartCol, int32_t ACount, int32_t AFinalStart);

 private:
  std::vector<std::unique_ptr<TSheetSlicer>> FItems;
};

}  // namespace corvanite
