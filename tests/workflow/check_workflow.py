#!/usr/bin/env python3
"""Runs workflow/Snakefile over 20 generated studies and checks its index.html in Chromium.

Started by run-workflow-test.sh, which finds the tools and skips when one is missing. The
studies are made here with known content, so that what the page must show is worked out
from the data alone, without quorvel: lambda GC from the median P (R's
qchisq(median, 1, lower.tail = FALSE) / qchisq(0.5, 1)), the loci by clumping the points
below 5e-8 greedily within 500 kb, and the top hit as the smallest P. One study is a file
quorvel refuses, one has no point below the threshold, and two have names that HTML and URLs
must escape. The page is driven through Selenium as a person would use it: clicks on the
column names, a link with a sort fragment, the figures' links and each study's page of
regional plots, whose leads must be those worked out, strongest first. A second run over the
example study with the example's gene file and panel checks that they reach quorvel.
"""

import argparse
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

THRESHOLD = 5e-8
CLUMP = 500_000
CHROMOSOMES = {"1": 60_000_000, "2": 50_000_000, "3": 40_000_000, "X": 30_000_000}

# Names a page must escape: markup that would run a script if written raw, and characters
# that end or change a URL's path (# ? %) if a link is not percent-encoded.
HOSTILE = "<img src=x onerror=window.pwned=1>&\"q'"
SPACED = "wave 2 #1 50%?"
REFUSED = "refused"
NO_LEADS = "pheno_00"

# The figures' settings of the run, other than the defaults, so that the sizes show that the
# settings reach quorvel: (width, height) in mm of each figure and its PNG's dpi.
FIGURE_CONFIG = {"figure_width": "160mm", "figure_height": "80mm", "qq_figure_width": "70mm",
                 "qq_figure_height": "70mm", "figure_dpi": 100}
FIGURE_MM = {"manhattan": (160, 80), "qq": (70, 70)}
REGIONAL_WIDTH = 1000  # a regional plot's PNG is 1000 x 700 pixels

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print(f"FAIL: {what}")
    return condition


# ---- the studies ----------------------------------------------------------------------------


def make_study(rng, peaks, inflation, extra_rows):
    """Rows (chromosome, position, P) over CHROMOSOMES; PEAKS are (chromosome, row, height):
    the row gets P = 10^-(8 + height), its two neighbours either side P below the threshold."""
    rows = []
    per_chromosome = 300 + extra_rows // len(CHROMOSOMES)
    for chromosome, length in CHROMOSOMES.items():
        step = length // per_chromosome
        position = rng.randrange(1, step)
        for _ in range(per_chromosome):
            # P uniform on (0, 1] raised to a power: the power sets lambda.
            p = (1.0 - rng.random()) ** inflation
            rows.append([chromosome, position, p])
            position += step - 1000 + rng.randrange(2000)
    for chromosome, index, height in peaks:
        base = [i for i, r in enumerate(rows) if r[0] == chromosome][0] + index
        rows[base][2] = 10 ** -(8 + height)
        for d, h in ((-2, 0.5), (-1, 1.2), (1, 1.0), (2, 0.3)):
            rows[base + d][2] = 10 ** -(7.5 + h * height / 4)
    if len(rows) % 2 == 0:
        rows.pop()  # an odd count: the median is one row's P, with no mean of two to round
    return rows


def write_study(path, rows):
    with open(path, "w", encoding="utf-8") as f:
        f.write("chr\tpos\tpval\n")
        for chromosome, position, p in rows:
            f.write(f"{chromosome}\t{position}\t{p:.6g}\n")


def read_back(path):
    """The rows as written (P after its %.6g rounding), for the expectations."""
    with open(path, encoding="utf-8") as f:
        next(f)
        return [(c, int(pos), float(p)) for c, pos, p in (line.split("\t") for line in f)]


