#pragma once
// Rebuilds the drawing parts of every sheet that has drawing objects from
// those objects, into the sheet's drawing bag, which the package writer then
// stores. A sheet without drawing objects keeps its bag as loaded.
//
// Content the objects cannot express is written back from the loaded parts:
// anchors of unknown content and groups (one group once) are written from
// their raw XML together with the relationships and parts they refer to, and
// a kept chart part keeps its own relationships part. A loaded group whose
// members changed (other than moving with their rows and columns) or lost a
// member is written member by member from the model, ungrouped. New objects
// take the shape ids the raw anchors leave free. New parts are numbered
// across the workbook around every part name still in use.

#include <string>
#include <string_view>

namespace corvanite {

class TWorkbook;

void EnsureWorkbookDrawingBagsFromOverlays(TWorkbook* AWorkbook);

// The file extension (".png", ".jpg", ...) of an image content type; an
// unknown "type/sub" gives "." and its subtype, an empty one ".png".
[[nodiscard]] std::u16string XlsxImageExtensionOf(std::u16string_view AContentType);
// The content type of an image file extension (with or without the dot,
// any case): the reverse of XlsxImageExtensionOf; unknown gives "image/" and
// the extension, none gives empty.
[[nodiscard]] std::u16string XlsxImageContentTypeOfExtension(std::u16string_view AExtension);

}  // namespace corvanite
