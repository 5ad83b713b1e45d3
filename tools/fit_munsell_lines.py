#!/usr/bin/env python3
"""Fits the Munsell hue lines and writes kxengine/colour/munsellhuelines_data.cpp.

A Munsell hue line gives, for one Munsell hue at one Munsell value, the D50 Lab
hue angle at each integer chroma C*. The engine keeps 197 lines in three
straight, joined pieces over C* (knots at 5, 45 and 85). Fifteen lines come
with published pieces and are written exactly as given; the others are fitted
here to the Munsell renotation data (the "real" colours in D50 Lab, file
munsell_renotation_lab_d50.csv of the shared colour data folder).

Which line stands for which colour:
- Value: the lightness band L* 10v-5 .. 10v+5 of the line holds Munsell value v.
  Some lines of the red zone (4) serve several dark bands; each takes part
  there only within a range of old chroma that the lightest of those values
  reaches best, so it is fitted at that value.
- Hue: lines of one hue at different values form a group; the groups of a zone
  are ordered by hue as the lookup chains test them. A group holding given lines
  takes the hue that best fits them, to a quarter of a hue step. Groups
  between two such anchors are spaced evenly in hue; groups past the outermost
  anchor continue at the zone's anchor spacing (one renotation step where the
  zone has a single anchor hue).
- Between two renotation hues a colour is interpolated in C* and hue angle at
  equal Munsell chroma; past the shorter neighbour's last chroma the longer
  neighbour's course is followed, joined at that chroma.
- Below the first and past the last data point the hue is held level, as the
  given lines do past their data.

Each fitted line is the weighted least-squares fit, at every integer chroma it
fills, to the piecewise-linear course through its data (weight 1 on the data's
span, 0.1 where held level). The run checks that every chain sees its lines in
hue order at every old chroma it reads, and prints the fit's error at the data;
it fails, writing nothing, if a chain is out of order or a fitted line misses
its data by more than FIT_TOLERANCE.

Usage: python3 tools/fit_munsell_lines.py [--data DIR] [--out REPO_ROOT] [--check]
The default data folder is ../shared/data/colour beside the repository. With
--check nothing is written; the run fails if the checked-in file differs.
"""

import argparse
import csv
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
DATA_FILE = "munsell_renotation_lab_d50.csv"
OUT_FILE = os.path.join("kxengine", "colour", "munsellhuelines_data.cpp")

LINE_COUNT = 197
FIRST_CHROMA = 6
KNOTS = (5, 45, 85)
HELD_WEIGHT = 0.1
# Largest error at a renotation sample (radians) that a fitted line may show
# over the chroma it fills; the run fails above it.
FIT_TOLERANCE = 0.025

# The renotation hues in circle order; index 0 is 10RP.
HUES = ["10RP", "2.5R", "5R", "7.5R", "10R", "2.5YR", "5YR", "7.5YR", "10YR",
        "2.5Y", "5Y", "7.5Y", "10Y", "2.5GY", "5GY", "7.5GY", "10GY", "2.5G",
        "5G", "7.5G", "10G", "2.5BG", "5BG", "7.5BG", "10BG", "2.5B", "5B",
        "7.5B", "10B", "2.5PB", "5PB", "7.5PB", "10PB", "2.5P", "5P", "7.5P",
        "10P", "2.5RP", "5RP", "7.5RP"]

# The lines with published pieces: line -> [(start, slope), ...].
GIVEN = {
    0: [(2.07, -0.001), (2.03, -0.00075), (2.0, -0.002)],
    2: [(2.11, -0.0015), (2.05, -0.002), (1.97, -0.00275)],
    3: [(2.13, -0.00175), (2.06, -0.002), (1.98, -0.00225)],
    4: [(2.14, -0.0025), (2.04, -0.003)],
    13: [(2.46, -0.001), (2.42, 0.0), (2.42, -0.001)],
    42: [(0.15, -0.001), (0.11, -0.0012)],
    44: [(-0.16, -0.0017)],
    51: [(0.59, 0.00075), (0.62, 0.00075)],
    90: [(1.39, -0.00125), (1.34, 0.0)],
    97: [(1.12, 0.004)],
    106: [(-2.45, 0.003)],
    110: [(-2.3, 0.0025), (-2.2, 0.0)],
    120: [(-1.99, 0.0022), (-1.9, 0.0008)],
    138: [(-1.66, 0.0035)],
    196: [(-0.78, 0.002), (-0.7, 0.00125), (-0.65, 0.001)],
}

