#include "Corvanite.IO.XmlPull.h"

#include <algorithm>

namespace corvanite::xml_pull {

void ThrowParseError(size_t AOffset, const char16_t* AWhat) {
  throw Exception(u"XML parse error at offset " + IntToText(static_cast<int64_t>(AOffset)) + u": " + AWhat);
}

void TXmlReadBuffer::Reserve(size_t ASize, size_t AKeep) {
  if (ASize <= FCapacity) return;
  const size_t capacity = std::max(ASize, FCapacity + FCapacity / 2);
  std::unique_ptr<char[]> data = std::make_unique_for_overwrite<char[]>(capacity);
  if (AKeep > 0) std::memcpy(data.get(), FData.get(), std::min(AKeep, FCapacity));
  FData = std::move(data);
  FCapacity = capacity;
}

}  // namespace corvanite::xml_pull
