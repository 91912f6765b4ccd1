// A figure's rows, as the file gives them: where their genomic order breaks and the line that
// breaks it, the rows put in genomic order (sortRows), and the rows a highlight list names.
// The values of the figure's axes and labels are figure.cpp's; both are declared in figure.h.

#include "figure.h"

#include "chromosomes.h"
#include "hugepages.h"
#include "linesource.h"
#include "rowformat_p.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <numeric>
#include <vector>

namespace quorvel {

// ---------------------------------------------------------------------------------------------

namespace {

// The display names of the runs' labels, each worked out once. A file sorted by P changes
// label on almost every row, and a read makes a new string for every run: short labels are
// found by their characters packed into a number, in a small table of their own, instead of
// by a string hash.
class RunNames
{
public:
    // The index of the run's chromosome among the names met so far.
    int chromosomeOf(const RunTable &runs, qsizetype run) { return chromosomeOf(runs.tag[run]); }

    // The index of the label's chromosome among the names met so far.
    int chromosomeOf(const QString &tag)
    {
        quint64 packed;
        if (!pack(tag, &packed))
            return byLabel(tag);
        size_t i = size_t((packed * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits));
        for (;; i = (i + 1) & (kSlots - 1)) {
            Slot &slot = m_slots[i];
            if (slot.chromosome >= 0 && slot.packed == packed)
                return slot.chromosome;
            if (slot.chromosome < 0) {
                const int chromosome = byLabel(tag);
                // Kept at most half full, so that a search always meets an empty slot soon.
                if (m_used < kSlots / 2) {
                    slot = {packed, chromosome};
                    ++m_used;
                }
                return chromosome;
            }
        }
    }

    const QStringList &names() const { return m_names; }

private:
    // Up to four characters, none of them 0, as one number (0 for the empty label).
    static bool pack(const QString &tag, quint64 *packed)
    {
        if (tag.size() > 4)
            return false;
        quint64 p = 0;
        for (qsizetype k = 0; k < tag.size(); ++k) {
            const char16_t c = tag[k].unicode();
            if (c == 0)
                return false;
            p |= quint64(c) << (16 * k);
        }
        *packed = p;
        return true;
    }

    int byLabel(const QString &tag)
    {
        auto found = m_byLabel.constFind(tag);
        if (found != m_byLabel.constEnd())
            return found.value();
        const QString name = chromosomeDisplayName(tag);
        auto known = m_byName.constFind(name);
        int index;
        if (known == m_byName.constEnd()) {
            index = int(m_names.size());
            m_names.append(name);
            m_byName.insert(name, index);
        } else {
            index = known.value();
        }
        m_byLabel.insert(tag, index);
        return index;
    }

