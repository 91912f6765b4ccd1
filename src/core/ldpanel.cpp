// A reference panel read by region (ldpanel.h), one unit: the opening of a panel file or of
// the per-chromosome files {chr} names, the matching of the data's variants to the panel's
// records, and r² from their dosages share the htslib handles and the record parsing of one
// query, so that splitting them would only pass those handles between files.

#include "ldpanel.h"

#include "chromosomes.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <htslib/hts.h>
#include <htslib/kstring.h>
#include <htslib/tbx.h>
#include <htslib/vcf.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace quorvel {

namespace {

// Stands for "no r²" throughout; compute() turns it into LdMatch::NoVariation, so it does not
// reach a result.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
// Non-reference alleles counted in one genotype at most (the ploidy of any real panel is
// below it).
constexpr int kMaxCount = 8;

// A record's allele dosages over the kept samples: counts of non-reference alleles from GT
// (-1 where missing), or DS values (NaN where missing).
struct Dosages
{
    // Tells which vector is valid. The other one is not cleared when the object is reused and may
    // hold an earlier record's data.
    bool real = false; // DS, else GT
    std::vector<std::int8_t> counts;
    std::vector<float> values;
};

// r² from the sums over the samples both variants have; NaN where either has no variation.
double r2FromSums(double n, double sx, double sy, double sxx, double syy, double sxy)
{
    // These are n² times the covariance and variances; the factor cancels in the ratio. For x =
    // 0,1,2 and y = 0,0,1 they are 3, 6 and 2, so r² = 9 / 12 = 0.75.
    const double cov = n * sxy - sx * sy;
    const double vx = n * sxx - sx * sx;
    const double vy = n * syy - sy * sy;
    // Written as a negation so that a NaN sum is caught as well; with no shared sample all sums
    // are 0 and the result is NaN too.
    if (!(vx > 0) || !(vy > 0))
        return kNaN;
    // Rounding can push a perfect correlation slightly above 1.
    return std::clamp(cov * cov / (vx * vy), 0.0, 1.0);
}

// Two GT dosage vectors: exact integer sums in one branch-free pass.
double r2Counts(const std::int8_t *a, const std::int8_t *b, std::size_t n)
{
    // 32-bit sums vectorise twice as wide; with counts of at most kMaxCount they hold 30
    // million samples.
    std::int32_t m = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // The OR of two signed numbers is negative when either is, so `both` is 1 or 0 and
        // multiplies an incomplete pair out of every sum: -1 | 2 is -1, which gives 0.
        const int both = (a[i] | b[i]) >= 0; // -1 marks a missing dosage
        const int x = a[i] * both;
        const int y = b[i] * both;
        m += both;
        sx += x;
        sy += y;
        sxx += x * x;
        syy += y * y;
        sxy += x * y;
    }
    // In integers the variances are exact, so a monomorphic variant gives exactly 0.
    const std::int64_t vx = std::int64_t(m) * sxx - std::int64_t(sx) * sx;
    const std::int64_t vy = std::int64_t(m) * syy - std::int64_t(sy) * sy;
    if (vx <= 0 || vy <= 0)
        return kNaN;
    // The differences are exact in 64 bits, but their products may not fit, so the multiplication
    // is done in double.
    const double cov = double(std::int64_t(m) * sxy - std::int64_t(sx) * sy);
    return std::clamp(cov * cov / (double(vx) * double(vy)), 0.0, 1.0);
}

// Turns the -1 of a missing genotype into NaN, so that r2Mixed() needs one test for missing values
// of either kind.
inline float asReal(std::int8_t v)
{
    return v < 0 ? std::numeric_limits<float>::quiet_NaN() : float(v);
}
inline float asReal(float v)
{
    return v;
}

// Takes any pairing that involves DS values. A sample missing in either variant is left out of all
// sums, the means included, so each pair of variants is compared over its own set of samples.
template <typename A, typename B> double r2Mixed(const A *a, const B *b, std::size_t n)
{
    double m = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double x = asReal(a[i]);
        const double y = asReal(b[i]);
        if (std::isnan(x) || std::isnan(y))
            continue;
        m += 1;
        sx += x;
        sy += y;
        sxx += x * x;
        syy += y * y;
        sxy += x * y;
    }
    return r2FromSums(m, sx, sy, sxx, syy, sxy);
}

