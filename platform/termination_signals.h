#pragma once

#include <QObject>
#include <memory>

namespace ob {

// Turns the signals that end a run from outside (SIGTERM at a logout, SIGHUP when
// the terminal goes, SIGINT from Ctrl+C) into a Qt signal delivered by the event
// loop, so that the run can end as the user's own stop ends it.
class TerminationSignals final : public QObject {
    Q_OBJECT
  public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    // Whether the watch is in place; false when the system refused it.
    bool isWatching() const;

  signals:
    void received(int signalNumber);

  private:
    struct Watch;
    std::unique_ptr<Watch> m_watch;
};

}  // namespace ob
