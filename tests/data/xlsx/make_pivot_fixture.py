#!/usr/bin/python3
"""Makes pivot.libreoffice.xlsx: LibreOffice builds a data-pilot (pivot) table
through its UNO API and saves the workbook as XLSX, so the file holds the
pivot cache and pivot table definitions another program writes.

Sheet "Data" A1:D7 holds Region, Year, Product, Amount. The pivot table
"Sales" on sheet "Report" at B3: Product as a page field, Region as row,
Year as column, the average of Amount as data field; the column grand total
is off and the row item "North" is hidden. (LibreOffice writes
neither grand-total flag nor a page selection; those cases are hand-written
in the tests.)

Run from this folder: /usr/bin/python3 make_pivot_fixture.py
Needs python3-uno and libreoffice-calc-nogui (Debian packages). LibreOffice
runs headless with a throw-away profile and listens on 127.0.0.1 only."""
import os
import shutil
import subprocess
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
PORT = 2093

ROWS = [
    ("Region", "Year", "Product", "Amount"),
    ("North", 2020, "Pen", 10),
    ("South", 2020, "Ink", 20),
    ("North", 2021, "Pen", 30),
    ("East", 2021, "Ink", 40),
    ("South", 2021, "Pen", 50),
    ("East", 2020, "Pen", 60),
]

with tempfile.TemporaryDirectory() as work:
    soffice = subprocess.Popen(
        ["soffice", "--headless", "--invisible", "--norestore", f"-env:UserInstallation=file://{work}/profile",
         f"--accept=socket,host=127.0.0.1,port={PORT};urp;"],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        import uno
        from com.sun.star.beans import PropertyValue
        from com.sun.star.table import CellAddress, CellRangeAddress

        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
        for _ in range(60):
            try:
                ctx = resolver.resolve(f"uno:socket,host=127.0.0.1,port={PORT};urp;StarOffice.ComponentContext")
                break
            except Exception:
                time.sleep(0.5)
        desktop = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)

        def prop(name, value):
            p = PropertyValue()
            p.Name, p.Value = name, value
            return p

        doc = desktop.loadComponentFromURL("private:factory/scalc", "_blank", 0, (prop("Hidden", True),))
        data = doc.Sheets.getByIndex(0)
        data.Name = "Data"
        for r, row in enumerate(ROWS):
            for c, value in enumerate(row):
                cell = data.getCellByPosition(c, r)
                if isinstance(value, str):
                    cell.String = value
                else:
                    cell.Value = value
        doc.Sheets.insertNewByName("Report", 1)
        report = doc.Sheets.getByName("Report")

        tables = report.DataPilotTables
        desc = tables.createDataPilotDescriptor()
        source = CellRangeAddress()
        source.Sheet, source.StartColumn, source.StartRow, source.EndColumn, source.EndRow = 0, 0, 0, 3, len(ROWS) - 1
        desc.SourceRange = source
        fields = desc.DataPilotFields
        orientation = uno.Enum("com.sun.star.sheet.DataPilotFieldOrientation", "ROW")
        fields.getByIndex(0).Orientation = orientation
        fields.getByIndex(1).Orientation = uno.Enum("com.sun.star.sheet.DataPilotFieldOrientation", "COLUMN")
        fields.getByIndex(2).Orientation = uno.Enum("com.sun.star.sheet.DataPilotFieldOrientation", "PAGE")
        amount = fields.getByIndex(3)
        amount.Orientation = uno.Enum("com.sun.star.sheet.DataPilotFieldOrientation", "DATA")
        amount.Function = uno.Enum("com.sun.star.sheet.GeneralFunction", "AVERAGE")
        desc.ColumnGrand = False
        dest = CellAddress()
        dest.Sheet, dest.Column, dest.Row = 1, 1, 2
        tables.insertNewByName("Sales", dest, desc)

        region = tables.getByName("Sales").DataPilotFields.getByName("Region")
        region.getItems().getByName("North").IsHidden = True

        out = os.path.join(work, "out.xlsx")
        doc.storeToURL(uno.systemPathToFileUrl(out), (prop("FilterName", "Calc Office Open XML"),))
        doc.close(True)
        shutil.copy(out, os.path.join(here, "pivot.libreoffice.xlsx"))
        try:
            desktop.terminate()
        except Exception:
            pass
    finally:
        try:
            soffice.wait(timeout=20)
        except subprocess.TimeoutExpired:
            soffice.kill()
