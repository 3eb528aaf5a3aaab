/*
 * An event filter that lets the user pick and move board elements during layout editing. It
 * watches the board, the totals screen and each widget registered with addElement. A highlight
 * fill is painted under the highlighted element whether or not editing is on. Only while m_active
 * is set does it turn left-button presses, drags and releases on elements into the pressed,
 * dragged and clicked signals. Also while m_active, it turns Ctrl key combinations on the board
 * into keyPressed, background clicks into clicked(None), and tooltips over the totals screen's
 * numbers into a fixed hint.
 */
#include "board_ui/layout_edit_filter.h"

#include "board_ui/totals_screen.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWidget>

namespace qlkb::board {

std::optional<LayoutKey> layoutKeyOf(const QKeyEvent &event)
{
    // Without Ctrl no key is a layout key: a plain Left gives nullopt, while Ctrl+Left gives Left.
    if (!(event.modifiers() & Qt::ControlModifier))
        return std::nullopt;
    switch (event.key()) {
    case Qt::Key_Left:
        return LayoutKey::Left;
    case Qt::Key_Right:
        return LayoutKey::Right;
    case Qt::Key_Up:
        return LayoutKey::Up;
    case Qt::Key_Down:
        return LayoutKey::Down;
    case Qt::Key_F11:
        return LayoutKey::Smaller;
    case Qt::Key_F12:
        return LayoutKey::Larger;
    default:
        return std::nullopt;
    }
}

LayoutEditFilter::LayoutEditFilter(QWidget &board, screens::TotalsScreen &totals, QObject *parent)
    : QObject(parent), m_board(board), m_totals(totals)
{
    board.installEventFilter(this);
    totals.installEventFilter(this);
}

void LayoutEditFilter::addElement(QWidget &widget, LayoutElement element)
{
    // Each widget maps to one element; registering a widget again replaces its element.
    m_elements.insert(&widget, element);
    widget.installEventFilter(this);
}

QWidget *LayoutEditFilter::widgetOf(LayoutElement element) const
{
    // This is a linear search. If several widgets share an element, whichever one the map yields
    // first is returned.
    for (auto it = m_elements.cbegin(); it != m_elements.cend(); ++it) {
        if (it.value() == element)
            return static_cast<QWidget *>(it.key());
    }
    return nullptr;
}

QString LayoutEditFilter::totalsHint()
{
    return QStringLiteral("双击设置字体");
}

void LayoutEditFilter::setHighlighted(LayoutElement element)
{
    if (element == m_highlighted)
        return;
    // Both the old and the new element repaint, so the highlight moves at once.
    if (QWidget *before = widgetOf(m_highlighted))
        before->update();
    m_highlighted = element;
    if (QWidget *now = widgetOf(m_highlighted))
        now->update();
}

bool LayoutEditFilter::eventFilter(QObject *watched, QEvent *event)
{
    const auto it = m_elements.constFind(watched);
    // This check comes before the m_active test, so a highlighted element is filled even while
    // editing is off.
    if (it != m_elements.cend() && event->type() == QEvent::Paint && it.value() == m_highlighted &&
        m_highlighted != LayoutElement::None) {
        // Under the element's own drawing, which follows.
        auto *widget = static_cast<QWidget *>(watched);
        QPainter painter(widget);
        painter.fillRect(widget->rect(), m_board.palette().color(QPalette::Button));
        return false;
    }
    if (!m_active)
        return false;
    if (it != m_elements.cend())
        return elementEvent(it.value(), event);
    if (watched == &m_totals)
        return totalsHintEvent(event);
    if (watched != &m_board)
        return false;
    switch (event->type()) {
    case QEvent::KeyPress:
        // The board sees every key first; the key goes on to whoever else wants it.
        if (const std::optional<LayoutKey> key = layoutKeyOf(*static_cast<QKeyEvent *>(event)))
            emit keyPressed(*key);
        return false;
    case QEvent::MouseButtonRelease:
        // A click on the background, or on a screen that left the click to it.
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            emit clicked(LayoutElement::None);
        return false;
    default:
        return false;
    }
}

bool LayoutEditFilter::elementEvent(LayoutElement element, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        // The press is consumed, so while editing the element's own widget never receives
        // left-button presses.
        emit pressed(element, mouse->globalPosition().toPoint());
        return true;
    }
    case QEvent::MouseMove: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (!(mouse->buttons() & Qt::LeftButton))
            return false;
        emit dragged(element, mouse->globalPosition().toPoint());
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton)
            return false;
        emit clicked(element);
        return true;
    default:
        return false; // double-clicks, paint, hints
    }
}

bool LayoutEditFilter::totalsHintEvent(QEvent *event)
{
    if (event->type() != QEvent::ToolTip)
        return false;
    const auto *help = static_cast<QHelpEvent *>(event);
    if (m_totals.numberAt(help->pos()))
        QToolTip::showText(help->globalPos(), totalsHint(), &m_totals);
    else
        QToolTip::hideText();
    // Every tooltip event on the totals screen is consumed. Away from a number, any visible
    // tooltip is hidden instead.
    return true;
}

} // namespace qlkb::board
