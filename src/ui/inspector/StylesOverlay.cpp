#include "ui/inspector/StylesOverlay.h"

#include "commands/StyleCommands.h"
#include "editor/Editor.h"
#include "ui/controls/ControlPaint.h"
#include "ui/controls/FieldTextField.h"
#include "ui/controls/FormTextField.h"
#include "ui/controls/IconButton.h"
#include "ui/controls/InspectorSection.h"
#include "ui/controls/LinkButton.h"
#include "ui/controls/OverlayChrome.h"
#include "ui/controls/OverlayHost.h"
#include "ui/controls/PaintSwatch.h"
#include "ui/controls/TextInput.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"
#include "ui/foundation/Derived.h"
#include "ui/foundation/DisplayName.h"
#include "ui/inspector/InspectorForms.h"
#include "ui/inspector/StylePreviews.h"
#include "ui/inspector/StyleProperties.h"
#include "ui/paint/ImageOptions.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <map>

#include <algorithm>

namespace pelto {
namespace stylesoverlay {

class Rule final : public QWidget {
public:
    explicit Rule(QWidget* parent = nullptr) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), tokenColor(DS::Color::border, *this));
    }
};

QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(DS::Font::body().font());
    return label;
}

} // namespace stylesoverlay

QString StyleWords::title(StyleSlot slot) {
    switch (slot) {
    case StyleSlot::fill:
    case StyleSlot::stroke:
        return QStringLiteral("Color styles");
    case StyleSlot::text:
        return QStringLiteral("Text styles");
    case StyleSlot::effect:
        return QStringLiteral("Effect styles");
    case StyleSlot::grid:
        return QStringLiteral("Guide styles");
    }
    return {};
}

QString StyleWords::kindWord(StyleKind kind) {
    switch (kind) {
    case StyleKind::paint:
        return QStringLiteral("color");
    case StyleKind::text:
        return QStringLiteral("text");
    case StyleKind::effect:
        return QStringLiteral("effect");
    case StyleKind::grid:
        return QStringLiteral("guide");
    }
    return {};
}

// ---- Overlay

int StylesOverlay::rowHeight(const Style& style) {
    if (style.kind != StyleKind::text) {
        return 28;
    }
    const double h = std::clamp(style.text.fontSize, 11.0, 18.0) + 14;
    return int(std::clamp(h, 28.0, 40.0));
}

int StylesOverlay::listHeight(const std::vector<StyleCatalog::Folder>& folders) {
    int h = 0;
    for (const StyleCatalog::Folder& f : folders) {
        if (!f.path.empty()) {
            h += headingHeight;
        }
        for (const Style& s : f.styles) {
            h += rowHeight(s);
        }
    }
    return h;
}

int StylesOverlay::viewHeight(const std::vector<StyleCatalog::Folder>& folders) {
    return std::min(listHeight(folders) + 12, maximumListHeight);
}

