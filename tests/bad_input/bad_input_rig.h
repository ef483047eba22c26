#pragma once

#include <QAction>
#include <QFile>
#include <QList>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "assets/pictures.h"
#include "common/app_folder.h"
#include "kit/form_lifecycle.h"
#include "kit/message_boxes.h"
#include "playback/player.h"
#include "settings/module1.h"
#include "tests/support/test_files.h"
#include "ui/app_services.h"
#include "ui/score/score_window.h"
#include "ui/text/text_window.h"

namespace ob::bad {

using ob::test::ReadBytes;
using ob::test::WriteBytes;

// Records every message box; questions take the scripted answers (No when none is left).
class RecordingBoxes final : public MessageBoxes {
  public:
    MsgAnswer Show(const QString& text, MsgButtons buttons, MsgIcon) override {
        shown.append(text);
        if (onShow) {
            onShow();
        }
        if (buttons == MsgButtons::Ok) {
            return MsgAnswer::Ok;
        }
        if (answers.empty()) {
            return MsgAnswer::No;
        }
        const MsgAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }
    bool Any(const QString& part) const {
        for (const QString& text : shown) {
            if (text.contains(part)) {
                return true;
            }
        }
        return false;
    }
    QStringList shown;
    std::deque<MsgAnswer> answers;
    std::function<void()> onShow;  // runs while the box is up
};

// Each dialog runs the next scripted step, which may do something to the file
// system before it answers; a dialog nobody scripted is cancelled.
class ScriptedDialogs final : public FileDialogs {
  public:
    using Step = std::function<std::optional<QString>()>;
    std::optional<QString> GetOpenFileName(const FileDialogOptions&) override { return Next(); }
    std::optional<QString> GetSaveFileName(const FileDialogOptions&) override { return Next(); }
    void Answer(const QString& path) {
        steps.push_back([path] { return std::optional<QString>(path); });
    }
    std::deque<Step> steps;
    int shown = 0;

  private:
    std::optional<QString> Next() {
        ++shown;
        if (steps.empty()) {
            return std::nullopt;
        }
        const Step step = steps.front();
        steps.pop_front();
        return step();
    }
};

class RecordingPlayer final : public Player {
  public:
    void LaunchPlayer(const QString& playerPath, const QString& playFilePath) override {
        launches.append(playerPath + u' ' + playFilePath);
    }
    void ClosePlayerOnce() override { ++closes; }
    QStringList launches;
    int closes = 0;
};

// The application on an application folder of the test's choosing, with scripted
// dialogs and, unless the test hands in another, a recording player.
class AppRig {
  public:
    // folder: the application folder; empty makes a fresh one with the pictures in it.
    explicit AppRig(const QString& folder = QString(), Player* player = nullptr) {
        QVERIFY(m_dir.isValid());
        appFolder = folder.isEmpty() ? m_dir.path() : folder;
        if (folder.isEmpty()) {
            QVERIFY(WritePictures(appFolder).ok);
        }
        services = std::make_unique<AppServices>(
            AppServices{appFolder, AppFile(appFolder, u"\\ORFA.EXE"), settings, boxes, dialogs,
                        player ? *player : recordingPlayer, registry});
    }

    // Loads the score window (its start reads the settings) and shows it.
    void Start() {
        form1 = std::make_unique<Form1>(*services);
        form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(form1.get()));
    }

    Form3& Editor() { return form1->TextWindow(); }
    void ShowEditor() { QTest::mouseClick(form1->Command5(), Qt::LeftButton); }
    void Toolbar(const QString& key) {
        QToolButton* button = Editor().findChild<QToolButton*>(key);
        QVERIFY2(button, qPrintable(key));
        QTest::mouseClick(button, Qt::LeftButton);
    }
    void Monitor() { QTest::mouseClick(EditorButton("Command1"), Qt::LeftButton); }
    QPushButton* EditorButton(const char* name) {
        return Editor().findChild<QPushButton*>(QString::fromLatin1(name));
    }
    QString PlayFile() const { return AppFile(appFolder, u"\\tyoi.txt"); }
    QString SettingsFile() const { return AppFile(appFolder, kSettingsFileName); }
    QString Scratch(const QString& name) const { return m_dir.filePath(name); }

    // Marks a previous-note line and converts: the score window writes its play file.
    void Convert() {
        form1->Image10_Click(4);
        QTest::mouseClick(form1->Command1(), Qt::LeftButton);
    }

    // Ends the run from the score window; the editor's question is answered No.
    void End() {
        boxes.answers = {MsgAnswer::No};
        form1->Mend_Click();
    }

  private:
    QTemporaryDir m_dir;  // before the windows, so they go first

  public:
    QString appFolder;
    Module1 settings;
    RecordingBoxes boxes;
    ScriptedDialogs dialogs;
    RecordingPlayer recordingPlayer;
    WindowRegistry registry;
    std::unique_ptr<AppServices> services;
    std::unique_ptr<Form1> form1;
};

}  // namespace ob::bad
