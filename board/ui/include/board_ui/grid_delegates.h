#pragma once

#include <QColor>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>

namespace qlkb::board::screens {

// Base of the grid's cell painters: fills the cell with the row colour (BackgroundRole) unless the grid
// draws a background picture of its own, then paints the content. GUI thread.
class CellDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void setFillRows(bool fill) { m_fillRows = fill; }
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const final;

protected:
    virtual void paintContent(QPainter *painter, const QRect &cell, const QModelIndex &index) const = 0;

private:
    bool m_fillRows = true;
};

// Text centred in the cell, in the row's band colour or else the grid's text colour.
class TextDelegate : public CellDelegate
{
public:
    explicit TextDelegate(QObject *parent = nullptr) : CellDelegate(parent) {}
    void setTextColour(const QColor &colour) { m_textColour = colour; }

protected:
    void paintContent(QPainter *painter, const QRect &cell, const QModelIndex &index) const override;

private:
    QColor m_textColour = Qt::black;
};

// A bar from 0 to 100 in one colour, without text.
class ProgressBarDelegate : public CellDelegate
{
public:
    explicit ProgressBarDelegate(const QColor &barColour, QObject *parent = nullptr)
        : CellDelegate(parent), m_barColour(barColour)
    {
    }

protected:
    void paintContent(QPainter *painter, const QRect &cell, const QModelIndex &index) const override;

private:
    QColor m_barColour;
};

// One picture of the board's image list, chosen from the cell value, centred; no picture when the
// chooser gives none.
class ImageIndexDelegate : public CellDelegate
{
public:
    using Chooser = std::function<std::optional<int>(const QVariant &value)>;
    explicit ImageIndexDelegate(Chooser chooser, QObject *parent = nullptr)
        : CellDelegate(parent), m_chooser(std::move(chooser))
    {
    }

protected:
    void paintContent(QPainter *painter, const QRect &cell, const QModelIndex &index) const override;

private:
    Chooser m_chooser;
};

// The order's JPEG stretched over the cell.
class PictureDelegate : public CellDelegate
{
public:
    using CellDelegate::CellDelegate;

protected:
    void paintContent(QPainter *painter, const QRect &cell, const QModelIndex &index) const override;
};

} // namespace qlkb::board::screens
