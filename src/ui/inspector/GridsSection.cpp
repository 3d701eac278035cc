#include "ui/inspector/GridsSection.h"

#include "core/document/styles/Styles.h"
#include "editor/Editor.h"
#include "ui/controls/InspectorSection.h"
#include "ui/controls/MenuField.h"
#include "ui/controls/NumberExpression.h"
#include "ui/controls/NumberField.h"
#include "ui/controls/OverlayChrome.h"
#include "ui/controls/OverlayHost.h"
#include "ui/controls/PaintField.h"
#include "ui/controls/SettingsRowField.h"
#include "ui/inspector/DesignTab.h"
#include "ui/inspector/InspectorForms.h"
#include "ui/inspector/StackRows.h"
#include "ui/inspector/StyleButton.h"
#include "ui/paint/ColorControls.h"
#include "ui/paint/ScreenColorSampler.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

#include <cmath>

namespace pelto {
namespace GridEdits {

QString patternTitle(LayoutGridPattern pattern) {
    switch (pattern) {
    case LayoutGridPattern::grid:
        return QStringLiteral("Grid");
    case LayoutGridPattern::columns:
        return QStringLiteral("Columns");
    case LayoutGridPattern::rows:
        return QStringLiteral("Rows");
    }
    return {};
}

const std::vector<MenuOption<LayoutGridPattern>>& patternOptions() {
    static const std::vector<MenuOption<LayoutGridPattern>> options{
        {LayoutGridPattern::grid, patternTitle(LayoutGridPattern::grid), false},
        {LayoutGridPattern::columns, patternTitle(LayoutGridPattern::columns), false},
        {LayoutGridPattern::rows, patternTitle(LayoutGridPattern::rows), false}};
    return options;
}

QString summary(const LayoutGrid& guide) {
    switch (guide.pattern) {
    case LayoutGridPattern::grid:
        return QStringLiteral("Grid ") + NumberExpression::format(guide.sectionSize, 2) +
               QStringLiteral("px");
    case LayoutGridPattern::columns:
        return QString::number(guide.count) + QStringLiteral(" columns");
    case LayoutGridPattern::rows:
        return QString::number(guide.count) + QStringLiteral(" rows");
    }
    return {};
}

void add(Node& node, bool mixed) {
    if (!isFrameLike(node.kind)) {
        return;
    }
    auto& list = node.layoutGrids.write();
    if (mixed) {
        list.clear();
    }
    list.push_back(LayoutGrid());
    node.gridStyle.reset();
}

void remove(Node& node, std::size_t index) {
    if (!isFrameLike(node.kind) || index >= node.layoutGrids->size()) {
        return;
    }
    auto& list = node.layoutGrids.write();
    list.erase(list.begin() + std::ptrdiff_t(index));
    node.gridStyle.reset();
}

void edit(Editor& editor, const std::string& name, NumberEdit::Phase phase, std::size_t index,
          const std::function<void(LayoutGrid&)>& change) {
    editor.updateLive(std::nullopt, [&](Node& node) {
        if (!isFrameLike(node.kind) || index >= node.layoutGrids->size()) {
            return;
        }
        change(node.layoutGrids.write()[index]);
        node.gridStyle.reset();
    });
    if (phase == NumberEdit::Phase::commit) {
        editor.commit(name, false);
    }
}

std::int64_t count(double typed) {
    const double rounded = std::round(typed);
    return rounded < 2 || !std::isfinite(rounded) ? 1 : std::int64_t(rounded);
}

} // namespace GridEdits

namespace {

using Phase = NumberEdit::Phase;

double atLeast(double value, double floor) {
    return value > floor ? value : floor;
}

/// The settings of one guide, updated in place; rows are rebuilt when the pattern or the alignment
/// class (centred, stretched) changes.
class GuideSettings final : public QWidget {
public:
    GuideSettings(SectionContext context, std::size_t index, std::function<std::optional<LayoutGrid>()> read)
        : context_(context), index_(index), read_(std::move(read)) {
        setFixedWidth(240);
        column_ = new QVBoxLayout(this);
        column_->setContentsMargins(0, 0, 0, 0);
        column_->setSpacing(0);
        refresh();
    }
    void refresh() {
        const std::optional<LayoutGrid> guide = read_();
        if (!guide) {
            return;
        }
        const auto key = std::pair{guide->pattern, guide->alignment};
        if (key_ != key) {
            rebuild(*guide);
            key_ = key;
        }
        for (const auto& refresher : refreshers_) {
            refresher(*guide);
        }
    }

private:
    void rebuild(const LayoutGrid& guide) {
        delete body_;
        refreshers_.clear();
        body_ = new QWidget(this);
        column_->addWidget(body_);
        auto* body = new QVBoxLayout(body_);
        body->setContentsMargins(0, 0, 0, 0);
        body->setSpacing(0);
        Editor& editor = context_.editor;
        const std::size_t index = index_;
        auto edit = [&editor, index](const char* name, Phase phase, std::function<void(LayoutGrid&)> change) {
            GridEdits::edit(editor, name, phase, index, change);
        };
        auto* pattern = new MenuField<LayoutGridPattern>(context_.menus, {});
        pattern->setFixedWidth(120);
        refreshers_.push_back([pattern, edit](const LayoutGrid& g) {
            pattern->setOptions({.title = GridEdits::patternTitle(g.pattern),
                                 .options = GridEdits::patternOptions(),
                                 .selection = g.pattern,
                                 .onSelect = [edit](LayoutGridPattern p) {
                                     edit("Guide type", Phase::commit,
                                          [p](LayoutGrid& guide) { guide.pattern = p; });
                                 }});
        });
        auto leading = std::make_unique<QWidget>();
        auto* lead = new QHBoxLayout(leading.get());
        lead->setContentsMargins(0, 0, 0, 0);
        lead->addWidget(pattern);
        lead->addStretch(1);
        body->addWidget(new OverlayHeader(std::move(leading)));
        auto* rowsBox = new QWidget;
        auto* rows = new QVBoxLayout(rowsBox);
        rows->setContentsMargins(16, 16, 16, 16);
        rows->setSpacing(8);
        body->addWidget(rowsBox);
        auto number = [&](NumberField::Options o, std::function<double(const LayoutGrid&)> value,
                          std::function<void(NumberField&, const LayoutGrid&)> extra = {}) {
            o.step = 1;
            auto* f = new NumberField(std::move(o));
            refreshers_.push_back([f, value, extra](const LayoutGrid& g) {
                if (extra) {
                    extra(*f, g);
                } else {
                    f->setValue(value(g));
                }
            });
            return f;
        };
        auto row = [&](const QString& title, QWidget* control) {
            rows->addWidget(new OverlayFormRow(title, 72, control));
        };
        if (guide.pattern == LayoutGridPattern::grid) {
            row(QStringLiteral("Size"), number({.range = {1, 10000},
                                                .precision = 2,
                                                .placeholder = QStringLiteral("Mixed"),
                                                .onEdit =
                                                    [edit](const NumberEdit& e) {
                                                        edit("Grid size", e.phase, [&](LayoutGrid& g) {
                                                            g.sectionSize = atLeast(e(g.sectionSize), 1);
                                                        });
                                                    }},
                                               [](const LayoutGrid& g) { return g.sectionSize; }));
        } else {
            const bool rowsPattern = guide.pattern == LayoutGridPattern::rows;
            row(QStringLiteral("Count"), number({.range = {1, 500},
                                                 .precision = 0,
                                                 .placeholder = QStringLiteral("Mixed"),
                                                 .onEdit =
                                                     [edit](const NumberEdit& e) {
                                                         edit("Count", e.phase, [&](LayoutGrid& g) {
                                                             g.count = GridEdits::count(e(double(g.count)));
                                                         });
                                                     }},
                                                [](const LayoutGrid& g) { return double(g.count); }));
            auto* type = new MenuField<LayoutGridAlignment>(context_.menus, {});
            const std::vector<MenuOption<LayoutGridAlignment>> options{
                {LayoutGridAlignment::stretch, QStringLiteral("Stretch"), false},
                {LayoutGridAlignment::min, rowsPattern ? QStringLiteral("Top") : QStringLiteral("Left"),
                 false},
                {LayoutGridAlignment::center, QStringLiteral("Center"), false},
                {LayoutGridAlignment::max, rowsPattern ? QStringLiteral("Bottom") : QStringLiteral("Right"),
                 false}};
            refreshers_.push_back([type, options, edit](const LayoutGrid& g) {
                QString title;
                for (const auto& o : options) {
                    if (o.value == g.alignment) {
                        title = o.title;
                    }
                }
                type->setOptions({.title = title,
                                  .options = options,
                                  .selection = g.alignment,
                                  .onSelect = [edit](LayoutGridAlignment a) {
                                      edit("Guide alignment", Phase::commit,
                                           [a](LayoutGrid& g) { g.alignment = a; });
                                  }});
            });
            row(QStringLiteral("Type"), type);
            const bool stretch = guide.alignment == LayoutGridAlignment::stretch;
            row(rowsPattern ? QStringLiteral("Height") : QStringLiteral("Width"),
                number(
                    {.range = {1, 100000},
                     .precision = 2,
                     .placeholder = QStringLiteral("Auto"),
                     .isEnabled = !stretch,
                     .onEdit =
                         [edit](const NumberEdit& e) {
                             edit("Track size", e.phase,
                                  [&](LayoutGrid& g) { g.sectionSize = atLeast(e(g.sectionSize), 1); });
                         }},
                    [](const LayoutGrid& g) { return g.sectionSize; },
                    [stretch](NumberField& f, const LayoutGrid& g) {
                        f.setValue(stretch ? std::nullopt : std::optional(g.sectionSize));
                    }));
            const bool centred = guide.alignment == LayoutGridAlignment::center;
            row(centred ? QStringLiteral("Offset") : QStringLiteral("Margin"),
                number({.range = {0, 100000},
                        .precision = 2,
                        .placeholder = QStringLiteral("Mixed"),
                        .isEnabled = !centred,
                        .onEdit =
                            [edit](const NumberEdit& e) {
                                edit("Margin", e.phase,
                                     [&](LayoutGrid& g) { g.offset = atLeast(e(g.offset), 0); });
                            }},
                       [](const LayoutGrid& g) { return g.offset; }));
            row(QStringLiteral("Gutter"), number({.range = {0, 100000},
                                                  .precision = 2,
                                                  .placeholder = QStringLiteral("Mixed"),
                                                  .onEdit =
                                                      [edit](const NumberEdit& e) {
                                                          edit("Gutter", e.phase, [&](LayoutGrid& g) {
                                                              g.gutter = atLeast(e(g.gutter), 0);
                                                          });
                                                      }},
                                                 [](const LayoutGrid& g) { return g.gutter; }));
        }
        auto* colour = new PaintField({});
        refreshers_.push_back([colour, edit](const LayoutGrid& g) {
            colour->setOptions({.paint = Paint::solid({g.color.r, g.color.g, g.color.b, 1}, 1),
                                .label = PaintField::Label::hex(
                                    QString::fromStdString(g.color.hex()),
                                    [edit](const QString& typed) {
                                        if (const auto c = RGBA::fromHex(typed.toStdString())) {
                                            edit("Guide color", Phase::commit, [&](LayoutGrid& guide) {
                                                guide.color = {c->r, c->g, c->b, guide.color.a};
                                            });
                                        }
                                    }),
                                .opacity = std::round(g.color.a * 100),
                                .onOpacity = [edit](const NumberEdit& e) {
                                    edit("Guide color", e.phase, [&](LayoutGrid& guide) {
                                        guide.color.a = std::clamp(e(guide.color.a * 100) / 100, 0.0, 1.0);
                                    });
                                }});
        });
        row(QStringLiteral("Color"), colour);
        auto* controls = new ColorControls(
            context_.menus, context_.editor.clock(), ScreenColorSampler::platform(),
            {.color = guide.color, .showsAlpha = true, .onChange = [edit](RGBA c, Phase phase) {
                 edit("Guide color", phase, [c](LayoutGrid& g) { g.color = c; });
             }});
        refreshers_.push_back([controls](const LayoutGrid& g) { controls->setColor(g.color); });
        rows->addWidget(controls);
    }

