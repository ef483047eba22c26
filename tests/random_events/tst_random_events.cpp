// Thousands of random user events on both windows, with the model's invariants
// checked after every one, and the staff on the screen compared with a fresh paint
// of the model now and then. The seed is printed; OB_RANDOM_SEED=<n> repeats a run
// and OB_RANDOM_EVENTS=<n> changes its length.

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QScrollBar>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWindow>
#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "assets/pictures.h"
#include "common/ansi_text_file.h"
#include "common/app_folder.h"
#include "common/regular_file.h"
#include "kit/form_lifecycle.h"
#include "kit/message_boxes.h"
#include "playback/player.h"
#include "score/mml_converter.h"
#include "score/score_grid.h"
#include "settings/module1.h"
#include "tests/support/services_harness.h"
#include "tests/support/test_files.h"
#include "ui/score/form_surface.h"
#include "ui/score/score_pictures.h"
#include "ui/score/score_window.h"
#include "ui/score/staff_view.h"
#include "ui/text/text_window.h"

namespace ob {

using test::WriteBytes;

namespace {

// Drives the score window and the text window with events drawn from one seeded generator. Each
// step goes to the window then visible: ScoreEvent or EditorEvent notes what it is about to do and
// does it, then Invariants looks at the state left behind. The answers to message boxes and file
// dialogs come from the same generator, so one seed fixes the whole sequence of draws. A draw
// added, removed or moved anywhere changes what follows it under a given seed.
constexpr quint32 kDefaultSeed = 20240611;
constexpr int kDefaultEvents = 4000;

// Chooses among the documents of the folder, new names, names in a folder that
// does not exist, the folder itself, or cancels.
std::optional<QString> PickDocument(QRandomGenerator& random, const QString& folder) {
    static const char* const kNames[] = {
        "song.mus", "empty.txt", "binary.mus", "kana.txt",           "new.mus",
        "abc",      "a.mu",      "x.txt",      "no/such/folder.mus", ""};
    // With ten names the draw is 0 to 11: 0 to 9 pick a name, 10 and 11 cancel, so one dialog in
    // six is cancelled on average.
    const int choice = int(random.bounded(int(std::size(kNames)) + 2));
    if (choice >= int(std::size(kNames))) {
        return std::nullopt;
    }
    return folder + u'/' + QString::fromLatin1(kNames[choice]);
}

// The offscreen platform cannot raise a window and says so each time the windows
// switch; thousands of those lines would bury a real failure.
QtMessageHandler g_testHandler = nullptr;
// Only this exact text is dropped; whatever else is logged goes on to the handler that was there
// before.
void DropRaiseWarnings(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text == QLatin1String("This plugin does not support raise()")) {
        return;
    }
    g_testHandler(type, context, text);
}

// The text must equal a table entry in full; a part of one does not count.
bool IsLengthText(const QString& text) {
    for (const NoteLength& length : NoteLengthTable()) {
        if (length.text == text) {
            return true;
        }
    }
    return false;
}

}  // namespace

// The helpers share the generator, the two window pointers and the list of recent events, all of
// which the one test sets up before it calls them.
class RandomEventsTest final : public QObject {
    Q_OBJECT

  private slots:
    // The handler returned here is the one DropRaiseWarnings passes messages on to, and the one
    // cleanupTestCase puts back.
    void initTestCase() { g_testHandler = qInstallMessageHandler(DropRaiseWarnings); }
    void cleanupTestCase() { qInstallMessageHandler(g_testHandler); }
    void randomEventsKeepTheInvariants();

  private:
    void ScoreEvent();
    void EditorEvent();
    QString Invariants();
    QString PaintedViewAgrees();
    QPoint RandomPoint(const QRect& area);
    Qt::MouseButton RandomButton();
    void Note(const QString& event);

