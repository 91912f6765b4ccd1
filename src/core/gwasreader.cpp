// Reading association-results files: the genome-wide read and the chromosome read.
//
// The file is read once, in large blocks, and every row is parsed where it lies in the block
// (linesource), from the file's text whether it is plain, gzip or BGZF (bytesource); a large
// plain file in stretches on two threads at once. The answers are those of a QTextStream over
// the file opened in text mode, with QString::split, QString::toInt and QString::toDouble on
// every field (rowformat, decimaltext) and -std::log10 of every p-value (minuslog10), with two
// deliberate departures: a p-value below the range of double ("1e-400") is read from its
// digits, and a row with fewer fields than the highest column number used is refused.
//
// It is one unit, longer than most, because its parts are one mechanism: the block loop, the
// two threads' stretches and their joining, the one row loop both reads share and its
// finishing step all hand each other the same state (the run table being built, the label
// memo, the offsets), and splitting them would turn that state into an interface of its own.

#include "gwasreader.h"

#include "hugepages.h"
#include "linesource.h"
#include "minuslog10.h"
#include "rowformat_p.h"

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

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
    case ReadError::CorruptCompressed:
        return QStringLiteral("Corrupt compressed data file!");
    case ReadError::OutOfMemory:
        return QStringLiteral("Out of memory reading data file!");
    case ReadError::PValueOutOfRange:
        return QStringLiteral("P value not in (0, 1] detected!");
    case ReadError::MinusLog10OutOfRange:
        return QStringLiteral("-log10 P value below 0 or infinite detected!");
    case ReadError::Cancelled:
        return QStringLiteral("Reading cancelled!");
    }
    return QString();
}

QString readErrorMessage(ReadError error, const ValueRefusal &refusal)
{
    if (refusal.line <= 0 ||
        (error != ReadError::PValueOutOfRange && error != ReadError::MinusLog10OutOfRange))
        return readErrorMessage(error);
    // A field of any length stands in one line of the message.
    constexpr qsizetype kShownChars = 40;
    QString value = refusal.value;
    if (value.size() > kShownChars)
        value = value.left(kShownChars) + QStringLiteral("...");
    if (error == ReadError::PValueOutOfRange)
        return QStringLiteral("Line %1: P value %2 is not in (0, 1]: is this a -log10 P column "
                              "(--neglog10), or another column?")
            .arg(refusal.line)
            .arg(value);
    return QStringLiteral("Line %1: -log10 P value %2 is not a finite number >= 0: is this "
                          "another column?")
        .arg(refusal.line)
        .arg(value);
}

bool isFormatError(ReadError error)
{
    return error == ReadError::CannotOpen || error == ReadError::UnknownDelimiter ||
           error == ReadError::TooFewColumns || error == ReadError::IncorrectColumns;
}

bool isRowError(ReadError error)
{
    return error == ReadError::NonNumericPValue || error == ReadError::NonIntegerPosition ||
           error == ReadError::RowTooShort || error == ReadError::PValueOutOfRange ||
           error == ReadError::MinusLog10OutOfRange;
}

QString readErrorReport(ReadError error, const ValueRefusal &refusal, const RefusedRow &row)
{
    const QString message = readErrorMessage(error, refusal);
    // A refused value's message names its line and value already.
    if (row.line <= 0 || !isRowError(error) || refusal.line > 0)
        return message;
    // The line on one line of the message: its tabs and other control characters escaped.
    QString shown;
    const qsizetype n = qMin(row.text.size(), RefusedRow::kShownChars);
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = row.text.at(i);
        if (c == QLatin1Char('\t'))
            shown += QStringLiteral("\\t");
        else if (c == QLatin1Char('\\') || c == QLatin1Char('"'))
            shown += QLatin1Char('\\') + c;
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    if (row.text.size() > RefusedRow::kShownChars)
        shown += QStringLiteral("...");
    return QStringLiteral("%1 (line %2: \"%3\")").arg(message).arg(row.line).arg(shown);
}

QString boundValuesNote(const BoundValues &bounds)
{
    if (bounds.count <= 0)
        return QString();
    const QString first =
        bounds.line > 0
            ? QStringLiteral("first on line %1: %2").arg(bounds.line).arg(bounds.value.trimmed())
            : QStringLiteral("the first not found again");
    return bounds.count == 1
               ? QStringLiteral("1 p-value written as a bound (%1) is drawn at its bound")
                     .arg(first)
               : QStringLiteral("%1 p-values written as bounds (%2) are drawn at their bound")
                     .arg(bounds.count)
                     .arg(first);
}

