#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "settings/module1.h"
#include "tests/support/message_boxes.h"
#include "tests/support/player.h"
#include "ui/score/score_editor.h"

namespace ob::test {

// The editor with the controls of a window around it, in a temporary application
// folder: a change the editor makes to the length options, the scroll bar or the
// "P" box comes back through the control's own handler at once, and only when
// the control really changes. Each such change is noted in `log` first.
class EditorControlsRig {
    QTemporaryDir m_dir;

  public:
    explicit EditorControlsRig(const QString& subFolder = QString())
        : editor(messages, player, settings, m_dir.path() + subFolder) {
        settings.PlayerPath = QStringLiteral("/opt/orfa/ORFA.EXE");
        QObject::connect(&editor, &ScoreEditor::lengthOptionSelected, [this](int k) {
            log << QStringLiteral("option %1").arg(k);
            if (k != checkedOption) {
                checkedOption = k;
                editor.Option1_Click(k);
            }
        });
        QObject::connect(&editor, &ScoreEditor::scrollValueSet, [this](int value) {
            log << QStringLiteral("scroll %1 (last %2, length %3)")
                       .arg(value)
                       .arg(editor.grid().LastScrollValue)
                       .arg(editor.grid().LengthIndex);
            if (value != scrollValue) {
                scrollValue = value;
                editor.HScroll1_Change(value);
            }
        });
        QObject::connect(&editor, &ScoreEditor::pBoxTextSet, [this](const QString& text) {
            log << QStringLiteral("P box \"%1\"").arg(text);
            if (text != pBox) {
                pBox = text;
                editor.Text2_Change(text);
            }
        });
    }

    QString folder() const { return m_dir.path(); }

    void SelectOption(int k) {
        checkedOption = k;
        editor.Option1_Click(k);
    }
    // 1 sharp, 2 flat, 3 natural.
    void SelectMark(int mark) {
        checkedOption = -1;
        switch (mark) {
            case 1:
                editor.Option2_Click();
                break;
            case 2:
                editor.Option3_Click();
                break;
            default:
                editor.Option4_Click();
        }
    }
    void TypePBox(const QString& text) {
        pBox = text;
        editor.Text2_Change(text);
    }
    void MoveScrollBar(int value) {
        scrollValue = value;
        editor.HScroll1_Change(value);
    }

    Module1 settings;
    ScriptedMessageBoxes messages;
    ScriptedPlayer player;
    ScoreEditor editor;
    int checkedOption = -1;
    int scrollValue = 0;
    QString pBox;
    QStringList log;
};

}  // namespace ob::test
