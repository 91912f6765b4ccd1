#!/usr/bin/env python3
"""Writes the static HTML index of a workflow run: one row per study.

    make_index.py --output OUT/index.html OUT/studies/NAME ...

Each study folder holds what the study rule left there: `status` (quorvel's exit status),
`messages.txt` (its standard error), and when the status is 0 `qq.txt` (the line
`lambda_gc=<value> points=<n>` that `--qq` prints), `manhattan.png`, `qq.png`, `leads.tsv`
(the lead-variant table, most significant first) and `regional/` (the regional plot of each
lead, `chr<chromosome>_<position>.png`). The figure rule leaves the publication figures in
OUT/figures/NAME (`manhattan.png`, `manhattan.pdf` or `.svg`, `qq.png`, `qq.svg`) with its own
`status` and `messages.txt`. Beside the index, OUT/regional/NAME.html shows a study's
regional plots, each under its lead.

The pages need no server and no other file: their style (and the index's sorting script) is
inside them, and they link to the pictures and tables by paths relative to themselves, so the
output folder can be moved or opened through file://.

Study names come from the user's file names, and messages and chromosome labels from their
contents: every one of them is escaped before it goes into a page, and every path is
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
REGIONAL = "regional"
# The figure rule's files, in the order the index links them: (file, what it is).
FIGURES = (
    ("manhattan.png", "Manhattan PNG"),
    ("manhattan.pdf", "Manhattan PDF"),
    ("manhattan.svg", "Manhattan SVG"),
    ("qq.png", "QQ PNG"),
    ("qq.svg", "QQ SVG"),
)
# quorvel's name of a regional plot: chr<chromosome>_<position>.png.
REGIONAL_NAME = re.compile(r"^chr(.+)_([0-9]+)\.png$")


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
        self.lead_header = []  # the lead table's header and rows, for the regional page
        self.leads = []
        self.regional = []  # (file name, lead row or None): the regional plots, leads' order
        self.page_error = ""  # why the page of the regional plots could not be written
        self.figure_folder = None
        self.figure_status = None  # the figure rule's status; None when it left none
        self.figure_message = ""
        self.figures = []  # (file name, what it is) of the figures written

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
        study.lead_header, study.leads = rows[0], leads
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
    study.regional = regional_plots(os.path.join(folder, REGIONAL), study.leads)
    return study


def regional_plots(folder, leads):
    """The regional plots in FOLDER as (file name, lead row), in the order of LEADS; a picture
    no lead names (None for its row) comes after them, by name."""
    try:
        names = sorted(n for n in os.listdir(folder) if REGIONAL_NAME.match(n))
    except OSError:
        return []
    by_position = {}
    for name in names:
        by_position.setdefault(REGIONAL_NAME.match(name).group(2), []).append(name)
    plots = []
    for lead in leads:
        if len(lead) < 2:
            continue
        candidates = by_position.get(lead[1].strip(), [])
        if len(candidates) > 1:
            # Leads at one position on several chromosomes: quorvel names the chromosome as
            # the file writes it, without a "chr" prefix.
            label = lead[0].strip()
            label = label[3:] if label[:3].lower() == "chr" and len(label) > 3 else label
            candidates = [n for n in candidates if REGIONAL_NAME.match(n).group(1) == label]
        if len(candidates) == 1:
            plots.append((candidates[0], lead))
            by_position[lead[1].strip()].remove(candidates[0])
    taken = {name for name, _ in plots}
    return plots + [(name, None) for name in names if name not in taken]


def read_figures(study, folder):
    study.figure_folder = folder
    try:
        study.figure_status = int(read_text(os.path.join(folder, STATUS)).strip())
    except (OSError, ValueError):
        study.figure_message = "no exit status was recorded for the figures"
        return
    try:
        study.figure_message = read_text(os.path.join(folder, MESSAGES)).strip()
    except OSError:
        pass
    study.figures = [(f, what) for f, what in FIGURES if os.path.isfile(os.path.join(folder, f))]


def link(index_dir, folder, name):
    """The href of FOLDER/NAME from the index's folder, each segment percent-encoded."""
    relative = os.path.relpath(os.path.join(folder, name), index_dir)
    return "/".join(urllib.parse.quote(part, safe="") for part in relative.split(os.sep))


def esc(value):
    return html.escape(str(value), quote=True)


def number(value):
    """A sort key as text; repr keeps every digit of a float."""
    return repr(float(value)) if isinstance(value, float) else str(value)


def row_html(study, index_dir, pages_dir):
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
        cells.append(figures_cell(study, index_dir))
        count = f'{len(study.regional)} plot{"s" if len(study.regional) != 1 else ""}'
        if study.regional and study.page_error:
            cells.append(f'<td class="regional num" title="{esc(study.page_error)}">{count}</td>')
        elif study.regional:
            regional = esc(link(index_dir, pages_dir, study.name + ".html"))
            cells.append(f'<td class="regional num"><a href="{regional}">{count}</a></td>')
        else:
            cells.append('<td class="regional num">none</td>')
        note = f' title="{esc(study.message)}"' if study.message else ""
        cells.append(f'<td class="status" data-value="ok"{note}>ok</td>')
        row_class = "ok"
    else:
        cells.append('<td class="pictures"></td>')
        for column in ("lambda num", "points num", "loci num", "top"):
            cells.append(f'<td class="{column}" data-value=""></td>')
        cells.append('<td class="figures"></td><td class="regional num"></td>')
        cells.append(
            f'<td class="status" data-value="failed">failed: '
            f'<span class="message">{esc(study.message)}</span></td>'
        )
        row_class = "failed"
    return f'<tr class="{row_class}" data-study="{name}">' + "".join(cells) + "</tr>"


