/*
 * Checks, from two tables of spellings, which addresses count as loopback and which do not.
 */
#include "server/local_addresses.h"

#include <gtest/gtest.h>

namespace talmiro {
namespace {

TEST(LocalAddresses, LoopbackIsToldFromNetworkAddresses) {
    for (const char* address :
         {"127.0.0.1", "127.1.2.3", "::1", "::ffff:127.0.0.1", "localhost", "0:0:0:0:0:0:0:1"}) {
        EXPECT_TRUE(isLoopbackAddress(address)) << address;
    }
    for (const char* address :
         {"0.0.0.0", "::", "192.0.2.2", "128.0.0.1", "10.127.0.1", "::ffff:192.0.2.2", "fe80::1",
          "127.0.0.1.example", "", "localhost.example"}) {
        EXPECT_FALSE(isLoopbackAddress(address)) << address;
    }
}

}  // namespace
}  // namespace talmiro