// Both sides must hold the same samples in the same order, as the length is taken from `a` alone.
// Dosages filled by one Open meet this: each vector has `kept` elements.
double r2Of(const Dosages &a, const Dosages &b)
{
    if (!a.real && !b.real)
        return r2Counts(a.counts.data(), b.counts.data(), a.counts.size());
    if (a.real && b.real)
        return r2Mixed(a.values.data(), b.values.data(), a.values.size());
    if (a.real)
        return r2Mixed(a.values.data(), b.counts.data(), a.values.size());
    return r2Mixed(a.counts.data(), b.values.data(), a.counts.size());
}

// A panel record at a wanted position, with r² against the lead once the lead is known.
struct Entry
{
    qint64 position = 0;
    std::vector<QByteArray> alleles; // REF first, upper case
    // Stays true for a record with more than two alleles, whose dosages are not read at all; r2 is
    // then NaN.
    bool genotypes = true;           // GT or DS in its FORMAT
    double r2 = kNaN;
    Dosages dosages; // kept only while the lead is looked for
};

// The record among `entries` (all at the variant's position) that the variant matches.
LdMatch matchVariant(const std::vector<Entry> &entries, std::size_t first, std::size_t last,
                     const LdVariant &v, std::size_t *hit)
{
    // Alleles are compared in upper case and without regard to which is REF: A/G and G/A both
    // match a record with REF A and ALT G. An empty allele matches any record, while two equal
    // non-empty alleles match none.
    const QByteArray a1 = v.allele1.toUpper();
    const QByteArray a2 = v.allele2.toUpper();
    auto has = [](const std::vector<QByteArray> &alleles, const QByteArray &a) {
        return a.isEmpty() || std::find(alleles.begin(), alleles.end(), a) != alleles.end();
    };
    int n = 0;
    for (std::size_t i = first; i < last; ++i) {
        const Entry &e = entries[i];
        if (has(e.alleles, a1) && has(e.alleles, a2) && (a1.isEmpty() || a1 != a2)) {
            // *hit ends as the last match, so it is meaningful only when exactly one record
            // matched, and it is not written when none did.
            ++n;
            *hit = i;
        }
    }
    if (n == 0)
        return LdMatch::NotInPanel;
    // Tested before the allele count, so two matching records are Ambiguous even when one of them
    // is multi-allelic.
    if (n > 1)
        return LdMatch::Ambiguous;
    if (entries[*hit].alleles.size() > 2)
        return LdMatch::MultiAllelic;
    return LdMatch::Found;
}

QString fileError(const QString &file, const QString &what)
{
    return QStringLiteral("%1: %2").arg(file, what);
}

// The index files htslib would look for next to `file`.
QString existingIndex(const QString &file, bool bcf)
{
    // Used only after loading an index has failed, to tell a missing index from one that is there
    // but cannot be read.
    for (const char *suffix : {".tbi", ".csi"}) {
        if (bcf && qstrcmp(suffix, ".tbi") == 0)
            continue;
        const QString name = file + QLatin1String(suffix);
        if (QFileInfo::exists(name))
            return name;
    }
    return {};
}

const char *skipTab(const char *p, const char *end)
{
    // Without another tab the result is `end`, and from there it stays `end`, so calls can be
    // nested on a line with too few columns.
    const void *tab = std::memchr(p, '\t', std::size_t(end - p));
    return tab ? static_cast<const char *>(tab) + 1 : end;
}

// The dosage of one GT text ("0|1", "1/1", "0", "./."); -1 where any allele is missing.
int gtDosage(const char *p, const char *end)
{
    int dose = 0;
    bool alleles = false;
    while (p < end && *p != ':' && *p != '\t') {
        const char c = *p;
        if (c >= '0' && c <= '9') {
            bool nonReference = false;
            while (p < end && *p >= '0' && *p <= '9')
                nonReference = nonReference || *p++ != '0';
            dose += nonReference;
            alleles = true;
        } else if (c == '|' || c == '/') {
            ++p;
        } else {
            return -1; // '.', or text that is no genotype
        }
    }
    // Text without any allele, such as an empty field, is missing and not a dosage of 0.
    return alleles ? dose : -1;
}

