#pragma once

// Powers of ten as doubles, for reading and writing decimal numbers.

namespace quorvel {

inline constexpr int kMinPowerOfTen = -22;
inline constexpr int kMaxPowerOfTen = 44;

// 10^n for n from kMinPowerOfTen to kMaxPowerOfTen, each the double nearest to it. From 10^0
// to 10^22 they are exact, so one multiplication or division by them rounds correctly.
inline constexpr double kPowersOfTen[] = {
    1e-22, 1e-21, 1e-20, 1e-19, 1e-18, 1e-17, 1e-16, 1e-15, 1e-14, 1e-13, 1e-12, 1e-11, 1e-10, 1e-9,
    1e-8,  1e-7,  1e-6,  1e-5,  1e-4,  1e-3,  1e-2,  1e-1,  1e0,   1e1,   1e2,   1e3,   1e4,   1e5,
    1e6,   1e7,   1e8,   1e9,   1e10,  1e11,  1e12,  1e13,  1e14,  1e15,  1e16,  1e17,  1e18,  1e19,
    1e20,  1e21,  1e22,  1e23,  1e24,  1e25,  1e26,  1e27,  1e28,  1e29,  1e30,  1e31,  1e32,  1e33,
    1e34,  1e35,  1e36,  1e37,  1e38,  1e39,  1e40,  1e41,  1e42,  1e43,  1e44};
static_assert(sizeof kPowersOfTen / sizeof kPowersOfTen[0] == kMaxPowerOfTen - kMinPowerOfTen + 1);

// 10^n, n from kMinPowerOfTen to kMaxPowerOfTen.
constexpr double powerOfTen(int n)
{
    return kPowersOfTen[n - kMinPowerOfTen];
}

} // namespace quorvel
