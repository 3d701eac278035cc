#pragma once

// How a name that came from a file or a peer (a layer, token, style, collection or file name) or that
// another account chose (a person's name or login, wherever it shows: share rows, the inbox, avatars,
// pointers, comment authors) is shown: always on one line, with every control character visible, and
// isolated from the text around it. A name is data, never layout: "rtl<U+202E>txt.exe" must not draw
// as "rtlexe.txt", "<U+202E>gro.elpmaxe@bob" must not pass for an address, and a line break inside a
// name must not push the next row down.
//
//     painter.drawText(rect, flags, DisplayName::elided(name, metrics, Qt::ElideRight, rect.width()));

#include <QString>
#include <QStringView>

#include <string_view>

class QFontMetrics;
class QFontMetricsF;

namespace pelto::DisplayName {

/// The first-strong isolate that opens a shown name and the pop that closes it.
inline constexpr char16_t isolateOpen = u'\u2068';
inline constexpr char16_t isolateClose = u'\u2069';

/// The name as shown, isolated (U+2068 … U+2069) and on one line: the C0 controls and DEL become
/// their control pictures (a line feed shows as "␊"), and C1 controls, line and paragraph
/// separators, and the direction marks, embeddings, overrides and isolates show as their code
/// point ("<U+202E>"). Everything else stays as it is.
[[nodiscard]] QString shown(QStringView name);
[[nodiscard]] QString shown(std::string_view utf8);

/// `shown`, cut to `width` with an ellipsis where `mode` says; the isolation stays whole.
[[nodiscard]] QString elided(QStringView name, const QFontMetrics& metrics, Qt::TextElideMode mode,
                             int width);
[[nodiscard]] QString elided(QStringView name, const QFontMetricsF& metrics, Qt::TextElideMode mode,
                             double width);

} // namespace pelto::DisplayName
