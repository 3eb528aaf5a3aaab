#pragma once
// The hot-key box of the settings dialog: shows the shortcut text and takes the next key typed into it,
// as normalizedHotKey() makes it (one of Shift, Ctrl or Alt kept, otherwise Ctrl + key).

#include <QLineEdit>

namespace qlkb::board {

class HotKeyEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit HotKeyEdit(QWidget *parent = nullptr);

    // The shortcut text as stored ("Ctrl+F10").
    QString shortcutText() const { return text(); }
    void setShortcutText(const QString &text) { setText(text); }

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

} // namespace qlkb::board