def expected(rows):
    normal = statistics.NormalDist()

    def upper_chisq1(p):  # qchisq(p, 1, lower.tail = FALSE)
        return normal.inv_cdf(1.0 - p / 2.0) ** 2

    median = statistics.median(r[2] for r in rows)
    lam = upper_chisq1(median) / upper_chisq1(0.5)
    # Greedy clumping: the smallest P not yet in a locus starts one; equal P goes to the
    # earlier row; every point below the threshold on its chromosome within CLUMP joins.
    below = sorted((r[2], i) for i, r in enumerate(rows) if r[2] < THRESHOLD)
    taken = set()
    loci = []
    for p, i in below:
        if i in taken:
            continue
        chromosome, position, _ = rows[i]
        loci.append(i)
        for _, j in below:
            if rows[j][0] == chromosome and abs(rows[j][1] - position) <= CLUMP:
                taken.add(j)
    top = rows[loci[0]] if loci else None
    leads = [f"{rows[i][0]}:{rows[i][1]}" for i in loci]
    return {"lambda": lam, "points": len(rows), "loci": len(loci), "top": top, "leads": leads}


def make_studies(folder):
    rng = random.Random(20251216)
    truth = {}
    names = [f"pheno_{k:02d}" for k in range(17)] + [HOSTILE, SPACED]
    for k, name in enumerate(names):
        count = 0 if name == NO_LEADS else 1 + k % 3
        chromosomes = list(CHROMOSOMES)
        peaks = [(chromosomes[(k + j) % 4], 40 + 90 * j, 1 + k * 0.7 + j * 3.1) for j in range(count)]
        if k % 5 == 1:
            peaks.append((peaks[0][0], peaks[0][1] + 25, 0.4))  # same chromosome, > 500 kb on
        inflation = 0.8 + 0.5 * rng.random()
        path = os.path.join(folder, name + ".txt")
        write_study(path, make_study(rng, peaks, inflation, 2 * k))
        truth[name] = expected(read_back(path))
    # A file quorvel refuses: no chromosome, position or p-value column.
    with open(os.path.join(folder, REFUSED + ".txt"), "w", encoding="utf-8") as f:
        f.write("alpha beta gamma\nfoo bar baz\nqux quux corge\n")
    truth[REFUSED] = None
    # Not a study: the pattern is {study}.txt and sub-folders are not taken.
    os.mkdir(os.path.join(folder, "old"))
    write_study(os.path.join(folder, "old", "pheno_99.txt"), [["1", 1, 0.5], ["1", 2, 0.5]])
    write_study(os.path.join(folder, "notes.tsv"), [["1", 1, 0.5], ["1", 2, 0.5]])
    return truth


# ---- the page ---------------------------------------------------------------------------------

ROWS_JS = """
return Array.from(document.querySelectorAll('#studies tbody tr')).map(function (tr) {
  var cell = function (c) { return tr.querySelector('td.' + c); };
  var top = cell('top');
  return {
    cls: tr.className,
    study: cell('study').textContent,
    lambda: cell('lambda').textContent,
    points: cell('points').textContent,
    loci: cell('loci').textContent,
    locus: top.querySelector('.locus') ? top.querySelector('.locus').textContent : '',
    p: top.querySelector('.p') ? top.querySelector('.p').textContent : '',
    top: top.textContent,
    status: cell('status').textContent
  };
});
"""

IMAGES_JS = """
return Array.from(document.images).map(function (img) {
  return {src: img.src, cls: img.className, complete: img.complete, width: img.naturalWidth};
});
"""


def number_or_none(text):
    text = text.replace(",", "").replace("P = ", "").strip()
    return float(text) if text else None


def sort_value(row, key):
    if key == "study":
        return row["study"]
    if key == "status":
        return row["status"].split(":")[0]
    if key == "top":
        return number_or_none(row["p"])
    return number_or_none(row[key])


def expected_order(rows, key, descending):
    """Names in the order a sort by KEY must give: empty cells last in name order either
    way, equal values in name order."""
    filled = [r for r in rows if sort_value(r, key) is not None]
    empty = [r for r in rows if sort_value(r, key) is None]
    filled.sort(key=lambda r: r["study"])
    filled.sort(key=lambda r: sort_value(r, key), reverse=descending)
    empty.sort(key=lambda r: r["study"])
    return [r["study"] for r in filled + empty]


