#include "ui/inspector/ExportSection.h"

#include "editor/Editor.h"
#include "ui/controls/ClickArea.h"
#include "ui/controls/ControlPaint.h"
#include "ui/controls/DarkMenu.h"
#include "ui/controls/FieldTextField.h"
#include "ui/controls/IconButton.h"
#include "ui/controls/InspectorSection.h"
#include "ui/controls/MenuField.h"
#include "ui/controls/OverlayChrome.h"
#include "ui/controls/TextInput.h"
#include "ui/foundation/AppIcons.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"
#include "ui/inspector/DesignTab.h"
#include "ui/inspector/ExportPreview.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace pelto {
namespace {

/// The "Preview" disclosure row: a chevron, the word, and the whole row as the target.
class PreviewDisclosure final : public ClickArea {
public:
    PreviewDisclosure(std::function<void()> action, QWidget* parent)
        : ClickArea(parent), action_(std::move(action)) {
        setFixedHeight(24);
        setCursor(Qt::PointingHandCursor);
    }
    void setOpen(bool open) {
        if (open_ != open) {
            open_ = open;
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor colour = DS::Color::textSecondary.resolve(appearanceOf(palette()));
        AppIcons::paint(p, open_ ? std::string_view("chevron-bottom") : std::string_view("chevron-right"),
                        QRectF(0, 6, 12, 12), colour);
        p.setFont(DS::Font::body().font());
        p.setPen(colour);
        p.drawText(QRectF(16, 0, width() - 16, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   QStringLiteral("Preview"));
    }
    void clicked() override {
        if (action_) {
            const auto action = action_;
            action();
        }
    }

private:
    std::function<void()> action_;
    bool open_ = false;
};

std::vector<MenuOption<ExportFormat>> formatOptions() {
    std::vector<MenuOption<ExportFormat>> out;
    for (const ExportFormat f :
         {ExportFormat::png, ExportFormat::jpg, ExportFormat::svg, ExportFormat::pdf, ExportFormat::webp}) {
        out.push_back({f, ExportEdits::formatTitle(f), false});
    }
    return out;
}

} // namespace

// ---- ExportSizeField ---------------------------------------------------------------------------

ExportSizeField::ExportSizeField(MenuPanel::Session& menus, QWidget* parent)
    : QWidget(parent), menus_(menus) {
    setFixedHeight(32);
    setToolTip(QStringLiteral("Size: 2x, 512w or 256h"));
    text_ = new FieldTextField(this);
    text_->onCommit = [this](const QString& typed) {
        if (const auto size = ExportEdits::parseSize(typed); size && onSet_) {
            const auto set = onSet_;
            set(size->first, size->second);
        }
    };
    chevron_ = new PlainIconButton(QStringLiteral("chevron-bottom"), 8, 16, QString(), this);
    connect(chevron_, &QAbstractButton::clicked, this, [this] { openMenu(); });
}

ExportSizeField::~ExportSizeField() {
    text_->detach();
}

void ExportSizeField::setSetting(const ExportSetting& setting,
                                 std::function<void(ExportConstraint, double)> onSet) {
    setting_ = setting;
    onSet_ = std::move(onSet);
    text_->setModelText(ExportEdits::sizeText(setting));
}

void ExportSizeField::openMenu() {
    const QString current = ExportEdits::sizeText(setting_);
    std::vector<std::optional<DarkMenu::Item>> items;
    const QPointer<ExportSizeField> self(this);
    for (const ExportEdits::SizeChoice& choice : ExportEdits::sizeChoices()) {
        if (choice.constraint == ExportConstraint::width) {
            items.emplace_back(std::nullopt);
        }
        const QString label = QString::fromUtf8(choice.label);
        items.emplace_back(
            DarkMenu::Item{.title = label, .checked = label == current, .action = [self, choice] {
                               if (self && self->onSet_) {
                                   const auto set = self->onSet_;
                                   set(choice.constraint, choice.value);
                               }
                           }});
    }
    menu_ = DarkMenu::menu(items);
    QAction* selected = nullptr;
    for (QAction* action : menu_->actions()) {
        if (action->text() == current) {
            selected = action;
        }
    }
    DarkMenu::popUp(menus_, *menu_, this, selected);
}

void ExportSizeField::resizeEvent(QResizeEvent*) {
    text_->setGeometry(8, 0, std::max(0, width() - 8 - 16), height());
    chevron_->setGeometry(width() - 18, (height() - 16) / 2, 16, 16);
}

void ExportSizeField::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(DS::Color::field.resolve(appearanceOf(palette())));
    p.drawRoundedRect(QRectF(rect()), 8, 8);
}

// ---- ExportSection -----------------------------------------------------------------------------

ExportSection::ExportSection(SectionContext context, QWidget* parent)
    : QWidget(parent), context_(context), chooser_(std::make_shared<DialogExportChooser>(this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    section_ = new InspectorSection({.isEmpty = true}, [this]() -> QWidget* { return build(); });
    column->addWidget(section_);
    setRecord({});
}

ExportSection::~ExportSection() = default;

ExportSection* ExportSection::install(SectionSlot& slot, SectionContext context) {
    auto* section = new ExportSection(context);
    slot.setContent(section);
    slot.update = recordUpdate<DesignSnapshot::Export>(
        slot, [](const DesignSnapshot& s) -> const DesignSnapshot::Export& { return s.exportRecord; },
        [guarded = QPointer(section)](const DesignSnapshot::Export& record) {
            // The slot may be handed other content; the section is gone then.
            if (guarded) {
                guarded->setRecord(record);
            }
        });
    return section;
}

void ExportSection::edit(Editor& editor, const std::string& name, std::size_t index,
                         const std::function<void(ExportSetting&)>& change) {
    editor.update(name, std::nullopt, [&](Node& node) {
        if (index < node.exportSettings->size()) {
            change(node.exportSettings.write()[index]);
        }
    });
}

ExportPreview* ExportSection::preview() const {
    return preview_.data();
}

void ExportSection::setPreviewOpen(bool open) {
    previewOpen_ = open;
    refresh();
}

QWidget* ExportSection::build() {
    rows_.clear();
    preview_.clear();
    auto* content = new QWidget;
    content_ = content;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    mixed_ = new QLabel(QStringLiteral("Click + to replace mixed content"));
    mixed_->setFont(DS::Font::body().font());
    mixed_->setFixedHeight(32);
    followToken(*mixed_, QPalette::WindowText, DS::Color::textSecondary);
    column->addWidget(mixed_);
    rowsBox_ = new QWidget;
    auto* rows = new QVBoxLayout(rowsBox_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    column->addWidget(rowsBox_);
    Editor& editor = context_.editor;
    exportButton_ = new SecondaryButton(QStringLiteral("Export"), [this, &editor] {
        const std::vector<NodeID> ids = editor.selection();
        ExportRunner::run(editor, ids, *chooser_);
    });
    auto* buttonRow = new QWidget;
    auto* buttonLayout = new QHBoxLayout(buttonRow);
    buttonLayout->setContentsMargins(0, 0, 40, 0);
    buttonLayout->addWidget(exportButton_);
    column->addWidget(buttonRow);
    auto* disclosure = new PreviewDisclosure([this] { setPreviewOpen(!previewOpen_); }, nullptr);
    disclosure_ = disclosure;
    column->addWidget(disclosure);
    return content;
}

void ExportSection::setRecord(const DesignSnapshot::Export& record) {
    record_ = record;
    const bool empty = record.settings.value() && record.settings.value()->empty();
    const bool mixed = record.settings.isMixed();
    Editor& editor = context_.editor;
    section_->setOptions({.title = QStringLiteral("Export"),
                          .isEmpty = empty,
                          .addHelp = QStringLiteral("Add export setting"),
                          .onAdd = [&editor, mixed] {
                              editor.update("Add export", std::nullopt,
                                            [&](Node& node) { ExportEdits::add(node, mixed); });
                          }});
    refresh();
}

void ExportSection::refresh() {
    if (section_->content() == nullptr) {
        rows_.clear();
        exportButton_ = nullptr;
        disclosure_ = nullptr;
        preview_.clear();
        return;
    }
    Editor& editor = context_.editor;
    const bool mixed = record_.settings.isMixed();
    const std::vector<ExportSetting> settings =
        record_.settings.value().value_or(std::vector<ExportSetting>{});
    mixed_->setVisible(mixed);
    rowsBox_->setVisible(!mixed);
    exportButton_->parentWidget()->setVisible(!mixed);
    disclosure_->setVisible(!mixed);

    while (rows_.size() > settings.size()) {
        delete rows_.back().row;
        rows_.pop_back();
    }
    while (rows_.size() < settings.size()) {
        auto* row = new QWidget(rowsBox_);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        Row r{row, new ExportSizeField(context_.menus), new TextInput(true),
              new MenuField<ExportFormat>(context_.menus, {}),
              new IconButton(
                  {.symbol = QStringLiteral("minus-large"), .help = QStringLiteral("Remove"), .size = 32})};
        r.size->setFixedWidth(64);
        r.format->setFixedWidth(64);
        r.suffix->setPlaceholder(QStringLiteral("Suffix"));
        layout->addWidget(r.size);
        layout->addWidget(r.suffix, 1);
        layout->addWidget(r.format);
        layout->addWidget(r.remove);
        rowsBox_->layout()->addWidget(row);
        rows_.push_back(r);
    }
    for (std::size_t i = 0; i < settings.size(); ++i) {
        Row& r = rows_[i];
        r.size->setSetting(settings[i], [&editor, i](ExportConstraint constraint, double value) {
            edit(editor, "Export size", i, [&](ExportSetting& s) {
                s.constraint = constraint;
                s.value = value;
            });
        });
        r.suffix->setText(QString::fromStdString(settings[i].suffix));
        r.suffix->field().onCommit = [&editor, i](const QString& typed) {
            const std::string suffix = typed.toStdString();
            edit(editor, "Export suffix", i, [&](ExportSetting& s) { s.suffix = suffix; });
        };
        r.format->setOptions({.title = ExportEdits::formatTitle(settings[i].format),
                              .options = formatOptions(),
                              .selection = settings[i].format,
                              .onSelect = [&editor, i](ExportFormat format) {
                                  edit(editor, "Export format", i,
                                       [format](ExportSetting& s) { s.format = format; });
                              }});
        r.remove->setOptions({.symbol = QStringLiteral("minus-large"),
                              .help = QStringLiteral("Remove"),
                              .size = 32,
                              .action = [&editor, i] {
                                  editor.update("Remove export", std::nullopt, [i](Node& node) {
                                      if (i < node.exportSettings->size()) {
                                          auto& list = node.exportSettings.write();
                                          list.erase(list.begin() + std::ptrdiff_t(i));
                                      }
                                  });
                              }});
    }

    const std::size_t selected = editor.selection().size();
    QString title = QStringLiteral("Export ");
    if (record_.ids.size() == 1) {
        title +=
            record_.names.empty() ? QStringLiteral("layer") : QString::fromStdString(record_.names.front());
    } else {
        title += QString::number(selected) + QStringLiteral(" layers");
    }
    exportButton_->setTitle(title);

    static_cast<PreviewDisclosure*>(disclosure_)->setOpen(previewOpen_);
    const bool showPreview = previewOpen_ && !mixed && !record_.ids.empty();
    if (showPreview) {
        if (!preview_) {
            preview_ = new ExportPreview(editor, record_.ids.front());
            content_->layout()->addWidget(preview_);
        } else {
            preview_->setNode(record_.ids.front());
        }
    } else if (preview_) {
        delete preview_.data();
    }
    content_->updateGeometry();
    section_->updateGeometry();
}

} // namespace pelto
