#pragma once

#include <QList>
#include <QString>
#include <functional>

#include "kit/message_boxes.h"

namespace ob::test {

// Records every message box and answers from a script (OK when it runs out), as a
// user who reads and dismisses each box nobody scripted.
class ScriptedMessageBoxes final : public MessageBoxes {
  public:
    struct Shown {
        QString text;
        MsgButtons buttons;
        MsgIcon icon;
    };
    MsgAnswer Show(const QString& text, MsgButtons buttons, MsgIcon icon) override {
        shown.append({text, buttons, icon});
        if (onShow) {
            onShow(text);
        }
        return answers.isEmpty() ? MsgAnswer::Ok : answers.takeFirst();
    }
    QList<Shown> shown;
    QList<MsgAnswer> answers;
    std::function<void(const QString&)> onShow;
};

}  // namespace ob::test
