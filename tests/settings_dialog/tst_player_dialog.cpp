/*
 * Tests the player-path dialog by driving its real widgets with synthetic mouse and key events and
 * comparing the outcome with a throwaway folder tree on disk. The tree is built once; a fresh
 * settings object, window registry and shown dialog are made for each test run, so a path stored
 * by one test cannot reach the next. Tests move the dialog with SetFolderPath or through its
 * lists, wait for the folder models to fill, then read back the dialog's paths, the registry's
 * count and the stored PlayerPath. A few table-driven tests skip the widgets and check the path
 * and drive helper functions directly.
 */
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <algorithm>
#include <memory>

#include "kit/form_lifecycle.h"
#include "settings/module1.h"
#include "settings/player_dialog.h"

namespace ob {
namespace {

// Opening for writing is enough to create an empty file, and the QFile destructor closes it. A
// failed QVERIFY2 returns from this helper only: the test is marked as failed, but the caller
// carries on.
void Touch(const QString& path) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
}

// A widget double-click as the platform delivers it: a click, then the double-click.
void DoubleClick(QAbstractItemView* view, QPoint at) {
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
}

// The child of `parent` shown as `name`; invalid while the model has not listed it.
QModelIndex ChildNamed(const QAbstractItemModel* model, const QModelIndex& parent,
                       const QString& name) {
    // Only rows already listed are searched, so a folder that is still being read gives an invalid
    // index. Callers therefore repeat the call until it succeeds.
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex child = model->index(row, 0, parent);
        if (child.data().toString() == name) {
            return child;
        }
    }
    return QModelIndex();
}

}  // namespace

// Fixture for all the tests below. Widgets are fetched by object name at each use instead of being
// kept, because init() replaces the dialog and a stored pointer would dangle.
class TestPlayerDialog : public QObject {
    Q_OBJECT

  private slots:
    // Qt Test recognises these four by name: the TestCase pair runs once around the whole set, the
    // other pair around each test function and, for table-driven tests, around each data row.
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    // A slot ending in _data fills the table for the slot of the same name without the suffix, so
    // the two names must change together.
    void joinFolderAndFile_data();
    void joinFolderAndFile();

    void startsAtCurrentFolder();
    void okJoinsFolderAndSelectedFile();
    void okWithoutFileTakesFolder_data();
    void okWithoutFileTakesFolder();
    void cancelKeepsPathAndBrowsingState();
    void closeBoxUnloadsAndReopensAtCurrentFolder();
    void showingAgainWhileShownKeepsLists();
    void listsOnlyExeFilesInAnyLetterCase();
    void doubleClickOpensFolderAndClearsFileSelection();
    void enterAndEscapePressNeitherButton();
    void driveRemembersItsLastFolder();
    void unreadableDriveKeepsDriveAndFolder();
    void drivesAreMountedFolders();
    void driveRootsHoldTheRoot_data();
    void driveRootsHoldTheRoot();
    void driveHoldingFolder_data();
    void driveHoldingFolder();
    void keysOpenFolders_data();
    void keysOpenFolders();
    void fixedSizeWithoutMinimiseOrMaximise();
    void tabOrder();

  private:
    // Has no trailing slash, so expected paths are built by appending "/name" to it.
    QString tools() const { return m_root->filePath(QStringLiteral("Tools")); }
    QListView* fileList() const { return m_dialog->findChild<QListView*>(QStringLiteral("File1")); }
    QTreeView* folderList() const {
        return m_dialog->findChild<QTreeView*>(QStringLiteral("Dir1"));
    }
    QComboBox* driveList() const {
        return m_dialog->findChild<QComboBox*>(QStringLiteral("Drive1"));
    }
    QPushButton* button(const char* name) const {
        return m_dialog->findChild<QPushButton*>(QString::fromLatin1(name));
    }
    QStringList listedFiles() const;
    // Waits for the file list to show `count` files and clicks the one named `name`.
    void ClickFile(const QString& name, int count);

