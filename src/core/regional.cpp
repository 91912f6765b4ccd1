/*
 * Turns the rows of one stretch of a chromosome into a RegionalScene, from lists already read or
 * from a results file. regionalScene filters and orders the rows, and that order is the index
 * which pos, value, r2 and lead share: regionalLdQuery sends the points in it and setRegionalLd
 * reads the answer back by it, so pos must not change in between. RegionalSource holds what many
 * stretches share: open() has to succeed first, then each build() asks for one chromosome's rows
 * and adds the lead, r² and genes in turn. Failures return as a RegionalFailure with a message.
 */
#include "regional.h"

#include "chromosomes.h"
#include "rowformat.h"
#include "scene.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace quorvel {

// ---------------------------------------------------------------------------------------------
// r² bins

int ldBin(double r2)
{
    // Comparisons with NaN are false, so without this test an unknown r² would pass no edge and
    // land in bin 0, coloured as no linkage.
    if (std::isnan(r2))
        return -1;
    // The edges 0.2, 0.4, 0.6, 0.8 as doubles: r² = 0.2 exactly is bin 1, whatever the
    // product 0.2 * 5 rounds to.
    static constexpr double kEdges[] = {0.2, 0.4, 0.6, 0.8};
    int bin = 0;
    // The bin is the number of edges at or below r2: 0.65 passes 0.2, 0.4 and 0.6 and gives 3. A
    // value under 0 passes none and one over 1 passes all four, so the result stays within 0 to 4.
    for (const double edge : kEdges) {
        if (r2 >= edge)
            ++bin;
    }
    return bin;
}

QRgb ldBinColour(int bin)
{
    // Dark blue for no linkage to red for strong, the scale regional plots use.
    static constexpr QRgb kColours[kLdBinCount] = {qRgb(53, 126, 189), qRgb(70, 184, 218),
                                                   qRgb(92, 184, 92), qRgb(238, 162, 54),
                                                   qRgb(212, 63, 58)};
    // The range test keeps the table from being read outside its ends; whatever lies out of range
    // is grey, not just -1.
    return bin >= 0 && bin < kLdBinCount ? kColours[bin] : kNoLdColour;
}

QString ldBinLabel(int bin)
{
    if (bin < 0 || bin >= kLdBinCount)
        return QStringLiteral("no r\u00b2");
    // Six edges bound five bins: bin b runs from edges[b] to edges[b + 1], so bin 1 reads 0.2 to
    // 0.4.
    const QString edges[] = {QStringLiteral("0"),   QStringLiteral("0.2"), QStringLiteral("0.4"),
                             QStringLiteral("0.6"), QStringLiteral("0.8"), QStringLiteral("1")};
    return edges[bin] + QStringLiteral(" \u2013 ") + edges[bin + 1];
}

// ---------------------------------------------------------------------------------------------
// The scene

RegionalScene regionalScene(const QString &chromosome, const QList<int> &pos,
                            const QList<double> &value, qint64 from, qint64 to, qint64 leadPosition)
{
    RegionalScene scene;
    scene.chromosome = chromosome;
    scene.from = from;
    scene.to = to;
    QList<qsizetype> kept;
    // Lists of unequal length are read up to the end of the shorter.
    const qsizetype n = std::min(pos.size(), value.size());
    for (qsizetype i = 0; i < n; ++i) {
        if (pos[i] >= from && pos[i] <= to)
            kept.append(i);
    }
    // Indices are sorted instead of the rows, so one sort orders both lists alike. It has to be
    // stable: rows of one position keep their order, on which the tie rule for the lead rests.
    std::stable_sort(kept.begin(), kept.end(),
                     [&](qsizetype a, qsizetype b) { return pos[a] < pos[b]; });
    scene.pos.reserve(kept.size());
    scene.value.reserve(kept.size());
    for (const qsizetype i : std::as_const(kept)) {
        scene.pos.append(pos[i]);
        scene.value.append(value[i]);
    }
    // With values 3, 8, 8 and leadPosition 0, index 0 is taken first, index 1 replaces it, and
    // index 2 does not because 8 > 8 is false. The test for lead < 0 must come first, as it guards
    // the index.
    for (qsizetype i = 0; i < scene.pos.size(); ++i) {
        if (leadPosition != 0 && scene.pos[i] != leadPosition)
            continue;
        // NaN never wins; a larger -log10 P does, ties keep the earlier row.
        if (scene.lead < 0 || scene.value[i] > scene.value[scene.lead])
            scene.lead = i;
    }
    if (scene.lead >= 0)
        scene.leadLabel = QStringLiteral("%1:%2").arg(chromosome).arg(scene.pos[scene.lead]);
    return scene;
}

