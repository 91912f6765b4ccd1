/*
 * Handles the lead-variant table and the QQ plot, along with the threshold and clump distance that
 * other outputs share. read() fills in the request and has to run after the plot, Miami and
 * regional outputs are known, because it checks its options against them. runSignal() later calls
 * writeSignal(), which reads the file once and serves both outputs from that data, the table
 * first. Messages go to standard error; the QQ plot's summary line goes to standard output, so it
 * can be piped.
 */
#include "signaloptions.h"

#include "figureoptions.h"

#include "filesystem.h"
#include "gwasreader.h"
#include "leadfields.h"
#include "leads.h"
#include "qqplot.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <cstdio>

namespace quorvel::cli {

namespace {

const QString kLeads = QStringLiteral("leads");
const QString kThreshold = QStringLiteral("threshold");
const QString kClump = QStringLiteral("clump-kb");
const QString kAnnotate = QStringLiteral("annotate");
const QString kQq = QStringLiteral("qq");

QList<QCommandLineOption> options()
{
    return {
        QCommandLineOption(kLeads,
                           QStringLiteral("Writes the lead variants of FILE as a table: the "
                                          "points with P below the threshold, clumped greedily "
                                          "by distance, most significant first; where the "
                                          "file's format writes them, each lead's variant id, "
                                          "alleles, effect, standard error and allele "
                                          "frequency follow."),
                           QStringLiteral("OUT.tsv")),
        QCommandLineOption(kThreshold,
                           QStringLiteral("The lead variants' P threshold (default 5e-8)."),
                           QStringLiteral("P")),
        QCommandLineOption(kClump,
                           QStringLiteral("How far from a lead, in kb either side, points join "
                                          "its locus (default 500)."),
                           QStringLiteral("KB")),
        QCommandLineOption(kAnnotate,
                           QStringLiteral("With --plot: labels the N most significant lead "
                                          "variants on the picture with chromosome:position."),
                           QStringLiteral("N")),
        QCommandLineOption(kQq,
                           QStringLiteral("Writes the QQ plot of FILE (.png or .svg; with "
                                          "--figure also .pdf) and prints lambda_gc=<value> "
                                          "points=<n>."),
                           QStringLiteral("OUT")),
    };
}

// Refuses a path that is empty, is a folder, or lies in a folder that does not exist, so that a
// mistyped output fails before the data file is read.
QString outputError(const QString &option, const QString &path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || info.isDir())
        return QStringLiteral("--%1 needs a file name").arg(option);
    if (!info.absoluteDir().exists())
        return QStringLiteral("--%1: folder %2 does not exist").arg(option, info.path());
    return QString();
}

QString read(const QCommandLineParser &parser, Request *request)
{
    if (parser.isSet(kThreshold)) {
        // The value is stored where the leads of the table, the labels and the regional folder all
        // look for it. It is kept as -log10(P), so a smaller P gives a larger number.
        if (!thresholdValue(parser.value(kThreshold), &request->view.leadMinValue))
            return QStringLiteral("--threshold: '%1' is not a p-value above 0")
                .arg(parser.value(kThreshold));
    }
    if (parser.isSet(kClump)) {
        if (!clumpDistance(parser.value(kClump), &request->view.clumpDistance))
            return QStringLiteral("--clump-kb: '%1' is not a distance of at least 0")
                .arg(parser.value(kClump));
    }
    if (parser.isSet(kAnnotate)) {
        // Labels need a picture to stand on, either the plot or the Miami figure. Both fields must
        // be set before this runs.
        if (request->out.isEmpty() && request->miami.isEmpty())
            return QStringLiteral("--annotate needs --plot");
        bool ok = false;
        request->view.annotate = parser.value(kAnnotate).toInt(&ok);
        // 0 is accepted and means no labels, the same as leaving the option out.
        if (!ok || request->view.annotate < 0)
            return QStringLiteral("--annotate: '%1' is not a number of at least 0")
                .arg(parser.value(kAnnotate));
    }
    // Both options name an output file and share the path checks; the QQ plot's suffix is checked
    // in addition, while the table may have any.
    for (const QString &option : {kLeads, kQq}) {
        if (!parser.isSet(option))
            continue;
        const QString path = parser.value(option);
        const QString error = outputError(option, path);
        if (!error.isEmpty())
            return error;
        if (option == kQq) {
            // The figure's writer also writes PDF; the plain QQ plot's does not.
            const QString suffix = QFileInfo(path).suffix().toLower();
            // The presence of --figure is asked of the parser, so this does not depend on whether
            // the figure options have been read into the request yet.
            const bool pdf =
                suffix == QLatin1String("pdf") && parser.isSet(QStringLiteral("figure"));
            if (suffix != QLatin1String("png") && suffix != QLatin1String("svg") && !pdf)
                return QStringLiteral("--qq: %1: the picture must be .png or .svg (.pdf with "
                                      "--figure)")
                    .arg(path);
            request->qq = path;
        } else {
            request->leads = path;
        }
    }
    if (!request->leads.isEmpty() || !request->qq.isEmpty()) {
        // Each output has one name, so it can describe one data file. A run with several files is
        // refused instead of using the first.
        if (request->files.size() != 1)
            return QStringLiteral("--leads and --qq read one FILE");
        // Without --plot, the tables and pictures are written with no window.
        if (request->action == Request::Action::Window)
            request->action = Request::Action::Plot;
    } else if (parser.isSet(kThreshold) || parser.isSet(kClump)) {
        // On their own the two settings would change nothing, so this is an error. Because
        // annotate is compared with 0, "--annotate 0 --threshold 1e-6" is refused as well.
        // regional.toFolder has to be set by now.
        if (request->view.annotate == 0 && !request->regional.toFolder)
            return QStringLiteral("--threshold and --clump-kb need --leads, --annotate or "
                                  "--regional DIR/");
    }
    return QString();
}

void printError(const QString &message)
{
    std::fprintf(stderr, "%s\n", nativePath(message).constData());
    std::fflush(stderr);
}

// The lead table and the QQ plot of the request's file. Returns the exit status.
int writeSignal(const Request &request)
{
    // Returns before the file is touched when neither output was asked for, so the function can be
    // called for any request.
    if (request.leads.isEmpty() && request.qq.isEmpty())
        return 0;
    const QString &file = request.files.first();
    // Stays empty when no row format is given back; the readers below then receive a null pointer.
    // The pointer refers to this local variable, which outlives both calls.
    std::optional<RowFormat> format;
    QString error;
    if (!rowFormatForFile(file, request.view.columns, &format, &error)) {
        printError(error);
        return 1;
    }
    const GenomeData data = readGenome(file, format ? &*format : nullptr);
    // Checked before anything is written, so a refused file leaves no table or picture from this
    // function.
    if (data.error != ReadError::None) {
        printError(readErrorReport(data));
        return 1;
    }
    // The note alone does not change the exit status.
    if (const QString note = boundValuesNote(data.bounds); !note.isEmpty() && request.out.isEmpty())
        printError(file + QStringLiteral(": ") + note); // --plot said it already
    if (!request.leads.isEmpty()) {
        // The same threshold and distance as for the labels, so the table and an annotated picture
        // of one request are clumped by the same settings.
        QList<Locus> loci = findLeads(data.value, data.filePos, data.runs,
                                      request.view.leadMinValue, request.view.clumpDistance);
        // Has to come before the table is made, because leadsTable() takes its gene columns from
        // the loci. Without an index it is told to leave them out.
        if (request.view.geneIndex)
            request.view.geneIndex->annotate(&loci);
        // The lead's own fields (variant id, alleles, effect) where the format writes them,
        // after Gene and Distance.
        const QByteArray table = withLeadFields(
            leadsTable(loci, bool(request.view.geneIndex)),
            readLeadFields(file, format ? &*format : nullptr, data.runs, data.offsets, loci));
        // The callback reports success only if every byte was accepted, so a partial write counts
        // as a failure.
        const QString error = writeWhole(
            request.leads, [&](QIODevice &out) { return out.write(table) == table.size(); });
        if (!error.isEmpty()) {
            printError(QStringLiteral("cannot write %1: %2").arg(request.leads, error));
            // Returns here without trying the QQ plot, whereas a table already written stays in
            // place if the QQ plot fails later.
            return 1;
        }
    }
    if (!request.qq.isEmpty()) {
        // Laid out even when the figure writer draws the picture, because lambda and the number of
        // points printed below come from it.
        const QqPlot plot = layoutQq(data.value, QSize(800, 800));
        QString error;
        // Both writers report through error, and the condition is true when the chosen one fails.
        if (request.view.figure ? !writeQqFigure(data.value, request.qq, request.view, &error)
                                : !saveQq(plot, request.qq, &error)) {
            // The figure writer's message is printed as it is; the plain writer's is given the
            // path first.
            printError(request.view.figure
                           ? error
                           : QStringLiteral("cannot write %1: %2").arg(request.qq, error));
            return 1;
        }
        // Non-finite values are spelled out here so the output does not depend on the number
        // formatting. Positive infinity prints "inf"; a NaN compares false with 0 and prints
        // "nan". A finite value has up to six significant digits, so 1.0432178 prints as 1.04322.
        const QByteArray lambda = std::isfinite(plot.lambda)
                                      ? QByteArray::number(plot.lambda, 'g', 6)
                                      : QByteArray(plot.lambda > 0 ? "inf" : "nan");
        std::printf("lambda_gc=%s points=%lld\n", lambda.constData(), (long long)plot.points);
        // Flushed at once, so the result appears before whatever the program does next, also when
        // standard output is a pipe.
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

Feature signalFeature()
{
    // options and read are this file's own functions; the unnamed namespace keeps them apart from
    // those of the same names in the other option files.
    return Feature{"signal", &options, &read};
}

int runSignal(const Request &request)
{
    // Large files can exhaust memory while being read or laid out; that ends in a message naming
    // the file and status 1. An output completed before that point is kept.
    try {
        return writeSignal(request);
    } catch (const std::bad_alloc &) {
        printError(QStringLiteral("%1: not enough memory").arg(request.files.first()));
        return 1;
    }
}

} // namespace quorvel::cli
