#include "ui/tokens/VariablesPanel.h"

#include "editor/Editor.h"
#include "ui/controls/ControlPaint.h"
#include "ui/controls/DarkMenu.h"
#include "ui/controls/FieldTextField.h"
#include "ui/controls/IconButton.h"
#include "ui/controls/MenuPanel.h"
#include "ui/controls/OverlayManager.h"
#include "ui/controls/PanelBackground.h"
#include "ui/controls/TextInput.h"
#include "ui/foundation/AppIcons.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"
#include "ui/foundation/Derived.h"
#include "ui/foundation/DisplayName.h"
#include "ui/tokens/VariablesTable.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>
#include <map>

namespace pelto {
namespace {

QLabel* plainLabel(const QString& text, const DSFont& font, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font.font());
    return label;
}

/// The empty state's picture: the variables icon, centred, in the faintest text colour.
class EmptyIcon final : public QWidget {
public:
    explicit EmptyIcon(QWidget* parent) : QWidget(parent) {
        setFixedHeight(int(std::ceil(AppIcons::side(DS::Icon::xl().size()))));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double side = AppIcons::side(DS::Icon::xl().size());
        AppIcons::paint(p, "variables", QRectF((width() - side) / 2, (height() - side) / 2, side, side),
                        DS::Color::textTertiary.resolve(appearanceOf(palette())));
    }
};

/// One collection in the sidebar: folder icon, name (or its rename field) and the variable count.
class CollectionRow final : public QWidget {
public:
    CollectionRow(VariablesPanel& panel, const VariableCollection& collection, bool selected, QWidget* parent)
        : QWidget(parent), panel_(panel), collection_(collection), selected_(selected) {
        setFixedHeight(32);
        setObjectName(QString::fromStdString(collection.id));
    }
    const VariableCollection& collection() const { return collection_; }
    void setState(const VariableCollection& collection, bool selected) {
        if (collection == collection_ && selected == selected_)
            return;
        collection_ = collection;
        selected_ = selected;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (selected_)
            fillRounded(p, rect(), 8, tokenColor(DS::Color::field, *this));
        paintIconAt(p, "folder-1", DS::Icon::md().size(), QPointF(8 + 8, height() / 2.0),
                    tokenColor(DS::Color::textSecondary, *this));
        if (panel_.content().renamingCollection == collection_.id)
            return;
        const QString count = QString::number(collection_.variableIDs.size());
        p.setFont(DS::Font::small().font());
        const int countWidth = p.fontMetrics().horizontalAdvance(count);
        p.setPen(tokenColor(DS::Color::textSecondary, *this));
        const QRect countRect(width() - 8 - countWidth, 0, countWidth, height());
        p.drawText(countRect, Qt::AlignVCenter | Qt::AlignRight, count);
        const QFont& font = (selected_ ? DS::Font::bodyMedium() : DS::Font::body()).font();
        p.setFont(font);
        p.setPen(tokenColor(DS::Color::text, *this));
        const QRect nameRect(32, 0, std::max(0, countRect.left() - 4 - 32), height());
        // Names come from files and peers: elide a bounded prefix as plain text.
        const QString name = QString::fromStdString(collection_.name.substr(0, 512));
        p.drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft,
                   DisplayName::elided(name, p.fontMetrics(), Qt::ElideRight, nameRect.width()));
    }
    void resizeEvent(QResizeEvent*) override {
        // The rename field covers the name and the count, whatever width the list gives the row.
        for (TextInput* field : findChildren<TextInput*>(Qt::FindDirectChildrenOnly))
            field->setGeometry(28, 0, std::max(0, width() - 28), height());
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && !(event->modifiers() & Qt::MetaModifier)) {
            panel_.content().selected = collection_.id;
            panel_.refresh();
        }
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton)
            return;
        panel_.content().selected = collection_.id;
        panel_.content().renamingCollection = collection_.id;
        panel_.refresh();
    }
    void contextMenuEvent(QContextMenuEvent*) override {
        VariablesPanel& panel = panel_;
        const VariableCollection c = collection_;
        panel_.popUpMenu(
            {
                DarkMenu::Item{.title = "Rename",
                               .action =
                                   [&panel, c] {
                                       panel.content().renamingCollection = c.id;
                                       panel.refresh();
                                   }},
                DarkMenu::Item{.title = "Add mode", .action = [&panel, c] { panel.content().addMode(c); }},
                std::nullopt,
                DarkMenu::Item{.title = "Delete collection",
                               .symbol = "trash-can",
                               .action =
                                   [&panel, c] {
                                       panel.content().deleteCollection(c.id);
                                       panel.refresh();
                                   }},
            },
            this);
    }