float dsValue(const char *p, const char *end)
{
    float v = std::numeric_limits<float>::quiet_NaN();
    const char *stop = p;
    while (stop < end && *stop != ':' && *stop != '\t')
        ++stop;
    // std::from_chars() does not accept a leading plus sign, so it is skipped by hand.
    if (p < stop && *p == '+')
        ++p;
    const auto [ptr, ec] = std::from_chars(p, stop, v);
    // The number must fill the whole field: "0.98" is taken, while "." and "0.98x" count as
    // missing.
    if (ec != std::errc() || ptr != stop)
        return std::numeric_limits<float>::quiet_NaN();
    return v;
}

} // namespace

QString ldMatchText(LdMatch match)
{
    switch (match) {
    case LdMatch::Found:
        return QStringLiteral("found in the panel");
    case LdMatch::NotInPanel:
        return QStringLiteral("not in the panel");
    case LdMatch::MultiAllelic:
        return QStringLiteral("multi-allelic in the panel");
    case LdMatch::Ambiguous:
        return QStringLiteral("several records of the panel at its position match");
    case LdMatch::NoVariation:
        return QStringLiteral("no variation among the panel's samples");
    case LdMatch::LeadUnknown:
        return QStringLiteral("the lead is not known in the panel");
    case LdMatch::NoChromosome:
        return QStringLiteral("its chromosome is not in the panel");
    }
    return {};
}

bool readLdSamples(const QString &path, QStringList *ids, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = fileError(path, file.errorString());
        return false;
    }
    ids->clear();
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        // Trimming also removes the carriage return of files with Windows line ends.
        const QByteArray id = line.trimmed();
        if (!id.isEmpty())
            ids->append(QString::fromUtf8(id));
    }
    // An empty list must not be passed on as a success, because Open::open() takes it to mean
    // every sample of the panel.
    if (ids->isEmpty()) {
        *error = fileError(path, QStringLiteral("no sample ids (one id a line)"));
        return false;
    }
    return true;
}

// One open panel file with its header and index, and the buffers that successive records reuse. It
// owns all of them. Exactly one of tbx and idx is set after a successful open(), chosen by isBcf.
struct LdPanel::Open
{
    QString file;
    htsFile *fp = nullptr;
    bcf_hdr_t *hdr = nullptr;
    tbx_t *tbx = nullptr;     // a VCF's index
    hts_idx_t *idx = nullptr; // a BCF's index
    bool isBcf = false;
    std::vector<int> column; // the header's sample -> its place among the kept ones, or -1
    int kept = 0;
    QStringList notes;
    bcf1_t *rec = nullptr;
    // htslib grows this buffer and the two below with the C allocator, and they are kept from
    // record to record; that is why the destructor uses free().
    kstring_t line = {0, 0, nullptr};
    int32_t *gtBuffer = nullptr;
    int gtSize = 0;
    float *dsBuffer = nullptr;
    int dsSize = 0;

    // Also runs after an open() that stopped half way, so each handle may still be null.
    ~Open()
    {
        free(line.s);
        free(gtBuffer);
        free(dsBuffer);
        if (rec)
            bcf_destroy(rec);
        if (tbx)
            tbx_destroy(tbx);
        if (idx)
            hts_idx_destroy(idx);
        if (hdr)
            bcf_hdr_destroy(hdr);
        if (fp)
            hts_close(fp);
    }

    // Returns an empty text on success and the message otherwise. It is meant for a fresh object,
    // since `kept` is counted up from 0; after a failure the object is to be dropped, as compute()
    // does.
    QString open(const QString &name, const QStringList &samples);
    // The panel's name of a chromosome, or empty.
    QByteArray sequenceName(const QString &chromosome) const;
    // Reads the records at `positions` (sorted) within from..to; false on a read error.
    bool scan(const QByteArray &sequence, qint64 from, qint64 to,
              const std::vector<qint64> &positions, const Dosages *lead,
              std::vector<Entry> *entries);
    // `p` is the start of the first sample column and `field` the place of the wanted key in the
    // record's FORMAT.
    void dosagesOfVcfLine(const char *p, const char *end, int field, bool real, Dosages *out);
    // False when the record has neither DS nor GT for the samples; `out` is then left as it was.
    bool dosagesOfBcf(Dosages *out);
};

