// The second reference of the startup benchmark: a main window of the score
// window's size with a Japanese menu bar and a few Japanese labels, what any
// Qt application of this kind pays before its first frame.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

#include "bench/startup/startup_probe.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("メニューとラベル"));
    QMenu* menu = window.menuBar()->addMenu(QStringLiteral("メニュー"));
    menu->addMenu(QStringLiteral("設定"))->addAction(QStringLiteral("本体設定"));
    menu->addSeparator();
    menu->addAction(QStringLiteral("終了"));
    auto* client = new QWidget(&window);
    client->setFixedSize(702, 297);
    window.setCentralWidget(client);
    const QString texts[] = {QStringLiteral("楽器"), QStringLiteral("音符"), QStringLiteral("休符"),
                             QStringLiteral("ﾅﾁｭ")};
    int left = 10;
    for (const QString& text : texts) {
        auto* label = new QLabel(text, client);
        label->move(left, 10);
        left += 60;
    }
    ob::ExitWhenShown(window);
    window.show();
    return QApplication::exec();
}
