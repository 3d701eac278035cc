#include "ui/left/LeftPanel.h"

#include "editor/Editor.h"
#include "ui/controls/ClickArea.h"
#include "ui/controls/ControlPaint.h"
#include "ui/controls/IconButton.h"
#include "ui/controls/MenuPanel.h"
#include "ui/foundation/AppIcons.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"
#include "ui/foundation/PanelEditing.h"
#include "ui/left/AssetsView.h"
#include "ui/left/FindBar.h"
#include "ui/left/LayerListView.h"
#include "ui/left/LayerTree.h"
#include "ui/left/LayerTreeModel.h"
#include "ui/left/PagesSection.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QSettings>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <array>

namespace pelto {

namespace {

constexpr std::array<std::pair<LeftPanel::Tab, std::string_view>, 4> tabNames{{
    {LeftPanel::Tab::pages, "pages"},
    {LeftPanel::Tab::layers, "layers"},
    {LeftPanel::Tab::assets, "assets"},
    {LeftPanel::Tab::theme, "theme"},
}};

/// Announces a new stored tab to every open panel of the process.
class TabSetting final : public QObject {
    Q_OBJECT
public:
    static TabSetting& instance() {
        static auto* setting = new TabSetting;
        return *setting;
    }
Q_SIGNALS:
    void changed(int tab);
};

class Divider final : public QWidget {
public:
    explicit Divider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), DS::Color::border.resolve(appearanceOf(palette())));
    }
};

