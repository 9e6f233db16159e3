#include "Corvanite.IO.Xlsx.Chartsheets.h"

#include "Corvanite.Base.Text.h"
#include "Corvanite.IO.Xlsx.Common.h"
#include "Corvanite.IO.Xlsx.Reader.Steps.h"
#include "Corvanite.IO.Xlsx.SheetProps.h"
#include "Corvanite.IO.Xlsx.XmlSink.h"
#include "Corvanite.PageSetup.h"
#include "Corvanite.SavedView.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

bool IsXlsxChartsheetPartName(std::string_view APartName) noexcept {
  const std::u16string path = AsciiLowerCase(Utf8ToUtf16(APartName));
  return path.find(u"chartsheets/") != std::u16string::npos;
}

void ReadXlsxChartsheet(TXmlNode ARoot, TWorksheet& ASheet) {
  ASheet.Kind = skChartSheet;
  ASheet.ShowGridLines = false;
  ASheet.ShowHeaders = false;
  if (const TXmlNode tab = XlsxFindChild(XlsxFindChild(ARoot, u"sheetPr"), u"tabColor")) {
    ASheet.HasTabColor = true;
    ASheet.TabColor = XlsxParseColor(tab);
  }
  for (const TXmlNode view : XlsxFindChild(ARoot, u"sheetViews").Children()) {
    if (!view.IsElement() || !XlsxLocalNameIs(view, u"sheetView")) continue;
    if (view.Attribute(u"zoomScale")) ASheet.Zoom = XlsxAttrInt(view, u"zoomScale", ASheet.Zoom);
    ASheet.ChartFitsWindow = xlsx_reader::IsTrueText(XlsxAttr(view, u"zoomToFit", u""));
    if (xlsx_reader::IsTrueText(XlsxAttr(view, u"tabSelected", u""))) ASheet.SavedView().SetTabSelected(true);
    break;
  }
  xlsx_reader::ReadPageSetup(ARoot, ASheet);
  // A chart sheet prints on one page; no cells to fit.
  ASheet.PageSetup().FitToPage = false;
}

void WriteXlsxChartsheetXml(TXlsxXmlSink& AOut, const TWorksheet& ASheet, bool ATabSelected,
                            std::u16string_view ADrawingRelId) {
  AOut.Raw(kXmlDecl).Raw("<chartsheet xmlns=\"").Raw(kMainNs).Raw("\" xmlns:r=\"").Raw(kRelNs).Raw("\">");
  if (ASheet.HasTabColor) {
    AOut.Raw("<sheetPr>");
    WriteXlsxTabColor(AOut, ASheet);
    AOut.Raw("</sheetPr>");
  }
  AOut.Raw("<sheetViews><sheetView");
  if (ATabSelected) AOut.Raw(" tabSelected=\"1\"");
  if (ASheet.Zoom > 0 && ASheet.Zoom != 100) AOut.AttrInt("zoomScale", ASheet.Zoom);
  AOut.Raw(" workbookViewId=\"0\"");
  if (ASheet.ChartFitsWindow) AOut.Raw(" zoomToFit=\"1\"");
  AOut.Raw("/></sheetViews>");
  const TPageSetup& p = ASheet.PageSetup();
  AOut.Raw("<pageMargins").AttrFloat("left", p.MarginLeft).AttrFloat("right", p.MarginRight);
  AOut.AttrFloat("top", p.MarginTop).AttrFloat("bottom", p.MarginBottom);
  AOut.AttrFloat("header", p.MarginHeader).AttrFloat("footer", p.MarginFooter).Raw("/>");
  // The chart sheet's page setup has no scale, fitting or order.
  AOut.Raw("<pageSetup");
  if (p.PaperSize() != psCustom) AOut.AttrInt("paperSize", PaperSizeToOOXML(p.PaperSize()));
  if (p.FirstPageNumber > 0) AOut.AttrInt("firstPageNumber", p.FirstPageNumber);
  AOut.AttrRaw("orientation", p.Orientation == poLandscape ? "landscape" : "portrait");
  if (p.BlackAndWhite) AOut.Raw(" blackAndWhite=\"1\"");
  if (p.DraftQuality) AOut.Raw(" draft=\"1\"");
  if (p.FirstPageNumber > 0) AOut.Raw(" useFirstPageNumber=\"1\"");
  AOut.Raw("/>");
  if (!ADrawingRelId.empty()) AOut.Raw("<drawing").Attr("r:id", ADrawingRelId).Raw("/>");
  AOut.Raw("</chartsheet>");
  AOut.Flush();
}

}  // namespace corvanite