private:
    VariablesPanel& panel_;
    VariableCollection collection_;
    bool selected_;
};

} // namespace

// ---- Panel

VariablesPanel::VariablesPanel(Editor& editor, QWidget* parent)
    : QWidget(parent), content_(editor),
      // The panel lives inside the editor's window and goes before the editor: borrow its clock.
      clock_(std::shared_ptr<EditorClock>(std::shared_ptr<EditorClock>{}, &editor.clock())) {
    setObjectName(QStringLiteral("VariablesPanel"));
    setMinimumSize(624, 320);
    model_ = std::make_unique<Derived<VariablesSnapshot>>(
        editor, DerivedTriggers{.on = {EditorTick::revision}},
        [](const Editor& e) { return VariablesSnapshot::make(e.document()); });
    overlays_ = std::make_unique<OverlayManager>(clock_);
    menus_ = std::make_unique<MenuPanel::Session>(clock_);

    // Everything is drawn over the window-background material, which fills the panel behind its parts.
    background_ = new PanelBackground(PanelBackground::Material::windowBackground, this);
    background_->lower();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    sidebar_ = new CollectionsSidebar(*this, this);
    sidebar_->setFixedWidth(sidebarWidth);
    row->addWidget(sidebar_);
    auto* line = new QWidget(this);
    line->setFixedWidth(1);
    line->setAutoFillBackground(true);
    followToken(*line, QPalette::Window, DS::Color::border);
    row->addWidget(line);
    table_ = new VariablesTable(*this, this);
    row->addWidget(table_, 1);

    empty_ = new QWidget(this);
    auto* column = new QVBoxLayout(empty_);
    column->setSpacing(8);
    column->addStretch(1);
    auto* icon = new EmptyIcon(empty_);
    icon->setObjectName(QStringLiteral("EmptyIcon"));
    column->addWidget(icon);
    auto* title = plainLabel("No variables yet", DS::Font::title(), empty_);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto* text =
        plainLabel("Variables store reusable colors, numbers, strings and booleans,\nwith a value per mode "
                   "(for example Light and Dark).",
                   DS::Font::body(), empty_);
    text->setAlignment(Qt::AlignCenter);
    followToken(*text, QPalette::WindowText, DS::Color::textSecondary);
    column->addWidget(text);
    auto* button = new QPushButton("Create collection", empty_);
    button->setObjectName(QStringLiteral("CreateCollection"));
    connect(button, &QPushButton::clicked, this, [this] { addCollection(); });
    column->addWidget(button, 0, Qt::AlignHCenter);
    column->addStretch(1);
    row->addWidget(empty_, 1);

    connect(model_.get(), &DerivedBase::valueChanged, this, [this] { refresh(); });
    refresh();
}

VariablesPanel::~VariablesPanel() = default;

void VariablesPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    background_->setGeometry(rect());
}

const VariablesSnapshot& VariablesPanel::snapshot() const {
    return model_->value();
}

void VariablesPanel::refresh() {
    const bool any = VariablesRules::shown(snapshot(), content_.selected) != nullptr;
    table_->setVisible(any);
    empty_->setVisible(!any);
    sidebar_->refresh();
    table_->refresh();
}

void VariablesPanel::popUpMenu(const std::vector<std::optional<DarkMenu::Item>>& items, QWidget* anchor,
                               bool below) {
    menus_->closeAll();
    menu_ = DarkMenu::menu(items);
    if (below)
        DarkMenu::popUpBelow(*menus_, *menu_, anchor, 4);
    else
        DarkMenu::popUp(*menus_, *menu_, anchor, nullptr);
}

void VariablesPanel::addCollection() {
    content_.addCollection(VariablesSnapshot::make(content_.editor().document()));
    refresh();
}

// ---- Sidebar

