/*
 * Turns the program's arguments into one Request, and writes the help and manual texts from the
 * same option descriptions. The table returned by features() drives it: its entries supply options
 * to the parser, to the check for misused options and to the manual, and their readers then fill
 * the request in table order. parseCommandLine() puts the files and the plot's output in place
 * before those readers run, and compares the outputs with each other once they are done. Gene
 * loading is a separate, later step that works on the finished request.
 */
#include "options.h"

#include "columnsoptions.h"
#include "figureoptions.h"
#include "miamioptions.h"
#include "outputs.h"
#include "plotoptions.h"
#include "regionaloptions.h"
#include "signaloptions.h"

#include "filesystem.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStandardPaths>

#include <cstdio>

#include <unistd.h>

namespace quorvel::cli {

namespace {

// The nearest gene of each lead: --genes and --all-genes.
const QString kGenes = QStringLiteral("genes");
const QString kAllGenes = QStringLiteral("all-genes");

QList<QCommandLineOption> geneOptions()
{
    return {
        QCommandLineOption(
            kGenes,
            QStringLiteral("With --leads or --annotate: the nearest gene of each lead from FILE "
                           "(GTF, GFF3, UCSC genePred, BED or a PLINK gene list; plain, gzip, "
                           "BGZF or zstd): --leads adds the columns Gene and Distance, --annotate "
                           "labels the leads with the gene's name. Protein-coding genes are "
                           "preferred where the file gives biotypes."),
            QStringLiteral("FILE")),
        QCommandLineOption(kAllGenes,
                           QStringLiteral("With --genes: every gene may be the nearest, whatever "
                                          "its biotype.")),
    };
}

// The last check looks at the leads, annotate and regional fields, so the readers that fill them
// must have run before this one.
QString readGenes(const QCommandLineParser &parser, Request *request)
{
    // Stored before --genes is looked at, so that --all-genes on its own is reported and not
    // silently ignored.
    request->view.allGenes = parser.isSet(kAllGenes);
    if (!parser.isSet(kGenes)) {
        if (request->view.allGenes)
            return QStringLiteral("--all-genes needs --genes");
        return QString();
    }
    request->view.genes = parser.value(kGenes);
    if (request->view.genes.isEmpty())
        return QStringLiteral("--genes needs a gene file");
    if (request->leads.isEmpty() && request->view.annotate == 0 && request->regional.out.isEmpty())
        return QStringLiteral("--genes needs --leads or --annotate, or --regional");
    return QString();
}

Feature genesFeature()
{
    return Feature{"genes", &geneOptions, &readGenes};
}

} // namespace

// Built on the first call and kept until the program ends, so the returned reference stays valid
// and every caller sees the same order.
const QList<Feature> &features()
{
    // The features of the command line, in the order their options are read. The genes come
    // after the signal, whose --leads and --annotate they need; the regional plot before
    // both, whose --threshold and --genes it takes too. The Miami figure first: it draws
    // without --plot, and the others take it for a picture being drawn.
    static const QList<Feature> list = {
        miamiFeature(),  plotFeature(),    regionalFeature(),
        signalFeature(), columnsFeature(), genesFeature(),
        figureFeature(), // after the plot and the signal: --figure needs --plot or --qq
    };
    return list;
}

// Without --genes this does nothing and returns 0. On a failed load the view's geneIndex is left
// as it was, so the caller can go on without genes even though the result is 1.
int loadGenes(Request *request)
{
    ViewRequest &view = request->view;
    if (view.genes.isEmpty())
        return 0;
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    // A first read of a large file takes seconds: a terminal is told what is going on.
    bool told = !isatty(STDERR_FILENO);
    // The callback serves as the sign that a read is under way: its first call prints the notice
    // and sets `told`, and later calls stay silent. If standard error is not a terminal, `told`
    // starts out true and nothing is printed.
    const GeneFile file = loadGeneFile(view.genes, cache, [&](qint64, qint64) {
        if (!told) {
            std::fprintf(stderr, "quorvel: reading the genes of %s (kept in %s for later runs)\n",
                         nativePath(view.genes).constData(), nativePath(cache).constData());
            std::fflush(stderr);
            told = true;
        }
        return true;
    });
    if (!file.error.isEmpty()) {
        // The message names what goes on without genes. Leads win when both kinds of output are
        // asked for; readGenes() has made sure that one of them is.
        const bool leads = !request->leads.isEmpty() || view.annotate > 0;
        std::fprintf(stderr, "quorvel: %s; the %s without genes\n",
                     nativePath(file.error).constData(),
                     leads ? "leads are written" : "regional plot is drawn");
        std::fflush(stderr);
        return 1;
    }
    view.geneIndex = std::make_shared<const GeneIndex>(file.genes, view.allGenes);
    return 0;
}

namespace {

// Shared by --help and the manual. Keep it plain text: manualPage() escapes it for roff, so markup
// written here would be printed literally.
const char kDescription[] =
    "Shows association results (chromosome, position, p-value) as a Manhattan plot.\n"
    "Without --plot, opens FILE in the window (or asks for a file when none is given).\n"
    "With --plot, draws the picture without a window and exits: status 0 when every\n"
    "picture was written, 1 when a file was refused, 2 for a usage error.";

const QString kPlot = QStringLiteral("plot");
const QString kManual = QStringLiteral("manual");

QCommandLineOption plotOption()
{
    return QCommandLineOption(
        {QStringLiteral("p"), kPlot},
        QStringLiteral("Draws the picture into OUT without a window and exits. The suffix picks "
                       "the kind: .png, .svg or .pdf. OUT ending in / is a folder: one PNG per "
                       "FILE, named after it."),
        QStringLiteral("OUT"));
}

QCommandLineOption manualOption()
{
    QCommandLineOption option(kManual, QStringLiteral("Prints the manual page (roff)."));
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    return option;
}

// The option objects the parser hands back when it adds its built-in help and version options;
// parseCommandLine() asks through them whether either was given.
struct StandardOptions
{
    QCommandLineOption help;
    QCommandLineOption version;
};

// Builds the parser with every option, in the order --help lists them.
StandardOptions setUp(QCommandLineParser &parser)
{
    parser.setApplicationDescription(QString::fromLatin1(kDescription));
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    // Makes "-plot" mean "--plot". Qt's default would take it as the bundled short options -p, -l,
    // -o and -t.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Braced initialisers are evaluated from left to right, so help is added before version, and
    // both before the options below.
    StandardOptions standard{parser.addHelpOption(), parser.addVersionOption()};
    parser.addOption(plotOption());
    for (const Feature &feature : features())
        parser.addOptions(feature.options());
    parser.addOption(manualOption());
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("Results file(s): text, CSV or gzip."),
                                 QStringLiteral("[FILE...]"));
    return standard;
}

// Starts from a fresh Request, so nothing that was read before the error reaches the caller beside
// the message.
Request usageError(const QString &message)
{
    Request request;
    request.action = Request::Action::UsageError;
    request.error = message;
    return request;
}

// Every option the parser knows, each under all of its names.
QList<QCommandLineOption> allOptions()
{
    QList<QCommandLineOption> options = {plotOption(), manualOption()};
    for (const Feature &feature : features())
        options += feature.options();
    return options;
}

// An option given twice, or one whose value is the next option: `--table --joined` would
// otherwise write a table named "--joined", and `--leads --qq q.png` read "q.png" as data.
QString optionUseError(const QCommandLineParser &parser)
{
    // Maps each spelling to the option's last name, so that "-p a.png --plot b.png" is seen as
    // "plot" twice. The parser's built-in options are not in allOptions(); their names stand for
    // themselves through the default in value() below.
    QHash<QString, QString> longName; // every name -> the name --help shows last
    for (const QCommandLineOption &option : allOptions()) {
        for (const QString &name : option.names())
            longName.insert(name, option.names().constLast());
    }
    QSet<QString> seen;
    for (const QString &name : parser.optionNames()) {
        const QString option = longName.value(name, name);
        if (seen.contains(option))
            return QStringLiteral("--%1 is given twice").arg(option);
        seen.insert(option);
        // An option without a value yields an empty string here and passes. The spelling the
        // message suggests passes too, because "./--joined" starts with a dot.
        if (parser.value(name).startsWith(QLatin1String("--")))
            return QStringLiteral("--%1 takes a value, not the option '%2' (a file of that name "
                                  "is written --%1=./%2)")
                .arg(option, parser.value(name));
    }
    return QString();
}

QString readOutput(const QCommandLineParser &parser, Request *request)
{
    request->out = parser.value(kPlot);
    if (request->out.isEmpty())
        return QStringLiteral("--plot needs a file or a folder to write");
    if (request->files.isEmpty())
        return QStringLiteral("--plot needs a data file");
    const QFileInfo out(request->out);
    // A trailing slash marks a folder even when none exists: "plots/" then gets the message about
    // a missing folder, not the one about the picture's suffix. An existing folder is recognised
    // without the slash.
    request->toFolder = request->out.endsWith(QLatin1Char('/')) || out.isDir();
    if (request->toFolder) {
        if (!out.isDir())
            return QStringLiteral("output folder %1 does not exist").arg(request->out);
        return QString();
    }
    if (request->files.size() > 1)
        return QStringLiteral("%1 files need an output folder (--plot DIR/)")
            .arg(request->files.size());
    // Only the part after the last dot counts, in either case: "chr7.v2.SVG" gives "svg".
    const QString suffix = out.suffix().toLower();
    if (suffix != QLatin1String("png") && suffix != QLatin1String("svg") &&
        suffix != QLatin1String("pdf"))
        return QStringLiteral("%1: the picture must be .png, .svg or .pdf").arg(request->out);
    if (!out.absoluteDir().exists())
        return QStringLiteral("output folder %1 does not exist").arg(out.path());
    return QString();
}

} // namespace

