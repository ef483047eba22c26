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
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex child = model->index(row, 0, parent);
        if (child.data().toString() == name) {
            return child;
        }
    }
    return QModelIndex();
}

}  // namespace

class TestPlayerDialog : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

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
    QString Tools() const { return m_root->filePath(QStringLiteral("Tools")); }
    QListView* FileList() const { return m_dialog->findChild<QListView*>(QStringLiteral("File1")); }
    QTreeView* FolderList() const {
        return m_dialog->findChild<QTreeView*>(QStringLiteral("Dir1"));
    }
    QComboBox* DriveList() const {
        return m_dialog->findChild<QComboBox*>(QStringLiteral("Drive1"));
    }
    QPushButton* Button(const char* name) const {
        return m_dialog->findChild<QPushButton*>(QString::fromLatin1(name));
    }
    QStringList ListedFiles() const;
    // Waits for the file list to show `count` files and clicks the one named `name`.
    void ClickFile(const QString& name, int count);

    std::unique_ptr<QTemporaryDir> m_root;
    QString m_startFolder;
    QString m_previousCurrent;
    Module1 m_settings;
    std::unique_ptr<WindowRegistry> m_registry;
    std::unique_ptr<Form2> m_dialog;
};

void TestPlayerDialog::initTestCase() {
    m_previousCurrent = QDir::currentPath();
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    QDir root(m_root->path());
    QVERIFY(root.mkpath(QStringLiteral("Tools/sub")));
    QVERIFY(root.mkpath(QStringLiteral("Tools/folder.exe")));
    QVERIFY(root.mkpath(QStringLiteral("Start")));
    QVERIFY(root.mkpath(QStringLiteral("OtherDrive/deep")));
    QVERIFY(root.mkpath(QStringLiteral("Tools/.hidden")));
    QVERIFY(root.mkpath(QStringLiteral("Tools/.local/lib")));
    Touch(root.filePath(QStringLiteral("Tools/.hidden/hidden.exe")));
    Touch(root.filePath(QStringLiteral("Tools/.local/lib/ORFA.EXE")));
    for (const char* name :
         {"ORFA.EXE", "player.exe", "Mixed.ExE", "readme.txt", "archive.exe.zip", "exe"}) {
        Touch(root.filePath(QStringLiteral("Tools/") + QString::fromLatin1(name)));
    }
    Touch(root.filePath(QStringLiteral("Tools/sub/inner.exe")));
    m_startFolder = root.filePath(QStringLiteral("Start"));
}

void TestPlayerDialog::init() {
    QVERIFY(QDir::setCurrent(m_startFolder));
    m_settings = Module1{};
    m_settings.PlayerPath = QStringLiteral("/old/ORFA.EXE");
    m_registry = std::make_unique<WindowRegistry>();
    m_dialog = std::make_unique<Form2>(m_settings, *m_registry);
    m_dialog->ShowDialog();
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
}

void TestPlayerDialog::cleanup() {
    m_dialog.reset();
    m_registry.reset();
}

void TestPlayerDialog::cleanupTestCase() {
    QDir::setCurrent(m_previousCurrent);
}

QStringList TestPlayerDialog::ListedFiles() const {
    QListView* view = FileList();
    auto* model = static_cast<QFileSystemModel*>(view->model());
    QStringList names;
    for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
        names.append(model->fileName(model->index(row, 0, view->rootIndex())));
    }
    names.sort();
    return names;
}

void TestPlayerDialog::ClickFile(const QString& name, int count) {
    QTRY_COMPARE(ListedFiles().size(), count);
    QListView* view = FileList();
    auto* model = static_cast<QFileSystemModel*>(view->model());
    const QModelIndex index = model->index(QDir(m_dialog->FileListPath()).filePath(name));
    QVERIFY(index.isValid());
    QCOMPARE(index.parent(), view->rootIndex());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
    QCOMPARE(m_dialog->SelectedFileName(), name);
}

