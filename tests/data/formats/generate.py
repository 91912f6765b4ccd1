#!/usr/bin/env python3
"""Writes one small results file per summary-statistics format, as that tool writes it (its
header, delimiter, padding, comment lines and chromosome coding), and beside each a file
NAME.truth with the rows it holds: label, position and -log10 P of every row that has a
p-value, one tab-separated line each, in file order.

The rows are the same synthetic association results for every format: 3 chromosomes of
33 to 34 rows, positions ascending, p-values spread over (1e-14, 1), a few missing. The
-log10 P of the truth is worked out from the text written into the file (for files that hold
-log10 P, it is that text).

    python3 tests/data/formats/generate.py      # rewrites the files beside this script
"""

import math
import os
import random

HERE = os.path.dirname(os.path.abspath(__file__))
BASES = "ACGT"


def make_rows():
    rng = random.Random(13)
    rows = []
    for chrom in range(3):
        pos = rng.randint(10_000, 60_000)
        for i in range(34 if chrom == 0 else 33):
            pos += rng.randint(1_000, 90_000)
            u = rng.random()
            if i == 17:
                p = 10 ** -rng.uniform(8, 14)  # a peak
            elif i in (9, 10):
                p = 10 ** -rng.uniform(4, 7)
            else:
                p = u ** 2 if u > 1e-3 else 0.5
            missing = chrom == 1 and i == 5
            ref = rng.choice(BASES)
            alt = rng.choice([b for b in BASES if b != ref])
            af = round(rng.uniform(0.01, 0.6), 4)
            beta = round(rng.gauss(0, 0.05), 4)
            se = round(abs(rng.gauss(0.02, 0.005)) + 0.005, 4)
            rs = "rs%d" % rng.randint(1_000, 99_999_999)
            rows.append(dict(chrom=chrom, pos=pos, p=p, missing=missing, ref=ref, alt=alt,
                             af=af, beta=beta, se=se, rs=rs, n=5000 - rng.randint(0, 40)))
    return rows


ROWS = make_rows()


def mlog10(text):
    return -math.log10(float(text))


def write(name, lines, truth):
    with open(os.path.join(HERE, name), "w", newline="") as f:
        f.write("".join(line + "\n" for line in lines))
    with open(os.path.join(HERE, name + ".truth"), "w", newline="") as f:
        for label, pos, value in truth:
            f.write("%s\t%d\t%r\n" % (label, pos, value))


def simple(name, header, sep, labels, fields, ptext, minus_log10=False, comments=(),
           trailer=(), na="NA"):
    """A file of one header line and one line per row; `fields(row, label, ptext)` gives the
    row's fields and `ptext(p)` the p-value (or -log10 P) as the tool writes it."""
    lines = list(comments) + [sep.join(header)]
    truth = []
    for r in ROWS:
        label = labels[r["chrom"]]
        text = na if r["missing"] else ptext(r["p"])
        lines.append(sep.join(str(f) for f in fields(r, label, text)))
        if not r["missing"]:
            truth.append((label, r["pos"], float(text) if minus_log10 else mlog10(text)))
    lines += list(trailer)
    write(name, lines, truth)


def g(digits):
    return lambda p: "%.*g" % (digits, p)


def neglog(digits):
    return lambda p: "%.*f" % (digits, -math.log10(p))


def plink19():
    # plink --assoc: right-justified columns, each followed by one space.
    widths = [4, 12, 10, 4, 8, 8, 4, 12, 12, 12]
    header = ["CHR", "SNP", "BP", "A1", "F_A", "F_U", "A2", "CHISQ", "P", "OR"]

    def line(fields):
        return "".join(str(f).rjust(w) + " " for f, w in zip(fields, widths))

    labels = ["1", "2", "23"]  # X is 23 in PLINK's numeric coding
    lines = [line(header)]
    truth = []
    for r in ROWS:
        label = labels[r["chrom"]]
        text = "NA" if r["missing"] else "%.4g" % r["p"]
        chisq = "NA" if r["missing"] else "%.4g" % (-2 * math.log(r["p"]))
        lines.append(line([label, r["rs"], r["pos"], r["alt"], "%.4g" % r["af"],
                           "%.4g" % (r["af"] * 0.9), r["ref"], chisq, text,
                           "%.4g" % math.exp(r["beta"])]))
        if not r["missing"]:
            truth.append((label, r["pos"], mlog10(text)))
    write("plink19.assoc", lines, truth)


