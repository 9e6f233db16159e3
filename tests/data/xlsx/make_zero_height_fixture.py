#!/usr/bin/python3
"""Writes zeroheight.xlsx with xlsxwriter: a sheet whose rows are hidden
unless set. Rows 1 and 2 hold texts, row 5 red cells, row 8 only a height of
its own, row 9 is hidden; every other row has no row element."""
import os

import xlsxwriter

here = os.path.dirname(os.path.abspath(__file__))
wb = xlsxwriter.Workbook(os.path.join(here, 'zeroheight.xlsx'))
ws = wb.add_worksheet('Rows')
red = wb.add_format({'bg_color': '#FF0000'})
ws.set_default_row(hide_unused_rows=True)
ws.write('A1', 'one')
ws.write('A2', 'two')
ws.write_row('A5', ['five', 5, 55], red)
ws.set_row(7, 30)
ws.set_row(8, None, None, {'hidden': True})
wb.close()
