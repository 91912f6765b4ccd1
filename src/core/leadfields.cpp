// The fields a lead variant is known by, per format, and the reading of a few rows' lines again.

#include "leadfields.h"

#include "linesource.h"
#include "regionexport.h"
#include "rowformat_p.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <new>
#include <numeric>

namespace quorvel {

QString leadFieldColumn(LeadField field)
{
    static const char *const names[kLeadFieldCount] = {
        "Variant", "EffectAllele", "OtherAllele", "Beta", "OR", "SE", "EAF"};
    return QString::fromLatin1(names[int(field)]);
}

QString leadFieldTitle(LeadField field)
{
    static const char *const titles[kLeadFieldCount] = {
        "Variant", "Effect allele",  "Other allele",           "Beta",
        "OR",      "Standard error", "Effect allele frequency"};
    return QString::fromLatin1(titles[int(field)]);
}

namespace {

// Where each tool writes the fields, by the name formats.cpp recognises it under. Each entry
// is a list of ways, separated by '|', of which the first whose columns the header has is
// taken:
//   NAME          the column NAME
//   @KEY          the VCF sample column's value under FORMAT key KEY
//   [i]NAME       item i of the array column NAME (Hail's alleles, ["C","T"])
//   <i>NAME       allele i (0 reference, 1 alternate) of the variant id column NAME
//   ~A1,REF,ALT   of the alleles in REF and ALT, the one A1 is not
// A '%' stands for the part of the p-value column's name that `pPart` captures: the population
// or test whose P is drawn (Pan-UKB's "meta_hq", SNPTEST's "add"), whose beta goes with it.
// The effect allele is the one the tool's beta is of: the alternate allele where the tool
// writes REF and ALT, A1 for PLINK, ALLELE1 for REGENIE and BOLT-LMM, Allele2 for SAIGE.
struct FormatFields
{
    const char *format;
    const char *pPart;
    std::array<const char *, kLeadFieldCount> ways;
};

const FormatFields kFormatFields[] = {
    {"OpenGWAS VCF", "", {"ID", "ALT", "REF", "@ES", "", "@SE", "@AF"}},
    {"EPACTS", "", {"MARKER_ID", "<1>MARKER_ID", "<0>MARKER_ID", "BETA", "", "SEBETA", ""}},
    {"RAREMETALWORKER", "", {"", "ALT", "REF", "ALT_EFFSIZE", "", "", "ALL_AF"}},
    {"RAREMETAL", "", {"", "ALT", "REF", "EFFECT_SIZE", "", "EFFECT_SIZE_SD", "POOLED_ALT_AF"}},
    {"LocusZoom", "", {"rsid", "alt", "ref", "beta", "", "stderr_beta", "alt_allele_freq"}},
    // A1 is the allele counted; without an A1 column (older files) it is ALT.
    {"PLINK 2",
     "",
     {"ID", "A1|ALT", "OMITTED|AX|~A1,REF,ALT|REF", "BETA", "OR", "SE|LOG(OR)_SE", "A1_FREQ"}},
    {"FinnGen", "", {"rsids", "alt", "ref", "beta", "", "sebeta", "af_alt"}},
    {"Pan-UKB", "^neglog10_pval_(.+)$", {"", "alt", "ref", "beta_%", "", "se_%", "af_%"}},
    {"rvtests", "", {"", "ALT", "REF", "EFFECT", "", "SE", "AF"}},
    {"Hail", "", {"rsid", "[1]alleles", "[0]alleles", "beta", "", "standard_error", ""}},
    {"OpenGWAS table", "", {"rsid|ID", "ea|ALT", "nea|REF", "beta|ES", "", "se|SE", "eaf|AF"}},
    {"PheWeb", "", {"rsids", "alt", "ref", "beta", "", "sebeta", "af"}},
    {"UK Biobank round 2", "", {"variant", "<1>variant", "<0>variant", "beta", "", "se", ""}},
    {"REGENIE", "", {"ID", "ALLELE1", "ALLELE0", "BETA", "", "SE", "A1FREQ"}},
    {"SAIGE", "", {"MarkerID|SNPID", "Allele2", "Allele1", "BETA", "", "SE", "AF_Allele2"}},
    {"BOLT-LMM", "", {"SNP", "ALLELE1", "ALLELE0", "BETA", "", "SE", "A1FREQ"}},
    {"GEMMA", "", {"rs", "allele1", "allele0", "beta", "", "se", "af"}},
    // The frequentist tests' betas are of alleleB.
    {"SNPTEST",
     "^frequentist_(.+)_pvalue$",
     {"rsid", "alleleB", "alleleA", "frequentist_%_beta_1", "", "frequentist_%_se_1", ""}},
    {"GWAS Catalog harmonised",
     "",
     {"hm_rsid|rsid|hm_variant_id|variant_id", "hm_effect_allele|effect_allele",
      "hm_other_allele|other_allele", "hm_beta|beta", "hm_odds_ratio|odds_ratio", "standard_error",
      "hm_effect_allele_frequency|effect_allele_frequency"}},
    {"GWAS Catalog",
     "",
     {"rsid|variant_id", "effect_allele", "other_allele", "beta", "odds_ratio", "standard_error",
      "effect_allele_frequency"}},
    {"fastGWA", "", {"SNP", "A1", "A2", "BETA", "", "SE", "AF1"}},
    {"PLINK 1.9", "", {"SNP", "A1", "A2", "BETA", "OR", "SE", ""}},
    {"qqman", "", {"SNP", "", "", "", "", "", ""}},
    {"METAL", "", {"MarkerName", "Allele1", "Allele2", "Effect", "", "StdErr", "Freq1"}},
};

using Source = LeadFieldLayout::Source;

// The source one way gives in a header, or none when the header lacks a column of it.
Source sourceOf(QString way, const QStringList &header, const ColumnChoice &choice,
                const QString &pPart)
{
    Source s;
    if (way.contains(QLatin1Char('%'))) {
        if (pPart.isEmpty())
            return s;
        way.replace(QLatin1Char('%'), pPart);
    }
    if (way.startsWith(QLatin1Char('@'))) {
        if (choice.formatColumn < 0 || choice.pvalue < 0)
            return s;
        s.kind = Source::FormatKey;
        s.column = choice.pvalue; // the sample column the p-value is read from
        s.other = choice.formatColumn;
        s.key = way.mid(1);
        return s;
    }
    if (way.startsWith(QLatin1Char('~'))) {
        const QStringList names = way.mid(1).split(QLatin1Char(','));
        s.column = int(header.indexOf(names.value(0)));
        s.other = int(header.indexOf(names.value(1)));
        s.third = int(header.indexOf(names.value(2)));
        if (s.column >= 0 && s.other >= 0 && s.third >= 0)
            s.kind = Source::OtherAllele;
        return s;
    }
    Source::Kind kind = Source::Column;
    if (way.startsWith(QLatin1Char('[')) || way.startsWith(QLatin1Char('<'))) {
        kind = way.startsWith(QLatin1Char('[')) ? Source::ArrayItem : Source::VariantAllele;
        s.item = way.at(1).digitValue();
        way = way.mid(3);
    }
    s.column = int(header.indexOf(way));
    if (s.column >= 0)
        s.kind = kind;
    return s;
}

QString arrayItem(QStringView field, int item)
{
    field = field.trimmed();
    if (!field.startsWith(QLatin1Char('[')) || !field.endsWith(QLatin1Char(']')))
        return {};
    const QList<QStringView> items = field.mid(1, field.size() - 2).split(QLatin1Char(','));
    if (item >= items.size())
        return {};
    QStringView value = items.at(item).trimmed();
    if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
        value = value.mid(1, value.size() - 2);
    return value.toString();
}

// chr:pos:ref:alt, or chr:pos_ref/alt with anything after a further '_' (EPACTS).
QString variantAllele(QStringView id, int item)
{
    const QList<QStringView> parts = id.split(QLatin1Char(':'));
    if (parts.size() == 4)
        return parts.at(2 + item).toString();
    if (parts.size() == 2) {
        const qsizetype underscore = parts.at(1).indexOf(QLatin1Char('_'));
        if (underscore < 0)
            return {};
        const QStringView alleles = parts.at(1).mid(underscore + 1).split(QLatin1Char('_')).at(0);
        const QList<QStringView> two = alleles.split(QLatin1Char('/'));
        if (two.size() == 2)
            return two.at(item).toString();
    }
    return {};
}

QString formatValue(const QStringList &fields, const Source &s)
{
    const QList<QStringView> keys = QStringView(fields.value(s.other)).split(QLatin1Char(':'));
    const QList<QStringView> values = QStringView(fields.value(s.column)).split(QLatin1Char(':'));
    const qsizetype at = keys.indexOf(QStringView(s.key));
    return at >= 0 && at < values.size() ? values.at(at).toString() : QString();
}

QString valueOf(const QStringList &fields, const Source &s)
{
    switch (s.kind) {
    case Source::None:
        return {};
    case Source::Column:
        return fields.value(s.column);
    case Source::FormatKey:
        return formatValue(fields, s);
    case Source::ArrayItem:
        return arrayItem(fields.value(s.column), s.item);
    case Source::VariantAllele:
        return variantAllele(fields.value(s.column), s.item);
    case Source::OtherAllele: {
        const QString a1 = fields.value(s.column);
        const QString ref = fields.value(s.other);
        const QString alt = fields.value(s.third);
        if (a1.isEmpty())
            return {};
        return a1 == alt ? ref : a1 == ref ? alt : QString();
    }
    }
    return {};
}

QString lineText(const Line &line)
{
    switch (line.kind) {
    case Line::Ascii:
        return QString::fromLatin1(line.data, line.size);
    case Line::Utf8:
        return decodeUtf8(line.data, line.data + line.size, line.newline);
    case Line::Text:
        return line.text;
    }
    return {};
}

QString labelOf(const rows::Fields &f)
{
    return f.ascii ? QString::fromLatin1(f.idBegin, f.idEnd - f.idBegin) : f.id;
}

} // namespace

QStringList LeadFieldLayout::header() const
{
    QStringList names;
    for (LeadField field : m_fields)
        names.append(leadFieldColumn(field));
    return names;
}

QStringList LeadFieldLayout::values(QStringView line) const
{
    const QStringList fields = splitLine(line.toString(), m_delimiter);
    QStringList out;
    for (LeadField field : m_fields) {
        const QString value = valueOf(fields, m_sources[size_t(field)]);
        out.append(value.isEmpty() ? QStringLiteral("NA") : value);
    }
    return out;
}

LeadFieldLayout leadFieldLayout(const QStringList &firstLines)
{
    LeadFieldLayout layout;
    const RecognisedFormat found = recogniseFormat(firstLines);
    if (found.name.isEmpty())
        return layout;
    const auto entry =
        std::find_if(std::begin(kFormatFields), std::end(kFormatFields),
                     [&](const FormatFields &f) { return found.name == QLatin1String(f.format); });
    if (entry == std::end(kFormatFields))
        return layout;
    const QStringList header = headerFields(firstLines, found.choice);
    QString pPart;
    if (*entry->pPart && found.choice.pvalue >= 0) {
        const QRegularExpressionMatch m = QRegularExpression(QLatin1String(entry->pPart))
                                              .match(header.value(found.choice.pvalue));
        if (m.hasMatch())
            pPart = m.captured(1);
    }
    layout.m_format = found.name;
    layout.m_delimiter = found.choice.delimiter;
    for (int f = 0; f < kLeadFieldCount; ++f) {
        const QString ways = QLatin1String(entry->ways[size_t(f)]);
        if (ways.isEmpty())
            continue;
        for (const QString &way : ways.split(QLatin1Char('|'))) {
            const Source s = sourceOf(way, header, found.choice, pPart);
            if (s.kind != Source::None) {
                layout.m_sources[size_t(f)] = s;
                layout.m_fields.append(LeadField(f));
                break;
            }
        }
    }
    return layout;
}

LeadFieldLayout leadFieldLayoutOfFile(const QString &path)
{
    QStringList lines;
    // As many lines as the format recognition of the columns dialog and --format auto read.
    if (!readFirstLines(path, 60, &lines))
        return {};
    return leadFieldLayout(lines);
}

namespace {

QStringList readRowLinesOrThrow(const QString &path, const RowFormat *given, const RunTable &runs,
                                const LabelOffsets &offsets, const QList<RowToRead> &rows)
{
    QStringList lines(rows.size());
    if (rows.isEmpty())
        return lines;
    LineSource source;
    FileStamp stamp;
    if (!source.open(path, qsizetype(1) << 18, &stamp, 2) || !(stamp == offsets.stamp))
        return lines; // the rows counted are not this file's
    RowFormat format;
    if (given) {
        format = *given;
        rows::startAtData(source, format);
    } else if (rows::detectRowFormat(source, &format) != ReadError::None) {
        return lines;
    }

    // The accepted row at which each label's first run starts.
    QHash<QString, qsizetype> firstRun;
    for (qsizetype run = 0; run < runs.tag.size() && run < runs.startIndex.size(); ++run) {
        if (!firstRun.contains(runs.tag.at(run)))
            firstRun.insert(runs.tag.at(run), runs.startIndex.at(run));
    }

    QList<qsizetype> order(rows.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return rows.at(a).row < rows.at(b).row; });

