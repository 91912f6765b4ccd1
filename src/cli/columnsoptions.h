#pragma once

// The options that choose a file's columns: --columns, --neglog10, --delimiter, --format, for
// the window and for --plot, and --choose-columns, which opens the window's columns dialog.

#include "options.h"

namespace quorvel::cli {

Feature columnsFeature();

} // namespace quorvel::cli
