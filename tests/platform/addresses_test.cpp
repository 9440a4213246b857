#include "platform/addresses.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::addresses::literal_standing;
using platform::addresses::Standing;

// Every block of the special-purpose registries at its edges, the addresses that embed an IPv4
// address, and the public neighbours that must stay public.
TEST(Addresses, SpecialPurposeBlocksAreNotPublic) {
  struct Case {
    std::string literal;
    Standing standing;
  };
  const auto pub = Standing::public_;
  const auto local = Standing::local;
  const auto link = Standing::link_local;
  const std::vector<Case> cases = {
      // IPv4
      {"8.8.8.8", pub},
      {"1.1.1.1", pub},
      {"0.0.0.0", local},
      {"0.255.255.255", local},
      {"1.0.0.0", pub},
      {"9.255.255.255", pub},
      {"10.0.0.1", local},
      {"11.0.0.0", pub},
      {"100.63.255.255", pub},
      {"100.64.0.0", local},
      {"100.127.255.255", local},
      {"100.128.0.0", pub},
      {"127.0.0.1", local},
      {"127.255.255.254", local},
      {"169.254.169.254", link},
      {"169.255.0.1", pub},
      {"172.15.255.255", pub},
      {"172.16.0.1", local},
      {"172.31.255.255", local},
      {"172.32.0.0", pub},
      {"192.0.0.1", local},
      {"192.0.0.8", local},
      {"192.0.0.9", pub},   // PCP anycast, globally reachable
      {"192.0.0.10", pub},  // TURN anycast
      {"192.0.0.170", local},
      {"192.0.0.255", local},
      {"192.0.1.0", pub},
      {"192.0.2.1", local},
      {"192.31.196.1", pub},  // AS112
      {"192.88.99.1", local},
      {"192.168.1.1", local},
      {"198.17.255.255", pub},
      {"198.18.0.1", local},
      {"198.19.255.255", local},
      {"198.20.0.0", pub},
      {"198.51.100.7", local},
      {"203.0.113.7", local},
      {"223.255.255.255", pub},
      {"224.0.0.1", local},
      {"239.255.255.250", local},
      {"240.0.0.1", local},
      {"255.255.255.255", local},
      // IPv6
      {"2606:4700::1", pub},
      {"2001:4860:4860::8888", pub},
      {"[2a00:1450::1]", pub},
      {"::", local},
      {"::1", local},
      {"[::1]", local},
      {"0:0:0:0:0:0:0:1", local},
      {"::ffff:127.0.0.1", local},
      {"::ffff:10.0.0.1", local},
      {"::ffff:169.254.169.254", link},
      {"::ffff:8.8.8.8", pub},
      {"::ffff:0:7f00:1", local},  // IPv4-translated 127.0.0.1
      {"::ffff:0:808:808", pub},
      {"::127.0.0.1", local},  // IPv4-compatible
      {"::8.8.8.8", pub},
      {"64:ff9b::7f00:1", local},  // NAT64 of 127.0.0.1
      {"64:ff9b::a00:1", local},   // NAT64 of 10.0.0.1
      {"64:ff9b::808:808", pub},   // NAT64 of 8.8.8.8
      {"64:ff9b:1::808:808", local},
      {"2002:7f00:1::", local},  // 6to4 of 127.0.0.1
      {"2002:a9fe:a9fe::1", link},
      {"2002:808:808::1", pub},
      {"100::1", local},
      {"100:0:0:1::1", local},
      {"2001::1", local},  // Teredo
      {"2001:1::1", pub},
      {"2001:1::4", local},
      {"2001:2::1", local},
      {"2001:3::1", pub},
      {"2001:4:112::1", pub},
      {"2001:10::1", local},
      {"2001:20::1", pub},
      {"2001:30::1", pub},
      {"2001:1ff:ffff::1", local},
      {"2001:200::1", pub},
      {"2001:db8::1", local},
      {"3fff::1", local},
      {"4000::1", local},  // outside the global unicast space
      {"1::", local},
      {"5f00::1", local},
      {"fc00::1", local},
      {"fd12:3456::1", local},
      {"fe80::1", link},
      {"febf::1", link},
      {"fec0::1", local},
      {"ff02::1", local},
      {"ff0e::1", local},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.literal);
    auto standing = literal_standing(c.literal);
    ASSERT_TRUE(standing.has_value());
    EXPECT_EQ(*standing, c.standing);
  }
  for (const std::string name : {"example.com", "localhost", "", "[]", "1.2.3", "::g", "[::1"})
    EXPECT_FALSE(literal_standing(name).has_value()) << name;
}

}  // namespace
