// Reading association-results files: the genome-wide read and the chromosome read.
//
// The file is read once, in large blocks, and every row is parsed where it lies in the block
// (linesource). The answers are those of a QTextStream over the file opened in text mode, with
// QString::split, QString::toInt and QString::toDouble on every field (rowformat,
// decimaltext), with two deliberate departures: a p-value below the range of double
// ("1e-400") is read from its digits, and a row with fewer fields than the highest column
// number used is refused.

#include "gwasreader.h"

#include "hugepages.h"

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

#include <cmath>
#include <cstring>
#include <string>

namespace quorvel {

using rows::Fields;
using rows::LabelMemo;
using rows::RowValue;
using rows::Splitter;

QString readErrorMessage(ReadError error)
{
    switch (error) {
    case ReadError::None:
        return QString();
    case ReadError::CannotOpen:
        return QStringLiteral("Cannot open data file!");
    case ReadError::UnknownDelimiter:
        return QStringLiteral("Unknown data file delimiter!");
    case ReadError::TooFewColumns:
        return QStringLiteral("Data file contains < 3 columns!");
    case ReadError::IncorrectColumns:
        return QStringLiteral("Incorrect data columns!");
    case ReadError::NonNumericPValue:
        return QStringLiteral("Non-numeric p-value detected!");
    case ReadError::NonIntegerPosition:
        return QStringLiteral("Non-integer position value detected!");
    case ReadError::RowTooShort:
        return QStringLiteral("Data row has too few columns!");
    case ReadError::TooFewRowsGenome:
        return QStringLiteral("Illegal data range in getManhattan0!");
    case ReadError::TooFewRowsChromosome:
        return QStringLiteral("Illegal data range in getManhattan!");
    }
    return QString();
}

bool isFormatError(ReadError error)
{
    return error == ReadError::CannotOpen || error == ReadError::UnknownDelimiter ||
           error == ReadError::TooFewColumns || error == ReadError::IncorrectColumns;
}

namespace {

ReadError toReadError(RowValue value)
{
    return value == RowValue::NonNumericPValue ? ReadError::NonNumericPValue
                                               : ReadError::NonIntegerPosition;
}

// The row format given, or the one the first line gives; leaves the source at the first data
// row.
ReadError startRows(LineSource &source, const RowFormat *given, RowFormat *format)
{
    if (!given)
        return rows::detectRowFormat(source, format);
    *format = *given;
    rows::startAtData(source, *format);
    return ReadError::None;
}

// x arithmetic wraps around like the 32-bit int it is stored in.
inline int wrapped(qint64 v)
{
    return static_cast<int>(static_cast<quint32>(static_cast<quint64>(v)));
}

// ---------------------------------------------------------------------------------------------
// The genome-wide read

constexpr qsizetype kMaxLabelOffsets = qsizetype(1) << 16;

class GenomeBuilder
{
public:
    GenomeBuilder(GenomeData &out, bool recordOffsets, bool minusLog10Column)
        : m_out(out), m_recordOffsets(recordOffsets), m_minusLog10Column(minusLog10Column)
    {
    }

    // False when the row ends the read with an error.
    bool row(const Line &line, Splitter &splitter, Fields &fields)
    {
        if (splitter.skips(line))
            return true;
        if (!splitter.split(line, fields))
            return fail(ReadError::RowTooShort);
        if (m_labels.change(fields))
            labelChanged(line.offset);
        double value;
        int position;
        const RowValue v = rows::rowValue(fields, m_minusLog10Column, &value, &position);
        if (v == RowValue::Accepted)
            accept(value, position);
        else if (v != RowValue::Skipped)
            return fail(toReadError(v));
        return true;
    }

    void finish()
    {
        m_out.value.resize(m_count);
        m_out.pos.resize(m_count);
        m_out.filePos.resize(m_count);
        if (m_count < 2) {
            fail(ReadError::TooFewRowsGenome);
            return;
        }
        closeRun();
    }

private:
    void labelChanged(qint64 offset)
    {
        m_sameAsRun = m_runOpen && m_labels.text() == m_runLabel;
        // A file whose chromosome column changes on every row (an id column taken for it)
        // would make the table as large as the file; labels past the limit are read from
        // the top.
        QHash<QString, qint64> &firstRow = m_out.offsets.firstRow;
        if (m_recordOffsets && firstRow.size() < kMaxLabelOffsets &&
            !firstRow.contains(m_labels.text()))
            firstRow.insert(m_labels.text(), offset);
    }

