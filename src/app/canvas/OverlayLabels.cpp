// The overlay's text on the canvas: the name labels of frames and sections (with a moodboard's icon
// and sync status), and the lines and pills of measurements and of a ruler guide being dragged.

#include "app/canvas/CanvasOverlay.h"
#include "app/canvas/OverlayRules_p.h"
#include "app/canvas/TileGeometry.h"

#include "core/document/tree/Document.h"
#include "editor/EditorHooks.h"
#include "render/image/ImageCodec.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace pelto {

namespace {

using L = OverlayLayerId;
using Shape = OverlayShape;

/// The part of a slash-separated name after its last slash, blanks trimmed.
std::string leafName(std::string_view name) {
    const auto trim = [](std::string_view s) {
        const auto blank = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r'; };
        while (!s.empty() && blank(s.front())) {
            s.remove_prefix(1);
        }
        while (!s.empty() && blank(s.back())) {
            s.remove_suffix(1);
        }
        return s;
    };
    if (name.find('/') == std::string_view::npos) {
        return std::string(trim(name));
    }
    std::string_view last;
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t slash = std::min(name.find('/', start), name.size());
        const std::string_view part = trim(name.substr(start, slash - start));
        if (!part.empty()) {
            last = part;
        }
        start = slash + 1;
    }
    return last.empty() ? std::string(name) : std::string(last);
}

/// The label's text of `node` before a moodboard's status.
std::string labelName(const Node& node) {
    std::string text = leafName(node.name);
    if (node.kind == NodeKind::component || node.kind == NodeKind::componentSet) {
        text = "\u2756 " + text;
    } else if (node.kind == NodeKind::instance) {
        text = "\u25C7 " + text;
    }
    return text;
}

} // namespace

double CanvasOverlay::labelWidth(const std::string& text) {
    if (const auto it = labelWidths_.find(text); it != labelWidths_.end()) {
        return it->second;
    }
    if (labelWidths_.size() > labelWidthCacheLimit) {
        labelWidths_.clear();
    }
    const double mw = fonts_->width(text, OverlayFont::body) + 2;
    labelWidths_.emplace(text, mw);
    return mw;
}

const std::vector<CanvasOverlay::LabelSource>& CanvasOverlay::labelSources(const Document& doc,
                                                                                   NodeID page) {
    // Stamps come from one counter for every document, so a page's stamp names what it holds; an
    // unstamped page is read every time.
    const std::uint64_t stamp = doc.subtreeStamp(page);
    if (stamp != 0 && sourcesDocument_ == &doc && sourcesPage_ == page && sourcesStamp_ == stamp) {
        return sources_;
    }
    sourcesDocument_ = &doc;
    sourcesPage_ = page;
    sourcesStamp_ = stamp;
    sources_.clear();
    // The page's frames and sections and, recursively, the frames and sections directly inside
    // sections, depth first in child order (an explicit stack: nesting comes from documents).
    struct Level {
        const Node* parent;
        std::size_t next;
    };
    std::vector<Level> stack;
    if (const Node* p = doc.find(page)) {
        stack.push_back({p, 0});
    }
    while (!stack.empty()) {
        Level& level = stack.back();
        const auto& children = *level.parent->children;
        if (level.next >= children.size()) {
            stack.pop_back();
            continue;
        }
        const NodeID child = children[level.next++];
        const Node* n = doc.find(child);
        if (n == nullptr || !n->visible) {
            continue;
        }
        if (isFrameLike(n->kind) || n->kind == NodeKind::section) {
            LabelSource source{.id = child,
                               .absolute = doc.absoluteTransform(child),
                               .width = n->size.width * std::max(n->transform.scaleX(), 0.0001),
                               .component = overlay::isComponentKind(n->kind),
                               .name = labelName(*n),
                               .moodboard = std::nullopt};
            if (n->moodboard) {
                source.moodboard = (*n->moodboard)->link.service;
            }
            sources_.push_back(std::move(source));
        }
        if (n->kind == NodeKind::section) {
            stack.push_back({n, 0});
        }
    }
    return sources_;
}