StylesOverlay::StylesOverlay(Editor& editor, MenuPanel::Session& menus, OverlayManager& overlays, Options options,
                             QWidget* parent)
    : QWidget(parent), editor_(editor), menus_(menus), overlays_(overlays), options_(std::move(options)) {
    const StyleKind kind = styleKind(options_.slot);
    styles_ = std::make_unique<Derived<std::vector<Style>>>(
        editor_, DerivedTriggers{.on = {EditorTick::revision}},
        [kind](const Editor& e) { return styles(e.document(), kind); });
    connect(styles_.get(), &DerivedBase::valueChanged, this, [this] { rebuild(); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (options_.showsHeader) {
        const QString word = StyleWords::kindWord(kind);
        auto actions = std::make_unique<IconButton>(IconButton::Options{
            .symbol = QStringLiteral("plus-large"),
            .help = QStringLiteral("Create ") + word + QStringLiteral(" style"),
            .size = 32,
            .action = [this] { createHost_->setPresented(!createHost_->isPresented()); }});
        create_ = actions.get();
        createHost_ = new OverlayHost(overlays_, *create_, 240, OverlayPlacement::leftOfColumn);
        createHost_->content = [this]() -> std::unique_ptr<QWidget> {
            return std::make_unique<CreateStyleOverlay>(editor_, menus_, overlays_, options_.slot);
        };
        column->addWidget(new OverlayHeader(StyleWords::title(options_.slot), std::move(actions), this));
    }
    search_ = new OverlaySearchRow(QStringLiteral("Search"), true, this);
    search_->onChange = [this](const QString& q) {
        query_ = q;
        rebuild();
    };
    column->addWidget(search_);
    message_ = stylesoverlay::plainLabel(QString(), this);
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    followToken(*message_, QPalette::WindowText, DS::Color::textSecondary);
    // 24 points above and below the message, as the list's place.
    message_->setMinimumHeight(QFontMetrics(message_->font()).height() + 48);
    message_->setContentsMargins(16, 0, 16, 0);
    column->addWidget(message_);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(scroll_);
    rebuild();
}

StylesOverlay::~StylesOverlay() {
    if (createHost_) {
        createHost_->setPresented(false);
    }
}

void StylesOverlay::setQuery(const QString& query) {
    query_ = query;
    search_->setText(query);
    rebuild();
}

QString StylesOverlay::message() const {
    return message_->isHidden() ? QString() : message_->text();
}

void StylesOverlay::pick(const std::string& id) {
    if (options_.onPick) {
        const auto onPick = options_.onPick;
        onPick(id);
    } else {
        commands::applyStyle(editor_, id, options_.slot);
    }
    OverlayChrome::closeOverlay(this);
}

std::vector<StyleRow*> StylesOverlay::rows() const {
    return rows_;
}

std::vector<QLabel*> StylesOverlay::headings() const {
    std::vector<QLabel*> out;
    if (list_) {
        for (QLabel* l : list_->findChildren<QLabel*>(QStringLiteral("heading"))) {
            out.push_back(l);
        }
    }
    return out;
}

void StylesOverlay::rebuild() {
    const std::vector<Style>& all = styles_->value();
    const std::vector<StyleCatalog::Folder> shown = StyleCatalog::folders(StyleCatalog::filter(all, query_));
    const QString word = StyleWords::kindWord(styleKind(options_.slot));
    if (all.empty() || shown.empty()) {
        if (list_) {
            list_->hide();
            list_->deleteLater();
            list_ = nullptr;
        }
        rows_.clear();
        message_->setText(all.empty() ? QStringLiteral("No ") + word + QStringLiteral(" styles.")
                                      : QStringLiteral("No styles match \u201C") + query_ + QStringLiteral("\u201D."));
        message_->show();
        scroll_->hide();
        updateGeometry();
        return;
    }
    message_->hide();
    // Rows are kept by style id and take their style's new values in place, so a row whose style
    // editor is open keeps it through the editor's own changes (a scrub's live steps), a rename that
    // moves the style to another folder and a new place among styles of equal order.
    std::map<std::string, StyleRow*> kept;
    for (StyleRow* row : rows_) {
        kept[row->style().id] = row;
    }
    rows_.clear();
    const bool fresh = list_ == nullptr;
    if (fresh) {
        list_ = new QWidget;
        auto* column = new QVBoxLayout(list_);
        column->setContentsMargins(0, 8, 0, 8);
        column->setSpacing(0);
    }
    auto* rows = static_cast<QVBoxLayout*>(list_->layout());
    while (QLayoutItem* item = rows->takeAt(0)) {
        if (QWidget* heading = item->widget(); heading && !dynamic_cast<StyleRow*>(heading)) {
            heading->setObjectName(QString());
            heading->hide();
            heading->deleteLater();
        }
        delete item;
    }
    for (const StyleCatalog::Folder& folder : shown) {
        if (!folder.path.empty()) {
            QString path = QString::fromStdString(folder.path);
            path.replace(u'/', QStringLiteral(" / "));
            QLabel* heading = stylesoverlay::plainLabel(path, list_);
            heading->setObjectName(QStringLiteral("heading"));
            heading->setFont(DS::Font::bodyStrong().font());
            heading->setFixedHeight(headingHeight);
            heading->setContentsMargins(16, 0, 16, 0);
            followToken(*heading, QPalette::WindowText, DS::Color::textSecondary);
            rows->addWidget(heading);
            heading->show();
        }
        for (const Style& style : folder.styles) {
            const std::string id = style.id;
            const bool current = options_.current && *options_.current == id;
            StyleRow* row;
            if (auto it = kept.find(id); it != kept.end()) {
                row = it->second;
                kept.erase(it);
                row->setState(style, !folder.path.empty(), current);
            } else {
                row = new StyleRow(
                    editor_, menus_, overlays_, style, !folder.path.empty(), current,
                    [this, id] { pick(id); }, list_);
                row->show();
            }
            rows->addWidget(row);
            rows_.push_back(row);
        }
    }
    // Rows of styles no longer listed go on the next turn: the change may come from inside one.
    for (const auto& [id, row] : kept) {
        row->hide();
        row->deleteLater();
    }
    if (fresh) {
        scroll_->setWidget(list_);
    }
    scroll_->setFixedHeight(viewHeight(shown));
    scroll_->setVerticalScrollBarPolicy(listHeight(shown) + 12 > maximumListHeight ? Qt::ScrollBarAsNeeded
                                                                                    : Qt::ScrollBarAlwaysOff);
    scroll_->show();
    updateGeometry();
}

// ---- Row

StyleRow::StyleRow(Editor& editor, MenuPanel::Session& menus, OverlayManager& overlays, Style style, bool indented,
                   bool isCurrent, std::function<void()> onPick, QWidget* parent)
    : QWidget(parent), editor_(editor), menus_(menus), overlays_(overlays), style_(std::move(style)),
      indented_(indented), isCurrent_(isCurrent), onPick_(std::move(onPick)) {
    setFixedHeight(StylesOverlay::rowHeight(style_));
    setAttribute(Qt::WA_Hover);
    setToolTip(plainToolTip(QString::fromStdString(style_.description.empty() ? style_.name : style_.description)));
    place();
}

StyleRow::~StyleRow() {
    if (editHost_) {
        editHost_->setPresented(false);
    }
}

void StyleRow::setState(const Style& style, bool indented, bool isCurrent) {
    if (style == style_ && indented == indented_ && isCurrent == isCurrent_) {
        return;
    }
    style_ = style;
    indented_ = indented;
    isCurrent_ = isCurrent;
    setFixedHeight(StylesOverlay::rowHeight(style_));
    setToolTip(
        plainToolTip(QString::fromStdString(style_.description.empty() ? style_.name : style_.description)));
    place();
}

bool StyleRow::isEditing() const {
    return editHost_ && editHost_->isPresented();
}

IconButton& StyleRow::editButton() {
    // Made on first need: a list of thousands of styles opens without a button and host per row.
    if (!edit_) {
        edit_ = new IconButton({.symbol = QStringLiteral("settings-slider-hor"),
                                .help = QStringLiteral("Edit style"),
                                .size = 20,
                                .action = [this] {
                                    editHost_->setPresented(!editHost_->isPresented());
                                    place();
                                }},
                               this);
        editHost_ = new OverlayHost(overlays_, *edit_, 240, OverlayPlacement::leftOfColumn);
        editHost_->content = [this, id = style_.id]() -> std::unique_ptr<QWidget> {
            return std::make_unique<StyleEditor>(editor_, menus_, overlays_, id);
        };
        editHost_->onPresentedChanged = [this](bool) { place(); };
    }
    return *edit_;
}

QString StyleRow::shownName() const {
    return QString::fromStdString(StyleCatalog::leafName(style_.name));
}

QFont StyleRow::nameFont() const {
    if (style_.kind != StyleKind::text) {
        return DS::Font::body().font();
    }
    return StyleFonts::font(QString::fromStdString(style_.text.fontFamily),
                            QString::fromStdString(style_.text.fontStyle),
                            std::clamp(style_.text.fontSize, 11.0, 18.0));
}

void StyleRow::place() {
    const bool shown = hovering_ || isEditing();
    if (shown || edit_) {
        const int right = 16 + (isCurrent_ ? 20 : 0);
        IconButton& button = editButton();
        button.move(width() - right - 20, (height() - 20) / 2);
        button.setVisible(shown);
    }
    update();
}

void StyleRow::resizeEvent(QResizeEvent*) {
    place();
}

void StyleRow::enterEvent(QEnterEvent*) {
    hovering_ = true;
    place();
}

void StyleRow::leaveEvent(QEvent*) {
    hovering_ = false;
    place();
}

void StyleRow::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void StyleRow::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    if (click && onPick_) {
        const auto pick = onPick_;
        pick(); // may close the overlay and so delete this row later
    }
}

void StyleRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (hovering_) {
        fillRounded(p, QRectF(rect()).adjusted(8, 0, -8, 0), 8, tokenColor(DS::Color::fieldHover, *this));
    }
    double x = indented_ ? 24 : 16;
    const double mid = height() / 2.0;
    switch (style_.kind) {
    case StyleKind::paint: {
        const Paint paint = style_.paints.empty() ? Paint::solid(RGBA::white(), 1) : style_.paints.back();
        const std::optional<QImage> image = ImageThumbs::shared().thumb(
            paint.imageHash ? std::optional<std::string>(*paint.imageHash) : std::nullopt, editor_.document());
        ColorChip::paint(p, QRectF(x, mid - 8, 16, 16), paint, image ? &*image : nullptr, false,
                         appearanceOf(palette()));
        x += 16 + 8;
        break;
    }
    case StyleKind::effect:
    case StyleKind::grid:
        paintIconAt(p, style_.kind == StyleKind::effect ? "square.on.square" : "table", DS::Icon::md().size(),
                    QPointF(x + 8, mid), tokenColor(DS::Color::textSecondary, *this));
        x += 16 + 8;
        break;
    case StyleKind::text:
        break;
    }
    double right = width() - 16;
    if (isCurrent_) {
        paintIconAt(p, "checkmark-1", DS::Icon::sm().size(), QPointF(right - 6, mid), tokenColor(DS::Color::accent, *this));
        right -= 12 + 8;
    }
    if (!(hovering_ || isEditing())) {
        const QFont small = DS::Font::small().font();
        p.setFont(small);
        p.setPen(tokenColor(DS::Color::textSecondary, *this));
        const QString detail = StyleCatalog::detail(style_);
        const double w = QFontMetricsF(small).horizontalAdvance(detail);
        p.drawText(QRectF(right - w, 0, w, height()), Qt::AlignVCenter | Qt::AlignRight | Qt::TextSingleLine, detail);
        right -= w + 8;
    } else {
        right -= 20 + 8;
    }
    const QFont font = nameFont();
    p.setFont(font);
    p.setPen(tokenColor(DS::Color::text, *this));
    const QRectF nameRect(x, 0, std::max(0.0, right - x), height());
    p.drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
               DisplayName::elided(shownName(), QFontMetricsF(font), Qt::ElideRight, nameRect.width()));
}

