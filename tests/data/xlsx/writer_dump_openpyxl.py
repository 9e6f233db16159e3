# Prints what openpyxl reads from an XLSX package, one fact per line in a
# fixed order, for comparison with the workbook that was saved.
import json
import sys

import openpyxl
from openpyxl.utils import get_column_letter


def text(value):
    return json.dumps(value)


def cell_line(cell):
    v = cell.value
    if v is None:
        return None
    kind = cell.data_type
    if hasattr(v, "text") and hasattr(v, "ref"):  # an array formula
        return "cell %s array %s %s" % (cell.coordinate, v.ref, text(v.text))
    if kind == "f":
        return "cell %s f %s" % (cell.coordinate, text(v))
    if kind == "b":
        return "cell %s b %s" % (cell.coordinate, "1" if v else "0")
    if kind == "e":
        return "cell %s e %s" % (cell.coordinate, v)
    if kind == "n":
        return "cell %s n %.17g" % (cell.coordinate, float(v))
    return "cell %s s %s" % (cell.coordinate, text(str(v)))


def main(path):
    wb = openpyxl.load_workbook(path)
    out = []
    for ws in wb.worksheets:
        out.append("sheet %s %s" % (text(ws.title), ws.sheet_state))
        links = []
        for row in ws.iter_rows():
            for cell in row:
                line = cell_line(cell)
                if line:
                    out.append(line)
                if cell.hyperlink is not None:
                    links.append("hyperlink %s %s %s" % (cell.coordinate, text(cell.hyperlink.target),
                                                         text(cell.hyperlink.location)))
        for rng in sorted(str(r) for r in ws.merged_cells.ranges):
            out.append("merge " + rng)
        for key, dim in sorted(ws.column_dimensions.items()):
            if dim.customWidth:
                out.append("width %s %.17g" % (key, dim.width))
            if dim.hidden:
                out.append("hidden-col " + key)
        for key, dim in sorted(ws.row_dimensions.items()):
            if dim.hidden:
                out.append("hidden-row %d" % key)
            if dim.customHeight:
                out.append("height %d %.17g" % (key, dim.ht))
        if ws.freeze_panes:
            out.append("freeze " + ws.freeze_panes)
        for dv in ws.data_validations.dataValidation:
            out.append("validation %s %s %s %s %s" % (dv.sqref, dv.type, dv.operator, text(dv.formula1), text(dv.formula2)))
        out.extend(links)
        for table in sorted(ws.tables.values(), key=lambda t: t.name):
            out.append("table %s %s %s" % (table.name, table.ref, " ".join(c.name for c in table.tableColumns)))
    for dn in wb.defined_names.definedName:
        out.append("name %s %s %s" % (dn.name, dn.localSheetId, text(dn.attr_text)))
    for ws in wb.worksheets:
        if ws.print_area:
            out.append("print-area %s %s" % (text(ws.title), ws.print_area))
        if ws.print_title_rows:
            out.append("print-title-rows %s %s" % (text(ws.title), ws.print_title_rows))
    print("\n".join(out))


if __name__ == "__main__":
    main(sys.argv[1])
