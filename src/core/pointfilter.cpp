#include "pointfilter.h"

namespace quorvel {

void filterPoints(const QList<int> &pos, const QList<double> &value, const DataBox &box,
                  bool keepInside, QList<int> *outPos, QList<double> *outValue)
{
    outPos->clear();
    outValue->clear();
    const qsizetype n = qMin(pos.size(), value.size());
    for (qsizetype i = 0; i < n; ++i) {
        if (box.contains(pos[i], value[i]) == keepInside) {
            outPos->append(pos[i]);
            outValue->append(value[i]);
        }
    }
}

} // namespace quorvel
