// The tool table: each record's texts, schema, flags and body, and the published schema of the layer
// properties agents send. Records appear in the order agents see them.

#include "mcp/MCPHost.h"
#include "mcp/MCPToolbox.h"
#include "mcp/ScreenshotTool.h"
#include "mcp/ToolBodies.h"
#include "mcp/VariableTools.h"

namespace pelto {

namespace {

using ToolBodies::prop;
using ToolBodies::record;

} // namespace

const Json& MCPToolbox::nodeProperties() {
    static const Json properties = [] {
        Json p = Json::object();
        p["name"] = prop("string", "Layer name");
        p["x"] = prop("number", "X relative to the parent");
        p["y"] = prop("number", "Y relative to the parent (grows downwards)");
        p["width"] = prop("number", "Width");
        p["height"] = prop("number", "Height");
        p["rotation"] = prop("number", "Rotation in degrees, clockwise");
        p["visible"] = prop("boolean", "Shown or hidden");
        p["locked"] = prop("boolean", "Locked on the canvas");
        p["opacity"] = prop("number", "Layer opacity 0\u20261");
        p["fill"] = {
            {"description",
             "Fill(s): \"#RRGGBB[AA]\", a paint object or an array of them; null or [] removes fills. "
             "Paint objects: {type:\"solid\",color,opacity} | "
             "{type:\"linearGradient\"|\"radialGradient\"|\"angularGradient\"|\"diamondGradient\", "
             "stops:[{position 0\u20261, color}], angle (linear, degrees, 0 = left\u2192right, 90 = "
             "top\u2192bottom)} | {type:\"image\", path:\"/abs/file.png\" (a local file; also as file), "
             "base64:\"<the image file in base64>\" (also as data, which takes a data URL too), "
             "imageHash:\"<hash of an image the document holds>\", scaleMode: fill|fit|crop|tile}; one of "
             "path, base64 and imageHash"}};
        p["stroke"] = {{"description", "Stroke paint(s), same format as fill"}};
        p["strokeWeight"] = prop("number", "Stroke width");
        p["strokeAlign"] = str("Stroke position", {"inside", "center", "outside"});
        p["dashes"] = {
            {"type", "array"}, {"items", {{"type", "number"}}}, {"description", "Dash pattern, e.g. [4, 4]"}};
        p["cornerRadius"] = {{"description", "Number or [topLeft, topRight, bottomRight, bottomLeft]"}};
        p["cornerSmoothing"] = prop("number", "0\u20261 (0.6 = iOS squircle)");
        p["clipsContent"] = prop("boolean", "Frames: clip children");
        p["effects"] = {
            {"type", "array"},
            {"items", {{"type", "object"}}},
            {"description",
             "Replaces all effects. Items: {type: dropShadow|innerShadow|layerBlur|backgroundBlur, "
             "color, x, y, blur, spread} or {type: glass, style, frost, depth, refraction, dispersion, "
             "lightAngle, lightIntensity, color}"}};
        p["text"] = prop("string", "Text layers: the characters");
        p["fontFamily"] = prop("string", "Text: font family, e.g. \"Inter\", \"SF Pro\", \"Helvetica Neue\"");
        p["fontStyle"] =
            prop("string", "Text: style name, e.g. \"Regular\", \"Medium\", \"Bold\", \"Italic\"");
        p["fontWeight"] = prop("integer", "Text: 100\u2026900 (alternative to fontStyle)");
        p["fontSize"] = prop("number", "Text: size in points");
        p["lineHeight"] = {{"description", "Text: number (px), \"150%\" or \"auto\""}};
        p["letterSpacing"] = {{"description", "Text: number (px) or \"2%\""}};
        p["textAlign"] = str("Text: horizontal alignment", {"left", "center", "right", "justified"});
        p["textAlignVertical"] = str("Text: vertical alignment", {"top", "center", "bottom"});
        p["textAutoResize"] =
            str("Text: widthAndHeight (grows), height (fixed width, wraps), none (fixed box). "
                "Giving a width sets height automatically.",
                {"widthAndHeight", "height", "none"});
        p["textColor"] = prop("string", "Text: color (sets the text layer's fill)");
        p["textCase"] = str("Text case", {"original", "upper", "lower", "title", "smallCaps"});
        p["textDecoration"] = str("Text decoration", {"none", "underline", "strikethrough"});
        p["layout"] = obj(
            {{"mode", str("Direction", {"horizontal", "vertical", "grid", "none"})},
             {"gap", prop("number", "Space between children")},
             {"padding", {{"description", "Number, [vertical, horizontal] or [top, right, bottom, left]"}}},
             {"primaryAlign", str("Along the direction", {"start", "center", "end", "spaceBetween"})},
             {"counterAlign", str("Across the direction", {"start", "center", "end", "baseline"})},
             {"wrap", prop("boolean", "Horizontal: wrap into rows")},
             {"counterGap", prop("number", "Gap between wrapped rows")},
             {"columns", prop("integer", "Grid: column count")},
             {"rows", prop("integer", "Grid: row count")}});
        p["horizontalSizing"] = str("fixed, hug (auto layout frames, text) or fill (children of auto layout)",
                                    {"fixed", "hug", "fill"});
        p["verticalSizing"] = str("fixed, hug or fill", {"fixed", "hug", "fill"});
        p["layoutPositioning"] =
            str("Child of auto layout: absolute takes it out of the flow", {"auto", "absolute"});
        p["constraints"] = obj({{"horizontal", prop("string", "min|max|center|stretch|scale")},
                                {"vertical", prop("string", "min|max|center|stretch|scale")}});
        p["minWidth"] = prop("number", "Auto layout min width");
        p["maxWidth"] = prop("number", "Auto layout max width");
        p["minHeight"] = prop("number", "Auto layout min height");
        p["maxHeight"] = prop("number", "Auto layout max height");
        p["pointCount"] = prop("integer", "Polygon sides / star points");
        p["starRatio"] = prop("number", "Star inner radius 0\u20261");
        p["path"] = prop("string",
                         "Vector layers: SVG path data (d attribute), e.g. for icons. The layer is sized to "
                         "the path unless width/height are given (then it is scaled).");
        p["fillRule"] = str("Vector path fill rule", {"nonzero", "evenodd"});
        p["bindings"] =
            prop("object", "Bind fields to variables: {\"fills/0\": \"color/primary\", \"width\": "
                           "\"<variable id>\", \"gap\": \u2026}; null unbinds. Keys: width, height, "
                           "opacity, cornerRadius, gap, paddingTop\u2026, fills/N, strokes/N, "
                           "strokeWeight, fontSize, characters, visible");
        p["raw"] =
            prop("object", "Advanced: deep-merged into the node's file-format JSON (see get_node raw=true)");
        return p;
    }();
    return properties;
}

Json MCPToolbox::createSpecSchema() {
    Json p = nodeProperties();
    p["type"] = str("Layer type", {"frame", "rectangle", "ellipse", "text", "line", "polygon", "star",
                                   "vector", "group", "section", "component", "instance"});
    p["componentId"] = prop("string", "instance: the main component's id");
    p["children"] = {{"type", "array"},
                     {"description", "Nested layers (same format); a group needs at least one"},
                     {"items", {{"type", "object"}}}};
    return obj(std::move(p), {"type"});
}

std::vector<MCPTool> MCPToolbox::makeTools(MCPHost* host) {
    QPointer<MCPHost> weak(host);
    std::vector<MCPTool> t;

    t.push_back(
        record("get_basic_info", "Document overview",
               "Overview of a document (default: the one in front): its id, name, pages, the current page's "
               "top-level layers with their boxes and the selection, plus every open document. Call this "
               "first and keep passing the document id.",
               obj(Json::object()), true));
    t.back().run = [weak](Editor& e, const Args& a) { return ToolBodies::getBasicInfo(weak.data(), e, a); };

    t.push_back(
        record("documents", "Open, create or switch documents",
               "Lists the open documents. With open (path of a .pelt file) opens it in a new tab, with "
               "create (name) makes a new empty document, with switchTo (id, path or name) brings a "
               "document's tab to the front. Returns the documents and the id of the one opened or "
               "created; pass that id as \"document\" to the other tools.",
               obj({{"open", prop("string", "Absolute path of a .pelt file to open")},
                    {"create", prop("string", "Name of a new, empty document")},
                    {"switchTo", prop("string", "Document id, path or name to show in front")}}),
               false));
    t.back().needsDocument = false;
    t.back().runHost = [](MCPHost& h, const Args& a) { return ToolBodies::documents(h, a); };

    t.push_back(record("get_selection", "Selection",
                       "The layers the user has selected, with their properties.", obj(Json::object()),
                       true));
    t.back().run = ToolBodies::getSelection;

    t.push_back(
        record("get_tree", "Layer tree",
               "The layer tree below a node (default: the current page): id, type, name, box and text of "
               "each layer, front-most first.",
               obj({{"id", prop("string", "Root node id (default: current page)")},
                    {"depth", prop("integer", "Levels to include (default 3, max 12)")}}),
               true));
    t.back().run = ToolBodies::getTree;

    t.push_back(
        record("get_node", "Layer details",
               "All properties of one or more layers. raw=true returns the complete file-format JSON (every "
               "field, for use with \"raw\" in update_nodes).",
               obj({{"ids", ids("Layer ids")},
                    {"raw", prop("boolean", "Return the full file-format JSON instead of the compact form")}},
                   {"ids"}),
               true));
    t.back().run = ToolBodies::getNode;

    t.push_back(record(
        "find_nodes", "Find layers",
        "Finds layers by name, type or text content (case-insensitive substring), on the current "
        "page or below a given layer.",
        obj({{"name", prop("string", "Part of the layer name")},
             {"type", prop("string", "Layer type (frame, text, rectangle, component, instance, \u2026)")},
             {"text", prop("string", "Part of a text layer's characters")},
             {"within", prop("string", "Search below this layer (default: current page; \"all\" = "
                                       "every page)")},
             {"limit", prop("integer", "Max results (default 100)")}}),
        true));
    t.back().run = ToolBodies::findNodes;

    for (MCPTool& tool : ToolBodies::layerWritingTools())
        t.push_back(std::move(tool));

    t.push_back(
        record("select_nodes", "Select layers",
               "Selects layers in the editor (switching page if needed) and optionally zooms to them, so "
               "the user sees what you mean.",
               obj({{"ids", ids("Layer ids; empty clears the selection")},
                    {"zoom", prop("boolean", "Zoom the canvas to the layers (default true)")}}),
               true));
    t.back().run = [weak](Editor& e, const Args& a) { return ToolBodies::selectNodes(weak.data(), e, a); };

    t.push_back(ToolBodies::screenshotTool(host));

    t.push_back(
        record("get_pages", "Pages",
               "Lists the document's pages; with switchTo switches the editor to that page, with create "
               "adds a page.",
               obj({{"switchTo", prop("string", "Page id to show")},
                    {"create", prop("string", "Name of a new page to add (and show)")}}),
               true));
    t.back().run = ToolBodies::getPages;
    t.back().writesWith = [](const Args& a) { return a["create"] != nullptr; };

    for (MCPTool& v : ToolBodies::variableTools())
        t.push_back(std::move(v));
    return t;
}

namespace ToolBodies {

Json prop(const char* type, const char* description) {
    return {{"type", type}, {"description", description}};
}

MCPTool record(const char* name, const char* title, const char* description, Json schema, bool readOnly) {
    MCPTool t;
    t.name = name;
    t.title = title;
    t.description = description;
    t.schema = std::move(schema);
    t.readOnly = readOnly;
    return t;
}

} // namespace ToolBodies

} // namespace pelto
