// Writes a synthetic association-results file: gendata <rows> <out file> [seed]
//
// <rows> is a count, with k or M for thousands or millions: 10M, 50M, 100M (up to 500M, a
// tenth of a row for each base of the genome and twice the rows the reader takes at most).
//
// Tab-delimited with the header "chr\tpos\tpval"; chromosomes 1 to 22 in order, each with rows
// in proportion to its real length and at ascending positions; p-values uniform on (0, 1)
// printed with 4 significant digits, except around a few peaks whose tops go down to 1e-30.
// The same arguments always give the same file.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr long long kMaxRows = 500'000'000;

// "100M", "50000000", "250k": the count, or -1 when the text is not one.
long long parseRows(const char *text)
{
    char *end = nullptr;
    const double count = std::strtod(text, &end);
    if (end == text)
        return -1;
    double scale = 1;
    if (*end == 'k' || *end == 'K')
        scale = 1e3;
    else if (*end == 'M' || *end == 'm')
        scale = 1e6;
    if (scale != 1)
        ++end;
    const double rows = count * scale;
    if (*end != '\0' || !(rows >= 0) || rows > 1e18 || rows != std::floor(rows))
        return -1;
    return (long long)rows;
}

// Chromosome lengths of the human reference genome (GRCh37), in base pairs.
constexpr long long kLengths[22] = {
    249250621, 243199373, 198022430, 191154276, 180915260, 171115067, 159138663, 146364022,
    141213431, 135534747, 135006516, 133851895, 115169878, 107349540, 102531392, 90354753,
    81195210,  78077248,  59128983,  63025520,  48129895,  51304566};

struct Peak
{
    long long row; // the row at the top of the peak
    double height; // -log10 of the p-value at the top
    double width;  // in rows
};

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: gendata <rows> <out file> [seed]\n");
        return 2;
    }
    const long long rows = parseRows(argv[1]);
    const unsigned long long seed = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 20240611ULL;
    if (rows < 0) {
        std::fprintf(stderr, "gendata: %s is not a row count (such as 1000000, 250k, 100M)\n",
                     argv[1]);
        return 2;
    }
    if (rows < 22 || rows > kMaxRows) {
        std::fprintf(stderr, "gendata: 22 to %lld rows\n", kMaxRows);
        return 2;
    }
    std::FILE *out = std::fopen(argv[2], "wb");
    if (!out) {
        std::perror(argv[2]);
        return 1;
    }
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);

    long long total = 0;
    for (long long length : kLengths)
        total += length;
    std::vector<long long> perChromosome(22);
    long long assigned = 0;
    for (int c = 0; c < 22; ++c) {
        perChromosome[c] = std::max(1LL, rows * kLengths[c] / total);
        assigned += perChromosome[c];
    }
    perChromosome[0] += rows - assigned;

    // A few peaks, the highest reaching 1e-30; their width grows slowly with the row count.
    std::vector<Peak> peaks;
    const int peakCount = 8;
    const double width = 3.0 + double(rows) / 400000.0;
    for (int k = 0; k < peakCount; ++k) {
        const double height = k == 0 ? 30.0 : 8.0 + 16.0 * uniform(rng);
        peaks.push_back({(long long)(uniform(rng) * double(rows)), height, width});
    }
    std::sort(peaks.begin(), peaks.end(),
              [](const Peak &a, const Peak &b) { return a.row < b.row; });

    std::vector<char> buffer;
    buffer.reserve(1 << 20);
    auto flush = [&] {
        std::fwrite(buffer.data(), 1, buffer.size(), out);
        buffer.clear();
    };
    auto append = [&](const char *text, int n) { buffer.insert(buffer.end(), text, text + n); };
    append("chr\tpos\tpval\n", 13);

    long long row = 0;
    char line[96];
    for (int c = 0; c < 22; ++c) {
        const long long n = perChromosome[c];
        const double gap = double(kLengths[c]) / double(n);
        long long position = 0;
        for (long long i = 0; i < n; ++i, ++row) {
            position += 1 + (long long)(uniform(rng) * (2.0 * gap - 1.0));
            double minusLog10 = -std::log10(1.0 - uniform(rng)); // p uniform on (0, 1]
            for (const Peak &peak : peaks) {
                const double d = double(row - peak.row) / peak.width;
                if (d > -4 && d < 4) {
                    const double top =
                        peak.height * std::exp(-d * d) * (0.75 + 0.25 * uniform(rng));
                    minusLog10 = std::max(minusLog10, row == peak.row ? peak.height : top);
                }
            }
            const double p = std::pow(10.0, -minusLog10);
            const int length =
                std::snprintf(line, sizeof line, "%d\t%lld\t%.4g\n", c + 1, position, p);
            append(line, length);
            if (buffer.size() > (1 << 20) - 128)
                flush();
        }
    }
    flush();
    if (std::fclose(out) != 0) {
        std::perror(argv[2]);
        return 1;
    }
    return 0;
}
