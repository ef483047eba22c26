#pragma once

namespace ob {

// Makes Qt's own texts Japanese whatever the user's locale: the buttons of
// message boxes, the file dialogs and their questions, the context menus of the
// text boxes. Every text of the system is Japanese, so Qt's must be too. Call it
// once, right after the QApplication is made and before any widget exists.
// Returns false when Qt's Japanese translation is not installed; the texts of
// the system's own stay Japanese either way.
bool UseJapaneseTexts();

}  // namespace ob
