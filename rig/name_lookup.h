// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vorlane::rigctl {

// A server's name looked up on a thread of its own, so that a slow name holds back no other
// server; the platform gives the lookup (its resolver, its addresses) and a wake for its loop.
// The loop may drop a lookup before it ends (the server is tried afresh): the thread and the
// loop share it, and the last of them to let go frees it.
template <typename Address>
class NameLookup {
  public:
    struct Found {
        std::vector<Address> addresses;  // in the order to try them
        std::string why;                 // the resolver's reason, when it found none
    };

    // Runs `resolve` on its thread, then `wake` there, which the loop's wait must notice.
    static std::shared_ptr<NameLookup> Start(std::function<Found()> resolve,
                                             std::function<void()> wake) {
        auto lookup = std::make_shared<NameLookup>();
        std::thread([lookup, resolve = std::move(resolve), wake = std::move(wake)] {
            Found found = resolve();
            {
                const std::lock_guard lock(lookup->mutex_);
                lookup->found_ = std::move(found);
            }
            wake();
        }).detach();
        return lookup;
    }

    // What the lookup found, once it is over; nothing before.
    std::optional<Found> Take() {
        const std::lock_guard lock(mutex_);
        return std::exchange(found_, std::nullopt);
    }

  private:
    std::mutex mutex_;
    std::optional<Found> found_;
};

// The addresses of the resolver's list (an addrinfo of either platform), copied into the
// platform's own (a socket address and its length) in the resolver's order.
template <typename Address, typename AddressInfo>
std::vector<Address> Copied(const AddressInfo* list) {
    std::vector<Address> addresses;
    for (const AddressInfo* at = list; at != nullptr; at = at->ai_next) {
        Address address{};
        std::memcpy(&address.first, at->ai_addr, at->ai_addrlen);
        address.second = static_cast<decltype(address.second)>(at->ai_addrlen);
        addresses.push_back(address);
    }
    return addresses;
}

}  // namespace vorlane::rigctl
