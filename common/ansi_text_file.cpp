#include "common/ansi_text_file.h"

#include <iconv.h>

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "common/quoted_text.h"
#include "common/regular_file.h"

namespace ob {

namespace {

// glibc's "CP932" is the Windows code page, with the NEC and IBM extensions and
// with 0x1A, 0x1C and 0x7F as themselves. ICU's "Shift_JIS" (behind Qt's
// QStringDecoder) swaps those three control codes, and glibc's "SHIFT_JIS" lacks
// the extensions, so neither of them is used.
constexpr const char* kCodePage = "CP932";

const char* Utf16Name() {
    return QSysInfo::ByteOrder == QSysInfo::LittleEndian ? "UTF-16LE" : "UTF-16BE";
}

class Converter {
  public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Converter() {
        if (valid()) {
            iconv_close(m_cd);
        }
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t handle() const { return m_cd; }

  private:
    iconv_t m_cd;
};

bool IsLeadByte(unsigned char b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}
bool IsTrailByte(unsigned char b) {
    return b >= 0x40 && b <= 0xFC && b != 0x7F;
}

bool IsAscii(const char* data, qsizetype size) {
    for (qsizetype i = 0; i < size; ++i) {
        if (static_cast<unsigned char>(data[i]) >= 0x80) {
            return false;
        }
    }
    return true;
}

// The decoding of every CP932 byte and byte pair, asked of iconv once: a table
// lookup per character reads a large file several times faster than iconv does.
class DecodeTable {
  public:
    static constexpr char16_t kInvalid = 0xFFFF;  // a noncharacter, never in CP932

    DecodeTable() {
        m_single.fill(kInvalid);
        m_pair.fill(kInvalid);
        const Converter converter(Utf16Name(), kCodePage);
        if (!converter.valid()) {
            return;
        }
        m_valid = true;
        for (int b = 0; b < 256; ++b) {
            if (IsLeadByte(static_cast<unsigned char>(b))) {
                for (int t = 0x40; t <= 0xFC; ++t) {
                    const char bytes[2] = {static_cast<char>(b), static_cast<char>(t)};
                    m_pair[static_cast<std::size_t>(b << 8 | t)] =
                        DecodeOne(converter.handle(), bytes, 2);
                }
            } else {
                const char byte = static_cast<char>(b);
                m_single[static_cast<std::size_t>(b)] = DecodeOne(converter.handle(), &byte, 1);
            }
        }
    }

    bool valid() const { return m_valid; }
    char16_t single(unsigned char b) const { return m_single[b]; }
    char16_t pair(unsigned char lead, unsigned char trail) const {
        return m_pair[static_cast<std::size_t>(lead << 8 | trail)];
    }

  private:
    static char16_t DecodeOne(iconv_t cd, const char* bytes, std::size_t size) {
        char16_t unit[2] = {};
        char* in = const_cast<char*>(bytes);
        char* out = reinterpret_cast<char*>(unit);
        std::size_t inLeft = size;
        std::size_t outLeft = sizeof unit;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1) ||
            inLeft != 0 || outLeft != sizeof unit - sizeof(char16_t)) {
            return kInvalid;
        }
        return unit[0];
    }

