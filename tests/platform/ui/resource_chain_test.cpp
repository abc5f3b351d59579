// The resource chain: joined sets are asked newest first, the program's own
// set last, and a set that leaves is asked no more.
#include "platform/ui/resource_chain.h"

#include <gtest/gtest.h>

#include <string>

namespace torven::platform::ui {
namespace {

// A set whose string 1, dialog 1 and bitmap 1 say who it is (`mark`), with
// string `own` that only it has.
ResourceSet::Contents MarkedSet(std::uint32_t mark, std::uint32_t own) {
  ResourceSet::Contents contents;
  contents.dialogs = {DialogTemplate{1, std::u16string(1, static_cast<char16_t>(u'0' + mark)), 0, 0, {}, {}}};
  contents.texts[kLanguageJapanese].strings = {{1, std::u16string(1, static_cast<char16_t>(u'0' + mark))},
                                               {own, u"own"}};
  contents.bitmaps = {{1, [mark] { return Bitmap(static_cast<int>(mark), 1, 1); }}};
  return contents;
}

class ResourceChainTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const ResourceSet* set : {&older_, &newer_}) {
      LeaveResourceChain(set);
      LeaveResourceChain(set);
    }
    SetProgramResources(nullptr);
  }

  // Who answers string 1, dialog 1 and bitmap 1 (each must agree); 0: nobody.
  static std::uint32_t Answering() {
    const std::optional<std::u16string> text = LoadChainString(1);
    const DialogTemplate* dialog = FindChainDialog(1);
    const std::shared_ptr<const Bitmap> bitmap = LoadChainBitmap(1);
    if (!text) {
      EXPECT_EQ(dialog, nullptr);
      EXPECT_EQ(bitmap, nullptr);
      return 0;
    }
    EXPECT_TRUE(dialog && dialog->caption == *text);
    EXPECT_TRUE(bitmap && static_cast<char16_t>(u'0' + bitmap->width) == (*text)[0]);
    return static_cast<std::uint32_t>((*text)[0] - u'0');
  }

  const ResourceSet program_{MarkedSet(1, 10)};
  const ResourceSet older_{MarkedSet(2, 20)};
  const ResourceSet newer_{MarkedSet(3, 30)};
};

TEST_F(ResourceChainTest, JoinedSetsAreAskedNewestFirstAndTheProgramsLast) {
  EXPECT_EQ(Answering(), 0u);
  SetProgramResources(&program_);
  EXPECT_EQ(Answering(), 1u);
  JoinResourceChain(&older_);
  EXPECT_EQ(Answering(), 2u);
  JoinResourceChain(&newer_);
  EXPECT_EQ(Answering(), 3u);
  // What the first sets lack comes from those behind them.
  EXPECT_EQ(LoadChainString(20), u"own");
  EXPECT_EQ(LoadChainString(10), u"own");
  EXPECT_EQ(LoadChainString(40), std::nullopt);
}

TEST_F(ResourceChainTest, ASetThatLeavesIsAskedNoMore) {
  SetProgramResources(&program_);
  JoinResourceChain(&older_);
  JoinResourceChain(&newer_);
  LeaveResourceChain(&older_);
  EXPECT_EQ(Answering(), 3u);
  EXPECT_EQ(LoadChainString(20), std::nullopt);
  LeaveResourceChain(&newer_);
  EXPECT_EQ(Answering(), 1u);
  // Leaving again changes nothing.
  LeaveResourceChain(&newer_);
  EXPECT_EQ(Answering(), 1u);
  SetProgramResources(nullptr);
  EXPECT_EQ(Answering(), 0u);
}

// A set joined twice answers from its newer place until it has left twice.
TEST_F(ResourceChainTest, ASetJoinedTwiceStaysUntilItHasLeftTwice) {
  JoinResourceChain(&older_);
  JoinResourceChain(&newer_);
  JoinResourceChain(&older_);
  EXPECT_EQ(Answering(), 2u);
  LeaveResourceChain(&older_);
  EXPECT_EQ(Answering(), 3u);
  LeaveResourceChain(&newer_);
  EXPECT_EQ(Answering(), 2u);
  LeaveResourceChain(&older_);
  EXPECT_EQ(Answering(), 0u);
}

}  // namespace
}  // namespace torven::platform::ui
