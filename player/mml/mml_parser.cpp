/*
 * Reads a melody written as text and turns it into timed events, source tokens and a list of
 * problems, in one pass from left to right. Step looks at the next character and hands over to one
 * reader per command; a reader changes the running state, such as octave, length or tempo, or adds
 * notes at the current tick. Between brackets the tick stands still, and the closing bracket moves
 * it on. Mistakes are reported and passed over, while a limit stops the pass and keeps what was
 * read. Seconds are filled in last, from the finished tempo list.
 */
#include "player/mml/mml_parser.h"

#include <QChar>
#include <algorithm>
#include <cmath>
#include <optional>
#include <type_traits>
#include <vector>

#include "common/note_letters.h"

namespace ob::player::mml {

namespace {

constexpr char16_t kHeavyBar = u'\u2503';   // "┃", the score window's bar mark
constexpr char16_t kWideSpace = u'\u3000';  // a Japanese input method's blank
constexpr int kMinOctave = -1;              // MIDI 0 is c of octave -1
constexpr int kMaxOctave = 9;
constexpr int kMaxNameLength = 8;  // longest chord name between quotes we look for
constexpr std::int64_t kMaxLengthTicks = 2 * kWholeTicks;  // a whole note with every dot

bool IsLineBreak(char16_t c) {
    return c == u'\n' || c == u'\r';
}
bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t';
}
bool IsSeparator(char16_t c) {
    // Bar marks count as blanks here: they part tokens but have no effect on time.
    return IsBlank(c) || IsLineBreak(c) || c == u'\f' || c == u'\v' || c == kWideSpace ||
           c == kHeavyBar || c == u'|';
}
bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// Semitones above C of the chord roots A..G.
std::optional<int> ChordRootSemitone(char16_t c) {
    switch (c) {
        case u'C':
            return 0;
        case u'D':
            return 2;
        case u'E':
            return 4;
        case u'F':
            return 5;
        case u'G':
            return 7;
        case u'A':
            return 9;
        case u'B':
            return 11;
        default:
            return std::nullopt;
    }
}

// Must accept the same characters that Step hands to a reader of its own. One missing here would
// be swallowed by Unknown as part of a bad run; one accepted here but not known to Step would make
// Unknown consume nothing, and Run would loop forever.
bool StartsToken(char16_t c) {
    if (NoteLetterSemitone(c) || IsDigit(c)) {
        return true;
    }
    switch (c) {
        case u'_':
        case u'<':
        case u'>':
        case u'[':
        case u']':
        case u'\'':
        case u'P':
        case u'L':
        case u'O':
        case u'V':
        case u'@':
        case u'#':
            return true;
        default:
            return false;
    }
}

// A position in the text with its line and column.
struct Cursor {
    qsizetype pos = 0;
    int line = 1;
    int column = 1;
};

// A number as written: how many digits, and its value saturated far above any
// value the dialect accepts, so that "999999999999" is malformed and not a wrap.
struct Number {
    int digits = 0;
    std::int64_t value = 0;
};
// Small enough that ten times this plus a digit still fits 64 bits, which ReadNumber relies on.
constexpr std::int64_t kSaturated = 1000000000;

class Parser {
  public:
    Parser(QStringView text, const Limits& limits) : m_text(text), m_limits(limits) {
        // The entry at tick 0 means that secondsAt and SetTempo can take last() without a check
        // for an empty list.
        m_score.tempoChanges.append({0, kDefaultTempo, 0.0});
    }

    // Can be called once, as the score is moved out at the end. The loop ends because each Step
    // consumes at least one character or stops the pass.
    Score Run() {
        while (!atEnd() && !m_stopped) {
            Step();
        }
        if (m_inChord && !m_stopped) {
            // The problem points at the opening bracket, while the chord is closed as if the "]"
            // stood right after its last member, so its notes and the time it takes are kept.
            Report(m_chordOpen, 1, QStringLiteral("「[」で始めた和音が「]」で閉じていません"));
            CloseChord(std::nullopt, m_chordLastEnd);
        } else if (m_inChord) {
            GiveMembersTheChord(m_chordLastEnd);  // a limit cut it short; its notes still sound
        }
        Finish();
        return std::move(m_score);
    }

