#include "ui/toolbar/ZoomMenu.h"

#include "editor/Editor.h"
#include "ui/controls/MenuPanel.h"
#include "ui/foundation/AppIcons.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"
#include "ui/foundation/Derived.h"

#include <QMenu>
#include <QPainter>
#include <QPointer>

namespace pelto {

ZoomMenu::ZoomMenu(Editor& editor, MenuPanel::Session& menus, Options options, QWidget* parent)
    : QAbstractButton(parent), editor_(editor), menus_(menus), options_(std::move(options)) {
    setFocusPolicy(Qt::NoFocus);
    setToolTip(QStringLiteral("Zoom and view options"));
    state_ = std::make_unique<Derived<ToolbarSnapshot>>(
        editor, DerivedTriggers{.on = {EditorTick::viewOptions}, .deferred = {EditorTick::selection}},
        [](const Editor& e) { return ToolbarSnapshot::make(e); });
    connect(state_.get(), &DerivedBase::valueChanged, this, [this] {
        updateGeometry();
        update();
    });
    connect(this, &QAbstractButton::clicked, this, [this] { open(); });
}

ZoomMenu::~ZoomMenu() {
    if (menu_)
        menus_.closeAll();
}

const ToolbarSnapshot& ZoomMenu::snapshot() const {
    return state_->value();
}

QString ZoomMenu::label() const {
    return QString::number(snapshot().zoom) + QLatin1Char('%');
}

QSize ZoomMenu::sizeHint() const {
    const QFontMetrics metrics(DS::Font::numeric().font());
    const int chevron = static_cast<int>(AppIcons::side(DS::Icon::xs().size()));
    return {8 + metrics.horizontalAdvance(label()) + 4 + chevron + 8, 32};
}

std::vector<std::optional<DarkMenu::Item>> ZoomMenu::items(const ToolbarSnapshot& s) {
    const QPointer<Editor> editor(&editor_);
    const auto run = [editor](std::function<void(Editor&)> body) {
        return [editor, body = std::move(body)] {
            if (editor)
                body(*editor);
        };
    };
    using Item = DarkMenu::Item;
    const bool snapToGuides = options_.snapToLayoutGrids && options_.snapToLayoutGrids();
    const std::function<void(bool)> setSnapToGuides = options_.setSnapToLayoutGrids;
    const std::function<bool()> getSnapToGuides = options_.snapToLayoutGrids;
    return {
        Item{.title = QStringLiteral("Zoom in"),
             .shortcut = QStringLiteral("⌘+"),
             .action = run([](Editor& e) { e.zoomStep(1); })},
        Item{.title = QStringLiteral("Zoom out"),
             .shortcut = QStringLiteral("⌘-"),
             .action = run([](Editor& e) { e.zoomStep(-1); })},
        Item{.title = QStringLiteral("Zoom to fit"),
             .shortcut = QStringLiteral("⇧1"),
             .action = run([](Editor& e) { e.zoomToFitAll(); })},
        Item{.title = QStringLiteral("Zoom to selection"),
             .shortcut = QStringLiteral("⇧2"),
             .enabled = s.selectionCount > 0,
             .action = run([](Editor& e) { e.zoomToSelection(); })},
        Item{.title = QStringLiteral("Zoom to 50%"), .action = run([](Editor& e) { e.zoom(0.5); })},
        Item{.title = QStringLiteral("Zoom to 100%"),
             .shortcut = QStringLiteral("⌘0"),
             .action = run([](Editor& e) { e.zoom(1); })},
        Item{.title = QStringLiteral("Zoom to 200%"), .action = run([](Editor& e) { e.zoom(2); })},
        std::nullopt,
        // Each switch inverts what the editor holds when it is picked, not what the menu showed.
        Item{.title = QStringLiteral("Pixel grid"),
             .shortcut = QStringLiteral("⌘'"),
             .checked = s.pixelGrid,
             .action = run([](Editor& e) { e.setShowPixelGrid(!e.showPixelGrid()); })},
        Item{.title = QStringLiteral("Snap to pixel grid"),
             .shortcut = QStringLiteral("⇧⌘'"),
             .checked = s.snapPixel,
             .action = run([](Editor& e) { e.setSnapToPixelGrid(!e.snapToPixelGrid()); })},
        Item{.title = QStringLiteral("Snap to objects"),
             .checked = s.snapObjects,
             .action = run([](Editor& e) { e.setSnapToObjects(!e.snapToObjects()); })},
        Item{.title = QStringLiteral("Layout guides"),
             .shortcut = QStringLiteral("⇧G"),
             .checked = s.layoutGrids,
             .action = run([](Editor& e) { e.setShowLayoutGrids(!e.showLayoutGrids()); })},
        Item{.title = QStringLiteral("Snap to layout guides"),
             .checked = snapToGuides,
             .action =
                 [getSnapToGuides, setSnapToGuides] {
                     if (getSnapToGuides && setSnapToGuides)
                         setSnapToGuides(!getSnapToGuides());
                 }},
        Item{.title = QStringLiteral("Rulers"),
             .shortcut = QStringLiteral("⇧R"),
             .checked = s.rulers,
             .action = run([](Editor& e) { e.setShowRulers(!e.showRulers()); })},
        Item{.title = QStringLiteral("Outlines"),
             .shortcut = QStringLiteral("⌘Y"),
             .checked = s.outline,
             .action = run([](Editor& e) { e.setOutlineMode(!e.outlineMode()); })},
    };
}

void ZoomMenu::open() {
    menus_.closeAll(); // before the menu it may show goes
    menu_ = DarkMenu::menu(items(ToolbarSnapshot::make(editor_)));
    DarkMenu::popUpBelow(menus_, *menu_, this, 4);
}

void ZoomMenu::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Appearance look = appearanceOf(palette());
    const QFont font = DS::Font::numeric().font();
    const QFontMetrics metrics(font);
    const QString text = label();
    painter.setFont(font);
    painter.setPen(DS::Color::text.resolve(look));
    const int w = metrics.horizontalAdvance(text);
    painter.drawText(QRect(8, 0, w + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text);
    const double side = AppIcons::side(DS::Icon::xs().size());
    AppIcons::paint(painter, "chevron-bottom", QRectF(8 + w + 4, (height() - side) / 2, side, side),
                    DS::Color::textSecondary.resolve(look));
}

} // namespace pelto
