#pragma once

namespace ob {

// Sounds one note at once, for the ear of the user placing it. A call never
// waits for a sound device; with none, the note is silently not heard.
class NotePreview {
  public:
    virtual ~NotePreview() = default;
    // MIDI channel 0..15 (9 is the drum kit), program (on the drum channel the
    // kit) 0..127, pitch 0..127, and how long the note sounds.
    virtual void Play(int channel, int program, int pitch, double seconds) = 0;
};

// The entry point of the loadable module that holds the synthesizer:
// `NotePreview* ob_create_note_preview()` gives a ready preview, or null when
// no SoundFont or no sound device is there. Called off the window's thread.
inline constexpr char kNotePreviewEntry[] = "ob_create_note_preview";

}  // namespace ob
