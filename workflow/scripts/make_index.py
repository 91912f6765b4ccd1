#!/usr/bin/env python3
"""Writes the static HTML index of a workflow run: one row per study.

    make_index.py --output OUT/index.html OUT/studies/NAME ...

Each study folder holds what the study rule left there: `status` (quorvel's exit status),
`messages.txt` (its standard error), and when the status is 0 `qq.txt` (the line
`lambda_gc=<value> points=<n>` that `--qq` prints), `manhattan.png`, `qq.png` and `leads.tsv`
(the lead-variant table, most significant first). The page needs no server and no other file:
its style and its sorting script are inside it, and it links to the pictures and tables by
paths relative to itself, so the output folder can be moved or opened through file://.

Study names come from the user's file names, and messages and chromosome labels from their
contents: every one of them is escaped before it goes into the page, and every path is
percent-encoded before it goes into a link. Standard library only.
"""

import argparse
import csv
import html
import os
import re
import sys
import urllib.parse

STATUS = "status"
MESSAGES = "messages.txt"
QQ_REPORT = "qq.txt"
MANHATTAN = "manhattan.png"
QQ_PLOT = "qq.png"
LEADS = "leads.tsv"


class Study:
    def __init__(self, folder):
        self.folder = folder
        self.name = os.path.basename(os.path.normpath(folder))
        self.status = None  # quorvel's exit status; None when the rule left none
        self.message = ""  # quorvel's standard error, or why the outputs cannot be read
        self.lambda_text = None  # lambda as quorvel printed it
        self.lambda_value = None
        self.points = None
        self.loci = None
        self.top = None  # (chromosome, position, P text, -log10 P text) of the strongest lead

    @property
    def ok(self):
        return self.status == 0 and self.lambda_value is not None and self.loci is not None


