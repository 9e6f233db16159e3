#!/usr/bin/python3
"""Makes keep-filters-kept.ods: autofilters whose criteria are comparisons,
ranks and text patterns, written as .xlsx with python3-openpyxl and
converted to .ods by LibreOffice headless and offline with a throw-away
profile. Sheet "And": A above 3 and at most 15, B's top 5 values, C not
containing "an". Sheet "Or": A below 3 or above 15. Sheet "Ranks": B's
bottom 20 percent, C beginning with "ch".

Run from this folder: /usr/bin/python3 make_filter_fixture.py"""
import os
import shutil
import subprocess
import tempfile

from openpyxl import Workbook
from openpyxl.worksheet.filters import CustomFilter, CustomFilters, FilterColumn, Top10

here = os.path.dirname(os.path.abspath(__file__))
work = tempfile.mkdtemp(prefix="odsfilter_")


def sheet(wb, name, columns):
    ws = wb.create_sheet(name)
    ws.append(["Num", "Score", "Name"])
    for i in range(1, 21):
        ws.append([i, i * 3 % 17, ["apple", "banana", "cherry", "grape"][i % 4] + str(i)])
    ws.auto_filter.ref = "A1:C21"
    for column in columns:
        ws.auto_filter.filterColumn.append(column)


def custom(col, filters, both=False):
    return FilterColumn(colId=col, customFilters=CustomFilters(_and=both, customFilter=filters))


try:
    wb = Workbook()
    wb.remove(wb.active)
    sheet(wb, "And", [custom(0, [CustomFilter(operator="greaterThan", val="3"),
                                 CustomFilter(operator="lessThanOrEqual", val="15")], True),
                      FilterColumn(colId=1, top10=Top10(top=True, percent=False, val=5)),
                      custom(2, [CustomFilter(operator="notEqual", val="*an*")])])
    sheet(wb, "Or", [custom(0, [CustomFilter(operator="lessThan", val="3"),
                                CustomFilter(operator="greaterThan", val="15")])])
    sheet(wb, "Ranks", [FilterColumn(colId=1, top10=Top10(top=False, percent=True, val=20)),
                        custom(2, [CustomFilter(operator="equal", val="ch*")])])
    xlsx = os.path.join(work, "keep-filters-kept.xlsx")
    wb.save(xlsx)
    subprocess.run(["soffice", "-env:UserInstallation=file://" + os.path.join(work, "profile"),
                    "--headless", "--convert-to", "ods", "--outdir", here, xlsx],
                   check=True, stdout=subprocess.DEVNULL, timeout=180)
finally:
    shutil.rmtree(work, ignore_errors=True)
