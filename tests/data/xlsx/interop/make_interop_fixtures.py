#!/usr/bin/python3
"""Makes the small fixtures of the reader's interop tests:

- date1904.openpyxl.xlsx: a workbook of the 1904 date system (openpyxl);
- sheets.openpyxl.xlsx: hyperlinks with an address and a location, a custom
  default row height, a validation that only carries an input prompt and a
  legacy CONCATENATE over a range (openpyxl);
- fit.libreoffice.xlsx: a sheet as LibreOffice saves it (both fit counts
  written, fitting off);
- text.handmade.xlsx: literal CR LF in a value and a shared string, and a
  "_X0000_" text (written here as a minimal package);
- formulas.openpyxl.xlsx: plain formulas over ranges (openpyxl);
- legacy.libreoffice.xls: a legacy binary workbook (LibreOffice);
- encrypted.handmade.xlsx: an OLE compound file holding EncryptionInfo and
  EncryptedPackage streams, as a password-protected workbook is stored.

Run from this folder: /usr/bin/python3 make_interop_fixtures.py
Needs python3-openpyxl and libreoffice-calc-nogui (Debian packages)."""
import datetime
import os
import shutil
import struct
import subprocess
import tempfile
import zipfile

from openpyxl import Workbook
from openpyxl.utils.datetime import CALENDAR_MAC_1904
from openpyxl.worksheet.datavalidation import DataValidation
from openpyxl.worksheet.hyperlink import Hyperlink

# 1904 date system.
wb = Workbook()
wb.epoch = CALENDAR_MAC_1904
ws = wb.active
ws.title = "Dates"
ws["A1"] = datetime.datetime(2024, 3, 1)
ws["A1"].number_format = "yyyy-mm-dd"
ws["A2"] = "=YEAR(A1)"
ws["A3"] = "=DATE(2024,3,1)"
ws["A3"].number_format = "yyyy-mm-dd"
ws["A4"] = '=TEXT(A1,"d mmm yyyy")'
wb.save("date1904.openpyxl.xlsx")

# Hyperlinks, default row height, prompt-only validation, legacy formula.
wb = Workbook()
links = wb.active
links.title = "Links"
links["A1"] = "to a file"
links["A1"].hyperlink = Hyperlink(ref="A1", target="other.xlsx", location="Sheet1!A1")
links["A2"] = "to a page part"
links["A2"].hyperlink = Hyperlink(ref="A2", target="https://example.com/", location="part")
links["A3"] = "inside"
links["A3"].hyperlink = Hyperlink(ref="A3", location="Links!B5")
heights = wb.create_sheet("Heights")
heights.sheet_format.defaultRowHeight = 20
heights.sheet_format.customHeight = True
heights["A1"] = "row at the default"
heights["A2"] = "taller"
heights.row_dimensions[2].height = 30
prompt = wb.create_sheet("Prompt")
dv = DataValidation(showInputMessage=True, promptTitle="Quantity", prompt="Enter a whole number")
dv.add("B2")
prompt.add_data_validation(dv)
legacy = wb.create_sheet("Legacy")
for i, text in enumerate(["one", "two", "three"], start=1):
    legacy.cell(row=i, column=1, value=text)
legacy["B2"] = '=CONCATENATE(A1:A3,"!")'
legacy["B3"] = '=SUM(A1:A3)'
wb.save("sheets.openpyxl.xlsx")

# Plain formulas over ranges, as openpyxl writes them (no dynamic-array marks).
wb = Workbook()
ws = wb.active
for i in range(1, 5):
    ws.cell(row=i, column=1, value=i)
ws["B1"] = "=SUM(A1:A4)"
ws["B2"] = "=VLOOKUP(2,A1:A4,1,FALSE)"
ws["B3"] = "=MAX(A1:A4)*2"
wb.save("formulas.openpyxl.xlsx")

work = tempfile.mkdtemp()
try:
    csv = os.path.join(work, "fit.csv")
    with open(csv, "w") as f:
        f.write("1,2\n3,4\n")
    profile = "file://" + os.path.join(work, "profile")
    for fmt, name in (("xlsx", "fit.libreoffice.xlsx"), ("xls", "legacy.libreoffice.xls")):
        subprocess.run(["soffice", "-env:UserInstallation=" + profile, "--headless", "--convert-to", fmt,
                        "--outdir", work, csv], check=True, stdout=subprocess.DEVNULL)
        shutil.copy(os.path.join(work, "fit." + fmt), name)