    struct Slot
    {
        quint64 packed = 0;
        int chromosome = -1;
    };
    static constexpr int kSlotBits = 10;
    static constexpr size_t kSlots = size_t(1) << kSlotBits;
    std::array<Slot, kSlots> m_slots;
    size_t m_used = 0;
    QHash<QString, int> m_byLabel;
    QHash<QString, int> m_byName;
    QStringList m_names;
};

} // namespace

UnsortedRow findUnsortedRow(const QList<int> &filePos, const RunTable &runs)
{
    RunNames names;
    std::vector<int> lastPosition; // by chromosome, once its rows have ended
    std::vector<bool> ended;
    int current = -1;
    int last = 0;
    for (qsizetype r = 0; r < runs.tag.size(); ++r) {
        const int chromosome = names.chromosomeOf(runs, r);
        qsizetype i = runs.startIndex[r];
        const qsizetype end = runs.endIndex[r];
        if (chromosome != current) {
            if (current >= 0) {
                lastPosition[size_t(current)] = last;
                ended[size_t(current)] = true;
            }
            if (size_t(chromosome) >= ended.size()) {
                ended.resize(size_t(chromosome) + 1, false);
                lastPosition.resize(size_t(chromosome) + 1, 0);
            }
            if (ended[size_t(chromosome)]) {
                return {UnsortedRow::ChromosomeReturns, i, runs.tag[r], filePos[i],
                        lastPosition[size_t(chromosome)]};
            }
            current = chromosome;
            last = filePos[i];
            ++i;
        }
        for (; i <= end; ++i) {
            const int p = filePos[i];
            if (p < last)
                return {UnsortedRow::PositionBack, i, runs.tag[r], p, last};
            last = p;
        }
    }
    return {};
}

namespace {

// Reads the file again as a read of it in this format (none: the format its first line
// gives) reads it, and calls visit(row, line number, line) for each row the read accepts,
// until it returns false. False when the file cannot be read.
template <class Visit>
bool forEachAcceptedRow(const QString &path, const RowFormat *givenFormat, Visit visit)
{
    RowFormat format;
    if (givenFormat) {
        format = *givenFormat;
    } else {
        LineSource first;
        if (!first.open(path, qsizetype(1) << 16) ||
            rows::detectRowFormat(first, &format) != ReadError::None)
            return false;
    }
    LineSource source;
    if (!source.open(path, qsizetype(1) << 20))
        return false;
    qint64 number = rows::startAtData(source, format);
    rows::Splitter splitter(format);
    rows::Fields fields;
    Line line;
    qsizetype accepted = 0;
    while (source.next(line)) {
        ++number;
        if (splitter.skips(line) || !splitter.split(line, fields))
            continue;
        double value;
        int position;
        const rows::RowValue v = rows::rowValueOf(fields, format, &value, &position);
        if (v != rows::RowValue::Accepted && v != rows::RowValue::Bound)
            continue;
        if (!visit(accepted, number, line))
            return true;
        ++accepted;
    }
    return true;
}

} // namespace

qint64 lineOfRow(const QString &path, const RowFormat *givenFormat, qsizetype row)
{
    if (row < 0)
        return 0;
    qint64 found = 0;
    forEachAcceptedRow(path, givenFormat, [&](qsizetype accepted, qint64 number, const Line &) {
        if (accepted != row)
            return true;
        found = number;
        return false;
    });
    return found;
}

QString unsortedRowsMessage(const UnsortedRow &found, qint64 line)
{
    const QString name = chromosomeDisplayName(found.label);
    const QString where = line > 0 ? QStringLiteral(" from line %1 on").arg(line) : QString();
    switch (found.kind) {
    case UnsortedRow::None:
        break;
    case UnsortedRow::PositionBack:
        return QStringLiteral("rows are not in ascending position within chromosome %1%2 (%3 "
                              "after %4); --figure draws them sorted")
            .arg(name, where)
            .arg(found.position)
            .arg(found.previous);
    case UnsortedRow::ChromosomeReturns:
        return QStringLiteral("rows of chromosome %1 are not together: they come back%2 after "
                              "other chromosomes; --figure draws them sorted")
            .arg(name, where);
    }
    return {};
}

// ---------------------------------------------------------------------------------------------

namespace {

// A row as the sort moves it: its position (sign bit flipped, so that unsigned order is the
// order of the ints) above its index in the read.
using SortKey = quint64;

SortKey sortKey(int position, qsizetype row)
{
    return (SortKey(quint32(position) ^ 0x80000000u) << 32) | SortKey(quint32(row));
}

int positionOf(SortKey key)
{
    return int(quint32(key >> 32) ^ 0x80000000u);
}

// A list of n numbers to be written in full, not filled first; on huge pages where the
// kernel takes them, as filling fresh memory otherwise takes a page fault every 4 KiB.
template <typename T> QList<T> listToFill(qsizetype n)
{
    QArrayDataPointer<T> d(QTypedArrayData<T>::allocate(n));
    if (n > 0 && !d.data())
        throw std::bad_alloc();
    adviseHugePages(d.data(), n * qsizetype(sizeof(T)));
    d.size = n;
    return QList<T>(std::move(d));
}

template <typename T> std::unique_ptr<T[]> arrayToFill(qsizetype n)
{
    std::unique_ptr<T[]> a(new T[size_t(n)]);
    adviseHugePages(a.get(), n * qsizetype(sizeof(T)));
    return a;
}

// Sorts keys[0, n) by position, keeping the order of equal positions: a least-significant-digit
// radix sort on the position less the lowest one, 11 bits a pass, through `buffer` (n keys).
void radixSortByPosition(SortKey *keys, SortKey *buffer, qsizetype n)
{
    constexpr int kBits = 11;
    constexpr size_t kBuckets = size_t(1) << kBits;
    quint32 lo = 0xffffffffu;
    quint32 hi = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const quint32 p = quint32(keys[i] >> 32);
        lo = std::min(lo, p);
        hi = std::max(hi, p);
    }
    const quint32 range = hi - lo;
    int passes = 0;
    while (passes * kBits < 32 && (range >> (passes * kBits)) != 0)
        ++passes;
    std::vector<std::array<qsizetype, kBuckets>> counts(static_cast<size_t>(passes));
    for (auto &c : counts)
        c.fill(0);
    for (qsizetype i = 0; i < n; ++i) {
        const quint32 d = quint32(keys[i] >> 32) - lo;
        for (int p = 0; p < passes; ++p)
            ++counts[size_t(p)][(d >> (p * kBits)) & (kBuckets - 1)];
    }
    SortKey *from = keys;
    SortKey *to = buffer;
    for (int p = 0; p < passes; ++p) {
        auto &c = counts[size_t(p)];
        // A digit that all keys share moves nothing.
        if (std::find(c.begin(), c.end(), n) != c.end())
            continue;
        qsizetype sum = 0;
        for (auto &k : c) {
            const qsizetype here = k;
            k = sum;
            sum += here;
        }
        const int shift = p * kBits;
        for (qsizetype i = 0; i < n; ++i) {
            const SortKey key = from[i];
            to[c[((quint32(key >> 32) - lo) >> shift) & (kBuckets - 1)]++] = key;
        }
        std::swap(from, to);
    }
    if (from != keys)
        std::copy(from, from + n, keys);
}

} // namespace

