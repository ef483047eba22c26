#pragma once

#include <QString>
#include <QTemporaryDir>

#include "common/app_folder.h"
#include "kit/form_lifecycle.h"
#include "kit/message_boxes.h"
#include "playback/launcher.h"
#include "playback/player.h"
#include "settings/module1.h"
#include "tests/support/file_dialogs.h"
#include "tests/support/message_boxes.h"
#include "tests/support/note_preview.h"
#include "tests/support/player.h"
#include "tests/support/process_starter.h"
#include "tests/support/score_window_link.h"
#include "tests/support/window_messenger.h"
#include "ui/app_services.h"

namespace ob::test {

struct HarnessOptions {
    // The application folder; empty: the harness's own temporary folder.
    QString appFolder;
    // The answer to a question nobody scripted, or the function that gives it.
    MsgAnswer unscripted = MsgAnswer::Ok;
    ScriptedMessageBoxes::Fallback unscriptedBy;
    // The windows play through the real launch steps over player windows and a
    // process table that exist only in the harness, instead of the scripted player.
    bool launchSteps = false;
    // The player the windows get instead of the scripted one.
    Player* player = nullptr;
    // Sets the settings' player path, before any window reads begin.ini, to an
    // ORFA.EXE in the harness's own folder.
    bool playerPathSet = false;
};

// Everything a window of the application works with, made afresh for each test:
// the services over scripted boxes, dialogs and player, on a temporary folder.
class ServicesHarness {
  public:
    QTemporaryDir dir;  // first in, last out: the windows are gone before their folder

    explicit ServicesHarness(const HarnessOptions& options = {})
        : appFolder(options.appFolder.isEmpty() ? dir.path() : options.appFolder),
          messages(options.unscriptedBy ? options.unscriptedBy
                                        : [answer = options.unscripted] { return answer; }),
          services{
              appFolder, appFolder,
              appFolder, AppFile(appFolder, u"\\ORFA.EXE"),
              settings,  messages,
              files,     options.launchSteps ? launcher : options.player ? *options.player : player,
              registry} {
        if (options.playerPathSet) {
            settings.PlayerPath = file("ORFA.EXE");
        }
        services.notePreview = &notePreview;
    }
    ServicesHarness(const ServicesHarness&) = delete;
    ServicesHarness& operator=(const ServicesHarness&) = delete;

    // A file in the harness's own folder.
    QString file(const QString& name) const { return dir.filePath(name); }
    QString file(const char* name) const { return file(QString::fromUtf8(name)); }

    const QString appFolder;
    Module1 settings;
    ScriptedMessageBoxes messages;
    ScriptedFileDialogs files;
    ScriptedPlayer player;
    ScriptedWindowMessenger playerWindows;
    ScriptedProcessStarter processes;
    PlayerLauncher launcher{playerWindows, processes, messages};
    WindowRegistry registry;
    FakeScoreWindowLink link;
    RecordingNotePreview notePreview;
    AppServices services;
};

// What the editor window's suites start from: a question nobody scripted is
// cancelled, and the monitor runs the real launch steps on an ORFA.EXE of the
// harness's folder.
inline HarnessOptions EditorHarness(const QString& appFolder = QString()) {
    HarnessOptions options;
    options.appFolder = appFolder;
    options.unscripted = MsgAnswer::Cancel;
    options.launchSteps = true;
    options.playerPathSet = true;
    return options;
}

}  // namespace ob::test