QString LdPanel::Open::open(const QString &name, const QStringList &samples)
{
    file = name;
    const QByteArray path = QFile::encodeName(name);
    if (!QFileInfo::exists(name))
        return fileError(name, QStringLiteral("no such reference panel file"));
    fp = hts_open(path.constData(), "r");
    if (!fp)
        return fileError(name, QStringLiteral("cannot be opened: %1")
                                   .arg(QString::fromLocal8Bit(std::strerror(errno))));
    const htsFormat *format = hts_get_format(fp);
    isBcf = format->format == bcf;
    // Reading by region means jumping into the file, which BGZF's separate blocks allow and plain
    // text or ordinary gzip does not.
    if (!isBcf && !(format->format == vcf && format->compression == bgzf))
        return fileError(name, format->format == vcf
                                   ? QStringLiteral("a VCF must be compressed with bgzip and "
                                                    "indexed (tabix -p vcf) to be read by region")
                                   : QStringLiteral("not a VCF or BCF reference panel"));
    hdr = bcf_hdr_read(fp);
    if (!hdr)
        return fileError(name, QStringLiteral("its VCF header cannot be read"));
    const int nSamples = bcf_hdr_nsamples(hdr);
    if (nSamples == 0)
        return fileError(name, QStringLiteral("no samples, so no genotypes to compare"));
    // An ID the header lacks becomes -1, which counts as not declared. Asking for BCF_HL_FMT keeps
    // an INFO field of the same name from being taken for a genotype field.
    const bool gt = bcf_hdr_idinfo_exists(hdr, BCF_HL_FMT, bcf_hdr_id2int(hdr, BCF_DT_ID, "GT"));
    const bool ds = bcf_hdr_idinfo_exists(hdr, BCF_HL_FMT, bcf_hdr_id2int(hdr, BCF_DT_ID, "DS"));
    if (!gt && !ds)
        return fileError(name, QStringLiteral("no genotypes: its header declares neither GT nor "
                                              "DS among the FORMAT fields"));

    // The silent flag keeps htslib from printing its own message for a missing index; the reason
    // is worked out below and returned.
    if (isBcf)
        idx = bcf_index_load3(path.constData(), nullptr, HTS_IDX_SILENT_FAIL);
    else
        tbx = tbx_index_load3(path.constData(), nullptr, HTS_IDX_SILENT_FAIL);
    if (!idx && !tbx) {
        const QString index = existingIndex(name, isBcf);
        if (index.isEmpty())
            return fileError(name, isBcf ? QStringLiteral("no index (%1.csi): make one with "
                                                          "bcftools index")
                                               .arg(QFileInfo(name).fileName())
                                         : QStringLiteral("no index (%1.tbi or .csi): make one "
                                                          "with tabix -p vcf")
                                               .arg(QFileInfo(name).fileName()));
        return fileError(name, QStringLiteral("its index %1 cannot be read: it is truncated or "
                                              "damaged (make it again)")
                                   .arg(QFileInfo(index).fileName()));
    }

    column.assign(std::size_t(nSamples), -1);
    if (samples.isEmpty()) {
        for (int i = 0; i < nSamples; ++i)
            column[std::size_t(i)] = i;
        kept = nSamples;
    } else {
        // The set ignores repeated ids. Kept samples are numbered in the header's order, not the
        // list's: with header A, B, C and the list C, A, `column` becomes 0, -1, 1 and `kept` is
        // 2.
        const QSet<QString> wanted(samples.begin(), samples.end());
        QSet<QString> present;
        for (int i = 0; i < nSamples; ++i) {
            const QString id = QString::fromUtf8(hdr->samples[i]);
            present.insert(id);
            if (wanted.contains(id))
                column[std::size_t(i)] = kept++;
        }
        QStringList unknown;
        for (const QString &id : samples) {
            if (!present.contains(id) && !unknown.contains(id))
                unknown.append(id);
        }
        // Without a kept sample every dosage vector would be empty and every variant would seem to
        // have no variation, so this is an error, while a partly unknown list only gives a note.
        if (kept == 0)
            return fileError(name, QStringLiteral("none of the %1 listed samples is in the panel")
                                       .arg(samples.size()));
        if (!unknown.isEmpty()) {
            const int shown = 10;
            QString list = unknown.mid(0, shown).join(QStringLiteral(", "));
            if (unknown.size() > shown)
                list += QStringLiteral(", ...");
            notes.append(QStringLiteral("%1 of the listed samples not in %2: %3")
                             .arg(unknown.size())
                             .arg(QFileInfo(name).fileName(), list));
        }
    }
    rec = bcf_init();
    return {};
}

