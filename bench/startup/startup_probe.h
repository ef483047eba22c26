#pragma once

class QWidget;

namespace ob {

// Ends the run as soon as `window` has been exposed and painted for the first
// time, after printing "shown_at_us=<microseconds since the epoch>" and
// "since_init_us=<...>" on stdout. The startup benchmark times the application
// against a bare window this way.
void ExitWhenShown(QWidget& window);

}  // namespace ob
