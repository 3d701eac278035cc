#include "ui/tokens/VariablesTable.h"

#include "editor/Editor.h"
#include "ui/controls/ControlPaint.h"
#include "ui/controls/DarkMenu.h"
#include "ui/controls/FieldTextField.h"
#include "ui/controls/IconButton.h"
#include "ui/controls/OverlayHost.h"
#include "ui/controls/TextInput.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"
#include "ui/tokens/SearchBox.h"
#include "ui/tokens/TokenText.h"
#include "ui/tokens/VariableCell.h"
#include "ui/tokens/VariableDetails.h"
#include "ui/tokens/VariablesPanel.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

namespace pelto {
namespace {

constexpr int rowH = VariablesContent::rowH;
constexpr int lineH = rowH + 1; // a row and its hairline

using TokenText::plainLabel;
using TokenText::qs;

/// The button that opens the menu of new variables.
class CreateVariableButton final : public QWidget {
public:
    explicit CreateVariableButton(QWidget* parent) : QWidget(parent) {
        setFixedHeight(32);
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("CreateVariable"));
    }
    std::function<void()> onClick;
    QSize sizeHint() const override {
        const QFontMetrics m(DS::Font::bodyMedium().font());
        return {8 + 16 + 4 + m.horizontalAdvance(QStringLiteral("Create variable")) + 8, 32};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        fillRounded(p, rect(), 8, tokenColor(DS::Color::primaryButton, *this));
        const QColor fg = tokenColor(DS::Color::textOnPrimary, *this);
        paintIconAt(p, "plus-large", DS::Icon::md().size(), QPointF(8 + 8, 16), fg);
        p.setFont(DS::Font::bodyMedium().font());
        p.setPen(fg);
        p.drawText(rect().adjusted(28, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   QStringLiteral("Create variable"));
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (onClick && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            onClick();
    }
};

/// One mode's column title: name, "Default" tag, rename on double-click, a menu on right click.
class ModeHeader final : public QWidget {
public:
    ModeHeader(VariablesPanel& panel, const VariableCollection& c, const VariableMode& mode, QWidget* parent)
        : QWidget(parent), panel_(panel), collection_(c), mode_(mode) {
        setFixedSize(VariablesContent::modeWidth, rowH);
        setToolTip(plainToolTip(QStringLiteral("Double-click to rename")));
        setObjectName(QString::fromStdString(mode.id));
        if (panel.content().renamingMode == mode.id) {
            auto* field = new TextInput(true, this);
            field->setGeometry(8, 0, width() - 16, rowH);
            field->setText(QString::fromStdString(mode.name));
            const std::string cid = c.id, mid = mode.id;
            field->field().onCommit = [&panel, cid, mid](const QString& text) {
                panel.content().renameMode(cid, mid, text.toStdString());
                QMetaObject::invokeMethod(
                    &panel, [&panel] { panel.refresh(); }, Qt::QueuedConnection);
            };
            // Ends the rename, changed or not, as the collection's rename does.
            field->field().onEnd = field->field().onCancel = [&panel, mid] {
                if (panel.content().renamingMode != mid)
                    return;
                panel.content().renamingMode.reset();
                QMetaObject::invokeMethod(
                    &panel, [&panel] { panel.refresh(); }, Qt::QueuedConnection);
            };
            // The name typed next goes into the field, selected whole.
            field->field().setFocus(Qt::OtherFocusReason);
            field->field().selectAll();
            rename_ = field;
        }
    }
    TextInput* rename_ = nullptr;
    void openMenu() {
        VariablesPanel& panel = panel_;
        const std::string cid = collection_.id, mid = mode_.id;
        panel_.popUpMenu(
            {
                DarkMenu::Item{.title = "Rename mode",
                               .action =
                                   [&panel, mid] {
                                       panel.content().renamingMode = mid;
                                       panel.refresh();
                                   }},
                DarkMenu::Item{.title = "Set as default",
                               .enabled = collection_.defaultMode != mode_.id,
                               .action = [&panel, cid, mid] { panel.content().setDefaultMode(cid, mid); }},
                std::nullopt,
                DarkMenu::Item{.title = "Delete mode",
                               .enabled = collection_.modes.size() > 1,
                               .action = [&panel, cid, mid] { panel.content().deleteMode(cid, mid); }},
            },
            this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (rename_)
            return;
        QPainter p(this);
        const QRect box = rect().adjusted(8, 0, -8, 0);
        p.setFont(DS::Font::bodyMedium().font());
        p.setPen(tokenColor(DS::Color::textSecondary, *this));
        const QString name = QString::fromStdString(mode_.name.substr(0, 512));
        const bool tagged = collection_.defaultMode == mode_.id && collection_.modes.size() > 1;
        const int tagWidth =
            tagged ? QFontMetrics(DS::Font::micro().font()).horizontalAdvance("Default") + 4 : 0;
        const QString shown = p.fontMetrics().elidedText(name, Qt::ElideRight, box.width() - tagWidth);
        p.drawText(box, Qt::AlignVCenter | Qt::AlignLeft, shown);
        if (tagged) {
            const int x = box.left() + p.fontMetrics().horizontalAdvance(shown) + 4;
            p.setFont(DS::Font::micro().font());
            p.setPen(tokenColor(DS::Color::textTertiary, *this));
            p.drawText(QRect(x, 0, tagWidth, rowH), Qt::AlignVCenter | Qt::AlignLeft,
                       QStringLiteral("Default"));
        }
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton)
            return;
        panel_.content().renamingMode = mode_.id;
        QMetaObject::invokeMethod(
            &panel_, [p = &panel_] { p->refresh(); }, Qt::QueuedConnection);
    }
    void contextMenuEvent(QContextMenuEvent*) override { openMenu(); }

private:
    VariablesPanel& panel_;
    VariableCollection collection_;
    VariableMode mode_;
};

} // namespace

// ---- Table

VariablesTable::VariablesTable(VariablesPanel& panel, QWidget* parent) : QWidget(parent), panel_(panel) {
    setObjectName(QStringLiteral("VariablesTable"));
    auto* toolbar = new QWidget(this);
    toolbar->setObjectName(QStringLiteral("Toolbar"));
    toolbar->setGeometry(0, 0, width(), toolbarHeight);
    auto* row = new QHBoxLayout(toolbar);
    row->setContentsMargins(16, 4, 16, 4);
    row->setSpacing(8);
    title_ = plainLabel({}, DS::Font::title(), tokenColor(DS::Color::text, *this), toolbar);
    row->addWidget(title_);
    row->addStretch(1);
    auto* searchBox = new SearchBox(QStringLiteral("Search"), nullptr, toolbar);
    searchBox->setFixedWidth(160);
    search_ = &searchBox->edit();
    search_->setObjectName(QStringLiteral("Search"));
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        panel_.content().query = text.toStdString();
        refresh();
    });
    row->addWidget(searchBox);
    auto* create = new CreateVariableButton(toolbar);
    create->onClick = [this, create] {
        if (!collection_)
            return;
        std::vector<std::optional<DarkMenu::Item>> items;
        VariablesPanel& panel = panel_;
        const std::string cid = collection_->id;
        for (const VariableType type : VariablesRules::allTypes)
            items.push_back(DarkMenu::Item{.title = qs(VariablesRules::typeTitle(type)),
                                           .symbol = qs(VariablesRules::typeIcon(type)),
                                           .action = [&panel, cid, type] {
                                               const VariablesSnapshot s = VariablesSnapshot::make(
                                                   panel.content().editor().document());
                                               for (const VariableCollection& c : s.collections)
                                                   if (c.id == cid)
                                                       panel.content().create(s, type, c, {});
                                           }});
        panel_.popUpMenu(items, create, true);
    };
    create_ = create;
    row->addWidget(create);