QByteArray LdPanel::Open::sequenceName(const QString &chromosome) const
{
    int n = 0;
    const char **names =
        isBcf ? bcf_index_seqnames(idx, hdr, &n) : tbx_seqnames(const_cast<tbx_t *>(tbx), &n);
    // Both sides are compared by chromosomeKey(), so the query and the panel need not spell the
    // name alike. The panel's own spelling is returned, as the index lookup needs it; the first
    // match wins.
    const QString key = chromosomeKey(chromosome);
    QByteArray found;
    for (int i = 0; i < n && found.isEmpty(); ++i) {
        if (chromosomeKey(QString::fromUtf8(names[i])) == key)
            found = names[i];
    }
    // Only the array belongs to the caller; the strings stay with the index or header, and `found`
    // has its own copy.
    free(names);
    return found;
}

void LdPanel::Open::dosagesOfVcfLine(const char *p, const char *end, int field, bool real,
                                     Dosages *out)
{
    const std::size_t n = std::size_t(kept);
    out->real = real;
    // Every kept sample starts as missing, so a line that ends early leaves the remaining ones
    // missing.
    if (real)
        out->values.assign(n, std::numeric_limits<float>::quiet_NaN());
    else
        out->counts.assign(n, -1);
    const std::size_t columns = column.size();
    // The short path below applies only when GT is the first key of the FORMAT. It also needs a
    // tab or the line end right after three characters, so "0|1:35" takes the general parse.
    const bool gtAlone = !real && field == 0;
    for (std::size_t s = 0; s < columns && p < end; ++s) {
        const int at = column[s];
        // The usual genotype of a phase 3 panel, "0|1" and the like with nothing after it,
        // without the general parse.
        if (gtAlone && end - p >= 3 && (p[1] == '|' || p[1] == '/') && unsigned(p[0] - '0') < 2 &&
            unsigned(p[2] - '0') < 2 && (end - p == 3 || p[3] == '\t')) {
            if (at >= 0)
                out->counts[std::size_t(at)] = std::int8_t(p[0] - '0' + p[2] - '0');
            // Steps over the three characters and the tab; the last sample has no tab, so only
            // three are left.
            p += std::min<std::ptrdiff_t>(4, end - p);
            continue;
        }
        if (at >= 0) {
            const char *f = p;
            // Passes over one colon for each key in front of the wanted one: for DS in GT:DS,
            // `field` is 1 and "0|1:0.97" leaves f at "0.97".
            for (int k = 0; k < field && f < end; ++k) {
                while (f < end && *f != ':' && *f != '\t')
                    ++f;
                if (f == end || *f == '\t') {
                    f = nullptr; // fewer fields than the FORMAT: missing
                    break;
                }
                ++f;
            }
            if (f) {
                // Capping the count keeps it within what r2Counts() allows for its 32-bit sums;
                // the -1 of a missing genotype passes unchanged.
                if (real)
                    out->values[std::size_t(at)] = dsValue(f, end);
                else
                    out->counts[std::size_t(at)] =
                        std::int8_t(std::min(gtDosage(f, end), kMaxCount));
            }
        }
        // Runs for samples that are not kept as well, since `p` must reach the next column in any
        // case.
        while (p < end && *p != '\t') // sample fields are short: no call per field
            ++p;
        p += p < end;
    }
}

