// The common summary-statistics formats: their table, the general guess, the first lines.
// One concern, recognising a file's columns from its first lines; most of its length is the
// table's data. The reading of a row under the choice found is columnchoice.cpp's.
//
// Each format is known by header fields that its tool always writes (exact names, case
// included), and gives the names of its chromosome, position and p-value columns; where a
// tool writes one of several p-value columns, the first present of a list is taken. A header
// no signature matches gets the general guess (guessColumns), which looks at the values too.

#include "formats.h"

#include "linesource.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorvel {

namespace {

enum class Kind {
    Columns,       // chromosome, position and p-value columns
    Variant,       // chromosome and position from one "chr:pos:ref:alt" column
    Vcf,           // p-value from a FORMAT key of the first sample column
    NoCoordinates, // no chromosome or position: said so, not guessed
};

struct PColumn
{
    QString name;
    bool minusLog10;
};

struct Signature
{
    QString name;
    QStringList required;   // every one of these fields is in the header ("a|b": one of them)
    QStringList firstThree; // when not empty: the header's first three fields, in order
    QStringList chromosome; // the first of these present is taken
    QStringList position;
    QList<PColumn> pvalue;
    QString commentPrefix;
    Kind kind = Kind::Columns;
    QString note; // for formats that cannot be plotted
};

const QList<Signature> &signatures()
{
    static const QList<Signature> table = [] {
        const QString noCoordinates =
            QStringLiteral("%1 results have no chromosome or position column, so they cannot "
                           "be drawn as they are. Choose the columns if the file has them.");
        QList<Signature> t;
        // More specific signatures come before those whose fields they share.
        t.append({QStringLiteral("OpenGWAS VCF"),
                  {QStringLiteral("#CHROM"), QStringLiteral("POS"), QStringLiteral("ID"),
                   QStringLiteral("REF"), QStringLiteral("ALT"), QStringLiteral("FORMAT")},
                  {},
                  {QStringLiteral("#CHROM")},
                  {QStringLiteral("POS")},
                  {},
                  QStringLiteral("##"),
                  Kind::Vcf,
                  {}});
        // EPACTS, also for its EMMAX tests: BEGIN is the position, MARKER_ID "chr:pos_ref/alt".
        t.append({QStringLiteral("EPACTS"),
                  {QStringLiteral("#CHROM"), QStringLiteral("BEGIN"), QStringLiteral("END"),
                   QStringLiteral("MARKER_ID"), QStringLiteral("PVALUE")},
                  {},
                  {QStringLiteral("#CHROM")},
                  {QStringLiteral("BEGIN")},
                  {{QStringLiteral("PVALUE"), false}},
                  {},
                  Kind::Columns,
                  {}});
        // HWE_PVALUE is the Hardy-Weinberg test; PVALUE the association.
        t.append({QStringLiteral("RAREMETALWORKER"),
                  {QStringLiteral("#CHROM"), QStringLiteral("POS"), QStringLiteral("REF"),
                   QStringLiteral("ALT"), QStringLiteral("U_STAT"), QStringLiteral("SQRT_V_STAT"),
                   QStringLiteral("PVALUE")},
                  {},
                  {QStringLiteral("#CHROM")},
                  {QStringLiteral("POS")},
                  {{QStringLiteral("PVALUE"), false}},
                  QStringLiteral("##"),
                  Kind::Columns,
                  {}});
        t.append(
            {QStringLiteral("RAREMETAL"),
             {QStringLiteral("#CHROM"), QStringLiteral("POS"), QStringLiteral("REF"),
              QStringLiteral("ALT"), QStringLiteral("POOLED_ALT_AF"), QStringLiteral("PVALUE")},
             {},
             {QStringLiteral("#CHROM")},
             {QStringLiteral("POS")},
             {{QStringLiteral("PVALUE"), false}},
             QStringLiteral("##"),
             Kind::Columns,
             {}});
        // The standard format of LocusZoom's uploads: -log10 P only.
        t.append({QStringLiteral("LocusZoom"),
                  {QStringLiteral("#chrom"), QStringLiteral("pos"), QStringLiteral("ref"),
                   QStringLiteral("alt"), QStringLiteral("neg_log_pvalue")},
                  {},
                  {QStringLiteral("#chrom")},
                  {QStringLiteral("pos")},
                  {{QStringLiteral("neg_log_pvalue"), true}},
                  {},
                  Kind::Columns,
                  {}});
        t.append({QStringLiteral("PLINK 2"),
                  {QStringLiteral("#CHROM"), QStringLiteral("POS"), QStringLiteral("ID")},
                  {},
                  {QStringLiteral("#CHROM")},
                  {QStringLiteral("POS")},
                  {{QStringLiteral("P"), false}, {QStringLiteral("LOG10_P"), true}},
                  QStringLiteral("##"),
                  Kind::Columns,
                  {}});
        t.append({QStringLiteral("FinnGen"),
                  {QStringLiteral("#chrom"), QStringLiteral("pos"), QStringLiteral("ref"),
                   QStringLiteral("alt"), QStringLiteral("pval|mlogp")},
                  {},
                  {QStringLiteral("#chrom")},
                  {QStringLiteral("pos")},
                  {{QStringLiteral("pval"), false}, {QStringLiteral("mlogp"), true}},
                  {},
                  Kind::Columns,
                  {}});
        // Pan-UKB writes -log10 P per population and for the meta-analyses.
        t.append({QStringLiteral("Pan-UKB"),
                  {QStringLiteral("chr"), QStringLiteral("pos"), QStringLiteral("ref"),
                   QStringLiteral("alt"),
                   QStringLiteral("neglog10_pval_meta_hq|neglog10_pval_meta|neglog10_pval_EUR|"
                                  "neglog10_pval_CSA|neglog10_pval_AFR|neglog10_pval_EAS|"
                                  "neglog10_pval_MID|neglog10_pval_AMR")},
                  {},
                  {QStringLiteral("chr")},
                  {QStringLiteral("pos")},
                  {{QStringLiteral("neglog10_pval_meta_hq"), true},
                   {QStringLiteral("neglog10_pval_meta"), true},
                   {QStringLiteral("neglog10_pval_EUR"), true},
                   {QStringLiteral("neglog10_pval_CSA"), true},
                   {QStringLiteral("neglog10_pval_AFR"), true},
                   {QStringLiteral("neglog10_pval_EAS"), true},
                   {QStringLiteral("neglog10_pval_MID"), true},
                   {QStringLiteral("neglog10_pval_AMR"), true},
                   {QStringLiteral("pval"), false}},
                  {},
                  Kind::Columns,
                  {}});
        // rvtests: PVALUE of the score test, Pvalue of the Wald test.
        t.append({QStringLiteral("rvtests"),
                  {QStringLiteral("CHROM"), QStringLiteral("POS"), QStringLiteral("REF"),
                   QStringLiteral("ALT"), QStringLiteral("N_INFORMATIVE")},
                  {},
                  {QStringLiteral("CHROM")},
                  {QStringLiteral("POS")},
                  {{QStringLiteral("PVALUE"), false}, {QStringLiteral("Pvalue"), false}},
                  {},
                  Kind::Columns,
                  {}});
        // Hail tables exported with their key: "locus" is "chr:pos", "alleles" an array; or
        // the locus flattened into its contig and position.
        const QList<PColumn> hailP{{QStringLiteral("p_value"), false},
                                   {QStringLiteral("pval"), false},
                                   {QStringLiteral("Pvalue"), false},
                                   {QStringLiteral("neglog10_pval"), true}};
        t.append({QStringLiteral("Hail"),
                  {QStringLiteral("locus"), QStringLiteral("alleles")},
                  {},
                  {QStringLiteral("locus")},
                  {},
                  hailP,
                  {},
                  Kind::Variant,
                  {}});
        t.append({QStringLiteral("Hail"),
                  {QStringLiteral("contig|locus.contig"), QStringLiteral("position|locus.position"),
                   QStringLiteral("alleles")},
                  {},
                  {QStringLiteral("contig"), QStringLiteral("locus.contig")},
                  {QStringLiteral("position"), QStringLiteral("locus.position")},
                  hailP,
                  {},
                  Kind::Columns,
                  {}});
        // OpenGWAS associations as a table (ea/nea alleles), and a GWAS VCF as a table of its
        // ranges (seqnames, start) and FORMAT fields (LP is -log10 P).
        t.append({QStringLiteral("OpenGWAS table"),
                  {QStringLiteral("chr"), QStringLiteral("position"), QStringLiteral("ea"),
                   QStringLiteral("nea"), QStringLiteral("p")},
                  {},
                  {QStringLiteral("chr")},
                  {QStringLiteral("position")},
                  {{QStringLiteral("p"), false}},
                  {},
                  Kind::Columns,
                  {}});
        t.append({QStringLiteral("OpenGWAS table"),
                  {QStringLiteral("seqnames"), QStringLiteral("start"), QStringLiteral("ES"),
                   QStringLiteral("LP")},
                  {},
                  {QStringLiteral("seqnames")},
                  {QStringLiteral("start")},
                  {{QStringLiteral("LP"), true}},
                  {},
                  Kind::Columns,
                  {}});
        t.append({QStringLiteral("PheWeb"),
                  {QStringLiteral("chrom"), QStringLiteral("pos"), QStringLiteral("pval")},
                  {},
                  {QStringLiteral("chrom")},
                  {QStringLiteral("pos")},
                  {{QStringLiteral("pval"), false}},
                  {},
                  Kind::Columns,
                  {}});
        t.append({QStringLiteral("UK Biobank round 2"),
                  {QStringLiteral("variant"), QStringLiteral("pval")},
                  {},
                  {QStringLiteral("variant")},
                  {},
                  {{QStringLiteral("pval"), false}},
                  {},
                  Kind::Variant,
                  {}});
        t.append({QStringLiteral("REGENIE"),
                  {QStringLiteral("CHROM"), QStringLiteral("GENPOS"), QStringLiteral("ID"),
                   QStringLiteral("LOG10P")},
                  {},
                  {QStringLiteral("CHROM")},
                  {QStringLiteral("GENPOS")},
                  {{QStringLiteral("LOG10P"), true}},
                  {},
                  Kind::Columns,
                  {}});
        t.append({QStringLiteral("SAIGE"),
                  {QStringLiteral("CHR"), QStringLiteral("POS"), QStringLiteral("p.value")},
                  {},
                  {QStringLiteral("CHR")},
                  {QStringLiteral("POS")},
                  {{QStringLiteral("p.value"), false}},
                  {},
                  Kind::Columns,
                  {}});
        // GENPOS is the genetic position in cM; BP is the base pair.
        t.append({QStringLiteral("BOLT-LMM"),
                  {QStringLiteral("SNP"), QStringLiteral("CHR"), QStringLiteral("BP"),
                   QStringLiteral("GENPOS")},
                  {},
                  {QStringLiteral("CHR")},
                  {QStringLiteral("BP")},
                  {{QStringLiteral("P_BOLT_LMM"), false},
                   {QStringLiteral("P_BOLT_LMM_INF"), false},
                   {QStringLiteral("P_LINREG"), false}},
                  {},
                  Kind::Columns,
                  {}});
        t.append({QStringLiteral("GEMMA"),
                  {QStringLiteral("chr"), QStringLiteral("rs"), QStringLiteral("ps")},
                  {},
                  {QStringLiteral("chr")},
                  {QStringLiteral("ps")},
                  {{QStringLiteral("p_wald"), false},
                   {QStringLiteral("p_lrt"), false},
                   {QStringLiteral("p_score"), false}},
                  {},
                  Kind::Columns,
                  {}});
        t.append({QStringLiteral("SNPTEST"),
                  {QStringLiteral("alternate_ids"), QStringLiteral("rsid"),
                   QStringLiteral("chromosome"), QStringLiteral("position")},
                  {},
                  {QStringLiteral("chromosome")},
                  {QStringLiteral("position")},
                  {{QStringLiteral("frequentist_add_pvalue"), false},
                   {QStringLiteral("frequentist_dom_pvalue"), false},
                   {QStringLiteral("frequentist_rec_pvalue"), false},
                   {QStringLiteral("frequentist_gen_pvalue"), false},
                   {QStringLiteral("frequentist_het_pvalue"), false}},
                  QStringLiteral("#"),
                  Kind::Columns,
                  {}});
        t.append(
            {QStringLiteral("GWAS Catalog harmonised"),
             {QStringLiteral("hm_chrom"), QStringLiteral("hm_pos")},
             {},
             {QStringLiteral("hm_chrom")},
             {QStringLiteral("hm_pos")},
             {{QStringLiteral("p_value"), false}, {QStringLiteral("neg_log_10_p_value"), true}},
             {},
             Kind::Columns,
             {}});
        t.append(
            {QStringLiteral("GWAS Catalog"),
             {QStringLiteral("chromosome"), QStringLiteral("base_pair_location")},
             {},
             {QStringLiteral("chromosome")},
             {QStringLiteral("base_pair_location")},
             {{QStringLiteral("p_value"), false}, {QStringLiteral("neg_log_10_p_value"), true}},
             {},
             Kind::Columns,
             {}});
        t.append({QStringLiteral("fastGWA"),
                  {QStringLiteral("CHR"), QStringLiteral("SNP"), QStringLiteral("POS"),
                   QStringLiteral("P")},
                  {},
                  {QStringLiteral("CHR")},
                  {QStringLiteral("POS")},
                  {{QStringLiteral("P"), false}},
                  {},
                  Kind::Columns,
                  {}});
        t.append({QStringLiteral("PLINK 1.9"),
                  {QStringLiteral("P")},
                  {QStringLiteral("CHR"), QStringLiteral("SNP"), QStringLiteral("BP")},
                  {QStringLiteral("CHR")},
                  {QStringLiteral("BP")},
                  {{QStringLiteral("P"), false}},
                  {},
                  Kind::Columns,
                  {}});
        t.append({QStringLiteral("qqman"),
                  {QStringLiteral("SNP"), QStringLiteral("CHR"), QStringLiteral("BP"),
                   QStringLiteral("P")},
                  {},
                  {QStringLiteral("CHR")},
                  {QStringLiteral("BP")},
                  {{QStringLiteral("P"), false}},
                  {},
                  Kind::Columns,
                  {}});
        t.append({QStringLiteral("METAL"),
                  {QStringLiteral("MarkerName"), QStringLiteral("P-value")},
                  {},
                  {},
                  {},
                  {{QStringLiteral("P-value"), false}},
                  {},
                  Kind::NoCoordinates,
                  noCoordinates.arg(QStringLiteral("METAL"))});
        t.append({QStringLiteral("LDSC"),
                  {QStringLiteral("SNP"), QStringLiteral("Z"), QStringLiteral("N")},
                  {},
                  {},
                  {},
                  {},
                  {},
                  Kind::NoCoordinates,
                  QStringLiteral("LDSC munged summary statistics have no chromosome, position "
                                 "or p-value column, so they cannot be drawn.")});
        return t;
    }();
    return table;
}

bool matches(const Signature &s, const QStringList &fields)
{
    for (const QString &names : s.required) {
        const QStringList any = names.split(QLatin1Char('|'));
        if (std::none_of(any.begin(), any.end(),
                         [&fields](const QString &name) { return fields.contains(name); }))
            return false;
    }
    for (int i = 0; i < s.firstThree.size(); ++i) {
        if (i >= fields.size() || fields.at(i) != s.firstThree.at(i))
            return false;
    }
    return true;
}

int firstPresent(const QStringList &fields, const QStringList &names)
{
    for (const QString &name : names) {
        const int i = int(fields.indexOf(name));
        if (i >= 0)
            return i;
    }
    return -1;
}

// The delimiter a header line is written with. Space-delimited tools write NA for a missing
// value, so their rows are cut at runs of white space, which also takes PLINK 1.9's padding.
Delimiter headerDelimiter(const QString &line)
{
    if (line.contains(QLatin1Char('\t')))
        return Delimiter::Tab;
    if (line.contains(QLatin1Char(' ')))
        return Delimiter::WhiteSpace;
    if (line.contains(QLatin1Char(',')))
        return Delimiter::Comma;
    return Delimiter::Tab;
}

ColumnChoice choiceFor(const Signature &s, const QStringList &fields, Delimiter delimiter)
{
    ColumnChoice c;
    c.delimiter = delimiter;
    c.commentPrefix = s.commentPrefix;
    c.chromosome = firstPresent(fields, s.chromosome);
    c.position = firstPresent(fields, s.position);
    for (const PColumn &p : s.pvalue) {
        const int i = int(fields.indexOf(p.name));
        if (i >= 0) {
            c.pvalue = i;
            c.minusLog10 = p.minusLog10;
            break;
        }
    }
    if (s.kind == Kind::Variant) {
        c.variant = true;
        c.position = -1;
    } else if (s.kind == Kind::Vcf) {
        c.formatColumn = int(fields.indexOf(QStringLiteral("FORMAT")));
        if (c.formatColumn + 1 < fields.size())
            c.pvalue = c.formatColumn + 1; // the first sample
        c.formatKey = QStringLiteral("LP");
        c.minusLog10 = true;
    }
    return c;
}

bool isNumber(const QString &field)
{
    bool ok = false;
    field.toDouble(&ok);
    return ok;
}

// The general guess, for a header no signature matches. A column is a candidate for a role
// when its name, compared as plainName() gives it, is a usual name of the role, and when the
// first rows' values fit the role; a role with one candidate takes it, a role with two or more
// is left open and its candidates are named, so that the user chooses rather than chance.

// A header name as the guess compares it: lower case, without a leading '#', without the
// separators '_', '.', '-' and brackets, and without a genome build at its end ("bp_hg19").
QString plainName(const QString &field)
{
    QString n = field.trimmed().toLower();
    if (n.startsWith(QLatin1Char('#')))
        n.remove(0, 1);
    for (const QChar c : {u'_', u'.', u'-', u'(', u')'})
        n.remove(c);
    for (const QLatin1String build :
         {QLatin1String("grch37"), QLatin1String("grch38"), QLatin1String("hg18"),
          QLatin1String("hg19"), QLatin1String("hg38"), QLatin1String("b37"),
          QLatin1String("b38")}) {
        if (n.size() > build.size() && n.endsWith(build)) {
            n.chop(build.size());
            break;
        }
    }
    return n;
}

enum class Role { Chromosome, Position, P, MinusLog10P, Marker };

// The usual names of each role (as plainName() gives them), then the looser rule tried when no
// column has a usual name.
bool usualName(Role role, const QString &n)
{
    static const QStringList chromosome{"chr",    "chrom",   "chromosome",
                                        "contig", "seqname", "seqnames"};
    static const QStringList position{"pos",      "position",         "bp",
                                      "basepair", "basepairlocation", "basepairposition",
                                      "ps",       "physicalposition", "physpos"};
    static const QStringList p{"p", "pv", "pval", "pvals", "pvalue", "pvalues"};
    static const QStringList minusLog10{
        "log10p",       "log10pval",      "log10pvalue",     "logp",           "lp",
        "mlogp",        "mlog10p",        "mlog10pval",      "neglogp",        "neglogpval",
        "neglogpvalue", "neglog10p",      "neglog10pval",    "neglog10pvalue", "nlog10p",
        "minuslog10p",  "minuslog10pval", "minuslog10pvalue"};
    static const QStringList marker{"markername",  "marker",  "markerid",  "snpid", "snp",
                                    "snpname",     "variant", "variantid", "id",    "chrpos",
                                    "chrposition", "chrbp",   "locus",     "cptid", "name"};
    switch (role) {
    case Role::Chromosome:
        return chromosome.contains(n);
    case Role::Position:
        return position.contains(n);
    case Role::P:
        return p.contains(n);
    case Role::MinusLog10P:
        return minusLog10.contains(n);
    case Role::Marker:
        return marker.contains(n);
    }
    return false;
}

bool looseName(Role role, const QString &n)
{
    const auto has = [&n](const char *part) { return n.contains(QLatin1String(part)); };
    switch (role) {
    case Role::Chromosome:
        return has("chr") && !has("pos");
    case Role::Position:
        return has("pos") && !has("chr");
    case Role::P:
        // Never a -log10 column, nor a test of Hardy-Weinberg equilibrium (HWE_PVALUE).
        return has("pval") && !has("log") && !has("hwe");
    case Role::MinusLog10P:
        return false;
    case Role::Marker:
        return true; // any column whose values are all "chr:pos..."
    }
    return false;
}

bool isMissing(const QString &value)
{
    const QString v = value.trimmed();
    return v.isEmpty() || v == QLatin1String("NA") || v == QLatin1String(".") ||
           v.compare(QLatin1String("nan"), Qt::CaseInsensitive) == 0;
}

// "chr:pos", "chr:pos:ref:alt", "chr:pos_ref/alt": what a variant column's reading splits.
bool isChrPos(const QString &value)
{
    static const QRegularExpression re(
        QStringLiteral("^(chr)?([0-9]{1,2}|x|y|xy|m|mt):[0-9]+([:_].*)?$"),
        QRegularExpression::CaseInsensitiveOption);
    return re.match(value.trimmed()).hasMatch();
}

// Whether a value fits the role. P = 0 is skipped by the reading, as a missing value is: it
// neither confirms a P column nor refutes it.
enum class Fit { Yes, No, Neither };
Fit fits(Role role, const QString &value)
{
    if (isMissing(value))
        return Fit::Neither;
    bool ok = false;
    switch (role) {
    case Role::Chromosome:
        return value.contains(QLatin1Char(':')) ? Fit::No : Fit::Yes;
    case Role::Position: {
        const qlonglong v = value.toLongLong(&ok);
        return ok && v >= 0 ? Fit::Yes : Fit::No;
    }
    case Role::P: {
        const double v = value.toDouble(&ok);
        if (ok && v == 0)
            return Fit::Neither;
        return ok && v > 0 && v <= 1 ? Fit::Yes : Fit::No;
    }
    case Role::MinusLog10P: {
        const double v = value.toDouble(&ok);
        return ok && std::isfinite(v) && v >= 0 ? Fit::Yes : Fit::No;
    }
    case Role::Marker:
        return isChrPos(value) ? Fit::Yes : Fit::No;
    }
    return Fit::No;
}

// Whether the column's values in the rows fit the role: none may refute it, and the marker
// column must show at least one "chr:pos" (any column fits an empty list of rows otherwise).
bool columnFits(Role role, int column, const QList<QStringList> &rows)
{
    bool seen = false;
    for (const QStringList &row : rows) {
        if (column >= row.size())
            continue;
        const Fit f = fits(role, row.at(column));
        if (f == Fit::No)
            return false;
        seen = seen || f == Fit::Yes;
    }
    return seen || role != Role::Marker;
}

// The candidates of a role: the columns of a usual name whose values fit, else those of the
// looser rule whose values fit.
QList<int> candidates(Role role, const QStringList &fields, const QList<QStringList> &rows)
{
    for (const auto named : {usualName, looseName}) {
        QList<int> found;
        for (int i = 0; i < fields.size(); ++i) {
            if (named(role, plainName(fields.at(i))) && columnFits(role, i, rows))
                found.append(i);
        }
        if (!found.isEmpty())
            return found;
    }
    return {};
}

QString columnList(const QStringList &fields, const QList<int> &columns)
{
    QStringList names;
    for (int i : columns)
        names.append(QStringLiteral("\"%1\" (column %2)").arg(fields.at(i)).arg(i + 1));
    const QString last = names.takeLast();
    return names.join(QLatin1String(", ")) + QLatin1String(" and ") + last;
}

struct Guess
{
    ColumnChoice choice;
    QString note;
    bool plottable = false;
};

// The general guess on a header and the rows after it.
Guess guessColumns(const QStringList &fields, const QList<QStringList> &rows, Delimiter delimiter)
{
    Guess g;
    ColumnChoice &c = g.choice;
    c.delimiter = delimiter;
    if (std::all_of(fields.begin(), fields.end(), isNumber)) {
        // No header: the first three columns, for the user to check.
        c.header = false;
        c.chromosome = 0;
        c.position = fields.size() > 1 ? 1 : -1;
        c.pvalue = fields.size() > 2 ? 2 : -1;
        g.note = c.isComplete() ? QStringLiteral("Format not recognised: check the columns.")
                                : QStringLiteral("Format not recognised: choose the columns.");
        return g;
    }
    QStringList open; // what is left for the user, said in the note
    const auto take = [&](Role role, const QString &what, int *column) {
        const QList<int> found = candidates(role, fields, rows);
        if (found.size() == 1)
            *column = found.first();
        else if (found.size() > 1)
            open.append(QStringLiteral("%1 columns fit as the %2: %3.")
                            .arg(found.size())
                            .arg(what, columnList(fields, found)));
        return found.size();
    };
    const int chromosomes = take(Role::Chromosome, QStringLiteral("chromosome"), &c.chromosome);
    const int positions = take(Role::Position, QStringLiteral("position"), &c.position);
    // A P column is taken before a -log10 P column, as a format with both is read.
    if (take(Role::P, QStringLiteral("p-value"), &c.pvalue) == 0 &&
        take(Role::MinusLog10P, QStringLiteral("-log10 p-value"), &c.pvalue) == 1)
        c.minusLog10 = true;
    if (chromosomes == 0 || positions == 0) {
        // Chromosome and position from one "chr:pos" column.
        int marker = -1;
        if (take(Role::Marker, QStringLiteral("chr:pos column"), &marker) == 1) {
            c.chromosome = marker;
            c.position = -1;
            c.variant = true;
        } else if (chromosomes == 0 && positions == 0) {
            open.append(QStringLiteral("No chromosome and position columns found."));
        } else if (chromosomes == 0) {
            open.append(QStringLiteral("No chromosome column found."));
        } else {
            open.append(QStringLiteral("No position column found."));
        }
    }
    if (c.pvalue < 0 && !std::any_of(open.begin(), open.end(), [](const QString &s) {
            return s.contains(QLatin1String("p-value"));
        }))
        open.append(QStringLiteral("No p-value column found."));
    if (!open.isEmpty()) {
        g.note = QStringLiteral("Format not recognised. %1 Choose the columns.")
                     .arg(open.join(QLatin1Char(' ')));
        return g;
    }
    if (rows.isEmpty()) {
        g.note = QStringLiteral("Format not recognised: check the columns.");
        return g;
    }
    g.plottable = true;
    const QString chrPos = c.variant ? QStringLiteral("chromosome and position \"%1\" (chr:pos)")
                                           .arg(fields.at(c.chromosome))
                                     : QStringLiteral("chromosome \"%1\", position \"%2\"")
                                           .arg(fields.at(c.chromosome), fields.at(c.position));
    g.note = QStringLiteral("Format not recognised: columns guessed from their names and the "
                            "first rows: %1, %2 \"%3\". Check them.")
                 .arg(chrPos, c.minusLog10 ? QStringLiteral("-log10 P") : QStringLiteral("P"),
                      fields.at(c.pvalue));
    return g;
}

// The rows after the header line `headerIndex` as fields (comment and empty lines left out).
QList<QStringList> rowsAfter(const QStringList &lines, qsizetype headerIndex,
                             const QString &commentPrefix, Delimiter delimiter)
{
    QList<QStringList> rows;
    for (qsizetype i = headerIndex + 1; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        if (line.isEmpty() || (!commentPrefix.isEmpty() && line.startsWith(commentPrefix)))
            continue;
        rows.append(splitLine(line, delimiter));
    }
    return rows;
}

} // namespace

