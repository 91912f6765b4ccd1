#include "headless.h"

#include "figure.h"
#include "figureoptions.h"
#include "filesystem.h"
#include "manhattanplot.h"
#include "miamioptions.h"
#include "options.h"
#include "outputs.h"
#include "pngwriter.h"
#include "progressline.h"
#include "regionaloptions.h"
#include "regionexport.h"
#include "scene.h"
#include "signaloptions.h"
#include "textcut.h"
#include "vectorplot.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel::cli {

namespace {

// The smallest screen side that gives `side` pixels at `share` of it.
int screenSide(int side, double share)
{
    for (int s = int(side / share) - 2; s < int(side / share) + 4; ++s) {
        if (s > 0 && int(share * s) == side)
            return s;
    }
    return int(side / share);
}

// The file refused: `logLine` goes to the log as the window writes it, `message` (the line of a
// refused row named) to standard error.
void refuse(SceneResult *result, const QString &logLine, const QString &message)
{
    result->status = 1;
    result->error = message;
    result->log << logLine;
}

} // namespace

QRect screenFor(QSize size)
{
    return QRect(0, 0, screenSide(size.width(), 0.8), screenSide(size.height(), 0.75));
}

SceneResult buildScene(const QString &file, const ViewRequest &view, ReadProgress *progress)
{
    SceneResult result;
    Scene &scene = result.scene;
    const QRect screen = screenFor(view.size);
    scene.stripes = view.significanceLines;
    scene.line = view.joined;
    scene.red = view.red;

    std::optional<RowFormat> chosen;
    if (!rowFormatForFile(file, view.columns, &chosen, &result.error)) {
        result.status = 1;
        result.log << result.error;
        return result;
    }
    const RowFormat *choice = chosen ? &*chosen : nullptr;

    ReadOptions options;
    options.progress = progress;
    GenomeData genome = readGenome(file, choice, options);
    // A file of one row (top hits) is drawn here, where the window needs two.
    if (genome.error == ReadError::TooFewRowsGenome && genome.pos.size() == 1)
        genome.error = ReadError::None;
    if (genome.error != ReadError::None) {
        refuse(&result, readErrorMessage(genome), readErrorReport(genome));
        return result;
    }
    // Bounds drawn at their value are said once, on standard error only (the log is the
    // window's).
    if (const QString note = boundValuesNote(genome.bounds); !note.isEmpty())
        ProgressLine::printLine(nativePath(file + QStringLiteral(": ") + note));
    // Rows out of genomic order: the automatic reading draws them as the file has them and
    // says so once, naming the first line out of order; columns chosen for the file
    // (--format, --columns) are drawn sorted, below.
    const UnsortedRow unsorted = findUnsortedRow(genome.filePos, genome.runs);
    if (unsorted.kind != UnsortedRow::None && !choice) {
        const QString message =
            unsortedRowsMessage(unsorted, lineOfRow(file, choice, unsorted.row));
        ProgressLine::printLine(nativePath(file + QStringLiteral(": ") + message));
    }
    scene.shortname = QString::fromLocal8Bit(pictureTitle(file));
    if (view.annotate > 0)
        scene.leads = findLeads(genome.value, genome.filePos, genome.runs, view.leadMinValue,
                                view.clumpDistance);
    if (view.geneIndex)
        view.geneIndex->annotate(&scene.leads); // labelled with their nearest gene

    // The view the file opens on, unless a run is asked for by its label.
    std::optional<int> run = openingRun(genome.runs.tag);
    if (!view.chromosome.isEmpty()) {
        run = int(genome.runs.tag.indexOf(view.chromosome));
        if (*run < 0) {
            result.status = 1;
            result.error =
                QStringLiteral("%1: no chromosome labelled '%2'").arg(file, view.chromosome);
            result.log << result.error;
            return result;
        }
    }

    if (!run) {
        // Sorted first: the picture's x range is that of the sorted rows' x.
        if (unsorted.kind != UnsortedRow::None && choice) {
            SortedRows sorted = sortRows(genome.filePos, genome.value, genome.runs);
            QList<int> place(sorted.row.size()); // a read row's index in the sorted lists
            for (qsizetype i = 0; i < sorted.row.size(); ++i)
                place[sorted.row[i]] = int(i);
            for (Locus &l : scene.leads)
                l.row = place.value(l.row);
            // The plain picture names each chromosome as the file does: the label of its first
            // row in the sorted order, not the display name the sort gives it.
            for (qsizetype r = 0; r < sorted.runs.tag.size(); ++r) {
                const int row = sorted.row[sorted.runs.startIndex[r]];
                const auto run = std::upper_bound(genome.runs.startIndex.cbegin(),
                                                  genome.runs.startIndex.cend(), row) -
                                 1;
                sorted.runs.tag[r] = genome.runs.tag[run - genome.runs.startIndex.cbegin()];
            }
            genome.pos = std::move(sorted.pos);
            genome.value = std::move(sorted.value);
            genome.runs = std::move(sorted.runs);
        }
        const ViewGeometry genomeView =
            viewGeometry(genome.pos, genome.value, screen, PlotGeometry(), true, 1);
        scene.geometry = genomeView.geometry;
        if (genomeView.genome)
            result.log << genomeScaleLogLine();
        scene.pos = std::move(genome.pos);
        scene.value = std::move(genome.value);
        scene.runs = std::move(genome.runs);
        scene.leads = scene.leads.mid(0, view.annotate);
        return result;
    }

    scene.regional = true;
    scene.tag = genome.runs.tag.at(*run);
    // The genome-wide points are done with: their memory goes before the run's rows.
    const LabelOffsets offsets = std::move(genome.offsets);
    genome = GenomeData();

    // The whole read uses both cores; the run's rows are read after it, from the offset it
    // recorded, once its points are freed.
    RunRows rows = readRun(file, scene.tag, &offsets, choice);
    if (!rows.logLine.isEmpty())
        result.log << rows.logLine;
    ChromosomeData &data = rows.data;
    if (data.error == ReadError::TooFewRowsChromosome && data.pos.size() == 1)
        data.error = ReadError::None; // one row: drawn, as for a file of one row
    if (data.error != ReadError::None) {
        refuse(&result, readErrorMessage(data), readErrorReport(data));
        return result;
    }
    scene.pos = std::move(data.pos);
    scene.value = std::move(data.value);
    scene.geometry = regionGeometry(scene.pos, scene.value, screen, PlotGeometry());

    if (view.zoom) {
        // A box over the whole height between the two positions, as a drag would give.
        if (std::optional<ViewPoints> inside =
                zoomToBox(scene.pos, scene.value, positionBox(view.from, view.to))) {
            scene.pos = std::move(inside->pos);
            scene.value = std::move(inside->value);
            scene.geometry = regionGeometry(scene.pos, scene.value, screen, scene.geometry);
        }
    }
    // The region labels the most significant leads among its own points.
    QList<Locus> shown;
    for (const Locus &l : std::as_const(scene.leads)) {
        if (shown.size() < view.annotate && l.label == scene.tag && !scene.pos.isEmpty() &&
            scene.pos.first() <= l.position && l.position <= scene.pos.last())
            shown.append(l);
    }
    scene.leads = shown;
    return result;
}

