/*
 * Turns a set of option texts and the main window's current view into a figure, previews it and
 * writes it to PNG, SVG or PDF. An edit is stored in the settings and restarts a short timer; when
 * that runs out, drawPreview reads the options, brings the cached scene up to date and hands a
 * copy of it to a one-thread pool. The finished image comes back through a queued call and is
 * dropped if a newer preview was asked for. Saving goes through the same readOptions and
 * updateScene steps, but at the full resolution and without the pool.
 */
#include "figurewindow.h"

#include "bytesource.h"
#include "filesystem.h"
#include "leadswindow.h"
#include "sharedstate.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

using namespace quorvel;

namespace {

// The preview's box, in the screen's logical pixels.
constexpr QSize kPreviewBox(760, 440);
// How long the texts rest before the preview is drawn.
constexpr int kRestMs = 150;

// A message of the option readers ("--dpi: ...") as the window says it ("dpi: ...").
QString shown(const QString &message)
{
    return message.startsWith(QLatin1String("--")) ? message.mid(2) : message;
}

// The main window's view into `selection`: a chromosome, zoomed into when its points are fewer
// than the chromosome's (the positions across the picture, as --region gives them); nothing for
// the genome-wide view.
void takeMainView(FigureSelection *selection)
{
    // Returning here leaves the selection as it was constructed, with an empty chromosome, which
    // mainViewKey reads as the genome-wide view.
    if (globaldisplay != 0 || Tag.isEmpty())
        return;
    selection->chromosome = Tag.value(selected_chromosome);
    // The two position lists differ when the view is zoomed. The start is held at 0 and the end at
    // no less than the start: a view from -500 to 20000 gives 0 to 20000, and one lying wholly
    // below 0 gives 0 to 0.
    if (Pos_list != Pos_list2) {
        const PlotGeometry g = currentGeometry();
        selection->zoom = true;
        selection->from = std::max(0, g.minX);
        selection->to = std::max(selection->from, qint64(g.maxX));
    }
}

} // namespace