    void accept(double value, int position)
    {
        const int stored = position / 100;
        const qsizetype index = m_count;
        int x;
        if (!m_runOpen || !m_sameAsRun) {
            if (m_runOpen)
                closeRun();
            m_previous = index == 0 ? 0 : m_lastX;
            m_firstStored = stored;
            m_runLabel = m_labels.text();
            m_runOpen = true;
            m_sameAsRun = true;
            x = wrapped(qint64(m_previous) + 1);
            m_out.runs.startIndex.append(int(index));
            m_out.runs.startValue.append(x);
        } else {
            x = wrapped(qint64(stored) - m_firstStored + m_previous + 1);
        }
        if (m_count == m_filled)
            grow();
        m_values[m_count] = value;
        m_positions[m_count] = x;
        m_filePositions[m_count] = position;
        ++m_count;
        m_lastX = x;
    }

    // The lists are written in place, a stretch of them made ready at a time; finish() cuts
    // them to the rows written.
    void grow()
    {
        m_filled = m_count + (qsizetype(1) << 16);
        m_out.value.resize(m_filled);
        m_out.pos.resize(m_filled);
        m_out.filePos.resize(m_filled);
        m_values = m_out.value.data();
        m_positions = m_out.pos.data();
        m_filePositions = m_out.filePos.data();
    }

    void closeRun()
    {
        RunTable &runs = m_out.runs;
        runs.endIndex.append(int(m_count - 1));
        runs.endValue.append(m_lastX);
        runs.tag.append(m_runLabel);
        runs.colorValue.append(!runs.colorValue.isEmpty() && runs.colorValue.last() == 255 ? 50
                                                                                           : 255);
    }

    bool fail(ReadError error)
    {
        m_out.error = error;
        return false;
    }

    GenomeData &m_out;
    bool m_recordOffsets;
    bool m_minusLog10Column;
    LabelMemo m_labels;
    double *m_values = nullptr;
    int *m_positions = nullptr;
    int *m_filePositions = nullptr;
    qsizetype m_count = 0;    // rows accepted
    qsizetype m_filled = 0;   // rows the lists hold
    bool m_sameAsRun = false; // the last split row's label is that of the open run
    bool m_runOpen = false;
    QString m_runLabel;
    int m_firstStored = 0;
    int m_previous = 0;
    int m_lastX = 0;
};

// Room for the points of a file of this size, from the length of its first lines. What is
// reserved but never filled costs address space only.
qsizetype expectedRows(const LineSource &source)
{
    const double rows = double(source.size()) / qMax(source.bytesPerLine(), 4.0);
    return qsizetype(qMin(rows * 1.1 + 16.0, double(1 << 28)));
}

} // namespace

ReadError detectRowFormat(const QString &path, RowFormat *format)
{
    LineSource source;
    if (!source.open(path, qsizetype(1) << 16))
        return ReadError::CannotOpen;
    return rows::detectRowFormat(source, format);
}

GenomeData readGenome(const QString &path, const RowFormat *givenFormat)
{
    GenomeData out;
    LineSource source;
    if (!source.open(path, qsizetype(1) << 20, &out.offsets.stamp)) {
        out.error = ReadError::CannotOpen;
        return out;
    }
    RowFormat format;
    out.error = startRows(source, givenFormat, &format);
    if (out.error != ReadError::None)
        return out;

    const qsizetype rows = expectedRows(source);
    out.pos.reserve(rows);
    out.value.reserve(rows);
    out.filePos.reserve(rows);
    adviseHugePages(out.pos.data(), out.pos.capacity() * qsizetype(sizeof(int)));
    adviseHugePages(out.value.data(), out.value.capacity() * qsizetype(sizeof(double)));
    adviseHugePages(out.filePos.data(), out.filePos.capacity() * qsizetype(sizeof(int)));
    GenomeBuilder builder(out, source.hasOffsets(), format.minusLog10Column);
    Splitter splitter(format);
    Fields fields;
    Line line;
    bool ok = true;
    for (int n = 0; ok && source.next(line); ++n) {
        if (n == kRowsPerVectorClear) {
            clearUpperVectorState();
            n = 0;
        }
        ok = builder.row(line, splitter, fields);
    }
    if (ok)
        builder.finish();
    if (out.error != ReadError::None) {
        const ReadError error = out.error;
        out = GenomeData();
        out.error = error;
    }
    return out;
}

namespace {

// The rows of one label, in the block where it first occurs.
class ChromosomeBuilder
{
public:
    ChromosomeBuilder(ChromosomeData &out, const QString &label, bool minusLog10Column)
        : m_out(out), m_label(label), m_minusLog10Column(minusLog10Column)
    {
        // oldID starts as an empty string, so the empty label counts as already seen.
        m_previousSelected = label.isEmpty();
        m_labelAscii = true;
        for (QChar c : label) {
            if (c.unicode() >= 0x80)
                m_labelAscii = false;
        }
        if (m_labelAscii)
            m_labelBytes = label.toLatin1().toStdString();
    }