void TestPlayerDialog::joinFolderAndFile_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("expected");
    QTest::newRow("folder") << "/opt/Tools"
                            << "ORFA.EXE"
                            << "/opt/Tools/ORFA.EXE";
    QTest::newRow("root") << "/"
                          << "ORFA.EXE"
                          << "/ORFA.EXE";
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
    QCOMPARE(m_dialog->FolderPath(), m_startFolder);
    QCOMPARE(m_dialog->FileListPath(), m_startFolder);
    QVERIFY(m_dialog->DriveText().startsWith(u'/'));
    QCOMPARE(DriveList()->currentText(), m_dialog->DriveText());
    QVERIFY(m_startFolder.startsWith(m_dialog->DriveText()));
    QCOMPARE(m_dialog->SelectedFileName(), QString());
    QCOMPARE(m_dialog->windowTitle(), QStringLiteral("Orfa本体設定"));
    QCOMPARE(m_registry->LoadedCount(), 1);
}

void TestPlayerDialog::okJoinsFolderAndSelectedFile() {
    m_dialog->SetFolderPath(Tools());
    ClickFile(QStringLiteral("ORFA.EXE"), 3);
    QTest::mouseClick(Button("Command1"), Qt::LeftButton);
    QCOMPARE(m_settings.PlayerPath, Tools() + QStringLiteral("/ORFA.EXE"));
    QVERIFY(!m_dialog->isVisible());
    QVERIFY(m_dialog->IsLoaded());
}

void TestPlayerDialog::okWithoutFileTakesFolder_data() {
    QTest::addColumn<bool>("atRoot");
    QTest::newRow("folder") << false;
    QTest::newRow("root") << true;
}

void TestPlayerDialog::okWithoutFileTakesFolder() {
    QFETCH(bool, atRoot);
    const QString folder = atRoot ? QStringLiteral("/") : Tools();
    m_dialog->SetFolderPath(folder);
    QCOMPARE(m_dialog->FolderPath(), folder);
    QTest::mouseClick(Button("Command1"), Qt::LeftButton);
    QCOMPARE(m_settings.PlayerPath, atRoot ? QStringLiteral("/") : Tools() + u'/');
    QVERIFY(!m_dialog->isVisible());
}

void TestPlayerDialog::cancelKeepsPathAndBrowsingState() {
    m_dialog->SetFolderPath(Tools());
    ClickFile(QStringLiteral("player.exe"), 3);
    QTest::mouseClick(Button("Command2"), Qt::LeftButton);
    QCOMPARE(m_settings.PlayerPath, QStringLiteral("/old/ORFA.EXE"));
    QVERIFY(!m_dialog->isVisible());
    QVERIFY(m_dialog->IsLoaded());

    m_dialog->ShowDialog();
    QVERIFY(m_dialog->isVisible());
    QCOMPARE(m_dialog->FolderPath(), Tools());
    QCOMPARE(m_dialog->SelectedFileName(), QStringLiteral("player.exe"));
    QTest::mouseClick(Button("Command1"), Qt::LeftButton);
    QCOMPARE(m_settings.PlayerPath, Tools() + QStringLiteral("/player.exe"));
}

void TestPlayerDialog::closeBoxUnloadsAndReopensAtCurrentFolder() {
    QSignalSpy last(m_registry.get(), &WindowRegistry::lastWindowUnloaded);
    m_dialog->SetFolderPath(Tools());
    ClickFile(QStringLiteral("ORFA.EXE"), 3);
    QVERIFY(m_dialog->close() || !m_dialog->isVisible());
    QVERIFY(!m_dialog->isVisible());
    QVERIFY(!m_dialog->IsLoaded());
    QCOMPARE(m_registry->LoadedCount(), 0);
    QCOMPARE(last.count(), 1);
    QCOMPARE(m_settings.PlayerPath, QStringLiteral("/old/ORFA.EXE"));
    QVERIFY(!m_dialog->Unload());  // a second unload does nothing

    m_dialog->ShowDialog();
    QVERIFY(m_dialog->IsLoaded());
    QCOMPARE(m_registry->LoadedCount(), 1);
    QCOMPARE(m_dialog->FolderPath(), m_startFolder);
    QCOMPARE(m_dialog->SelectedFileName(), QString());
}

void TestPlayerDialog::showingAgainWhileShownKeepsLists() {
    m_dialog->SetFolderPath(Tools());
    ClickFile(QStringLiteral("Mixed.ExE"), 3);
    m_dialog->ShowDialog();
    QVERIFY(m_dialog->isVisible());
    QCOMPARE(m_dialog->FolderPath(), Tools());
    QCOMPARE(m_dialog->SelectedFileName(), QStringLiteral("Mixed.ExE"));
}

