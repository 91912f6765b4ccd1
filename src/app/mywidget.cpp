/*
 * Builds the main window: the plot label, the row with file name, check boxes and range fields,
 * and the row of command buttons. The constructor creates the widgets, connects them, lays them
 * out, and only then sets the starting state and calls getFilename(), so that everything a slot
 * may touch exists by then. Shortcuts and the hover readout are attached last.
 */
#include "mywidget.h"

#include "hover.h"
#include "sharedstate.h"
#include "shortcuts.h"

#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>

namespace {

// A label does not fill its own background by default, so the colour shows only with auto-fill on.
// The palette is copied and changed in one role, which keeps the label's other colours.
void fillBackground(QLabel *label, const QColor &colour)
{
    QPalette palette = label->palette();
    palette.setBrush(QPalette::All, QPalette::Window, QBrush(colour));
    label->setAutoFillBackground(true);
    label->setPalette(palette);
}

// The button has no parent yet; the layout it is added to gives it one. An ampersand in the text
// marks the Alt shortcut letter.
QPushButton *commandButton(const QString &text, const QString &styleSheet, const char *name)
{
    auto *button = new QPushButton(text);
    button->setStyleSheet(styleSheet);
    button->setObjectName(QLatin1String(name));
    return button;
}

// Expands in both directions, so it shares the row's spare room with its neighbours.
QLabel *divider()
{
    auto *label = new QLabel;
    label->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    label->setLineWidth(2);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    return label;
}

} // namespace