    enum Step { Continue, Stop, Failed };

    Step row(const Line &line, Splitter &splitter, Fields &fields)
    {
        if (splitter.skips(line))
            return Continue;
        if (!splitter.split(line, fields))
            return fail(ReadError::RowTooShort);
        const bool selected = isSelected(fields);
        if (m_previousSelected && !selected)
            return Stop;
        m_previousSelected = selected;
        if (!selected)
            return Continue;
        double value;
        int position;
        const RowValue v = rows::rowValue(fields, m_minusLog10Column, &value, &position);
        if (v == RowValue::Skipped)
            return Continue;
        if (v != RowValue::Accepted)
            return fail(toReadError(v));
        m_out.value.append(value);
        m_out.pos.append(position);
        return Continue;
    }

    // The row's label is the selected one (for the check of a row found through an offset).
    bool rowIsSelected(const Line &line, Splitter &splitter, Fields &fields)
    {
        if (splitter.skips(line) || !splitter.split(line, fields))
            return false;
        return isSelected(fields);
    }

    void finish()
    {
        if (m_out.pos.size() < 2)
            fail(ReadError::TooFewRowsChromosome);
    }

private:
    bool isSelected(const Fields &f)
    {
        if (f.ascii) {
            if (m_labels.changeAscii(f.idBegin, f.idEnd)) {
                const size_t n = size_t(f.idEnd - f.idBegin);
                m_selected = m_labelAscii && n == m_labelBytes.size() &&
                             std::memcmp(f.idBegin, m_labelBytes.data(), n) == 0;
            }
        } else if (m_labels.changeText(f.id)) {
            m_selected = f.id == m_label;
        }
        return m_selected;
    }

    Step fail(ReadError error)
    {
        m_out.error = error;
        return Failed;
    }

    ChromosomeData &m_out;
    QString m_label;
    bool m_minusLog10Column;
    bool m_labelAscii;
    std::string m_labelBytes;
    LabelMemo m_labels;
    bool m_selected = false;
    bool m_previousSelected;
};

} // namespace

ChromosomeData readChromosome(const QString &path, const QString &label,
                              const LabelOffsets *offsets, const RowFormat *givenFormat)
{
    ChromosomeData out;
    LineSource source;
    FileStamp stamp;
    if (!source.open(path, qsizetype(1) << 18, &stamp)) {
        out.error = ReadError::CannotOpen;
        return out;
    }
    RowFormat format;
    out.error = startRows(source, givenFormat, &format);
    if (out.error != ReadError::None)
        return out;

    Splitter splitter(format);
    Fields fields;
    Line line;

    // Rows before the label's first row are only split to see their label; the whole read
    // split them all, so in an unchanged file they can be passed over. The row found there
    // must carry the label, or the read starts from the top after all.
    if (offsets && !label.isEmpty() && source.hasOffsets()) {
        const auto found = offsets->firstRow.constFind(label);
        if (found != offsets->firstRow.constEnd() && offsets->stamp == stamp) {
            ChromosomeBuilder probe(out, label, format.minusLog10Column);
            if (source.seekLine(found.value()) && source.next(line) &&
                probe.rowIsSelected(line, splitter, fields)) {
                source.seekLine(found.value());
                // In a file sorted by chromosome the block ends where the next label begins.
                qint64 next = source.size();
                for (const qint64 offset : offsets->firstRow) {
                    if (offset > found.value() && offset < next)
                        next = offset;
                }
                const double rows = double(next - found.value()) / qMax(source.bytesPerLine(), 4.0);
                out.pos.reserve(qsizetype(qMin(rows * 1.1 + 16.0, double(1 << 28))));
                out.value.reserve(out.pos.capacity());
            } else {
                rows::startAtData(source, format);
            }
        }
    }

    ChromosomeBuilder builder(out, label, format.minusLog10Column);
    ChromosomeBuilder::Step step = ChromosomeBuilder::Continue;
    for (int n = 0; step == ChromosomeBuilder::Continue && source.next(line); ++n) {
        if (n == kRowsPerVectorClear) {
            clearUpperVectorState();
            n = 0;
        }
        step = builder.row(line, splitter, fields);
    }
    if (step != ChromosomeBuilder::Failed)
        builder.finish();
    if (out.error != ReadError::None) {
        const ReadError error = out.error;
        out = ChromosomeData();
        out.error = error;
    }
    return out;
}

} // namespace quorvel
