#!/usr/bin/python3
"""Makes drawings.libreoffice.ods: LibreOffice builds a workbook whose first
sheet "Chart" holds a picture anchored at B2, a rectangle anchored at E3 and
a column chart anchored at B10 whose data (A1:B5, first row and column as
labels) lie on the later sheet "Data".

Run from this folder: /usr/bin/python3 make_drawing_fixture.py
Needs python3-uno, python3-pil and libreoffice-calc-nogui (Debian packages).
LibreOffice runs headless and offline with a throw-away profile and talks
over a named pipe only."""
import io
import os
import shutil
import subprocess
import tempfile
import time

import uno
from com.sun.star.awt import Point, Size, Rectangle
from com.sun.star.beans import PropertyValue
from com.sun.star.table import CellRangeAddress
from PIL import Image

here = os.path.dirname(os.path.abspath(__file__))
work = tempfile.mkdtemp(prefix="odsdraw_")
png_path = os.path.join(work, "red.png")
Image.new("RGB", (4, 3), (255, 0, 0)).save(png_path, format="PNG")

pipe = "corvanite_odsdraw_%d" % os.getpid()
office = subprocess.Popen([
    "soffice", "--headless", "--invisible", "--norestore", "--nologo",
    "-env:UserInstallation=" + uno.systemPathToFileUrl(os.path.join(work, "profile")),
    "--accept=pipe,name=%s;urp;" % pipe])


def prop(name, value):
    p = PropertyValue()
    p.Name, p.Value = name, value
    return p


try:
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
    context = None
    for _ in range(120):
        try:
            context = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
            break
        except Exception:
            time.sleep(0.5)
    smgr = context.ServiceManager
    desktop = smgr.createInstanceWithContext("com.sun.star.frame.Desktop", context)
    doc = desktop.loadComponentFromURL("private:factory/scalc", "_blank", 0, (prop("Hidden", True),))
    sheets = doc.Sheets
    sheets.getByIndex(0).Name = "Chart"
    sheets.insertNewByName("Data", 1)
    chart_sheet = sheets.getByName("Chart")
    data = sheets.getByName("Data")
    data.getCellByPosition(0, 0).String = "Month"
    data.getCellByPosition(1, 0).String = "Sales"
    for i, (month, value) in enumerate([("Jan", 10), ("Feb", 20), ("Mar", 15), ("Apr", 25)]):
        data.getCellByPosition(0, i + 1).String = month
        data.getCellByPosition(1, i + 1).Value = value
    chart_sheet.getCellByPosition(0, 0).String = "Drawings"

    page = chart_sheet.DrawPage

    def place(shape, col, row, dx, dy, w, h):
        cell = chart_sheet.getCellByPosition(col, row)
        shape.Anchor = cell  # before the position, or the shape stays on the page
        pos = cell.Position
        shape.Position = Point(pos.X + dx, pos.Y + dy)
        shape.Size = Size(w, h)

    provider = smgr.createInstanceWithContext("com.sun.star.graphic.GraphicProvider", context)
    graphic = provider.queryGraphic((prop("URL", uno.systemPathToFileUrl(png_path)),))
    picture = doc.createInstance("com.sun.star.drawing.GraphicObjectShape")
    page.add(picture)
    picture.Graphic = graphic
    picture.Name = "Red picture"
    place(picture, 1, 1, 200, 100, 2000, 1500)

    rect = doc.createInstance("com.sun.star.drawing.RectangleShape")
    page.add(rect)
    rect.FillColor = 0x2F5496
    rect.LineColor = 0xC00000
    rect.Name = "Box"
    place(rect, 4, 2, 0, 0, 3000, 1000)
    rect.RotateAngle = 3000  # 30 degrees

    source = CellRangeAddress()
    source.Sheet, source.StartColumn, source.StartRow, source.EndColumn, source.EndRow = 1, 0, 0, 1, 4
    anchor_cell = chart_sheet.getCellByPosition(1, 9)
    p = anchor_cell.Position
    chart_sheet.Charts.addNewByName("Sales chart", Rectangle(p.X, p.Y, 10000, 6000), (source,), True, True)
    chart = chart_sheet.Charts.getByName("Sales chart").EmbeddedObject
    chart.HasMainTitle = True
    chart.Title.String = "Sales"
    for i in range(page.Count):
        shape = page.getByIndex(i)
        if shape.ShapeType == "com.sun.star.drawing.OLE2Shape":
            place(shape, 1, 9, 0, 0, 10000, 6000)

    out = os.path.join(work, "drawings.ods")
    doc.storeToURL(uno.systemPathToFileUrl(out), (prop("FilterName", "calc8"),))
    doc.close(True)
    shutil.copy(out, os.path.join(here, "drawings.libreoffice.ods"))
finally:
    try:
        desktop.terminate()
    except Exception:
        pass
    office.wait(timeout=60)
    shutil.rmtree(work, ignore_errors=True)
