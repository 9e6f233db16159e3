#!/usr/bin/python3
"""Chart fixtures for built-in chart styles and fills, written with XlsxWriter.

styles.xlsx: four column charts of two series in styles 3, 12, 38 and 46.
gauge.xlsx: a doughnut gauge whose lower half has no fill and no line.
fills.xlsx: a column chart with a gradient series and one with a pattern series.
pie_labels.xlsx: pies of one large and four small slices labelled with their
categories and percentages, best fit with leader lines, outside end and
centred; and a pie whose slices have gradients of their own (linear across,
linear at 45 degrees, from the centre).
"""
import xlsxwriter

DATA = [[10, 40, 50, 20, 10, 50], [30, 60, 70, 50, 40, 30]]


def styles(path):
    book = xlsxwriter.Workbook(path)
    sheet = book.add_worksheet('Data')
    sheet.write_column('A1', DATA[0])
    sheet.write_column('B1', DATA[1])
    for n, style in enumerate([3, 12, 38, 46]):
        chart = book.add_chart({'type': 'column'})
        for col in 'AB':
            chart.add_series({'values': f'=Data!${col}$1:${col}$6'})
        chart.set_style(style)
        chart.set_title({'name': f'Style {style}'})
        chart.set_legend({'none': True})
        sheet.insert_chart(f'D{1 + 16 * n}', chart)
    book.close()


def gauge(path):
    book = xlsxwriter.Workbook(path)
    sheet = book.add_worksheet()
    sheet.write_column('A1', [25, 50, 25, 100])
    chart = book.add_chart({'type': 'doughnut'})
    chart.add_series({
        'values': '=Sheet1!$A$1:$A$4',
        'points': [
            {'fill': {'color': '#00B050'}},
            {'fill': {'color': '#FFC000'}},
            {'fill': {'color': '#C00000'}},
            {'fill': {'none': True}, 'border': {'none': True}},
        ],
    })
    chart.set_rotation(270)
    chart.set_hole_size(50)
    chart.set_legend({'none': True})
    chart.set_title({'none': True})
    sheet.insert_chart('C1', chart)
    book.close()


def fills(path):
    book = xlsxwriter.Workbook(path)
    sheet = book.add_worksheet()
    sheet.write_column('A1', DATA[1])
    gradient = book.add_chart({'type': 'column'})
    gradient.add_series({
        'values': '=Sheet1!$A$1:$A$6',
        'gradient': {'colors': ['#FF0000', '#0000FF'], 'angle': 90},
        'gap': 50,
    })
    gradient.set_legend({'none': True})
    gradient.set_plotarea({'gradient': {'colors': ['#FFFFFF', '#00FF00'], 'type': 'linear', 'angle': 0}})
    sheet.insert_chart('C1', gradient)
    pattern = book.add_chart({'type': 'column'})
    pattern.add_series({
        'values': '=Sheet1!$A$1:$A$6',
        'pattern': {'pattern': 'wide_downward_diagonal', 'fg_color': '#FF0000', 'bg_color': '#FFFFFF'},
        'gap': 50,
    })
    pattern.set_legend({'none': True})
    sheet.insert_chart('C17', pattern)
    book.close()


def pie_labels(path):
    book = xlsxwriter.Workbook(path)
    sheet = book.add_worksheet()
    sheet.write_column('A1', ['North', 'South', 'East', 'West', 'Centre'])
    sheet.write_column('B1', [70, 12, 8, 6, 4])
    for n, position in enumerate(['best_fit', 'outside_end', 'center']):
        chart = book.add_chart({'type': 'pie'})
        chart.add_series({
            'categories': '=Sheet1!$A$1:$A$5',
            'values': '=Sheet1!$B$1:$B$5',
            'data_labels': {'category': True, 'percentage': True, 'position': position, 'leader_lines': True},
        })
        chart.set_title({'name': position})
        chart.set_legend({'none': True})
        sheet.insert_chart(f'D{1 + 16 * n}', chart)
    gradients = book.add_chart({'type': 'pie'})
    gradients.add_series({
        'values': '=Sheet1!$B$1:$B$3',
        'points': [
            {'gradient': {'colors': ['#FF0000', '#0000FF'], 'angle': 0}},
            {'gradient': {'colors': ['#FFFF00', '#00FF00'], 'angle': 45}},
            {'gradient': {'colors': ['#FFFFFF', '#000000'], 'type': 'radial'}},
        ],
    })
    gradients.set_legend({'none': True})
    gradients.set_title({'none': True})
    sheet.insert_chart('D49', gradients)
    book.close()


if __name__ == '__main__':
    styles('styles.xlsx')
    gauge('gauge.xlsx')
    fills('fills.xlsx')
    pie_labels('pie_labels.xlsx')
