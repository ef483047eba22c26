/*
 * Lets the user pick the player's .exe through linked drive, folder and file lists, and stores the
 * joined path in the shared settings on OK. Choosing a drive or opening a folder ends in
 * SetFolderPath, which rebuilds the folder chain and then calls Dir1_Change to point the file list
 * at the same folder. m_drivePath and m_dirPath hold the place shown, and the handlers compare
 * against them to tell a real move from a repeat. Two file system models feed the lists, the
 * folder one through a filter, so an index from the folder view must be mapped to its source
 * before a path is read from it.
 */
#include "settings/player_dialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSortFilterProxyModel>
#include <QStorageInfo>
#include <QStyle>
#include <QTreeView>
#include <QVariant>
#include <algorithm>
#include <functional>
#include <utility>

#include "kit/accessibility.h"
#include "kit/designed_font.h"
#include "kit/twips.h"

namespace ob {

namespace {

// What a screen reader says for the lists, which have no text of their own.
constexpr AccessibleText kAccessibleTexts[] = {
    {u"Drive1", u"ドライブ"},
    {u"Dir1", u"フォルダ", u"ダブルクリックで開く"},
    {u"File1", u"ファイル", u"Orfa本体（ORFA.EXE）を選ぶ"},
};

// In twips, like the control rectangles in the constructor: the right-hand controls end at 3900
// (2205 + 1695 for the file list), which leaves a margin of 90.
constexpr int kClientWidth = 3990;
constexpr int kClientHeight = 3015;

// Compares text only, so both paths must be clean and absolute. The added slash keeps "/mnt/usb"
// from counting as an ancestor of "/mnt/usb2"; "/" already ends with one and is matched as it is.
bool IsSameOrAncestor(const QString& ancestor, const QString& path) {
    if (ancestor == path) {
        return true;
    }
    if (ancestor.endsWith(u'/')) {
        return path.startsWith(ancestor);
    }
    return path.startsWith(ancestor + u'/');
}

// A folder must be both listable and enterable, hence the execute check beside the read check. An
// empty path is no folder and gives false, which Drive1_Change relies on for a drive without a
// remembered folder.
bool IsReadableFolder(const QString& path) {
    const QFileInfo info(path);
    return info.isDir() && info.isReadable() && info.isExecutable();
}

// "/a/b" gives "/a", while "/" gives "/" again, so a loop that climbs with this needs its own
// stop.
QString ParentFolder(const QString& path) {
    return QFileInfo(path).absolutePath();
}

}  // namespace

// Shows what a folder list shows: the chain of folders from the drive's root down
// to the current folder, and the current folder's own subfolders.
class FolderChainFilter final : public QSortFilterProxyModel {
  public:
    FolderChainFilter(QFileSystemModel* source, QObject* parent)
        : QSortFilterProxyModel(parent), m_source(source) {
        setSourceModel(source);
        // QFileSystemModel reads folders in the background, so rows that arrive later have to be
        // filtered as they come.
        setDynamicSortFilter(true);
    }

    void SetCurrentFolder(const QString& path) {
        m_current = path;
        // The filter's answers depend on m_current, which the base class cannot see change.
        invalidateFilter();
    }

    // The chain shows open folders, the current folder's subfolders closed ones.
    QVariant data(const QModelIndex& index, int role) const override {
        if (role == Qt::DecorationRole && index.column() == 0) {
            const QString path = m_source->filePath(mapToSource(index));
            return QApplication::style()->standardIcon(IsSameOrAncestor(path, m_current)
                                                           ? QStyle::SP_DirOpenIcon
                                                           : QStyle::SP_DirClosedIcon);
        }
        return QSortFilterProxyModel::data(index, role);
    }

  protected:
    // With "/home/a" current, "/", "/home" and "/home/a" pass as the chain and "/home/a/x" passes
    // as a subfolder, while "/home/b" and "/etc" are dropped.
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override {
        const QString path = m_source->filePath(m_source->index(sourceRow, 0, sourceParent));
        if (IsSameOrAncestor(path, m_current)) {
            return true;
        }
        return sourceParent.isValid() && m_source->filePath(sourceParent) == m_current;
    }

