#!/usr/bin/python3
"""Writes filters.openpyxl.xlsx with openpyxl: one auto filter per sheet with
the criteria a filter's value list cannot hold (two comparisons, wildcards,
top and bottom, above the average, dates about a fixed today of 15 May 2024,
a cell colour), and the rows hidden as the common programs hide them when
the filter is applied on that day (worked out here, by the rules)."""
import datetime
import os

from openpyxl import Workbook
from openpyxl.styles import PatternFill
from openpyxl.styles.differential import DifferentialStyle
from openpyxl.worksheet.filters import (ColorFilter, CustomFilter, CustomFilters, DynamicFilter, FilterColumn,
                                        Top10)

here = os.path.dirname(os.path.abspath(__file__))
wb = Workbook()
wb.remove(wb.active)


def sheet(name, header, values, column, passes, extra=None):
    ws = wb.create_sheet(name)
    ws.append(header)
    for v in values:
        ws.append(v if isinstance(v, list) else [v])
    if extra:
        extra(ws)
    ws.auto_filter.ref = 'A1:%s%d' % (chr(ord('A') + len(header) - 1), len(values) + 1)
    ws.auto_filter.filterColumn.append(column)
    for r, v in enumerate(values, start=2):
        if not passes(v):
            ws.row_dimensions[r].hidden = True
    return ws


def num(v):
    return isinstance(v, (int, float)) and not isinstance(v, bool)


# Two comparisons joined by And: numbers between, texts and blanks out.
amounts = [1500, 2500, 4500, 6000, 3000, 'text', None, 5000]
sheet('Between', ['Amount'], amounts,
      FilterColumn(colId=0, customFilters=CustomFilters(_and=True, customFilter=[
          CustomFilter(operator='greaterThan', val='2000'), CustomFilter(operator='lessThan', val='5000')])),
      lambda v: num(v) and 2000 < v < 5000)

# Or, with wildcards: begins with "a" or holds "rr", any case.
names = ['apple', 'Banana', 'cherry', 'Avocado', 'berry', 'kiwi', 42]
sheet('Wildcards', ['Name'], names,
      FilterColumn(colId=0, customFilters=CustomFilters(_and=False, customFilter=[
          CustomFilter(operator='equal', val='a*'), CustomFilter(operator='equal', val='*rr*')])),
      lambda v: isinstance(v, str) and (v.lower().startswith('a') or 'rr' in v.lower()))

# Not equal through a wildcard, alone: every text not ending in "y", numbers and blanks too.
sheet('NotEnding', ['Name'], names + [None],
      FilterColumn(colId=0, customFilters=CustomFilters(customFilter=[
          CustomFilter(operator='notEqual', val='*y')])),
      lambda v: not (isinstance(v, str) and v.lower().endswith('y')))

scores = [35, 80, 55, 80, 10, 95, 60, 20, 'n/a', 70]
numbers = sorted(v for v in scores if num(v))
# The three highest (ties kept).
sheet('Top3', ['Score'], scores, FilterColumn(colId=0, top10=Top10(top=True, percent=False, val=3)),
      lambda v: num(v) and v >= numbers[-3])
# The lowest 20 percent of nine numbers: one (the floor, at least one).
sheet('Bottom20Percent', ['Score'], scores, FilterColumn(colId=0, top10=Top10(top=False, percent=True, val=20)),
      lambda v: num(v) and v <= numbers[0])
average = sum(numbers) / len(numbers)
sheet('AboveAverage', ['Score'], scores, FilterColumn(colId=0, dynamicFilter=DynamicFilter(type='aboveAverage')),
      lambda v: num(v) and v > average)

today = datetime.date(2024, 5, 15)
dates = [datetime.date(2024, 5, 1), datetime.date(2024, 4, 30), datetime.date(2024, 5, 31),
         datetime.date(2023, 5, 10), datetime.date(2024, 6, 1), datetime.date(2024, 2, 29), 'soon']
sheet('ThisMonth', ['When'], dates, FilterColumn(colId=0, dynamicFilter=DynamicFilter(type='thisMonth')),
      lambda v: isinstance(v, datetime.date) and (v.year, v.month) == (today.year, today.month))
sheet('LastQuarter', ['When'], dates, FilterColumn(colId=0, dynamicFilter=DynamicFilter(type='lastQuarter')),
      lambda v: isinstance(v, datetime.date) and v.year == 2024 and 1 <= v.month <= 3)
sheet('May', ['When'], dates, FilterColumn(colId=0, dynamicFilter=DynamicFilter(type='M5')),
      lambda v: isinstance(v, datetime.date) and v.month == 5)

red = PatternFill(fill_type='solid', start_color='FFFF0000', end_color='FFFF0000')
wb._differential_styles.append(DifferentialStyle(fill=PatternFill(fill_type='solid', bgColor='FFFF0000')))
filled = [1, 2, 3, 4, 5]


def paint(ws):
    for r in (3, 5):
        ws.cell(row=r, column=1).fill = red


sheet('Colour', ['Tag'], filled, FilterColumn(colId=0, colorFilter=ColorFilter(dxfId=0, cellColor=True)),
      lambda v: v in (2, 4), paint)
for ws in wb.worksheets:
    for row in ws.iter_rows(min_row=2):
        for c in row:
            if isinstance(c.value, datetime.date):
                c.number_format = 'yyyy-mm-dd'
wb.save(os.path.join(here, 'filters.openpyxl.xlsx'))
