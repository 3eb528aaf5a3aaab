#pragma once
// The font-and-effect dialog of a text element: the font (name, size, colour, style) and every field of
// the effect (shadow, gradient, texture with its picture, opacity, blur, noise, spray, angle, outline,
// mirrors), with a preview. Works on a copy; the caller takes value() after a confirmed exec().

#include "board_core/element_font.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace qlkb::board {

class FontEffectDialog : public QDialog
{
    Q_OBJECT
public:
    FontEffectDialog(const ElementFont &value, const QString &sampleText, QWidget *parent = nullptr);

    const ElementFont &value() const { return m_value; }
    // Sets the texture picture as if chosen from a file (null clears it).
    void setTexturePicture(const QImage &picture);

private:
    QGroupBox *createFontBox();
    QGroupBox *createShadowBox();
    QGroupBox *createGradientBox();
    QGroupBox *createTextureBox();
    QGroupBox *createOtherEffectsBox();
    QLabel *createPreview();
    QDialogButtonBox *createButtons();
    // Controls bound to a field of the value: a change is stored there and previewed.
    QCheckBox *effectCheck(const QString &text, bool &field);
    QSpinBox *effectNumber(int min, int max, int &field);
    QComboBox *effectChoice(const QStringList &items, int &field);
    QPushButton *colourButton(qint32 &colour);
    void chooseFont();
    void chooseTexture();
    void refresh();

    ElementFont m_value;
    QString m_sample;
    QLabel *m_fontLabel = nullptr;
    QLabel *m_preview = nullptr;
    QLabel *m_textureLabel = nullptr;
};

} // namespace qlkb::board
