/*
 * A dialog that edits a copy of an ElementFont: its font, text colour and every text effect. Each
 * control is created bound by reference to one field of m_value. When the user changes a control,
 * it writes the new value into that field and calls refresh. refresh redraws the font description,
 * the texture size label and a preview of the sample text painted with the current settings.
 * Cancelling leaves the caller's font untouched, because only the copy in m_value is changed.
 */
#include "board_ui/font_effect_dialog.h"

#include "board_paint/background.h"
#include "board_paint/color.h"
#include "board_paint/fonts.h"
#include "board_ui/element_text.h"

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
    // For example, a bold 12-point font gives the name, two spaces, "12pt" and then the Chinese
    // word for bold; each style flag that is set adds its own word.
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
    // A 28 x 14 pixmap filled with the colour becomes the button's icon, so the button shows the
    // colour itself.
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
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(createFontBox());
    // The four effect groups sit in a two-by-two grid: shadow and gradient on top, texture and the
    // other effects below.
    auto *effects = new QGridLayout;
    effects->addWidget(createShadowBox(), 0, 0);
    effects->addWidget(createGradientBox(), 0, 1);
    effects->addWidget(createTextureBox(), 1, 0);
    effects->addWidget(createOtherEffectsBox(), 1, 1);
    layout->addLayout(effects);
    layout->addWidget(createPreview());
    layout->addWidget(createButtons());
    // This has to come after every create call, because refresh writes to m_fontLabel,
    // m_textureLabel and m_preview.
    refresh();
}

QGroupBox *FontEffectDialog::createFontBox()
{
    auto *box = new QGroupBox(QStringLiteral("字体"), this);
    auto *row = new QHBoxLayout(box);
    m_fontLabel = new QLabel(box);
    auto *fontButton = new QPushButton(QStringLiteral("字体..."), box);
    connect(fontButton, &QPushButton::clicked, this, &FontEffectDialog::chooseFont);
    row->addWidget(m_fontLabel, 1);
    row->addWidget(fontButton);
    row->addWidget(new QLabel(QStringLiteral("颜色"), box));
    row->addWidget(colourButton(m_value.font.color));
    return box;
}

QGroupBox *FontEffectDialog::createShadowBox()
{
    // These are references into m_value. The lambdas of the controls below keep them, which holds
    // because m_value lives as long as the dialog that owns those controls.
    StoredTextEffect &e = m_value.effect;
    auto *box = new QGroupBox(QStringLiteral("阴影"), this);
    auto *form = new QFormLayout(box);
    form->addRow(effectCheck(QStringLiteral("显示阴影"), e.shadow));
    // The ranges are 0 to 100 for blur and transparency, and -20 to 20 pixels for each offset.
    form->addRow(QStringLiteral("模糊"), effectNumber(0, 100, e.shadowBlur));
    form->addRow(QStringLiteral("透明度"), effectNumber(0, 100, e.shadowAlpha));
    form->addRow(QStringLiteral("水平偏移"), effectNumber(-20, 20, e.shadowOffsetX));
    form->addRow(QStringLiteral("垂直偏移"), effectNumber(-20, 20, e.shadowOffsetY));
    form->addRow(QStringLiteral("颜色"), colourButton(e.shadowColor));
    return box;
}

QGroupBox *FontEffectDialog::createGradientBox()
{
    StoredTextEffect &e = m_value.effect;
    auto *box = new QGroupBox(QStringLiteral("渐变"), this);
    auto *form = new QFormLayout(box);
    form->addRow(effectCheck(QStringLiteral("渐变色"), e.gradual));
    form->addRow(QStringLiteral("起始颜色"), colourButton(e.gradualStartColor));
    form->addRow(QStringLiteral("结束颜色"), colourButton(e.gradualEndColor));
    // The chosen index is stored as gradualStyle, so the order of these six entries is the stored
    // numbering.
    form->addRow(QStringLiteral("方向"),
                 effectChoice({QStringLiteral("从左到右"), QStringLiteral("从右到左"),
                               QStringLiteral("从上到下"), QStringLiteral("从下到上"),
                               QStringLiteral("从中间到左右"), QStringLiteral("从中间到上下")},
                              e.gradualStyle));
    return box;
}