def figures_cell(study, index_dir):
    """Links to the study's publication figures; quorvel's messages when a run failed (a gene
    file it could not read leaves the figures drawn without genes, and says so)."""
    links = " ".join(
        f'<a href="{esc(link(index_dir, study.figure_folder, f))}">{esc(what)}</a>'
        for f, what in study.figures
    )
    if study.figure_status == 0 and links:
        note = f' title="{esc(study.figure_message)}"' if study.figure_message else ""
        return f'<td class="figures"{note}>{links}</td>'
    message = study.figure_message or f"quorvel ended with status {study.figure_status}"
    said = f'<span class="message">{esc(message)}</span>'
    return f'<td class="figures">{links} {said}</td>' if links else f'<td class="figures">not drawn: {said}</td>'


def regional_page(study, page_dir, title):
    """The page of a study's regional plots: each picture under its lead's chromosome,
    position and P (and nearest gene, when the table has one)."""
    header = study.lead_header
    gene = header.index("Gene") if "Gene" in header else None
    items = []
    for name, lead in study.regional:
        picture = esc(link(page_dir, os.path.join(study.folder, REGIONAL), name))
        if lead:
            caption = f'<span class="locus">{esc(lead[0])}:{esc(lead[1])}</span> P = {esc(lead[2])}'
            if gene is not None and len(lead) > gene and lead[gene] not in ("", "NA"):
                caption += f' <i class="gene">{esc(lead[gene])}</i>'
        else:
            caption = f'<span class="locus">{esc(name)}</span>'
        items.append(
            f'<figure><a href="{picture}"><img src="{picture}" width="500" height="350"'
            f' loading="lazy" alt="Regional plot of {esc(name)}"></a>'
            f"<figcaption>{caption}</figcaption></figure>"
        )
    back = esc(link(page_dir, os.path.dirname(page_dir), "index.html"))
    return document(f"Regional plots: {study.name}", f"""<p><a href="{back}">{esc(title)}</a></p>
<h1>Regional plots: <span class="study">{esc(study.name)}</span></h1>
<p id="summary">{len(study.regional)} regional plots, one per lead variant, the strongest
first.</p>
<div id="regional">
{chr(10).join(items)}
</div>
""")


def document(title, body):
    """A page of TITLE around BODY, with the style inside it."""
    return f"""<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>{esc(title)}</title>
<style>{STYLE}</style>
</head>
<body>
{body}</body>
</html>
"""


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
td.figures a { margin-right: 0.4em; white-space: nowrap; }
figure { display: inline-block; margin: 0 1em 1em 0; }
figure img { border: 1px solid #ddd; }
figcaption span.locus { font-family: monospace; }
.study { font-family: monospace; white-space: pre-wrap; overflow-wrap: anywhere; max-width: 20em; }
"""

HEADER = (
    ("study", "text", "Study"),
    (None, None, "Manhattan and QQ plots"),
    ("lambda", "number", "\u03bbGC"),
    ("points", "number", "Variants"),
    ("loci", "number", "Loci"),
    ("top", "number", "Top hit"),
    (None, None, "Figures"),
    (None, None, "Regional plots"),
    ("status", "text", "Status"),
)


def page(studies, index_dir, pages_dir, title):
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
    rows = "\n".join(row_html(s, index_dir, pages_dir) for s in studies)
    return document(title, f"""<h1>{esc(title)}</h1>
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
""")


def write(path, text):
    """TEXT into PATH through a temporary name, so that no page is left half-written."""
    temporary = path + ".part"
    with open(temporary, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(temporary, path)


def write_index(output, folders, title="Quorvel: association studies", not_run=None,
                figures=None, pages=None):
    """Reads each study folder and writes the page to OUTPUT, and each study's page of
    regional plots into PAGES (default: the folder `regional` beside OUTPUT). FIGURES are the
    figure rule's folders, matched to the studies by name (default: OUTPUT's folder's
    figures/NAME). NOT_RUN maps the names of studies that were never run to the reason,
    shown as failed."""
    studies = [read_study(f) for f in folders]
    index_dir = os.path.dirname(os.path.abspath(output))
    pages_dir = os.path.abspath(pages or os.path.join(index_dir, REGIONAL))
    figure_folders = {os.path.basename(os.path.normpath(f)): f for f in figures or []}
    for study in studies:
        read_figures(study, figure_folders.get(study.name)
                     or os.path.join(index_dir, "figures", study.name))
    for name, reason in (not_run or {}).items():
        study = Study(os.path.join(index_dir, "studies", name))
        study.message = reason
        studies.append(study)
    studies.sort(key=lambda s: s.name)
    for s in studies:
        s.folder = os.path.abspath(s.folder)
        if s.figure_folder:
            s.figure_folder = os.path.abspath(s.figure_folder)
    os.makedirs(pages_dir, exist_ok=True)
    for s in studies:
        if s.ok and s.regional:
            try:
                write(os.path.join(pages_dir, s.name + ".html"), regional_page(s, pages_dir, title))
            except OSError as e:  # a name at the length limit has no room for ".html"
                s.page_error = f"the page of its regional plots cannot be written: {e.strerror}"
    write(output, page(studies, index_dir, pages_dir, title))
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
