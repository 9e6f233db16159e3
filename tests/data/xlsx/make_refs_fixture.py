#!/usr/bin/python3
"""Makes refs.openpyxl.xlsx: a table with a totals row read through
structured references as packages write them, and references over several
sheets. Written by openpyxl without cached results (LibreOffice 7.4 rewrites
and miscomputes several of these structured references when it saves).

Run from this folder: /usr/bin/python3 make_refs_fixture.py
Needs python3-openpyxl (Debian package)."""
from openpyxl import Workbook
from openpyxl.worksheet.table import Table, TableStyleInfo

wb = Workbook()
ws = wb.active
ws.title = "Sales"
for row in (("Item", "Qty", "Price"), ("pen", 2, 1.5), ("ink", 5, 3), ("pad", 1, 4)):
    ws.append(row)
ws["A5"] = "Total"
ws["B5"] = "=SUBTOTAL(109,Sales[Qty])"
table = Table(displayName="Sales", ref="A1:C5")
table.totalsRowCount = 1
table.tableStyleInfo = TableStyleInfo(name="TableStyleMedium9", showRowStripes=True)
ws.add_table(table)
ws["D2"] = "=Sales[[#This Row],[Qty]]*Sales[[#This Row],[Price]]"
ws["D3"] = "=Sales[[#This Row],[Qty]]*2"
ws["F1"] = "=ROWS(Sales[#All])"
ws["F2"] = "=ROWS(Sales[#Data])"
ws["F3"] = "=INDEX(Sales[#Headers],1,2)"
ws["F4"] = "=SUM(Sales[[#Totals],[Qty]])"
ws["F5"] = '=VLOOKUP("ink",Sales[#All],3,FALSE)'
ws["F6"] = "=SUM(Sales[[Qty]:[Price]])"
ws["F7"] = "=COUNTA(Sales[[#Headers],[#Data],[Item]])"
for name, values in (("S2", (10, 15)), ("S3", (20, 25))):
    sheet = wb.create_sheet(name)
    sheet["A1"], sheet["A2"] = values
data = wb.create_sheet("Data")
data["A1"] = 7
data["C1"] = "=SUM(S2:S3!A1)"
data["C2"] = "=AVERAGE(S2:S3!A1:A2)"
data["C3"] = "=COUNT(S2:Data!A1)"
data["C4"] = "=SUM('S2:S3'!A1:A2)"
data["C5"] = "=MAX(Sales:S3!A2)"
data["C6"] = "=S2:S3!A1:A2"
wb.save("refs.openpyxl.xlsx")
