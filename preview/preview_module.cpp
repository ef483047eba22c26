// The loadable module around the synthesizer: the application loads it at the
// first placed note, so that its start never loads FluidSynth and what it needs.
#include <QtGlobal>

#include "preview/fluid_note_preview.h"
#include "preview/note_preview.h"

extern "C" Q_DECL_EXPORT ob::NotePreview* ob_create_note_preview() {
    return ob::FluidNotePreview::Open().release();
}