// ---- Create

CreateStyleOverlay::CreateStyleOverlay(Editor& editor, MenuPanel::Session& menus, OverlayManager& overlays,
                                       StyleSlot slot, QWidget* parent)
    : QWidget(parent), editor_(editor), menus_(menus), overlays_(overlays), slot_(slot),
      draft_(StyleCatalog::draft(editor, slot)) {
    const QString word = StyleWords::kindWord(styleKind(slot_));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new OverlayHeader(QStringLiteral("Create new ") + word + QStringLiteral(" style"), nullptr, this);
    connect(&header->closeButton(), &QAbstractButton::clicked, this, [this] { OverlayChrome::closeOverlay(this); });
    column->addWidget(header);
    preview_ = new StylePreview(editor_, draft_, this);
    column->addWidget(preview_);
    auto* form = new QWidget(this);
    auto* formRows = new QVBoxLayout(form);
    formRows->setContentsMargins(16, 16, 16, 16);
    formRows->setSpacing(8);
    name_ = new FormTextField;
    name_->setPlaceholderText(QStringLiteral("New ") + word + QStringLiteral(" style"));
    name_->setAutofocus(true);
    name_->onChange = [this](const QString&) { refresh(); };
    name_->onSubmit = [this] { create(); };
    formRows->addWidget(new OverlayFormRow(QStringLiteral("Name"), 72, name_, form));
    details_ = new FormTextField;
    details_->setPlaceholderText(QStringLiteral("What\u2019s it for?"));
    details_->onSubmit = [this] { create(); };
    formRows->addWidget(new OverlayFormRow(QStringLiteral("Description"), 72, details_, form));
    column->addWidget(form);
    moreBox_ = new QWidget(this);
    auto* more = new QVBoxLayout(moreBox_);
    more->setContentsMargins(0, 0, 0, 0);
    more->setSpacing(0);
    more->addWidget(new stylesoverlay::Rule(moreBox_));
    auto* propertiesBox = new QWidget(moreBox_);
    auto* propertiesLayout = new QVBoxLayout(propertiesBox);
    propertiesLayout->setContentsMargins(0, 16, 0, 16);
    properties_ = new StyleProperties(
        editor_, menus_, overlays_, styleKind(slot_),
        StyleAccess{.get = [this]() -> std::optional<Style> { return draft_; },
                    .set =
                        [this](NumberEdit::Phase phase, const std::function<void(Style&)>& change) {
                            change(draft_);
                            preview_->setStyle(draft_);
                            if (phase == NumberEdit::Phase::commit) {
                                // The editors show the draft again; not mid-gesture, which would
                                // take the dragged field away.
                                QMetaObject::invokeMethod(this, [this] { properties_->refresh(); },
                                                          Qt::QueuedConnection);
                            }
                        }},
        propertiesBox);
    propertiesLayout->addWidget(properties_);
    more->addWidget(propertiesBox);
    moreBox_->hide();
    column->addWidget(moreBox_);
    column->addWidget(new stylesoverlay::Rule(this));
    auto* bar = new QWidget(this);
    bar->setFixedHeight(48);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(16, 0, 16, 0);
    moreButton_ = new LinkButton(QStringLiteral("Show more options"), [this] { setMoreOptions(!more_); }, bar);
    barRow->addWidget(moreButton_);
    barRow->addStretch(1);
    createButton_ = new PrimaryButton(QStringLiteral("Create style"), false, [this] { create(); }, bar);
    barRow->addWidget(createButton_);
    column->addWidget(bar);
    refresh();
}

