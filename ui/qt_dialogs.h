#pragma once

#include "ui/message_boxes.h"

namespace ob {

// QMessageBox behind the MessageBoxes interface, parented to the active window.
class QtMessageBoxes final : public MessageBoxes {
  public:
    MsgAnswer Show(const QString& text, MsgButtons buttons, MsgIcon icon) override;
};

// QFileDialog behind the FileDialogs interface.
class QtFileDialogs final : public FileDialogs {
  public:
    std::optional<QString> GetOpenFileName(const FileDialogOptions& options) override;
    std::optional<QString> GetSaveFileName(const FileDialogOptions& options) override;
};

// "shown text|*.a;*.b" → the name filter QFileDialog takes.
QString QtNameFilter(const QString& filter);

}  // namespace ob
