#!/usr/bin/env python3
"""Writes the three routing drawings and the splash picture.

Lettering is drawn as strokes, not as SVG text: a drawing must not depend on which fonts the
host's machine has, and the framework's SVG reader needs a typeface for text. The routing
drawings draw what follows the theme (blocks and their names) in pure black, which the editor
replaces with the text colour, and the signal lines in #838383, which stays.
Run: python3 make_drawings.py   (writes into the folder of this script)
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))

# Strokes of each glyph on a 4 x 6 grid, y downwards.
GLYPHS = {
    "A": [[(0, 6), (0, 2), (2, 0), (4, 2), (4, 6)], [(0, 3.6), (4, 3.6)]],
    "B": [[(0, 0), (0, 6), (3, 6), (4, 5), (4, 4), (3, 3), (0, 3)], [(0, 0), (3, 0), (4, 1), (4, 2), (3, 3)]],
    "E": [[(4, 0), (0, 0), (0, 6), (4, 6)], [(0, 3), (3, 3)]],
    "G": [[(4, 1), (3, 0), (1, 0), (0, 1), (0, 5), (1, 6), (3, 6), (4, 5), (4, 3), (2.2, 3)]],
    "I": [[(1, 0), (3, 0)], [(2, 0), (2, 6)], [(1, 6), (3, 6)]],
    "M": [[(0, 6), (0, 0), (2, 3), (4, 0), (4, 6)]],
    "N": [[(0, 6), (0, 0), (4, 6), (4, 0)]],
    "O": [[(1, 0), (3, 0), (4, 1), (4, 5), (3, 6), (1, 6), (0, 5), (0, 1), (1, 0)]],
    "R": [[(0, 6), (0, 0), (3, 0), (4, 1), (4, 2), (3, 3), (0, 3)], [(2, 3), (4, 6)]],
    "T": [[(0, 0), (4, 0)], [(2, 0), (2, 6)]],
    "U": [[(0, 0), (0, 5), (1, 6), (3, 6), (4, 5), (4, 0)]],
    "V": [[(0, 0), (2, 6), (4, 0)]],
    "-": [[(0.6, 3), (3.4, 3)]],
    " ": [],
}


def lettering(text, x, y, height, anchor="middle"):
    """Path data for the text with its top at y; x is its centre, start or end."""
    s = height / 6.0
    advance = 5.5 * s
    width = advance * len(text) - 1.5 * s
    left = x - width / 2 if anchor == "middle" else (x - width if anchor == "end" else x)
    parts = []
    for i, ch in enumerate(text):
        ox = left + i * advance
        for stroke in GLYPHS[ch]:
            points = " L".join(f"{ox + px * s:.2f} {y + py * s:.2f}" for px, py in stroke)
            parts.append("M" + points)
    return " ".join(parts)


def stroked(d, colour, width, extra=""):
    return (f'  <path d="{d}" fill="none" stroke="{colour}" stroke-width="{width}" '
            f'stroke-linecap="round" stroke-linejoin="round"{extra}/>\n')


def routing(signal, arrows):
    out = ['<svg xmlns="http://www.w3.org/2000/svg" width="120" height="100" viewBox="0 0 120 100">\n']
    out.append('  <g id="SIGNAL">\n  ' + stroked(signal, "#838383", 2))
    out.append('  ' + stroked(lettering("IN", 3, 4, 6, "start"), "#838383", 1.2))
    out.append('  ' + stroked(lettering("OUT", 117, 4, 6, "end"), "#838383", 1.2))
    for a in arrows:
        out.append(f'    <path d="{a}" fill="#838383"/>\n')
    out.append('  </g>\n')
    for name, top in (("REVERB", 18), ("GRAIN", 56)):
        out.append(f'  <g id="{name}">\n')
        out.append(f'    <rect x="28" y="{top}" width="64" height="26" rx="3" fill="none" stroke="#000000" stroke-width="2.5"/>\n')
        out.append('  ' + stroked(lettering(name, 60, top + 9, 8), "#000000", 1.6))
        out.append('  </g>\n')
    out.append('</svg>\n')
    return "".join(out)


def right(x, y): return f"M{x} {y} L{x - 7} {y - 4} L{x - 7} {y + 4} Z"
def down(x, y): return f"M{x} {y} L{x - 4} {y - 7} L{x + 4} {y - 7} Z"
def up(x, y): return f"M{x} {y} L{x - 4} {y + 7} L{x + 4} {y + 7} Z"


DRAWINGS = {
    # 0: grains beside the reverb, both fed from the input.
    "routing01.svg": routing("M4 50 L14 50 M14 31 L14 69 M14 31 L21 31 M14 69 L21 69 M92 31 L106 31 "
                             "M92 69 L106 69 M106 31 L106 69 M106 50 L110 50",
                             [right(28, 31), right(28, 69), right(117, 50)]),
    # 1: grains after the reverb.
    "routing02.svg": routing("M4 31 L21 31 M60 44 L60 49 M92 69 L110 69", [right(28, 31), down(60, 56), right(117, 69)]),
    # 2: grains before the reverb.
    "routing03.svg": routing("M4 69 L21 69 M60 56 L60 51 M92 31 L110 31", [right(28, 69), up(60, 44), right(117, 31)]),
}


def splash():
    # The window shows the left 1184 units; the picture is centred in them.
    out = ['<svg xmlns="http://www.w3.org/2000/svg" width="1314" height="1000" viewBox="0 0 1314 1000">\n',
           '  <defs>\n',
           '    <radialGradient id="glow" cx="592" cy="430" r="620" gradientUnits="userSpaceOnUse">\n',
           '      <stop offset="0" stop-color="#1d2a3f"/>\n      <stop offset="1" stop-color="#0c0d10"/>\n',
           '    </radialGradient>\n',
           '    <linearGradient id="ring" x1="200" y1="0" x2="984" y2="0" gradientUnits="userSpaceOnUse">\n',
           '      <stop offset="0" stop-color="#4488ff"/>\n      <stop offset="1" stop-color="#00ffff"/>\n',
           '    </linearGradient>\n',
           '  </defs>\n',
           '  <rect x="0" y="0" width="1314" height="1000" fill="url(#glow)"/>\n',
           '  <g fill="none" stroke="url(#ring)">\n']
    # Reflections spreading from one source, each fainter than the last.
    for r, w, o in ((70, 6, 0.95), (130, 5, 0.7), (200, 4, 0.5), (280, 3, 0.34), (370, 2, 0.22), (470, 1.5, 0.12)):
        out.append(f'    <circle cx="592" cy="430" r="{r}" stroke-width="{w}" stroke-opacity="{o}"/>\n')
    out.append('  </g>\n  <g fill="#00ffff">\n')
    # Grains: bright dots scattered along the rings.
    for cx, cy, r, o in ((722, 430, 7, 0.9), (500, 337, 6, 0.8), (452, 572, 5, 0.7), (790, 465, 5, 0.6), (395, 200, 4, 0.5),
                         (850, 220, 4, 0.5), (318, 460, 4, 0.45), (930, 610, 3, 0.35), (260, 700, 3, 0.3), (1000, 330, 3, 0.25)):
        out.append(f'    <circle cx="{cx}" cy="{cy}" r="{r}" fill-opacity="{o}"/>\n')
    out.append('  </g>\n')
    out.append('  <circle cx="592" cy="430" r="22" fill="#ffffff" fill-opacity="0.9"/>\n')
    out.append(stroked(lettering("ORV-NIMBRA", 592, 790, 90), "#cccccc", 9, ' stroke-opacity="0.9"'))
    out.append('</svg>\n')
    return "".join(out)


if __name__ == "__main__":
    for name, text in DRAWINGS.items():
        with open(os.path.join(HERE, name), "w") as f:
            f.write(text)
    with open(os.path.join(HERE, "splash.svg"), "w") as f:
        f.write(splash())
