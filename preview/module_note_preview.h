#pragma once

#include <QString>
#include <QStringView>
#include <memory>

#include "preview/note_preview.h"

class QThread;

namespace ob {

class PreviewWorker;

// The preview the application plays through: the synthesizer sits in a module
// of its own, loaded with its SoundFont and its sound device on a thread of the
// preview at the first note; later notes go straight to it. Play only posts to
// that thread, so the caller never waits, not even for the first note. A module
// that is missing or does not load, or that finds no sound device, is silence.
class ModuleNotePreview final : public NotePreview {
  public:
    explicit ModuleNotePreview(QString modulePath);
    ~ModuleNotePreview() override;
    ModuleNotePreview(const ModuleNotePreview&) = delete;
    ModuleNotePreview& operator=(const ModuleNotePreview&) = delete;

    void Play(int channel, int program, int pitch, double seconds) override;

  private:
    QString m_modulePath;
    std::unique_ptr<QThread> m_thread;
    PreviewWorker* m_worker = nullptr;  // lives on m_thread
};

// The module's place in the application folder.
inline constexpr QStringView kNotePreviewModuleFile = u"\\orfa-note-preview.so";

}  // namespace ob
