#include "ui/tokens/ThemePanel.h"

#include "commands/ThemeCommands.h"
#include "commands/VariableCommands.h"
#include "core/document/styles/Variables.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"
#include "ui/controls/ControlPaint.h"
#include "ui/controls/DarkMenu.h"
#include "ui/controls/IconButton.h"
#include "ui/controls/InspectorSection.h"
#include "ui/controls/MenuPanel.h"
#include "ui/controls/OverlayHost.h"
#include "ui/controls/OverlayManager.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"
#include "ui/foundation/Derived.h"
#include "ui/tokens/SearchBox.h"
#include "ui/tokens/TokenEditor.h"
#include "ui/tokens/TokenText.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>

namespace pelto {
namespace {

using TokenText::plainLabel;
using TokenText::qs;

/// Escape in the search field closes the search.
class SearchField final : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    std::function<void()> onEscape;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape && onEscape) {
            onEscape();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
};

} // namespace

ThemePanel::ThemePanel(Editor& editor, MenuPanel::Session& menus, std::function<void()> openVariables,
                       QWidget* parent)
    : QWidget(parent), editor_(editor), menus_(menus),
      // The panel lives inside the editor's window and goes before the editor: borrow its clock.
      clock_(std::shared_ptr<EditorClock>(std::shared_ptr<EditorClock>{}, &editor.clock())) {
    setObjectName(QStringLiteral("ThemePanel"));
    // The token editor and its popovers float right of this column, never over the list.
    OverlayHost::publishColumn(*this);
    model_ = std::make_unique<Derived<ThemeSnapshot>>(
        editor, DerivedTriggers{.on = {EditorTick::revision, EditorTick::page}},
        [](const Editor& e) { return ThemeSnapshot::make(e); });
    overlays_ = std::make_unique<OverlayManager>(clock_);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    header_ = new QWidget(this);
    header_->setFixedHeight(40);
    auto* headerRow = new QHBoxLayout(header_);
    headerRow->setContentsMargins(16, 0, 8, 0);
    headerRow->setSpacing(4);
    countLabel_ = plainLabel({}, DS::Font::body(), tokenColor(DS::Color::textSecondary, *this), header_);
    headerRow->addWidget(countLabel_);
    headerRow->addStretch(1);
    if (openVariables) {
        // The tokens are variables of one collection; every collection is edited in the variables window.
        variablesButton_ = new IconButton(
            {.symbol = "variables", .help = "Variables…", .size = 32, .action = std::move(openVariables)},
            header_);
        variablesButton_->setObjectName(QStringLiteral("OpenVariables"));
        headerRow->addWidget(variablesButton_);
    }
    auto* searchButton = new IconButton({.symbol = "magnifying-glass",
                                         .help = "Search tokens",
                                         .size = 32,
                                         .action = [this] { setSearching(true); }},
                                        header_);
    searchButton->setObjectName(QStringLiteral("SearchTokens"));
    headerRow->addWidget(searchButton);
    auto* add = new IconButton({.symbol = "plus-large", .help = "Create token", .size = 32}, header_);
    add->setObjectName(QStringLiteral("CreateToken"));
    IconButton::Options addOptions = add->options();
    addOptions.action = [this, add] { popUpMenu(addEntries(), add, true); };
    add->setOptions(std::move(addOptions));
    headerRow->addWidget(add);
    column->addWidget(header_);

    searchBar_ = new QWidget(this);
    searchBar_->setFixedHeight(40);
    auto* searchRow = new QHBoxLayout(searchBar_);
    searchRow->setContentsMargins(16, 0, 8, 0);
    searchRow->setSpacing(4);
    auto* field = new SearchField;
    auto* box = new SearchBox(QStringLiteral("Find tokens"), field, searchBar_);
    field->onEscape = [this] { setSearching(false); };
    connect(field, &QLineEdit::textChanged, this, [this](const QString& text) {
        query = text.toStdString();
        refresh();
    });
    searchField_ = field;
    searchRow->addWidget(box, 1);
    matchLabel_ =
        plainLabel({}, DS::Font::numeric(), tokenColor(DS::Color::textSecondary, *this), searchBar_);
    searchRow->addWidget(matchLabel_);
    searchRow->addWidget(new IconButton({.symbol = "cross-large",
                                         .help = "Close search  Esc",
                                         .size = 32,
                                         .action = [this] { setSearching(false); }},
                                        searchBar_));
    searchBar_->hide();
    column->addWidget(searchBar_);

    modeBar_ = new ThemeModeBar(*this, this);
    column->addWidget(modeBar_);
    auto* divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    followToken(*divider, QPalette::Window, DS::Color::border);
    column->addWidget(divider);

    list_ = new ThemeListView(*this, this);
    column->addWidget(list_, 1);

    empty_ = new QWidget(this);
    auto* emptyColumn = new QVBoxLayout(empty_);
    emptyColumn->setContentsMargins(16, 0, 16, 0);
    emptyColumn->setSpacing(16);
    emptyColumn->addStretch(1);
    auto* title =
        plainLabel("Theme tokens", DS::Font::title(), tokenColor(DS::Color::textSecondary, *this), empty_);
    title->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(title);
    auto* text = plainLabel("Create tokens to get started,\nor explore the starter theme.", DS::Font::body(),
                            tokenColor(DS::Color::textSecondary, *this), empty_);
    text->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(text);
    auto* buttons = new QWidget(empty_);
    buttons->setFixedWidth(160);
    auto* buttonColumn = new QVBoxLayout(buttons);
    buttonColumn->setContentsMargins(0, 0, 0, 0);
    buttonColumn->setSpacing(8);
    auto* createButton = new PrimaryButton("Create token", true, {}, buttons);
    createButton->setObjectName(QStringLiteral("EmptyCreateToken"));
    createButton->action = [this, createButton] { popUpMenu(addEntries(), createButton, true); };
    buttonColumn->addWidget(createButton);
    auto* starter = new SecondaryButton(
        "Use starter theme", [this] { commands::applyStarterTheme(editor_); }, buttons);
    starter->setObjectName(QStringLiteral("UseStarterTheme"));
    buttonColumn->addWidget(starter);
    emptyColumn->addWidget(buttons, 0, Qt::AlignHCenter);
    emptyColumn->addStretch(2);
    column->addWidget(empty_, 1);

    // The token editor floats right of the panel's column, level with the row it edits.
    editorAnchor_ = new QWidget(list_);
    editorAnchor_->setAttribute(Qt::WA_TransparentForMouseEvents);
    editorAnchor_->resize(1, ThemeListView::lineHeight);
    editorHost_ = new OverlayHost(*overlays_, *editorAnchor_, editorWidth, OverlayPlacement::rightOfColumn);
    editorHost_->content = [this]() -> std::unique_ptr<QWidget> {
        if (!editing)
            return nullptr;
        return std::make_unique<TokenEditor>(editor_, *editing, menus_, *overlays_);
    };
    editorHost_->onPresentedChanged = [this](bool presented) {
        if (!presented && editing) {
            editing.reset();
            list_->update();
        }
    };

    connect(model_.get(), &DerivedBase::valueChanged, this, [this] {
        // Renaming ends when the modes change, unless two or more remain and the current is among them.
        const ThemeSnapshot& s = snapshot();
        if (renamingMode && (s.modes.size() < 2 ||
                             std::none_of(s.modes.begin(), s.modes.end(),
                                          [&](const auto& m) { return s.current && m.id == *s.current; })))
            renamingMode = false;
        refresh();
    });
    refresh();
}