def main():
    parser = argparse.ArgumentParser()
    for option in ("--quorvel", "--source", "--snakemake", "--chromium", "--chromedriver"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="quorvel-workflow.")
    try:
        return run(args, work)
    finally:
        if os.environ.get("QUORVEL_WORKFLOW_KEEP"):
            print(f"kept {work}")
        else:
            shutil.rmtree(work, ignore_errors=True)


def run(args, work):
    inputs = os.path.join(work, "in")
    site = os.path.join(work, "site")
    os.mkdir(inputs)
    truth = make_studies(inputs)
    check(len(truth) == 20, f"20 studies generated, not {len(truth)}")

    started = time.monotonic()
    result = snakemake(args, work, inputs, site,
                       *(f"{key}={value}" for key, value in FIGURE_CONFIG.items()))
    print(f"snakemake --cores 2 over 20 studies: status {result.returncode}, "
          f"{time.monotonic() - started:.1f} s")
    if not check(result.returncode == 0, "snakemake finished with status 0"):
        print(result.stdout[-4000:], result.stderr[-4000:], sep="\n")
        return 1
    index = os.path.join(site, "index.html")
    if not check(os.path.isfile(index), "index.html written"):
        return 1
    studies = sorted(os.listdir(os.path.join(site, "studies")))
    check(studies == sorted(truth), f"one folder per study of the input folder itself: {studies}")
    check_files(site, truth)

    # What quorvel says of the refused file on its own, in the study rule's run (whose regional
    # plots read the file apart from the pictures), which the page must show.
    os.mkdir(os.path.join(work, "r"))
    refused = subprocess.run(
        [args.quorvel, "--format", "auto", "--plot", os.path.join(work, "r.png"),
         "--qq", os.path.join(work, "r.qq.png"), "--leads", os.path.join(work, "r.tsv"),
         "--regional", os.path.join(work, "r") + "/", os.path.join(inputs, REFUSED + ".txt")],
        capture_output=True, text=True)
    check(refused.returncode == 1 and refused.stderr.strip(), "quorvel refuses the bad file")

    check_braces(args, work)
    check_genes_and_panel(args, work)

    profile = os.path.join(work, "chromium-profile")
    options = webdriver.ChromeOptions()
    options.binary_location = args.chromium
    for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                 "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", f"--user-data-dir={profile}",
                 "--window-size=1400,1000"):
        options.add_argument(flag)
    driver = webdriver.Chrome(service=Service(args.chromedriver), options=options)
    try:
        check_page(driver, index, truth, refused.stderr.strip())
    finally:
        driver.quit()
    if failures:
        print(f"{len(failures)} checks failed")
        return 1
    print("every check passed")
    return 0


def pixels(mm, dpi):
    return round(mm / 25.4 * dpi)


def pdf_page_points(path):
    """The width and height in points of a PDF's one page, from its /MediaBox."""
    data = contents(path) or b""
    match = re.search(rb"/MediaBox\s*\[\s*([-0-9.]+)\s+([-0-9.]+)\s+([-0-9.]+)\s+([-0-9.]+)", data)
    if not data.startswith(b"%PDF-") or not match:
        return None
    x0, y0, x1, y1 = (float(v) for v in match.groups())
    return x1 - x0, y1 - y0


def check_files(site, truth):
    """The figures and the regional plots on disk: four figures a drawn study (the Manhattan
    PDF at the page size asked for), none for the refused file, and one regional plot per
    lead worked out from the data, named by its chromosome and position."""
    for name, want in truth.items():
        figures = os.path.join(site, "figures", name)
        regional = os.path.join(site, "studies", name, "regional")
        if want is None:
            check(not any(os.path.isfile(os.path.join(figures, f)) for f in
                          ("manhattan.png", "manhattan.pdf", "qq.png", "qq.svg")),
                  f"{name}: no figure of a refused file")
            continue
        for f in ("manhattan.png", "manhattan.pdf", "qq.png", "qq.svg"):
            check(os.path.isfile(os.path.join(figures, f)) and os.path.getsize(os.path.join(figures, f)) > 0,
                  f"{name}: figures/{f} written")
        size = pdf_page_points(os.path.join(figures, "manhattan.pdf"))
        width, height = (mm / 25.4 * 72 for mm in FIGURE_MM["manhattan"])
        check(size is not None and abs(size[0] - width) <= 1 and abs(size[1] - height) <= 1,
              f"{name}: the PDF's page is {size} points ({width:.1f} x {height:.1f} asked)")
        pictures = listing(regional)
        named = sorted("chr{}_{}.png".format(*lead.split(":")) for lead in want["leads"])
        check(pictures == named, f"{name}: regional plots {pictures} (worked out: {named})")
    print("files: four figures a drawn study, a regional plot per lead")


