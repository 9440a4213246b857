#pragma once
// Which IP addresses count as public: the IANA IPv4 and IPv6 special-purpose address registries
// (an entry's "globally reachable" column), multicast, and outside 2000::/3 nothing but what
// those registries call global. An address that embeds an IPv4 address (IPv4-mapped,
// -translated and -compatible, NAT64 64:ff9b::/96, 6to4) stands as that IPv4 address does.
#include <optional>
#include <string_view>

struct sockaddr;

namespace platform::addresses {

enum class Standing { public_, local, link_local };

// An AF_INET or AF_INET6 socket address; any other family is local.
Standing standing(const sockaddr* address);

// An address literal as a URL's host gives it (IPv6 with or without brackets); nullopt when the
// text is not one.
std::optional<Standing> literal_standing(std::string_view text);

// Whether the address literal lies in the network "address/bits" (a bare address: itself). False
// when either is no literal or they differ in family.
bool in_network(std::string_view address, std::string_view network);

}  // namespace platform::addresses
