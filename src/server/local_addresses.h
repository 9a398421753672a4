// The addresses by which the other machines of the classroom reach this one.
#pragma once

#include <string>
#include <vector>

namespace talmiro {

// Every address of the machine's network interfaces that is up, loopback left out: IPv4
// always, IPv6 (link-local left out, written in brackets) when `withIpv6`.
std::vector<std::string> networkAddresses(bool withIpv6);

// True for an address only this machine reaches: 127.0.0.0/8, ::1, ::ffff:127.x.y.z and
// "localhost".
bool isLoopbackAddress(const std::string& address);

}  // namespace talmiro