    // Empty until the test has read the seed. The helpers dereference it unchecked, so it must be
    // set before the first draw.
    std::optional<QRandomGenerator> m_random;
    // Borrowed: both pointers are set once form1 exists and cleared at the end of the block it
    // lives in.
    Form1* m_form1 = nullptr;
    Form3* m_form3 = nullptr;
    std::deque<QString> m_recent;
};

// Both edges can be hit: an area 60 high from 0 gives 0 to 59. The braces make x the first draw
// and y the second, an order that plain function arguments would not promise.
QPoint RandomEventsTest::RandomPoint(const QRect& area) {
    return {area.left() + int(m_random->bounded(area.width())),
            area.top() + int(m_random->bounded(area.height()))};
}

Qt::MouseButton RandomEventsTest::RandomButton() {
    static constexpr Qt::MouseButton kButtons[] = {Qt::LeftButton, Qt::RightButton,
                                                   Qt::MiddleButton};
    return kButtons[m_random->bounded(3)];
}

// Called before the event is carried out, so the event that breaks a rule is the last one in the
// report. Beyond twelve the oldest is dropped.
void RandomEventsTest::Note(const QString& event) {
    m_recent.push_back(event);
    if (m_recent.size() > 12) {
        m_recent.pop_front();
    }
}

void RandomEventsTest::ScoreEvent() {
    QRandomGenerator& random = *m_random;
    StaffView& staff = m_form1->staff();
    const QRect staffArea = staff.rect();
    // A draw from 0 to 99 is matched against rising limits, so each branch's share is its limit
    // less the one before: below 30 is 30 percent, 30 to 37 is 8 percent. Moving one limit changes
    // the share of two neighbours.
    const int kind = int(random.bounded(100));
    if (kind < 30) {
        // A click on a cell, the most common act; all three buttons.
        const int cell = int(random.bounded(ScoreGrid::kCells));
        const Qt::MouseButton button = RandomButton();
        Note(QStringLiteral("click cell %1 button %2").arg(cell).arg(int(button)));
        QTest::mouseClick(&staff, button, {}, StaffView::CellPoint(cell));
    } else if (kind < 38) {
        const int line = int(random.bounded(StaffView::kLines));
        const bool keySignature = random.bounded(2) == 0;
        Note(QStringLiteral("click %1 line %2")
                 .arg(keySignature ? u"key signature" : u"previous note")
                 .arg(line));
        QTest::mouseClick(
            &staff, RandomButton(), {},
            keySignature ? StaffView::KeySignaturePoint(line) : StaffView::PreviousNotePoint(line));
    } else if (kind < 48) {
        // A press in one place and a release in another, or a release alone.
        const QPoint from = RandomPoint(staffArea);
        const QPoint to = RandomPoint(staffArea);
        const Qt::MouseButton button = RandomButton();
        Note(QStringLiteral("press (%1,%2) release (%3,%4) button %5")
                 .arg(from.x())
                 .arg(from.y())
                 .arg(to.x())
                 .arg(to.y())
                 .arg(int(button)));
        // Three times in four the button goes down first and the pointer moves across; otherwise
        // the staff gets a release with no press before it.
        if (random.bounded(4) != 0) {
            QTest::mousePress(&staff, button, {}, from);
            QTest::mouseMove(&staff, to);
        }
        QTest::mouseRelease(&staff, button, {}, to);
    } else if (kind < 54) {
        // The bare window, the length pictures among it.
        FormSurface& surface = m_form1->surface();
        // Only the top 60 pixels of the surface are clicked, over its whole width.
        const QPoint point = RandomPoint(QRect(0, 0, surface.width(), 60));
        Note(QStringLiteral("click window (%1,%2)").arg(point.x()).arg(point.y()));
        QTest::mouseClick(&surface, RandomButton(), {}, point);
    } else if (kind < 64) {
        // The length options come first and the three numbers after them stand for option2,
        // option3 and option4, so each button has the same chance.
        const int option = int(random.bounded(Form1::kLengthOptions + 3));
        QRadioButton* button = option < Form1::kLengthOptions        ? m_form1->option1(option)
                               : option == Form1::kLengthOptions     ? m_form1->option2()
                               : option == Form1::kLengthOptions + 1 ? m_form1->option3()
                                                                     : m_form1->option4();
        Note(QStringLiteral("option ") + button->objectName());
        QTest::mouseClick(button, Qt::LeftButton);
    } else if (kind < 70) {
        QScrollBar* bar = m_form1->hScroll1();
        // One time in three a jump to anywhere from 0 to the maximum, otherwise one step up or
        // down. At an end the step may ask for a value outside the range, which setValue limits;
        // the note records the value asked for.
        const int value = random.bounded(3) == 0 ? int(random.bounded(bar->maximum() + 1))
                                                 : bar->value() + (random.bounded(2) ? 1 : -1);
        Note(QStringLiteral("scroll bar to %1").arg(value));
        bar->setValue(value);
    } else if (kind < 80) {
        static constexpr Qt::Key kKeys[] = {Qt::Key_Tab,   Qt::Key_Backtab, Qt::Key_Left,
                                            Qt::Key_Right, Qt::Key_Up,      Qt::Key_Down,
                                            Qt::Key_Space, Qt::Key_Home,    Qt::Key_End,
                                            Qt::Key_1,     Qt::Key_A,       Qt::Key_Backspace};
        const Qt::Key key = kKeys[random.bounded(int(std::size(kKeys)))];
        // Keys go where the user's would. Before any child has had the focus there is no such
        // widget, and text1 takes the key.
        QWidget* target = m_form1->focusWidget();
        if (target == nullptr) {
            target = m_form1->text1();
        }
        Note(QStringLiteral("key %1 on %2").arg(int(key)).arg(target->objectName()));
        QTest::keyClick(target, key);
    } else if (kind < 94) {
        // The buttons; clear and edit less often, so that melodies grow and the
        // editor is visited now and then.
        QPushButton* const buttons[] = {m_form1->command1(), m_form1->command1(),
                                        m_form1->command3(), m_form1->command4(),
                                        m_form1->command6()};
        // Of 24 draws, 0 gives command5 and 1 gives command2. The other 22 draw again among the
        // five entries above, where command1 stands twice and so comes up twice as often as each
        // of its neighbours.
        const int pick = int(random.bounded(24));
        QPushButton* button = pick == 0   ? m_form1->command5()
                              : pick == 1 ? m_form1->command2()
                                          : buttons[random.bounded(int(std::size(buttons)))];
        Note(QStringLiteral("button ") + button->objectName());
        QTest::mouseClick(button, Qt::LeftButton);
    } else {
        // The P box, typed into one character at a time.
        static const char kTyped[] = "1209.5a ";
        // sizeof counts the closing null as well: nine bytes for eight characters, so one is taken
        // off and the null is never typed.
        const QChar typed = QLatin1Char(kTyped[random.bounded(int(sizeof kTyped) - 1)]);
        Note(QStringLiteral("type '%1' into the P box").arg(typed));
        QTest::keyClicks(m_form1->text2(), QString(typed));
    }
}

