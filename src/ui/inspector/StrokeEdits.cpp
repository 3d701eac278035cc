#include "ui/inspector/StrokeEdits.h"

#include "core/model/BindingKey.h"
#include "editor/Editor.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pelto::StrokeEdits {
namespace {

double atLeastZero(double value) {
    return value > 0 ? value : 0;
}

template <typename T> QString titleOf(const std::vector<MenuOption<T>>& options, const Mixed<T>& value) {
    if (value.isMixed() || !value.value()) {
        return QStringLiteral("Mixed");
    }
    for (const MenuOption<T>& o : options) {
        if (o.value == *value.value()) {
            return o.title;
        }
    }
    return QStringLiteral("Mixed");
}

} // namespace

const std::vector<MenuOption<Sides>>& sideOptions() {
    static const std::vector<MenuOption<Sides>> options{
        {Sides::all, QStringLiteral("All"), false},       {Sides::top, QStringLiteral("Top"), true},
        {Sides::bottom, QStringLiteral("Bottom"), false}, {Sides::left, QStringLiteral("Left"), false},
        {Sides::right, QStringLiteral("Right"), false},   {Sides::custom, QStringLiteral("Custom"), true}};
    return options;
}

const std::vector<MenuOption<StrokeAlign>>& alignOptions() {
    static const std::vector<MenuOption<StrokeAlign>> options{
        {StrokeAlign::inside, QStringLiteral("Inside"), false},
        {StrokeAlign::center, QStringLiteral("Center"), false},
        {StrokeAlign::outside, QStringLiteral("Outside"), false}};
    return options;
}

const std::vector<MenuOption<StrokeCap>>& capOptions() {
    static const std::vector<MenuOption<StrokeCap>> options{
        {StrokeCap::none, QStringLiteral("None"), false},
        {StrokeCap::round, QStringLiteral("Round"), false},
        {StrokeCap::square, QStringLiteral("Square"), false},
        {StrokeCap::lineArrow, QStringLiteral("Line arrow"), true},
        {StrokeCap::triangleArrow, QStringLiteral("Triangle arrow"), false},
        {StrokeCap::reversedTriangle, QStringLiteral("Reversed triangle"), false},
        {StrokeCap::circleArrow, QStringLiteral("Circle arrow"), false},
        {StrokeCap::diamondArrow, QStringLiteral("Diamond arrow"), false}};
    return options;
}

QString alignTitle(const Mixed<StrokeAlign>& align) {
    return titleOf(alignOptions(), align);
}

QString capTitle(const Mixed<StrokeCap>& cap) {
    return titleOf(capOptions(), cap);
}

QString sidesTitle(const std::optional<Sides>& sides) {
    return sides ? titleOf(sideOptions(), Mixed<Sides>::of(*sides)) : QStringLiteral("Mixed");
}

std::optional<Sides> currentSides(const Mixed<std::optional<EdgeInsets4>>& sides) {
    if (sides.isMixed()) {
        return std::nullopt;
    }
    if (!sides.value() || !*sides.value()) {
        return Sides::all;
    }
    const EdgeInsets4& e = **sides.value();
    const bool t = e.top > 0;
    const bool r = e.right > 0;
    const bool b = e.bottom > 0;
    const bool l = e.left > 0;
    const int count = int(t) + int(r) + int(b) + int(l);
    if (count != 1) {
        return Sides::custom;
    }
    return t ? Sides::top : b ? Sides::bottom : l ? Sides::left : Sides::right;
}

bool applies(NodeKind kind) {
    return kind != NodeKind::group && kind != NodeKind::slice;
}

void setStroke(Editor& editor, const std::string& name, NumberEdit::Phase phase,
               const std::function<void(StrokeProps&)>& change) {
    editor.updateLive(std::nullopt, [&](Node& node) {
        if (applies(node.kind)) {
            change(node.stroke);
        }
    });
    if (phase == NumberEdit::Phase::commit) {
        editor.commit(name, false);
    }
}

void editWeight(Editor& editor, const NumberEdit& edit) {
    editor.updateLive(std::nullopt, [&](Node& node) {
        if (!applies(node.kind)) {
            return;
        }
        node.stroke.weight = atLeastZero(edit(node.stroke.weight));
        node.stroke.sides.reset();
        const std::string key(BindKey::strokeWeight);
        if (node.bindings->contains(key)) {
            node.bindings.write().erase(key);
        }
    });
    if (edit.phase == NumberEdit::Phase::commit) {
        editor.commit("Stroke weight", false);
    }
}

void chooseSides(StrokeProps& stroke, Sides sides) {
    double e = std::max(1.0, stroke.weight);
    if (stroke.sides) {
        e = std::max({e, stroke.sides->top, stroke.sides->right, stroke.sides->bottom, stroke.sides->left});
    }
    switch (sides) {
    case Sides::all:
        stroke.sides.reset();
        stroke.weight = e;
        return;
    case Sides::top:
        stroke.sides = EdgeInsets4{e, 0, 0, 0};
        return;
    case Sides::bottom:
        stroke.sides = EdgeInsets4{0, 0, e, 0};
        return;
    case Sides::left:
        stroke.sides = EdgeInsets4{0, 0, 0, e};
        return;
    case Sides::right:
        stroke.sides = EdgeInsets4{0, e, 0, 0};
        return;
    case Sides::custom:
        if (!stroke.sides) {
            stroke.sides = EdgeInsets4::all(e);
        }
        return;
    }
}

void editSide(StrokeProps& stroke, double EdgeInsets4::*side, const NumberEdit& edit) {
    EdgeInsets4 sides = stroke.sides ? *stroke.sides : EdgeInsets4::all(stroke.weight);
    sides.*side = atLeastZero(edit(sides.*side));
    stroke.sides = sides;
}

void chooseDashed(StrokeProps& stroke, bool dashed) {
    if (!dashed) {
        stroke.dashes.clear();
        return;
    }
    if (!stroke.dashes.empty()) {
        return;
    }
    const double product = 4 * stroke.weight;
    const double d = product <= 2 ? 2 : product;
    stroke.dashes = {d, d};
}

void editDash(StrokeProps& stroke, const NumberEdit& edit) {
    const double old = stroke.dashes.empty() ? 0 : stroke.dashes[0];
    const double dash = atLeastZero(edit(old));
    const double gap = stroke.dashes.size() >= 2 ? stroke.dashes[1] : dash;
    stroke.dashes = {dash, gap};
}

void editGap(StrokeProps& stroke, const NumberEdit& edit) {
    const double first = stroke.dashes.empty() ? 0 : stroke.dashes[0];
    const double old = stroke.dashes.size() >= 2 ? stroke.dashes[1] : first;
    stroke.dashes = {first, atLeastZero(edit(old))};
}

double miterAngle(double limit) {
    return 2 * std::asin(1 / std::max(limit, 1.0)) * 180 / std::numbers::pi;
}

double miterLimit(double angle) {
    return 1 / std::sin(std::max(angle, 1.0) * std::numbers::pi / 360);
}

void editMiterAngle(StrokeProps& stroke, const NumberEdit& edit) {
    const double angle = edit(miterAngle(stroke.miterLimit));
    if (std::isfinite(angle)) {
        stroke.miterLimit = miterLimit(angle);
    }
}

} // namespace pelto::StrokeEdits
