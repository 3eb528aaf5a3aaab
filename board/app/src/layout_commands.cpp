/*
 * Runs the board's layout adjust mode, switched by the Adjust command. While it is on, an event
 * filter over the titles, clock, page info, marquee and logo reports presses, drags, clicks and
 * key steps; these move elements inside the window, change font sizes and keep the touched element
 * on top, while rotation is paused and the grid is put into adjusting. Leaving writes every
 * position and font size to the settings file in one batch and saves the grid layout, then
 * restores the stacking order, resumes rotation and reports any failed writes. setSettings must
 * supply the settings file and folder before leaving, or nothing is written.
 */
#include "board_app/layout_commands.h"

#include "board_core/board_settings.h"
#include "board_screens/screen_controller.h"
#include "board_ui/board_screens.h"
#include "board_ui/board_window.h"
#include "board_ui/effect_label.h"
#include "board_ui/layout_edit_filter.h"
#include "board_ui/marquee_widget.h"
#include "board_ui/screen_settings.h"
#include "settings/ini_file.h"

#include <QAction>
#include <QLabel>
#include <QMessageBox>

namespace qlkb::board {

namespace {

// The elements with a font section, in the order their sizes are written.
constexpr LayoutElement kFontElements[] = {LayoutElement::Title1,   LayoutElement::Title2,
                                           LayoutElement::Title3,   LayoutElement::Clock,
                                           LayoutElement::PageInfo, LayoutElement::Marquee};

} // namespace

QString layoutHint()
{
    // The hint's lines are separated by \r\n.
    return QStringLiteral("鼠标直接拖动\r\n或单击选中后：\r\nCtrl+←：左移\r\nCtrl+→：右移\r\nCtrl+↑：上移\r\n"
                          "Ctrl+↓：下移\r\nCtrl+F11：减小字号\r\nCtrl+F12：增大字号");
}

LayoutCommands::LayoutCommands(BoardWindow &window, screens::ScreenController &controller, QObject *parent)
    : QObject(parent), m_window(window), m_controller(controller),
      m_filter(new LayoutEditFilter(window, window.screens().totals(), this))
{
    m_filter->addElement(window.title(1), LayoutElement::Title1);
    m_filter->addElement(window.title(2), LayoutElement::Title2);
    m_filter->addElement(window.title(3), LayoutElement::Title3);
    m_filter->addElement(window.title(4), LayoutElement::Clock);
    m_filter->addElement(window.pageInfo(), LayoutElement::PageInfo);
    m_filter->addElement(window.marquee(), LayoutElement::Marquee);
    // The logo can be dragged, but it is not among kFontElements, so it has no font size, gets no
    // highlight and no tooltip.
    m_filter->addElement(window.logo(), LayoutElement::Logo);
    connect(m_filter, &LayoutEditFilter::pressed, this, &LayoutCommands::press);
    connect(m_filter, &LayoutEditFilter::dragged, this, &LayoutCommands::drag);
    connect(m_filter, &LayoutEditFilter::clicked, this, &LayoutCommands::click);
    connect(m_filter, &LayoutEditFilter::keyPressed, this, &LayoutCommands::step);
    // toggled fires for user clicks and for setChecked alike, so every switch passes through
    // setAdjusting.
    connect(&window.command(BoardCommand::Adjust), &QAction::toggled, this, &LayoutCommands::setAdjusting);
    // The page label shows the hint from the start until adjust mode first ends.
    window.pageInfo().setToolTip(layoutHint());
}

LayoutCommands::~LayoutCommands() = default;

void LayoutCommands::setSettings(settings::IniFile *ini, const QString &folder)
{
    m_ini = ini;
    m_folder = folder;
}

QWidget *LayoutCommands::widgetOf(LayoutElement element) const
{
    return m_filter->widgetOf(element);
}

bool LayoutCommands::highlighted(LayoutElement element) const
{
    // None never counts as highlighted, even when the filter reports None.
    return element != LayoutElement::None && m_filter->highlighted() == element;
}

void LayoutCommands::setAdjusting(bool on)
{
    QAction &command = m_window.command(BoardCommand::Adjust);
    if (command.isChecked() != on)
        command.setChecked(on); // comes back here through the check mark
    // When setChecked above re-entered, the inner call has already done the switch and the outer
    // call ends here; a repeated call with the same value ends here too.
    if (on == m_adjusting)
        return;
    // Any pending press or selection is dropped on every switch.
    m_state.clear();
    m_adjusting = on;
    m_filter->setActive(on);
    if (on) {
        // Snapshots the window's direct child widgets in children() order, skipping separate
        // windows, so that restoreStacking can raise them in turn and rebuild that order.
        m_stacking.clear();
        for (QObject *child : m_window.children())
            if (auto *widget = qobject_cast<QWidget *>(child); widget && !widget->isWindow())
                m_stacking.append(widget);
        // Rotation pauses so that the shown page stays put while elements are moved.
        m_controller.setRunning(false);
        m_window.screens().setEnabled(true);
        m_window.screens().grid().setAdjusting(true);
    } else {
        // leave writes the layout first, and only then is the saved stacking put back and dropped.
        leave();
        restoreStacking();
        m_stacking.clear();
    }
    setHints(on);
    clearHighlight();
}

// The writes come first; whatever they meet, the board then goes back to its normal state.
void LayoutCommands::leave()
{
    // Failures are collected rather than shown here, so the board returns to its normal state
    // before any box appears.
    const QStringList failures = writeLayout();
    m_window.screens().grid().setAdjusting(false);
    m_window.screens().setEnabled(false);
    // Rotation always resumes, and its check mark tells so.
    m_window.command(BoardCommand::Rotate).setChecked(true);
    m_controller.setRunning(true);
    if (!failures.isEmpty())
        reportFailure(failures.join(u'\n'));
}

QStringList LayoutCommands::writeLayout()
{
    // Without a settings file nothing is written, not even the grid layout, and no failure is
    // reported.
    if (!m_ini)
        return {};
    QStringList failures;
    try {
        // One write of the file: all positions and sizes, or none and the file as it was.
        settings::IniFile::Batch batch(*m_ini);
        for (int i = 0; i < kPlacedElementCount; ++i) {
            const auto placed = static_cast<PlacedElement>(i);
            const QString name = placedElementName(placed);
            QWidget *widget = nullptr;
            switch (placed) {
            case PlacedElement::Title1:
            case PlacedElement::Title2:
            case PlacedElement::Title3:
            case PlacedElement::Title4:
                // The title's number comes from the loop index: the element at index 2 goes to
                // title(3).
                widget = &m_window.title(i + 1);
                break;
            case PlacedElement::Logo:
                widget = &m_window.logo();
                break;
            case PlacedElement::Marquee:
                widget = &m_window.marquee();
                break;
            case PlacedElement::PageInfo:
                widget = &m_window.pageInfo();
                break;
            }
            // Positions go to the system section under keys such as <name>_left and <name>_top.
            m_ini->writeInteger(u"system", name + QStringLiteral("_left"), widget->x());
            m_ini->writeInteger(u"system", name + QStringLiteral("_top"), widget->y());
        }
        for (LayoutElement element : kFontElements)
            m_ini->writeInteger(widgetOf(element)->objectName(), u"FontSize", fontSizeOf(element));
        // Reached only when every write succeeded; an exception skips the commit.
        batch.commit();
    } catch (const std::exception &e) { // the refused write ("Unable to write to ...")
        failures << QString::fromStdString(e.what());
    }
    // saveGridLayout returns an error text, empty on success; the grid is saved even when the
    // settings batch failed.
    if (const QString grid = screens::saveGridLayout(m_window.screens(), m_folder); !grid.isEmpty()) {
        const QString path = m_folder + QString::fromUtf16(screens::kGridLayoutFile);
        failures << QStringLiteral("Unable to write to %1 (%2)").arg(path, grid);
    }
    return failures;
}

void LayoutCommands::reportFailure(const QString &text)
{
    // A set sink takes the failure text in place of any box.
    if (m_failureSink) {
        m_failureSink(text);
        return;
    }
    // A wall screen must keep running: the box waits beside the board, and replaces an earlier one.
    if (m_failureBox)
        m_failureBox->close();
    m_failureBox =
        new QMessageBox(QMessageBox::Warning, boardApplicationTitle(), text, QMessageBox::Ok, &m_window);
    m_failureBox->setAttribute(Qt::WA_DeleteOnClose);
    m_failureBox->setWindowModality(Qt::NonModal);
    m_failureBox->show();
}

void LayoutCommands::press(LayoutElement element, QPoint cursor)
{
    if (QWidget *widget = widgetOf(element)) {
        // The press records the cursor and the element's starting position for the drags that
        // follow.
        m_state.press(element, cursor, widget->pos());
        bringToFront(element);
    }
}

void LayoutCommands::drag(LayoutElement element, QPoint cursor)
{
    QWidget *widget = widgetOf(element);
    if (!widget)
        return;
    // dragTo may give no position, and then the widget stays where it is.
    if (const std::optional<QPoint> to = m_state.dragTo(element, cursor, widget->size(), m_window.size()))
        widget->move(*to);
}

void LayoutCommands::click(LayoutElement element)
{
    // A click ends any drag, then selects the element; only elements with a font are highlighted.
    m_state.release();
    clearHighlight();
    m_state.select(element);
    bringToFront(element);
    if (hasFont(element))
        setHighlight(element);
}

// The element being dragged or selected lies above all others, the grid included, so that it stays in
// sight wherever it goes. The others keep the board's own order, which comes back whole when adjust mode
// ends (the order a restart shows).
void LayoutCommands::bringToFront(LayoutElement element)
{
    // The earlier front element first goes back to its place in the saved order, then the new one
    // is raised above all.
    restoreStacking();
    if (QWidget *widget = widgetOf(element))
        widget->raise();
}

void LayoutCommands::restoreStacking()
{
    for (const QPointer<QWidget> &widget : std::as_const(m_stacking))
        if (widget)
            widget->raise();
}

void LayoutCommands::step(LayoutKey key)
{
    const LayoutElement element = m_state.selected();
    QWidget *widget = widgetOf(element);
    // Keys act only on the selected element; without a widget for it the key is ignored.
    if (!widget)
        return;
    // Elements without a font carry size 0 into stepElement.
    const ElementBox before{widget->geometry(), hasFont(element) ? fontSizeOf(element) : 0};
    const std::optional<ElementBox> after = stepElement(element, key, before, m_window.size());
    if (!after)
        return;
    // Only the parts that changed are applied, so a size step leaves the position alone and a move
    // leaves the font alone.
    if (after->fontSize != before.fontSize)
        setFontSize(element, after->fontSize);
    if (after->geometry.topLeft() != before.geometry.topLeft())
        widget->move(after->geometry.topLeft());
}

int LayoutCommands::fontSizeOf(LayoutElement element) const
{
    // The marquee's font is read from the marquee widget, so it is tested before the EffectLabel
    // cast; any other element that is not an EffectLabel gives 0.
    if (element == LayoutElement::Marquee)
        return m_window.marquee().elementFont().font.size;
    if (auto *label = qobject_cast<EffectLabel *>(widgetOf(element)))
        return label->elementFont().font.size;
    return 0;
}

void LayoutCommands::setFontSize(LayoutElement element, int size)
{
    if (element == LayoutElement::Marquee) {
        ElementFont font = m_window.marquee().elementFont();
        font.font.size = size;
        m_window.marquee().setElementFont(font);
    } else if (auto *label = qobject_cast<EffectLabel *>(widgetOf(element))) {
        ElementFont font = label->elementFont();
        font.font.size = size;
        label->setElementFont(font);
    }
}

void LayoutCommands::setHighlight(LayoutElement element)
{
    m_filter->setHighlighted(element);
}

void LayoutCommands::clearHighlight()
{
    m_filter->setHighlighted(LayoutElement::None);
}

void LayoutCommands::setHints(bool on)
{
    // Switching off clears the tooltips of the font elements, including the page label's start-up
    // hint.
    const QString hint = on ? layoutHint() : QString();
    for (LayoutElement element : kFontElements)
        widgetOf(element)->setToolTip(hint);
}

} // namespace qlkb::board