// Shares are set by rising limits as in ScoreEvent. Widgets are looked up by object name, so a
// renamed one ends the test at its QVERIFY. That macro leaves only this function, which is why the
// main loop asks afterwards whether the test has failed.
void RandomEventsTest::EditorEvent() {
    QRandomGenerator& random = *m_random;
    QPlainTextEdit* text = m_form3->editorText();
    const int kind = int(random.bounded(100));
    if (kind < 25) {
        static const QString kTyped = QStringLiteral("drmfslc+-_<>[]1248. 'AmG7");
        QString typed;
        // The upper bound is not included, so one to seven characters are typed.
        for (int n = int(random.bounded(1, 8)); n > 0; --n) {
            typed += kTyped.at(random.bounded(int(kTyped.size())));
        }
        Note(QStringLiteral("type \"%1\" into the editor").arg(typed));
        QTest::keyClicks(text, typed);
    } else if (kind < 35) {
        struct Key {
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
        };
        // The note below gives the key without its modifier. That is enough while no key stands
        // here twice; a second entry for the same key would make the report ambiguous.
        static const Key kKeys[] = {
            {Qt::Key_Z, Qt::ControlModifier},    {Qt::Key_A, Qt::ControlModifier},
            {Qt::Key_V, Qt::ControlModifier},    {Qt::Key_X, Qt::ControlModifier},
            {Qt::Key_Backspace, Qt::NoModifier}, {Qt::Key_Return, Qt::NoModifier},
            {Qt::Key_Left, Qt::ShiftModifier},   {Qt::Key_Home, Qt::NoModifier}};
        const Key& key = kKeys[random.bounded(int(std::size(kKeys)))];
        Note(QStringLiteral("editor key %1").arg(int(key.key)));
        QTest::keyClick(text, key.key, key.modifiers);
    } else if (kind < 55) {
        static const char16_t* const kKeys[] = {u"開く",     u"上書き保存", u"切り取り", u"ｺﾋﾟｰ",
                                                u"貼り付け", u"元に戻す",   u"新行"};
        const QString key = QString::fromUtf16(kKeys[random.bounded(int(std::size(kKeys)))]);
        Note(QStringLiteral("toolbar ") + key);
        // The object names of the tool buttons are the captions listed above, so the same text
        // serves for the search and the note.
        QToolButton* button = m_form3->findChild<QToolButton*>(key);
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
    } else if (kind < 65) {
        const int index = int(random.bounded(Form3::kPhraseCount));
        // Half the time the phrase box is typed into, otherwise the button with the same index is
        // pressed, whatever its box holds by then.
        if (random.bounded(2) == 0) {
            Note(QStringLiteral("type into phrase %1").arg(index));
            QTest::keyClicks(m_form3->phraseBox(index), QStringLiteral("d4r"));
        } else {
            Note(QStringLiteral("phrase button %1").arg(index));
            auto* button =
                m_form3->findChild<QPushButton*>(QStringLiteral("Command3(%1)").arg(index));
            QVERIFY(button);
            QTest::mouseClick(button, Qt::LeftButton);
        }
    } else if (kind < 72) {
        auto* chords = m_form3->findChild<QComboBox*>(QStringLiteral("Combo1"));
        QVERIFY(chords);
        const int index = int(random.bounded(chords->count()));
        Note(QStringLiteral("chord %1").arg(index));
        // The choice is set directly, without opening the list; the click below then acts on it.
        chords->setCurrentIndex(index);
        auto* button = m_form3->findChild<QPushButton*>(QStringLiteral("Command4"));
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
    } else if (kind < 80) {
        static const char16_t* const kActions[] = {u"新規作成", u"名前をつけて保存"};
        const QString name = QString::fromUtf16(kActions[random.bounded(2)]);
        Note(QStringLiteral("menu ") + name);
        QAction* action = m_form3->findChild<QAction*>(name);
        QVERIFY(action);
        // Triggered directly, so no menu has to be opened. A question or file dialog that follows
        // is answered by the callbacks set up in the test.
        action->trigger();
    } else if (kind < 85) {
        Note(QStringLiteral("font size"));
        QAction* action = m_form3->findChild<QAction*>(QStringLiteral("フォント"));
        QVERIFY(action);
        action->trigger();
        auto* sizes = m_form3->findChild<QComboBox*>(QStringLiteral("Combo2"));
        QVERIFY(sizes);
        // The draw runs from -1 to the last index. With -1 the box has no selection, so the button
        // below is also pressed with nothing chosen.
        sizes->setCurrentIndex(int(random.bounded(-1, sizes->count())));
        auto* ok = m_form3->findChild<QPushButton*>(QStringLiteral("Command5"));
        QVERIFY(ok);
        QTest::mouseClick(ok, Qt::LeftButton);
    } else if (kind < 93) {
        Note(QStringLiteral("monitor"));
        auto* monitor = m_form3->findChild<QPushButton*>(QStringLiteral("Command1"));
        QVERIFY(monitor);
        QTest::mouseClick(monitor, Qt::LeftButton);
    } else {
        Note(QStringLiteral("back"));
        auto* back = m_form3->findChild<QPushButton*>(QStringLiteral("Command2"));
        QVERIFY(back);
        QTest::mouseClick(back, Qt::LeftButton);
    }
}