CreateStyleOverlay::~CreateStyleOverlay() = default;

void CreateStyleOverlay::setName(const QString& name) {
    name_->setText(name);
    refresh();
}

void CreateStyleOverlay::setDetails(const QString& details) {
    details_->setText(details);
}

void CreateStyleOverlay::setMoreOptions(bool more) {
    more_ = more;
    moreBox_->setVisible(more_);
    moreButton_->setTitle(more_ ? QStringLiteral("Show fewer options") : QStringLiteral("Show more options"));
    updateGeometry();
}

bool CreateStyleOverlay::canCreate() const {
    return !commands::normalizedStyleName(name_->text().toStdString()).empty();
}

void CreateStyleOverlay::refresh() {
    createButton_->setButtonEnabled(canCreate());
}

void CreateStyleOverlay::create() {
    if (!canCreate()) {
        return;
    }
    (void)commands::createStyle(editor_, slot_, name_->text().toStdString(), details_->text().trimmed().toStdString(),
                                draft_);
    OverlayChrome::closeOverlay(this);
}

// ---- Editor

StyleAccess StyleEditor::access(Editor& editor, const std::string& id) {
    return StyleAccess{
        .get = [&editor, id]() -> std::optional<Style> {
            const auto found = editor.document().styles->find(id);
            if (found == editor.document().styles->end()) {
                return std::nullopt;
            }
            return found->second;
        },
        .set =
            [&editor, id](NumberEdit::Phase phase, const std::function<void(Style&)>& change) {
                editor.edit([&id, &change](Document& d) { updateStyle(d, id, change); });
                if (phase == NumberEdit::Phase::commit) {
                    editor.commit("Edit style", false);
                }
            },
    };
}

