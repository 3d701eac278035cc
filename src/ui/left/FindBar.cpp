#include "ui/left/FindBar.h"

#include "commands/ViewCommands.h"
#include "editor/Editor.h"
#include "ui/controls/ControlPaint.h"
#include "ui/controls/DarkMenu.h"
#include "ui/controls/IconButton.h"
#include "ui/controls/InspectorSection.h"
#include "ui/controls/LinkButton.h"
#include "ui/controls/MenuPanel.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"
#include "ui/left/LayerTreeModel.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <array>

namespace pelto {

namespace {

using Kind = commands::FindOptions::Kind;

constexpr std::array<std::pair<Kind, const char*>, 8> kindIcons{{
    {Kind::all, "layers-three"},
    {Kind::text, "text-2"},
    {Kind::frameGroup, "hashtag"},
    {Kind::component, "components-filled"},
    {Kind::instance, "keyframe"},
    {Kind::image, "images-2"},
    {Kind::shape, "shapes-plus-x-square-circle"},
    {Kind::other, "dot-grid-1x3-horizontal"},
}};

/// A rounded field-coloured plate behind a row of the bar.
class FieldPlate final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), DS::Radius::md, DS::Radius::md);
        painter.fillPath(shape, DS::Color::field.resolve(appearanceOf(palette())));
    }
};

QLineEdit* borderlessField(const QString& placeholder, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setFrame(false);
    field->setFont(DS::Font::body().font());
    field->setPlaceholderText(placeholder);
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette colours = field->palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    field->setPalette(colours);
    return field;
}

} // namespace

