#include "common/ansi_text_file.h"

namespace ob {
AnsiReadResult ReadAnsiLines(const QString&) { return {}; }
AnsiWriteResult WriteAnsiLines(const QString&, const QStringList&) { return {}; }
AnsiEncodeResult EncodeAnsi(QStringView) { return {}; }
QString DecodeAnsi(const QByteArray&, bool*) { return {}; }
}  // namespace ob
