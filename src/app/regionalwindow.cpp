/*
 * Draws the regional plot of a stretch of the open file, or of the surroundings of its strongest
 * row, and saves the picture. The window keeps one request, which the main window's shared state,
 * the remembered settings and the buttons fill in; each change to it ends in a rebuild. The
 * rebuild opens a source for the file and its side inputs, reuses it while those stay the same,
 * and asks it for a scene. The last scene built is what the window paints and what a save writes,
 * so a failed rebuild leaves both as they were.
 */
#include "regionalwindow.h"

#include "filesystem.h"
#include "leadswindow.h"
#include "regionalpicture.h"
#include "sharedstate.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <algorithm>

using namespace quorvel;

namespace {

// The flank either side of a lead, as a locus of the lead variants window spans by default.
constexpr qint64 kFlank = 500000;

// How the command line would be told to read the open file as the window reads it: nothing
// for the automatic reading; the format recognised when the columns are the ones it gives;
// else the columns by number, with their delimiter, -log10 P and test.
ColumnOptions openFileColumns(const QString &path)
{
    // No choice of columns means the file was read the automatic way, which empty options stand
    // for.
    if (!Column_choice)
        return {};
    ColumnOptions options;
    // Set before the format is tried, because both ways out below must carry the chosen test.
    options.test = Column_choice->test;
    QStringList lines;
    if (readFirstLines(path, 60, &lines)) {
        const RecognisedFormat found = recogniseFormat(lines);
        ColumnChoice chosen = *Column_choice;
        // The test is passed on separately in options.test, so it is levelled out here: a file
        // read in its recognised format but with another test still compares equal and goes by the
        // format's name.
        chosen.testColumn = found.choice.testColumn;
        chosen.test = found.choice.test;
        if (found.plottable && chosen == found.choice) {
            options.format = found.name;
            return options;
        }
    }
    const ColumnChoice &c = *Column_choice;
    // Columns count from 0 here and from 1 in the options. Chromosome 0, position 2 and P value 8
    // give "1,3,9"; when one variant column holds both chromosome and position, its number is
    // repeated, as in "1,1,9".
    options.columns = QStringLiteral("%1,%2,%3")
                          .arg(c.chromosome + 1)
                          .arg((c.variant ? c.chromosome : c.position) + 1)
                          .arg(c.pvalue + 1);
    options.minusLog10 = c.minusLog10;
    options.delimiter = delimiterName(c.delimiter);
    return options;
}

// Identifies what a source was opened with. The modification time is part of it, so a file
// rewritten under the same name gets a new source. The chromosome, stretch, lead and flank are
// left out because they are handed to each build, and a move along the file must not reopen it.
// The null character between the fields keeps neighbouring values from running together.
QString keyOf(const RegionalRequest &r)
{
    return QStringList{r.file,
                       QString::number(fileStamp(r.file).modifiedNs),
                       r.columns.format,
                       r.columns.columns,
                       QString::number(r.columns.minusLog10),
                       r.columns.delimiter,
                       r.columns.test,
                       r.genes,
                       r.ldReference,
                       r.ldSamples}
        .join(QChar(0));
}

// A stored path whose file has since gone counts as none, so the window starts without that input;
// the setting itself is not touched.
QString remembered(const char *key)
{
    const QString path = QSettings().value(QLatin1String(key)).toString();
    return !path.isEmpty() && QFileInfo(path).isFile() ? path : QString();
}

} // namespace

// Tells the window what to draw, in one of two forms. With a chromosome on screen it gives the
// stretch and a lead of 0; in the genome-wide view it gives a lead and a stretch of 0 to 0, and
// the flank then applies. Returns false, with the outputs unset, while no rows are loaded. A view
// from -2000 to 90000 comes out as 0 to 90000, since the geometry can reach left of the first
// base.
bool regionOnScreen(QString *chromosome, qint64 *from, qint64 *to, qint64 *leadPosition)
{
    // With no rows, max_element would return the end and File_pos would be read at a row it does
    // not have.
    if (Tag.isEmpty() || File_value.isEmpty())
        return false;
    if (globaldisplay == 0) {
        // The positions across the picture, as the view's geometry maps them.
        const PlotGeometry g = currentGeometry();
        *chromosome = Tag.value(selected_chromosome);
        *from = std::max(0, g.minX);
        *to = std::max(*from, qint64(g.maxX));
        *leadPosition = 0;
        return true;
    }
    // The strongest lead is the file's most significant row (ties: the earlier row).
    const qsizetype row =
        std::max_element(File_value.cbegin(), File_value.cend()) - File_value.cbegin();
    *chromosome = Tag.value(runOfRow(currentRunTable(), row));
    *leadPosition = File_pos.at(row);
    *from = 0;
    *to = 0;
    return true;
}