  private:
    // ---- reading characters

    bool atEnd() const { return m_at.pos >= m_text.size(); }
    // Gives a null character past the end, which matches no command, digit or blank, so callers
    // can look ahead without checking the length first.
    char16_t peek(qsizetype ahead = 0) const {
        const qsizetype p = m_at.pos + ahead;
        return p < m_text.size() ? m_text[p].unicode() : u'\0';
    }

    void Advance() {
        if (atEnd()) {
            return;
        }
        const char16_t c = peek();
        // A "\r\n" pair is one line break, and so is a lone "\r"; counting both characters would
        // put later problems on the wrong line.
        if (c == u'\r') {
            ++m_at.pos;
            if (!atEnd() && peek() == u'\n') {
                ++m_at.pos;
            }
            NewLine();
            return;
        }
        if (c == u'\n') {
            ++m_at.pos;
            NewLine();
            return;
        }
        // A surrogate pair is two positions in the text but one column, so columns count
        // characters as the reader sees them.
        if (QChar::isHighSurrogate(c) && m_at.pos + 1 < m_text.size() &&
            QChar::isLowSurrogate(m_text[m_at.pos + 1].unicode())) {
            ++m_at.pos;
        }
        ++m_at.pos;
        ++m_at.column;
    }
    void NewLine() {
        ++m_at.line;
        m_at.column = 1;
    }

    Number ReadNumber() {
        Number n;
        while (!atEnd() && IsDigit(peek())) {
            // Saturates at each digit, so a run of digits of any length can't overflow, while
            // digits still counts them all. No digits gives 0 and 0, and callers tell "absent"
            // from "0" by digits.
            n.value = std::min(kSaturated, n.value * 10 + (peek() - u'0'));
            ++n.digits;
            Advance();
        }
        return n;
    }

    int ReadDots() {
        int dots = 0;
        while (!atEnd() && peek() == u'.') {
            ++dots;
            Advance();
        }
        return dots;
    }

    // Skips blanks when a digit follows them, so that "] 4" and "'Am' 2" carry
    // their length; otherwise the blanks stay to separate.
    void SkipBlanksBeforeDigit() {
        qsizetype ahead = 0;
        while (IsBlank(peek(ahead))) {
            ++ahead;
        }
        if (ahead > 0 && IsDigit(peek(ahead))) {
            for (qsizetype i = 0; i < ahead; ++i) {
                Advance();
            }
        }
    }

    QString textSince(const Cursor& from) const {
        return m_text.mid(from.pos, m_at.pos - from.pos).toString();
    }
    int columnsSince(const Cursor& from) const {
        // A span that crosses a line break has no width in columns, so it counts as 1.
        return m_at.line == from.line ? std::max(1, m_at.column - from.column) : 1;
    }

    // ---- problems and limits

    // The message is made only when the problem is kept: past the limit a file
    // of slips costs no more than a file of notes.
    template <typename MakeMessage>
    requires std::is_invocable_r_v<QString, MakeMessage>
    void Report(const Cursor& at, int length, MakeMessage&& makeMessage) {
        if (!m_problemsFull) {
            Report(at, length, makeMessage());
        }
    }

    void Report(const Cursor& at, int length, QString message) {
        if (m_problemsFull) {
            return;
        }
        // The last place is kept for the notice that there are too many. With a limit of 100, 99
        // problems are shown as they are and the hundredth is replaced by the notice; after that
        // nothing more is added, except by Stop.
        if (m_score.problems.size() + 1 >= m_limits.maxProblems) {
            m_problemsFull = true;
            message = QStringLiteral("問題が多すぎるため、ここから先は表示しません");
            length = 1;
        }
        m_score.problems.append({at.line, at.column, std::max(1, length), std::move(message)});
    }

    // Ends the pass at a limit. Run leaves its loop once the current reader returns, and until
    // then AddEvent, RoomForToken and Member do nothing. The problem is appended directly, past
    // the limit on their number.
    void Stop(const Cursor& at, const QString& message) {
        m_stopped = true;
        m_score.truncated = true;
        m_problemsFull = false;  // this one must be seen
        m_score.problems.append({at.line, at.column, 1, message});
    }

