#include "ui/text/text_change_watch.h"

#include <QAbstractTextDocumentLayout>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

namespace ob {

namespace {

// The text's length in document positions: every character, and a separator
// between blocks; the document's last, implicit separator is not counted.
int TextLength(const QTextDocument& document) {
    return document.characterCount() - 1;
}

}  // namespace

TextChangeWatch::TextChangeWatch(QTextDocument& document, QObject* parent)
    : QObject(parent),
      m_document(document),
      m_text(range(0, TextLength(document))),
      m_length(TextLength(document)) {
    // Qt says where the text changed only on a document that has a layout (a
    // text edit gives its document one; a bare document gets the default here).
    m_document.documentLayout();
    connect(&m_document, &QTextDocument::contentsChange, this,
            &TextChangeWatch::Document_ContentsChange);
    connect(&m_document, &QTextDocument::contentsChanged, this,
            &TextChangeWatch::Document_ContentsChanged);
}

QString TextChangeWatch::range(int position, int length) const {
    if (length <= 0) {
        return QString();
    }
    QTextCursor cursor(&m_document);
    cursor.setPosition(position);
    cursor.setPosition(position + length, QTextCursor::KeepAnchor);
    return cursor.selectedText();
}

// Several of these can come before one Document_ContentsChanged: setting a
// whole text first empties the document, then fills it.
void TextChangeWatch::Document_ContentsChange(int position, int removed, int added) {
    // Qt counts the last, implicit separator into a change that reaches the end;
    // only the text's own positions are kept.
    const int oldLength = m_length;
    const int newLength = TextLength(m_document);
    m_length = newLength;
    position = std::clamp(position, 0, std::min(oldLength, newLength));
    removed = std::clamp(removed, 0, oldLength - position);
    added = std::clamp(added, 0, newLength - position);
    if (oldLength - removed + added != newLength) {
        m_lost = true;
    }
    if (m_lost) {
        return;
    }
    if (m_from < 0) {
        m_from = position;
        m_oldEnd = position + removed;
        m_newEnd = position + added;
        return;
    }
    // Join this change to the span so far: beyond the span's end, the text
    // before this change lies (m_oldEnd - m_newEnd) from the reported text.
    const int end = std::max(m_newEnd, position + removed);
    m_oldEnd = end + (m_oldEnd - m_newEnd);
    m_newEnd = end + (added - removed);
    m_from = std::min(m_from, position);
}

void TextChangeWatch::Document_ContentsChanged() {
    const bool lost = m_lost;
    const int from = m_from;
    m_lost = false;
    m_from = -1;
    if (lost) {
        QString now = range(0, TextLength(m_document));
        m_length = static_cast<int>(now.size());
        if (now == m_text) {
            return;
        }
        m_text = std::move(now);
    } else if (from >= 0) {
        const QString part = range(from, m_newEnd - from);
        if (QStringView(m_text).mid(from, m_oldEnd - from) == part) {
            return;
        }
        m_text.replace(from, m_oldEnd - from, part);
    } else {
        return;
    }
    emit textChanged();
}

}  // namespace ob
