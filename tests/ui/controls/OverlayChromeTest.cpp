// The overlay chrome: the header's close button and its pinning over a scrolling list, the search row
// and its clear button, the tab strip, the dark context-menu area, the stand-alone card; pictures of a
// dressed overlay in light and dark.

#include "ui/controls/OverlayChrome.h"
#include "ui/controls/FormTextField.h"
#include "ui/controls/MenuPanel.h"
#include "ui/controls/OverlayController.h"
#include "ui/controls/OverlayHost.h"
#include "ui/controls/OverlayManager.h"
#include "ui/controls/PanelBackground.h"

#include "editor/EditorClock.h"
#include "ui/foundation/DSColor.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace overlaychrometest {

using namespace pelto;

struct Fixture {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    OverlayManager manager{clock};
    QWidget window;
    QPushButton* button = new QPushButton(QStringLiteral("Fill"), &window);
    OverlayHost* host = new OverlayHost(manager, *button, 240, OverlayPlacement::below);
    OverlayHeader* header = nullptr;
    OverlaySearchRow* search = nullptr;
    OverlayTabs* tabs = nullptr;

    explicit Fixture(int rows = 4, bool dark = false) {
        window.setGeometry(0, 0, 600, 500);
        if (dark) {
            QPalette palette = window.palette();
            palette.setColor(QPalette::Window, QColor(0x1A, 0x1A, 0x1A));
            window.setPalette(palette);
        }
        button->setGeometry(20, 20, 80, 24);
        host->content = [this, rows] {
            auto content = std::make_unique<QWidget>();
            auto* layout = new QVBoxLayout(content.get());
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(0);
            header = new OverlayHeader(QStringLiteral("<b>Fill</b> & stroke"));
            tabs = new OverlayTabs({{0, QStringLiteral("Solid")}, {1, QStringLiteral("Gradient")}}, 0);
            search = new OverlaySearchRow(QStringLiteral("Search"), false);
            layout->addWidget(header);
            layout->addWidget(tabs);
            layout->addWidget(search);
            for (int i = 0; i < rows; ++i) {
                auto* row = new QWidget;
                row->setFixedHeight(32);
                layout->addWidget(row);
            }
            return content;
        };
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        host->setPresented(true);
        clock->runDue();
        QCoreApplication::sendPostedEvents();
    }
    [[nodiscard]] bool isOpen() const {
        return host->controller() != nullptr && host->controller()->isOpen();
    }
    [[nodiscard]] QScrollArea& scroll() const { return *host->controller()->panel()->scrollArea(); }
};