namespace {

// Whether the rows are in the order the sort gives: each chromosome's rows together, the
// chromosomes in genomic order (runs of two labels of one chromosome, chr1 and 1, side by
// side count as together), and each chromosome's positions ascending.
bool inGenomicOrder(const QList<int> &filePos, const RunTable &runs,
                    const std::vector<int> &runChromosome, const std::vector<int> &place,
                    const std::vector<qsizetype> &begin)
{
    // The runs one after another over the rows, as a read gives them.
    qsizetype next = 0;
    for (size_t r = 0; r < runChromosome.size(); ++r) {
        if (runs.startIndex[qsizetype(r)] != next ||
            (r > 0 && place[size_t(runChromosome[r])] < place[size_t(runChromosome[r - 1])]))
            return false;
        next = runs.endIndex[qsizetype(r)] + 1;
    }
    if (next != filePos.size())
        return false;
    const int *p = filePos.constData();
    for (size_t k = 0; k + 1 < begin.size(); ++k) {
        if (!std::is_sorted(p + begin[k], p + begin[k + 1]))
            return false;
    }
    return true;
}

// The rows in genomic order through a sort: the counting sort by chromosome, and the radix
// sort of each chromosome's positions that are not in order. fillKeys(keys, next) writes each
// row's key at next[its chromosome's place]++, the rows in file order.
template <typename FillKeys>
void sortInto(SortedRows *sorted, const QList<int> &filePos, const QList<double> &value,
              const std::vector<qsizetype> &begin, FillKeys fillKeys)
{
    SortedRows &out = *sorted;
    const qsizetype n = filePos.size();
    const qsizetype count = qsizetype(begin.size()) - 1;
    std::unique_ptr<SortKey[]> keys = arrayToFill<SortKey>(n);
    {
        std::vector<qsizetype> next(begin.begin(), begin.end() - 1);
        fillKeys(keys.get(), next);
    }

    // Each chromosome by position, unless it is in order already.
    std::unique_ptr<SortKey[]> buffer;
    for (qsizetype k = 0; k < count; ++k) {
        SortKey *first = keys.get() + begin[size_t(k)];
        const qsizetype size = begin[size_t(k) + 1] - begin[size_t(k)];
        if (std::is_sorted(first, first + size))
            continue;
        if (!buffer)
            buffer = arrayToFill<SortKey>(n);
        radixSortByPosition(first, buffer.get(), size);
    }
    buffer.reset();

    out.filePos = listToFill<int>(n);
    out.row = listToFill<int>(n);
    {
        int *positions = out.filePos.data();
        int *rows = out.row.data();
        for (qsizetype i = 0; i < n; ++i) {
            positions[i] = positionOf(keys[i]);
            rows[i] = int(quint32(keys[i]));
        }
    }
    keys.reset();
    out.value = listToFill<double>(n);
    {
        double *values = out.value.data();
        const double *from = value.constData();
        const int *rows = out.row.constData();
        for (qsizetype i = 0; i < n; ++i)
            values[i] = from[rows[i]];
    }
}

// The genome-wide x and the runs of rows in genomic order, `begin` the first row of each
// chromosome in that order (and the end). `spare`: a list of as many ints that nothing else
// holds, written over with the x instead of new memory.
void placeRows(SortedRows *sorted, const QStringList &chromosomes, const std::vector<int> &order,
               const std::vector<qsizetype> &begin, QList<int> &&spare = {})
{
    SortedRows &out = *sorted;
    const qsizetype n = out.filePos.size();
    const qsizetype count = qsizetype(begin.size()) - 1;

    // The genome-wide x as the read gives it: each chromosome starts one after the last x of
    // the one before (the first at 1), and goes on by its positions in hundreds.
    if (spare.size() == n && spare.isDetached())
        out.pos = std::move(spare);
    else
        out.pos = listToFill<int>(n);
    int *x = out.pos.data();
    const int *positions = out.filePos.constData();
    RunTable &table = out.runs;
    int lastX = 0;
    for (qsizetype k = 0; k < count; ++k) {
        const qsizetype b = begin[size_t(k)];
        const qsizetype e = begin[size_t(k) + 1];
        if (b == e)
            continue;
        const int previous = b == 0 ? 0 : lastX;
        const int first = positions[b];
        for (qsizetype i = b; i < e; ++i)
            x[i] = genomeX(positions[i], first, previous);
        lastX = x[e - 1];
        table.tag.append(chromosomes[order[size_t(k)]]);
        table.startIndex.append(int(b));
        table.endIndex.append(int(e - 1));
        table.startValue.append(x[b]);
        table.endValue.append(lastX);
        table.colorValue.append(
            !table.colorValue.isEmpty() && table.colorValue.last() == 255 ? 50 : 255);
    }
}

// The chromosomes in genomic order: order[k] is the chromosome at place k, and place[c] the
// place of chromosome c.
struct ChromosomeOrder
{
    std::vector<int> order;
    std::vector<int> place;
};

ChromosomeOrder chromosomeOrder(const QStringList &chromosomes)
{
    const size_t count = size_t(chromosomes.size());
    ChromosomeOrder out;
    out.order.resize(count);
    std::iota(out.order.begin(), out.order.end(), 0);
    std::sort(out.order.begin(), out.order.end(),
              [&](int a, int b) { return compareChromosomes(chromosomes[a], chromosomes[b]) < 0; });
    out.place.resize(count);
    for (size_t k = 0; k < count; ++k)
        out.place[size_t(out.order[k])] = int(k);
    return out;
}

} // namespace

