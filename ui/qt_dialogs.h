#pragma once

#include "ui/message_boxes.h"

namespace ob {

// QMessageBox behind the MessageBoxes interface, parented to the active window.
class QtMessageBoxes final : public MessageBoxes {
  public:
    MsgAnswer Show(const QString& text, MsgButtons buttons, MsgIcon icon) override;
};

// Qt's own QFileDialog behind the FileDialogs interface. The open dialog takes
// the name of a file that does not exist yet as well.
class QtFileDialogs final : public FileDialogs {
  public:
    std::optional<QString> GetOpenFileName(const FileDialogOptions& options) override;
    std::optional<QString> GetSaveFileName(const FileDialogOptions& options) override;
};

// "shown text|*.a;*.b" → the name filter QFileDialog takes, "shown text (*.a *.b)";
// the dialogs show only "shown text".
QString QtNameFilter(const QString& filter);

}  // namespace ob
