#include "ui/inspector/EffectSettings.h"

#include "core/document/tree/Document.h"
#include "core/model/BindingKey.h"
#include "editor/Editor.h"
#include "ui/controls/ControlPaint.h"
#include "ui/controls/IconButton.h"
#include "ui/controls/InspectorSection.h"
#include "ui/controls/MenuField.h"
#include "ui/controls/NumberField.h"
#include "ui/controls/OverlayChrome.h"
#include "ui/controls/OverlayHost.h"
#include "ui/controls/PaintField.h"
#include "ui/controls/PickList.h"
#include "ui/controls/SlashName.h"
#include "ui/controls/Toggles.h"
#include "ui/foundation/AppIcons.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"
#include "ui/inspector/BlurDirectionPad.h"
#include "ui/inspector/EffectEdits.h"
#include "ui/inspector/InspectorForms.h"
#include "ui/inspector/PaintStackEdits.h"
#include "ui/inspector/ShaderParameters.h"
#include "ui/paint/PaintEditor.h"
#include "ui/paint/ScreenColorSampler.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace pelto {
namespace {

using Phase = NumberEdit::Phase;

/// Two controls side by side under their captions.
QWidget* effectPair(const QString& first, const QString& second, QWidget* a, QWidget* b) {
    auto* pair = new QWidget;
    auto* grid = new QGridLayout(pair);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);
    grid->addWidget(new Caption(first), 0, 0);
    grid->addWidget(new Caption(second), 0, 1);
    grid->addWidget(a, 1, 0);
    grid->addWidget(b, 1, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    return pair;
}

/// A direction preset: an arrow, the title, the field fill while it is the current direction.
class DirectionPreset final : public ClickArea {
public:
    DirectionPreset(const EffectEdits::Direction& direction, std::function<void()> action)
        : direction_(direction), action_(std::move(action)) {
        setFixedHeight(16);
        setCursor(Qt::PointingHandCursor);
        // The column beside the pad is narrower than the longest titles: the whole title is here.
        setToolTip(QString::fromUtf8(direction_.title));
    }
    void setCurrent(bool current) {
        if (current != current_) {
            current_ = current;
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Appearance look = appearanceOf(palette());
        if (current_) {
            p.setPen(Qt::NoPen);
            p.setBrush(DS::Color::field.resolve(look));
            p.drawRoundedRect(QRectF(rect()), 8, 8);
        }
        const QColor colour = (current_ ? DS::Color::text : DS::Color::textSecondary).resolve(look);
        AppIcons::paint(p, direction_.icon, QRectF(8, 3, 10, 10), colour);
        p.setFont(DS::Font::body().font());
        p.setPen(colour);
        // The trailing padding only keeps the fill off the text: a long title may use it, and one
        // that still does not fit ends in an ellipsis instead of a cut letter.
        const int room = std::max(0, width() - 32 - 2);
        p.drawText(QRectF(32, 0, room, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                   p.fontMetrics().elidedText(QString::fromUtf8(direction_.title), Qt::ElideRight, room));
    }
    void clicked() override {
        if (action_) {
            const auto action = action_;
            action();
        }
    }

private:
    EffectEdits::Direction direction_;
    std::function<void()> action_;
    bool current_ = false;
};

std::vector<MenuOption<BlendMode>> blendOptions() {
    std::vector<MenuOption<BlendMode>> out;
    for (std::size_t i = 1; i < EnumNames<BlendMode>::names.size(); ++i) {
        const auto mode = static_cast<BlendMode>(i);
        const std::string_view name = displayName(mode);
        out.push_back({mode, QString::fromUtf8(name.data(), qsizetype(name.size())), false});
    }
    return out;
}

} // namespace

EffectSettings::EffectSettings(SectionContext context, std::size_t index, bool shaderable, QWidget* parent)
    : QWidget(parent), context_(context), index_(index), shaderable_(shaderable) {
    setFixedWidth(overlayWidth);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    tick_ = std::make_unique<Derived<std::int64_t>>(
        context_.editor, DerivedTriggers{.on = {EditorTick::revision, EditorTick::selection}},
        [](const Editor& e) { return e.revision(); });
    connect(tick_.get(), &DerivedBase::valueChanged, this, [this] { refresh(); });
    refresh();
}

EffectSettings::~EffectSettings() {
    if (colorHost_) {
        colorHost_->setPresented(false);
        tokensHost_->setPresented(false);
    }
}

std::optional<Effect> EffectSettings::effect() const {
    return EffectEdits::shown(context_.editor, index_);
}

QWidget* EffectSettings::row(const QString& caption) const {
    const auto it = rows_.find(caption);
    return it == rows_.end() || it->second->isHidden() ? nullptr : it->second;
}

QWidget* EffectSettings::field(const QString& help) const {
    const auto it = fields_.find(help);
    return it == fields_.end() || it->second->isHidden() ? nullptr : it->second;
}

QWidget* EffectSettings::tokenButton() const {
    return tokenButton_ && !tokenButton_->isHidden() ? tokenButton_ : nullptr;
}

PaintEditor* EffectSettings::colorEditor() const {
    return colorEditor_.data();
}

void EffectSettings::setColorOpen(bool open) {
    colorOpen_ = open;
    refresh();
}

void EffectSettings::setTokensOpen(bool open) {
    tokensOpen_ = open;
    refresh();
}

void EffectSettings::edit(const std::string& name, Phase phase, const std::function<void(Effect&)>& change) {
    EffectEdits::edit(context_.editor, name, phase, index_, change);
}

void EffectSettings::linkToken(const std::optional<std::string>& id) {
    tokensOpen_ = false;
    std::optional<RGBA> resolved;
    if (id) {
        resolved = PaintStack::resolvedColor(context_.editor.document(), *id);
    }
    edit(id ? "Apply token" : "Detach token", Phase::commit, [&](Effect& e) {
        e.colorVariable = id;
        if (resolved) {
            e.color = {resolved->r, resolved->g, resolved->b, e.color.a};
        }
    });
    refresh();
}

void EffectSettings::addRow(const QString& caption, QWidget* row) {
    rows_[caption] = row;
    body_->layout()->addWidget(row);
}

void EffectSettings::refresh() {
    const std::optional<Effect> shown = effect();
    const Key key = shown ? Key{true, shown->kind, shown->blurKind, shown->shaderSettings().kind}
                          : Key{false, EffectKind::dropShadow, BlurKind::uniform, ShaderKind::dithering};
    if (key_ != key) {
        rebuild(shown);
        key_ = key;
    }
    if (shown) {
        for (const auto& refresher : refreshers_) {
            refresher(*shown);
        }
    }
}

void EffectSettings::rebuild(const std::optional<Effect>& shown) {
    // Overlays of the old rows close first: they are anchored in them.
    if (colorHost_) {
        colorHost_->setPresented(false);
        tokensHost_->setPresented(false);
    }
    delete body_;
    body_ = nullptr;
    refreshers_.clear();
    rows_.clear();
    fields_.clear();
    kindMenu_ = nullptr;
    pad_ = nullptr;
    colorField_ = nullptr;
    tokenButton_ = nullptr;
    colorHost_ = nullptr;
    tokensHost_ = nullptr;
    missing_ = !shown;

    body_ = new QWidget(this);
    auto* body = new QVBoxLayout(body_);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    column_->addWidget(body_);
    Editor& editor = context_.editor;
    const std::size_t index = index_;

    if (!shown) {
        body->addWidget(new OverlayHeader(QStringLiteral("Effect")));
        auto* gone = new QLabel(QStringLiteral("This effect no longer exists"));
        gone->setFont(DS::Font::body().font());
        gone->setContentsMargins(16, 16, 16, 16);
        followToken(*gone, QPalette::WindowText, DS::Color::textSecondary);
        body->addWidget(gone);
        return;
    }

    auto* kind = new MenuField<EffectChoice>(context_.menus, {});
    kind->setFixedWidth(152);
    kindMenu_ = kind;
    refreshers_.push_back([kind, &editor, index, this](const Effect& e) {
        kind->setOptions({.title = EffectEdits::displayTitle(e),
                          .options = EffectChoice::effectOptions(),
                          .selection = EffectChoice::of(e),
                          .onSelect = [&editor, index, this](EffectChoice choice) {
                              if (choice.which == EffectChoice::Case::effect) {
                                  EffectEdits::setKind(editor, index, choice.effectKind);
                                  editor.commit("Effect type", false);
                              } else {
                                  edit("Effect type", Phase::commit,
                                       [choice](Effect& fx) { choice.apply(fx); });
                              }
                          }});
    });
    auto leading = std::make_unique<QWidget>();
    auto* lead = new QHBoxLayout(leading.get());
    lead->setContentsMargins(-8, 0, 0, 0);
    lead->addWidget(kind);
    body->addWidget(new OverlayHeader(std::move(leading)));

    auto* rowsBox = new QWidget;
    auto* rows = new QVBoxLayout(rowsBox);
    rows->setContentsMargins(16, 16, 16, 16);
    rows->setSpacing(8);
    body->addWidget(rowsBox);
    // Rows go into the padded box; `addRow` files them by caption.
    QWidget* const outer = body_;
    body_ = rowsBox;

    auto number = [&](const QString& help, std::optional<QString> label, NumberField::Range range,
                      std::function<double(const Effect&)> read, double Effect::*field,
                      std::optional<std::string> bindKey) {
        auto* f = new NumberField({.label = label,
                                   .range = range,
                                   .step = 1,
                                   .precision = 2,
                                   .placeholder = QStringLiteral("Mixed"),
                                   .help = help,
                                   .onEdit = [&editor, index, help, field, bindKey](const NumberEdit& e) {
                                       EffectEdits::editNumber(editor, help.toStdString(), index, e, field,
                                                               bindKey);
                                   }});
        fields_[help] = f;
        refreshers_.push_back([f, read](const Effect& e) { f->setValue(read(e)); });
        return f;
    };
    auto offset = [&](bool x) {
        const QString help = x ? QStringLiteral("X offset") : QStringLiteral("Y offset");
        auto* f = new NumberField({.label = x ? QStringLiteral("X") : QStringLiteral("Y"),
                                   .range = {-100000, 100000},
                                   .step = 1,
                                   .precision = 2,
                                   .placeholder = QStringLiteral("Mixed"),
                                   .help = help,
                                   .onEdit = [&editor, index, help, x](const NumberEdit& e) {
                                       EffectEdits::editOffset(editor, help.toStdString(), index, e, x);
                                   }});
        fields_[help] = f;
        refreshers_.push_back([f, x](const Effect& e) { f->setValue(x ? e.offset.x : e.offset.y); });
        return f;
    };
    auto percent = [&](const QString& help, double Effect::*member) {
        auto* f = new NumberField({.unit = QStringLiteral("%"),
                                   .range = {0, 100},
                                   .step = 1,
                                   .precision = 0,
                                   .placeholder = QStringLiteral("Mixed"),
                                   .help = help,
                                   .onEdit = [this, help, member](const NumberEdit& e) {
                                       edit(help.toStdString(), e.phase, [&](Effect& fx) {
                                           fx.*member = EffectEdits::percentStored(fx.*member, e);
                                       });
                                   }});
        fields_[help] = f;
        refreshers_.push_back(
            [f, member](const Effect& e) { f->setValue(EffectEdits::percentShown(e.*member)); });
        return f;
    };
    auto radiusKey = std::optional<std::string>(BindKey::effectRadius(std::int64_t(index)));
    auto spreadKey = std::optional<std::string>(BindKey::effectSpread(std::int64_t(index)));

    switch (shown->kind) {
    case EffectKind::dropShadow:
    case EffectKind::innerShadow: {
        addRow(QStringLiteral("Position"),
               effectPair(QStringLiteral("Position"), QString(), offset(true), offset(false)));
        addRow(QStringLiteral("Blur"),
               effectPair(QStringLiteral("Blur"), QStringLiteral("Spread"),
                          number(
                              QStringLiteral("Blur"), std::nullopt, {0, 10000},
                              [](const Effect& e) { return e.radius; }, &Effect::radius, radiusKey),
                          number(
                              QStringLiteral("Spread"), std::nullopt, {-100000, 100000},
                              [](const Effect& e) { return e.spread; }, &Effect::spread, spreadKey)));
        addRow(QStringLiteral("Color"), new Captioned(QStringLiteral("Color"), colorRow()));
        auto* blend = new MenuField<BlendMode>(context_.menus, {});
        refreshers_.push_back([blend, this](const Effect& e) {
            const std::string_view name = displayName(e.blendMode);
            blend->setOptions({.title = QString::fromUtf8(name.data(), qsizetype(name.size())),
                               .options = blendOptions(),
                               .selection = e.blendMode,
                               .onSelect = [this](BlendMode mode) {
                                   edit("Blend mode", Phase::commit,
                                        [mode](Effect& fx) { fx.blendMode = mode; });
                               }});
        });
        addRow(QStringLiteral("Blend mode"), new Captioned(QStringLiteral("Blend mode"), blend));
        if (shown->kind == EffectKind::dropShadow) {
            auto* behind =
                new SmallCheckbox(QStringLiteral("Show behind transparent areas"), false, [this](bool on) {
                    edit("Show behind", Phase::commit, [on](Effect& fx) { fx.showBehindNode = on; });
                });
            refreshers_.push_back([behind](const Effect& e) { behind->setOn(e.showBehindNode); });
            addRow(QStringLiteral("Show behind transparent areas"), behind);
        }
        break;
    }
    case EffectKind::layerBlur:
    case EffectKind::backgroundBlur: {
        auto* type = new MenuField<BlurKind>(context_.menus, {});
        refreshers_.push_back([type, this](const Effect& e) {
            type->setOptions({.title = e.blurKind == BlurKind::progressive ? QStringLiteral("Progressive")
                                                                           : QStringLiteral("Uniform"),
                              .options = {{BlurKind::uniform, QStringLiteral("Uniform"), false},
                                          {BlurKind::progressive, QStringLiteral("Progressive"), false}},
                              .selection = e.blurKind,
                              .onSelect = [this](BlurKind kind) {
                                  edit("Blur type", Phase::commit,
                                       [kind](Effect& fx) { EffectEdits::setBlurKind(fx, kind); });
                              }});
        });
        addRow(QStringLiteral("Type"), new Captioned(QStringLiteral("Type"), type));
        if (shown->blurKind == BlurKind::uniform) {
            addRow(QStringLiteral("Blur"),
                   new Captioned(QStringLiteral("Blur"), number(
                                                             QStringLiteral("Blur"), std::nullopt, {0, 10000},
                                                             [](const Effect& e) { return e.radius; },
                                                             &Effect::radius, std::nullopt)));
        } else {
            addRow(QStringLiteral("Start"),
                   effectPair(QStringLiteral("Start"), QStringLiteral("End"),
                              number(
                                  QStringLiteral("Start blur"), std::nullopt, {0, 10000},
                                  [](const Effect& e) { return e.startRadius; }, &Effect::startRadius,
                                  std::nullopt),
                              number(
                                  QStringLiteral("End blur"), std::nullopt, {0, 10000},
                                  [](const Effect& e) { return e.radius; }, &Effect::radius, std::nullopt)));
            auto* direction = new QWidget;
            auto* line = new QHBoxLayout(direction);
            line->setContentsMargins(0, 0, 0, 0);
            // The frame's margin already stands between the pad and the presets.
            line->setSpacing(8 - BlurDirectionPadFrame::margin);
            pad_ = new BlurDirectionPad(shown->startPoint, shown->endPoint,
                                        [this](Point s, Point e, Phase phase) {
                                            edit("Blur direction", phase, [s, e](Effect& fx) {
                                                fx.startPoint = s;
                                                fx.endPoint = e;
                                            });
                                        });
            auto* padFrame = new BlurDirectionPadFrame(pad_);
            line->addWidget(padFrame, 0, Qt::AlignTop);
            auto* presets = new QVBoxLayout;
            presets->setSpacing(4);
            for (const EffectEdits::Direction& d : EffectEdits::directions()) {
                auto* preset = new DirectionPreset(d, [this, d] {
                    edit("Blur direction", Phase::commit, [d](Effect& fx) {
                        fx.startPoint = d.start;
                        fx.endPoint = d.end;
                    });
                });
                rows_[QString::fromUtf8(d.title)] = preset;
                refreshers_.push_back([preset, d](const Effect& e) {
                    preset->setCurrent(e.startPoint == d.start && e.endPoint == d.end);
                });
                presets->addWidget(preset);
            }
            line->addLayout(presets, 1);
            refreshers_.push_back(
                [padFrame](const Effect& e) { padFrame->setPoints(e.startPoint, e.endPoint); });
            addRow(QStringLiteral("Direction"), new Captioned(QStringLiteral("Direction"), direction));
        }
        break;
    }
    case EffectKind::noise:
    case EffectKind::texture:
        addRow(QStringLiteral("Size"),
               effectPair(QStringLiteral("Size"), QStringLiteral("Density"),
                          number(
                              QStringLiteral("Size"), std::nullopt, {0.1, 100},
                              [](const Effect& e) { return e.noiseSize; }, &Effect::noiseSize, std::nullopt),
                          percent(QStringLiteral("Density"), &Effect::density)));
        if (shown->kind == EffectKind::texture) {
            addRow(
                QStringLiteral("Radius"),
                new Captioned(QStringLiteral("Radius"),
                              number(
                                  QStringLiteral("Radius"), std::nullopt, {0, 10000},
                                  [](const Effect& e) { return e.radius; }, &Effect::radius, std::nullopt)));
        }
        addRow(QStringLiteral("Color"), new Captioned(QStringLiteral("Color"), colorRow()));
        break;
    case EffectKind::glass: {
        auto* style = new MenuField<GlassStyle>(context_.menus, {});
        refreshers_.push_back([style, this](const Effect& e) {
            style->setOptions({.title = e.glassStyle == GlassStyle::clear ? QStringLiteral("Clear")
                                                                          : QStringLiteral("Regular"),
                               .options = {{GlassStyle::regular, QStringLiteral("Regular"), false},
                                           {GlassStyle::clear, QStringLiteral("Clear"), false}},
                               .selection = e.glassStyle,
                               .onSelect = [this](GlassStyle chosen) {
                                   edit("Glass style", Phase::commit,
                                        [chosen](Effect& fx) { fx.applyGlassStyle(chosen); });
                               }});
        });
        addRow(QStringLiteral("Style"), new Captioned(QStringLiteral("Style"), style));
        addRow(QStringLiteral("Tint"), new Captioned(QStringLiteral("Tint"), colorRow()));
        addRow(QStringLiteral("Frost"),
               effectPair(QStringLiteral("Frost"), QStringLiteral("Depth"),
                          number(
                              QStringLiteral("Frost"), std::nullopt, {0, 10000},
                              [](const Effect& e) { return e.radius; }, &Effect::radius, std::nullopt),
                          number(
                              QStringLiteral("Depth"), std::nullopt, {0, 10000},
                              [](const Effect& e) { return e.spread; }, &Effect::spread, std::nullopt)));
        addRow(QStringLiteral("Refraction"),
               effectPair(QStringLiteral("Refraction"), QStringLiteral("Dispersion"),
                          percent(QStringLiteral("Refraction"), &Effect::density),
                          percent(QStringLiteral("Dispersion"), &Effect::dispersion)));
        auto* light = new NumberField({.unit = QStringLiteral("°"),
                                       .range = {-360, 360},
                                       .step = 1,
                                       .precision = 2,
                                       .placeholder = QStringLiteral("Mixed"),
                                       .help = QStringLiteral("Light angle"),
                                       .onEdit = [this](const NumberEdit& e) {
                                           edit("Light angle", e.phase,
                                                [&](Effect& fx) { fx.lightAngle = e(fx.lightAngle); });
                                       }});
        fields_[QStringLiteral("Light angle")] = light;
        refreshers_.push_back([light](const Effect& e) { light->setValue(e.lightAngle); });
        addRow(QStringLiteral("Light"),
               effectPair(QStringLiteral("Light"), QStringLiteral("Intensity"), light,
                          percent(QStringLiteral("Intensity"), &Effect::lightIntensity)));
        break;
    }
    case EffectKind::shader: {
        auto* parameters = new ShaderParameters(
            context_, shown->shaderSettings(),
            [&editor, index](const std::string& name, Phase phase,
                             const std::function<void(ShaderSettings&)>& change) {
                ShaderParameters::editEffect(editor, index, name, phase, change);
            },
            [&editor, index]() -> std::optional<ShaderSettings> {
                const std::optional<Effect> e = EffectEdits::shown(editor, index);
                if (!e || e->kind != EffectKind::shader) {
                    return std::nullopt;
                }
                return e->shaderSettings();
            });
        refreshers_.push_back([parameters](const Effect& e) { parameters->setSettings(e.shaderSettings()); });
        addRow(QStringLiteral("Parameters"), parameters);
        break;
    }
    }
    body_ = outer;
    (void)shaderable_;
}

QWidget* EffectSettings::colorRow() {
    Editor& editor = context_.editor;
    tokenButton_ = new IconButton(
        {.symbol = QStringLiteral("variables"), .help = QStringLiteral("Apply color token"), .size = 24});
    auto* field = new PaintField({}, tokenButton_);
    colorField_ = field;
    colorHost_ =
        new OverlayHost(context_.overlays, *field, PaintEditor::width, OverlayPlacement::leftOfColumn);
    tokensHost_ = new OverlayHost(context_.overlays, *tokenButton_, 240, OverlayPlacement::below);
    colorHost_->onPresentedChanged = [this](bool presented) {
        if (!presented) {
            colorOpen_ = false;
            refresh();
        }
    };
    tokensHost_->onPresentedChanged = [this](bool presented) {
        if (!presented) {
            tokensOpen_ = false;
            refresh();
        }
    };
    const QPointer<EffectSettings> self(this);
    colorHost_->content = [this, self]() -> std::unique_ptr<QWidget> {
        PaintAccess access{.get = [self]() -> std::optional<Paint> {
                               const std::optional<Effect> e = self ? self->effect() : std::nullopt;
                               if (!e) {
                                   return std::nullopt;
                               }
                               Paint paint = Paint::solid(e->color, 1);
                               paint.colorVariable = e->colorVariable;
                               return paint;
                           },
                           .set =
                               [self](Phase phase, const PaintAccess::Mutation& change) {
                                   if (!self) {
                                       return;
                                   }
                                   self->edit("Effect color", phase, [&](Effect& e) {
                                       Paint paint = Paint::solid(e.color, 1);
                                       paint.colorVariable = e.colorVariable;
                                       change(paint);
                                       const std::optional<std::string> after =
                                           paint.colorVariable
                                               ? std::optional<std::string>(*paint.colorVariable)
                                               : std::nullopt;
                                       const bool keepsAlpha = after && after != e.colorVariable;
                                       e.color = {paint.color.r, paint.color.g, paint.color.b,
                                                  keepsAlpha ? e.color.a : paint.color.a};
                                       e.colorVariable = after;
                                   });
                               }};
        auto editor = std::make_unique<PaintEditor>(
            context_.editor, context_.menus, &context_.overlays, ScreenColorSampler::platform(),
            PaintEditor::Options{.access = std::move(access),
                                 .solidOnly = true,
                                 .allowsVariable = true,
                                 .title = QStringLiteral("Effect color")});
        colorEditor_ = editor.get();
        return editor;
    };
    tokensHost_->content = [this, self]() -> std::unique_ptr<QWidget> {
        const std::optional<Effect> e = effect();
        const std::optional<std::string> bound = e ? e->colorVariable : std::nullopt;
        std::optional<std::pair<QString, std::function<void()>>> footer;
        if (bound) {
            footer.emplace(QStringLiteral("Detach token"), [self] {
                if (self) {
                    self->linkToken(std::nullopt);
                }
            });
        }
        return std::make_unique<PickList>(
            PickList::Options{.title = QStringLiteral("Search"),
                              .items = PaintStack::colorTokenItems(context_.editor.document(), bound),
                              .emptyText = QStringLiteral("No color tokens in this file"),
                              .footer = std::move(footer),
                              .onPick = [self](const QString& id) {
                                  if (self) {
                                      self->linkToken(id.toStdString());
                                  }
                              }});
    };
    refreshers_.push_back([this, field, &editor](const Effect& e) {
        PaintField::Options o;
        o.paint = Paint::solid({e.color.r, e.color.g, e.color.b, 1}, 1);
        if (e.colorVariable) {
            const auto& variables = editor.document().variables.get();
            const auto it = variables.find(*e.colorVariable);
            o.label = PaintField::Label::plain(it == variables.end()
                                                   ? QStringLiteral("Token")
                                                   : SlashName::leaf(QString::fromStdString(it->second.name)),
                                               DS::Color::component.resolve(appearanceOf(palette())));
        } else {
            o.label =
                PaintField::Label::hex(QString::fromStdString(e.color.hex()), [this](const QString& typed) {
                    if (const std::optional<RGBA> c = RGBA::fromHex(typed.toStdString())) {
                        edit("Effect color", Phase::commit, [&](Effect& fx) {
                            fx.color = {c->r, c->g, c->b, fx.color.a};
                            fx.colorVariable.reset();
                        });
                    }
                });
        }
        o.opacity = std::round(e.color.a * 100);
        o.swatchActive = colorOpen_;
        o.onSwatch = [this] { setColorOpen(!colorOpen_); };
        o.onOpacity = [this](const NumberEdit& edit) {
            this->edit("Effect color", edit.phase, [&](Effect& fx) {
                const double a = edit(fx.color.a * 100) / 100;
                fx.color.a = !(a > 0) ? 0 : (a > 1 ? 1 : a);
            });
        };
        field->setOptions(std::move(o));
        const bool showToken =
            e.colorVariable || !PaintStack::colorTokenItems(editor.document(), std::nullopt).empty();
        tokenButton_->setVisible(showToken);
        tokenButton_->setOptions({.symbol = QStringLiteral("variables"),
                                  .help = QStringLiteral("Apply color token"),
                                  .size = 24,
                                  .highlight = tokensOpen_,
                                  .action = [this] { setTokensOpen(!tokensOpen_); }});
        field->relayout();
        if (colorHost_->isPresented() != colorOpen_) {
            colorHost_->setPresented(colorOpen_);
        }
        if (tokensHost_->isPresented() != tokensOpen_) {
            tokensHost_->setPresented(tokensOpen_);
        }
    });
    return field;
}

} // namespace pelto
