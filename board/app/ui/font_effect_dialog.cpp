/*
 * A dialog that edits one ElementFont. The constructor copies the value into m_value and binds the
 * controls to fields of that copy, so each change writes its field at once and calls refresh,
 * which redraws the sample in the preview with paintElementText. The font and the texture picture
 * go through their own font and file dialogs, and colours through swatch buttons. OK and Cancel
 * accept or reject, and nothing outside m_value is written.
 */
#include "font_effect_dialog.h"

#include "element_text.h"
#include "paint/background.h"
#include "paint/color.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace qlkb::board {

namespace {

QString describe(const StoredFont &font)
{
    // E.g. a 12-point bold font gives its name, two spaces, 12pt and the bold word; each set style
    // flag adds its own word, in this fixed order.
    QString text = font.name + QStringLiteral("  ") + QString::number(font.size) + QStringLiteral("pt");
    if (font.style.bold)
        text += QStringLiteral(" 粗体");
    if (font.style.italic)
        text += QStringLiteral(" 斜体");
    if (font.style.underline)
        text += QStringLiteral(" 下划线");
    if (font.style.strikeOut)
        text += QStringLiteral(" 删除线");
    return text;
}

void paintSwatch(QPushButton *button, qint32 colour)
{
    // A fixed 28x14 pixel icon filled with the colour, replacing any earlier swatch on the same
    // button.
    QPixmap swatch(28, 14);
    swatch.fill(paint::boardColor(colour));
    button->setIcon(swatch);
    button->setIconSize(swatch.size());
}

} // namespace

