/*
 * Turns a genome-wide set of -log10(P) values into a list of independent loci and writes that list
 * as text. The two text parsers supply the cutoff and the reach that the clumping works with. The
 * clumping first narrows the rows to those above the cutoff, then works on two orderings of them:
 * by place, where the reach of a lead is one contiguous stretch, and by significance, which
 * decides who leads. The functions share no state; all they need comes in through their arguments.
 */
#include "leads.h"

#include "decimaltext.h"
#include "regionexport.h"
#include "streamnumber.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

namespace quorvel {

// Binary search, so the run starts must ascend. With starts 0, 100, 250, row 120 finds 250 as the
// first start beyond it and steps back to run 1. The end index is inclusive; a row past it belongs
// to no run.
int runOfRow(const RunTable &runs, qsizetype row)
{
    const auto &starts = runs.startIndex;
    const auto after = std::upper_bound(starts.begin(), starts.end(), row,
                                        [](qsizetype r, int start) { return r < start; });
    const int run = int(after - starts.begin()) - 1;
    if (run < 0 || run >= runs.endIndex.size() || row > runs.endIndex[run])
        return -1;
    return run;
}

// On failure `*value` is left untouched.
bool thresholdValue(const QString &text, double *value)
{
    const QByteArray bytes = text.trimmed().toLatin1();
    // Needed ahead of the exponent test below: a negative number too small for a double, such as
    // -1e-400, would otherwise pass it.
    if (bytes.startsWith('-'))
        return false;
    bool ok = false;
    const double t = bytes.toDouble(&ok);
    // toDouble refuses a value below the double range; such a threshold is still a number.
    if (!(ok ? t > 0 : bytes.contains('e') || bytes.contains('E')))
        return false;
    double v;
    // `v == v` fails only for NaN, which could not be compared with the rows' values.
    if (!minusLog10FromText(bytes.constData(), bytes.constData() + bytes.size(), &v) || !(v == v) ||
        v == std::numeric_limits<double>::infinity())
        return false;
    *value = v;
    return true;
}

bool clumpDistance(const QString &kbText, qint64 *positions)
{
    bool ok = false;
    // The negated comparison that follows also turns away NaN.
    const double kb = kbText.toDouble(&ok); // white space around the number is ignored
    if (!ok || !(kb >= 0))
        return false;
    // Beyond 2^32 positions every point of a label is in reach anyway.
    *positions = qint64(std::llround(std::min(kb * 1000, 4294967296.0)));
    return true;
}

QList<Locus> findLeads(const QList<double> &value, const QList<int> &filePos, const RunTable &runs,
                       double minValue, qint64 distance)
{
    struct Candidate
    {
        qsizetype row;
        int position;
        int group; // one per chromosome label
    };

    // The points below the threshold, in file order, each with its label's group.
    std::vector<Candidate> cand;
    QHash<QString, int> groupOf;
    QList<QString> groupLabel;
    // The shorter list bounds the rows, whatever the runs claim.
    const qsizetype n = qMin(value.size(), filePos.size());
    for (int run = 0; run < runs.startIndex.size() && run < runs.endIndex.size(); ++run) {
        int group = -1;
        const qsizetype last = qMin(qsizetype(runs.endIndex[run]), n - 1);
        for (qsizetype row = runs.startIndex[run]; row <= last; ++row) {
            // Written negated so that a NaN value is skipped as well.
            if (!(value[row] > minValue))
                continue;
            // The group is made at the run's first point that passes, so no group is empty, and a
            // label that returns in a later run gets its earlier group back.
            if (group < 0) {
                const QString &label = runs.tag.at(run);
                const auto found = groupOf.constFind(label);
                if (found != groupOf.constEnd()) {
                    group = found.value();
                } else {
                    group = int(groupLabel.size());
                    groupOf.insert(label, group);
                    groupLabel.append(label);
                }
            }
            cand.push_back({row, filePos[row], group});
        }
    }
    const size_t k = cand.size();

    // By label and position: a locus is a stretch of this order.
    std::vector<qint32> byPlace(k);
    std::iota(byPlace.begin(), byPlace.end(), 0);
    std::sort(byPlace.begin(), byPlace.end(), [&](qint32 a, qint32 b) {
        if (cand[a].group != cand[b].group)
            return cand[a].group < cand[b].group;
        if (cand[a].position != cand[b].position)
            return cand[a].position < cand[b].position;
        return a < b;
    });
    // The inverse of byPlace: where a candidate stands in the order by place.
    std::vector<qint32> place(k);
    // The extra last entry stays k, so that group + 1 gives the end of the last group too.
    std::vector<size_t> groupBegin(groupLabel.size() + 1, k);
    // Runs backwards so that the lowest place of a group is written last and remains.
    for (size_t i = k; i-- > 0;) {
        place[byPlace[i]] = qint32(i);
        groupBegin[cand[byPlace[i]].group] = i;
    }
    for (size_t g = groupBegin.size() - 1; g-- > 0;)
        groupBegin[g] = qMin(groupBegin[g], groupBegin[g + 1]);

    // Most significant first; ties keep file order.
    std::vector<qint32> bySignificance(k);
    std::iota(bySignificance.begin(), bySignificance.end(), 0);
    std::stable_sort(bySignificance.begin(), bySignificance.end(),
                     [&](qint32 a, qint32 b) { return value[cand[a].row] > value[cand[b].row]; });

    // next[i]: the first place at or after i not yet in a locus (path-halving union-find), so
    // that every point is visited once however the loci overlap.
    std::vector<qint32> next(k + 1);
    std::iota(next.begin(), next.end(), 0);
    auto firstFree = [&](qint32 i) {
        while (next[i] != i) {
            next[i] = next[next[i]];
            i = next[i];
        }
        return i;
    };

    QList<Locus> loci;
    for (const qint32 c : bySignificance) {
        if (firstFree(place[c]) != place[c])
            continue; // already in a locus
        const Candidate &lead = cand[c];
        const auto begin = byPlace.begin() + qsizetype(groupBegin[lead.group]);
        const auto end = byPlace.begin() + qsizetype(groupBegin[lead.group + 1]);
        // In 64 bits, as a position plus or minus a large distance can leave the range of int.
        const qint64 lo = qint64(lead.position) - distance;
        const qint64 hi = qint64(lead.position) + distance;
        // Both bounds are inclusive. `distance` must not be negative, or the lead would fall
        // outside its own stretch.
        const auto from = std::lower_bound(
            begin, end, lo, [&](qint32 a, qint64 p) { return cand[a].position < p; });
        const auto to = std::upper_bound(from, end, hi,
                                         [&](qint64 p, qint32 a) { return p < cand[a].position; });
        Locus locus;
        locus.row = lead.row;
        locus.label = groupLabel.at(lead.group);
        locus.position = lead.position;
        locus.value = value[lead.row];
        locus.start = lead.position;
        locus.end = lead.position;
        const qint32 stop = qint32(to - byPlace.begin());
        // Points taken by a stronger lead are jumped over, not shared. With distance 100 and
        // values 9, 8, 7 at positions 100, 200, 300, the first locus takes 100 and 200; 300 then
        // leads a locus of one point, though 200 is within its reach.
        for (qint32 i = firstFree(qint32(from - byPlace.begin())); i < stop; i = firstFree(i)) {
            const int p = cand[byPlace[i]].position;
            locus.start = qMin(locus.start, p);
            locus.end = qMax(locus.end, p);
            ++locus.points;
            // Takes the point out: it can neither join nor start a later locus.
            next[i] = i + 1;
        }
        loci.append(locus);
    }
    return loci;
}

QByteArray leadsTable(const QList<Locus> &loci, bool genes)
{
    QByteArray out("Chr\tPosition\tP\t-log10(P)\tPoints\tStart\tEnd");
    out += genes ? "\tGene\tDistance\n" : "\n";
    for (const Locus &l : loci) {
        // No tab is added here, so the separator before the position has to come from
        // labelField().
        out += labelField(l.label);
        out += QByteArray::number(l.position) + '\t' + pValueText(l.value) + '\t' +
               streamNumber(l.value) + '\t' + QByteArray::number(l.points) + '\t' +
               QByteArray::number(l.start) + '\t' + QByteArray::number(l.end);
        if (genes) {
            // Both columns are filled even without a gene, to keep the line as wide as the header.
            if (l.gene.isEmpty())
                out += "\tNA\tNA";
            else
                out += '\t' + l.gene.toUtf8() + '\t' + QByteArray::number(l.geneDistance);
        }
        out += '\n';
    }
    return out;
}

} // namespace quorvel