    header_ = new QWidget(this);
    header_->setObjectName(QStringLiteral("HeaderRow"));
    viewport_ = new QWidget(this);
    viewport_->setObjectName(QStringLiteral("Rows"));
    message_ = plainLabel({}, DS::Font::body(), tokenColor(DS::Color::textSecondary, *this), viewport_);
    static_cast<QLabel*>(message_)->setWordWrap(true);
    vbar_ = new QScrollBar(Qt::Vertical, this);
    hbar_ = new QScrollBar(Qt::Horizontal, this);
    connect(vbar_, &QScrollBar::valueChanged, this, [this] { layoutLines(); });
    connect(hbar_, &QScrollBar::valueChanged, this, [this] { layoutLines(); });
}

VariablesTable::~VariablesTable() = default;

int VariablesTable::contentWidth() const {
    return VariablesContent::contentWidth(collection_ ? collection_->modes.size() : 0);
}

void VariablesTable::refresh() {
    const VariablesSnapshot& snapshot = panel_.snapshot();
    const VariableCollection* shown = VariablesRules::shown(snapshot, panel_.content().selected);
    collection_ = shown ? std::optional<VariableCollection>(*shown) : std::nullopt;
    lines_.clear();
    if (!collection_)
        return;
    static_cast<QLabel*>(title_)->setText(QString::fromStdString(collection_->name.substr(0, 512)));
    if (search_->text().toStdString() != panel_.content().query)
        search_->setText(QString::fromStdString(panel_.content().query));
    for (GroupedRows& g : VariablesRules::groups(snapshot, *collection_, panel_.content().query)) {
        if (!g.group.empty())
            lines_.push_back({true, g.group, {}});
        for (Variable& v : g.variables)
            lines_.push_back({false, g.group, std::move(v)});
    }
    // The header is made again only when what it shows changed, so an open rename field keeps its text.
    std::string signature =
        collection_->id + "|" + collection_->defaultMode + "|" + panel_.content().renamingMode.value_or("");
    for (const VariableMode& m : collection_->modes)
        signature += "|" + m.id + "=" + m.name;
    if (signature != headerSignature_) {
        headerSignature_ = signature;
        buildHeader();
    }
    if (lines_.empty()) {
        static_cast<QLabel*>(message_)->setText(
            collection_->variableIDs.empty()
                ? QStringLiteral("This collection has no variables. Use “Create variable” to add one.")
                : QStringLiteral("No results"));
    }
    layoutLines();
}

