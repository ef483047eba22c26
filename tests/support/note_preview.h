#pragma once

#include <QList>

#include "preview/note_preview.h"

namespace ob::test {

// Records the notes it is asked to sound instead of sounding them.
class RecordingNotePreview final : public NotePreview {
  public:
    struct Note {
        int channel = 0;
        int program = 0;
        int pitch = 0;
        double seconds = 0;
    };
    void Play(int channel, int program, int pitch, double seconds) override {
        notes.append({channel, program, pitch, seconds});
    }
    QList<Note> notes;
};

}  // namespace ob::test