def check_braces(args, work):
    """Snakemake takes braces in any path for a wildcard: a file named with them must not stop
    the run, and the index must still list it, as not drawn and why."""
    inputs = os.path.join(work, "braces")
    site = os.path.join(work, "braces-site")
    os.mkdir(inputs)
    rows = [["1", 1000, 0.5], ["1", 2000, 0.25], ["2", 500, 0.75]]
    for name in ("a{b}", "plain"):
        write_study(os.path.join(inputs, name + ".txt"), rows)
    result = snakemake(args, work, inputs, site)
    if not check(result.returncode == 0, "a file named with braces does not stop the run"):
        print(result.stderr[-2000:])
        return
    with open(os.path.join(site, "index.html"), encoding="utf-8") as f:
        page = f.read()
    check('<tr class="failed" data-study="a{b}">' in page and "rename the file" in page,
          "the file named with braces is listed as not drawn, with the reason")
    check('<tr class="ok" data-study="plain">' in page, "the other file is drawn")
    print("braces: a file named a{b}.txt is listed as not drawn, the run goes on")


def snakemake(args, work, inputs, site, *settings):
    return subprocess.run(
        [args.snakemake, "-s", os.path.join(args.source, "workflow", "Snakefile"),
         "--directory", work, "--cores", "2",
         "--config", f"input_dir={inputs}", f"output_dir={site}", f"quorvel={args.quorvel}",
         *settings],
        capture_output=True, text=True)


def contents(path):
    """The bytes of PATH, or None when there is no such file."""
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


def same_bytes(a, b):
    return contents(a) is not None and contents(a) == contents(b)


def listing(folder):
    return sorted(os.listdir(folder)) if os.path.isdir(folder) else []