# Lines filled by their first piece only up to chroma 44.
FILLED_TO_44 = (44, 47)

ALL = 10 ** 6  # "any old chroma"

# The lookup chains: zone -> [(band low, band high, hue order, links)], links in
# test order as (line, lowest old chroma, highest old chroma, index limit).
# Hue order "up" means the links are tested from the lowest hue up; "down" from
# the highest down; a list of both splits the chain at the first "up" link.


def _links(lines, umin, umax, limit):
    return [(k, umin, umax, limit) for k in lines]


CHAINS = {
    1: [
        (5, 15, [("up", _links([138], 0, 45, 49) + _links([146, 154], 0, 85, 89)
                  + _links([162, 170, 178, 184, 190, 196], 0, ALL, 139))]),
        (15, 25, [("up", _links([137, 145, 153], 0, 85, 89)
                   + _links([161, 169, 177, 183, 189, 195], 0, ALL, 139))]),
        (25, 35, [("up", _links([136, 144, 152], 0, 85, 89)
                   + _links([160, 168, 176, 182, 188, 194], 0, ALL, 139))]),
        (35, 45, [("down", _links([130], 0, 74, 75) + _links([125, 120, 115, 110], 0, 69, 70)),
                  ("up", _links([135, 143, 151], 0, 85, 89)
                   + _links([159, 167, 175, 181, 187, 193], 0, ALL, 139))]),
        (45, 55, [("down", _links([129, 124, 119, 114, 109], 0, 78, 79)),
                  ("up", _links([134, 142, 150, 158, 166, 174, 180, 186, 192], 0, 85, 89))]),
        (55, 65, [("down", _links([128, 123, 118, 113, 108], 0, 78, 79)),
                  ("up", _links([133, 141, 149, 157, 165, 173, 179, 185, 191], 0, 85, 89))]),
        (65, 75, [("down", _links([127, 122, 117, 112, 107], 0, 49, 49)),
                  ("up", _links([132, 140, 148, 156, 164, 172], 0, 49, 49))]),
        (75, 85, [("down", _links([126, 121, 116], 0, 39, 39) + _links([111, 106], 0, 49, 49)),
                  ("up", _links([131, 139, 147, 155, 163, 171], 0, 49, 49))]),
    ],
    2: [
        (15, 25, [("down", _links([105, 97], 0, 45, 49))]),
        (25, 35, [("down", _links([104, 96, 89], 0, 84, 89) + _links([83], 0, 84, 49)
                   + _links([76, 70, 65, 60, 55], 0, 84, 89))]),
        (35, 45, [("down", _links([103, 95, 88, 82, 75, 69, 64, 59, 54], 0, 84, 89))]),
        (45, 55, [("down", _links([102, 94, 87, 81, 74, 68, 63, 58, 53], 0, 84, 89))]),
        (55, 65, [("down", _links([101, 93, 86, 80, 73], 0, ALL, 139)
                   + _links([67, 62, 57, 52], 0, 84, 89))]),
        (65, 75, [("down", _links([100, 92, 85, 79, 72], 0, ALL, 139)
                   + _links([66, 61, 56, 51], 0, 84, 89))]),
        (75, 85, [("down", _links([99, 91], 0, ALL, 139) + _links([84], 0, 84, 49)
                   + _links([78], 0, 44, 139) + _links([71], 0, 44, 49))]),
        (85, 95, [("down", _links([98, 90], 0, 84, 89) + _links([77], 0, 44, 49))]),
    ],
    3: [
        (25, 35, [("down", _links([41, 35, 29, 23], 0, ALL, 139) + _links([17, 11, 5], 0, 84, 89))]),
        (35, 45, [("down", _links([40, 34, 28, 22], 0, ALL, 139) + _links([16, 10, 4], 0, 84, 89))]),
        (45, 55, [("down", _links([39, 33, 27, 21, 15, 9, 3], 0, ALL, 139))]),
        (55, 65, [("down", _links([38, 32, 26, 20, 14, 8, 2], 0, ALL, 139))]),
        (65, 75, [("down", _links([37, 31, 25, 19, 13, 7, 1], 0, ALL, 139))]),
        (75, 85, [("down", _links([36, 30, 24, 18, 12, 6, 0], 0, ALL, 139))]),
    ],
    4: [
        (5, 15, [("down", _links([50, 47, 44], 0, 44, 44)),
                 ("down", _links([49, 46, 43], 45, 69, 70)),
                 ("down", _links([48, 45, 42], 70, 84, 85))]),
        (15, 25, [("down", _links([49, 46, 43], 0, 69, 70)),
                  ("down", _links([48, 45, 42], 70, 84, 85))]),
        (25, 35, [("down", _links([48, 45, 42], 0, 84, 85))]),
    ],
}