void VariablesTable::buildHeader() {
    for (QWidget* w : header_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        w->hide();
        w->setObjectName({});
        w->deleteLater();
    }
    modeHeaders_.clear();
    auto* name = plainLabel(QStringLiteral("Name"), DS::Font::bodyMedium(),
                            tokenColor(DS::Color::textSecondary, *this), header_);
    name->setGeometry(16, 0, VariablesContent::nameWidth - 16, rowH);
    name->show();
    int x = VariablesContent::nameWidth;
    for (const VariableMode& m : collection_->modes) {
        auto* h = new ModeHeader(panel_, *collection_, m, header_);
        h->move(x, 0);
        h->show();
        modeHeaders_.push_back(h);
        x += VariablesContent::modeWidth;
    }
    VariablesPanel& panel = panel_;
    const std::string cid = collection_->id;
    auto* add = new IconButton({.symbol = "plus-large",
                                .help = "Add mode",
                                .size = 32,
                                .action =
                                    [&panel, cid] {
                                        const VariablesSnapshot s =
                                            VariablesSnapshot::make(panel.content().editor().document());
                                        for (const VariableCollection& c : s.collections)
                                            if (c.id == cid)
                                                panel.content().addMode(c);
                                    }},
                               header_);
    add->setObjectName(QStringLiteral("AddMode"));
    add->move(x + 8, 0);
    add->show();
}

void VariablesTable::resizeEvent(QResizeEvent*) {
    layoutLines();
}

void VariablesTable::wheelEvent(QWheelEvent* event) {
    const QPoint delta = event->angleDelta();
    if (delta.y() != 0)
        vbar_->setValue(vbar_->value() - delta.y() / 120 * rowH * 3);
    if (delta.x() != 0)
        hbar_->setValue(hbar_->value() - delta.x() / 120 * rowH * 3);
    event->accept();
}

void VariablesTable::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QColor border = tokenColor(DS::Color::border, *this);
    p.fillRect(QRect(0, toolbarHeight, width(), 1), border);
    p.fillRect(QRect(0, toolbarHeight + 1 + rowH, width(), 1), border);
}

