#!/usr/bin/python3
"""Writes the curve sets the curve benchmarks share, and how many pieces
(arcs and lines) the biarc() of the gcodetools extension bundled with Inkscape
makes of each curve, as fixtures beside this script.

    /usr/bin/python3 bench/gcodetools_counts.py            # curves and counts
    /usr/bin/python3 bench/gcodetools_counts.py --curves   # curves only (no Inkscape)

The counts need Inkscape's extensions (/usr/share/inkscape/extensions); they
are made once and kept in bench/data/gcodetools_counts.txt, so nothing needs
Inkscape when the benchmarks or tests run.
"""
import math
import os
import random
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
CURVES = os.path.join(HERE, "data", "curves.txt")
COUNTS = os.path.join(HERE, "data", "gcodetools_counts.txt")
EXTENSIONS = "/usr/share/inkscape/extensions"
TOLERANCES = (2.0, 20.0)
# gcodetools' default splitting depth, and one deep enough that its own
# tolerance test decides everywhere.
DEPTHS = (4, 10)


def curve_sets():
    """Whole-unit cubic curves (1/100 mm): name -> list of (x0, y0, ..., x3, y3)."""
    rng = random.Random(20)

    def shape(kind, s):
        u = lambda: rng.uniform(-1.0, 1.0)
        if kind == "arch":
            pts = [(0, 0), (0.2 * s, (0.3 + 0.4 * u()) * s), (0.8 * s, (0.3 + 0.4 * u()) * s),
                   (s, 0.1 * u() * s)]
        elif kind == "s-bend":
            pts = [(0, 0), (0.4 * s, 0.4 * s), (0.6 * s, -0.4 * s), (s, 0.2 * u() * s)]
        elif kind == "loop":
            pts = [(0, 0), ((1.0 + 0.5 * rng.random()) * s, (0.5 + 0.7 * rng.random()) * s),
                   (-(0.5 + 0.7 * rng.random()) * s, (0.5 + 0.7 * rng.random()) * s),
                   ((0.1 + 0.3 * rng.random()) * s, 0)]
        elif kind == "cusp":
            pts = [(0, 0), (s * (1 + 0.02 * u()), s), (0.02 * u() * s, s), (s, 0)]
        else:  # anything
            pts = [(0, 0)] + [(u() * s, u() * s) for _ in range(3)]
        a = rng.uniform(0, 2 * math.pi)
        ox, oy = rng.uniform(-50000, 50000), rng.uniform(-50000, 50000)
        out = []
        for x, y in pts:
            out += [round(ox + x * math.cos(a) - y * math.sin(a)),
                    round(oy + x * math.sin(a) + y * math.cos(a))]
        return tuple(out)

    sets = {}
    kinds = ("arch", "s-bend", "loop", "cusp", "anything")
    sets["random"] = [shape(kinds[i % 5], rng.uniform(2000, 20000)) for i in range(200)]
    bench_kinds = ("arch", "s-bend", "anything")
    sets["lettering"] = [shape(bench_kinds[i % 3], rng.uniform(500, 3000)) for i in range(200)]
    sets["sign"] = [shape(bench_kinds[i % 3], rng.uniform(500, 20000)) for i in range(200)]
    return sets


def write_curves(sets):
    with open(CURVES, "w") as f:
        f.write("# set x0 y0 x1 y1 x2 y2 x3 y3, data units; written by bench/gcodetools_counts.py\n")
        for name, curves in sets.items():
            for c in curves:
                f.write(name + " " + " ".join(str(v) for v in c) + "\n")


def gcodetools_pieces(sets):
    sys.path[:0] = [EXTENSIONS, os.path.join(EXTENSIONS, "other", "gcodetools")]
    import gcodetools

    class Options:
        min_arc_radius = 0.1  # the extension's default

    rows = []
    for tol in TOLERANCES:
        for depth in DEPTHS:
            opts = Options()
            opts.biarc_tolerance = tol
            opts.biarc_max_split_depth = depth
            gcodetools.options = opts
            for name, curves in sets.items():
                counts = []
                for c in curves:
                    sp1 = [[c[0], c[1]], [c[0], c[1]], [c[2], c[3]]]
                    sp2 = [[c[4], c[5]], [c[6], c[7]], [c[6], c[7]]]
                    counts.append(len(gcodetools.biarc(sp1, sp2, 0, 0)))
                rows.append((name, tol, depth, counts))
    with open(COUNTS, "w") as f:
        f.write("# set tolerance depth pieces-per-curve...; pieces are arcs and lines of\n")
        f.write("# gcodetools' biarc() (Inkscape " + inkscape_version() + "), made by\n")
        f.write("#   /usr/bin/python3 bench/gcodetools_counts.py\n")
        for name, tol, depth, counts in rows:
            f.write("%s %g %d %s\n" % (name, tol, depth, " ".join(map(str, counts))))


def inkscape_version():
    try:
        import subprocess
        out = subprocess.run(["dpkg-query", "-W", "-f=${Version}", "inkscape"],
                             capture_output=True, text=True, timeout=30)
        return out.stdout.strip() or "unknown"
    except Exception:
        return "unknown"


def main():
    sets = curve_sets()
    write_curves(sets)
    if "--curves" not in sys.argv:
        gcodetools_pieces(sets)


if __name__ == "__main__":
    main()
