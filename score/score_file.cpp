#include "score/score_file.h"

#include <QList>
#include <QStringDecoder>
#include <QStringList>
#include <algorithm>
#include <array>
#include <optional>

#include "common/quoted_text.h"
#include "common/regular_file.h"

namespace ob {
namespace {

constexpr QByteArrayView kMagic = "OBSCORE";
constexpr QByteArrayView kBom = "\xEF\xBB\xBF";

// The index is the cell state, for writing and reading alike, so the order is part of the file
// format. State 0 has no name: empty cells are not written.
constexpr std::array<QStringView, 6> kKindNames{u"",      u"note", u"rest",
                                                u"sharp", u"flat", u"natural"};
// Indexed by the values of ScoreContent::keySignatureSign, with 0 (no sign) left nameless in the
// same way.
constexpr std::array<QStringView, 3> kSignNames{u"", u"sharp", u"flat"};

QString TooLargeText() {
    return QStringLiteral("ファイルが大きすぎます（%1 KB まで）。").arg(kMaxScoreFileBytes / 1024);
}

QString LinePrefix(int line) {
    return QStringLiteral("%1行目：").arg(line);
}

// Characters that may not appear anywhere in the file: they would hide what a
// line says, or end a line where a reader does not expect it. The tab separates
// fields and is checked where it may not stand.
bool IsControl(char32_t c) {
    // Besides the ASCII controls this takes in DEL, the C1 range and the Unicode line and
    // paragraph separators. The split into lines goes by '\n' alone, so a separator that an editor
    // shows as a line break would otherwise sit inside a line.
    return (c < 0x20 && c != u'\t') || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

// Walks code points, not UTF-16 units, so that the one returned can be named in the message.
// `tabToo` is for text in which a tab is not a field separator.
std::optional<char32_t> FirstControl(QStringView text, bool tabToo) {
    for (const char32_t c : text.toUcs4()) {
        if (IsControl(c) || (tabToo && c == u'\t')) {
            return c;
        }
    }
    return std::nullopt;
}

// Why a "P" box text cannot stand in a score file, if it cannot.
std::optional<QString> PTextProblem(QStringView text) {
    // The text is written on one line without escapes, so a line break in it would end the "p"
    // line early. Quotation marks need no check, since PText looks for the outermost pair.
    if (const std::optional<char32_t> c = FirstControl(text, true)) {
        return QStringLiteral("P の欄の文字列に制御文字（%1）があります。").arg(CodePointText(*c));
    }
    // Counted in UTF-16 units: a character outside the basic plane takes two.
    if (text.size() > kMaxScorePText) {
        return QStringLiteral("P の欄の文字列が長すぎます（%1 文字まで）。").arg(kMaxScorePText);
    }
    return std::nullopt;
}

// A whole number of at most a few digits; nullopt for anything else (a sign, a
// fraction, a number too large to mean a place on the grid).
std::optional<int> SmallNumber(QStringView token) {
    // ASCII digits only. The empty token needs its own test because all_of is true for an empty
    // range.
    if (token.isEmpty() ||
        !std::all_of(token.begin(), token.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })) {
        return std::nullopt;
    }
    qsizetype first = 0;
    // Leading zeros do not count towards the length. The bound keeps the last digit, so "000"
    // gives 0 and "0012" gives 12.
    while (first + 1 < token.size() && token[first] == u'0') {
        ++first;
    }
    // At most 9999 remains, so toInt cannot overflow, and Number still has to apply the range its
    // field needs.
    if (token.size() - first > 4) {
        return std::nullopt;
    }
    return token.mid(first).toInt();
}

// Begins at 1 because entry 0 is the empty name for "nothing there". A result below 0 therefore
// means an unknown word, and 0 is never returned.
int IndexOf(const auto& names, QStringView name) {
    for (int i = 1; i < int(names.size()); ++i) {
        if (names[i] == name) {
            return i;
        }
    }
    return -1;
}

// Compares the text, not the value: another spelling of the same length is refused, since the
// content keeps the token as it stands.
bool IsLengthText(QStringView text) {
    const auto& lengths = NoteLengthTable();
    return std::any_of(lengths.begin(), lengths.end(),
                       [&](const NoteLength& length) { return length.text == text; });
}

QString LengthTexts() {
    QStringList texts;
    for (const NoteLength& length : NoteLengthTable()) {
        texts << length.text;
    }
    return texts.join(QStringLiteral(", "));
}

// The parse of one file's lines, kept while the lines are read.
class Parser {
  public:
    // Meant for one call on a fresh Parser: nothing resets the fields, so a second run would find
    // its settings already seen.
    ScoreFileReadResult Run(const QList<QByteArray>& rawLines);

