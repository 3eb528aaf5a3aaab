#pragma once
#include <QObject>

#include <memory>

class QSocketNotifier;

namespace qlkb::process {

// Turns the signals that ask the process to stop (SIGTERM from systemd or kill, SIGINT from Ctrl+C) into
// the Qt signal received(), emitted on the thread that made the object by its event loop. The signal
// handler only writes the signal's number to a pipe that a QSocketNotifier watches: nothing waits on a
// timer, and nothing but the write runs in the handler.
//
// One at a time per process. While it lives, the stop signals no longer end the process; its destructor
// puts back the handling there was before.
class StopSignals : public QObject
{
    Q_OBJECT
public:
    explicit StopSignals(QObject *parent = nullptr);
    ~StopSignals() override;
    StopSignals(const StopSignals &) = delete;
    StopSignals &operator=(const StopSignals &) = delete;

signals:
    // One emission per signal delivered, in the order they came (signals of one kind that arrive
    // together may be merged by the system).
    void received(int signalNumber);

private:
    void readPipe();

    int m_readEnd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace qlkb::process
