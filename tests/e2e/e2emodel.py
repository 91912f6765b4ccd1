#!/usr/bin/env python3
"""What a user of Quorvel expects to see, worked out from the data files alone.

run-e2e.sh drives the real window; this helper writes the test data, keeps a model of the view
that should be on screen (in a small JSON state file, QUORVEL_E2E_STATE), tells the driver where
to drag, and checks screenshots, exported tables and saved pictures against the model.

Every command prints one short line; a failed check prints what is wrong and exits with status 1.
"""

import json
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pngpixels import read_png  # noqa: E402

SCREEN_W, SCREEN_H = 1920, 1080
FWIDTH, FHEIGHT = int(0.8 * SCREEN_W), int(0.75 * SCREEN_H)  # 1536 x 810

WHITE = (255, 255, 255)
RED = (255, 50, 50)
DARK = (50, 50, 50)
BLUE = (50, 50, 255)
LEVELS = [(7.3, (25, 180, 25)), (6.0, (140, 140, 140)), (5.0, (170, 170, 170)),
          (4.0, (200, 200, 200)), (3.0, (230, 230, 230))]
TITLE_ROWS = 22  # the title is drawn into the picture's top 20 rows


class CheckFailed(Exception):
    pass


def fail(message):
    raise CheckFailed(message)


# ---------------------------------------------------------------------------------------------
# Test data