// Builds the widgets, restores the stored choices, then connects the signals, and that order
// matters. changed() writes all the options back to the settings, so a connection made before the
// restore was complete would overwrite stored texts with fields that are still empty.
FigureWindow::FigureWindow() : QWidget(nullptr, Qt::Window)
{
    setObjectName(QStringLiteral("figureWindow"));
    setWindowTitle(tr("Figure"));

    auto *form = new QFormLayout;
    m_kind = new QComboBox;
    m_kind->setObjectName(QStringLiteral("kind"));
    m_kind->addItems({tr("Manhattan plot"), tr("QQ plot")});
    m_kind->setToolTip(tr("The figure of --plot or of --qq."));
    form->addRow(tr("&Kind:"), m_kind);

    // The texts, in the command line's words; an empty one keeps the default its placeholder
    // shows.
    const auto row = [&](const QString &option, const QString &label, const QString &placeholder,
                         const QString &tip) {
        form->addRow(label, addText(option, placeholder, tip));
    };
    row(QStringLiteral("title"), tr("&Title:"), tr("none"), tr("The figure's title (--title)."));
    row(QStringLiteral("width"), tr("&Width:"), QStringLiteral("180mm"),
        tr("The width with its unit, mm, cm or in (--width)."));
    row(QStringLiteral("height"), tr("&Height:"), QStringLiteral("90mm"),
        tr("The height with its unit, mm, cm or in (--height)."));
    row(QStringLiteral("dpi"), tr("&Resolution (dpi):"), QStringLiteral("300"),
        tr("Pixels per inch of the PNG, and of the point layer of a PDF or SVG, whose texts stay "
           "texts (--dpi)."));
    row(QStringLiteral("ymax"), tr("&Y axis ends at:"), tr("the highest point"),
        tr("The -log10(P) axis ends there; points above are drawn at it and a break mark shows "
           "the cut (--ymax)."));
    row(QStringLiteral("colors"), tr("&Colours:"), tr("two blues"),
        tr("The chromosomes' colours in genomic order, repeated: two alternate, one per "
           "chromosome gives each its own; names or #rrggbb, comma-separated (--colors)."));
    row(QStringLiteral("point-size"), tr("&Point size:"), QStringLiteral("0.5mm"),
        tr("A point's side, in mm (0.5mm) or pixels (3px) (--point-size)."));
    row(QStringLiteral("threshold-lines"), tr("Th&reshold lines:"),
        QStringLiteral("5e-8:red,1e-5:blue"),
        tr("The lines across the plot, P:colour pairs, or none (--threshold-lines)."));

    // Added through addText rather than row because the field shares its form row with the browse
    // button; it is still registered in m_texts, and so restored, remembered and connected like
    // the others.
    QLineEdit *highlight =
        addText(QStringLiteral("highlight"), tr("none"),
                tr("A file of variants drawn in a colour of their own: a line each, chr:pos, a "
                   "variant id, or a BED region (--highlight)."));
    auto *browse = new QPushButton(tr("&Browse..."));
    browse->setObjectName(QStringLiteral("highlightButton"));
    connect(browse, &QPushButton::clicked, this, &FigureWindow::chooseHighlight);
    auto *highlightRow = new QHBoxLayout;
    highlightRow->addWidget(highlight, 1);
    highlightRow->addWidget(browse);
    form->addRow(tr("Hi&ghlight:"), highlightRow);
    row(QStringLiteral("highlight-legend"), tr("&Legend:"), tr("none"),
        tr("A legend naming the highlighted variants (--highlight-legend)."));

    m_annotate = new QSpinBox;
    m_annotate->setObjectName(QStringLiteral("annotate"));
    m_annotate->setRange(0, 1000);
    m_annotate->setToolTip(
        tr("Labels the N most significant lead variants, with their nearest gene where the lead "
           "variants window has a gene file (--annotate)."));
    form->addRow(tr("&Annotate leads:"), m_annotate);

    auto *saveButton = new QPushButton(tr("&Save..."));
    saveButton->setObjectName(QStringLiteral("saveButton"));
    saveButton->setToolTip(
        tr("PNG, SVG or PDF, by the name's suffix: the file quorvel --figure writes for the "
           "same options."));
    connect(saveButton, &QPushButton::clicked, this, &FigureWindow::save);
    m_status = new QLabel;
    m_status->setObjectName(QStringLiteral("statusLabel"));
    m_status->setWordWrap(true);
    auto *left = new QVBoxLayout;
    left->addLayout(form);
    left->addWidget(saveButton, 0, Qt::AlignLeft);
    left->addWidget(m_status);
    left->addStretch();

    m_preview = new QLabel;
    m_preview->setObjectName(QStringLiteral("figurePreview"));
    m_preview->setMinimumSize(kPreviewBox);
    m_preview->setAlignment(Qt::AlignCenter);
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addWidget(m_preview, 1);

    // The choices of last time.
    const QSettings settings;
    // A missing setting, or one with any other value than "qq", gives the Manhattan plot.
    const bool qq =
        settings.value(settingsKey(QStringLiteral("kind"))).toString() == QLatin1String("qq");
    m_kind->setCurrentIndex(qq ? 1 : 0);
    for (const auto &[option, edit] : std::as_const(m_texts))
        edit->setText(settings.value(settingsKey(option)).toString());
    m_annotate->setValue(settings.value(settingsKey(QStringLiteral("annotate")), 0).toInt());

    // Needs the finished layout: it looks the browse button up with findChild, which finds it once
    // adding the layouts has made it a child of this window.
    enableForKind();
    connect(m_kind, &QComboBox::currentIndexChanged, this, &FigureWindow::changed);
    connect(m_annotate, &QSpinBox::valueChanged, this, &FigureWindow::changed);
    for (const auto &[option, edit] : std::as_const(m_texts))
        connect(edit, &QLineEdit::textChanged, this, &FigureWindow::changed);

    // Single shot, so that each start() during typing pushes the preview back by the full rest
    // time and a burst of edits ends in one drawing.
    m_rest.setSingleShot(true);
    m_rest.setInterval(kRestMs);
    connect(&m_rest, &QTimer::timeout, this, &FigureWindow::drawPreview);
    // One preview at a time; one asked for while another is drawn waits for it.
    m_painter.setMaxThreadCount(1);
}