// Builds the widgets and takes up the inputs remembered from earlier sessions, but draws nothing:
// the first picture comes with showRegion or followOpenFile.
RegionalWindow::RegionalWindow(MyWidget *main) : QWidget(nullptr, Qt::Window), m_main(main)
{
    setObjectName(QStringLiteral("regionalWindow"));
    setWindowTitle(tr("Regional plot"));
    m_picture = new QLabel;
    m_picture->setObjectName(QStringLiteral("regionalPicture"));
    m_status = new QLabel;
    m_status->setObjectName(QStringLiteral("statusLabel"));
    m_status->setWordWrap(true);
    m_inputs = new QLabel;
    m_inputs->setObjectName(QStringLiteral("inputsLabel"));
    m_inputs->setWordWrap(true);

    auto *buttons = new QHBoxLayout;
    // A button of the row, doing `act` when clicked.
    const auto button = [&](const QString &text, const char *name, const QString &tip,
                            void (RegionalWindow::*act)()) {
        auto *b = new QPushButton(text);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(tip);
        buttons->addWidget(b);
        connect(b, &QPushButton::clicked, this, act);
    };
    button(tr("&Genes..."), "genesButton",
           tr("A gene file (GTF, GFF3, UCSC genePred, BED or a PLINK gene list; plain or "
              "compressed), drawn as a track below the points."),
           &RegionalWindow::chooseGenes);
    button(tr("&LD reference..."), "ldButton",
           tr("A reference panel: a bgzipped VCF with its .tbi or .csi, or a BCF with its .csi; "
              "{chr} in the name stands for the chromosome. The points are coloured by their "
              "r\u00b2 with the lead. Cancel to colour none."),
           &RegionalWindow::chooseLdReference);
    button(tr("Sa&mples..."), "samplesButton",
           tr("A list of sample ids, one a line: only those samples of the reference panel are "
              "used (one population, say). Cancel for all."),
           &RegionalWindow::chooseLdSamples);
    button(tr("&Save..."), "saveButton",
           tr("PNG, SVG or PDF, by the name's suffix: the picture the command line writes for "
              "the same inputs."),
           &RegionalWindow::save);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_picture);
    layout->addLayout(buttons);
    layout->addWidget(m_inputs);
    layout->addWidget(m_status);

    m_request.genes = remembered(kGeneFileSetting);
    m_request.ldReference = remembered(kLdReferenceSetting);
    m_request.ldSamples = remembered(kLdSamplesSetting);
    // Fixed for the window's lifetime, so it has no place in the source's key.
    m_request.geneCache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
}

RegionalWindow::~RegionalWindow() = default;

// Points the window at another stretch and returns whether its picture could be built. On failure
// the status line has the reason and the former picture stays.
bool RegionalWindow::showRegion(const QString &chromosome, qint64 from, qint64 to,
                                qint64 leadPosition)
{
    m_request.chromosome = chromosome;
    m_request.from = from;
    m_request.to = to;
    m_request.leadPosition = leadPosition;
    m_request.flank = kFlank;
    return rebuild();
}

// Takes the stretch from the main window's current view. With no rows loaded the window keeps what
// it shows, and the three numbers, still unset, are not used.
void RegionalWindow::followOpenFile()
{
    QString chromosome;
    qint64 from, to, lead;
    if (regionOnScreen(&chromosome, &from, &to, &lead))
        showRegion(chromosome, from, to, lead);
}

void RegionalWindow::setGeneFile(const QString &path)
{
    m_request.genes = path;
    // An empty path drops the genes for this window but leaves the remembered file in the
    // settings.
    if (!path.isEmpty())
        QSettings().setValue(QLatin1String(kGeneFileSetting), path);
    rebuild();
}

void RegionalWindow::setLdReference(const QString &path)
{
    m_request.ldReference = path;
    // Stored even when empty, so that choosing no reference is remembered too.
    QSettings().setValue(QLatin1String(kLdReferenceSetting), path);
    rebuild();
}

void RegionalWindow::setLdSamples(const QString &path)
{
    m_request.ldSamples = path;
    QSettings().setValue(QLatin1String(kLdSamplesSetting), path);
    rebuild();
}

