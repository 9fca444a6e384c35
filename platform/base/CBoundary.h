#pragma once

#include <utility>

// The exports of our shared libraries are C functions: no exception may
// cross them. An export runs its work through `guarded`, and anything thrown
// becomes the export's failure value.
namespace platform {

template <typename R, typename F> R guarded(R failure, F&& work) noexcept
{
    try {
        return std::forward<F>(work)();
    } catch (...) {
        return failure;
    }
}

template <typename F> void guarded(F&& work) noexcept
{
    try {
        std::forward<F>(work)();
    } catch (...) {
    }
}

} // namespace platform
