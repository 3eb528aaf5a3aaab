#pragma once
// The commands 帮助 and 关于 of the board menu. 帮助 opens the help file, looked up in the program folder
// first and then in the working folder, with the desktop's handler for it; a handler that fails is
// reported. Without the file a warning box says "帮助文件不存在!". 关于 shows a
// new about box, modal and centred on the board window. Thread: UI thread.

#include <QObject>
#include <QUrl>
#include <functional>

namespace qlkb::board {

class BoardWindow;

QString helpFileName(); // "青岚生产看板帮助.chm"
// The help file beside the program when it is there, otherwise the one in the working folder (which may
// not exist).
QString findHelpFile();

class HelpCommands : public QObject
{
    Q_OBJECT
public:
    // Hands a local file URL to the desktop; QDesktopServices::openUrl by default (replaced in tests).
    using UrlOpener = std::function<bool(const QUrl &)>;

    explicit HelpCommands(BoardWindow &window, QObject *parent = nullptr);

    void setUrlOpener(UrlOpener opener) { m_openUrl = std::move(opener); }

    void openHelp();
    void showAbout();

private:
    BoardWindow &m_window;
    UrlOpener m_openUrl;
};

} // namespace qlkb::board