/// The document name with a chevron: the main-menu button.
class MainMenuButton final : public ClickArea {
public:
    std::function<void()> action;
    explicit MainMenuButton(QWidget* parent) : ClickArea(parent) {
        setToolTip(QStringLiteral("Main menu"));
        setFixedHeight(32);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    void setTitle(const QString& title) {
        if (title == title_) {
            return;
        }
        title_ = title;
        updateGeometry();
        update();
    }
    [[nodiscard]] QSize sizeHint() const override {
        const QFontMetrics metrics(DS::Font::title().font());
        return {8 + metrics.horizontalAdvance(title_) + 8 + 12 + 8, 32};
    }
    [[nodiscard]] QSize minimumSizeHint() const override { return {48, 32}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Appearance look = appearanceOf(palette());
        if (isHovering()) {
            QPainterPath back;
            back.addRoundedRect(QRectF(rect()), DS::Radius::md, DS::Radius::md);
            painter.fillPath(back, DS::Color::field.resolve(look));
        }
        const double chevron = AppIcons::side(DS::Icon::sm().size());
        const double textWidth = std::max(width() - 8 - 8 - chevron - 8, 0.0);
        painter.setFont(DS::Font::title().font());
        painter.setPen(DS::Color::text.resolve(look));
        const QString shown =
            painter.fontMetrics().elidedText(title_, Qt::ElideRight, static_cast<int>(textWidth));
        painter.drawText(QRectF(8, 0, textWidth, height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
        const double x = 8 + painter.fontMetrics().horizontalAdvance(shown) + 8;
        AppIcons::paint(painter, "chevron-bottom", QRectF(x, (height() - chevron) / 2, chevron, chevron),
                        DS::Color::textSecondary.resolve(look));
    }
    void clicked() override {
        if (action) {
            action();
        }
    }

private:
    QString title_;
};

class TabButton final : public ClickArea {
public:
    TabButton(QString title, std::function<void()> action, QWidget* parent)
        : ClickArea(parent), title_(std::move(title)), action_(std::move(action)) {
        setToolTip(title_);
        setObjectName(QStringLiteral("PeltoLeftTab") + title_);
        setFixedHeight(32);
    }
    void setActive(bool active) {
        if (active != active_) {
            active_ = active;
            update();
        }
    }
    [[nodiscard]] QSize sizeHint() const override {
        return {QFontMetrics(DS::Font::bodyStrong().font()).horizontalAdvance(title_) + 16, 32};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Appearance look = appearanceOf(palette());
        if (active_) {
            QPainterPath back;
            back.addRoundedRect(QRectF(rect()), DS::Radius::md, DS::Radius::md);
            painter.fillPath(back, DS::Color::field.resolve(look));
        }
        painter.setFont(DS::Font::bodyStrong().font());
        painter.setPen((active_ ? DS::Color::text : DS::Color::textSecondary).resolve(look));
        painter.drawText(rect(), Qt::AlignCenter, title_);
    }
    void clicked() override { action_(); }

private:
    QString title_;
    std::function<void()> action_;
    bool active_ = false;
};

QLabel* plainLabel(const QString& text, const DSFont& font, const DSColor& colour, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font.font());
    followToken(*label, QPalette::WindowText, colour);
    return label;
}

} // namespace

std::string_view LeftPanel::toString(Tab tab) {
    return tabNames[static_cast<std::size_t>(tab)].second;
}

std::optional<LeftPanel::Tab> LeftPanel::tabFromString(std::string_view raw) {
    for (const auto& [tab, name] : tabNames) {
        if (name == raw) {
            return tab;
        }
    }
    return std::nullopt;
}

LeftPanel::Tab LeftPanel::storedTab() {
    const QSettings settings;
    const QString raw =
        settings.value(QString::fromLatin1(tabKey.data(), static_cast<qsizetype>(tabKey.size()))).toString();
    return tabFromString(raw.toStdString()).value_or(Tab::layers);
}

void LeftPanel::storeTab(Tab tab) {
    QSettings settings;
    const std::string_view name = toString(tab);
    settings.setValue(QString::fromLatin1(tabKey.data(), static_cast<qsizetype>(tabKey.size())),
                      QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
    Q_EMIT TabSetting::instance().changed(static_cast<int>(tab));
}

LeftPanel::LeftPanel(Editor& editor, MenuPanel::Session& menus, Options options, QWidget* parent)
    : QWidget(parent), editor_(editor), menus_(menus), options_(std::move(options)),
      tree_(std::make_unique<LayerTreeModel>(editor)), tab_(storedTab()) {
    setObjectName(QStringLiteral("PeltoLeftPanel"));
    setAutoFillBackground(true);
    followToken(*this, QPalette::Window, DS::Color::panel);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header
    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(8, 8, 8, 8);
    headerRow->setSpacing(8);
    auto* mainMenu = new MainMenuButton(header);
    mainMenu->setObjectName(QStringLiteral("PeltoMainMenuButton"));
    mainMenu->action = [this, mainMenu] {
        if (options_.showMainMenu) {
            options_.showMainMenu(*mainMenu);
        }
    };
    mainMenu_ = mainMenu;
    headerRow->addWidget(mainMenu, 0);
    viewOnly_ = plainLabel(QStringLiteral("View only"), DS::Font::body(), DS::Color::textSecondary, header);
    headerRow->addWidget(viewOnly_);
    headerRow->addStretch(1);
    headerRow->addWidget(
        new IconButton(IconButton::Options{.symbol = QStringLiteral("sidebar-simple-left-wide"),
                                           .help = QStringLiteral("Minimize UI  Ctrl+\\"),
                                           .size = 32,
                                           .action = [this] { editor_.setShowUI(!editor_.showUI()); }},
                       header));
    column->addWidget(header);
    column->addWidget(new Divider(this));

    // Tab bar
    auto* tabs = new QWidget(this);
    auto* tabRow = new QHBoxLayout(tabs);
    tabRow->setContentsMargins(8, 8, 8, 8);
    tabRow->setSpacing(2);
    for (const auto& [tab, title] : std::array<std::pair<Tab, const char*>, 4>{{{Tab::pages, "Pages"},
                                                                                {Tab::layers, "Layers"},
                                                                                {Tab::assets, "Assets"},
                                                                                {Tab::theme, "Theme"}}}) {
        auto* button = new TabButton(
            QString::fromLatin1(title), [t = tab] { storeTab(t); }, tabs);
        tabButtons_.push_back(button);
        tabRow->addWidget(button);
    }
    tabRow->addStretch(1);
    column->addWidget(tabs);
    column->addWidget(new Divider(this));

    // Bodies
    body_ = new QStackedWidget(this);
    pages_ = new PagesSection(editor_, menus_, body_);
    body_->addWidget(pages_);

    auto* layers = new QWidget(body_);
    auto* layersColumn = new QVBoxLayout(layers);
    layersColumn->setContentsMargins(0, 0, 0, 0);
    layersColumn->setSpacing(0);
    layersHeader_ = new QWidget(layers);
    layersHeader_->setFixedHeight(40);
    auto* layersRow = new QHBoxLayout(layersHeader_);
    layersRow->setContentsMargins(16, 0, 8, 0);
    layersRow->setSpacing(8);
    layersRow->addWidget(
        plainLabel(QStringLiteral("Layers"), DS::Font::bodyStrong(), DS::Color::text, layersHeader_));
    layersRow->addStretch(1);
    auto* find = new IconButton(IconButton::Options{.symbol = QStringLiteral("magnifying-glass"),
                                                    .help = QStringLiteral("Find layers  Ctrl+F"),
                                                    .size = 32,
                                                    .action = [this] { openSearch(); }},
                                layersHeader_);
    find->setObjectName(QStringLiteral("PeltoFindLayersButton"));
    layersRow->addWidget(find);
    auto* collapse = new IconButton(IconButton::Options{.symbol = QStringLiteral("text-indent-left"),
                                                        .help = QStringLiteral("Collapse layers"),
                                                        .size = 32,
                                                        .action = [this] { collapseLayers(); }},
                                    layersHeader_);
    collapse->setObjectName(QStringLiteral("PeltoCollapseLayersButton"));
    layersRow->addWidget(collapse);
    layersColumn->addWidget(layersHeader_);
    findBar_ = new FindBar(editor_, *tree_, menus_, layers);
    findBar_->onClose = [this] { closeSearch(); };
    findBar_->onRefused = options_.showMessage;
    findBar_->hide();
    layersColumn->addWidget(findBar_);
    findDivider_ = new Divider(layers);
    findDivider_->hide();
    layersColumn->addWidget(findDivider_);
    findResults_ = new FindResults(editor_, *tree_, layers);
    findResults_->hide();
    layersColumn->addWidget(findResults_, 0);
    list_ = new LayersList(*tree_, layers);
    list_->list().onContextMenu = [this](std::optional<int> row, QPoint at) {
        menus_.closeAll(); // before the menu it may show goes
        layerMenu_ = list_->list().contextMenu(row);
        menus_.popUp(*layerMenu_, nullptr, at, &list_->list(), 0);
    };
    layersColumn->addWidget(list_, 1);
    body_->addWidget(layers);

    assetsPage_ = new QWidget(body_);
    auto* assetsColumn = new QVBoxLayout(assetsPage_);
    assetsColumn->setContentsMargins(0, 0, 0, 0);
    body_->addWidget(assetsPage_);
    theme_ = options_.themeBody ? options_.themeBody() : new QWidget;
    theme_->setParent(body_);
    body_->addWidget(theme_);
    column->addWidget(body_, 1);

    // The list redraws on every change of the tree; the find views follow it.
    const auto listChanged = tree_->onChange;
    tree_->onChange = [this, listChanged] {
        if (listChanged) {
            listChanged();
        }
        refreshFind();
    };

    connect(&TabSetting::instance(), &TabSetting::changed, this,
            [this](int tab) { showTab(static_cast<Tab>(tab)); });
    connect(&editor_, &Editor::revisionPublished, this, [this] { refreshPages(); });
    connect(&editor_, &Editor::currentPagePublished, this, [this] { refreshPages(); });
    connect(&editor_, &Editor::canEditPublished, this, [this] { refreshPages(); });
    connect(&editor_, &Editor::filePathPublished, this, [this] { refreshPages(); });
    connect(&editor_, &Editor::selectionPublished, this,
            [this](const std::vector<NodeID>& selection) { selectionChanged(selection.empty()); });
    commands::EditorViewOptions& requests = commands::viewOptions(editor_);
    connect(&requests, &commands::EditorViewOptions::collapseLayersRequested, this,
            [this] { collapseLayers(); });
    connect(&requests, &commands::EditorViewOptions::findLayersRequested, this,
            [this](const commands::FindRequest& request) { findRequested(request); });

    const PagesSnapshot first = PagesSnapshot::make(editor_);
    mainMenu->setTitle(LayerTree::displayName(first.fileName));
    viewOnly_->setVisible(first.viewOnly);
    showTab(tab_);
}

LeftPanel::~LeftPanel() {
    // The bodies read the tree model and the find state, which are members and go before the
    // widget's children would: the bodies go first. (The menu session may be gone already: its
    // owner closes it before the panels.)
    delete body_;
}

void LeftPanel::showTab(Tab tab) {
    tab_ = tab;
    if (tab == Tab::assets && !assetsView_) {
        assetsView_ = new AssetsView(editor_, menus_, assetsPage_);
        assetsPage_->layout()->addWidget(assetsView_);
    } else if (tab != Tab::assets && assetsView_) {
        menus_.closeAll(); // a cell's menu may be open
        delete assetsView_;
        assetsView_ = nullptr;
    }
    body_->setCurrentIndex(static_cast<int>(tab));
    for (std::size_t i = 0; i < tabButtons_.size(); ++i) {
        static_cast<TabButton*>(tabButtons_[i])->setActive(static_cast<int>(i) == static_cast<int>(tab));
    }
}

void LeftPanel::refreshPages() {
    if (pagesQueued_) {
        return;
    }
    pagesQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            pagesQueued_ = false;
            PagesSnapshot snapshot = PagesSnapshot::make(editor_);
            static_cast<MainMenuButton*>(mainMenu_)->setTitle(LayerTree::displayName(snapshot.fileName));
            viewOnly_->setVisible(snapshot.viewOnly);
            pages_->setSnapshot(std::move(snapshot));
        },
        Qt::QueuedConnection);
}