    SectionContext context_;
    std::size_t index_;
    std::function<std::optional<LayoutGrid>()> read_;
    QVBoxLayout* column_;
    QWidget* body_ = nullptr;
    std::optional<std::pair<LayoutGridPattern, LayoutGridAlignment>> key_;
    std::vector<std::function<void(const LayoutGrid&)>> refreshers_;
};

} // namespace

struct GridsSection::Row final : public QWidget {
    Row() { field = new SettingsRowField({}, this); }
    void resizeEvent(QResizeEvent*) override { field->setGeometry(rect()); }
    SettingsRowField* field;
    OverlayHost* host = nullptr;
};

GridsSection::GridsSection(SectionContext context, QWidget* parent) : QWidget(parent), context_(context) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    section_ = new InspectorSection({.isEmpty = true}, [this]() -> QWidget* { return build(); });
    column->addWidget(section_);
    StyleButton::install(*section_, context_, StyleSlot::grid);
    setRecord({});
}

GridsSection::~GridsSection() {
    if (StackRows* list = rows()) {
        for (std::size_t i = 0; i < list->count(); ++i) {
            auto& row = static_cast<Row&>(list->row(i).content());
            if (row.host) {
                row.host->setPresented(false);
            }
        }
    }
}

GridsSection* GridsSection::install(SectionSlot& slot, SectionContext context) {
    auto* section = new GridsSection(context);
    slot.setContent(section);
    slot.update = recordUpdate<DesignSnapshot::Grids>(
        slot, [](const DesignSnapshot& s) -> const DesignSnapshot::Grids& { return s.grids; },
        [guarded = QPointer(section)](const DesignSnapshot::Grids& record) {
            if (guarded) {
                guarded->setRecord(record);
            }
        });
    return section;
}

