/*
 * Finds the lead variants of the open file, lists them in a table window and reads the gene files
 * that name each lead's nearest gene. LeadsWindow::refresh() is the centre: it runs the search
 * over the global row arrays, annotates the loci when genes are loaded, reads the leads' own
 * fields and hands all three to LociModel in one step. The gene index is one shared pointer for
 * the whole program, which the hover readout uses too. Showing a locus drives the main window
 * through the global view state, so a list made from other rows must be refreshed first.
 */
#include "leadswindow.h"

#include "filesystem.h"
#include "mywidget.h"
#include "regionexport.h"
#include "scene.h"
#include "sharedstate.h"
#include "shortcuts.h"
#include "streamnumber.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRubberBand>
#include <QSettings>
#include <QStandardPaths>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <utility>

using namespace quorvel;

namespace {

// The one holder of the loaded genes. It is returned by reference so that setLoadedGenes() can
// replace what loadedGenes() reads.
std::shared_ptr<const GeneIndex> &genesLoaded()
{
    static std::shared_ptr<const GeneIndex> genes;
    return genes;
}

} // namespace

// Returns a copy of the pointer: a caller that holds it keeps its index alive even if other genes
// are loaded meanwhile.
std::shared_ptr<const GeneIndex> loadedGenes()
{
    return genesLoaded();
}

// Swaps the index only. A list already shown keeps its old genes until refresh() runs, which is
// why loadGenes() calls it right after.
void setLoadedGenes(std::shared_ptr<const GeneIndex> genes)
{
    genesLoaded() = std::move(genes);
}

// All three parts change inside one model reset, because the column count depends on both m_genes
// and m_fields. With genes and four own fields, for example, there are 9 + 4 = 13 columns.
void LociModel::setLoci(QList<Locus> loci, bool genes, LeadFieldTable fields)
{
    beginResetModel();
    m_loci = std::move(loci);
    m_genes = genes;
    m_fields = std::move(fields);
    endResetModel();
}

// A valid parent is a cell, and cells of a flat table have no children, hence 0; columnCount()
// does the same.
int LociModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_loci.size());
}

int LociModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : fixedColumns() + int(m_fields.header.size());
}

QVariant LociModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_loci.size())
        return {};
    if (role == Qt::TextAlignmentRole)
        return index.column() == 0 ? int(Qt::AlignLeft | Qt::AlignVCenter)
                                   : int(Qt::AlignRight | Qt::AlignVCenter);
    const Locus &l = m_loci.at(index.row());
    // Column 7 holds the gene only when genes are shown. Otherwise it is the first own field, and
    // the empty gene name keeps it out of italics.
    if (role == Qt::FontRole && index.column() == 7 && !l.gene.isEmpty()) {
        QFont italic;
        italic.setItalic(true); // gene names are written in italics
        return italic;
    }
    if (role != Qt::DisplayRole)
        return {};
    // Must come before the switch: without genes, columns 7 and 8 are own fields, not Gene and
    // Distance. With genes, column 11 is own field 11 - 9 = 2. A row or field that is not there
    // gives an empty cell through value().
    if (index.column() >= fixedColumns())
        return m_fields.rows.value(index.row()).value(index.column() - fixedColumns());
    switch (index.column()) {
    case 0:
        return l.label;
    case 1:
        return QString::number(l.position);
    case 2:
        // The locus carries -log10(P). This column shows it turned back into P, the next one as it
        // is.
        return QString::fromLatin1(pValueText(l.value));
    case 3:
        return QString::fromLatin1(streamNumber(l.value));
    case 4:
        return QString::number(l.points);
    case 5:
        return QString::number(l.start);
    case 6:
        return QString::number(l.end);
    case 7:
        // An empty gene name means no gene was found for this lead, so both the name and its
        // distance read NA instead of a misleading number.
        return l.gene.isEmpty() ? QStringLiteral("NA") : l.gene;
    case 8:
        return l.gene.isEmpty() ? QStringLiteral("NA") : QString::number(l.geneDistance);
    }
    return {};
}

