#include "settings/module1.h"

namespace ob {
SettingsLoadResult LoadSettings(Module1&, SettingsHost&, const QString&, const QString&) { return {}; }
AnsiWriteResult SaveSettings(const Module1&, const SettingsHost&, const QString&) { return {}; }
}  // namespace ob
