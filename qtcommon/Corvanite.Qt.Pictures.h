#pragma once
// The picture decode cache of the Qt controls: encoded picture bytes (PNG,
// JPEG, GIF, BMP and whatever else Qt reads) decoded under Qt's allocation
// limit and at most 8192 pixels a side, once per distinct byte string, into a
// small bounded cache shared by every surface of the process. User-interface
// thread only.

#include <QImage>

#include <cstdint>
#include <span>

#include "Corvanite.Qt.Export.h"

namespace corvanite {

// The picture in ABytes, premultiplied ARGB; a null image when the bytes do
// not decode, declare a side above 8192 or would exceed the allocation limit
// (refusals are remembered like pictures). Valid until the next call.
CORVANITE_QT_API const QImage& QtDecodePicture(std::span<const uint8_t> ABytes);

// How many byte strings the cache has decoded since the process began (tests).
CORVANITE_QT_API int64_t QtPictureDecodeCount();

}  // namespace corvanite
