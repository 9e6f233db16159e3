#pragma once
// The drawing reader of the XLSX package reader: a worksheet's drawing part
// into the sheet's drawing list, with the raw parts kept in its drawing bag
// (the drawing part, its relationships, every part they reach and the
// relationships of those, a few levels deep). Pictures (ink included),
// charts, shapes, connectors and group members become drawings; frames that
// are not charts and other anchored content become drawings of kind
// sdkUnknown that keep their anchor's XML, as group members keep their
// group's.

#include <cstdint>
#include <string>
#include <string_view>

#include "Corvanite.IO.Xml.h"

namespace corvanite {

class TZipReader;
class TWorksheet;
class TSheetDrawing;
class TCorvaniteTheme;
struct TChartStyleCtx;

// Reads the first drawing relationship of the worksheet part (VML excluded).
// Raises the XML loader's error for a drawing or chart part that is not
// well-formed; the raw parts are in the bag by then.
void LoadSheetDrawings(TZipReader& AArchive, const std::string& ASheetPartPath, TWorksheet& ASheet,
                       const TCorvaniteTheme* ATheme);

// The shape properties of an sp or cxnSp element (geometry, transform, fill,
// outline with the style's line reference, text body and first run).
void ReadShapeProps(TXmlNode AShape, TSheetDrawing& ADrawing, const TChartStyleCtx& ACtx);
// Rotation, flips and extent from the xfrm child or descendant of ANode.
void ReadTransform(TXmlNode ANode, TSheetDrawing& ADrawing);
// Black (0) on light fills, white ($FFFFFF) on dark ones ($00BBGGRR).
[[nodiscard]] uint32_t ContrastTextColor(uint32_t AColor) noexcept;
// By the part's extension; "image/" and the extension when unknown, "image/png" without one.
[[nodiscard]] std::u16string ImageContentTypeOf(std::u16string_view APath);

}  // namespace corvanite
