#pragma once
// A colour entry of the settings dialog: a swatch button that opens the colour chooser. Holds the colour
// value as the settings file stores it (red in the low byte, or a system colour reference, which is kept
// until the user picks another colour).

#include <QPushButton>

namespace qlkb::board {

class ColourEdit : public QPushButton
{
    Q_OBJECT
public:
    explicit ColourEdit(QWidget *parent = nullptr);

    qint32 value() const { return m_value; }
    // Emits valueChanged when the value differs.
    void setValue(qint32 value);

signals:
    void valueChanged(qint32 value);

private:
    void choose();
    void showSwatch();

    qint32 m_value = 0;
};

} // namespace qlkb::board
