#pragma once

// The Figure window (Ctrl+E): the publication figure of the file open in the main window, as
// the command line's figure mode draws it, with its options beside a live preview. The options
// are the command line's, as texts it takes ("180mm", "5e-8:red,1e-5:blue"), read by the same
// functions (figurerequest.h); the figure is genome-wide, or of the chromosome or the stretch
// the main window shows, as --chromosome and --region give it. Saved as PNG, SVG or PDF it is
// the file `quorvel --figure` writes for the same texts. The texts chosen last are remembered.
//
// The preview is the figure drawn at a resolution that fits its box, on a thread of its own
// after the texts have rested for a moment, so that typing stays quick on a big file.

#include "figurerequest.h"

#include <QImage>
#include <QList>
#include <QPair>
#include <QString>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

class FigureWindow : public QWidget
{
    Q_OBJECT

public:
    FigureWindow();
    ~FigureWindow() override;

    enum class Kind { Manhattan, Qq }; // --plot, --qq

    // The file and the view of the main window now: the figure is built again, then the
    // preview drawn. (An option that chooses the points, or a view changed since, builds it
    // again when the preview is next drawn.)
    void refresh();
    // Another file is open.
    void followOpenFile() { refresh(); }
    // The main window's plot was drawn again: when it shows another chromosome or stretch than
    // the figure's, the preview follows once the view has rested.
    void followView();

    Kind kind() const;
    // The chromosome and stretch of the main window's view, with the highlights and lead
    // labels of the options: what the figure shows.
    const quorvel::FigureSelection &selection() const { return m_selection; }
    const quorvel::FigureScene &scene() const { return m_scene; }
    // The options the texts give; false with the message of the first bad one.
    bool readOptions(quorvel::FigureOptions *options, QString *error) const;

    // Writes the figure at its full size and resolution as PNG, SVG or PDF, by the suffix of
    // `path`. False, with the reason, when it cannot be written.
    bool saveTo(const QString &path, QString *error = nullptr);

    QLabel *previewLabel() const { return m_preview; }
    QLabel *statusLabel() const { return m_status; }
    // The preview's resolution for these options: the figure's, or lower so that it fits the
    // preview's box at the screen's device pixel ratio.
    double previewDpi(const quorvel::FigureOptions &options) const;

    // The settings keys of the options: "figure/" and the option's name on the command line.
    static QString settingsKey(const QString &option);

signals:
    // A preview was drawn and shown.
    void previewShown();

private:
    QLineEdit *addText(const QString &option, const QString &placeholder, const QString &tip);
    void changed();
    void enableForKind();
    bool updateScene(QString *error);
    void drawPreview();
    void showPreview(const QImage &image, quint64 generation);
    void chooseHighlight();
    void save();
    void remember() const;

    QComboBox *m_kind;
    QList<QPair<QString, QLineEdit *>> m_texts; // by option name
    QSpinBox *m_annotate;
    QLabel *m_preview;
    QLabel *m_status;
    QTimer m_rest; // the texts have rested: the preview is drawn
    QString m_viewKey; // the main window's view the preview was last asked for
    QThreadPool m_painter;
    quint64 m_generation = 0; // of the preview asked for last

    quorvel::FigureSelection m_selection;
    quorvel::FigureScene m_scene;
    QString m_sceneKey; // what the scene was built from
    // The highlight list read last, and the file and time it was read from.
    std::shared_ptr<const quorvel::HighlightList> m_highlights;
    QString m_highlightKey;
};
