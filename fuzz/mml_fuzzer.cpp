// The MML parser on arbitrary bytes, read both as a CP932 play file and as
// UTF-16 text (which reaches surrogates and characters CP932 never gives). Besides
// crashes, it traps when a result breaks what the player relies on. It runs with
// the player's own limits; an input that starts with '*' is also read repeated
// up to 256 K characters, which is how a short input reaches 100,000 events, an hour
// or a thousand problems.
#include <QByteArray>
#include <QString>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "common/ansi_text_file.h"
#include "player/exporting/midi_file.h"
#include "player/mml/midi_schedule.h"
#include "player/mml/mml_parser.h"
#include "player/mml/play_timeline.h"

namespace {

void Require(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

constexpr qsizetype kRepeatedSize = 256 * 1024;

void Check(const QString& text) {
    const ob::player::mml::Limits limits;
    const ob::player::mml::Score score = ob::player::mml::Parse(text, limits);

    Require(score.events.size() <= limits.maxEvents);
    Require(score.problems.size() <= limits.maxProblems + 1);
    Require(!score.tempoChanges.isEmpty() && score.tempoChanges.first().tick == 0);
    Require(std::isfinite(score.totalSeconds) && score.totalSeconds >= 0.0);
    // A note may start just before the limit and last at most a dotted whole at the slowest tempo.
    Require(score.totalSeconds <= limits.maxSeconds + 60.0);
    const qsizetype lines = text.count(u'\n') + text.count(u'\r') + 1;
    std::int64_t previousStart = 0;
    for (const ob::player::mml::Event& e : score.events) {
        Require(e.pitch >= 0 && e.pitch <= 127);
        Require(e.channel >= 0 && e.channel <= 15);
        Require(e.program >= 0 && e.program <= 127);
        Require(e.velocity >= 1 && e.velocity <= 127);
        Require(e.lengthTicks > 0 && e.startTick >= previousStart);
        Require(e.endTick() <= score.totalTicks);
        Require(std::isfinite(e.startSeconds) && e.lengthSeconds > 0.0);
        Require(e.source.from >= 0 && e.source.length >= 0 && e.source.end() <= text.size());
        previousStart = e.startTick;
    }
    // The window marks tokens by these spans and finds them by a search over their order.
    Require(score.tokens.size() <= limits.maxEvents);
    qsizetype previousFrom = 0;
    for (const ob::player::mml::Token& t : score.tokens) {
        Require(t.source.from >= previousFrom && t.source.length > 0 &&
                t.source.end() <= text.size());
        Require(t.lengthTicks >= 0 && std::isfinite(t.startSeconds));
        previousFrom = t.source.from;
    }
    const ob::player::mml::PlayTimeline timeline(score);
    double previousEnd = 0.0;
    for (const ob::player::mml::PlayTimeline::Segment& segment : timeline.segments()) {
        Require(segment.startSeconds >= previousEnd && segment.endSeconds > segment.startSeconds);
        Require(segment.source.from >= 0 && segment.source.end() <= text.size());
        previousEnd = segment.endSeconds;
    }
    for (const double at : {0.0, score.totalSeconds / 3, score.totalSeconds / 2, previousEnd}) {
        const std::optional<ob::player::mml::SourceSpan> token = timeline.tokenAt(at);
        Require(!token || (token->from >= 0 && token->end() <= text.size()));
    }
    for (const qsizetype position : {qsizetype(0), text.size() / 2, text.size()}) {
        const std::optional<double> start = timeline.startAt(position);
        Require(!start || (std::isfinite(*start) && *start >= 0.0 && *start <= score.totalSeconds));
    }
    for (const ob::player::mml::Problem& p : score.problems) {
        Require(p.line >= 1 && p.line <= lines && p.column >= 1 && p.length >= 1);
        Require(!p.message.isEmpty());
    }
    const QList<ob::player::mml::MidiMessage> messages = ob::player::mml::Schedule(score);
    Require(messages.size() >= 2 * score.events.size());
    const QByteArray midi = ob::player::exporting::MidiFileBytes(score);
    Require(midi.startsWith("MThd"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = ob::DecodeAnsi(bytes);
    Check(text);
    Check(QString(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2));
    if (text.startsWith(u'*') && text.size() > 1) {
        Check(text.repeated(kRepeatedSize / text.size()));
    }
    return 0;
}
