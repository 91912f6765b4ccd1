#include "figureoptions.h"

#include "figure.h"
#include "filesystem.h"
#include "gwasreader.h"
#include "leads.h"
#include "painter/figureframe.h"

#include <QColor>
#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>

namespace quorvel::cli {

namespace {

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

// The largest figure side and resolution: a side stays within QImage's 32767 pixels.
constexpr double kMaxDpi = 2400;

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

QString readColour(const QString &option, const QString &text, QRgb *colour)
{
    const QColor c = QColor::fromString(text.trimmed());
    if (!c.isValid())
        return QStringLiteral("--%1: '%2' is not a colour (a name or #rrggbb)").arg(option, text);
    *colour = c.rgb();
    return QString();
}

QString readThresholdLines(const QString &text, QList<ThresholdLine> *lines)
{
    lines->clear();
    if (text == QLatin1String("none"))
        return QString();
    for (const QString &item : text.split(QLatin1Char(','))) {
        const QStringList parts = item.split(QLatin1Char(':'));
        bool ok = false;
        const double p = parts.first().trimmed().toDouble(&ok);
        if (parts.size() != 2 || !ok || !(p > 0 && p <= 1))
            return QStringLiteral("--threshold-lines: '%1' is not P:colour with P in (0, 1]")
                .arg(item);
        ThresholdLine line;
        line.value = -std::log10(p);
        const QString error = readColour(kThresholdLines, parts[1], &line.colour);
        if (!error.isEmpty())
            return error;
        lines->append(line);
    }
    return QString();
}

QString read(const QCommandLineParser &parser, Request *request)
{
    ViewRequest &view = request->view;
    view.figure = parser.isSet(kFigure);
    const QString figureOnly[] = {kTitle,  kWidth,     kHeight,         kDpi,       kYmax,
                                  kColors, kPointSize, kThresholdLines, kHighlight, kLegend};
    if (!view.figure) {
        for (const QString &name : figureOnly) {
            if (parser.isSet(name))
                return QStringLiteral("--%1 needs --figure").arg(name);
        }
        return QString();
    }
    if (request->out.isEmpty() && request->qq.isEmpty())
        return QStringLiteral("--figure needs --plot or --qq");
    for (const char *plain : {"size", "table", "joined", "red", "no-significance-lines"}) {
        if (parser.isSet(QString::fromLatin1(plain)))
            return QStringLiteral("--%1 is not drawn with --figure").arg(QLatin1String(plain));
    }
    FigureOptions &f = view.figureOptions;
    f.title = parser.value(kTitle);
    if (parser.isSet(kWidth)) {
        if (const QString e = readLength(kWidth, parser.value(kWidth), &f.size.rwidth());
            !e.isEmpty())
            return e;
    }
    if (parser.isSet(kHeight)) {
        if (const QString e = readLength(kHeight, parser.value(kHeight), &f.size.rheight());
            !e.isEmpty())
            return e;
    }
    if (parser.isSet(kDpi)) {
        bool ok = false;
        f.dpi = parser.value(kDpi).toDouble(&ok);
        if (!ok || !(f.dpi >= 1 && f.dpi <= kMaxDpi))
            return QStringLiteral("--dpi: '%1' is not a resolution from 1 to %2")
                .arg(parser.value(kDpi))
                .arg(kMaxDpi);
    }
    const double longest = std::max(f.size.width(), f.size.height()) / 25.4 * f.dpi;
    if (longest > kMaxSide)
        return QStringLiteral("--dpi: %1 dpi makes a side of %2 pixels; at most %3")
            .arg(f.dpi)
            .arg(std::lround(longest))
            .arg(kMaxSide);
    if (parser.isSet(kColors)) {
        f.colours.clear();
        for (const QString &c : parser.value(kColors).split(QLatin1Char(','))) {
            QRgb colour = 0;
            if (const QString e = readColour(kColors, c, &colour); !e.isEmpty())
                return e;
            f.colours.append(colour);
        }
    }
    if (parser.isSet(kPointSize)) {
        static const QRegularExpression pattern(QStringLiteral("^([0-9.]+)\\s*(mm|px)?$"));
        const QRegularExpressionMatch m = pattern.match(parser.value(kPointSize).trimmed());
        bool ok = false;
        const double size = m.hasMatch() ? m.captured(1).toDouble(&ok) : 0;
        if (!ok || !(size > 0) || (m.captured(2) == QLatin1String("px") && size > 100) ||
            (m.captured(2) != QLatin1String("px") && size > 20))
            return QStringLiteral("--point-size: '%1' is not a size (0.5mm, 3px)")
                .arg(parser.value(kPointSize));
        if (m.captured(2) == QLatin1String("px"))
            f.pointPixels = int(std::lround(size));
        else
            f.pointMm = size;
        if (m.captured(2) == QLatin1String("px") && f.pointPixels < 1)
            return QStringLiteral("--point-size: '%1' is under one pixel")
                .arg(parser.value(kPointSize));
    }
    if (parser.isSet(kThresholdLines)) {
        if (const QString e = readThresholdLines(parser.value(kThresholdLines), &f.thresholds);
            !e.isEmpty())
            return e;
    }
    if (parser.isSet(kYmax)) {
        bool ok = false;
        f.ymax = parser.value(kYmax).toDouble(&ok);
        if (!ok || !(f.ymax > 0) || !std::isfinite(f.ymax))
            return QStringLiteral("--ymax: '%1' is not a -log10(P) above 0")
                .arg(parser.value(kYmax));
        for (const ThresholdLine &line : std::as_const(f.thresholds)) {
            if (f.ymax <= line.value)
                return QStringLiteral("--ymax: %1 is below the threshold line at -log10(P) = %2")
                    .arg(parser.value(kYmax))
                    .arg(line.value, 0, 'g', 4);
        }
    }
    if (parser.isSet(kHighlight)) {
        auto list = std::make_shared<HighlightList>();
        QString error;
        if (!readHighlightList(parser.value(kHighlight), list.get(), &error))
            return QStringLiteral("--highlight: ") + error;
        view.highlights = list;
    }
    if (parser.isSet(kLegend)) {
        if (!view.highlights)
            return QStringLiteral("--highlight-legend needs --highlight");
        f.highlightLegend = parser.value(kLegend);
    }
    return QString();
}

FigureFormat formatOf(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("svg"))
        return FigureFormat::Svg;
    if (suffix == QLatin1String("pdf"))
        return FigureFormat::Pdf;
    return FigureFormat::Png;
}

bool writeScene(const QString &path, const FigureScene &scene, const FigureOptions &options,
                QString *error)
{
    const QString reason = writeWhole(
        path, [&](QIODevice &file) { return writeFigure(&file, formatOf(path), scene, options); });
    if (!reason.isEmpty())
        *error = QStringLiteral("cannot write %1: %2").arg(path, reason);
    return reason.isEmpty();
}

} // namespace

