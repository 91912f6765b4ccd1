#pragma once

// What a publication figure is made from, as the command line's figure mode and the Figure
// window take it: the options' texts ("180mm", "5e-8:red,1e-5:blue", ...) read into
// FigureOptions, and the scene of a read (genome-wide, one chromosome or a stretch of it, with
// highlighted variants and lead labels). Both draw with the figure renderer
// (painter/figureframe.h) from these, so that the window saves the file the command line
// writes for the same texts.

#include "figure.h"
#include "genes.h"
#include "painter/figureframe.h"
#include "rowformat.h"
#include "runtable.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace quorvel {

// QImage's and QPainter's limit for a side, in pixels.
constexpr int kMaxFigureSide = 32767;
// The highest resolution a figure takes.
constexpr double kMaxFigureDpi = 2400;

// "180mm", "18cm", "7in": a length in millimetres. The message naming `option` (--width) when
// the text is not a positive number with one of those units, up to 2 m.
QString readFigureLength(const QString &option, const QString &text, double *mm);

// The texts of figure mode's looks, each named by its option; one not given keeps the
// default of FigureOptions.
struct FigureTexts
{
    QString title;                         // --title
    std::optional<QString> width;          // --width, a length
    std::optional<QString> height;         // --height
    std::optional<QString> dpi;            // --dpi
    std::optional<QString> colours;        // --colors, C1,C2,...
    std::optional<QString> pointSize;      // --point-size, 0.5mm or 3px
    std::optional<QString> thresholdLines; // --threshold-lines, P:colour,... or none
    std::optional<QString> ymax;           // --ymax, a -log10 P above the lines
    QString highlightLegend;               // --highlight-legend
};

// Reads the texts into `options`, in the order above. The message of the first bad text,
// naming its option ("--dpi: '0' is not a resolution from 1 to 2400"), or an empty string.
QString readFigureTexts(const FigureTexts &texts, FigureOptions *options);

// Which figure of a read is drawn, and what is marked on it.
struct FigureSelection
{
    QString chromosome; // --chromosome: its label; empty for the genome-wide figure
    bool zoom = false;  // --region: only the positions from..to, which the axis spans
    qint64 from = 0;
    qint64 to = 0;
    std::shared_ptr<const HighlightList> highlights; // --highlight; null for none
    // --annotate: the `annotate` most significant lead variants labelled, the points with
    // -log10 P above leadMinValue clumped within clumpDistance positions; with their
    // nearest genes' names where a gene index is given.
    int annotate = 0;
    double leadMinValue = 7.3010299956639813; // -log10(5e-8)
    qint64 clumpDistance = 500000;
    std::shared_ptr<const GeneIndex> geneIndex;
};

// The Manhattan scene of a read (GenomeData's filePos, value and runs) of the file `path` in
// `format` (none: the format its first line gives; the file is read again only for
// highlights by variant id). False, with a message naming the file, when a chromosome is
// asked for that the read does not have.
bool figureSceneOfRead(const QString &path, const RowFormat *format, const QList<int> &filePos,
                       const QList<double> &value, const RunTable &runs,
                       const FigureSelection &selection, FigureScene *scene, QString *error);
// The same of a read's rows in genomic order (sortRows()), which the scene takes as they are.
bool figureSceneOfRows(const QString &path, const RowFormat *format, const SortedRows &rows,
                       const FigureSelection &selection, FigureScene *scene, QString *error);

// The marks of a selection on a scene of the read: its highlighted variants and the labels of
// its lead variants (the genome-wide scene, the scenes of a chromosome and of a Miami half).
// `readRow`: for rows put in another order than the read's (SortedRows::row), the read's
// index of each; empty when they are in the read's order.
void markFigureScene(FigureScene *scene, const QString &path, const RowFormat *format,
                     const QList<int> &filePos, const QList<double> &value, const RunTable &runs,
                     const FigureSelection &selection, const QList<int> &readRow = {});

// The figure written to the file `path` (writeWhole, filesystem.h): an SVG or a PDF by the
// name's suffix (.svg, .pdf), else a PNG. False, with "cannot write PATH: reason", when it
// cannot be drawn or written.
bool writeFigureFile(const QString &path, const FigureScene &scene, const FigureOptions &options,
                     QString *error);
// The same with any painting of the figure's pixels (a Miami figure's two halves).
bool writeFigureFile(const QString &path, const FigureOptions &options,
                     const FigurePainting &paint, QString *error);

} // namespace quorvel