bool LdPanel::Open::dosagesOfBcf(Dosages *out)
{
    const std::size_t n = std::size_t(kept);
    const int nSamples = bcf_hdr_nsamples(hdr);
    // DS is preferred to GT, as in the VCF path. The call returns the number of values over all
    // samples, or a negative number when there are none, so the single comparison covers both.
    const int nds = bcf_get_format_float(hdr, rec, "DS", &dsBuffer, &dsSize);
    if (nds >= nSamples) {
        const int per = nds / nSamples;
        out->real = true;
        out->values.assign(n, std::numeric_limits<float>::quiet_NaN());
        for (int s = 0; s < nSamples; ++s) {
            const int at = column[std::size_t(s)];
            // The first value of each sample is used; the callers ask only for records with at
            // most one ALT allele.
            const float v = dsBuffer[s * per];
            if (at >= 0 && !bcf_float_is_missing(v) && !bcf_float_is_vector_end(v))
                out->values[std::size_t(at)] = v;
        }
        return true;
    }
    const int ngt = bcf_get_genotypes(hdr, rec, &gtBuffer, &gtSize);
    if (ngt < nSamples)
        return false;
    // This is the largest ploidy in the record. Samples with fewer alleles are padded with the
    // vector-end mark: with a ploidy of 2, a haploid "1" is one allele and the mark, giving a
    // dosage of 1.
    const int ploidy = ngt / nSamples;
    out->real = false;
    out->counts.assign(n, -1);
    for (int s = 0; s < nSamples; ++s) {
        const int at = column[std::size_t(s)];
        if (at < 0)
            continue;
        const int32_t *g = gtBuffer + s * ploidy;
        int dose = 0;
        int alleles = 0;
        for (int k = 0; k < ploidy && g[k] != bcf_int32_vector_end; ++k) {
            if (bcf_gt_is_missing(g[k])) {
                // One missing allele makes the whole genotype missing: with `alleles` at 0 the
                // count is not written and keeps its -1.
                alleles = 0;
                break;
            }
            dose += bcf_gt_allele(g[k]) != 0;
            ++alleles;
        }
        if (alleles > 0)
            out->counts[std::size_t(at)] = std::int8_t(std::min(dose, kMaxCount));
    }
    return true;
}

// Works in two ways. Without `lead` each entry keeps its own dosages, which suits the few records
// at one position. With `lead` r² is worked out at once and the dosages go into one reused buffer,
// so memory does not grow with records times samples. `positions` must be sorted for the binary
// search. On a false return `entries` may hold the records read before the error.
bool LdPanel::Open::scan(const QByteArray &sequence, qint64 from, qint64 to,
                         const std::vector<qint64> &positions, const Dosages *lead,
                         std::vector<Entry> *entries)
{
    Dosages scratch;
    hts_itr_t *itr = nullptr;
    // The query takes a 0-based start and an exclusive end: position 100 alone, from = to = 100,
    // becomes 99 to 100.
    if (isBcf)
        itr = bcf_itr_queryi(idx, bcf_hdr_name2id(hdr, sequence.constData()), from - 1, to);
    else
        itr = tbx_itr_queryi(tbx, tbx_name2id(tbx, sequence.constData()), from - 1, to);
    if (!itr)
        return false;
    int r = 0;
    for (;;) {
        Entry e;
        Dosages &d = lead ? scratch : e.dosages;
        if (isBcf) {
            r = bcf_itr_next(fp, itr, rec);
            if (r < 0)
                break;
            e.position = rec->pos + 1;
            // The index also returns records that merely overlap the region, such as a long
            // deletion that starts before it, and positions that no variant has. They are dropped
            // before their alleles and genotypes are unpacked.
            if (!std::binary_search(positions.begin(), positions.end(), e.position))
                continue;
            // Unpacks only as far as the alleles; the calls that fetch DS and GT unpack the sample
            // data themselves.
            bcf_unpack(rec, BCF_UN_STR);
            for (int i = 0; i < rec->n_allele; ++i)
                e.alleles.push_back(QByteArray(rec->d.allele[i]).toUpper());
            // Genotypes of multi-allelic records are skipped because matchVariant() never answers
            // Found for them.
            if (e.alleles.size() <= 2)
                e.genotypes = dosagesOfBcf(&d);
        } else {
            r = tbx_itr_next(fp, tbx, itr, &line);
            if (r < 0)
                break;
            const char *p = line.s;
            const char *end = line.s + line.l;
            p = skipTab(p, end); // CHROM
            qint64 pos = 0;
            const auto parsed = std::from_chars(p, end, pos);
            if (parsed.ec != std::errc() ||
                !std::binary_search(positions.begin(), positions.end(), pos))
                continue;
            e.position = pos;
            p = skipTab(skipTab(p, end), end); // POS, ID
            const char *ref = p;
            p = skipTab(p, end);
            e.alleles.push_back(QByteArray(ref, int(p - 1 - ref)).toUpper());
            const char *alt = p;
            p = skipTab(p, end);
            const QByteArray alts(alt, int(p - 1 - alt));
            // A lone "." means there is no ALT, so the entry has REF as its only allele.
            if (alts != ".") {
                for (const QByteArray &a : alts.split(','))
                    e.alleles.push_back(a.toUpper());
            }
            if (e.alleles.size() <= 2) {
                p = skipTab(skipTab(skipTab(p, end), end), end); // QUAL, FILTER, INFO
                const char *format = p;
                p = skipTab(p, end);
                // skipTab() stops behind the tab, or at the line end when there is none; the last
                // term takes off one character only in the first case.
                const QByteArray keys(format, int(p - format) - (p < end || p[-1] == '\t'));
                const QList<QByteArray> fields = keys.split(':');
                // The FORMAT may differ from record to record, so the place of the keys is looked
                // up for each one.
                const int ds = int(fields.indexOf("DS"));
                const int gt = int(fields.indexOf("GT"));
                e.genotypes = ds >= 0 || gt >= 0;
                if (e.genotypes)
                    dosagesOfVcfLine(p, end, ds >= 0 ? ds : gt, ds >= 0, &d);
            }
        }
        // These conditions matter because `d` may still hold the previous record's dosages when
        // this one was not read; its r2 then stays NaN.
        if (lead && e.genotypes && e.alleles.size() <= 2)
            e.r2 = r2Of(*lead, d);
        entries->push_back(std::move(e));
    }
    hts_itr_destroy(itr);
    // htslib returns -1 at the regular end of the region and a lower number on a read error.
    return r == -1;
}