    // Owns the folder tree on disk and removes it when destroyed, so it must outlive every dialog
    // that browses it.
    std::unique_ptr<QTemporaryDir> m_root;
    QString m_startFolder;
    QString m_previousCurrent;
    // The dialog stores the accepted path here, so this has to outlive m_dialog. Members are
    // destroyed in reverse order of declaration, which makes the order of these fields matter.
    Module1 m_settings;
    std::unique_ptr<WindowRegistry> m_registry;
    std::unique_ptr<Form2> m_dialog;
};

void TestPlayerDialog::initTestCase() {
    // Saved before the first init() changes the process-wide current folder.
    m_previousCurrent = QDir::currentPath();
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    QDir root(m_root->path());
    QVERIFY(root.mkpath(QStringLiteral("Tools/sub")));
    // A folder with a matching suffix: it must not be counted among the files, which is why the
    // tests expect three entries for Tools.
    QVERIFY(root.mkpath(QStringLiteral("Tools/folder.exe")));
    QVERIFY(root.mkpath(QStringLiteral("Start")));
    QVERIFY(root.mkpath(QStringLiteral("OtherDrive/deep")));
    // Folders with a leading dot are hidden on Unix; keysOpenFolders needs them to be reachable in
    // the folder list.
    QVERIFY(root.mkpath(QStringLiteral("Tools/.hidden")));
    QVERIFY(root.mkpath(QStringLiteral("Tools/.local/lib")));
    Touch(root.filePath(QStringLiteral("Tools/.hidden/hidden.exe")));
    Touch(root.filePath(QStringLiteral("Tools/.local/lib/ORFA.EXE")));
    // Three of these six end in .exe when letter case is ignored. The other three are near misses:
    // another suffix, .exe in the middle of the name, and the bare word without a dot.
    for (const char* name :
         {"ORFA.EXE", "player.exe", "Mixed.ExE", "readme.txt", "archive.exe.zip", "exe"}) {
        Touch(root.filePath(QStringLiteral("Tools/") + QString::fromLatin1(name)));
    }
    Touch(root.filePath(QStringLiteral("Tools/sub/inner.exe")));
    m_startFolder = root.filePath(QStringLiteral("Start"));
}

void TestPlayerDialog::init() {
    // Must come before ShowDialog, since the dialog takes its first folder from the current
    // folder.
    QVERIFY(QDir::setCurrent(m_startFolder));
    m_settings = Module1{};
    // A known old value, so that tests can tell an untouched path from one the dialog has stored.
    m_settings.PlayerPath = QStringLiteral("/old/ORFA.EXE");
    m_registry = std::make_unique<WindowRegistry>();
    m_dialog = std::make_unique<Form2>(m_settings, *m_registry);
    m_dialog->ShowDialog();
    // Synthetic clicks need a window that is really on screen, with its widgets laid out.
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
}

void TestPlayerDialog::cleanup() {
    // The dialog was built with a reference to the registry, so it goes first.
    m_dialog.reset();
    m_registry.reset();
}

void TestPlayerDialog::cleanupTestCase() {
    // Leaves the temporary tree before m_root removes it.
    QDir::setCurrent(m_previousCurrent);
}

// Reads the names through the view's root index, so it reports what the list offers now and not
// what is on disk. The model fills in the background, so the result can grow between calls; tests
// wait on it with the QTRY macros.
QStringList TestPlayerDialog::listedFiles() const {
    QListView* view = fileList();
    // The cast is unchecked and holds only while the file list uses the file system model
    // directly, with no proxy in between.
    auto* model = static_cast<QFileSystemModel*>(view->model());
    QStringList names;
    for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
        names.append(model->fileName(model->index(row, 0, view->rootIndex())));
    }
    // Makes the result independent of the view's order. The comparison is case-sensitive, so
    // capitals come first: Mixed.ExE, ORFA.EXE, player.exe.
    names.sort();
    return names;
}