    // ---- time

    double secondsAt(std::int64_t tick) const {
        const TempoChange& t = m_score.tempoChanges.last();
        return t.seconds +
               double(tick - t.tick) * 60.0 / (t.quarterNotesPerMinute * kTicksPerQuarter);
    }

    void SetTempo(double tempo) {
        const std::int64_t tick = m_tick;
        // Worked out before the list changes, because the time up to this tick still runs at the
        // old tempo.
        const double seconds = secondsAt(tick);
        // A second tempo at the same tick replaces the first, so "P120P90" leaves one entry with
        // 90 and the ticks in the list stay strictly ascending, as the search in Score::secondsAt
        // needs.
        if (m_score.tempoChanges.last().tick == tick) {
            m_score.tempoChanges.last().quarterNotesPerMinute = tempo;
            m_score.tempoChanges.last().seconds = seconds;
        } else {
            m_score.tempoChanges.append({tick, tempo, seconds});
        }
    }

    bool tooLong(std::int64_t tick) const { return secondsAt(tick) > m_limits.maxSeconds; }

    void AdvanceTime(std::int64_t ticks, const Cursor& at) {
        m_tick += ticks;
        m_score.totalTicks = std::max(m_score.totalTicks, m_tick);
        if (tooLong(m_tick)) {
            Stop(at, QStringLiteral("曲が長すぎるため、ここから先は演奏しません"));
        }
    }

    // False when a limit dropped the note.
    bool AddEvent(std::int64_t start, std::int64_t length, int pitch, int channel, int program,
                  int velocity, const Cursor& at, SourceSpan source = {}) {
        // A chord name adds several events; once one of them stops the piece, the
        // rest are dropped without a second report.
        if (m_stopped) {
            return false;
        }
        if (m_score.events.size() >= m_limits.maxEvents) {
            Stop(at, QStringLiteral("音が多すぎるため、ここから先は演奏しません"));
            return false;
        }
        // Only the start is tested here; the time a note takes up is tested in AdvanceTime when
        // the tick moves past it.
        if (tooLong(start)) {
            Stop(at, QStringLiteral("曲が長すぎるため、ここから先は演奏しません"));
            return false;
        }
        Event e;
        e.startTick = start;
        e.lengthTicks = length;
        e.pitch = pitch;
        e.channel = channel;
        e.program = program;
        e.velocity = velocity;
        e.source = source;
        m_score.events.append(e);
        // A note can sound on after the tick has moved less far, as in a chord with a short step,
        // so the end of the piece is the latest end of any event and not just the last tick.
        m_score.totalTicks = std::max(m_score.totalTicks, e.endTick());
        return true;
    }

    SourceSpan spanSince(const Cursor& from) const { return {from.pos, m_at.pos - from.pos}; }

    // Rests and empty chords make tokens but no events, so the tokens have a bound
    // of their own: the same number as the events.
    bool RoomForToken() {
        if (m_stopped) {
            return false;
        }
        if (m_score.tokens.size() >= m_limits.maxEvents) {
            Stop(m_at, QStringLiteral("音が多すぎるため、ここから先は演奏しません"));
            return false;
        }
        return true;
    }

    void AddToken(Token::Kind kind, SourceSpan source, std::int64_t start, std::int64_t length) {
        if (!RoomForToken()) {
            return;
        }
        Token t;
        t.kind = kind;
        t.source = source;
        t.startTick = start;
        t.lengthTicks = length;
        m_score.tokens.append(t);
    }

    // ---- lengths

    // Dots may also lengthen the L length, which may be dotted already; the cap
    // keeps "L1.... d...." from growing without end.
    static std::int64_t Dotted(std::int64_t ticks, int dots) {
        // Each dot adds half of what the one before added: 480 ticks with two dots become 480 +
        // 240 + 120 = 840. The loop ends when the half reaches zero, so a long run of dots costs
        // little.
        std::int64_t add = ticks / 2;
        for (int i = 0; i < dots && add > 0; ++i) {
            ticks += add;
            add /= 2;
        }
        return std::min(ticks, kMaxLengthTicks);
    }