def check_genes_and_panel(args, work):
    """The gene file and the LD panel of the settings reach quorvel: the example study's
    regional plots and annotated figure are those quorvel draws with them (and not those it
    draws without the panel), its lead table has the genes, and the regional page names the
    lead's gene. A gene file that is missing stops the workflow before any study runs."""
    examples = os.path.join(args.source, "examples")
    genes = os.path.join(examples, "example_genes.gtf.gz")
    panel = os.path.join(examples, "example_panel.vcf.gz")
    inputs = os.path.join(work, "annotated")
    site = os.path.join(work, "annotated-site")
    os.mkdir(inputs)
    data = os.path.join(inputs, "example.txt")
    shutil.copy(os.path.join(examples, "example_gwas.txt"), data)

    missing = os.path.join(work, "no-such-genes.gtf")
    result = snakemake(args, work, inputs, site, f"genes={missing}")
    check(result.returncode != 0 and "genes=" in result.stderr and "no such file" in result.stderr
          and not os.path.exists(site),
          f"a missing gene file stops the workflow before any study, naming the key "
          f"(status {result.returncode})")

    result = snakemake(args, work, inputs, site, f"genes={genes}", f"ld_ref={panel}",
                       "figure_annotate=3", "figure_dpi=50")
    if not check(result.returncode == 0, "the run with a gene file and a panel finishes"):
        print(result.stderr[-3000:])
        return
    study = os.path.join(site, "studies", "example")
    check(contents(os.path.join(study, "status")) == b"0\n",
          "the example study is drawn with genes and panel")
    header, first = ((contents(os.path.join(study, "leads.tsv")) or b"\n").decode()
                     .split("\n") + [""])[:2]
    header, first = header.split("\t"), first.split("\t") + ["", "", ""]
    gene = header.index("Gene") if "Gene" in header else None
    check(gene is not None and header[gene + 1:gene + 2] == ["Distance"],
          f"the lead table has the genes: {header}")

    # The same pictures by quorvel itself, with the options the settings stand for.
    alone = os.path.join(work, "annotated-alone")
    bare = os.path.join(work, "annotated-bare")
    for folder, extra in ((alone, ["--ld-ref", panel]), (bare, [])):
        os.mkdir(folder)
        subprocess.run([args.quorvel, "--format", "auto", "--regional", folder + "/", "--genes", genes,
                        *extra, "--threshold", "5e-8", "--clump-kb", "500", "--", data],
                       capture_output=True, check=False)
    pictures = listing(os.path.join(study, "regional"))
    check(pictures and pictures == listing(alone),
          f"a regional plot per lead: {pictures}")
    check(all(same_bytes(os.path.join(study, "regional", p), os.path.join(alone, p)) for p in pictures),
          "the regional plots are quorvel's with --genes and --ld-ref")
    strongest = f"chr{first[0]}_{first[1]}.png"  # the panel's region is around it
    check(strongest in pictures and not same_bytes(os.path.join(study, "regional", strongest),
                                                   os.path.join(bare, strongest)),
          f"{strongest} is coloured by the panel (it differs from the plot without it)")
    figure = os.path.join(work, "annotated-figure.png")
    subprocess.run([args.quorvel, "--format", "auto", "--figure", "--plot", figure,
                    "--width", "180mm", "--height", "90mm", "--dpi", "50", "--annotate", "3",
                    "--genes", genes, "--", data], capture_output=True, check=False)
    check(same_bytes(os.path.join(site, "figures", "example", "manhattan.png"), figure),
          "the Manhattan figure is quorvel's with --annotate 3 and --genes")

    page = (contents(os.path.join(site, "regional", "example.html")) or b"").decode()
    named = first[gene] if gene is not None else None
    check(f'<span class="locus">{first[0]}:{first[1]}</span> P = {first[2]} <i class="gene">{named}</i>'
          in page, f"the regional page names the strongest lead's gene, {named}")
    print(f"genes and panel: {len(pictures)} regional plots as quorvel draws them with both")


