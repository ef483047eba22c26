#pragma once

#include <QList>
#include <optional>

#include "player/mml/mml_parser.h"

namespace ob::player::mml {

// Which token of the text belongs to each moment of the piece, and the other way
// round: what the window highlights while it plays, and where a click in the
// text starts it.
class PlayTimeline {
  public:
    // A stretch of time that shows one token.
    struct Segment {
        double startSeconds = 0.0;
        double endSeconds = 0.0;
        SourceSpan source;
        friend bool operator==(const Segment&, const Segment&) = default;
    };

    PlayTimeline() = default;
    explicit PlayTimeline(const Score& score);

    // The token at a moment: the melody's note, rest or chord whose step holds
    // it, even while an accompaniment or a chord's longer member sounds over it;
    // where the melody has ended, the latest-started token whose notes still
    // sound. None before the start or once everything has ended.
    std::optional<SourceSpan> tokenAt(double seconds) const;

    // Where playing from a place in the text starts: the start of the token that
    // holds it, else of the first token after it; none past the last token.
    std::optional<double> startAt(qsizetype textPosition) const;

    const QList<Segment>& segments() const { return m_segments; }

  private:
    QList<Segment> m_segments;  // sorted, disjoint, never empty ones
    QList<Token> m_tokens;
};

}  // namespace ob::player::mml
