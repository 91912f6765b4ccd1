#pragma once

// The fields a lead variant is known by beyond its chromosome, position and P: its variant id,
// its alleles, its effect (beta or odds ratio) with its standard error, and the frequency of
// its effect allele, where the file's format writes them.
//
// They are never kept for every row: the genome-wide read stays as fast and as small as it is.
// The lines of the few rows asked for (the leads, the point under the pointer) are read again
// from the file: from the first row of their label, whose place the genome-wide read recorded
// (LabelOffsets), where the file can be entered there (plain, BGZF); by reading on from the
// top where it cannot (gzip, zstd), passing over the text before that row without splitting it.

#include "formats.h"
#include "gwasreader.h"
#include "leads.h"
#include "rowformat.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>

namespace quorvel {

// In the order the tables write them.
enum class LeadField {
    Variant,         // the variant id or rsid
    EffectAllele,    // the allele the effect is of
    OtherAllele,     // the other one
    Beta,            // the effect
    OddsRatio,       // the effect of a case/control test, where the tool writes an odds ratio
    StandardError,   // of the beta (or of log(OR))
    EffectFrequency, // the frequency of the effect allele
};
inline constexpr int kLeadFieldCount = 7;

// The column's name in a lead table: Variant, EffectAllele, OtherAllele, Beta, OR, SE, EAF.
QString leadFieldColumn(LeadField field);
// The words of the tooltip: "Variant", "Effect allele", ..., "Effect allele frequency".
QString leadFieldTitle(LeadField field);

// Where a file's format keeps the fields: found from its header by the format it is
// recognised as (formats.h). Formats of no known tool (the general guess) keep none.
class LeadFieldLayout
{
public:
    // The format recognised, empty for none.
    const QString &format() const { return m_format; }
    // The fields the format writes, in table order; empty when it writes none.
    const QList<LeadField> &fields() const { return m_fields; }
    bool isEmpty() const { return m_fields.isEmpty(); }
    // The table's column names of fields().
    QStringList header() const;
    // The fields of a line of the file, one per fields(); "NA" where the line has no value
    // (an empty field, fewer fields than the header, a VCF sample without the key).
    QStringList values(QStringView line) const;

    // One way to a field's value. Column: the field as written. FormatKey: the value of the
    // sample column (`column`) under a key of the FORMAT column (`other`). ArrayItem: item
    // `item` of an array field ["C","T"]. VariantAllele: allele `item` (0 the reference, 1 the
    // alternate) of a variant id chr:pos:ref:alt or chr:pos_ref/alt. OtherAllele: of the two
    // alleles in columns `other` and `third`, the one the allele in `column` is not.
    struct Source
    {
        enum Kind { None, Column, FormatKey, ArrayItem, VariantAllele, OtherAllele };
        Kind kind = None;
        int column = -1;
        int other = -1;
        int third = -1;
        int item = 0;
        QString key;
    };

private:
    friend LeadFieldLayout leadFieldLayout(const QStringList &firstLines);
    QString m_format;
    Delimiter m_delimiter = Delimiter::Tab;
    std::array<Source, kLeadFieldCount> m_sources{};
    QList<LeadField> m_fields;
};

// The layout of a file whose first lines (as readFirstLines() gives them) are these.
LeadFieldLayout leadFieldLayout(const QStringList &firstLines);
// The same for the file at `path`; empty when it cannot be read.
LeadFieldLayout leadFieldLayoutOfFile(const QString &path);

// A row of the genome-wide read to read again: its index among the accepted rows, and its
// label and position, which the line found must carry.
struct RowToRead
{
    qsizetype row = 0;
    QString label;
    int position = 0;
};

// The lines of `rows` in a file read genome-wide into `runs` and `offsets`, in the row format
// `format` (null: the automatic reading's). One line per row, in the order given; an empty
// string for a row that is not found as it was read (the file changed since: its stamp
// differs, or the line at that place carries another label or position). The rows may come in
// any order; the file is read once, forward, entering it at a label's first row where that is
// ahead.
QStringList readRowLines(const QString &path, const RowFormat *format, const RunTable &runs,
                         const LabelOffsets &offsets, const QList<RowToRead> &rows);

// The fields of leads, to be written after the columns of their table.
struct LeadFieldTable
{
    QStringList header;      // empty when the file's format writes none of the fields
    QList<QStringList> rows; // one per lead, one value per header column ("NA": not known)
    bool isEmpty() const { return header.isEmpty(); }
};

// The fields of `loci` (leads.h) in the file at `path`, read as readRowLines() reads them.
LeadFieldTable readLeadFields(const QString &path, const RowFormat *format, const RunTable &runs,
                              const LabelOffsets &offsets, const QList<Locus> &loci);

// A tab-separated table (a header line, then a line per lead, as leadsTable() writes it) with
// the fields' columns after each line's others. The table as it is when `fields` is empty.
QByteArray withLeadFields(const QByteArray &table, const LeadFieldTable &fields);

} // namespace quorvel
