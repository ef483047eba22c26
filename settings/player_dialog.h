#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include "kit/form_lifecycle.h"
#include "settings/module1.h"

class QComboBox;
class QFileSystemModel;
class QLabel;
class QListView;
class QModelIndex;
class QPushButton;
class QStorageInfo;
class QTreeView;

namespace ob {

class FolderChainFilter;

// The player path from the folder list's path and the file list's file name: one
// "/" between them, none added when the folder is a root that already ends in one.
QString JoinFolderAndFile(const QString& folder, const QString& file);

// The drives a drive list offers for `volumes`: the root of the file system, which a
// chroot or a container may not report as mounted, and the root paths of the volumes
// that are folders and ready; sorted, each once.
QStringList DriveRoots(const QList<QStorageInfo>& volumes);
// DriveRoots of the volumes mounted now.
QStringList MountedDriveRoots();
// The drive of `drives` that holds the absolute folder `folder`: the deepest one that is
// the folder or one of its ancestors, else the root of the file system.
QString DriveHolding(const QString& folder, const QStringList& drives);

// The player location dialog: drive, folder and file lists; "OK" takes the file.
class Form2 final : public QWidget {
    Q_OBJECT
  public:
    Form2(Module1& settings, WindowRegistry& windows, QWidget* parent = nullptr);
    ~Form2() override;

    // Shows the dialog without blocking; brings it to the front when it is shown.
    // A dialog that was unloaded is loaded again, at the process's current folder.
    void ShowDialog();
    bool Unload();
    bool isLoaded() const { return m_lifecycle.isLoaded(); }

    // The browsing state, as the three lists hold it.
    QString driveText() const { return m_drivePath; }
    QString folderPath() const { return m_dirPath; }
    QString fileListPath() const { return m_filePath; }
    // The selected file's name as the file list shows it; empty when none is selected.
    QString selectedFileName() const;

    // Sets the folder list's path (as opening a folder does); the file list follows.
    void SetFolderPath(const QString& path);

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void Load();
    void FillDrives();
    void ShowDrive(const QString& root);

    void Drive1_Change();
    void Dir1_DblClick(const QModelIndex& index);
    void Dir1_Change();
    void Command1_Click();
    void Command2_Click();

    Module1& m_settings;
    FormLifecycle m_lifecycle;

    QLabel* m_label1 = nullptr;
    QComboBox* m_drive1 = nullptr;
    QTreeView* m_dir1 = nullptr;
    QListView* m_file1 = nullptr;
    QPushButton* m_command1 = nullptr;
    QPushButton* m_command2 = nullptr;

    QFileSystemModel* m_dirModel = nullptr;
    FolderChainFilter* m_dirChain = nullptr;
    QFileSystemModel* m_fileModel = nullptr;

    QString m_drivePath;
    QString m_dirPath;
    QString m_filePath;
    // The folder last shown on each drive, so that returning to a drive finds it again.
    QHash<QString, QString> m_driveFolders;
};

}  // namespace ob
