#pragma once

#include <QColor>
#include <QHeaderView>

namespace qlkb::board::screens {

// The order grid's column header: each caption centred on the header colour; a caption too wide for its
// column goes on more lines when the header is high enough, else it ends with an ellipsis. The area right
// of the last column stays see-through. GUI thread.
class GridHeader : public QHeaderView
{
    Q_OBJECT
public:
    explicit GridHeader(QWidget *parent = nullptr);

    void setColours(const QColor &background, const QColor &text);

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;

private:
    QColor m_background{0x00, 0xFF, 0xFF};
    QColor m_text{Qt::black};
};

} // namespace qlkb::board::screens
