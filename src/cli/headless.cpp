#include "headless.h"

#include "manhattanplot.h"
#include "pointfilter.h"
#include "regionexport.h"
#include "signaloptions.h"
#include "textcut.h"
#include "vectorplot.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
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

void refuse(SceneResult *result, const QString &message)
{
    result->status = 1;
    result->error = message;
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
        refuse(&result, readErrorMessage(genome));
        return result;
    }
    scene.shortname =
        QString::fromLocal8Bit(cutAtCharBoundary(QFileInfo(file).fileName().toLocal8Bit(), 30));
    if (view.annotate > 0)
        scene.leads = findLeads(genome.value, genome.filePos, genome.runs, view.leadMinValue,
                                view.clumpDistance);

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
        scene.leads = scene.leads.mid(0, view.annotate);
        return result;
    }

    scene.regional = true;
    scene.tag = genome.runs.tag.at(run);
    const PlotGeometry global = computeGeometry(genome.pos, genome.value, screen, PlotGeometry());
    // The genome-wide points are done with: their memory goes before the chromosome's rows.
    const LabelOffsets offsets = std::move(genome.offsets);
    genome = GenomeData();

    // The whole read uses both cores; the chromosome's rows are read after it, from the
    // offset it recorded, once its points are freed.
    ChromosomeData data = readChromosome(file, scene.tag, &offsets, choice);
    if (!isFormatError(data.error))
        result.log << QStringLiteral("selected chromosome by getManhattan ") + scene.tag;
    if (data.error != ReadError::None) {
        refuse(&result, readErrorMessage(data));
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
        filterPoints(scene.pos, scene.value, box, Keep::Inside, &pos, &value);
        // A box that holds no point leaves the view as it was, as in the window.
        if (!pos.isEmpty()) {
            scene.pos = std::move(pos);
            scene.value = std::move(value);
            scene.geometry = computeGeometry(scene.pos, scene.value, screen, scene.geometry);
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
    const int n = int(scene.pos.size());
    QImage image =
        scene.regional
            ? drawRegionPlot(
                  scene.pos, scene.value, n, scene.geometry,
                  RegionStyle{.stripes = scene.stripes, .line = scene.line, .startText = scene.red})
            : drawGenomePlot(scene.pos, scene.value, n, scene.geometry, scene.runs, scene.stripes,
                             scene.shortname);
    if (!scene.leads.isEmpty() && !image.isNull())
        drawLeadLabels(&image, scene.geometry, scene.leads, int(scene.leads.size()),
                       [&](const Locus &l, int *x) {
                           // The genome-wide picture's x of a row is its x in the lists.
                           *x = scene.regional ? l.position : scene.pos.value(l.row);
                           return scene.regional || l.row < scene.pos.size();
                       });
    return image;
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
    VectorWrite written = VectorWrite::DeviceFailed;
    if (suffix == QLatin1String("svg")) {
        written = writeSvg(&file, scene);
    } else if (suffix == QLatin1String("pdf")) {
        written = writePdf(&file, scene);
    } else {
        const QImage image = drawScene(scene);
        if (image.isNull())
            written = VectorWrite::NoMemory; // the size is 1 to kMaxSide a side
        else if (image.save(&file, "PNG"))
            written = VectorWrite::Written;
    }
    // The file is left uncommitted on a failure: QSaveFile then removes what was written.
    if (written == VectorWrite::NoMemory)
        return QStringLiteral("cannot write %1: not enough memory for a %2 x %3 picture")
            .arg(path)
            .arg(scene.geometry.fwidth)
            .arg(scene.geometry.fheight);
    if (written != VectorWrite::Written || !file.commit())
        return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    return QString();
}

} // namespace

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

namespace {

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

namespace {

int plotPictures(const Request &request)
{
    Log log(request.log);
    if (!request.toFolder)
        return plotOne(request.files.first(), request.out, request.table, request.view, log, false);

    const QDir folder(request.out);
    const int count = int(request.files.size());
    // Two files that would share a picture are a usage error, found before anything is drawn.
    QHash<QString, QString> named;
    for (const QString &file : request.files) {
        const QString picture = folder.filePath(pictureName(file));
        const auto it = named.constFind(picture);
        if (it != named.constEnd()) {
            printError(QStringLiteral("quorvel: %1 and %2 would both be drawn into %3")
                           .arg(it.value(), file, picture));
            return 2;
        }
        named.insert(picture, file);
    }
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

} // namespace

int runPlot(const Request &request)
{
    // The pictures, then the tables and pictures of --leads and --qq (signaloptions.cpp),
    // which may also come alone.
    const int pictures = request.out.isEmpty() ? 0 : plotPictures(request);
    const int signal = runSignal(request);
    return pictures != 0 ? pictures : signal;
}

} // namespace quorvel::cli