namespace {

// Why a line source could not open the file or ended its lines early.
ReadError sourceError(const LineSource &source)
{
    return source.error() == SourceError::Corrupt ? ReadError::CorruptCompressed
                                                  : ReadError::CannotOpen;
}

ReadError toReadError(RowValue value, bool minusLog10Column)
{
    switch (value) {
    case RowValue::NonNumericPValue:
        return ReadError::NonNumericPValue;
    case RowValue::OutOfRange:
        return minusLog10Column ? ReadError::MinusLog10OutOfRange : ReadError::PValueOutOfRange;
    default:
        return ReadError::NonIntegerPosition;
    }
}

bool isValueRefusal(ReadError error)
{
    return error == ReadError::PValueOutOfRange || error == ReadError::MinusLog10OutOfRange;
}

// The start of a line as the message shows it (RefusedRow::text).
QString lineStart(const Line &line)
{
    constexpr qsizetype kKept = RefusedRow::kShownChars + 1;
    if (line.kind == Line::Text)
        return line.text.left(kKept);
    // Up to four bytes a character; a sequence cut at the end is decoded as broken.
    const qsizetype bytes = qMin(line.size, kKept * 4);
    return decodeUtf8(line.data, line.data + bytes, bytes < line.size || line.newline).left(kKept);
}

// The first row a read refused (`error` set), or the first p-value written as a bound (`error`
// None): its line (counted from 1), start and p-value field; of the rows labelled `label` only,
// when it is given (the chromosome read looks at no other row's value, though it refuses any
// row too short to split). The reads do not count lines: the row is looked for again after.
struct FoundRow
{
    RefusedRow row;
    QString value;
};

FoundRow findRow(const QString &path, const RowFormat &format, ReadError error,
                 const QString *label = nullptr)
{
    FoundRow found;
    LineSource source;
    if (!source.open(path, qsizetype(1) << 20))
        return found;
    qint64 number = rows::startAtData(source, format);
    Splitter splitter(format);
    Fields fields;
    Line line;
    while (source.next(line)) {
        ++number;
        if (splitter.skips(line))
            continue;
        const bool tooShort = !splitter.split(line, fields);
        if (tooShort && error == ReadError::None)
            continue;
        if (!tooShort) {
            if (label &&
                *label != (fields.ascii
                               ? QString::fromLatin1(fields.idBegin, fields.idEnd - fields.idBegin)
                               : fields.id))
                continue;
            double value;
            int position;
            const RowValue v = rows::rowValueOf(fields, format, &value, &position);
            const bool wanted =
                error == ReadError::None
                    ? v == RowValue::Bound
                    : v != RowValue::Accepted && v != RowValue::Skipped && v != RowValue::Bound;
            if (!wanted)
                continue;
            found.value = fields.ascii
                              ? QString::fromLatin1(fields.pBegin, fields.pEnd - fields.pBegin)
                              : fields.p;
        }
        found.row.line = number;
        found.row.text = lineStart(line);
        return found;
    }
    return found;
}

// The first bound of a read that drew bounds.
void findFirstBound(const QString &path, const RowFormat &format, BoundValues *bounds,
                    const QString *label = nullptr)
{
    if (bounds->count == 0)
        return;
    const FoundRow first = findRow(path, format, ReadError::None, label);
    bounds->line = first.row.line;
    bounds->value = first.value;
}

// The row format given, or the one the first line gives; leaves the source at the first data
// row. Damage found on the way is the error.
ReadError startRows(LineSource &source, const RowFormat *given, RowFormat *format)
{
    ReadError error = ReadError::None;
    if (!given) {
        error = rows::detectRowFormat(source, format);
    } else {
        *format = *given;
        rows::startAtData(source, *format);
    }
    if (error != ReadError::None && source.checkRest() != SourceError::None)
        return sourceError(source);
    return error;
}

// Opens the file and passes over what comes before its first data row (the header, in the
// format given or the one the first line gives). False with the error in `out`.
template <typename Data>
bool openRows(LineSource &source, const QString &path, qsizetype block, FileStamp *stamp,
              int threads, const RowFormat *given, RowFormat *format, Data &out)
{
    if (!source.open(path, block, stamp, threads)) {
        out.error = sourceError(source);
        return false;
    }
    out.error = startRows(source, given, format);
    return out.error == ReadError::None;
}

// ---------------------------------------------------------------------------------------------
// The row loop of both reads

// What a builder (GenomeBuilder, ChromosomeBuilder) makes of a split row's label.
enum class Label {
    Take, // the row's values are read
    Pass, // the row is passed over
    Done, // the builder has all its rows: the read ends before this row
};

// How a run of rows ended: the source ran out (or the caller's stop() said so), the builder
// had all its rows (Label::Done), or a row was refused (its error in the builder's data) or
// found no room (GenomeBuilder::outOfRoom()).
enum class RowsEnd { AllRead, Done, Refused };

// Reads rows until one of RowsEnd; stop() is asked every few thousand rows, when the builder
// takes the logarithms of the p-values it has gathered. Rows too short to split are refused
// whatever their label. `Checked`: the values are checked (RowFormat::checkValues); the
// automatic reading's loop is compiled without those checks and the tests of chosen columns.
template <bool Checked, typename Builder, typename Stop>
RowsEnd readRowsAs(LineSource &source, const RowFormat &format, Builder &builder, Stop &stop)
{
    Q_ASSERT(Checked || !format.chosen);
    const bool minusLog10Column = format.minusLog10Column;
    Splitter splitter(format);
    Fields fields;
    Line line;
    for (int n = 0; source.next(line); ++n) {
        if (n == kRowsPerVectorClear) {
            clearUpperVectorState();
            builder.takeLogarithms();
            if (stop())
                return RowsEnd::AllRead;
            n = 0;
        }
        if (splitter.skips<Checked>(line))
            continue;
        if (!splitter.split<Checked>(line, fields)) {
            builder.fail(ReadError::RowTooShort);
            return RowsEnd::Refused;
        }
        const Label label = builder.label(fields, line);
        if (label != Label::Take) {
            if (label == Label::Done)
                return RowsEnd::Done;
            continue;
        }
        double value, divisor;
        int position;
        const RowValue v = rows::rowValue<Checked>(fields, minusLog10Column, &value, &position,
                                                   Builder::kLogarithmsLater ? &divisor : nullptr);
        if (v == RowValue::Accepted || (Checked && v == RowValue::Bound)) {
            if constexpr (Checked) {
                if (v == RowValue::Bound)
                    builder.countBound();
            }
            if (!builder.take(value, Builder::kLogarithmsLater ? divisor : 0.0, position))
                return RowsEnd::Refused;
            continue;
        }
        if (v != RowValue::Skipped) {
            builder.fail(toReadError(v, minusLog10Column));
            return RowsEnd::Refused;
        }
    }
    builder.takeLogarithms();
    return RowsEnd::AllRead;
}

template <typename Builder, typename Stop = bool (*)()>
RowsEnd readRows(
    LineSource &source, const RowFormat &format, Builder &builder,
    Stop &&stop = [] { return false; })
{
    return format.checkValues ? readRowsAs<true>(source, format, builder, stop)
                              : readRowsAs<false>(source, format, builder, stop);
}

// The error that ends a read whose rows ended as `end` says (`rowError`: the builder's), or
// None. The rest of a refused file is checked for damage, which is the error then: the row
// was refused for what the damage did to it. A builder that had all its rows looks no further.
ReadError endOfRows(LineSource &source, RowsEnd end, ReadError rowError)
{
    switch (end) {
    case RowsEnd::AllRead:
        return source.error() != SourceError::None ? sourceError(source) : ReadError::None;
    case RowsEnd::Done:
        return ReadError::None;
    case RowsEnd::Refused:
        return source.checkRest() != SourceError::None ? sourceError(source) : rowError;
    }
    return rowError;
}

// The end of either read once its rows are in: a refused read keeps no rows, except a read
// that found one row only (the command line draws it); the refused row is looked for again
// for its line and start, and the first p-value written as a bound for its line. `label`: of
// the chromosome read.
template <typename Data>
void finishRead(Data &out, const QString &path, const RowFormat &format,
                const QString *label = nullptr)
{
    const bool oneRow = (out.error == ReadError::TooFewRowsGenome ||
                         out.error == ReadError::TooFewRowsChromosome) &&
                        out.value.size() == 1;
    if (out.error != ReadError::None && !oneRow) {
        const ReadError error = out.error;
        out = Data();
        out.error = error;
        if (isRowError(error)) {
            const FoundRow found = findRow(path, format, error, label);
            out.refusedRow = found.row;
            if (isValueRefusal(error))
                out.refusal = {found.row.line, found.value};
        }
    }
    findFirstBound(path, format, &out.bounds, label);
}

// The reads below throw std::bad_alloc when a line or the rows do not fit in the memory the
// process may use; the public functions turn that into ReadError::OutOfMemory.
template <typename Data, typename Read> Data outOfMemoryRefused(Read &&read)
{
    try {
        return read();
    } catch (const std::bad_alloc &) {
        Data out;
        out.error = ReadError::OutOfMemory;
        return out;
    }
}

// ---------------------------------------------------------------------------------------------
// The genome-wide read

constexpr qsizetype kMaxLabelOffsets = qsizetype(1) << 16;

// Plain files from this size on are read in stretches on two threads at once.
constexpr qint64 kStretchedFileBytes = qint64(4) << 20;
constexpr qint64 kStretchBytes = qint64(8) << 20;
constexpr qint64 kMaxStretches = 4;

// The three lists of the points, written in place and handed over as QLists once the rows
// are in: this spares the zero fill of QList::resize(). The storage is QList's own
// (QArrayDataPointer), so the handing over copies nothing.
class PointLists
{
public:
    // Room for `rows` points in all, keeping the first `kept`.
    void reserve(qsizetype rows, qsizetype kept)
    {
        m_value.reserve(rows, kept);
        m_pos.reserve(rows, kept);
        m_filePos.reserve(rows, kept);
        value = m_value.data();
        pos = m_pos.data();
        filePos = m_filePos.data();
        capacity = qMin(qMin(m_value.capacity(), m_pos.capacity()), m_filePos.capacity());
    }