FindBar::FindBar(Editor& editor, LayerTreeModel& tree, MenuPanel::Session& menus, QWidget* parent)
    : QWidget(parent), editor_(editor), tree_(tree), menus_(menus), findOptions_(tree.findOptions()) {
    setObjectName(QStringLiteral("PeltoFindBar"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 8, 8);
    column->setSpacing(8);

    auto* findRow = new QHBoxLayout;
    findRow->setSpacing(4);
    auto* plate = new FieldPlate(this);
    plate->setFixedHeight(32);
    auto* plateRow = new QHBoxLayout(plate);
    plateRow->setContentsMargins(8, 0, 8, 0);
    plateRow->setSpacing(8);
    auto* glass =
        new IconButton(IconButton::Options{.symbol = QStringLiteral("magnifying-glass"),
                                           .tint = DS::Color::textSecondary.resolve(appearanceOf(palette())),
                                           .size = 16},
                       plate);
    glass->setAttribute(Qt::WA_TransparentForMouseEvents);
    plateRow->addWidget(glass);
    field_ = borderlessField(QStringLiteral("Find layers"), plate);
    field_->setObjectName(QStringLiteral("PeltoFindField"));
    field_->installEventFilter(this);
    plateRow->addWidget(field_, 1);
    count_ = new QLabel(plate);
    count_->setTextFormat(Qt::PlainText);
    count_->setFont(DS::Font::microNumeric().font());
    plateRow->addWidget(count_);
    findRow->addWidget(plate, 1);
    options_ = new IconButton(IconButton::Options{.symbol = QStringLiteral("settings-slider-ver"),
                                                  .help = QStringLiteral("Search options"),
                                                  .size = 32},
                              this);
    findRow->addWidget(options_);
    auto* close = new IconButton(IconButton::Options{.symbol = QStringLiteral("cross-large"),
                                                     .help = QStringLiteral("Close search  Esc"),
                                                     .size = 32,
                                                     .action =
                                                         [this] {
                                                             if (onClose) {
                                                                 onClose();
                                                             }
                                                         }},
                                 this);
    findRow->addWidget(close);
    column->addLayout(findRow);

    replaceRow_ = new QWidget(this);
    auto* replaceLayout = new QHBoxLayout(replaceRow_);
    replaceLayout->setContentsMargins(0, 0, 0, 0);
    replaceLayout->setSpacing(4);
    auto* replacePlate = new FieldPlate(replaceRow_);
    replacePlate->setFixedHeight(32);
    auto* replacePlateRow = new QHBoxLayout(replacePlate);
    replacePlateRow->setContentsMargins(8, 0, 8, 0);
    replacement_ = borderlessField(QStringLiteral("Replace with"), replacePlate);
    replacement_->setObjectName(QStringLiteral("PeltoReplaceField"));
    replacement_->installEventFilter(this);
    replacePlateRow->addWidget(replacement_);
    replaceLayout->addWidget(replacePlate, 1);
    replaceButton_ = new SecondaryButton(
        QStringLiteral("Replace all"), [this] { replaceAll(); }, replaceRow_);
    replaceLayout->addWidget(replaceButton_);
    column->addWidget(replaceRow_);
    replaceRow_->hide();

    connect(field_, &QLineEdit::textChanged, this, [this](const QString& text) {
        tree_.setQuery(text.toStdString());
        commands::viewOptions(editor_).setFindQuery(text.toStdString());
        refresh();
    });
    options_->setOptions([&] {
        IconButton::Options o = options_->options();
        o.action = [this] {
            menus_.closeAll();
            menu_ = optionsMenu();
            DarkMenu::popUpBelow(menus_, *menu_, options_, 4);
        };
        return o;
    }());
    refresh();
}

FindBar::~FindBar() = default;

bool FindBar::optionsChanged() const {
    return findOptions_.kind != Kind::all || findOptions_.matchCase || findOptions_.wholeWords || replacing_;
}

void FindBar::setReplacing(bool on) {
    replacing_ = on;
    replaceRow_->setVisible(on);
    field_->setPlaceholderText(on ? QStringLiteral("Find") : QStringLiteral("Find layers"));
    refresh();
}

void FindBar::setQuery(const QString& query) {
    if (field_->text() == query) {
        tree_.setQuery(query.toStdString());
        return;
    }
    field_->setText(query); // the field's watcher hands it on
}

std::unique_ptr<QMenu> FindBar::optionsMenu() {
    std::vector<std::optional<DarkMenu::Item>> items;
    items.push_back(DarkMenu::Item{
        .title = QStringLiteral("Find"), .checked = !replacing_, .action = [this] { setReplacing(false); }});
    items.push_back(DarkMenu::Item{
        .title = QStringLiteral("Replace"), .checked = replacing_, .action = [this] { setReplacing(true); }});
    items.push_back(std::nullopt);
    for (const auto& [kind, icon] : kindIcons) {
        items.push_back(DarkMenu::Item{
            .title = QString::fromUtf8(commands::findKindTitle(kind).data(),
                                       static_cast<qsizetype>(commands::findKindTitle(kind).size())),
            .symbol = QString::fromLatin1(icon),
            .checked = findOptions_.kind == kind,
            .action = [this, kind = kind] {
                findOptions_.kind = kind;
                tree_.setFindOptions(findOptions_);
                refresh();
            }});
    }
    items.push_back(std::nullopt);
    items.push_back(DarkMenu::Item{
        .title = QStringLiteral("Match case"), .checked = findOptions_.matchCase, .action = [this] {
            findOptions_.matchCase = !findOptions_.matchCase;
            tree_.setFindOptions(findOptions_);
            refresh();
        }});
    items.push_back(DarkMenu::Item{
        .title = QStringLiteral("Whole words"), .checked = findOptions_.wholeWords, .action = [this] {
            findOptions_.wholeWords = !findOptions_.wholeWords;
            tree_.setFindOptions(findOptions_);
            refresh();
        }});
    return DarkMenu::menu(items);
}

void FindBar::selectMatches() {
    std::vector<NodeID> ids;
    ids.reserve(tree_.rows().size());
    for (const LayerRow& row : tree_.rows()) {
        ids.push_back(row.id);
    }
    if (!ids.empty()) {
        editor_.select(ids);
    }
}

void FindBar::replaceAll() {
    const std::string query = field_->text().toStdString();
    if (query.empty()) {
        return;
    }
    const commands::ReplaceOutcome outcome = commands::replaceAll(
        editor_, query, replacement_->text().toStdString(), false, true, findOptions_.matchCase);
    if (outcome.refusal && onRefused) {
        onRefused(*outcome.refusal);
    }
    tree_.rebuild();
    if (tree_.onChange) {
        tree_.onChange();
    }
}

void FindBar::reset() {
    field_->clear();
    replacement_->clear();
    setReplacing(false);
    tree_.setQuery({});
    if (tree_.searchAllPages()) {
        tree_.setSearchAllPages(false);
        tree_.rebuild();
        if (tree_.onChange) {
            tree_.onChange();
        }
    }
}

void FindBar::refresh() {
    const bool hasQuery = !field_->text().isEmpty();
    count_->setVisible(hasQuery);
    count_->setText(QString::number(tree_.rows().size()));
    followToken(*count_, QPalette::WindowText, DS::Color::textSecondary);
    IconButton::Options o = options_->options();
    o.highlight = optionsChanged();
    options_->setOptions(o);
    replaceButton_->setButtonEnabled(hasQuery);
}

bool FindBar::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (watched == field_ && key == Qt::Key_Escape) {
            if (onClose) {
                onClose();
            }
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == field_) {
                selectMatches();
                return true;
            }
            if (watched == replacement_) {
                replaceAll();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

FindResults::FindResults(Editor& editor, LayerTreeModel& tree, QWidget* parent)
    : QWidget(parent), editor_(editor), tree_(tree) {
    setObjectName(QStringLiteral("PeltoFindResults"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    allPagesRow_ = new QWidget(this);
    allPagesRow_->setFixedHeight(32);
    auto* row = new QHBoxLayout(allPagesRow_);
    row->setContentsMargins(16, 0, 16, 0);
    auto* allPages = new QLabel(QStringLiteral("All pages"), allPagesRow_);
    allPages->setFont(DS::Font::small().font());
    followToken(*allPages, QPalette::WindowText, DS::Color::textSecondary);
    row->addWidget(allPages);
    row->addStretch(1);
    thisPage_ = new LinkButton(
        QStringLiteral("Only this page"), [this] { searchAllPages(false); }, allPagesRow_);
    row->addWidget(thisPage_);
    column->addWidget(allPagesRow_);

    empty_ = new QWidget(this);
    auto* emptyColumn = new QVBoxLayout(empty_);
    emptyColumn->setContentsMargins(16, 16, 16, 16);
    emptyColumn->setSpacing(16);
    emptyText_ = new QLabel(empty_);
    emptyText_->setTextFormat(Qt::PlainText);
    emptyText_->setFont(DS::Font::body().font());
    emptyColumn->addWidget(emptyText_);
    otherPages_ = new LinkButton(
        {}, [this] { searchAllPages(true); }, empty_);
    emptyColumn->addWidget(otherPages_);
    emptyColumn->addStretch(1);
    column->addWidget(empty_, 1);
}

void FindResults::searchAllPages(bool on) {
    if (tree_.searchAllPages() == on) {
        return;
    }
    tree_.setSearchAllPages(on);
    tree_.rebuild();
    if (tree_.onChange) {
        tree_.onChange();
    }
}

bool FindResults::refresh() {
    const std::string trimmed(LayerTree::trimmedBlanks(tree_.query()));
    const bool noMatches = !trimmed.empty() && tree_.rows().empty();
    allPagesRow_->setVisible(!noMatches && tree_.searchAllPages() && !trimmed.empty());
    empty_->setVisible(noMatches);
    if (noMatches) {
        if (tree_.searchAllPages()) {
            emptyText_->setText(QStringLiteral("No results in this file"));
            otherPages_->hide();
        } else {
            emptyText_->setText(QStringLiteral("No results on this page"));
            const std::size_t elsewhere = commands::countOnOtherPages(editor_, trimmed, tree_.findOptions());
            otherPages_->setTitle(QStringLiteral("See results on other pages (%1)").arg(elsewhere));
            otherPages_->setVisible(elsewhere >= 1);
        }
    }
    setVisible(noMatches || allPagesRow_->isVisibleTo(this));
    return !noMatches;
}

} // namespace pelto
