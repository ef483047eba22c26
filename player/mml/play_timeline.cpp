/*
 * Turns a parsed score into a list of time stretches, each naming the piece of text to highlight,
 * and answers lookups in both directions. The constructor does the costly work once, in ticks, and
 * stores the stretches in seconds; tokenAt then finds a moment by binary search in them. startAt
 * goes from text to time and searches the copied token list instead. Both searches rely on sorted
 * input: the tokens by text position, the events by start.
 */
#include "player/mml/play_timeline.h"

#include <algorithm>
#include <queue>
#include <vector>

namespace ob::player::mml {

namespace {

// Of the notes sounding at a moment, the one that began last shows; at one
// start the melody before a chord name, then the later token in the text.
struct Newer {
    // Borrowed from the score, so the queue must not outlive the constructor call.
    const QList<Event>* events;
    // True means b shows over a, since std::priority_queue keeps its greatest element on top.
    bool operator()(qsizetype a, qsizetype b) const {
        const Event& x = (*events)[a];
        const Event& y = (*events)[b];
        const bool xMelody = x.channel != kChordNameChannel;
        const bool yMelody = y.channel != kChordNameChannel;
        if (x.startTick != y.startTick) {
            return x.startTick < y.startTick;
        }
        if (xMelody != yMelody) {
            return !xMelody;
        }
        return x.source.from < y.source.from;
    }
};

}  // namespace

// A melody note over ticks 0 to 480 with a chord name over 0 to 1920 gives bounds 0, 480, 1920 and
// two segments: the note up to 480, then the chord name up to 1920.
PlayTimeline::PlayTimeline(const Score& score) : m_tokens(score.tokens) {
    std::vector<const Token*> steps;
    std::vector<std::int64_t> bounds;
    for (const Token& t : score.tokens) {
        if (t.takesTime() && t.lengthTicks > 0) {
            steps.push_back(&t);
            bounds.push_back(t.startTick);
            bounds.push_back(t.endTick());
        }
    }
    for (const Event& e : score.events) {
        bounds.push_back(e.startTick);
        bounds.push_back(e.endTick());
    }
    std::sort(bounds.begin(), bounds.end());
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());

    // One walk over the moments where anything starts or ends; between two of
    // them the same token shows throughout.
    std::priority_queue<qsizetype, std::vector<qsizetype>, Newer> sounding(Newer{&score.events});
    std::size_t step = 0;
    qsizetype nextEvent = 0;
    std::int64_t segmentStart = 0;
    std::optional<SourceSpan> shown;
    const auto close = [&](std::int64_t at) {
        // With nothing shown no segment is written, so silence stays a gap in the list.
        if (shown && at > segmentStart) {
            m_segments.append({score.secondsAt(segmentStart), score.secondsAt(at), *shown});
        }
    };
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
        const std::int64_t at = bounds[i];
        while (step < steps.size() && steps[step]->endTick() <= at) {
            ++step;
        }
        while (nextEvent < score.events.size() && score.events[nextEvent].startTick <= at) {
            sounding.push(nextEvent++);
        }
        // Only the top is checked; an ended note deeper down does no harm and goes when it
        // surfaces.
        while (!sounding.empty() && score.events[sounding.top()].endTick() <= at) {
            sounding.pop();
        }
        std::optional<SourceSpan> now;
        if (step < steps.size() && steps[step]->startTick <= at) {
            now = steps[step]->source;
        } else if (!sounding.empty()) {
            now = score.events[sounding.top()].source;
        }
        // Comparing sources merges neighbouring stretches of one token, such as a chord whose
        // members end at different ticks.
        if (now != shown) {
            close(at);
            shown = now;
            segmentStart = at;
        }
    }
    if (!bounds.empty()) {
        // The loop stops short of the last bound, where everything has ended, so the open segment
        // is closed here.
        close(bounds.back());
    }
}

std::optional<SourceSpan> PlayTimeline::tokenAt(double seconds) const {
    const auto after =
        std::upper_bound(m_segments.begin(), m_segments.end(), seconds,
                         [](double s, const Segment& segment) { return s < segment.startSeconds; });
    if (after == m_segments.begin()) {
        return std::nullopt;
    }
    const Segment& segment = *std::prev(after);
    // The end is exclusive: at the instant two segments meet, the later one is found.
    if (seconds >= segment.endSeconds) {
        return std::nullopt;
    }
    return segment.source;
}

std::optional<double> PlayTimeline::startAt(qsizetype textPosition) const {
    const auto after =
        std::upper_bound(m_tokens.begin(), m_tokens.end(), textPosition,
                         [](qsizetype p, const Token& t) { return p < t.source.from; });
    // Tokens that begin at one moment may nest (a chord name inside a chord):
    // any of those before the position may hold it.
    if (after != m_tokens.begin()) {
        const std::int64_t start = std::prev(after)->startTick;
        // With a chord at positions 0 to 12 and a name at 3 to 7, position 9 misses the name but
        // is held by the chord.
        for (auto it = after; it != m_tokens.begin();) {
            --it;
            if (it->startTick != start) {
                break;
            }
            if (textPosition < it->source.end()) {
                return it->startSeconds;
            }
        }
    }
    if (after == m_tokens.end()) {
        return std::nullopt;
    }
    return after->startSeconds;
}

}  // namespace ob::player::mml
