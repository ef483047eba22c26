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
#include "tests/support/services_harness.h"
#include "tests/support/test_files.h"
#include "ui/score/score_window.h"
#include "ui/text/text_window.h"

namespace ob::bad {

using ob::test::HarnessOptions;
using ob::test::ReadBytes;
using ob::test::ScriptedFileDialogs;
using ob::test::ServicesHarness;
using ob::test::WriteBytes;

// The application on an application folder of the test's choosing, with scripted
// dialogs and, unless the test hands in another, a scripted player. A question
// nobody scripted is answered No.
class AppRig : public ServicesHarness {
  public:
    // folder: the application folder; empty makes a fresh one with the pictures in it.
    explicit AppRig(const QString& folder = QString(), Player* otherPlayer = nullptr)
        : ServicesHarness(Options(folder, otherPlayer)) {
        QVERIFY(dir.isValid());
        if (folder.isEmpty()) {
            QVERIFY(WritePictures(appFolder).ok());
        }
        // Each dialog runs the next step, which may do something to the file system
        // before it answers; a dialog with no step left is cancelled.
        files.fallback = [this](ScriptedFileDialogs::Dialog) -> std::optional<QString> {
            if (steps.empty()) {
                return std::nullopt;
            }
            const Step step = steps.front();
            steps.pop_front();
            return step();
        };
    }

    // Loads the score window (its start reads the settings) and shows it.
    void Start() {
        form1 = std::make_unique<Form1>(services);
        form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(form1.get()));
    }

    Form3& editor() { return form1->textWindow(); }
    void ShowEditor() { QTest::mouseClick(form1->command5(), Qt::LeftButton); }
    void Toolbar(const QString& key) {
        QToolButton* button = editor().findChild<QToolButton*>(key);
        QVERIFY2(button, qPrintable(key));
        QTest::mouseClick(button, Qt::LeftButton);
    }
    void Monitor() { QTest::mouseClick(editorButton("Command1"), Qt::LeftButton); }
    QPushButton* editorButton(const char* name) {
        return editor().findChild<QPushButton*>(QString::fromLatin1(name));
    }
    QString playFile() const { return AppFile(appFolder, u"\\tyoi.txt"); }
    QString settingsFile() const { return AppFile(appFolder, kSettingsFileName); }
    QString scratch(const QString& name) const { return file(name); }

    // Marks a previous-note line and converts: the score window writes its play file.
    void Convert() {
        form1->Image10_Click(4);
        QTest::mouseClick(form1->command1(), Qt::LeftButton);
    }

    // Ends the run from the score window; the grid's question and the editor's
    // are answered No. The grid's, asked first whenever the grid holds what no
    // score file keeps, is taken off the record: what follows is the stop's.
    void End() {
        const qsizetype before = messages.shown.size();
        const bool gridAsked = form1->editor().isContentChanged();
        messages.answers = {MsgAnswer::No};
        if (gridAsked) {
            messages.answers.push_back(MsgAnswer::No);
        }
        form1->Mend_Click();
        if (gridAsked) {
            QVERIFY(messages.shown.size() > before);
            QCOMPARE(messages.shown[before].text, kUnsavedScoreQuestion.toString());
            messages.shown.removeAt(before);
        }
    }

    // The next dialog answers `path`.
    void Answer(const QString& path) {
        steps.push_back([path] { return std::optional<QString>(path); });
    }

    using Step = std::function<std::optional<QString>()>;
    std::deque<Step> steps;
    std::unique_ptr<Form1> form1;

  private:
    static HarnessOptions Options(const QString& folder, Player* otherPlayer) {
        HarnessOptions options;
        options.appFolder = folder;
        options.unscripted = MsgAnswer::No;
        options.player = otherPlayer;
        return options;
    }
};

}  // namespace ob::bad