# Hue groups of each zone from the lowest hue up; each group is one Munsell hue
# at several values.
GROUPS = {
    3: [list(range(6 * g, 6 * g + 6)) for g in range(7)],
    4: [[42, 43, 44], [45, 46, 47], [48, 49, 50]],
    2: [list(range(51, 56)), list(range(56, 61)), list(range(61, 66)),
        list(range(66, 71)), list(range(71, 77)), list(range(77, 84)),
        list(range(84, 90)), list(range(90, 98)), list(range(98, 106))],
    1: [list(range(106, 111)), list(range(111, 116)), list(range(116, 121)),
        list(range(121, 126)), list(range(126, 131)), list(range(131, 139)),
        list(range(139, 147)), list(range(147, 155)), list(range(155, 163)),
        list(range(163, 171)), list(range(171, 179)), list(range(179, 185)),
        list(range(185, 191)), list(range(191, 197))],
}


def fail(message):
    sys.stderr.write("fit_munsell_lines: " + message + "\n")
    sys.exit(1)


def wrap_near(h, ref):
    """h moved by whole turns to within half a turn of ref."""
    while h - ref > math.pi:
        h -= 2.0 * math.pi
    while h - ref < -math.pi:
        h += 2.0 * math.pi
    return h


# --- renotation data -------------------------------------------------------

def read_renotation(path):
    """(hue index, value) -> [(Munsell chroma, C*, h)] in chroma order."""
    data = {}
    with open(path, newline="", encoding="ascii") as f:
        for row in csv.DictReader(f):
            if row["hue"] not in HUES:
                fail("unknown hue %r in %s" % (row["hue"], path))
            key = (HUES.index(row["hue"]), int(row["value"]))
            a, b = float(row["a"]), float(row["b"])
            h = float(row["h_rad"])
            if abs(wrap_near(math.atan2(b, a), h) - h) > 2e-6:
                fail("row %s %s/%s: h_rad does not match a, b" % (row["hue"], row["value"], row["chroma"]))
            data.setdefault(key, []).append((int(row["chroma"]), math.hypot(a, b), h))
    if len(data) != 40 * 9:
        fail("expected 40 hues at 9 values, found %d pairs" % len(data))
    for key, pts in data.items():
        pts.sort()
        if any(c1 <= c0 for (_, c0, _), (_, c1, _) in zip(pts, pts[1:])):
            fail("%s %d/: C* does not grow with Munsell chroma" % (HUES[key[0]], key[1]))
    return data


def hue_course(data, t, value):
    """[(C*, h, exact)] of Munsell hue t (index on HUES, fractional) at value.

    exact is False for points that follow the longer neighbour past the
    shorter one's last chroma."""
    i = int(math.floor(t + 1e-9))
    f = t - i
    lo = data[(i % 40, value)]
    if f < 1e-9:
        return unwrap_course([(c, h, True) for _, c, h in lo])
    hi = data[((i + 1) % 40, value)]
    a = {m: (c, h) for m, c, h in lo}
    b = {m: (c, h) for m, c, h in hi}
    common = sorted(set(a) & set(b))
    if not common:
        fail("no common chroma for hue %.3f at value %d" % (t, value))
    pts = []
    for m in common:
        hb = wrap_near(b[m][1], a[m][1])
        pts.append((a[m][0] * (1 - f) + b[m][0] * f, a[m][1] * (1 - f) + hb * f, True))
    last = common[-1]
    longer = a if max(a) > max(b) else b
    if max(longer) > last:
        c0, h0 = longer[last]
        scale = pts[-1][0] / c0
        shift = pts[-1][1] - wrap_near(h0, pts[-1][1])
        for m in sorted(k for k in longer if k > last):
            c, h = longer[m]
            pts.append((c * scale, wrap_near(h, h0) + shift, False))
    return unwrap_course(pts)


