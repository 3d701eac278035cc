#pragma once

// Which board a moodboard mirrors, and the recognition of a pasted board address.

#include "core/coding/CompiledCoder.h"
#include "core/model/Bytes.h"
#include "core/model/MoodboardService.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace pelto {

struct MoodboardLink {
    MoodboardService service = MoodboardService::arena;
    /// arena: the channel slug. pinterest: "user/board", empty while only a short link is known.
    /// folder: the folder's file-system path. photos: the album's local identifier, or `favorites`.
    std::string board;
    /// pinterest only: the short-link address the board fetcher follows to learn the board path.
    std::optional<std::string> shortLink;
    /// folder only: an opaque bookmark by which the folder can be opened again.
    std::optional<Bytes> bookmark;
    /// photos only: the album's cloud identifier, for when its local identifier does not resolve.
    std::optional<std::string> cloudID;

    MoodboardLink() = default;
    MoodboardLink(MoodboardService service, std::string board, std::optional<std::string> shortLink = {},
                  std::optional<Bytes> bookmark = {}, std::optional<std::string> cloudID = {})
        : service(service), board(std::move(board)), shortLink(std::move(shortLink)),
          bookmark(std::move(bookmark)), cloudID(std::move(cloudID)) {}

    /// The `board` that stands for the Photos favourites album.
    static constexpr std::string_view favorites = "favorites";

    [[nodiscard]] static MoodboardLink photos(std::string album, std::optional<std::string> cloudID) {
        return {MoodboardService::photos, std::move(album), std::nullopt, std::nullopt, std::move(cloudID)};
    }
    [[nodiscard]] static MoodboardLink folder(std::string path, std::optional<Bytes> bookmark) {
        return {MoodboardService::folder, std::move(path), std::nullopt, std::move(bookmark), std::nullopt};
    }

    /// The Are.na channel or Pinterest board that a pasted text names (with or without a scheme,
    /// with surrounding white space), or nothing. Never gives a folder or an album.
    [[nodiscard]] static std::optional<MoodboardLink> parse(std::string_view pasted);

    /// The address at which the board can be opened. Board texts are percent-encoded, so a board
    /// read from a document cannot change the address's host or add a query.
    [[nodiscard]] std::string pageURL() const;

    /// Texts compare by canonical equivalence (a composed and a decomposed "é" are equal), the
    /// bookmark by content.
    bool operator==(const MoodboardLink& other) const;

    static MoodboardLink schemaDefault() { return {}; }
    template <class Self = MoodboardLink> static constexpr auto codingFields() {
        return std::tuple{field("service", &Self::service), field("board", &Self::board),
                          field("shortLink", &Self::shortLink), field("bookmark", &Self::bookmark),
                          field("cloudID", &Self::cloudID)};
    }
};
template <> struct Coder<MoodboardLink> : CompiledCoder<MoodboardLink> {};
extern template struct CompiledCoder<MoodboardLink>;

} // namespace pelto

/// Agrees with `MoodboardLink::operator==`: texts are hashed in their canonical (NFC) form.
template <> struct std::hash<pelto::MoodboardLink> {
    std::size_t operator()(const pelto::MoodboardLink& link) const;
};
