#!/usr/bin/python3
"""Writes table-looks.xlsx with openpyxl: tables whose first and last columns
are emphasised, and a table in a style of the workbook's own.
B2:E6 "Edge9" in Table Style Medium 9 with first and last column shown;
G2:I6 "Edge2" in Table Style Medium 2 with the first column shown (the
same words in its first two columns); B9:D14
"Own" in the custom style "Teal Own": an outline around the whole table,
a teal header with white bold text, row stripes two rows high in pale
yellow, and a first column in dark red italic text."""
import os

from openpyxl import Workbook
from openpyxl.styles import Border, Font, PatternFill, Side
from openpyxl.styles.differential import DifferentialStyle
from openpyxl.styles.table import TableStyle, TableStyleElement, TableStyleList
from openpyxl.worksheet.table import Table, TableStyleInfo

here = os.path.dirname(os.path.abspath(__file__))
wb = Workbook()
ws = wb.active
ws.title = 'Looks'

def block(first_col, first_row, header, rows):
    for c, name in enumerate(header):
        ws.cell(row=first_row, column=first_col + c, value=name)
    for r, values in enumerate(rows):
        for c, v in enumerate(values):
            ws.cell(row=first_row + 1 + r, column=first_col + c, value=v)

block(2, 2, ['Name', 'Q1', 'Q2', 'Sum'], [['a', 1, 2, 3], ['b', 4, 5, 9], ['c', 6, 7, 13], ['d', 8, 9, 17]])
edge9 = Table(displayName='Edge9', ref='B2:E6')
edge9.tableStyleInfo = TableStyleInfo(name='TableStyleMedium9', showRowStripes=True,
                                      showFirstColumn=True, showLastColumn=True)
ws.add_table(edge9)

block(7, 2, ['Item', 'Twin', 'Y'], [['wide', 'wide', 2], ['wide', 'wide', 4], ['wide', 'wide', 6], ['wide', 'wide', 8]])
edge2 = Table(displayName='Edge2', ref='G2:I6')
edge2.tableStyleInfo = TableStyleInfo(name='TableStyleMedium2', showRowStripes=True, showFirstColumn=True)
ws.add_table(edge2)

block(2, 9, ['Who', 'A', 'B'], [['p', 1, 2], ['q', 3, 4], ['r', 5, 6], ['s', 7, 8], ['t', 9, 10]])
thin = Side(style='thin', color='FF1F3864')
dxfs = [
    DifferentialStyle(border=Border(left=thin, right=thin, top=thin, bottom=thin)),
    DifferentialStyle(font=Font(bold=True, color='FFFFFFFF'),
                      fill=PatternFill(patternType='solid', bgColor='FF008080')),
    DifferentialStyle(fill=PatternFill(patternType='solid', bgColor='FFFFF2AB')),
    DifferentialStyle(font=Font(italic=True, color='FFC00000')),
]
base = len(wb._differential_styles.styles)
for d in dxfs:
    wb._differential_styles.append(d)
style = TableStyle(name='Teal Own', pivot=False, tableStyleElement=[
    TableStyleElement(type='wholeTable', dxfId=base),
    TableStyleElement(type='headerRow', dxfId=base + 1),
    TableStyleElement(type='firstRowStripe', size=2, dxfId=base + 2),
    TableStyleElement(type='firstColumn', dxfId=base + 3),
])
wb._table_styles = TableStyleList(tableStyle=[style])
own = Table(displayName='Own', ref='B9:D14')
own.tableStyleInfo = TableStyleInfo(name='Teal Own', showRowStripes=True, showFirstColumn=True)
ws.add_table(own)

for col in 'BCDEFGHI':
    ws.column_dimensions[col].width = 10
wb.save(os.path.join(here, 'table-looks.xlsx'))