// Nothing is opened here; a wrong path or an unusable index shows up in the first compute().
LdPanel::LdPanel(QString path, QStringList samples)
    : m_path(std::move(path)), m_samples(std::move(samples))
{
}

// Defined here because destroying m_open needs the complete Open, which only this source file has.
LdPanel::~LdPanel() = default;

QString LdPanel::fileFor(const QString &chromosome) const
{
    const QString marker = QStringLiteral("{chr}");
    // Without the marker one file serves all chromosomes. Its existence is not checked here, as
    // open() reports a missing file with its own message.
    if (!m_path.contains(marker))
        return m_path;
    const QString key = chromosomeKey(chromosome);
    // Tried in this order, and the first name that exists wins: as the query spells it, the bare
    // key, then the key with "chr" in front.
    QStringList names = {chromosome.trimmed(), key, QStringLiteral("chr") + key};
    const QStringList letters = {QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("XY"),
                                 QStringLiteral("MT")};
    // The numeric codes follow the order of the list: X is 23, Y 24, XY 25 and MT 26.
    if (letters.contains(key))
        names.append(QString::number(23 + letters.indexOf(key)));
    if (key == QLatin1String("MT"))
        names << QStringLiteral("M") << QStringLiteral("chrM");
    for (const QString &name : names) {
        QString file = m_path;
        file.replace(marker, name);
        if (QFileInfo::exists(file))
            return file;
    }
    return {};
}

