#pragma once
// The mouse and keys of adjust mode on the board window: presses, drags and clicks on the elements and on
// the background, Ctrl + arrows / F11 / F12 anywhere on the board, and the totals numbers' hint. Turns
// them into signals while active and lets everything through while not; double-clicks always pass on to
// the elements (their font dialogs). Also draws the highlight behind the selected element. Thread: UI
// thread.

#include "board_core/layout_editing.h"

#include <QHash>
#include <QObject>
#include <QPoint>

#include <optional>

class QKeyEvent;
class QWidget;

namespace qlkb::board {

namespace screens {
class TotalsScreen;
}

// The adjust-mode key of a key press: Ctrl (any other modifier beside it) with an arrow, F11 or F12.
std::optional<LayoutKey> layoutKeyOf(const QKeyEvent &event);

class LayoutEditFilter : public QObject
{
    Q_OBJECT
public:
    // Watches `board` for its background and the keys, and `totals` for the numbers' hint.
    LayoutEditFilter(QWidget &board, screens::TotalsScreen &totals, QObject *parent = nullptr);

    // Makes `widget` a draggable element with the number `element`.
    void addElement(QWidget &widget, LayoutElement element);
    QWidget *widgetOf(LayoutElement element) const;

    void setActive(bool active) { m_active = active; }
    bool isActive() const { return m_active; }
    // The highlighted element is drawn on the board's button-face colour instead of see-through; None
    // highlights nothing.
    void setHighlighted(LayoutElement element);
    LayoutElement highlighted() const { return m_highlighted; }

    static QString totalsHint(); // "双击设置字体"

signals:
    // Left button on an element; `cursor` in screen pixels.
    void pressed(qlkb::board::LayoutElement element, QPoint cursor);
    // The cursor moved with the left button held, over or grabbed by an element.
    void dragged(qlkb::board::LayoutElement element, QPoint cursor);
    // The left button came up: the element (None for the background) is clicked.
    void clicked(qlkb::board::LayoutElement element);
    void keyPressed(qlkb::board::LayoutKey key);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool elementEvent(LayoutElement element, QEvent *event);
    bool totalsHintEvent(QEvent *event);

    QWidget &m_board;
    screens::TotalsScreen &m_totals;
    QHash<QObject *, LayoutElement> m_elements;
    LayoutElement m_highlighted = LayoutElement::None;
    bool m_active = false;
};

} // namespace qlkb::board
