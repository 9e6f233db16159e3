#pragma once
// The root of the classes that raise events: an event's sender is a TObject*.

#include <functional>

namespace corvanite {

class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = default;
  TObject& operator=(const TObject&) = default;
  virtual ~TObject() = default;
};

// An event that only names its sender.
using TNotifyEvent = std::function<void(TObject* ASender)>;

}  // namespace corvanite
