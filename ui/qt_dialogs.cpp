#include "ui/qt_dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

namespace ob {

MsgAnswer QtMessageBoxes::Show(const QString& text, MsgButtons buttons, MsgIcon icon) {
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(kAppTitle.toString());
    box.setText(text);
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
    if (buttons == MsgButtons::Ok) {
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
        return MsgAnswer::Ok;
    }
    if (buttons == MsgButtons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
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
    if (bar < 0) {
        return filter;
    }
    QString patterns = filter.mid(bar + 1);
    patterns.replace(u';', u' ');
    return filter.left(bar) + QStringLiteral(" (") + patterns + QLatin1Char(')');
}

namespace {

QString StartingPath(const FileDialogOptions& options) {
    if (!options.initialFileName.isEmpty()) {
        return options.initialFileName;
    }
    return options.initialFolder.isEmpty() ? QDir::currentPath() : options.initialFolder;
}

}  // namespace

std::optional<QString> QtFileDialogs::GetOpenFileName(const FileDialogOptions& options) {
    const QString name =
        QFileDialog::getOpenFileName(QApplication::activeWindow(), QString(), StartingPath(options),
                                     QtNameFilter(options.filter));
    if (name.isEmpty()) {
        return std::nullopt;
    }
    return name;
}

std::optional<QString> QtFileDialogs::GetSaveFileName(const FileDialogOptions& options) {
    QFileDialog::Options flags;
    if (!options.confirmOverwrite) {
        flags |= QFileDialog::DontConfirmOverwrite;
    }
    const QString name =
        QFileDialog::getSaveFileName(QApplication::activeWindow(), QString(), StartingPath(options),
                                     QtNameFilter(options.filter), nullptr, flags);
    if (name.isEmpty()) {
        return std::nullopt;
    }
    return name;
}

}  // namespace ob
