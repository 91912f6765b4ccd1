/*
 * Turns option texts into drawing options, read data into a scene, and a scene into a file. The
 * text readers return a message, empty on success, and readFigureTexts() runs them on a copy that
 * replaces the caller's options only when all texts pass. The scene functions build a genome-wide
 * or regional scene and hand it to markFigureScene() with the same rows, since the marks refer to
 * rows by index. Writing picks the format from the file name and passes the painting on as a
 * callback. The functions returning bool set the error text only when they return false.
 */
#include "figurerequest.h"

#include "filesystem.h"
#include "leads.h"

#include <QColor>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace quorvel {

namespace {

// Surrounding spaces are dropped before parsing, but the message quotes the text as given. An
// empty text gives an invalid colour, so a stray comma in a list ends here. `colour` is left alone
// on failure.
QString readColour(const QString &option, const QString &text, QRgb *colour)
{
    const QColor c = QColor::fromString(text.trimmed());
    // rgb() gives an opaque colour, so any alpha in the text is lost.
    if (!c.isValid())
        return QStringLiteral("--%1: '%2' is not a colour (a name or #rrggbb)").arg(option, text);
    *colour = c.rgb();
    return QString();
}

// Replaces the list instead of adding to it: "none" leaves it empty. Items before a bad one stay
// in the list, which is harmless for a caller that works on a copy.
QString readThresholdLines(const QString &text, QList<ThresholdLine> *lines)
{
    const QString option = QStringLiteral("threshold-lines");
    lines->clear();
    if (text == QLatin1String("none"))
        return QString();
    for (const QString &item : text.split(QLatin1Char(','))) {
        const QStringList parts = item.split(QLatin1Char(':'));
        bool ok = false;
        const double p = parts.first().trimmed().toDouble(&ok);
        // Written as a negated range so that NaN, for which both comparisons are false, is refused
        // too. It also keeps the logarithm finite and parts[1] in range.
        if (parts.size() != 2 || !ok || !(p > 0 && p <= 1))
            return QStringLiteral("--%1: '%2' is not P:colour with P in (0, 1]").arg(option, item);
        ThresholdLine line;
        // The axis unit is -log10 P, so 5e-8 becomes about 7.3 and 1e-5 becomes 5.
        line.value = -std::log10(p);
        const QString error = readColour(option, parts[1], &line.colour);
        if (!error.isEmpty())
            return error;
        lines->append(line);
    }
    return QString();
}

// A number without a unit is taken as millimetres: "0.5" and "0.5mm" read the same. The limits are
// 20 mm and 100 px.
QString readPointSize(const QString &text, FigureOptions *f)
{
    static const QRegularExpression pattern(QStringLiteral("^([0-9.]+)\\s*(mm|px)?$"));
    const QRegularExpressionMatch m = pattern.match(text.trimmed());
    bool ok = false;
    const double size = m.hasMatch() ? m.captured(1).toDouble(&ok) : 0;
    const bool pixels = m.captured(2) == QLatin1String("px");
    if (!ok || !(size > 0) || (pixels && size > 100) || (!pixels && size > 20))
        return QStringLiteral("--point-size: '%1' is not a size (0.5mm, 3px)").arg(text);
    if (pixels) {
        // Pixels are whole: "2.6px" becomes 3, while "0.4px" rounds to 0 and is refused below.
        f->pointPixels = int(std::lround(size));
        if (f->pointPixels < 1)
            return QStringLiteral("--point-size: '%1' is under one pixel").arg(text);
    } else {
        f->pointMm = size;
    }
    return QString();
}

} // namespace

// The unit may be in either case and spaced from the number: "18 CM" gives 180. `mm` is written
// only on success.
QString readFigureLength(const QString &option, const QString &text, double *mm)
{
    // A sign and a missing unit match on purpose, so that "-5mm" and "180" get the more exact
    // messages further down.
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
    // The limit applies after conversion: "78in" is 1981.2 mm and passes, "79in" is 2006.6 mm and
    // does not.
    if (!(value > 0) || value * factor > 2000)
        return QStringLiteral("--%1: '%2' is not a length above 0 and up to 2 m").arg(option, text);
    *mm = value * factor;
    return QString();
}