Feature figureFeature()
{
    return Feature{"figure", &options, &read};
}

QString readLength(const QString &option, const QString &text, double *mm)
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*([-+]?[0-9]*\\.?[0-9]+)\\s*([a-zA-Z]*)\\s*$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return QStringLiteral("--%1: '%2' is not a length such as 180mm").arg(option, text);
    const double value = m.captured(1).toDouble();
    const QString unit = m.captured(2).toLower();
    double factor = 0;
    if (unit == QLatin1String("mm"))
        factor = 1;
    else if (unit == QLatin1String("cm"))
        factor = 10;
    else if (unit == QLatin1String("in"))
        factor = 25.4;
    else
        return QStringLiteral("--%1: '%2' needs a unit: mm, cm or in").arg(option, text);
    if (!(value > 0) || value * factor > 2000)
        return QStringLiteral("--%1: '%2' is not a length above 0 and up to 2 m").arg(option, text);
    *mm = value * factor;
    return QString();
}

int plotFigure(const QString &file, const QString &out, const ViewRequest &view, QString *error)
{
    std::optional<RowFormat> chosen;
    if (!rowFormatForFile(file, view.columns, &chosen, error))
        return 1;
    const RowFormat *format = chosen ? &*chosen : nullptr;
    GenomeData data = readGenome(file, format);
    if (data.error == ReadError::TooFewRowsGenome && data.pos.size() == 1)
        data.error = ReadError::None;
    if (data.error != ReadError::None) {
        *error = readErrorReport(data);
        return 1;
    }
    FigureScene scene;
    if (view.chromosome.isEmpty()) {
        scene = genomeFigureScene(data.filePos, data.value, data.runs);
    } else {
        scene = view.zoom ? regionFigureScene(data.filePos, data.value, data.runs, view.chromosome,
                                              view.from, view.to)
                          : regionFigureScene(data.filePos, data.value, data.runs, view.chromosome);
        if (scene.x.isEmpty() && !view.zoom) {
            *error = QStringLiteral("%1: no chromosome labelled '%2'").arg(file, view.chromosome);
            return 1;
        }
    }
    if (view.highlights)
        highlightRows(&scene,
                      highlightedRows(*view.highlights, data.filePos, data.runs, file, format));
    if (view.annotate > 0) {
        QList<Locus> loci =
            findLeads(data.value, data.filePos, data.runs, view.leadMinValue, view.clumpDistance);
        if (view.geneIndex)
            view.geneIndex->annotate(&loci);
        labelLeads(&scene, loci, view.annotate);
    }
    FigureOptions options = view.figureOptions;
    return writeScene(out, scene, options, error) ? 0 : 1;
}

bool writeQqFigure(const QList<double> &value, const QString &path, const ViewRequest &view,
                   QString *error)
{
    return writeScene(path, qqFigureScene(value), view.figureOptions, error);
}

} // namespace quorvel::cli
