// r² with a lead from a reference panel of the 1000 Genomes' size: 2,504 samples, a ±500 kb
// region of 15,000 variants (and as many around it, outside the region), phased GT as the
// phase 3 files have them. The panel is generated into a temporary folder as a bgzip VCF with
// its .tbi and as a BCF with its .csi; the benchmark prints the time of a first query (opening
// the file, its header and index) and of the next ones on the same panel.
//
//   bench_ld [samples] [variants in the region] [folder to keep the panel in and reuse]

#include "benchutil.h"
#include "ldpanel.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <htslib/bgzf.h>
#include <htslib/hts.h>
#include <htslib/tbx.h>
#include <htslib/vcf.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

struct Random
{
    std::uint64_t state = 0x9e3779b97f4a7c15ull;
    std::uint64_t next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
    bool chance(unsigned perMille) { return next() % 1000 < perMille; }
};

constexpr qint64 kCentre = 50'000'000;

// Writes the panel: `inRegion` variants evenly over centre ± 500 kb, and as many again spread
// over the 2 Mb on either side. Haplotypes drift from one variant to the next (each flips with
// a chance of 3 in 1,000), so that neighbours are in strong LD and far ones are not.
std::vector<quorvel::LdVariant> writePanel(const QString &path, int samples, int inRegion)
{
    // With no path, only the variants of the region (a panel kept from an earlier run).
    const QByteArray name = path.toLocal8Bit();
    BGZF *fp = path.isEmpty() ? nullptr : bgzf_open(name.constData(), "w");
    if (fp)
        bgzf_mt(fp, 2, 256);
    QByteArray text = "##fileformat=VCFv4.2\n##contig=<ID=1,length=249250621>\n"
                      "##INFO=<ID=AC,Number=A,Type=Integer,Description=\"Allele count\">\n"
                      "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
                      "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT";
    for (int s = 0; s < samples; ++s)
        text += "\tHG" + QByteArray::number(10000 + s);
    text += '\n';
    bool written = !fp || bgzf_write(fp, text.constData(), std::size_t(text.size())) == text.size();

    Random random;
    std::vector<char> haplotypes(std::size_t(2 * samples));
    for (char &h : haplotypes)
        h = random.chance(300);
    std::vector<quorvel::LdVariant> region;
    const int total = 3 * inRegion;
    const char *bases = "ACGT";
    QByteArray line;
    line.reserve(4 * samples + 100);
    for (int v = 0; v < total; ++v) {
        qint64 pos = 0;
        if (v < inRegion)
            pos = kCentre - 2'500'000 + qint64(v) * 2'000'000 / inRegion;
        else if (v < 2 * inRegion)
            pos = kCentre - 500'000 + qint64(v - inRegion) * 1'000'000 / inRegion;
        else
            pos = kCentre + 500'001 + qint64(v - 2 * inRegion) * 2'000'000 / inRegion;
        const char ref = bases[v % 4];
        const char alt = bases[(v % 4 + 1 + (v / 4) % 3) % 4]; // never the reference
        for (char &h : haplotypes) {
            if (random.chance(3))
                h = char(1 - h);
        }
        if (v >= inRegion && v < 2 * inRegion)
            region.push_back(quorvel::LdVariant{pos, QByteArray(1, ref), QByteArray(1, alt)});
        if (!fp)
            continue;
        line =
            "1\t" + QByteArray::number(pos) + "\t.\t" + ref + '\t' + alt + "\t100\tPASS\tAC=1\tGT";
        for (int s = 0; s < samples; ++s) {
            const char g[4] = {'\t', char('0' + haplotypes[std::size_t(2 * s)]), '|',
                               char('0' + haplotypes[std::size_t(2 * s + 1)])};
            line.append(g, 4);
        }
        line += '\n';
        written =
            written && bgzf_write(fp, line.constData(), std::size_t(line.size())) == line.size();
    }
    if (fp && (bgzf_close(fp) != 0 || !written ||
               tbx_index_build(name.constData(), 0, &tbx_conf_vcf) != 0))
        std::fprintf(stderr, "bench_ld: cannot write %s\n", name.constData());
    return region;
}

