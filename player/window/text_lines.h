#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>
#include <vector>

namespace ob::player::window {

// A text with the start of every line found once, so that any line is reached
// at once however many there are. Lines end where the parser ends them (LF,
// CR LF, or a CR alone), so that a problem's line number names the same line.
class TextLines {
  public:
    TextLines();
    explicit TextLines(QString text);

    const QString& text() const { return m_text; }
    int count() const { return int(m_starts.size()); }  // at least 1

    // 0-based lines; the end is before the line break.
    qsizetype start(int line) const { return m_starts[std::size_t(line)]; }
    qsizetype end(int line) const;
    QStringView line(int line) const;

    // The 0-based line that holds a text position.
    int lineOf(qsizetype position) const;

    // The text position of a 1-based line and column, the column counted in
    // characters as the parser counts it (a surrogate pair is one); clamped to
    // the text and to the end of the line.
    qsizetype position(int line, int column) const;
    // The position `characters` characters after `from`, stopping at its line's end.
    qsizetype charactersAfter(qsizetype from, int characters) const;

  private:
    QString m_text;
    std::vector<std::int32_t>
        m_starts;  // a play file is at most 4 MB, so 32 bits hold any position
};

}  // namespace ob::player::window
