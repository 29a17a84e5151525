#pragma once
// bindWeak: the weak target-action binder. It makes the std::function<void()> a control, a bar
// button item, a gesture or a timer takes, calling a member function of an object only while
// the object is alive (a control or a timer never keeps its target alive):
//
//   button->addTarget(bindWeak(this, &HistoryScreen::edit), ControlEvent::TouchUpInside);
//   item->setAction(bindWeak(screen, &HistoryScreen::done));
//   RunLoop::main().after(0.5, bindWeak(this, &ScanScreen::restart));
//   bindWeak(this, &EditorScreen::select, 3)   // extra arguments are bound by value
//
// The object is given as a shared_ptr, a weak_ptr, or `this` of a class that derives from
// std::enable_shared_from_this (View, ViewController, ...): the call then does nothing when
// the object has gone (or was never owned by a shared_ptr). The member's result is dropped.
#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

namespace platform::ui {

template <typename F>
concept MemberFunction = std::is_member_function_pointer_v<F>;

// From a weak_ptr to the object.
template <typename Obj, MemberFunction F, typename... A>
std::function<void()> bindWeak(std::weak_ptr<Obj> weak, F fn, A&&... args) {
    return [weak = std::move(weak), fn, bound = std::make_tuple(std::forward<A>(args)...)]() mutable {
        if (auto self = weak.lock()) std::apply([&](auto&... a) { std::invoke(fn, *self, a...); }, bound);
    };
}

template <typename Obj, MemberFunction F, typename... A>
std::function<void()> bindWeak(const std::shared_ptr<Obj>& self, F fn, A&&... args) {
    return bindWeak(std::weak_ptr<Obj>(self), fn, std::forward<A>(args)...);
}

// From `this` (or any raw pointer to an object owned through enable_shared_from_this): the
// object's own weak reference decides whether it is alive.
template <typename Obj, MemberFunction F, typename... A>
requires requires(Obj* o) {
    o->weak_from_this();
}
std::function<void()> bindWeak(Obj* self, F fn, A&&... args) {
    return [alive = self->weak_from_this(), self, fn, bound = std::make_tuple(std::forward<A>(args)...)]() mutable {
        if (auto keep = alive.lock()) std::apply([&](auto&... a) { std::invoke(fn, *self, a...); }, bound);
    };
}

}  // namespace platform::ui