void StyleEditor::rename(Editor& editor, const std::string& id, const QString& typed) {
    const std::string name = commands::normalizedStyleName(typed.toStdString());
    if (name.empty()) {
        return;
    }
    access(editor, id).set(NumberEdit::Phase::commit, [&name](Style& s) { s.name = name; });
}

void StyleEditor::describe(Editor& editor, const std::string& id, const QString& typed) {
    const std::string description = typed.toStdString();
    access(editor, id).set(NumberEdit::Phase::commit, [&description](Style& s) { s.description = description; });
}

StyleEditor::StyleEditor(Editor& editor, MenuPanel::Session& menus, OverlayManager& overlays, std::string id,
                         QWidget* parent)
    : QWidget(parent), editor_(editor), menus_(menus), overlays_(overlays), id_(std::move(id)) {
    const std::string key = id_;
    style_ = std::make_unique<Derived<std::optional<Style>>>(
        editor_, DerivedTriggers{.on = {EditorTick::revision}}, [key](const Editor& e) -> std::optional<Style> {
            const auto found = e.document().styles->find(key);
            return found == e.document().styles->end() ? std::nullopt : std::optional<Style>(found->second);
        });
    connect(style_.get(), &DerivedBase::valueChanged, this, [this] { follow(); });
    // The step that ends a gesture publishes its revision while the step is still open, and the style
    // often reads as it did at the last live change: the fields catch up once the step has closed.
    connect(&editor_, &Editor::revisionPublished, this, [this] {
        if (behind_) {
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (behind_ && !editor_.isEditing()) {
                        follow();
                    }
                },
                Qt::QueuedConnection);
        }
    });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    rebuild();
}

