#include "platform/addresses.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace platform::addresses {
namespace {

// What a block is; the embedding ones say where the IPv4 address sits in the IPv6 one.
enum class Verdict { public_, local, link_local, ipv4_at_12, ipv4_at_2 };

struct Entry {
  const char* block;
  Verdict verdict;
};

// The most specific block that holds an address decides; an IPv4 address in none is public.
constexpr std::array kIpv4 = {
    Entry{"0.0.0.0/8", Verdict::local},      // "this network"
    Entry{"10.0.0.0/8", Verdict::local},     // private use
    Entry{"100.64.0.0/10", Verdict::local},  // shared address space (carrier NAT, VPNs)
    Entry{"127.0.0.0/8", Verdict::local},    // loopback
    Entry{"169.254.0.0/16", Verdict::link_local},
    Entry{"172.16.0.0/12", Verdict::local},    // private use
    Entry{"192.0.0.0/24", Verdict::local},     // IETF protocol assignments
    Entry{"192.0.0.9/32", Verdict::public_},   // PCP anycast
    Entry{"192.0.0.10/32", Verdict::public_},  // TURN anycast
    Entry{"192.0.2.0/24", Verdict::local},     // documentation
    Entry{"192.88.99.0/24", Verdict::local},   // 6to4 relay anycast, deprecated
    Entry{"192.168.0.0/16", Verdict::local},   // private use
    Entry{"198.18.0.0/15", Verdict::local},    // benchmarking
    Entry{"198.51.100.0/24", Verdict::local},  // documentation
    Entry{"203.0.113.0/24", Verdict::local},   // documentation
    Entry{"224.0.0.0/4", Verdict::local},      // multicast
    Entry{"240.0.0.0/4", Verdict::local},      // reserved, and the limited broadcast
};

// An IPv6 address in none of the more specific blocks is public only inside 2000::/3.
constexpr std::array kIpv6 = {
    Entry{"::/0", Verdict::local},
    Entry{"2000::/3", Verdict::public_},            // global unicast
    Entry{"::/128", Verdict::local},                // unspecified
    Entry{"::1/128", Verdict::local},               // loopback
    Entry{"::/96", Verdict::ipv4_at_12},            // IPv4-compatible, deprecated
    Entry{"::ffff:0:0/96", Verdict::ipv4_at_12},    // IPv4-mapped
    Entry{"::ffff:0:0:0/96", Verdict::ipv4_at_12},  // IPv4-translated
    Entry{"64:ff9b::/96", Verdict::ipv4_at_12},     // NAT64, well-known prefix
    Entry{"64:ff9b:1::/48", Verdict::local},        // NAT64, local use
    Entry{"100::/64", Verdict::local},              // discard-only
    Entry{"100:0:0:1::/64", Verdict::local},        // dummy prefix
    Entry{"2001::/23", Verdict::local},             // IETF protocol assignments (Teredo among them)
    Entry{"2001:1::1/128", Verdict::public_},       // PCP anycast
    Entry{"2001:1::2/128", Verdict::public_},       // TURN anycast
    Entry{"2001:1::3/128", Verdict::public_},       // DNS-SD SRP anycast
    Entry{"2001:3::/32", Verdict::public_},         // AMT
    Entry{"2001:4:112::/48", Verdict::public_},     // AS112-v6
    Entry{"2001:20::/28", Verdict::public_},        // ORCHIDv2
    Entry{"2001:30::/28", Verdict::public_},        // drone remote ID
    Entry{"2001:db8::/32", Verdict::local},         // documentation
    Entry{"2002::/16", Verdict::ipv4_at_2},         // 6to4
    Entry{"3fff::/20", Verdict::local},             // documentation
    Entry{"5f00::/16", Verdict::local},             // segment routing
    Entry{"fc00::/7", Verdict::local},              // unique local
    Entry{"fe80::/10", Verdict::link_local},
    Entry{"fec0::/10", Verdict::local},  // site-local, deprecated
    Entry{"ff00::/8", Verdict::local},   // multicast
};

struct Block {
  std::array<unsigned char, 16> prefix{};
  int bits = 0;
  Verdict verdict = Verdict::local;
};

template <std::size_t N>
std::vector<Block> parse(const std::array<Entry, N>& entries, int family) {
  std::vector<Block> out;
  for (const Entry& e : entries) {
    std::string text = e.block;
    auto slash = text.find('/');
    Block b;
    b.bits = std::stoi(text.substr(slash + 1));
    b.verdict = e.verdict;
    inet_pton(family, text.substr(0, slash).c_str(), b.prefix.data());
    out.push_back(b);
  }
  return out;
}

bool holds(const Block& b, const unsigned char* address) {
  int whole = b.bits / 8;
  if (std::memcmp(b.prefix.data(), address, whole) != 0) return false;
  int rest = b.bits % 8;
  if (rest == 0) return true;
  auto mask = static_cast<unsigned char>(0xff << (8 - rest));
  return ((b.prefix[whole] ^ address[whole]) & mask) == 0;
}

Verdict verdict_of(const std::vector<Block>& table, const unsigned char* address,
                   Verdict otherwise) {
  int best = -1;
  Verdict verdict = otherwise;
  for (const Block& b : table)
    if (b.bits > best && holds(b, address)) {
      best = b.bits;
      verdict = b.verdict;
    }
  return verdict;
}

Standing standing_of(Verdict verdict) {
  if (verdict == Verdict::public_) return Standing::public_;
  if (verdict == Verdict::link_local) return Standing::link_local;
  return Standing::local;
}

Standing of_ipv4(const unsigned char* address) {
  static const std::vector<Block> table = parse(kIpv4, AF_INET);
  return standing_of(verdict_of(table, address, Verdict::public_));
}

Standing of_ipv6(const unsigned char* address) {
  static const std::vector<Block> table = parse(kIpv6, AF_INET6);
  Verdict verdict = verdict_of(table, address, Verdict::local);
  if (verdict == Verdict::ipv4_at_12) return of_ipv4(address + 12);
  if (verdict == Verdict::ipv4_at_2) return of_ipv4(address + 2);
  return standing_of(verdict);
}

// The address's bytes and family, for a literal with or without IPv6 brackets.
int parse_literal(std::string_view text, unsigned char* bytes) {
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']')
    text = text.substr(1, text.size() - 2);
  std::string literal(text);
  if (inet_pton(AF_INET, literal.c_str(), bytes) == 1) return AF_INET;
  if (inet_pton(AF_INET6, literal.c_str(), bytes) == 1) return AF_INET6;
  return 0;
}

}  // namespace