QImage drawScene(const Scene &scene)
{
    return painter::drawPicture(pictureOf(scene));
}

QByteArray sceneTable(const Scene &scene)
{
    return regionTable(scene.tag, scene.pos, scene.value);
}

namespace {

// Writes `bytes` as the file `path` (see writeWhole). Returns the message of a failure, or an
// empty string.
QString writeFile(const QString &path, const QByteArray &bytes)
{
    const QString error =
        writeWhole(path, [&](QIODevice &file) { return file.write(bytes) == bytes.size(); });
    return error.isEmpty() ? QString() : QStringLiteral("cannot write %1: %2").arg(path, error);
}

QString writePicture(const QString &path, const Scene &scene)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    const auto noMemory = [&] {
        return QStringLiteral("cannot write %1: not enough memory for a %2 x %3 picture")
            .arg(path)
            .arg(scene.geometry.fwidth)
            .arg(scene.geometry.fheight);
    };
    QImage image; // a PNG is drawn before its file is made
    if (suffix != QLatin1String("svg") && suffix != QLatin1String("pdf")) {
        image = drawScene(scene);
        if (image.isNull())
            return noMemory(); // the size is 1 to kMaxSide a side
    }
    VectorWrite written = VectorWrite::DeviceFailed;
    const QString error = writeWhole(path, [&](QIODevice &file) {
        if (suffix == QLatin1String("svg"))
            written = writeSvg(&file, scene);
        else if (suffix == QLatin1String("pdf"))
            written = writePdf(&file, scene);
        else if (writePng(&file, image))
            written = VectorWrite::Written;
        return written == VectorWrite::Written;
    });
    if (written == VectorWrite::NoMemory)
        return noMemory();
    if (!error.isEmpty())
        return QStringLiteral("cannot write %1: %2").arg(path, error);
    return QString();
}

} // namespace

