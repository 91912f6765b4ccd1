#pragma once

// The regional plot of a stretch of the file now open, in a window of its own (Ctrl+R, or
// "Regional plot" in the lead variants window): the points coloured by r² with the lead when
// an LD reference is chosen, the genes of a gene file in a track below. The picture is the
// regional core's (regional.h), drawn at the screen's device pixel ratio; saved as PNG, SVG
// or PDF it is what the command line writes for the same inputs.
//
// The gene file is the one the lead variants window's Genes... chose (the same setting); the
// LD reference and its sample list are remembered the same way.

#include "regional.h"

#include <QString>
#include <QWidget>

#include <memory>

class MyWidget;
class QLabel;
class QPushButton;

class RegionalWindow : public QWidget
{
    Q_OBJECT

public:
    explicit RegionalWindow(MyWidget *main);
    ~RegionalWindow() override;

    // Shows a stretch of the file now open: `chromosome` from `from` to `to` (both 0: the
    // lead's position with 500 kb either side), its lead at `leadPosition` (0: the most
    // significant row of the stretch). False, with the reason in the window, when it cannot
    // be built.
    bool showRegion(const QString &chromosome, qint64 from, qint64 to, qint64 leadPosition = 0);
    // Another file is open: the stretch Ctrl+R would show for it.
    void followOpenFile();

    // The inputs of the picture: the file, its columns, the stretch, the gene file and the LD
    // reference. The command line's regional plot of the same request is the same picture.
    const quorvel::RegionalRequest &request() const { return m_request; }
    const quorvel::RegionalScene &scene() const { return m_scene; }

    // Chosen files, remembered for the next start; an empty path chooses none. The picture is
    // built again.
    void setGeneFile(const QString &path);
    void setLdReference(const QString &path);
    void setLdSamples(const QString &path);

    // Writes the picture at its own size (kRegionalSize) as PNG, SVG or PDF, by the suffix
    // of `path`. False, with the reason, when it cannot be written.
    bool saveTo(const QString &path, QString *error = nullptr) const;

    QLabel *pictureLabel() const { return m_picture; }
    QLabel *statusLabel() const { return m_status; }

    // The settings keys of the LD reference and its sample list chosen last.
    static constexpr char kLdReferenceSetting[] = "regional/ldReference";
    static constexpr char kLdSamplesSetting[] = "regional/ldSamples";

private:
    bool rebuild();
    void showPicture();
    void chooseGenes();
    void chooseLdReference();
    void chooseLdSamples();
    void save();

    MyWidget *m_main;
    QLabel *m_picture;
    QLabel *m_status;
    QLabel *m_inputs;
    quorvel::RegionalRequest m_request;
    quorvel::RegionalScene m_scene;
    // The open file read once for every stretch shown; made again for another file or other
    // genes or reference.
    std::unique_ptr<quorvel::RegionalSource> m_source;
    QString m_sourceKey;
};

// What Ctrl+R shows: in the regional view the stretch on screen, in the genome-wide view the
// strongest lead's locus (its most significant row, 500 kb either side). False when no file
// is open.
bool regionOnScreen(QString *chromosome, qint64 *from, qint64 *to, qint64 *leadPosition);
