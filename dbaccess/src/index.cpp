// Hash index of a loaded image: growth and insertion (lookups are inline in
// image.h so that the read path stays in one function).
#include "image.h"

#include <bit>

namespace kds {

namespace {
constexpr std::size_t kMinCapacity = 16;
}

Index::Index() { rehash(kMinCapacity); }

void Index::reserve(std::size_t count) {
    std::size_t wanted = std::bit_ceil(count * 2 + 1);
    if (wanted > slots_.size()) rehash(wanted);
}

void Index::rehash(std::size_t capacity) {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(capacity, Slot{kEmpty, Answer{0, 0}});
    mask_ = capacity - 1;
    shift_ = 64 - static_cast<unsigned>(std::countr_zero(capacity));
    for (const Slot &s : old) {
        if (s.key == kEmpty) continue;
        std::size_t i = home(s.key);
        while (slots_[i].key != kEmpty) i = (i + 1) & mask_;
        slots_[i] = s;
    }
}

std::pair<Answer *, bool> Index::insert(std::uint64_t key, Answer answer) {
    if ((count_ + 1) * 2 > slots_.size()) rehash(slots_.size() * 2);
    std::size_t i = home(key);
    for (;;) {
        Slot &s = slots_[i];
        if (s.key == key) return {&s.answer, false};
        if (s.key == kEmpty) {
            s = Slot{key, answer};
            ++count_;
            return {&s.answer, true};
        }
        i = (i + 1) & mask_;
    }
}

std::size_t Index::insert_all(const Slot *items, std::size_t count) {
    reserve(count_ + count);
    // Slots are spread over a large array; loading them a few items ahead
    // overlaps the cache misses instead of taking them one at a time.
    constexpr std::size_t kAhead = 16;
    for (std::size_t i = 0; i < count; ++i) {
#if defined(__GNUC__) || defined(__clang__)
        if (i + kAhead < count) __builtin_prefetch(&slots_[home(items[i + kAhead].key)], 1);
#endif
        if (!insert(items[i].key, items[i].answer).second) return i;
    }
    return count;
}

}  // namespace kds
