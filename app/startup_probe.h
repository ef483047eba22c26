#pragma once

class QWidget;

namespace ob {

// With OB_EXIT_WHEN_SHOWN=1 in the environment, the run ends as soon as
// `window` has been exposed and painted for the first time, after printing
// "shown_at_us=<microseconds since the epoch>" and "since_init_us=<...>" on
// stdout. The startup benchmark times the application against a bare window
// this way. Without the variable nothing is installed.
void ExitWhenShownIfRequested(QWidget& window);

}  // namespace ob
