// A program that listens on a close channel as the player does: opened first thing in
// main(), before any QCoreApplication. "channel_peer FOLDER CLASS MODE" prints
// "listening" once the endpoint is in place; MODE "end" ends the run on a close
// request, "ignore" keeps running, as a player whose window will not close, and
// "answer" answers the request and then keeps running, as a player whose teardown
// after its answer takes long.
#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "platform/close_channel.h"

int main(int argc, char* argv[]) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: channel_peer FOLDER CLASS end|ignore|answer\n");
        return 2;
    }
    const bool ends = std::strcmp(argv[3], "end") == 0;
    const bool answers = std::strcmp(argv[3], "answer") == 0;
    std::atomic<bool> asked{false};
    ob::CloseChannel* answering = nullptr;
    ob::CloseChannel channel(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]),
                             [&asked, &answering] {
                                 asked = true;
                                 if (answering != nullptr) {
                                     answering->Answer();
                                 }
                             });
    if (answers) {
        answering = &channel;
    }
    if (!channel.isListening()) {
        std::fprintf(stderr, "%s\n", qPrintable(channel.errorString()));
        return 1;
    }
    std::printf("listening\n");
    std::fflush(stdout);
    QCoreApplication app(argc, argv);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (ends && asked) {
            QCoreApplication::quit();
        }
    });
    poll.start(5);
    return QCoreApplication::exec();
}
