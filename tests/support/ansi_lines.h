#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "common/ansi_text_file.h"
#include "common/file_result.h"
#include "common/regular_file.h"

namespace ob::test {

// A text file of the application read back line by line: each line without its
// end, decoded on its own; malformed when some bytes were not CP932.
struct AnsiLines : FileResult {
    QStringList lines;
    bool malformed = false;
};

inline AnsiLines ReadAnsiLines(const QString& path) {
    AnsiLines result;
    const RegularFileRead read = ReadRegularFile(path, kNoSizeCap);
    result.error = read.error;
    for (const QByteArray& line : SplitAnsiLines(read.bytes)) {
        bool malformed = false;
        result.lines.append(DecodeAnsi(line, &malformed));
        result.malformed = result.malformed || malformed;
    }
    return result;
}

}  // namespace ob::test