QWidget* GridsSection::build() {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    auto* mixed = new QLabel(QStringLiteral("Click + to replace mixed content"));
    mixed->setObjectName(QStringLiteral("mixed"));
    mixed->setFixedHeight(32);
    column->addWidget(mixed);
    auto* list = new StackRows(*section_, [] { return new Row; });
    list->setObjectName(QStringLiteral("guideRows"));
    column->addWidget(list);
    return content;
}

StackRows* GridsSection::rows() const {
    QWidget* content = section_->content();
    return content ? content->findChild<StackRows*>(QStringLiteral("guideRows")) : nullptr;
}

SettingsRowField& GridsSection::settingsRow(std::size_t index) const {
    return *static_cast<Row&>(rows()->row(index).content()).field;
}

void GridsSection::toggle(std::size_t index) {
    open_ = open_ == index ? std::nullopt : std::optional(index);
    refresh();
}

void GridsSection::setRecord(const DesignSnapshot::Grids& record) {
    record_ = record;
    if (StyleButton* styles = StyleButton::of(*section_)) {
        styles->setCurrent(record.style);
    }
    const bool empty = record.grids.value() && record.grids.value()->empty();
    const bool mixed = record.grids.isMixed();
    Editor& editor = context_.editor;
    section_->setOptions({.title = QStringLiteral("Layout guide"),
                          .isEmpty = empty,
                          .addHelp = QStringLiteral("Add layout guide"),
                          .onAdd = [&editor, mixed] {
                              editor.update("Add layout guide", std::nullopt,
                                            [&](Node& node) { GridEdits::add(node, mixed); });
                          }});
    refresh();
}

