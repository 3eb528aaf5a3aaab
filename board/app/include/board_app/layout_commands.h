#pragma once
// Adjust mode (调整, Ctrl+A): while it is on, the rotation stands still, the grid takes column moves,
// widths and the column chooser, and the titles, clock, page label, marquee and logo are selected by a
// click, dragged with the mouse, moved with Ctrl + arrows and (the text elements) sized with Ctrl+F11 /
// Ctrl+F12. Switching it off writes every position and font size to QLBillboard.ini and the grid's
// columns to grid.ini, then always gives the grid back its read-only state and starts the rotation, also
// when a write failed; a failure is told once, in a box that does not stop the board. Thread: UI thread.

#include "board_core/layout_editing.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QMessageBox;

namespace qlkb::settings {
class IniFile;
}

namespace qlkb::board {

namespace screens {
class ScreenController;
}

class BoardWindow;
class LayoutEditFilter;

// "鼠标直接拖动" ... "Ctrl+F12：增大字号": the hint of the text elements while adjusting.
QString layoutHint();

class LayoutCommands : public QObject
{
    Q_OBJECT
public:
    // Tells what could not be written (one text, one line per file).
    using FailureSink = std::function<void(const QString &)>;

    LayoutCommands(BoardWindow &window, screens::ScreenController &controller, QObject *parent = nullptr);
    ~LayoutCommands() override;

    // The settings file and folder written when adjust mode ends; without a file (the settings were never
    // loaded, so the board shows its design layout) nothing is written.
    void setSettings(settings::IniFile *ini, const QString &folder);
    void setFailureSink(FailureSink sink) { m_failureSink = std::move(sink); }

    // Switches adjust mode; bound to the 调整 command's check mark.
    void setAdjusting(bool on);
    bool adjusting() const { return m_adjusting; }
    LayoutElement selected() const { return m_state.selected(); }
    bool highlighted(LayoutElement element) const;
    QWidget *widgetOf(LayoutElement element) const;

private:
    void leave();
    QStringList writeLayout();
    void reportFailure(const QString &text);
    void press(LayoutElement element, QPoint cursor);
    void drag(LayoutElement element, QPoint cursor);
    void click(LayoutElement element);
    void step(LayoutKey key);
    int fontSizeOf(LayoutElement element) const;
    void setFontSize(LayoutElement element, int size);
    void setHighlight(LayoutElement element);
    void clearHighlight();
    void setHints(bool on);
    void bringToFront(LayoutElement element);
    void restoreStacking();

    BoardWindow &m_window;
    screens::ScreenController &m_controller;
    LayoutEditFilter *m_filter;
    LayoutEditState m_state;
    settings::IniFile *m_ini = nullptr;
    QString m_folder;
    FailureSink m_failureSink;
    QPointer<QMessageBox> m_failureBox;
    bool m_adjusting = false;
    QList<QPointer<QWidget>> m_stacking; // the window's widgets, lowest first, when adjust mode began
};

} // namespace qlkb::board