FigureWindow::~FigureWindow()
{
    // A preview drawn on the thread posts to this window: it ends first.
    m_painter.clear();
    // clear() drops what is queued but can't stop a drawing already running, whose lambda holds
    // `this`; waiting keeps the window alive until that lambda has returned.
    m_painter.waitForDone();
}

QString FigureWindow::settingsKey(const QString &option)
{
    return QStringLiteral("figure/") + option;
}

// The option name serves as the widget's object name, as the key in m_texts and, through
// settingsKey, as the name of the stored setting. A new figure option must also be copied into the
// FigureTexts in readOptions to have an effect there.
QLineEdit *FigureWindow::addText(const QString &option, const QString &placeholder,
                                 const QString &tip)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(option);
    edit->setPlaceholderText(placeholder);
    edit->setToolTip(tip);
    edit->setClearButtonEnabled(true);
    m_texts.append({option, edit});
    return edit;
}

FigureWindow::Kind FigureWindow::kind() const
{
    return m_kind->currentIndex() == 1 ? Kind::Qq : Kind::Manhattan;
}

bool FigureWindow::readOptions(FigureOptions *options, QString *error) const
{
    // Looks a field up by its option name. An unknown name gives an empty text, the same as an
    // empty field, so a misspelt name here would go unnoticed.
    const auto text = [&](const char *option) {
        for (const auto &[name, edit] : m_texts) {
            if (name == QLatin1String(option))
                return edit->text();
        }
        return QString();
    };
    // An empty field becomes nullopt, which is how the reader tells an option that was not given
    // from one with a text. The title and the legend are passed as plain texts instead. The
    // highlight path is not read here but in updateScene, which loads the list.
    const auto given = [&](const char *option) {
        const QString t = text(option);
        return t.isEmpty() ? std::nullopt : std::optional(t);
    };
    FigureTexts texts;
    texts.title = text("title");
    texts.width = given("width");
    texts.height = given("height");
    texts.dpi = given("dpi");
    texts.colours = given("colors");
    texts.pointSize = given("point-size");
    texts.thresholdLines = given("threshold-lines");
    texts.ymax = given("ymax");
    texts.highlightLegend = text("highlight-legend");
    *options = FigureOptions();
    *error = readFigureTexts(texts, options);
    return error->isEmpty();
}

void FigureWindow::changed()
{
    // Stored before anything is checked, so a half-typed or invalid text is remembered too and
    // comes back in the next window.
    remember();
    enableForKind();
    m_rest.start();
}

void FigureWindow::enableForKind()
{
    // The QQ figure has no chromosomes, highlights or leads.
    const bool manhattan = kind() == Kind::Manhattan;
    // Disabled fields keep their texts, so switching to the QQ plot and back loses nothing. The
    // prefix test covers both "highlight" and "highlight-legend".
    for (const auto &[option, edit] : std::as_const(m_texts)) {
        if (option == QLatin1String("colors") || option.startsWith(QLatin1String("highlight")))
            edit->setEnabled(manhattan);
    }
    findChild<QPushButton *>(QStringLiteral("highlightButton"))->setEnabled(manhattan);
    m_annotate->setEnabled(manhattan);
}

void FigureWindow::remember() const
{
    QSettings settings;
    settings.setValue(settingsKey(QStringLiteral("kind")),
                      kind() == Kind::Qq ? QStringLiteral("qq") : QStringLiteral("manhattan"));
    for (const auto &[option, edit] : m_texts)
        settings.setValue(settingsKey(option), edit->text());
    settings.setValue(settingsKey(QStringLiteral("annotate")), m_annotate->value());
}

