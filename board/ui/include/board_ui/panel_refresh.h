#pragma once

#include <QImage>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

namespace qlkb::board::screens {

inline constexpr std::chrono::milliseconds kPanelRefreshInterval{2000};

// Keeps a panel's background capture current. On a timer of the UI thread (first as soon as it starts,
// then every interval) and on request it captures what lies beneath the panel and asks for a repaint
// only when the capture differs from the previous one. While held (a capture or a paint of the panel
// runs) a refresh is skipped. Stopped when destroyed. GUI thread.
class PanelRefresh : public QObject
{
    Q_OBJECT
public:
    // The capture gives a null image when there is nothing to capture (no parent): nothing is kept
    // then and nothing is repainted.
    using Capture = std::function<QImage()>;
    using Repaint = std::function<void()>;

    PanelRefresh(Capture capture, Repaint repaint, QObject *parent = nullptr,
                 std::chrono::milliseconds interval = kPanelRefreshInterval);

    void start();
    void stop();
    bool isRunning() const { return m_timer.isActive(); }

    // One refresh now, unless held.
    void refresh();
    // A refresh from the event loop, as after a move or a resize.
    void post();

    // The latest capture (null before the first one).
    const QImage &background() const { return m_background; }

    // Holds nest; a refresh runs only when every hold has been released.
    class Hold
    {
    public:
        explicit Hold(PanelRefresh &refresh) : m_refresh(refresh) { ++m_refresh.m_holds; }
        ~Hold() { --m_refresh.m_holds; }
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;

    private:
        PanelRefresh &m_refresh;
    };
    bool isHeld() const { return m_holds > 0; }

private:
    Capture m_capture;
    Repaint m_repaint;
    QTimer m_timer;
    QImage m_background;
    int m_holds = 0;
};

// Whether two 24-bit captures differ: in size, or in the first three bytes per pixel of any row.
bool capturesDiffer(const QImage &previous, const QImage &current);

} // namespace qlkb::board::screens
