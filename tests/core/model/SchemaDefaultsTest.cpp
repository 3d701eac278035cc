// Every record a document file stores names a complete default of itself; the tolerant reader fills
// missing keys from it. These checks run over the whole list, so a record added without a default, or
// with one its own coder cannot read back, fails here.

#include "core/coding/Record.h"
#include "core/coding/SchemaDefault.h"
#include "core/document/file/Payload.h"
#include "core/document/styles/CommentThread.h"
#include "core/document/sync/SyncStamp.h"
#include "core/model/ArcData.h"
#include "core/model/AutoLayout.h"
#include "core/model/Briefing.h"
#include "core/model/Color.h"
#include "core/model/ComponentProperty.h"
#include "core/model/Constraints.h"
#include "core/model/Effect.h"
#include "core/model/ExportSetting.h"
#include "core/model/Guide.h"
#include "core/model/LayoutChild.h"
#include "core/model/LayoutGrid.h"
#include "core/model/MoodboardColors.h"
#include "core/model/MoodboardFilter.h"
#include "core/model/MoodboardItemRef.h"
#include "core/model/MoodboardLink.h"
#include "core/model/MoodboardSource.h"
#include "core/model/Paint.h"
#include "core/model/ProtoAction.h"
#include "core/model/PrototypeDevice.h"
#include "core/model/Reaction.h"
#include "core/model/ShaderSettings.h"
#include "core/model/StrokeProps.h"
#include "core/model/Style.h"
#include "core/model/TextData.h"
#include "core/model/Transition.h"
#include "core/model/Variable.h"
#include "core/model/VariableCollection.h"
#include "core/model/VectorNetwork.h"

#include <gtest/gtest.h>

namespace pelto {
namespace schemadefaultstest {

template <class T> class SchemaDefaults : public ::testing::Test {};

using StoredRecords =
    ::testing::Types<RGBA, EdgeInsets4, CornerRadii, GradientStop, ImageFilters, Paint, StrokeProps,
                     WidthStop, Effect, ShaderSettings, LayoutGrid, Guide, ExportSetting, ArcData,
                     VectorVertex, VectorSegment, VectorRegion, VectorNetwork, LineHeight, LetterSpacing,
                     TextStyle, TextRun, TextLine, TextData, Constraints, GridTrack, AutoLayout, LayoutChild,
                     ComponentPropertyDef, Transition, ProtoAction, PrototypeDevice, Reaction, Style,
                     VariableMode, VariableCollection, Variable, MoodboardLink, MoodboardSource,
                     MoodboardItemRef, MoodboardFilter, MoodboardColors, MoodboardSwatch, Briefing,
                     BriefingFeel, CommentThread, CommentMessage, SyncStamp, DocumentFile::Payload>;
TYPED_TEST_SUITE(SchemaDefaults, StoredRecords);

TYPED_TEST(SchemaDefaults, DefaultSurvivesItsOwnCoding) {
    static_assert(HasSchemaDefault<TypeParam>);
    const TypeParam value = TypeParam::schemaDefault();
    EXPECT_EQ(decodeJson<TypeParam>(encodeJson(value)), value);
    EXPECT_EQ(decodeJson<TypeParam>(encodeJson(value), DecodeMode::tolerant), value);
    EXPECT_TRUE(structsWithoutSchemaDefault(value).empty());
}

TYPED_TEST(SchemaDefaults, EmptyObjectReadsAsTheDefaultWithoutItsOptionals) {
    DecodeSession session;
    const Json* tree = session.defaults<TypeParam>();
    ASSERT_NE(tree, nullptr);
    const Json empty = Json::object();
    const TypeParam read = Coder<TypeParam>::decode(Decoder(empty, tree, nullptr, &session));
    // Everything read back equals the default's value under the same key; only optional keys may be
    // missing from what was read, since the tolerant reader never fills an optional.
    const Json written = encodeJson(read);
    if (written.is_object()) {
        for (const auto& [key, value] : written.items()) {
            ASSERT_TRUE(tree->contains(key)) << key;
            EXPECT_EQ(value, (*tree)[key]) << key;
        }
    } else {
        EXPECT_EQ(written, *tree);
    }
}

} // namespace schemadefaultstest
} // namespace pelto
