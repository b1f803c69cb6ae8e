#pragma once
// The gutter's text: one number per editor line, each followed by CR LF. A
// line that the editor wraps onto several rows gets an empty gutter row for
// each extra row, so the numbers stay beside their lines.

#include <span>

#include <QString>

// `rowsPerLine` holds the number of rows of each line (at least one line).
QString BuildGutterText(std::span<const int> rowsPerLine);