// A failed check in here ends only this helper, and the calling test goes on to its next line.
void TestPlayerDialog::ClickFile(const QString& name, int count) {
    // Waiting for the full count keeps rows from shifting between working out the click position
    // and clicking.
    QTRY_COMPARE(listedFiles().size(), count);
    QListView* view = fileList();
    auto* model = static_cast<QFileSystemModel*>(view->model());
    const QModelIndex index = model->index(QDir(m_dialog->fileListPath()).filePath(name));
    QVERIFY(index.isValid());
    // Confirms that the index lies in the folder on display; visualRect would be meaningless for
    // an index from elsewhere in the model.
    QCOMPARE(index.parent(), view->rootIndex());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
    QCOMPARE(m_dialog->selectedFileName(), name);
}

void TestPlayerDialog::joinFolderAndFile_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("expected");
    QTest::newRow("folder") << "/opt/Tools"
                            << "ORFA.EXE"
                            << "/opt/Tools/ORFA.EXE";
    // The root already ends in a slash, so none may be added: "/" and "ORFA.EXE" give "/ORFA.EXE",
    // not "//ORFA.EXE".
    QTest::newRow("root") << "/"
                          << "ORFA.EXE"
                          << "/ORFA.EXE";
    // An empty file name still leaves the separator at the end, which is the value stored when OK
    // is pressed with no file selected.
    QTest::newRow("folder, no file") << "/opt/Tools"
                                     << ""
                                     << "/opt/Tools/";
    QTest::newRow("root, no file") << "/"
                                   << ""
                                   << "/";
    QTest::newRow("blanks kept") << "/opt/My Tools"
                                 << "orfa.exe"
                                 << "/opt/My Tools/orfa.exe";
}

void TestPlayerDialog::joinFolderAndFile() {
    QFETCH(QString, folder);
    QFETCH(QString, file);
    QFETCH(QString, expected);
    QCOMPARE(JoinFolderAndFile(folder, file), expected);
}

void TestPlayerDialog::startsAtCurrentFolder() {
    QCOMPARE(m_dialog->folderPath(), m_startFolder);
    QCOMPARE(m_dialog->fileListPath(), m_startFolder);
    QVERIFY(m_dialog->driveText().startsWith(u'/'));
    QCOMPARE(driveList()->currentText(), m_dialog->driveText());
    QVERIFY(m_startFolder.startsWith(m_dialog->driveText()));
    QCOMPARE(m_dialog->selectedFileName(), QString());
    QCOMPARE(m_dialog->windowTitle(), QStringLiteral("Orfa本体設定"));
    // One window is counted because init() has shown this dialog and nothing else.
    QCOMPARE(m_registry->loadedCount(), 1);
}

void TestPlayerDialog::okJoinsFolderAndSelectedFile() {
    m_dialog->SetFolderPath(tools());
    ClickFile(QStringLiteral("ORFA.EXE"), 3);
    QTest::mouseClick(button("Command1"), Qt::LeftButton);
    QCOMPARE(m_settings.PlayerPath, tools() + QStringLiteral("/ORFA.EXE"));
    QVERIFY(!m_dialog->isVisible());
    // OK hides the dialog without unloading it, unlike the close box.
    QVERIFY(m_dialog->isLoaded());
}

void TestPlayerDialog::okWithoutFileTakesFolder_data() {
    QTest::addColumn<bool>("atRoot");
    QTest::newRow("folder") << false;
    QTest::newRow("root") << true;
}

// No wait for the file list is needed, as nothing in it is selected. Tools is stored with a
// trailing slash, while the root stays a single "/".
void TestPlayerDialog::okWithoutFileTakesFolder() {
    QFETCH(bool, atRoot);
    const QString folder = atRoot ? QStringLiteral("/") : tools();
    m_dialog->SetFolderPath(folder);
    QCOMPARE(m_dialog->folderPath(), folder);
    QTest::mouseClick(button("Command1"), Qt::LeftButton);
    QCOMPARE(m_settings.PlayerPath, atRoot ? QStringLiteral("/") : tools() + u'/');
    QVERIFY(!m_dialog->isVisible());
}

