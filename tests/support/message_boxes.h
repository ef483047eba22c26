#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "kit/message_boxes.h"

namespace ob::test {

// Records every message box and answers each question (a box with more than OK)
// from a script; a box with only OK is dismissed with OK and takes nothing from it.
// A question nobody scripted is counted and answered as the constructor says: OK,
// as a user who reads and dismisses it; Cancel or No, so that a test sees it do no
// harm; or by a function, for a user who clicks about.
class ScriptedMessageBoxes final : public MessageBoxes {
  public:
    struct Shown {
        QString text;
        MsgButtons buttons;
        MsgIcon icon;
    };
    using Fallback = std::function<MsgAnswer()>;

    explicit ScriptedMessageBoxes(MsgAnswer whenUnscripted = MsgAnswer::Ok)
        : m_fallback([whenUnscripted] { return whenUnscripted; }) {}
    explicit ScriptedMessageBoxes(Fallback fallback) : m_fallback(std::move(fallback)) {}

    MsgAnswer Show(const QString& text, MsgButtons buttons, MsgIcon icon) override {
        shown.append({text, buttons, icon});
        if (onShow) {
            onShow(text);
        }
        if (buttons == MsgButtons::Ok) {
            return MsgAnswer::Ok;
        }
        if (answers.isEmpty()) {
            ++unscripted;
            return m_fallback();
        }
        return answers.takeFirst();
    }

    QStringList texts() const {
        QStringList texts;
        for (const Shown& box : shown) {
            texts << box.text;
        }
        return texts;
    }
    bool any(const QString& part) const {
        for (const Shown& box : shown) {
            if (box.text.contains(part)) {
                return true;
            }
        }
        return false;
    }

    QList<Shown> shown;
    QList<MsgAnswer> answers;
    int unscripted = 0;
    std::function<void(const QString&)> onShow;  // runs while the box is up

  private:
    Fallback m_fallback;
};

}  // namespace ob::test