void TestPlayerDialog::listsOnlyExeFilesInAnyLetterCase() {
    auto* model = static_cast<QFileSystemModel*>(FileList()->model());
    QSignalSpy loaded(model, &QFileSystemModel::directoryLoaded);
    m_dialog->SetFolderPath(Tools());
    const QStringList expected{QStringLiteral("Mixed.ExE"), QStringLiteral("ORFA.EXE"),
                               QStringLiteral("player.exe")};
    QTRY_COMPARE(ListedFiles(), expected);
    // Once the folder is read to its end, every file it holds has been offered to
    // the list: nothing else can turn up later.
    QTRY_VERIFY(std::any_of(loaded.cbegin(), loaded.cend(), [&](const QList<QVariant>& args) {
        return QDir(args.at(0).toString()) == QDir(Tools());
    }));
    QCOMPARE(ListedFiles(), expected);
}

void TestPlayerDialog::doubleClickOpensFolderAndClearsFileSelection() {
    m_dialog->SetFolderPath(Tools());
    ClickFile(QStringLiteral("ORFA.EXE"), 3);
    QTreeView* tree = FolderList();
    auto* proxy = tree->model();
    QModelIndex sub;
    QTRY_VERIFY((sub = ChildNamed(proxy, tree->currentIndex(), QStringLiteral("sub"))).isValid());
    tree->scrollTo(sub);
    const QPoint at = tree->visualRect(sub).center();
    DoubleClick(tree, at);
    QCOMPARE(m_dialog->FolderPath(), Tools() + QStringLiteral("/sub"));
    QCOMPARE(m_dialog->FileListPath(), Tools() + QStringLiteral("/sub"));
    QCOMPARE(m_dialog->SelectedFileName(), QString());
    QTRY_COMPARE(ListedFiles(), QStringList{QStringLiteral("inner.exe")});

    // The chain above stays in the list: Tools can be opened again from it.
    const QModelIndex up = tree->currentIndex().parent();
    QCOMPARE(up.data().toString(), QStringLiteral("Tools"));
    DoubleClick(tree, tree->visualRect(up).center());
    QCOMPARE(m_dialog->FolderPath(), Tools());
}

void TestPlayerDialog::enterAndEscapePressNeitherButton() {
    m_dialog->SetFolderPath(Tools());
    ClickFile(QStringLiteral("ORFA.EXE"), 3);
    for (QWidget* target : {static_cast<QWidget*>(FileList()), static_cast<QWidget*>(DriveList()),
                            static_cast<QWidget*>(FolderList())}) {
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Return);
        QTest::keyClick(target, Qt::Key_Enter);
        QTest::keyClick(target, Qt::Key_Escape);
        QVERIFY(m_dialog->isVisible());
        QCOMPARE(m_settings.PlayerPath, QStringLiteral("/old/ORFA.EXE"));
    }
}

void TestPlayerDialog::driveRemembersItsLastFolder() {
    m_dialog->SetFolderPath(Tools());
    const QString homeDrive = m_dialog->DriveText();
    // Any readable folder serves as a drive's root for the handler.
    const QString other = m_root->filePath(QStringLiteral("OtherDrive"));
    DriveList()->addItem(other);

    DriveList()->setCurrentText(other);
    QCOMPARE(m_dialog->DriveText(), other);
    QCOMPARE(m_dialog->FolderPath(), other);
    QCOMPARE(m_dialog->FileListPath(), other);
    m_dialog->SetFolderPath(other + QStringLiteral("/deep"));

    DriveList()->setCurrentText(homeDrive);
    QCOMPARE(m_dialog->FolderPath(), Tools());
    QCOMPARE(m_dialog->FileListPath(), Tools());
    DriveList()->setCurrentText(other);
    QCOMPARE(m_dialog->FolderPath(), other + QStringLiteral("/deep"));
}

void TestPlayerDialog::unreadableDriveKeepsDriveAndFolder() {
    m_dialog->SetFolderPath(Tools());
    ClickFile(QStringLiteral("ORFA.EXE"), 3);
    const QString drive = m_dialog->DriveText();
    const QString gone = m_root->filePath(QStringLiteral("no-such-volume"));
    DriveList()->addItem(gone);
    DriveList()->setCurrentText(gone);
    QCOMPARE(DriveList()->currentText(), drive);
    QCOMPARE(m_dialog->DriveText(), drive);
    QCOMPARE(m_dialog->FolderPath(), Tools());
    QCOMPARE(m_dialog->SelectedFileName(), QStringLiteral("ORFA.EXE"));
}