void TestPlayerDialog::cancelKeepsPathAndBrowsingState() {
    m_dialog->SetFolderPath(tools());
    ClickFile(QStringLiteral("player.exe"), 3);
    QTest::mouseClick(button("Command2"), Qt::LeftButton);
    QCOMPARE(m_settings.PlayerPath, QStringLiteral("/old/ORFA.EXE"));
    QVERIFY(!m_dialog->isVisible());
    QVERIFY(m_dialog->isLoaded());

    // The dialog was only hidden, so folder and selection must come back as they were left, and
    // not restart at the current folder.
    m_dialog->ShowDialog();
    QVERIFY(m_dialog->isVisible());
    QCOMPARE(m_dialog->folderPath(), tools());
    QCOMPARE(m_dialog->selectedFileName(), QStringLiteral("player.exe"));
    // Shows that the restored selection is live: OK now stores the file picked before the cancel.
    QTest::mouseClick(button("Command1"), Qt::LeftButton);
    QCOMPARE(m_settings.PlayerPath, tools() + QStringLiteral("/player.exe"));
}

void TestPlayerDialog::closeBoxUnloadsAndReopensAtCurrentFolder() {
    // The spy records only signals sent after it is attached, so it has to exist before the close.
    QSignalSpy last(m_registry.get(), &WindowRegistry::lastWindowUnloaded);
    m_dialog->SetFolderPath(tools());
    ClickFile(QStringLiteral("ORFA.EXE"), 3);
    // Either return value of close() is accepted as long as the window is gone; the next check
    // insists on that.
    QVERIFY(m_dialog->close() || !m_dialog->isVisible());
    QVERIFY(!m_dialog->isVisible());
    QVERIFY(!m_dialog->isLoaded());
    QCOMPARE(m_registry->loadedCount(), 0);
    // This was the only loaded window, so its unloading takes the count from 1 to 0 and must be
    // announced exactly once.
    QCOMPARE(last.count(), 1);
    QCOMPARE(m_settings.PlayerPath, QStringLiteral("/old/ORFA.EXE"));
    QVERIFY(!m_dialog->Unload());  // a second unload does nothing

    m_dialog->ShowDialog();
    QVERIFY(m_dialog->isLoaded());
    QCOMPARE(m_registry->loadedCount(), 1);
    // Unloading drops the browsing state: the dialog starts over at Start, not at Tools where it
    // was closed.
    QCOMPARE(m_dialog->folderPath(), m_startFolder);
    QCOMPARE(m_dialog->selectedFileName(), QString());
}

// A repeated ShowDialog on a visible window must not run the start-up again, which would move the
// lists back to the current folder and lose the selection.
void TestPlayerDialog::showingAgainWhileShownKeepsLists() {
    m_dialog->SetFolderPath(tools());
    ClickFile(QStringLiteral("Mixed.ExE"), 3);
    m_dialog->ShowDialog();
    QVERIFY(m_dialog->isVisible());
    QCOMPARE(m_dialog->folderPath(), tools());
    QCOMPARE(m_dialog->selectedFileName(), QStringLiteral("Mixed.ExE"));
}

void TestPlayerDialog::listsOnlyExeFilesInAnyLetterCase() {
    auto* model = static_cast<QFileSystemModel*>(fileList()->model());
    // Attached before the folder is set, or the signal for Tools could be missed.
    QSignalSpy loaded(model, &QFileSystemModel::directoryLoaded);
    m_dialog->SetFolderPath(tools());
    const QStringList expected{QStringLiteral("Mixed.ExE"), QStringLiteral("ORFA.EXE"),
                               QStringLiteral("player.exe")};
    QTRY_COMPARE(listedFiles(), expected);
    // Once the folder is read to its end, every file it holds has been offered to
    // the list: nothing else can turn up later.
    QTRY_VERIFY(std::any_of(loaded.cbegin(), loaded.cend(), [&](const QList<QVariant>& args) {
        // Comparing as QDir objects ignores differences in spelling such as a trailing slash.
        return QDir(args.at(0).toString()) == QDir(tools());
    }));
    // Checked a second time because the first match may have come while files were still arriving.
    QCOMPARE(listedFiles(), expected);
}

