// The "Open with columns…" dialog, and the window's way in through it (Ctrl+O).

#include "columnsdialog.h"

#include "applog.h"
#include "filefilters.h"
#include "mywidget.h"
#include "sharedstate.h"
#include "textcut.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cstring>

using namespace quorvel;

namespace {

// Lets the user assign a data file's columns from its first lines and turns the answer into a
// ColumnChoice. The controls hold the state: choice() reads them, setChoice() writes them and ends
// in refresh(), which redraws the preview and decides whether Open is enabled. A new format or
// line layout goes through setChoice(), while a changed column goes straight to refresh().
// m_updating silences these slots while setChoice() has the controls half set. The window's
// functions at the end run the dialog, or skip it for a recognised format, and then start the
// read.
constexpr int kFirstLines = 60; // enough for a VCF's meta lines and a screenful of rows
constexpr int kPreviewRows = 20;

// A box without a current entry gives 0, which would mean the first column rather than none, so
// the column boxes must be filled before choice() is called.
int currentInt(const QComboBox *box)
{
    return box->currentData().toInt();
}

// A value that is not in the box falls back to the first entry, which is "(none)" in a column box
// and "None" for the comment lines.
void selectData(QComboBox *box, const QVariant &value)
{
    const int i = box->findData(value);
    box->setCurrentIndex(i >= 0 ? i : 0);
}

} // namespace

// Fills the fixed boxes before connecting any signal, so no slot runs on a half-built dialog; the
// column boxes stay empty until the closing formatPicked().
ColumnsDialog::ColumnsDialog(const QString &path, const QStringList &firstLines, QWidget *parent)
    : QDialog(parent), m_lines(firstLines)
{
    setWindowTitle(tr("Open with columns…"));
    setObjectName(QStringLiteral("columnsDialog"));

    auto *file = new QLabel(QFileInfo(path).fileName());
    file->setObjectName(QStringLiteral("file"));
    file->setToolTip(path);
    m_note = new QLabel;
    m_note->setObjectName(QStringLiteral("note"));
    m_note->setWordWrap(true);

    m_format = new QComboBox;
    m_format->setObjectName(QStringLiteral("format"));
    // The empty data stands for no particular format; formatPicked() passes it on as it is and
    // tells the two cases apart by it.
    m_format->addItem(tr("Recognise from the header"), QString());
    for (const QString &name : knownFormatNames())
        m_format->addItem(name, name);

    m_delimiter = new QComboBox;
    m_delimiter->setObjectName(QStringLiteral("delimiter"));
    // The data is the enum's number, which choice() casts back to Delimiter, so each entry must
    // carry a real Delimiter value.
    m_delimiter->addItem(tr("Tab"), int(Delimiter::Tab));
    m_delimiter->addItem(tr("Comma"), int(Delimiter::Comma));
    m_delimiter->addItem(tr("Space"), int(Delimiter::Space));
    m_delimiter->addItem(tr("Runs of white space"), int(Delimiter::WhiteSpace));

    m_comments = new QComboBox;
    m_comments->setObjectName(QStringLiteral("comments"));
    m_comments->addItem(tr("None"), QString());
    m_comments->addItem(tr("Lines starting with ## (meta lines)"), QStringLiteral("##"));
    m_comments->addItem(tr("Lines starting with # (comments)"), QStringLiteral("#"));

    m_header = new QCheckBox(tr("The first row names the columns"));
    m_header->setObjectName(QStringLiteral("header"));

    m_chromosome = new QComboBox;
    m_chromosome->setObjectName(QStringLiteral("chromosome"));
    m_variant = new QCheckBox(tr("It holds chr:pos:ref:alt (the position is taken from it)"));
    m_variant->setObjectName(QStringLiteral("variant"));
    m_position = new QComboBox;
    m_position->setObjectName(QStringLiteral("position"));
    m_pvalue = new QComboBox;
    m_pvalue->setObjectName(QStringLiteral("pvalue"));
    m_pvalueKind = new QComboBox;
    m_pvalueKind->setObjectName(QStringLiteral("pvalueKind"));
    m_pvalueKind->addItem(tr("P"), false);
    m_pvalueKind->addItem(tr("-log10 P"), true);
    m_formatColumn = new QComboBox;
    m_formatColumn->setObjectName(QStringLiteral("formatColumn"));
    m_formatColumn->setToolTip(tr("A VCF's FORMAT column: the p-value column is then a sample "
                                  "column and the value is read under the key"));
    m_formatKey = new QLineEdit;
    m_formatKey->setObjectName(QStringLiteral("formatKey"));
    m_formatKey->setMaximumWidth(80);

    auto *pvalueRow = new QHBoxLayout;
    pvalueRow->addWidget(m_pvalue, 1);
    pvalueRow->addWidget(m_pvalueKind);
    auto *vcfRow = new QHBoxLayout;
    vcfRow->addWidget(m_formatColumn, 1);
    vcfRow->addWidget(new QLabel(tr("key")));
    vcfRow->addWidget(m_formatKey);

    m_test = new QComboBox;
    m_test->setObjectName(QStringLiteral("test"));
    m_test->setToolTip(tr("A file with a TEST column holds several rows a variant: the rows of "
                          "this test are read"));

    auto *form = new QFormLayout;
    form->addRow(tr("Format:"), m_format);
    form->addRow(tr("Delimiter:"), m_delimiter);
    form->addRow(tr("Skip lines:"), m_comments);
    form->addRow(QString(), m_header);
    form->addRow(tr("Chromosome:"), m_chromosome);
    form->addRow(QString(), m_variant);
    form->addRow(tr("Position:"), m_position);
    form->addRow(tr("P-value:"), pvalueRow);
    form->addRow(tr("VCF FORMAT:"), vcfRow);
    form->addRow(tr("Test:"), m_test);

    m_preview = new QTableWidget;
    m_preview->setObjectName(QStringLiteral("preview"));
    m_preview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_preview->verticalHeader()->setVisible(false);

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    m_buttons->button(QDialogButtonBox::Ok)->setText(tr("&Open"));
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // The widgets above were made without a parent. Putting them in the layout of this dialog
    // makes it their parent, so it deletes them.
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(file);
    layout->addWidget(m_note);
    layout->addLayout(form);
    layout->addWidget(m_preview, 1);
    layout->addWidget(m_buttons);

    // The slots differ by how much a change invalidates: a format replaces the whole choice, a
    // layout change renames the columns, and a column change only alters the preview. m_test has
    // no connection, as its value is read whenever choice() is called.
    connect(m_format, &QComboBox::currentIndexChanged, this, &ColumnsDialog::formatPicked);
    for (QComboBox *box : {m_delimiter, m_comments})
        connect(box, &QComboBox::currentIndexChanged, this, &ColumnsDialog::layoutChanged);
    connect(m_header, &QCheckBox::toggled, this, &ColumnsDialog::layoutChanged);
    for (QComboBox *box : {m_chromosome, m_position, m_pvalue, m_pvalueKind, m_formatColumn})
        connect(box, &QComboBox::currentIndexChanged, this, &ColumnsDialog::refresh);
    connect(m_variant, &QCheckBox::toggled, this, &ColumnsDialog::refresh);
    connect(m_formatKey, &QLineEdit::textChanged, this, &ColumnsDialog::refresh);

    resize(760, 560);
    // The format box stands on its first entry, whose data is empty, so this call always gets as
    // far as setChoice() and fills the column boxes.
    formatPicked();
}

