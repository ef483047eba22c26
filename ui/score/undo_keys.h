#pragma once

#include <QKeySequence>
#include <QList>
#include <QObject>

namespace ob {

// The keys of the score window's undo and redo.
QList<QKeySequence> UndoKeys();
QList<QKeySequence> RedoKeys();

// Lets a text box of the score window undo and redo its own typing with the
// window's undo and redo keys while it has any to undo or redo, and leaves the
// keys to the window's shortcuts, the grid's steps, once it has none. Watches
// QPlainTextEdit and QLineEdit boxes.
class OwnTypingFirst final : public QObject {
    Q_OBJECT
  public:
    explicit OwnTypingFirst(QObject* parent = nullptr) : QObject(parent) {}

    void Watch(QObject* box);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace ob