void TestPlayerDialog::doubleClickOpensFolderAndClearsFileSelection() {
    m_dialog->SetFolderPath(tools());
    ClickFile(QStringLiteral("ORFA.EXE"), 3);
    QTreeView* tree = folderList();
    // Indexes must come from the tree's own model; one from the file list's model would not be
    // valid in this view.
    auto* proxy = tree->model();
    QModelIndex sub;
    // The macro evaluates its condition repeatedly, so the assignment inside it looks the folder
    // up afresh on each try and leaves the found index in sub.
    QTRY_VERIFY((sub = ChildNamed(proxy, tree->currentIndex(), QStringLiteral("sub"))).isValid());
    // A row scrolled out of view has a rectangle outside the viewport, and a click there would
    // miss it.
    tree->scrollTo(sub);
    const QPoint at = tree->visualRect(sub).center();
    DoubleClick(tree, at);
    QCOMPARE(m_dialog->folderPath(), tools() + QStringLiteral("/sub"));
    QCOMPARE(m_dialog->fileListPath(), tools() + QStringLiteral("/sub"));
    // The selected ORFA.EXE belongs to Tools; had it survived the move, OK would join it to the
    // sub folder.
    QCOMPARE(m_dialog->selectedFileName(), QString());
    QTRY_COMPARE(listedFiles(), QStringList{QStringLiteral("inner.exe")});

    // The chain above stays in the list: Tools can be opened again from it.
    const QModelIndex up = tree->currentIndex().parent();
    QCOMPARE(up.data().toString(), QStringLiteral("Tools"));
    DoubleClick(tree, tree->visualRect(up).center());
    QCOMPARE(m_dialog->folderPath(), tools());
}

void TestPlayerDialog::enterAndEscapePressNeitherButton() {
    m_dialog->SetFolderPath(tools());
    ClickFile(QStringLiteral("ORFA.EXE"), 3);
    for (QWidget* target : {static_cast<QWidget*>(fileList()), static_cast<QWidget*>(driveList()),
                            static_cast<QWidget*>(folderList())}) {
        // The keys are tried from each of the three lists, since a dialog's default and cancel
        // buttons could otherwise react to them while a list has the focus.
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Return);
        QTest::keyClick(target, Qt::Key_Enter);
        QTest::keyClick(target, Qt::Key_Escape);
        QVERIFY(m_dialog->isVisible());
        QCOMPARE(m_settings.PlayerPath, QStringLiteral("/old/ORFA.EXE"));
    }
}

// Each drive keeps its own last folder. The test goes from Tools to the other drive, down to its
// deep folder, back home, and over again: it must land in Tools and then in deep, not at either
// drive's root.
void TestPlayerDialog::driveRemembersItsLastFolder() {
    m_dialog->SetFolderPath(tools());
    const QString homeDrive = m_dialog->driveText();
    // Any readable folder serves as a drive's root for the handler.
    const QString other = m_root->filePath(QStringLiteral("OtherDrive"));
    // Added to the list by hand so that there is an entry to switch to; the dialog does not offer
    // this folder itself.
    driveList()->addItem(other);

    driveList()->setCurrentText(other);
    QCOMPARE(m_dialog->driveText(), other);
    QCOMPARE(m_dialog->folderPath(), other);
    QCOMPARE(m_dialog->fileListPath(), other);
    m_dialog->SetFolderPath(other + QStringLiteral("/deep"));

    driveList()->setCurrentText(homeDrive);
    QCOMPARE(m_dialog->folderPath(), tools());
    QCOMPARE(m_dialog->fileListPath(), tools());
    driveList()->setCurrentText(other);
    QCOMPARE(m_dialog->folderPath(), other + QStringLiteral("/deep"));
}