// Settings that another control overrules are left out, whatever their box still shows. With the
// variant box ticked and position at column 2, for instance, the result has position -1.
ColumnChoice ColumnsDialog::choice() const
{
    ColumnChoice c;
    c.delimiter = Delimiter(currentInt(m_delimiter));
    c.commentPrefix = m_comments->currentData().toString();
    c.header = m_header->isChecked();
    c.chromosome = currentInt(m_chromosome);
    c.variant = m_variant->isChecked();
    c.position = c.variant ? -1 : currentInt(m_position);
    c.pvalue = currentInt(m_pvalue);
    c.minusLog10 = m_pvalueKind->currentData().toBool();
    c.formatColumn = currentInt(m_formatColumn);
    if (c.formatColumn >= 0)
        c.formatKey = m_formatKey->text().trimmed();
    // The test column has no control of its own, so setChoice() keeps it in m_testColumn. When
    // there is none, or no test was listed, both test fields keep their defaults.
    if (m_testColumn >= 0 && m_test->currentIndex() >= 0) {
        c.testColumn = m_testColumn;
        c.test = m_test->currentText();
    }
    return c;
}

// Writes a whole choice into the controls. The signals this sets off return early at m_updating,
// and one refresh() at the end does the work for all of them.
void ColumnsDialog::setChoice(const ColumnChoice &c)
{
    m_updating = true;
    selectData(m_delimiter, int(c.delimiter));
    selectData(m_comments, c.commentPrefix);
    m_header->setChecked(c.header);
    // columnNames() reads the delimiter, comment and header controls, so those must be set before
    // this line.
    const QStringList names = columnNames();
    fillColumns(m_chromosome, names, c.chromosome);
    fillColumns(m_position, names, c.variant ? -1 : c.position);
    fillColumns(m_pvalue, names, c.pvalue);
    fillColumns(m_formatColumn, names, c.formatColumn);
    m_variant->setChecked(c.variant);
    selectData(m_pvalueKind, c.minusLog10);
    m_formatKey->setText(c.formatColumn >= 0 ? c.formatKey : QString());
    // The tests of the rows shown; the one chosen stays while it is among them, else the first.
    m_testColumn = testColumnOf(headerFields(m_lines, c));
    m_test->clear();
    if (m_testColumn >= 0)
        m_test->addItems(testsSeen(m_lines, c));
    // findText gives -1 for a test that is not listed, which becomes 0. An empty box has no entry
    // 0 and keeps the index -1, which choice() checks for.
    m_test->setCurrentIndex(qMax(0, m_test->findText(c.test)));
    m_test->setEnabled(m_test->count() > 0);
    m_updating = false;
    refresh();
}

