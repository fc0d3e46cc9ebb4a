// The host calls the module's format records through plain C function
// pointers, which no exception may cross. The module's own code allocates
// through the standard library, whose failures (std::bad_alloc) are
// exceptions: each callback runs its work through NoThrow, which turns any
// exception into the callback's failure result, with one line saying why,
// after `undo` has released what the work left half-made.
#pragma once

#include <cstdio>
#include <new>
#include <utility>

template <typename Work, typename Undo>
auto NoThrow(decltype(std::declval<Work &>()()) failure, Work &&work, Undo &&undo) noexcept
    -> decltype(work()) {
    try {
        return work();
    } catch (const std::bad_alloc &) {
        printf("not enough memory\n");
    } catch (...) {
        printf("unexpected failure\n");
    }
    undo();
    return failure;
}

template <typename Work>
auto NoThrow(decltype(std::declval<Work &>()()) failure, Work &&work) noexcept
    -> decltype(work()) {
    return NoThrow(failure, std::forward<Work>(work), [] {});
}
