/*
 * Polls a capture function on a timer and calls the repaint function only when the new image
 * differs from the previous one. start also queues one refresh at once, so the first capture does
 * not wait a full interval. A Hold guard makes a refresh that re-enters return at once.
 */
#include "board_ui/panel_refresh.h"

#include <cstring>

namespace qlkb::board::screens {

PanelRefresh::PanelRefresh(Capture capture, Repaint repaint, QObject *parent,
                           std::chrono::milliseconds interval)
    : QObject(parent), m_capture(std::move(capture)), m_repaint(std::move(repaint)), m_timer(this)
{
    m_timer.setInterval(interval);
    connect(&m_timer, &QTimer::timeout, this, &PanelRefresh::refresh);
}

void PanelRefresh::start()
{
    if (m_timer.isActive())
        return;
    m_timer.start();
    post();
}

void PanelRefresh::stop()
{
    m_timer.stop();
}

void PanelRefresh::post()
{
    QMetaObject::invokeMethod(this, &PanelRefresh::refresh, Qt::QueuedConnection);
}

void PanelRefresh::refresh()
{
    if (isHeld())
        return;
    const Hold hold(*this);
    QImage capture = m_capture();
    if (capture.isNull()) {
        // A failed capture discards the old image, so the next successful one counts as changed.
        m_background = QImage();
        return;
    }
    const bool changed = capturesDiffer(m_background, capture);
    m_background = std::move(capture);
    if (changed)
        m_repaint();
}

bool capturesDiffer(const QImage &previous, const QImage &current)
{
    // A change in size or format counts as a difference without any pixels being compared.
    if (previous.size() != current.size() || previous.format() != current.format())
        return true;
    const auto rowBytes = static_cast<size_t>(current.width()) * 3;
    for (int y = 0; y < current.height(); ++y) {
        if (std::memcmp(previous.constScanLine(y), current.constScanLine(y), rowBytes) != 0)
            return true;
    }
    return false;
}

} // namespace qlkb::board::screens
