#include "ui/inspector/AutoLayoutSettings.h"

#include "ui/controls/MenuField.h"
#include "ui/controls/OverlayChrome.h"
#include "ui/controls/Toggles.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QMenu>
#include <QVBoxLayout>

namespace pelto {
namespace {

QWidget* settingsRow(const QString& title, QWidget* field) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* label = new FieldLabel(title);
    label->setFixedWidth(96);
    layout->addWidget(label);
    field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout->addWidget(field, 1);
    return row;
}

/// A Boolean menu's title: the single value's option, "Mixed" when mixed, the false option when none.
QString boolTitle(const Mixed<bool>& m, const QString& whenTrue, const QString& whenFalse) {
    if (m.isMixed()) {
        return QStringLiteral("Mixed");
    }
    return m.value() == true ? whenTrue : whenFalse;
}

/// A check box's state: mixed and (where asked) none show indeterminate.
std::optional<bool> checkState(const Mixed<bool>& m, bool noneIsOff) {
    if (m.value()) {
        return *m.value();
    }
    return !m.isMixed() && noneIsOff ? std::optional(false) : std::nullopt;
}

} // namespace

std::unique_ptr<QWidget> AutoLayoutSettings::make(const DesignSnapshot::Layout& s, MenuPanel::Session& menus,
                                                  const SetLayout& setLayout, std::function<void()> close) {
    auto root = std::make_unique<QWidget>();
    root->setObjectName(QStringLiteral("AutoLayoutSettings"));
    root->setFixedWidth(width);
    auto* column = new QVBoxLayout(root.get());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new OverlayHeader(QStringLiteral("Auto layout settings"));
    QObject::connect(&header->closeButton(), &QAbstractButton::clicked, root.get(), [close] {
        if (close) {
            close();
        }
    });
    column->addWidget(header);
    auto* body = new QWidget;
    auto* rows = new QVBoxLayout(body);
    rows->setContentsMargins(16, 16, 16, 16);
    rows->setSpacing(8);
    const auto commit = NumberEdit::Phase::commit;

    rows->addWidget(settingsRow(
        QStringLiteral("Strokes"),
        new MenuField<bool>(menus, {.title = boolTitle(s.strokesIncluded, QStringLiteral("Included"), QStringLiteral("Excluded")),
                                    .options = {{true, QStringLiteral("Included")}, {false, QStringLiteral("Excluded")}},
                                    .selection = s.strokesIncluded.value(),
                                    .onSelect = [setLayout, commit](bool v) {
                                        setLayout("Strokes in layout", commit, [v](AutoLayout& l) { l.strokesIncluded = v; });
                                    }})));
    rows->addWidget(settingsRow(
        QStringLiteral("Canvas stacking"),
        new MenuField<bool>(menus, {.title = boolTitle(s.reverseZ, QStringLiteral("First on top"), QStringLiteral("Last on top")),
                                    .options = {{false, QStringLiteral("Last on top")}, {true, QStringLiteral("First on top")}},
                                    .selection = s.reverseZ.value(),
                                    .onSelect = [setLayout, commit](bool v) {
                                        setLayout("Canvas stacking", commit, [v](AutoLayout& l) { l.reverseZ = v; });
                                    }})));
    std::optional<bool> baseline = false;
    if (s.counterAlign.isMixed()) {
        baseline = std::nullopt;
    } else if (s.counterAlign.value() == LayoutAlign::baseline) {
        baseline = true;
    }
    rows->addWidget(new SmallCheckbox(QStringLiteral("Align text baseline"), baseline, [setLayout, commit](bool v) {
        setLayout("Align text baseline", commit,
                  [v](AutoLayout& l) { l.counterAlign = v ? LayoutAlign::baseline : LayoutAlign::min; });
    }));
    if (s.wrap.value() == true) {
        rows->addWidget(new SmallCheckbox(QStringLiteral("Space between wrapped lines"),
                                          checkState(s.counterSpaceBetween, false), [setLayout, commit](bool v) {
                                              setLayout("Wrap spacing", commit,
                                                        [v](AutoLayout& l) { l.counterSpaceBetween = v; });
                                          }));
    }
    column->addWidget(body);
    return root;
}

} // namespace pelto
