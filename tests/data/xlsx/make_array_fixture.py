#!/usr/bin/python3
"""Makes arrays.xlsx: array formulas over fixed ranges (written by openpyxl),
opened and saved again by LibreOffice, which stores every cell's result:
a result smaller than its range padded with #N/A, a larger one cut, one
value filling the range, a single row repeated down.

Run from this folder: /usr/bin/python3 make_array_fixture.py
Needs python3-openpyxl and libreoffice-calc-nogui (Debian packages)."""
import os
import shutil
import subprocess
import tempfile

from openpyxl import Workbook

wb = Workbook()
ws = wb.active
ws.title = "Arrays"


def array_formula(cell, ref, text):
    ws[cell] = text
    ws.formula_attributes[cell] = {"t": "array", "ref": ref}


for i, (a, b) in enumerate([(1, 10), (2, 20), (3, 30)], start=1):
    ws.cell(row=i, column=1, value=a)
    ws.cell(row=i, column=2, value=b)
array_formula("D1", "D1:D3", "=A1:A3*B1:B3")
array_formula("E1", "E1:E5", "=A1:A3+1")
array_formula("F1", "F1:F2", "=A1:A3*2")
array_formula("G1", "G1:H2", "=SUM(A1:A3*B1:B3)")
array_formula("I1", "I1:J3", "={1,2}*A1")
array_formula("K1", "K1", "=SUM(IF(A1:A3>1,B1:B3,0))")
array_formula("L1", "L1:M4", "=A1:A3*{1,10}")

here = os.path.dirname(os.path.abspath(__file__))
with tempfile.TemporaryDirectory() as work:
    source = os.path.join(work, "arrays.xlsx")
    wb.save(source)
    out = os.path.join(work, "out")
    subprocess.run(["soffice", "--headless", f"-env:UserInstallation=file://{work}/profile", "--convert-to",
                    "xlsx:Calc MS Excel 2007 XML", "--outdir", out, source], check=True,
                   stdout=subprocess.DEVNULL)
    shutil.copy(os.path.join(out, "arrays.xlsx"), os.path.join(here, "arrays.xlsx"))