std::unique_ptr<QWidget> GridsSection::makeSettings(std::size_t index) {
    const QPointer<GridsSection> self(this);
    auto read = [self, index]() -> std::optional<LayoutGrid> {
        if (!self) {
            return std::nullopt;
        }
        const auto grids = self->record_.grids.value();
        if (!grids || index >= grids->size()) {
            return std::nullopt;
        }
        return (*grids)[index];
    };
    auto settings = std::make_unique<GuideSettings>(context_, index, read);
    settings_ = settings.get();
    return settings;
}

void GridsSection::refresh() {
    StackRows* list = rows();
    if (list == nullptr) {
        open_.reset();
        return;
    }
    Editor& editor = context_.editor;
    const bool mixed = record_.grids.isMixed();
    list->parentWidget()->findChild<QLabel*>(QStringLiteral("mixed"))->setVisible(mixed);
    const std::vector<LayoutGrid> grids = record_.grids.value().value_or(std::vector<LayoutGrid>{});
    list->setCount(grids.size());
    if (open_ && *open_ >= grids.size()) {
        open_.reset();
    }
    for (std::size_t i = 0; i < grids.size(); ++i) {
        auto& row = static_cast<Row&>(list->row(i).content());
        row.field->setOptions({.title = GridEdits::summary(grids[i]),
                               .isOpen = open_ == i,
                               .help = QStringLiteral("Guide settings"),
                               .action = [this, i] { toggle(i); }});
        if (row.host == nullptr) {
            row.host = new OverlayHost(context_.overlays, *row.field, 240, OverlayPlacement::leftOfColumn);
            row.host->onPresentedChanged = [this, i](bool presented) {
                if (!presented && open_ == i) {
                    open_.reset();
                    refresh();
                }
            };
            row.host->content = [this, i] { return makeSettings(i); };
        }
        list->row(i).setOptions({.visible = grids[i].visible,
                                 .index = int(i),
                                 .count = int(grids.size()),
                                 .reorderable = false,
                                 .onToggle =
                                     [&editor, i] {
                                         GridEdits::edit(editor, "Toggle guide", Phase::commit, i,
                                                         [](LayoutGrid& g) { g.visible = !g.visible; });
                                     },
                                 .onRemove =
                                     [&editor, i] {
                                         editor.update("Remove layout guide", std::nullopt,
                                                       [i](Node& node) { GridEdits::remove(node, i); });
                                     }});
        const bool wanted = open_ == i;
        if (row.host->isPresented() != wanted) {
            row.host->setPresented(wanted);
        } else if (wanted && settings_) {
            static_cast<GuideSettings*>(settings_.data())->refresh();
        }
    }
    section_->updateGeometry();
}

} // namespace pelto