    rows::Splitter splitter(format);
    rows::Fields fields;
    Line line;
    // The index of the next accepted row. After entering the file at a label's first row it is
    // known again at the label's first accepted row: its first run's start. (Rows of other
    // labels may come between, where the label's first row was not accepted.)
    qsizetype next = 0;
    QString awaited;
    qsizetype awaitedIndex = -1;
    qsizetype previous = -1; // the row asked for before, for a row asked for twice
    for (const qsizetype k : std::as_const(order)) {
        const RowToRead &want = rows.at(k);
        if (previous >= 0 && want.row == rows.at(previous).row) {
            lines[k] = lines.at(previous);
            continue;
        }
        previous = k;
        if (awaitedIndex < 0 && source.hasOffsets()) {
            const auto start = firstRun.constFind(want.label);
            const auto token = offsets.firstRow.constFind(want.label);
            if (start != firstRun.constEnd() && token != offsets.firstRow.constEnd() &&
                *start > next && *start <= want.row && source.seekLine(*token)) {
                awaited = want.label;
                awaitedIndex = *start;
            }
        }
        bool found = false;
        while (!found && source.next(line)) {
            if (splitter.skips(line))
                continue;
            if (!splitter.split(line, fields))
                return lines; // a row the read refused: not the file it read
            double value;
            int position;
            const rows::RowValue v = rows::rowValueOf(fields, format, &value, &position);
            if (v == rows::RowValue::Skipped)
                continue;
            if (v != rows::RowValue::Accepted && v != rows::RowValue::Bound)
                return lines;
            if (awaitedIndex >= 0) {
                if (labelOf(fields) != awaited)
                    continue;
                next = std::exchange(awaitedIndex, -1);
            }
            if (next++ < want.row)
                continue;
            if (next - 1 > want.row)
                return lines;
            found = true;
            if (position == want.position && labelOf(fields) == want.label)
                lines[k] = lineText(line);
        }
        if (!found)
            return lines;
    }
    return lines;
}

} // namespace

