#pragma once

// The options of the plot mode: which view, its size and looks, the table and the log.

#include "options.h"

namespace quorvel::cli {

Feature plotFeature();

// "FROM-TO" with FROM <= TO, both non-negative integers; the message of what is wrong, or
// an empty string. `option` names the option in the message.
QString readStretch(const QString &option, const QString &text, int *from, int *to);

// "WxH" with each side from 1 to kMaxSide.
QString readSize(const QString &text, QSize *size);

} // namespace quorvel::cli