StyleEditor::~StyleEditor() = default;

QString StyleEditor::title() const {
    return title_ ? title_->text() : QString();
}

void StyleEditor::follow() {
    const bool gone = !style_->value().has_value();
    if (gone != deleted_ || !built_) {
        rebuild();
        return;
    }
    // A gesture in the editors keeps its fields; the rest follows the document.
    preview_->setStyle(*style_->value());
    behind_ = editor_.isEditing();
    if (!behind_) {
        nameInput_->setText(QString::fromStdString(style_->value()->name));
        descriptionInput_->setText(QString::fromStdString(style_->value()->description));
        properties_->refresh();
    }
}

void StyleEditor::rebuild() {
    if (body_) {
        body_->hide();
        body_->deleteLater();
    }
    body_ = new QWidget(this);
    layout()->addWidget(body_);
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    preview_ = nullptr;
    nameInput_ = nullptr;
    descriptionInput_ = nullptr;
    properties_ = nullptr;
    const std::optional<Style>& style = style_->value();
    deleted_ = !style.has_value();
    built_ = !deleted_;
    const QString titleText =
        deleted_ ? QStringLiteral("Edit style")
                 : QStringLiteral("Edit ") + StyleWords::kindWord(style->kind) + QStringLiteral(" style");
    auto* header = new OverlayHeader(titleText, nullptr, body_);
    connect(&header->closeButton(), &QAbstractButton::clicked, this, [this] { OverlayChrome::closeOverlay(this); });
    title_ = header->findChild<QLabel*>();
    column->addWidget(header);
    if (deleted_) {
        QLabel* gone = stylesoverlay::plainLabel(QStringLiteral("This style was deleted"), body_);
        gone->setAlignment(Qt::AlignCenter);
        gone->setContentsMargins(24, 24, 24, 24);
        followToken(*gone, QPalette::WindowText, DS::Color::textSecondary);
        column->addWidget(gone);
        updateGeometry();
        return;
    }
    preview_ = new StylePreview(editor_, *style, body_);
    column->addWidget(preview_);
    auto* form = new QWidget(body_);
    auto* rows = new QVBoxLayout(form);
    rows->setContentsMargins(16, 16, 16, 16);
    rows->setSpacing(8);
    Editor& editor = editor_;
    const std::string id = id_;
    nameInput_ = new TextInput(true);
    nameInput_->setPlaceholder(QStringLiteral("Name"));
    nameInput_->setText(QString::fromStdString(style->name));
    nameInput_->field().onCommit = [&editor, id](const QString& typed) { rename(editor, id, typed); };
    rows->addWidget(new OverlayFormRow(QStringLiteral("Name"), 72, nameInput_, form));
    descriptionInput_ = new TextInput(true);
    descriptionInput_->setPlaceholder(QStringLiteral("What\u2019s it for?"));
    descriptionInput_->setText(QString::fromStdString(style->description));
    descriptionInput_->field().onCommit = [&editor, id](const QString& typed) { describe(editor, id, typed); };
    rows->addWidget(new OverlayFormRow(QStringLiteral("Description"), 72, descriptionInput_, form));
    column->addWidget(form);
    column->addWidget(new stylesoverlay::Rule(body_));
    auto* box = new QWidget(body_);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(0, 16, 0, 16);
    properties_ = new StyleProperties(editor_, menus_, overlays_, style->kind, access(editor_, id_), box);
    boxLayout->addWidget(properties_);
    column->addWidget(box);
    updateGeometry();
}

} // namespace pelto
