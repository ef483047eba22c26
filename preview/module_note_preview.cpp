#include "preview/module_note_preview.h"

#include <dlfcn.h>

#include <QDeadlineTimer>
#include <QDebug>
#include <QFile>
#include <QObject>
#include <QThread>
#include <chrono>
#include <optional>

#include "common/code_place.h"
#include "common/regular_file.h"

namespace ob {

namespace {
constexpr int kEndWaitMs = 2000;
}  // namespace

// The preview's own thread: it loads the module on the first note and then
// hands every note to the synthesizer the module made.
class PreviewWorker final : public QObject {
  public:
    explicit PreviewWorker(QString modulePath) : m_modulePath(std::move(modulePath)) {}
    ~PreviewWorker() override = default;

    void Play(int channel, int program, int pitch, double seconds,
              std::chrono::steady_clock::time_point placedAt) {
        if (!m_tried) {
            m_tried = true;
            Load();
        }
        if (!m_preview) {
            return;
        }
        // A note whose time ran out while the module loaded is not heard late.
        const double age =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - placedAt).count();
        if (age < seconds) {
            m_preview->Play(channel, program, pitch, seconds - age);
        }
    }

  private:
    void Load() {
        // Opened without blocking and checked on the descriptor, then loaded
        // through that very descriptor: a named pipe in the module's place would
        // hold dlopen, and the loader's lock with it, until someone wrote to it;
        // a module another user can swap would run as this user.
        QFile file;
        const RegularFileRead opened = OpenRegularFile(m_modulePath, kNoSizeCap, file);
        if (opened.status != RegularFileStatus::Read) {
            if (opened.status != RegularFileStatus::Missing) {
                Refuse(opened.error);
            }
            return;
        }
        if (const std::optional<QString> problem =
                OpenCodePlaceProblem(file.handle(), m_modulePath)) {
            Refuse(*problem);
            return;
        }
        const QByteArray loadPath = "/proc/self/fd/" + QByteArray::number(file.handle());
        // The module stays loaded to the end of the run: it is never closed.
        void* module = ::dlopen(loadPath.constData(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            return;
        }
        using Create = NotePreview* (*)();
        auto create = reinterpret_cast<Create>(::dlsym(module, kNotePreviewEntry));
        if (create != nullptr) {
            m_preview.reset(create());
        }
    }

    static void Refuse(const QString& why) {
        qWarning().noquote() << QStringLiteral("音の確認用モジュールを読み込みません: ") + why;
    }

    QString m_modulePath;
    bool m_tried = false;
    std::unique_ptr<NotePreview> m_preview;
};

ModuleNotePreview::ModuleNotePreview(QString modulePath) : m_modulePath(std::move(modulePath)) {}

ModuleNotePreview::~ModuleNotePreview() {
    if (!m_thread) {
        return;
    }
    // The synthesizer ends on its own thread, after the notes posted before; then
    // the thread ends. The run is over by now, so waiting for it holds no one up.
    PreviewWorker* worker = m_worker;
    QMetaObject::invokeMethod(
        worker,
        [worker] {
            delete worker;
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    // Only a first note's load can keep the thread busy: a SoundFont read, or a
    // sound server that took the connection and does not answer, which libpulse
    // waits out for half a minute. The run must end all the same; such a thread
    // is left to end with the process.
    if (!m_thread->wait(QDeadlineTimer(kEndWaitMs))) {
        (void)m_thread.release();
    }
}

void ModuleNotePreview::Play(int channel, int program, int pitch, double seconds) {
    const auto placedAt = std::chrono::steady_clock::now();
    if (!m_thread) {
        m_thread = std::make_unique<QThread>();
        m_thread->setObjectName(QStringLiteral("note preview"));
        m_worker = new PreviewWorker(m_modulePath);
        m_worker->moveToThread(m_thread.get());
        m_thread->start();
    }
    PreviewWorker* worker = m_worker;
    QMetaObject::invokeMethod(
        worker, [=] { worker->Play(channel, program, pitch, seconds, placedAt); },
        Qt::QueuedConnection);
}

}  // namespace ob
