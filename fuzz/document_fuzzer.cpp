// The document reader and writer on arbitrary bytes. The bytes are read as the
// editor opens a file (each line and CR LF after it) and saved again; they are
// also taken as UTF-16, as text typed into the editor, and saved. Besides
// crashes, it traps when the line split, the decoding or the encoding breaks
// what opening and saving rely on.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

#include "common/ansi_text_file.h"
#include "common/regular_file.h"

namespace {

void Require(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

const QString& DocumentPath() {
    static const QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                                       ? QStringLiteral("/dev/shm/ob-fuzz-document-XXXXXX")
                                       : QDir::tempPath() +
                                             QStringLiteral("/ob-fuzz-document-XXXXXX"));
    static const QString path = dir.filePath(QStringLiteral("song.mus"));
    return path;
}

qsizetype CodePoints(const QString& text) {
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!(text[i].isLowSurrogate() && i > 0 && text[i - 1].isHighSurrogate())) {
            ++count;
        }
    }
    return count;
}

// A text CP932 can hold is saved as bytes that read back without a fault, as
// many characters as it had (a wave dash comes back as its CP932 equivalent,
// one character for one), and that save again as the same bytes.
void CheckSavedText(const QString& text, const ob::AnsiEncodeResult& encoded) {
    if (!encoded.ok()) {
        Require(encoded.bytes.isEmpty() && !encoded.firstUnencodable.isEmpty());
        Require(text.contains(encoded.firstUnencodable));
        return;
    }
    Require(encoded.firstUnencodable.isEmpty());
    Require(encoded.bytes.size() <= 2 * text.size());
    bool malformed = true;
    const QString readBack = ob::DecodeAnsi(encoded.bytes, &malformed);
    Require(!malformed);
    Require(CodePoints(readBack) == CodePoints(text));
    const ob::AnsiEncodeResult again = ob::EncodeAnsi(readBack);
    Require(again.ok() && again.bytes == encoded.bytes);
}

void CheckFile(const QByteArray& bytes) {
    // Opening: every line, CR LF after each, the last one included.
    const QList<QByteArray> lines = ob::SplitAnsiLines(bytes);
    Require(lines.isEmpty() == bytes.isEmpty());
    QString text;
    bool malformed = false;
    for (const QByteArray& line : lines) {
        Require(!line.contains('\n'));
        bool lineMalformed = false;
        const QString decoded = ob::DecodeAnsi(line, &lineMalformed);
        Require(decoded.size() <= line.size());
        Require(!lineMalformed || decoded.contains(QChar(QChar::ReplacementCharacter)));
        malformed = malformed || lineMalformed;
        text += decoded;
        text += QStringLiteral("\r\n");
    }

    // The whole file decodes as its lines do: no character spans a line end.
    bool wholeMalformed = false;
    const QString whole = ob::DecodeAnsi(bytes, &wholeMalformed);
    Require(wholeMalformed == malformed);
    const QList<QByteArray> pieces = bytes.split('\n');
    const QStringList wholePieces = whole.split(u'\n');
    Require(pieces.size() == wholePieces.size());
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        Require(ob::DecodeAnsi(pieces[i]) == wholePieces[i]);
    }

    // The reader of files gives the same bytes.
    {
        QFile file(DocumentPath());
        Require(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        Require(file.write(bytes) == bytes.size());
    }
    const ob::RegularFileRead read = ob::ReadRegularFile(DocumentPath(), ob::kNoSizeCap);
    Require(read.ok() && read.bytes == bytes);

    // Saving the opened text: the text and one CR LF. A fault in the file shows
    // as U+FFFD, which CP932 cannot hold, so such a text is refused, never
    // written with a stand-in character.
    const ob::AnsiEncodeResult encoded = ob::EncodeAnsi(text);
    CheckSavedText(text, encoded);
    Require(encoded.ok() == !malformed);
    if (malformed) {
        Require(encoded.firstUnencodable == QString(QChar(QChar::ReplacementCharacter)));
    } else {
        Require(ob::DecodeAnsi(encoded.bytes) == text);
        Require(ob::SplitAnsiLines(encoded.bytes).size() == lines.size());
    }
    const ob::AnsiEncodeResult saved = ob::EncodeAnsiLines({text});
    Require(saved.ok() == encoded.ok());
    if (saved.ok()) {
        Require(saved.bytes == encoded.bytes + "\r\n");
    } else {
        Require(saved.failedItem == 0 && saved.error.contains(saved.firstUnencodable));
    }
}

// Text typed into the editor: any UTF-16, lone surrogates included.
void CheckTypedText(const QString& text) {
    CheckSavedText(text, ob::EncodeAnsi(text));
    const QStringList items = text.split(u'\n');
    const ob::AnsiEncodeResult saved = ob::EncodeAnsiLines(items);
    if (saved.ok()) {
        Require(ob::SplitAnsiLines(saved.bytes).size() == items.size());
    } else {
        Require(saved.failedItem >= 0 && saved.failedItem < items.size());
        Require(items[saved.failedItem].contains(saved.firstUnencodable));
        Require(saved.error.contains(saved.firstUnencodable));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    CheckFile(bytes);
    CheckTypedText(QString(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2));
    return 0;
}
