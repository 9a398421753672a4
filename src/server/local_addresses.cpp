/*
 * Lists the addresses of this machine that others can use, and tells whether a given address stays
 * within the machine. Both work on binary addresses from the system's network calls rather than on
 * patterns in the text.
 */
#include "server/local_addresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>

namespace talmiro {

std::vector<std::string> networkAddresses(bool withIpv6) {
    std::vector<std::string> addresses;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        return addresses;
    }
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // An interface without an address has a null ifa_addr, so that is tested before the family
        // is read.
        if (entry->ifa_addr == nullptr || !(entry->ifa_flags & IFF_UP) ||
            (entry->ifa_flags & IFF_LOOPBACK)) {
            continue;
        }
        char text[INET6_ADDRSTRLEN] = {};
        if (entry->ifa_addr->sa_family == AF_INET) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
            ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof(text));
            addresses.emplace_back(text);
        } else if (withIpv6 && entry->ifa_addr->sa_family == AF_INET6) {
            const auto* in6 = reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr);
            if (IN6_IS_ADDR_LINKLOCAL(&in6->sin6_addr) || IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr)) {
                continue;
            }
            ::inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof(text));
            // The brackets keep the address's own colons apart from a port written after it.
            addresses.push_back(std::string("[") + text + "]");
        }
    }
    ::freeifaddrs(list);
    // std::unique drops only equal neighbours, so the sort must come first.
    std::sort(addresses.begin(), addresses.end());
    addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
    return addresses;
}

bool isLoopbackAddress(const std::string& address) {
    if (address == "localhost" || address == "localhost.") {
        return true;
    }
    in_addr v4{};
    if (::inet_pton(AF_INET, address.c_str(), &v4) == 1) {
        // In host order the first octet is the top byte: 0x7F000001 >> 24 is 127.
        return (ntohl(v4.s_addr) >> 24) == 127;
    }
    in6_addr v6{};
    if (::inet_pton(AF_INET6, address.c_str(), &v6) == 1) {
        // A mapped address holds its IPv4 part in bytes 12 to 15, so byte 12 is the first octet.
        return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
    }
    return false;
}

}  // namespace talmiro
