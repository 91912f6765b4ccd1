#pragma once

// "Open with columns…": the first rows of a file as a table, and the choice of its chromosome,
// position and p-value columns, the delimiter and the lines that are not rows. The format of a
// known tool is recognised from its header and its choice filled in, so that opening it is
// one confirmation; a format without chromosome or position says so.

#include "formats.h"

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QTableWidget;

#include <optional>

// The columns for a file opened the usual way: none, or, for the first file, those the command
// line asks for (--columns, --format, ...). Ends the program when they do not fit the file.
std::optional<quorvel::ColumnChoice> commandLineColumnChoice(const QString &path);

class ColumnsDialog : public QDialog
{
    Q_OBJECT

public:
    // `firstLines`: the file's first lines, line ends removed.
    ColumnsDialog(const QString &path, const QStringList &firstLines, QWidget *parent = nullptr);

    quorvel::ColumnChoice choice() const;
    void setChoice(const quorvel::ColumnChoice &choice);
    // What the recognition said about the file.
    QString note() const;
    // The format recognised or picked, empty for none.
    QString formatName() const { return m_formatName; }

    // Shows the dialog over `parent` for the file; true with the choice when it was accepted.
    static bool ask(QWidget *parent, const QString &path, quorvel::ColumnChoice *choice);
    // The choice of a format recognised from the file's header, with nothing to confirm; the
    // dialog, filled with what the recognition found, for any other file.
    static bool recogniseOrAsk(QWidget *parent, const QString &path, quorvel::ColumnChoice *choice);

private:
    void formatPicked();
    void layoutChanged();
    void refresh();
    void fillColumns(QComboBox *box, const QStringList &names, int current);
    QStringList columnNames() const;

    QStringList m_lines;
    QString m_formatName;
    bool m_updating = false;

    QLabel *m_note;
    QComboBox *m_format;
    QComboBox *m_delimiter;
    QComboBox *m_comments;
    QCheckBox *m_header;
    QComboBox *m_chromosome;
    QCheckBox *m_variant;
    QComboBox *m_position;
    QComboBox *m_pvalue;
    QComboBox *m_pvalueKind;
    QComboBox *m_formatColumn;
    QLineEdit *m_formatKey;
    QComboBox *m_test; // the test of a TEST column's rows (PLINK: ADD, DOMDEV, ...)
    int m_testColumn = -1;
    QTableWidget *m_preview;
    QDialogButtonBox *m_buttons;
};
