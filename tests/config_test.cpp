#include "config.hpp"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

TEST(ParseAddr, AcceptedAndRefusedTexts) {
    const std::pair<std::string, std::optional<std::uint32_t>> cases[] = {
        {"00:8000", 0x008000},
        {"008000", 0x008000},
        {"8000", 0x008000},
        {"$00:8000", 0x008000},
        {"  00:8000\t", 0x008000},
        {"\u00a000:8000\u3000", 0x008000},  // any Unicode white space
        {"00:80:00", 0x008000},
        {"$$$7e:0000", 0x7E0000},
        {"+ff:ffff", 0xFFFFFF},
        {":+8000", 0x008000},  // colons go before the "+" is judged
        {"000000000000000000ffffff", 0xFFFFFF},
        {"0", 0},
        {"1000000", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"$", std::nullopt},
        {":", std::nullopt},
        {"+", std::nullopt},
        {"++8000", std::nullopt},
        {"-8000", std::nullopt},
        {"0x8000", std::nullopt},
        {"80 00", std::nullopt},
        {"8000$", std::nullopt},
        {":$8000", std::nullopt},
        {"ffffffffffffffff", std::nullopt},
        {"g000", std::nullopt},
    };
    for (const auto& [text, want] : cases) {
        SCOPED_TRACE(text);
        auto r = config::parse_addr(text);
        if (want) {
            ASSERT_TRUE(r.ok()) << r.error();
            EXPECT_EQ(*r, *want);
        } else {
            ASSERT_FALSE(r.ok());
        }
    }
    EXPECT_EQ(config::parse_addr(" x\n").error(), "bad address: \" x\\n\"");
    EXPECT_EQ(config::parse_addr("").error(), "bad address: \"\"");
}

}  // namespace
}  // namespace ostrel
