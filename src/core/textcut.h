#pragma once

#include <QByteArray>

namespace quorvel {

// The first maxBytes bytes of a UTF-8 text, shortened further where the cut would fall
// inside a multi-byte character, so that the result always decodes to whole characters.
QByteArray cutAtCharBoundary(const QByteArray &utf8, int maxBytes);

} // namespace quorvel
