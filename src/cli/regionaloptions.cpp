/*
 * Reads the options of the regional plot and later draws what they ask for. read() validates them
 * into request->regional and turns a window request into a plot request; runRegional() then does
 * the work through writeAll(). There a RegionalSource is set up and opened, each scene is built
 * into a list, and the list is saved once building has succeeded. Option errors come back as text,
 * while failures during the run are printed and become an exit status. A lead of 0 stands for "no
 * lead given" throughout.
 */
#include "regionaloptions.h"

#include "chromosomes.h"
#include "filesystem.h"
#include "regionalpicture.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>
#include <cstdio>

namespace quorvel::cli {

namespace {

const QString kRegional = QStringLiteral("regional");
// Missing from options() below: the name is already declared in plotoptions.cpp, and a
// QCommandLineParser refuses a second option with the same name.
const QString kRegion = QStringLiteral("region"); // plotoptions.cpp's option, read here too
const QString kLead = QStringLiteral("lead");
const QString kFlank = QStringLiteral("flank");
const QString kLdRef = QStringLiteral("ld-ref");
const QString kLdSamples = QStringLiteral("ld-samples");

QList<QCommandLineOption> options()
{
    return {
        QCommandLineOption(
            kRegional,
            QStringLiteral("Draws the regional plot of FILE into OUT (.png, .svg or .pdf) for "
                           "--region or --lead: -log10 P against position, the lead marked, "
                           "the points coloured by r\u00b2 with it (--ld-ref), the genes below "
                           "(--genes). OUT ending in / is a folder: one PNG per lead variant "
                           "(--threshold, --clump-kb), named CHR_POS.png."),
            QStringLiteral("OUT")),
        QCommandLineOption(kLead,
                           QStringLiteral("With --regional: the lead variant, a row of FILE; "
                                          "the plot shows --flank either side of it."),
                           QStringLiteral("CHR:POS")),
        QCommandLineOption(kFlank,
                           QStringLiteral("With --regional: how far either side of the lead "
                                          "the plot reaches, in kb (default 500)."),
                           QStringLiteral("KB")),
        QCommandLineOption(kLdRef,
                           QStringLiteral("With --regional: the reference panel r\u00b2 comes "
                                          "from, a bgzip VCF with its .tbi or .csi or a BCF "
                                          "with its .csi; {chr} in the name stands for the "
                                          "chromosome (one file per chromosome)."),
                           QStringLiteral("FILE")),
        QCommandLineOption(kLdSamples,
                           QStringLiteral("With --ld-ref: only the samples listed in FILE "
                                          "(one id a line) are the reference."),
                           QStringLiteral("FILE")),
    };
}

// "CHR:FROM-TO" and "CHR:POS", positions with or without thousands' commas.
QString readPosition(const QString &text, qint64 *position)
{
    // Removing the commas turns "1,234,567" into 1234567. Their places are not checked, so "12,34"
    // reads as 1234, and a text of commas alone is left empty and fails.
    QString digits = text;
    digits.remove(QLatin1Char(','));
    bool ok = false;
    *position = digits.toLongLong(&ok);
    // The returned text is just a flag for failure; the callers test whether it is empty and write
    // their own message with the whole value in it.
    return ok && *position >= 0 && !digits.startsWith(QLatin1Char('+')) ? QString()
                                                                        : QStringLiteral("bad");
}

QString readRegion(const QString &text, RegionalPlot *plot)
{
    // The chromosome is whatever stands before the colon, without spaces or a further colon. It is
    // not compared with known names here.
    static const QRegularExpression pattern(QStringLiteral("^([^:\\s]+):([0-9,]+)-([0-9,]+)$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch() || !readPosition(m.captured(2), &plot->from).isEmpty() ||
        !readPosition(m.captured(3), &plot->to).isEmpty())
        return QStringLiteral("--region: '%1' is not CHR:FROM-TO (a chromosome and two "
                              "positions)")
            .arg(text);
    // Equal ends pass, as a stretch of one position.
    if (plot->from > plot->to)
        return QStringLiteral("--region: '%1' starts above its end").arg(text);
    plot->chromosome = m.captured(1);
    return QString();
}

QString readLead(const QString &text, RegionalPlot *plot)
{
    static const QRegularExpression pattern(QStringLiteral("^([^:\\s]+):([0-9,]+)$"));
    const QRegularExpressionMatch m = pattern.match(text);
    // Position 0 is refused although it parses, because a lead of 0 in RegionalPlot means that
    // none was named and the region's most significant row is to be used.
    if (!m.hasMatch() || !readPosition(m.captured(2), &plot->lead).isEmpty() || plot->lead == 0)
        return QStringLiteral("--lead: '%1' is not CHR:POS (a chromosome and a position)")
            .arg(text);
    plot->chromosome = m.captured(1);
    return QString();
}

QString read(const QCommandLineParser &parser, Request *request)
{
    RegionalPlot &plot = request->regional;
    // Without --regional its companion options are errors. --region is not among them, since it
    // also has a meaning of its own with --chromosome.
    if (!parser.isSet(kRegional)) {
        for (const QString &name : {kLead, kFlank, kLdRef, kLdSamples}) {
            if (parser.isSet(name))
                return QStringLiteral("--%1 needs --regional").arg(name);
        }
        return QString();
    }
    plot.out = parser.value(kRegional);
    if (plot.out.isEmpty())
        return QStringLiteral("--regional needs a picture or a folder to write");
    // request->files has to be filled in before this function runs.
    if (request->files.size() != 1)
        return QStringLiteral("--regional reads one FILE");
    const QFileInfo out(plot.out);
    // A trailing slash asks for a folder even if none exists, so "plots/" gets the message about a
    // missing folder instead of one about a picture's suffix. An existing folder is recognised
    // without the slash.
    plot.toFolder = plot.out.endsWith(QLatin1Char('/')) || out.isDir();
    if (plot.toFolder) {
        if (!out.isDir())
            return QStringLiteral("--regional: folder %1 does not exist").arg(plot.out);
        // In a folder the leads are searched for in the file, so a stretch or lead named by hand
        // would contradict it.
        if (parser.isSet(kRegion) || parser.isSet(kLead))
            return QStringLiteral("--regional %1 draws every lead variant; --region and --lead "
                                  "draw one into a picture")
                .arg(plot.out);
    } else {
        // Lowered first, so "OUT.PNG" is accepted like "out.png".
        const QString suffix = out.suffix().toLower();
        if (suffix != QLatin1String("png") && suffix != QLatin1String("svg") &&
            suffix != QLatin1String("pdf"))
            return QStringLiteral("--regional: %1: the picture must be .png, .svg or .pdf")
                .arg(plot.out);
        if (!out.absoluteDir().exists())
            return QStringLiteral("--regional: folder %1 does not exist").arg(out.path());
        // The two flags are equal when both options are set or neither is; exactly one must choose
        // what the picture shows.
        if (parser.isSet(kRegion) == parser.isSet(kLead))
            return QStringLiteral("--regional %1 needs --region CHR:FROM-TO or --lead CHR:POS")
                .arg(plot.out);
    }
    if (parser.isSet(kRegion)) {
        if (const QString error = readRegion(parser.value(kRegion), &plot); !error.isEmpty())
            return error;
        // A region states its own ends, so a distance around a lead has no use there. In folder
        // mode --flank stays allowed, as it applies to each lead found.
        if (parser.isSet(kFlank))
            return QStringLiteral("--flank goes with --lead, not --region");
    }
    if (parser.isSet(kLead)) {
        if (const QString error = readLead(parser.value(kLead), &plot); !error.isEmpty())
            return error;
    }
    if (parser.isSet(kFlank)) {
        bool ok = false;
        const double kb = parser.value(kFlank).toDouble(&ok);
        if (!ok || !(kb >= 0) || kb > 1e6)
            return QStringLiteral("--flank: '%1' is not a distance from 0 to 1000000 kb")
                .arg(parser.value(kFlank));
        // Kilobases become positions, rounded to the nearest: 1.5 gives 1500, and 0 leaves the
        // lead's own position.
        plot.flank = std::llround(kb * 1000);
    }
    if (parser.isSet(kLdRef)) {
        plot.ldReference = parser.value(kLdRef);
        // A name containing {chr} is a pattern and not a file, so whether it can be read cannot be
        // tested here. A plain name is tested at once.
        const bool perChromosome = plot.ldReference.contains(QLatin1String("{chr}"));
        if (plot.ldReference.isEmpty() ||
            (!perChromosome && !QFileInfo(plot.ldReference).isReadable()))
            return QStringLiteral("--ld-ref: '%1' cannot be read").arg(plot.ldReference);
    }
    if (parser.isSet(kLdSamples)) {
        // Must follow the --ld-ref block, which fills in the field tested here.
        if (plot.ldReference.isEmpty())
            return QStringLiteral("--ld-samples needs --ld-ref");
        plot.ldSamples = parser.value(kLdSamples);
        if (!QFileInfo(plot.ldSamples).isReadable())
            return QStringLiteral("--ld-samples: '%1' cannot be read").arg(plot.ldSamples);
    }
    // Without --plot, the pictures are written with no window.
    if (request->action == Request::Action::Window)
        request->action = Request::Action::Plot;
    return QString();
}

void printError(const QString &message)
{
    // The message is an argument and not the format, so a percent sign in a file name is printed
    // as it stands.
    std::fprintf(stderr, "%s\n", nativePath(message).constData());
    std::fflush(stderr);
}

// A finished scene and the file it goes to, kept until every scene is built.
struct Planned
{
    QString path;
    RegionalScene scene;
};

// Runs in two passes, building and then saving. A failure while building returns before any
// picture is touched; a failure while saving is reported and the remaining pictures are still
// tried.
int writeAll(const Request &request)
{
    const RegionalPlot &plot = request.regional;
    const QString &file = request.files.first();
    RegionalRequest setup;
    setup.file = file;
    setup.columns = request.view.columns;
    // The same value later goes to leads(), both on the -log10 scale.
    setup.threshold = request.view.leadMinValue;
    setup.allGenes = request.view.allGenes;
    setup.ldReference = plot.ldReference;
    setup.ldSamples = plot.ldSamples;
    RegionalSource source(setup);
    // The genes of --genes, read once by the plot mode (loadGenes), which said so when they
    // could not be read.
    bool genesMissing = false;
    // Three cases: genes were loaded and are passed on; a gene file was named but has no index, so
    // the source is told why and the status will be 1; or none was named and nothing is set.
    if (request.view.geneIndex) {
        source.setGenes(request.view.geneIndex->genes());
    } else if (!request.view.genes.isEmpty()) {
        source.setGenesRefused(QStringLiteral("%1 was not read").arg(request.view.genes));
        genesMissing = true;
    }

    // The message of a fault of what was asked, naming its option.
    const auto usage = [&](const RegionalBuild &built) {
        switch (built.failure) {
        case RegionalFailure::Reference:
            // A panel with none of the listed samples is refused as the pair it is.
            return (plot.ldSamples.isEmpty() ? QStringLiteral("--ld-ref: ")
                                             : QStringLiteral("--ld-ref, --ld-samples: ")) +
                   built.error;
        case RegionalFailure::Samples:
            return QStringLiteral("--ld-samples: ") + built.error;
        // The remaining failures concern the place asked for. A lead other than 0 shows that
        // --lead was used, so the message repeats that option's value; otherwise it repeats the
        // region's.
        default:
            if (plot.lead != 0)
                return QStringLiteral("--lead %1:%2: %3")
                    .arg(plot.chromosome)
                    .arg(plot.lead)
                    .arg(built.error);
            return QStringLiteral("--region %1:%2-%3: %4")
                .arg(plot.chromosome)
                .arg(plot.from)
                .arg(plot.to)
                .arg(built.error);
        }
    };
    const auto failed = [&](const RegionalBuild &built) {
        // A refused data file is no mistake in the options, so its error is printed without the
        // program's name or an option, and the status is 1 instead of 2.
        if (built.failure == RegionalFailure::File) {
            printError(built.error);
            return 1;
        }
        printError(QStringLiteral("quorvel: ") + usage(built));
        return 2;
    };

    RegionalBuild opened;
    if (!source.open(&opened))
        return failed(opened);

    // Every picture is built before any is written.
    QList<Planned> planned;
    if (!plot.toFolder) {
        RegionalBuild built =
            source.build(plot.chromosome, plot.from, plot.to, plot.lead, plot.flank);
        if (built.failure != RegionalFailure::None)
            return failed(built);
        // The scene is moved out of the build result, which is not used again.
        planned.append({plot.out, std::move(built.scene)});
    } else {
        const QList<Locus> loci =
            source.leads(request.view.leadMinValue, request.view.clumpDistance);
        // Finding no lead is not a failure: the message is printed, both loops run over nothing,
        // and the status stays 0 unless the genes are missing.
        if (loci.isEmpty())
            printError(QStringLiteral("%1: no lead variant below the threshold: no regional "
                                      "picture written")
                           .arg(file));
        const QDir folder(plot.out);
        for (const Locus &l : loci) {
            // A lead is given by its position, so the stretch is passed as 0 to 0 and the flank
            // sets the reach. In folder mode plot.lead stays 0, which is why the locus supplies
            // the position.
            RegionalBuild built = source.build(l.label, 0, 0, l.position, plot.flank);
            if (built.failure != RegionalFailure::None)
                return failed(built);
            // A lead at position 12345 is saved as "chr", the chromosome's key, then "_12345.png".
            const QString name =
                QStringLiteral("chr%1_%2.png").arg(chromosomeKey(l.label)).arg(l.position);
            planned.append({folder.filePath(name), std::move(built.scene)});
        }
    }
    // Missing genes do not stop the pictures, but the status still reports them.
    int status = genesMissing ? 1 : 0;
    QStringList said; // a note said once, not once per picture
    // as_const keeps the loop from detaching the list, which would copy the scenes if it were
    // shared.
    for (const Planned &p : std::as_const(planned)) {
        for (const QString &note : p.scene.notes) {
            // Scenes built from one source can carry the same note, for instance about the panel,
            // so the texts already handled are remembered across pictures.
            if (said.contains(note))
                continue;
            said.append(note);
            // A gene file that could not be read was said by the plot mode already.
            if (!genesMissing || !note.startsWith(request.view.genes))
                printError(file + QStringLiteral(": ") + note);
        }
        if (const QString error = saveRegional(p.path, p.scene); !error.isEmpty()) {
            printError(QStringLiteral("cannot write %1: %2").arg(p.path, error));
            status = 1;
        }
    }
    return status;
}

} // namespace

Feature regionalFeature()
{
    return Feature{"regional", &options, &read};
}

int runRegional(const Request &request)
{
    // Makes the call harmless for a request without --regional, whose out is empty.
    if (request.regional.out.isEmpty())
        return 0;
    // Running out of memory becomes a message and status 1. Since files.first() is used in both
    // branches, the request must hold a file, which read() has checked.
    try {
        return writeAll(request);
    } catch (const std::bad_alloc &) {
        printError(QStringLiteral("%1: not enough memory").arg(request.files.first()));
        return 1;
    }
}

} // namespace quorvel::cli
