#pragma once

// The regional plot: the rows of one stretch of a chromosome around a lead variant, -log10 P
// against position in Mb. Each point is coloured by its r² with the lead where a reference
// panel gives it (ldpanel.h), in the five usual bins with grey where r² is not known; the lead
// is a purple diamond with its label; the genes of the stretch (genes.h) run in a track
// below, in as many rows as keep them apart.
//
// A RegionalScene is a value: built once (buildRegional from a file, or regionalScene from
// rows already read), then painted and written by regionalpicture.h on any QPainter (the
// window, a PNG, SVG, PDF) at any size.

#include "formats.h"
#include "genes.h"
#include "ldpanel.h"
#include "leads.h"

#include <QList>
#include <QRgb>
#include <QString>
#include <QStringList>

#include <memory>

namespace quorvel {

// ---------------------------------------------------------------------------------------------
// r² bins

// The bins of r² with the lead: 0 for [0, 0.2), 1 for [0.2, 0.4), 2 for [0.4, 0.6), 3 for
// [0.6, 0.8), 4 for [0.8, 1]; an edge belongs to the bin above it. -1 when r² is not known
// (NaN). Values a hair outside [0, 1] (rounding) go to the end bins.
inline constexpr int kLdBinCount = 5;
int ldBin(double r2);
// The colour of a bin, grey for -1.
QRgb ldBinColour(int bin);
// The legend's text of a bin: "0.8 – 1", ..., "no r²" for -1.
QString ldBinLabel(int bin);

inline constexpr QRgb kLeadColour = qRgb(145, 50, 190);  // the lead's diamond
inline constexpr QRgb kNoLdColour = qRgb(175, 175, 175); // points without r²

// ---------------------------------------------------------------------------------------------
// The scene

struct RegionalScene
{
    QString title;      // the data file's short name, drawn above the plot
    QString chromosome; // as the results file writes it
    qint64 from = 0;    // the stretch shown, both ends included
    qint64 to = 0;
    QList<int> pos;                        // the rows within the stretch, in position order
    QList<double> value;                   // their -log10 P
    qsizetype lead = -1;                   // the lead's index in pos; -1: none
    QString leadLabel;                     // "chr:pos", or the lead's nearest gene
    double threshold = 7.3010299956639813; // the line drawn at -log10 P (5e-8)

    bool hasLd = false; // a reference panel was read: the points are coloured by r²
    QList<double> r2;   // with hasLd: one per point, NaN where not known; the lead's is 1
    QString ldPanel;    // the panel file read

    bool hasGenes = false; // a gene file was read: the track is drawn (empty when no gene)
    QList<Gene> genes;     // the genes that overlap the stretch, by start

    QStringList notes; // what the user should know: a gene file refused, r² notes
};

// The scene of rows already read: `pos`/`value` are a chromosome's rows (any order, any
// stretch), of which those within [from, to] are kept, ordered by position (rows of one
// position in their order). The lead is the row at `leadPosition` (the most significant row
// there), or with leadPosition 0 the most significant row of the stretch (ties: the earlier
// one); none when the stretch has no row (or no row at leadPosition). r² and genes are put
// in afterwards (setRegionalLd, setRegionalGenes).
RegionalScene regionalScene(const QString &chromosome, const QList<int> &pos,
                            const QList<double> &value, qint64 from, qint64 to,
                            qint64 leadPosition = 0);
// The query of r² for the scene's points with its lead (the lead must be set).
LdQuery regionalLdQuery(const RegionalScene &scene);
// Puts the panel's answer into the scene: r² per point (the lead's 1), the notes, the file.
void setRegionalLd(RegionalScene *scene, const LdResult &result);
// Puts the genes of `genes` that overlap the stretch into the scene (hasGenes set), by start.
// `allGenes` false: only the protein-coding ones where some gene of the stretch is one.
void setRegionalGenes(RegionalScene *scene, const QList<Gene> &genes);
void setRegionalGenes(RegionalScene *scene, const QList<Gene> &genes, bool allGenes);

// ---------------------------------------------------------------------------------------------
// From a file: the one call a window or the command line makes

struct RegionalRequest
{
    QString file;          // the results file
    ColumnOptions columns; // how its columns are read (none set: the automatic reading)

    // The stretch: a region (chromosome, from, to), or a lead (chromosome, leadPosition) with
    // `flank` either side. The chromosome in any style ("chr1" or "1").
    QString chromosome;
    qint64 from = 0; // both 0: leadPosition - flank to leadPosition + flank
    qint64 to = 0;
    qint64 leadPosition = 0; // 0: the most significant row of the region
    qint64 flank = 500000;

    double threshold = 7.3010299956639813; // the line, -log10 P

    QString genes;        // a gene file; empty: no track
    bool allGenes = true; // false: only protein-coding genes where the file gives biotypes
    QString geneCache;    // the folder of the gene cache (loadGeneFile); empty: no cache

    QString ldReference; // the panel (may hold {chr}); empty: no r²
    QString ldSamples;   // a list of sample ids restricting the panel; empty: all samples
};

// Why a build failed. Region, Lead, Reference and Samples are faults of what was asked (the
// command line's usage errors), File one of the data file.
enum class RegionalFailure {
    None,
    File,      // the data file cannot be read or is refused
    Region,    // no such chromosome in the file, or FROM above TO
    Lead,      // no row of the file at the lead's position
    Reference, // the reference panel cannot be read
    Samples,   // the sample list cannot be read or matches none of the panel's samples
};

struct RegionalBuild
{
    RegionalFailure failure = RegionalFailure::None;
    QString error;                // the message of a failure (names the file or the position)
    bool geneFileRefused = false; // the gene file could not be read (said in scene.notes)
    RegionalScene scene;
};

// Reads the request's file, genes and panel and builds the scene. A gene file that cannot be
// read is no failure: the scene is built without its track and says so in its notes.
RegionalBuild buildRegional(const RegionalRequest &request);

// The same for many stretches of one file: the file read once, the genes once, the panel
// kept open.
class RegionalSource
{
public:
    // `request` gives the file, its columns, the genes, the panel and the threshold; its
    // stretch is ignored.
    explicit RegionalSource(RegionalRequest request);
    ~RegionalSource();
    RegionalSource(const RegionalSource &) = delete;
    RegionalSource &operator=(const RegionalSource &) = delete;

    // Reads the file, the sample list and the gene file (unless given by setGenes). False with
    // the failure set when the file or the sample list cannot be read, or a single panel file
    // cannot be read; a gene file that cannot be read is no failure (see RegionalBuild).
    bool open(RegionalBuild *failure);
    // Genes already read (a window's, the command line's --genes), used instead of reading
    // the request's gene file; or the message of a gene file that could not be read.
    void setGenes(QList<Gene> genes);
    void setGenesRefused(const QString &error);
    // The lead variants of the file (leads.h), most significant first, after open().
    QList<Locus> leads(double minValue, qint64 distance) const;
    // The scene of a stretch: `chromosome`, `from`, `to`, `leadPosition`, `flank` as in
    // RegionalRequest.
    RegionalBuild build(const QString &chromosome, qint64 from, qint64 to, qint64 leadPosition,
                        qint64 flank);

private:
    struct Data;
    std::unique_ptr<Data> m_data;
};

} // namespace quorvel
