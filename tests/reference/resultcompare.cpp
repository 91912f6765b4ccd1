/*
 * Compares two reading results in a fixed order and puts the first mismatch into words, an empty
 * string meaning that they agree. The checks are layered: pointsDifference covers errors,
 * positions and values for both kinds of result, difference adds the run table for genome data,
 * and wholeDifference adds file positions, stamps and label offsets. A later check runs only when
 * the earlier ones found nothing.
 */
#include "resultcompare.h"

#include <QStringList>

#include <cmath>
#include <cstring>

namespace reference {

namespace {

// Seventeen significant digits tell any two different finite doubles apart, so values that differ
// in the last bit do not print alike.
QString listText(const QList<double> &values)
{
    QStringList parts;
    for (double v : values)
        parts << QString::number(v, 'g', 17);
    return parts.join(QLatin1Char(' '));
}

QString listText(const QList<int> &values)
{
    QStringList parts;
    for (int v : values)
        parts << QString::number(v);
    return parts.join(QLatin1Char(' '));
}

// Errors come first, so when they differ the message names them and not the lists that differ as a
// result.
QString pointsDifference(quorvel::ReadError errorA, const QList<int> &posA,
                         const QList<double> &valueA, quorvel::ReadError errorB,
                         const QList<int> &posB, const QList<double> &valueB)
{
    if (errorA != errorB)
        return QStringLiteral("error %1 vs %2").arg(int(errorA)).arg(int(errorB));
    if (posA != posB)
        return QStringLiteral("pos [%1] vs [%2]").arg(listText(posA), listText(posB));
    if (!sameValues(valueA, valueB))
        return QStringLiteral("value [%1] vs [%2]").arg(listText(valueA), listText(valueB));
    return QString();
}

} // namespace

bool sameValue(double a, double b)
{
    // NaNs are settled before the bytes are compared, since two of them can differ in sign or
    // payload. The bytes are compared because 0.0 == -0.0 is true.
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool sameValues(const QList<double> &a, const QList<double> &b)
{
    // Equal sizes keep the index within b in the loop below.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!sameValue(a[i], b[i]))
            return false;
    }
    return true;
}

QString difference(const quorvel::GenomeData &a, const quorvel::GenomeData &b)
{
    const QString points = pointsDifference(a.error, a.pos, a.value, b.error, b.pos, b.value);
    if (!points.isEmpty())
        return points;
    // Tags are text from the data file; arg with two strings fills both places in one pass, so a
    // "%2" inside a tag stays as it is.
    if (a.runs.tag != b.runs.tag)
        return QStringLiteral("tag [%1] vs [%2]")
            .arg(a.runs.tag.join(QLatin1Char('|')), b.runs.tag.join(QLatin1Char('|')));
    if (a.runs.startIndex != b.runs.startIndex || a.runs.endIndex != b.runs.endIndex)
        return QStringLiteral("run indexes differ");
    if (a.runs.startValue != b.runs.startValue || a.runs.endValue != b.runs.endValue)
        return QStringLiteral("run extents differ");
    if (a.runs.colorValue != b.runs.colorValue)
        return QStringLiteral("colours differ");
    return QString();
}

QString wholeDifference(const quorvel::GenomeData &a, const quorvel::GenomeData &b)
{
    const QString points = difference(a, b);
    if (!points.isEmpty())
        return points;
    if (a.filePos != b.filePos)
        return QStringLiteral("file positions [%1] vs [%2]")
            .arg(listText(a.filePos), listText(b.filePos));
    if (!(a.offsets.stamp == b.offsets.stamp))
        return QStringLiteral("file stamps differ");
    if (a.offsets.firstRow != b.offsets.firstRow) {
        // Keys of both sides are needed to find a label that only one has; its missing offset
        // shows as -1, for example "120 vs -1".
        QStringList labels = a.offsets.firstRow.keys() + b.offsets.firstRow.keys();
        labels.removeDuplicates();
        for (const QString &label : std::as_const(labels)) {
            if (a.offsets.firstRow.value(label, -1) != b.offsets.firstRow.value(label, -1))
                return QStringLiteral("offset of label %1: %2 vs %3")
                    .arg(label)
                    .arg(a.offsets.firstRow.value(label, -1))
                    .arg(b.offsets.firstRow.value(label, -1));
        }
    }
    return QString();
}

QString difference(const quorvel::ChromosomeData &a, const quorvel::ChromosomeData &b)
{
    return pointsDifference(a.error, a.pos, a.value, b.error, b.pos, b.value);
}

} // namespace reference