QStringList knownFormatNames()
{
    QStringList names;
    for (const Signature &s : signatures()) {
        if (!names.contains(s.name)) // a format written in several ways has several signatures
            names.append(s.name);
    }
    return names;
}

RecognisedFormat recogniseFormat(const QStringList &firstLines, const QString &onlyFormat)
{
    RecognisedFormat r;
    qsizetype headerIndex = -1;
    bool metaLines = false; // "##" lines stand before the header
    for (qsizetype index = 0; index < firstLines.size(); ++index) {
        const QString &line = firstLines.at(index);
        if (line.startsWith(QLatin1String("##"))) {
            metaLines = true;
            continue;
        }
        if (line.isEmpty())
            continue;
        const Delimiter delimiter = headerDelimiter(line);
        const QStringList fields = splitLine(line, delimiter);
        for (const Signature &s : signatures()) {
            if (!onlyFormat.isEmpty() && s.name.compare(onlyFormat, Qt::CaseInsensitive) != 0)
                continue;
            if (!matches(s, fields))
                continue;
            r.name = s.name;
            r.choice = choiceFor(s, fields, delimiter);
            // A header that starts with '#' must not be taken for a comment.
            if (line.startsWith(QLatin1Char('#')) && r.choice.commentPrefix == QLatin1String("#"))
                r.choice.commentPrefix = QStringLiteral("##");
            if (metaLines && r.choice.commentPrefix.isEmpty())
                r.choice.commentPrefix = QStringLiteral("##");
            // Markers such as METAL's may be "chr:pos": then they give both.
            int marker = -1;
            if (s.kind == Kind::NoCoordinates && r.choice.pvalue >= 0) {
                const QList<int> found =
                    candidates(Role::Marker, fields,
                               rowsAfter(firstLines, index, r.choice.commentPrefix, delimiter));
                if (found.size() == 1) {
                    marker = found.first();
                    r.choice.chromosome = marker;
                    r.choice.variant = true;
                }
            }
            r.plottable = (s.kind != Kind::NoCoordinates || marker >= 0) && r.choice.isComplete();
            if (marker >= 0)
                r.note = QStringLiteral("Recognised: %1, chromosome and position from \"%2\" "
                                        "(chr:pos).")
                             .arg(s.name, fields.at(marker));
            else if (s.kind == Kind::NoCoordinates)
                r.note = s.note;
            else if (r.plottable)
                r.note = QStringLiteral("Recognised: %1.").arg(s.name);
            else
                r.note = QStringLiteral("Recognised: %1, but a column is missing: choose it.")
                             .arg(s.name);
            return r;
        }
        // A '#' line that names no known format is a comment before the header, unless rows
        // of as many fields follow it directly ("#chr pos p"; a comment is "# text").
        if (line.startsWith(QLatin1Char('#'))) {
            const QString next = firstLines.value(index + 1);
            const bool header = line.size() > 1 && !line.at(1).isSpace() && fields.size() > 2 &&
                                !next.startsWith(QLatin1Char('#')) &&
                                splitLine(next, delimiter).size() == fields.size();
            if (header) {
                r.choice.commentPrefix = metaLines ? QStringLiteral("##") : QString();
                headerIndex = index;
                break;
            }
            r.choice.commentPrefix = metaLines ? QStringLiteral("##") : QStringLiteral("#");
            continue;
        }
        headerIndex = index;
        break;
    }
    if (headerIndex < 0) {
        r.note = QStringLiteral("No header line found: choose the columns.");
        return r;
    }
    const QString header = firstLines.at(headerIndex);
    const QString prefix = r.choice.commentPrefix;
    Delimiter delimiter = headerDelimiter(header);
    // Single spaces and no padding: cut at every space, as the automatic reading does.
    if (delimiter == Delimiter::WhiteSpace && !header.startsWith(QLatin1Char(' ')) &&
        !header.contains(QLatin1String("  ")))
        delimiter = Delimiter::Space;
    const QList<QStringList> rows = rowsAfter(firstLines, headerIndex, prefix, delimiter);
    Guess g = guessColumns(splitLine(header, delimiter), rows, delimiter);
    r.choice = g.choice;
    r.choice.commentPrefix = prefix;
    r.note = g.note;
    r.plottable = g.plottable;
    return r;
}

bool readFirstLines(const QString &path, int count, QStringList *lines, SourceError *error)
{
    SourceError ignored;
    SourceError &result = error ? *error : ignored;
    lines->clear();
    // The lines as the reader gets them: decompressed, the byte-order mark and '\r' gone.
    LineSource source;
    if (!source.open(path, qsizetype(1) << 16)) {
        result = source.error();
        return false;
    }
    int counted = 0;
    bool meta = true; // still in the "##" lines at the top, which are not counted
    Line line;
    while (counted < count && source.next(line)) {
        QString text;
        if (line.kind == Line::Ascii)
            text = QString::fromLatin1(line.data, line.size);
        else if (line.kind == Line::Utf8)
            text = decodeUtf8(line.data, line.data + line.size, line.newline);
        else
            text = line.text;
        meta = meta && text.startsWith(QLatin1String("##"));
        if (!meta)
            ++counted;
        lines->append(text);
    }
    result = source.error();
    return result == SourceError::None || !lines->isEmpty();
}

} // namespace quorvel