QString readFigureTexts(const FigureTexts &texts, FigureOptions *options)
{
    // Read into a copy, so that a bad text leaves the options as they were.
    FigureOptions f = *options;
    // The title, like the highlight legend at the end, is not optional: an empty text overwrites
    // the one in the options.
    f.title = texts.title;
    if (texts.width) {
        if (const QString e =
                readFigureLength(QStringLiteral("width"), *texts.width, &f.size.rwidth());
            !e.isEmpty())
            return e;
    }
    if (texts.height) {
        if (const QString e =
                readFigureLength(QStringLiteral("height"), *texts.height, &f.size.rheight());
            !e.isEmpty())
            return e;
    }
    if (texts.dpi) {
        bool ok = false;
        f.dpi = texts.dpi->toDouble(&ok);
        if (!ok || !(f.dpi >= 1 && f.dpi <= kMaxFigureDpi))
            return QStringLiteral("--dpi: '%1' is not a resolution from 1 to %2")
                .arg(*texts.dpi)
                .arg(kMaxFigureDpi);
    }
    // Checked even when no size or resolution was given, and after both are read, because only
    // together do they set the pixels: 400 mm at 2400 dpi is about 37795 pixels, over the limit.
    const double longest = std::max(f.size.width(), f.size.height()) / 25.4 * f.dpi;
    if (longest > kMaxFigureSide)
        return QStringLiteral("--dpi: %1 dpi makes a side of %2 pixels; at most %3")
            .arg(f.dpi)
            .arg(std::lround(longest))
            .arg(kMaxFigureSide);
    if (texts.colours) {
        // Given colours replace the whole default list.
        f.colours.clear();
        for (const QString &c : texts.colours->split(QLatin1Char(','))) {
            QRgb colour = 0;
            if (const QString e = readColour(QStringLiteral("colors"), c, &colour); !e.isEmpty())
                return e;
            f.colours.append(colour);
        }
    }
    if (texts.pointSize) {
        if (const QString e = readPointSize(*texts.pointSize, &f); !e.isEmpty())
            return e;
    }
    if (texts.thresholdLines) {
        if (const QString e = readThresholdLines(*texts.thresholdLines, &f.thresholds);
            !e.isEmpty())
            return e;
    }
    if (texts.ymax) {
        bool ok = false;
        f.ymax = texts.ymax->toDouble(&ok);
        if (!ok || !(f.ymax > 0) || !std::isfinite(f.ymax))
            return QStringLiteral("--ymax: '%1' is not a -log10(P) above 0").arg(*texts.ymax);
        // The thresholds must already be read here, so that the limit is compared with the lines
        // that will be drawn, given or default. A limit equal to a line is refused as well.
        for (const ThresholdLine &line : std::as_const(f.thresholds)) {
            if (f.ymax <= line.value)
                return QStringLiteral("--ymax: %1 is below the threshold line at -log10(P) = %2")
                    .arg(*texts.ymax)
                    .arg(line.value, 0, 'g', 4);
        }
    }
    f.highlightLegend = texts.highlightLegend;
    *options = f;
    return QString();
}

namespace {

// The scene of the selection's chromosome or stretch. False, with a message naming the file,
// when the read has no such chromosome.
bool regionScene(const QString &path, const QList<int> &filePos, const QList<double> &value,
                 const RunTable &runs, const FigureSelection &selection, FigureScene *scene,
                 QString *error)
{
    *scene = selection.zoom ? regionFigureScene(filePos, value, runs, selection.chromosome,
                                                selection.from, selection.to)
                            : regionFigureScene(filePos, value, runs, selection.chromosome);
    // Only a whole chromosome without points is an error; a stretch may have none and still be
    // drawn.
    if (scene->x.isEmpty() && !selection.zoom) {
        *error = QStringLiteral("%1: no chromosome labelled '%2'").arg(path, selection.chromosome);
        return false;
    }
    return true;
}

} // namespace

bool figureSceneOfRows(const QString &path, const RowFormat *format, const SortedRows &rows,
                       const FigureSelection &selection, FigureScene *scene, QString *error)
{
    if (selection.chromosome.isEmpty())
        *scene = genomeFigureScene(rows);
    else if (!regionScene(path, rows.filePos, rows.value, rows.runs, selection, scene, error))
        return false;
    // rows.row leads back to the read's order, which a search of the file for variant ids needs.
    markFigureScene(scene, path, format, rows.filePos, rows.value, rows.runs, selection, rows.row);
    return true;
}

bool figureSceneOfRead(const QString &path, const RowFormat *format, const QList<int> &filePos,
                       const QList<double> &value, const RunTable &runs,
                       const FigureSelection &selection, FigureScene *scene, QString *error)
{
    if (selection.chromosome.isEmpty())
        *scene = genomeFigureScene(filePos, value, runs);
    else if (!regionScene(path, filePos, value, runs, selection, scene, error))
        return false;
    markFigureScene(scene, path, format, filePos, value, runs, selection);
    return true;
}

void markFigureScene(FigureScene *scene, const QString &path, const RowFormat *format,
                     const QList<int> &filePos, const QList<double> &value, const RunTable &runs,
                     const FigureSelection &selection, const QList<int> &readRow)
{
    if (selection.highlights)
        highlightRows(scene, highlightedRows(*selection.highlights, filePos, runs, path, format,
                                             readRow));
    // Zero or less means no labels, and the search for leads is skipped.
    if (selection.annotate > 0) {
        QList<Locus> loci =
            findLeads(value, filePos, runs, selection.leadMinValue, selection.clumpDistance);
        // Gene names have to be on the loci before labelLeads() makes labels from them.
        if (selection.geneIndex)
            selection.geneIndex->annotate(&loci);
        labelLeads(scene, loci, selection.annotate);
    }
}

bool writeFigureFile(const QString &path, const FigureOptions &options,
                     const FigurePainting &paint, QString *error)
{
    // Only the part after the last dot counts, in either case: "a.SVG" is an SVG, "a.svg.bak" and
    // a name without a suffix are PNGs.
    const QString suffix = QFileInfo(path).suffix().toLower();
    const FigureFormat format = suffix == QLatin1String("svg")   ? FigureFormat::Svg
                                : suffix == QLatin1String("pdf") ? FigureFormat::Pdf
                                                                 : FigureFormat::Png;
    const QString reason = writeWhole(
        path, [&](QIODevice &file) { return writeFigure(&file, format, options, paint); });
    if (!reason.isEmpty())
        *error = QStringLiteral("cannot write %1: %2").arg(path, reason);
    return reason.isEmpty();
}

bool writeFigureFile(const QString &path, const FigureScene &scene, const FigureOptions &options,
                     QString *error)
{
    // The scene and options are captured by reference, so painting must finish before this call
    // returns.
    return writeFigureFile(
        path, options, [&](QPainter &painter) { return paintFigure(painter, scene, options); },
        error);
}

} // namespace quorvel