ThemePanel::~ThemePanel() = default;

const ThemeSnapshot& ThemePanel::snapshot() const {
    return model_->value();
}

QString ThemePanel::countText() const {
    return static_cast<QLabel*>(countLabel_)->text();
}

QString ThemePanel::matchText() const {
    return matchLabel_->isVisibleTo(this) ? static_cast<QLabel*>(matchLabel_)->text() : QString();
}

void ThemePanel::refresh() {
    const ThemeSnapshot& s = snapshot();
    static_cast<QLabel*>(countLabel_)->setText(QString::fromStdString(ThemeList::countText(s.count)));
    header_->setVisible(!searching);
    searchBar_->setVisible(searching);
    const std::string q = ThemeList::normalisedQuery(query);
    matchLabel_->setVisible(!q.empty());
    static_cast<QLabel*>(matchLabel_)->setText(QString::number(ThemeList::matchCount(s, q)));
    modeBar_->setVisible(s.modes.size() >= 2);
    modeBar_->refresh();
    list_->setVisible(s.count != 0);
    empty_->setVisible(s.count == 0);
    list_->setLines(ThemeList::visibleLines(s, collapsed, query));
    if (reveal_)
        if (auto at = list_->find(*reveal_))
            list_->scrollToCentre(*at);
    if (editing) {
        if (auto at = list_->find(*editing))
            editorAnchor_->move(0, list_->lineRect(*at).top());
    }
}