// Returns a description of the first broken rule, or an empty string when all hold. It runs after
// every step, so a failure points at the event just carried out. The conversions near the end work
// on the live grid, so Convert must not disturb it.
QString RandomEventsTest::Invariants() {
    ScoreGrid& grid = m_form1->grid();
    // The array may be longer than the staff: the first kCells entries hold 0 to 5, and an entry
    // beyond them must stay 0.
    for (int i = 0; i < int(grid.CellState.size()); ++i) {
        const int state = grid.CellState[i];
        if (state < 0 || state > 5 || (i >= ScoreGrid::kCells && state != 0)) {
            return QStringLiteral("cell %1 has state %2").arg(i).arg(state);
        }
    }
    // States 1 and 2 need a length from the table, and every other state needs an empty one. State
    // 1 without a length fails, and so does state 3 with one. An entry past the end of CellState
    // counts as state 0, so it must be empty.
    for (int i = 0; i < int(grid.CellLength.size()); ++i) {
        const int state = i < int(grid.CellState.size()) ? grid.CellState[i] : 0;
        const QString& length = grid.CellLength[i];
        if (state == 1 || state == 2 ? !IsLengthText(length) : !length.isEmpty()) {
            return QStringLiteral("cell %1 in state %2 has the length \"%3\"")
                .arg(i)
                .arg(state)
                .arg(length);
        }
    }
    if (grid.LengthIndex < 0 || grid.LengthIndex >= kNoteLengthCount) {
        return QStringLiteral("LengthIndex is %1").arg(grid.LengthIndex);
    }
    // Counts the selected buttons over the length options and the three marks together, since they
    // must act as one group. A selected length option must also be the one LengthIndex names;
    // while a mark is selected, LengthIndex only has to be in range.
    int checked = 0;
    for (int k = 0; k < Form1::kLengthOptions; ++k) {
        if (m_form1->option1(k)->isChecked()) {
            ++checked;
            if (k != grid.LengthIndex) {
                return QStringLiteral("Option1(%1) is selected with LengthIndex %2")
                    .arg(k)
                    .arg(grid.LengthIndex);
            }
        }
    }
    for (QRadioButton* mark : {m_form1->option2(), m_form1->option3(), m_form1->option4()}) {
        checked += mark->isChecked() ? 1 : 0;
    }
    if (checked != 1) {
        return QStringLiteral("%1 options are selected").arg(checked);
    }
    for (int line = 0; line < ScoreGrid::kRows; ++line) {
        const int value = grid.KeySignature[line];
        if (value < 0 || value > 2 || value != grid.KeySignature[line % 7]) {
            return QStringLiteral("key signature of line %1 is %2, of line %3 is %4")
                .arg(line)
                .arg(value)
                .arg(line % 7)
                .arg(grid.KeySignature[line % 7]);
        }
        // No line shows a sign it does not have.
        const QString& picture = m_form1->staff().keySignaturePicture(line);
        const QStringView expected = value == 1 ? kSharpPicture : kFlatPicture;
        if (!picture.isEmpty() && picture != expected) {
            return QStringLiteral("line %1 with key signature %2 shows \"%3\"")
                .arg(line)
                .arg(value)
                .arg(picture);
        }
    }
    if (grid.Clef != 0 && grid.Clef != 1) {
        return QStringLiteral("Clef is %1").arg(grid.Clef);
    }
    if (grid.MonitorInstrument != 1 && grid.MonitorInstrument != 2) {
        return QStringLiteral("MonitorInstrument is %1").arg(grid.MonitorInstrument);
    }
    if (m_form1->text2()->text().size() == 4) {
        return QStringLiteral("the P box holds four characters");
    }
    // With a start note the grid must convert, and twice in a row to the same text: a conversion
    // that left something behind in the grid would show up in the second result.
    if (grid.StartNoteSet == 1) {
        if (grid.StartOctaveGroup < 1 || grid.StartOctaveGroup > 4) {
            return QStringLiteral("StartOctaveGroup is %1").arg(grid.StartOctaveGroup);
        }
        QString first;
        QString second;
        if (Convert(grid, first) != ConvertResult::Converted ||
            Convert(grid, second) != ConvertResult::Converted || first != second) {
            return QStringLiteral("two conversions differ:\n%1\n%2").arg(first, second);
        }
        // Five bar strokes in all, one of them at the very start. Brackets are compared by number,
        // not by nesting.
        if (!first.startsWith(u'┃') || first.count(u'┃') != 5 ||
            first.count(u'[') != first.count(u']')) {
            return QStringLiteral("the MML line is malformed: ") + first;
        }
    } else {
        // Without a start note the conversion has to refuse. Testing for 0 first also catches a
        // StartNoteSet that is neither 0 nor 1.
        QString unused;
        if (grid.StartNoteSet != 0 || Convert(grid, unused) != ConvertResult::NoStartNote) {
            return QStringLiteral("StartNoteSet is %1").arg(grid.StartNoteSet);
        }
    }
    if (m_form3->textChanged() != 0 && m_form3->textChanged() != 1) {
        return QStringLiteral("TextChanged is %1").arg(m_form3->textChanged());
    }
    // Exactly one window may be visible. The main loop relies on this, as it sends the next event
    // to the score window whenever the editor is hidden.
    if (m_form1->isVisible() == m_form3->isVisible()) {
        return QStringLiteral("both windows are %1").arg(m_form1->isVisible() ? "shown" : "hidden");
    }
    return {};
}