    // Reads "N", "N.", ".": nullopt when no length is written; a malformed
    // number is reported and gives fallback.
    std::optional<std::int64_t> ReadLength(std::int64_t fallback) {
        const Cursor start = m_at;
        const Number n = ReadNumber();
        const int dots = ReadDots();
        // Dots without a number lengthen the fallback, so "d." is the default length and a half.
        // Without dots either, nullopt lets the caller tell an unwritten length from a written
        // one, which CloseChord needs.
        if (n.digits == 0) {
            return dots == 0 ? std::nullopt : std::optional(Dotted(fallback, dots));
        }
        if (n.value < 1 || n.value > 64) {
            Report(start, columnsSince(start), [&] {
                return QStringLiteral("長さ「%1」は使えません（1から64まで）")
                    .arg(textSince(start));
            });
            return Dotted(fallback, dots);
        }
        // Adding half the divisor rounds to the nearest tick instead of down. If a whole note had
        // 1920 ticks, an eleventh would be 174.55 ticks and come out as 175.
        const std::int64_t ticks = (kWholeTicks + n.value / 2) / n.value;
        return Dotted(ticks, dots);
    }

    // ---- one token

    void Step() {
        const char16_t c = peek();
        if (IsSeparator(c)) {
            Advance();
            return;
        }
        // Note letters are tried before the command characters, and a digit that gets this far
        // belongs to no note, since readers take their own lengths.
        if (const auto semitone = NoteLetterSemitone(c)) {
            Note(*semitone);
            return;
        }
        switch (c) {
            case u'_':
                Rest();
                return;
            case u'<':
                OctaveMark(+1);
                return;
            case u'>':
                OctaveMark(-1);
                return;
            case u'[':
                OpenChord();
                return;
            case u']':
                CloseChordMark();
                return;
            case u'\'':
                ChordName();
                return;
            case u'P':
                Tempo();
                return;
            case u'L':
                DefaultLength();
                return;
            case u'O':
                AbsoluteOctave();
                return;
            case u'V':
                Velocity();
                return;
            case u'@':
                Instrument();
                return;
            case u'#':
                DrumKit();
                return;
            default:
                break;
        }
        if (IsDigit(c)) {
            OrphanNumber();
            return;
        }
        Unknown();
    }

    // Reads the letter, its accidentals and its length, adds the event, then lets Member move time
    // or join the chord. Several accidentals add up, so "+-" cancels out.
    void Note(int semitone) {
        const Cursor start = m_at;
        Advance();
        int accidental = 0;
        while (!atEnd() && (peek() == u'+' || peek() == u'-')) {
            accidental += peek() == u'+' ? 1 : -1;
            Advance();
        }
        SkipBlanksBeforeDigit();
        const std::int64_t length = ReadLength(m_defaultLength).value_or(m_defaultLength);
        // Octave -1 starts at pitch 0, hence the + 1: octave 4 with semitone 0 gives 12 × 5 = 60,
        // and one "+" makes it 61.
        int pitch = 12 * (m_octave + 1) + semitone + accidental;
        if (pitch < 0 || pitch > 127) {
            Report(start, columnsSince(start),
                   QStringLiteral("音が高すぎるか低すぎるため、出せる範囲に直しました"));
            pitch = std::clamp(pitch, 0, 127);
        }
        const int channel = m_drum ? kDrumChannel : kMelodyChannel;
        const int program = m_drum ? m_kit : m_program;
        // AddEvent appends, so the size before the call is the index of the new event. It is used
        // only when the note was added.
        const qsizetype index = m_score.events.size();
        const SourceSpan source = spanSince(start);
        const bool added =
            AddEvent(eventStart(), length, pitch, channel, program, m_velocity, start, source);
        if (m_inChord) {
            if (added) {
                m_chordMembers.push_back(index);  // its token is the chord's, known at the "]"
            }
            m_chordLastEnd = m_at.pos;
        } else if (added) {
            AddToken(Token::Kind::Note, source, m_tick, length);
        }
        // Comes after the event and the token, because both take their start from m_tick and this
        // moves it past the note.
        Member(length, start);
    }