QStringList readRowLines(const QString &path, const RowFormat *format, const RunTable &runs,
                         const LabelOffsets &offsets, const QList<RowToRead> &rows)
{
    try {
        return readRowLinesOrThrow(path, format, runs, offsets, rows);
    } catch (const std::bad_alloc &) {
        return QStringList(rows.size());
    }
}

LeadFieldTable readLeadFields(const QString &path, const RowFormat *format, const RunTable &runs,
                              const LabelOffsets &offsets, const QList<Locus> &loci)
{
    LeadFieldTable table;
    const LeadFieldLayout layout = leadFieldLayoutOfFile(path);
    if (layout.isEmpty())
        return table;
    table.header = layout.header();
    QList<RowToRead> wanted;
    for (const Locus &l : loci)
        wanted.append({l.row, l.label, l.position});
    const QStringList lines = readRowLines(path, format, runs, offsets, wanted);
    const QStringList unknown(table.header.size(), QStringLiteral("NA"));
    for (const QString &line : lines)
        table.rows.append(line.isEmpty() ? unknown : layout.values(line));
    return table;
}

QByteArray withLeadFields(const QByteArray &table, const LeadFieldTable &fields)
{
    if (fields.isEmpty())
        return table;
    QByteArray out;
    out.reserve(table.size() * 2);
    qsizetype line = -1; // -1: the header
    qsizetype from = 0;
    while (from < table.size()) {
        qsizetype end = table.indexOf('\n', from);
        if (end < 0)
            end = table.size();
        out.append(table.constData() + from, end - from);
        const QStringList &values = line < 0                    ? fields.header
                                    : line < fields.rows.size() ? fields.rows.at(line)
                                                                : QStringList();
        // Written as the tables write a label: one holding a tab (a comma-separated file's)
        // in double quotes.
        for (const QString &value : values)
            out.append('\t').append(labelField(value).chopped(1));
        out.append('\n');
        ++line;
        from = end + 1;
    }
    return out;
}

} // namespace quorvel
