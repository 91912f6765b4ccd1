/*
 * Checks the command line's request for a two-study picture and later draws it. read() runs while
 * the options are parsed: it stores the picture's path, tests the inputs, suffix and folder, and
 * turns the request into a plot. plotMiami() relies on those checks, reads both studies, derives
 * one axis from the pair and builds a scene for each half on it. The two scenes are painted
 * together through the figure writer, and a failure on the way leaves its message in the caller's
 * string.
 */
#include "miamioptions.h"

#include "figureoptions.h"
#include "gwasreader.h"
#include "miami.h"
#include "painter/miamifigure.h"
#include "rowformat.h"

#include <QDir>
#include <QFileInfo>

#include <cstring>
#include <optional>
#include <utility>

namespace quorvel::cli {

namespace {

const QString kMiami = QStringLiteral("miami");

QList<QCommandLineOption> options()
{
    return {
        QCommandLineOption(kMiami,
                           QStringLiteral("Draws the Miami figure of two FILEs into OUT (.png, "
                                          ".svg or .pdf) and exits: the first study upward and "
                                          "the second downward on one genome-wide axis, the "
                                          "chromosome names between them, each with its own "
                                          "-log10(P) axis, threshold lines and --annotate "
                                          "labels. A figure: --figure and its options apply."),
                           QStringLiteral("OUT")),
    };
}

// An empty string means either that the option is absent or that it was accepted; the action
// changes in the second case alone. The request's files must be filled in before this call, as
// parseCommandLine() does.
QString read(const QCommandLineParser &parser, Request *request)
{
    if (!parser.isSet(kMiami))
        return QString();
    request->miami = parser.value(kMiami);
    if (request->miami.isEmpty())
        return QStringLiteral("--miami needs a picture to write");
    // One figure of the whole genome of two studies: what draws another picture, one
    // chromosome or a table is for a run of its own.
    for (const char *other :
         {"plot", "chromosome", "region", "table", "regional", "leads", "qq", "jobs"}) {
        if (parser.isSet(QString::fromLatin1(other)))
            return QStringLiteral("--%1 is not drawn with --miami").arg(QLatin1String(other));
    }
    if (request->files.size() != 2)
        return QStringLiteral("--miami draws two FILEs, the first upward and the second "
                              "downward; %1 given")
            .arg(request->files.size());
    // Standard input ("-") has no file to test and skips this check. Testing both files here stops
    // the run on an unreadable second file before the first has been read.
    for (const QString &file : std::as_const(request->files)) {
        if (file != QLatin1String("-") && !QFileInfo(file).isReadable())
            return QStringLiteral("--miami: cannot read %1").arg(file);
    }
    const QFileInfo out(request->miami);
    const QString suffix = out.suffix().toLower();
    if (suffix != QLatin1String("png") && suffix != QLatin1String("svg") &&
        suffix != QLatin1String("pdf"))
        return QStringLiteral("--miami: %1: the picture must be .png, .svg or .pdf")
            .arg(request->miami);
    if (!out.absoluteDir().exists())
        return QStringLiteral("--miami: folder %1 does not exist").arg(out.path());
    request->action = Request::Action::Plot;
    return QString();
}

// One study of the figure: its rows in genomic order (readFigureFile), whose indices are the
// rows its marks name, and the read's index of each (empty: the read's order).
struct Study
{
    std::optional<RowFormat> format;
    SortedRows rows;
    QList<int> readRow;
};

bool readStudy(const QString &file, const ViewRequest &view, Study *study, QString *error)
{
    if (!readFigureFile(file, view, &study->format, &study->rows, error)) {
        // With two inputs the message must say which one failed. The name is put in front unless
        // the message already begins with it, so it does not appear twice.
        if (!error->startsWith(file))
            *error = file + QStringLiteral(": ") + *error;
        return false;
    }
    // Moves the read order out and leaves rows.row empty: from here on a row number means a place
    // in the sorted rows, and half() passes the read's own indices separately.
    study->readRow = std::exchange(study->rows.row, QList<int>());
    return true;
}

// A half's name on its value axis: the file's name without its compression's suffix and its
// last extension ("height.tsv.gz": "height").
QString studyName(const QString &file)
{
    QString name = QFileInfo(file).fileName();
    for (const char *suffix : {".gz", ".bgz", ".zst"}) {
        if (name.endsWith(QLatin1String(suffix), Qt::CaseInsensitive)) {
            name.chop(qsizetype(std::strlen(suffix)));
            break;
        }
    }
    // For "a.b.txt.bgz" the loop leaves "a.b.txt", whose last dot is at 3, giving "a.b". A name
    // whose last dot is at 0, such as ".txt", is kept whole instead of becoming empty.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

// The study's half of the figure: its rows on the shared axis, its highlights and its leads.
FigureScene half(const QString &file, const Study &study, const MiamiAxis &axis,
                 const ViewRequest &view)
{
    FigureScene scene = miamiScene(study.rows, axis);
    const SortedRows &rows = study.rows;
    markFigureScene(&scene, file, study.format ? &*study.format : nullptr, rows.filePos,
                    rows.value, rows.runs, figureSelection(view), study.readRow);
    return scene;
}

} // namespace

Feature miamiFeature()
{
    return Feature{"miami", &options, &read};
}

int plotMiami(const Request &request, QString *error)
{
    const QString &first = request.files.at(0);
    const QString &second = request.files.at(1);
    Study upper;
    Study lower;
    if (!readStudy(first, request.view, &upper, error) ||
        !readStudy(second, request.view, &lower, error))
        return 1;
    // The axis needs the rows of both studies, so neither half can be built until both reads have
    // succeeded.
    const MiamiAxis axis = miamiAxis(upper.rows, lower.rows);
    const FigureScene up = half(first, upper, axis, request.view);
    const FigureScene down = half(second, lower, axis, request.view);
    const FigureOptions &options = request.view.figureOptions;
    const QStringList names = {studyName(first), studyName(second)};
    const bool written = writeFigureFile(
        request.miami, options,
        [&](QPainter &painter) { return paintMiamiFigure(painter, up, down, options, names); },
        error);
    return written ? 0 : 1;
}

} // namespace quorvel::cli