QString ColumnsDialog::note() const
{
    return m_note->text();
}

// Tries the format picked, or all known ones, on the first lines. A match overwrites the columns
// chosen by hand.
void ColumnsDialog::formatPicked()
{
    const QString only = m_format->currentData().toString();
    const RecognisedFormat r = recogniseFormat(m_lines, only);
    // A format picked by name that does not fit leaves every control as it was, so the user goes
    // on from the columns already set. Without a name, even an unrecognised header goes on to
    // setChoice().
    if (!only.isEmpty() && r.name.isEmpty()) {
        m_formatName.clear();
        m_note->setText(tr("The header is not that of %1: choose the columns.").arg(only));
        return;
    }
    m_formatName = r.name;
    m_note->setText(r.note);
    setChoice(r.choice);
}

// The delimiter, the comment lines or the header flag changed: the column names change with
// them; the chosen column numbers stay.
void ColumnsDialog::layoutChanged()
{
    if (m_updating)
        return;
    // choice() is evaluated in full before setChoice() touches the first control, so the old
    // column numbers survive the refilling of their boxes.
    setChoice(choice());
}

// Gives one label for each column seen, counting the header and the data rows. A header of three
// fields over a row of five yields five labels, the last two being "column 4" and "column 5".
// Labels count from 1, the stored column numbers from 0.
QStringList ColumnsDialog::columnNames() const
{
    ColumnChoice c;
    c.delimiter = Delimiter(currentInt(m_delimiter));
    c.commentPrefix = m_comments->currentData().toString();
    c.header = m_header->isChecked();
    QStringList names = headerFields(m_lines, c);
    const QStringList rows = dataLines(m_lines, c);
    qsizetype widest = names.size();
    for (const QString &row : rows)
        widest = qMax(widest, splitLine(row, c.delimiter).size());
    QStringList labels;
    for (qsizetype i = 0; i < widest; ++i) {
        const QString name = i < names.size() ? names.at(i) : QString();
        labels.append(name.isEmpty() ? tr("column %1").arg(i + 1)
                                     : QStringLiteral("%1: %2").arg(i + 1).arg(name));
    }
    return labels;
}

void ColumnsDialog::fillColumns(QComboBox *box, const QStringList &names, int current)
{
    // clear() and the first addItem() change the current index, which would otherwise signal a
    // choice nobody made.
    const QSignalBlocker blocker(box);
    box->clear();
    // This entry shifts the others down by one, so column 0 sits at index 1; the boxes are
    // therefore read and set by data, not by index.
    box->addItem(tr("(none)"), -1);
    for (int i = 0; i < names.size(); ++i)
        box->addItem(names.at(i), i);
    // Keeps a choice alive while the lines are split differently. With column index 6 chosen and a
    // delimiter that yields a single column, the box gains "column 7" with data 6, and switching
    // back finds the column under its name again. For -1 the test is false and "(none)" is
    // selected.
    if (current >= names.size()) // a column past those seen in the first rows
        box->addItem(tr("column %1").arg(current + 1), current);
    selectData(box, current);
}

// Brings the preview, the enabled states and the Open button in line with the controls. It never
// changes what is chosen, so it cannot set off another round of signals from the column boxes.
void ColumnsDialog::refresh()
{
    if (m_updating)
        return;
    const ColumnChoice c = choice();
    m_position->setEnabled(!c.variant);
    m_formatKey->setEnabled(c.formatColumn >= 0);

    const QStringList rows = dataLines(m_lines, c).mid(0, kPreviewRows);
    QList<QStringList> cells;
    qsizetype columns = 0;
    for (const QString &row : rows) {
        cells.append(splitLine(row, c.delimiter));
        // Rows may differ in length; the table takes the width of the longest one shown, and
        // shorter rows leave their last cells without an item.
        columns = qMax(columns, cells.last().size());
    }
    const QStringList names = headerFields(m_lines, c);
    // clear() deletes the old items and headers but keeps the table's size. The new size must be
    // set before the labels, because labels beyond the column count are dropped.
    m_preview->clear();
    m_preview->setRowCount(int(cells.size()));
    m_preview->setColumnCount(int(columns));
    QStringList labels;
    for (qsizetype i = 0; i < columns; ++i) {
        QString label = i < names.size() ? names.at(i) : QString::number(i + 1);
        // The first match wins, so a column chosen both as chromosome and as p-value is marked as
        // chromosome only. A role set to -1 matches no column.
        if (i == c.chromosome)
            label += c.variant ? tr("\n(chromosome, position)") : tr("\n(chromosome)");
        else if (i == c.position)
            label += tr("\n(position)");
        else if (i == c.pvalue)
            label += c.minusLog10 ? tr("\n(-log10 P)") : tr("\n(P)");
        labels.append(label);
    }
    m_preview->setHorizontalHeaderLabels(labels);
    for (int r = 0; r < cells.size(); ++r) {
        for (int k = 0; k < cells.at(r).size(); ++k)
            m_preview->setItem(r, k, new QTableWidgetItem(cells.at(r).at(k)));
    }
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(c.isComplete());
}