def check_page(driver, index, truth, refused_message):
    url = "file://" + urllib.request.pathname2url(index)
    wait = WebDriverWait(driver, 20)

    # A link with a sort in its fragment opens sorted.
    driver.get(url + "#sort=-lambda")
    rows = driver.execute_script(ROWS_JS)
    check(len(rows) == 20, f"20 rows, not {len(rows)}")
    check([r["study"] for r in rows] == expected_order(rows, "lambda", True),
          "#sort=-lambda opens with lambda descending, the failed study last")

    by_name = {r["study"]: r for r in rows}
    check(sorted(by_name) == sorted(truth), f"one row per study, names as the files have them: {sorted(by_name)}")
    check(driver.execute_script("return window.pwned === undefined"), "no markup of a name runs")

    for name, want in truth.items():
        row = by_name.get(name)
        if row is None:
            continue
        if want is None:
            check(row["cls"] == "failed", f"{name}: shown as failed")
            check(row["status"] == "failed: " + refused_message,
                  f"{name}: quorvel's message shown: {row['status']!r}")
            check(row["lambda"] == row["loci"] == row["top"] == "", f"{name}: no figures")
            continue
        check(row["cls"] == "ok" and row["status"] == "ok", f"{name}: shown as drawn ({row['status']!r})")
        lam = number_or_none(row["lambda"])
        # quorvel prints 6 significant digits
        check(lam is not None and abs(lam - want["lambda"]) <= 1e-5 * want["lambda"],
              f"{name}: lambda {row['lambda']} (worked out: {want['lambda']:.6f})")
        check(number_or_none(row["points"]) == want["points"],
              f"{name}: {row['points']} variants (written: {want['points']})")
        check(number_or_none(row["loci"]) == want["loci"],
              f"{name}: {row['loci']} loci (worked out: {want['loci']})")
        if want["top"] is None:
            check(row["top"] == "none below the threshold", f"{name}: no top hit ({row['top']!r})")
        else:
            chromosome, position, p = want["top"]
            check(row["locus"] == f"{chromosome}:{position}",
                  f"{name}: top hit {row['locus']} (worked out: {chromosome}:{position})")
            shown = number_or_none(row["p"])
            check(shown is not None and abs(shown - p) <= 1e-5 * p,
                  f"{name}: top hit's {row['p']} (written: {p:.6g})")
    print(f"rows: {len(rows)} with lambda, variants, loci and top hit as worked out from the data")

    # Clicks on each column's name: ascending, then descending on the second click.
    keys = ["study", "lambda", "points", "loci", "top", "status"]
    for key in keys:
        for descending in (False, True):
            driver.find_element(By.CSS_SELECTOR, f'th[data-key="{key}"] button').click()
            state = "descending" if descending else "ascending"
            try:
                wait.until(lambda d: d.find_element(
                    By.CSS_SELECTOR, f'th[data-key="{key}"]').get_attribute("aria-sort") == state)
            except Exception:
                check(False, f"a click on {key} sorts {state}")
                continue
            rows = driver.execute_script(ROWS_JS)
            order = [r["study"] for r in rows]
            want = expected_order(rows, key, descending)
            check(order == want, f"{key} {state}: {order} (expected {want})")
            if key != "study" or descending:
                check(order != sorted(order), f"{key} {state}: the rows left in name order")
    print(f"sorting: {len(keys)} columns, ascending and descending, checked")

    # Every picture loads. They load lazily: each is brought into view, as a person scrolling
    # down would, and must then load with its real width.
    count = driver.execute_script("return document.images.length")
    check(count == 2 * 19, f"two pictures a drawn study: {count}")
    for k in range(count):
        driver.execute_script("document.images[arguments[0]].scrollIntoView()", k)
        try:
            wait.until(lambda d: d.execute_script("return document.images[arguments[0]].complete", k))
        except Exception:
            check(False, f"picture {k} loads once in view")
    images = driver.execute_script(IMAGES_JS)
    for image in images:
        width = {"manhattan": 1536, "qq": 800}.get(image["cls"])
        check(image["width"] == width, f"{image['src']} loaded, {image['width']} pixels wide")
    print(f"pictures: {len(images)} loaded")

    # Every link leads to a file of its study.
    links = driver.execute_script(
        "return Array.from(document.links).map(function (a) { return a.href; })")
    with_leads = sum(1 for want in truth.values() if want and want["loci"])
    check(len(links) == 7 * 19 + with_leads,
          f"seven links a drawn study (pictures, lead table, four figures), one more with leads: "
          f"{len(links)}")
    for href in links:
        path = urllib.request.url2pathname(urllib.parse.urlparse(href).path)
        study = os.path.basename(os.path.dirname(path))
        if study == "regional":  # the study's page of regional plots
            study = os.path.basename(path)[:-len(".html")]
        check(os.path.isfile(path) and study in truth, f"link {href} opens a study's file")
    print(f"links: {len(links)} lead to the studies' files")

    check_figure_links(driver, truth)
    check_regional_pages(driver, url, truth)


# Loads each figure link of the page as a picture, as the browser shows it when the link is
# followed; the width it loads with, or 0 when it does not load.
FIGURES_JS = """
var done = arguments[arguments.length - 1];
var links = Array.from(document.querySelectorAll('#studies td.figures a'));
var rows = links.map(function (a) {
  return {study: a.closest('tr').dataset.study, text: a.textContent, href: a.href, width: 0};
});
var left = rows.length;
if (!left) done(rows);
rows.forEach(function (row) {
  if (/\\.pdf$/.test(row.href)) { if (!--left) done(rows); return; }
  var img = new Image();
  img.onload = function () { row.width = img.naturalWidth; if (!--left) done(rows); };
  img.onerror = function () { if (!--left) done(rows); };
  img.src = row.href;
});
"""