void VariablesTable::layoutLines() {
    const int barSize = 12;
    const int top = toolbarHeight + 1;
    if (QWidget* toolbar = findChild<QWidget*>(QStringLiteral("Toolbar")))
        toolbar->setGeometry(0, 0, width(), toolbarHeight);
    const int fullWidth = std::max(contentWidth(), width() - barSize);
    const int rowsTop = top + rowH + 1;
    const int viewHeight = std::max(0, height() - rowsTop - barSize);
    hbar_->setGeometry(0, height() - barSize, width() - barSize, barSize);
    vbar_->setGeometry(width() - barSize, rowsTop, barSize, viewHeight);
    hbar_->setRange(0, std::max(0, contentWidth() - (width() - barSize)));
    hbar_->setPageStep(width());
    const int total = int(lines_.size()) * lineH;
    vbar_->setRange(0, std::max(0, total - viewHeight));
    vbar_->setPageStep(viewHeight);
    const int dx = hbar_->value();
    header_->setGeometry(-dx, top, fullWidth, rowH);
    viewport_->setGeometry(0, rowsTop, width() - barSize, viewHeight);

    message_->setVisible(lines_.empty() && collection_);
    message_->setGeometry(16, 16, std::max(0, viewport_->width() - 32), 40);

    // Only the lines in view get a widget; the rest of the pool waits hidden.
    const int first = std::max(0, vbar_->value() / lineH);
    const int last = std::min(int(lines_.size()), (vbar_->value() + viewHeight) / lineH + 1);
    std::vector<VariableRowView*> freeRows;
    std::vector<GroupHeaderView*> freeHeaders;
    std::map<std::string, VariableRowView*> rowsById;
    for (VariableRowView* r : rowPool_) {
        rowsById[r->variableID()] = r;
        r->hide();
    }
    for (GroupHeaderView* h : headerPool_)
        h->hide();
    std::set<VariableRowView*> used;
    std::size_t headerIndex = 0;
    for (int i = first; i < last; ++i) {
        const Line& line = lines_[std::size_t(i)];
        const int y = i * lineH - vbar_->value();
        if (line.header) {
            if (headerIndex == headerPool_.size())
                headerPool_.push_back(new GroupHeaderView(panel_, viewport_));
            GroupHeaderView* h = headerPool_[headerIndex++];
            h->bind(line.group, *collection_);
            h->setGeometry(-dx, y, fullWidth, rowH);
            h->show();
            continue;
        }
        // Prefer the widget that showed this variable before, so a scrub keeps its field.
        if (auto it = rowsById.find(line.variable.id); it != rowsById.end())
            used.insert(it->second);
    }
    for (VariableRowView* r : rowPool_)
        if (!used.count(r))
            freeRows.push_back(r);
    for (int i = first; i < last; ++i) {
        const Line& line = lines_[std::size_t(i)];
        if (line.header)
            continue;
        const int y = i * lineH - vbar_->value();
        VariableRowView* r = nullptr;
        if (auto it = rowsById.find(line.variable.id); it != rowsById.end() && used.count(it->second))
            r = it->second;
        if (!r) {
            if (freeRows.empty()) {
                rowPool_.push_back(new VariableRowView(panel_, viewport_));
                freeRows.push_back(rowPool_.back());
            }
            r = freeRows.back();
            freeRows.pop_back();
        }
        r->bind(line.variable, *collection_);
        r->setGeometry(-dx, y, fullWidth, rowH);
        r->show();
    }
    update();
}

std::vector<VariableRowView*> VariablesTable::visibleRows() const {
    std::vector<VariableRowView*> rows;
    for (VariableRowView* r : rowPool_)
        if (r->isVisibleTo(viewport_))
            rows.push_back(r);
    std::sort(rows.begin(), rows.end(), [](auto* a, auto* b) { return a->y() < b->y(); });
    return rows;
}

VariableRowView* VariablesTable::rowFor(const std::string& variableID) const {
    for (VariableRowView* r : rowPool_)
        if (r->isVisibleTo(viewport_) && r->variableID() == variableID)
            return r;
    return nullptr;
}

GroupHeaderView* VariablesTable::headerFor(const std::string& group) const {
    for (GroupHeaderView* h : headerPool_)
        if (h->isVisibleTo(viewport_) && h->group() == group)
            return h;
    return nullptr;
}

QWidget* VariablesTable::modeHeader(const std::string& modeID) const {
    for (QWidget* w : modeHeaders_)
        if (w->objectName() == QString::fromStdString(modeID))
            return w;
    return nullptr;
}

