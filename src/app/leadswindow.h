#pragma once

// The lead variants of the file now open, in a window of their own, named after the file:
// threshold and clump distance to edit, the list of loci, and saving it as a table.
// Double-clicking a locus shows it in the main window. With a gene file (Genes...), each lead
// gets its nearest gene.

#include "genes.h"
#include "leadfields.h"
#include "leads.h"

#include <QAbstractTableModel>
#include <QList>
#include <QWidget>

#include <memory>

class MyWidget;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

class LociModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;
    // `genes`: the columns Gene and Distance follow the others. `fields`: the leads' own
    // fields (variant id, alleles, effect...) where the file's format writes them, after those.
    void setLoci(QList<quorvel::Locus> loci, bool genes = false,
                 quorvel::LeadFieldTable fields = {});
    const QList<quorvel::Locus> &loci() const { return m_loci; }
    bool showsGenes() const { return m_genes; }
    const quorvel::LeadFieldTable &fields() const { return m_fields; }

    // QAbstractItemModel
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    int fixedColumns() const { return m_genes ? 9 : 7; }

    QList<quorvel::Locus> m_loci;
    bool m_genes = false;
    quorvel::LeadFieldTable m_fields;
};

class LeadsWindow : public QWidget
{
    Q_OBJECT

public:
    explicit LeadsWindow(MyWidget *main);

    // Finds the loci of the file now open with the threshold and distance in the fields.
    // False (and a message in the window) when a field does not hold a number.
    bool refresh();
    // Another file is open: its list, or an empty one when a field does not hold a number (the
    // list of the file before would no longer describe what the title names).
    void followOpenFile();
    // Shows locus `row` of the list in the main window.
    void showLocus(int row);
    // The regional plot of the selected locus: its lead with 500 kb either side.
    void showRegional();
    // Writes the list to `path`; false when it cannot be written.
    bool saveTo(const QString &path) const;
    // Reads a gene file (through the cache under the user's cache folder, with a progress
    // dialog), remembers it for the next start and lists each lead's nearest gene. A file that
    // cannot be read leaves the genes as they were and says why, naming the file and the line.
    bool loadGenes(const QString &path);

    const QList<quorvel::Locus> &loci() const { return m_model->loci(); }
    QLineEdit *thresholdEdit() const { return m_threshold; }
    QLineEdit *distanceEdit() const { return m_distance; }
    QTableView *view() const { return m_view; }
    QLabel *statusLabel() const { return m_status; }

private:
    void save();
    void chooseGenes();

    MyWidget *m_main;
    QLineEdit *m_threshold;
    QLineEdit *m_distance;
    QPushButton *m_find;
    QPushButton *m_save;
    QPushButton *m_genes;
    QPushButton *m_regional;
    QLabel *m_status;
    QTableView *m_view;
    LociModel *m_model;
    const void *m_data = nullptr; // the rows the list was made from
    qsizetype m_rows = -1;
};

// The settings key of the gene file chosen last.
inline constexpr char kGeneFileSetting[] = "genes/file";

// The genes loaded in the lead variants window, shared with the hover readout; null when none.
std::shared_ptr<const quorvel::GeneIndex> loadedGenes();
void setLoadedGenes(std::shared_ptr<const quorvel::GeneIndex> genes);

// The leads' own fields (variant id, alleles, effect...) in the file now open, read again from
// their lines: the file, its columns, runs and offsets as its genome-wide read left them.
quorvel::LeadFieldTable openFileLeadFields(const QList<quorvel::Locus> &loci);
// The layout of those fields in the file now open, and the lines of some of its rows.
quorvel::LeadFieldLayout openFileLeadFieldLayout();
QStringList openFileRowLines(const QList<quorvel::RowToRead> &rows);

// What a pick of the locus's chromosome and a zoom box over positions start to end leave:
// that chromosome's regional view of the points from start to end.
void showLocusInWindow(MyWidget *main, const quorvel::Locus &locus);
