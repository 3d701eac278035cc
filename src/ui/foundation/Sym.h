#pragma once

// The icon of every role in the interface, by name. Every value names art of the program's own set:
// either one of its own names (lower-case words joined by hyphens) or a name as the platform symbol
// libraries of other desktops spell it (dotted, or one of a few single words), which the set draws
// under that very name so that callers can use either. Several roles share a picture.

#include <span>
#include <string_view>

namespace pelto::Sym {

inline constexpr std::string_view plus = "plus-large";
inline constexpr std::string_view minus = "minus-large";
inline constexpr std::string_view check = "checkmark-1";
inline constexpr std::string_view checkCircle = "circle-check-filled";
inline constexpr std::string_view circleEmpty = "circle-placeholder-on";
inline constexpr std::string_view close = "cross-large";
inline constexpr std::string_view clear = "circle-x-filled";
inline constexpr std::string_view more = "dot-grid-1x3-horizontal";
inline constexpr std::string_view drag = "dot-grid-2x3";
inline constexpr std::string_view chevronDown = "chevron-bottom";
inline constexpr std::string_view chevronRight = "chevron-right";
inline constexpr std::string_view chevronLeft = "chevron-left";
inline constexpr std::string_view stepUp = "chevron-triangle-up-small-filled";
inline constexpr std::string_view stepDown = "chevron-triangle-down-small-filled";
inline constexpr std::string_view search = "magnifying-glass";
inline constexpr std::string_view findOptions = "settings-slider-ver";
inline constexpr std::string_view settings = "settings-slider-hor";
inline constexpr std::string_view reset = "arrow-rotate-counter-clockwise";
inline constexpr std::string_view sync = "arrow-rotate-clockwise";
inline constexpr std::string_view undo = "arrow-undo-up";
inline constexpr std::string_view redo = "arrow-redo-up";
inline constexpr std::string_view copy = "square-behind-square-1";
inline constexpr std::string_view duplicate = "square-behind-square-2";
inline constexpr std::string_view cut = "scissors-1";
inline constexpr std::string_view erase = "eraser";
inline constexpr std::string_view trash = "trash-can";
inline constexpr std::string_view export_ = "arrow-out-of-box"; // the role `export`; a keyword here
inline constexpr std::string_view openExternal = "square-arrow-top-right";
inline constexpr std::string_view link = "chain-link-1";
inline constexpr std::string_view unlink = "broken-chain-link-1";
inline constexpr std::string_view lock = "lock";
inline constexpr std::string_view lockOpen = "unlocked";
inline constexpr std::string_view eye = "eye-open";
inline constexpr std::string_view eyeSlash = "eye-slash";
inline constexpr std::string_view target = "target";
inline constexpr std::string_view globe = "globus";
inline constexpr std::string_view warningCircle = "triangle-exclamation-filled";
inline constexpr std::string_view bell = "bell";
inline constexpr std::string_view collapse = "text-indent-left";
inline constexpr std::string_view sidebar = "sidebar-simple-left-wide";
inline constexpr std::string_view mainMenu = "bars-three";
inline constexpr std::string_view actions = "layout-grid-2";
inline constexpr std::string_view appearance = "moon";
inline constexpr std::string_view home = "home";
inline constexpr std::string_view file = "page-empty";
inline constexpr std::string_view folder = "folder-1";
inline constexpr std::string_view folderFill = "folder-1-filled";
inline constexpr std::string_view allFolders = "layout-dashboard";
inline constexpr std::string_view recents = "clock";
inline constexpr std::string_view cloud = "icloud";
inline constexpr std::string_view favorite = "star-filled";
inline constexpr std::string_view addFolder = "folder-add-right";
inline constexpr std::string_view addFile = "page-add";
inline constexpr std::string_view move = "cursor-2";
inline constexpr std::string_view hand = "hand-5-finger";
inline constexpr std::string_view scale = "expand-45";
inline constexpr std::string_view frame = "hashtag";
inline constexpr std::string_view section = "layout-top";
inline constexpr std::string_view slice = "slice";
inline constexpr std::string_view rectangle = "square-placeholder";
inline constexpr std::string_view line = "line.diagonal";
inline constexpr std::string_view arrow = "arrow-up-right";
inline constexpr std::string_view ellipse = "circle-placeholder-on";
inline constexpr std::string_view polygon = "triangle";
inline constexpr std::string_view star = "star";
inline constexpr std::string_view pen = "bezier-pointer";
inline constexpr std::string_view pencil = "pencil";
inline constexpr std::string_view text = "text-2";
inline constexpr std::string_view comment = "bubble-2";
inline constexpr std::string_view page = "page-empty";
inline constexpr std::string_view group = "square-placeholder-dashed";
inline constexpr std::string_view component = "components-filled";
inline constexpr std::string_view componentSet = "components";
inline constexpr std::string_view instance = "keyframe";
inline constexpr std::string_view vector = "bezier-curve";
inline constexpr std::string_view image = "images-2";
inline constexpr std::string_view boolean = "boolean-group-union";
inline constexpr std::string_view booleanSubtract = "boolean-group-substract";
inline constexpr std::string_view booleanIntersect = "boolean-group-intersect";
inline constexpr std::string_view booleanExclude = "boolean-group-exclude";
inline constexpr std::string_view mask = "circle-half-fill";
inline constexpr std::string_view shape = "shapes-plus-x-square-circle";
inline constexpr std::string_view brush = "brush";
inline constexpr std::string_view alignLeft = "vertical-alignment-left";
inline constexpr std::string_view alignHCenter = "vertical-alignment-center";
inline constexpr std::string_view alignRight = "vertical-alignment-right";
inline constexpr std::string_view alignTop = "horizontal-alignment-top";
inline constexpr std::string_view alignVCenter = "horizontal-alignment-center";
inline constexpr std::string_view alignBottom = "horizontal-alignment-bottom";
inline constexpr std::string_view distributeH = "distribute.horizontal.center";
inline constexpr std::string_view distributeV = "distribute.vertical.center";
inline constexpr std::string_view tidy = "square.grid.3x3.square";
inline constexpr std::string_view absolute = "pin";
inline constexpr std::string_view flipH = "arrow.left.and.right.righttriangle.left.righttriangle.right";
inline constexpr std::string_view flipV = "arrow.up.and.down.righttriangle.up.righttriangle.down";
inline constexpr std::string_view rotation = "angle";
inline constexpr std::string_view aspect = "chain-link-1";
inline constexpr std::string_view corners = "focus";
inline constexpr std::string_view radius = "app";
inline constexpr std::string_view clip = "crop";
inline constexpr std::string_view portrait = "aspect-ratio-3-4";
inline constexpr std::string_view flow = "play-circle";
inline constexpr std::string_view flowH = "arrow-right";
inline constexpr std::string_view flowV = "arrow-down";
inline constexpr std::string_view flowWrap = "return";
inline constexpr std::string_view autoH = "layout-column";
inline constexpr std::string_view autoV = "layout-half";
inline constexpr std::string_view autoWrap = "return";
inline constexpr std::string_view autoGrid = "dot-grid-3x3";
inline constexpr std::string_view autoGap = "arrow-expand-hor";
inline constexpr std::string_view gapH = "arrow.left.and.line.vertical.and.arrow.right";
inline constexpr std::string_view gapV = "arrow.up.and.line.horizontal.and.arrow.down";
inline constexpr std::string_view padSides = "square.dashed.inset.filled";
inline constexpr std::string_view padH = "rectangle.portrait.arrowtriangle.2.outward";
inline constexpr std::string_view padV = "rectangle.arrowtriangle.2.outward";
inline constexpr std::string_view padTop = "rectangle.topthird.inset.filled";
inline constexpr std::string_view padBottom = "rectangle.bottomthird.inset.filled";
inline constexpr std::string_view padLeft = "rectangle.leadingthird.inset.filled";
inline constexpr std::string_view padRight = "rectangle.trailingthird.inset.filled";
inline constexpr std::string_view autoWidth = "arrow-expand-hor";
inline constexpr std::string_view autoHeight = "arrow-expand-ver";
inline constexpr std::string_view fixedSize = "square-placeholder";
inline constexpr std::string_view grid = "table";
inline constexpr std::string_view columns = "layout-column";
inline constexpr std::string_view rows = "layout-half";
inline constexpr std::string_view font = "text-size";
inline constexpr std::string_view fontSize = "text-size";
inline constexpr std::string_view lineHeight = "line-height";
inline constexpr std::string_view letterSpacing = "arrow.left.and.right.text.vertical";
inline constexpr std::string_view paragraph = "paragraph";
inline constexpr std::string_view textAlignLeft = "alignment-left";
inline constexpr std::string_view textAlignCenter = "alignment-center";
inline constexpr std::string_view textAlignRight = "alignment-right";
inline constexpr std::string_view textJustify = "alignment-justify";
inline constexpr std::string_view textTop = "layout-align-top";
inline constexpr std::string_view textMiddle = "align-vertical-center";
inline constexpr std::string_view textBottom = "layout-align-bottom";
inline constexpr std::string_view truncate = "ellipsis.rectangle";
inline constexpr std::string_view opacity = "circle-placeholder-dashed";
inline constexpr std::string_view blend = "drop";
inline constexpr std::string_view weight = "lineweight";
inline constexpr std::string_view dash = "spacer";
inline constexpr std::string_view eyedropper = "color-picker";
inline constexpr std::string_view glass = "circle.lefthalf.striped.horizontal";
inline constexpr std::string_view shader = "camera.filters";
inline constexpr std::string_view shadow = "square.on.square";
inline constexpr std::string_view blur = "blur";
inline constexpr std::string_view sparkle = "sparkles-two";
inline constexpr std::string_view styles = "variables";
inline constexpr std::string_view colorTokens = "variables";
inline constexpr std::string_view variable = "variables";
inline constexpr std::string_view varColor = "color-palette";
inline constexpr std::string_view varNumber = "number";
inline constexpr std::string_view varString = "text-2";
inline constexpr std::string_view varBool = "settings-toggle-1";
inline constexpr std::string_view layers = "layers-three";
inline constexpr std::string_view assets = "book";
inline constexpr std::string_view briefing = "clipboard";
inline constexpr std::string_view interaction = "zap";
inline constexpr std::string_view present = "play";
inline constexpr std::string_view play = "play-filled";

struct Entry {
    std::string_view role;
    std::string_view name;
    bool platformSymbol; // named as a platform symbol, not as the set names its own art
};

/// Every role with its icon name, in the order above.
[[nodiscard]] std::span<const Entry> entries();

} // namespace pelto::Sym