void CanvasOverlay::updateLabels(const OverlayInputs& in, const Rect& viewRect) {
    labels_.clear();
    labelHits_.clear();
    labelIcons_.clear();
    if (in.document == nullptr) {
        return;
    }
    const Viewport& vp = in.viewport;
    const AffineTransform V = vp.transform();
    const std::unordered_set<NodeID> selected(in.selection.begin(), in.selection.end());
    const double descender = fonts_->descender(OverlayFont::body);
    const double gap = descender + 10;
    const double height = std::ceil(fonts_->ascender(OverlayFont::body) - descender);

    for (const LabelSource& source : labelSources(*in.document, in.page)) {
        const NodeID id = source.id;
        const AffineTransform T = source.absolute.concatenating(V);
        const Point c = T.apply(Point{0, 0});
        const double sw = vp.zoom * source.width;
        if (!(sw >= minLabelWidth) ||
            !intersects(Rect{{c.x - 4, c.y - gap - height - 8}, {sw + 8, gap + height + 8}}, viewRect)) {
            continue;
        }
        std::string text = source.name;
        if (source.moodboard && in.moodboards != nullptr) {
            if (const std::optional<MoodboardStatus> status = in.moodboards->status(id)) {
                text += "  \u00B7  " + status->label();
            }
        }
        const double mw = labelWidth(text);
        // A local board's picture is our own art; a web board's is its favicon once fetched and sound.
        std::optional<LabelIcon> icon;
        if (source.moodboard) {
            const MoodboardService service = *source.moodboard;
            if (isLocal(service)) {
                icon.emplace();
                icon->service = service;
            } else if (in.moodboards != nullptr) {
                if (BitmapPtr image = favicon(service, *in.moodboards)) {
                    icon.emplace();
                    icon->image = std::move(image);
                    icon->service = service;
                }
            }
        }
        const double ix = icon ? faviconIndent : 0;
        const double lw = std::max(0.0, std::min(sw - ix, mw));
        OverlayText item;
        item.text = hiddenLabel == id ? std::string() : std::move(text);
        item.font = OverlayFont::body;
        item.leading = true;
        item.elide = true;
        if (source.component) {
            item.color = OverlayColor::component;
        } else if (selected.contains(id) || in.hovered == id) {
            item.color = OverlayColor::accent;
        } else {
            item.color = OverlayColor::textSecondary;
        }
        item.frame = {{c.x + ix, c.y - gap - height}, {lw, height}};
        if (icon) {
            icon->label = labels_.size();
            icon->frame = {{c.x, c.y - gap - height}, {faviconSide, faviconSide}};
            labelIcons_.push_back(std::move(*icon));
        }
        const double angle = std::atan2(T.b, T.a);
        item.rotation = angle != 0 && std::isfinite(angle) ? angle : 0;
        labels_.push_back(std::move(item));
        labelHits_.push_back(
            {{{c.x, c.y - gap - height}, {std::max(lw + ix, minLabelWidth), gap + height}}, id});
    }
}

BitmapPtr CanvasOverlay::favicon(MoodboardService service, const EditorMoodboards& moodboards) {
    if (!isWeb(service)) {
        return nullptr;
    }
    std::optional<std::vector<std::uint8_t>> data = moodboards.icon(service);
    if (!data || data->empty()) {
        return nullptr;
    }
    const auto cached = favicons_.find(service);
    if (cached != favicons_.end() && cached->second.data == *data) {
        return cached->second.image;
    }
    // The file came from the web: only the image codec reads it, and only when it is small (the codec
    // itself refuses pictures that claim too many pixels).
    BitmapPtr image;
    if (data->size() <= maxFaviconBytes) {
        image = ImageCodec::thumbnail(*data, faviconPixels);
        ++faviconDecodes_;
    }
    if (image && image->format() != PixelFormat::argb32) {
        image = nullptr;
    }
    favicons_[service] = Favicon{std::move(*data), image};
    return image;
}

void CanvasOverlay::updateMeasurement(const OverlayInputs& in) {
    const Viewport& vp = in.viewport;
    const double z = vp.zoom;
    auto& lines = at(L::measureLines).path;
    auto& dashes = at(L::measureDashes).path;
    auto& pills = at(L::pills).path;
    lines.clear();
    dashes.clear();
    pills.clear();
    pillTexts_.clear();
    struct Pill {
        std::string text;
        Point position;
        bool leading = false;
    };
    std::vector<Pill> list;

    for (const MeasureLine& m : in.measurement) {
        const Point a = overlay::pixelCentre(vp.toView(m.start));
        const Point b = overlay::pixelCentre(vp.toView(m.end));
        if (m.dashed) {
            dashes.push_back(Shape::segment(a, b));
            continue;
        }
        lines.push_back(Shape::segment(a, b));
        const bool flat = std::fabs(b.y - a.y) <= std::fabs(b.x - a.x);
        for (const Point q : {a, b}) {
            lines.push_back(flat ? Shape::segment({q.x, q.y - 4}, {q.x, q.y + 4})
                                 : Shape::segment({q.x - 4, q.y}, {q.x + 4, q.y}));
        }
        if (m.label) {
            const double tw = fonts_->width(*m.label, OverlayFont::bodyMedium);
            const Point mid{(a.x + b.x) / 2, (a.y + b.y) / 2};
            list.push_back(
                {*m.label, flat ? Point{mid.x, mid.y + 13} : Point{mid.x + 8 + (tw + 10) / 2, mid.y}});
        }
    }
    if (const auto& g = in.activeGuide) {
        const std::string text = format(g->value);
        list.push_back({text,
                        g->axis == GuideAxis::y
                            ? Point{in.rulerSize + 8, z * (g->position - vp.origin.y) + 13}
                            : Point{z * (g->position - vp.origin.x) + 8, in.rulerSize + 16},
                        true});
    }
    for (const Pill& p : list) {
        const double tw = fonts_->width(p.text, OverlayFont::bodyMedium);
        const double left = p.leading ? p.position.x : p.position.x - (tw + 10) / 2;
        const Rect r{{std::round(left), std::round(p.position.y - 8)}, {std::round(tw + 10), 16}};
        pills.push_back(Shape::roundedRect(r, 4));
        pillTexts_.push_back({p.text, {{r.minX(), r.minY() + 1.5}, {r.width(), 13}}});
    }
    if (!in.measurement.empty()) {
        sizeText_.reset();
        at(L::sizePill).hidden = true;
    }
}

} // namespace pelto
