#pragma once
// The notes attached to cells of one sheet: an author and a text per cell,
// following the cells through row and column insertions, deletions and moves.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "Corvanite.Base.Object.h"

namespace corvanite {

struct TCellComment {
  std::u16string Author;
  std::u16string Text;

  [[nodiscard]] static TCellComment Create(std::u16string AAuthor, std::u16string AText) {
    return TCellComment{std::move(AAuthor), std::move(AText)};
  }
};

class TCellCommentList : public TObject {
 public:
  TCellCommentList() = default;

  // The key of a cell in the list: its A1 text without "$".
  [[nodiscard]] static std::u16string Key(int32_t ACol, int32_t ARow);

  void Clear() noexcept { FItems.clear(); }
  // A text that is blank after trimming removes the cell's comment; otherwise
  // the comment is stored as given. Cells outside the sheet are ignored.
  void SetComment(int32_t ACol, int32_t ARow, const std::u16string& AAuthor, const std::u16string& AText);
  [[nodiscard]] bool TryGet(int32_t ACol, int32_t ARow, TCellComment& AComment) const;
  [[nodiscard]] bool HasComment(int32_t ACol, int32_t ARow) const;
  void ClearComment(int32_t ACol, int32_t ARow);
  [[nodiscard]] int32_t Count() const noexcept { return static_cast<int32_t>(FItems.size()); }
  // Keys in row-major order.
  [[nodiscard]] std::vector<std::u16string> GetKeys() const;
  // Only the exact key text finds a comment (as Key forms it).
  [[nodiscard]] bool GetCommentByKey(std::u16string_view AKey, TCellComment& AComment) const;

  // Comments on deleted rows or columns, or pushed beyond the sheet, are dropped.
  void ShiftRows(int32_t AStartRow, int32_t ADelta);
  void ShiftColumns(int32_t AStartCol, int32_t ADelta);
  void MoveRows(int32_t AStartRow, int32_t ACount, int32_t AFinalStart);
  void MoveColumns(int32_t AStartCol, int32_t ACount, int32_t AFinalStart);

 private:
  // Packed (row, column), so iteration runs row by row.
  using TCellKey = uint64_t;
  [[nodiscard]] static TCellKey Pack(int32_t ACol, int32_t ARow) noexcept {
    return (static_cast<uint64_t>(static_cast<uint32_t>(ARow)) << 32) | static_cast<uint32_t>(ACol);
  }
  [[nodiscard]] static int32_t ColOf(TCellKey AKey) noexcept { return static_cast<int32_t>(AKey & 0xFFFFFFFFu); }
  [[nodiscard]] static int32_t RowOf(TCellKey AKey) noexcept { return static_cast<int32_t>(AKey >> 32); }
  template <class TMapAddress>
  void Rebuild(TMapAddress AMap);

  std::map<TCellKey, TCellComment> FItems;
};

}  // namespace corvanite