SortedRows sortRows(const QList<int> &filePos, const QList<double> &value, const RunTable &runs)
{
    SortedRows out;
    const qsizetype runCount = runs.tag.size();

    // The chromosome of each run, and the chromosomes' places in genomic order.
    RunNames names;
    std::vector<int> runChromosome(static_cast<size_t>(runCount));
    for (qsizetype r = 0; r < runCount; ++r)
        runChromosome[size_t(r)] = names.chromosomeOf(runs, r);
    const QStringList &chromosomes = names.names();
    const qsizetype count = chromosomes.size();
    const ChromosomeOrder ranked = chromosomeOrder(chromosomes);
    const std::vector<int> &order = ranked.order;
    const std::vector<int> &place = ranked.place;

    // Counting sort by chromosome: each run's rows go in file order to their chromosome's
    // stretch.
    std::vector<qsizetype> begin(static_cast<size_t>(count) + 1, 0);
    for (qsizetype r = 0; r < runCount; ++r)
        begin[size_t(place[size_t(runChromosome[size_t(r)])]) + 1] +=
            runs.endIndex[r] - runs.startIndex[r] + 1;
    std::partial_sum(begin.begin(), begin.end(), begin.begin());

    if (inGenomicOrder(filePos, runs, runChromosome, place, begin)) {
        // A file in genomic order already (the usual one): its rows stay where they are, and
        // the lists are the read's own, shared, instead of copies.
        out.filePos = filePos;
        out.value = value;
    } else {
        sortInto(&out, filePos, value, begin, [&](SortKey *keys, std::vector<qsizetype> &next) {
            const int *p = filePos.constData();
            for (qsizetype r = 0; r < runCount; ++r) {
                qsizetype &to = next[size_t(place[size_t(runChromosome[size_t(r)])])];
                for (qsizetype i = runs.startIndex[r]; i <= runs.endIndex[r]; ++i)
                    keys[to++] = sortKey(p[i], i);
            }
        });
    }
    placeRows(&out, chromosomes, order, begin);
    return out;
}

