#include "playback/play_file.h"

namespace ob {
QString PlayFileHeader(const QString&, int) { return {}; }
QString StartPrefix(int, int) { return {}; }
QStringList ScorePlayFileLines(const QString&, int, int, int, const QString&) { return {}; }
AnsiWriteResult WritePlayFile(ScoreGrid&, const QString&, const QString&, const QString&) { return {}; }
AnsiWriteResult WriteMonitorPlayFile(const QString&, const QString&) { return {}; }
}  // namespace ob