def check_figure_links(driver, truth):
    """The figures' links of each drawn study: the two PNGs load at the size and dpi of the
    settings, the SVG loads, the PDF link names the study's PDF."""
    driver.set_script_timeout(60)
    rows = driver.execute_async_script(FIGURES_JS)
    dpi = FIGURE_CONFIG["figure_dpi"]
    want_width = {
        "Manhattan PNG": pixels(FIGURE_MM["manhattan"][0], dpi),
        "QQ PNG": pixels(FIGURE_MM["qq"][0], dpi),
    }
    by_study = {}
    for row in rows:
        by_study.setdefault(row["study"], []).append(row)
    for name, want in truth.items():
        links = by_study.get(name, [])
        if want is None:
            check(not links, f"{name}: no figure links for a refused file")
            continue
        check([r["text"] for r in links] == ["Manhattan PNG", "Manhattan PDF", "QQ PNG", "QQ SVG"],
              f"{name}: figure links {[r['text'] for r in links]}")
        for r in links:
            path = urllib.request.url2pathname(urllib.parse.urlparse(r["href"]).path)
            if r["text"] in want_width:
                check(r["width"] == want_width[r["text"]],
                      f"{name}: {r['text']} loads {r['width']} pixels wide (asked: {want_width[r['text']]})")
            elif r["text"] == "QQ SVG":
                check(r["width"] > 0, f"{name}: the QQ SVG loads as a picture")
            else:
                check(path.endswith(os.path.join("figures", name, "manhattan.pdf")),
                      f"{name}: the PDF link opens its PDF: {path}")
    print(f"figures: {len(rows)} links, the pictures load at the size asked")


REGIONAL_JS = """
return Array.from(document.querySelectorAll('#regional figure')).map(function (f) {
  var img = f.querySelector('img');
  return {locus: f.querySelector('.locus').textContent, caption: f.querySelector('figcaption').textContent,
          src: img.src, complete: img.complete, width: img.naturalWidth};
});
"""


def check_regional_pages(driver, url, truth):
    """Each drawn study's regional cell: the number of its leads, a link to its page where the
    plots stand in the leads' order (strongest first), each loading, under its locus; none
    for the study without leads."""
    wait = WebDriverWait(driver, 20)
    driver.get(url)
    cells = driver.execute_script(
        "return Array.from(document.querySelectorAll('#studies tbody tr')).map(function (tr) {"
        "  var td = tr.querySelector('td.regional'), a = td && td.querySelector('a');"
        "  return {study: tr.dataset.study, text: td ? td.textContent : null,"
        "          href: a ? a.href : ''}; });")
    pages = 0
    for cell in cells:
        want = truth.get(cell["study"])
        if want is None:
            check(cell["text"] == "" and not cell["href"], f"{cell['study']}: no regional cell when failed")
            continue
        if not want["loci"]:
            check(cell["text"] == "none" and not cell["href"], f"{cell['study']}: no regional plot ({cell['text']!r})")
            continue
        count = want["loci"]
        if not check(cell["text"] == f"{count} plot{'s' if count != 1 else ''}" and cell["href"],
                     f"{cell['study']}: regional cell {cell['text']!r} linked ({count} leads worked out)"):
            continue
        driver.get(cell["href"])
        pages += 1
        figures = driver.execute_script(REGIONAL_JS)
        check([f["locus"] for f in figures] == want["leads"],
              f"{cell['study']}: regional page's loci {[f['locus'] for f in figures]} (worked out: {want['leads']})")
        for k in range(len(figures)):
            driver.execute_script("document.images[arguments[0]].scrollIntoView()", k)
            try:
                wait.until(lambda d: d.execute_script("return document.images[arguments[0]].complete", k))
            except Exception:
                check(False, f"{cell['study']}: regional plot {k} loads once in view")
        for f in driver.execute_script(REGIONAL_JS):
            check(f["width"] == REGIONAL_WIDTH, f"{f['src']} loaded, {f['width']} pixels wide")
        check(driver.execute_script("return window.pwned === undefined"), "no markup of a name runs")
    print(f"regional: {pages} pages, each plot under its lead, in the leads' order, loaded")


if __name__ == "__main__":
    sys.exit(main())
