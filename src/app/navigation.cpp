// Picking a chromosome, zooming, unzooming and removing points.

#include "mywidget.h"
#include "scene.h"
#include "sharedstate.h"

#include <utility>

using namespace quorvel;

void MyWidget::selectChromosome()
{
    // The box is read on the genome-wide scale, which the geometry takes back first.
    const GenomeScale genome = currentGenomeScale();
    pixPerX = genome.pixPerX;
    pixPerY = genome.pixPerY;
    minX = genome.minX;
    maxX = genome.maxX;

    const RunPick pick = pickRun(currentRunTable(), genome, origin.x(), myPoint.x());
    selected_chromosome = pick.run;
    error_stream << runPickLogLine(currentRunTable(), pick, genome) << "\n\n";

    getManhattan();
    getParameters();
    reloadPhoto();
    rubberBand->hide();
}

void MyWidget::copyAndPaste()
{
    // A box that holds no point leaves the view as it was.
    if (std::optional<ViewPoints> inside =
            zoomToBox(Pos_list, Value_list, boxOnView(currentGeometry(), origin, myPoint))) {
        Pos_list = std::move(inside->pos);
        Value_list = std::move(inside->value);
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
    ViewPoints remaining = removeView(Pos_list2, Value_list2, currentGeometry());
    Pos_list = std::move(remaining.pos);
    Value_list = std::move(remaining.value);
    Pos_list2 = Pos_list;
    Value_list2 = Value_list;
    getParameters();
    reloadPhoto();
}
