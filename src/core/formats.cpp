// The common summary-statistics formats and the reading of a row under a column choice.
//
// Each format is known by header fields that its tool always writes (exact names, case
// included), and gives the names of its chromosome, position and p-value columns; where a
// tool writes one of several p-value columns, the first present of a list is taken.

#include "formats.h"

#include "linesource.h"

#include <algorithm>
#include <limits>

namespace quorvel {

bool ColumnChoice::isComplete() const
{
    const bool vcfReady = formatColumn < 0 || !formatKey.isEmpty();
    return chromosome >= 0 && (variant || position >= 0) && pvalue >= 0 && vcfReady;
}

int ColumnChoice::lastColumn() const
{
    return std::max({chromosome, variant ? -1 : position, pvalue, formatColumn});
}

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
    QStringList required;   // every one of these fields is in the header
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
                   QStringLiteral("alt")},
                  {},
                  {QStringLiteral("#chrom")},
                  {QStringLiteral("pos")},
                  {{QStringLiteral("pval"), false}, {QStringLiteral("mlogp"), true}},
                  {},
                  Kind::Columns,
                  {}});
        t.append({QStringLiteral("Pan-UKB"),
                  {QStringLiteral("chr"), QStringLiteral("pos"), QStringLiteral("ref"),
                   QStringLiteral("alt")},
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
    for (const QString &name : s.required) {
        if (!fields.contains(name))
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

// A first guess for a file of no known format: the usual names of the three columns, then the
// automatic search's rules (a field holding "log" is never the p-value column).
ColumnChoice guessColumns(const QStringList &fields, Delimiter delimiter)
{
    ColumnChoice c;
    c.delimiter = delimiter;
    if (std::all_of(fields.begin(), fields.end(), isNumber)) {
        c.header = false;
        c.chromosome = 0;
        c.position = fields.size() > 1 ? 1 : -1;
        c.pvalue = fields.size() > 2 ? 2 : -1;
        return c;
    }
    QStringList lower;
    for (const QString &f : fields) {
        QString l = f.toLower();
        if (l.startsWith(QLatin1Char('#')))
            l.remove(0, 1);
        lower.append(l);
    }
    auto search = [&lower](const QStringList &names, auto rule) {
        const int i = firstPresent(lower, names);
        if (i >= 0)
            return i;
        for (int k = 0; k < lower.size(); ++k) {
            if (rule(lower.at(k)))
                return k;
        }
        return -1;
    };
    c.chromosome =
        search({QStringLiteral("chr"), QStringLiteral("chrom"), QStringLiteral("chromosome")},
               [](const QString &s) {
                   return s.contains(QLatin1String("chr")) || s.contains(QLatin1String("some"));
               });
    c.position = search({QStringLiteral("pos"), QStringLiteral("bp"), QStringLiteral("position"),
                         QStringLiteral("base_pair_location")},
                        [](const QString &s) { return s.contains(QLatin1String("pos")); });
    c.pvalue =
        search({QStringLiteral("p"), QStringLiteral("pval"), QStringLiteral("p_value"),
                QStringLiteral("p-value"), QStringLiteral("pvalue"), QStringLiteral("p.value")},
               [](const QString &s) {
                   return !s.contains(QLatin1String("log")) &&
                          (s.contains(QLatin1String("pval")) || s.contains(QLatin1String("p-val")));
               });
    return c;
}

} // namespace

QStringList knownFormatNames()
{
    QStringList names;
    for (const Signature &s : signatures())
        names.append(s.name);
    return names;
}

RecognisedFormat recogniseFormat(const QStringList &firstLines, const QString &onlyFormat)
{
    RecognisedFormat r;
    QString header;
    bool found = false;
    bool metaLines = false; // "##" lines stand before the header
    for (const QString &line : firstLines) {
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
            r.plottable = s.kind != Kind::NoCoordinates && r.choice.isComplete();
            if (s.kind == Kind::NoCoordinates)
                r.note = s.note;
            else if (r.plottable)
                r.note = QStringLiteral("Recognised: %1.").arg(s.name);
            else
                r.note = QStringLiteral("Recognised: %1, but a column is missing: choose it.")
                             .arg(s.name);
            return r;
        }
        // A '#' line that names no known format is a comment before the header.
        if (line.startsWith(QLatin1Char('#'))) {
            r.choice.commentPrefix = metaLines ? QStringLiteral("##") : QStringLiteral("#");
            continue;
        }
        header = line;
        found = true;
        break;
    }
    if (!found) {
        r.note = QStringLiteral("No header line found: choose the columns.");
        return r;
    }
    const QString prefix = r.choice.commentPrefix;
    Delimiter delimiter = headerDelimiter(header);
    // Single spaces and no padding: cut at every space, as the automatic reading does.
    if (delimiter == Delimiter::WhiteSpace && !header.startsWith(QLatin1Char(' ')) &&
        !header.contains(QLatin1String("  ")))
        delimiter = Delimiter::Space;
    r.choice = guessColumns(splitLine(header, delimiter), delimiter);
    r.choice.commentPrefix = prefix;
    r.note = r.choice.isComplete() ? QStringLiteral("Format not recognised: check the columns.")
                                   : QStringLiteral("Format not recognised: choose the columns.");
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

namespace {

inline char16_t code(char c)
{
    return static_cast<unsigned char>(c);
}
inline char16_t code(QChar c)
{
    return c.unicode();
}

inline std::string_view part(std::string_view v, qsizetype from, qsizetype to)
{
    return v.substr(size_t(from), size_t(to - from));
}
inline QStringView part(QStringView v, qsizetype from, qsizetype to)
{
    return v.mid(from, to - from);
}

template <typename View> bool startsWithPrefix(View line, const QString &prefix)
{
    if (prefix.isEmpty() || qsizetype(line.size()) < prefix.size())
        return false;
    for (qsizetype i = 0; i < prefix.size(); ++i) {
        if (code(line[size_t(i)]) != prefix.at(i).unicode())
            return false;
    }
    return true;
}

inline bool isBlank(char16_t c)
{
    return c == u' ' || c == u'\t';
}

// Calls `field(index, begin, end)` for each field of the line up to index `last`; returns the
// number of fields seen.
template <typename View, typename F> int forEachField(View line, Delimiter d, int last, F field)
{
    const qsizetype n = qsizetype(line.size());
    int index = 0;
    if (d == Delimiter::WhiteSpace) {
        qsizetype i = 0;
        while (index <= last) {
            while (i < n && isBlank(code(line[size_t(i)])))
                ++i;
            if (i == n)
                break;
            const qsizetype start = i;
            while (i < n && !isBlank(code(line[size_t(i)])))
                ++i;
            field(index++, start, i);
        }
        return index;
    }
    const char16_t sep = d == Delimiter::Tab ? u'\t' : d == Delimiter::Comma ? u',' : u' ';
    qsizetype start = 0;
    for (qsizetype i = 0; i <= n && index <= last; ++i) {
        if (i == n || code(line[size_t(i)]) == sep) {
            field(index++, start, i);
            start = i + 1;
        }
    }
    return index;
}

template <typename View> View missingValue();
template <> std::string_view missingValue<std::string_view>()
{
    return std::string_view("NA");
}
template <> QStringView missingValue<QStringView>()
{
    return QStringView(u"NA");
}

// The `index`-th part of a ':'-separated field, or an empty view past the end.
template <typename View> View colonPart(View field, int index, bool *present = nullptr)
{
    const qsizetype n = qsizetype(field.size());
    qsizetype start = 0;
    int k = 0;
    for (qsizetype i = 0; i <= n; ++i) {
        if (i == n || code(field[size_t(i)]) == u':') {
            if (k == index) {
                if (present)
                    *present = true;
                return part(field, start, i);
            }
            ++k;
            start = i + 1;
        }
    }
    if (present)
        *present = false;
    return part(field, n, n);
}

template <typename View>
bool chosen(const ColumnChoice &c, View line, View *chromosome, View *position, View *pvalue)
{
    View format;
    const int last = c.lastColumn();
    const int seen = forEachField(line, c.delimiter, last, [&](int k, qsizetype b, qsizetype e) {
        const View f = part(line, b, e);
        if (k == c.chromosome)
            *chromosome = f;
        if (k == c.position)
            *position = f;
        if (k == c.pvalue)
            *pvalue = f;
        if (k == c.formatColumn)
            format = f;
    });
    if (last < 0 || seen <= last)
        return false;
    if (c.variant) {
        const View variant = *chromosome;
        *chromosome = colonPart(variant, 0);
        *position = colonPart(variant, 1);
    }
    if (c.formatColumn >= 0) {
        // The key's place in FORMAT, then that part of the sample field.
        int keyIndex = -1;
        for (int k = 0;; ++k) {
            bool present = false;
            const View key = colonPart(format, k, &present);
            if (!present)
                break;
            if (qsizetype(key.size()) == c.formatKey.size() && startsWithPrefix(key, c.formatKey)) {
                keyIndex = k;
                break;
            }
        }
        bool present = false;
        const View value = keyIndex >= 0 ? colonPart(*pvalue, keyIndex, &present) : View();
        *pvalue = present ? value : missingValue<View>();
    }
    return true;
}

} // namespace

QStringList splitLine(const QString &line, Delimiter delimiter)
{
    QStringList fields;
    const QStringView view(line);
    forEachField(view, delimiter, std::numeric_limits<int>::max() - 1,
                 [&](int, qsizetype b, qsizetype e) { fields.append(line.mid(b, e - b)); });
    return fields;
}

QStringList headerFields(const QStringList &firstLines, const ColumnChoice &choice)
{
    if (!choice.header)
        return {};
    for (const QString &line : firstLines) {
        if (!isCommentLine(QStringView(line), choice) && !line.isEmpty())
            return splitLine(line, choice.delimiter);
    }
    return {};
}

QStringList dataLines(const QStringList &firstLines, const ColumnChoice &choice)
{
    QStringList rows;
    bool headerSeen = !choice.header;
    for (const QString &line : firstLines) {
        if (line.isEmpty() || isCommentLine(QStringView(line), choice))
            continue;
        if (!headerSeen) {
            headerSeen = true;
            continue;
        }
        rows.append(line);
    }
    return rows;
}

bool isCommentLine(std::string_view line, const ColumnChoice &choice)
{
    return startsWithPrefix(line, choice.commentPrefix);
}

bool isCommentLine(QStringView line, const ColumnChoice &choice)
{
    return startsWithPrefix(line, choice.commentPrefix);
}

bool chosenFields(const ColumnChoice &choice, std::string_view line, std::string_view *chromosome,
                  std::string_view *position, std::string_view *pvalue)
{
    return chosen(choice, line, chromosome, position, pvalue);
}

bool chosenFields(const ColumnChoice &choice, QStringView line, QStringView *chromosome,
                  QStringView *position, QStringView *pvalue)
{
    return chosen(choice, line, chromosome, position, pvalue);
}

bool columnsFromText(const QString &text, const QStringList &header, ColumnChoice *choice,
                     QString *error)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 3) {
        *error = QStringLiteral("--columns takes three columns: chromosome,position,p-value");
        return false;
    }
    int columns[3];
    for (int k = 0; k < 3; ++k) {
        const QString name = parts.at(k).trimmed();
        bool isNumber = false;
        const int number = name.toInt(&isNumber);
        int found = -1;
        if (isNumber && number >= 1 && (header.isEmpty() || number <= header.size())) {
            found = number - 1;
        } else if (!isNumber) {
            found = int(header.indexOf(name));
            for (int i = 0; found < 0 && i < header.size(); ++i) {
                QString field = header.at(i);
                if (field.startsWith(QLatin1Char('#')))
                    field.remove(0, 1);
                if (field.compare(name, Qt::CaseInsensitive) == 0)
                    found = i;
            }
        }
        if (found < 0) {
            *error = QStringLiteral("Column \"%1\" is not in the file's header").arg(name);
            return false;
        }
        columns[k] = found;
    }
    choice->chromosome = columns[0];
    choice->position = columns[1];
    choice->pvalue = columns[2];
    // One column named for both: a variant column "chr:pos:ref:alt".
    choice->variant = columns[0] == columns[1];
    if (choice->variant)
        choice->position = -1;
    return true;
}