LdQuery regionalLdQuery(const RegionalScene &scene)
{
    LdQuery query;
    query.chromosome = scene.chromosome;
    query.from = scene.from;
    query.to = scene.to;
    // Without a lead the query's lead position keeps its default; build() asks for r² just when a
    // lead is set.
    if (scene.lead >= 0)
        query.lead.position = scene.pos[scene.lead];
    query.variants.reserve(std::size_t(scene.pos.size()));
    // One entry per point, repeated positions included, so that an answer's index is also a
    // point's index.
    for (const int p : scene.pos)
        query.variants.push_back(LdVariant{p, {}, {}});
    return query;
}

void setRegionalLd(RegionalScene *scene, const LdResult &result)
{
    scene->hasLd = true;
    scene->ldPanel = result.panelFile;
    // Notes are added to those already there, so a second call on the same scene repeats them.
    scene->notes += result.notes;
    const double unknown = std::numeric_limits<double>::quiet_NaN();
    // Starting from NaN leaves a point unknown when the panel has no r² for it or when the answer
    // is shorter than the points.
    scene->r2 = QList<double>(scene->pos.size(), unknown);
    for (qsizetype i = 0; i < scene->pos.size() && std::size_t(i) < result.values.size(); ++i) {
        if (result.values[std::size_t(i)].known())
            scene->r2[i] = std::clamp(result.values[std::size_t(i)].r2, 0.0, 1.0);
    }
    // Overrides the computed value, but just where the panel holds the lead. It comes before the
    // count below, so the lead counts as known.
    if (scene->lead >= 0 && result.lead == LdMatch::Found)
        scene->r2[scene->lead] = 1;
    const auto known = std::count_if(scene->r2.cbegin(), scene->r2.cend(),
                                     [](double r2) { return !std::isnan(r2); });
    if (known < scene->r2.size())
        scene->notes.append(QStringLiteral("r\u00b2 with the lead is known for %1 of the %2 points "
                                           "of %3:%4-%5 (the others are grey)")
                                .arg(known)
                                .arg(scene->r2.size())
                                .arg(scene->chromosome)
                                .arg(scene->from)
                                .arg(scene->to));
}

void setRegionalGenes(RegionalScene *scene, const QList<Gene> &genes, bool allGenes)
{
    scene->hasGenes = true;
    scene->genes.clear();
    // Labels are compared by key, so gene and results files may write the same chromosome
    // differently.
    const QString key = chromosomeKey(scene->chromosome);
    for (const Gene &gene : genes) {
        // Overlap, not containment: for the stretch 100-200 a gene at 90-110 is kept, and so is
        // one at 50-300.
        if (gene.end >= scene->from && gene.start <= scene->to &&
            chromosomeKey(gene.chromosome) == key)
            scene->genes.append(gene);
    }
    if (!allGenes) {
        // Protein-coding genes where the file says which are, as the nearest gene prefers.
        const auto coding = [](const Gene &g) {
            return g.biotype == QLatin1String("protein_coding");
        };
        // The filter runs only when a gene of the stretch is coding; otherwise a file without
        // biotypes would lose its whole track.
        if (std::any_of(scene->genes.cbegin(), scene->genes.cend(), coding))
            scene->genes.removeIf([&](const Gene &g) { return !coding(g); });
    }
    std::stable_sort(scene->genes.begin(), scene->genes.end(),
                     [](const Gene &a, const Gene &b) { return a.start < b.start; });
}

void setRegionalGenes(RegionalScene *scene, const QList<Gene> &genes)
{
    setRegionalGenes(scene, genes, true);
}

