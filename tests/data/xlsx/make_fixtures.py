#!/usr/bin/python3
"""Makes the XLSX reader's fixtures: openpyxl.xlsx written by openpyxl, and
libreoffice.xlsx, the same workbook opened and saved again by LibreOffice
(which also stores the cached results of the formulas).

Run from this folder: /usr/bin/python3 make_fixtures.py
Needs python3-openpyxl and libreoffice-calc-nogui (Debian packages)."""
import os
import shutil
import subprocess
import tempfile

from openpyxl import Workbook
from openpyxl.workbook.defined_name import DefinedName
from openpyxl.worksheet.datavalidation import DataValidation
from openpyxl.worksheet.table import Table, TableStyleInfo

wb = Workbook()
data = wb.active
data.title = "Data"
data.append(["Item", "Qty", "Price", "Total"])
rows = [("Apple", 3, 1.25), ("Pear", 5, 0.8), ("Fig", 2, 2.5), ("Kiwi", 7, 0.45)]
for i, (item, qty, price) in enumerate(rows, start=2):
    data.append([item, qty, price, f"=B{i}*C{i}"])
data["F1"] = "Sum"
data["G1"] = "=SUM(D2:D5)"
data["F2"] = "Max"
data["G2"] = "=MAX(B2:B5)"
data["F3"] = "Label"
data["G3"] = '=IF(G1>10,"big","small")&" "&LEN(A2)'
data["F4"] = "Count"
data["G4"] = '=COUNTIF(B2:B5,">3")'
data["F5"] = "Rate"
data["G5"] = "=G1*TaxRate"
data["F6"] = "Round"
data["G6"] = "=ROUND(AVERAGE(C2:C5),2)"
data["A8"] = True
data["B8"] = -12.5e-3
data["C8"] = "tab\there"
data.column_dimensions["A"].width = 18
data.column_dimensions["F"].width = 11.5
data.row_dimensions[7].hidden = True
data.merge_cells("F8:G9")
data["F8"] = "Merged"
table = Table(displayName="Fruit", ref="A1:D5")
table.tableStyleInfo = TableStyleInfo(name="TableStyleMedium9", showRowStripes=True)
data.add_table(table)
dv = DataValidation(type="whole", operator="between", formula1="1", formula2="100", allow_blank=True)
dv.add("B2:B5")
data.add_data_validation(dv)
lists = DataValidation(type="list", formula1='"Apple,Pear,Fig"')
lists.add("A10")
data.add_data_validation(lists)

other = wb.create_sheet("Other Sheet")
other["A1"] = "=Data!G1*2"
other["A2"] = 42
other["B2"] = "=A2+Data!B3"
other.column_dimensions["B"].width = 25
wb.defined_names.append(DefinedName("TaxRate", attr_text="0.2"))
wb.defined_names.append(DefinedName("Prices", attr_text="Data!$C$2:$C$5"))

here = os.path.dirname(os.path.abspath(__file__))
target = os.path.join(here, "openpyxl.xlsx")
wb.save(target)

with tempfile.TemporaryDirectory() as work:
    source = os.path.join(work, "source.xlsx")
    shutil.copy(target, source)
    out = os.path.join(work, "out")
    subprocess.run(["soffice", "--headless", f"-env:UserInstallation=file://{work}/profile", "--convert-to",
                    "xlsx:Calc MS Excel 2007 XML", "--outdir", out, source], check=True,
                   stdout=subprocess.DEVNULL)
    shutil.copy(os.path.join(out, "source.xlsx"), os.path.join(here, "libreoffice.xlsx"))