    // The first n points into the result.
    void handOver(GenomeData &out, qsizetype n)
    {
        out.value = m_value.take(n);
        out.pos = m_pos.take(n);
        out.filePos = m_filePos.take(n);
        clear();
    }

    void clear()
    {
        m_value = {};
        m_pos = {};
        m_filePos = {};
        value = nullptr;
        pos = filePos = nullptr;
        capacity = 0;
    }

    double *value = nullptr;
    int *pos = nullptr;
    int *filePos = nullptr;
    qsizetype capacity = 0;

private:
    template <typename T> class Column
    {
    public:
        void reserve(qsizetype rows, qsizetype kept)
        {
            QArrayDataPointer<T> bigger(QTypedArrayData<T>::allocate(rows));
            if (!bigger.data())
                throw std::bad_alloc();
            if (kept > 0)
                std::memcpy(bigger.data(), m_data.data(), size_t(kept) * sizeof(T));
            m_data.swap(bigger);
            adviseHugePages(m_data.data(), capacity() * qsizetype(sizeof(T)));
        }
        T *data() { return m_data.data(); }
        qsizetype capacity() const { return m_data.constAllocatedCapacity(); }
        // The points are plain numbers: the memory written in place is the list as it stands.
        QList<T> take(qsizetype n)
        {
            m_data.size = n;
            return QList<T>(std::exchange(m_data, QArrayDataPointer<T>()));
        }

    private:
        QArrayDataPointer<T> m_data;
    };

