/*
 * Builds the gutter text from the number of rows each editor line takes.
 */
#include "host/line_numbers.h"

QString BuildGutterText(std::span<const int> rowsPerLine) {
    QString text;
    text.reserve(static_cast<qsizetype>(rowsPerLine.size()) * 6);
    int number = 0;
    for (int rows : rowsPerLine) {
        text += QString::number(++number);
        // A count below 1 still gives one row. Example: {1, 3} gives "1\r\n2\r\n\r\n\r\n".
        for (int row = 0; row < std::max(rows, 1); ++row) {
            text += QStringLiteral("\r\n");
        }
    }
    return text;
}
