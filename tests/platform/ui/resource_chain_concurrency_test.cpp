// The resource chain read on one thread while sets join and leave on
// another, as a program's worker thread loads texts while a satellite
// module loads or unloads.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/ui/resource_chain.h"

namespace torven::platform::ui {
namespace {

ResourceSet::Contents StringOne(std::u16string text) {
  ResourceSet::Contents contents;
  contents.texts[kLanguageJapanese].strings = {{1, std::move(text)}};
  return contents;
}

TEST(ResourceChainConcurrencyTest, TextsAreReadWhileSetsJoinAndLeave) {
  const ResourceSet program(StringOne(u"program"));
  const ResourceSet satellite(StringOne(u"satellite"));
  SetProgramResources(&program);
  std::atomic<bool> done{false};
  std::thread reader([&] {
    while (!done) {
      const std::optional<std::u16string> text = LoadChainString(1);
      ASSERT_TRUE(text == u"program" || text == u"satellite");
    }
  });
  for (int round = 0; round < 2000; ++round) {
    JoinResourceChain(&satellite);
    LeaveResourceChain(&satellite);
  }
  done = true;
  reader.join();
  EXPECT_EQ(LoadChainString(1), u"program");
  SetProgramResources(nullptr);
}

}  // namespace
}  // namespace torven::platform::ui
