#pragma once

// Selecting points by a data box: what a zoom keeps and what a removal drops.

#include <QList>

namespace quorvel {

struct DataBox
{
    int x0 = 0, x1 = 0;    // positions, both included
    double y0 = 0, y1 = 0; // values, both included
    bool contains(int x, double y) const { return x0 <= x && x <= x1 && y0 <= y && y <= y1; }
};

// Which points a filter keeps.
enum class Keep { Inside, Outside };

// The points inside `box` or outside it, as `keep` says, in their order. A value that is not
// a number is never inside.
void filterPoints(const QList<int> &pos, const QList<double> &value, const DataBox &box, Keep keep,
                  QList<int> *outPos, QList<double> *outValue);

} // namespace quorvel
