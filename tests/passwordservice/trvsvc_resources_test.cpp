#include "passwordservice/TRVSVC/trvsvc_resources.h"

#include <gtest/gtest.h>

#include <span>
#include <string_view>

#include "passwordservice/TRVSVC/service_module.h"
#include "platform/messages.h"

namespace torven::trvsvc {
namespace {

TEST(TrvsvcResourcesTest, String100NamesTheService) {
  EXPECT_EQ(TrvsvcResources().LoadString(kIdsServiceName), std::u16string_view(kServiceName));
}

// The event log shows an entry through the message table: each of the four
// ids must give back the one inserted string and its line end.
TEST(TrvsvcResourcesTest, EachEventIdShowsItsInsertedString) {
  for (std::uint32_t id : {0x00000000u, 0x40000000u, 0x80000000u, 0xC0000000u}) {
    const platform::MessageArgument text = std::u16string_view(u"サービスを開始しました");
    char16_t shown[64] = {};
    const std::uint32_t length = platform::FormatMessage(
        platform::kFormatMessageFromHModule | platform::kFormatMessageArgumentArray,
        {.module = &TrvsvcResources(), .format = {}}, id, 0x0411, shown, 64, std::span(&text, 1));
    EXPECT_EQ(std::u16string_view(shown, length), u"サービスを開始しました\r\n") << std::hex << id;
  }
}

}  // namespace
}  // namespace torven::trvsvc
