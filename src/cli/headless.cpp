#include "headless.h"

#include "manhattanplot.h"
#include "pointfilter.h"
#include "regionexport.h"
#include "textcut.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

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

void refuse(SceneResult *result, ReadError error)
{
    result->status = 1;
    result->error = readErrorMessage(error);
    result->log << result->error;
}

} // namespace

QRect screenFor(QSize size)
{
    return QRect(0, 0, screenSide(size.width(), 0.8), screenSide(size.height(), 0.75));
}

SceneResult buildScene(const QString &file, const ViewRequest &view)
{
    SceneResult result;
    Scene &scene = result.scene;
    const QRect screen = screenFor(view.size);
    scene.stripes = view.significanceLines;
    scene.line = view.joined;
    scene.red = view.red;

    std::optional<ColumnChoice> columns;
    if (!columnChoiceForFile(file, view.columns, &columns, &result.error)) {
        result.status = 1;
        result.log << result.error;
        return result;
    }
    const std::optional<RowFormat> chosen =
        columns ? std::optional(rowFormatFor(*columns)) : std::nullopt;
    const RowFormat *choice = chosen ? &*chosen : nullptr;
    GenomeData genome = readGenome(file, choice);
    if (genome.error != ReadError::None) {
        refuse(&result, genome.error);
        return result;
    }
    scene.shortname =
        QString::fromLocal8Bit(cutAtCharBoundary(QFileInfo(file).fileName().toLocal8Bit(), 30));

    qsizetype run = -1;
    if (!view.chromosome.isEmpty()) {
        run = genome.runs.tag.indexOf(view.chromosome);
        if (run < 0) {
            result.status = 1;
            result.error =
                QStringLiteral("%1: no chromosome labelled '%2'").arg(file, view.chromosome);
            result.log << result.error;
            return result;
        }
    } else if (genome.runs.tag.size() == 1) {
        run = 0; // one run: the window goes straight to its region
    }

    if (run < 0) {
        scene.geometry = computeGeometry(genome.pos, genome.value, screen, PlotGeometry());
        result.log << QStringLiteral("Get GLOBAL");
        scene.pos = std::move(genome.pos);
        scene.value = std::move(genome.value);
        scene.runs = std::move(genome.runs);
        return result;
    }

    scene.regional = true;
    scene.tag = genome.runs.tag.at(run);
    const PlotGeometry global = computeGeometry(genome.pos, genome.value, screen, PlotGeometry());
    // Only the offsets are needed from here on: let the genome-wide lists go.
    LabelOffsets offsets = std::move(genome.offsets);
    genome = GenomeData();
    genome.offsets = std::move(offsets);

    ChromosomeData data = readChromosome(file, scene.tag, &genome.offsets, choice);
    if (!isFormatError(data.error))
        result.log << QStringLiteral("selected chromosome by getManhattan ") + scene.tag;
    if (data.error != ReadError::None) {
        refuse(&result, data.error);
        return result;
    }
    scene.pos = std::move(data.pos);
    scene.value = std::move(data.value);
    scene.geometry = computeGeometry(scene.pos, scene.value, screen, global);

    if (view.zoom) {
        // A box over the whole height between the two positions, as a drag would give.
        const DataBox box{view.from, view.to, -std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::infinity()};
        QList<int> pos;
        QList<double> value;
        filterPoints(scene.pos, scene.value, box, true, &pos, &value);
        // A box that holds no point leaves the view as it was, as in the window.
        if (!pos.isEmpty()) {
            scene.pos = std::move(pos);
            scene.value = std::move(value);
            scene.geometry = computeGeometry(scene.pos, scene.value, screen, scene.geometry);
        }
    }
    return result;
}

QImage drawScene(const Scene &scene)
{
    const int n = int(scene.pos.size());
    if (scene.regional)
        return drawRegionPlot(scene.pos, scene.value, n, scene.geometry, scene.stripes, scene.line,
                              scene.red, QString());
    return drawGenomePlot(scene.pos, scene.value, n, scene.geometry, scene.runs, scene.stripes,
                          scene.shortname);
}

QByteArray sceneTable(const Scene &scene)
{
    return regionTable(scene.tag, scene.pos, scene.value);
}

namespace {

// Writes `bytes` or the picture under `path` through a temporary file, so that a failed write
// leaves nothing behind. Returns the message of a failure, or an empty string.
QString writeFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    return QString();
}

QString writePicture(const QString &path, const Scene &scene)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    bool written = false;
    if (suffix == QLatin1String("png"))
        written = drawScene(scene).save(&file, "PNG");
    if (!written || !file.commit())
        return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    return QString();
}

// The picture's name in the output folder: the file's name without ".gz" and its last suffix.
QString pictureName(const QString &file)
{
    QString name = QFileInfo(file).fileName();
    for (const char *packed : {".gz", ".bgz"}) {
        if (name.endsWith(QLatin1String(packed)))
            name.chop(qsizetype(std::strlen(packed)));
    }
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        name.truncate(dot);
    return name + QStringLiteral(".png");
}

class Log
{
public:
    explicit Log(const QString &path)
    {
        if (path.isEmpty())
            return;
        file.setFileName(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Text))
            file.write("Quorvel 0.1 by Pelnor\n\n");
    }
    void write(const QStringList &lines)
    {
        if (!file.isOpen())
            return;
        const std::lock_guard<std::mutex> lock(mutex);
        for (const QString &line : lines)
            file.write(line.toLocal8Bit() + '\n');
        file.flush();
    }

private:
    QFile file;
    std::mutex mutex;
};

void printError(const QString &message)
{
    const QByteArray text = message.toLocal8Bit();
    std::fprintf(stderr, "%s\n", text.constData());
    std::fflush(stderr);
}

// One file into one picture (and the table when asked). Returns the exit status.
int plotOne(const QString &file, const QString &out, const QString &table, const ViewRequest &view,
            Log &log, bool nameFile)
{
    SceneResult result = buildScene(file, view);
    log.write(result.log);
    if (result.status != 0) {
        printError(nameFile && !result.error.startsWith(file)
                       ? file + QStringLiteral(": ") + result.error
                       : result.error);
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

} // namespace

int runPlot(const Request &request)
{
    Log log(request.log);
    if (!request.toFolder)
        return plotOne(request.files.first(), request.out, request.table, request.view, log, false);

    const QDir folder(request.out);
    const int count = int(request.files.size());
    const int workers =
        std::clamp(request.jobs > 0 ? request.jobs : QThread::idealThreadCount(), 1, count);
    std::atomic<int> next{0};
    std::atomic<int> status{0};
    const auto work = [&] {
        for (int i = next++; i < count; i = next++) {
            const QString &file = request.files.at(i);
            const int s = plotOne(file, folder.filePath(pictureName(file)), QString(), request.view,
                                  log, true);
            if (s != 0)
                status = s;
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

} // namespace quorvel::cli