void writeBcf(const QString &vcfPath, const QString &bcfPath)
{
    const QByteArray in = vcfPath.toLocal8Bit();
    const QByteArray out = bcfPath.toLocal8Bit();
    htsFile *src = hts_open(in.constData(), "r");
    bcf_hdr_t *hdr = bcf_hdr_read(src);
    htsFile *dst = hts_open(out.constData(), "wb");
    hts_set_threads(dst, 2);
    if (bcf_hdr_write(dst, hdr) != 0)
        std::fprintf(stderr, "bench_ld: cannot write %s\n", out.constData());
    bcf1_t *rec = bcf_init();
    while (bcf_read(src, hdr, rec) == 0) {
        if (bcf_write(dst, hdr, rec) != 0)
            break;
    }
    bcf_destroy(rec);
    bcf_hdr_destroy(hdr);
    hts_close(src);
    if (hts_close(dst) != 0 || bcf_index_build(out.constData(), 14) != 0)
        std::fprintf(stderr, "bench_ld: cannot write %s\n", out.constData());
}

void run(const char *kind, const QString &file, const std::vector<quorvel::LdVariant> &variants)
{
    quorvel::LdQuery query;
    query.chromosome = QStringLiteral("chr1");
    query.from = kCentre - 500'000;
    query.to = kCentre + 500'000;
    query.variants = variants;
    query.lead = variants[variants.size() / 2];

    QElapsedTimer timer;
    timer.start();
    const std::clock_t cpuStart = std::clock();
    quorvel::LdPanel panel(file);
    quorvel::LdResult result = panel.compute(query);
    const double first = timer.nsecsElapsed() / 1e6;
    const double firstCpu = double(std::clock() - cpuStart) * 1000.0 / CLOCKS_PER_SEC;
    if (!result.error.isEmpty()) {
        std::fprintf(stderr, "bench_ld: %s\n", qPrintable(result.error));
        return;
    }
    int known = 0, strong = 0;
    for (const quorvel::LdValue &v : result.values) {
        known += v.known();
        strong += v.known() && v.r2 >= 0.8;
    }
    // Other leads on the same open panel, as a regional view moving its lead would ask.
    // The processor time is printed too: on a shared machine the wall time also counts the
    // time others' work takes the cores away.
    double nextCpu = 1e300;
    const double next = bench::bestMs(5, [&] {
        const std::clock_t start = std::clock();
        query.lead = variants[std::size_t(known + 7 * strong) % variants.size()];
        result = panel.compute(query);
        nextCpu = std::min(nextCpu, double(std::clock() - start) * 1000.0 / CLOCKS_PER_SEC);
    });
    std::printf("%s (%.1f MiB): first query %.1f ms (cpu %.1f ms), next queries %.1f ms (cpu "
                "%.1f ms, best of 5); %zu variants: %d known, %d with r2 >= 0.8; peak %.0f MiB\n",
                kind, QFileInfo(file).size() / 1048576.0, first, firstCpu, next, nextCpu,
                variants.size(), known, strong, bench::peakMiB());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int samples = argc > 1 ? QByteArray(argv[1]).toInt() : 2504;
    const int inRegion = argc > 2 ? QByteArray(argv[2]).toInt() : 15000;
    QTemporaryDir temporary;
    const QDir dir(argc > 3 ? QString::fromLocal8Bit(argv[3]) : temporary.path());
    const QString vcf = dir.filePath(QStringLiteral("ALL.chr1.vcf.gz"));
    const QString bcfFile = dir.filePath(QStringLiteral("ALL.chr1.bcf"));
    QElapsedTimer timer;
    timer.start();
    const bool reuse = argc > 3 && QFileInfo::exists(bcfFile + QStringLiteral(".csi"));
    const std::vector<quorvel::LdVariant> variants =
        writePanel(reuse ? QString() : vcf, samples, inRegion);
    if (!reuse)
        writeBcf(vcf, bcfFile);
    std::printf(
        "panel: %d samples, %d variants in centre +-500 kb (%d in all), written in %.1f s\n",
        samples, inRegion, 3 * inRegion, timer.nsecsElapsed() / 1e9);
    run("VCF", vcf, variants);
    run("BCF", bcfFile, variants);
    return 0;
}
