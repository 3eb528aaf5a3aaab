/*
 * A line edit that records a key combination instead of typed text. Each key press, together with
 * its modifiers, replaces the whole text with the normalised hot key's text.
 */
#include "board_ui/hot_key_edit.h"

#include "board_core/settings_controls.h"

#include <QKeyEvent>

namespace qlkb::board {

HotKeyEdit::HotKeyEdit(QWidget *parent) : QLineEdit(parent)
{
    setContextMenuPolicy(Qt::NoContextMenu);
}

void HotKeyEdit::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // Tab moves on; a modifier alone is not a key yet.
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    // The event is accepted before the modifier check, so a lone Shift or Ctrl neither changes the
    // text nor reaches the line edit.
    event->accept();
    if (key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta ||
        key == Qt::Key_AltGr || key == Qt::Key_unknown || key == 0)
        return;
    setText(hotKeyText(normalizedHotKey(QKeyCombination(event->modifiers(), Qt::Key(key)))));
}

} // namespace qlkb::board
