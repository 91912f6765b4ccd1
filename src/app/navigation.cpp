// Picking a chromosome, zooming, unzooming and removing points.

#include "mywidget.h"
#include "pointfilter.h"
#include "sharedstate.h"

using namespace quorvel;

void MyWidget::selectChromosome()
{
    pixPerX = GLOBAL_pixPerX;
    pixPerY = GLOBAL_pixPerY;
    minX = GLOBAL_minX;
    maxX = GLOBAL_maxX;

    const int point = (origin.x() + myPoint.x()) / 2;
    const int position = currentGeometry().positionAt(point);

    int chrom_loc = 0;
    for (int i = 0; i < Start_value.size(); ++i) {
        if (Start_value[i] <= position && position <= End_value[i]) {
            chrom_loc = i;
            break;
        }
    }
    selected_chromosome = chrom_loc;

    error_stream << "select chrom " << Tag[chrom_loc] << " " << chrom_loc << " point " << point
                 << " position " << position << " start " << Start_value[chrom_loc] << " end "
                 << End_value[chrom_loc] << " pixPerX " << pixPerX << " minX " << minX << "\n\n";

    getManhattan();
    getParameters();
    reloadPhoto();
    rubberBand->hide();
}

void MyWidget::copyAndPaste()
{
    const PlotGeometry g = currentGeometry();
    const int pos1 = g.positionAt(origin.x());
    const int pos2 = g.positionAt(myPoint.x());
    const double val1 = g.valueAt(origin.y());
    const double val2 = g.valueAt(myPoint.y());
    const DataBox box{qMin(pos1, pos2), qMax(pos1, pos2), qMin(val1, val2), qMax(val1, val2)};

    QList<int> Pos_list3;
    QList<double> Value_list3;
    filterPoints(Pos_list, Value_list, box, Keep::Inside, &Pos_list3, &Value_list3);

    // A box that holds no point leaves the view as it was.
    if (!Pos_list3.isEmpty()) {
        Pos_list = Pos_list3;
        Value_list = Value_list3;
        getParameters();
        reloadPhoto();
    }
    rubberBand->hide();
}

void MyWidget::showRemaining()
{
    Pos_list = Pos_list2;
    Value_list = Value_list2;
    getParameters();
    reloadPhoto();
}

void MyWidget::removeSelection()
{
    if (minX < 0)
        return;
    getParameters();
    const DataBox view{minX, maxX, minY, maxY};
    filterPoints(Pos_list2, Value_list2, view, Keep::Outside, &Pos_list, &Value_list);
    Pos_list2 = Pos_list;
    Value_list2 = Value_list;
    getParameters();
    reloadPhoto();
}