// What the screen shows of the staff (the window's backing store, as the last
// repaints left it) must be what a fresh paint of the model gives: a change
// of the model that does not repaint its element leaves a stale picture.
QString RandomEventsTest::PaintedViewAgrees() {
    StaffView& staff = m_form1->staff();
    QWindow* window = m_form1->windowHandle();
    if (!m_form1->isVisible() || window == nullptr || !window->isExposed()) {
        return {};
    }
    // The grab below takes its position relative to the window, so the staff's corner is
    // translated into the window's coordinates first.
    const QPoint origin = staff.mapTo(m_form1, QPoint(0, 0));
    const QImage shown =
        window->screen()
            ->grabWindow(m_form1->winId(), origin.x(), origin.y(), staff.width(), staff.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    // Brought to the same format as the grab from the screen, so the pixel comparison sees colours
    // and not a difference in alpha.
    const QImage painted = staff.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Equal sizes are also what keeps the loop below inside both pictures.
    if (shown.size() != painted.size()) {
        return QStringLiteral("the screen shows the staff at %1x%2, painted %3x%4")
            .arg(shown.width())
            .arg(shown.height())
            .arg(painted.width())
            .arg(painted.height());
    }
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            if (shown.pixel(x, y) != painted.pixel(x, y)) {
                return QStringLiteral("the staff on the screen differs from the model at (%1,%2)")
                    .arg(x)
                    .arg(y);
            }
        }
    }
    return {};
}