  private:
    // Each returns false after setting m_error.
    bool Header(const QString& text);
    bool Line(int number, const QString& text);
    bool Setting(int number, const QString& keyword, int& seenAt);
    bool Clef(int number, const QStringList& tokens);
    bool Instrument(int number, const QStringList& tokens);
    bool Previous(int number, const QStringList& tokens);
    bool PText(int number, const QString& text);
    bool Key(int number, const QStringList& tokens);
    bool Cell(int number, const QStringList& tokens);
    bool Fail(int number, const QString& reason);
    bool Fail(const QString& reason);
    bool Count(int number, const QStringList& tokens, int count);
    std::optional<int> Number(int number, QStringView token, QStringView what, int low, int high);

    ScoreContent m_content;
    QString m_error;
    // The file's minor version, kept for Line, which decides by it whether an unknown keyword is a
    // fault or is skipped.
    int m_minor = 0;
    int m_skipped = 0;
    bool m_ended = false;
    // This and the other "At" fields hold the 1-based number of the line that set the item, 0
    // while none has. One value thus serves the duplicate check, the line named in its message
    // and, for the four settings, the check that they are there.
    int m_clefAt = 0;
    int m_instrumentAt = 0;
    int m_previousAt = 0;
    int m_pAt = 0;
    std::array<int, ScoreGrid::kRows> m_keyAt{};
    std::array<int, ScoreGrid::kCells> m_cellAt{};
};

// Returning false lets a caller set the message and leave in one statement: `return Fail(...)`.
bool Parser::Fail(int number, const QString& reason) {
    m_error = LinePrefix(number) + reason;
    return false;
}

bool Parser::Fail(const QString& reason) {
    m_error = reason;
    return false;
}

// `count` includes the keyword. With too many tokens, tokens[count] is the first surplus one; with
// too few, the keyword is quoted, so `tokens` must not be empty.
bool Parser::Count(int number, const QStringList& tokens, int count) {
    if (tokens.size() > count) {
        return Fail(number,
                    QStringLiteral("余分な「%1」があります。").arg(QuotedText(tokens[count])));
    }
    if (tokens.size() < count) {
        return Fail(
            number,
            QStringLiteral("「%1」の行が途中で終わっています。").arg(QuotedText(tokens[0])));
    }
    return true;
}

// Both bounds are allowed. On nullopt the error is already set, so the caller just returns false.
std::optional<int> Parser::Number(int number, QStringView token, QStringView what, int low,
                                  int high) {
    const std::optional<int> value = SmallNumber(token);
    if (!value || *value < low || *value > high) {
        Fail(number, QStringLiteral("%1「%2」は %3 から %4 までの数でなければなりません。")
                         .arg(what, QuotedText(token))
                         .arg(low)
                         .arg(high));
        return std::nullopt;
    }
    return value;
}

bool Parser::Header(const QString& text) {
    // Blanks and tabs both separate, in runs of any length, as they do in the later lines.
    const QStringList tokens = QString(text).replace(u'\t', u' ').split(u' ', Qt::SkipEmptyParts);
    if (tokens.isEmpty() || tokens[0] != QLatin1StringView(kMagic)) {
        return Fail(
            QStringLiteral("Orfaビギナーの楽譜ファイルではありません"
                           "（1行目が「OBSCORE」で始まっていません）。"));
    }
    // "OBSCORE 1.0" gives the parts "1" and "0". A missing version becomes one empty part and
    // "1.0.0" three; both leave the numbers unset and end in the message below.
    const QStringList version = tokens.size() == 2 ? tokens[1].split(u'.') : QStringList{QString()};
    const std::optional<int> major = version.size() == 2 ? SmallNumber(version[0]) : std::nullopt;
    const std::optional<int> minor = version.size() == 2 ? SmallNumber(version[1]) : std::nullopt;
    if (!major || !minor) {
        return Fail(1, QStringLiteral("版の番号が読めません（「OBSCORE 1.0」の形で書きます）。"));
    }
    // Another major version is refused in either direction, with separate messages because only a
    // newer file can be helped by a newer program. A newer minor version is let through.
    if (*major > kScoreFileMajor) {
        return Fail(QStringLiteral("新しい版（%1）の楽譜ファイルです。このOrfaビギナーでは"
                                   "開くことができません。新しいOrfaビギナーで開いてください。")
                        .arg(QuotedText(tokens[1])));
    }
    if (*major < kScoreFileMajor) {
        return Fail(QStringLiteral("この版（%1）の楽譜ファイルには対応していません。")
                        .arg(QuotedText(tokens[1])));
    }
    m_minor = *minor;
    return true;
}

// Call it once for each setting line, before its value is read: it records the line as well as
// testing for an earlier one.
bool Parser::Setting(int number, const QString& keyword, int& seenAt) {
    if (seenAt != 0) {
        return Fail(number, QStringLiteral("「%1」の行が2回あります（%2行目にもあります）。")
                                .arg(QuotedText(keyword))
                                .arg(seenAt));
    }
    seenAt = number;
    return true;
}

bool Parser::Clef(int number, const QStringList& tokens) {
    // The order matters for the message: a second clef line is reported as a repeat even if it is
    // malformed too. After Count, tokens[1] is known to exist.
    if (!Setting(number, tokens[0], m_clefAt) || !Count(number, tokens, 2)) {
        return false;
    }
    if (tokens[1] == u"treble") {
        m_content.clef = 0;
    } else if (tokens[1] == u"bass") {
        m_content.clef = 1;
    } else {
        return Fail(number, QStringLiteral("音部記号「%1」は分かりません（treble か bass です）。")
                                .arg(QuotedText(tokens[1])));
    }
    return true;
}

bool Parser::Instrument(int number, const QStringList& tokens) {
    if (!Setting(number, tokens[0], m_instrumentAt) || !Count(number, tokens, 2)) {
        return false;
    }
    if (tokens[1] == u"normal") {
        m_content.monitorInstrument = 1;
    } else if (tokens[1] == u"drums") {
        m_content.monitorInstrument = 2;
    } else {
        return Fail(number,
                    QStringLiteral("モニタ楽器「%1」は分かりません（normal か drums です）。")
                        .arg(QuotedText(tokens[1])));
    }
    return true;
}

bool Parser::Previous(int number, const QStringList& tokens) {
    if (!Setting(number, tokens[0], m_previousAt) || !Count(number, tokens, 2)) {
        return false;
    }
    // "none" has a word of its own because Number accepts no minus sign, so the -1 of the content
    // cannot be written as a number.
    if (tokens[1] == u"none") {
        m_content.previousNoteLine = -1;
        return true;
    }
    const std::optional<int> line =
        Number(number, tokens[1], u"前の小節の音の線", 0, ScoreGrid::kRows - 1);
    if (!line) {
        return false;
    }
    m_content.previousNoteLine = *line;
    return true;
}

// p "TEXT": the text between the first and the last quotation mark, so that a
// text with blanks at its ends or a quotation mark inside keeps them.
bool Parser::PText(int number, const QString& text) {
    if (!Setting(number, QStringLiteral("p"), m_pAt)) {
        return false;
    }
    // Works on the line itself, not on tokens, since splitting would merge blanks inside the text.
    // Line has trimmed it and found the keyword, so the first character is the "p".
    const QStringView rest = QStringView(text).mid(1).trimmed();
    // The size test catches a lone quotation mark, which both starts and ends the rest. `p ""`
    // passes and gives an empty text.
    if (rest.size() < 2 || !rest.startsWith(u'"') || !rest.endsWith(u'"')) {
        return Fail(number, QStringLiteral(
                                "P の欄の文字列は「p \"120\"」のように引用符で囲んで書きます。"));
    }
    // For `p "a"b"` the rest has 5 characters, and the 3 from position 1 are `a"b`.
    const QStringView pText = rest.mid(1, rest.size() - 2);
    if (const std::optional<QString> problem = PTextProblem(pText)) {
        return Fail(number, *problem);
    }
    m_content.pBox = pText.toString();
    return true;
}

bool Parser::Key(int number, const QStringList& tokens) {
    if (!Count(number, tokens, 3)) {
        return false;
    }
    const std::optional<int> line = Number(number, tokens[1], u"調号の線", 0, ScoreGrid::kRows - 1);
    if (!line) {
        return false;
    }
    const int sign = IndexOf(kSignNames, tokens[2]);
    if (sign < 0) {
        return Fail(number, QStringLiteral("調号「%1」は分かりません（sharp か flat です）。")
                                .arg(QuotedText(tokens[2])));
    }
    // Tested before the pitch class, so that the loop below can match only a different line and
    // its message names two lines.
    if (m_keyAt[*line] != 0) {
        return Fail(number, QStringLiteral("線 %1 の調号が2回あります（%2行目にもあります）。")
                                .arg(*line)
                                .arg(m_keyAt[*line]));
    }
    // One sign per pitch class: lines seven apart are the same note an octave apart.
    for (int other = *line % 7; other < ScoreGrid::kRows; other += 7) {
        if (m_keyAt[other] != 0) {
            return Fail(number, QStringLiteral("線 %1 と線 %2 は同じ音名なので、調号は"
                                               "どちらか一方にしか書けません（%3行目）。")
                                    .arg(*line)
                                    .arg(other)
                                    .arg(m_keyAt[other]));
        }
    }
    m_keyAt[*line] = number;
    m_content.keySignatureSign[*line] = sign;
    return true;
}

bool Parser::Cell(int number, const QStringList& tokens) {
    // Tokens 1 to 3 are read below before the exact count is known. Count is sure to fail here and
    // sets the message.
    if (tokens.size() < 4) {
        return Count(number, tokens, 4);
    }
    const std::optional<int> column = Number(number, tokens[1], u"列", 1, ScoreGrid::kColumns);
    if (!column) {
        return false;
    }
    const std::optional<int> line = Number(number, tokens[2], u"線", 0, ScoreGrid::kRows - 1);
    if (!line) {
        return false;
    }
    const int kind = IndexOf(kKindNames, tokens[3]);
    if (kind < 0) {
        return Fail(number, QStringLiteral("マスの種類「%1」は分かりません"
                                           "（note, rest, sharp, flat, natural のどれかです）。")
                                .arg(QuotedText(tokens[3])));
    }
    const bool sounds = kind == 1 || kind == 2;
    // A missing length gets its own message; the Count below is then left with surplus tokens,
    // such as a length after "sharp".
    if (sounds && tokens.size() < 5) {
        return Fail(number, QStringLiteral("%1の長さがありません。")
                                .arg(kind == 1 ? QStringLiteral("音符") : QStringLiteral("休符")));
    }
    if (!Count(number, tokens, sounds ? 5 : 4)) {
        return false;
    }
    if (sounds && !IsLengthText(tokens[4])) {
        return Fail(number, QStringLiteral("長さ「%1」は使えません（%2 のどれかです）。")
                                .arg(QuotedText(tokens[4]), LengthTexts()));
    }
    const int index = CellIndexOf(*column, *line + 1);
    if (m_cellAt[index] != 0) {
        return Fail(number, QStringLiteral("列 %1・線 %2 のマスが2回書かれています"
                                           "（%3行目にもあります）。")
                                .arg(*column)
                                .arg(*line)
                                .arg(m_cellAt[index]));
    }
    m_cellAt[index] = number;
    m_content.cellState[index] = kind;
    m_content.cellLength[index] = sounds ? tokens[4] : QString();
    return true;
}

bool Parser::Line(int number, const QString& text) {
    // A copy, because PText needs the line with its tabs in place to refuse one inside the
    // quotation marks.
    const QString blanked = QString(text).replace(u'\t', u' ');
    const QStringList tokens = blanked.split(u' ', Qt::SkipEmptyParts);
    // Blank lines and comments are accepted before the end test, so they may also follow the "end"
    // line. A "#" counts only at the start of the first token.
    if (tokens.isEmpty() || tokens[0].startsWith(u'#')) {
        return true;
    }
    if (m_ended) {
        return Fail(
            number,
            QStringLiteral("「end」の行の後に「%1」があります。").arg(QuotedText(tokens[0])));
    }
    const QString& keyword = tokens[0];
    if (keyword == u"clef") {
        return Clef(number, tokens);
    }
    if (keyword == u"instrument") {
        return Instrument(number, tokens);
    }
    if (keyword == u"previous") {
        return Previous(number, tokens);
    }
    if (keyword == u"p") {
        return PText(number, text.trimmed());
    }
    if (keyword == u"key") {
        return Key(number, tokens);
    }
    if (keyword == u"cell") {
        return Cell(number, tokens);
    }
    if (keyword == u"end") {
        m_ended = true;
        return Count(number, tokens, 1);
    }
    // A newer minor version only adds kinds of lines; what this version knows
    // keeps its meaning without them.
    if (m_minor > kScoreFileMinor) {
        ++m_skipped;
        return true;
    }
    return Fail(number, QStringLiteral("「%1」という行は分かりません。").arg(QuotedText(keyword)));
}

ScoreFileReadResult Parser::Run(const QList<QByteArray>& rawLines) {
    ScoreFileReadResult result;
    // Stateless, so a sequence cut off at the end of a line is an error of that line and is not
    // carried into the next one.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    bool good = true;
    for (qsizetype i = 0; good && i < rawLines.size(); ++i) {
        const int number = int(i + 1);
        QByteArray raw = rawLines[i];
        // Accepts Windows line ends. One '\r' is taken off; another left in the line is then
        // refused as a control character.
        if (raw.endsWith('\r')) {
            raw.chop(1);
        }
        if (raw.contains('\0')) {
            good = Fail(number, QStringLiteral("NUL 文字（0x00）があります。"
                                               "楽譜ファイルではないか、壊れています。"));
            break;
        }
        // Storing the result as a QString is what runs the decoding, so hasError means something
        // only after this line.
        const QString text = decoder.decode(raw);
        if (decoder.hasError()) {
            good = Fail(number, QStringLiteral("UTF-8 として読めないバイトがあります。"));
            break;
        }
        // Tabs pass here as field separators.
        if (const std::optional<char32_t> c = FirstControl(text, false)) {
            good =
                Fail(number, QStringLiteral("制御文字（%1）があります。").arg(CodePointText(*c)));
            break;
        }
        // The header has to be the very first line; not even a comment or a blank line may come
        // before it.
        good = number == 1 ? Header(text) : Line(number, text);
    }
    // Asked before the required settings, so a file cut short is reported as such and not as
    // lacking a setting.
    if (good && !m_ended) {
        good =
            Fail(QStringLiteral("ファイルが途中で切れています（最後の「end」の行がありません）。"));
    }
    // A missing setting is an error, not a default. Key and cell lines are not listed: without
    // them the score has no signs or no filled cells. The order decides which missing line is
    // reported, as the first one clears `good`.
    const std::array<std::pair<int, QStringView>, 4> required{{{m_clefAt, u"clef"},
                                                               {m_instrumentAt, u"instrument"},
                                                               {m_previousAt, u"previous"},
                                                               {m_pAt, u"p"}}};
    for (const auto& [at, keyword] : required) {
        if (good && at == 0) {
            good = Fail(QStringLiteral("「%1」の行がありません。").arg(QuotedText(keyword)));
        }
    }
    // The last word on the content as a whole, after the checks of the single lines.
    if (good && !IsValidContent(m_content)) {
        good = Fail(QStringLiteral("楽譜の内容が正しくありません。"));
    }
    if (!good) {
        result.error = m_error;
        return result;
    }
    result.content = m_content;
    if (m_skipped > 0) {
        result.notice = QStringLiteral(
                            "この楽譜ファイルは新しい版（1.%1）で作られています。"
                            "このOrfaビギナーには分からない %2 行を読み飛ばしました。")
                            .arg(m_minor)
                            .arg(m_skipped);
    }
    return result;
}

}  // namespace

// Expects content that satisfies IsValidContent and a "P" text that PTextProblem accepts, and
// tests neither. The order of the lines is fixed, so equal contents give equal bytes.
QByteArray ScoreFileText(const ScoreContent& content) {
    QString text = QStringLiteral("OBSCORE %1.%2\n").arg(kScoreFileMajor).arg(kScoreFileMinor);
    text += content.clef == 1 ? u"clef bass\n" : u"clef treble\n";
    for (int line = 0; line < ScoreGrid::kRows; ++line) {
        const int sign = content.keySignatureSign[line];
        if (sign == 1 || sign == 2) {
            text += QStringLiteral("key %1 %2\n").arg(line).arg(kSignNames[sign]);
        }
    }
    text += content.previousNoteLine < 0
                ? QStringLiteral("previous none\n")
                : QStringLiteral("previous %1\n").arg(content.previousNoteLine);
    text += content.monitorInstrument == 2 ? u"instrument drums\n" : u"instrument normal\n";
    // The text goes in as it is, inner quotation marks included; the reader takes the outermost
    // pair.
    text += QStringLiteral("p \"%1\"\n").arg(content.pBox);
    for (int index = 0; index < ScoreGrid::kCells; ++index) {
        const int state = content.cellState[index];
        // Leaves out empty cells, which the reader gets by default, and keeps the index into
        // kKindNames within the table.
        if (state < 1 || state > 5) {
            continue;
        }
        // The - 1 undoes the + 1 in Parser::Cell. A note of length 4 at index 21 becomes "cell 2 0
        // note 4".
        text += QStringLiteral("cell %1 %2 %3")
                    .arg(ColumnOf(index))
                    .arg(RowOf(index) - 1)
                    .arg(kKindNames[state]);
        if (state == 1 || state == 2) {
            text += u' ' + content.cellLength[index];
        }
        text += u'\n';
    }
    // Comes last so that a file cut off before it is recognised when read.
    text += u"end\n";
    return text.toUtf8();
}

ScoreFileReadResult ParseScoreFile(QByteArrayView bytes) {
    // Tested before the bytes are copied and split. ReadScoreFile passes the same cap, but bytes
    // can also come in here directly.
    if (bytes.size() > kMaxScoreFileBytes) {
        return Failed<ScoreFileReadResult>(TooLargeText());
    }
    if (bytes.isEmpty()) {
        return Failed<ScoreFileReadResult>(QStringLiteral("ファイルが空です。"));
    }
    // Editors that save UTF-8 on Windows put a byte order mark first; it says
    // nothing the reader needs.
    if (bytes.startsWith(kBom)) {
        bytes = bytes.sliced(kBom.size());
    }
    // Splitting before decoding is sound because a '\n' byte never occurs inside a UTF-8
    // multi-byte sequence, and it lets a decoding error name its line.
    QList<QByteArray> lines = QByteArray(bytes.data(), bytes.size()).split('\n');
    // The final newline leaves an empty piece behind the last line. A single piece stays even if
    // empty, so that Header gets to judge a file holding nothing but a byte order mark.
    if (lines.size() > 1 && lines.last().isEmpty()) {
        lines.removeLast();
    }
    return Parser().Run(lines);
}

ScoreFileReadResult ReadScoreFile(const QString& path) {
    const RegularFileRead read = ReadRegularFile(path, kMaxScoreFileBytes);
    switch (read.status) {
        case RegularFileStatus::Read:
            return ParseScoreFile(read.bytes);
        case RegularFileStatus::Folder:
            return Failed<ScoreFileReadResult>(QStringLiteral("フォルダーは開けません。"));
        case RegularFileStatus::Missing:
            return Failed<ScoreFileReadResult>(QStringLiteral("ファイルがありません。"));
        case RegularFileStatus::TooLarge:
            return Failed<ScoreFileReadResult>(TooLargeText());
        // For these two the reason given by ReadRegularFile is passed on below.
        case RegularFileStatus::NotRegular:
        case RegularFileStatus::Unreadable:
            break;
    }
    return Failed<ScoreFileReadResult>(read.error);
}

FileResult WriteScoreFile(const QString& path, const ScoreContent& content) {
    // A pasted text can be anything; the file is never written so that it cannot
    // be opened again.
    if (const std::optional<QString> problem = PTextProblem(content.pBox)) {
        // Returns before WriteFileSafely is called, so a refused text leaves the file at `path` as
        // it was.
        return {*problem};
    }
    return WriteFileSafely(path, ScoreFileText(content));
}

}  // namespace ob
