#pragma once

// The main window. Its members are defined by aspect:
//   mywidget.cpp   construction: widgets, looks, layouts, connections
//   openfile.cpp   getFilename, getManhattan0, getManhattan (opening and reading a file)
//   views.cpp      getParameters, plot0, plot, the refresh and view slots, the check boxes;
//                  the plot drawn sharp on hi-DPI screens
//   rubberband.cpp the three mouse handlers
//   navigation.cpp selectChromosome, copyAndPaste, showRemaining, removeSelection
//   cluster.cpp    makeFile, Save, saveAndRemove (export)
//   columnsdialog.cpp openWithColumns (opening a file with its columns chosen, Ctrl+O), and
//                  the file dialog's added filters, which recognise the format first
//   shortcuts.cpp  the separate windows: their shortcuts, following the open file, and closing
//                  with the main window (an event filter: the window's handlers stay as they are)

#include "formats.h"

#include <QCheckBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QPushButton>
#include <QRect>
#include <QRubberBand>
#include <QStringList>
#include <QVBoxLayout>
#include <QWidget>

#include <optional>

class QMouseEvent;

class MyWidget : public QWidget
{
    Q_OBJECT

public:
    explicit MyWidget(QWidget *parent = nullptr);
    ~MyWidget() override;

    QPixmap plot0(QList<int> Pos_l, QList<double> Value_l, int N);
    QPixmap plot(QList<int> Pos_l, QList<double> Value_l, int N);
    void getParameters();
    void getManhattan0();
    void getManhattan();
    // "Open with columns…" (Ctrl+O): the file dialog unless `path` is given, then the choice
    // of columns (columnsdialog.cpp).
    void openWithColumns(const QString &path = QString());

protected:
    Q_SIGNAL void getSize();

public slots:
    void checkBox1Action();
    void checkBox2Action();
    void saveAndRemove();
    void Save();
    bool makeFile();
    void getFilename();
    void displayGlobal();
    void displayLocal();
    void reloadPhoto();
    void reloadPhoto0();
    void showRemaining();
    void removeSelection();

protected:
    void copyAndPaste();
    void selectChromosome();

    // QWidget
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    // openfile.cpp: after getFilename's or openWithColumns' dialog, the file read with `columns`
    void readChosenFile(std::optional<quorvel::ColumnChoice> columns);
    // columnsdialog.cpp: reads `path` with its columns chosen in the columns dialog, or, when
    // `recognisedOpens`, with those of a format recognised from its header without asking.
    void readWithColumns(const QString &path, bool recognisedOpens);
    QVBoxLayout *mainLayout;
    QHBoxLayout *graphicsLayout;
    QVBoxLayout *picturevertLayout;
    QHBoxLayout *pictureLayout;
    QVBoxLayout *controlsLayout;
    QHBoxLayout *buttonLayout;
    QHBoxLayout *buttonLayout2;
    QHBoxLayout *clusterLayout;
    QHBoxLayout *maincontrolLayout;
    QLineEdit *startEdit;
    QLineEdit *endEdit;
    QLabel *pixmapLabel;
    QLabel *textLabel;
    QLabel *fileLabel;
    QPushButton *remainingButton;
    QPushButton *newFileButton;
    QPushButton *globalFileButton;
    QPushButton *fileButton;
    QPushButton *exitButton;
    QPushButton *removeButton;
    QPushButton *removeButton2;
    QCheckBox *checkBox1;
    QCheckBox *checkBox2;
    QRubberBand *rubberBand;
    QPoint origin;
    QPoint myPoint;
    QStringList list;
    QString filenametext;
    QPixmap pm_orig;
    QRect ekraan;
    QDir lastDir;
    QPixmap globalmap;
    // globalmap as the plot shows it, drawn at the screen's device pixel ratio (views.cpp).
    QPixmap globalmapShown;

    QPoint toLabel(const QMouseEvent *event) const;

    friend class WindowProbe; // lets the tests look at the members
};