// The order of the steps decides which message a faulty command line gets: syntax first, then
// misused options, then the plot's output, then the features in table order, and last the clash
// between outputs. The first error found ends the parsing.
Request parseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    const StandardOptions standard = setUp(parser);
    // parse() reports failure through its result, whereas process() would print a message and exit
    // by itself; the caller is left to act on the returned action.
    if (!parser.parse(arguments))
        return usageError(parser.errorText());
    if (const QString error = optionUseError(parser); !error.isEmpty())
        return usageError(error);

    Request request;
    // Help, version and manual return before files or outputs are looked at, so they work without
    // a data file and beside options that would otherwise be refused by their readers.
    if (parser.isSet(standard.help) || parser.isSet(QStringLiteral("help-all"))) {
        request.action = Request::Action::Help;
        return request;
    }
    if (parser.isSet(standard.version)) {
        request.action = Request::Action::Version;
        return request;
    }
    if (parser.isSet(kManual)) {
        request.action = Request::Action::Manual;
        return request;
    }

    // Set before any reader runs: readOutput() and the Miami reader count these files.
    request.files = parser.positionalArguments();
    // --miami's own reading refuses --plot beside it, naming both.
    const bool miami = parser.isSet(QStringLiteral("miami"));
    // A Miami request passes by both branches: its two files must not meet the window's limit of
    // one, and its own reader sets the action.
    if (parser.isSet(kPlot) && !miami) {
        request.action = Request::Action::Plot;
        const QString error = readOutput(parser, &request);
        if (!error.isEmpty())
            return usageError(error);
    } else if (request.files.size() > 1 && !miami) {
        return usageError(
            QStringLiteral("the window opens one file; draw several with --plot DIR/"));
    }

    for (const Feature &feature : features()) {
        const QString error = feature.read(parser, &request);
        if (!error.isEmpty())
            return usageError(error);
    }
    // Has to follow the loop, since the readers fill in the output paths that are compared here.
    if (const QString error = sharedOutputError(request); !error.isEmpty())
        return usageError(error);
    return request;
}

