/*
 * Shows the application's message boxes and file choosers with Qt widgets, translating the
 * program's own enums, filter strings and options to Qt's and the results back. Each call builds a
 * dialog on the stack over the active window, runs it modally and returns once the user has
 * answered. Both file choosers go through PrepareFileDialog, set their own accept mode, then let
 * Run turn the outcome into a path or nullopt. No state is kept between calls.
 */
#include "ui/qt_dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QMessageBox>

namespace ob {

MsgAnswer QtMessageBoxes::Show(const QString& text, MsgButtons buttons, MsgIcon icon) {
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(kAppTitle.toString());
    box.setText(text);
    // The names do not line up: Exclamation is Qt's Warning, while Warning is Qt's Critical.
    switch (icon) {
        case MsgIcon::None:
            box.setIcon(QMessageBox::NoIcon);
            break;
        case MsgIcon::Exclamation:
            box.setIcon(QMessageBox::Warning);
            break;
        case MsgIcon::Warning:
            box.setIcon(QMessageBox::Critical);
            break;
    }
    // With one button the result of exec() is ignored, so closing the box also counts as Ok.
    if (buttons == MsgButtons::Ok) {
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
        return MsgAnswer::Ok;
    }
    if (buttons == MsgButtons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        // Escape or closing the window answers No here, so a caller that offered only Yes and No
        // does not get Cancel.
        box.setEscapeButton(QMessageBox::No);
    } else {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        box.setEscapeButton(QMessageBox::Cancel);
    }
    box.setDefaultButton(QMessageBox::Yes);
    switch (box.exec()) {
        case QMessageBox::Yes:
            return MsgAnswer::Yes;
        case QMessageBox::No:
            return MsgAnswer::No;
        default:
            return MsgAnswer::Cancel;
    }
}

QString QtNameFilter(const QString& filter) {
    const qsizetype bar = filter.indexOf(u'|');
    // Without a bar there are no separate patterns, and the text goes to Qt unchanged.
    if (bar < 0) {
        return filter;
    }
    QString patterns = filter.mid(bar + 1);
    patterns.replace(u';', u' ');
    return filter.left(bar) + QStringLiteral(" (") + patterns + QLatin1Char(')');
}

namespace {

// The dialog's size and date columns in the default locale, which is Japanese:
// QFileSystemModel writes them in the system locale, which follows the user's
// environment.
class LocaleDetails final : public QIdentityProxyModel {
  public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override {
        constexpr int kSizeColumn = 1;
        constexpr int kDateColumn = 3;
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role == Qt::DisplayRole && files != nullptr) {
            const QModelIndex source = mapToSource(index);
            if (index.column() == kDateColumn) {
                return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
            }
            // Folders fall through to the base class, as do other columns and roles, so only file
            // sizes and dates are reformatted.
            if (index.column() == kSizeColumn && !files->isDir(source)) {
                return QLocale().formattedDataSize(files->size(source));
            }
        }
        return QIdentityProxyModel::data(index, role);
    }
};

void PrepareFileDialog(QFileDialog& dialog, const FileDialogOptions& options) {
    // Qt's own dialog, never the desktop's: its texts come from Qt's Japanese
    // translation, where a desktop dialog would speak the user's locale.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // This has to follow the option above, since a proxy model works only in Qt's own dialog. The
    // dialog owns the proxy.
    dialog.setProxyModel(new LocaleDetails(&dialog));
    // The list shows the filter's text alone; the patterns still choose the files.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilter(QtNameFilter(options.filter));
    QString folder = options.initialFolder.isEmpty() ? QDir::currentPath() : options.initialFolder;
    // The folder of the suggested name wins over initialFolder if it exists; a relative name is
    // resolved against the current directory. The directory is set before the bare file name is
    // selected, so that the name is taken within it.
    if (!options.initialFileName.isEmpty()) {
        const QFileInfo name(options.initialFileName);
        if (name.absoluteDir().exists()) {
            folder = name.absolutePath();
        }
        dialog.setDirectory(folder);
        dialog.selectFile(name.fileName());
    } else {
        dialog.setDirectory(folder);
    }
}

std::optional<QString> Run(QFileDialog& dialog) {
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    const QStringList chosen = dialog.selectedFiles();
    // An accepted dialog with no usable name counts as cancelled, so a returned path is never
    // empty.
    if (chosen.isEmpty() || chosen.front().isEmpty()) {
        return std::nullopt;
    }
    return chosen.front();
}

}  // namespace

std::optional<QString> QtFileDialogs::GetOpenFileName(const FileDialogOptions& options) {
    QFileDialog dialog(QApplication::activeWindow());
    PrepareFileDialog(dialog, options);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // A name that names no file yet is taken too: the document keeps it, and its
    // first save creates the file.
    dialog.setFileMode(QFileDialog::AnyFile);
    return Run(dialog);
}

std::optional<QString> QtFileDialogs::GetSaveFileName(const FileDialogOptions& options) {
    QFileDialog dialog(QApplication::activeWindow());
    PrepareFileDialog(dialog, options);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Qt's option is the negative one, hence the inversion.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !options.confirmOverwrite);
    return Run(dialog);
}

}  // namespace ob