// Widgets and layouts are created without a parent here and are adopted when setLayout() installs
// the main layout.
MyWidget::MyWidget(QWidget *parent) : QWidget(parent), lastDir(QString())
{
    mainLayout = new QVBoxLayout;
    graphicsLayout = new QHBoxLayout;
    pictureLayout = new QHBoxLayout;
    picturevertLayout = new QVBoxLayout;
    controlsLayout = new QVBoxLayout;
    buttonLayout = new QHBoxLayout;
    buttonLayout2 = new QHBoxLayout;
    clusterLayout = new QHBoxLayout;
    maincontrolLayout = new QHBoxLayout;

    pixmapLabel = new QLabel;
    pixmapLabel->setObjectName(QStringLiteral("pixmapLabel"));
    fillBackground(pixmapLabel, QColor(150, 150, 150));

    fileLabel = new QLabel;
    fileLabel->setObjectName(QStringLiteral("fileLabel"));
    fillBackground(fileLabel, QColor(Qt::gray));

    textLabel = new QLabel;
    textLabel->setObjectName(QStringLiteral("textLabel"));
    textLabel->setText(
        QStringLiteral("HINT: Draw a box anywhere in/around a chromosome to select the chromsome"));

    checkBox1 = new QCheckBox;
    checkBox1->setObjectName(QStringLiteral("checkBox1"));
    // Both boxes get their state before their signals are connected, so setting it calls no slot.
    checkBox1->setCheckState(Qt::Unchecked);
    checkBox2 = new QCheckBox;
    checkBox2->setObjectName(QStringLiteral("checkBox2"));
    checkBox2->setCheckState(Qt::Checked);

    startEdit = new QLineEdit;
    startEdit->setObjectName(QStringLiteral("startEdit"));
    endEdit = new QLineEdit;
    endEdit->setObjectName(QStringLiteral("endEdit"));

    newFileButton = commandButton(
        tr("&New File"),
        QStringLiteral("background:lightblue; color: black; font-size:12px;font-weight:bold;"),
        "newFileButton");
    globalFileButton = commandButton(
        tr("&Global"),
        QStringLiteral("background:pink; color: black; font-size:12px;font-weight:bold;"),
        "globalFileButton");
    remainingButton = commandButton(
        tr("&Unzoom"),
        QStringLiteral("background:green; color: black; font-size:12px;font-weight:bold;"),
        "remainingButton");
    removeButton = commandButton(
        tr("&Remove Selection"),
        QStringLiteral("background:green; color:black; font-size:12px;font-weight:bold;"),
        "removeButton");
    fileButton = commandButton(
        tr("&Save"),
        QStringLiteral("background:orange; color: black; font-size:12px;font-weight:bold;"),
        "fileButton");
    removeButton2 = commandButton(
        tr("Save &and Remove"),
        QStringLiteral("background:orange; color:black; font-size:12px;font-weight:bold;"),
        "removeButton2");
    exitButton = commandButton(
        tr("&Exit"),
        QStringLiteral("background:darkred; color:white; font-size:12px;font-weight:bold;"),
        "exitButton");

    // A child of the plot label, so its rectangle is in the label's own pixels and it lies over
    // the picture. The lead variants code finds it by the object name set next.
    rubberBand = new QRubberBand(QRubberBand::Rectangle, pixmapLabel);
    rubberBand->setObjectName(QStringLiteral("rubberBand"));

    QLabel *vDivider1 = divider();
    vDivider1->setObjectName(QStringLiteral("vDivider1"));
    QLabel *vDivider2 = divider();
    vDivider2->setObjectName(QStringLiteral("vDivider2"));

    connect(newFileButton, &QPushButton::clicked, this, &MyWidget::getFilename);
    connect(globalFileButton, &QPushButton::clicked, this, &MyWidget::displayGlobal);
    connect(remainingButton, &QPushButton::clicked, this, &MyWidget::showRemaining);
    connect(removeButton, &QPushButton::clicked, this, &MyWidget::removeSelection);
    connect(removeButton2, &QPushButton::clicked, this, &MyWidget::saveAndRemove);
    connect(fileButton, &QPushButton::clicked, this, &MyWidget::Save);
    connect(exitButton, &QPushButton::clicked, qApp, &QApplication::quit);
    connect(checkBox1, &QCheckBox::stateChanged, this, &MyWidget::checkBox1Action);
    connect(checkBox2, &QCheckBox::stateChanged, this, &MyWidget::checkBox2Action);

    // Three parts from top to bottom: the picture, the controls row and the command buttons.
    mainLayout->addLayout(graphicsLayout);
    graphicsLayout->addLayout(pictureLayout);
    graphicsLayout->addLayout(picturevertLayout);
    mainLayout->addLayout(controlsLayout);
    controlsLayout->addLayout(buttonLayout);
    controlsLayout->addLayout(buttonLayout2);
    mainLayout->addLayout(clusterLayout);
    clusterLayout->addLayout(maincontrolLayout);

    picturevertLayout->addWidget(pixmapLabel);

    buttonLayout2->addWidget(fileLabel);
    buttonLayout2->addWidget(vDivider1);
    buttonLayout2->addWidget(checkBox1);
    buttonLayout2->addWidget(textLabel);
    buttonLayout2->addWidget(checkBox2);
    buttonLayout2->addWidget(vDivider2);
    buttonLayout2->addWidget(startEdit);
    buttonLayout2->addWidget(endEdit);

    maincontrolLayout->addWidget(newFileButton);
    maincontrolLayout->addWidget(globalFileButton);
    maincontrolLayout->addWidget(remainingButton);
    maincontrolLayout->addWidget(removeButton);
    maincontrolLayout->addWidget(fileButton);
    maincontrolLayout->addWidget(removeButton2);
    maincontrolLayout->addWidget(exitButton);

    // Makes the window the parent of every widget in the nested layouts, so they are deleted with
    // it.
    setLayout(mainLayout);

    // Set before getFilename() below, as is the starting folder, which is the working directory.
    ekraan = QGuiApplication::primaryScreen()->geometry();
    lastDir = QDir::current();

    // Called by hand because the box was checked before its signal was connected, so its slot has
    // not run yet.
    checkBox2Action();
    // Runs inside the constructor, before main() shows the window. main() has by then stored the
    // command line's file and column choice in the shared state.
    getFilename();

    // Beyond the window: shortcuts to separate windows, and the readout over the plot.
    installShortcuts(this);
    // The readout is a child of the label and goes with it, so the returned pointer need not be
    // kept.
    installHover(pixmapLabel);
}

// Nothing is deleted by hand: child widgets and layouts go with their Qt parent.
MyWidget::~MyWidget() = default;
