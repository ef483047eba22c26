// The reference of the startup benchmark: a bare window of the score window's
// size, shown and timed the same way as the application.
#include <QApplication>
#include <QWidget>

#include "bench/startup/startup_probe.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare"));
    window.resize(702, 316);
    ob::ExitWhenShown(window);
    window.show();
    return QApplication::exec();
}
