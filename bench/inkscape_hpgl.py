#!/usr/bin/python3
"""Bytes per curve of Inkscape's HPGL export at the flatness that keeps its
largest deviation within each tolerance, on the wire benchmark's curve sets,
kept as a fixture beside this script (bench/data/inkscape_hpgl.txt) for
bench/curves_wire.cpp.

    /usr/bin/python3 bench/inkscape_hpgl.py

The curves are those of bench/data/curves.txt, each moved into a cell of its
own exactly as curves_wire lays them out (see WireCurves there); the export
runs at 2540 dpi, so a plotter unit is a data unit (1/100 mm), without
precut, alignment, overcut or tool offset. The deviation is measured as
curves_wire measures it: 400 samples of each curve against the polylines
that start in its cell.
"""
import math
import os
import re
import subprocess
import sys
import tempfile

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
CURVES = os.path.join(HERE, "data", "curves.txt")
OUT = os.path.join(HERE, "data", "inkscape_hpgl.txt")
EXPORT = "/usr/share/inkscape/extensions/hpgl_output.py"
CELL = 50000.0
PER_ROW = 20
MARGIN = 1000.0
TOLERANCES = (2.0, 20.0)


def load():
    sets = {}
    with open(CURVES) as f:
        for line in f:
            if not line.strip() or line.startswith("#"):
                continue
            w = line.split()
            sets.setdefault(w[0], []).append([float(v) for v in w[1:9]])
    return sets


def wire_sets(sets):
    """Lettering, and the sign curves whose control polygon spans 20 to 200 mm."""
    def span(c):
        xs, ys = c[0::2], c[1::2]
        return max(max(xs) - min(xs), max(ys) - min(ys))
    return {"lettering": sets["lettering"],
            "curves20-200": [c for c in sets["sign"] if 2000 <= span(c) <= 20000]}


def laid_out(curves):
    out = []
    for i, c in enumerate(curves):
        xs, ys = c[0::2], c[1::2]
        dx = (i % PER_ROW) * CELL + MARGIN - min(xs)
        dy = (i // PER_ROW) * CELL + MARGIN - min(ys)
        out.append([v + (dx if k % 2 == 0 else dy) for k, v in enumerate(c)])
    return out


def svg(curves, path):
    rows = (len(curves) + PER_ROW - 1) // PER_ROW
    w_mm, h_mm = PER_ROW * CELL / 100, rows * CELL / 100
    with open(path, "w") as f:
        f.write('<svg xmlns="http://www.w3.org/2000/svg" width="%gmm" height="%gmm" '
                'viewBox="0 0 %g %g">\n' % (w_mm, h_mm, w_mm, h_mm))
        for c in curves:
            # SVG's y runs down; the export turns it up again.
            p = [(c[k] / 100, h_mm - c[k + 1] / 100) for k in range(0, 8, 2)]
            f.write('<path fill="none" stroke="black" d="M %r %r C %r %r %r %r %r %r"/>\n'
                    % (p[0] + p[1] + p[2] + p[3]))
        f.write("</svg>\n")


def export(svg_path, flat):
    out = subprocess.run(
        ["/usr/bin/python3", EXPORT, "--resolutionX=2540", "--resolutionY=2540",
         "--precut=false", "--autoAlign=false", "--overcut=0", "--toolOffset=0",
         "--flat=%r" % flat, svg_path],
        capture_output=True, text=True, timeout=600, check=True)
    return out.stdout


def polylines(text):
    """Cell number -> polylines (arrays of points) that start in it."""
    cells = {}
    x = y = 0.0
    line = None
    for cmd in text.split(";"):
        m = re.match(r"(PU|PD)(.*)", cmd.strip())
        if not m or not m.group(2):
            continue
        v = [float(s) for s in m.group(2).split(",")]
        pts = list(zip(v[0::2], v[1::2]))
        if m.group(1) == "PU":
            x, y = pts[-1]
            cell = int(y // CELL) * PER_ROW + int(x // CELL)
            line = [(x, y)]
            cells.setdefault(cell, []).append(line)
        else:
            line.extend(pts)
    return {k: [np.array(l) for l in ls if len(l) > 1] for k, ls in cells.items()}


def deviation(curves, cells):
    t = np.linspace(0, 1, 401)[:, None]
    worst = 0.0
    for i, c in enumerate(curves):
        p = np.array(c).reshape(4, 2)
        q = ((1 - t) ** 3) * p[0] + 3 * t * (1 - t) ** 2 * p[1] + 3 * t * t * (1 - t) * p[2] + t ** 3 * p[3]
        best = np.full(len(q), np.inf)
        for l in cells.get(i, []):
            a, b = l[:-1], l[1:]
            d = b - a
            l2 = (d * d).sum(1)
            l2[l2 == 0] = 1
            u = ((q[:, None, :] - a[None]) * d[None]).sum(2) / l2[None]
            u = np.clip(u, 0, 1)
            e = q[:, None, :] - (a[None] + u[:, :, None] * d[None])
            best = np.minimum(best, np.sqrt((e * e).sum(2)).min(1))
        worst = max(worst, float(best.max()))
    return worst


def tune(curves, svg_path, tol):
    """The largest flatness (fewest bytes) whose deviation stays within tol."""
    lo, hi = 1e-3, 1000.0
    best = None
    for _ in range(16):
        mid = math.sqrt(lo * hi)
        text = export(svg_path, mid)
        dev = deviation(curves, polylines(text))
        if dev <= tol:
            lo, best = mid, (mid, len(text), dev)
        else:
            hi = mid
    return best


def main():
    sets = wire_sets(load())
    rows = []
    with tempfile.TemporaryDirectory() as tmp:
        for name, curves in sets.items():
            curves = laid_out(curves)
            path = os.path.join(tmp, name + ".svg")
            svg(curves, path)
            for tol in TOLERANCES:
                flat, size, dev = tune(curves, path, tol)
                rows.append((name, tol, flat, size / len(curves), dev, len(curves)))
                print("%-13s tol %4g flat %.5f bytes/curve %8.1f deviation %.3f" %
                      (name, tol, flat, size / len(curves), dev), file=sys.stderr)
    with open(OUT, "w") as f:
        f.write("# set tolerance flatness bytes-per-curve largest-deviation curves; Inkscape's\n")
        f.write("# HPGL export (hpgl_output.py), made by /usr/bin/python3 bench/inkscape_hpgl.py\n")
        for r in rows:
            f.write("%s %g %.6f %.2f %.4f %d\n" % r)


if __name__ == "__main__":
    main()