    // Makes a token but no event. Inside a chord it makes neither, yet its length still counts
    // towards the shortest member there.
    void Rest() {
        const Cursor start = m_at;
        Advance();
        SkipBlanksBeforeDigit();
        const std::int64_t length = ReadLength(m_defaultLength).value_or(m_defaultLength);
        if (m_inChord) {
            m_chordLastEnd = m_at.pos;
        } else if (!m_stopped) {
            AddToken(Token::Kind::Rest, spanSince(start), m_tick, length);
        }
        Member(length, start);
    }

    // In a chord all notes share the tick of its "[", whatever their order.
    std::int64_t eventStart() const { return m_inChord ? m_chordStart : m_tick; }

    // A note or rest either joins the open chord or moves time on.
    void Member(std::int64_t length, const Cursor& at) {
        if (m_stopped) {
            return;
        }
        if (m_inChord) {
            // -1 stands for no member yet, so the first length is taken as it is and later ones
            // can only lower it.
            m_chordShortest = m_chordShortest < 0 ? length : std::min(m_chordShortest, length);
            return;
        }
        AdvanceTime(length, at);
    }

    void OctaveMark(int step) {
        const Cursor start = m_at;
        Advance();
        const int wanted = m_octave + step;
        // A mark that would leave the range changes nothing. A row of such marks gives one
        // problem, and the next mark that works allows a report again.
        if (wanted < kMinOctave || wanted > kMaxOctave) {
            if (!m_octaveReported) {
                Report(start, 1, QStringLiteral("これ以上オクターブを上げ下げできません"));
                m_octaveReported = true;
            }
            return;
        }
        m_octaveReported = false;
        m_octave = wanted;
    }

    void OpenChord() {
        const Cursor start = m_at;
        Advance();
        // Chords don't nest: an inner "[" is dropped and the open chord goes on, so the first "]"
        // closes it.
        if (m_inChord) {
            Report(start, 1, QStringLiteral("和音の中の「[」は飛ばしました"));
            return;
        }
        m_inChord = true;
        m_chordOpen = start;
        m_chordStart = m_tick;
        m_chordShortest = -1;
        m_chordMembers.clear();
        m_chordLastEnd = m_at.pos;
        // Remembers where the chord's token belongs. Chord names inside the brackets add tokens of
        // their own before the "]" is read, so appending at the close would put the chord after
        // them.
        m_chordToken = m_score.tokens.size();
    }

    void CloseChordMark() {
        const Cursor start = m_at;
        Advance();
        SkipBlanksBeforeDigit();
        if (!m_inChord) {
            // The length after a stray "]" is read and thrown away, or its digits would be
            // reported again as a number without a note.
            ReadLength(m_defaultLength);
            Report(start, columnsSince(start), QStringLiteral("「[」のない「]」は飛ばしました"));
            return;
        }
        const std::optional<std::int64_t> written = ReadLength(m_defaultLength);
        CloseChord(written, m_at.pos);
    }

    // The chord is one token from its "[" to `end`: each member's note carries it.
    SourceSpan GiveMembersTheChord(qsizetype end) {
        const SourceSpan chord{m_chordOpen.pos, end - m_chordOpen.pos};
        for (const qsizetype i : m_chordMembers) {
            m_score.events[i].source = chord;
        }
        return chord;
    }

    // Ends the chord and moves time from its start by the written length, else by the shortest
    // member, else by 0 when it is empty. "[d4 m8]" moves on an eighth while the d sounds for its
    // full quarter; "[d4 m8]2" moves on a half note. The step doesn't change the lengths of the
    // notes.
    void CloseChord(std::optional<std::int64_t> written, qsizetype end) {
        m_inChord = false;
        const std::int64_t step = written.value_or(std::max<std::int64_t>(0, m_chordShortest));
        const SourceSpan chord = GiveMembersTheChord(end);
        if (!RoomForToken()) {
            return;
        }
        // Before any chord name inside it, so that the tokens stay in text order.
        Token t;
        t.kind = Token::Kind::Chord;
        t.source = chord;
        t.startTick = m_chordStart;
        t.lengthTicks = step;
        m_score.tokens.insert(m_chordToken, t);
        m_tick = m_chordStart;
        AdvanceTime(step, m_chordOpen);
    }

