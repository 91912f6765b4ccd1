#pragma once

// The pieces of a publication figure that are values in, values out: the ticks of its axes,
// the genomic order and names of chromosomes, which labels fit side by side, where the labels
// of lead variants go, and rows put in genomic order when a file does not come in it (a file
// sorted by P). The drawing itself is the painter's (painter/).

#include "plotgeometry.h"
#include "runtable.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QStringView>

class QFontMetricsF;

namespace quorvel {

struct RowFormat;

// ---------------------------------------------------------------------------------------------
// Ticks

// The ticks of one axis: values in the axis's unit (-log10 P, Mb or kb), their labels, all
// with the same number of decimals, and the multiplier from a value to the axis's data (1 for
// -log10 P, 1e6 for Mb, 1e3 for kb: a tick at value v stands at v * scale base pairs).
struct AxisTicks
{
    QList<double> values;
    QStringList labels;
    double step = 0;
    double scale = 1;
    QString unit; // "Mb", "kb", or empty
};

// The round step (1, 2, 2.5 or 5 times a power of ten) that cuts [min, max] into at most
// `wanted` intervals: the smallest such step not below (max - min) / wanted. 0 when the range
// is empty or not finite.
double roundStep(double min, double max, int wanted = 5);

// The multiples of `step` within [min, max] (ends included, allowing for rounding), each
// worked out as an integer times the step's digits divided by a power of ten, so that 0.3
// comes out as the double nearest 0.3 and not as 3 * 0.1.
QList<double> tickValues(double min, double max, double step);

// Ticks of a value axis, -log10 P: round steps; whole numbers once max reaches 5, where a
// fractional -log10 P says little.
AxisTicks valueTicks(double min, double max, int wanted = 5);

// Ticks of a position axis over [min, max] base pairs: in Mb, or in kb when the range is
// under 2 Mb, where Mb labels would need three or more decimals.
AxisTicks positionTicks(qint64 min, qint64 max, int wanted = 5);

// The pixels of ticks through a plot's geometry: the x of each position tick (ticks.values
// times ticks.scale, rounded to the base pair), the y of each value tick.
QList<int> tickPixelsX(const AxisTicks &ticks, const PlotGeometry &geometry);
QList<int> tickPixelsY(const AxisTicks &ticks, const PlotGeometry &geometry);

// ---------------------------------------------------------------------------------------------
// Chromosomes

// The name a figure shows for a chromosome label: chromosomeKey() (chromosomes.h), so that
// "chr23", "23" and "X" are all X, "chrM", "M", "26" and "MT" are MT, and "chr" is dropped.
QString chromosomeDisplayName(QStringView label);

// Genomic order of two display names: 1 to 22, X, Y, XY, MT, then all others in natural order
// (digits compared as numbers: "2" before "10", "10" before "10_random"). Negative, 0 or
// positive.
int compareChromosomes(QStringView a, QStringView b);

// The labels in genomic order of their display names; labels with the same name (chr1 and 1)
// keep the order they had.
QStringList genomicOrder(QStringList labels);

// ---------------------------------------------------------------------------------------------
// Labels

// Which labels to show along an axis so that no two overlap: label i is centred on centres[i]
// and is widths[i] wide, and two shown labels keep at least `gap` between them. A greedy pass
// from left to right keeps each label that clears the last one kept; the last label is then
// kept too where it fits after the first, in place of the kept ones it would overlap. The
// indices of the labels kept, in order of their centres (ties: the lower index first).
QList<int> thinLabels(const QList<double> &centres, const QList<double> &widths, double gap);
// The same with the widths of the texts in a font.
QList<int> thinLabels(const QStringList &texts, const QList<double> &centres,
                      const QFontMetricsF &metrics, double gap);

// A label to put above a point, in pixels (y grows downwards).
struct LeadLabel
{
    QPointF point;
    QSizeF size;
    double significance = 0; // -log10 P: the most significant is placed first
};

struct LeadLabelPlace
{
    QRectF box;
    QPointF lineStart; // the point
    QPointF lineEnd;   // the middle of the box's lower edge
};

// Places labels above their points so that no two boxes come closer than `gap`: the most
// significant first (ties: the lower index), each box centred over its point (moved sideways
// to stay within `area` when it is not empty) with its lower edge `lift` pixels above the
// point, and raised to the lowest height where it is clear of the boxes already placed. One
// place per label, in the order given.
QList<LeadLabelPlace> placeLeadLabels(const QList<LeadLabel> &labels, double lift, double gap,
                                      const QRectF &area = {});

// ---------------------------------------------------------------------------------------------
// Rows out of genomic order

// The first row of a read (GenomeData: filePos and runs) that breaks the order a Manhattan
// plot needs: each chromosome's rows together (labels compared by their display name) and in
// ascending position. Equal positions are in order.
struct UnsortedRow
{
    enum Kind {
        None,
        PositionBack,      // a position below the one before it in the same chromosome
        ChromosomeReturns, // a chromosome's rows again after another chromosome's
    };
    Kind kind = None;
    qsizetype row = -1; // index in the read's lists
    QString label;      // the row's label as the file writes it
    int position = 0;
    int previous = 0; // PositionBack: the position before it; ChromosomeReturns: its last one
};

UnsortedRow findUnsortedRow(const QList<int> &filePos, const RunTable &runs);

// The line (counted from 1) of the row at `row` in the lists of a read of this file in this
// format (none: the format its first line gives), found by reading the file again as the read
// does: the reads keep no line numbers. 0 when the file has no such row.
qint64 lineOfRow(const QString &path, const RowFormat *format, qsizetype row);

// What the command line says of such a file, with the line of the row (0: not known):
// "rows are not in ascending position within chromosome 3 from line 12 on (1200 after 5000);
// --figure draws them sorted". Empty for UnsortedRow::None.
QString unsortedRowsMessage(const UnsortedRow &found, qint64 line);

// A read's rows in genomic order: chromosomes by compareChromosomes() of their display names,
// and within each chromosome by position, rows of equal position in file order (what a
// stable sort gives). `runs` has one run per chromosome, tagged with its display name, and
// `pos` the genome-wide x the genome-wide read gives a file written in this order.
struct SortedRows
{
    QList<int> pos;      // genome-wide x
    QList<double> value; // -log10 P
    QList<int> filePos;  // position as the file writes it
    // The row's index in the read's lists; empty when the rows are in the read's order
    // already (a file in genomic order), which spares a list as long as the rows.
    QList<int> row;
    RunTable runs;
};

// A counting sort by chromosome, then a radix sort of each chromosome's positions that is not
// in order already: linear in the rows.
SortedRows sortRows(const QList<int> &filePos, const QList<double> &value, const RunTable &runs);
// The same of a read with row labels (ReadOptions::rowLabels): each row's label is
// labels[rowLabel[i]]. The list of labels is used up: its memory holds the x when nothing else
// holds it.
SortedRows sortRows(const QList<int> &filePos, const QList<double> &value, QList<int> &&rowLabel,
                    const QStringList &labels);

// ---------------------------------------------------------------------------------------------
// Highlights

// The variants a figure draws in a colour of their own (--highlight): a list of lines, each
// chr:pos, a variant id, or a BED region (chromosome, start counted from 0, end excluded).
// Empty lines, '#' comments and BED track and browser lines are skipped.
struct HighlightList
{
    struct Site
    {
        QString chromosome; // display name
        qint64 position = 0;
    };
    struct Region
    {
        QString chromosome; // display name
        qint64 from = 0;    // positions from..to, both included
        qint64 to = 0;
    };
    QList<Site> sites;
    QList<Region> regions;
    QSet<QString> ids;
};

// Reads a highlight list. False, with a message naming the file (and the line), when it cannot
// be read, a line is none of the three kinds, or it names no variant.
bool readHighlightList(const QString &path, HighlightList *list, QString *error);

// The rows of a read (indices among its rows, ascending) that the list names: by chromosome
// display name and position, by region, and, for ids, a row whose line has the id as a whole
// field (tab, space, comma or semicolon apart), found by reading the file `path` again in
// `format` (none: the format its first line gives). `readRow`: for rows in another order than
// the read's, the read's index of each (SortedRows::row); empty when they are in its order.
QList<qsizetype> highlightedRows(const HighlightList &list, const QList<int> &filePos,
                                 const RunTable &runs, const QString &path,
                                 const RowFormat *format, const QList<int> &readRow = {});

} // namespace quorvel