    bool m_valid = false;
    std::array<char16_t, 256> m_single{};
    std::array<char16_t, 0x10000> m_pair{};
};

const DecodeTable& Cp932DecodeTable() {
    static const DecodeTable table;
    return table;
}

// Decodes CP932 bytes. Every CP932 character is one byte or two and one UTF-16
// unit, and a malformed byte or pair becomes one U+FFFD, so the text never has
// more units than the input has bytes.
QString Decode(const DecodeTable& table, const char* data, qsizetype size, bool& malformed) {
    if (IsAscii(data, size)) {
        return QString::fromLatin1(data, size);
    }
    QString text(size, Qt::Uninitialized);
    QChar* out = text.data();
    const auto* in = reinterpret_cast<const unsigned char*>(data);
    const auto* const end = in + size;
    while (in < end) {
        const unsigned char b = *in;
        if (b < 0x80) {
            *out++ = QChar(b);
            ++in;
            continue;
        }
        const bool lead = IsLeadByte(b);
        const char16_t unit = !lead          ? table.single(b)
                              : in + 1 < end ? table.pair(b, in[1])
                                             : DecodeTable::kInvalid;
        if (unit != DecodeTable::kInvalid) {
            *out++ = QChar(unit);
            in += lead ? 2 : 1;
            continue;
        }
        // A lead byte with a trail byte that maps to nothing is one unknown
        // character; any other byte that is not CP932 is one on its own.
        *out++ = QChar(QChar::ReplacementCharacter);
        in += (lead && in + 1 < end && IsTrailByte(in[1])) ? 2 : 1;
        malformed = true;
    }
    text.truncate(out - text.constData());
    return text;
}

// Calls fn(begin, end) for each line of `bytes` without its end. 0x0A and 0x0D
// are never the second byte of a CP932 character, so the bytes can be split
// before they are decoded.
template <typename Fn>
void ForEachLine(const QByteArray& bytes, Fn fn) {
    const char* data = bytes.constData();
    const char* const end = data + bytes.size();
    while (data < end) {
        const auto* lf = static_cast<const char*>(std::memchr(data, '\n', end - data));
        const char* textEnd = lf != nullptr ? lf : end;
        if (lf != nullptr && textEnd > data && textEnd[-1] == '\r') {
            --textEnd;
        }
        fn(data, textEnd);
        data = lf != nullptr ? lf + 1 : end;
    }
}

QString CharacterCodePoint(QStringView character) {
    const char32_t code =
        character.size() == 2 && character[0].isHighSurrogate() && character[1].isLowSurrogate()
            ? QChar::surrogateToUcs4(character[0], character[1])
            : character[0].unicode();
    return CodePointText(code);
}

// glibc's iconv drops the tag characters U+E0000..U+E007F without a word instead
// of refusing them (CP932 has none), so they are looked for before it runs.
qsizetype FirstTagCharacter(QStringView text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i].unicode() == 0xDB40 && text[i + 1].unicode() >= 0xDC00 &&
            text[i + 1].unicode() <= 0xDC7F) {
            return i;
        }
    }
    return -1;
}

// Appends the CP932 bytes of `text` to `bytes`; on a character CP932 cannot hold,
// stops and returns that character.
bool EncodeInto(iconv_t cd, QStringView text, QByteArray& bytes, QString& unencodable) {
    const auto* units = reinterpret_cast<const char*>(text.utf16());
    if (text.size() == 0) {
        return true;
    }
    bool ascii = true;
    for (const QChar c : text) {
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (!ascii) {
        const qsizetype tag = FirstTagCharacter(text);
        if (tag >= 0) {
            if (EncodeInto(cd, text.left(tag), bytes, unencodable)) {
                unencodable = text.mid(tag, 2).toString();
            }
            return false;
        }
    }
    const qsizetype start = bytes.size();
    if (ascii) {
        bytes.resize(start + text.size());
        char* out = bytes.data() + start;
        for (const QChar c : text) {
            *out++ = static_cast<char>(c.unicode());
        }
        return true;
    }
    // At most two bytes per UTF-16 unit.
    bytes.resize(start + 2 * text.size());
    char* in = const_cast<char*>(units);
    std::size_t inLeft = static_cast<std::size_t>(text.size()) * sizeof(char16_t);
    char* out = bytes.data() + start;
    std::size_t outLeft = static_cast<std::size_t>(2 * text.size());
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    const std::size_t rc = iconv(cd, &in, &inLeft, &out, &outLeft);
    bytes.truncate(out - bytes.constData());
    if (rc != static_cast<std::size_t>(-1)) {
        return true;
    }
    const qsizetype at = (in - units) / static_cast<std::ptrdiff_t>(sizeof(char16_t));
    const qsizetype length =
        (text[at].isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate()) ? 2
                                                                                              : 1;
    unencodable = text.mid(at, length).toString();
    return false;
}

QString UnencodableMessage(const QString& character) {
    return QStringLiteral("文字「%1」（%2）はShift_JIS（CP932）で書けないため、保存できません。")
        .arg(character, CharacterCodePoint(character));
}

}  // namespace

AnsiEncodeResult EncodeAnsi(QStringView text) {
    AnsiEncodeResult result;
    const Converter converter(kCodePage, Utf16Name());
    if (!converter.valid()) {
        result.error = AnsiConverterMissing();
        return result;
    }
    if (!EncodeInto(converter.handle(), text, result.bytes, result.firstUnencodable)) {
        result.bytes.clear();
        result.error = UnencodableMessage(result.firstUnencodable);
    }
    return result;
}