// A file that cannot be opened or read sets result.error and returns before any value is filled
// in. An absent chromosome or an unusable lead is no error: every variant then gets the reason as
// its match, with a note. Otherwise the values stand in the order of query.variants. Calls on one
// panel share its handles and buffers, so they must not overlap.
LdResult LdPanel::compute(const LdQuery &query)
{
    LdResult result;
    const std::size_t count = query.variants.size();
    const QString file = fileFor(query.chromosome);
    result.panelFile = file;
    auto allUnknown = [&](LdMatch why, const QString &note) {
        result.values.assign(count, LdValue{why, 0});
        result.notes.append(note);
        return result;
    };
    if (file.isEmpty()) {
        QString none = m_path;
        none.replace(QStringLiteral("{chr}"), query.chromosome);
        result.lead = LdMatch::NoChromosome;
        return allUnknown(LdMatch::NoChromosome,
                          QStringLiteral("no reference panel file for chromosome %1 (%2)")
                              .arg(query.chromosome, none));
    }
    // The file stays open between calls and is opened again only when another chromosome leads to
    // another file. The samples are fixed for the panel's lifetime, so comparing the name is
    // enough.
    if (!m_open || m_open->file != file) {
        m_open = std::make_unique<Open>();
        const QString error = m_open->open(file, m_samples);
        if (!error.isEmpty()) {
            // Drops the half-opened object, so the next call tries again instead of finding the
            // same name and using it.
            m_open.reset();
            result.error = error;
            return result;
        }
    }
    Open &open = *m_open;
    result.notes = open.notes;
    result.samples = open.kept;

    const QByteArray sequence = open.sequenceName(query.chromosome);
    if (sequence.isEmpty()) {
        result.lead = LdMatch::NoChromosome;
        return allUnknown(LdMatch::NoChromosome,
                          QStringLiteral("chromosome %1 is not in %2")
                              .arg(query.chromosome, QFileInfo(file).fileName()));
    }
    const QString damaged =
        QStringLiteral("cannot be read in chromosome %1 from %2 to %3: the file or its index "
                       "is damaged");

    // The lead first, with its dosages; then every wanted record's r² with it in one pass.
    std::vector<Entry> leadEntries;
    const qint64 leadPos = query.lead.position;
    // Limited to 1 because scan() subtracts one to get the 0-based start.
    if (!open.scan(sequence, std::max<qint64>(leadPos, 1), std::max<qint64>(leadPos, 1), {leadPos},
                   nullptr, &leadEntries)) {
        result.error = fileError(file, damaged.arg(query.chromosome).arg(leadPos).arg(leadPos));
        return result;
    }
    std::size_t leadAt = 0;
    // The lead is then compared with itself: r² is NaN exactly when its dosages do not vary or no
    // sample has one.
    result.lead = matchVariant(leadEntries, 0, leadEntries.size(), query.lead, &leadAt);
    // A lead with no variation among the samples has no r² with anything.
    if (result.lead == LdMatch::Found &&
        (!leadEntries[leadAt].genotypes ||
         std::isnan(r2Of(leadEntries[leadAt].dosages, leadEntries[leadAt].dosages))))
        result.lead = LdMatch::NoVariation;
    // result.lead keeps the actual reason, while each variant gets LeadUnknown.
    if (result.lead != LdMatch::Found) {
        return allUnknown(LdMatch::LeadUnknown, QStringLiteral("the lead %1:%2: %3")
                                                    .arg(query.chromosome)
                                                    .arg(leadPos)
                                                    .arg(ldMatchText(result.lead)));
    }
    const Dosages lead = std::move(leadEntries[leadAt].dosages);

    std::vector<qint64> positions;
    positions.reserve(count);
    qint64 from = query.from;
    qint64 to = query.to;
    // The region is widened to cover every variant: with 100 to 200 and a variant at 250, the scan
    // runs to 250.
    for (const LdVariant &v : query.variants) {
        positions.push_back(v.position);
        from = std::min(from, v.position);
        to = std::max(to, v.position);
    }
    std::sort(positions.begin(), positions.end());
    // std::unique() removes only neighbouring duplicates, so the sort must come first; scan()
    // relies on the order as well.
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    std::vector<Entry> entries;
    // Without variants there is nothing to read, and the result has no values.
    if (!positions.empty() &&
        !open.scan(sequence, std::max<qint64>(from, 1), to, positions, &lead, &entries)) {
        result.error = fileError(file, damaged.arg(query.chromosome).arg(from).arg(to));
        return result;
    }
    // A sorted panel gives its records by position; sorting keeps the lookup right if not.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry &a, const Entry &b) { return a.position < b.position; });

    result.values.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const LdVariant &v = query.variants[i];
        // The two searches enclose all records at the variant's position; when there are none the
        // range is empty and the match is NotInPanel.
        const auto first =
            std::lower_bound(entries.begin(), entries.end(), v.position,
                             [](const Entry &e, qint64 p) { return e.position < p; });
        const auto last = std::upper_bound(first, entries.end(), v.position,
                                           [](qint64 p, const Entry &e) { return p < e.position; });
        std::size_t hit = 0;
        LdValue &value = result.values[i];
        value.match = matchVariant(entries, std::size_t(first - entries.begin()),
                                   std::size_t(last - entries.begin()), v, &hit);
        if (value.match == LdMatch::Found) {
            value.r2 = entries[hit].r2;
            // Found always comes with a real r². A matching record without usable genotypes still
            // has its initial NaN, so it too is reported as NoVariation.
            if (std::isnan(value.r2))
                value = LdValue{LdMatch::NoVariation, 0};
        }
    }
    return result;
}

LdResult computeLd(const QString &path, const LdQuery &query, const QStringList &samples)
{
    // Opens the file and its index for this one query; for several queries, one LdPanel kept alive
    // saves that work.
    LdPanel panel(path, samples);
    return panel.compute(query);
}

} // namespace quorvel
