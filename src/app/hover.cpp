#include "hover.h"

#include "leads.h"
#include "leadswindow.h"
#include "sharedstate.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHash>
#include <QHelpEvent>
#include <QLabel>
#include <QScreen>
#include <QToolTip>

using namespace quorvel;

namespace {

// The geometry the genome-wide picture was drawn with: its x scale was remembered when it was
// drawn, its y scale follows from the file's values and the screen as it did then.
PlotGeometry genomeGeometry()
{
    return onGenomeScale(computeGeometry(QList<int>(), File_value,
                                         QGuiApplication::primaryScreen()->geometry(),
                                         PlotGeometry()),
                         currentGenomeScale());
}

QString withGene(const QString &text, const QString &label, int position)
{
    const QString gene = nearestGeneLine(label, position);
    return gene.isEmpty() ? text : text + QLatin1Char('\n') + gene;
}

// The point's own fields (variant id, alleles, effect...) where the file's format writes them,
// read again from its line in the file: the format's layout once per file, each row's line
// once.
struct OwnFields
{
    QByteArray file;
    FileStamp stamp;
    std::optional<ColumnChoice> choice;
    LeadFieldLayout layout;
    QHash<qsizetype, QString> lines;
};

QString withOwnFields(const QString &text, qsizetype row, const QString &label, int position)
{
    static OwnFields own;
    if (own.file != filename || !(own.stamp == Label_offsets.stamp) || own.choice != Column_choice)
        own = {filename, Label_offsets.stamp, Column_choice, openFileLeadFieldLayout(), {}};
    if (own.layout.isEmpty() || row < 0)
        return text;
    auto line = own.lines.constFind(row);
    if (line == own.lines.constEnd())
        line = own.lines.insert(row, openFileRowLines({{row, label, position}}).value(0));
    if (line->isEmpty())
        return text;
    return text + QLatin1Char('\n') +
           hoverFieldLines(own.layout.fields(), own.layout.values(*line));
}

} // namespace

QString nearestGeneLine(const QString &label, int position)
{
    const std::shared_ptr<const GeneIndex> genes = loadedGenes();
    if (!genes)
        return {};
    const NearestGene n = genes->nearest(label, position);
    if (n.gene < 0)
        return QStringLiteral("Nearest gene: none on this chromosome");
    const QString &name = genes->genes().at(n.gene).name;
    if (n.distance == 0)
        return QStringLiteral("Nearest gene: %1 (inside)").arg(name);
    return QStringLiteral("Nearest gene: %1, %2 bp away").arg(name).arg(n.distance);
}

HoverReadout::HoverReadout(QLabel *label) : QObject(label), m_label(label)
{
    setObjectName(QStringLiteral("hoverReadout"));
}

QString HoverReadout::textAt(QPoint pixel)
{
    const qint64 picture = m_label->pixmap().cacheKey();
    if (globaldisplay == 1) {
        if (File_pos.size() != File_value.size() || Tag.isEmpty())
            return {};
        const Key key{picture, File_pos.constData(), File_pos.size()};
        if (!(key == m_genomeKey) || m_genome.isEmpty()) {
            m_genome.buildGenome(File_pos, currentRunTable(), File_value, genomeGeometry());
            m_genomeKey = key;
        }
        const qsizetype row = m_genome.nearest(pixel, kRadius);
        if (row < 0)
            return {};
        const int run = runOfRow(currentRunTable(), row);
        return withOwnFields(withGene(hoverText(Tag.value(run), File_pos[row], File_value[row]),
                                      Tag.value(run), File_pos[row]),
                             row, Tag.value(run), File_pos[row]);
    }

    const Key key{picture, Pos_list.constData(), Pos_list.size()};
    if (!(key == m_regionKey) || m_region.isEmpty()) {
        m_region.build(Pos_list, Value_list, currentGeometry());
        m_regionKey = key;
    }
    const qsizetype i = m_region.nearest(pixel, kRadius);
    if (i < 0 || i >= Pos_list.size())
        return {};
    const QString &label = Tag.value(selected_chromosome);
    return withOwnFields(
        withGene(hoverText(label, Pos_list[i], Value_list[i]), label, Pos_list[i]),
        rowOfPoint(File_pos, File_value, currentRunTable(), label, Pos_list[i], Value_list[i]),
        label, Pos_list[i]);
}

bool HoverReadout::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_label)
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QString text = textAt(help->pos());
        if (text.isEmpty()) {
            QToolTip::hideText();
            m_shownPicture = 0;
        } else {
            QToolTip::showText(help->globalPos(), text, m_label,
                               QRect(help->pos() - QPoint(2, 2), QSize(5, 5)));
            m_shownText = text;
            m_shownPicture = m_label->pixmap().cacheKey();
        }
        return true;
    }
    // Every new picture is painted: a paint of another picture than the one the readout
    // describes takes it down. Key shortcuts change the picture without a mouse event, which
    // is all that takes a tooltip down by itself.
    if (event->type() == QEvent::Paint && m_shownPicture != 0 &&
        m_label->pixmap().cacheKey() != m_shownPicture) {
        m_shownPicture = 0;
        if (QToolTip::isVisible() && QToolTip::text() == m_shownText)
            QToolTip::hideText();
    }
    return false;
}

HoverReadout *installHover(QLabel *pixmapLabel)
{
    auto *readout = new HoverReadout(pixmapLabel);
    pixmapLabel->installEventFilter(readout);
    return readout;
}
