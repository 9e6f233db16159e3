#!/usr/bin/python3
"""Writes keep.xlsx with xlsxwriter: what a re-save used to lose. Header and
footer options, links to a relative file and a web page with a tip, defined
names in mixed case (one for the workbook, two for a sheet), custom filter
criteria, outline settings, split panes, rows hidden unless set, ignored
errors, row and column styles, a sheet without page setup; every border
style, fill pattern, alignment and underline."""
import os

import xlsxwriter

here = os.path.dirname(os.path.abspath(__file__))
wb = xlsxwriter.Workbook(os.path.join(here, 'keep.xlsx'))
ws = wb.add_worksheet('Data')
bold = wb.add_format({'bold': True})
money = wb.add_format({'num_format': '0.00', 'italic': True})
ws.set_header('&CReport', {'scale_with_doc': False, 'align_with_margins': False})
ws.set_footer('&RPage &P')
ws.write_url('A1', 'external:other.xlsx', string='Other file')
ws.write_url('A2', 'https://example.com/', string='Web', tip='Open the page')
ws.write_url('A3', 'internal:Data!B5', string='Here')
wb.define_name('Sales', '=Data!$B$5:$B$9')
wb.define_name('Data!LocalRate', '=0.05')
ws.write_row('B4', ['Amount', 'Kind'])
for r, (n, k) in enumerate([(1500, 'a'), (2500, 'b'), (4500, 'a'), (6000, 'c'), (3000, 'b')]):
    ws.write_row(4 + r, 1, [n, k])
ws.autofilter('B4:C9')
ws.filter_column('B', 'x > 2000 and x < 5000')
ws.outline_settings(True, False, False, False)
ws.set_row(10, None, None, {'level': 1})
ws.set_row(11, None, None, {'level': 1})
ws.set_row(13, 20, bold)
ws.set_column('E:E', 14, money)
ws.set_default_row(hide_unused_rows=True)
ws.split_panes(30, 20)
ws.write_string('G1', '123')
ws.ignore_errors({'number_stored_as_text': 'G1:G5', 'eval_error': 'H1'})

st = wb.add_worksheet('Styles')
for i in range(1, 14):
    st.write(i - 1, 0, 'border %d' % i, wb.add_format({'border': i}))
for i in range(1, 19):
    st.write(i - 1, 1, 'pattern %d' % i, wb.add_format({'pattern': i, 'fg_color': '#FF0000', 'bg_color': '#00FF00'}))
for r, (h, v) in enumerate([('fill', 'top'), ('center_across', 'vcenter'), ('distributed', 'vdistributed'),
                            ('justify', 'vjustify'), ('left', 'bottom'), ('right', 'top')]):
    st.write(r, 2, 'align', wb.add_format({'align': h, 'valign': v}))
for r, u in enumerate([1, 2, 33, 34]):
    st.write(r, 3, 'underline', wb.add_format({'underline': u}))
st.write(6, 2, 'indent', wb.add_format({'align': 'left', 'indent': 2}))
wb.define_name('Styles!first_Style', '=Styles!$A$1')
wb.add_worksheet('Empty')
wb.close()
