#pragma once
// The board's marquee: one line of text with the element's font and effect, scrolled by `step` pixels
// every `delay` milliseconds, right to left or left to right, or standing still.

#include "board_core/element_font.h"
#include "board_ui/marquee_text.h"

#include <QTimer>
#include <QWidget>

namespace qlkb::board {

class MarqueeWidget : public QWidget
{
    Q_OBJECT
public:
    enum class Mode { Still = 0, RightToLeft = 1, LeftToRight = 2 };

    explicit MarqueeWidget(QWidget *parent = nullptr);

    void setText(const QString &text);
    const QString &text() const { return m_text; }
    void setElementFont(const ElementFont &font);
    const ElementFont &elementFont() const { return m_font; }
    // `step` pixels (at least 1) every `delayMs` milliseconds (at least 10).
    void setScrolling(Mode mode, int step, int delayMs);
    Mode mode() const { return m_mode; }
    int offset() const { return m_offset; }
    const MarqueeText &textImage() const { return m_image; }

signals:
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void renderText();
    void restart();
    void advance();

    QString m_text;
    ElementFont m_font;
    MarqueeText m_image; // the text drawn once (in pieces when long); scrolling only moves it
    Mode m_mode = Mode::RightToLeft;
    int m_step = 1;
    int m_offset = 0;
    QTimer m_timer;
};

} // namespace qlkb::board