    Column<double> m_value;
    Column<int> m_pos;
    Column<int> m_filePos;
};

// Where a joined stretch's points go: `count` of them from index `from` down to `to`, their x
// moved by `delta`.
struct PointMove
{
    qsizetype from = 0;
    qsizetype to = 0;
    qsizetype count = 0;
    qint64 delta = 0;
    // A read with row labels: the stretch's label indices in the joined label table, by its
    // own index (the pos list holds the labels then, and no x moves).
    std::vector<int> labels;
};

// Carries out the moves of the joined stretches in one list, in file order (each goes down
// over what the stretches before it left). What they leave behind past the end of all the
// points (`total`) goes back to the system as they go, so that the memory never holds the
// moved points twice. `shift` writes a piece: (to, from, count, the x delta).
template <typename T, typename Shift>
void movePoints(T *list, const std::vector<PointMove> &moves, qsizetype total, Shift &&shift)
{
    constexpr qsizetype kPiece = qsizetype(1) << 18;
    for (const PointMove &m : moves) {
        for (qsizetype at = 0; at < m.count; at += kPiece) {
            const qsizetype len = qMin(kPiece, m.count - at);
            shift(list + m.to + at, list + m.from + at, len, m.delta);
            const qsizetype left = qMax(m.from + at, total), end = m.from + at + len;
            if (end > left)
                releasePages(list + left, (end - left) * qsizetype(sizeof(T)));
        }
    }
}

// The moves of the three lists, the value list on a thread of its own: the lists are apart in
// memory, so the two threads never touch the same bytes.
void movePoints(PointLists &lists, const std::vector<PointMove> &moves, qsizetype total,
                bool rowLabels)
{
    const auto copy = [](auto *to, const auto *from, qsizetype n, qint64) {
        std::memmove(to, from, size_t(n) * sizeof(*from));
    };
    std::thread values([&] { movePoints(lists.value, moves, total, copy); });
    movePoints(lists.filePos, moves, total, copy);
    if (rowLabels) {
        for (const PointMove &m : moves) {
            // Each move on its own, with its stretch's label table.
            movePoints(lists.pos, {m}, total, [&](int *to, const int *from, qsizetype n, qint64) {
                const int *labels = m.labels.data();
                for (qsizetype i = 0; i < n; ++i)
                    to[i] = labels[from[i]];
            });
        }
    } else {
        movePoints(lists.pos, moves, total,
                   [](int *to, const int *from, qsizetype n, qint64 delta) {
                       // x wraps around like the 32-bit int it is stored in; `to` is below
                       // `from`.
                       const quint32 d = quint32(quint64(delta));
                       for (qsizetype i = 0; i < n; ++i)
                           to[i] = int(quint32(from[i]) + d);
                   });
    }
    values.join();
}

class GenomeBuilder
{
public:
    // The points go into `lists`, from its start; the lists grow as needed.
    GenomeBuilder(GenomeData &out, const LineSource &source, const RowFormat &format,
                  PointLists &lists, bool rowLabels)
        : m_out(out), m_source(source), m_lists(lists),
          m_recordOffsets(source.hasOffsets() && !rowLabels),
          m_minusLog10Column(format.minusLog10Column), m_rowLabels(rowLabels),
          m_room(lists.capacity)
    {
        point();
    }

    // The points go into `lists` from `first` on, with room for `room` of them and no more.
    GenomeBuilder(GenomeData &out, const LineSource &source, const RowFormat &format,
                  PointLists &lists, bool rowLabels, qsizetype first, qsizetype room)
        : m_out(out), m_source(source), m_lists(lists),
          m_recordOffsets(source.hasOffsets() && !rowLabels),
          m_minusLog10Column(format.minusLog10Column), m_rowLabels(rowLabels), m_first(first),
          m_room(room), m_fixed(true)
    {
        point();
    }

    // The row loop's steps (readRowsAs()). Every row is taken; a label change is noted.
    // The p-values come as quotients whose division and -log10 takeLogarithms() takes.
    static constexpr bool kLogarithmsLater = true;

    Q_ALWAYS_INLINE Label label(const Fields &fields, const Line &line)
    {
        if (m_rowLabels) {
            m_rowLabel = rowLabelOf(fields);
            return Label::Take;
        }
        if (m_labels.change(fields))
            labelChanged(line.offset);
        return Label::Take;
    }

    void countBound() { ++m_out.bounds.count; }

    // False when a fixed room has no room left.
    Q_ALWAYS_INLINE bool take(double value, double divisor, int position)
    {
        if (m_count - m_logged == kRowsPerVectorClear)
            takeLogarithms();
        if (!m_minusLog10Column) {
            if (divisor == 0)
                m_takenValues.push_back({m_count, value});
            m_divisors[size_t(m_count - m_logged)] = divisor == 0 ? 1.0 : divisor;
        }
        return accept(value, position);
    }

    void fail(ReadError error) { m_out.error = error; }

    // The p-values accepted since the last call, divided out and -log10 taken, in one loop:
    // the divisions and the calls of log10 then run side by side instead of one at a time
    // between the parsing of the rows. The same -log10 of the same double as row by row.
    void takeLogarithms()
    {
        if (m_minusLog10Column) {
            m_logged = m_count;
            return;
        }
        double *v = m_values + m_logged;
        const qsizetype n = m_count - m_logged;
        const double *divisors = m_divisors.data();
        for (qsizetype i = 0; i < n; ++i)
            v[i] /= divisors[i];
        minusLog10InPlace(v, n);
        v = m_values;
        for (const auto &[index, value] : m_takenValues)
            v[index] = value;
        m_takenValues.clear();
        m_logged = m_count;
    }

    bool outOfRoom() const { return m_outOfRoom; }
    qsizetype count() const { return m_count; }