TEST(OverlayHeader, TheCloseButtonClosesItsOverlayAndNothingOutsideOne) {
    Fixture f;
    ASSERT_TRUE(f.isOpen());
    EXPECT_EQ(f.header->height(), OverlayHeader::rowHeight + 1);
    EXPECT_EQ(f.header->closeButton().size(), QSize(32, 32));
    EXPECT_EQ(f.header->closeButton().toolTip(), QStringLiteral("Close"));
    QTest::mouseClick(&f.header->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(f.isOpen());

    QWidget window;
    auto* header = new OverlayHeader(QStringLiteral("Alone"), nullptr, &window);
    window.show();
    QTest::mouseClick(&header->closeButton(), Qt::LeftButton); // does nothing, and does not fail
    EXPECT_TRUE(header->isVisible());
}

TEST(PlainIconButton, AHelpTextThatLooksLikeMarkupShowsAsWritten) {
    for (const QString& help : {QStringLiteral("Close"), QStringLiteral("<b>Frame</b> & 1")}) {
        const PlainIconButton button(QStringLiteral("cross-large"), 12, 32, help);
        QTextDocument shown;
        if (Qt::mightBeRichText(button.toolTip())) {
            shown.setHtml(button.toolTip());
        } else {
            shown.setPlainText(button.toolTip());
        }
        EXPECT_EQ(shown.toPlainText(), help);
    }
}

TEST(OverlayHeader, StaysPinnedWhileTheListScrollsAndGoesBackWithIt) {
    Fixture f(60);
    QScrollBar* bar = f.scroll().verticalScrollBar();
    ASSERT_GT(bar->maximum(), 200) << "the list is taller than the window";
    const auto topInViewport = [&f] { return f.header->mapTo(f.scroll().viewport(), QPoint(0, 0)).y(); };
    EXPECT_EQ(topInViewport(), 0);
    for (const int value : {40, 200, bar->maximum()}) {
        bar->setValue(value);
        EXPECT_EQ(OverlaySticky::shift(*f.header), value);
        EXPECT_EQ(topInViewport(), 0) << value;
    }
    // Drawn above the rows scrolling beneath it: its rule and panel colour are at the viewport's top.
    const QImage shot = f.scroll().viewport()->grab().toImage();
    EXPECT_EQ(shot.pixelColor(100, OverlayHeader::rowHeight).rgb(), DS::Color::border.light().rgb());
    bar->setValue(0);
    EXPECT_EQ(OverlaySticky::shift(*f.header), 0);
    EXPECT_EQ(f.header->y(), 0);
    EXPECT_EQ(f.tabs->y(), OverlayHeader::rowHeight + 1) << "the rows keep their places";
}

TEST(OverlaySearchRow, TheClearButtonFollowsTheTextAndKeysDriveTheList) {
    Fixture f;
    std::vector<QString> log;
    f.search->onChange = [&log](const QString& t) { log.push_back("change " + t); };
    f.search->onMove = [&log](int step) { log.push_back("move " + QString::number(step)); };
    f.search->onSubmit = [&log] { log.push_back(QStringLiteral("submit")); };
    f.search->field().setFocus();
    EXPECT_FALSE(f.search->clearButton().isVisible());
    QTest::keyClick(&f.search->field(), Qt::Key_R);
    EXPECT_TRUE(f.search->clearButton().isVisible()) << "from the first typed character";
    EXPECT_EQ(f.search->clearButton().toolTip(), QStringLiteral("Clear search"));
    QTest::keyClick(&f.search->field(), Qt::Key_Down);
    QTest::keyClick(&f.search->field(), Qt::Key_Up);
    QTest::keyClick(&f.search->field(), Qt::Key_Return);
    QTest::mouseClick(&f.search->clearButton(), Qt::LeftButton);
    EXPECT_EQ(log, (std::vector<QString>{"change r", "move 1", "move -1", "submit", "change "}));
    EXPECT_FALSE(f.search->clearButton().isVisible());
    EXPECT_TRUE(f.search->field().text().isEmpty());
    f.search->setText(QStringLiteral("blue"));
    EXPECT_TRUE(f.search->clearButton().isVisible());
    QTest::keyClick(&f.search->field(), Qt::Key_Escape);
    EXPECT_FALSE(f.isOpen()) << "Esc in the search field closes the overlay";
}

TEST(OverlayTabs, AClickSelectsTheTabUnderIt) {
    Fixture f;
    std::vector<int> chosen;
    f.tabs->onSelect = [&chosen, &f](int tab) {
        chosen.push_back(tab);
        f.tabs->setSelection(tab);
    };
    const QRect second = f.tabs->tabRect(1);
    EXPECT_EQ(second.height(), OverlayTabs::tabHeight);
    EXPECT_EQ(second.x(), f.tabs->tabRect(0).right() + 1 + OverlayTabs::spacing);
    QTest::mouseClick(f.tabs, Qt::LeftButton, {}, second.center());
    // Between the tabs: nothing.
    QTest::mouseClick(f.tabs, Qt::LeftButton, {},
                      QPoint(f.tabs->tabRect(0).right() + 1, second.center().y()));
    EXPECT_EQ(chosen, std::vector<int>{1});
    // The selected tab sits on the field colour; the other does not.
    const QImage shot = f.tabs->grab().toImage();
    EXPECT_EQ(shot.pixelColor(second.x() + 3, second.center().y()).rgb(), DS::Color::field.light().rgb());
    EXPECT_NE(shot.pixelColor(f.tabs->tabRect(0).x() + 3, second.center().y()).rgb(),
              DS::Color::field.light().rgb());
}

class Row final : public QWidget {
public:
    using QWidget::QWidget;
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

TEST(DarkContextMenuArea, OpensOnARightOrMetaClickAndLetsPlainClicksThrough) {
    auto clock = std::make_shared<FakeClock>();
    MenuPanel::Session menus(clock);
    QWidget window;
    window.resize(300, 200);
    auto* row = new Row(&window);
    row->setGeometry(10, 10, 200, 32);
    bool empty = false;
    int builds = 0;
    new DarkContextMenuArea(menus, *row, [&empty, &builds] {
        ++builds;
        std::vector<std::optional<DarkMenu::Item>> items;
        if (!empty) {
            items.push_back(DarkMenu::Item{.title = QStringLiteral("Rename")});
            items.push_back(std::nullopt);
            items.push_back(DarkMenu::Item{.title = QStringLiteral("Delete")});
        }
        return items;
    });
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(row->presses, 1);
    EXPECT_EQ(builds, 0);
    EXPECT_FALSE(menus.isOpen());
    QTest::mouseClick(row, Qt::RightButton, {}, QPoint(20, 10));
    EXPECT_TRUE(menus.isOpen());
    EXPECT_EQ(row->presses, 1) << "the menu's press does not reach the row";
    menus.closeAll();
    QTest::mouseClick(row, Qt::LeftButton, Qt::MetaModifier, QPoint(20, 10));
    EXPECT_TRUE(menus.isOpen());
    menus.closeAll();
    empty = true;
    QTest::mouseClick(row, Qt::RightButton, {}, QPoint(20, 10));
    EXPECT_FALSE(menus.isOpen()) << "no items, no menu";
    EXPECT_EQ(builds, 3);
}

TEST(OverlayCard, DrawsACardWithItsShadowInAWindow) {
    QWidget window;
    window.resize(400, 300);
    auto content = std::make_unique<QWidget>();
    content->setFixedHeight(80);
    auto* card = new OverlayCard(240, std::move(content), &window);
    card->adjustSize();
    window.show();
    EXPECT_EQ(card->cardRect().size(), QSize(240, 82));
    const QImage shot = card->grab().toImage();
    const QRect r = card->cardRect();
    EXPECT_EQ(shot.pixelColor(r.center()).rgb(), DS::Color::panel.light().rgb());
    // Shadow below the card is darker than the one above it (it falls 4 down).
    const int below = qGray(shot.pixel(r.center().x(), r.bottom() + 3));
    const int above = qGray(shot.pixel(r.center().x(), r.top() - 3));
    EXPECT_LT(below, above);
    EXPECT_LT(below, 255);
}

TEST(PanelBackground, DrawsTheOpaqueColourItsMaterialStandsFor) {
    for (const bool dark : {false, true}) {
        QWidget window;
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, dark ? QColor(0x22, 0x22, 0x22) : QColor(0xEC, 0xEC, 0xEC));
        window.setPalette(palette);
        window.resize(100, 100);
        auto* background = new PanelBackground(PanelBackground::Material::windowBackground, &window);
        background->setGeometry(0, 0, 100, 100);
        window.show();
        EXPECT_EQ(background->grab().toImage().pixelColor(50, 50).rgb(),
                  palette.color(QPalette::Window).rgb());
        background->setMaterial(PanelBackground::Material::menu);
        EXPECT_EQ(background->grab().toImage().pixelColor(50, 50).rgb(),
                  (dark ? DS::Color::menu.dark() : DS::Color::menu.light()).rgb());
    }
}

TEST(OverlayChromePictures, ADressedOverlayInLightAndDark) {
    QDir().mkpath(QStringLiteral(PELTO_UI_PICTURES));
    for (const bool dark : {false, true}) {
        Fixture f(3, dark);
        f.search->setText(QStringLiteral("blue"));
        const QImage shot = f.window.grab(QRect(0, 0, 300, 320)).toImage();
        // The title is plain text: the angle brackets show as they are.
        const auto* title = f.header->findChild<QLabel*>();
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->textFormat(), Qt::PlainText);
        EXPECT_EQ(title->text(), QStringLiteral("<b>Fill</b> & stroke"));
        // Its ink and the search text's follow the appearance of the window they were moved into.
        for (QWidget* w : {static_cast<QWidget*>(f.header), static_cast<QWidget*>(&f.search->field())}) {
            const QImage ink = w->grab(QRect(0, 0, w->width() / 2, w->height())).toImage();
            int extreme = dark ? 0 : 255;
            for (int y = 0; y < ink.height(); ++y) {
                for (int x = 0; x < ink.width(); ++x) {
                    const int l = qGray(ink.pixel(x, y));
                    extreme = dark ? std::max(extreme, l) : std::min(extreme, l);
                }
            }
            EXPECT_TRUE(dark ? extreme > 200 : extreme < 90) << "dark: " << dark << ", extreme " << extreme;
        }
        shot.save(QStringLiteral(PELTO_UI_PICTURES "/overlay-chrome-%1.png").arg(dark ? "dark" : "light"));
    }
}

} // namespace overlaychrometest