QString pictureName(const QString &file)
{
    if (file == QLatin1String("-"))
        return QStringLiteral("stdin.png");
    QString name = QFileInfo(file).fileName();
    for (const QString &suffix : compressedSuffixes()) {
        if (name.endsWith(QLatin1Char('.') + suffix))
            name.chop(suffix.size() + 1);
    }
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        name.truncate(dot);
    return name + QStringLiteral(".png");
}

namespace {

// The plot mode's log. It is written as it goes, straight into the file; a failed write is
// remembered, so that a log that lost lines does not end with status 0.
class Log
{
public:
    // Opens (and empties) the log. A FIFO that no process reads is refused rather than waited
    // for, as a plain open would; a device such as /dev/stderr is written as it is.
    explicit Log(const QString &path) : m_path(path)
    {
        if (path.isEmpty())
            return;
        const QByteArray name = nativePath(path);
        do {
            m_fd = ::open(name.constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
        } while (m_fd < 0 && errno == EINTR);
        if (m_fd < 0) {
            struct stat st;
            m_error = errno == ENXIO && ::stat(name.constData(), &st) == 0 && S_ISFIFO(st.st_mode)
                          ? QStringLiteral("no process reads the FIFO")
                          : systemError(errno);
            return;
        }
        const int flags = ::fcntl(m_fd, F_GETFL);
        if (flags >= 0)
            ::fcntl(m_fd, F_SETFL, flags & ~O_NONBLOCK);
        writeBytes("Quorvel 0.1 by Pelnor\n\n");
    }
    ~Log()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Log(const Log &) = delete;
    Log &operator=(const Log &) = delete;

    void write(const QStringList &lines)
    {
        if (m_fd < 0)
            return;
        QByteArray text;
        for (const QString &line : lines)
            text += nativePath(line) + '\n';
        const std::lock_guard<std::mutex> lock(m_mutex);
        writeBytes(text);
    }
    // The message of the first failure to open or write the log, or an empty string.
    QString error() const
    {
        if (m_error.isEmpty())
            return QString();
        return QStringLiteral("cannot write the log %1: %2").arg(m_path, m_error);
    }

private:
    void writeBytes(QByteArrayView bytes)
    {
        while (!bytes.isEmpty() && m_error.isEmpty()) {
            const ssize_t n = ::write(m_fd, bytes.data(), size_t(bytes.size()));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                m_error = systemError(n < 0 ? errno : ENOSPC);
                break;
            }
            bytes = bytes.sliced(n);
        }
    }