    // The end of the file: the lists cut to the rows read, the last run closed.
    void finish()
    {
        const qsizetype end = m_first + m_count;
        m_lists.handOver(m_out, end);
        if (m_rowLabels)
            m_out.rowLabel = std::exchange(m_out.pos, QList<int>());
        // The run is closed first: the command line draws a file of one row.
        if (m_runOpen)
            closeRun();
        if (m_count < 2)
            fail(ReadError::TooFewRowsGenome);
    }

    // Takes on the stretch of the file right after this builder's, read by `next` into the
    // same lists further on, as if the file began there (its x as if no row came before, its
    // own run and label tables). The result is what one builder reading on would have made
    // once `move` is carried out (movePoints()): the stretch's points go down behind these.
    // False when the label table cannot be made exact (the next stretch met more new labels
    // than it kept): then the file must be read in one part.
    bool join(GenomeBuilder &next, PointMove *move)
    {
        if (!joinOffsets(next.m_out.offsets.firstRow))
            return false;
        m_out.bounds.count += next.m_out.bounds.count;
        const qsizetype n = next.m_count;
        *move = {};
        if (n == 0)
            return true;
        if (m_rowLabels) {
            // The stretch's labels join the table; its rows' labels are renumbered as they move.
            for (const QString &label : std::as_const(next.m_out.labels))
                move->labels.push_back(labelIndex(label));
            move->from = next.m_first;
            move->to = m_first + m_count;
            move->count = n;
            m_count += n;
            return true;
        }
        next.closeRun();
        const RunTable &later = next.m_out.runs;
        const qsizetype from = next.m_first;

        // Its first row opened a run there; here it goes on with the open run when the labels
        // agree. Either way every x of the stretch moves by the same amount.
        const bool goesOn = m_runOpen && later.tag.first() == m_runLabel;
        const qint64 delta = goesOn
                                 ? qint64(m_previous) - m_firstStored + m_lists.filePos[from] / 100
                             : m_count == 0 ? 0
                                            : m_lastX;
        // Its runs follow; the last stays open, as the stretch after it may go on with it.
        const qsizetype first = m_count;
        const qsizetype last = later.tag.size() - 1;
        qsizetype run = 0;
        if (goesOn) {
            m_count = first + later.endIndex[0] + 1;
            m_lastX = wrappedX(later.endValue[0] + delta);
            if (last > 0)
                closeRun();
            run = 1;
        } else if (m_runOpen) {
            closeRun();
        }
        RunTable &runs = m_out.runs;
        for (; run <= last; ++run) {
            runs.startIndex.append(int(first + later.startIndex[run]));
            runs.startValue.append(wrappedX(later.startValue[run] + delta));
            m_count = first + later.endIndex[run] + 1;
            m_lastX = wrappedX(later.endValue[run] + delta);
            m_runLabel = later.tag[run];
            if (run < last) {
                closeRun();
            } else {
                m_runOpen = true;
                m_previous = wrappedX(later.startValue[run] + delta - 1);
                m_firstStored = m_lists.filePos[from + later.startIndex[run]] / 100;
            }
        }
        m_count = first + n;
        *move = {.from = from, .to = m_first + first, .count = n, .delta = delta, .labels = {}};
        return true;
    }

private:
    void point()
    {
        m_values = m_lists.value + m_first;
        m_positions = m_lists.pos + m_first;
        m_filePositions = m_lists.filePos + m_first;
    }

    void labelChanged(qint64 offset)
    {
        m_sameAsRun = m_runOpen && m_labels.text() == m_runLabel;
        // A file whose chromosome column changes on every row (an id column taken for it)
        // would make the table as large as the file; labels past the limit are read from
        // the top.
        // A label the memo has met before is in the table already (or the table was full).
        QHash<QString, qint64> &firstRow = m_out.offsets.firstRow;
        if (m_recordOffsets && !m_labels.metBefore() && firstRow.size() < kMaxLabelOffsets &&
            !firstRow.contains(m_labels.text()))
            firstRow.insert(m_labels.text(), m_source.lineToken(offset));
    }

    // The labels first met in the next part, in file order, up to the limit.
    bool joinOffsets(const QHash<QString, qint64> &later)
    {
        QHash<QString, qint64> &firstRow = m_out.offsets.firstRow;
        if (!m_recordOffsets || firstRow.size() >= kMaxLabelOffsets || later.isEmpty())
            return true;
        std::vector<std::pair<qint64, QString>> found;
        found.reserve(size_t(later.size()));
        for (auto it = later.cbegin(); it != later.cend(); ++it)
            found.emplace_back(it.value(), it.key());
        std::sort(found.begin(), found.end());
        for (const auto &[offset, label] : found) {
            if (firstRow.size() >= kMaxLabelOffsets)
                return true;
            if (!firstRow.contains(label))
                firstRow.insert(label, offset);
        }
        return firstRow.size() >= kMaxLabelOffsets || later.size() < kMaxLabelOffsets;
    }

    // Inlined into both loops of row() (the one with the checks and the one without).
    Q_ALWAYS_INLINE bool accept(double value, int position)
    {
        if (m_count == m_room && !grow())
            return false;
        if (m_rowLabels) {
            m_values[m_count] = value;
            m_positions[m_count] = m_rowLabel;
            m_filePositions[m_count] = position;
            ++m_count;
            return true;
        }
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
            x = runX(stored, stored, m_previous);
            m_out.runs.startIndex.append(int(index));
            m_out.runs.startValue.append(x);
        } else {
            x = runX(stored, m_firstStored, m_previous);
        }
        m_values[m_count] = value;
        m_positions[m_count] = x;
        m_filePositions[m_count] = position;
        ++m_count;
        m_lastX = x;
        return true;
    }

