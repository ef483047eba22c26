#include "ui/text/editor_text_box.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

namespace ob {

namespace {

// The characters a key press would type into the box, or -1 for a key that types
// nothing (moves, deletes, shortcuts).
qsizetype TypedLength(const QKeyEvent* event) {
    if (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) {
        return -1;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        return 1;
    }
    const QString text = event->text();
    if (text.isEmpty() || !(text.front().isPrint() || text.front() == u'\t')) {
        return -1;
    }
    return text.size();
}

// The first `room` characters of a text, never ending in half a surrogate pair.
QString Cut(const QString& text, qsizetype room) {
    QString cut = text.left(std::max<qsizetype>(room, 0));
    if (!cut.isEmpty() && cut.back().isHighSurrogate()) {
        cut.chop(1);
    }
    return cut;
}

}  // namespace

EditorTextBox::EditorTextBox(int maxTypedLength, QWidget* parent)
    : QPlainTextEdit(parent), m_maxTypedLength(maxTypedLength) {}

int EditorTextBox::textLength() const {
    return document()->characterCount() - 1;
}

void EditorTextBox::LoadText(const QString& text) {
    // The document's own setPlainText, not the box's: the box's goes over the
    // whole text once more to give it the character format it already has.
    document()->setPlainText(text);
    moveCursor(QTextCursor::Start);
}

int EditorTextBox::room() const {
    const QTextCursor cursor = textCursor();
    const int selected = cursor.selectionEnd() - cursor.selectionStart();
    return m_maxTypedLength - (textLength() - selected);
}

void EditorTextBox::keyPressEvent(QKeyEvent* event) {
    const qsizetype typed = TypedLength(event);
    if (typed >= 0 && typed > room()) {
        event->accept();
        QApplication::beep();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void EditorTextBox::inputMethodEvent(QInputMethodEvent* event) {
    const QString commit = event->commitString();
    if (commit.size() > room()) {
        QApplication::beep();
        event->setCommitString(Cut(commit, room()), event->replacementStart(),
                               event->replacementLength());
    }
    QPlainTextEdit::inputMethodEvent(event);
}

void EditorTextBox::insertFromMimeData(const QMimeData* source) {
    if (!source->hasText()) {
        return;
    }
    const QString text = source->text();
    if (text.size() <= room()) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    QApplication::beep();
    if (room() <= 0) {
        return;
    }
    QMimeData cut;
    cut.setText(Cut(text, room()));
    QPlainTextEdit::insertFromMimeData(&cut);
}

}  // namespace ob
