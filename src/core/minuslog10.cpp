// -log10 of many doubles, the values of this system's std::log10, several at a time.
//
// The C library here (glibc 2.36, x86-64) computes log10(x) as
//     (log(m) * ivln10 + y * log10_2lo) + y * log10_2hi
// with x = m * 2^y, m in [0.5, 2), each operation rounded on its own; and log(m), on a
// processor with FMA and AVX2, with the table-driven algorithm of Arm's optimized-routines
// (MIT licence) in the exact sequence of fused and plain operations below. The constants and the
// table are that library's. Written out here without calls and branches, the compiler can run
// several values at a time; values the common path does not cover (zero, negative,
// subnormal, infinite, NaN, and m within about 6% of 1, where the library takes another
// polynomial) go to std::log10 itself.
//
// A different C library, or one that picks another variant of log on this processor, would
// give other values: the first call checks the written-out path against std::log10 on
// values that use every table entry, both signs of the exponent and the boundaries of the
// paths, and uses std::log10 alone if a single bit differs. This file is compiled without
// contraction of a * b + c into fused operations (CMakeLists.txt): only the fused operations
// written as std::fma are fused.

#include "minuslog10.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <immintrin.h>
#include <vector>

namespace quorvel {

namespace {

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QUORVEL_LOG10_WRITTEN_OUT 1

struct Entry
{
    std::uint64_t invc, logc;
};

// invc = 1/c and logc = log(c) for the 128 subintervals of [0.6875, 1.375).
constexpr Entry kTable[128] = {
    {0x3ff734f0c3e0de9fULL, 0xbfd7cc7f79e69000ULL}, {0x3ff713786a2ce91fULL, 0xbfd76feec20d0000ULL},
    {0x3ff6f26008fab5a0ULL, 0xbfd713e31351e000ULL}, {0x3ff6d1a61f138c7dULL, 0xbfd6b85b38287800ULL},
    {0x3ff6b1490bc5b4d1ULL, 0xbfd65d5590807800ULL}, {0x3ff69147332f0cbaULL, 0xbfd602d076180000ULL},
    {0x3ff6719f18224223ULL, 0xbfd5a8ca86909000ULL}, {0x3ff6524f99a51ed9ULL, 0xbfd54f4356035000ULL},
    {0x3ff63356aa8f24c4ULL, 0xbfd4f637c36b4000ULL}, {0x3ff614b36b9ddc14ULL, 0xbfd49da7fda85000ULL},
    {0x3ff5f66452c65c4cULL, 0xbfd445923989a800ULL}, {0x3ff5d867b5912c4fULL, 0xbfd3edf439b0b800ULL},
    {0x3ff5babccb5b90deULL, 0xbfd396ce448f7000ULL}, {0x3ff59d61f2d91a78ULL, 0xbfd3401e17bda000ULL},
    {0x3ff5805612465687ULL, 0xbfd2e9e2ef468000ULL}, {0x3ff56397cee76bd3ULL, 0xbfd2941b3830e000ULL},
    {0x3ff54725e2a77f93ULL, 0xbfd23ec58cda8800ULL}, {0x3ff52aff42064583ULL, 0xbfd1e9e129279000ULL},
    {0x3ff50f22dbb2bddfULL, 0xbfd1956d2b48f800ULL}, {0x3ff4f38f4734ded7ULL, 0xbfd141679ab9f800ULL},
    {0x3ff4d843cfde2840ULL, 0xbfd0edd094ef9800ULL}, {0x3ff4bd3ec078a3c8ULL, 0xbfd09aa518db1000ULL},
    {0x3ff4a27fc3e0258aULL, 0xbfd047e65263b800ULL}, {0x3ff4880524d48434ULL, 0xbfcfeb224586f000ULL},
    {0x3ff46dce1b192d0bULL, 0xbfcf474a7517b000ULL}, {0x3ff453d9d3391854ULL, 0xbfcea4443d103000ULL},
    {0x3ff43a2744b4845aULL, 0xbfce020d44e9b000ULL}, {0x3ff420b54115f8fbULL, 0xbfcd60a22977f000ULL},
    {0x3ff40782da3ef4b1ULL, 0xbfccc00104959000ULL}, {0x3ff3ee8f5d57fe8fULL, 0xbfcc202956891000ULL},
    {0x3ff3d5d9a00b4ce9ULL, 0xbfcb81178d811000ULL}, {0x3ff3bd60c010c12bULL, 0xbfcae2c9ccd3d000ULL},
    {0x3ff3a5242b75dab8ULL, 0xbfca45402e129000ULL}, {0x3ff38d22cd9fd002ULL, 0xbfc9a877681df000ULL},
    {0x3ff3755bc5847a1cULL, 0xbfc90c6d69483000ULL}, {0x3ff35dce49ad36e2ULL, 0xbfc87120a645c000ULL},
    {0x3ff34679984dd440ULL, 0xbfc7d68fb4143000ULL}, {0x3ff32f5cceffcb24ULL, 0xbfc73cb83c627000ULL},
    {0x3ff3187775a10d49ULL, 0xbfc6a39a9b376000ULL}, {0x3ff301c8373e3990ULL, 0xbfc60b3154b7a000ULL},
    {0x3ff2eb4ebb95f841ULL, 0xbfc5737d76243000ULL}, {0x3ff2d50a0219a9d1ULL, 0xbfc4dc7b8fc23000ULL},
    {0x3ff2bef9a8b7fd2aULL, 0xbfc4462c51d20000ULL}, {0x3ff2a91c7a0c1babULL, 0xbfc3b08abc830000ULL},
    {0x3ff293726014b530ULL, 0xbfc31b996b490000ULL}, {0x3ff27dfa5757a1f5ULL, 0xbfc2875490a44000ULL},
    {0x3ff268b39b1d3bbfULL, 0xbfc1f3b9f879a000ULL}, {0x3ff2539d838ff5bdULL, 0xbfc160c8252ca000ULL},
    {0x3ff23eb7aac9083bULL, 0xbfc0ce7f57f72000ULL}, {0x3ff22a012ba940b6ULL, 0xbfc03cdc49fea000ULL},
    {0x3ff2157996cc4132ULL, 0xbfbf57bdbc4b8000ULL}, {0x3ff201201dd2fc9bULL, 0xbfbe370896404000ULL},
    {0x3ff1ecf4494d480bULL, 0xbfbd17983ef94000ULL}, {0x3ff1d8f5528f6569ULL, 0xbfbbf9674ed8a000ULL},
    {0x3ff1c52311577e7cULL, 0xbfbadc79202f6000ULL}, {0x3ff1b17c74cb26e9ULL, 0xbfb9c0c3e7288000ULL},
    {0x3ff19e010c2c1ab6ULL, 0xbfb8a646b372c000ULL}, {0x3ff18ab07bb670bdULL, 0xbfb78d01b3ac0000ULL},
    {0x3ff1778a25efbcb6ULL, 0xbfb674f145380000ULL}, {0x3ff1648d354c31daULL, 0xbfb55e0e6d878000ULL},
    {0x3ff151b990275fddULL, 0xbfb4485cdea1e000ULL}, {0x3ff13f0ea432d24cULL, 0xbfb333d94d6aa000ULL},
    {0x3ff12c8b7210f9daULL, 0xbfb22079f8c56000ULL}, {0x3ff11a3028ecb531ULL, 0xbfb10e4698622000ULL},
    {0x3ff107fbda8434afULL, 0xbfaffa6c6ad20000ULL}, {0x3ff0f5ee0f4e6bb3ULL, 0xbfadda8d4a774000ULL},
    {0x3ff0e4065d2a9fceULL, 0xbfabbcece4850000ULL}, {0x3ff0d244632ca521ULL, 0xbfa9a1894012c000ULL},
    {0x3ff0c0a77ce2981aULL, 0xbfa788583302c000ULL}, {0x3ff0af2f83c636d1ULL, 0xbfa5715e67d68000ULL},
    {0x3ff09ddb98a01339ULL, 0xbfa35c8a49658000ULL}, {0x3ff08cabaf52e7dfULL, 0xbfa149e364154000ULL},
    {0x3ff07b9f2f4e28fbULL, 0xbf9e72c082eb8000ULL}, {0x3ff06ab58c358f19ULL, 0xbf9a55f152528000ULL},
    {0x3ff059eea5ecf92cULL, 0xbf963d62cf818000ULL}, {0x3ff04949cdd12c90ULL, 0xbf9228fb8caa0000ULL},
    {0x3ff038c6c6f0ada9ULL, 0xbf8c317b20f90000ULL}, {0x3ff02865137932a9ULL, 0xbf8419355daa0000ULL},
    {0x3ff0182427ea7348ULL, 0xbf781203c2ec0000ULL}, {0x3ff008040614b195ULL, 0xbf60040979240000ULL},
    {0x3fefe01ff726fa1aULL, 0x3f6feff384900000ULL}, {0x3fefa11cc261ea74ULL, 0x3f87dc41353d0000ULL},
    {0x3fef6310b081992eULL, 0x3f93cea3c4c28000ULL}, {0x3fef25f63ceeadcdULL, 0x3f9b9fc114890000ULL},
    {0x3feee9c8039113e7ULL, 0x3fa1b0d8ce110000ULL}, {0x3feeae8078cbb1abULL, 0x3fa58a5bd001c000ULL},
    {0x3fee741aa29d0c9bULL, 0x3fa95c8340d88000ULL}, {0x3fee3a91830a99b5ULL, 0x3fad276aef578000ULL},
    {0x3fee01e009609a56ULL, 0x3fb07598e598c000ULL}, {0x3fedca01e577bb98ULL, 0x3fb253f5e30d2000ULL},
    {0x3fed92f20b7c9103ULL, 0x3fb42edd8b380000ULL}, {0x3fed5cac66fb5cceULL, 0x3fb606598757c000ULL},
    {0x3fed272caa5ede9dULL, 0x3fb7da76356a0000ULL}, {0x3fecf26e3e6b2ccdULL, 0x3fb9ab434e1c6000ULL},
    {0x3fecbe6da2a77902ULL, 0x3fbb78c7bb0d6000ULL}, {0x3fec8b266d37086dULL, 0x3fbd431332e72000ULL},
    {0x3fec5894bd5d5804ULL, 0x3fbf0a3171de6000ULL}, {0x3fec26b533bb9f8cULL, 0x3fc067152b914000ULL},
    {0x3febf583eeece73fULL, 0x3fc147858292b000ULL}, {0x3febc4fd75db96c1ULL, 0x3fc2266ecdca3000ULL},
    {0x3feb951e0c864a28ULL, 0x3fc303d7a6c55000ULL}, {0x3feb65e2c5ef3e2cULL, 0x3fc3dfc33c331000ULL},
    {0x3feb374867c9888bULL, 0x3fc4ba366b7a8000ULL}, {0x3feb094b211d304aULL, 0x3fc5933928d1f000ULL},
    {0x3feadbe885f2ef7eULL, 0x3fc66acd2418f000ULL}, {0x3feaaf1d31603da2ULL, 0x3fc740f8ec669000ULL},
    {0x3fea82e63fd358a7ULL, 0x3fc815c0f51af000ULL}, {0x3fea5740ef09738bULL, 0x3fc8e92954f68000ULL},
    {0x3fea2c2a90ab4b27ULL, 0x3fc9bb3602f84000ULL}, {0x3fea01a01393f2d1ULL, 0x3fca8bed1c2c0000ULL},
    {0x3fe9d79f24db3c1bULL, 0x3fcb5b515c01d000ULL}, {0x3fe9ae2505c7b190ULL, 0x3fcc2967ccbcc000ULL},
    {0x3fe9852ef297ce2fULL, 0x3fccf635d5486000ULL}, {0x3fe95cbaeea44b75ULL, 0x3fcdc1bd3446c000ULL},
    {0x3fe934c69de74838ULL, 0x3fce8c01b8cfe000ULL}, {0x3fe90d4f2f6752e6ULL, 0x3fcf5509c0179000ULL},
    {0x3fe8e6528effd79dULL, 0x3fd00e6c121fb800ULL}, {0x3fe8bfce9fcc007cULL, 0x3fd071b80e93d000ULL},
    {0x3fe899c0dabec30eULL, 0x3fd0d46b9e867000ULL}, {0x3fe87427aa2317fbULL, 0x3fd13687334bd000ULL},
    {0x3fe84f00acb39a08ULL, 0x3fd1980d67234800ULL}, {0x3fe82a49e8653e55ULL, 0x3fd1f8ffe0cc8000ULL},
    {0x3fe8060195f40260ULL, 0x3fd2595fd7636800ULL}, {0x3fe7e22563e0a329ULL, 0x3fd2b9300914a800ULL},
    {0x3fe7beb377dcb5adULL, 0x3fd3187210436000ULL}, {0x3fe79baa679725c2ULL, 0x3fd377266dec1800ULL},
    {0x3fe77907f2170657ULL, 0x3fd3d54ffbaf3000ULL}, {0x3fe756cadbd6130cULL, 0x3fd432eee32fe000ULL},
};

// The table as two columns of doubles, for gathering.
struct Columns
{
    constexpr Columns()
    {
        for (int i = 0; i < 128; ++i) {
            invc[i] = std::bit_cast<double>(kTable[i].invc);
            logc[i] = std::bit_cast<double>(kTable[i].logc);
        }
    }
    double invc[128] = {};
    double logc[128] = {};
};

constexpr double bits(std::uint64_t u)
{
    return std::bit_cast<double>(u);
}

constexpr double kLn2Hi = bits(0x3fe62e42fefa3800ULL);
constexpr double kLn2Lo = bits(0x3d2ef35793c76730ULL);
constexpr double kA0 = bits(0xbfe0000000000001ULL);
constexpr double kA1 = bits(0x3fd555555551305bULL);
constexpr double kA2 = bits(0xbfcfffffffeb4590ULL);
constexpr double kA3 = bits(0x3fc999b324f10111ULL);
constexpr double kA4 = bits(0xbfc55575e506c89fULL);
constexpr double kLog10Of2Lo = bits(0x3d59fef311f12b36ULL);
constexpr double kInverseLn10 = bits(0x3fdbcb7b1526e50eULL);
constexpr double kLog10Of2Hi = bits(0x3fd34413509f6000ULL);

// -log10(x) for a positive normal x whose m is not near 1; `covered` false for any other x
// (the value is then of no use).
__attribute__((target("avx2,fma"), always_inline)) inline double writtenOut(double x, bool *covered)
{
    const std::uint64_t ix = std::bit_cast<std::uint64_t>(x);
    // Positive, normal and finite.
    const bool normal = ix - 0x0010000000000000ULL < 0x7ff0000000000000ULL - 0x0010000000000000ULL;
    // x = m * 2^y, m in [1, 2) for x >= 1 and in [0.5, 1) below.
    const std::int32_t k = std::int32_t(ix >> 52) - 1023;
    const std::int32_t below = k < 0 ? 1 : 0;
    const double y = double(k + below);
    const std::uint64_t im = (ix & 0x000fffffffffffffULL) | (std::uint64_t(0x3ff - below) << 52);
    // m within [1 - 2^-4, 1 + 0x1.09p-4) takes the library's other path.
    const bool nearOne = im - 0x3fee000000000000ULL < 0x0003090000000000ULL;
    *covered = normal && !nearOne;

    // log(m): m = z * 2^j, z near the centre c of one of the table's intervals.
    const std::uint64_t tmp = im - 0x3fe6000000000000ULL;
    const unsigned index = unsigned(tmp >> 45) & 127u;
    const std::int32_t j = std::int32_t(std::uint32_t(tmp >> 32)) >> 20;
    const std::uint64_t iz = im - (tmp & 0xfff0000000000000ULL);
    const double invc = bits(kTable[index].invc);
    const double logc = bits(kTable[index].logc);
    const double z = bits(iz);
    const double kd = double(j);
    const double w = std::fma(kd, kLn2Hi, logc);
    const double r = std::fma(z, invc, -1.0);
    const double t1 = std::fma(r, kA2, kA1);
    const double hi = r + w;
    const double r2 = r * r;
    double lo = (w - hi) + r;
    lo = std::fma(kd, kLn2Lo, lo);
    const double r3 = r * r2;
    const double t2 = std::fma(r, kA4, kA3);
    lo = std::fma(r2, kA0, lo);
    const double poly = std::fma(t2, r2, t1);
    const double log = std::fma(r3, poly, lo) + hi;

    return -((log * kInverseLn10 + y * kLog10Of2Lo) + y * kLog10Of2Hi);
}

#define QUORVEL_AVX2 __attribute__((target("avx2,fma"), always_inline)) inline

QUORVEL_AVX2 __m256i u(std::uint64_t c)
{
    return _mm256_set1_epi64x(std::int64_t(c));
}

QUORVEL_AVX2 __m256d d(double c)
{
    return _mm256_set1_pd(c);
}

// int64 to double, exact for |i| < 2^51.
QUORVEL_AVX2 __m256d toDouble(__m256i i)
{
    return _mm256_sub_pd(_mm256_castsi256_pd(_mm256_add_epi64(i, u(0x4338000000000000ULL))),
                         d(0x1.8p52));
}

// The same as writtenOut(), four values at a time.
__attribute__((target("avx2,fma"))) void writtenOutInPlace(double *v, qsizetype n)
{
    static constexpr Columns columns;
    qsizetype i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m256d x = _mm256_loadu_pd(v + i);
        const __m256i ix = _mm256_castpd_si256(x);
        const __m256i normal = _mm256_and_si256(_mm256_cmpgt_epi64(ix, u(0x000fffffffffffffULL)),
                                                _mm256_cmpgt_epi64(u(0x7ff0000000000000ULL), ix));
        const __m256i k = _mm256_sub_epi64(_mm256_srli_epi64(ix, 52), u(1023));
        const __m256i below = _mm256_cmpgt_epi64(_mm256_setzero_si256(), k); // -1 or 0
        const __m256d y = toDouble(_mm256_sub_epi64(k, below));
        const __m256i im =
            _mm256_or_si256(_mm256_and_si256(ix, u(0x000fffffffffffffULL)),
                            _mm256_slli_epi64(_mm256_add_epi64(u(0x3ff), below), 52));
        const __m256i nearOne = _mm256_and_si256(_mm256_cmpgt_epi64(im, u(0x3fedffffffffffffULL)),
                                                 _mm256_cmpgt_epi64(u(0x3ff1090000000000ULL), im));
        const __m256i covered = _mm256_andnot_si256(nearOne, normal);

        const __m256i tmp = _mm256_sub_epi64(im, u(0x3fe6000000000000ULL));
        const __m256i index = _mm256_and_si256(_mm256_srli_epi64(tmp, 45), u(127));
        const __m256i negative = _mm256_cmpgt_epi64(_mm256_setzero_si256(), tmp);
        const __m256i j =
            _mm256_sub_epi64(_mm256_srli_epi64(tmp, 52), _mm256_and_si256(negative, u(0x1000)));
        const __m256i iz = _mm256_sub_epi64(im, _mm256_and_si256(tmp, u(0xfff0000000000000ULL)));
        const __m256d invc = _mm256_i64gather_pd(columns.invc, index, 8);
        const __m256d logc = _mm256_i64gather_pd(columns.logc, index, 8);
        const __m256d z = _mm256_castsi256_pd(iz);
        const __m256d kd = toDouble(j);
        const __m256d w = _mm256_fmadd_pd(kd, d(kLn2Hi), logc);
        const __m256d r = _mm256_fmadd_pd(z, invc, d(-1.0));
        const __m256d t1 = _mm256_fmadd_pd(r, d(kA2), d(kA1));
        const __m256d hi = _mm256_add_pd(r, w);
        const __m256d r2 = _mm256_mul_pd(r, r);
        __m256d lo = _mm256_add_pd(_mm256_sub_pd(w, hi), r);
        lo = _mm256_fmadd_pd(kd, d(kLn2Lo), lo);
        const __m256d r3 = _mm256_mul_pd(r, r2);
        const __m256d t2 = _mm256_fmadd_pd(r, d(kA4), d(kA3));
        lo = _mm256_fmadd_pd(r2, d(kA0), lo);
        const __m256d poly = _mm256_fmadd_pd(t2, r2, t1);
        const __m256d log = _mm256_add_pd(_mm256_fmadd_pd(r3, poly, lo), hi);
        const __m256d log10 = _mm256_add_pd(
            _mm256_add_pd(_mm256_mul_pd(log, d(kInverseLn10)), _mm256_mul_pd(y, d(kLog10Of2Lo))),
            _mm256_mul_pd(y, d(kLog10Of2Hi)));
        _mm256_storeu_pd(v + i, _mm256_sub_pd(_mm256_setzero_pd(), log10));
        const int coveredLanes = _mm256_movemask_pd(_mm256_castsi256_pd(covered));
        if (coveredLanes != 0xf) {
            alignas(32) double original[4];
            _mm256_store_pd(original, x);
            for (int lane = 0; lane < 4; ++lane) {
                if (!(coveredLanes & (1 << lane)))
                    v[i + lane] = -std::log10(original[lane]);
            }
        }
    }
    for (; i < n; ++i) {
        bool covered;
        const double r = writtenOut(v[i], &covered);
        v[i] = covered ? r : -std::log10(v[i]);
    }
}

// Values that use every table entry, m on both sides of 1 and at the edges of the path near
// 1, exponents far apart, and p-values as files write them.
std::vector<double> checkValues()
{
    std::vector<double> values;
    for (int e : {-1074 + 60, -700, -300, -60, -17, -5, -2, -1, 0, 1, 7, 200, 1000}) {
        // Each table entry 8 times per exponent, with low mantissa bits set too.
        for (int i = 0; i < 1024; ++i)
            values.push_back(std::ldexp(1.0 + double(i) / 1024.0 + double(i) * 0x1p-45, e));
        for (double edge : {0.9375, 1.0 - 0x1p-52, 1.0, 1.0 + 0x1.09p-4, 0.6875, 1.375})
            values.push_back(std::ldexp(edge, e));
    }
    for (int k = 1; k <= 22; ++k) {
        for (int m = 1; m < 1000; m += 7)
            values.push_back(double(m) / std::pow(10.0, k));
    }
    return values;
}

bool sameAsLibrary()
{
    const std::vector<double> values = checkValues();
    std::vector<double> fast = values;
    writtenOutInPlace(fast.data(), qsizetype(fast.size()));
    for (size_t i = 0; i < values.size(); ++i) {
        if (std::bit_cast<std::uint64_t>(fast[i]) !=
            std::bit_cast<std::uint64_t>(-std::log10(values[i])))
            return false;
    }
    return true;
}

bool isUsable()
{
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") && sameAsLibrary();
}
#else
bool isUsable()
{
    return false;
}
#endif

bool usable()
{
    static const bool yes = isUsable();
    return yes;
}

} // namespace

void minusLog10InPlace(double *v, qsizetype n)
{
#ifdef QUORVEL_LOG10_WRITTEN_OUT
    if (usable()) {
        writtenOutInPlace(v, n);
        return;
    }
#endif
    for (qsizetype i = 0; i < n; ++i)
        v[i] = -std::log10(v[i]);
}

bool minusLog10Accelerated()
{
    return usable();
}

} // namespace quorvel