    // Twice the room, unless it is fixed.
    Q_NEVER_INLINE bool grow()
    {
        if (m_fixed) {
            m_outOfRoom = true;
            return false;
        }
        m_lists.reserve(qMax<qsizetype>(2 * m_lists.capacity, 1 << 16), m_count);
        m_room = m_lists.capacity;
        point();
        return true;
    }

    // The label's index in the read's labels, added when it is new.
    int labelIndex(const QString &label)
    {
        auto found = m_labelIndex.constFind(label);
        if (found == m_labelIndex.constEnd()) {
            found = m_labelIndex.insert(label, int(m_out.labels.size()));
            m_out.labels.append(label);
        }
        return found.value();
    }

    // The index of a row's label. A file sorted by P changes label on nearly every row among a
    // few dozen labels: short ASCII labels are found by their bytes, the previous row's first,
    // without a string made for them.
    Q_ALWAYS_INLINE int rowLabelOf(const Fields &f)
    {
        if (!f.ascii)
            return labelIndex(f.id);
        const size_t n = size_t(f.idEnd - f.idBegin);
        if (m_lastLabel && n == m_lastLabel->size &&
            std::memcmp(f.idBegin, m_lastLabel->bytes, n) == 0)
            return m_lastLabel->index;
        return shortLabelOf(f.idBegin, n);
    }

