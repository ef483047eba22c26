#pragma once

#include <optional>

namespace ob {

// The note letters of the MML dialect, d r m f s l c (do re mi fa sol la ti): the
// semitones each lies above "d", the C of its octave; nullopt for any other character.
constexpr std::optional<int> NoteLetterSemitone(char16_t letter) {
    switch (letter) {
        case u'd':
            return 0;
        case u'r':
            return 2;
        case u'm':
            return 4;
        case u'f':
            return 5;
        case u's':
            return 7;
        case u'l':
            return 9;
        case u'c':
            return 11;
        default:
            return std::nullopt;
    }
}

}  // namespace ob