def unwrap_course(pts):
    out = []
    for c, h, exact in pts:
        if out:
            h = wrap_near(h, out[-1][1])
        out.append((c, h, exact))
    return out


def held_target(pts, j):
    """The course through pts at chroma j, held level outside their span."""
    if j <= pts[0][0]:
        return pts[0][1], False
    if j >= pts[-1][0]:
        return pts[-1][1], False
    for (c0, h0, _), (c1, h1, _) in zip(pts, pts[1:]):
        if c0 <= j <= c1:
            return h0 + (h1 - h0) * (j - c0) / (c1 - c0), True
    raise AssertionError("unreachable")


# --- line layout -------------------------------------------------------------

def line_layout():
    """line -> dict(zone, bands [(low, high)], entries, last, limit, umin, umax)."""
    layout = {}
    for zone, bands in CHAINS.items():
        for low, high, parts in bands:
            for _, links in parts:
                for k, umin, umax, limit in links:
                    e = layout.setdefault(k, {"zone": zone, "bands": [], "limit": 0,
                                              "umin": umin, "umax": umax})
                    if e["zone"] != zone:
                        fail("line %d in two zones" % k)
                    if (low, high) not in e["bands"]:
                        e["bands"].append((low, high))
                    e["limit"] = max(e["limit"], limit)
                    e["umin"] = min(e["umin"], umin)
                    e["umax"] = max(e["umax"], umax)
    if sorted(layout) != list(range(LINE_COUNT)):
        fail("the chains do not name every line exactly once per band")
    for k, e in layout.items():
        e["entries"] = next(n for n in (50, 90, 140) if n > e["limit"])
        e["last"] = 44 if k in FILLED_TO_44 else e["entries"] - 1
        e["bands"].sort()
        lows = [b[0] for b in e["bands"]]
        if lows != list(range(lows[0], lows[-1] + 1, 10)):
            fail("line %d serves bands that do not touch" % k)
        e["value"] = e["bands"][-1][0] // 10 + 1
    return layout


# --- fitting --------------------------------------------------------------------

def basis(j, entries):
    """Values at chroma j of the shape functions whose weights are the knot
    values (and the last piece's slope) of a joined line."""
    k0, k1, k2 = KNOTS
    if entries == 50:
        return [1.0, j - k0]
    down = max(0.0, 1.0 - (j - k0) / (k1 - k0)) if j <= k1 else 0.0
    if entries == 90:
        up = min(1.0, (j - k0) / (k1 - k0))
        return [down, up, max(0.0, j - k1)]
    mid = (j - k0) / (k1 - k0) if j <= k1 else max(0.0, 1.0 - (j - k1) / (k2 - k1))
    top = 0.0 if j <= k1 else min(1.0, (j - k1) / (k2 - k1))
    return [down, mid, top, max(0.0, j - k2)]


def solve(m, v):
    n = len(v)
    a = [row[:] + [v[i]] for i, row in enumerate(m)]
    for c in range(n):
        p = max(range(c, n), key=lambda r: abs(a[r][c]))
        if abs(a[p][c]) < 1e-12:
            fail("singular fit")
        a[c], a[p] = a[p], a[c]
        for r in range(n):
            if r != c:
                q = a[r][c] / a[c][c]
                for s in range(c, n + 1):
                    a[r][s] -= q * a[c][s]
    return [a[i][n] / a[i][i] for i in range(n)]


def fit_line(pts, entries, last):
    n = len(basis(FIRST_CHROMA, entries))
    m = [[0.0] * n for _ in range(n)]
    v = [0.0] * n
    for j in range(FIRST_CHROMA, last + 1):
        h, inside = held_target(pts, j)
        w = 1.0 if inside else HELD_WEIGHT
        phi = basis(j, entries)
        for r in range(n):
            v[r] += w * phi[r] * h
            for s in range(n):
                m[r][s] += w * phi[r] * phi[s]
    x = solve(m, v)
    span = KNOTS[1] - KNOTS[0]
    if entries == 50:
        pieces = [(x[0], x[1])]
    elif entries == 90:
        pieces = [(x[0], (x[1] - x[0]) / span), (x[1], x[2])]
    else:
        pieces = [(x[0], (x[1] - x[0]) / span), (x[1], (x[2] - x[1]) / span), (x[2], x[3])]
    # As written: starts to 6 decimals, slopes to 8; the checks see these.
    return [(round(a, 6), round(s, 8)) for a, s in pieces]