def read_text(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


def read_study(folder):
    study = Study(folder)
    try:
        study.status = int(read_text(os.path.join(folder, STATUS)).strip())
    except (OSError, ValueError):
        study.message = "no exit status was recorded for this study"
        return study
    try:
        study.message = read_text(os.path.join(folder, MESSAGES)).strip()
    except OSError:
        pass
    if study.status != 0:
        if not study.message:
            study.message = f"quorvel ended with status {study.status} and no message"
        return study

    problems = []
    try:
        report = read_text(os.path.join(folder, QQ_REPORT))
        match = re.search(r"lambda_gc=(\S+)\s+points=(\d+)", report)
        if not match:
            raise ValueError("no lambda_gc line")
        study.lambda_text = match.group(1)
        study.lambda_value = float(match.group(1))
        study.points = int(match.group(2))
    except (OSError, ValueError) as e:
        problems.append(f"the QQ report cannot be read ({e})")
    try:
        with open(os.path.join(folder, LEADS), encoding="utf-8", errors="replace", newline="") as f:
            rows = list(csv.reader(f, delimiter="\t"))
        if not rows or rows[0][:4] != ["Chr", "Position", "P", "-log10(P)"]:
            raise ValueError("not a lead-variant table")
        leads = [row for row in rows[1:] if row]
        study.loci = len(leads)
        if leads:
            if len(leads[0]) < 4:
                raise ValueError("a short row")
            float(leads[0][3])
            study.top = tuple(leads[0][:4])
    except (OSError, ValueError) as e:
        study.loci = None
        problems.append(f"the lead-variant table cannot be read ({e})")
    if problems:
        study.message = "; ".join(problems + ([study.message] if study.message else []))
    return study


def link(index_dir, folder, name):
    """The href of FOLDER/NAME from the index's folder, each segment percent-encoded."""
    relative = os.path.relpath(os.path.join(folder, name), index_dir)
    return "/".join(urllib.parse.quote(part, safe="") for part in relative.split(os.sep))


def esc(value):
    return html.escape(str(value), quote=True)


def number(value):
    """A sort key as text; repr keeps every digit of a float."""
    return repr(float(value)) if isinstance(value, float) else str(value)


def row_html(study, index_dir):
    # The thumbnails are the full pictures, scaled: one read of each file gives all. They load
    # lazily, as they come near the window, so that a page of thousands of studies opens at once.
    name = esc(study.name)
    cells = [f'<td class="study" data-value="{name}">{name}</td>']
    if study.ok:
        manhattan = esc(link(index_dir, study.folder, MANHATTAN))
        qq = esc(link(index_dir, study.folder, QQ_PLOT))
        leads = esc(link(index_dir, study.folder, LEADS))
        cells.append(
            f'<td class="pictures"><a href="{manhattan}"><img class="manhattan" src="{manhattan}"'
            f' width="256" height="135" loading="lazy" alt="Manhattan plot of {name}"></a>'
            f'<a href="{qq}"><img class="qq" src="{qq}" width="135" height="135" loading="lazy"'
            f' alt="QQ plot of {name}"></a></td>'
        )
        cells.append(
            f'<td class="lambda num" data-value="{esc(number(study.lambda_value))}">'
            f"{esc(study.lambda_text)}</td>"
        )
        cells.append(f'<td class="points num" data-value="{study.points}">{study.points:,}</td>')
        cells.append(
            f'<td class="loci num" data-value="{study.loci}"><a href="{leads}">{study.loci}</a></td>'
        )
        if study.top:
            chromosome, position, p, minus_log10 = study.top
            # Ascending order puts the smallest P first: the key is -(-log10 P), which also
            # orders P values below the double range, written as their exact -log10.
            key = number(-float(minus_log10))
            cells.append(
                f'<td class="top" data-value="{esc(key)}"><span class="locus">{esc(chromosome)}:'
                f'{esc(position)}</span> <span class="p">P = {esc(p)}</span></td>'
            )
        else:
            cells.append('<td class="top" data-value="">none below the threshold</td>')
        note = f' title="{esc(study.message)}"' if study.message else ""
        cells.append(f'<td class="status" data-value="ok"{note}>ok</td>')
        row_class = "ok"
    else:
        cells.append('<td class="pictures"></td>')
        for column in ("lambda num", "points num", "loci num", "top"):
            cells.append(f'<td class="{column}" data-value=""></td>')
        cells.append(
            f'<td class="status" data-value="failed">failed: '
            f'<span class="message">{esc(study.message)}</span></td>'
        )
        row_class = "failed"
    return f'<tr class="{row_class}" data-study="{name}">' + "".join(cells) + "</tr>"


# Sorting: a click on a column's button sorts by it, ascending, and a second click reverses.
# The order lives in the fragment (#sort=lambda, #sort=-lambda), so a sorted view can be
# bookmarked or passed on, file:// included. Empty cells (failed studies) stay last either
# way; equal keys keep the order by study name.
SCRIPT = r"""
(function () {
  var table = document.getElementById("studies");
  var body = table.tBodies[0];
  var heads = Array.prototype.slice.call(table.tHead.rows[0].cells);
  var original = Array.prototype.slice.call(body.rows);
  original.forEach(function (row, i) { row.dataset.order = i; });

  function columnOf(key) {
    for (var i = 0; i < heads.length; ++i)
      if (heads[i].dataset.key === key) return i;
    return -1;
  }

  function sortBy(key, descending) {
    var column = columnOf(key);
    if (column < 0) return;
    var numeric = heads[column].dataset.type === "number";
    var rows = original.slice();
    rows.sort(function (a, b) {
      var x = a.cells[column].dataset.value, y = b.cells[column].dataset.value;
      var order = 0;
      if (x === "" || y === "") {
        order = (x === "") - (y === "");
        return order || a.dataset.order - b.dataset.order;
      }
      if (numeric) order = parseFloat(x) - parseFloat(y);
      else order = x < y ? -1 : x > y ? 1 : 0;
      if (descending) order = -order;
      return order || a.dataset.order - b.dataset.order;
    });
    rows.forEach(function (row) { body.appendChild(row); });
    heads.forEach(function (head, i) {
      if (i === column) head.setAttribute("aria-sort", descending ? "descending" : "ascending");
      else if (head.dataset.key) head.setAttribute("aria-sort", "none");
    });
  }

  function fromFragment() {
    var match = /^#sort=(-?)([a-z]+)$/.exec(window.location.hash);
    if (match) sortBy(match[2], match[1] === "-");
  }

  heads.forEach(function (head) {
    var button = head.querySelector("button");
    if (!button) return;
    button.addEventListener("click", function () {
      var again = head.getAttribute("aria-sort") === "ascending";
      window.location.hash = "sort=" + (again ? "-" : "") + head.dataset.key;
    });
  });
  window.addEventListener("hashchange", fromFragment);
  fromFragment();
})();
"""

STYLE = """
body { font-family: sans-serif; margin: 1.5em; color: #222; }
table { border-collapse: collapse; }
th, td { border-bottom: 1px solid #ccc; padding: 0.3em 0.6em; text-align: left; vertical-align: middle; }
th button { font: inherit; font-weight: bold; border: none; background: none; cursor: pointer; padding: 0; }
th[aria-sort="ascending"] button::after { content: " \\25B2"; }
th[aria-sort="descending"] button::after { content: " \\25BC"; }
td.num { text-align: right; font-variant-numeric: tabular-nums; }
td.pictures { white-space: nowrap; }
td.pictures img { border: 1px solid #ddd; margin-right: 0.3em; vertical-align: middle; }
td.top span { display: block; white-space: nowrap; }
tr.failed td.status { color: #a00; }
tr.failed .message { white-space: pre-wrap; font-family: monospace; }
.study { font-family: monospace; white-space: pre-wrap; overflow-wrap: anywhere; max-width: 20em; }
"""

HEADER = (
    ("study", "text", "Study"),
    (None, None, "Manhattan and QQ plots"),
    ("lambda", "number", "\u03bbGC"),
    ("points", "number", "Variants"),
    ("loci", "number", "Loci"),
    ("top", "number", "Top hit"),
    ("status", "text", "Status"),
)


def page(studies, index_dir, title):
    failed = sum(1 for s in studies if not s.ok)
    heads = []
    for key, kind, label in HEADER:
        if key:
            heads.append(
                f'<th data-key="{key}" data-type="{kind}" aria-sort="none">'
                f'<button type="button">{esc(label)}</button></th>'
            )
        else:
            heads.append(f"<th>{esc(label)}</th>")
    rows = "\n".join(row_html(s, index_dir) for s in studies)
    return f"""<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>{esc(title)}</title>
<style>{STYLE}</style>
</head>
<body>
<h1>{esc(title)}</h1>
<p id="summary">{len(studies)} studies, {len(studies) - failed} drawn, {failed} failed.
Loci are the lead variants quorvel's <code>--leads</code> finds; the top hit is the strongest.
Click a column's name to sort by it, again to reverse.</p>
<table id="studies">
<thead><tr>{"".join(heads)}</tr></thead>
<tbody>
{rows}
</tbody>
</table>
<script>{SCRIPT}</script>
</body>
</html>
"""


def write_index(output, folders, title="Quorvel: association studies", not_run=None):
    """Reads each study folder and writes the page to OUTPUT (through a temporary name).
    NOT_RUN maps the names of studies that were never run to the reason, shown as failed."""
    studies = [read_study(f) for f in folders]
    index_dir = os.path.dirname(os.path.abspath(output))
    for name, reason in (not_run or {}).items():
        study = Study(os.path.join(index_dir, "studies", name))
        study.message = reason
        studies.append(study)
    studies.sort(key=lambda s: s.name)
    for s in studies:
        s.folder = os.path.abspath(s.folder)
    text = page(studies, index_dir, title)
    temporary = output + ".part"
    with open(temporary, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(temporary, output)
    return studies


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--output", required=True, help="the page to write")
    parser.add_argument("--title", default="Quorvel: association studies")
    parser.add_argument("folders", nargs="*", help="the study folders")
    args = parser.parse_args(argv)
    write_index(args.output, args.folders, args.title)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