QString VariablesTable::messageText() const {
    return message_->isVisibleTo(this) ? static_cast<QLabel*>(message_)->text() : QString();
}

// ---- Variable row

VariableRowView::VariableRowView(VariablesPanel& panel, QWidget* parent) : QWidget(parent), panel_(panel) {
    setFixedHeight(rowH);
    name_ = new TextInput(false, this);
    name_->setGeometry(16 + 16 + 8, 0, VariablesContent::nameWidth - 40 - 4 - 32 - 8, rowH);
    name_->field().onCommit = [this](const QString& text) {
        panel_.content().renameVariable(variable_.id, text.toStdString());
    };
    auto* details = new IconButton({.symbol = "settings-slider-hor",
                                    .help = "Edit variable details",
                                    .size = 32,
                                    .action =
                                        [this] {
                                            auto& d = panel_.content().details;
                                            d = d == variable_.id ? std::nullopt
                                                                  : std::optional<std::string>(variable_.id);
                                            panel_.refresh();
                                        }},
                                   this);
    details->setObjectName(QStringLiteral("Details"));
    details->move(VariablesContent::nameWidth - 4 - 32, 0);
    details_ = details;
    auto* host = new OverlayHost(panel.overlays(), *details, VariableDetails::width, OverlayPlacement::below);
    host->setObjectName(QStringLiteral("DetailsHost"));
    host->content = [this]() -> std::unique_ptr<QWidget> {
        return std::make_unique<VariableDetails>(panel_.content(), variable_.id);
    };
    host->onPresentedChanged = [this](bool presented) {
        if (!presented && panel_.content().details == variable_.id) {
            panel_.content().details.reset();
            update();
        }
    };
}

void VariableRowView::bind(const Variable& variable, const VariableCollection& collection) {
    const bool same = variable_.id == variable.id && collectionID_ == collection.id;
    variable_ = variable;
    collectionID_ = collection.id;
    name_->setText(QString::fromStdString(VariablesRules::leafOf(variable.name).substr(0, 512)));
    // Cells follow the modes; one whose value changed kind is made again.
    std::vector<std::pair<std::string, QWidget*>> cells;
    int x = VariablesContent::nameWidth;
    for (const VariableMode& m : collection.modes) {
        QWidget* cell = nullptr;
        if (same)
            for (auto& [mode, w] : cells_)
                if (mode == m.id && w && static_cast<VariableCell*>(w)->rebind(variable))
                    std::swap(cell, w);
        if (!cell)
            cell = new VariableCell(panel_, variable, m.id, this);
        cell->setGeometry(x + 8, 0, VariablesContent::modeWidth - 16, rowH);
        cell->show();
        cells.emplace_back(m.id, cell);
        x += VariablesContent::modeWidth;
    }
    for (auto& [mode, w] : cells_)
        if (w) {
            w->hide();
            w->deleteLater();
        }
    cells_ = std::move(cells);
    const bool hovered = panel_.content().hoveredRow == variable.id;
    for (auto& [mode, w] : cells_)
        static_cast<VariableCell*>(w)->setHovered(hovered);
    const bool open = panel_.content().details == variable.id;
    auto* button = static_cast<IconButton*>(details_);
    IconButton::Options o = button->options();
    o.highlight = open;
    button->setOptions(std::move(o));
    button->setVisible(hovered || open);
    if (auto* host = details_->findChild<OverlayHost*>(QStringLiteral("DetailsHost"));
        host && host->isPresented() != open)
        host->setPresented(open);
    update();
}

QWidget* VariableRowView::cell(const std::string& modeID) const {
    for (const auto& [mode, w] : cells_)
        if (mode == modeID)
            return w;
    return nullptr;
}

void VariableRowView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (panel_.content().hoveredRow == variable_.id)
        p.fillRect(rect(), tokenColor(DS::Color::fieldHover, *this));
    p.fillRect(QRect(0, rowH - 1, width(), 1), tokenColor(DS::Color::border, *this));
    paintIconAt(p, VariablesRules::typeIcon(variable_.type), DS::Icon::md().size(),
                QPointF(16 + 8, rowH / 2.0), tokenColor(DS::Color::textSecondary, *this));
}

