#pragma once

// Plotting without a window: the view a command line asks for, built from a file with the
// same core calls the window makes, and written out.

#include "gwasreader.h"
#include "leads.h"
#include "plotgeometry.h"
#include "request.h"
#include "scene.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

namespace quorvel::cli {

// Everything a picture of one view is drawn from.
struct Scene
{
    bool regional = false;
    QList<int> pos;
    QList<double> value;
    PlotGeometry geometry;
    RunTable runs;     // the genome-wide picture's runs
    QString shortname; // the genome-wide picture's title
    QString tag;       // the region's label
    bool stripes = true;
    bool line = false;
    QString red;        // the red stretch's text, as the window's first edit field holds it
    QList<Locus> leads; // --annotate: the lead variants labelled on the picture
};

struct SceneResult
{
    int status = 0;  // 0, or 1 for a refused file or a label that is not in it
    QString error;   // the message for standard error
    QStringList log; // the lines the window would log on the way
    Scene scene;
};

// A screen on which the window's picture has exactly `size` (the window draws 0.8 of the
// screen's width and 0.75 of its height).
QRect screenFor(QSize size);

// Reads `file` and builds the view: the genome-wide one, or the chromosome's (the only run's
// when the file holds one), zoomed as asked. `progress`, when given, follows the file's read.
SceneResult buildScene(const QString &file, const ViewRequest &view,
                       ReadProgress *progress = nullptr);

// The picture the window shows for the scene.
QImage drawScene(const Scene &scene);

// The region table "&Save" writes for the scene.
QByteArray sceneTable(const Scene &scene);

// The picture's name in an output folder: the file's name without ".gz" or ".bgz" and its last
// suffix, and ".png"; "stdin.png" for standard input ("-").
QString pictureName(const QString &file);

// Runs the plot mode: every file of the request, written as it asks. Returns the exit status.
int runPlot(const Request &request);

} // namespace quorvel::cli