QString helpText()
{
    QCommandLineParser parser;
    setUp(parser);
    QString text = parser.helpText();
    // The parser names the program as it was started (or not at all without an application
    // object); the help and the manual call it by its name.
    const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'));
    const qsizetype options = text.indexOf(QLatin1String(" [options]"));
    // For "Usage: ./build/quorvel [options] [FILE...]" the match is at 22, and those 22 characters
    // become "Usage: quorvel". A match beyond the first line, or none, leaves the text as it is.
    if (options >= 0 && options < lineEnd)
        text.replace(0, options, QStringLiteral("Usage: quorvel"));
    return text;
}

QString versionText()
{
    return QStringLiteral("quorvel " QUORVEL_VERSION "\n");
}

QString usageLine()
{
    return QStringLiteral("Usage: quorvel [options] [FILE...]\n"
                          "Run 'quorvel --help' for the options.\n");
}

namespace {

QString roffEscape(QString text)
{
    // Backslashes go first: the steps below insert their own, which would otherwise be escaped
    // again. "a\b-c" becomes "a\eb\-c".
    text.replace(QLatin1Char('\\'), QLatin1String("\\e"));
    text.replace(QLatin1Char('-'), QLatin1String("\\-"));
    // A line starting with a full stop or an apostrophe would be read as a request.
    text.replace(QLatin1String("\n."), QLatin1String("\n\\&."));
    if (text.startsWith(QLatin1Char('.')) || text.startsWith(QLatin1Char('\'')))
        text.prepend(QLatin1String("\\&"));
    return text;
}

// One-letter names get one dash and longer ones two, so the plot option's heading reads "-p,
// --plot OUT", names in bold and the value in italics.
QString roffOption(const QCommandLineOption &option)
{
    QStringList names;
    for (const QString &name : option.names())
        names << (name.size() == 1 ? QStringLiteral("\\fB\\-") : QStringLiteral("\\fB\\-\\-")) +
                     roffEscape(name) + QStringLiteral("\\fR");
    QString head = names.join(QStringLiteral(", "));
    if (!option.valueName().isEmpty())
        head += QStringLiteral(" \\fI") + roffEscape(option.valueName()) + QStringLiteral("\\fR");
    // .TP takes the next line as the entry's tag and what follows as its indented text, so the
    // heading must stay on a single line.
    return QStringLiteral(".TP\n") + head + QLatin1Char('\n') + roffEscape(option.description()) +
           QLatin1Char('\n');
}

} // namespace

