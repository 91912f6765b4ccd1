/*
 * Turns the plot mode's options into the view, table, log and job count of one Request.
 * plotFeature() hands out options(), which declares the switches, and read(), which checks the
 * parsed values and copies them over. read() looks at the request's action and toFolder, so both
 * have to be filled in before it runs. An empty string means success; the first message returned
 * ends the reading and can leave the request partly filled. readStretch() and readSize() do the
 * parsing of number pairs for it.
 */
#include "plotoptions.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace quorvel::cli {

namespace {

// These names are used to declare the options, to look them up and to build the messages, so a
// renamed option stays consistent in this file. The help texts and some messages spell the names
// out and have to be changed by hand.
const QString kChromosome = QStringLiteral("chromosome");
const QString kRegion = QStringLiteral("region");
const QString kTable = QStringLiteral("table");
const QString kSize = QStringLiteral("size");
const QString kJoined = QStringLiteral("joined");
const QString kNoLines = QStringLiteral("no-significance-lines");
const QString kRed = QStringLiteral("red");
const QString kLog = QStringLiteral("log");
const QString kJobs = QStringLiteral("jobs");

QList<QCommandLineOption> options()
{
    return {
        QCommandLineOption(kChromosome,
                           QStringLiteral("Draws the region of the first run of rows labelled "
                                          "LABEL, as picking it in the window shows it."),
                           QStringLiteral("LABEL")),
        QCommandLineOption(kRegion,
                           QStringLiteral("With --chromosome: zooms to the positions FROM to TO, "
                                          "both included, as a zoom box over them does. With "
                                          "--regional: CHR:FROM-TO, the stretch it draws."),
                           QStringLiteral("FROM-TO")),
        QCommandLineOption(kTable,
                           QStringLiteral("With --chromosome: writes the region's table, as "
                                          "Save in the window writes it."),
                           QStringLiteral("OUT.tsv")),
        QCommandLineOption(kSize,
                           QStringLiteral("The picture's size in pixels (default 1536x810, what "
                                          "the window shows on a 1920 x 1080 screen)."),
                           QStringLiteral("WxH")),
        QCommandLineOption(kJoined, QStringLiteral("Joins the region's points by lines.")),
        QCommandLineOption(kNoLines, QStringLiteral("Leaves out the significance lines.")),
        QCommandLineOption(kRed,
                           QStringLiteral("Draws the region's points from FROM to TO in red."),
                           QStringLiteral("FROM-TO")),
        QCommandLineOption(kLog,
                           QStringLiteral("Writes the log of the plot mode into LOGFILE (by "
                                          "default there is none)."),
                           QStringLiteral("LOGFILE")),
        QCommandLineOption(kJobs,
                           QStringLiteral("With --plot DIR/: how many files are read and drawn "
                                          "at once (default: one per processor core)."),
                           QStringLiteral("N")),
    };
}

// Checks an output path before any work is done, without creating the file. The result is a
// message naming the option, or an empty string when the path can be used.
QString folderMissing(const QString &option, const QString &path)
{
    const QFileInfo info(path);
    // An existing folder is refused just like an empty value, since a file cannot be written under
    // that name.
    if (path.isEmpty() || info.isDir())
        return QStringLiteral("--%1 needs a file name").arg(option);
    // absoluteDir() resolves a bare name such as "out.tsv" against the current folder, so a path
    // with no folder part passes. For "missing/out.tsv" the message names "missing".
    if (!info.absoluteDir().exists())
        return QStringLiteral("--%1: folder %2 does not exist").arg(option, info.path());
    return QString();
}

QString read(const QCommandLineParser &parser, Request *request)
{
    // With --regional, --region is its stretch (regionaloptions.cpp).
    const bool ownRegion = parser.isSet(kRegion) && !parser.isSet(QStringLiteral("regional"));
    // Outside the plot mode these options would be dropped silently, so the first one that is set
    // is reported instead.
    if (request->action != Request::Action::Plot) {
        for (const QString &name :
             {kChromosome, kRegion, kTable, kSize, kJoined, kNoLines, kRed, kLog, kJobs}) {
            // A --region that belongs to --regional is let through: with "--regional a.png
            // --region 1:100-200" ownRegion is false, and the value is left for the regional
            // options to read.
            if (parser.isSet(name) && (name != kRegion || ownRegion))
                return QStringLiteral("--%1 needs --plot").arg(name);
        }
        return QString();
    }

    ViewRequest &view = request->view;
    // value() is empty both for an absent option and for an empty label, so isSet() is asked as
    // well to tell an error from the genome-wide picture.
    view.chromosome = parser.value(kChromosome);
    if (parser.isSet(kChromosome) && view.chromosome.isEmpty())
        return QStringLiteral("--chromosome needs a label");
    const bool regional = !view.chromosome.isEmpty();

    // With --regional the value has the form CHR:FROM-TO, which readStretch() would refuse, so it
    // is not parsed here.
    if (ownRegion) {
        if (!regional)
            return QStringLiteral("--region needs --chromosome");
        const QString error = readStretch(kRegion, parser.value(kRegion), &view.from, &view.to);
        if (!error.isEmpty())
            return error;
        // Set after the stretch has parsed, because from and to count only together with this
        // flag.
        view.zoom = true;
    }
    if (parser.isSet(kTable)) {
        if (!regional)
            return QStringLiteral("--table needs --chromosome");
        // A folder run draws several files, while the table has a single output name that they
        // would all share.
        if (request->toFolder)
            return QStringLiteral("--table writes one table: give one FILE and a picture name");
        request->table = parser.value(kTable);
        const QString error = folderMissing(kTable, request->table);
        if (!error.isEmpty())
            return error;
    }
    // Without --size the view keeps the default size it was constructed with.
    if (parser.isSet(kSize)) {
        const QString error = readSize(parser.value(kSize), &view.size);
        if (!error.isEmpty())
            return error;
    }
    view.joined = parser.isSet(kJoined);
    view.significanceLines = !parser.isSet(kNoLines);
    if (parser.isSet(kRed)) {
        int from = 0;
        int to = 0;
        const QString error = readStretch(kRed, parser.value(kRed), &from, &to);
        if (!error.isEmpty())
            return error;
        // The stretch is rebuilt from the parsed numbers, so leading zeros disappear: "007-20"
        // becomes "7-20".
        view.red = QStringLiteral("%1-%2").arg(from).arg(to);
    }
    if (parser.isSet(kLog)) {
        request->log = parser.value(kLog);
        const QString error = folderMissing(kLog, request->log);
        if (!error.isEmpty())
            return error;
    }
    if (parser.isSet(kJobs)) {
        bool ok = false;
        request->jobs = parser.value(kJobs).toInt(&ok);
        // An explicit 0 is refused, although a jobs value of 0 in the request means one per core;
        // that default is reached by leaving the option out. Text that is no integer, or too large
        // for an int, clears ok and gives the same message.
        if (!ok || request->jobs < 1 || request->jobs > 256)
            return QStringLiteral("--jobs: '%1' is not a number from 1 to 256")
                .arg(parser.value(kJobs));
    }
    return QString();
}

} // namespace

