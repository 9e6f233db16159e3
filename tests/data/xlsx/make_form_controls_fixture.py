#!/usr/bin/python3
"""Writes controls.xlsx with xlsxwriter: form buttons (legacy VML shapes
with a macro and a caption) on a sheet with a note and on a sheet of their
own, beside pictures with each kind of anchor xlsxwriter writes."""
import os
import struct
import zlib

import xlsxwriter

here = os.path.dirname(os.path.abspath(__file__))


def png(width, height, rgb):
    raw = b''.join(b'\x00' + bytes(rgb) * width for _ in range(height))

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))


import io

wb = xlsxwriter.Workbook(os.path.join(here, 'controls.xlsx'))
ws = wb.add_worksheet('Buttons')
ws.write('A1', 'Press the button')
ws.write_comment('D1', 'A note beside the button')
ws.insert_button('B3', {'macro': 'say_hello', 'caption': 'Press Me', 'width': 80, 'height': 30})
ws.insert_image('F2', 'red.png', {'image_data': io.BytesIO(png(40, 20, (255, 0, 0)))})
ws.insert_image('F8', 'blue.png', {'image_data': io.BytesIO(png(30, 30, (0, 0, 255))), 'object_position': 2})
ws.insert_image('F14', 'green.png', {'image_data': io.BytesIO(png(20, 40, (0, 160, 0))), 'object_position': 3})
alone = wb.add_worksheet('Alone')
alone.insert_button('C2', {'macro': 'reset_all', 'caption': 'Reset'})
alone.insert_button('C6', {'caption': 'No macro'})
wb.close()
