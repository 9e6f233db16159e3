"""Reads a PDF that LibreOffice made and prints what its pages show of
pictures and column charts: the number of image objects, then one line per
fill colour used by two or more filled paths (white and greys left out) with
the heights of those paths from left to right, divided by the smallest.
Standard library only; offline."""
import re
import sys
import zlib


def streams(data):
    for m in re.finditer(rb'<<(.*?)>>\s*stream\r?\n', data, re.S):
        end = data.find(b'endstream', m.end())
        if b'/FlateDecode' not in m.group(1):
            continue
        try:
            yield zlib.decompress(data[m.end():end])
        except zlib.error:
            pass


def fills(content):
    colour, stack, nums, points = None, [], [], []
    for tok in content.split():
        try:
            nums.append(float(tok))
            continue
        except ValueError:
            pass
        op = tok.decode('latin1')
        if op == 'rg' and len(nums) >= 3:
            colour = tuple(round(v, 3) for v in nums[-3:])
        elif op in ('m', 'l') and len(nums) >= 2:
            points.append(tuple(nums[-2:]))
        elif op == 're' and len(nums) >= 4:
            x, y, w, h = nums[-4:]
            points += [(x, y), (x + w, y + h)]
        elif op in ('f', 'f*', 'F') and points:
            xs = [p[0] for p in points]
            ys = [p[1] for p in points]
            yield colour, min(xs), max(ys) - min(ys)
            points = []
        elif op in ('S', 's', 'n', 'B', 'B*', 'b', 'b*'):
            points = []
        elif op == 'q':
            stack.append(colour)
        elif op == 'Q' and stack:
            colour = stack.pop()
        nums = []


def main(path):
    data = open(path, 'rb').read()
    print('images', len(re.findall(rb'/Subtype\s*/Image', data)))
    by_colour = {}
    for content in streams(data):
        for colour, x, h in fills(content):
            if colour is None or colour[0] == colour[1] == colour[2] or h <= 0:
                continue
            by_colour.setdefault(colour, []).append((x, h))
    for colour, bars in sorted(by_colour.items()):
        if len(bars) < 2:
            continue
        bars.sort()
        low = min(h for _, h in bars)
        print('bars', ' '.join('%.2f' % (h / low) for _, h in bars))


if __name__ == '__main__':
    main(sys.argv[1])