def vcf():
    study = "ukb-b-1234"
    meta = [
        "##fileformat=VCFv4.2",
        '##FILTER=<ID=PASS,Description="All filters passed">',
        '##INFO=<ID=AF,Number=A,Type=Float,Description="Allele Frequency">',
        '##FORMAT=<ID=ES,Number=A,Type=Float,Description="Effect size estimate relative '
        'to the alternative allele">',
        '##FORMAT=<ID=SE,Number=A,Type=Float,Description="Standard error of effect size '
        'estimate">',
        '##FORMAT=<ID=LP,Number=A,Type=Float,Description="-log10 p-value for effect '
        'estimate">',
        '##FORMAT=<ID=AF,Number=A,Type=Float,Description="Alternate allele frequency in the '
        'association study">',
        '##FORMAT=<ID=ID,Number=1,Type=String,Description="Study variant identifier">',
        "##META=<ID=TotalVariants,Number=1,Type=Integer,Description=\"Total number of "
        "variants in input\">",
        "##SAMPLE=<ID=%s,TotalVariants=100,VariantsNotRead=0,HarmonisedVariants=100,"
        "StudyType=Continuous>" % study,
        "##contig=<ID=1,length=249250621,assembly=HG19/GRCh37>",
        "##contig=<ID=2,length=243199373,assembly=HG19/GRCh37>",
        "##contig=<ID=X,length=155270560,assembly=HG19/GRCh37>",
        "##fileDate=20201215",
        "##source=gwas2vcf",
        "#" + "\t".join(["CHROM", "POS", "ID", "REF", "ALT", "QUAL", "FILTER", "INFO",
                         "FORMAT", study]),
    ]
    labels = ["1", "2", "X"]
    lines = list(meta)
    truth = []
    for r in ROWS:
        label = labels[r["chrom"]]
        if r["missing"]:  # a variant without a p-value has no LP in its FORMAT
            fmt, sample = "ES:SE:AF:ID", "%g:%g:%g:%s" % (r["beta"], r["se"], r["af"], r["rs"])
        else:
            lp = "%.5g" % -math.log10(r["p"])
            fmt = "ES:SE:LP:AF:ID"
            sample = "%g:%g:%s:%g:%s" % (r["beta"], r["se"], lp, r["af"], r["rs"])
            truth.append((label, r["pos"], float(lp)))
        lines.append("\t".join([label, str(r["pos"]), r["rs"], r["ref"], r["alt"], ".",
                                "PASS", "AF=%g" % r["af"], fmt, sample]))
    write("opengwas.vcf", lines, truth)