// Brings the picture up to date with the request. The file and its columns are read afresh from
// the shared state on each call, so a newly opened file is noticed here without being announced.
bool RegionalWindow::rebuild()
{
    m_request.file = pathFromNative(filename);
    m_request.columns = openFileColumns(m_request.file);
    const QString file = openFileName();
    setWindowTitle(file.isEmpty() ? tr("Regional plot") : tr("Regional plot \u2014 %1").arg(file));
    m_inputs->setText(
        tr("Genes: %1. LD reference: %2%3.")
            .arg(m_request.genes.isEmpty() ? tr("none") : QFileInfo(m_request.genes).fileName(),
                 m_request.ldReference.isEmpty() ? tr("none")
                                                 : QFileInfo(m_request.ldReference).fileName(),
                 m_request.ldSamples.isEmpty()
                     ? QString()
                     : tr(", samples of %1").arg(QFileInfo(m_request.ldSamples).fileName())));

    const QString key = keyOf(m_request);
    RegionalBuild built;
    // Going from one chromosome to another of the same file keeps the source; another gene file,
    // reference or sample list replaces it. A source dropped after a failure is opened again even
    // though the key is unchanged.
    if (!m_source || key != m_sourceKey) {
        m_source = std::make_unique<RegionalSource>(m_request);
        m_sourceKey = key;
        if (!m_source->open(&built)) {
            // A source that did not open must not be kept, or the next call with the same key
            // would skip the opening and build from it.
            m_source.reset();
            m_status->setText(built.error);
            return false;
        }
    }
    built = m_source->build(m_request.chromosome, m_request.from, m_request.to,
                            m_request.leadPosition, m_request.flank);
    if (built.failure != RegionalFailure::None) {
        // A reference or a sample list that cannot be read: the file's next build tries them
        // again, and the picture stays the one before.
        if (built.failure == RegionalFailure::Reference ||
            built.failure == RegionalFailure::Samples)
            m_source.reset();
        m_status->setText(built.error);
        return false;
    }
    // Replaced only after a successful build, so a save writes the picture on screen.
    m_scene = std::move(built.scene);
    m_status->setText(m_scene.notes.join(QLatin1Char('\n')));
    showPicture();
    return true;
}

void RegionalWindow::showPicture()
{
    // At the screen's device pixel ratio, so that the picture is as sharp as the buttons; the
    // saved files are the picture's own size.
    const qreal ratio = devicePixelRatioF();
    QImage image((QSizeF(kRegionalSize) * ratio).toSize(), QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    {
        // The painter has to end before the image is turned into a pixmap, hence the scope. It
        // paints in the picture's own units, which the ratio set on the image scales up: at ratio
        // 2 there are twice the pixels each way.
        QPainter painter(&image);
        paintRegional(painter, m_scene, kRegionalSize);
    }
    m_picture->setPixmap(QPixmap::fromImage(image));
}

// The caller may pass no error string; the reason then goes to a local one. On success the string
// is left alone.
bool RegionalWindow::saveTo(const QString &path, QString *error) const
{
    QString ignored;
    QString &why = error ? *error : ignored;
    if (!painter::pictureFormat(path)) {
        why = tr("%1: the name ends in neither .png, .svg nor .pdf").arg(path);
        return false;
    }
    // The command line's writer: the file is the one --regional writes for the stretch.
    const QString failure = saveRegional(path, m_scene);
    if (!failure.isEmpty())
        why = tr("Could not write %1: %2").arg(path, failure);
    return failure.isEmpty();
}

void RegionalWindow::chooseGenes()
{
    const QString path = QFileDialog::getOpenFileName(
        this, tr("Gene file"), m_request.genes,
        tr("Gene files (*.gtf *.gff *.gff3 *.bed *.txt *.gz *.bgz *.zst glist*);;All files (*)"));
    // Cancel keeps the present genes, unlike the two choosers below, where the empty path clears
    // the input.
    if (!path.isEmpty())
        setGeneFile(path);
}

void RegionalWindow::chooseLdReference()
{
    const QString path = QFileDialog::getOpenFileName(
        this, tr("LD reference panel"), m_request.ldReference,
        tr("Reference panels (*.vcf.gz *.vcf.bgz *.bcf);;All files (*)"));
    setLdReference(path);
}

void RegionalWindow::chooseLdSamples()
{
    const QString path =
        QFileDialog::getOpenFileName(this, tr("Sample list"), m_request.ldSamples,
                                     tr("Sample lists (*.txt *.tsv);;All files (*)"));
    setLdSamples(path);
}

void RegionalWindow::save()
{
    const QString path = QFileDialog::getSaveFileName(
        this, tr("Save regional plot"), QString(),
        tr("PNG images (*.png);;SVG images (*.svg);;PDF documents (*.pdf)"));
    if (path.isEmpty())
        return;
    QString error;
    m_status->setText(saveTo(path, &error) ? tr("Saved %1").arg(path) : error);
}