void TestPlayerDialog::unreadableDriveKeepsDriveAndFolder() {
    m_dialog->SetFolderPath(tools());
    ClickFile(QStringLiteral("ORFA.EXE"), 3);
    const QString drive = m_dialog->driveText();
    // This folder is never created, so switching to it has to fail.
    const QString gone = m_root->filePath(QStringLiteral("no-such-volume"));
    driveList()->addItem(gone);
    driveList()->setCurrentText(gone);
    // The drive box has to return to the old entry as well, or it would show a drive that the
    // folder list is not on. The file selection survives the failed switch too.
    QCOMPARE(driveList()->currentText(), drive);
    QCOMPARE(m_dialog->driveText(), drive);
    QCOMPARE(m_dialog->folderPath(), tools());
    QCOMPARE(m_dialog->selectedFileName(), QStringLiteral("ORFA.EXE"));
}

void TestPlayerDialog::drivesAreMountedFolders() {
    const QStringList roots = MountedDriveRoots();
    QVERIFY(roots.contains(QStringLiteral("/")));
    for (const QString& root : roots) {
        QVERIFY2(QFileInfo(root).isDir(), qPrintable(root));
        // findText gives -1 for an absent entry, so each mounted root must be offered by the
        // dialog's drive box.
        QVERIFY(driveList()->findText(root) >= 0);
    }
}

void TestPlayerDialog::driveRootsHoldTheRoot_data() {
    // Volumes by a path they hold; an empty path stands for a volume that is not valid.
    QTest::addColumn<QStringList>("volumes");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("none reported") << QStringList{} << QStringList{"/"};
    // The root is added although no volume reports it, and the result is sorted: /sys, /proc
    // becomes /, /proc, /sys.
    QTest::newRow("root not reported")
        << QStringList{"/sys", "/proc"} << QStringList{"/", "/proc", "/sys"};
    QTest::newRow("root reported") << QStringList{"/", "/proc"} << QStringList{"/", "/proc"};
    // Both paths lie on the volume mounted at /proc, so they yield one root. These rows rely on
    // /proc and /sys being mounted, as on Linux.
    QTest::newRow("one volume twice")
        << QStringList{"/proc", "/proc/self"} << QStringList{"/", "/proc"};
    QTest::newRow("not valid") << QStringList{""} << QStringList{"/"};
    QTest::newRow("gone") << QStringList{"/no/such/volume/here"} << QStringList{"/"};
}

void TestPlayerDialog::driveRootsHoldTheRoot() {
    QFETCH(QStringList, volumes);
    QFETCH(QStringList, expected);
    QList<QStorageInfo> infos;
    for (const QString& path : volumes) {
        // A default-constructed QStorageInfo is not valid, which is how the empty path gets its
        // meaning.
        infos.append(path.isEmpty() ? QStorageInfo() : QStorageInfo(path));
    }
    QCOMPARE(DriveRoots(infos), expected);
}

void TestPlayerDialog::driveHoldingFolder_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("drives");
    QTest::addColumn<QString>("expected");
    // All three drives are ancestors of the folder; the longest, /home/u, wins over /home and /.
    QTest::newRow("deepest of nested drives")
        << "/home/u/music" << QStringList{"/", "/home", "/home/u"} << "/home/u";
    QTest::newRow("order of the list does not matter")
        << "/home/u/music" << QStringList{"/home/u", "/home", "/"} << "/home/u";
    QTest::newRow("the drive itself") << "/home" << QStringList{"/", "/home"} << "/home";
    // "/homework/x" begins with the text "/home", but the match does not end at a slash, so only
    // "/" holds it.
    QTest::newRow("a name's prefix is no ancestor")
        << "/homework/x" << QStringList{"/", "/home"} << "/";
    QTest::newRow("the root") << "/" << QStringList{"/", "/home"} << "/";
    // The root is the answer even when it is missing from the list, so a caller gets a usable
    // drive in any case.
    QTest::newRow("no drive holds it, no root listed")
        << "/srv/music" << QStringList{"/proc", "/sys"} << "/";
    QTest::newRow("no drives") << "/srv" << QStringList{} << "/";
}

void TestPlayerDialog::driveHoldingFolder() {
    QFETCH(QString, folder);
    QFETCH(QStringList, drives);
    QFETCH(QString, expected);
    QCOMPARE(DriveHolding(folder, drives), expected);
}