Standing standing(const sockaddr* address) {
  if (address->sa_family == AF_INET)
    return of_ipv4(reinterpret_cast<const unsigned char*>(
        &reinterpret_cast<const sockaddr_in*>(address)->sin_addr));
  if (address->sa_family == AF_INET6)
    return of_ipv6(reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr.s6_addr);
  return Standing::local;
}

std::optional<Standing> literal_standing(std::string_view text) {
  unsigned char bytes[16] = {};
  int family = parse_literal(text, bytes);
  if (family == 0) return std::nullopt;
  return family == AF_INET ? of_ipv4(bytes) : of_ipv6(bytes);
}

bool in_network(std::string_view address, std::string_view network) {
  unsigned char a[16] = {};
  Block block;
  int family = parse_literal(address, a);
  auto slash = network.find('/');
  if (family == 0 || parse_literal(network.substr(0, slash), block.prefix.data()) != family)
    return false;
  const int width = family == AF_INET ? 32 : 128;
  block.bits = width;
  if (slash != std::string_view::npos) {
    std::string_view count = network.substr(slash + 1);
    if (count.empty() || count.size() > 3 ||
        !std::all_of(count.begin(), count.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return false;
    block.bits = std::stoi(std::string(count));
    if (block.bits > width) return false;
  }
  return holds(block, a);
}

}  // namespace platform::addresses
