#pragma once

class QWidget;

namespace ob {

// The whole run of the application on the QApplication that the caller made:
// the services, the score window and the event loop; returns the exit code.
// `beforeShow`, when given, receives the score window just before it is first
// shown (the startup benchmark watches it there).
int RunApplication(void (*beforeShow)(QWidget& window) = nullptr);

}  // namespace ob