    // Reads root, accidental and kind up to the closing quote, then adds one event per interval on
    // a channel of its own. It doesn't call Member, so time stands still and the melody written
    // after it plays over the chord. Its root is folded into the twelve pitches from A up to G
    // sharp: in octave 4, 'A' gives 45, 'C' 48 and 'G' 55, so roots stay close together.
    void ChordName() {
        const Cursor start = m_at;
        Advance();
        const std::optional<int> root = ChordRootSemitone(peek());
        bool ok = root.has_value();
        int semitone = root.value_or(0);
        QList<int> intervals{0, 4, 7};
        if (ok) {
            Advance();
            if (peek() == u'+' || peek() == u'#') {
                ++semitone;
                Advance();
            } else if (peek() == u'-' || peek() == u'b') {
                --semitone;
                Advance();
            }
            // "m7" has to be tried before "m", which would match first and leave the 7 where the
            // closing quote is expected.
            if (peek() == u'm' && peek(1) == u'7') {
                intervals = {0, 3, 7, 10};
                Advance();
                Advance();
            } else if (peek() == u'M' && peek(1) == u'7') {
                intervals = {0, 4, 7, 11};
                Advance();
                Advance();
            } else if (peek() == u'm') {
                intervals = {0, 3, 7};
                Advance();
            } else if (peek() == u'7') {
                intervals = {0, 4, 7, 10};
                Advance();
            }
            // Anything between the known parts and the quote makes the whole name bad; no event
            // has been added by then.
            ok = peek() == u'\'';
        }
        if (!ok) {
            SkipBadChordName();
            Report(start, columnsSince(start), [&] {
                return QStringLiteral("コード名「%1」は読めません").arg(textSince(start));
            });
            return;
        }
        Advance();  // the closing quote
        SkipBlanksBeforeDigit();
        // A name without a length lasts a quarter; the L length has no say here.
        const std::int64_t length = ReadLength(kTicksPerQuarter).value_or(kTicksPerQuarter);
        // The chord sits in the octave just below the melody's current octave.
        const int rootPitch = 12 * (m_octave - 1) + 9 + ((semitone + 3) % 12 + 12) % 12;
        // Four fifths of the melody's velocity, so 100 becomes 80. The floor matters for V1, where
        // the division gives 0, and a MIDI note on with velocity 0 means note off.
        const int velocity = std::max(1, m_velocity * 4 / 5);
        const SourceSpan source = spanSince(start);
        bool added = false;
        for (const int interval : intervals) {
            const int pitch = std::clamp(rootPitch + interval, 0, 127);
            // AddEvent stands left of the || so that it is called for each interval, even after
            // one has been added. The program is the melodic one even while drums are selected.
            added = AddEvent(eventStart(), length, pitch, kChordNameChannel, m_program, velocity,
                             start, source) ||
                    added;
        }
        if (added) {
            AddToken(Token::Kind::ChordName, source, eventStart(), length);
        }
        if (m_inChord) {
            // Keeps the name inside the chord's span if the "]" turns out to be missing. Its
            // events aren't chord members, so they keep their own source.
            m_chordLastEnd = m_at.pos;
        }
    }

    // Consumes a bad name up to its closing quote when one is near on this line,
    // so that "'H'" is one problem and not three.
    void SkipBadChordName() {
        // Starts where reading the name broke off. When no quote turns up within the window, or
        // the line ends first, nothing is consumed and the rest is read as ordinary tokens.
        for (qsizetype ahead = 0; ahead < kMaxNameLength; ++ahead) {
            const char16_t c = peek(ahead);
            if (c == u'\0' || IsLineBreak(c)) {
                return;
            }
            if (c == u'\'') {
                for (qsizetype i = 0; i <= ahead; ++i) {
                    Advance();
                }
                return;
            }
        }
    }