bool resolveColumnOptions(const ColumnOptions &options, const QStringList &firstLines,
                          ColumnChoice *choice, QString *error)
{
    QString only = options.format;
    if (only.compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0)
        only.clear();
    if (!only.isEmpty() && !knownFormatNames().contains(only, Qt::CaseInsensitive)) {
        *error = QStringLiteral("Unknown format \"%1\" (known: auto, %2)")
                     .arg(only, knownFormatNames().join(QLatin1String(", ")));
        return false;
    }
    const RecognisedFormat r = recogniseFormat(firstLines, only);
    if (!only.isEmpty() && r.name.isEmpty()) {
        *error = QStringLiteral("The file's header is not that of %1").arg(only);
        return false;
    }
    ColumnChoice c = r.choice;
    if (!options.delimiter.isEmpty() && !delimiterFromText(options.delimiter, &c.delimiter)) {
        *error = QStringLiteral("Unknown delimiter \"%1\" (tab, comma, space, whitespace)")
                     .arg(options.delimiter);
        return false;
    }
    if (!options.columns.isEmpty()) {
        c.formatColumn = -1;
        c.formatKey.clear();
        c.minusLog10 = false;
        if (!columnsFromText(options.columns, headerFields(firstLines, c), &c, error))
            return false;
    }
    if (options.minusLog10)
        c.minusLog10 = true;
    if (!c.isComplete()) {
        *error = r.note.isEmpty() || r.plottable
                     ? QStringLiteral("Choose the chromosome, position and p-value columns "
                                      "(--columns CHR,POS,P)")
                     : r.note;
        return false;
    }
    *choice = c;
    return true;
}