// ---------------------------------------------------------------------------------------------
// From a file

struct RegionalSource::Data
{
    RegionalRequest request;
    // Stays empty unless rowFormatForFile fills it; the readers are then given a null format.
    std::optional<RowFormat> format;
    QStringList tags;
    LabelOffsets offsets;
    QList<double> value;
    QList<int> filePos;
    RunTable runs;
    // True once genes or a refusal are in, whoever supplied them: open() then leaves the gene file
    // alone, and build() looks at the gene fields.
    bool genesRead = false;
    bool genesRefused = false;
    QString genesError;
    QList<Gene> genes;
    QStringList samples;
    // Null when the request names no reference; scenes are then built without r².
    std::unique_ptr<LdPanel> panel;
};

RegionalSource::RegionalSource(RegionalRequest request) : m_data(std::make_unique<Data>())
{
    m_data->request = std::move(request);
}

// Defined here, where Data is complete: unique_ptr needs the full type to delete it.
RegionalSource::~RegionalSource() = default;

// Reads the data file, the samples, the panel and the genes, and stops at the first failure, with
// the earlier parts already stored. `failure` is written without a test, so it must not be null.
bool RegionalSource::open(RegionalBuild *failure)
{
    Data &d = *m_data;
    const RegionalRequest &r = d.request;
    const auto fail = [&](RegionalFailure why, const QString &message) {
        failure->failure = why;
        failure->error = message;
        return false;
    };
    QString error;
    if (!rowFormatForFile(r.file, r.columns, &d.format, &error))
        return fail(RegionalFailure::File, error);
    GenomeData genome = readGenome(r.file, d.format ? &*d.format : nullptr);
    if (genome.error == ReadError::TooFewRowsGenome && genome.pos.size() == 1)
        genome.error = ReadError::None; // one row is a plot here too
    if (genome.error != ReadError::None)
        return fail(RegionalFailure::File,
                    QStringLiteral("%1: %2").arg(r.file, readErrorReport(genome)));
    // Copied while genome.runs still holds its labels; the runs are moved out a few lines below.
    d.tags = genome.runs.tag;
    d.offsets = std::move(genome.offsets);
    d.value = std::move(genome.value);
    d.filePos = std::move(genome.filePos);
    d.runs = std::move(genome.runs);

    // Has to precede the panel, whose constructor takes the sample list.
    if (!r.ldSamples.isEmpty() && !readLdSamples(r.ldSamples, &d.samples, &error))
        return fail(RegionalFailure::Samples, error);
    if (!r.ldReference.isEmpty()) {
        d.panel = std::make_unique<LdPanel>(r.ldReference, d.samples);
        // One file is checked now; a file per chromosome ({chr}) when its chromosome is asked.
        if (!r.ldReference.contains(QLatin1String("{chr}")) &&
            !QFileInfo(r.ldReference).isReadable())
            return fail(RegionalFailure::Reference,
                        QStringLiteral("%1: cannot be read").arg(r.ldReference));
    }
    if (!r.genes.isEmpty() && !d.genesRead) {
        const GeneFile file =
            r.geneCache.isEmpty() ? readGeneFile(r.genes) : loadGeneFile(r.genes, r.geneCache);
        // Set for a refused file too, so that build() reaches the note about it.
        d.genesRead = true;
        if (!file.error.isEmpty()) {
            d.genesRefused = true;
            d.genesError = file.error;
        } else {
            d.genes = file.genes;
        }
    }
    return true;
}

// Called before open(), this spares reading the gene file; called later, it replaces the genes for
// the builds that follow. An earlier refusal is dropped.
void RegionalSource::setGenes(QList<Gene> genes)
{
    m_data->genesRead = true;
    m_data->genesRefused = false;
    m_data->genes = std::move(genes);
}

void RegionalSource::setGenesRefused(const QString &error)
{
    m_data->genesRead = true;
    m_data->genesRefused = true;
    m_data->genesError = error;
    m_data->genes.clear();
}

QList<Locus> RegionalSource::leads(double minValue, qint64 distance) const
{
    return findLeads(m_data->value, m_data->filePos, m_data->runs, minValue, distance);
}

