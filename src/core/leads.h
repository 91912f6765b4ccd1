#pragma once

// Lead variants: the independent loci of a file, found by greedy clumping of the points below
// a p-value threshold.

#include "runtable.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace quorvel {

struct Locus
{
    qsizetype row = 0; // the lead's index among the accepted rows of the file
    QString label;     // its chromosome label
    int position = 0;  // its position as in the file
    double value = 0;  // its -log10(P)
    int points = 0;    // points below the threshold in the locus, the lead included
    int start = 0;     // first and last position of those points
    int end = 0;
    // The nearest gene (genes.h), when a gene file is loaded: its name, empty for none, and
    // the distance to its body, 0 inside it (-1: none).
    QString gene;
    qint64 geneDistance = -1;
};

// The run of the accepted row `row` (the runs cover the rows in order), or -1.
int runOfRow(const RunTable &runs, qsizetype row);

// The threshold's text as -log10, computed as the reader computes a p-value field, so that a
// row whose P equals the threshold gets exactly this value and stays out ("below" is strict).
// False when the text is not a number above 0.
bool thresholdValue(const QString &text, double *value);

// The clump distance in positions from a text in kb ("500" is 500,000, "0.5" is 500), rounded
// to the nearest position. False when the text is not a number of at least 0.
bool clumpDistance(const QString &kbText, qint64 *positions);

// The loci of the rows whose -log10(P) is above `minValue`. The most significant point not yet
// in a locus starts one (ties: the earlier row), and every such point with the same
// chromosome label at most `distance` positions from it joins it. Most significant first.
// `value` and `filePos` hold one entry per accepted row; `runs` gives each row's label.
QList<Locus> findLeads(const QList<double> &value, const QList<int> &filePos, const RunTable &runs,
                       double minValue, qint64 distance);

// The list as a tab-separated table: a header line, then one line per locus, the numbers
// written as the region table writes them. `genes`: two more columns, Gene and Distance, with
// NA where the chromosome has no gene.
QByteArray leadsTable(const QList<Locus> &loci, bool genes = false);

} // namespace quorvel
