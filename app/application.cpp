#include "app/application.h"

#include <QApplication>

#include "common/app_folder.h"
#include "platform/process_start.h"
#include "platform/window_messaging.h"
#include "playback/launcher.h"
#include "settings/module1.h"
#include "ui/app_services.h"
#include "ui/form_lifecycle.h"
#include "ui/qt_dialogs.h"
#include "ui/score/score_window.h"

namespace ob {

int RunApplication(void (*beforeShow)(QWidget& window)) {
    // The windows end the run themselves: the last one to unload quits.
    QApplication::setQuitOnLastWindowClosed(false);

    const QString folder = ApplicationFolder();
    Module1 settings;
    QtMessageBoxes messages;
    QtFileDialogs files;
    auto windows = CreatePlatformWindowMessenger();
    auto processes = CreatePlatformProcessStarter();
    PlayerLauncher player(*windows, *processes, messages);
    WindowRegistry registry;
    QObject::connect(&registry, &WindowRegistry::lastWindowUnloaded, qApp, &QCoreApplication::quit,
                     Qt::QueuedConnection);

    AppServices services{folder,  AppFile(folder, u"\\ORFA.EXE"), settings, messages, files, player,
                         registry};
    Form1 form1(services);
    if (beforeShow != nullptr) {
        beforeShow(form1);
    }
    form1.show();
    return QApplication::exec();
}

}  // namespace ob
