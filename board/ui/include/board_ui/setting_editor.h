#pragma once
// The control of the settings dialog for one key of the key table, made from its row (setting_keys.h):
// the widget of its control kind, its range and items, and its value as the dialog stores it.
//
// Thread: UI thread.

#include "board_core/setting_keys.h"

#include <QObject>
#include <QVariant>
#include <memory>

class QWidget;

namespace qlkb::board {

class SettingEditor : public QObject
{
    Q_OBJECT
public:
    // Makes the widget of the control's kind, a child of `parent`, named as the control.
    static std::unique_ptr<SettingEditor> create(const SettingControl &control, QWidget *parent);

    const SettingControl &control() const { return m_control; }
    // What the dialog lays out.
    QWidget &widget() const { return *m_widget; }

    virtual void setValue(const QVariant &value) = 0;
    // Invalid when the control shows nothing that could be stored (no list item selected, a number list
    // holding no number of its range).
    virtual QVariant value() const = 0;
    // Lists filled when the dialog opens (BoardItems).
    virtual void setItems(const QStringList &items);

signals:
    // The value shown changed, by the user or by setValue().
    void changed();
    // The user changed the value: for lists only a choice of the user, for the others any change.
    void edited();

protected:
    SettingEditor(const SettingControl &control, QWidget *widget);

private:
    const SettingControl &m_control;
    QWidget *m_widget;
};

} // namespace qlkb::board
