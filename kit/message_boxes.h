#pragma once

#include <QString>
#include <QStringView>
#include <optional>

namespace ob {

// Every message box carries the application's title.
inline constexpr QStringView kAppTitle = u"Orfaﾋﾞｷﾞﾅｰ";

enum class MsgButtons { Ok, YesNo, YesNoCancel };
enum class MsgIcon { None, Exclamation, Warning };
// Values of the classic message box results, so stored answers compare as numbers.
enum class MsgAnswer : int { Ok = 1, Cancel = 2, Yes = 6, No = 7 };

// Message boxes behind an interface, so tests answer them from a script.
class MessageBoxes {
  public:
    virtual ~MessageBoxes() = default;
    virtual MsgAnswer Show(const QString& text, MsgButtons buttons, MsgIcon icon) = 0;
};

struct FileDialogOptions {
    QString initialFileName;  // the dialog opens with this name filled in
    QString filter;           // "shown text|*.a;*.b"
    bool confirmOverwrite = true;
    QString initialFolder;  // where it opens while no name is filled in; empty: the current folder
};

// The standard open and save dialogs; nullopt when cancelled.
class FileDialogs {
  public:
    virtual ~FileDialogs() = default;
    virtual std::optional<QString> GetOpenFileName(const FileDialogOptions& options) = 0;
    virtual std::optional<QString> GetSaveFileName(const FileDialogOptions& options) = 0;
};

}  // namespace ob
