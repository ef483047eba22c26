#include "ui/score/undo_keys.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace ob {
namespace {

enum class Kind { None, Undo, Redo };

Kind KindOf(const QKeyEvent& event) {
    // A key of the number pad or a second keyboard layout is still the same key.
    const Qt::KeyboardModifiers modifiers =
        event.modifiers() &
        (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const QKeySequence pressed(QKeyCombination(modifiers, Qt::Key(event.key())));
    if (UndoKeys().contains(pressed)) {
        return Kind::Undo;
    }
    if (RedoKeys().contains(pressed)) {
        return Kind::Redo;
    }
    return Kind::None;
}

bool HasOwn(QObject* box, Kind kind) {
    if (auto* text = qobject_cast<QPlainTextEdit*>(box)) {
        return kind == Kind::Undo ? text->document()->isUndoAvailable()
                                  : text->document()->isRedoAvailable();
    }
    if (auto* line = qobject_cast<QLineEdit*>(box)) {
        return kind == Kind::Undo ? line->isUndoAvailable() : line->isRedoAvailable();
    }
    return false;
}

void DoOwn(QObject* box, Kind kind) {
    if (auto* text = qobject_cast<QPlainTextEdit*>(box)) {
        kind == Kind::Undo ? text->undo() : text->redo();
    } else if (auto* line = qobject_cast<QLineEdit*>(box)) {
        kind == Kind::Undo ? line->undo() : line->redo();
    }
}

}  // namespace

QList<QKeySequence> UndoKeys() {
    return {QKeySequence(Qt::CTRL | Qt::Key_Z)};
}

QList<QKeySequence> RedoKeys() {
    return {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)};
}

void OwnTypingFirst::Watch(QObject* box) {
    box->installEventFilter(this);
}

// A box takes the keys it knows through the shortcut override, before any
// shortcut of the window is tried. Whether the box keeps a key is decided here
// instead: it keeps it only with typing of its own to undo or redo, and then
// it is the box's own undo or redo that runs, whichever of the keys its
// platform binds to them.
bool OwnTypingFirst::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress) {
        return false;
    }
    const Kind kind = KindOf(*static_cast<QKeyEvent*>(event));
    if (kind == Kind::None) {
        return false;
    }
    const bool own = HasOwn(watched, kind);
    if (event->type() == QEvent::ShortcutOverride) {
        event->setAccepted(own);
        return true;
    }
    if (!own) {
        return false;
    }
    DoOwn(watched, kind);
    return true;
}

}  // namespace ob
