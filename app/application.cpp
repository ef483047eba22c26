#include "app/application.h"

#include <QApplication>
#include <QTimer>

#include "app/session_end.h"
#include "common/app_folder.h"
#include "kit/form_lifecycle.h"
#include "kit/qt_dialogs.h"
#include "platform/process_start.h"
#include "platform/window_messaging.h"
#include "playback/launcher.h"
#include "preview/module_note_preview.h"
#include "settings/module1.h"
#include "ui/app_services.h"
#include "ui/score/score_window.h"
#include "ui/text/recovery_file.h"

namespace ob {

int RunApplication(void (*beforeShow)(QWidget& window)) {
    // The windows end the run themselves: the last one to unload quits.
    QApplication::setQuitOnLastWindowClosed(false);

    QtMessageBoxes messages;
    // The run's files live in the application folder or, where the user cannot
    // write it, in the user's own. Without one the run ends here, before any
    // window loads, so nothing is read or written anywhere.
    const QString folder = ApplicationFolder();
    if (folder.isEmpty()) {
        messages.Show(kNoApplicationFolderMessage.toString(), MsgButtons::Ok, MsgIcon::Exclamation);
        return 1;
    }

    Module1 settings;
    QtFileDialogs files;
    auto windows = CreatePlatformWindowMessenger();
    auto processes = CreatePlatformProcessStarter();
    const QString bundledPlayer = AppFile(folder, u"\\ORFA.EXE");
    // Ended with the run, by whatever way the run ends: its link closes with it.
    StandbyPlayer standby(*processes, bundledPlayer);
    PlayerLauncher player(*windows, *processes, messages, &standby);
    WindowRegistry registry;
    QObject::connect(&registry, &WindowRegistry::lastWindowUnloaded, qApp, &QCoreApplication::quit,
                     Qt::QueuedConnection);

    const RunFileFolders runFiles = RunFileFoldersOf(folder);
    AppServices services{folder,   runFiles.settings, runFiles.play, bundledPlayer,
                         settings, messages,          files,         player,
                         registry};
    // Nothing of the synthesizer is loaded before the first placed note.
    ModuleNotePreview notePreview(AppFile(folder, kNotePreviewModuleFile));
    services.notePreview = &notePreview;
    Form1 form1(services);
    if (beforeShow != nullptr) {
        beforeShow(form1);
    }
    form1.show();
    // The first standby loads once the window is on the screen, for the bundled
    // player only: a player chosen elsewhere is started as configured, and a standby
    // would only take the memory.
    if (standby.Serves(settings.PlayerPath)) {
        standby.PrepareLater();
    }

    // A session that ends from outside (a logout, a signal, a lost display) ends
    // the run as 終了 does; the next start offers back an editor text it kept.
    SessionEnd sessionEnd(form1, services, DefaultRecoveryFolders());
    sessionEnd.Install();

    // Queued after the offer of a kept text, so that a document named here meets
    // the usual question about it.
    QStringList named = QCoreApplication::arguments().mid(1);
    if (!named.isEmpty() && named.first() == u"--") {
        named.removeFirst();
    }
    if (!named.isEmpty()) {
        QTimer::singleShot(0, &form1, [&form1, named] { form1.OpenFiles(named); });
    }

    return QApplication::exec();
}

}  // namespace ob