  private:
    QFileSystemModel* m_source;
    QString m_current;
};

// A folder list is a plain list that indents each level; it draws no tree branches.
// Return or Enter opens the current folder, as a double-click does.
class FolderList final : public QTreeView {
  public:
    FolderList(std::function<void(const QModelIndex&)> open, QWidget* parent)
        : QTreeView(parent), m_open(std::move(open)) {}

  protected:
    void drawBranches(QPainter*, const QRect&, const QModelIndex&) const override {}

    // Return and Enter stop here and do not reach QTreeView; without a valid current row they fall
    // through to it like other keys.
    void keyPressEvent(QKeyEvent* event) override {
        const bool opens = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        if (opens && currentIndex().isValid()) {
            m_open(currentIndex());
            event->accept();
            return;
        }
        QTreeView::keyPressEvent(event);
    }

  private:
    std::function<void(const QModelIndex&)> m_open;
};

// Adds a slash only where the folder lacks one: "/" and "a.exe" give "/a.exe", "/opt" and "a.exe"
// give "/opt/a.exe".
QString JoinFolderAndFile(const QString& folder, const QString& file) {
    if (folder.endsWith(u'/')) {
        return folder + file;
    }
    return folder + u'/' + file;
}

QStringList DriveRoots(const QList<QStorageInfo>& volumes) {
    // The root is put in first so that the list is never empty; when the volumes report it as
    // well, removeDuplicates drops the second one.
    QStringList roots{QDir::rootPath()};
    for (const QStorageInfo& volume : volumes) {
        // Bind mounts of single files show up as volumes too; only folders are drives.
        if (volume.isValid() && volume.isReady() && QFileInfo(volume.rootPath()).isDir()) {
            roots.append(volume.rootPath());
        }
    }
    roots.sort();
    roots.removeDuplicates();
    return roots;
}

QStringList MountedDriveRoots() {
    return DriveRoots(QStorageInfo::mountedVolumes());
}

// The longest matching root wins: with "/" and "/mnt/usb", the folder "/mnt/usb/a" belongs to
// "/mnt/usb". The file system root is the answer when nothing longer matches, so the order of the
// drives does not matter.
QString DriveHolding(const QString& folder, const QStringList& drives) {
    QString holding = QDir::rootPath();
    for (const QString& drive : drives) {
        if (drive.size() > holding.size() && IsSameOrAncestor(drive, folder)) {
            holding = drive;
        }
    }
    return holding;
}

Form2::Form2(Module1& settings, WindowRegistry& windows, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_settings(settings),
      m_lifecycle(windows) {
    SetAccessibleRole(*this, QAccessible::Dialog);
    setWindowTitle(QStringLiteral("Orfa本体設定"));
    setFont(DesignedFont(9));
    setFixedSize(Px(kClientWidth), Px(kClientHeight));

    m_label1 = new QLabel(QStringLiteral("Orfa本体（Orfa.exe）を指定して下さい"), this);
    m_label1->setObjectName(QStringLiteral("Label1"));
    m_label1->setGeometry(TwipsRect(105, 105, 3270, 225));

    m_drive1 = new QComboBox(this);
    m_drive1->setObjectName(QStringLiteral("Drive1"));
    m_drive1->setGeometry(TwipsRect(105, 420, 2115, 300));

    m_dirModel = new QFileSystemModel(this);
    // Hidden folders too: the per-user install lives under ~/.local.
    m_dirModel->setFilter(QDir::AllDirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::Drives);
    m_dirModel->setReadOnly(true);
    m_dirChain = new FolderChainFilter(m_dirModel, this);
    m_dir1 = new FolderList([this](const QModelIndex& index) { Dir1_DblClick(index); }, this);
    m_dir1->setObjectName(QStringLiteral("Dir1"));
    m_dir1->setGeometry(TwipsRect(105, 735, 2115, 2190));
    m_dir1->setModel(m_dirChain);
    m_dir1->setHeaderHidden(true);
    // Column 0 is the name; the model's other columns hold file details that a folder list does
    // not show.
    for (int column = 1; column < m_dirModel->columnCount(); ++column) {
        m_dir1->hideColumn(column);
    }
    // The list opens folders on a double-click or Return only; the chain is expanded by code.
    m_dir1->setItemsExpandable(false);
    m_dir1->setExpandsOnDoubleClick(false);
    m_dir1->setRootIsDecorated(false);
    m_dir1->setIndentation(10);
    m_dir1->setSelectionMode(QAbstractItemView::SingleSelection);

    m_fileModel = new QFileSystemModel(this);
    m_fileModel->setFilter(QDir::Files);
    m_fileModel->setNameFilters({QStringLiteral("*.exe")});
    // Files that do not match the name filter are hidden; the model's default would show them
    // greyed out.
    m_fileModel->setNameFilterDisables(false);
    m_fileModel->setReadOnly(true);
    m_file1 = new QListView(this);
    m_file1->setObjectName(QStringLiteral("File1"));
    m_file1->setGeometry(TwipsRect(2205, 735, 1695, 1170));
    m_file1->setModel(m_fileModel);
    m_file1->setSelectionMode(QAbstractItemView::SingleSelection);

    m_command1 = new QPushButton(QStringLiteral("OK"), this);
    m_command1->setObjectName(QStringLiteral("Command1"));
    m_command1->setGeometry(TwipsRect(2310, 1995, 1590, 645));
    m_command2 = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this);
    m_command2->setObjectName(QStringLiteral("Command2"));
    m_command2->setGeometry(TwipsRect(3150, 2730, 750, 225));
    m_command2->setFont(DesignedFont(8.25));
    // Neither button answers Enter or Escape pressed elsewhere on the dialog.
    for (QPushButton* button : {m_command1, m_command2}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    SetAccessibleTexts(*this, kAccessibleTexts);

    setTabOrder(m_drive1, m_dir1);
    setTabOrder(m_dir1, m_file1);
    setTabOrder(m_file1, m_command1);
    setTabOrder(m_command1, m_command2);

    connect(m_drive1, &QComboBox::currentIndexChanged, this, &Form2::Drive1_Change);
    connect(m_dir1, &QAbstractItemView::doubleClicked, this, &Form2::Dir1_DblClick);
    connect(m_command1, &QPushButton::clicked, this, &Form2::Command1_Click);
    connect(m_command2, &QPushButton::clicked, this, &Form2::Command2_Click);

    Load();
}

Form2::~Form2() = default;

// Resets the dialog to the process's current folder. Both paths are emptied before SetFolderPath
// because it returns early for an unchanged m_dirPath and works out the drive afresh when
// m_drivePath is empty.
void Form2::Load() {
    m_lifecycle.MarkLoaded();
    m_driveFolders.clear();
    FillDrives();
    m_drivePath.clear();
    m_dirPath.clear();
    SetFolderPath(QDir::currentPath());
    m_drive1->setFocus();
}

void Form2::FillDrives() {
    // Clearing and refilling the box changes its current index, which would run Drive1_Change in
    // the middle of the reset.
    const QSignalBlocker block(m_drive1);
    m_drive1->clear();
    m_drive1->addItems(MountedDriveRoots());
}

void Form2::ShowDialog() {
    if (!isLoaded()) {
        Load();
    }
    show();
    raise();
    activateWindow();
}

bool Form2::Unload() {
    return m_lifecycle.Unload([this](bool&) { hide(); });
}

void Form2::closeEvent(QCloseEvent* event) {
    // The event is refused so that Qt does not close the window itself; Unload hides it through
    // the lifecycle.
    event->ignore();
    Unload();
}

QString Form2::selectedFileName() const {
    const QModelIndexList selected = m_file1->selectionModel()->selectedIndexes();
    if (selected.isEmpty()) {
        return QString();
    }
    return m_fileModel->fileName(selected.first());
}

// Makes the box show a drive without this counting as the user's choice. m_drivePath is set first,
// so even a signal from addItem, which runs unblocked, finds the drive unchanged in Drive1_Change
// and ends there.
void Form2::ShowDrive(const QString& root) {
    m_drivePath = root;
    int row = m_drive1->findText(root);
    if (row < 0) {
        m_drive1->addItem(root);
        row = m_drive1->count() - 1;
    }
    {
        const QSignalBlocker block(m_drive1);
        m_drive1->setCurrentIndex(row);
    }
}

// The one way to move to another folder. A folder that is already shown or cannot be read changes
// nothing, so opening the current folder again has no effect.
void Form2::SetFolderPath(const QString& path) {
    const QString folder = QDir::cleanPath(QDir(path).absolutePath());
    if (folder == m_dirPath || !IsReadableFolder(folder)) {
        return;
    }
    // The present drive is kept while it holds the folder, so a folder under "/mnt/usb" reached
    // from "/" stays listed under "/".
    if (m_drivePath.isEmpty() || !IsSameOrAncestor(m_drivePath, folder)) {
        QStringList drives;
        for (int row = 0; row < m_drive1->count(); ++row) {
            drives.append(m_drive1->itemText(row));
        }
        ShowDrive(DriveHolding(folder, drives));
    }
    m_dirPath = folder;

    // Must come before the mapFromSource calls below: a row that the filter still drops maps to an
    // invalid index.
    m_dirChain->SetCurrentFolder(folder);
    m_dirModel->setRootPath(folder);
    const QString root = m_drivePath;
    if (root == u"/") {
        m_dir1->setRootIndex(QModelIndex());
    } else {
        // The view does not draw its root index, so the drive's parent is taken as root to make
        // the drive itself the top row. "/" has no parent, and the invalid index above does the
        // same for it.
        m_dir1->setRootIndex(m_dirChain->mapFromSource(m_dirModel->index(ParentFolder(root))));
    }
    QStringList chain;
    // Climbs from the folder to the drive: "/mnt/usb/a" on "/mnt/usb" gives "/mnt/usb",
    // "/mnt/usb/a". Prepending puts the outermost folder first, so parents are expanded before
    // their children.
    for (QString step = folder; IsSameOrAncestor(root, step); step = ParentFolder(step)) {
        chain.prepend(step);
        if (step == root || step == ParentFolder(step)) {
            break;
        }
    }
    for (const QString& step : chain) {
        m_dir1->expand(m_dirChain->mapFromSource(m_dirModel->index(step)));
    }
    const QModelIndex current = m_dirChain->mapFromSource(m_dirModel->index(folder));
    m_dir1->setCurrentIndex(current);
    m_dir1->scrollTo(current);

    Dir1_Change();
}

// Returns to the folder last shown on the chosen drive, or to the drive's root if there is none or
// it can no longer be read.
void Form2::Drive1_Change() {
    const QString drive = m_drive1->currentText();
    if (drive == m_drivePath) {
        return;
    }
    QString folder = m_driveFolders.value(drive);
    if (!IsReadableFolder(folder)) {
        folder = drive;
    }
    if (!IsReadableFolder(folder)) {
        // A drive that cannot be read: stay where the lists are.
        ShowDrive(m_drivePath);
        QApplication::beep();
        return;
    }
    // Set before SetFolderPath, which then finds that this drive holds the folder and does not
    // pick one by itself.
    ShowDrive(drive);
    m_dirPath.clear();  // the same folder on another drive still moves the list
    SetFolderPath(folder);
}

void Form2::Dir1_DblClick(const QModelIndex& index) {
    SetFolderPath(m_dirModel->filePath(m_dirChain->mapToSource(index)));
}

// Remembers the folder for its drive and moves the file list there. The selection is cleared so
// that OK cannot join a file name from the former folder to the new one.
void Form2::Dir1_Change() {
    m_driveFolders.insert(m_drivePath, m_dirPath);
    m_filePath = m_dirPath;
    m_fileModel->setRootPath(m_filePath);
    m_file1->setRootIndex(m_fileModel->index(m_filePath));
    m_file1->selectionModel()->clearSelection();
    m_file1->selectionModel()->clearCurrentIndex();
}

void Form2::Command1_Click() {
    // Changes the settings in memory only; SaveSettings writes them to the file.
    m_settings.PlayerPath = JoinFolderAndFile(m_dirPath, selectedFileName());
    hide();
}

// Leaves PlayerPath as it was. The remembered folders stay too, since only Load empties them.
void Form2::Command2_Click() {
    hide();
}

}  // namespace ob
