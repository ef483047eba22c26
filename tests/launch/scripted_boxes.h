#pragma once

#include <QList>
#include <QString>

#include "ui/message_boxes.h"

namespace ob::test {

// Records every message box and answers OK, as a user who reads and dismisses it.
class RecordingMessageBoxes final : public MessageBoxes {
  public:
    struct Shown {
        QString text;
        MsgButtons buttons;
        MsgIcon icon;
    };

    MsgAnswer Show(const QString& text, MsgButtons buttons, MsgIcon icon) override {
        shown.append({text, buttons, icon});
        return MsgAnswer::Ok;
    }

    QList<Shown> shown;
};

}  // namespace ob::test