void ThemePanel::setSearching(bool on) {
    searching = on;
    if (!on) {
        query.clear();
        searchField_->clear();
    }
    refresh();
    if (on)
        QMetaObject::invokeMethod(
            this, [this] { searchField_->setFocus(Qt::OtherFocusReason); }, Qt::QueuedConnection);
}

void ThemePanel::setEditing(std::optional<std::string> id) {
    editing = std::move(id);
    refresh();
    editorHost_->setPresented(editing.has_value());
    editorHost_->update();
    list_->update();
}

void ThemePanel::toggleCollapsed(const std::string& key) {
    if (!collapsed.erase(key))
        collapsed.insert(key);
    refresh();
}

void ThemePanel::create(TokenCategory category) {
    collapsed.erase(sectionKey(category));
    if (auto id = commands::createToken(editor_, category))
        reveal(*id);
}

void ThemePanel::createInFolder(TokenCategory category, const std::string& folderKey) {
    collapsed.erase(folderKey);
    collapsed.erase(sectionKey(category));
    const std::string path = folderKey.substr(folderKey.find('|') + 1);
    if (auto id = commands::createToken(editor_, category, path))
        reveal(*id);
}

void ThemePanel::reveal(const std::string& id) {
    reveal_ = id;
    refresh();
    // The new row may come with the next snapshot, which scrolls to it; the editor opens a little later.
    clock_->schedule(revealDelay, this, [this, id] {
        if (reveal_ != id)
            return;
        reveal_.reset();
        refresh();
        setEditing(id);
    });
}

void ThemePanel::addMode() {
    (void)commands::addThemeMode(editor_, "Mode " + std::to_string(snapshot().modes.size() + 1));
    renamingMode = true;
    refresh();
}

std::vector<std::optional<DarkMenu::Item>> ThemePanel::modeEntries() {
    std::vector<std::optional<DarkMenu::Item>> items;
    const auto& modes = snapshot().modes;
    const bool hasDark = std::any_of(modes.begin(), modes.end(), [](const ThemeSnapshot::Mode& m) {
        return QString::fromStdString(m.name).toLower() == QLatin1String("dark");
    });
    if (!hasDark)
        items.push_back(DarkMenu::Item{.title = "Add dark mode", .symbol = "moon", .action = [this] {
                                           (void)commands::addDarkMode(editor_);
                                       }});
    items.push_back(
        DarkMenu::Item{.title = "Add mode", .symbol = "plus-large", .action = [this] { addMode(); }});
    return items;
}

std::vector<std::optional<DarkMenu::Item>> ThemePanel::addEntries() {
    std::vector<std::optional<DarkMenu::Item>> items;
    const auto category = [&](TokenCategory c) {
        items.push_back(DarkMenu::Item{
            .title = qs(title(c)), .symbol = qs(ThemeSym::symbol(c)), .action = [this, c] { create(c); }});
    };
    using C = TokenCategory;
    for (C c : {C::color, C::opacity, C::radius})
        category(c);
    items.push_back(std::nullopt);
    for (C c : {C::spacing, C::container, C::breakpoint})
        category(c);
    items.push_back(std::nullopt);
    for (C c : {C::fontFamily, C::fontWeight, C::fontSize, C::lineHeight, C::letterSpacing})
        category(c);
    items.push_back(std::nullopt);
    category(C::motion);
    items.push_back(std::nullopt);
    for (auto& item : modeEntries())
        items.push_back(std::move(item));
    items.push_back(std::nullopt);
    items.push_back(DarkMenu::Item{.title = "Use starter theme",
                                   .action = [this] { commands::applyStarterTheme(editor_); }});
    return items;
}

void ThemePanel::popUpMenu(const std::vector<std::optional<DarkMenu::Item>>& items, QWidget* anchor,
                           bool below) {
    menus_.closeAll();
    menu_ = DarkMenu::menu(items);
    if (below)
        DarkMenu::popUpBelow(menus_, *menu_, anchor, 4);
    else
        DarkMenu::popUp(menus_, *menu_, anchor, nullptr);
}

} // namespace pelto