namespace {

// Runs the dialog modally and writes to the caller's choice only on acceptance; after a cancel it
// is untouched.
bool askWith(QWidget *parent, const QString &path, const QStringList &lines, ColumnChoice *choice)
{
    ColumnsDialog dialog(path, lines, parent);
    if (dialog.exec() != QDialog::Accepted || !dialog.choice().isComplete())
        return false;
    *choice = dialog.choice();
    return true;
}

} // namespace

// Always shows the dialog once the first lines are read. False means either that they could not be
// read or that the user cancelled, and the caller cannot tell which.
bool ColumnsDialog::ask(QWidget *parent, const QString &path, ColumnChoice *choice)
{
    QStringList lines;
    if (!readFirstLines(path, kFirstLines, &lines))
        return false;
    return askWith(parent, path, lines, choice);
}

// Skips the dialog only when the header is recognised, the format can be plotted and the choice is
// complete. In any other case the dialog opens on the same lines.
bool ColumnsDialog::recogniseOrAsk(QWidget *parent, const QString &path, ColumnChoice *choice)
{
    QStringList lines;
    if (!readFirstLines(path, kFirstLines, &lines))
        return false;
    const RecognisedFormat r = recogniseFormat(lines);
    if (!r.name.isEmpty() && r.plottable && r.choice.isComplete()) {
        *choice = r.choice;
        QString unused; // no test named: the first row's, which cannot fail
        chooseTest(lines, QString(), choice, &unused);
        return true;
    }
    return askWith(parent, path, lines, choice);
}

std::optional<ColumnChoice> commandLineColumnChoice(const QString &path)
{
    // The exchange leaves the global options at their defaults, so those from the command line
    // serve one call and a file opened later does not inherit them.
    const ColumnOptions options = std::exchange(commandLineColumns, ColumnOptions());
    std::optional<ColumnChoice> choice;
    QString error;
    if (!columnChoiceForFile(path, options, &choice, &error))
        fatalExit(error);
    return choice;
}

// Ctrl+O. The same steps as opening a file the usual way, with the columns chosen in the
// dialog; the choice holds for this file until the next is opened.
void MyWidget::openWithColumns(const QString &given)
{
    // Comes first so that a fatal exit further on writes to the fresh log. The old log is emptied
    // even if the user then cancels.
    startLog();

    QString path = given;
    if (path.isEmpty())
        path = QFileDialog::getOpenFileName(this, tr("Open with columns…"), lastDir.absolutePath(),
                                            filefilters::allFiles());
    if (!path.isEmpty())
        lastDir = QFileInfo(path).absoluteDir();
    // An empty path from a cancelled file dialog is passed on too, since the callee decides what a
    // cancel means. False makes the column dialog appear even for a recognised format.
    readWithColumns(path, false);
}

// The steps after the file dialog for a file read with chosen columns: Ctrl+O's, and the
// window's own dialog under a filter other than its first. A cancel ends the program while no
// file is open yet, as the file dialog's does.
void MyWidget::readWithColumns(const QString &path, bool recognisedOpens)
{
    ColumnChoice chosen;
    // A missing file or a folder ends the program here, even while another file is open.
    if (!path.isEmpty() && !QFileInfo(path).isFile())
        fatalExit(readErrorMessage(ReadError::CannotOpen));
    // The empty path is tested first, so no column dialog follows a cancelled file dialog. First
    // lines that cannot be read give false as well and are then treated like a cancel.
    const bool choseColumns =
        !path.isEmpty() && (recognisedOpens ? ColumnsDialog::recogniseOrAsk(this, path, &chosen)
                                            : ColumnsDialog::ask(this, path, &chosen));
    if (!choseColumns) {
        if (list.isEmpty())
            fatalExit(QStringLiteral("Input file problem!"));
        return;
    }
    // Set only once the columns are settled, so a cancel leaves the earlier name in place.
    filenametext = path;
    readChosenFile(chosen);
}
