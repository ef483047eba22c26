// The note preview's module is loaded only when it is a regular file in a place
// no other user can change: a named pipe in its place never holds the loader, and
// a module another user could have swapped never runs. Each refusal is said once
// on the log; the preview stays silent.

#include <dlfcn.h>

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

#include "common/app_folder.h"
#include "preview/module_note_preview.h"
#include "tests/support/strange_places.h"

namespace ob {

namespace {

// Builds one unfit module or folder per row, plays a single note through ModuleNotePreview and
// waits for the warning that names the reason. Collect gathers warnings from whichever thread logs
// them, and the test thread reads them through Log(), so both go through this lock. init() empties
// the list before each row, which lets refused() insist on exactly one warning at its end.
QMutex g_logLock;
QStringList g_log;

void Collect(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtWarningMsg) {
        const QMutexLocker lock(&g_logLock);
        g_log << text;
    }
}

// Returns a copy made under the lock, so the caller can filter it at leisure while warnings still
// arrive.
QStringList Log() {
    const QMutexLocker lock(&g_logLock);
    return g_log;
}

enum class Place {
    Fifo,
    FifoWithSilentWriter,
    ModuleWritableByOthers,
    ModuleOfAnotherUser,
    FolderWritableByOthers,
    FolderOfAnotherUser
};

}  // namespace

class TestPreviewModulePlace final : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void init();
    void refused_data();
    void refused();
};

void TestPreviewModulePlace::initTestCase() {
    qInstallMessageHandler(Collect);
}

void TestPreviewModulePlace::init() {
    const QMutexLocker lock(&g_logLock);
    g_log.clear();
}

// The uid in two of the reasons has to be the one test::GiveToAnotherUser hands the file to.
void TestPreviewModulePlace::refused_data() {
    QTest::addColumn<int>("place");
    QTest::addColumn<QString>("reason");
    QTest::newRow("named pipe") << int(Place::Fifo)
                                << QStringLiteral("通常のファイルではありません");
    QTest::newRow("named pipe whose writer never writes")
        << int(Place::FifoWithSilentWriter) << QStringLiteral("通常のファイルではありません");
    QTest::newRow("module writable by others")
        << int(Place::ModuleWritableByOthers) << QStringLiteral("他のユーザーも書き換えられる");
    QTest::newRow("module of uid 4001")
        << int(Place::ModuleOfAnotherUser) << QStringLiteral("別のユーザー（uid 4001）");
    QTest::newRow("folder writable by others")
        << int(Place::FolderWritableByOthers) << QStringLiteral("他のユーザーも書き換えられる");
    QTest::newRow("folder of uid 4001")
        << int(Place::FolderOfAnotherUser) << QStringLiteral("別のユーザー（uid 4001）");
}

void TestPreviewModulePlace::refused() {
    QFETCH(int, place);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A folder of its own inside the temporary one, so a row can change its owner or mode and
    // leave the temporary folder as it is.
    const QString folder = dir.filePath(QStringLiteral("app"));
    QVERIFY(QDir().mkpath(folder));
    const QString module = AppFile(folder, kNotePreviewModuleFile);
    // Declared before the preview, so the pipe outlives it.
    std::optional<test::NamedPipe> pipe;
    if (Place(place) == Place::Fifo || Place(place) == Place::FifoWithSilentWriter) {
        pipe.emplace(module, Place(place) == Place::FifoWithSilentWriter);
        QVERIFY(pipe->made());
    } else {
        // The real module, as the build made it.
        QVERIFY(QFile::copy(AppFile(qEnvironmentVariable("OB_APP_DIR"), kNotePreviewModuleFile),
                            module));
        const bool inFolder = Place(place) == Place::FolderWritableByOthers ||
                              Place(place) == Place::FolderOfAnotherUser;
        // One thing is changed per row: a folder row leaves the module as copied, so the refusal
        // must come from the folder.
        const QString changed = inFolder ? folder : module;
        if (Place(place) == Place::ModuleOfAnotherUser ||
            Place(place) == Place::FolderOfAnotherUser) {
            if (!test::GiveToAnotherUser(changed)) {
                QSKIP("giving a file to another user needs root");
            }
        } else {
            QVERIFY(test::AddModeBits(changed, S_IWOTH));
        }
    }
    {
        ModuleNotePreview preview(module);
        preview.Play(0, 0, 60, 0.3);
        // The two filters work in turn, so one and the same line must name the module and the
        // reason.
        QTRY_VERIFY_WITH_TIMEOUT(
            !Log().filter(QStringLiteral("音の確認用モジュール")).filter(reason).isEmpty(), 20000);
    }
    if (pipe) {
        pipe->CloseWriter();
    }
    // Counted after the preview has ended, so a second warning given while it closes would fail
    // the row too.
    QCOMPARE(Log().size(), 1);
    // The loader is free: nothing holds its lock.
    QVERIFY(::dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD) != nullptr);
}

}  // namespace ob

QTEST_GUILESS_MAIN(ob::TestPreviewModulePlace)
#include "tst_preview_module_place.moc"