def piece_value(pieces, entries, j):
    if j <= (49 if entries == 50 else 44):
        a, s = pieces[0]
        return a + s * (j - KNOTS[0])
    if j <= (89 if entries == 90 else 84):
        a, s = pieces[1]
        return a + s * (j - KNOTS[1])
    a, s = pieces[2]
    return a + s * (j - KNOTS[2])


def line_at(pieces, entries, c):
    """The line's value at a real chroma c, between its integer entries."""
    j = int(math.floor(c))
    f = c - j
    return piece_value(pieces, entries, j) * (1 - f) + piece_value(pieces, entries, j + 1) * f


def data_errors(pts, pieces, entries, last):
    return [line_at(pieces, entries, c) - h for c, h, exact in pts
            if exact and FIRST_CHROMA <= c <= last]


def best_hue(data, layout, lines):
    """The hue index that best fits the given pieces of these lines."""
    best = None
    for step in range(0, 4000):
        t = step / 100.0
        sq, count = 0.0, 0
        for k in lines:
            e = layout[k]
            pts = hue_course(data, t, e["value"])
            for err in data_errors(pts, GIVEN[k], e["entries"], e["last"]):
                sq += err * err
                count += 1
        if count >= 2 and (best is None or sq / count < best[0]):
            best = (sq / count, t)
    if best is None:
        fail("no data near the given lines %s" % lines)
    return round(best[1] * 10.0) / 10.0


def group_hues(data, layout):
    """line -> hue index; the anchors found are returned for the report."""
    hues, anchors = {}, {}
    for zone, groups in GROUPS.items():
        fixed = {}
        for g, lines in enumerate(groups):
            given = [k for k in lines if k in GIVEN]
            if given:
                fixed[g] = best_hue(data, layout, given)
        if not fixed:
            fail("zone %d has no given line to anchor its hues" % zone)
        order = sorted(fixed)
        for a, b in zip(order, order[1:]):
            while fixed[b] <= fixed[a]:
                fixed[b] += 40.0
        if len(order) > 1:
            spacing = (fixed[order[-1]] - fixed[order[0]]) / (order[-1] - order[0])
        else:
            spacing = 1.0
        for g, lines in enumerate(groups):
            if g in fixed:
                t = fixed[g]
            elif g < order[0]:
                t = fixed[order[0]] - spacing * (order[0] - g)
            elif g > order[-1]:
                t = fixed[order[-1]] + spacing * (g - order[-1])
            else:
                a = max(x for x in order if x < g)
                b = min(x for x in order if x > g)
                t = fixed[a] + (fixed[b] - fixed[a]) * (g - a) / (b - a)
            for k in lines:
                hues[k] = t % 40.0
        anchors[zone] = {g: fixed[g] % 40.0 for g in order}
    return hues, anchors


def hue_name(t):
    i = int(math.floor(t + 1e-9)) % 40
    f = t - math.floor(t + 1e-9)
    name = HUES[i]
    letters = name.lstrip("0123456789.")
    number = float(name[: len(name) - len(letters)]) + 2.5 * f
    if number > 10.0 + 1e-9:
        number -= 10.0
        letters = HUES[(i + 1) % 40].lstrip("0123456789.")
    return ("%.2f" % number).rstrip("0").rstrip(".") + letters


# --- checks ----------------------------------------------------------------------

def line_values(pieces, entries, last):
    vals = [0.0] * entries
    for j in range(FIRST_CHROMA, last + 1):
        vals[j] = piece_value(pieces, entries, j)
    return vals


def order_problems(tables, layout):
    """Where a chain does not see its taking-part lines in hue order."""
    problems = []
    for zone, bands in CHAINS.items():
        for low, high, parts in bands:
            for direction, links in parts:
                for u in range(FIRST_CHROMA, 140):
                    seq = []
                    for k, umin, umax, _ in links:
                        if umin <= u <= umax:
                            seq.append((k, tables[k][min(u, layout[k]["last"])]))
                    if direction == "down":
                        seq.reverse()
                    for (k0, t0), (k1, t1) in zip(seq, seq[1:]):
                        if not t0 < t1:
                            problems.append((zone, low, high, u, k0, k1, t0, t1))
    return problems


# --- output ---------------------------------------------------------------------------