    void Tempo() {
        const Cursor start = m_at;
        Advance();
        const Number whole = ReadNumber();
        double tempo = double(whole.value);
        // The point is taken only when a digit follows, so "P120.5" is 120.5 but the point in
        // "P120." is left for Step.
        if (whole.digits > 0 && peek() == u'.' && IsDigit(peek(1))) {
            Advance();
            double scale = 0.1;
            while (!atEnd() && IsDigit(peek())) {
                tempo += scale * (peek() - u'0');
                scale /= 10.0;
                Advance();
            }
        }
        // A bare "P" and "P0" both go back to the default tempo without a problem, so this test
        // has to come before the range check, which would report 0.
        if (whole.digits == 0 || tempo == 0.0) {
            tempo = kDefaultTempo;
        } else if (tempo < kMinTempo || tempo > kMaxTempo) {
            Report(start, columnsSince(start), [&] {
                return QStringLiteral("テンポ「%1」は%2から%3までに直しました")
                    .arg(textSince(start))
                    .arg(kMinTempo)
                    .arg(kMaxTempo);
            });
            tempo = std::clamp(tempo, kMinTempo, kMaxTempo);
        }
        // Inside a chord m_tick is still the chord's start, so the new tempo holds from there, for
        // the notes before it in the brackets too.
        SetTempo(tempo);
    }

    void DefaultLength() {
        const Cursor start = m_at;
        Advance();
        // Needs a digit, so "L." is refused although a note may carry dots alone. A number out of
        // range is reported by ReadLength, which then falls back on the length already set.
        if (!IsDigit(peek())) {
            Report(start, 1, QStringLiteral("「L」の後に長さがありません"));
            return;
        }
        m_defaultLength = ReadLength(m_defaultLength).value_or(m_defaultLength);
    }

    void AbsoluteOctave() {
        const Cursor start = m_at;
        Advance();
        const Number n = ReadNumber();
        // The written range is narrower than the one "<" and ">" can reach, which is -1 to 9. A
        // bad number leaves the octave as it was.
        if (n.digits == 0 || n.value > 8) {
            Report(start, columnsSince(start), [&] {
                return QStringLiteral("「%1」は使えません（O0からO8まで）").arg(textSince(start));
            });
            return;
        }
        m_octave = int(n.value);
    }

    void Velocity() {
        const Cursor start = m_at;
        Advance();
        const Number n = ReadNumber();
        if (n.digits == 0 || n.value < 1 || n.value > 127) {
            Report(start, columnsSince(start), [&] {
                return QStringLiteral("「%1」は使えません（V1からV127まで）").arg(textSince(start));
            });
            return;
        }
        m_velocity = int(n.value);
    }

    void Instrument() {
        const Cursor start = m_at;
        Advance();
        // Drum mode only sets a flag: the melodic program is kept, and chord names go on using it.
        // A valid "@" number ends the mode.
        if (peek() == u'Z') {
            Advance();
            m_drum = true;
            return;
        }
        const Number n = ReadNumber();
        if (n.digits == 0 || n.value < 1 || n.value > 128) {
            Report(start, columnsSince(start), [&] {
                return QStringLiteral("「%1」は使えません（@1から@128まで、ドラムは@Z）")
                    .arg(textSince(start));
            });
            return;
        }
        // Written from 1 but kept from 0, as MIDI sends it: "@1" is program 0 and "@128" is 127.
        m_program = int(n.value) - 1;
        m_drum = false;
    }

    void DrumKit() {
        const Cursor start = m_at;
        Advance();
        if (peek() != u'Z') {
            Report(start, 1, QStringLiteral("「#」は「#Z」（ドラムセットの番号）にだけ使えます"));
            return;
        }
        Advance();
        const Number n = ReadNumber();
        if (n.digits == 0 || n.value > 127) {
            Report(start, columnsSince(start), [&] {
                return QStringLiteral("「%1」は使えません（#Z0から#Z127まで）")
                    .arg(textSince(start));
            });
            return;
        }
        // Choosing a kit doesn't turn drums on; the number waits until "@Z" and is used by the
        // drum notes that follow.
        m_kit = int(n.value);
    }

    void OrphanNumber() {
        const Cursor start = m_at;
        ReadNumber();
        ReadDots();
        Report(start, columnsSince(start), [&] {
            return QStringLiteral("音符のない長さ「%1」は飛ばしました").arg(textSince(start));
        });
    }

