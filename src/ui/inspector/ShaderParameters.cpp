#include "ui/inspector/ShaderParameters.h"

#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "ui/controls/MenuField.h"
#include "ui/controls/OverlayHost.h"
#include "ui/controls/PaintField.h"
#include "ui/controls/SegmentedControl.h"
#include "ui/controls/SlashName.h"
#include "ui/controls/Sliders.h"
#include "ui/foundation/DSColor.h"
#include "ui/inspector/InspectorForms.h"
#include "ui/paint/PaintEditor.h"
#include "ui/paint/ScreenColorSampler.h"

#include <QMenu>
#include <QVBoxLayout>

#include <cmath>

namespace pelto {
namespace {

using Phase = NumberEdit::Phase;

QString shaderText(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

ShaderParameters::ShaderParameters(SectionContext context, ShaderSettings settings, Edit edit, Live live,
                                   QWidget* parent)
    : QWidget(parent), context_(context), settings_(std::move(settings)), edit_(std::move(edit)),
      live_(std::move(live)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    rebuild();
}

ShaderParameters::~ShaderParameters() {
    for (auto& [key, host] : colorHosts_) {
        host->setPresented(false);
    }
}

void ShaderParameters::editEffect(Editor& editor, std::size_t index, const std::string& name, Phase phase,
                                  const std::function<void(ShaderSettings&)>& change) {
    editor.updateLive(std::nullopt, [&](Node& node) {
        if (node.kind == NodeKind::slice || index >= node.effects->size() ||
            (*node.effects)[index].kind != EffectKind::shader) {
            return;
        }
        Effect& effect = node.effects.write()[index];
        ShaderSettings settings = effect.shaderSettings();
        change(settings);
        effect.setShaderSettings(std::move(settings));
        node.effectStyle.reset();
    });
    if (phase == Phase::commit) {
        editor.commit(name, false);
    }
}

int ShaderParameters::shownChoice(double value, std::size_t options) {
    if (options == 0 || !std::isfinite(value)) {
        return 0;
    }
    const double rounded = std::round(value);
    return int(std::clamp(rounded, 0.0, double(options - 1)));
}

QWidget* ShaderParameters::row(const std::string& key) const {
    const auto it = rows_.find(key);
    return it == rows_.end() ? nullptr : it->second;
}

PaintField* ShaderParameters::colorField(const std::string& key) const {
    const auto it = colorFields_.find(key);
    return it == colorFields_.end() ? nullptr : it->second;
}

PaintEditor* ShaderParameters::colorEditor() const {
    return colorEditor_.data();
}

void ShaderParameters::setSettings(const ShaderSettings& settings) {
    settings_ = settings;
    if (builtKind_ != settings_.kind) {
        rebuild();
    } else {
        refresh();
    }
}

void ShaderParameters::toggleColor(const std::string& key) {
    colorOpen_ = colorOpen_ == key ? std::nullopt : std::optional(key);
    refresh();
}

void ShaderParameters::refresh() {
    for (const auto& refresher : refreshers_) {
        refresher(settings_);
    }
    for (auto& [key, host] : colorHosts_) {
        const bool open = colorOpen_ == key;
        if (host->isPresented() != open) {
            host->setPresented(open);
        }
    }
}

void ShaderParameters::rebuild() {
    for (auto& [key, host] : colorHosts_) {
        host->setPresented(false);
    }
    colorHosts_.clear();
    colorFields_.clear();
    refreshers_.clear();
    for (auto& [key, widget] : rows_) {
        delete widget;
    }
    rows_.clear();
    colorOpen_.reset();
    builtKind_ = settings_.kind;
    auto* column = static_cast<QVBoxLayout*>(layout());
    const Edit edit = edit_;
    for (const ShaderParameter& parameter : parameters(settings_.kind)) {
        const std::string key = parameter.key;
        const std::string title = parameter.title;
        QWidget* control = nullptr;
        switch (parameter.control.kind()) {
        case ShaderParameter::Control::slider: {
            const ShaderParameter::Slider& s = *parameter.control.sliderValue();
            const bool percent = s.unit == ShaderUnit::percent;
            auto* slider = new SliderRow({.value = settings_.value(key),
                                          .lower = s.minimum,
                                          .upper = s.maximum,
                                          .unit = percent                         ? QStringLiteral("%")
                                                  : s.unit == ShaderUnit::degrees ? QStringLiteral("°")
                                                                                  : QString(),
                                          .scale = percent ? 100.0 : 1.0,
                                          .fieldWidth = 64,
                                          .onEdit = [edit, key, title](const NumberEdit& e) {
                                              edit(title, e.phase, [&](ShaderSettings& settings) {
                                                  settings.set(key, e(settings.value(key)));
                                              });
                                          }});
            refreshers_.push_back(
                [slider, key](const ShaderSettings& settings) { slider->setValue(settings.value(key)); });
            control = slider;
            break;
        }
        case ShaderParameter::Control::segments:
        case ShaderParameter::Control::menu: {
            const std::vector<std::string>& titles = *parameter.control.options();
            std::vector<MenuOption<int>> options;
            for (std::size_t i = 0; i < titles.size(); ++i) {
                options.push_back({int(i), shaderText(titles[i]), false});
            }
            auto choose = [edit, key, title](int chosen) {
                edit(title, Phase::commit, [&](ShaderSettings& settings) { settings.set(key, chosen); });
            };
            if (parameter.control.kind() == ShaderParameter::Control::segments) {
                auto* strip =
                    new SegmentedText<int>(options, shownChoice(settings_.value(key), titles.size()), choose);
                refreshers_.push_back([strip, key, n = titles.size()](const ShaderSettings& settings) {
                    strip->setSelection(shownChoice(settings.value(key), n));
                });
                control = strip;
            } else {
                auto* menu = new MenuField<int>(context_.menus, {});
                refreshers_.push_back([menu, key, options, titles, choose](const ShaderSettings& settings) {
                    const int shown = shownChoice(settings.value(key), titles.size());
                    menu->setOptions(
                        {.title = titles.empty() ? QString() : shaderText(titles[std::size_t(shown)]),
                         .options = options,
                         .selection = shown,
                         .onSelect = choose});
                });
                control = menu;
            }
            break;
        }
        case ShaderParameter::Control::color: {
            auto* field = new PaintField({});
            colorFields_[key] = field;
            auto* host = new OverlayHost(context_.overlays, *field, PaintEditor::width,
                                         OverlayPlacement::leftOfColumn);
            colorHosts_[key] = host;
            const QPointer<ShaderParameters> self(this);
            host->onPresentedChanged = [self, key](bool presented) {
                if (self && !presented && self->colorOpen_ == key) {
                    self->colorOpen_.reset();
                    self->refresh();
                }
            };
            const Live live = live_;
            host->content = [this, key, title, edit, live]() -> std::unique_ptr<QWidget> {
                auto paintOf = [key](const ShaderSettings& settings) {
                    Paint paint = Paint::solid(settings.color(key), 1);
                    const auto bound = settings.colorVariables.find(key);
                    if (bound != settings.colorVariables.end()) {
                        paint.colorVariable = bound->second;
                    }
                    return paint;
                };
                PaintAccess access{
                    .get = [live, paintOf]() -> std::optional<Paint> {
                        const std::optional<ShaderSettings> settings = live();
                        return settings ? std::optional(paintOf(*settings)) : std::nullopt;
                    },
                    .set =
                        [edit, key, title, paintOf](Phase phase, const PaintAccess::Mutation& change) {
                            edit(title, phase, [&](ShaderSettings& settings) {
                                Paint paint = paintOf(settings);
                                change(paint);
                                if (paint.colorVariable) {
                                    settings.bind(key, std::string(*paint.colorVariable), paint.color);
                                } else {
                                    settings.setColor(key, paint.color);
                                }
                            });
                        }};
                auto editor = std::make_unique<PaintEditor>(
                    context_.editor, context_.menus, &context_.overlays, ScreenColorSampler::platform(),
                    PaintEditor::Options{.access = std::move(access),
                                         .solidOnly = true,
                                         .allowsVariable = true,
                                         .title = shaderText(title)});
                colorEditor_ = editor.get();
                return editor;
            };
            refreshers_.push_back([this, field, key, title, edit](const ShaderSettings& settings) {
                const RGBA colour = settings.color(key);
                PaintField::Options o;
                o.paint = Paint::solid({colour.r, colour.g, colour.b, 1}, 1);
                const auto bound = settings.colorVariables.find(key);
                if (bound != settings.colorVariables.end()) {
                    const auto& variables = context_.editor.document().variables.get();
                    const auto it = variables.find(bound->second);
                    o.label = PaintField::Label::plain(
                        it == variables.end() ? QStringLiteral("Token")
                                              : SlashName::leaf(QString::fromStdString(it->second.name)),
                        DS::Color::component.resolve(appearanceOf(palette())));
                } else {
                    o.label = PaintField::Label::hex(
                        QString::fromStdString(colour.hex()), [edit, key, title](const QString& typed) {
                            if (const std::optional<RGBA> c = RGBA::fromHex(typed.toStdString())) {
                                edit(title, Phase::commit, [&](ShaderSettings& s) {
                                    const RGBA old = s.color(key);
                                    s.setColor(key, {c->r, c->g, c->b, old.a});
                                });
                            }
                        });
                }
                o.opacity = std::round(colour.a * 100);
                o.swatchActive = colorOpen_ == key;
                o.onSwatch = [this, key] { toggleColor(key); };
                o.onOpacity = [edit, key, title](const NumberEdit& e) {
                    edit(title, e.phase, [&](ShaderSettings& s) {
                        s.setAlpha(key, std::clamp(e(s.color(key).a * 100) / 100, 0.0, 1.0));
                    });
                };
                field->setOptions(std::move(o));
            });
            control = field;
            break;
        }
        }
        auto* row = new Captioned(shaderText(title), control);
        rows_[key] = row;
        column->addWidget(row);
    }
    refresh();
}

} // namespace pelto