    Q_NEVER_INLINE int shortLabelOf(const char *bytes, size_t n)
    {
        m_lastLabel = nullptr;
        if (n > sizeof(ShortLabel::bytes))
            return labelIndex(QString::fromLatin1(bytes, qsizetype(n)));
        quint64 h = n;
        for (size_t i = 0; i < n; ++i)
            h = h * 31 + quint8(bytes[i]);
        for (size_t i = size_t((h * 0x9E3779B97F4A7C15ull) >> 56);; i = (i + 1) & 255) {
            ShortLabel &slot = m_shortLabels[i];
            if (slot.index >= 0 && slot.size == n && std::memcmp(slot.bytes, bytes, n) == 0) {
                m_lastLabel = &slot;
                return slot.index;
            }
            if (slot.index < 0) {
                const int index = labelIndex(QString::fromLatin1(bytes, qsizetype(n)));
                // Kept at most half full, so that a search meets an empty slot soon.
                if (m_shortLabelCount < m_shortLabels.size() / 2) {
                    std::memcpy(slot.bytes, bytes, n);
                    slot.size = n;
                    slot.index = index;
                    ++m_shortLabelCount;
                    m_lastLabel = &slot;
                }
                return index;
            }
        }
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

    GenomeData &m_out;
    const LineSource &m_source;
    PointLists &m_lists;
    bool m_recordOffsets;
    bool m_minusLog10Column;
    bool m_rowLabels; // ReadOptions::rowLabels: the pos list holds each row's label index
    qsizetype m_first = 0; // where in the lists the points go
    qsizetype m_room;
    bool m_fixed = false;
    bool m_outOfRoom = false;
    LabelMemo m_labels;
    double *m_values = nullptr;
    int *m_positions = nullptr;
    int *m_filePositions = nullptr;
    qsizetype m_count = 0;  // rows accepted
    qsizetype m_logged = 0; // rows whose values are -log10 already
    // Rows since m_logged whose value is final already (-log10 from the digits, or a -log10
    // column), with that value.
    std::vector<std::pair<qsizetype, double>> m_takenValues;
    // The divisor of each p-value since m_logged (1 for the values in m_takenValues).
    std::array<double, kRowsPerVectorClear> m_divisors;
    bool m_sameAsRun = false; // the last split row's label is that of the open run
    bool m_runOpen = false;
    QString m_runLabel;
    int m_firstStored = 0;
    int m_previous = 0;
    int m_lastX = 0;
    // The labels of a read with row labels.
    struct ShortLabel
    {
        char bytes[24];
        size_t size = 0;
        int index = -1;
    };
    QHash<QString, int> m_labelIndex;
    std::array<ShortLabel, 256> m_shortLabels;
    size_t m_shortLabelCount = 0;
    const ShortLabel *m_lastLabel = nullptr;
    int m_rowLabel = 0;
};

// Room for the points of this many bytes of the file, from the length of its first lines.
qsizetype expectedRows(const LineSource &source, qint64 bytes)
{
    const double rows = double(bytes) / qMax(source.bytesPerLine(), 4.0);
    return qsizetype(qMin(rows * 1.1 + 16.0, double(1 << 28)));
}

// The stop of a read given a ReadProgress: adds the bytes its source has handed out since the
// last count, and stops the read once it is cancelled.
class ProgressCount
{
public:
    ProgressCount(ReadProgress *progress, const LineSource &source)
        : m_progress(progress), m_source(source), m_counted(source.position())
    {
    }
    bool operator()()
    {
        if (!m_progress)
            return false;
        const qint64 at = m_source.position();
        m_progress->add(at - m_counted);
        m_counted = at;
        return m_progress->cancelled();
    }

private:
    ReadProgress *m_progress;
    const LineSource &m_source;
    qint64 m_counted;
};

enum class Parts { NotCut, Read, ReadInOnePart };

// One stretch of the file read on its own: its lines, and the builder of its points, runs and
// labels (the first stretch's into the result itself).
struct Stretch
{
    LineSource ownSource;
    LineSource *source = nullptr;
    GenomeData ownData;
    std::unique_ptr<GenomeBuilder> builder;
    RowsEnd end = RowsEnd::AllRead;
};

// The rows of a large plain file in stretches read on two threads at once, each stretch taken
// by whichever thread is free, so that a slower core does not hold up the read. Each stretch
// writes into its own part of the lists; the joins then put the runs and labels together in
// file order and move the points down behind each other. NotCut: nothing has been read.
// ReadInOnePart: a stretch did not fit its part of the lists, or the label table could not be
// made exact; the file must be read again in one part.
Parts readInStretches(LineSource &source, const RowFormat &format, const QList<qint64> &cutHints,
                      GenomeData &out, PointLists &lists, ReadProgress *progress, bool rowLabels)
{
    if (!source.randomAccess() || (cutHints.isEmpty() && source.size() < kStretchedFileBytes))
        return Parts::NotCut;
    QList<qint64> hints = cutHints;
    if (hints.isEmpty()) {
        const qint64 count = qBound<qint64>(2, source.size() / kStretchBytes, kMaxStretches);
        for (qint64 i = 1; i < count; ++i)
            hints.append(source.size() * i / count);
    }
    // Where each stretch starts: the line after each hint, in order, past the rows' start.
    QList<qint64> starts{source.position()};
    for (const qint64 hint : std::as_const(hints)) {
        const qint64 start = source.lineAfter(hint);
        if (start > starts.last())
            starts.append(start);
    }
    if (starts.size() < 2)
        return Parts::NotCut;

    // Each stretch's room: a margin over the rows its bytes should hold, from the length of
    // its own first lines. Rooms close to the rows written keep the joins' moves in memory
    // already written; a stretch that runs out of room has the file read again in one part.
    const qsizetype n = starts.size();
    std::vector<Stretch> stretches(static_cast<size_t>(n));
    QList<qsizetype> firsts, rooms;
    qsizetype room = 0;
    for (qsizetype i = 0; i < n; ++i) {
        Stretch &stretch = stretches[size_t(i)];
        if (i == 0) {
            stretch.source = &source;
        } else {
            stretch.source = &stretch.ownSource;
            if (!stretch.ownSource.openPart(source, starts[i], qsizetype(1) << 20))
                return Parts::NotCut;
        }
        const qint64 end = i + 1 < n ? starts[i + 1] : source.size();
        rooms.append(expectedRows(*stretch.source, end - starts[i]) + 4096);
        firsts.append(room);
        room += rooms.last();
        if (i + 1 < n)
            stretch.source->stopAt(end);
    }
    lists.reserve(room, 0);
    for (qsizetype i = 0; i < n; ++i) {
        Stretch &stretch = stretches[size_t(i)];
        stretch.builder =
            std::make_unique<GenomeBuilder>(i == 0 ? out : stretch.ownData, *stretch.source,
                                            format, lists, rowLabels, firsts[i], rooms[i]);
    }

    // The first stretch that failed: the ones after it need not be read.
    std::atomic<qsizetype> next = 0;
    std::atomic<qsizetype> failed = n;
    std::atomic<bool> outOfMemory = false;
    const auto work = [&] {
        // Running out of memory stops both threads; it is thrown again after the join (an
        // exception must not leave a thread).
        try {
            for (qsizetype i; (i = next.fetch_add(1)) < n;) {
                if (i > failed.load())
                    continue;
                Stretch &stretch = stretches[size_t(i)];
                ProgressCount count(progress, *stretch.source);
                stretch.end = readRows(*stretch.source, format, *stretch.builder, [&] {
                    return count() || failed.load(std::memory_order_relaxed) < i;
                });
                count();
                if (stretch.end != RowsEnd::AllRead ||
                    stretch.source->error() != SourceError::None) {
                    qsizetype seen = failed.load();
                    while (i < seen && !failed.compare_exchange_weak(seen, i)) {
                    }
                }
            }
        } catch (const std::bad_alloc &) {
            outOfMemory = true;
            failed = -1;
        }
    };
    std::thread other(work);
    work();
    other.join();
    if (outOfMemory)
        throw std::bad_alloc();
    if (progress && progress->cancelled())
        return Parts::Read; // readGenome() answers Cancelled

    // The first error in file order.
    for (qsizetype i = 0; i < n; ++i) {
        Stretch &stretch = stretches[size_t(i)];
        if (stretch.builder->outOfRoom())
            return Parts::ReadInOnePart;
        const ReadError error =
            endOfRows(*stretch.source, stretch.end, i == 0 ? out.error : stretch.ownData.error);
        if (error != ReadError::None) {
            out.error = error;
            return Parts::Read;
        }
    }
    qsizetype total = 0;
    for (const Stretch &stretch : stretches)
        total += stretch.builder->count();
    GenomeBuilder &builder = *stretches[0].builder;
    std::vector<PointMove> moves(size_t(n - 1));
    for (qsizetype i = 1; i < n; ++i) {
        if (!builder.join(*stretches[size_t(i)].builder, &moves[size_t(i - 1)]))
            return Parts::ReadInOnePart;
    }
    movePoints(lists, moves, total, rowLabels);
    builder.finish();
    return Parts::Read;
}

} // namespace

static ReadError detectRowFormatOrThrow(const QString &path, RowFormat *format)
{
    LineSource source;
    if (!source.open(path, qsizetype(1) << 16))
        return sourceError(source);
    return startRows(source, nullptr, format);
}

ReadError detectRowFormat(const QString &path, RowFormat *format)
{
    try {
        return detectRowFormatOrThrow(path, format);
    } catch (const std::bad_alloc &) {
        return ReadError::OutOfMemory;
    }
}