def main():
    plink19()
    simple("qqman.gwas", ["SNP", "CHR", "BP", "P"], "\t", ["1", "2", "3"],
           lambda r, l, t: [r["rs"], l, r["pos"], t], g(7))
    simple("regenie.regenie",
           ["CHROM", "GENPOS", "ID", "ALLELE0", "ALLELE1", "A1FREQ", "INFO", "N", "TEST",
            "BETA", "SE", "CHISQ", "LOG10P"], " ", ["1", "2", "23"],
           lambda r, l, t: [l, r["pos"], "%s:%d:%s:%s" % (l, r["pos"], r["ref"], r["alt"]),
                            r["ref"], r["alt"], r["af"], 1, r["n"], "ADD", r["beta"],
                            r["se"], "%g" % (r["beta"] / r["se"]) ** 2, t],
           neglog(6), minus_log10=True)
    simple("saige.txt",
           ["CHR", "POS", "MarkerID", "Allele1", "Allele2", "AC_Allele2", "AF_Allele2",
            "MissingRate", "BETA", "SE", "Tstat", "var", "p.value", "p.value.NA",
            "Is.SPA.converge"], " ", ["chr1", "chr2", "chr3"],
           lambda r, l, t: [l, r["pos"], "%s:%d:%s:%s" % (l, r["pos"], r["ref"], r["alt"]),
                            r["ref"], r["alt"], int(r["af"] * 2 * r["n"]), r["af"], 0,
                            r["beta"], r["se"], "%g" % (r["beta"] / r["se"] ** 2),
                            "%g" % (1 / r["se"] ** 2), t, t, 1], g(12))
    simple("bolt.stats",
           ["SNP", "CHR", "BP", "GENPOS", "ALLELE1", "ALLELE0", "A1FREQ", "F_MISS", "BETA",
            "SE", "P_BOLT_LMM_INF", "P_BOLT_LMM"], "\t", ["1", "2", "23"],
           lambda r, l, t: [r["rs"], l, r["pos"], "%.6f" % (r["pos"] / 1e6), r["alt"],
                            r["ref"], r["af"], "0.001", r["beta"], r["se"],
                            "%.1E" % min(1.0, float(t) * 1.3) if t != "NA" else "NA", t],
           lambda p: "%.1E" % p)
    simple("gemma.assoc.txt",
           ["chr", "rs", "ps", "n_miss", "allele1", "allele0", "af", "beta", "se", "logl_H1",
            "l_remle", "p_wald"], "\t", ["1", "2", "3"],
           lambda r, l, t: [l, r["rs"], r["pos"], 0, r["alt"], r["ref"], "%.3f" % r["af"],
                            "%e" % r["beta"], "%e" % r["se"], "%e" % -1523.4, "%e" % 4.8, t],
           lambda p: "%e" % p)
    simple("snptest.out",
           ["alternate_ids", "rsid", "chromosome", "position", "alleleA", "alleleB", "index",
            "average_maximum_posterior_call", "info", "cohort_1_AA", "cohort_1_AB",
            "cohort_1_BB", "cohort_1_NULL", "all_AA", "all_AB", "all_BB", "all_NULL",
            "all_total", "all_maf", "missing_data_proportion", "frequentist_add_pvalue",
            "frequentist_add_info", "frequentist_add_beta_1", "frequentist_add_se_1",
            "comment"], " ", ["01", "02", "03"],
           lambda r, l, t: ["---", r["rs"], l, r["pos"], r["ref"], r["alt"], 0, 0.998, 1,
                            2500, 2000, 500, 0, 2500, 2000, 500, 0, 5000, r["af"], 0, t, 1,
                            r["beta"], r["se"], "NA"], g(6),
           comments=["# SNPTEST v2.5.4", "#",
                     "# Command line: snptest_v2.5.4 -data study.bgen study.sample "
                     "-o snptest.out -frequentist 1 -method score -pheno bmi",
                     "# Analysis began: Tue Dec 15 09:41:02 2026"],
           trailer=["# Completed successfully at Tue Dec 15 09:41:09 2026"])
    simple("metal.tbl",
           ["MarkerName", "Allele1", "Allele2", "Weight", "Zscore", "P-value", "Direction"],
           "\t", ["", "", ""],
           lambda r, l, t: [r["rs"], r["alt"].lower(), r["ref"].lower(), "%.2f" % r["n"],
                            "%.3f" % (r["beta"] / r["se"]), t, "+-+"], g(4))
    simple("gwas_ssf.tsv",
           ["chromosome", "base_pair_location", "effect_allele", "other_allele", "beta",
            "standard_error", "effect_allele_frequency", "p_value", "variant_id", "rsid"],
           "\t", ["1", "2", "23"],
           lambda r, l, t: [l, r["pos"], r["alt"], r["ref"], r["beta"], r["se"], r["af"], t,
                            "%s_%d_%s_%s" % (l, r["pos"], r["ref"], r["alt"]), r["rs"]],
           g(6))
    simple("gwas_harmonised.h.tsv",
           ["hm_variant_id", "hm_rsid", "hm_chrom", "hm_pos", "hm_other_allele",
            "hm_effect_allele", "hm_beta", "hm_odds_ratio", "hm_ci_lower", "hm_ci_upper",
            "hm_effect_allele_frequency", "hm_code", "variant_id", "p_value", "chromosome",
            "base_pair_location", "other_allele", "effect_allele", "beta", "standard_error",
            "effect_allele_frequency"], "\t", ["1", "2", "X"],
           lambda r, l, t: ["%s_%d_%s_%s" % (l, r["pos"], r["ref"], r["alt"]), r["rs"], l,
                            r["pos"], r["ref"], r["alt"], r["beta"], "NA", "NA", "NA",
                            r["af"], 10, r["rs"], t, l, r["pos"] + 7, r["ref"], r["alt"],
                            r["beta"], r["se"], r["af"]], g(6))
    simple("panukb.tsv",
           ["chr", "pos", "ref", "alt", "af_meta_hq", "beta_meta_hq", "se_meta_hq",
            "neglog10_pval_meta_hq", "neglog10_pval_heterogeneity_hq", "af_meta",
            "beta_meta", "se_meta", "neglog10_pval_meta", "neglog10_pval_heterogeneity",
            "af_EUR", "beta_EUR", "se_EUR", "neglog10_pval_EUR", "low_confidence_EUR"], "\t",
           ["1", "2", "X"],
           lambda r, l, t: [l, r["pos"], r["ref"], r["alt"], r["af"], r["beta"], r["se"], t,
                            "%.4f" % 0.31, r["af"], r["beta"], r["se"],
                            "NA" if t == "NA" else "%.4f" % (float(t) * 0.97), "0.2", r["af"],
                            r["beta"], r["se"],
                            "NA" if t == "NA" else "%.4f" % (float(t) * 0.9), "false"],
           neglog(4), minus_log10=True)
    simple("ukb_round2.tsv",
           ["variant", "minor_allele", "minor_AF", "low_confidence_variant",
            "n_complete_samples", "AC", "ytx", "beta", "se", "tstat", "pval"], "\t",
           ["1", "2", "X"],
           lambda r, l, t: ["%s:%d:%s:%s" % (l, r["pos"], r["ref"], r["alt"]), r["alt"],
                            r["af"], "false", 361194, "%.1f" % (r["af"] * 722388),
                            "%.4f" % 81.2, "%e" % r["beta"], "%e" % r["se"],
                            "%e" % (r["beta"] / r["se"]), t], g(6))
    simple("ldsc.sumstats",
           ["SNP", "A1", "A2", "Z", "N"], "\t", ["", "", ""],
           lambda r, l, t: [r["rs"], r["alt"], r["ref"], "%.3f" % (r["beta"] / r["se"]),
                            "%.1f" % r["n"]], g(4))
    vcf()
    # Formats the automatic reading already takes; the dialog recognises them too.
    simple("fastgwa.fastGWA",
           ["CHR", "SNP", "POS", "A1", "A2", "N", "AF1", "BETA", "SE", "P"], "\t",
           ["1", "2", "23"],
           lambda r, l, t: [l, r["rs"], r["pos"], r["alt"], r["ref"], r["n"], r["af"],
                            r["beta"], r["se"], t], g(6))
    simple("plink2.glm.linear",
           ["#CHROM", "POS", "ID", "REF", "ALT", "A1", "TEST", "OBS_CT", "BETA", "SE",
            "T_STAT", "P"], "\t", ["1", "2", "X"],
           lambda r, l, t: [l, r["pos"], r["rs"], r["ref"], r["alt"], r["alt"], "ADD",
                            r["n"], r["beta"], r["se"], "%g" % (r["beta"] / r["se"]), t],
           g(6))
    simple("pheweb.tsv", ["chrom", "pos", "ref", "alt", "rsids", "pval", "beta", "sebeta"],
           "\t", ["1", "2", "X"],
           lambda r, l, t: [l, r["pos"], r["ref"], r["alt"], r["rs"], t, r["beta"], r["se"]],
           g(4))
    simple("finngen.tsv",
           ["#chrom", "pos", "ref", "alt", "rsids", "nearest_genes", "pval", "mlogp", "beta",
            "sebeta", "af_alt", "af_alt_cases", "af_alt_controls"], "\t", ["1", "2", "23"],
           lambda r, l, t: [l, r["pos"], r["ref"], r["alt"], r["rs"], "GENE%d" % r["chrom"],
                            t, "NA" if t == "NA" else "%.5f" % mlog10(t), r["beta"], r["se"],
                            r["af"], r["af"], r["af"]], g(4))
    new_formats()


