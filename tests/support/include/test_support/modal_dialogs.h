#pragma once
// Answering the modal dialogs and boxes a command opens: its exec() waits for them, so the test acts on them
// from a timer.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace qlkb::test {

// The application's modal window while it is shown, or null.
inline QWidget *shownModal()
{
    QWidget *modal = QApplication::activeModalWidget();
    return modal && modal->isVisible() ? modal : nullptr;
}

// Runs `act` on each modal window that shows while the watch lives; `act` must close it.
class ModalWatch
{
public:
    explicit ModalWatch(std::function<void(QWidget &)> act)
    {
        m_poll.setInterval(20);
        QObject::connect(&m_poll, &QTimer::timeout, &m_poll, [act] {
            if (QWidget *modal = shownModal())
                act(*modal);
        });
        m_poll.start();
    }

private:
    QTimer m_poll;
};

// Runs `act` once, on the next shown modal dialog of type D.
template <class D> void whenShown(std::function<void(D &)> act)
{
    auto *poll = new QTimer;
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
        auto *dialog = qobject_cast<D *>(shownModal());
        if (!dialog)
            return;
        poll->stop();
        poll->deleteLater();
        act(*dialog);
    });
    poll->start();
}

} // namespace qlkb::test
