/*
 * Reads the options of figure mode into the view request, and draws figures from a request so
 * filled. Option reading settles whether figure mode is on, refuses options that do not go with
 * it, and loads the highlight list, so these errors come up before a data file is read. Drawing a
 * data file then runs in three steps: its rows are read and sorted, a scene is built from them and
 * from the view's selection, and the scene is written. A QQ figure has its values already and goes
 * straight to the scene. Failures travel back as a message, through the return value when reading
 * options and through the error argument when drawing.
 */
#include "figureoptions.h"

#include "figure.h"
#include "figurerequest.h"
#include "gwasreader.h"
#include "painter/figureframe.h"

namespace quorvel::cli {

namespace {

// kLegend stands for --highlight-legend; the other constants carry the name of their option.
const QString kFigure = QStringLiteral("figure");
const QString kTitle = QStringLiteral("title");
const QString kWidth = QStringLiteral("width");
const QString kHeight = QStringLiteral("height");
const QString kDpi = QStringLiteral("dpi");
const QString kYmax = QStringLiteral("ymax");
const QString kColors = QStringLiteral("colors");
const QString kPointSize = QStringLiteral("point-size");
const QString kThresholdLines = QStringLiteral("threshold-lines");
const QString kHighlight = QStringLiteral("highlight");
const QString kLegend = QStringLiteral("highlight-legend");

QList<QCommandLineOption> options()
{
    return {
        QCommandLineOption(kFigure,
                           QStringLiteral("With --plot or --qq: draws a publication figure: "
                                          "-log10(P) axis with round ticks, chromosomes in "
                                          "genomic order under their names (or positions in "
                                          "Mb or kb with --chromosome), rows sorted by "
                                          "chromosome and position, a physical size and "
                                          "resolution.")),
        QCommandLineOption(kTitle, QStringLiteral("With --figure: the figure's title."),
                           QStringLiteral("TEXT")),
        QCommandLineOption(kWidth,
                           QStringLiteral("With --figure: the width with its unit, mm, cm or "
                                          "in (default 180mm)."),
                           QStringLiteral("LENGTH")),
        QCommandLineOption(kHeight,
                           QStringLiteral("With --figure: the height with its unit, mm, cm or "
                                          "in (default 90mm)."),
                           QStringLiteral("LENGTH")),
        QCommandLineOption(kDpi,
                           QStringLiteral("With --figure: pixels per inch of the PNG, and of "
                                          "the point layer of a PDF or SVG, whose texts stay "
                                          "texts (default 300)."),
                           QStringLiteral("N")),
        QCommandLineOption(kYmax,
                           QStringLiteral("With --figure: the -log10(P) axis ends at V; points "
                                          "above are drawn at V and a break mark shows the "
                                          "cut."),
                           QStringLiteral("V")),
        QCommandLineOption(kColors,
                           QStringLiteral("With --figure: the chromosomes' colours in genomic "
                                          "order, repeated: two alternate, one per chromosome "
                                          "gives each its own (names or #rrggbb)."),
                           QStringLiteral("C1,C2,...")),
        QCommandLineOption(kPointSize,
                           QStringLiteral("With --figure: a point's side, in mm (0.5mm, the "
                                          "default) or pixels (3px)."),
                           QStringLiteral("SIZE")),
        QCommandLineOption(kThresholdLines,
                           QStringLiteral("With --figure: the lines across the plot, P:colour "
                                          "pairs (default 5e-8:red,1e-5:blue), or none."),
                           QStringLiteral("LINES")),
        QCommandLineOption(kHighlight,
                           QStringLiteral("With --figure: draws the variants of FILE in a "
                                          "colour of their own: a line each, chr:pos, a "
                                          "variant id, or a BED region."),
                           QStringLiteral("FILE")),
        QCommandLineOption(kLegend,
                           QStringLiteral("With --highlight: a legend naming the highlighted "
                                          "variants."),
                           QStringLiteral("TEXT")),
    };
}

// Returns an empty string on success, else the message of the first problem met. It looks at
// request->out, request->qq and request->miami, so the options behind those must have been read
// into the request before this runs.
QString read(const QCommandLineParser &parser, Request *request)
{
    ViewRequest &view = request->view;
    view.figure = parser.isSet(kFigure) || !request->miami.isEmpty(); // a Miami plot is a figure
    // Refused outside figure mode. The order decides which one is named when several are given:
    // --dpi 600 --title X without --figure reports --title.
    const QString figureOnly[] = {kTitle,  kWidth,     kHeight,         kDpi,       kYmax,
                                  kColors, kPointSize, kThresholdLines, kHighlight, kLegend};
    // Plain mode ends here, with the figure options and highlights of the view left as they were.
    if (!view.figure) {
        for (const QString &name : figureOnly) {
            if (parser.isSet(name))
                return QStringLiteral("--%1 needs --figure").arg(name);
        }
        return QString();
    }
    // Figure mode changes how an output is drawn and makes none itself, so at least one output has
    // to be asked for.
    if (request->out.isEmpty() && request->qq.isEmpty() && request->miami.isEmpty())
        return QStringLiteral("--figure needs --plot or --qq");
    // Options of the plain picture, declared outside this list and so spelled out here. The names
    // must match their declarations, because QCommandLineParser answers false, with a warning, for
    // a name it does not know. A Miami plot refuses them too, since it turns figure mode on.
    for (const char *plain : {"size", "table", "joined", "red", "no-significance-lines"}) {
        if (parser.isSet(QString::fromLatin1(plain)))
            return QStringLiteral("--%1 is not drawn with --figure").arg(QLatin1String(plain));
    }
    // Keeps an option that is absent apart from one given with an empty text: the first is
    // nullopt, the second an empty string. Title and legend skip this, so for them both cases are
    // the same empty text.
    const auto given = [&](const QString &name) {
        return parser.isSet(name) ? std::optional(parser.value(name)) : std::nullopt;
    };
    FigureTexts texts;
    texts.title = parser.value(kTitle);
    texts.width = given(kWidth);
    texts.height = given(kHeight);
    texts.dpi = given(kDpi);
    texts.colours = given(kColors);
    texts.pointSize = given(kPointSize);
    texts.thresholdLines = given(kThresholdLines);
    texts.ymax = given(kYmax);
    texts.highlightLegend = parser.value(kLegend);
    // The texts are parsed as one set, straight into the view's figure options; its message is
    // passed on unchanged.
    if (const QString e = readFigureTexts(texts, &view.figureOptions); !e.isEmpty())
        return e;
    // The list is read now, once, and reaches the view only after the whole read has succeeded.
    // Being held by a shared pointer, it is shared and not duplicated when figureSelection()
    // copies it for each figure.
    if (parser.isSet(kHighlight)) {
        auto list = std::make_shared<HighlightList>();
        QString error;
        if (!readHighlightList(parser.value(kHighlight), list.get(), &error))
            return QStringLiteral("--highlight: ") + error;
        view.highlights = list;
    }
    // Must follow the block above, which is what sets view.highlights when --highlight is given.
    if (parser.isSet(kLegend) && !view.highlights)
        return QStringLiteral("--highlight-legend needs --highlight");
    return QString();
}

} // namespace

Feature figureFeature()
{
    return Feature{"figure", &options, &read};
}

// The format is settled before the rows are read, so after a failed read `format` may already be
// filled while `rows` is untouched.
bool readFigureFile(const QString &file, const ViewRequest &view,
                    std::optional<RowFormat> *format, SortedRows *rows, QString *error)
{
    if (!rowFormatForFile(file, view.columns, format, error))
        return false;
    // The rows' labels as they come, sorted after: a file sorted by P gives no run table.
    ReadOptions options;
    // The labels are needed by sortRows() below, which takes one per row along with the positions
    // and values.
    options.rowLabels = true;
    GenomeData data = readGenome(file, *format ? &**format : nullptr, options);
    // The reader reports a single row as too few. That error is cleared only when exactly one
    // value was read; a file with no rows keeps it and fails below.
    if (data.error == ReadError::TooFewRowsGenome && data.value.size() == 1)
        data.error = ReadError::None;
    if (data.error != ReadError::None) {
        *error = readErrorReport(data);
        return false;
    }
    *rows = sortRows(data.filePos, data.value, std::move(data.rowLabel), data.labels);
    return true;
}

// Copies the fields as they stand: `from` and `to` go along even when `zoom` is off, so a user of
// the selection has to look at `zoom` first. Looks such as size and colours are not part of it;
// they stay in view.figureOptions and are applied when the file is written.
FigureSelection figureSelection(const ViewRequest &view)
{
    FigureSelection selection;
    selection.chromosome = view.chromosome;
    selection.zoom = view.zoom;
    selection.from = view.from;
    selection.to = view.to;
    selection.highlights = view.highlights;
    selection.annotate = view.annotate;
    selection.leadMinValue = view.leadMinValue;
    selection.clumpDistance = view.clumpDistance;
    selection.geneIndex = view.geneIndex;
    return selection;
}

// Gives 0 for a written figure and 1 for a failure of any step. Each step fills `error` itself,
// and the output is not touched until the scene is complete.
int plotFigure(const QString &file, const QString &out, const ViewRequest &view, QString *error)
{
    std::optional<RowFormat> chosen;
    SortedRows rows;
    if (!readFigureFile(file, view, &chosen, &rows, error))
        return 1;
    // A null pointer means that no format was chosen. Otherwise it points into `chosen`, which
    // therefore has to outlive the scene building below.
    const RowFormat *format = chosen ? &*chosen : nullptr;
    FigureScene scene;
    if (!figureSceneOfRows(file, format, rows, figureSelection(view), &scene, error))
        return 1;
    return writeFigureFile(out, scene, view.figureOptions, error) ? 0 : 1;
}

// Only view.figureOptions is used here: a chromosome, stretch, highlight list or lead labels in
// the view have no effect on a QQ figure.
bool writeQqFigure(const QList<double> &value, const QString &path, const ViewRequest &view,
                   QString *error)
{
    return writeFigureFile(path, qqFigureScene(value), view.figureOptions, error);
}

} // namespace quorvel::cli