QVariant LociModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const char *const names[] = {"Chr",   "Position", "P",    "-log10(P)", "Points",
                                        "Start", "End",      "Gene", "Distance"};
    // Tested before the fixed names for the same reason as in data(). Without genes, sections from
    // 7 on take the own fields' names, so "Gene" and "Distance" are never reached.
    if (role == Qt::DisplayRole && orientation == Qt::Horizontal && section >= fixedColumns() &&
        section < columnCount())
        return m_fields.header.value(section - fixedColumns());
    if (role == Qt::DisplayRole && orientation == Qt::Horizontal && section >= 0 &&
        section < columnCount())
        return QString::fromLatin1(names[section]);
    return QAbstractTableModel::headerData(section, orientation, role);
}

LeadFieldTable openFileLeadFields(const QList<Locus> &loci)
{
    // The format is kept in a local so that the pointer passed below stays valid for the whole
    // call; without a column choice the reader gets null.
    const std::optional<RowFormat> chosen =
        Column_choice ? std::optional(rowFormatFor(*Column_choice)) : std::nullopt;
    return readLeadFields(pathFromNative(filename), chosen ? &*chosen : nullptr, currentRunTable(),
                          Label_offsets, loci);
}

LeadFieldLayout openFileLeadFieldLayout()
{
    return leadFieldLayoutOfFile(pathFromNative(filename));
}

// The hover readout calls this for one row at a time and keeps the line, so that a row is not read
// from the file again at each tooltip.
QStringList openFileRowLines(const QList<RowToRead> &rows)
{
    const std::optional<RowFormat> chosen =
        Column_choice ? std::optional(rowFormatFor(*Column_choice)) : std::nullopt;
    return readRowLines(pathFromNative(filename), chosen ? &*chosen : nullptr, currentRunTable(),
                        Label_offsets, rows);
}

void showLocusInWindow(MyWidget *main, const Locus &locus)
{
    // The chromosome is found from the locus's row, so the locus must come from the rows now open;
    // showLocus() checks that before it calls here.
    const int run = runOfRow(currentRunTable(), locus.row);
    if (run < 0)
        return;

    // The pick, as a box over that chromosome does it.
    setCurrentGeometry(onGenomeScale(currentGeometry(), currentGenomeScale()));
    selected_chromosome = run;
    main->getManhattan();
    main->getParameters();
    main->reloadPhoto();

    // The zoom, as a box from the locus's first to its last position over the picture's
    // full height does it.
    if (std::optional<ViewPoints> inside =
            zoomToBox(Pos_list, Value_list, positionBox(locus.start, locus.end))) {
        // Positions and values are replaced together, since they are paired by index, and only
        // then are the parameters and the picture made anew.
        Pos_list = std::move(inside->pos);
        Value_list = std::move(inside->value);
        main->getParameters();
        main->reloadPhoto();
    }
    // The band belongs to the plot label, not directly to the window; findChild() searches all
    // levels for the name the main window gave it. Left visible, it would mark a box on the
    // picture before.
    if (auto *band = main->findChild<QRubberBand *>(QStringLiteral("rubberBand")))
        band->hide();
}

