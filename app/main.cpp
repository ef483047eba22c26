#include <QApplication>

#include "app/session_end.h"
#include "app/startup_probe.h"
#include "common/app_folder.h"
#include "platform/process_start.h"
#include "platform/window_messaging.h"
#include "playback/launcher.h"
#include "settings/module1.h"
#include "ui/app_services.h"
#include "ui/form_lifecycle.h"
#include "ui/qt_dialogs.h"
#include "ui/score/score_window.h"
#include "ui/text/recovery_file.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // The windows end the run themselves: the last one to unload quits.
    QApplication::setQuitOnLastWindowClosed(false);

    ob::QtMessageBoxes messages;
    // Every file of the run lives in the application folder. Without one the run
    // ends here, before any window loads, so nothing is read or written anywhere.
    const QString folder = ob::ApplicationFolder();
    if (folder.isEmpty()) {
        messages.Show(ob::kNoApplicationFolderMessage.toString(), ob::MsgButtons::Ok,
                      ob::MsgIcon::Exclamation);
        return 1;
    }

    ob::Module1 settings;
    ob::QtFileDialogs files;
    auto windows = ob::CreatePlatformWindowMessenger();
    auto processes = ob::CreatePlatformProcessStarter();
    ob::PlayerLauncher player(*windows, *processes, messages);
    ob::WindowRegistry registry;
    QObject::connect(&registry, &ob::WindowRegistry::lastWindowUnloaded, &app,
                     &QCoreApplication::quit, Qt::QueuedConnection);

    ob::AppServices services{
        folder, ob::AppFile(folder, u"\\ORFA.EXE"), settings, messages, files, player, registry};
    ob::Form1 form1(services);
    ob::ExitWhenShownIfRequested(form1);
    form1.show();

    // A session that ends from outside (a logout, a signal, a lost display) ends
    // the run as 終了 does; the next start offers back an editor text it kept.
    ob::SessionEnd sessionEnd(form1, services, ob::RecoveryFilePath());
    sessionEnd.Install();

    return QApplication::exec();
}
