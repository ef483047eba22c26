// The layering check of scripts/check-layers.sh on small source trees planted for
// it, and on this checkout.
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "tests/support/test_files.h"

namespace ob {

namespace {

using Tree = QMap<QString, QByteArray>;  // path from the root -> contents

// An exit code of -1 means the script did not finish normally, which keeps that case apart from
// the 0 and 1 the tests expect.
struct CheckRun {
    int exitCode = -1;
    QStringList lines;  // what it printed on stdout, sorted
};

CheckRun RunCheck(const QString& root) {
    QProcess check;
    check.start(QStringLiteral("bash"), {QStringLiteral(OB_CHECK_LAYERS), root});
    CheckRun run;
    // Covers a bash that cannot start, a run over 60 seconds and a crash. The lines stay empty
    // then, as they do for a clean tree, so callers must compare the exit code too.
    if (!check.waitForFinished(60000) || check.exitStatus() != QProcess::NormalExit) {
        return run;
    }
    run.exitCode = check.exitCode();
    run.lines = QString::fromUtf8(check.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // The tests do not depend on the order in which the script visits files; plantedTree sorts its
    // expected lines the same way.
    run.lines.sort();
    return run;
}

}  // namespace

// Each row of plantedTree_data is a small source tree with the exact lines the script must print
// for it. plantedTree writes the tree to disk and runs the script there, while thisCheckout runs
// it on the real sources.
class TestLayerCheck : public QObject {
    Q_OBJECT

