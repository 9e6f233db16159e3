#!/usr/bin/python3
"""Makes the chart sheet workbooks:
- chartsheet.xlsx (XlsxWriter): a data sheet, a chart sheet "Sales chart"
  (column chart, orange tab, zoom 80 %, landscape page) and a sheet whose
  formulas count the sheets and refer to the chart sheet;
- chartsheet.openpyxl.xlsx (openpyxl): a chart sheet first and active, its pie
  chart sized to the window (zoomToFit), before its data sheet.

Run from this folder: /usr/bin/python3 make_chartsheet_fixtures.py
Needs python3-xlsxwriter and python3-openpyxl (Debian packages)."""
import xlsxwriter
from openpyxl import Workbook
from openpyxl.chart import PieChart, Reference

wb = xlsxwriter.Workbook("chartsheet.xlsx")
ws = wb.add_worksheet("Data")
ws.write_column("A1", ["Jan", "Feb", "Mar", "Apr"])
ws.write_column("B1", [10, 40, 50, 20])
ws.write_column("C1", [30, 60, 70, 50])
cs = wb.add_chartsheet("Sales chart")
chart = wb.add_chart({"type": "column"})
chart.add_series({"name": "North", "categories": "=Data!$A$1:$A$4", "values": "=Data!$B$1:$B$4"})
chart.add_series({"name": "South", "categories": "=Data!$A$1:$A$4", "values": "=Data!$C$1:$C$4"})
chart.set_title({"name": "Sales"})
cs.set_chart(chart)
cs.set_tab_color("#FF9900")
cs.set_zoom(80)
cs.set_landscape()
after = wb.add_worksheet("After")
after.write("A1", "=SHEETS()")
after.write("A2", "='Sales chart'!A1")
after.write("A3", '=SHEET("Sales chart")')
after.write("A4", "=SUM('Sales chart'!A1:B2)")
after.write("A5", '=INDIRECT("\'Sales chart\'!A1")')
wb.close()

book = Workbook()
data = book.active
data.title = "Figures"
for row in [["Apples", 3], ["Pears", 5], ["Plums", 2]]:
    data.append(row)
pie_sheet = book.create_chartsheet("Fruit", 0)
pie = PieChart()
pie.add_data(Reference(data, min_col=2, min_row=1, max_row=3))
pie.set_categories(Reference(data, min_col=1, min_row=1, max_row=3))
pie.title = "Fruit"
pie_sheet.add_chart(pie)
pie_sheet.sheetViews.sheetView[0].zoomToFit = True
pie_sheet.sheetViews.sheetView[0].tabSelected = True
data.sheet_view.tabSelected = False
book.active = 0
book.save("chartsheet.openpyxl.xlsx")
