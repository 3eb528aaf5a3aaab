#pragma once
// A text element of the board (title, clock, page label): its text drawn with the element's font and
// effect on a transparent background, sized to the text.

#include "board_core/element_font.h"

#include <QImage>
#include <QWidget>

namespace qlkb::board {

class EffectLabel : public QWidget
{
    Q_OBJECT
public:
    // `name` is the element's name: its font section and its position keys.
    EffectLabel(const QString &name, QWidget *parent = nullptr);

    void setText(const QString &text);
    const QString &text() const { return m_text; }
    void setElementFont(const ElementFont &font);
    const ElementFont &elementFont() const { return m_font; }

    QSize sizeHint() const override;

signals:
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void fitToText();

    QString m_text;
    ElementFont m_font;
    QImage m_rendered; // the text as last drawn; null when it must be drawn again
};

} // namespace qlkb::board
