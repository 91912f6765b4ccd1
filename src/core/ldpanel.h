#pragma once

// Linkage disequilibrium with a lead variant, from a reference panel the user already has:
// a VCF or BCF with its index, read by region with htslib, no server involved.
//
// The panel is one file, or one file per chromosome where its name holds `{chr}`
// (ALL.chr{chr}.phase3.vcf.gz). A VCF is bgzip-compressed with a .tbi or .csi index (tabix -p
// vcf, bcftools index); a BCF has a .csi index. Chromosomes are matched whatever their style:
// "chr1" and "1", "chrX", "X" and "23", "chrM" and "MT" name the same one, in the data, in the
// panel's index and in the file names {chr} stands for.
//
// A variant of the data is matched to the panel records at its position, and by its alleles
// where the data has them, in either orientation (REF/ALT swapped gives the same r²). It stays
// unknown where nothing matches, where the only match is multi-allelic, and where several
// records at the position match (the data has no alleles, or they do not tell them apart).
//
// r² is the squared Pearson correlation of the two variants' allele dosages over the samples
// where both are present: DS where the record has it, else GT (phased or not, any ploidy: the
// number of non-reference alleles, missing when any allele is '.').

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace quorvel {

// One variant of the data: its position (1-based, as VCF and results files write it) and,
// where the data has them, its two alleles in either order (empty when unknown).
struct LdVariant
{
    qint64 position = 0;
    QByteArray allele1;
    QByteArray allele2;
};

struct LdQuery
{
    QString chromosome; // in the data's style
    LdVariant lead;
    qint64 from = 0; // the region, both ends included; widened to take in every variant
    qint64 to = 0;
    std::vector<LdVariant> variants;
};

// Why a variant's r² is known or not.
enum class LdMatch {
    Found,        // r² is known
    NotInPanel,   // no record at the position with these alleles
    MultiAllelic, // the one matching record has more than one ALT allele
    Ambiguous,    // several records at the position match
    NoVariation,  // no variation among the samples both variants have, so r² is undefined
    LeadUnknown,  // the lead itself is not found (see LdResult::lead)
    NoChromosome, // the panel has no such chromosome
};

struct LdValue
{
    LdMatch match = LdMatch::NotInPanel;
    double r2 = 0; // meaningful when match is Found
    bool known() const { return match == LdMatch::Found; }
};

struct LdResult
{
    QString error;     // not empty: the panel could not be read; values is then empty
    QStringList notes; // what the user should know: unknown sample ids, a missing lead
    LdMatch lead = LdMatch::NotInPanel; // how the lead matched
    QString panelFile;                  // the file read (with {chr} replaced)
    int samples = 0;                    // the samples the reference holds, after the restriction
    std::vector<LdValue> values;        // one per query variant, in its order
};

// A short phrase for a match ("multi-allelic in the panel", ...), for notes and tooltips.
QString ldMatchText(LdMatch match);

// A list of sample ids, one per line (surrounding white space and empty lines ignored).
// Returns false with a message naming the file when it cannot be read or holds no id.
bool readLdSamples(const QString &path, QStringList *ids, QString *error);

// A reference panel. It keeps the last file it opened (header, index, sample columns), so
// that a series of queries on one chromosome reads each only once.
class LdPanel
{
public:
    // `path` may hold {chr}. With `samples` not empty, only those samples are the reference;
    // ids the panel lacks are named in each result's notes.
    explicit LdPanel(QString path, QStringList samples = {});
    ~LdPanel();
    LdPanel(const LdPanel &) = delete;
    LdPanel &operator=(const LdPanel &) = delete;

    LdResult compute(const LdQuery &query);

    // The file the panel reads for a chromosome: `path` itself, or with {chr} replaced by the
    // first style of the chromosome's name for which a file exists (empty when none does).
    QString fileFor(const QString &chromosome) const;

private:
    struct Open;
    QString m_path;
    QStringList m_samples;
    std::unique_ptr<Open> m_open;
};

// One query on a panel opened for it.
LdResult computeLd(const QString &path, const LdQuery &query, const QStringList &samples = {});

} // namespace quorvel