bool columnChoiceForFile(const QString &path, const ColumnOptions &options,
                         std::optional<ColumnChoice> *choice, QString *error)
{
    choice->reset();
    if (!options.isSet())
        return true;
    QStringList lines;
    SourceError damage = SourceError::None;
    if (!readFirstLines(path, 60, &lines, &damage)) {
        *error = damage == SourceError::Corrupt
                     ? QStringLiteral("%1: Corrupt compressed data file!").arg(path)
                     : QStringLiteral("%1: Cannot open data file!").arg(path);
        return false;
    }
    ColumnChoice c;
    QString why;
    if (!resolveColumnOptions(options, lines, &c, &why)) {
        *error = QStringLiteral("%1: %2").arg(path, why);
        return false;
    }
    *choice = c;
    return true;
}

bool delimiterFromText(const QString &text, Delimiter *delimiter)
{
    const QString t = text.toLower();
    if (t == QLatin1String("tab") || t == QLatin1String("\t"))
        *delimiter = Delimiter::Tab;
    else if (t == QLatin1String("comma") || t == QLatin1String(","))
        *delimiter = Delimiter::Comma;
    else if (t == QLatin1String("space") || t == QLatin1String(" "))
        *delimiter = Delimiter::Space;
    else if (t == QLatin1String("whitespace"))
        *delimiter = Delimiter::WhiteSpace;
    else
        return false;
    return true;
}

QString delimiterName(Delimiter delimiter)
{
    switch (delimiter) {
    case Delimiter::Tab:
        return QStringLiteral("tab");
    case Delimiter::Comma:
        return QStringLiteral("comma");
    case Delimiter::Space:
        return QStringLiteral("space");
    case Delimiter::WhiteSpace:
        return QStringLiteral("whitespace");
    }
    return {};
}

} // namespace quorvel
