#!/usr/bin/python3
"""Makes formula-shapes.xlsx: formulas copied down rows, as a text per cell
(sheet "Copied", written by xlsxwriter), and the same formulas as shared
formulas (sheet "Shared"): xlsxwriter writes the sheet a text per cell, then
each column's run of cells whose text is its first cell's formula moved there
(openpyxl's formula translator decides) becomes one shared formula. Two more
shared formulas of "Shared" reach past the sheet's last column and row.

Run from this folder: /usr/bin/python3 make_formula_shapes_fixture.py
Needs python3-xlsxwriter and python3-openpyxl (Debian packages)."""
import re
import shutil
import zipfile

import xlsxwriter
from openpyxl.formula.translate import Translator

ROWS = range(2, 42)
# Formula texts of one column, {r} the row, {n} the next row.
FORMULAS = [
    "=A{r}*2+B{r}",
    "=$A$1+A{r}",
    "=$A{r}+A$1*B$2",
    "=SUM(A:A)-A{r}",
    "=SUM($1:$1)+B{r}",
    "=Data!A{r}+'Other Sheet'!B{r}",
    "=SUM(Data:'Other Sheet'!A{r})",
    "=SUM(Items[Qty])+A{r}",
    "=A{r}*Rate",
    '=A{r}&"R1C1"&"A1"&"<&>"',
    "=ABS(A{r}:A{n})",
    "=A{r}:A{n}",
    "=SUMPRODUCT(A{r}:B{n})",
    "=IF(A{r}>20,B{r}:B{n},0)",
    "=IFERROR(A{r}/0,#N/A)",
    "=A{r}:B{r} B{r}:C{r}",
    "=_xlfn.CONCAT(A{r},B{r})",
    "=ROW(A{r}:B{n})",
    "=a{r}+1",
    "=ROUND(XFD{r}+A{r},2)",
    "=INDEX(A{r}:A$41,1)",
    # shapes that alternate from row to row
    "ALT",
    # the same text on every row, with a reference of no corners
    "=SUM($A:$A)*2",
]


def formula(col, row):
    text = FORMULAS[col]
    if text == "ALT":
        text = "=A{r}+1" if row % 2 else "=B{r}*2"
    return text.format(r=row, n=row + 1)


def build(path):
    wb = xlsxwriter.Workbook(path)
    data = wb.add_worksheet("Data")
    other = wb.add_worksheet("Other Sheet")
    data.write_row(0, 0, ["Qty", "Price"])
    for r in range(1, 50):
        data.write_row(r, 0, [r, r * 1.5])
        other.write_row(r, 0, [r * 10, r * 100])
    data.add_table(0, 0, 49, 1, {"name": "Items", "columns": [{"header": "Qty"}, {"header": "Price"}]})
    wb.define_name("Rate", "=0.25")
    for name in ("Copied", "Shared"):
        ws = wb.add_worksheet(name)
        ws.write_row(0, 0, [1, 2])
        for row in ROWS:
            ws.write_row(row - 1, 0, [row, row * 3])
            for col in range(len(FORMULAS)):
                ws.write_formula(row - 1, col + 2, formula(col, row))
        if name == "Shared":
            ws.write_formula(0, 16382, "=XFD1+1")
            ws.write_formula(0, 16383, "=XFE1+1")
            ws.write_formula(1048574, 1, "=A1048576*2")
            ws.write_formula(1048575, 1, "=A1048577*2")
    wb.close()


def column_letters(index):
    letters = ""
    while index:
        index, rest = divmod(index - 1, 26)
        letters = chr(65 + rest) + letters
    return letters


CELL = re.compile(r'<c r="([A-Z]+)(\d+)"([^>]*)><f>([^<]*)</f>')


def share(xml):
    """Each column's cells whose text is the first one's moved there become
    one shared formula; the two pairs past the edge are shared as written."""
    cells = {}
    for m in CELL.finditer(xml):
        cells.setdefault(m.group(1), []).append((int(m.group(2)), m.group(4)))
    groups = {}  # (column, row) -> (si, master row, last row) or (si, None)
    si = 0
    for col, items in cells.items():
        items.sort()
        i = 0
        while i < len(items):
            row, text = items[i]
            origin = f"{col}{row}"
            j = i + 1
            while j < len(items) and items[j][0] == items[j - 1][0] + 1:
                moved = Translator("=" + text, origin=origin).translate_formula(f"{col}{items[j][0]}")
                if moved != "=" + items[j][1]:
                    break
                j += 1
            if j - i > 1 or col in ("XFC", "XFD") or row >= 1048575:
                last = items[j - 1][0]
                groups[(col, row)] = (si, f"{col}{row}:{col}{last}")
                for k in range(i + 1, j):
                    groups[(col, items[k][0])] = (si, None)
                si += 1
            i = j
    # The pairs at the edge: the second cell of each shares the first's formula.
    for first, second in (("XFC", "XFD"),):
        groups[(first, 1)] = (si, "XFC1:XFD1")
        groups[(second, 1)] = (si, None)
        si += 1
    groups[("B", 1048575)] = (si, "B1048575:B1048576")
    groups[("B", 1048576)] = (si, None)

    def rewrite(m):
        key = (m.group(1), int(m.group(2)))
        if key not in groups:
            return m.group(0)
        index, ref = groups[key]
        head = f'<c r="{m.group(1)}{m.group(2)}"{m.group(3)}>'
        if ref is None:
            return head + f'<f t="shared" si="{index}"/>'
        return head + f'<f t="shared" ref="{ref}" si="{index}">{m.group(4)}</f>'

    return CELL.sub(rewrite, xml)


def main():
    plain = "formula-shapes.plain.xlsx"
    build(plain)
    with zipfile.ZipFile(plain) as src, zipfile.ZipFile("formula-shapes.xlsx", "w", zipfile.ZIP_DEFLATED) as out:
        for item in src.infolist():
            data = src.read(item.filename)
            if item.filename == "xl/worksheets/sheet4.xml":
                data = share(data.decode("utf-8")).encode("utf-8")
            out.writestr(item, data)
    import os
    os.remove(plain)


if __name__ == "__main__":
    main()