void TestPlayerDialog::drivesAreMountedFolders() {
    const QStringList roots = MountedDriveRoots();
    QVERIFY(roots.contains(QStringLiteral("/")));
    for (const QString& root : roots) {
        QVERIFY2(QFileInfo(root).isDir(), qPrintable(root));
        QVERIFY(DriveList()->findText(root) >= 0);
    }
}

void TestPlayerDialog::driveRootsHoldTheRoot_data() {
    // Volumes by a path they hold; an empty path stands for a volume that is not valid.
    QTest::addColumn<QStringList>("volumes");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("none reported") << QStringList{} << QStringList{"/"};
    QTest::newRow("root not reported")
        << QStringList{"/sys", "/proc"} << QStringList{"/", "/proc", "/sys"};
    QTest::newRow("root reported") << QStringList{"/", "/proc"} << QStringList{"/", "/proc"};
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
        infos.append(path.isEmpty() ? QStorageInfo() : QStorageInfo(path));
    }
    QCOMPARE(DriveRoots(infos), expected);
}

void TestPlayerDialog::driveHoldingFolder_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("drives");
    QTest::addColumn<QString>("expected");
    QTest::newRow("deepest of nested drives")
        << "/home/u/music" << QStringList{"/", "/home", "/home/u"} << "/home/u";
    QTest::newRow("order of the list does not matter")
        << "/home/u/music" << QStringList{"/home/u", "/home", "/"} << "/home/u";
    QTest::newRow("the drive itself") << "/home" << QStringList{"/", "/home"} << "/home";
    QTest::newRow("a name's prefix is no ancestor")
        << "/homework/x" << QStringList{"/", "/home"} << "/";
    QTest::newRow("the root") << "/" << QStringList{"/", "/home"} << "/";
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
    QTest::newRow("inside a hidden folder, Return")
        << QStringList{".local", "lib"} << int(Qt::Key_Return) << "ORFA.EXE";
}

void TestPlayerDialog::keysOpenFolders() {
    QFETCH(QStringList, steps);
    QFETCH(int, key);
    QFETCH(QString, file);
    m_dialog->SetFolderPath(Tools());
    QTreeView* tree = FolderList();
    tree->setFocus();
    QString expected = Tools();
    for (const QString& step : steps) {
        const QModelIndex open = tree->currentIndex();
        QTRY_VERIFY(ChildNamed(tree->model(), open, step).isValid());
        for (int i = 0; i <= tree->model()->rowCount(open); ++i) {
            if (tree->currentIndex().data().toString() == step) {
                break;
            }
            QTest::keyClick(tree, Qt::Key_Down);
        }
        QCOMPARE(tree->currentIndex().data().toString(), step);
        // Moving through the list opens nothing yet.
        QCOMPARE(m_dialog->FolderPath(), expected);
        QTest::keyClick(tree, Qt::Key(key));
        expected += u'/' + step;
        QCOMPARE(m_dialog->FolderPath(), expected);
        QCOMPARE(m_dialog->FileListPath(), expected);
    }
    QTRY_COMPARE(ListedFiles(), QStringList{file});
    QVERIFY(m_dialog->isVisible());
    QCOMPARE(m_settings.PlayerPath, QStringLiteral("/old/ORFA.EXE"));
}

void TestPlayerDialog::fixedSizeWithoutMinimiseOrMaximise() {
    QCOMPARE(m_dialog->size(), QSize(3990 / 15, 3015 / 15));
    QCOMPARE(m_dialog->minimumSize(), m_dialog->maximumSize());
    const Qt::WindowFlags flags = m_dialog->windowFlags();
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(m_dialog->parentWidget() == nullptr);
    QCOMPARE(Button("Command2")->text(), QStringLiteral("ｷｬﾝｾﾙ"));
    QCOMPARE(Button("Command2")->font().pointSizeF(), 8.25);
}

void TestPlayerDialog::tabOrder() {
    QVERIFY(QTest::qWaitForWindowActive(m_dialog.get()));
    DriveList()->setFocus();
    QStringList visited{QApplication::focusWidget()->objectName()};
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited.append(QApplication::focusWidget()->objectName());
    }
    QCOMPARE(visited, (QStringList{"Drive1", "Dir1", "File1", "Command1", "Command2", "Drive1"}));
}

}  // namespace ob

QTEST_MAIN(ob::TestPlayerDialog)
#include "tst_player_dialog.moc"