void LeftPanel::collapseLayers() {
    tree_->collapseAll();
}

void LeftPanel::openSearch() {
    if (tab_ != Tab::layers) {
        storeTab(Tab::layers);
    }
    searching_ = true;
    layersHeader_->hide();
    findBar_->show();
    findDivider_->show();
    refreshFind();
    // The field takes the focus once it is on screen.
    QMetaObject::invokeMethod(
        this,
        [bar = QPointer<FindBar>(findBar_)] {
            if (bar) {
                bar->field().setFocus(Qt::OtherFocusReason);
            }
        },
        Qt::QueuedConnection);
}

void LeftPanel::closeSearch() {
    findBar_->reset();
    searching_ = false;
    findBar_->hide();
    findDivider_->hide();
    layersHeader_->show();
    refreshFind();
}

void LeftPanel::refreshFind() {
    findBar_->refresh();
    if (!searching_) {
        findResults_->hide();
        list_->show();
        return;
    }
    list_->setVisible(findResults_->refresh());
}

void LeftPanel::findRequested(const commands::FindRequest& request) {
    if (request.close) {
        closeSearch();
        return;
    }
    openSearch();
    if (request.query) {
        findBar_->setQuery(QString::fromStdString(*request.query));
    }
}

void LeftPanel::selectionChanged(bool empty) {
    if (tab_ == Tab::layers || empty) {
        return;
    }
    if (tab_ == Tab::pages || CanvasPick::inProgress) {
        storeTab(Tab::layers);
    }
}

} // namespace pelto

#include "LeftPanel.moc"