static GenomeData readGenomeOrThrow(const QString &path, const RowFormat *givenFormat,
                                    const ReadOptions &options)
{
    GenomeData out;
    LineSource source;
    RowFormat format;
    if (!openRows(source, path, qsizetype(1) << 20, &out.offsets.stamp, options.threads,
                  givenFormat, &format, out))
        return out;

    ReadProgress *progress = options.progress;
    if (progress) {
        progress->total = source.textSizeKnown() ? source.size() : -1;
        progress->done = source.position();
    }
    PointLists lists;
    const Parts parts = options.threads < 2
                            ? Parts::NotCut
                            : readInStretches(source, format, options.cuts, out, lists, progress,
                                              options.rowLabels);
    if (parts == Parts::ReadInOnePart)
        return readGenome(path, givenFormat,
                          {.threads = 1,
                           .cuts = {},
                           .progress = progress,
                           .rowLabels = options.rowLabels});
    if (parts == Parts::NotCut) {
        lists.reserve(expectedRows(source, source.size()), 0);
        GenomeBuilder builder(out, source, format, lists, options.rowLabels);
        ProgressCount count(progress, source);
        const RowsEnd end = readRows(source, format, builder, count);
        count();
        out.error = endOfRows(source, end, out.error);
        if (out.error == ReadError::None && !(progress && progress->cancelled()))
            builder.finish();
    }
    if (progress && progress->cancelled()) {
        out = GenomeData();
        out.error = ReadError::Cancelled;
        return out;
    }
    if (progress && progress->total < 0)
        progress->total = progress->done.load(); // the text's size, known at its end
    finishRead(out, path, format);
    return out;
}

GenomeData readGenome(const QString &path, const RowFormat *givenFormat, const ReadOptions &options)
{
    return outOfMemoryRefused<GenomeData>(
        [&] { return readGenomeOrThrow(path, givenFormat, options); });
}

namespace {

// The rows of one label, in the block where it first occurs.
class ChromosomeBuilder
{
public:
    ChromosomeBuilder(ChromosomeData &out, const QString &label) : m_out(out), m_label(label)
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

    // The row loop's steps (readRowsAs()): the rows of the label are taken, up to the first
    // row of another label after them. Their -log10 is taken row by row.
    static constexpr bool kLogarithmsLater = false;

    Label label(const Fields &fields, const Line &)
    {
        const bool selected = isSelected(fields);
        if (m_previousSelected && !selected)
            return Label::Done;
        m_previousSelected = selected;
        return selected ? Label::Take : Label::Pass;
    }

    void countBound() { ++m_out.bounds.count; }

    bool take(double value, double, int position)
    {
        m_out.value.append(value);
        m_out.pos.append(position);
        return true;
    }

    void takeLogarithms() {}

    void fail(ReadError error) { m_out.error = error; }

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

    ChromosomeData &m_out;
    QString m_label;
    bool m_labelAscii;
    std::string m_labelBytes;
    LabelMemo m_labels;
    bool m_selected = false;
    bool m_previousSelected;
};

} // namespace

static ChromosomeData readChromosomeOrThrow(const QString &path, const QString &label,
                                            const LabelOffsets *offsets,
                                            const RowFormat *givenFormat)
{
    ChromosomeData out;
    LineSource source;
    FileStamp stamp;
    RowFormat format;
    if (!openRows(source, path, qsizetype(1) << 18, &stamp, 2, givenFormat, &format, out))
        return out;

    // Rows before the label's first row are only split to see their label; the whole read
    // split them all, so in an unchanged file they can be passed over. The row found there
    // must carry the label, or the read starts from the top after all.
    if (offsets && !label.isEmpty() && source.hasOffsets()) {
        const auto found = offsets->firstRow.constFind(label);
        if (found != offsets->firstRow.constEnd() && offsets->stamp == stamp) {
            ChromosomeBuilder probe(out, label);
            Splitter splitter(format);
            Fields fields;
            Line line;
            bool atRow = source.seekLine(found.value()) && source.next(line) &&
                         probe.rowIsSelected(line, splitter, fields);
            // Back to the row for the read. A gzip or zstd source goes back only while the row
            // is still in its buffer; when reading the row moved the buffer on (the row ran
            // past the block's end), the text up to it is passed over again from the top.
            if (atRow && !source.seekLine(found.value())) {
                source.rewind();
                atRow = source.seekLine(found.value());
            }
            if (atRow) {
                // In a file sorted by chromosome the block ends where the next label begins.
                if (source.textSizeKnown()) {
                    qint64 next = source.size();
                    for (const qint64 offset : offsets->firstRow) {
                        if (offset > found.value() && offset < next)
                            next = offset;
                    }
                    out.pos.reserve(expectedRows(source, next - found.value()));
                    out.value.reserve(out.pos.capacity());
                }
            } else {
                rows::startAtData(source, format);
            }
        }
    }

    ChromosomeBuilder builder(out, label);
    const RowsEnd end = readRows(source, format, builder);
    out.error = endOfRows(source, end, out.error);
    if (out.error == ReadError::None)
        builder.finish();
    finishRead(out, path, format, &label);
    return out;
}

ChromosomeData readChromosome(const QString &path, const QString &label,
                              const LabelOffsets *offsets, const RowFormat *givenFormat)
{
    return outOfMemoryRefused<ChromosomeData>(
        [&] { return readChromosomeOrThrow(path, label, offsets, givenFormat); });
}

} // namespace quorvel