Feature plotFeature()
{
    return Feature{"plot", &options, &read};
}

QString readStretch(const QString &option, const QString &text, int *from, int *to)
{
    // Static, so the pattern is built on the first call and reused. The anchors refuse signs,
    // spaces and anything after the second number.
    static const QRegularExpression pattern(QStringLiteral("^(\\d+)-(\\d+)$"));
    const QRegularExpressionMatch match = pattern.match(text);
    bool okFrom = false;
    bool okTo = false;
    if (match.hasMatch()) {
        *from = match.captured(1).toInt(&okFrom);
        *to = match.captured(2).toInt(&okTo);
    }
    // The flags start as false, so one test covers both text that does not match and numbers that
    // do not fit an int, such as 3000000000.
    if (!okFrom || !okTo)
        return QStringLiteral("--%1: '%2' is not FROM-TO (two positions)").arg(option, text);
    // Equal ends are accepted as a stretch of one position. By now *from and *to are already
    // overwritten, so a caller must not use them after an error.
    if (*from > *to)
        return QStringLiteral("--%1: FROM %2 is after TO %3").arg(option).arg(*from).arg(*to);
    return QString();
}

QString readSize(const QString &text, QSize *size)
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d+)x(\\d+)$"));
    const QRegularExpressionMatch match = pattern.match(text);
    bool okW = false;
    bool okH = false;
    int w = 0;
    int h = 0;
    if (match.hasMatch()) {
        w = match.captured(1).toInt(&okW);
        h = match.captured(2).toInt(&okH);
    }
    // Text of the wrong shape gets its own message. "800x" fails here, while "0x600" has the right
    // shape and fails the range test below.
    if (!match.hasMatch())
        return QStringLiteral("--size: '%1' is not WxH").arg(text);
    // okW and okH catch digits too long for an int; such a side is out of range as well, so it
    // shares this message. *size is assigned after this test and keeps its old value on an error.
    if (!okW || !okH || w < 1 || h < 1 || w > kMaxSide || h > kMaxSide)
        return QStringLiteral("--size: %1: each side must be 1 to %2").arg(text).arg(kMaxSide);
    *size = QSize(w, h);
    return QString();
}

} // namespace quorvel::cli