SortedRows sortRows(const QList<int> &filePos, const QList<double> &value, QList<int> &&rowLabel,
                    const QStringList &labels)
{
    SortedRows out;
    const qsizetype n = filePos.size();

    // The chromosomes' places in genomic order, and each label's place.
    RunNames names;
    std::vector<int> labelChromosome(static_cast<size_t>(labels.size()));
    for (qsizetype k = 0; k < labels.size(); ++k)
        labelChromosome[size_t(k)] = names.chromosomeOf(labels[k]);
    const QStringList &chromosomes = names.names();
    const qsizetype count = chromosomes.size();
    const ChromosomeOrder ranked = chromosomeOrder(chromosomes);
    const std::vector<int> &order = ranked.order;
    const std::vector<int> &place = ranked.place;
    std::vector<int> labelPlace(labelChromosome.size());
    for (size_t k = 0; k < labelPlace.size(); ++k)
        labelPlace[k] = place[size_t(labelChromosome[k])];

    // Counting sort by chromosome; on the way, whether the rows are in genomic order already.
    const int *labelOf = rowLabel.constData();
    const int *p = filePos.constData();
    std::vector<qsizetype> begin(static_cast<size_t>(count) + 1, 0);
    bool inOrder = true;
    int lastPlace = -1;
    int lastPosition = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const int k = labelPlace[size_t(labelOf[i])];
        ++begin[size_t(k) + 1];
        inOrder = inOrder && (k > lastPlace || (k == lastPlace && p[i] >= lastPosition));
        lastPlace = k;
        lastPosition = p[i];
    }
    std::partial_sum(begin.begin(), begin.end(), begin.begin());

    if (inOrder) {
        out.filePos = filePos;
        out.value = value;
    } else {
        sortInto(&out, filePos, value, begin, [&](SortKey *keys, std::vector<qsizetype> &next) {
            for (qsizetype i = 0; i < n; ++i)
                keys[next[size_t(labelPlace[size_t(labelOf[i])])]++] = sortKey(p[i], i);
        });
    }
    // The labels are done with: their list takes the x.
    placeRows(&out, chromosomes, order, begin, std::move(rowLabel));
    return out;
}

// ---------------------------------------------------------------------------------------------
// Highlights

namespace {

// "chr7:12345", "7:12345".
const QRegularExpression &sitePattern()
{
    static const QRegularExpression pattern(QStringLiteral("^([^:\\s]+):(\\d+)$"));
    return pattern;
}

} // namespace