CollectionsSidebar::CollectionsSidebar(VariablesPanel& panel, QWidget* parent)
    : QWidget(parent), panel_(panel) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QWidget(this);
    header->setFixedHeight(40);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 0, 8, 0);
    headerRow->addWidget(plainLabel("Collections", DS::Font::bodyStrong(), header));
    headerRow->addStretch(1);
    auto* add = new IconButton({.symbol = "plus-large",
                                .help = "Create collection",
                                .size = 32,
                                .action = [&panel] { panel.addCollection(); }},
                               header);
    add->setObjectName(QStringLiteral("AddCollection"));
    headerRow->addWidget(add);
    column->addWidget(header);
    // More collections than the window is tall scroll, with the bar always shown.
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("CollectionsScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* holder = new QWidget;
    auto* holderColumn = new QVBoxLayout(holder);
    holderColumn->setContentsMargins(0, 0, 0, 0);
    holderColumn->setSpacing(0);
    rows_ = new QWidget(holder);
    auto* list = new QVBoxLayout(rows_);
    list->setContentsMargins(8, 0, 8, 0);
    list->setSpacing(2);
    holderColumn->addWidget(rows_);
    holderColumn->addStretch(1);
    scroll_->setWidget(holder);
    // The list shows the panel's material through it.
    scroll_->viewport()->setAutoFillBackground(false);
    holder->setAutoFillBackground(false);
    column->addWidget(scroll_, 1);
}

void CollectionsSidebar::refresh() {
    // Rows are kept and updated in place, so the second click of a double click meets the row the
    // first one selected.
    auto* list = static_cast<QVBoxLayout*>(rows_->layout());
    std::map<std::string, CollectionRow*> existing;
    while (QLayoutItem* item = list->takeAt(0)) {
        if (auto* row = dynamic_cast<CollectionRow*>(item->widget()))
            existing[row->collection().id] = row;
        delete item;
    }
    // An open rename field stays while its collection is still in rename, so typing is never lost.
    if (rename_ && (panel_.content().renamingCollection != renameFor_ || !existing.count(renameFor_))) {
        rename_->hide();
        rename_->deleteLater();
        rename_ = nullptr;
    }
    const VariablesSnapshot& snapshot = panel_.snapshot();
    const VariableCollection* shown = VariablesRules::shown(snapshot, panel_.content().selected);
    for (const VariableCollection& c : snapshot.collections) {
        const bool selected = shown && shown->id == c.id;
        CollectionRow* row;
        if (auto it = existing.find(c.id); it != existing.end()) {
            row = it->second;
            existing.erase(it);
            row->setState(c, selected);
        } else {
            row = new CollectionRow(panel_, c, selected, rows_);
        }
        list->addWidget(row);
        row->show();
        row->update();
        if (panel_.content().renamingCollection == c.id && !rename_) {
            auto* field = new TextInput(true, row);
            field->setText(QString::fromStdString(c.name));
            field->setGeometry(28, 0, std::max(0, row->width() - 28), 32);
            VariablesPanel& panel = panel_;
            const std::string id = c.id;
            field->field().onCommit = [&panel, id](const QString& text) {
                panel.content().renameCollection(id, text.toStdString());
                QMetaObject::invokeMethod(
                    &panel, [&panel] { panel.refresh(); }, Qt::QueuedConnection);
            };
            // Return, Esc or a click elsewhere ends the rename even when the name stayed as it was:
            // the row shows its name again, with no field left selected.
            field->field().onEnd = field->field().onCancel = [&panel, id] {
                if (panel.content().renamingCollection != id)
                    return;
                panel.content().renamingCollection.reset();
                QMetaObject::invokeMethod(
                    &panel, [&panel] { panel.refresh(); }, Qt::QueuedConnection);
            };
            field->show();
            // The name typed next goes into this field (not the table's search), selected whole.
            field->field().setFocus(Qt::OtherFocusReason);
            field->field().selectAll();
            rename_ = field;
            renameFor_ = c.id;
        }
    }
    // Rows of collections that are gone; one may be the row whose menu asked for this refresh.
    for (auto& [id, row] : existing) {
        row->hide();
        row->setObjectName({});
        row->deleteLater();
    }
}

QWidget* CollectionsSidebar::row(const std::string& collectionID) const {
    return rows_->findChild<QWidget*>(QString::fromStdString(collectionID), Qt::FindDirectChildrenOnly);
}

} // namespace pelto
