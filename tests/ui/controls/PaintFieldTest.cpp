// The one-line paint field: what reaches its owner from the hex text (Return, Tab, Esc, unchanged
// text), the swatch and a text label, and the opacity field; what is laid out without the optional
// parts; the focus outline and the active swatch in the pixels.

#include "ui/controls/PaintField.h"

#include "ui/controls/FieldTextField.h"
#include "ui/controls/IconButton.h"
#include "ui/controls/NumberField.h"
#include "ui/foundation/DSColor.h"

#include <QApplication>
#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

namespace paintfieldtest {

using namespace pelto;

struct Host {
    QWidget window;
    PaintField* field = nullptr;
    QLineEdit* other = nullptr;
    std::vector<QString> commits;
    int swatchClicks = 0;
    std::vector<std::pair<NumberEdit::Phase, double>> opacity;

    explicit Host(PaintField::Label label, std::optional<double> opacityValue = 100,
                  QWidget* token = nullptr) {
        window.setGeometry(0, 0, 300, 120);
        label.onCommit =
            label.kind == PaintField::Label::Kind::hex
                ? std::function<void(const QString&)>([this](const QString& t) { commits.push_back(t); })
                : nullptr;
        field = new PaintField(
            {.paint = Paint::solid(RGBA{1, 0, 0, 1}, 1),
             .label = std::move(label),
             .opacity = opacityValue,
             .onSwatch = [this] { ++swatchClicks; },
             .onOpacity = [this](const NumberEdit& e) { opacity.emplace_back(e.phase, e(50)); }},
            token, &window);
        field->setGeometry(10, 10, 240, PaintField::height);
        other = new QLineEdit(&window);
        other->setGeometry(10, 60, 100, 24);
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        other->setFocus(); // activation focuses the first field of the chain
        QApplication::processEvents();
    }
    FieldTextField& hex() const { return *field->hexField(); }
    void focusHex() const {
        QTest::mouseClick(&hex(), Qt::LeftButton, {}, QPoint(10, 16));
        QApplication::processEvents();
    }
    void type(const QString& text) const {
        hex().selectAll();
        QTest::keyClicks(&hex(), text);
    }
};

TEST(PaintField, HexTextReachesTheOwnerOnlyWhenChangedAndCommitted) {
    struct Case {
        const char* label;
        QString typed;
        Qt::Key key;
        std::vector<QString> expected;
    };
    const Case cases[] = {
        {"Return commits the typed text as typed",
         QStringLiteral(" ff000080"),
         Qt::Key_Return,
         {QStringLiteral(" ff000080")}},
        {"Tab commits and moves on", QStringLiteral("00FF00"), Qt::Key_Tab, {QStringLiteral("00FF00")}},
        {"Esc restores without committing", QStringLiteral("00FF00"), Qt::Key_Escape, {}},
        {"the shown text again commits nothing", QStringLiteral("FF0000"), Qt::Key_Return, {}},
    };
    for (const Case& c : cases) {
        Host h(PaintField::Label::hex(QStringLiteral("FF0000"), nullptr));
        h.focusHex();
        h.type(c.typed);
        QTest::keyClick(QApplication::focusWidget(), c.key);
        QApplication::processEvents();
        EXPECT_EQ(h.commits, c.expected) << c.label;
        EXPECT_EQ(h.hex().text(), QStringLiteral("FF0000")) << c.label << ": the owner's text shows again";
        EXPECT_EQ(h.swatchClicks, 0) << c.label << ": the hex text never opens the editor";
    }
}

TEST(PaintField, LeavingTheHexFieldCommitsAndDropsTheOutline) {
    Host h(PaintField::Label::hex(QStringLiteral("FF0000"), nullptr));
    EXPECT_FALSE(h.field->isOutlined());
    h.focusHex();
    EXPECT_TRUE(h.field->isOutlined());
    h.type(QStringLiteral("123"));
    QTest::mouseClick(h.other, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(h.commits, std::vector<QString>{QStringLiteral("123")});
    EXPECT_FALSE(h.field->isOutlined());
}

TEST(PaintField, SwatchAndTextLabelBothAskForTheEditor) {
    Host h(PaintField::Label::plain(QStringLiteral("Brand/Primary/A very long token name that cannot fit"),
                                    QColor(0x9747FF)));
    ASSERT_EQ(h.field->hexField(), nullptr);
    ASSERT_NE(h.field->textLabel(), nullptr);
    QTest::mouseClick(&h.field->swatch(), Qt::LeftButton, {}, QPoint(2, 2)); // the padding is a target too
    QTest::mouseClick(h.field->textLabel(), Qt::LeftButton, {},
                      QPoint(h.field->textLabel()->width() - 2, 16));
    EXPECT_EQ(h.swatchClicks, 2);
}

TEST(PaintField, OptionalPartsLeaveTheirWidthToTheLabel) {
    Host full(PaintField::Label::hex(QStringLiteral("FF0000"), nullptr), 100,
              new IconButton({.symbol = QStringLiteral("variables"), .size = 24}));
    Host bare(PaintField::Label::hex(QStringLiteral("FF0000"), nullptr), std::nullopt);
    ASSERT_NE(full.field->opacityField(), nullptr);
    EXPECT_FALSE(full.field->separatorRect().isEmpty());
    EXPECT_EQ(full.field->separatorRect().width(), 1);
    EXPECT_EQ(full.field->tokenButton()->geometry().right() + 1, full.field->separatorRect().left());
    EXPECT_EQ(bare.field->opacityField(), nullptr);
    EXPECT_TRUE(bare.field->separatorRect().isEmpty());
    EXPECT_EQ(bare.field->tokenButton(), nullptr);
    EXPECT_EQ(full.field->labelRect().width() + 24 + PaintField::opacityWidth + 1,
              bare.field->labelRect().width());
}

TEST(PaintField, OpacityEditsGoToTheOwnerAsPercentages) {
    Host h(PaintField::Label::hex(QStringLiteral("FF0000"), nullptr), 25);
    NumberField& field = *h.field->opacityField();
    EXPECT_EQ(field.shownText(), QStringLiteral("25"));
    field.commit(QStringLiteral("40"));
    ASSERT_EQ(h.opacity.size(), 1u);
    EXPECT_EQ(h.opacity[0].first, NumberEdit::Phase::commit);
    EXPECT_DOUBLE_EQ(h.opacity[0].second, 40);
    field.textField().setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(h.field->isOutlined()) << "the opacity field's focus outlines the whole field";
}

TEST(PaintField, ActiveSwatchAndFocusOutlineInThePixels) {
    Host h(PaintField::Label::hex(QStringLiteral("FF0000"), nullptr));
    const Appearance look = appearanceOf(h.field->palette());
    auto at = [&](QPoint p) { return h.field->grab().toImage().pixelColor(p); };
    const QPoint corner(h.field->swatch().x() + 1, h.field->swatch().y() + 11);
    EXPECT_EQ(at(corner), DS::Color::field.resolve(look));
    PaintField::Options active = h.field->options();
    active.swatchActive = true;
    h.field->setOptions(active);
    EXPECT_EQ(at(corner), DS::Color::selection.resolve(look));
    const QPoint edge(120, 0);
    EXPECT_NE(at(edge), DS::Color::accent.resolve(look));
    h.focusHex();
    EXPECT_EQ(at(edge), DS::Color::accent.resolve(look));
    QDir().mkpath(QStringLiteral(PELTO_UI_PICTURES));
    for (const double ratio : {1.0, 2.0}) {
        QImage image(h.field->size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::white);
        h.field->render(&image);
        image.save(QStringLiteral(PELTO_UI_PICTURES "/paint-field@%1x.png").arg(int(ratio)));
    }
}

} // namespace paintfieldtest
