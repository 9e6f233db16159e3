#!/usr/bin/python3
"""Makes the drawing reader's fixtures.

drawings.openpyxl.xlsx: openpyxl writes a sheet with a picture, a column +
line combination chart and a pie chart. drawings.libreoffice.xlsx: LibreOffice
opens that file, adds a rectangle with text, a connector and a group of two
shapes, and saves it as XLSX again (charts and picture as it writes them).

Run from this folder: /usr/bin/python3 make_drawing_fixtures.py
Needs python3-openpyxl, python3-pil, python3-uno and libreoffice-calc-nogui
(Debian packages). LibreOffice runs headless with a throw-away profile and
listens on 127.0.0.1 only."""
import io
import os
import shutil
import subprocess
import tempfile
import time

from openpyxl import Workbook
from openpyxl.chart import BarChart, LineChart, PieChart, Reference
from openpyxl.drawing.image import Image
from PIL import Image as PilImage

here = os.path.dirname(os.path.abspath(__file__))

wb = Workbook()
ws = wb.active
ws.title = "Data"
ws.append(["Month", "Sales", "Margin"])
for row in [("Jan", 10, 0.25), ("Feb", 20, 0.5), ("Mar", 15, 0.75)]:
    ws.append(row)

png = io.BytesIO()
PilImage.new("RGB", (4, 3), (255, 0, 0)).save(png, format="PNG")
png.seek(0)
picture = Image(png)
picture.width, picture.height = 40, 30
ws.add_image(picture, "E2")

cats = Reference(ws, min_col=1, min_row=2, max_row=4)
bar = BarChart()
bar.type = "col"
bar.title = "Sales and margin"
bar.add_data(Reference(ws, min_col=2, min_row=1, max_row=4), titles_from_data=True)
bar.set_categories(cats)
line = LineChart()
line.add_data(Reference(ws, min_col=3, min_row=1, max_row=4), titles_from_data=True)
line.set_categories(cats)
line.y_axis.axId = 200
line.y_axis.crosses = "max"
bar += line
bar.legend.position = "r"
ws.add_chart(bar, "E8")

pie = PieChart()
pie.title = "Share"
pie.add_data(Reference(ws, min_col=2, min_row=1, max_row=4), titles_from_data=True)
pie.set_categories(cats)
pie.legend.position = "t"
ws.add_chart(pie, "M8")

openpyxl_file = os.path.join(here, "drawings.openpyxl.xlsx")
wb.save(openpyxl_file)

with tempfile.TemporaryDirectory() as work:
    soffice = subprocess.Popen(
        ["soffice", "--headless", "--invisible", "--norestore", f"-env:UserInstallation=file://{work}/profile",
         "--accept=socket,host=127.0.0.1,port=2083;urp;"],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        import uno
        from com.sun.star.awt import Point, Size
        from com.sun.star.beans import PropertyValue

        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
        for _ in range(60):
            try:
                ctx = resolver.resolve("uno:socket,host=127.0.0.1,port=2083;urp;StarOffice.ComponentContext")
                break
            except Exception:
                time.sleep(0.5)
        desktop = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)

        def prop(name, value):
            p = PropertyValue()
            p.Name, p.Value = name, value
            return p

        doc = desktop.loadComponentFromURL(uno.systemPathToFileUrl(openpyxl_file), "_blank", 0,
                                           (prop("Hidden", True),))
        page = doc.Sheets.getByIndex(0).DrawPage

        def shape(kind, x, y, w, h):
            s = doc.createInstance("com.sun.star.drawing." + kind)
            page.add(s)
            s.Position = Point(x, y)
            s.Size = Size(w, h)
            return s

        box = shape("RectangleShape", 1000, 9000, 4000, 1500)
        box.Name = "Note"
        box.String = "Hello shape"
        box.FillColor = 0xFFFF00
        target = shape("EllipseShape", 7000, 9000, 2000, 1500)
        target.Name = "Target"
        link = shape("ConnectorShape", 0, 0, 100, 100)
        link.Name = "Link"
        link.StartShape = box
        link.EndShape = target
        first = shape("RectangleShape", 1000, 13000, 2000, 1000)
        first.Name = "Left"
        second = shape("RectangleShape", 4000, 14000, 2000, 1000)
        second.Name = "Right"
        members = ctx.ServiceManager.createInstanceWithContext("com.sun.star.drawing.ShapeCollection", ctx)
        members.add(first)
        members.add(second)
        group = page.group(members)
        group.Name = "Pair"

        out = os.path.join(work, "out.xlsx")
        doc.storeToURL(uno.systemPathToFileUrl(out), (prop("FilterName", "Calc Office Open XML"),))
        doc.close(True)
        shutil.copy(out, os.path.join(here, "drawings.libreoffice.xlsx"))
        try:
            desktop.terminate()
        except Exception:
            pass
    finally:
        try:
            soffice.wait(timeout=20)
        except subprocess.TimeoutExpired:
            soffice.kill()