// Brings m_selection and m_scene up to date with the main window and the options, building the
// scene again only when its key has changed. `error` must not be null, as the failure paths write
// through it.
bool FigureWindow::updateScene(QString *error)
{
    if (File_pos.isEmpty()) {
        m_scene = FigureScene();
        m_sceneKey.clear();
        *error = tr("No file is open.");
        return false;
    }
    FigureSelection selection;
    takeMainView(&selection);
    selection.annotate = m_annotate->value();
    selection.geneIndex = loadedGenes();

    const bool qq = kind() == Kind::Qq;
    const QString file = pathFromNative(filename);
    QString highlight;
    for (const auto &[option, edit] : std::as_const(m_texts)) {
        if (option == QLatin1String("highlight") && !qq)
            highlight = edit->text();
    }
    if (!highlight.isEmpty()) {
        // The path and the file's modification time together, so that a list edited on disk is
        // read again though its name is the same. The null character can't occur in a path and
        // keeps the two parts apart.
        const QString key = highlight + QChar(0) + QString::number(fileStamp(highlight).modifiedNs);
        if (key != m_highlightKey) {
            auto list = std::make_shared<HighlightList>();
            if (!readHighlightList(highlight, list.get(), error)) {
                // With the key cleared, the next call reads the list again instead of taking the
                // failed one as loaded.
                m_highlightKey.clear();
                *error = QStringLiteral("highlight: ") + *error;
                return false;
            }
            m_highlightKey = key;
            m_highlights = list;
        }
        selection.highlights = m_highlights;
    }

    // What the scene is built from, as one string; a new input that changes the scene must be
    // added here or the old scene is reused. m_highlightKey stays set after the field is emptied,
    // so the emptiness is a part of its own: without it, clearing the field would leave the
    // highlights drawn. The column choice is not in the key, which is why refresh() clears it.
    const QString sceneKey = QStringList{file,
                                         QString::number(File_pos.size()),
                                         QString::number(qq),
                                         selection.chromosome,
                                         QString::number(selection.zoom),
                                         QString::number(selection.from),
                                         QString::number(selection.to),
                                         m_highlightKey,
                                         QString::number(highlight.isEmpty()),
                                         QString::number(selection.annotate),
                                         QString::number(quintptr(selection.geneIndex.get()))}
                                 .join(QChar(0));
    m_selection = selection;
    if (sceneKey == m_sceneKey)
        return true;
    // Cleared before the build, so that a build that fails leaves no key behind and the next call
    // tries again even with unchanged input.
    m_sceneKey.clear();
    if (qq) {
        m_scene = qqFigureScene(File_value);
    } else {
        // Kept in a local because the call takes a pointer to it; without a column choice the
        // pointer is null.
        const std::optional<RowFormat> format =
            Column_choice ? std::optional(rowFormatFor(*Column_choice)) : std::nullopt;
        if (!figureSceneOfRead(file, format ? &*format : nullptr, File_pos, File_value,
                               currentRunTable(), selection, &m_scene, error))
            return false;
    }
    m_sceneKey = sceneKey;
    return true;
}

double FigureWindow::previewDpi(const FigureOptions &options) const
{
    // The size is in millimetres, hence 25.4. For 180 x 90 mm the width allows 760 / 7.087 = 107
    // dpi and the height 440 / 3.543 = 124, so 107 fits. At a device pixel ratio of 2 that becomes
    // about 214; at 3 it would be 322, which a figure of 300 dpi caps at 300.
    const double fits = std::min(kPreviewBox.width() / (options.size.width() / 25.4),
                                 kPreviewBox.height() / (options.size.height() / 25.4));
    return std::min(options.dpi, fits * devicePixelRatioF());
}

namespace {

// The main window's view as the figure's selection takes it (updateScene): genome-wide, or a
// chromosome and, zoomed, its stretch.
QString mainViewKey()
{
    FigureSelection view;
    takeMainView(&view);
    if (view.chromosome.isEmpty())
        return QStringLiteral("genome");
    return view.zoom ? QStringLiteral("%1:%2-%3").arg(view.chromosome).arg(view.from).arg(view.to)
                     : view.chromosome;
}

} // namespace

void FigureWindow::followView()
{
    // A redraw of the main plot that leaves the view where it was gives the same key, such as
    // "7:1000-5000", and does not restart the timer.
    const QString key = mainViewKey();
    if (key == m_viewKey)
        return;
    m_viewKey = key;
    m_rest.start();
}

void FigureWindow::refresh()
{
    // Noted first, so that a followView() for this same view asks for no second preview.
    m_viewKey = mainViewKey();
    const QString file = openFileName();
    setWindowTitle(file.isEmpty() ? tr("Figure") : tr("Figure \u2014 %1").arg(file));
    m_sceneKey.clear(); // the file may be another one, or read with other columns
    // A preview still waiting on the timer would repeat the one drawn on the next line.
    m_rest.stop();
    drawPreview();
}