  private slots:
    void plantedTree_data();
    void plantedTree();
    void thisCheckout();
};

void TestLayerCheck::plantedTree_data() {
    // The column names and types must match the QFETCH calls in plantedTree.
    QTest::addColumn<Tree>("tree");
    QTest::addColumn<QStringList>("faults");

    // Every layer used the way it may be: downward, within a folder, beside the
    // file, the top layer anywhere, and headers of other libraries.
    const Tree clean{
        {"common/text.h", "#pragma once\n#include <QString>\n#include <QtCore/QList>\n"},
        {"kit/boxes.h", "#pragma once\n#include <QString>\n"},
        {"score/grid.h", "#include \"common/text.h\"\n"},
        {"playback/launcher.h", "#include \"kit/boxes.h\"\n#include \"score/grid.h\"\n"},
        {"playback/launcher.cpp", "#include \"playback/launcher.h\"\n#include \"launcher.moc\"\n"},
        {"ui/services.h", "#include \"playback/launcher.h\"\n"},
        {"ui/score/window.cpp",
         "#include \"ui/services.h\"\n#include \"ui/text/editor.h\"\n#include "
         "\"ui/score/window.h\"\n"},
        {"app/main.cpp", "  #  include \"ui/score/window.h\"\n"},
        {"tests/rig.h", "#include \"app/main.h\"\n#include \"bench/probe.h\"\n"},
        {"bench/probe.h", "#include \"tests/rig.h\"\n"},
        {"fuzz/fuzzer.cpp", "#include \"tests/rig.h\"\n#include \"ui/score/window.h\"\n"},
        // Not read: build folders and hidden ones.
        {"build-asan/ob_kit_autogen/mocs.cpp", "#include \"app/main.h\"\n"},
        {".cache/x.cpp", "#include \"app/main.h\"\n"},
        // Includes only in comments and strings.
        {"common/notes.cpp",
         "// #include \"ui/services.h\"\nconst char* k = \"#include \\\"ui/services.h\\\"\";\n"},
    };
    // The other rows build on this tree, so a false report about it would show up in them as well.
    QTest::newRow("clean tree") << clean << QStringList{};

    // Works on a copy, so no row sees what another planted. A path already in the clean tree would
    // have its contents replaced.
    auto planted = [&clean](const QString& path, const QByteArray& contents) {
        Tree tree = clean;
        tree.insert(path, contents);
        return tree;
    };
    QTest::newRow("upward")
        << planted("playback/play_file.cpp", "#include <QFile>\n\n#include \"ui/services.h\"\n")
        << QStringList{
               "playback/play_file.cpp:3: include \"ui/services.h\" runs up from layer 4 "
               "(playback, preview) to layer 5 (ui)"};
    // ui/score has a layer of its own, 7, above the 5 of ui, so the more specific folder decides
    // and not the shared parent.
    QTest::newRow("a folder above its parent folder")
        << planted("ui/links.h", "#include \"ui/score/window.h\"\n")
        << QStringList{
               "ui/links.h:1: include \"ui/score/window.h\" runs up from layer 5 (ui) to "
               "layer 7 (ui/score)"};
    // The tree holds no settings folder: an include is judged by its path alone, whether or not
    // the file exists.
    QTest::newRow("upward in angle brackets")
        << planted("kit/twips.h", "#include <settings/module1.h>\n")
        << QStringList{
               "kit/twips.h:1: include \"settings/module1.h\" runs up from layer 2 "
               "(kit, platform, assets) to layer 3 (score, settings, player)"};
    // The path is resolved from the including file's folder, so ../app/main.h in common means
    // app/main.h, yet the message quotes it as written.
    QTest::newRow("upward through a relative path")
        << planted("common/folder.cpp", "#include \"../app/main.h\"\n")
        << QStringList{
               "common/folder.cpp:1: include \"../app/main.h\" runs up from layer 1 "
               "(common) to layer 8 (app)"};
    // score, settings and player share layer 3 and may not use each other. Two faults in one file
    // give two lines.
    QTest::newRow("sideways")
        << planted("player/main.cpp",
                   "#include \"score/grid.h\"\n#include \"settings/module1.h\"\n")
        << QStringList{
               "player/main.cpp:1: include \"score/grid.h\" runs sideways from player to "
               "score on layer 3 (score, settings, player)",
               "player/main.cpp:2: include \"settings/module1.h\" runs sideways from player "
               "to settings on layer 3 (score, settings, player)"};
    // This fault concerns the file itself, so it carries no line number, and its include of common
    // is not reported on top.
    QTest::newRow("a folder on no layer")
        << planted("writers/csv.cpp", "#include \"common/text.h\"\n")
        << QStringList{
               "writers/csv.cpp: lies in no folder of a layer; list its folder in "
               "scripts/check-layers.sh"};
    // Both ends are reported: the include that points to the unlisted folder, and the file lying
    // in it.
    Tree unlisted = planted("writers/csv.h", "#pragma once\n");
    unlisted.insert("common/export.cpp", "#include \"writers/csv.h\"\n");
    QTest::newRow("an include of a folder on no layer")
        << unlisted
        << QStringList{"common/export.cpp:1: include \"writers/csv.h\" names a folder on no layer",
                       "writers/csv.h: lies in no folder of a layer; list its folder in "
                       "scripts/check-layers.sh"};

    // The player's sub-folders stand in layers of their own inside it.
    Tree player = clean;
    // These files climb from mml through audio and window to a file directly in player, each
    // including only what lies below it or in its own folder.
    player.insert("player/mml/parser.h", "#pragma once\n#include \"common/text.h\"\n");
    player.insert("player/audio/synth.h", "#include \"player/mml/parser.h\"\n");
    player.insert("player/window/view.cpp",
                  "#include \"player/audio/synth.h\"\n#include \"player/window/view.h\"\n");
    player.insert("player/main.cpp", "#include \"player/window/view.h\"\n");
    QTest::newRow("downward inside the player") << player << QStringList{};
    Tree playerUp = player;
    playerUp.insert("player/mml/parser.cpp",
                    "#include \"player/mml/parser.h\"\n#include \"player/exporting/midi.h\"\n");
    // Files directly in player stand above its sub-folders, so main.h is out of reach for audio.
    playerUp.insert("player/audio/synth.cpp", "#include \"player/main.h\"\n");
    QTest::newRow("upward inside the player")
        << playerUp
        << QStringList{
               "player/audio/synth.cpp:1: include \"player/main.h\" runs up from layer 2 "
               "of player (player/audio) to player itself",
               "player/mml/parser.cpp:2: include \"player/exporting/midi.h\" runs up "
               "from layer 1 of player (player/mml) to layer 3 of player "
               "(player/exporting)"};
    // Being inside player is not enough: a new sub-folder needs its own entry in the script, or
    // both its files and includes of them are reported.
    Tree playerUnlisted = player;
    playerUnlisted.insert("player/effects/reverb.h", "#pragma once\n");
    playerUnlisted.insert("player/audio/synth.cpp", "#include \"player/effects/reverb.h\"\n");
    QTest::newRow("a player sub-folder on no layer")
        << playerUnlisted
        << QStringList{
               "player/audio/synth.cpp:1: include \"player/effects/reverb.h\" names a "
               "folder on no layer",
               "player/effects/reverb.h: lies in no folder of a layer; list its folder "
               "in scripts/check-layers.sh"};
}

void TestLayerCheck::plantedTree() {
    // The alias is needed here: the comma in the full map type would split the macro's arguments.
    QFETCH(Tree, tree);
    QFETCH(QStringList, faults);

    // Removes the planted tree when the test function returns, also when a check fails.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    for (auto file = tree.cbegin(); file != tree.cend(); ++file) {
        const QString path = root.filePath(file.key());
        // Succeeds for a folder that already exists, which happens when several planted files
        // share one.
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QVERIFY(test::WriteBytes(path, file.value()));
    }

    const CheckRun run = RunCheck(root.path());
    faults.sort();
    // Compared as one text, so a failure shows every line on both sides.
    QCOMPARE(run.lines.join(u'\n'), faults.join(u'\n'));
    // The exit code says only whether there are faults, not how many: the sideways row has two and
    // still expects 1.
    QCOMPARE(run.exitCode, faults.isEmpty() ? 0 : 1);
}

// The sources as they are: nothing runs against the layers.
void TestLayerCheck::thisCheckout() {
    const CheckRun run = RunCheck(QStringLiteral(OB_SOURCE_ROOT));
    // Compared before the exit code, so a failure shows the offending includes and not just a
    // number.
    QCOMPARE(run.lines.join(u'\n'), QString());
    // Still needed after the line check, since a script that never ran also gives no lines, but
    // with -1.
    QCOMPARE(run.exitCode, 0);
}

}  // namespace ob

// Runs the tests without a GUI application, so no display is needed.
QTEST_GUILESS_MAIN(ob::TestLayerCheck)
#include "tst_layer_check.moc"