void RandomEventsTest::randomEventsKeepTheInvariants() {
    bool seedGiven = false;
    // A variable that is unset or no number leaves the flag false and the default is used. The
    // flag decides and not the value, so a seed of 0 can be asked for.
    const quint32 seed = quint32(qEnvironmentVariableIntValue("OB_RANDOM_SEED", &seedGiven));
    bool countGiven = false;
    // A count of 0 is accepted too: the loop is then skipped and only the closing checks run.
    const int count = qEnvironmentVariableIntValue("OB_RANDOM_EVENTS", &countGiven);
    const quint32 usedSeed = seedGiven ? seed : kDefaultSeed;
    const int events = countGiven ? count : kDefaultEvents;
    // Printed before the first draw, so the seed is known even if the run crashes.
    qInfo("random events: seed %u, %d events (OB_RANDOM_SEED, OB_RANDOM_EVENTS)", usedSeed, events);
    // Must come before the binary document is filled and before a callback can run, since both
    // draw from it.
    m_random.emplace(usedSeed);

    // Answers every question at random, as a user clicking about would.
    std::optional<MsgAnswer> fixedAnswer;
    test::HarnessOptions options;
    // While fixedAnswer is empty, each question takes one draw with equal chances for the three
    // answers. Once it is set, that answer is given and nothing is drawn.
    options.unscriptedBy = [&] {
        static constexpr MsgAnswer kAnswers[] = {MsgAnswer::Yes, MsgAnswer::No, MsgAnswer::Cancel};
        return fixedAnswer ? *fixedAnswer : kAnswers[m_random->bounded(3)];
    };
    // Declared outside the block of form1, so the services outlive the windows that use them.
    test::ServicesHarness h(options);
    const QTemporaryDir& dir = h.dir;
    QVERIFY(dir.isValid());
    QVERIFY(WritePictures(dir.path()).ok());
    const QString documents = dir.filePath(QStringLiteral("documents"));
    QVERIFY(QDir().mkpath(documents));
    QVERIFY(
        WriteBytes(documents + QStringLiteral("/song.mus"), "P120 d4 r4 m4\r\n[d4 m4 s4]2\r\n"));
    QVERIFY(WriteBytes(documents + QStringLiteral("/empty.txt"), {}));
    // Filled from the same generator, so the bytes follow the seed. These 512 draws come before
    // the first event: another size would change the whole run.
    QByteArray binary;
    for (int i = 0; i < 512; ++i) {
        binary += char(m_random->bounded(256));
    }
    QVERIFY(WriteBytes(documents + QStringLiteral("/binary.mus"), binary));
    // Stored as Shift_JIS and not as UTF-8, so the editor also meets a document whose kana are
    // bytes of the Japanese ANSI encoding.
    QVERIFY(WriteBytes(documents + QStringLiteral("/kana.txt"),
                       QStringEncoder("Shift_JIS").encode(QStringLiteral("ドレミ ┃d4┃\r\n"))));

    // The kind of dialog is ignored: opening and saving draw from the same names, so a saved
    // document can replace a prepared one and be opened again later.
    h.files.fallback = [&](test::ScriptedFileDialogs::Dialog) {
        return PickDocument(*m_random, documents);
    };
    // Each launch must find a whole play file in the application folder.
    QString playerFault;
    const QString playFile = AppFile(dir.path(), u"\\tyoi.txt");
    // A failure macro here would leave only the callback, so the fault is kept as text and the
    // main loop reports it after the event. The line break at the end is the sign of a complete
    // file: one cut off within a line does not have it.
    h.player.onLaunch = [&](const QString&, const QString& playFilePath) {
        QFile file(playFilePath);
        if (playFilePath != playFile || !file.open(QIODevice::ReadOnly) ||
            !file.readAll().endsWith("\r\n")) {
            playerFault =
                QStringLiteral("the player was started on a missing or partial play file");
        }
    };
    {
        Form1 form1(h.services);
        m_form1 = &form1;
        m_form3 = &form1.textWindow();
        form1.show();
        // Without an exposed window PaintedViewAgrees has nothing to compare and would pass idly.
        QVERIFY(QTest::qWaitForWindowExposed(&form1));

        int editorEvents = 0;
        int mostFilled = 0;
        int conversions = 0;
        int paintChecks = 0;
        for (int step = 0; step < events; ++step) {
            // Visibility is asked afresh at each step, so an event that switches the windows takes
            // effect with the next one.
            if (m_form3->isVisible()) {
                ++editorEvents;
                EditorEvent();
                // The toolbar and the insert buttons post their keystrokes.
                QCoreApplication::processEvents();
            } else {
                ScoreEvent();
                // Steps 0, 16, 32 and so on, if the score window is showing at that moment: at
                // most 250 looks in 4000 events, since comparing pixel by pixel is slow.
                if (step % 16 == 0) {
                    // Lets the repaints asked for so far reach the window, so what still differs
                    // afterwards was never asked to repaint.
                    QCoreApplication::processEvents();
                    ++paintChecks;
                    if (const QString stale = PaintedViewAgrees(); !stale.isEmpty()) {
                        QFAIL(qPrintable(QStringLiteral("seed %1, event %2: %3")
                                             .arg(usedSeed)
                                             .arg(step)
                                             .arg(stale)));
                    }
                }
            }
            // A failed QVERIFY in EditorEvent returns only from there; without this check the run
            // would go on after it.
            if (QTest::currentTestFailed()) {
                return;
            }
            const QString broken = Invariants();
            // The player's fault is looked at here too, in the step that caused it. If both kinds
            // are present, the message gives the broken rule.
            if (!broken.isEmpty() || !playerFault.isEmpty()) {
                QString recent;
                for (const QString& event : m_recent) {
                    recent += QStringLiteral("\n  ") + event;
                }
                QFAIL(qPrintable(QStringLiteral("seed %1, event %2: %3\nlast events:%4")
                                     .arg(usedSeed)
                                     .arg(step)
                                     .arg(broken.isEmpty() ? playerFault : broken, recent)));
            }
            const auto& states = form1.grid().CellState;
            // Empty cells have state 0, so the filled ones are kCells less the zeros. Only the
            // first kCells entries are counted, as the rest lie outside the staff.
            mostFilled = std::max(
                mostFilled, int(ScoreGrid::kCells -
                                std::count(states.begin(), states.begin() + ScoreGrid::kCells, 0)));
            // Invariants has just made sure that this is 0 or 1, so the sum is the number of steps
            // whose grid was converted.
            conversions += form1.grid().StartNoteSet;
        }
        // Shows how far the run got: a seed that filled few cells or never started the player has
        // tested little, even if it passed.
        qInfo(
            "%d events in the editor, at most %d cells filled, %d grids converted twice, "
            "%d player starts, %d message boxes, %d looks at the painted staff",
            editorEvents, mostFilled, conversions, int(h.player.launches.size()),
            int(h.messages.shown.size()), paintChecks);

        // The run ends from the score window; the editor's question is answered No.
        fixedAnswer = MsgAnswer::No;
        // Called directly and not by a click, so the run can end here whichever window is showing.
        // The fixed answer must already be set, or a question would be answered at random.
        form1.Mend_Click();
        // The form object still exists at this point, so the registry must have been emptied by
        // the ending itself and not by the destructor.
        QCOMPARE(h.registry.loadedCount(), 0);
        // Read before form1 is destroyed, so the settings must have been written by then.
        const RegularFileRead written =
            ReadRegularFile(AppFile(dir.path(), kSettingsFileName), kNoSizeCap);
        QVERIFY(written.ok());
        // A full set of lines and a closing line break together show that the settings file was
        // not cut short.
        QCOMPARE(SplitAnsiLines(written.bytes).size(), qsizetype(Module1::kLineCount));
        QVERIFY(written.bytes.endsWith("\r\n"));
        // Cleared before the block ends and the window they lead to is destroyed.
        m_form1 = nullptr;
        m_form3 = nullptr;
    }
}

}  // namespace ob

// Widgets need a QApplication, which this macro creates and the guiless one does not.
QTEST_MAIN(ob::RandomEventsTest)
#include "tst_random_events.moc"
