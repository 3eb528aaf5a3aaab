/*
 * Builds the fixed-size 关于 dialog. It holds an emblem painted in code at the top left, the version
 * line beside it in a bold 16-pixel font, the shortcut notes in a read-only box with tooltip
 * colours, and a flat close button that rejects the dialog. Every child is placed by absolute
 * geometry inside the 414 x 343 window, so moving or resizing one means checking the others by
 * hand.
 */
#include "board_ui/about_dialog.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>

#include <initializer_list>

namespace qlkb::board {

namespace {

QString notesText()
{
    // The notes are one string with hard line breaks. The box does not wrap, so a line wider than
    // the box's 379 pixels brings up a horizontal scroll bar instead of breaking.
    return QStringLiteral("青岚生产看板：生产线旁的大屏看板。\n"
                          "分页显示生产订单及工序进度，\n"
                          "轮流显示订单汇总和统计图表，\n"
                          "并显示时钟、标题和跑马灯消息。\n"
                          "\n"
                          "右键菜单的快捷键：\n"
                          "F1 帮助    Ctrl+F1 关于    Ctrl+S 设置\n"
                          "Ctrl+A 调整    Ctrl+F 翻屏/刷新    Ctrl+N 下一屏\n"
                          "Ctrl+M 最小化    Ctrl+X 关闭");
}

} // namespace

QString boardVersionLine()
{
    // The two literals are joined with no space between them, and the label is later sized to
    // exactly this text.
    return QStringLiteral("青岚生产看板工序版") + QStringLiteral("Ver 0.7");
}

// CustomizeWindowHint turns off the default title bar buttons, so only the title and the close
// button listed after it remain.
AboutDialog::AboutDialog(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_emblem(new QLabel(this)), m_version(new QLabel(this)), m_notes(new QPlainTextEdit(this)),
      m_close(new QPushButton(QStringLiteral("关 闭"), this))
{
    setWindowTitle(QStringLiteral("关于"));
    setFixedSize(414, 343);

    m_emblem->setPixmap(emblemPicture());
    m_emblem->setGeometry(0, 14, 70, 69);

    QFont versionFont(QStringLiteral("楷体_GB2312"));
    versionFont.setPixelSize(16);
    versionFont.setBold(true);
    versionFont.setStyleStrategy(QFont::PreferAntialias);
    m_version->setFont(versionFont);
    m_version->setText(boardVersionLine());
    m_version->move(88, 16);
    // adjustSize comes after the font and text are set, so the label takes the bold text's width;
    // called earlier, it would size the label for an empty, plain label.
    m_version->adjustSize();

    m_notes->setReadOnly(true);
    m_notes->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_notes->setFrameShape(QFrame::StyledPanel);
    // The box borrows the tooltip base and text colours of its own palette, so it looks like a
    // tooltip in whatever style is active.
    QPalette tip = m_notes->palette();
    tip.setColor(QPalette::Base, tip.color(QPalette::ToolTipBase));
    tip.setColor(QPalette::Text, tip.color(QPalette::ToolTipText));
    m_notes->setPalette(tip);
    m_notes->setPlainText(notesText());
    m_notes->setGeometry(16, 125, 379, 162);

    m_close->setFlat(true);
    m_close->setGeometry(329, 304, 65, 25);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
}

// Return on the focused close button presses it (the button's own key); every other key, Esc and
// Return included, does nothing here.
void AboutDialog::keyPressEvent(QKeyEvent *event)
{
    // The event is not passed on to QDialog::keyPressEvent, and that is what keeps Esc from
    // rejecting the dialog.
    event->accept();
}

QPixmap AboutDialog::emblemPicture()
{
    // The pixmap is 70 x 69, the same size as the emblem label's geometry. The transparent fill
    // leaves the corners outside the rounded frame clear.
    QPixmap pixmap(70, 69);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 69);
    sky.setColorAt(0, QColor(0x5c, 0xb8, 0xe6));
    sky.setColorAt(1, QColor(0xd8, 0xf0, 0xf8));
    QPainterPath frame;
    frame.addRoundedRect(QRectF(3, 3, 64, 63), 10, 10);
    painter.fillPath(frame, sky);
    // Clipping to the frame keeps the ridges and the mist inside the rounded corners. It is turned
    // off again before the outline is drawn, so the 2-pixel pen is not cut in half.
    painter.setClipPath(frame);
    // Two green ridges with mist between them; a ridge is its crest line filled down to the frame's foot.
    const auto ridge = [&painter](std::initializer_list<QPointF> crest, const QColor &colour) {
        QPainterPath path;
        path.moveTo(*crest.begin());
        for (auto point = crest.begin() + 1; point != crest.end(); ++point)
            path.lineTo(*point);
        // Every ridge is closed along y = 66, which is the frame's bottom edge (3 + 63), so the
        // fill reaches the foot from any crest.
        path.lineTo(67, 66);
        path.lineTo(3, 66);
        painter.fillPath(path, colour);
    };
    ridge({{3, 48}, {24, 20}, {38, 36}, {50, 24}, {67, 44}}, QColor(0x4f, 0x9a, 0x78));
    // The mist band runs from y 42 to 48 and is painted between the two ridges. The near ridge,
    // drawn after it, covers the band wherever its crest rises above y 48.
    painter.fillRect(QRectF(3, 42, 64, 6), QColor(255, 255, 255, 150));
    ridge({{3, 58}, {20, 40}, {34, 52}, {52, 36}, {67, 54}}, QColor(0x1f, 0x6b, 0x4a));
    painter.setClipping(false);
    painter.setPen(QPen(QColor(0x10, 0x4a, 0x8c), 2));
    painter.drawPath(frame);
    return pixmap;
}

} // namespace qlkb::board