def generate(folder):
    """Three data files with fixed values: five chromosomes, one chromosome, and a refused one."""
    lines = ["chr\tpos\tpval"]
    for c in range(1, 6):
        for i in range(200):
            pos = 1000000 + 25000 * i
            v = 0.05 + ((i * 37 + c * 53) % 97) / 40.0
            p = "%.4g" % (10 ** -v)
            if c == 3 and i == 100:
                p = "1e-9"  # the one peak
            elif (c, i) in ((2, 50), (4, 10)):
                p = "NA"  # missing values are skipped
            elif (c, i) == (5, 20):
                p = "0"  # and so are zero p-values
            lines.append("%d\t%d\t%s" % (c, pos, p))
    with open(os.path.join(folder, "gwas.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")

    lines = ["chr\tpos\tpval"]
    for i in range(150):
        v = 0.1 + ((i * 29) % 83) / 30.0
        p = "3e-8" if i == 60 else "%.4g" % (10 ** -v)
        lines.append("7\t%d\t%s" % (2000000 + 10000 * i, p))
    with open(os.path.join(folder, "single.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")

    lines = ["chr\tpos\tpval"]
    for i in range(20):
        lines.append("1\t%d\t%s" % (5000 + 100 * i, "abc" if i == 5 else "0.%d5" % (i % 9 + 1)))
    with open(os.path.join(folder, "refused.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


def read_rows(path):
    """The accepted rows of a tab-delimited file with the header chr, pos, pval."""
    rows = []
    with open(path) as f:
        header = f.readline().rstrip("\n").split("\t")
        ci, pi, vi = header.index("chr"), header.index("pos"), header.index("pval")
        for line in f:
            line = line.rstrip("\n")
            if not line:
                continue
            fields = line.split("\t")
            if fields[vi] == "NA":
                continue
            p = float(fields[vi])
            if p == 0.0:
                continue
            rows.append((fields[ci], int(fields[pi]), -math.log10(p)))
    return rows


# ---------------------------------------------------------------------------------------------
# Geometry, as the program's documentation describes it

def geometry(xs, values):
    x1, xn = xs[0], xs[-1]
    mar_x = int((xn - x1) * 0.05)
    lo, hi = min(values), max(values)
    mar_y = (hi - lo) * 0.05
    g = {"minX": x1 - mar_x, "maxX": xn + mar_x, "minY": lo - mar_y, "maxY": hi + mar_y}
    g["pixPerX"] = FWIDTH / float(g["maxX"] - g["minX"])
    g["pixPerY"] = FHEIGHT / (g["maxY"] - g["minY"])
    return g


def to_pixel(g, x, v):
    return int((x - g["minX"]) * g["pixPerX"]), FHEIGHT - int((v - g["minY"]) * g["pixPerY"])


def position_at(g, px):
    return g["minX"] + int(px / g["pixPerX"])


def value_at(g, py):
    return (FHEIGHT - py) / g["pixPerY"] + g["minY"]


def genome_layout(rows):
    """Genome-wide x of every row (positions / 100, runs laid end to end) and the run table."""
    xs = []
    runs = []
    first_p = prev_x = None
    for i, (label, pos, _) in enumerate(rows):
        stored = int(pos / 100)
        if i == 0 or label != rows[i - 1][0]:
            previous = 0 if i == 0 else xs[-1]
            first_p, prev_x = stored, previous
            runs.append({"tag": label, "start": i, "end": i})
        else:
            runs[-1]["end"] = i
        xs.append(stored - first_p + prev_x + 1)
    for k, run in enumerate(runs):
        run["startX"], run["endX"] = xs[run["start"]], xs[run["end"]]
        run["colour"] = RED if k % 2 == 0 else DARK
    return xs, runs


# ---------------------------------------------------------------------------------------------
# Screenshots

class Shot:
    def __init__(self, path):
        self.w, self.h, self.px = read_png(path)

    def at(self, x, y):
        i = 3 * (y * self.w + x)
        return tuple(self.px[i:i + 3])

    def row(self, y, x0, x1):
        i = 3 * (y * self.w)
        return self.px[i + 3 * x0:i + 3 * x1]


def find_picture(shot, win):
    """The white plot picture inside the window: its bounding box on the screen."""
    wx, wy, ww, wh = win
    x0, y0 = max(0, wx), max(0, wy)
    x1, y1 = min(shot.w, wx + ww), min(shot.h, wy + wh)
    white_rows = []
    for y in range(y0, y1):
        if shot.row(y, x0, x1).count(b"\xff\xff\xff") >= 700:
            white_rows.append(y)
    if not white_rows:
        fail("no white plot picture in the window at %s" % (win,))
    # Rows crossed by a line of the plot have few white pixels: allow short gaps. The white edges
    # of the dividers below the plot form blocks of their own.
    blocks = [[white_rows[0], white_rows[0]]]
    for y in white_rows[1:]:
        if y - blocks[-1][1] <= 4:
            blocks[-1][1] = y
        else:
            blocks.append([y, y])
    top, bottom = max(blocks, key=lambda b: b[1] - b[0])
    columns = {}
    for y in range(top, bottom + 1, 3):
        r = shot.row(y, x0, x1)
        for k in range(0, len(r), 3):
            if r[k] == 255 and r[k + 1] == 255 and r[k + 2] == 255:
                columns[x0 + k // 3] = columns.get(x0 + k // 3, 0) + 1
    need = (bottom - top) // 6
    xs = [x for x, n in columns.items() if n >= need]
    left, right = min(xs), max(xs)
    return left, top, right - left + 1, bottom - top + 1


def crop(shot, left, top, w, h):
    return b"".join(shot.row(y, left, left + w) for y in range(top, top + h))


# ---------------------------------------------------------------------------------------------
# State

def state_path():
    return os.environ.get("QUORVEL_E2E_STATE", "state.json")


def load():
    try:
        with open(state_path()) as f:
            return json.load(f)
    except FileNotFoundError:
        return {}


def save(state):
    with open(state_path(), "w") as f:
        json.dump(state, f)


def picture_box(state):
    if "picture" not in state:
        fail("the picture has not been located yet")
    return state["picture"]


def to_screen(state, lx, ly):
    """Screen point of a point in the plot label's coordinates."""
    left, top = picture_box(state)[:2]
    return left + lx, top - state.get("labelOffsetY", 0) + ly


# ---------------------------------------------------------------------------------------------
# Checks of a screenshot

def check_lines(shot, left, top, g, what):
    for level, colour in LEVELS:
        y = FHEIGHT - int((level - g["minY"]) * g["pixPerY"])
        if not 2 <= y < FHEIGHT - 2:
            continue
        best, best_y = -1, None
        pattern = bytes(colour)
        for yy in range(y - 3, y + 3):
            r = shot.row(top + yy, left, left + FWIDTH)
            n = sum(1 for k in range(0, len(r), 3) if r[k:k + 3] == pattern)
            if n > best:
                best, best_y = n, yy
        if best < 0.85 * FWIDTH or best_y not in (y - 1, y):
            fail("%s: the %g line should cover row %d of the picture; best row %d has %d of %d "
                 "pixels in %s" % (what, level, y, best_y, best, FWIDTH, colour))


def check_points(shot, left, top, points, colours, what, radius):
    """Each point shows its colour near its pixel; no pixel of those colours lies anywhere else."""
    allowed = {c: set() for c in colours}
    missing = []
    lowest = 0
    for px, py, colour, must_show in points:
        lowest = max(lowest, py)
        for dx in range(-radius, radius + 1):
            for dy in range(-radius, radius + 1):
                allowed[colour].add((px + dx, py + dy))
        if not must_show:
            continue
        found = False
        for dx in range(-radius, radius):
            for dy in range(-radius, radius):
                x, y = px + dx, py + dy
                if 0 <= x < FWIDTH and 0 <= y < FHEIGHT and shot.at(left + x, top + y) == colour:
                    found = True
        if not found:
            missing.append((px, py, colour))
    if missing:
        fail("%s: %d of %d points are not drawn where expected, e.g. pixel %s should be %s"
             % (what, len(missing), len(points), missing[0][:2], missing[0][2]))
    stray = []
    patterns = {bytes(c): c for c in colours}
    for y in range(TITLE_ROWS, min(FHEIGHT, lowest + radius + 2)):
        r = shot.row(top + y, left, left + FWIDTH)
        for k in range(0, len(r), 3):
            c = patterns.get(bytes(r[k:k + 3]))
            if c is not None and (k // 3, y) not in allowed[c]:
                stray.append((k // 3, y, c))
    if stray:
        fail("%s: %d pixels of point colours where no point should be, e.g. %s at %s"
             % (what, len(stray), stray[0][2], stray[0][:2]))
    return lowest


def check_controls(shot, state, regional, what):
    """The regional controls show below the plot only in the regional view; the two edit fields
    among them are white fields, taller than any white text."""
    wx, wy, ww, wh = state["window"]
    left, top, w, h = picture_box(state)
    x0, x1 = max(0, wx), min(shot.w, wx + ww)
    run = [0] * (x1 - x0)
    columns = set()  # columns crossing a white field at least 12 pixels tall: the edit fields
    for y in range(top + h + 2, min(shot.h, wy + wh)):
        r = shot.row(y, x0, x1)
        for k in range(x1 - x0):
            if r[3 * k:3 * k + 3] == b"\xff\xff\xff":
                run[k] += 1
                if run[k] >= 12:
                    columns.add(k)
            else:
                run[k] = 0
    n = len(columns)
    if regional and n < 100:
        fail("%s: the edit fields are not shown (white fields %d px wide in all below the plot)"
             % (what, n))
    if not regional and n > 0:
        fail("%s: white fields %d px wide in all below the plot: regional controls are shown"
             % (what, n))


def check_same_place(shot, state, what):
    found = find_picture(shot, state["window"])
    if list(found) != state["picture"]:
        fail("%s: the picture is at %s, expected at %s" % (what, found, state["picture"]))


def check_genome(shot, state, data):
    rows = read_rows(data)
    xs, runs = genome_layout(rows)
    g = geometry(xs, [v for _, _, v in rows])
    left, top = picture_box(state)[:2]
    check_same_place(shot, state, "genome-wide view")
    points = []
    for run in runs:
        for i in range(run["start"], run["end"] + 1):
            px, py = to_pixel(g, xs[i], rows[i][2])
            # Neighbouring runs overlap by a pixel where they meet.
            inner = run["start"] + 2 <= i <= run["end"] - 2
            points.append((px, py, run["colour"], inner))
    lowest = check_points(shot, left, top, points, [RED, DARK], "genome-wide view", 2)
    check_lines(shot, left, top, g, "genome-wide view")
    # Each chromosome's label under its stretch, in its run's colour.
    for run in runs:
        a = int((run["startX"] - g["minX"]) * g["pixPerX"])
        b = int((run["endX"] - g["minX"]) * g["pixPerX"])
        hit = False
        for y in range(lowest + 4, FHEIGHT):
            r = shot.row(top + y, left + a, left + b)
            for k in range(0, len(r), 3):
                rr, gg, bb = r[k], r[k + 1], r[k + 2]
                if run["colour"] == RED and rr >= 200 and gg == bb and gg <= 170:
                    hit = True
                if run["colour"] == DARK and rr == gg == bb and rr <= 110:
                    hit = True
        if not hit:
            fail("genome-wide view: no label under chromosome %s (pixels %d to %d)"
                 % (run["tag"], a, b))
    check_controls(shot, state, False, "genome-wide view")
    return "%d points in %d runs in red and dark grey, the lines at 7.3 6 5 4 3, the labels" % (
        len(points), len(runs))


def check_region(shot, state):
    cur = state["current"]
    g = geometry([p for p, _ in cur], [v for _, v in cur])
    left, top = picture_box(state)[:2]
    check_same_place(shot, state, "regional view")
    points = [to_pixel(g, p, v) + (BLUE, True) for p, v in cur]
    check_points(shot, left, top, points, [BLUE, RED, DARK], "regional view", 3)
    check_lines(shot, left, top, g, "regional view")
    check_controls(shot, state, True, "regional view")
    return "%d blue points of chromosome %s where the scale puts them, the significance lines" % (
        len(cur), state["label"])


# ---------------------------------------------------------------------------------------------
# Choosing the boxes to drag

def pick_box(state, label):
    rows = read_rows(state["data"])
    xs, runs = genome_layout(rows)
    g = geometry(xs, [v for _, _, v in rows])
    k = [r["tag"] for r in runs].index(label)
    run = runs[k]
    middle = int(((run["startX"] + run["endX"]) / 2 - g["minX"]) * g["pixPerX"])
    # In label coordinates, dragged from bottom-right to top-left.
    x1, x2 = middle - 37, middle + 30
    off = state.get("labelOffsetY", 0)
    y1, y2 = int(0.3 * FHEIGHT) + off, int(0.7 * FHEIGHT) + off
    point = (x1 + x2) // 2
    position = g["minX"] + int(point / g["pixPerX"])
    loc = 0
    for i, r in enumerate(runs):
        if r["startX"] <= position <= r["endX"]:
            loc = i
            break
    picked = runs[loc]
    if picked["tag"] != label:
        fail("the box over the middle of chromosome %s would pick chromosome %s" % (label, picked["tag"]))
    state["pickLine"] = "select chrom %s %d point %d position %d start %d end %d pixPerX %s minX %d" % (
        picked["tag"], loc, point, position, picked["startX"], picked["endX"],
        "%.6g" % g["pixPerX"], g["minX"])
    chosen = [(p, v) for lab, p, v in rows if lab == picked["tag"]]
    state.update(view="region", label=picked["tag"], current=chosen, held=chosen)
    sx1, sy1 = to_screen(state, x2, y2)
    sx2, sy2 = to_screen(state, x1, y1)
    return "%d %d %d %d" % (sx1, sy1, sx2, sy2)


def quiet_edge(coords, edge, step):
    """Moves an edge of the box until no point lies within a pixel of it."""
    for shift in range(0, 40):
        for e in (edge + shift * step, edge - shift * step):
            if all(abs(c - e) > 1.5 for c in coords):
                return e
    fail("no box edge near %d keeps clear of the points" % edge)


def zoom_box(state):
    cur = state["current"]
    g = geometry([p for p, _ in cur], [v for _, v in cur])
    # The points' exact (unrounded) pixel coordinates.
    xs = [(p - g["minX"]) * g["pixPerX"] for p, _ in cur]
    ys = [FHEIGHT - (v - g["minY"]) * g["pixPerY"] for _, v in cur]
    x1 = quiet_edge(xs, int(0.35 * FWIDTH), 1)
    x2 = quiet_edge(xs, int(0.62 * FWIDTH), 1)
    y1 = quiet_edge(ys, int(0.45 * FHEIGHT), 1)
    y2 = FHEIGHT - 4
    lo, hi = position_at(g, x1), position_at(g, x2)
    vlo, vhi = value_at(g, y2), value_at(g, y1)
    inside = [(p, v) for p, v in cur if lo <= p <= hi and vlo <= v <= vhi]
    if len(inside) < 3 or len(inside) == len(cur):
        fail("the zoom box holds %d of %d points; choose other data" % (len(inside), len(cur)))
    state["current"] = inside
    off = state.get("labelOffsetY", 0)
    sx1, sy1 = to_screen(state, x1, y1 + off)
    sx2, sy2 = to_screen(state, x2, y2 + off)
    return "%d %d %d %d" % (sx1, sy1, sx2, sy2)


def remove_view(state):
    cur = state["current"]
    g = geometry([p for p, _ in cur], [v for _, v in cur])
    if g["minX"] < 0:
        return
    kept = [(p, v) for p, v in state["held"]
            if not (g["minX"] <= p <= g["maxX"] and g["minY"] <= v <= g["maxY"])]
    state["current"] = kept
    state["held"] = kept


# ---------------------------------------------------------------------------------------------
# Exported files

def expected_table(state):
    lines = ["Chr\tPosition\tP\t-log10(P)"]
    for p, v in state["current"]:
        lines.append("%s\t%d\t%s\t%s" % (state["label"], p, "%.6g" % (1 / 10 ** v), "%.6g" % v))
    return "\n".join(lines) + "\n"


def check_table(state, path):
    with open(path, newline="") as f:
        got = f.read()
    want = expected_table(state)
    if got != want:
        g, w = got.split("\n"), want.split("\n")
        for i in range(max(len(g), len(w))):
            a = g[i] if i < len(g) else "<none>"
            b = w[i] if i < len(w) else "<none>"
            if a != b:
                fail("%s line %d is %r, expected %r (%d lines, expected %d)"
                     % (os.path.basename(path), i + 1, a, b, len(g) - 1, len(w) - 1))
    return "%s: header and %d rows of chromosome %s as computed from the data file" % (
        os.path.basename(path), len(state["current"]), state["label"])


def compare_pictures(a, b, what):
    if a != b:
        n = sum(1 for k in range(0, min(len(a), len(b)), 3) if a[k:k + 3] != b[k:k + 3])
        fail("%s: %d pixels differ" % (what, n + abs(len(a) - len(b)) // 3))


# ---------------------------------------------------------------------------------------------

def main(argv):
    cmd, args = argv[0], argv[1:]
    state = load()
    if cmd == "generate":
        generate(args[0])
        return "data files written"
    if cmd == "window":
        state["window"] = [int(a) for a in args]
        save(state)
        return "window at %s" % state["window"]
    if cmd == "locate":
        shot = Shot(args[0])
        left, top, w, h = find_picture(shot, state["window"])
        wx, wy, ww, wh = state["window"]
        if (w, h) != (FWIDTH, FHEIGHT):
            fail("the plot picture on screen is %d x %d, expected %d x %d" % (w, h, FWIDTH, FHEIGHT))
        if not (wx < left <= wx + 30 and wy < top <= wy + 30):
            fail("the plot picture at (%d, %d) is not at the window's top-left (%d, %d)"
                 % (left, top, wx, wy))
        # The label may be taller than the picture, which it then centres vertically.
        off = 0
        while top - off - 1 >= 0 and shot.at(left + w // 2, top - off - 1) == (150, 150, 150):
            off += 1
        state["picture"] = [left, top, w, h]
        state["labelOffsetY"] = off
        save(state)
        return "plot picture %d x %d at (%d, %d), %d px from the window's corner" % (
            w, h, left, top, left - wx)
    if cmd == "open-genome":
        state.update(view="genome", data=args[0])
        save(state)
        return "model: genome-wide view of %s" % os.path.basename(args[0])
    if cmd == "open-single":
        rows = read_rows(args[0])
        chosen = [(p, v) for _, p, v in rows]
        state.update(view="region", data=args[0], label=rows[0][0], current=chosen, held=chosen)
        save(state)
        return "model: regional view of chromosome %s" % rows[0][0]
    if cmd == "check":
        shot = Shot(args[0])
        if state["view"] == "genome":
            return check_genome(shot, state, state["data"])
        return check_region(shot, state)
    if cmd == "pick-box":
        box = pick_box(state, args[0])
        save(state)
        return box
    if cmd == "pick-line":
        return state["pickLine"]
    if cmd == "zoom-box":
        box = zoom_box(state)
        save(state)
        return box
    if cmd == "unzoom":
        state["current"] = state["held"]
        save(state)
        return "model: all %d held points" % len(state["held"])
    if cmd == "remove":
        before = len(state["held"])
        remove_view(state)
        save(state)
        return "model: %d of %d points left" % (len(state["held"]), before)
    if cmd == "global":
        state["view"] = "genome"
        save(state)
        return "model: genome-wide view"
    if cmd == "table":
        return check_table(state, args[0])
    if cmd == "keep":
        left, top, w, h = picture_box(state)
        with open(args[1], "wb") as f:
            f.write(crop(Shot(args[0]), left, top, w, h))
        return "kept"
    if cmd == "same-as-kept":
        left, top, w, h = picture_box(state)
        with open(args[1], "rb") as f:
            compare_pictures(crop(Shot(args[0]), left, top, w, h), f.read(), args[2])
        return "same picture as before"
    if cmd == "same-as-png":
        left, top, w, h = picture_box(state)
        pw, ph, px = read_png(args[1])
        if (pw, ph) != (w, h):
            fail("%s is %d x %d, the picture on screen %d x %d" % (args[1], pw, ph, w, h))
        compare_pictures(crop(Shot(args[0]), left, top, w, h), px,
                         "%s against the screen" % os.path.basename(args[1]))
        return "%s equals the picture on screen" % os.path.basename(args[1])
    fail("unknown command %s" % cmd)


if __name__ == "__main__":
    try:
        print(main(sys.argv[1:]))
    except CheckFailed as e:
        print(e)
        sys.exit(1)
