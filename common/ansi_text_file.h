#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include "common/file_result.h"
#include "common/safe_file_writer.h"

namespace ob {

// Every text file of the system (play file, settings file, documents) is CP932,
// the Japanese ANSI code page, so files made on Japanese Windows open unchanged.

// Writes each item followed by CR LF. A failed write (a full disk, a text CP932
// cannot hold, no permission) leaves the old file whole.
FileResult WriteAnsiLines(const QString& path, const QStringList& items);

// CP932 bytes of a text; fails on a character CP932 cannot hold, never writes "?",
// and the reason names that character.
struct AnsiEncodeResult : FileResult {
    QByteArray bytes;
    QString firstUnencodable;   // the first character that has no CP932 form, when !ok
    qsizetype failedItem = -1;  // of EncodeAnsiLines: the item that holds it, when !ok
};
AnsiEncodeResult EncodeAnsi(QStringView text);

// Why a text could be neither decoded nor encoded: the system lacks the CP932
// converter. Only then does DecodeAnsi give an empty text for some bytes.
QString AnsiConverterMissing();

// Decodes CP932 bytes; malformed is set when a byte sequence was not CP932.
QString DecodeAnsi(const QByteArray& bytes, bool* malformed = nullptr);

// The first `maxLines` lines of a file (each without its end, as SplitAnsiLines
// gives them), each cut after `maxLineBytes` bytes. The rest of a cut line is
// skipped up to its end without being kept, and nothing after the last wanted line
// is read, so a huge file costs no more memory than the lines that are wanted.
// The settings file keeps a line's own bytes: it writes an unchanged line back as
// the bytes it was read from.
struct AnsiLinesReadResult : FileResult {
    QList<QByteArray> lines;
    bool cut = false;  // some line was longer than maxLineBytes
};
AnsiLinesReadResult ReadAnsiFileLines(const QString& path, int maxLines, qsizetype maxLineBytes);

// The lines of a file's bytes, each without its end (CR LF, LF, or none for the last);
// no lines for no bytes.
QList<QByteArray> SplitAnsiLines(const QByteArray& bytes);

// Each item and CR LF, as EncodeAnsi encodes it.
AnsiEncodeResult EncodeAnsiLines(const QStringList& items);

}  // namespace ob
