#pragma once
// The data-access layer that data binding reads: components that hear of each
// other's destruction, fields with typed values, data sets with a current
// record, bookmarks and attached-control counting, and data sources naming a
// data set. Concrete data sets live elsewhere (Corvanite.DataAccess.Sqlite).

#include <cstdint>
#include <string>
#include <vector>

#include "Corvanite.Base.Object.h"

namespace corvanite {

// A component that can ask another to tell it when that one is destroyed.
// The bookkeeping runs both ways, so either may go first.
class TDataComponent : public TObject {
 public:
  TDataComponent() = default;
  TDataComponent(const TDataComponent&) = delete;
  TDataComponent& operator=(const TDataComponent&) = delete;
  ~TDataComponent() override;

  // AListener's Notification is called with this component when it is destroyed.
  void FreeNotification(TDataComponent* AListener);
  void RemoveFreeNotification(TDataComponent* AListener) noexcept;

 protected:
  // AComponent, whose destruction this one asked to hear of, is being
  // destroyed (only its identity may be used).
  virtual void Notification(TDataComponent* AComponent);

 private:
  std::vector<TDataComponent*> FListeners;  // told when this one goes
  std::vector<TDataComponent*> FSubjects;   // whose FListeners hold this one
};

// Scoped: the formula tokenizer's kinds share these member names.
enum class TFieldType : uint8_t {
  ftUnknown,
  ftString,
  ftMemo,
  ftBoolean,
  ftInteger,
  ftFloat,
  ftDate,
  ftTime,
  ftDateTime,
  ftBlob,
};

// A column of a data set, read at the data set's current record.
class TField {
 public:
  TField(const TField&) = delete;
  TField& operator=(const TField&) = delete;
  virtual ~TField() = default;

  bool Visible = true;
  std::u16string DisplayLabel;  // as set; empty unless the host sets one

  [[nodiscard]] const std::u16string& FieldName() const noexcept { return FFieldName; }
  [[nodiscard]] TFieldType DataType() const noexcept { return FDataType; }

  // True also when there is no current record.
  [[nodiscard]] virtual bool IsNull() const = 0;
  // Conversions raise an Exception for a value that does not convert.
  [[nodiscard]] virtual bool AsBoolean() const = 0;
  [[nodiscard]] virtual double AsFloat() const = 0;
  // A date serial (days from 30 December 1899).
  [[nodiscard]] virtual double AsDateTime() const = 0;
  [[nodiscard]] virtual std::u16string AsString() const = 0;

 protected:
  TField(std::u16string AFieldName, TFieldType ADataType) : FFieldName(std::move(AFieldName)), FDataType(ADataType) {}
  void SetDataType(TFieldType ADataType) noexcept { FDataType = ADataType; }

 private:
  std::u16string FFieldName;
  TFieldType FDataType;
};

// A position in a data set; empty once freed.
struct TBookmark {
  int64_t Value = -1;
  [[nodiscard]] bool Empty() const noexcept { return Value < 0; }
};

class TDataSet : public TDataComponent {
 public:
  [[nodiscard]] virtual bool Active() const noexcept = 0;
  [[nodiscard]] virtual int32_t FieldCount() const noexcept = 0;
  // Null outside 0 to FieldCount() - 1.
  [[nodiscard]] virtual TField* Fields(int32_t AIndex) const noexcept = 0;

  [[nodiscard]] virtual TBookmark GetBookmark() const = 0;
  [[nodiscard]] virtual bool BookmarkValid(const TBookmark& ABookmark) const noexcept = 0;
  virtual void GotoBookmark(const TBookmark& ABookmark) = 0;
  void FreeBookmark(TBookmark& ABookmark) const noexcept { ABookmark = TBookmark{}; }

  virtual void First() = 0;
  virtual void Next() = 0;
  [[nodiscard]] virtual bool Eof() const noexcept = 0;

  // Attached controls stop following the data set while disabled (counted).
  void DisableControls() noexcept { ++FDisableCount; }
  void EnableControls() noexcept {
    if (FDisableCount > 0) --FDisableCount;
  }
  [[nodiscard]] bool ControlsDisabled() const noexcept { return FDisableCount > 0; }

 private:
  int32_t FDisableCount = 0;
};

// Names the data set that bound controls read; forgets it when it is destroyed.
class TDataSource : public TDataComponent {
 public:
  ~TDataSource() override;
  [[nodiscard]] TDataSet* DataSet() const noexcept { return FDataSet; }
  void SetDataSet(TDataSet* ADataSet);

 protected:
  void Notification(TDataComponent* AComponent) override;

 private:
  TDataSet* FDataSet = nullptr;
};

}  // namespace corvanite
