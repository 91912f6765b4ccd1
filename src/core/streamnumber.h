#pragma once

// Numbers written exactly as a default QTextStream writes a double: six significant digits,
// trailing zeros dropped, the exponent form outside [1e-4, 1e6), C locale.

#include <QByteArray>

namespace quorvel {

// Room every text below needs: sign, six digits, point, "e", exponent sign and an exponent of
// up to 309 digits (the exponents of 10^-value for huge values), and the few bytes the
// writers store past the end of what they write.
inline constexpr int kMaxNumberChars = 330;

// A real in QTextStream's default form.
QByteArray streamNumber(double v);

// The p-value 10^-value in that form. Equals streamNumber(1 / pow(10, value)) wherever
// pow stays finite and the quotient is a normal double; beyond that it neither overflows
// nor underflows ("1e-400" for 400).
QByteArray pValueText(double value);

// The same texts written at `out`, which has room for kMaxNumberChars bytes. Return the end
// of the text. (For long tables, where a QByteArray for every number would cost more than
// writing it.)
char *writeStreamNumber(char *out, double v);
char *writePValueText(char *out, double value);

} // namespace quorvel
