/*
 * Splits parallel position and value lists by a box in one pass.
 */
#include "pointfilter.h"

namespace quorvel {

void filterPoints(const QList<int> &pos, const QList<double> &value, const DataBox &box, Keep keep,
                  QList<int> *outPos, QList<double> *outValue)
{
    const bool keepInside = keep == Keep::Inside;
    // Emptied before the inputs are read, so neither may be an input list.
    outPos->clear();
    outValue->clear();
    const qsizetype n = qMin(pos.size(), value.size());
    for (qsizetype i = 0; i < n; ++i) {
        // NaN fails contains(), so Keep::Outside retains it.
        if (box.contains(pos[i], value[i]) == keepInside) {
            outPos->append(pos[i]);
            outValue->append(value[i]);
        }
    }
}

} // namespace quorvel