    QString m_path;
    int m_fd = -1;
    QString m_error;
    std::mutex m_mutex;
};

void printError(const QString &message)
{
    ProgressLine::printLine(nativePath(message));
}

// One file into one picture (and the table when asked). Returns the exit status; `refused`
// tells that the file itself was refused.
int plotFile(const QString &file, const QString &out, const QString &table, const ViewRequest &view,
             Log &log, bool nameFile, bool *refused, ReadProgress *progress)
{
    if (view.figure) {
        QString error;
        const int status = plotFigure(file, out, view, &error);
        if (status != 0) {
            printError(nameFile && !error.startsWith(file) ? file + QStringLiteral(": ") + error
                                                           : error);
            log.write({error});
        }
        return status;
    }
    SceneResult result = buildScene(file, view, progress);
    log.write(result.log);
    if (result.status != 0) {
        printError(nameFile && !result.error.startsWith(file)
                       ? file + QStringLiteral(": ") + result.error
                       : result.error);
        if (refused)
            *refused = true;
        return result.status;
    }
    QString error = writePicture(out, result.scene);
    if (error.isEmpty() && !table.isEmpty())
        error = writeFile(table, sceneTable(result.scene));
    if (!error.isEmpty()) {
        printError(error);
        log.write({error});
        return 1;
    }
    return 0;
}

// plotFile, with memory that runs out on the way (the rows, the picture, the table) reported
// as a failure of this file: the other files of a folder go on.
int plotOne(const QString &file, const QString &out, const QString &table, const ViewRequest &view,
            Log &log, bool nameFile, bool *refused = nullptr, ReadProgress *progress = nullptr)
{
    try {
        return plotFile(file, out, table, view, log, nameFile, refused, progress);
    } catch (const std::bad_alloc &) {
        const QString error = QStringLiteral("%1: not enough memory").arg(file);
        printError(error);
        log.write({error});
        return 1;
    }
}

// Two files that would share a picture of the output folder: the message, or an empty string.
QString sharedPictureError(const Request &request)
{
    const QDir folder(request.out);
    QHash<QString, QString> named;
    for (const QString &file : request.files) {
        const QString picture = folder.filePath(pictureName(file));
        const auto it = named.constFind(picture);
        if (it != named.constEnd())
            return QStringLiteral("quorvel: %1 and %2 would both be drawn into %3")
                .arg(it.value(), file, picture);
        named.insert(picture, file);
    }
    return QString();
}

int plotPictures(const Request &request, Log &log, bool *refused)
{
    // On a terminal, a line on standard error says how far the work has come.
    if (!request.toFolder) {
        ProgressLine progress(request.files.first());
        return plotOne(request.files.first(), request.out, request.table, request.view, log, false,
                       refused, progress.progress());
    }

    const QDir folder(request.out);
    const int count = int(request.files.size());
    const int workers =
        std::clamp(request.jobs > 0 ? request.jobs : QThread::idealThreadCount(), 1, count);
    std::atomic<int> next{0};
    std::atomic<int> status{0};
    ProgressLine progress(count);
    const auto work = [&] {
        for (int i = next++; i < count; i = next++) {
            const QString &file = request.files.at(i);
            const int s = plotOne(file, folder.filePath(pictureName(file)), QString(), request.view,
                                  log, true);
            if (s != 0)
                status = s;
            progress.fileDone();
        }
    };
    std::vector<std::thread> threads;
    for (int t = 1; t < workers; ++t)
        threads.emplace_back(work);
    work();
    for (std::thread &t : threads)
        t.join();
    return status;
}

} // namespace

int runPlot(const Request &given)
{
    // The gene file of --genes, read once for every file; one that cannot be read is said and
    // the rest is written without genes, with status 1.
    Request request = given;
    const int genes = loadGenes(&request);
    // Everything that would lose a file is found before anything is read or written: two data
    // files for one picture (a usage error), an output over a data file.
    if (request.toFolder) {
        if (const QString error = sharedPictureError(request); !error.isEmpty()) {
            printError(error);
            return 2;
        }
    }
    if (const QString error = replacedInputError(request); !error.isEmpty()) {
        printError(QStringLiteral("quorvel: ") + error);
        return 1;
    }
    Log log(request.log);
    if (!log.error().isEmpty()) {
        printError(log.error());
        return 1;
    }
    // Standard input ("-") and pipes can be read once only; the reads need more.
    for (const QString &file : request.files) {
        if (const QString error = keepInputCopy(file); !error.isEmpty()) {
            printError(QStringLiteral("quorvel: ") + error);
            return 1;
        }
    }
    // The regional pictures first: a stretch, lead or panel of theirs that does not fit writes
    // nothing at all (status 2).
    const int regional = runRegional(request);
    if (regional == 2)
        return regional;
    // The pictures (or the Miami figure), then the tables and pictures of --leads and --qq
    // (signaloptions.cpp), which may also come alone. A file the picture refused is not read
    // again for them.
    bool refused = false;
    int pictures = request.out.isEmpty() ? 0 : plotPictures(request, log, &refused);
    if (!request.miami.isEmpty()) {
        QString error;
        pictures = plotMiami(request, &error);
        if (pictures != 0) {
            printError(error);
            log.write({error});
        }
    }
    const int signal = refused ? 0 : runSignal(request);
    int status = pictures != 0 ? pictures : signal != 0 ? signal : regional != 0 ? regional : genes;
    if (!log.error().isEmpty()) {
        printError(log.error());
        status = status != 0 ? status : 1;
    }
    return status;
}

} // namespace quorvel::cli