void VariableRowView::enterEvent(QEnterEvent*) {
    panel_.content().hoveredRow = variable_.id;
    for (auto& [mode, w] : cells_)
        static_cast<VariableCell*>(w)->setHovered(true);
    details_->setVisible(true);
    update();
}

void VariableRowView::leaveEvent(QEvent*) {
    if (panel_.content().hoveredRow == variable_.id)
        panel_.content().hoveredRow.reset();
    for (auto& [mode, w] : cells_)
        static_cast<VariableCell*>(w)->setHovered(false);
    details_->setVisible(panel_.content().details == variable_.id);
    update();
}

void VariableRowView::openMenu(QPoint) {
    VariablesPanel& panel = panel_;
    const std::string id = variable_.id;
    panel_.popUpMenu(
        {
            DarkMenu::Item{.title = "Edit details…",
                           .action =
                               [&panel, id] {
                                   panel.content().details = id;
                                   panel.refresh();
                               }},
            DarkMenu::Item{.title = "Duplicate variable",
                           .symbol = "square-behind-square-2",
                           .action = [&panel, id] { panel.content().duplicate(id); }},
            std::nullopt,
            DarkMenu::Item{.title = "Delete variable",
                           .symbol = "trash-can",
                           .action = [&panel, id] { panel.content().deleteVariable(id); }},
        },
        this);
}

void VariableRowView::contextMenuEvent(QContextMenuEvent* event) {
    openMenu(event->globalPos());
}

// ---- Group header

GroupHeaderView::GroupHeaderView(VariablesPanel& panel, QWidget* parent) : QWidget(parent), panel_(panel) {
    setFixedHeight(rowH);
}

void GroupHeaderView::bind(const std::string& group, const VariableCollection& collection) {
    group_ = group;
    collection_ = collection;
    const bool renaming = panel_.content().renamingGroup == group;
    if (renaming && !rename_) {
        rename_ = new TextInput(true, this);
        rename_->setGeometry(16, 0, 200, rowH);
        rename_->setText(QString::fromStdString(group));
        VariablesPanel& panel = panel_;
        const std::string cid = collection.id, from = group;
        rename_->field().onCommit = [&panel, cid, from](const QString& text) {
            panel.content().renameGroup(cid, from, text.toStdString());
            QMetaObject::invokeMethod(
                &panel, [&panel] { panel.refresh(); }, Qt::QueuedConnection);
        };
        rename_->show();
    } else if (!renaming && rename_) {
        rename_->hide();
        rename_->deleteLater();
        rename_ = nullptr;
    }
    update();
}

void GroupHeaderView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), tokenColor(DS::Color::field, *this));
    if (rename_)
        return;
    QString shown = QString::fromStdString(group_.substr(0, 512));
    shown.replace(QLatin1Char('/'), QStringLiteral(" / "));
    p.setFont(DS::Font::bodyStrong().font());
    p.setPen(tokenColor(DS::Color::textSecondary, *this));
    const QRect box = rect().adjusted(16, 0, -16, 0);
    p.drawText(box, Qt::AlignVCenter | Qt::AlignLeft,
               p.fontMetrics().elidedText(shown, Qt::ElideRight, box.width()));
}

void GroupHeaderView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    panel_.content().renamingGroup = group_;
    bind(group_, collection_);
}

void GroupHeaderView::contextMenuEvent(QContextMenuEvent*) {
    VariablesPanel& panel = panel_;
    const std::string cid = collection_.id, group = group_;
    std::vector<std::optional<DarkMenu::Item>> items;
    items.push_back(DarkMenu::Item{.title = "Rename group", .action = [&panel, group] {
                                       panel.content().renamingGroup = group;
                                       panel.refresh();
                                   }});
    items.push_back(std::nullopt);
    for (const VariableType type : VariablesRules::allTypes)
        items.push_back(DarkMenu::Item{
            .title = "New " + qs(VariablesRules::typeName(type)) + " variable in group",
            .symbol = qs(VariablesRules::typeIcon(type)),
            .action = [&panel, cid, group, type] {
                const VariablesSnapshot s = VariablesSnapshot::make(panel.content().editor().document());
                for (const VariableCollection& c : s.collections)
                    if (c.id == cid)
                        panel.content().create(s, type, c, group);
            }});
    panel_.popUpMenu(items, this);
}

} // namespace pelto