RegionalBuild RegionalSource::build(const QString &chromosome, qint64 from, qint64 to,
                                    qint64 leadPosition, qint64 flank)
{
    Data &d = *m_data;
    const RegionalRequest &r = d.request;
    RegionalBuild built;
    const auto fail = [&](RegionalFailure why, const QString &message) {
        built.failure = why;
        built.error = message;
        return built;
    };
    // The file's label: as written, else the first of the same chromosome in another style.
    qsizetype tag = d.tags.indexOf(chromosome);
    // The spelling as asked is tried first; the loop ends at the first label with the same key.
    if (tag < 0) {
        const QString key = chromosomeKey(chromosome);
        for (qsizetype i = 0; i < d.tags.size() && tag < 0; ++i) {
            if (chromosomeKey(d.tags[i]) == key)
                tag = i;
        }
    }
    if (tag < 0)
        return fail(RegionalFailure::Region,
                    QStringLiteral("%1: no chromosome %2").arg(r.file, chromosome));
    const QString label = d.tags[tag];
    // A lead at 1,200,000 with a flank of 500,000 gives 700,000 to 1,700,000; a lead at 300,000
    // gives 0 to 800,000, as the start is held at 0.
    if (from == 0 && to == 0) {
        if (leadPosition <= 0)
            return fail(RegionalFailure::Lead, QStringLiteral("no region and no lead"));
        from = std::max<qint64>(leadPosition - flank, 0);
        to = leadPosition + flank;
    }
    // Tested after the flank is applied, so a negative flank ends here as well.
    if (from > to)
        return fail(RegionalFailure::Region, QStringLiteral("%1:%2-%3: the start is above the end")
                                                 .arg(chromosome)
                                                 .arg(from)
                                                 .arg(to));

    RunRows rows = readRun(r.file, label, &d.offsets, d.format ? &*d.format : nullptr);
    ChromosomeData &data = rows.data;
    if (data.error == ReadError::TooFewRowsChromosome && data.pos.size() == 1)
        data.error = ReadError::None;
    if (data.error != ReadError::None)
        return fail(RegionalFailure::File,
                    QStringLiteral("%1: %2").arg(r.file, readErrorReport(data)));
    built.scene = regionalScene(label, data.pos, data.value, from, to, leadPosition);
    RegionalScene &scene = built.scene;
    // A missing row is a failure only when a lead was named. A lead outside the given stretch
    // fails here too, as regionalScene looks at the kept rows alone.
    if (leadPosition != 0 && scene.lead < 0)
        return fail(RegionalFailure::Lead,
                    QStringLiteral("%1: no row at %2:%3").arg(r.file, label).arg(leadPosition));
    scene.title = QString::fromLocal8Bit(pictureTitle(r.file));
    scene.threshold = r.threshold;

    // r² is relative to the lead, so the panel is not asked without one. At this point a missing
    // lead means that the stretch has no row.
    if (d.panel && scene.lead >= 0) {
        const LdResult ld = d.panel->compute(regionalLdQuery(scene));
        if (!ld.error.isEmpty())
            return fail(RegionalFailure::Reference, ld.error);
        setRegionalLd(&scene, ld);
    } else if (d.panel) {
        scene.notes.append(
            QStringLiteral("%1:%2-%3 holds no row: no r\u00b2").arg(label).arg(from).arg(to));
    }
    if (d.genesRead) {
        // hasGenes stays false after a refusal, so the layout gives the track no room.
        if (d.genesRefused) {
            built.geneFileRefused = true;
            scene.notes.append(d.genesError + QStringLiteral("; the plot is drawn without genes"));
        } else {
            setRegionalGenes(&scene, d.genes, r.allGenes);
        }
    }
    return built;
}

RegionalBuild buildRegional(const RegionalRequest &request)
{
    RegionalBuild built;
    RegionalSource source(request);
    // On failure `built` carries the reason beside an empty scene; on success it is dropped for
    // the result of build().
    if (!source.open(&built))
        return built;
    return source.build(request.chromosome, request.from, request.to, request.leadPosition,
                        request.flank);
}

} // namespace quorvel