// Has no parent widget, so it is a window of its own. The fields and buttons get this window as
// parent through the layouts.
LeadsWindow::LeadsWindow(MyWidget *main) : QWidget(nullptr, Qt::Window), m_main(main)
{
    setObjectName(QStringLiteral("leadsWindow"));
    setWindowTitle(tr("Lead variants"));

    // 5e-8 is the usual genome-wide significance level.
    m_threshold = new QLineEdit(QStringLiteral("5e-8"));
    m_threshold->setObjectName(QStringLiteral("thresholdEdit"));
    m_distance = new QLineEdit(QStringLiteral("500"));
    m_distance->setObjectName(QStringLiteral("distanceEdit"));
    m_find = new QPushButton(tr("&Find"));
    m_find->setObjectName(QStringLiteral("findButton"));
    m_save = new QPushButton(tr("&Save as TSV..."));
    m_save->setObjectName(QStringLiteral("saveButton"));
    m_genes = new QPushButton(tr("&Genes..."));
    m_genes->setObjectName(QStringLiteral("genesButton"));
    m_genes->setToolTip(tr("A gene file (GTF, GFF3, UCSC genePred, BED or a PLINK gene list; "
                           "plain or compressed): each lead gets its nearest gene, "
                           "protein-coding genes first."));
    m_regional = new QPushButton(tr("&Regional plot"));
    m_regional->setObjectName(QStringLiteral("regionalButton"));
    m_regional->setToolTip(tr("The regional plot of the selected locus (Ctrl+R in the main "
                              "window): its lead with 500 kb either side, its genes and r\u00b2."));
    m_status = new QLabel;
    m_status->setObjectName(QStringLiteral("statusLabel"));
    // A view does not take ownership of its model, so the model is made a child of the window.
    m_model = new LociModel(this);
    m_view = new QTableView;
    m_view->setObjectName(QStringLiteral("lociView"));
    m_view->setModel(m_model);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->verticalHeader()->setVisible(false);
    m_view->horizontalHeader()->setStretchLastSection(true);

    auto *form = new QFormLayout;
    form->addRow(tr("P below"), m_threshold);
    form->addRow(tr("Clump distance (kb, either side)"), m_distance);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_find);
    buttons->addWidget(m_save);
    buttons->addWidget(m_genes);
    buttons->addWidget(m_regional);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->addWidget(m_status);
    layout->addWidget(m_view);
    resize(720, 520);

    connect(m_find, &QPushButton::clicked, this, &LeadsWindow::refresh);
    connect(m_threshold, &QLineEdit::returnPressed, this, &LeadsWindow::refresh);
    connect(m_distance, &QLineEdit::returnPressed, this, &LeadsWindow::refresh);
    connect(m_save, &QPushButton::clicked, this, &LeadsWindow::save);
    connect(m_genes, &QPushButton::clicked, this, &LeadsWindow::chooseGenes);
    connect(m_regional, &QPushButton::clicked, this, &LeadsWindow::showRegional);

    // The gene file chosen last is read again (from its cache, once made).
    const QString remembered = QSettings().value(QLatin1String(kGeneFileSetting)).toString();
    // Genes already loaded in this run are used as they are, and a remembered file that is gone is
    // passed over without a message. loadGenes() also fills the list.
    if (!loadedGenes() && !remembered.isEmpty() && QFileInfo(remembered).isFile())
        loadGenes(remembered);
    connect(m_view, &QTableView::doubleClicked, this,
            [this](const QModelIndex &index) { showLocus(index.row()); });
}

// The title changes before the fields are checked, so after a failure it may name a newer file
// than the list describes; followOpenFile() clears the list for that case.
bool LeadsWindow::refresh()
{
    const QString file = openFileName();
    setWindowTitle(file.isEmpty() ? tr("Lead variants") : tr("Lead variants \u2014 %1").arg(file));
    double minValue;
    qint64 distance;
    // The P threshold becomes a lower bound on -log10(P): 5e-8 gives about 7.3.
    if (!thresholdValue(m_threshold->text(), &minValue)) {
        m_status->setText(tr("The threshold is not a number above 0."));
        return false;
    }
    if (!clumpDistance(m_distance->text(), &distance)) {
        m_status->setText(tr("The clump distance is not a number of at least 0."));
        return false;
    }
    QList<Locus> loci = findLeads(File_value, File_pos, currentRunTable(), minValue, distance);
    const std::shared_ptr<const GeneIndex> genes = loadedGenes();
    if (genes)
        genes->annotate(&loci);
    // Read before the loci are moved into the model, as the list here is not to be used after
    // that.
    LeadFieldTable fields = openFileLeadFields(loci);
    m_model->setLoci(std::move(loci), bool(genes), std::move(fields));
    // The address and size of the position array identify the rows the list was made from. The
    // address is only compared, never read through.
    m_data = File_pos.constData();
    m_rows = File_pos.size();
    const qsizetype n = m_model->loci().size();
    m_status->setText(tr("%1 %2; double-click one to show it in the main window.")
                          .arg(n)
                          .arg(n == 1 ? tr("locus") : tr("loci")));
    m_view->resizeColumnsToContents();
    return true;
}

