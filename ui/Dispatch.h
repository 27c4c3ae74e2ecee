#pragma once
// The one dispatch point of every event handler: whatever a handler raises goes to the application's
// default error handler, and the program goes on with the next event. No exception crosses a Qt event
// function.

#include <exception>
#include <utility>

namespace ui {

void HandleException(std::exception_ptr error) noexcept;

template <class Handler> void Dispatch(Handler &&handler) noexcept
{
    try {
        std::forward<Handler>(handler)();
    } catch (...) {
        HandleException(std::current_exception());
    }
}

} // namespace ui