void FigureWindow::drawPreview()
{
    FigureOptions options;
    QString error;
    // The options are read first, so a bad text is reported without the cost of building a scene.
    // On failure the picture shown before stays and the status line gives the reason.
    if (!readOptions(&options, &error) || !updateScene(&error)) {
        m_status->setText(shown(error));
        return;
    }
    // The figure at the preview's resolution: the same layout, as the fonts and lengths go
    // by the resolution; a point's side in pixels is kept as its length.
    FigureOptions preview = options;
    preview.dpi = previewDpi(options);
    // For example, 6 pixels at 300 dpi are 0.508 mm. Left as 6 pixels in a preview at 107 dpi, the
    // points would look almost three times too large.
    if (preview.pointPixels > 0 && preview.dpi != options.dpi) {
        preview.pointMm = options.pointPixels * 25.4 / options.dpi;
        preview.pointPixels = 0;
    }
    const QSize full = figurePixels(options);
    m_status->setText(tr("%1 x %2 pixels at %3 dpi; the preview at %4 dpi.")
                          .arg(full.width())
                          .arg(full.height())
                          .arg(options.dpi)
                          .arg(std::lround(preview.dpi)));
    // Raised here and compared in showPreview, both on the window's thread, so the counter needs
    // no lock; the worker carries its own copy of the number.
    const quint64 generation = ++m_generation;
    const qreal ratio = devicePixelRatioF();
    m_painter.clear(); // a preview not started yet is not wanted any more
    // The scene and the options are captured by value, so updateScene may replace m_scene while
    // the worker draws. The result is posted back as a queued call because widgets and pixmaps
    // belong to the window's thread.
    m_painter.start([this, scene = m_scene, preview, generation, ratio] {
        QImage image = figureImage(scene, preview);
        // Makes the label count in logical pixels: at a ratio of 2, an image 1520 pixels wide
        // takes up 760.
        image.setDevicePixelRatio(ratio);
        QMetaObject::invokeMethod(
            this, [this, image, generation] { showPreview(image, generation); },
            Qt::QueuedConnection);
    });
}

void FigureWindow::showPreview(const QImage &image, quint64 generation)
{
    // Catches the drawing that had already started when a later one was asked for, which clearing
    // the pool could not remove.
    if (generation != m_generation)
        return; // a newer one comes
    if (image.isNull()) {
        m_status->setText(tr("Not enough memory for the preview."));
        return;
    }
    m_preview->setPixmap(QPixmap::fromImage(image));
    emit previewShown();
}

bool FigureWindow::saveTo(const QString &path, QString *error)
{
    QString ignored;
    // Lets the rest of the method write a reason whether or not the caller passed `error`.
    QString &why = error ? *error : ignored;
    // The last suffix in lower case, so "plot.PDF" is accepted. It is checked before the options
    // are read or a scene is built.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != QLatin1String("png") && suffix != QLatin1String("svg") &&
        suffix != QLatin1String("pdf")) {
        why = tr("%1: the name ends in neither .png, .svg nor .pdf").arg(path);
        return false;
    }
    FigureOptions options;
    if (!readOptions(&options, &why) || !updateScene(&why)) {
        why = shown(why);
        return false;
    }
    // Takes the options as read, not the reduced resolution of the preview. The scene is the one
    // the preview used when its key still matches.
    return writeFigureFile(path, m_scene, options, &why);
}

void FigureWindow::chooseHighlight()
{
    QLineEdit *edit = findChild<QLineEdit *>(QStringLiteral("highlight"));
    const QString path =
        QFileDialog::getOpenFileName(this, tr("Variants to highlight"), edit->text(),
                                     tr("Variant lists (*.txt *.tsv *.bed *.list);;All files (*)"));
    // Setting the text emits textChanged, so changed() stores the path and schedules the preview.
    // A cancelled dialog gives an empty path and leaves the field alone.
    if (!path.isEmpty())
        edit->setText(path);
}

void FigureWindow::save()
{
    const QString path = QFileDialog::getSaveFileName(
        this, tr("Save figure"), QString(),
        tr("PNG images (*.png);;SVG images (*.svg);;PDF documents (*.pdf)"));
    if (path.isEmpty())
        return;
    QString error;
    m_status->setText(saveTo(path, &error) ? tr("Saved %1").arg(path) : error);
}