QGroupBox *FontEffectDialog::createTextureBox()
{
    StoredTextEffect &e = m_value.effect;
    auto *box = new QGroupBox(QStringLiteral("纹理"), this);
    auto *form = new QFormLayout(box);
    form->addRow(effectCheck(QStringLiteral("纹理填充"), e.texture));
    // Likewise, the index of these four entries is stored as textureMode.
    form->addRow(QStringLiteral("方式"), effectChoice({QStringLiteral("平铺"), QStringLiteral("拉伸"),
                                                       QStringLiteral("居中"), QStringLiteral("正常")},
                                                      e.textureMode));
    m_textureLabel = new QLabel(this);
    auto *pick = new QPushButton(QStringLiteral("选择图片..."), this);
    auto *clear = new QPushButton(QStringLiteral("清除图片"), this);
    connect(pick, &QPushButton::clicked, this, &FontEffectDialog::chooseTexture);
    // Clearing stores a null image, which refresh shows as the none marker.
    connect(clear, &QPushButton::clicked, this, [this] { setTexturePicture(QImage()); });
    auto *pictureRow = new QHBoxLayout;
    pictureRow->addWidget(m_textureLabel, 1);
    pictureRow->addWidget(pick);
    pictureRow->addWidget(clear);
    form->addRow(QStringLiteral("图片"), pictureRow);
    return box;
}

QGroupBox *FontEffectDialog::createOtherEffectsBox()
{
    StoredTextEffect &e = m_value.effect;
    auto *box = new QGroupBox(QStringLiteral("其他效果"), this);
    auto *form = new QFormLayout(box);
    form->addRow(QStringLiteral("不透明度"), effectNumber(0, 100, e.alpha));
    form->addRow(QStringLiteral("模糊"), effectNumber(0, 100, e.blur));
    // Noise alone runs to 255, and the angle runs from -360 to 360.
    form->addRow(QStringLiteral("噪声"), effectNumber(0, 255, e.noise));
    form->addRow(QStringLiteral("喷溅"), effectNumber(0, 100, e.spray));
    form->addRow(QStringLiteral("旋转角度"), effectNumber(-360, 360, e.angle));
    form->addRow(effectCheck(QStringLiteral("空心字"), e.outline));
    form->addRow(effectCheck(QStringLiteral("水平镜像"), e.horzMirror));
    form->addRow(effectCheck(QStringLiteral("垂直镜像"), e.vertMirror));
    return box;
}

QLabel *FontEffectDialog::createPreview()
{
    m_preview = new QLabel(this);
    // The minimum size is also the size of the pixmap that refresh paints.
    m_preview->setMinimumSize(560, 120);
    m_preview->setAlignment(Qt::AlignCenter);
    return m_preview;
}

QDialogButtonBox *FontEffectDialog::createButtons()
{
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    return buttons;
}

QCheckBox *FontEffectDialog::effectCheck(const QString &text, bool &field)
{
    auto *box = new QCheckBox(text, this);
    box->setChecked(field);
    connect(box, &QCheckBox::toggled, this, [this, &field](bool on) {
        field = on;
        refresh();
    });
    return box;
}

QSpinBox *FontEffectDialog::effectNumber(int min, int max, int &field)
{
    auto *box = new QSpinBox(this);
    box->setRange(min, max);
    // setValue runs before connect, so clamping changes only what is shown. For example, a stored
    // blur of 150 shows as 100 but stays 150 unless the user edits it.
    box->setValue(std::clamp(field, min, max));
    connect(box, &QSpinBox::valueChanged, this, [this, &field](int v) {
        field = v;
        refresh();
    });
    return box;
}

