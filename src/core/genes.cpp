// The reading of the four kinds of gene file (genes.h), one reader for all: they share the
// splitting of a line and the positions' rules, and the kind is only known from the content.
// The cache of what was read is genecache.cpp's, the nearest gene nearestgene.cpp's.

#include "genes.h"

#include "bytesource.h"
#include "linesource.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace quorvel {

QString geneFileKindName(GeneFileKind kind)
{
    switch (kind) {
    case GeneFileKind::Gtf:
        return QStringLiteral("GTF");
    case GeneFileKind::Gff3:
        return QStringLiteral("GFF3");
    case GeneFileKind::GenePred:
        return QStringLiteral("genePred");
    case GeneFileKind::Bed:
        return QStringLiteral("BED");
    case GeneFileKind::PlinkList:
        return QStringLiteral("PLINK gene list");
    case GeneFileKind::Unknown:
        break;
    }
    return QStringLiteral("unknown");
}

namespace {

using Bytes = QByteArrayView;

// Each field array has this size and both splitters stop at it, so a longer line counts as 16
// fields. It must stay above 12: detect() and takeBed() refuse BED lines of more than 12 fields,
// and a lower cap would make such lines look short enough.
constexpr int kMaxFields = 16;

// Splits `line` at `sep` into at most kMaxFields fields (the last one keeps the rest).
int splitFields(Bytes line, char sep, Bytes *fields)
{
    // Fields are views into the line, valid only as long as its buffer. Two separators in a row
    // give an empty field, and an empty line gives one empty field, so the result is at least 1.
    int n = 0;
    const char *p = line.data();
    const char *end = p + line.size();
    while (n < kMaxFields - 1) {
        const char *hit = static_cast<const char *>(std::memchr(p, sep, size_t(end - p)));
        if (!hit)
            break;
        fields[n++] = Bytes(p, hit - p);
        p = hit + 1;
    }
    fields[n++] = Bytes(p, end - p);
    return n;
}

// Splits at runs of spaces and tabs, leading and trailing ones ignored.
int splitWhite(Bytes line, Bytes *fields)
{
    // Unlike splitFields(), this gives no empty fields, returns 0 for a blank line, and drops
    // whatever follows the sixteenth field.
    int n = 0;
    qsizetype i = 0;
    const qsizetype size = line.size();
    while (i < size && n < kMaxFields) {
        while (i < size && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        if (i == size)
            break;
        const qsizetype from = i;
        while (i < size && line[i] != ' ' && line[i] != '\t')
            ++i;
        fields[n++] = line.sliced(from, i - from);
    }
    return n;
}

// The whole text must be one decimal number: "12x", "+5", " 5" and a value too large for 64 bits
// are refused, while "-5" is accepted, so callers check the range themselves.
bool toNumber(Bytes text, qint64 *value)
{
    if (text.isEmpty())
        return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
    return ec == std::errc() && end == text.data() + text.size();
}

// A list such as genePred's exon starts or BED's block sizes, which UCSC ends with a comma.
QList<QByteArray> commaList(Bytes field)
{
    // "100,200," splits into "100", "200" and an empty item, which is dropped; an empty field ends
    // as an empty list. Empty items elsewhere stay and later fail toNumber().
    QList<QByteArray> list = field.toByteArray().split(',');
    if (!list.isEmpty() && list.last().isEmpty())
        list.removeLast();
    return list;
}

bool isStrand(Bytes s)
{
    return s.size() == 1 && (s[0] == '+' || s[0] == '-' || s[0] == '.' || s[0] == '?');
}

QString text(Bytes b)
{
    return QString::fromUtf8(b.data(), b.size());
}

// GFF3 escapes reserved characters as %XX in its attribute values.
QString unescaped(Bytes b)
{
    if (!b.contains('%'))
        return text(b);
    // The escapes are undone on the bytes before the UTF-8 decoding, because a character beyond
    // ASCII is escaped byte by byte: "%C3%A9" is the one letter "é".
    return QString::fromUtf8(QByteArray::fromPercentEncoding(b.toByteArray()));
}

// Calls `take(key, value)` for each attribute of a GTF (`key "value";`) or GFF3
// (`key=value;`) attribute field, until it returns false.
template <typename Take> void forEachAttribute(Bytes attrs, bool gff3, Take take)
{
    qsizetype i = 0;
    const qsizetype n = attrs.size();
    while (i < n) {
        while (i < n && (attrs[i] == ' ' || attrs[i] == ';'))
            ++i;
        if (i == n)
            return;
        const qsizetype keyFrom = i;
        // The key also ends at ';', so an attribute without a value, such as "partial;", comes out
        // as a key with an empty value and does not swallow the next attribute.
        const char stop = gff3 ? '=' : ' ';
        while (i < n && attrs[i] != stop && attrs[i] != ';')
            ++i;
        const Bytes key = attrs.sliced(keyFrom, i - keyFrom);
        if (i < n && attrs[i] == stop)
            ++i;
        Bytes value;
        // A quoted GTF value is read up to its closing quote, so a ';' inside it does not end the
        // attribute. What stands between that quote and the next ';' is skipped.
        if (!gff3 && i < n && attrs[i] == '"') {
            const qsizetype from = ++i;
            while (i < n && attrs[i] != '"')
                ++i;
            value = attrs.sliced(from, i - from);
            if (i < n)
                ++i;
            while (i < n && attrs[i] != ';')
                ++i;
        } else {
            const qsizetype from = i;
            while (i < n && attrs[i] != ';')
                ++i;
            value = attrs.sliced(from, i - from);
            while (!value.isEmpty() && value.back() == ' ')
                value.chop(1);
        }
        if (!take(key, value))
            return;
    }
}

bool isCanonicalTag(Bytes tag)
{
    return QByteArrayView(tag).contains("canonical") || QByteArrayView(tag).contains("Canonical");
}

// A transcript of a GTF or GFF3 file, before its gene is known.
struct Transcript
{
    QByteArray id;
    QByteArray gene; // gene_id, or the GFF3 Parent
    // The transcript's own index in m_transcripts, by which finishFeatures() notes the chosen one.
    int order = 0;
    bool canonical = false;
    // Set once the transcript's own line was read; until then a GTF exon has to say which gene the
    // transcript belongs to.
    bool hasLine = false;
    bool keep = true; // its exons may be the gene's
    QList<Exon> exons;
    // For GTF files without gene lines: what the transcript's lines say of its gene.
    Gene about;
};

// Reads one gene file in a single pass, for one call of read(). The first data line settles the
// kind in detect(), then take() hands that line and all later ones to the parser of the kind. BED
// and PLINK lines become genes at once; GTF, GFF3 and genePred lines gather transcripts or merged
// genes, which finishFeatures() or finishGenePred() turn into the result after the last line. A
// parser returns true for a line it used or passed over, and false only after fail() has set the
// error.
class Reader
{
public:
    Reader(const QString &path, const GeneProgress &progress) : m_path(path), m_progress(progress)
    {
    }

    GeneFile read();

private:
    // Returns false so that a parser can report and stop in one statement. The line number counts
    // every line of the file, comments and blank ones too.
    bool fail(const QString &reason)
    {
        m_result.error =
            QStringLiteral("%1: line %2: %3").arg(m_path).arg(m_lineNumber).arg(reason);
        return false;
    }
    bool detect(Bytes line);
    bool take(Bytes line);
    bool takeFeature(Bytes line);
    bool takeGenePred(Bytes line);
    bool takeBed(Bytes line, bool plink);
    void finishFeatures();
    void finishGenePred();

    // Finds the transcript of this id or creates it, and leaves its index in m_lastTranscript,
    // which takeFeature() reads right after. The reference holds only until the next new
    // transcript, since the vector may then move.
    Transcript &transcript(Bytes id)
    {
        // The lines of one transcript mostly follow each other, so comparing with the last id
        // saves a key copy and a hash lookup for each exon. The index test keeps the empty initial
        // id from matching.
        if (m_lastTranscript >= 0 && m_lastTranscriptId == id)
            return m_transcripts[m_lastTranscript];
        m_lastTranscriptId = id.toByteArray();
        auto it = m_transcriptIndex.constFind(m_lastTranscriptId);
        if (it == m_transcriptIndex.constEnd()) {
            it = m_transcriptIndex.insert(m_lastTranscriptId, int(m_transcripts.size()));
            m_transcripts.emplace_back();
            m_transcripts.back().order = int(m_transcripts.size()) - 1;
            m_transcripts.back().id = m_lastTranscriptId;
        }
        m_lastTranscript = it.value();
        return m_transcripts[m_lastTranscript];
    }

    QString m_path;
    // Only a reference: the callback must outlive the reader, as it does in readGeneFile(), where
    // the reader is a temporary.
    const GeneProgress &m_progress;
    GeneFile m_result;
    qint64 m_lineNumber = 0;
    // Set by a "##gff-version 3" line and used by detect() alone, so it counts only when it stands
    // before the first data line.
    bool m_gffVersion3 = false;
    int m_genePredOffset = 0; // 1 with the leading bin column

    // GTF and GFF3
    QHash<QByteArray, int> m_geneIndex; // gene id -> index into m_result.genes
    struct Choice
    {
        int transcript = -1;
        bool canonical = false;
    };
    // Runs parallel to m_result.genes while lines are read: a gene line must add to both, or the
    // index from m_geneIndex would reach another gene's choice.
    std::vector<Choice> m_choice; // per gene of m_result.genes
    std::vector<Transcript> m_transcripts;
    QHash<QByteArray, int> m_transcriptIndex;
    QByteArray m_lastTranscriptId;
    int m_lastTranscript = -1;

    // genePred: the transcripts of each name and chromosome.
    struct PredGene
    {
        Gene gene;
        // The length of the longest transcript so far; -1 lets the first one win even when its
        // length is 0.
        qint64 longest = -1;
    };
    std::vector<PredGene> m_pred;
    QHash<QByteArray, int> m_predIndex;
};

// Decides the kind from one data line by its number of columns and where numbers and strands
// stand. It stores no gene, so read() passes the same line on to take().
bool Reader::detect(Bytes line)
{
    Bytes f[kMaxFields];
    const int n = splitFields(line, '\t', f);
    qint64 a, b;
    if (n == 9 && toNumber(f[3], &a) && toNumber(f[4], &b) && isStrand(f[6])) {
        const Bytes attrs = f[8];
        const bool quoted = attrs.contains('"');
        const bool equals = attrs.contains('=');
        // The version line decides first. Without it, '=' and no quote means GFF3, so gene_id
        // "a=b" is still GTF because its value is quoted.
        if (m_gffVersion3 || (equals && !quoted)) {
            m_result.kind = GeneFileKind::Gff3;
            return true;
        }
        if (quoted || attrs.contains(' ')) {
            m_result.kind = GeneFileKind::Gtf;
            return true;
        }
    }
    // genePred, with or without the bin column.
    for (const int o : {1, 0}) {
        // The strand's place tells the two layouts apart: the fourth column after a numeric bin,
        // the third without one. The offset found here shifts every column that takeGenePred()
        // reads.
        if (n >= o + 10 && f[o + 2].size() == 1 && (f[o + 2][0] == '+' || f[o + 2][0] == '-') &&
            toNumber(f[o + 3], &a) && toNumber(f[o + 4], &b) && toNumber(f[o + 7], &a) &&
            (o == 0 || toNumber(f[0], &b))) {
            m_result.kind = GeneFileKind::GenePred;
            m_genePredOffset = o;
            return true;
        }
    }
    // The column range keeps longer tables out. Three columns would fit BED too, but give no name
    // for the gene, so they get an error of their own.
    if (n >= 3 && n <= 12 && toNumber(f[1], &a) && toNumber(f[2], &b)) {
        if (n == 3)
            return fail(QStringLiteral("a BED file without the name column (4 to 12 columns are "
                                       "read)"));
        m_result.kind = GeneFileKind::Bed;
        return true;
    }
    // This overwrites the fields, while n still holds the count of the split at tabs: n == 1 means
    // the line has no tab. Four columns parted by tabs have already been taken as BED, whose
    // starts count from 0.
    const int w = splitWhite(line, f);
    if (n == 1 && w == 4 && toNumber(f[1], &a) && toNumber(f[2], &b)) {
        m_result.kind = GeneFileKind::PlinkList;
        return true;
    }
    return fail(QStringLiteral("not a gene file of a known kind (GTF, GFF3, UCSC genePred, BED, "
                               "PLINK gene list)"));
}

bool Reader::take(Bytes line)
{
    switch (m_result.kind) {
    case GeneFileKind::Gtf:
    case GeneFileKind::Gff3:
        return takeFeature(line);
    case GeneFileKind::GenePred:
        return takeGenePred(line);
    case GeneFileKind::Bed:
        return takeBed(line, false);
    case GeneFileKind::PlinkList:
        return takeBed(line, true);
    case GeneFileKind::Unknown:
        break;
    }
    // Not reached from read(), which calls this only after detect() has set a kind.
    return false;
}

bool Reader::takeFeature(Bytes line)
{
    Bytes f[kMaxFields];
    const int n = splitFields(line, '\t', f);
    if (n != 9)
        return fail(
            QStringLiteral("%1 fields where %2 has 9").arg(n).arg(geneFileKindName(m_result.kind)));
    qint64 start, end;
    // A start of at least 1 is also what finishFeatures() relies on: there 0 marks a gene that has
    // no span yet.
    if (!toNumber(f[3], &start) || !toNumber(f[4], &end) || start < 1 || end < start)
        return fail(QStringLiteral("the start and end ('%1', '%2') are not positions from 1 with "
                                   "the start first")
                        .arg(text(f[3]), text(f[4])));
    if (!isStrand(f[6]))
        return fail(QStringLiteral("the strand '%1' is not +, - or .").arg(text(f[6])));
    const Bytes type = f[2];
    const bool gff3 = m_result.kind == GeneFileKind::Gff3;
    // In GFF3 other gene types count as well, such as "pseudogene" or "ncRNA_gene"; in GTF only
    // "gene" itself does.
    const bool isGene = gff3 ? type.endsWith("gene") : type == "gene";
    const bool isExon = type == "exon";
    // GFF3 transcripts are known by their type or by their parent, a gene (the genes come
    // first); their CDS, UTRs and codons are passed over.
    const bool maybeTranscript =
        !isGene && !isExon &&
        (gff3 ? !type.startsWith("CDS") && !type.contains("UTR") && !type.endsWith("codon")
              : type == "transcript" || type == "mRNA");
    // Passing over a line is success: returning false here would end the reading.
    if (!isGene && !isExon && !maybeTranscript)
        return true;

    // Views into the current line; whatever is kept beyond this call is copied into a QByteArray
    // or QString.
    Bytes id, name, geneName, biotype, transcriptId, parent;
    bool canonical = false;
    forEachAttribute(f[8], gff3, [&](Bytes key, Bytes value) {
        if (gff3) {
            if (key == "ID")
                id = value;
            else if (key == "Parent")
                parent = value;
            else if (key == "Name")
                name = value;
            else if (key == "gene_name" || (key == "gene" && geneName.isEmpty()))
                geneName = value;
            else if (key == "biotype" || key == "gene_biotype" || key == "gene_type")
                biotype = value;
            else if (key == "tag" && isCanonicalTag(value))
                canonical = true;
            return true;
        }
        if (key == "gene_id")
            id = value;
        else if (key == "transcript_id")
            transcriptId = value;
        else if (key == "gene_name")
            geneName = value;
        else if (key == "gene_type" || key == "gene_biotype" || key == "biotype")
            biotype = value;
        else if (key == "tag" && isCanonicalTag(value))
            canonical = true;
        // An exon needs its transcript (and its gene, should the transcript be new).
        return !(isExon && !id.isEmpty() && !transcriptId.isEmpty());
    });
    if (gff3 && !parent.isEmpty()) {
        // A feature with several parents is counted for the first one only: "Parent=t1,t2" gives
        // t1.
        if (const qsizetype comma = parent.indexOf(','); comma >= 0)
            parent = parent.first(comma);
    }

    if (isGene) {
        // A gene without an id is known by its name instead; only one with neither is an error.
        if (id.isEmpty())
            id = gff3 ? name : geneName;
        if (id.isEmpty())
            return fail(QStringLiteral("a gene without an id (%1)")
                            .arg(gff3 ? QStringLiteral("ID") : QStringLiteral("gene_id")));
        Gene gene;
        gene.chromosome = text(f[0]);
        gene.start = start;
        gene.end = end;
        gene.id = gff3 ? unescaped(id) : text(id);
        const Bytes shown = gff3 ? (!name.isEmpty() ? name : geneName) : geneName;
        gene.name = shown.isEmpty() ? gene.id : gff3 ? unescaped(shown) : text(shown);
        gene.biotype = text(biotype);
        gene.strand = f[6][0] == '?' ? '.' : f[6][0];
        // The index holds the id as written, escapes included, because a GFF3 Parent is looked up
        // in the same raw form; only the gene's shown id is unescaped.
        const QByteArray key = id.toByteArray();
        if (m_geneIndex.contains(key))
            return fail(QStringLiteral("the gene id '%1' is given twice").arg(text(id)));
        m_geneIndex.insert(key, int(m_result.genes.size()));
        m_choice.push_back(Choice());
        m_result.genes.append(std::move(gene));
        return true;
    }

    if (maybeTranscript) {
        const Bytes tid = gff3 ? id : transcriptId;
        const Bytes gid = gff3 ? parent : id;
        if (tid.isEmpty() || gid.isEmpty())
            return true; // GFF3 features that are not part of a gene (regions, repeats)
        // A type ending in "RNA" or "transcript" is taken even before its gene is known. Any other
        // GFF3 type counts only when its parent is a gene already read, which keeps out the parts
        // of other features.
        if (gff3 && !type.endsWith("RNA") && !type.endsWith("transcript") &&
            !m_geneIndex.contains(gid.toByteArray()))
            return true;
        Transcript &t = transcript(tid);
        t.hasLine = true;
        t.gene = gid.toByteArray();
        t.canonical = canonical;
        const int g = m_geneIndex.value(t.gene, -1);
        if (g >= 0) {
            // Exons are kept only for the transcript the gene takes them from so far: its
            // first, or its first canonical one (finishFeatures makes the choice).
            Choice &choice = m_choice[size_t(g)];
            // Say t1 has no canonical tag and t2 and t3 have one: t1 is kept as the first, t2 then
            // replaces it, and t3 is refused because the choice is already canonical.
            t.keep = choice.transcript < 0 || (canonical && !choice.canonical);
            if (t.keep) {
                if (choice.transcript >= 0) {
                    Transcript &replaced = m_transcripts[size_t(choice.transcript)];
                    // The exons gathered so far are freed, and with keep false those still to come
                    // are ignored too, so the replaced transcript cannot be chosen in the end.
                    replaced.exons.clear();
                    replaced.keep = false;
                }
                choice = Choice{m_lastTranscript, canonical};
            } else {
                // Exons may have come before the transcript's line, when keep was still true.
                t.exons.clear();
            }
        } else if (!gff3) {
            // No gene line so far: the transcript remembers what finishFeatures() needs to build
            // the gene. GFF3 genes are not built this way, so nothing is noted for them.
            t.about.chromosome = text(f[0]);
            t.about.name = text(geneName);
            t.about.biotype = text(biotype);
            t.about.strand = f[6][0] == '?' ? '.' : f[6][0];
        }
        return true;
    }

    // An exon.
    const Bytes tid = gff3 ? parent : transcriptId;
    if (tid.isEmpty())
        return fail(QStringLiteral("an exon without its transcript (%1)")
                        .arg(gff3 ? QStringLiteral("Parent") : QStringLiteral("transcript_id")));
    Transcript &t = transcript(tid);
    if (!t.keep)
        return true;
    // A GTF transcript first met through an exon takes its gene from that exon. Later exons skip
    // this, since the list is no longer empty, and a transcript line that follows sets the gene
    // anew.
    if (t.exons.isEmpty() && !t.hasLine && !gff3) {
        t.gene = id.toByteArray();
        t.about.chromosome = text(f[0]);
        t.about.name = text(geneName);
        t.about.biotype = text(biotype);
        t.about.strand = f[6][0] == '?' ? '.' : f[6][0];
    }
    t.exons.append(Exon{start, end});
    return true;
}

// Runs once, after the last line, because transcripts may stand before their genes in the file. It
// links each transcript to its gene, builds GTF genes that had no line of their own, and gives
// each gene the exons of one transcript.
void Reader::finishFeatures()
{
    // Each gene's transcripts: the first canonical one, else the first.
    QList<Gene> &genes = m_result.genes;
    std::vector<int> chosen(size_t(genes.size()), -1);
    std::vector<bool> chosenCanonical(size_t(genes.size()), false);
    // True for genes with a line of their own, whose start and end stay as given; false for those
    // built below, whose span grows with each transcript.
    std::vector<bool> hasLine(size_t(genes.size()), true);
    for (const Transcript &t : m_transcripts) {
        int g = m_geneIndex.value(t.gene, -1);
        if (g < 0 && t.gene.isEmpty()) {
            // A GFF3 exon straight under its gene: the "transcript" is the gene itself.
            g = m_geneIndex.value(t.id, -1);
        }
        if (g < 0) {
            if (m_result.kind != GeneFileKind::Gtf || t.gene.isEmpty())
                continue;
            // A GTF without gene lines: the gene spans its transcripts' exons.
            Gene gene = t.about;
            gene.id = QString::fromUtf8(t.gene);
            if (gene.name.isEmpty())
                gene.name = gene.id;
            // 0 means no exon seen yet, which no real position can be.
            gene.start = 0;
            g = int(genes.size());
            // Entered in the index so that the gene's further transcripts find it and widen it,
            // and do not make a second one.
            m_geneIndex.insert(t.gene, g);
            genes.append(std::move(gene));
            chosen.push_back(-1);
            chosenCanonical.push_back(false);
            hasLine.push_back(false);
        }
        if (!hasLine[size_t(g)]) {
            Gene &gene = genes[g];
            for (const Exon &e : t.exons) {
                // Transcripts with exons over 100-200 and 150-400 give a gene of 100-400,
                // whichever of them lends its exons.
                gene.start = gene.start == 0 ? e.start : std::min(gene.start, e.start);
                gene.end = std::max(gene.end, e.end);
            }
        }
        // A transcript without exons, whether it had none or they were cleared while reading, must
        // not take the place of one that has some.
        if (t.exons.isEmpty())
            continue;
        if (chosen[size_t(g)] < 0 || (t.canonical && !chosenCanonical[size_t(g)])) {
            chosen[size_t(g)] = t.order;
            chosenCanonical[size_t(g)] = t.canonical;
        }
    }
    for (qsizetype g = 0; g < genes.size(); ++g) {
        if (chosen[size_t(g)] < 0)
            continue;
        QList<Exon> exons = m_transcripts[size_t(chosen[size_t(g)])].exons;
        // Files may list the exons of a '-' strand transcript from its far end; the gene holds
        // them by rising start.
        std::sort(exons.begin(), exons.end(),
                  [](const Exon &a, const Exon &b) { return a.start < b.start; });
        genes[g].exons = std::move(exons);
    }
    // Genes made from exons only that had none (transcript lines alone) are dropped.
    genes.removeIf([](const Gene &g) { return g.start == 0; });
}

bool Reader::takeGenePred(Bytes line)
{
    Bytes f[kMaxFields];
    const int n = splitFields(line, '\t', f);
    const int o = m_genePredOffset;
    qint64 txStart, txEnd, count;
    if (n < o + 10)
        return fail(
            QStringLiteral("%1 fields where a genePred line has at least %2").arg(n).arg(o + 10));
    // genePred starts count from 0 and ends are exclusive, so 0 is a valid start here, unlike in
    // GTF and GFF3.
    if (!toNumber(f[o + 3], &txStart) || !toNumber(f[o + 4], &txEnd) || txStart < 0 ||
        txEnd < txStart)
        return fail(QStringLiteral("txStart and txEnd ('%1', '%2') are not positions from 0 with "
                                   "the start first")
                        .arg(text(f[o + 3]), text(f[o + 4])));
    if (!isStrand(f[o + 2]))
        return fail(QStringLiteral("the strand '%1' is not + or -").arg(text(f[o + 2])));
    if (!toNumber(f[o + 7], &count) || count < 0)
        return fail(QStringLiteral("the exon count '%1' is not a number").arg(text(f[o + 7])));
    const QList<QByteArray> exonStarts = commaList(f[o + 8]);
    const QList<QByteArray> exonEnds = commaList(f[o + 9]);
    // Checked before the list is reserved and indexed, so a wrong count neither asks for huge
    // memory nor reads past the lists. Surplus entries are ignored.
    if (exonStarts.size() < count || exonEnds.size() < count)
        return fail(QStringLiteral("fewer exon starts or ends than the exon count %1").arg(count));
    QList<Exon> exons;
    exons.reserve(count);
    for (qint64 i = 0; i < count; ++i) {
        qint64 s, e;
        if (!toNumber(exonStarts[i], &s) || !toNumber(exonEnds[i], &e) || e < s)
            return fail(QStringLiteral("exon %1 ('%2', '%3') is not a stretch of positions")
                            .arg(i + 1)
                            .arg(text(exonStarts[i]), text(exonEnds[i])));
        // From 0-based and half-open to 1-based with both ends included: 999 and 2000 become 1000
        // to 2000, so only the start moves.
        exons.append(Exon{s + 1, e});
    }
    qint64 score;
    // The twelfth column is taken as the gene's name only when the eleventh is a number, as the
    // score of the extended layout is; otherwise the line's first name serves.
    const bool extended = n >= o + 12 && toNumber(f[o + 10], &score) && !f[o + 11].isEmpty();
    const Bytes name = extended ? f[o + 11] : f[o];
    const Bytes chrom = f[o + 1];
    // The chromosome is part of the key, so one name on two chromosomes gives two genes and no
    // span across both. A tab cannot occur in either part, so the pairs stay distinct.
    const QByteArray key = name.toByteArray() + '\t' + chrom.toByteArray();
    auto it = m_predIndex.constFind(key);
    if (it == m_predIndex.constEnd()) {
        it = m_predIndex.insert(key, int(m_pred.size()));
        PredGene p;
        p.gene.chromosome = text(chrom);
        p.gene.name = text(name);
        p.gene.id = p.gene.name;
        p.gene.start = txStart + 1;
        p.gene.end = txEnd;
        m_pred.push_back(std::move(p));
    }
    PredGene &p = m_pred[size_t(it.value())];
    // The span covers all transcripts of the gene, while strand and exons come from the longest
    // alone, the first one among equals. Spans of 5000 and 8000 bases give their union with the
    // exons of the second.
    p.gene.start = std::min(p.gene.start, txStart + 1);
    p.gene.end = std::max(p.gene.end, txEnd);
    if (txEnd - txStart > p.longest) {
        p.longest = txEnd - txStart;
        p.gene.strand = f[o + 2][0] == '?' ? '.' : f[o + 2][0];
        p.gene.exons = std::move(exons);
    }
    return true;
}

bool Reader::takeBed(Bytes line, bool plink)
{
    Bytes f[kMaxFields];
    const int n = plink ? splitWhite(line, f) : splitFields(line, '\t', f);
    if (plink ? n != 4 : (n < 4 || n > 12))
        return fail(plink ? QStringLiteral("%1 fields where a PLINK gene list has 4").arg(n)
                          : QStringLiteral("%1 fields where BED has 4 to 12").arg(n));
    qint64 start, end;
    if (!toNumber(f[1], &start) || !toNumber(f[2], &end) || start < 0 || end < start)
        return fail(QStringLiteral("the start and end ('%1', '%2') are not positions with the "
                                   "start first")
                        .arg(text(f[1]), text(f[2])));
    Gene gene;
    gene.chromosome = text(f[0]);
    gene.name = text(f[3]);
    gene.id = gene.name;
    if (plink) {
        // PLINK positions already count from 1 and are not shifted; a start of 0 is raised to 1,
        // and the end is kept from falling before it.
        gene.start = std::max<qint64>(start, 1);
        gene.end = std::max(end, gene.start);
    } else {
        // BED counts from 0 with an exclusive end: 100 to 250 becomes 101 to 250. An empty
        // stretch, 100 to 100, becomes the single position 101.
        gene.start = start + 1;
        gene.end = std::max(end, start + 1);
    }
    // The strand is BED's sixth column; with fewer columns the gene keeps its default. A PLINK
    // line has four and skips this and the blocks.
    if (n >= 6) {
        if (!isStrand(f[5]))
            return fail(QStringLiteral("the strand '%1' is not +, - or .").arg(text(f[5])));
        gene.strand = f[5][0] == '?' ? '.' : f[5][0];
    }
    if (n == 12) {
        qint64 count;
        const QList<QByteArray> sizes = commaList(f[10]);
        const QList<QByteArray> starts = commaList(f[11]);
        if (!toNumber(f[9], &count) || count < 0 || sizes.size() < count || starts.size() < count)
            return fail(QStringLiteral("the block count '%1' does not match its sizes and starts")
                            .arg(text(f[9])));
        for (qint64 i = 0; i < count; ++i) {
            qint64 s, size;
            if (!toNumber(starts[i], &s) || !toNumber(sizes[i], &size) || s < 0 || size < 0)
                return fail(QStringLiteral("block %1 ('%2', '%3') is not a stretch of positions")
                                .arg(i + 1)
                                .arg(text(sizes[i]), text(starts[i])));
            // Block starts are relative to the BED start: a start of 1000 with a block at 500 of
            // size 200 gives 1501 to 1700. A size of 0 counts as one base.
            gene.exons.append(Exon{start + s + 1, start + s + std::max<qint64>(size, 1)});
        }
        std::sort(gene.exons.begin(), gene.exons.end(),
                  [](const Exon &a, const Exon &b) { return a.start < b.start; });
    }
    m_result.genes.append(std::move(gene));
    return true;
}

void Reader::finishGenePred()
{
    // Genes come out in the order in which their names first stood in the file. The entries are
    // moved from, so this can run only once.
    m_result.genes.reserve(qsizetype(m_pred.size()));
    for (PredGene &p : m_pred)
        m_result.genes.append(std::move(p.gene));
}

// Gives either all the genes or an error with no genes: whatever stops the reading midway also
// discards what was gathered.
GeneFile Reader::read()
{
    LineSource source;
    if (!source.open(m_path, qsizetype(1) << 20, nullptr, 2)) {
        m_result.error = source.error() == SourceError::Corrupt
                             ? QStringLiteral("%1: damaged compressed data").arg(m_path)
                             : QStringLiteral("%1: cannot be read").arg(m_path);
        return m_result;
    }
    Line line;
    // Declared outside the loop because the line's view may point into it and must stay valid
    // until take() returns.
    QByteArray converted;
    bool ok = true;
    while (ok && source.next(line)) {
        ++m_lineNumber;
        Bytes bytes;
        if (line.kind == Line::Ascii) {
            bytes = Bytes(line.data, line.size);
        } else {
            converted =
                line.kind == Line::Text ? line.text.toUtf8() : QByteArray(line.data, line.size);
            converted.replace("\r", "");
            bytes = converted;
        }
        // Asked every 16384 lines, so the callback costs little. The total is raised to the
        // position when that is larger, so the progress never passes its end.
        if ((m_lineNumber & 0x3fff) == 0 && m_progress &&
            !m_progress(source.position(), std::max(source.size(), source.position()))) {
            m_result.error = QStringLiteral("%1: reading cancelled").arg(m_path);
            m_result.genes.clear();
            return m_result;
        }
        if (bytes.isEmpty() || bytes[0] == '#') {
            if (bytes.startsWith("##gff-version 3"))
                m_gffVersion3 = true;
            continue;
        }
        if (m_result.kind == GeneFileKind::Unknown) {
            // Skipped only while the kind is still open, as these lines head a BED file and would
            // fail detect().
            if (bytes.startsWith("track") || bytes.startsWith("browser"))
                continue;
            if (!detect(bytes)) {
                ok = false;
                break;
            }
        }
        ok = take(bytes);
    }
    // next() ends the loop on a read error as well as at the end of the file, so the two are told
    // apart here. A parser's own error comes first and is not overwritten.
    if (ok && source.error() != SourceError::None) {
        ok = false;
        m_result.error =
            source.error() == SourceError::Corrupt
                ? QStringLiteral("%1: damaged compressed data after line %2")
                      .arg(m_path)
                      .arg(m_lineNumber)
                : QStringLiteral("%1: read error after line %2").arg(m_path).arg(m_lineNumber);
    }
    // Only blank, comment or track lines were found, so no line ever settled the kind.
    if (ok && m_result.kind == GeneFileKind::Unknown) {
        ok = false;
        m_result.error = QStringLiteral("%1: holds no genes").arg(m_path);
    }
    if (!ok) {
        m_result.genes.clear();
        return m_result;
    }
    if (m_result.kind == GeneFileKind::Gtf || m_result.kind == GeneFileKind::Gff3)
        finishFeatures();
    else if (m_result.kind == GeneFileKind::GenePred)
        finishGenePred();
    // Tested after the finishing step, which can itself leave nothing: a GTF of transcript lines
    // alone builds genes without a span, and all of them are dropped.
    if (m_result.genes.isEmpty())
        m_result.error =
            QStringLiteral("%1: holds no genes (%2)").arg(m_path, geneFileKindName(m_result.kind));
    return m_result;
}

} // namespace

GeneFile readGeneFile(const QString &path, const GeneProgress &progress)
{
    return Reader(path, progress).read();
}

} // namespace quorvel
