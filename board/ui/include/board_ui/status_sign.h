#pragma once

#include <QWidget>

namespace qlkb::board::screens {

// The sign over the screens while the data on view is stale or failed (see DataStatus): a dark, half
// transparent plate in the lower right corner with the text in amber, its size following the screens'
// height so that it can be read from a distance without hiding the board. Hidden while its text is empty;
// takes no input. GUI thread.
class StatusSign : public QWidget
{
    Q_OBJECT
public:
    explicit StatusSign(QWidget *parent);

    void setText(const QString &text);
    const QString &text() const { return m_text; }
    // Takes its place in the lower right corner of `area`, in the parent's coordinates.
    void place(const QRect &area);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont signFont(int plateHeight) const;

    QString m_text;
    QRect m_area;
};

} // namespace qlkb::board::screens