QComboBox *FontEffectDialog::effectChoice(const QStringList &items, int &field)
{
    auto *box = new QComboBox(this);
    box->addItems(items);
    // An index out of range works the same way: -1 shows the first of the six directions and 9
    // shows the last, without being written back.
    box->setCurrentIndex(std::clamp(field, 0, int(items.size()) - 1));
    connect(box, &QComboBox::currentIndexChanged, this, [this, &field](int i) {
        field = i;
        refresh();
    });
    return box;
}

QPushButton *FontEffectDialog::colourButton(qint32 &colour)
{
    auto *button = new QPushButton(this);
    paintSwatch(button, colour);
    connect(button, &QPushButton::clicked, this, [this, button, &colour] {
        // An invalid colour means the colour dialog was cancelled, so nothing changes.
        const QColor chosen = QColorDialog::getColor(paint::boardColor(colour), this);
        if (!chosen.isValid())
            return;
        // The colour is stored in the board's integer form, and the swatch is then repainted from
        // that stored value.
        colour = paint::boardColorValue(chosen);
        paintSwatch(button, colour);
        refresh();
    });
    return button;
}

// The font dialog lists installed families only: it gets the font as it is drawn (宋体 as the family that
// stands in for it), and only what the user changes there is taken back, so that a stored Windows name,
// its size and its style stay exactly as they are when the dialog is confirmed unchanged.
void FontEffectDialog::chooseFont()
{
    StoredFont &font = m_value.font;
    StoredFont drawn = font;
    drawn.name = paint::drawingFamilyFor(font.name);
    QFontDialog dialog(toQFont(drawn), this);
    // This is read before exec, so the comparisons below are against what the dialog itself showed
    // for the drawn font, not against toQFont(drawn).
    const QFont shown = dialog.currentFont();
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QFont chosen = dialog.selectedFont();
    if (chosen.family() != shown.family())
        font.name = chosen.family();
    // A point size of zero or less is ignored. Any other new size is kept within kMinFontSize to
    // kMaxFontSize.
    if (chosen.pointSize() != shown.pointSize() && chosen.pointSize() > 0)
        font.size = std::clamp(chosen.pointSize(), kMinFontSize, kMaxFontSize);
    const auto take = [](bool chosenValue, bool shownValue, bool &stored) {
        if (chosenValue != shownValue)
            stored = chosenValue;
    };
    take(chosen.bold(), shown.bold(), font.style.bold);
    take(chosen.italic(), shown.italic(), font.style.italic);
    take(chosen.underline(), shown.underline(), font.style.underline);
    take(chosen.strikeOut(), shown.strikeOut(), font.style.strikeOut);
    refresh();
}

void FontEffectDialog::chooseTexture()
{
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("选择纹理图片"), QString(),
                                                      QStringLiteral("图片 (*.jpg *.jpeg *.bmp *.png)"));
    if (file.isEmpty())
        return;
    QString error;
    // A null image means loading failed. The warning then shows the reason from error, and the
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
    // The label shows the picture as width x height, for example "640 x 480", or the none marker
    // when no picture is set.
    m_textureLabel->setText(m_value.texturePicture.isNull() ? QStringLiteral("(无)")
                                                            : QStringLiteral("%1 x %2")
                                                                  .arg(m_value.texturePicture.width())
                                                                  .arg(m_value.texturePicture.height()));
    QPixmap preview(m_preview->minimumSize());
    // The preview is painted over a fixed light blue, not over the board's own background.
    preview.fill(QColor(0xA6, 0xCA, 0xF0));
    QPainter painter(&preview);
    // m_value is passed whole, so the font, colour, effects and texture picture are all previewed
    // through the same paintElementText used elsewhere.
    paintElementText(painter, preview.rect(), m_sample, m_value, Qt::AlignCenter);
    painter.end();
    m_preview->setPixmap(preview);
}

} // namespace qlkb::board
