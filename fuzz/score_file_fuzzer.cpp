// The score file reader on arbitrary bytes. Besides crashes, it traps when a
// file that is taken gives content the window cannot show, or content that
// does not come back the same through the writer and the reader again; and when
// a refused file gives no reason, or a reason longer than a short box can hold
// or with a character that reorders or hides its text.
#include <QByteArray>
#include <cstddef>
#include <cstdint>

#include "common/quoted_text.h"
#include "score/score_file.h"

namespace {

void Require(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

// The longest reason: its own words, and one token quoted with each of its
// characters shown as a code point at worst ("<U+10FFFF>").
constexpr qsizetype kLongestReason = 200 + ob::kQuotedCharacters * 10 + 1;

bool ShownAsItself(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            const char32_t code = QChar::surrogateToUcs4(c, text[i + 1]);
            if (QChar::category(code) == QChar::Other_Format) {
                return false;
            }
            ++i;
            continue;
        }
        switch (c.category()) {
            case QChar::Other_Control:
            case QChar::Other_Format:
            case QChar::Other_Surrogate:
            case QChar::Separator_Line:
            case QChar::Separator_Paragraph:
                return false;
            default:
                break;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const ob::ScoreFileReadResult read = ob::ParseScoreFile(bytes);
    if (!read.ok()) {
        Require(!read.error.isEmpty());
        Require(read.error.size() <= kLongestReason);
        Require(ShownAsItself(read.error));
        Require(read.content == ob::ScoreContent{});
        return 0;
    }
    Require(read.error.isEmpty());
    Require(ob::IsValidContent(read.content));
    const QByteArray written = ob::ScoreFileText(read.content);
    Require(written.size() <= ob::kMaxScoreFileBytes);
    const ob::ScoreFileReadResult again = ob::ParseScoreFile(written);
    Require(again.ok() && again.notice.isEmpty());
    Require(again.content == read.content);
    Require(ob::ScoreFileText(again.content) == written);
    return 0;
}