finally:
    shutil.rmtree(work)

# Text escapes and literal line ends, as a minimal package.
MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
parts = {
    "[Content_Types].xml":
        '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
        '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
        '<Default Extension="xml" ContentType="application/xml"/>'
        '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
        '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
        '<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>'
        '</Types>',
    "_rels/.rels":
        '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Id="rId1" Type="' + REL + '/officeDocument" Target="xl/workbook.xml"/></Relationships>',
    "xl/workbook.xml":
        '<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="' + MAIN + '" xmlns:r="' + REL + '">'
        '<sheets><sheet name="Text" sheetId="1" r:id="rId1"/></sheets></workbook>',
    "xl/_rels/workbook.xml.rels":
        '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Id="rId1" Type="' + REL + '/worksheet" Target="worksheets/sheet1.xml"/>'
        '<Relationship Id="rId2" Type="' + REL + '/sharedStrings" Target="sharedStrings.xml"/></Relationships>',
    "xl/sharedStrings.xml":
        '<?xml version="1.0" encoding="UTF-8"?><sst xmlns="' + MAIN + '" count="3" uniqueCount="3">'
        '<si><t>first\r\nsecond\rthird</t></si><si><t>_X0000_ stays, _x0041_ is A</t></si>'
        '<si><r><t>run\r\n</t></r><r><t>two</t></r></si></sst>',
    "xl/worksheets/sheet1.xml":
        '<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="' + MAIN + '"><sheetData>'
        '<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c><c r="C1" t="s"><v>2</v></c></row>'
        '<row r="2"><c r="A2" t="str"><f>"a"&amp;CHAR(10)&amp;"b"</f><v>a\r\nb</v></c>'
        '<c r="B2" t="inlineStr"><is><t>in\r\nline</t></is></c><c r="C2" t="str"><v>kept&#13;&#10;CR</v></c></row>'
        '</sheetData></worksheet>',
}
with zipfile.ZipFile("text.handmade.xlsx", "w", zipfile.ZIP_DEFLATED) as z:
    for name, text in parts.items():
        z.writestr(name, text.encode("utf-8"))


# An OLE compound file (512-byte sectors) whose directory holds the given
# stream names, each stream empty: enough to say what the file is.
def compound_file(names):
    def entry(name, kind, child=0xFFFFFFFF, right=0xFFFFFFFF):
        encoded = (name + "\0").encode("utf-16-le")
        return (encoded.ljust(64, b"\0") + struct.pack("<HBB", len(encoded), kind, 1) +
                struct.pack("<III", 0xFFFFFFFF, right, child) + b"\0" * 16 + b"\0" * 4 + b"\0" * 16 +
                struct.pack("<IQ", 0xFFFFFFFE if kind == 5 else 0, 0))
    entries = [entry("Root Entry", 5, child=1)]
    for i, name in enumerate(names):
        entries.append(entry(name, 2, right=(i + 2) if i + 1 < len(names) else 0xFFFFFFFF))
    directory = b"".join(entries).ljust(512, b"\0")
    header = (bytes.fromhex("D0CF11E0A1B11AE1") + b"\0" * 16 + struct.pack("<HHHHH", 0x3E, 3, 0xFFFE, 9, 6) +
              b"\0" * 6 + struct.pack("<IIIIIIIII", 0, 1, 1, 0, 4096, 0xFFFFFFFE, 0, 0xFFFFFFFE, 0))
    difat = struct.pack("<I", 0) + struct.pack("<I", 0xFFFFFFFF) * 108
    header = (header + difat).ljust(512, b"\0")
    fat = struct.pack("<II", 0xFFFFFFFD, 0xFFFFFFFE) + struct.pack("<I", 0xFFFFFFFF) * 126
    return header + fat + directory


with open("encrypted.handmade.xlsx", "wb") as f:
    f.write(compound_file(["EncryptionInfo", "EncryptedPackage"]))