def new_formats():
    """Formats recognised by their header besides those above, and files of no known format
    that the general guess reads (their marker column "chr:pos" or their usual names)."""
    labels = ["1", "2", "X"]
    # EPACTS (here its EMMAX test): BEGIN = END = the position, MARKER_ID chr:pos_ref/alt_id.
    simple("epacts.epacts",
           ["#CHROM", "BEGIN", "END", "MARKER_ID", "NS", "AC", "CALLRATE", "MAF", "PVALUE",
            "BETA", "SEBETA", "R2"], "\t", labels,
           lambda r, l, t: [l, r["pos"], r["pos"],
                            "%s:%d_%s/%s_%s" % (l, r["pos"], r["ref"], r["alt"], r["rs"]),
                            r["n"], "%.0f" % (2 * r["n"] * r["af"]), "1.00000", r["af"], t,
                            r["beta"], r["se"], "0.0001"], g(5))
    rmw_meta = ["##ProgramName=RareMetalWorker", "##Version=4.15.1", "##Samples=5000",
                "##AnalyzedSamples=4960", "##Families=5000", "##AnalyzedFounders=4960",
                "##Covariates=AGE,SEX", "##GenomicControl=1.012"]
    simple("rmw.singlevar.score.txt",
           ["#CHROM", "POS", "REF", "ALT", "N", "INFORMATIVE", "FOUNDER_AF", "ALL_AF",
            "INFORMATIVE_ALT_AC", "CALL_RATE", "HWE_PVALUE", "N_REF", "N_HET", "N_ALT",
            "U_STAT", "SQRT_V_STAT", "ALT_EFFSIZE", "PVALUE"], "\t", labels,
           lambda r, l, t: [l, r["pos"], r["ref"], r["alt"], r["n"], r["n"], r["af"], r["af"],
                            "%.0f" % (2 * r["n"] * r["af"]), 1, "0.4528", 3000, 1500, 500,
                            "%.3f" % (r["beta"] * 100), "%.3f" % (r["se"] * 500), r["beta"],
                            t], g(6),
           comments=rmw_meta, na="NA")
    simple("raremetal.meta.singlevar.results",
           ["#CHROM", "POS", "REF", "ALT", "N", "POOLED_ALT_AF", "DIRECTION_BY_STUDY",
            "EFFECT_SIZE", "EFFECT_SIZE_SD", "H2", "PVALUE"], "\t", labels,
           lambda r, l, t: [l, r["pos"], r["ref"], r["alt"], 2 * r["n"], r["af"], "+-",
                            r["beta"], r["se"], "0.0002", t], g(6),
           comments=["##Method=SinglePoint", "##STUDY_NUM=2", "##TotalSampleSize=9960"])
    simple("rvtests.SingleScore.assoc",
           ["CHROM", "POS", "REF", "ALT", "N_INFORMATIVE", "AF", "U", "V", "STAT",
            "DIRECTION", "EFFECT", "SE", "PVALUE"], "\t", labels,
           lambda r, l, t: [l, r["pos"], r["ref"], r["alt"], r["n"], r["af"],
                            "%.3f" % (r["beta"] * 100), "%.3f" % (r["se"] * 500),
                            "%.4f" % (r["beta"] / r["se"]) ** 2, "+", r["beta"], r["se"], t],
           g(6))
    # Hail: the locus is "chr:pos" (GRCh38 contigs carry "chr"), alleles a JSON array.
    simple("hail.tsv",
           ["locus", "alleles", "n", "sum_x", "y_transpose_x", "beta", "standard_error",
            "t_stat", "p_value"], "\t", ["chr1", "chr2", "chrX"],
           lambda r, l, t: ["%s:%d" % (l, r["pos"]), '["%s","%s"]' % (r["ref"], r["alt"]),
                            r["n"], "%.1f" % (2 * r["n"] * r["af"]), "%.3f" % (r["beta"] * 9),
                            r["beta"], r["se"], "%.4f" % (r["beta"] / r["se"]), t], g(8))
    simple("hail_contig.tsv",
           ["contig", "position", "alleles", "beta", "standard_error", "neglog10_pval"], "\t",
           labels,
           lambda r, l, t: [l, r["pos"], '["%s","%s"]' % (r["ref"], r["alt"]), r["beta"],
                            r["se"], t], neglog(5), minus_log10=True)
    # OpenGWAS associations as a table: ea/nea, p.
    simple("opengwas_table.tsv",
           ["chr", "position", "rsid", "ea", "nea", "eaf", "beta", "se", "p", "n", "id",
            "trait"], "\t", labels,
           lambda r, l, t: [l, r["pos"], r["rs"], r["alt"], r["ref"], r["af"], r["beta"],
                            r["se"], t, r["n"], "ieu-a-2", "Body mass index"], g(6))
    # LocusZoom's upload format: -log10 P only (once taken for FinnGen by its "#chrom").
    simple("locuszoom.tsv",
           ["#chrom", "pos", "ref", "alt", "neg_log_pvalue", "beta", "stderr_beta",
            "alt_allele_freq"], "\t", labels,
           lambda r, l, t: [l, r["pos"], r["ref"], r["alt"], t, r["beta"], r["se"], r["af"]],
           neglog(4), minus_log10=True)
    # METAL run on markers named chr:pos.
    simple("metal_chrpos.tbl",
           ["MarkerName", "Allele1", "Allele2", "Weight", "Zscore", "P-value", "Direction"],
           "\t", labels,
           lambda r, l, t: ["%s:%d" % (l, r["pos"]), r["alt"].lower(), r["ref"].lower(),
                            "%.2f" % r["n"], "%.3f" % (r["beta"] / r["se"]), t, "+-+"], g(4))
    # No known format: chromosome and position from "Chr:Position" (chr:pos_ref/alt), P from
    # "P.value"; SNPID holds rs numbers.
    simple("guess_chrpos.txt",
           ["SNPID", "Chr:Position", "Allele1", "Allele2", "Effect", "StdErr", "P.value"],
           " ", labels,
           lambda r, l, t: [r["rs"], "%s:%d_%s/%s" % (l, r["pos"], r["ref"], r["alt"]),
                            r["alt"], r["ref"], r["beta"], r["se"], t], g(5))
    # No known format (once taken for Pan-UKB by its chr, pos, ref and alt): the usual names.
    simple("guess_names.tsv",
           ["MarkerName", "chr", "pos", "ref", "alt", "Effect", "StdErr", "pvalue",
            "Direction"], "\t", labels,
           lambda r, l, t: ["%s:%d:%s:%s" % (l, r["pos"], r["ref"], r["alt"]), l, r["pos"],
                            r["ref"], r["alt"], r["beta"], r["se"], t, "++-"], g(5))


if __name__ == "__main__":
    main()
