#pragma once

// The lead variants of the file now open, in a window of their own, named after the file:
// threshold and clump distance to edit, the list of loci, and saving it as a table.
// Double-clicking a locus shows it in the main window.

#include "leads.h"

#include <QAbstractTableModel>
#include <QList>
#include <QWidget>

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
    void setLoci(QList<quorvel::Locus> loci);
    const QList<quorvel::Locus> &loci() const { return m_loci; }

    // QAbstractItemModel
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    QList<quorvel::Locus> m_loci;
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
    // Writes the list to `path`; false when it cannot be written.
    bool saveTo(const QString &path) const;

    const QList<quorvel::Locus> &loci() const { return m_model->loci(); }
    QLineEdit *thresholdEdit() const { return m_threshold; }
    QLineEdit *distanceEdit() const { return m_distance; }
    QTableView *view() const { return m_view; }

private:
    void save();

    MyWidget *m_main;
    QLineEdit *m_threshold;
    QLineEdit *m_distance;
    QPushButton *m_find;
    QPushButton *m_save;
    QLabel *m_status;
    QTableView *m_view;
    LociModel *m_model;
    const void *m_data = nullptr; // the rows the list was made from
    qsizetype m_rows = -1;
};

// The clump distance in positions from a text in kb ("500" is 500,000); false when the text is
// not a number of at least 0.
bool clumpDistance(const QString &kbText, qint64 *positions);

// What a pick of the locus's chromosome and a zoom box over positions start to end leave:
// that chromosome's regional view of the points from start to end.
void showLocusInWindow(MyWidget *main, const quorvel::Locus &locus);
