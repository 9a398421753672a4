// The replies to one question of one word, in the order typed, held in one string: each reply
// its length (seven bits a byte, the high bit set on all but the last) and then its bytes.
// A year's records hold two lists for each of hundreds of thousands of words, nearly all of
// them a reply or two of one digit: in one short string they take no allocation of their own,
// where a vector of strings took one for each list.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace talmiro {

class ReplyList {
public:
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using pointer = const std::string_view*;
        using reference = std::string_view;

        const_iterator() = default;
        std::string_view operator*() const { return {reply_, length_}; }
        const_iterator& operator++() {
            step(reply_ + length_);
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const const_iterator& other) const { return at_ == other.at_; }

    private:
        friend class ReplyList;
        const_iterator(const char* at, const char* end) : end_(end) { step(at); }
        void step(const char* at) {
            at_ = at;
            if (at == end_) {
                return;
            }
            std::size_t length = 0;
            for (int shift = 0;; shift += 7) {
                const auto byte = static_cast<unsigned char>(*at++);
                length |= static_cast<std::size_t>(byte & 0x7F) << shift;
                if ((byte & 0x80) == 0) {
                    break;
                }
            }
            reply_ = at;
            length_ = length;
        }
        const char* at_ = nullptr;  // the reply's length; end_ past the last
        const char* end_ = nullptr;
        const char* reply_ = nullptr;
        std::size_t length_ = 0;
    };
    using iterator = const_iterator;
    using value_type = std::string_view;
    using size_type = std::size_t;

    ReplyList() = default;
    ReplyList(std::initializer_list<std::string_view> replies) {
        for (const std::string_view reply : replies) {
            push_back(reply);
        }
    }
    // From the lessons' own log of replies, a vector of them.
    ReplyList(const std::vector<std::string>& replies) {  // NOLINT: as a vector was taken
        for (const std::string& reply : replies) {
            push_back(reply);
        }
    }

    void push_back(std::string_view reply) {
        // A short reply goes in with its length in one piece, one call instead of two.
        constexpr std::size_t kShort = 30;
        char piece[1 + kShort];
        if (reply.size() <= kShort) {
            piece[0] = static_cast<char>(reply.size());
            reply.copy(piece + 1, reply.size());
            bytes_.append(piece, 1 + reply.size());
            return;
        }
        std::size_t length = reply.size();
        std::size_t lead = 0;
        while (length >= 0x80) {
            piece[lead++] = static_cast<char>((length & 0x7F) | 0x80);
            length >>= 7;
        }
        piece[lead++] = static_cast<char>(length);
        bytes_.append(piece, lead);
        bytes_ += reply;
    }
    void clear() { bytes_.clear(); }

    bool empty() const { return bytes_.empty(); }
    std::size_t size() const { return static_cast<std::size_t>(std::distance(begin(), end())); }
    const_iterator begin() const { return {bytes_.data(), bytes_.data() + bytes_.size()}; }
    const_iterator end() const {
        const char* last = bytes_.data() + bytes_.size();
        return {last, last};
    }
    std::string_view front() const { return *begin(); }
    std::string_view back() const {
        std::string_view last;
        for (const std::string_view reply : *this) {
            last = reply;
        }
        return last;
    }
    std::string_view operator[](std::size_t n) const { return *std::next(begin(), n); }
    std::vector<std::string> strings() const { return {begin(), end()}; }

    bool operator==(const ReplyList& other) const = default;
    bool operator==(const std::vector<std::string>& replies) const {
        const_iterator at = begin();
        for (const std::string& reply : replies) {
            if (at == end() || *at != reply) {
                return false;
            }
            ++at;
        }
        return at == end();
    }

private:
    std::string bytes_;
};

}  // namespace talmiro