QString AnsiConverterMissing() {
    return QStringLiteral("文字コードCP932の変換が使えません。");
}

QString DecodeAnsi(const QByteArray& bytes, bool* malformed) {
    bool bad = false;
    QString text;
    if (IsAscii(bytes.constData(), bytes.size())) {
        text = QString::fromLatin1(bytes);
    } else {
        const DecodeTable& table = Cp932DecodeTable();
        if (table.valid()) {
            text = Decode(table, bytes.constData(), bytes.size(), bad);
        }
    }
    if (malformed != nullptr) {
        *malformed = bad;
    }
    return text;
}

QList<QByteArray> SplitAnsiLines(const QByteArray& bytes) {
    QList<QByteArray> lines;
    ForEachLine(bytes, [&](const char* begin, const char* end) {
        lines.append(QByteArray(begin, end - begin));
    });
    return lines;
}

namespace {

QString ReadFailure(const QString& path, const QFile& file) {
    return QStringLiteral("ファイル「%1」を読み込めません（%2）。")
        .arg(QDir::toNativeSeparators(path), file.errorString());
}

}  // namespace

AnsiLinesReadResult ReadAnsiFileLines(const QString& path, int maxLines, qsizetype maxLineBytes) {
    AnsiLinesReadResult result;
    QFile file;
    const RegularFileRead opened = OpenRegularFile(path, kNoSizeCap, file);
    if (opened.status != RegularFileStatus::Read) {
        result.error = opened.error;
        return result;
    }
    // One byte more than a line may keep, for the CR of a CR LF end.
    const qsizetype held = maxLineBytes + 1;
    QByteArray line;
    bool overlong = false;  // bytes of this line were dropped
    const auto endLine = [&](bool atLineFeed) {
        if (atLineFeed && !overlong && line.endsWith('\r')) {
            line.chop(1);
        }
        if (overlong || line.size() > maxLineBytes) {
            line.truncate(maxLineBytes);
            result.cut = true;
        }
        result.lines.append(line);
        line = QByteArray();
        overlong = false;
    };

    std::array<char, 64 * 1024> buffer{};
    while (result.lines.size() < maxLines) {
        const qint64 got = file.read(buffer.data(), static_cast<qint64>(buffer.size()));
        if (got < 0) {
            result.lines.clear();
            result.error = ReadFailure(path, file);
            return result;
        }
        if (got == 0) {
            break;
        }
        const char* data = buffer.data();
        const char* const end = data + got;
        while (data < end && result.lines.size() < maxLines) {
            const auto* lf = static_cast<const char*>(std::memchr(data, '\n', end - data));
            const char* const pieceEnd = lf != nullptr ? lf : end;
            if (!overlong) {
                const qsizetype room = held - line.size();
                const qsizetype piece = pieceEnd - data;
                line.append(data, std::min(room, piece));
                overlong = piece > room;
            }
            if (lf == nullptr) {
                break;
            }
            endLine(true);
            data = lf + 1;
        }
    }
    if (result.lines.size() < maxLines && (!line.isEmpty() || overlong)) {
        endLine(false);
    }
    return result;
}

AnsiEncodeResult EncodeAnsiLines(const QStringList& items) {
    AnsiEncodeResult result;
    const Converter converter(kCodePage, Utf16Name());
    if (!converter.valid()) {
        result.error = AnsiConverterMissing();
        return result;
    }
    qsizetype total = 0;
    for (const QString& item : items) {
        total += item.size() + 2;
    }
    result.bytes.reserve(total);
    for (qsizetype i = 0; i < items.size(); ++i) {
        QString unencodable;
        if (!EncodeInto(converter.handle(), items[i], result.bytes, unencodable)) {
            result.bytes.clear();
            result.failedItem = i;
            result.firstUnencodable = unencodable;
            result.error = UnencodableMessage(unencodable);
            return result;
        }
        result.bytes.append("\r\n", 2);
    }
    return result;
}

FileResult WriteAnsiLines(const QString& path, const QStringList& items) {
    const AnsiEncodeResult encoded = EncodeAnsiLines(items);
    if (!encoded.ok()) {
        return {encoded.error};
    }
    return WriteFileSafely(path, encoded.bytes);
}

}  // namespace ob
