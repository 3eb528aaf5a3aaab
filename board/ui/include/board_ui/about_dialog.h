#pragma once
// The about box "关于": the board's emblem, its version line and notes about the program, and the button
// "关 闭". A fixed 414 x 343 window centred on its parent. No key has a meaning of its own in it: Esc
// and Return leave it open; the close button or the close box ends it (rejected). Thread: UI thread.

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace qlkb::board {

QString boardVersionLine(); // "青岚生产看板工序版Ver 0.7"

class AboutDialog : public QDialog
{
    Q_OBJECT
public:
    explicit AboutDialog(QWidget *parent = nullptr);

    QLabel &emblem() { return *m_emblem; }
    QLabel &versionLabel() { return *m_version; }
    QPlainTextEdit &notes() { return *m_notes; }
    QPushButton &closeButton() { return *m_close; }

    static QPixmap emblemPicture(); // 70 x 69

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QLabel *m_emblem;
    QLabel *m_version;
    QPlainTextEdit *m_notes;
    QPushButton *m_close;
};

} // namespace qlkb::board