bool readHighlightList(const QString &path, HighlightList *list, QString *error)
{
    *list = HighlightList();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    static const QRegularExpression space(QStringLiteral("\\s+"));
    qint64 number = 0;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        ++number;
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) ||
            line.startsWith(QLatin1String("track")) || line.startsWith(QLatin1String("browser")))
            continue;
        const QStringList fields = line.split(space);
        if (fields.size() >= 3) {
            // BED: chromosome, start counted from 0, end (excluded).
            bool okStart = false;
            bool okEnd = false;
            const qint64 start = fields[1].toLongLong(&okStart);
            const qint64 end = fields[2].toLongLong(&okEnd);
            if (!okStart || !okEnd || start < 0 || end <= start) {
                *error = QStringLiteral("%1: line %2 is not a BED region (chromosome, start, "
                                        "end above start)")
                             .arg(path)
                             .arg(number);
                return false;
            }
            list->regions.append({chromosomeDisplayName(fields[0]), start + 1, end});
            continue;
        }
        if (fields.size() != 1) {
            *error = QStringLiteral("%1: line %2 is not chr:pos, a variant id or a BED region")
                         .arg(path)
                         .arg(number);
            return false;
        }
        const QRegularExpressionMatch site = sitePattern().match(fields[0]);
        bool ok = false;
        const qint64 position = site.hasMatch() ? site.captured(2).toLongLong(&ok) : 0;
        if (ok)
            list->sites.append({chromosomeDisplayName(site.captured(1)), position});
        else
            list->ids.insert(fields[0]);
    }
    if (list->sites.isEmpty() && list->regions.isEmpty() && list->ids.isEmpty()) {
        *error = QStringLiteral("%1: no variant to highlight").arg(path);
        return false;
    }
    return true;
}

QList<qsizetype> highlightedRows(const HighlightList &list, const QList<int> &filePos,
                                 const RunTable &runs, const QString &path, const RowFormat *format,
                                 const QList<int> &readRow)
{
    QList<qsizetype> found;
    QHash<QString, QList<qint64>> sites;
    for (const HighlightList::Site &s : list.sites)
        sites[s.chromosome].append(s.position);
    for (qsizetype r = 0; r < runs.tag.size(); ++r) {
        const QString name = chromosomeDisplayName(runs.tag[r]);
        const QList<qint64> here = sites.value(name);
        QList<const HighlightList::Region *> regions;
        for (const HighlightList::Region &region : list.regions) {
            if (region.chromosome == name)
                regions.append(&region);
        }
        if (here.isEmpty() && regions.isEmpty())
            continue;
        for (qsizetype i = runs.startIndex[r]; i <= runs.endIndex[r]; ++i) {
            const qint64 p = filePos[i];
            bool hit = here.contains(p);
            for (qsizetype k = 0; !hit && k < regions.size(); ++k)
                hit = regions[k]->from <= p && p <= regions[k]->to;
            if (hit)
                found.append(i);
        }
    }
    if (!list.ids.isEmpty()) {
        // A row whose line holds one of the ids as a whole field; the file gives the read's
        // order, mapped to the rows' own.
        std::vector<int> rowOfRead;
        if (!readRow.isEmpty()) {
            rowOfRead.resize(size_t(readRow.size()));
            for (qsizetype i = 0; i < readRow.size(); ++i)
                rowOfRead[size_t(readRow[i])] = int(i);
        }
        static const QRegularExpression separators(QStringLiteral("[\\s,;]+"));
        forEachAcceptedRow(path, format, [&](qsizetype read, qint64, const Line &line) {
            if (!rowOfRead.empty() && size_t(read) >= rowOfRead.size())
                return false;
            const qsizetype row = rowOfRead.empty() ? read : rowOfRead[size_t(read)];
            const QString text =
                line.kind == Line::Text ? line.text : QString::fromUtf8(line.data, line.size);
            for (const QString &field : text.split(separators, Qt::SkipEmptyParts)) {
                if (list.ids.contains(field)) {
                    found.append(row);
                    break;
                }
            }
            return true;
        });
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

} // namespace quorvel
