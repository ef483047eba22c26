#pragma once

#include <QLocalSocket>
#include <QString>

#include "platform/close_channel.h"

namespace ob::test {

// Whether a program of `windowClass` listens on the close channel in `folder`
// (empty: the user's CloseChannelFolder()): one of the class's endpoints takes a
// connection. Endpoints left by killed programs refuse it and are left as they are.
inline bool ListensOnCloseChannel(const QString& windowClass, const QString& folder = QString()) {
    const QString where = folder.isEmpty() ? CloseChannelFolder() : folder;
    if (where.isEmpty()) {
        return false;
    }
    for (const QString& path : ListCloseChannel(where, windowClass).endpoints) {
        QLocalSocket socket;
        socket.connectToServer(path);
        if (socket.waitForConnected(1000)) {
            socket.abort();
            return true;
        }
    }
    return false;
}

}  // namespace ob::test
