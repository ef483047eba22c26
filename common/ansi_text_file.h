#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include "common/safe_file_writer.h"

namespace ob {

// Every text file of the system (play file, settings file, documents) is CP932,
// the Japanese ANSI code page, so files made on Japanese Windows open unchanged.

struct AnsiReadResult {
    bool opened = false;     // the file existed and could be read
    QStringList lines;       // each line without its end (CR LF, LF, or none for the last)
    bool malformed = false;  // some bytes were not CP932; they decode as U+FFFD
    QString error;           // why the file could not be read, when !opened
};

// Reads the whole file and splits it into lines.
AnsiReadResult ReadAnsiLines(const QString& path);

// Writes each item followed by CR LF. A failed write (a full disk, a text CP932
// cannot hold, no permission) leaves the old file whole.
WriteResult WriteAnsiLines(const QString& path, const QStringList& items);

// CP932 bytes of a text; fails on a character CP932 cannot hold, never writes "?".
struct AnsiEncodeResult {
    bool ok = false;
    QByteArray bytes;
    QString firstUnencodable;  // the first character that has no CP932 form, when !ok
};
AnsiEncodeResult EncodeAnsi(QStringView text);

// Decodes CP932 bytes; malformed is set when a byte sequence was not CP932.
QString DecodeAnsi(const QByteArray& bytes, bool* malformed = nullptr);

// The lower steps of the two above, for a caller that keeps a line's own bytes
// (the settings file writes an unchanged line back as the bytes it was read from).
struct AnsiRawReadResult {
    bool opened = false;
    QByteArray bytes;  // the whole file
    QString error;     // Japanese, when !opened
};
AnsiRawReadResult ReadAnsiFile(const QString& path);

// The first `maxLines` lines of a file (each without its end, as SplitAnsiLines
// gives them), each cut after `maxLineBytes` bytes. The rest of a cut line is
// skipped up to its end without being kept, and nothing after the last wanted line
// is read, so a huge file costs no more memory than the lines that are wanted.
struct AnsiLinesReadResult {
    bool opened = false;
    QList<QByteArray> lines;
    bool cut = false;  // some line was longer than maxLineBytes
    QString error;     // Japanese, when !opened
};
AnsiLinesReadResult ReadAnsiFileLines(const QString& path, int maxLines, qsizetype maxLineBytes);

// The lines of a file's bytes, each without its end (CR LF, LF, or none for the last);
// no lines for no bytes.
QList<QByteArray> SplitAnsiLines(const QByteArray& bytes);

struct AnsiEncodeLinesResult {
    bool ok = false;
    QByteArray bytes;           // each item and CR LF
    qsizetype failedItem = -1;  // the first item CP932 cannot hold, when !ok
    QString firstUnencodable;
    QString error;  // Japanese, names the character
};
AnsiEncodeLinesResult EncodeAnsiLines(const QStringList& items);

}  // namespace ob