void TestPlayerDialog::keysOpenFolders_data() {
    // Each step moves down the folder list to the named subfolder and presses the key.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("file");
    QTest::newRow("hidden folder, Return")
        << QStringList{".hidden"} << int(Qt::Key_Return) << "hidden.exe";
    QTest::newRow("folder, Enter") << QStringList{"sub"} << int(Qt::Key_Enter) << "inner.exe";
    // Two steps, each opened with the key, end in Tools/.local/lib, whose ORFA.EXE differs from
    // the one in Tools only by its folder.
    QTest::newRow("inside a hidden folder, Return")
        << QStringList{".local", "lib"} << int(Qt::Key_Return) << "ORFA.EXE";
}

void TestPlayerDialog::keysOpenFolders() {
    QFETCH(QStringList, steps);
    QFETCH(int, key);
    QFETCH(QString, file);
    m_dialog->SetFolderPath(tools());
    QTreeView* tree = folderList();
    tree->setFocus();
    // Grows by one name per step and serves as the path expected both before and after the key
    // press.
    QString expected = tools();
    for (const QString& step : steps) {
        const QModelIndex open = tree->currentIndex();
        // Subfolders are listed in the background; pressing Down too early would walk past a
        // folder that is not there yet.
        QTRY_VERIFY(ChildNamed(tree->model(), open, step).isValid());
        // The name is checked before each press, so the k-th child is found on pass k after k
        // presses, and the last of n children needs pass n: hence <=. The bound also stops the
        // walk when the name never comes up.
        for (int i = 0; i <= tree->model()->rowCount(open); ++i) {
            if (tree->currentIndex().data().toString() == step) {
                break;
            }
            QTest::keyClick(tree, Qt::Key_Down);
        }
        QCOMPARE(tree->currentIndex().data().toString(), step);
        // Moving through the list opens nothing yet.
        QCOMPARE(m_dialog->folderPath(), expected);
        QTest::keyClick(tree, Qt::Key(key));
        expected += u'/' + step;
        QCOMPARE(m_dialog->folderPath(), expected);
        QCOMPARE(m_dialog->fileListPath(), expected);
    }
    QTRY_COMPARE(listedFiles(), QStringList{file});
    QVERIFY(m_dialog->isVisible());
    QCOMPARE(m_settings.PlayerPath, QStringLiteral("/old/ORFA.EXE"));
}

void TestPlayerDialog::fixedSizeWithoutMinimiseOrMaximise() {
    // The divisions give 266 by 201 pixels.
    QCOMPARE(m_dialog->size(), QSize(3990 / 15, 3015 / 15));
    // Equal limits are what keep the user from resizing the window.
    QCOMPARE(m_dialog->minimumSize(), m_dialog->maximumSize());
    const Qt::WindowFlags flags = m_dialog->windowFlags();
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(m_dialog->parentWidget() == nullptr);
    QCOMPARE(button("Command2")->text(), QStringLiteral("ｷｬﾝｾﾙ"));
    QCOMPARE(button("Command2")->font().pointSizeF(), 8.25);
}

void TestPlayerDialog::tabOrder() {
    // Without an active window the application has no focus widget, and the lookups below would go
    // through a null pointer.
    QVERIFY(QTest::qWaitForWindowActive(m_dialog.get()));
    driveList()->setFocus();
    QStringList visited{QApplication::focusWidget()->objectName()};
    // Five Tab presses pass the four other widgets and return to the first, so the six recorded
    // names also prove that the order wraps round.
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited.append(QApplication::focusWidget()->objectName());
    }
    // The extra parentheses are needed because the preprocessor would split the braced list into
    // separate macro arguments at its commas.
    QCOMPARE(visited, (QStringList{"Drive1", "Dir1", "File1", "Command1", "Command2", "Drive1"}));
}

}  // namespace ob

// Supplies main(), which creates the application object and runs the slots. The .moc include after
// it is required because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(ob::TestPlayerDialog)
#include "tst_player_dialog.moc"
