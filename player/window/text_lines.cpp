/*
 * Turns a text into an index of line starts and answers questions about lines and positions from
 * it. The constructor fills m_starts in rising order, beginning with 0, so even an empty text has
 * one line and lineOf can search by halves. position and charactersAfter build on start, end and
 * lineOf to turn the parser's counts into text positions.
 */
#include "player/window/text_lines.h"

#include <QChar>
#include <algorithm>

namespace ob::player::window {

TextLines::TextLines() : m_starts{0} {}

TextLines::TextLines(QString text) : m_text(std::move(text)) {
    const QChar* const data = m_text.constData();
    const qsizetype size = m_text.size();
    // Room for every break (a CR LF is counted twice) taken at once, so that
    // millions of short lines do not grow the index by doubling.
    const QStringView view(m_text);
    const std::size_t breaks = std::size_t(view.count(u'\n') + view.count(u'\r'));
    m_starts.reserve(breaks + 1);
    m_starts.push_back(0);
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = data[i].unicode();
        // The pair is one break, so its LF is skipped and starts no line of its own.
        if (c == u'\r' && i + 1 < size && data[i + 1] == u'\n') {
            ++i;
            m_starts.push_back(std::int32_t(i + 1));
        } else if (c == u'\r' || c == u'\n') {
            m_starts.push_back(std::int32_t(i + 1));
        }
    }
}

qsizetype TextLines::end(int line) const {
    if (line + 1 >= count()) {
        return m_text.size();
    }
    const qsizetype next = m_starts[std::size_t(line) + 1];
    const bool crlf = next >= 2 && m_text[next - 1] == u'\n' && m_text[next - 2] == u'\r' &&
                      next - 2 >= start(line);
    return next - (crlf ? 2 : 1);
}

QStringView TextLines::line(int line) const {
    return QStringView(m_text).sliced(start(line), end(line) - start(line));
}

int TextLines::lineOf(qsizetype position) const {
    const auto it = std::upper_bound(m_starts.begin(), m_starts.end(), position);
    return std::max(0, int(it - m_starts.begin()) - 1);
}

qsizetype TextLines::position(int line, int column) const {
    const int index = std::clamp(line - 1, 0, count() - 1);
    return charactersAfter(start(index), std::max(0, column - 1));
}

qsizetype TextLines::charactersAfter(qsizetype from, int characters) const {
    const qsizetype stop = end(lineOf(from));
    qsizetype at = std::min(from, stop);
    for (int i = 0; i < characters && at < stop; ++i) {
        const bool pair =
            at + 1 < stop && m_text[at].isHighSurrogate() && m_text[at + 1].isLowSurrogate();
        at += pair ? 2 : 1;
    }
    return at;
}

}  // namespace ob::player::window
