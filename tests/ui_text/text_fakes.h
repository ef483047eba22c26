#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <deque>
#include <optional>
#include <vector>

#include "kit/form_lifecycle.h"
#include "kit/message_boxes.h"
#include "platform/process_start.h"
#include "platform/window_messaging.h"
#include "playback/launcher.h"
#include "playback/player.h"
#include "settings/module1.h"
#include "tests/support/file_dialogs.h"
#include "ui/app_services.h"
#include "ui/window_links.h"

namespace ob::testing {

struct ShownMessage {
    QString text;
    MsgButtons buttons;
    MsgIcon icon;
};

// Answers message boxes from a queue and records each one shown. A box nobody
// scripted is answered Cancel and counted, so a test sees every unexpected box.
class ScriptedMessageBoxes final : public MessageBoxes {
  public:
    MsgAnswer Show(const QString& text, MsgButtons buttons, MsgIcon icon) override {
        shown.push_back({text, buttons, icon});
        if (buttons == MsgButtons::Ok) {
            return MsgAnswer::Ok;
        }
        if (answers.empty()) {
            ++unscripted;
            return MsgAnswer::Cancel;
        }
        const MsgAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }

    std::deque<MsgAnswer> answers;
    std::vector<ShownMessage> shown;
    int unscripted = 0;
};

using test::ScriptedFileDialogs;

// No player windows exist; closing finds nothing and is counted.
class FakeWindowMessenger final : public WindowMessenger {
  public:
    bool CloseWindowOfClass(const QString& windowClass, std::chrono::milliseconds) override {
        closeRequests.append(windowClass);
        return false;
    }
    bool WindowOfClassExists(const QString&) override { return false; }

    QStringList closeRequests;
};

struct StartedProcess {
    QString program;
    QString argument;
};

class FakeProcessStarter final : public ProcessStarter {
  public:
    bool StartDetached(const QString& program, const QString& argument, QString*) override {
        started.push_back({program, argument});
        return true;
    }

    std::vector<StartedProcess> started;
};

// The real launch steps over a display and a process table that exist only here.
struct FakePlayer {
    explicit FakePlayer(MessageBoxes& messages) : launcher(windows, processes, messages) {}

    FakeWindowMessenger windows;
    FakeProcessStarter processes;
    PlayerLauncher launcher;
};

class FakeScoreWindowLink final : public ScoreWindowLink {
  public:
    void ShowWithMmlFocus() override { ++shown; }
    void HideScoreWindow() override { ++hidden; }
    bool UnloadScoreWindow() override {
        ++unloadRequests;
        return true;
    }

    int shown = 0;
    int hidden = 0;
    int unloadRequests = 0;
};

// Everything a Form3 (or the whole application) works with, made afresh for each test.
struct Harness {
    explicit Harness(const QString& appFolder = QString())
        : services{appFolder.isEmpty() ? dir.path() : appFolder,
                   dir.filePath(QStringLiteral("ORFA.EXE")),
                   settings,
                   messages,
                   files,
                   player.launcher,
                   windows} {
        settings.PlayerPath = dir.filePath(QStringLiteral("ORFA.EXE"));
    }

    QString File(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }

    QTemporaryDir dir;
    Module1 settings;
    ScriptedMessageBoxes messages;
    ScriptedFileDialogs files;
    FakePlayer player{messages};
    WindowRegistry windows;
    FakeScoreWindowLink link;
    AppServices services;
};

}  // namespace ob::testing