FontEffectDialog::FontEffectDialog(const ElementFont &value, const QString &sampleText, QWidget *parent)
    : QDialog(parent), m_value(value),
      m_sample(sampleText.isEmpty() ? QStringLiteral("青岚生产看板") : sampleText)
{
    setWindowTitle(QStringLiteral("字体和效果"));
    // e, and every field reference bound below, points into the member m_value, so the captured
    // references stay valid for as long as the dialog exists.
    StoredTextEffect &e = m_value.effect;

    auto *fontBox = new QGroupBox(QStringLiteral("字体"), this);
    auto *fontRow = new QHBoxLayout(fontBox);
    m_fontLabel = new QLabel(fontBox);
    auto *fontButton = new QPushButton(QStringLiteral("字体..."), fontBox);
    connect(fontButton, &QPushButton::clicked, this, &FontEffectDialog::chooseFont);
    fontRow->addWidget(m_fontLabel, 1);
    fontRow->addWidget(fontButton);
    fontRow->addWidget(new QLabel(QStringLiteral("颜色"), fontBox));
    fontRow->addWidget(colourButton(m_value.font.color));

    // Each helper sets the control's initial value before connecting it. This keeps construction
    // from calling refresh, which would otherwise touch m_textureLabel and m_preview before they
    // are created.
    auto check = [this](const QString &text, bool &field) {
        auto *box = new QCheckBox(text, this);
        box->setChecked(field);
        connect(box, &QCheckBox::toggled, this, [this, &field](bool on) {
            field = on;
            refresh();
        });
        return box;
    };
    // The spin box shows the value clamped to its range, but the field keeps its stored value
    // until the user edits it; e.g. a stored shadow offset of 30 shows as 20 and stays 30 if
    // untouched.
    auto number = [this](int min, int max, int &field) {
        QSpinBox *box = spin(min, max, field);
        connect(box, &QSpinBox::valueChanged, this, [this, &field](int v) {
            field = v;
            refresh();
        });
        return box;
    };
    auto choice = [this](const QStringList &items, int &field) {
        auto *box = new QComboBox(this);
        box->addItems(items);
        // An out-of-range stored index is shown as the nearest item, e.g. 9 with six directions
        // shows the last one, again without changing the field.
        box->setCurrentIndex(std::clamp(field, 0, int(items.size()) - 1));
        connect(box, &QComboBox::currentIndexChanged, this, [this, &field](int i) {
            field = i;
            refresh();
        });
        return box;
    };

    auto *shadowBox = new QGroupBox(QStringLiteral("阴影"), this);
    auto *shadowForm = new QFormLayout(shadowBox);
    shadowForm->addRow(check(QStringLiteral("显示阴影"), e.shadow));
    // Shadow blur, like blur, noise, spray, angle and the mirrors below, is only stored here; the
    // preview's plain rendering draws none of them.
    shadowForm->addRow(QStringLiteral("模糊"), number(0, 100, e.shadowBlur));
    shadowForm->addRow(QStringLiteral("透明度"), number(0, 100, e.shadowAlpha));
    shadowForm->addRow(QStringLiteral("水平偏移"), number(-20, 20, e.shadowOffsetX));
    shadowForm->addRow(QStringLiteral("垂直偏移"), number(-20, 20, e.shadowOffsetY));
    shadowForm->addRow(QStringLiteral("颜色"), colourButton(e.shadowColor));

    auto *gradientBox = new QGroupBox(QStringLiteral("渐变"), this);
    auto *gradientForm = new QFormLayout(gradientBox);
    gradientForm->addRow(check(QStringLiteral("渐变色"), e.gradual));
    gradientForm->addRow(QStringLiteral("起始颜色"), colourButton(e.gradualStartColor));
    gradientForm->addRow(QStringLiteral("结束颜色"), colourButton(e.gradualEndColor));
    // The item order is the gradualStyle number that paintElementText switches on: 0 is left to
    // right, through to 5, centre to top and bottom.
    gradientForm->addRow(
        QStringLiteral("方向"),
        choice({QStringLiteral("从左到右"), QStringLiteral("从右到左"), QStringLiteral("从上到下"),
                QStringLiteral("从下到上"), QStringLiteral("从中间到左右"), QStringLiteral("从中间到上下")},
               e.gradualStyle));

    auto *textureBox = new QGroupBox(QStringLiteral("纹理"), this);
    auto *textureForm = new QFormLayout(textureBox);
    textureForm->addRow(check(QStringLiteral("纹理填充"), e.texture));
    textureForm->addRow(QStringLiteral("方式"), choice({QStringLiteral("平铺"), QStringLiteral("拉伸"),
                                                        QStringLiteral("居中"), QStringLiteral("正常")},
                                                       e.textureMode));
    m_textureLabel = new QLabel(this);
    auto *pick = new QPushButton(QStringLiteral("选择图片..."), this);
    auto *clear = new QPushButton(QStringLiteral("清除图片"), this);
    connect(pick, &QPushButton::clicked, this, &FontEffectDialog::chooseTexture);
    // Clearing stores a null image, which the label shows as none and paintElementText treats as
    // no texture.
    connect(clear, &QPushButton::clicked, this, [this] { setTexturePicture(QImage()); });
    auto *pictureRow = new QHBoxLayout;
    pictureRow->addWidget(m_textureLabel, 1);
    pictureRow->addWidget(pick);
    pictureRow->addWidget(clear);
    textureForm->addRow(QStringLiteral("图片"), pictureRow);

    auto *otherBox = new QGroupBox(QStringLiteral("其他效果"), this);
    auto *otherForm = new QFormLayout(otherBox);
    otherForm->addRow(QStringLiteral("不透明度"), number(0, 100, e.alpha));
    otherForm->addRow(QStringLiteral("模糊"), number(0, 100, e.blur));
    otherForm->addRow(QStringLiteral("噪声"), number(0, 255, e.noise));
    otherForm->addRow(QStringLiteral("喷溅"), number(0, 100, e.spray));
    otherForm->addRow(QStringLiteral("旋转角度"), number(-360, 360, e.angle));
    otherForm->addRow(check(QStringLiteral("空心字"), e.outline));
    otherForm->addRow(check(QStringLiteral("水平镜像"), e.horzMirror));
    otherForm->addRow(check(QStringLiteral("垂直镜像"), e.vertMirror));

    m_preview = new QLabel(this);
    m_preview->setMinimumSize(560, 120);
    m_preview->setAlignment(Qt::AlignCenter);

    // OK and Cancel are only relabelled and wired to accept and reject; no check runs on accept.
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *grid = new QGridLayout;
    grid->addWidget(shadowBox, 0, 0);
    grid->addWidget(gradientBox, 0, 1);
    grid->addWidget(textureBox, 1, 0);
    grid->addWidget(otherBox, 1, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(fontBox);
    layout->addLayout(grid);
    layout->addWidget(m_preview);
    layout->addWidget(buttons);
    // Runs once, after every label and the preview exist, to fill them for the initial value.
    refresh();
}

QSpinBox *FontEffectDialog::spin(int min, int max, int value)
{
    auto *box = new QSpinBox(this);
    box->setRange(min, max);
    // The box starts inside its range; the number helper connects valueChanged only after this
    // returns.
    box->setValue(std::clamp(value, min, max));
    return box;
}

// The button holds a reference to the colour field and repaints its own swatch after each pick. A
// cancelled colour dialog returns an invalid colour and leaves the field untouched.
QPushButton *FontEffectDialog::colourButton(qint32 &colour)
{
    auto *button = new QPushButton(this);
    paintSwatch(button, colour);
    connect(button, &QPushButton::clicked, this, [this, button, &colour] {
        const QColor chosen = QColorDialog::getColor(paint::boardColor(colour), this);
        if (!chosen.isValid())
            return;
        colour = paint::boardColorValue(chosen);
        paintSwatch(button, colour);
        refresh();
    });
    return button;
}

void FontEffectDialog::chooseFont()
{
    bool ok = false;
    // The stored font seeds the dialog; ok stays false when the user cancels.
    const QFont chosen = QFontDialog::getFont(&ok, toQFont(m_value.font), this);
    if (!ok)
        return;
    StoredFont &font = m_value.font;
    font.name = chosen.family();
    // pointSize() is -1 for a font sized in pixels, so the old size is kept in that case; either
    // way the size is clamped to MinFontSize..MaxFontSize. The colour is not part of the font
    // dialog and stays as it was.
    font.size = std::clamp(chosen.pointSize() > 0 ? chosen.pointSize() : font.size, MinFontSize, MaxFontSize);
    font.style = FontStyle{chosen.bold(), chosen.italic(), chosen.underline(), chosen.strikeOut()};
    refresh();
}

void FontEffectDialog::chooseTexture()
{
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("选择纹理图片"), QString(),
                                                      QStringLiteral("图片 (*.jpg *.jpeg *.bmp *.png)"));
    // An empty name means the file dialog was cancelled.
    if (file.isEmpty())
        return;
    QString error;
    // On failure loadPicture fills error, which is appended to the warning, and the current
    // texture stays as it was.
    const QImage picture = paint::loadPicture(file, &error);
    if (picture.isNull()) {
        QMessageBox::warning(this, QStringLiteral("警告"), QStringLiteral("无法读取图片：") + error);
        return;
    }
    setTexturePicture(picture);
}

void FontEffectDialog::setTexturePicture(const QImage &picture)
{
    m_value.texturePicture = picture;
    refresh();
}

void FontEffectDialog::refresh()
{
    m_fontLabel->setText(describe(m_value.font));
    m_textureLabel->setText(m_value.texturePicture.isNull() ? QStringLiteral("(无)")
                                                            : QStringLiteral("%1 x %2")
                                                                  .arg(m_value.texturePicture.width())
                                                                  .arg(m_value.texturePicture.height()));
    // The preview is always drawn at the label's minimum size, 560x120, on a fixed light
    // background, and is replaced as a whole pixmap on every change.
    QPixmap preview(m_preview->minimumSize());
    preview.fill(QColor(0xA6, 0xCA, 0xF0));
    QPainter painter(&preview);
    // Centred alignment places the measured text box in the middle of the preview; text larger
    // than the preview is clipped.
    paintElementText(painter, preview.rect(), m_sample, m_value, Qt::AlignCenter);
    painter.end();
    m_preview->setPixmap(preview);
}

} // namespace qlkb::board