    void Unknown() {
        const Cursor start = m_at;
        bool upperNote = false;
        // Takes the whole run up to a separator or the start of a token, so a foreign word gives
        // one problem as long as none of its letters is a command or a note.
        while (!atEnd() && !IsSeparator(peek()) && !StartsToken(peek())) {
            upperNote = upperNote || QStringView(u"DRMFSC").contains(QChar(peek()));
            Advance();
        }
        // A length written right after the unknown text belongs to it: "D4" is one slip.
        if (IsDigit(peek())) {
            ReadNumber();
            ReadDots();
        }
        Report(start, columnsSince(start), [&] {
            // One character more than is shown is enough to know that the text was cut: a run of
            // 25 copies 21 and shows 20 with an ellipsis.
            QString shown =
                m_text.mid(start.pos, std::min<qsizetype>(21, m_at.pos - start.pos)).toString();
            if (shown.size() > 20) {
                shown = shown.left(20) + QStringLiteral("…");
            }
            QString message = QStringLiteral("使えない文字「%1」は飛ばしました").arg(shown);
            if (upperNote) {
                message += QStringLiteral("（音符は小文字の d r m f s l c です）");
            }
            return message;
        });
    }

    // ---- the end

    void Finish() {
        std::stable_sort(m_score.events.begin(), m_score.events.end(),
                         [](const Event& a, const Event& b) { return a.startTick < b.startTick; });
        for (Event& e : m_score.events) {
            e.startSeconds = m_score.secondsAt(e.startTick);
            // The length is the difference of two times and not ticks at one tempo, so a note held
            // over a tempo change comes out right: a half note whose second quarter falls to tempo
            // 60 from 120 lasts 0.5 + 1 = 1.5 seconds.
            e.lengthSeconds = m_score.secondsAt(e.endTick()) - e.startSeconds;
        }
        for (Token& t : m_score.tokens) {
            t.startSeconds = m_score.secondsAt(t.startTick);
            t.lengthSeconds = m_score.secondsAt(t.endTick()) - t.startSeconds;
        }
        m_score.totalSeconds = m_score.secondsAt(m_score.totalTicks);
    }

    QStringView m_text;
    Limits m_limits;
    Score m_score;
    Cursor m_at;
    bool m_stopped = false;
    bool m_problemsFull = false;

    int m_octave = kStartOctave;
    bool m_octaveReported = false;
    std::int64_t m_defaultLength = kTicksPerQuarter;
    int m_velocity = kDefaultVelocity;
    int m_program = 0;
    bool m_drum = false;
    // Read only while m_drum is set, as m_program is for melody notes and chord names.
    int m_kit = 0;
    std::int64_t m_tick = 0;

    bool m_inChord = false;
    Cursor m_chordOpen;
    std::int64_t m_chordStart = 0;
    std::int64_t m_chordShortest = -1;
    std::vector<qsizetype> m_chordMembers;  // the chord's notes among the events
    qsizetype m_chordLastEnd = 0;           // where its last member ends
    qsizetype m_chordToken = 0;             // where its token goes among the tokens
};

}  // namespace

double Score::secondsAt(std::int64_t tick) const {
    if (tempoChanges.isEmpty()) {
        return double(tick) * 60.0 / (kDefaultTempo * kTicksPerQuarter);
    }
    auto it = std::upper_bound(tempoChanges.begin(), tempoChanges.end(), tick,
                               [](std::int64_t t, const TempoChange& c) { return t < c.tick; });
    // The search finds the first change after the tick, so the one before it is in force; a tick
    // right on a change uses that change. With tempo 60 set at second 1.0, a tick one quarter
    // later gives 2.0. A tick before the first change is reckoned from that first one.
    const TempoChange& c = it == tempoChanges.begin() ? *it : *std::prev(it);
    return c.seconds + double(tick - c.tick) * 60.0 / (c.quarterNotesPerMinute * kTicksPerQuarter);
}

// Each call uses a new Parser, so no octave, tempo or other state carries over between texts. The
// source spans in the result are positions in this text.
Score Parse(QStringView text, const Limits& limits) {
    return Parser(text, limits).Run();
}

QString FormatProblem(const Problem& problem) {
    // The message goes in last, so a "%1" that it quotes from the text isn't taken for a
    // placeholder.
    return QStringLiteral("行 %1, 列 %2: %3")
        .arg(problem.line)
        .arg(problem.column)
        .arg(problem.message);
}

}  // namespace ob::player::mml