def number(x):
    text = ("%.8f" % x).rstrip("0")
    text = text + "0" if text.endswith(".") else text
    return "0.0" if text == "-0.0" else text


def render(layout, lines):
    out = []
    out.append("// Munsell hue line parameters, one row per line 0..196. Generated by")
    out.append("// tools/fit_munsell_lines.py from the Munsell renotation data (real colours,")
    out.append("// D50 Lab); regenerate rather than edit.")
    out.append("// Row: zone, L* band low, L* band high, pieces, entries, last filled entry,")
    out.append("// then {start, slope} of each piece (see MunsellLineParams). The comment names")
    out.append("// the Munsell hue and value the line stands for; \"given\" rows are the")
    out.append("// published lines, kept as they are, the others are fitted.")
    out.append('#include "kxengine/colour/munsellhuetables.h"')
    out.append("")
    out.append("namespace kxengine {")
    out.append("namespace ColorMath {")
    out.append("")
    out.append("const MunsellLineParams munsellLineData[munsellLineCount] = {")
    for k in range(LINE_COUNT):
        e = layout[k]
        pieces = lines[k]["pieces"]
        text = ", ".join("{%s, %s}" % (number(a), number(s)) for a, s in pieces)
        note = lines[k]["note"]
        out.append("    {%d, %d, %d, %d, %d, %d, {%s}}, // %d %s" % (
            e["zone"], e["bands"][0][0], e["bands"][-1][1], len(pieces), e["entries"],
            e["last"], text, k, note))
    out.append("};")
    out.append("")
    out.append("} // namespace ColorMath")
    out.append("} // namespace kxengine")
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--data", default=os.path.join(os.path.dirname(REPO), "shared", "data", "colour"))
    parser.add_argument("--out", default=REPO)
    parser.add_argument("--check", action="store_true")
    args = parser.parse_args()

    data = read_renotation(os.path.join(args.data, DATA_FILE))
    layout = line_layout()
    hues, anchors = group_hues(data, layout)

    lines, tables, worst = {}, {}, []
    for k in range(LINE_COUNT):
        e = layout[k]
        pts = hue_course(data, hues[k], e["value"])
        if k in GIVEN:
            pieces = GIVEN[k]
            note = "%s %d/ given" % (hue_name(hues[k]), e["value"])
        else:
            pieces = fit_line(pts, e["entries"], e["last"])
            note = "%s %d/" % (hue_name(hues[k]), e["value"])
        errs = data_errors(pts, pieces, e["entries"], e["last"])
        top = max((abs(x) for x in errs), default=0.0)
        if k not in GIVEN:
            worst.append((top, k))
        lines[k] = {"pieces": pieces, "note": note, "err": top, "n": len(errs)}
        tables[k] = line_values(pieces, e["entries"], e["last"])

    for zone in sorted(anchors):
        print("zone %d anchors: %s" % (zone, ", ".join(
            "group %d %s" % (g, hue_name(t)) for g, t in sorted(anchors[zone].items()))))
    for k in range(LINE_COUNT):
        print("line %3d %-14s max error %.4f over %2d samples" % (
            k, lines[k]["note"], lines[k]["err"], lines[k]["n"]))
    worst.sort(reverse=True)
    print("fitted lines: largest error at a sample %.4f rad (line %d)" % worst[0])
    problems = order_problems(tables, layout)
    for zone, low, high, u, k0, k1, t0, t1 in problems:
        print("order: zone %d band %d-%d u %d: line %d (%.4f) not below line %d (%.4f)" % (
            zone, low, high, u, k0, t0, k1, t1))
    print("%d chain positions out of hue order" % len(problems))
    if problems:
        fail("%d chain positions out of hue order" % len(problems))
    if worst[0][0] > FIT_TOLERANCE:
        fail("line %d misses its data by %.4f rad" % (worst[0][1], worst[0][0]))

    text = render(layout, lines)
    path = os.path.join(args.out, OUT_FILE)
    if args.check:
        with open(path, encoding="ascii") as f:
            if f.read() != text:
                fail("%s is not what the data give; rerun without --check" % OUT_FILE)
        print("%s is up to date" % OUT_FILE)
        return
    with open(path, "w", encoding="ascii", newline="\n") as f:
        f.write(text)
    print("wrote %s" % OUT_FILE)


if __name__ == "__main__":
    main()
