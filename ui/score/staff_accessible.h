#pragma once

namespace ob {

class StaffView;

// The staff as assistive technology sees it: a table of 21 rows, the pitch
// lines from the highest down, and 66 columns, the key-signature column, the
// previous-note column and the 64 grid columns. A row is named by its note and
// octave, a column by its bar and slot, and a cell's value is what it shows.

// Installs, once, the factory that gives every staff view its table.
void InstallStaffAccessibility();
// The cursor's place has the focus; its cell is announced.
void AnnounceCursorPlace(StaffView& view);
// A place shows something else now.
void AnnouncePlaceChanged(StaffView& view, int column, int line);

}  // namespace ob