void LeadsWindow::followOpenFile()
{
    if (!refresh()) {
        m_model->setLoci({});
        m_data = nullptr;
        // No array has this size, so the cleared list matches no open file.
        m_rows = -1;
    }
}

void LeadsWindow::showLocus(int row)
{
    if (row < 0 || row >= m_model->loci().size())
        return;
    // Another file was opened since the list was made: the list is made again instead.
    if (File_pos.constData() != m_data || File_pos.size() != m_rows) {
        refresh();
        return;
    }
    showLocusInWindow(m_main, m_model->loci().at(row));
    m_main->raise();
    m_main->activateWindow();
}

void LeadsWindow::showRegional()
{
    const QModelIndexList selected = m_view->selectionModel()->selectedRows();
    const int row = selected.isEmpty() ? -1 : selected.first().row();
    if (row < 0 || row >= m_model->loci().size()) {
        m_status->setText(tr("Select a locus for its regional plot."));
        return;
    }
    const Locus &locus = m_model->loci().at(row);
    openRegionalWindowAt(m_main, locus.label, 0, 0, locus.position);
}

// Writes the list as last found; edits to the threshold or distance since then have no effect
// until refresh().
bool LeadsWindow::saveTo(const QString &path) const
{
    return writeWholeFile(path, withLeadFields(leadsTable(m_model->loci(), m_model->showsGenes()),
                                               m_model->fields()));
}

void LeadsWindow::save()
{
    const QString path = QFileDialog::getSaveFileName(this, tr("Save lead variants"), QString(),
                                                      tr("Tables (*.tsv *.txt)"));
    if (path.isEmpty())
        return;
    m_status->setText(saveTo(path) ? tr("Saved %1").arg(path) : tr("Could not write %1").arg(path));
}

bool LeadsWindow::loadGenes(const QString &path)
{
    QProgressDialog progress(tr("Reading the genes of %1...").arg(QFileInfo(path).fileName()),
                             tr("Cancel"), 0, 1000, this);
    progress.setWindowTitle(tr("Genes"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(300);
    const GeneFile file = loadGeneFile(
        path, QStandardPaths::writableLocation(QStandardPaths::CacheLocation),
        [&](qint64 done, qint64 total) {
            // Held at 999 because the dialog resets itself on reaching its maximum of 1000. 512 of
            // 2048 bytes gives 250; an unknown total stays at 0.
            progress.setValue(total > 0 ? int(std::min<qint64>(999, done * 1000 / total)) : 0);
            // Lets a click on Cancel arrive during the read; the returned false then reports it to
            // the loader.
            QApplication::processEvents();
            return !progress.wasCanceled();
        });
    progress.reset();
    if (!file.error.isEmpty()) {
        m_status->setText(file.error);
        return false;
    }
    // Reached only without an error, so a failed read leaves both the former genes and the
    // remembered path in place.
    setLoadedGenes(std::make_shared<const GeneIndex>(file.genes, false));
    QSettings().setValue(QLatin1String(kGeneFileSetting), path);
    const bool listed = refresh();
    const qsizetype n = file.genes.size();
    const QString read = tr("%1 genes read from %2 (%3).")
                             .arg(n)
                             .arg(QFileInfo(path).fileName(), geneFileKindName(file.kind));
    // refresh() has just written its own status, so the gene count is put in front of it. If a
    // field was bad, only the count is shown; the genes are loaded all the same, hence true.
    m_status->setText(listed ? read + QLatin1Char(' ') + m_status->text() : read);
    return true;
}

void LeadsWindow::chooseGenes()
{
    const QString last = QSettings().value(QLatin1String(kGeneFileSetting)).toString();
    const QString path = QFileDialog::getOpenFileName(
        this, tr("Gene file"), last,
        tr("Gene files (*.gtf *.gff *.gff3 *.bed *.txt *.gz *.bgz *.zst glist*);;All files (*)"));
    if (!path.isEmpty())
        loadGenes(path);
}