QString manualPage()
{
    QString page;
    page +=
        QStringLiteral(".TH QUORVEL 1 \"\" \"quorvel " QUORVEL_VERSION "\" \"User Commands\"\n");
    page += QStringLiteral(".SH NAME\nquorvel \\- Manhattan plots of association results\n");
    page += QStringLiteral(".SH SYNOPSIS\n\\fBquorvel\\fR [\\fIFILE\\fR]\n.br\n"
                           "\\fBquorvel\\fR \\fB\\-\\-plot\\fR \\fIOUT\\fR [\\fIoptions\\fR] "
                           "\\fIFILE\\fR...\n");
    page += QStringLiteral(".SH DESCRIPTION\n") + roffEscape(QString::fromLatin1(kDescription)) +
            QLatin1Char('\n');
    page += QStringLiteral(".SH OPTIONS\n");
    // Help and version are written out by hand because the parser, which adds them for --help, is
    // not used here. A change to the built-in options has to be repeated in this list.
    QList<QCommandLineOption> options = {
        QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")},
                           QStringLiteral("Displays help on commandline options.")),
        QCommandLineOption(QStringLiteral("help-all"),
                           QStringLiteral("Displays help including Qt specific options.")),
        QCommandLineOption({QStringLiteral("v"), QStringLiteral("version")},
                           QStringLiteral("Displays version information.")),
        plotOption()};
    for (const Feature &feature : features())
        options += feature.options();
    for (const QCommandLineOption &option : options) {
        if (!(option.flags() & QCommandLineOption::HiddenFromHelp))
            page += roffOption(option);
    }
    // This text goes into the page without roffEscape(), as it holds roff requests; hyphens in
    // commands have to be escaped by hand.
    page += QStringLiteral(
        ".SH EXIT STATUS\n"
        ".TP\n0\nThe window was closed, or every picture was written.\n"
        ".TP\n1\nA file was refused (the reason is on standard error), or a chromosome label "
        "is not in the file.\n"
        ".TP\n2\nA usage error: a one\\-line message names the problem.\n"
        ".SH EXAMPLES\n"
        ".nf\nquorvel \\-\\-plot height.png height.txt.gz\n"
        "quorvel \\-\\-plot chr7.svg \\-\\-chromosome 7 \\-\\-region 27000000\\-28000000 "
        "\\-\\-table chr7.tsv height.txt\n"
        "quorvel \\-\\-plot plots/ results/*.txt\n.fi\n");
    return page;
}

} // namespace quorvel::cli
