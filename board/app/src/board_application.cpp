/*
 * Builds the board program around one network session, wiring the connection's signals, the
 * board's menu commands, the clock timer and a hidden monitor-switch action in the constructor.
 * start() reads the port from the environment and runs the login dialog modally. Only when that
 * leaves the connection connected does it open QLBillboard.ini, hand it to the settings and layout
 * commands and run loadSettings(). loadSettings() applies the file to every board element,
 * restarts the rotation and places the window. m_ini stays null until then, so font editing,
 * saving and the marquee's font reload are guarded on it, and loadSettings() must never run before
 * it is set.
 */
#include "board_app/board_application.h"

#include "board_app/board_log.h"

#include "board_core/clock_format.h"
#include "board_core/element_font.h"
#include "board_core/monitor_placement.h"
#include "board_paint/color.h"
#include "board_screens/board_geometry.h"
#include "board_screens/from_settings.h"
#include "board_ui/board_screens.h"
#include "board_ui/effect_label.h"
#include "board_ui/element_text.h"
#include "board_ui/font_effect_dialog.h"
#include "board_ui/login_dialog.h"
#include "board_ui/marquee_widget.h"
#include "board_ui/screen_settings.h"
#include "net/port_override.h"

#include <QAction>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

namespace qlkb::board {

// Members are built in their declaration order, so the session, connection, source, controller,
// window and log already exist when later members take references to them. The log route's lambda
// writes to m_log, which is declared before it. The settings reload calls loadSettings(), which is
// only safe once setSettingsFile() has given the command the file.
BoardApplication::BoardApplication(QString serverAddress, QObject *parent)
    : QObject(parent), m_connection(m_session), m_source(m_session), m_controller(m_source),
      m_logRoute(lcBoardLog().categoryName(), [this](const QString &text) { m_log.write(text); }),
      m_dataWatch(m_connection, m_controller, m_window.screens()), m_identityCommands(m_session, m_window),
      m_editorCommands(m_session, m_window, m_identityCommands.identity(), m_controller),
      m_helpCommands(m_window),
      m_settingsCommands(m_window, m_session, m_identityCommands.identity(), [this] { loadSettings(); }),
      m_layoutCommands(m_window, m_controller), m_serverAddress(std::move(serverAddress))
{
    m_window.screens().follow(m_controller);
    connect(&m_controller, &screens::ScreenController::pageInfoChanged, &m_window.pageInfo(),
            &EffectLabel::setText);
    connect(&m_connection, &BoardConnection::captionChanged, &m_window, &QWidget::setWindowTitle);
    connect(&m_connection, &BoardConnection::marqueeTextReceived, this, &BoardApplication::showMarqueeText);
    connect(&m_connection, &BoardConnection::verifiedUser, this, &BoardApplication::showVerifiedUser);
    connect(&m_connection, &BoardConnection::sessionEstablished, this, [this] {
        // Back on line: the page on view is queried again. Before the first page there is nothing to
        // repeat; the settings load queries it.
        if (settingsLoaded())
            m_controller.refreshOrders();
    });
    connect(&m_window.command(BoardCommand::Marquee), &QAction::triggered, this,
            &BoardApplication::sendMarqueeText);
    connect(&m_window, &BoardWindow::fontEditRequested, this, &BoardApplication::editFont);
    connect(&m_window, &BoardWindow::totalsFontEditRequested, this, &BoardApplication::editTotalsFont);
    // A placeholder interval: the timer is not started here; loadSettings() sets the interval from
    // the clock format and starts it only when a format is set.
    m_clockTimer.setInterval(1000);
    connect(&m_clockTimer, &QTimer::timeout, this, &BoardApplication::showClock);

    // loadSettings() checks this command. That starts the rotation through this connection only
    // when the check state actually changes.
    connect(&m_window.command(BoardCommand::Rotate), &QAction::toggled, &m_controller,
            &screens::ScreenController::setRunning);
    connect(&m_window.command(BoardCommand::NextScreen), &QAction::triggered, &m_controller,
            &screens::ScreenController::step);

    // Not in the menu: the key alone sends the board to the other monitor.
    m_switchMonitor = new QAction(&m_window);
    // The action sits on the board window with no menu entry, so its key works whenever that
    // window is active.
    m_switchMonitor->setShortcutContext(Qt::WindowShortcut);
    m_window.addAction(m_switchMonitor);
    connect(m_switchMonitor, &QAction::triggered, this, [this] {
        // The target changes first, so placeOnMonitor() works with the new target and the switch
        // method from the settings.
        m_targetMonitor = otherMonitor(m_targetMonitor);
        placeOnMonitor();
    });
    // F10 applies until loadSettings() rebinds the key from the settings' hot key.
    bindSwitchMonitorKey(QStringLiteral("F10"));
}

BoardApplication::~BoardApplication() = default;

bool BoardApplication::start()
{
    QString portError;
    const std::optional<quint16> port = net::portFromEnvironment(&portError);
    // Leaving here happens before any window is shown or the log file is chosen, with exit code 1.
    if (!port) {
        writeBoardLog(portError);
        m_exitCode = 1;
        return false;
    }
    m_connection.setPort(*port);
    m_window.coverPrimaryScreen();
    // A folder set with setProgramFolder() before start() is kept; likewise an existing log file
    // path.
    if (m_folder.isEmpty())
        m_folder = board::programFolder();
    if (m_log.filePath().isEmpty())
        m_log.setFile(m_folder + kBoardLogFileName);

    m_login = std::make_unique<LoginDialog>(m_connection);
    if (!m_serverAddress.isEmpty()) {
        m_login->addressEdit().setText(m_serverAddress);
        // The zero-delay shot fires once exec() runs its event loop, so the dialog is already
        // showing when the first attempt starts.
        QTimer::singleShot(0, m_login.get(), &LoginDialog::attempt);
    }
    // Quitting from the dialog returns false with m_exitCode still 0.
    if (m_login->exec() == LoginDialog::kQuitProgram)
        return false;

    // Any other dialog result without a connection shows the board without settings: m_ini stays
    // null, and sessionEstablished does not refresh orders.
    if (m_connection.flag() == BoardConnection::Flag::Connected) {
        m_window.command(BoardCommand::Edit).setVisible(false);
        m_window.command(BoardCommand::Identify).setVisible(true);
        m_ini = std::make_unique<settings::IniFile>(m_folder + QStringLiteral("QLBillboard.ini"));
        m_settingsCommands.setSettingsFile(m_ini.get(), m_folder);
        m_layoutCommands.setSettings(m_ini.get(), m_folder);
        loadSettings();
    }
    m_window.show();
    return true;
}

void BoardApplication::loadSettings()
{
    const BoardSettings s = loadBoardSettings(*m_ini);
    const auto at = [&s](PlacedElement e) { return s.positions[static_cast<size_t>(e)]; };

    // Titles 1 to 4 map to PlacedElement 0 to 3; for example, title 2 is placed at positions[1]
    // and gets titles[1]. Title 4 is the clock, whose text comes from showClock(), so only the
    // first three take stored titles.
    for (int i = 1; i <= 4; ++i) {
        EffectLabel &label = m_window.title(i);
        label.move(at(static_cast<PlacedElement>(i - 1)));
        label.setElementFont(loadElementFont(*m_ini, m_folder, label.objectName(), label.elementFont()));
        if (i <= 3)
            label.setText(s.titles[static_cast<size_t>(i - 1)]);
    }
    m_window.pageInfo().move(at(PlacedElement::PageInfo));
    m_window.pageInfo().setElementFont(
        loadElementFont(*m_ini, m_folder, u"pageinfo", m_window.pageInfo().elementFont()));
    m_window.pageInfo().setVisible(s.showPageInfo);
    m_window.logo().setGeometry(QRect(at(PlacedElement::Logo), QSize(s.logoWidth, s.logoHeight)));
    // Without logo.png the logo keeps whatever pixmap it already had.
    const QString logo = findFileIgnoringCase(m_folder, QStringLiteral("logo.png"));
    if (!logo.isEmpty())
        m_window.logo().setPixmap(QPixmap::fromImage(paint::loadPicture(logo, nullptr)));

    MarqueeWidget &marquee = m_window.marquee();
    marquee.setGeometry(QRect(at(PlacedElement::Marquee), QSize(s.marqueeWidth, s.marqueeHeight)));
    // Elements stored off the screen, or on the grid, are pulled back where they can be seen.
    const QSize screen = m_window.size();
    const QRect grid = screens::gridRect(s);
    // Clamping runs after every element has its stored position, so it checks what the file
    // placed.
    for (QWidget *element :
         {static_cast<QWidget *>(&m_window.title(1)), static_cast<QWidget *>(&m_window.title(2)),
          static_cast<QWidget *>(&m_window.title(3)), static_cast<QWidget *>(&m_window.title(4)),
          static_cast<QWidget *>(&m_window.logo()), static_cast<QWidget *>(&marquee),
          static_cast<QWidget *>(&m_window.pageInfo())})
        element->move(screens::clampLabelPos(element->pos(), screen, grid));

    // An empty or blank format hides title 4 and stops the timer. showClock() skips a hidden
    // clock, and the direct call fills a shown one at once instead of after the first tick.
    m_clockFormat = s.dateTimeFormat.trimmed();
    m_window.title(4).setVisible(!m_clockFormat.isEmpty());
    m_clockTimer.setInterval(clockIntervalMs(m_clockFormat));
    if (m_clockFormat.isEmpty())
        m_clockTimer.stop();
    else
        m_clockTimer.start();
    showClock();

    marquee.setScrolling(static_cast<MarqueeWidget::Mode>(s.marqueeMode), s.marqueeStep, s.marqueeDelay);
    // The text arrives asynchronously, after this load has finished.
    loadMarqueeText();

    const QString back = findFileIgnoringCase(m_folder, QStringLiteral("back.jpg"));
    // Without back.jpg a null image is passed, and the background look is chosen from the colours
    // and styles alone.
    const QImage picture = back.isEmpty() ? QImage() : paint::loadPicture(back, nullptr);
    m_window.setBackground(paint::backgroundLookFor(
        paint::BackgroundSettings{s.panelColor1, s.panelColor2, s.colorStyle, s.imageStyle}, picture));

    screens::applyScreenSettings(m_window.screens(), s, m_folder);
    m_totalOrderFont = loadElementFont(*m_ini, m_folder, u"TotalOrder", designElementFont(u"TotalOrder"));
    m_totalQualifyFont =
        loadElementFont(*m_ini, m_folder, u"TotalQualify", designElementFont(u"TotalQualify"));
    showTotalsFonts();
    // Failures of the caption queries only go to the log through the data watch; the stale-data
    // sign stays for the rotation's own queries.
    screens::loadFieldCaptions(m_window.screens(), m_source,
                               [this](const QString &statement, const QString &error) {
                                   m_dataWatch.otherQueryFailed(statement, error);
                               });
    m_controller.restart(screens::rotationSettings(s));
    m_window.command(BoardCommand::Rotate).setChecked(true);
    // Placement comes last so it uses this load's switch method and hot key.
    m_switchMethod = s.switchMethod;
    bindSwitchMonitorKey(s.switchMonitorHotkey);
    placeOnMonitor();
}

void BoardApplication::placeOnMonitor()
{
    MonitorLayout layout;
    // The layout lists every screen's geometry, plus the primary one when there is a primary
    // screen. Without a result the window keeps its current geometry.
    for (const QScreen *screen : QGuiApplication::screens())
        layout.monitors.append(screen->geometry());
    if (const QScreen *primary = QGuiApplication::primaryScreen())
        layout.primary = primary->geometry();
    if (const std::optional<QRect> place =
            board::placeOnMonitor(m_switchMethod, m_targetMonitor, layout, m_window.geometry(), true))
        m_window.setGeometry(*place);
}

void BoardApplication::bindSwitchMonitorKey(const QString &shortcutText)
{
    m_switchMonitor->setShortcut(switchMonitorShortcut(shortcutText));
}

void BoardApplication::showClock()
{
    EffectLabel &clock = m_window.title(4);
    if (clock.isVisibleTo(&m_window))
        clock.setText(formatClock(QDateTime::currentDateTime(), m_clockFormat));
}

void BoardApplication::loadMarqueeText()
{
    static const QString statement = QStringLiteral("select msg from marquee where id=1");
    m_source.select(statement, [this](screens::SelectOutcome outcome) {
        if (!outcome.ok) {
            // The marquee keeps what it shows; the next settings load asks again.
            m_dataWatch.otherQueryFailed(statement, outcome.error);
            return;
        }
        const QString text =
            outcome.table.rows.isEmpty() ? QString() : outcome.table.value(0, "msg").toString();
        showMarqueeText(text);
        m_window.marquee().setVisible(!text.isEmpty()); // a settings load hides an empty marquee
    });
}

// What a broadcast brings: the text only. Whether the marquee shows is left to the settings load and the
// marquee command.
void BoardApplication::showMarqueeText(const QString &text)
{
    MarqueeWidget &marquee = m_window.marquee();
    // An empty text is set without touching the font. A non-empty one reloads the font only when
    // the settings were loaded.
    if (!text.isEmpty() && m_ini)
        marquee.setElementFont(loadElementFont(*m_ini, m_folder, u"Marquee", marquee.elementFont()));
    marquee.setText(text);
}

void BoardApplication::sendMarqueeText()
{
    MarqueeWidget &marquee = m_window.marquee();
    QInputDialog input(&m_window);
    input.setWindowTitle(QStringLiteral("青岚生产看板"));
    input.setLabelText(QStringLiteral("请输入跑马灯消息"));
    input.setTextValue(marquee.text());
    input.setOkButtonText(QStringLiteral("确定"));
    input.setCancelButtonText(QStringLiteral("取消"));
    if (input.exec() != QDialog::Accepted)
        return;
    // The local marquee is not changed here; the server's broadcast comes back through
    // marqueeTextReceived to showMarqueeText().
    m_session.sendCodedMessage(wire::coded_message::kMarqueeText, input.textValue());
    // A hidden marquee is shown now so the broadcast text becomes visible on this board.
    if (marquee.isHidden())
        showHiddenMarquee();
}

void BoardApplication::showHiddenMarquee()
{
    MarqueeWidget &marquee = m_window.marquee();
    // Without a settings file the marquee is shown with the size and font it already has. The
    // current scrolling mode is kept in either case; only the step and delay are reread.
    if (m_ini) {
        const BoardSettings s = loadBoardSettings(*m_ini);
        marquee.setElementFont(loadElementFont(*m_ini, m_folder, u"Marquee", marquee.elementFont()));
        marquee.resize(s.marqueeWidth, s.marqueeHeight);
        marquee.setScrolling(marquee.mode(), s.marqueeStep, s.marqueeDelay);
    }
    marquee.show();
}

void BoardApplication::editFont(QWidget *element)
{
    auto *label = qobject_cast<EffectLabel *>(element);
    auto *marquee = qobject_cast<MarqueeWidget *>(element);
    // Only labels and the marquee carry an ElementFont. m_ini is required because saveFont()
    // dereferences it.
    if ((!label && !marquee) || !m_ini)
        return;
    const ElementFont current = label ? label->elementFont() : marquee->elementFont();
    FontEffectDialog dialog(current, label ? label->text() : marquee->text(), &m_window);
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (label)
        label->setElementFont(dialog.value());
    else
        marquee->setElementFont(dialog.value());
    // The section is the label's object name or "Marquee", the same keys the settings load reads.
    saveFont(label ? label->objectName() : QStringLiteral("Marquee"), dialog.value());
}

void BoardApplication::showTotalsFonts()
{
    const auto look = [](const ElementFont &font) {
        return screens::TotalsNumberLook{toQFont(font.font), paint::boardColor(font.font.color),
                                         toPaintEffect(font)};
    };
    m_window.screens().totals().setNumberLooks(look(m_totalOrderFont), look(m_totalQualifyFont));
}

void BoardApplication::editTotalsFont(const QString &section)
{
    if (!m_ini)
        return;
    // Any section other than the ordered-number one edits the qualify font. An empty total is
    // previewed as "0".
    const bool ordered = section == screens::totalsNumberSection(screens::TotalsNumber::Ordered);
    ElementFont &font = ordered ? m_totalOrderFont : m_totalQualifyFont;
    const screens::Totals &totals = m_window.screens().totals().totals();
    const QString sample = ordered ? totals.ordered : totals.done;
    FontEffectDialog dialog(font, sample.isEmpty() ? QStringLiteral("0") : sample, &m_window);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // `font` refers to the member itself, so the new value is in place before showTotalsFonts()
    // repaints both numbers.
    font = dialog.value();
    showTotalsFonts();
    saveFont(section, font);
}

void BoardApplication::saveFont(const QString &section, const ElementFont &font)
{
    try {
        saveElementFont(*m_ini, m_folder, section, font);
    } catch (const std::exception &e) {
        QMessageBox::critical(&m_window, boardApplicationTitle(), QString::fromStdString(e.what()));
    }
}

void BoardApplication::showVerifiedUser()
{
    // start() hid the edit command; a verified user gets editing and the marquee command, and
    // identifying is no longer offered.
    m_window.command(BoardCommand::Edit).setVisible(true);
    m_window.command(BoardCommand::Marquee).setVisible(true);
    m_window.command(BoardCommand::Identify).setVisible(false);
    QMessageBox::information(&m_window, boardApplicationTitle(), QStringLiteral("已验证成功！"));
}

} // namespace qlkb::board
